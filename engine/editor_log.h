// editor_log.h - the append-only text log kept for the UI layer's log window, and the UI clipboard hooks.
// Shader compile errors and include messages are appended to it; nothing in the run draws it.
#pragma once
#include <imgui.h>

struct EditorLog {
    ImGuiTextBuffer text;       // one terminating zero byte when empty
    ImGuiTextFilter filter;     // over a 256-character input, initially empty
    ImVector<int> lineOffsets;  // offset in text of every '\n' appended
    bool scrollToBottom;
};

// The one log, created by engine_init_display and never freed; null before.
extern EditorLog* g_editorLog;

// A new, empty log.
EditorLog* editor_log_create(void);
// printf-style append; records each new line break and asks for a scroll to the bottom. A null log is ignored.
void editor_log_append(EditorLog* log, const char* format, ...) IM_FMTARGS(2);
// The UI layer's clipboard-read hook: always an empty string.
const char* imgui_get_clipboard_text(void* user = nullptr);
// The UI layer's clipboard-write hook: does nothing.
void imgui_set_clipboard_text(void* user, const char* text);
