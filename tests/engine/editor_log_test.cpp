// editor_log_test.cpp - line offsets of the editor log and the UI clipboard hooks.
#include "engine/editor_log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EditorLog, RecordsEveryLineBreak)
{
    EditorLog* log = editor_log_create();
    EXPECT_EQ(log->text.size(), 0);
    EXPECT_FALSE(log->scrollToBottom);
    editor_log_append(log, "a\nb\n");
    ASSERT_EQ(log->lineOffsets.Size, 2);
    EXPECT_EQ(log->lineOffsets[0], 1);
    EXPECT_EQ(log->lineOffsets[1], 3);
    EXPECT_TRUE(log->scrollToBottom);
    // Offsets keep counting from the text already there; external text goes in as an argument, never a format.
    editor_log_append(log, "%s:%d\n", "100% done", 7);
    EXPECT_EQ(std::string(log->text.c_str()), "a\nb\n100% done:7\n");
    ASSERT_EQ(log->lineOffsets.Size, 3);
    EXPECT_EQ(log->lineOffsets[2], 15);
    for (int i = 0; i < 20; i++) editor_log_append(log, "x\n");
    EXPECT_EQ(log->lineOffsets.Size, 23);
    editor_log_append(nullptr, "ignored\n");
    IM_DELETE(log);
}

TEST(EditorLog, ClipboardHooks)
{
    EXPECT_STREQ(imgui_get_clipboard_text(), "");
    imgui_set_clipboard_text(nullptr, "anything");
    EXPECT_STREQ(imgui_get_clipboard_text(nullptr), "");
}

}  // namespace
