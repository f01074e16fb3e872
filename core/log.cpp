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

// A byte that would steer the terminal rather than show: every control character but tab and line break.
static bool logControl(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7f; }

// Formats into a stack buffer, falling back to the heap for long messages. The message's control characters
// (file names and lines read from files end up there) are written as \xHH, so that no file can send the
// terminal an escape sequence; the prefix and suffix are the log's own.
static void logWriteFormatted(const char* prefix, const char* format, va_list args, const char* suffix)
{
    char small[1024];
    va_list copy;
    va_copy(copy, args);
    int body = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (body < 0) body = 0;
    size_t prefixLength = strlen(prefix), suffixLength = strlen(suffix);
    size_t need = prefixLength + (size_t)body + suffixLength + 1;
    char* out = need <= sizeof(small) ? small : new char[need];
    memcpy(out, prefix, prefixLength);
    vsnprintf(out + prefixLength, need - prefixLength, format, args);
    size_t controls = 0;
    for (size_t i = 0; i < (size_t)body; i++) controls += logControl((unsigned char)out[prefixLength + i]) ? 1 : 0;
    if (controls) {
        char* escaped = new char[need + controls * 3];
        size_t p = 0;
        for (size_t i = 0; i < prefixLength + (size_t)body; i++) {
            unsigned char c = (unsigned char)out[i];
            if (i >= prefixLength && logControl(c)) {
                snprintf(escaped + p, 5, "\\x%02x", c);
                p += 4;
            } else {
                escaped[p++] = (char)c;
            }
        }
        if (out != small) delete[] out;
        out = escaped;
        body += (int)(controls * 3);
        need += controls * 3;
    }
    memcpy(out + prefixLength + (size_t)body, suffix, suffixLength + 1);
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
