// window.h - the one window, its GL core context, the window procedure and the key codes.
// main runs the message loop itself; this module owns the descriptor and the quit flag that ends it.
#pragma once
#include <stdint.h>

// Codes the key callback receives for keys without a character; character keys pass their code.
enum KeyCode {
    KEY_LEFT = 267,
    KEY_UP = 268,
    KEY_RIGHT = 269,
    KEY_DOWN = 270,
    KEY_HOME = 271,
    KEY_END = 272,
    KEY_DELETE = 273,
    KEY_BACKSPACE = 274,
    KEY_ESCAPE = 275,
};

struct WindowDesc {
    int created;        // set once window creation has begun; window_destroy does nothing before
    bool fullscreen;    // requested; stays set after a fallback to windowed mode
    int width, height;  // client size requested
    int window;         // 1 while the window exists
    int deviceContext;  // 1 while the window can be drawn to
    int glContext;      // 1 while the core context exists
    void (*frame)();
    void (*start)(int width, int height);
    void (*key)(int key);
    void (*mouseButton)(int button, int state, int x, int y);
    void (*mouseMove)(int x, int y);
    void (*wheel)(int axis, int direction, int delta, int reserved);
    int lastButtonState;  // 4 after a press, 3 after a release
};

// Contexts sharing objects with the core context, kept for other threads; never made current or released.
struct SharedContext {
    void* context;
    bool inUse;
};
enum { SHARED_CONTEXT_COUNT = 16 };

extern WindowDesc g_window;
extern SharedContext g_sharedContexts[SHARED_CONTEXT_COUNT];
extern bool g_quit;

// Creates the window and the current core context; 1 on success, 0 after its message box was shown.
int window_create();
// Restores the display mode and cursor, releases the context and the window.
void window_destroy();
// Handles one window message; returns the window procedure's result.
int64_t window_proc(int window, int message, uint32_t wparam, int64_t lparam);
// Drains GL errors, presents the back buffer and returns the GL error after it.
int window_swap_buffers();
