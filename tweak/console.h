// console.h - the keyboard console: one edited line, Tab completion of variable names, a short history, and the
// commands "vars", "resettimer", <name> and <name> <value>. Its output is a text screen that nothing draws.
#pragma once

#define CONSOLE_LINES 15       // screen lines in use; one more row stays empty and feeds the scrolling copy
#define CONSOLE_LINE_SIZE 256  // a line holds at most 255 characters
#define CONSOLE_HISTORY 5

struct Console {
    int open;  // 1 while the console takes keys
    char screen[CONSOLE_LINES + 1][CONSOLE_LINE_SIZE];
    int line;                                          // 0..14, the line being edited
    int cursor;                                        // characters on the current line
    char history[CONSOLE_HISTORY][CONSOLE_LINE_SIZE];  // the last executed lines, oldest first
    int historyCount;
    int browse;  // history position of 'L' and 'M'; the count after a push
};

// Starts closed, empty and on line 0; lives for the whole run (tests may assign a fresh record).
extern Console g_console;

// Key handler for character codes and key codes; only the low 8 bits of key are compared.
void consoleKey(int key);
// Executes the current line.
void consoleExecute(void);
// Moves to a fresh line, scrolling the screen up when on the last line.
void consoleNewLine(void);
// Appends one character to the current line unless it is full.
void consolePutChar(int ch);
// Appends a formatted message (cut to the line) and moves to a fresh line.
void consolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Adds a line to the history, dropping the oldest of a full one.
void consoleHistoryPush(const char* line);
