// plat_window.h - the one window with its OpenGL core context, window messages and message boxes.
// Input arrives as window messages of our own (PlatMsg) that the shell's window procedure handles.
#pragma once
#include <stdint.h>

// Messages, in the order and with the payload a desktop window system delivers them.
enum PlatMsgType {
    PMSG_NONE = 0,
    PMSG_CLOSE,        // the user closed the window (or the process was asked to quit)
    PMSG_KEYDOWN,      // wparam: PlatVk virtual key (auto-repeat included)
    PMSG_KEYUP,        // wparam: PlatVk
    PMSG_CHAR,         // wparam: character code (Latin-1; 8, 9, 13, 27 from translation)
    PMSG_MOUSEMOVE,    // lparam: x low 16 bits, y high 16 bits (unsigned)
    PMSG_LBUTTONDOWN,  // lparam as PMSG_MOUSEMOVE
    PMSG_LBUTTONUP,
    PMSG_RBUTTONDOWN,
    PMSG_RBUTTONUP,
    PMSG_MOUSEWHEEL,  // wparam: signed wheel delta (multiples of 120) in the high 16 bits
    PMSG_OTHER,       // any other window-system event; counts as a message
};

// Virtual keys the shell distinguishes; every other key arrives as PVK_OTHER.
enum PlatVk {
    PVK_OTHER = 0,
    PVK_BACK = 0x08,
    PVK_TAB = 0x09,
    PVK_RETURN = 0x0D,
    PVK_ESCAPE = 0x1B,
    PVK_END = 0x23,
    PVK_HOME = 0x24,
    PVK_LEFT = 0x25,
    PVK_UP = 0x26,
    PVK_RIGHT = 0x27,
    PVK_DOWN = 0x28,
    PVK_DELETE = 0x2E,
    PVK_F1 = 0x70,
};

struct PlatMsg {
    int type;  // PlatMsgType
    uint32_t wparam;
    int64_t lparam;
};

struct PlatWindowConfig {
    int width, height;     // client size
    int fullscreen;        // change the display mode to width x height
    int left, top;         // windowed position
    int alwaysOnTop;       // windowed only
    int hidden;            // never shown (tests)
    int glMajor, glMinor;  // core profile version requested
    const char* title;
};

// Failure points of window creation, in order; each maps to one message-box text of the shell.
enum PlatWindowResult {
    PWIN_OK = 0,
    PWIN_FAIL_CLASS,       // window system could not start
    PWIN_FAIL_FULLSCREEN,  // no display mode of the requested size
    PWIN_FAIL_WINDOW,
    PWIN_FAIL_DEVICE_CONTEXT,
    PWIN_FAIL_PIXEL_FORMAT,
    PWIN_FAIL_CONTEXT,
    PWIN_FAIL_ACTIVATE,
};

// Starts the window system and checks whether a fullscreen mode of width x height exists.
int platWindowInit(void);
int platHasDisplayMode(int width, int height);
// Creates the window and makes its GL context current; fullscreen switches the display mode.
int platWindowOpen(const PlatWindowConfig* config);
// A context sharing objects with the window's context, which stays current; null when none can be made.
void* platCreateSharedContext(void);
// Makes a context current on the window (null: the window's own); 1 on success.
int platMakeContextCurrent(void* context);
// Leaves fullscreen, shows the cursor, deletes the context and destroys the window.
void platWindowClose(void);
// Presents the back buffer.
void platSwapBuffers(void);
// Shows or hides the mouse cursor.
void platShowCursor(int show);
// Window position on the screen (tests check the placement).
void platWindowPosition(int* x, int* y);

// Takes at most one message off the queue (removing it); returns 1 when one was taken.
int platPeekMessage(PlatMsg* msg);
// Queues the character message that a key-down produces (Backspace 8, Tab 9, Enter 13, Esc 27).
void platTranslateMessage(const PlatMsg* msg);
// Appends a message to the queue as if the window system had sent it (tests, synthetic input).
void platPostMessage(const PlatMsg* msg);
// Empties the message queue.
void platClearMessages(void);

enum PlatBoxType { PBOX_OK = 0, PBOX_YESNO = 1 };
enum PlatBoxIcon { PBOX_ICON_INFO = 0, PBOX_ICON_WARNING = 1, PBOX_ICON_ERROR = 2 };
enum PlatBoxAnswer { PBOX_FAILED = 0, PBOX_ANSWER_OK = 1, PBOX_ANSWER_YES = 6, PBOX_ANSWER_NO = 7 };
// Shows a message box without an owner window and returns the answer; the text also goes to stderr.
int platMessageBox(const char* text, const char* caption, int type, int icon);
// Replaces the message box (tests answer without a screen); null restores the real one.
void platSetMessageBoxHook(int (*hook)(const char* text, const char* caption, int type, int icon));
