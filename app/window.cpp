// window.cpp - window creation with the fullscreen fallback, the window procedure, and shutdown.
// Messages come from the platform queue; their meaning (key codes, quit on close or Esc) lives here.
#include "app/window.h"

#include <GL/glew.h>
#include <stdlib.h>

#include "app/cmdline.h"
#include "engine/gl_context.h"
#include "platform/plat_sys.h"
#include "platform/plat_window.h"

WindowDesc g_window;
bool g_quit = false;
SharedContext g_sharedContexts[SHARED_CONTEXT_COUNT];

static int failBox(const char* text)
{
    platMessageBox(text, "ERROR", PBOX_OK, PBOX_ICON_WARNING);
    window_destroy();
    return 0;
}

// The argument after "-winleft", or 0 when it is the last one.
static int windowLeftOffset()
{
    for (int i = 1; i < g_argc; i++) {
        if (has_flag_at(i, "-winleft")) return i + 1 < g_argc ? atoi(g_argv[i + 1]) : 0;
    }
    return 0;
}

// The window asked for: fullscreen at the descriptor's size, or windowed with the placement options.
static PlatWindowConfig windowConfig(bool fullscreen)
{
    PlatWindowConfig config = {};
    config.width = g_window.width;
    config.height = g_window.height;
    config.fullscreen = fullscreen;
    config.glMajor = 4;
    config.glMinor = 0;
    config.title = "Rendering Window";
    if (!fullscreen) {
        config.left = windowLeftOffset();
        config.top = 64;
        config.alwaysOnTop = has_command_line_flag("-alwaysontop");
    }
    return config;
}

// Asks whether to go on in a window; 1 for yes, 0 after the closing box.
static int askWindowedFallback()
{
    int answer =
        platMessageBox("The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?",
                       "Kavo GL", PBOX_YESNO, PBOX_ICON_WARNING);
    if (answer == PBOX_ANSWER_YES) return 1;
    platMessageBox("Program Will Now Close.", "ERROR", PBOX_OK, PBOX_ICON_ERROR);
    return 0;
}

int window_create()
{
    if (!platWindowInit()) {
        platMessageBox("Failed To Register The Window Class.", "ERROR", PBOX_OK, PBOX_ICON_WARNING);
        return 0;
    }
    g_window.created = 1;
    platEnableConsoleColours();

    // No display mode of the size asked for counts as a refused mode change.
    PlatWindowConfig config = windowConfig(g_window.fullscreen);
    int result = config.fullscreen && !platHasDisplayMode(config.width, config.height) ? PWIN_FAIL_FULLSCREEN
                                                                                       : platWindowOpen(&config);
    if (result == PWIN_FAIL_FULLSCREEN) {
        if (!askWindowedFallback()) return 0;
        config = windowConfig(false);  // the descriptor keeps its fullscreen flag: Esc still quits
        result = platWindowOpen(&config);
    }
    if (result != PWIN_OK) {
        if (result == PWIN_FAIL_WINDOW) {
            window_destroy();
            platMessageBox("Window Creation Error.", "ERROR", PBOX_OK, PBOX_ICON_WARNING);
            return 0;
        }
        g_window.window = 1;
        if (result == PWIN_FAIL_DEVICE_CONTEXT) return failBox("Can't Create A GL Device Context.");
        if (result == PWIN_FAIL_PIXEL_FORMAT) return failBox("Can't Find A Suitable PixelFormat.");
        if (result == PWIN_FAIL_ACTIVATE) return failBox("Can't Activate The GL Rendering Context.");
        return failBox("Can't Create A GL Rendering Context.");
    }
    g_window.window = 1;
    g_window.deviceContext = 1;
    g_window.glContext = 1;
    if (config.fullscreen) platShowCursor(0);
    // Results are not checked: the contexts exist for other threads, and this system starts none.
    for (SharedContext& shared : g_sharedContexts) shared = SharedContext{platCreateSharedContext(), false};

    if (!glLoadEntryPoints()) return failBox("Failed to initialize GLEW.");
    return 1;
}

void window_destroy()
{
    if (!g_window.created) return;
    if (g_window.fullscreen) platShowCursor(1);
    if (g_window.glContext || g_window.window) platWindowClose();
    g_window.glContext = 0;
    g_window.deviceContext = 0;
    g_window.window = 0;
}

static void quit() { g_quit = true; }

int64_t window_proc(int window, int message, uint32_t wparam, int64_t lparam)
{
    (void)window;
    int x = (int)(lparam & 0xFFFF), y = (int)((lparam >> 16) & 0xFFFF);
    switch (message) {
    case PMSG_CLOSE: quit(); return 1;
    case PMSG_KEYDOWN: {
        int code = 0;
        switch (wparam) {
        case PVK_BACK: code = KEY_BACKSPACE; break;
        case PVK_END: code = KEY_END; break;
        case PVK_HOME: code = KEY_HOME; break;
        case PVK_LEFT: code = KEY_LEFT; break;
        case PVK_UP: code = KEY_UP; break;
        case PVK_RIGHT: code = KEY_RIGHT; break;
        case PVK_DOWN: code = KEY_DOWN; break;
        case PVK_DELETE: code = KEY_DELETE; break;
        case PVK_ESCAPE:
            if (g_window.fullscreen) quit();
            code = KEY_ESCAPE;
            break;
        default: return 0;
        }
        if (g_window.key) g_window.key(code);
        return 0;
    }
    case PMSG_CHAR:
        if (g_window.key) g_window.key((int)wparam);
        return 0;
    case PMSG_MOUSEMOVE:
        if (g_window.mouseMove) g_window.mouseMove(x, y);
        return 0;
    case PMSG_LBUTTONDOWN:
    case PMSG_RBUTTONDOWN:
        g_window.lastButtonState = 4;
        if (g_window.mouseButton) g_window.mouseButton(message == PMSG_LBUTTONDOWN ? 0 : 2, 4, x, y);
        return 0;
    case PMSG_LBUTTONUP:
    case PMSG_RBUTTONUP:
        g_window.lastButtonState = 3;
        if (g_window.mouseButton) g_window.mouseButton(message == PMSG_LBUTTONUP ? 0 : 2, 3, x, y);
        return 0;
    case PMSG_MOUSEWHEEL: {
        int delta = (int16_t)(uint16_t)(wparam >> 16);
        if (g_window.wheel) g_window.wheel(1, delta > 0 ? 1 : -1, delta, 0);
        return 0;
    }
    default: return 0;
    }
}

int window_swap_buffers()
{
    glGetError();
    platSwapBuffers();
    return (int)glGetError();
}
