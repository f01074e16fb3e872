// log.h - the system's one log-line format, with a sink that tests can capture.
// Every module logs through these macros with the literal (function, line) pair of its message.
#pragma once
#include <stddef.h>

enum LogLevel { LOG_INFO = 0, LOG_WARNING = 1, LOG_ERROR = 2 };

// Receives every write that the log makes to standard output (message, reset, plain lines).
typedef void (*LogSink)(const char* text, size_t length, void* user);

// Writes one log line: the coloured "[func : line]" prefix and the quoted message, then the reset.
void logPrint(int level, const char* func, int line, const char* format, ...) __attribute__((format(printf, 4, 5)));
// Writes a plain progress line as it stands: no prefix, no colour, no reset.
void logPlain(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Routes every write to a sink in addition to standard output (null restores plain stdout).
void logSetSink(LogSink sink, void* user);
// When set, writes go only to the sink, not to standard output (tests keep their output clean).
void logSetSinkOnly(int only);

#define LOG_I(func, line, ...) logPrint(LOG_INFO, func, line, __VA_ARGS__)
#define LOG_W(func, line, ...) logPrint(LOG_WARNING, func, line, __VA_ARGS__)
#define LOG_E(func, line, ...) logPrint(LOG_ERROR, func, line, __VA_ARGS__)
