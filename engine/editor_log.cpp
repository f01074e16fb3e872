// editor_log.cpp - the editor log on the UI library's text buffer, filter and vector types,
// and the clipboard hooks of the UI glue (the demo has no clipboard).
#include "engine/editor_log.h"

#include <stdarg.h>

EditorLog* g_editorLog;

EditorLog* editor_log_create(void)
{
    EditorLog* log = IM_NEW(EditorLog)();
    log->scrollToBottom = false;
    return log;
}

void editor_log_append(EditorLog* log, const char* format, ...)
{
    if (!log || !format) return;
    int old = log->text.size();
    va_list args;
    va_start(args, format);
    log->text.appendfv(format, args);
    va_end(args);
    for (int i = old, end = log->text.size(); i < end; i++)
        if (log->text[i] == '\n') log->lineOffsets.push_back(i);
    log->scrollToBottom = true;
}

const char* imgui_get_clipboard_text(void*) { return ""; }

void imgui_set_clipboard_text(void*, const char*) {}
