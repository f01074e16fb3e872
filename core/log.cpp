// log.cpp - formats log lines in two writes (message, then reset) on standard output.
// The reset follows every message so that a colour never leaks into the next line.
#include "core/log.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

static LogSink g_sink = nullptr;
static void* g_sinkUser = nullptr;
static int g_sinkOnly = 0;

static void logWrite(const char* text, size_t length)
{
    if (g_sink) g_sink(text, length, g_sinkUser);
    if (!g_sink || !g_sinkOnly) {
        fwrite(text, 1, length, stdout);
        fflush(stdout);
    }
}

// Formats into a stack buffer, falling back to the heap for long messages.
static void logWriteFormatted(const char* prefix, const char* format, va_list args, const char* suffix)
{
    char small[1024];
    va_list copy;
    va_copy(copy, args);
    int body = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (body < 0) body = 0;
    size_t need = strlen(prefix) + (size_t)body + strlen(suffix) + 1;
    char* out = need <= sizeof(small) ? small : new char[need];
    size_t p = strlen(prefix);
    memcpy(out, prefix, p);
    vsnprintf(out + p, need - p, format, args);
    p += (size_t)body;
    memcpy(out + p, suffix, strlen(suffix) + 1);
    logWrite(out, need - 1);
    if (out != small) delete[] out;
}

void logPrint(int level, const char* func, int line, const char* format, ...)
{
    const char* colour = level == LOG_ERROR ? "\x1b[31m" : level == LOG_WARNING ? "\x1b[33m" : "";
    char prefix[256];
    snprintf(prefix, sizeof(prefix), "%s[%s : %4d]\"", colour, func, line);
    va_list args;
    va_start(args, format);
    logWriteFormatted(prefix, format, args, "\"");
    va_end(args);
    logWrite("\x1b[39m\n", 6);
}

void logPlain(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logWriteFormatted("", format, args, "");
    va_end(args);
}

void logSetSink(LogSink sink, void* user)
{
    g_sink = sink;
    g_sinkUser = user;
    if (!sink) g_sinkOnly = 0;
}

void logSetSinkOnly(int only) { g_sinkOnly = only; }
