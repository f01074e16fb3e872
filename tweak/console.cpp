// console.cpp - the keyboard console that the key callback feeds with every key.
// Depends on the variable registry (find, set, walk) and the clocks ("resettimer"); main thread only.
#include "tweak/console.h"

#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/timer.h"
#include "tweak/cvar.h"

Console g_console;

static const int kLineMax = CONSOLE_LINE_SIZE - 1;

static char* consoleCurrent(void) { return g_console.screen[g_console.line]; }

// Replaces the current line with text, cut to the line, and puts the cursor at its end.
static void consoleReplaceLine(const char* text)
{
    size_t n = strlen(text);
    if (n > (size_t)kLineMax) n = kLineMax;
    memcpy(consoleCurrent(), text, n);
    consoleCurrent()[n] = 0;
    g_console.cursor = (int)n;
}

// Letters and digits of the plain character set, and the few marks that names and values use.
static bool consoleTypeable(int ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == ' ' || ch == '-' ||
           ch == '.' || ch == '/' || ch == '_';
}

static void consoleComplete(void)
{
    if (g_console.cursor == 0) return;
    const char* typed = consoleCurrent();
    for (Cvar* c = CvarFirst(); c; c = c->next) {
        if (!c->name || strncmp(c->name, typed, (size_t)g_console.cursor) != 0) continue;
        // A full name may be longer than a line: it is cut there, and only a shorter one gets its space.
        consoleReplaceLine(c->name);
        consolePutChar(' ');
        return;
    }
}

void consoleKey(int key)
{
    int k = key & 0xFF;
    if (k == '`') {
        g_console.open = !g_console.open;
        return;
    }
    if (!g_console.open) return;
    switch (k) {
    case 13: consoleExecute(); break;
    case 8:
        if (g_console.cursor > 0) consoleCurrent()[--g_console.cursor] = 0;
        break;
    case 9: consoleComplete(); break;
    case 'L':
        if (g_console.browse > 0) consoleReplaceLine(g_console.history[--g_console.browse]);
        break;
    case 'M':
        if (g_console.browse + 1 < g_console.historyCount) consoleReplaceLine(g_console.history[++g_console.browse]);
        break;
    default:
        if (consoleTypeable(k)) consolePutChar(k);
        break;
    }
}

void consolePutChar(int ch)
{
    if (g_console.cursor >= kLineMax) return;
    char* line = consoleCurrent();
    line[g_console.cursor++] = (char)ch;
    line[g_console.cursor] = 0;
}

void consoleNewLine(void)
{
    if (g_console.line == CONSOLE_LINES - 1) {
        // The row below the last is always empty, so the last line comes up empty.
        memmove(g_console.screen[0], g_console.screen[1], sizeof(g_console.screen[0]) * CONSOLE_LINES);
    } else {
        g_console.line++;
    }
    consoleCurrent()[0] = 0;
    g_console.cursor = 0;
}

void consolePrint(const char* format, ...)
{
    char message[520];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    if (n < 0) message[0] = 0;
    char* line = consoleCurrent();
    for (const char* p = message; *p && g_console.cursor < kLineMax; p++) line[g_console.cursor++] = *p;
    line[g_console.cursor] = 0;
    consoleNewLine();
}

void consoleHistoryPush(const char* line)
{
    if (g_console.historyCount == CONSOLE_HISTORY) {
        memmove(g_console.history[0], g_console.history[1], sizeof(g_console.history[0]) * (CONSOLE_HISTORY - 1));
        g_console.historyCount--;
    }
    snprintf(g_console.history[g_console.historyCount], CONSOLE_LINE_SIZE, "%s", line);
    g_console.historyCount++;
    g_console.browse = g_console.historyCount;
}

static void consolePrintVar(const Cvar* c)
{
    if (c->type == CVAR_COLOR)
        consolePrint("%s = %f (%s)", c->name, (float)atof(c->valueText), c->valueText);
    else
        consolePrint("%s = %s", c->name, c->valueText);
}

// The text after the first word as it stands in the line (leading blanks included) and one separator.
static const char* consoleValueText(const char* line)
{
    while (*line && isspace((unsigned char)*line)) line++;
    while (*line && !isspace((unsigned char)*line)) line++;
    return *line ? line + 1 : line;
}

void consoleExecute(void)
{
    if (g_console.cursor == 0) return;
    char copy[CONSOLE_LINE_SIZE];
    snprintf(copy, sizeof(copy), "%s", consoleCurrent());
    char name[CONSOLE_LINE_SIZE], value[CONSOLE_LINE_SIZE];
    int tokens = sscanf(copy, "%255s%255s", name, value);
    // A line of blanks stays in place and is not remembered.
    if (tokens < 1) return;
    consoleNewLine();
    if (tokens == 1) {
        if (strcmp(name, "vars") == 0) {
            for (Cvar* c = CvarFirst(); c; c = c->next) consolePrintVar(c);
        } else if (strcmp(name, "resettimer") == 0) {
            timerRestartClocks();
        } else if (Cvar* c = CvarFind(name)) {
            consolePrintVar(c);
        } else {
            consolePrint("Variable %s not found", name);
        }
    } else if (CvarFind(name)) {
        CvarSet(name, consoleValueText(copy));
        consolePrint("%s = %s", name, value);
    } else {
        consolePrint("Variable %s not found", name);
    }
    consoleHistoryPush(copy);
}
