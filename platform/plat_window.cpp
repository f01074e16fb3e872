// plat_window.cpp - the window, its GL context and the message queue on SDL2.
// SDL events are turned into window messages here; the shell's window procedure decides what they mean.
#include "platform/plat_window.h"

#include <SDL2/SDL.h>
#include <stdio.h>

#include <deque>

// Runs one SDL window with its GL context and turns SDL events into PlatMsg entries on a single
// queue. Video must be started before a window opens, which platWindowOpen does itself when
// needed; the context, swap and position functions then work on the window it leaves in g_window.
// platPeekMessage drives input: it empties g_queue before asking SDL for the next event, which
// queueEvent converts. Posted and translated messages share that queue, so the receiver cannot
// tell them from real ones. None of this state is locked, so queue calls belong on one thread.
static SDL_Window* g_window = nullptr;
static SDL_GLContext g_context = nullptr;
static int g_fullscreenMode = 0;
static int g_videoStarted = 0;
static std::deque<PlatMsg> g_queue;
static int (*g_boxHook)(const char*, const char*, int, int) = nullptr;

int platWindowInit(void)
{
    if (g_videoStarted) return 1;
    // A drag that leaves the window must not report coordinates outside it.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        fprintf(stderr, "platform: video start failed: %s\n", SDL_GetError());
        return 0;
    }
    g_videoStarted = 1;
    return 1;
}

int platHasDisplayMode(int width, int height)
{
    if (!g_videoStarted) return 0;
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; i++) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w == width && mode.h == height) return 1;
    }
    return 0;
}

int platWindowOpen(const PlatWindowConfig* config)
{
    if (!g_videoStarted && !platWindowInit()) return PWIN_FAIL_CLASS;
    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 32);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // A major version of 0 selects 4, while the minor version is passed on as given: 0 and 3
    // request 4.3.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, config->glMajor ? config->glMajor : 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, config->glMinor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);

    Uint32 flags = SDL_WINDOW_OPENGL | (config->hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    int x = config->left, y = config->top;
    if (config->fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN;
        x = y = SDL_WINDOWPOS_UNDEFINED;
    } else if (config->alwaysOnTop) {
        flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    }
    g_window = SDL_CreateWindow(config->title ? config->title : "", x, y, config->width, config->height, flags);
    if (!g_window) {
        fprintf(stderr, "platform: window creation failed: %s\n", SDL_GetError());
        return PWIN_FAIL_WINDOW;
    }
    if (config->fullscreen) {
        SDL_DisplayMode want = {SDL_PIXELFORMAT_RGB888, config->width, config->height, 0, nullptr};
        SDL_DisplayMode got;
        // SDL returns the nearest mode at least as large as the request, so the size is compared
        // again: a wish for 1000x700 may yield 1024x768, which is refused. On refusal the window
        // is destroyed and g_window is null again.
        if (!SDL_GetClosestDisplayMode(0, &want, &got) || got.w != config->width || got.h != config->height ||
            SDL_SetWindowDisplayMode(g_window, &got) != 0) {
            SDL_DestroyWindow(g_window);
            g_window = nullptr;
            return PWIN_FAIL_FULLSCREEN;
        }
        g_fullscreenMode = 1;
    }
    g_context = SDL_GL_CreateContext(g_window);
    if (!g_context) {
        fprintf(stderr, "platform: GL context creation failed: %s\n", SDL_GetError());
        return PWIN_FAIL_CONTEXT;
    }
    if (SDL_GL_MakeCurrent(g_window, g_context) != 0) return PWIN_FAIL_ACTIVATE;
    // Vsync would tie the frame loop to a display refresh that a virtual screen does not have.
    SDL_GL_SetSwapInterval(0);
    if (!config->hidden) SDL_RaiseWindow(g_window);
    return PWIN_OK;
}

void* platCreateSharedContext(void)
{
    if (!g_window || !g_context) return nullptr;
    // Sharing is with whatever context is current on this thread, so the window's own, or one
    // sharing with it, must be current at the call. The attribute is cleared afterwards so that
    // later contexts start separate.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_GLContext shared = SDL_GL_CreateContext(g_window);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    // Creating a context makes it current; the window's own context is the one everything draws with.
    SDL_GL_MakeCurrent(g_window, g_context);
    return shared;
}

int platMakeContextCurrent(void* context)
{
    if (!g_window) return 0;
    return SDL_GL_MakeCurrent(g_window, context ? (SDL_GLContext)context : g_context) == 0;
}

void platWindowClose(void)
{
    if (g_window && g_fullscreenMode) SDL_SetWindowFullscreen(g_window, 0);
    g_fullscreenMode = 0;
    if (g_context) {
        // The context is released from the thread before it is deleted, and deleted while its
        // window still exists. g_videoStarted stays set, so platWindowOpen can run again without a
        // new start.
        SDL_GL_MakeCurrent(g_window, nullptr);
        SDL_GL_DeleteContext(g_context);
        g_context = nullptr;
    }
    if (g_window) {
        SDL_DestroyWindow(g_window);
        g_window = nullptr;
    }
}

void platSwapBuffers(void)
{
    if (g_window) SDL_GL_SwapWindow(g_window);
}

void platShowCursor(int show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

void platWindowPosition(int* x, int* y)
{
    *x = *y = 0;
    if (g_window) SDL_GetWindowPosition(g_window, x, y);
}

// The casts through uint16_t keep a negative x from spreading into y's half: x = -1, y = 2 gives
// 0x0002FFFF. A reader must narrow the word to int16_t to get -1 back.
static int64_t packPoint(int x, int y)
{
    // Client coordinates travel as two unsigned 16-bit words, as the window system packs them.
    return (int64_t)(((uint32_t)(uint16_t)y << 16) | (uint16_t)x);
}

static uint32_t virtualKey(SDL_Keycode sym)
{
    switch (sym) {
    case SDLK_BACKSPACE: return PVK_BACK;
    case SDLK_TAB: return PVK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return PVK_RETURN;
    case SDLK_ESCAPE: return PVK_ESCAPE;
    case SDLK_END: return PVK_END;
    case SDLK_HOME: return PVK_HOME;
    case SDLK_LEFT: return PVK_LEFT;
    case SDLK_UP: return PVK_UP;
    case SDLK_RIGHT: return PVK_RIGHT;
    case SDLK_DOWN: return PVK_DOWN;
    case SDLK_DELETE: return PVK_DELETE;
    case SDLK_F1: return PVK_F1;
    default: return PVK_OTHER;
    }
}

static void queue(int type, uint32_t wparam, int64_t lparam) { g_queue.push_back(PlatMsg{type, wparam, lparam}); }

// Text input arrives as UTF-8; a character window receives Latin-1 codes, '?' for the rest.
static void queueText(const char* text)
{
    const unsigned char* p = (const unsigned char*)text;
    // Decodes one character per pass: the bytes C3 A9 give (3 << 6) | 0x29 = 0xE9 and are sent as
    // that code, while E2 82 AC give 0x20AC, beyond Latin-1, and become '?'.
    while (*p) {
        uint32_t cp;
        int len;
        if (*p < 0x80) {
            cp = *p;
            len = 1;
        } else if ((*p & 0xE0) == 0xC0) {
            cp = *p & 0x1F;
            len = 2;
        } else if ((*p & 0xF0) == 0xE0) {
            cp = *p & 0x0F;
            len = 3;
        } else {
            cp = *p & 0x07;
            len = 4;
        }
        for (int i = 1; i < len; i++) {
            // A broken sequence yields one '?' and ends at the offending byte, which the next pass
            // reads as a fresh start. The text's closing zero also fails this test, so a cut-off
            // sequence does not read past it.
            if ((p[i] & 0xC0) != 0x80) {
                len = i;
                cp = '?';
                break;
            }
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        queue(PMSG_CHAR, cp <= 0xFF ? cp : '?', 0);
        p += len;
    }
}

static void queueEvent(const SDL_Event& e)
{
    switch (e.type) {
    // SDL also sends SDL_QUIT when its last window is closed, so one close can arrive as two
    // PMSG_CLOSE messages.
    case SDL_QUIT: queue(PMSG_CLOSE, 0, 0); break;
    case SDL_WINDOWEVENT: queue(e.window.event == SDL_WINDOWEVENT_CLOSE ? PMSG_CLOSE : PMSG_OTHER, 0, 0); break;
    case SDL_KEYDOWN: queue(PMSG_KEYDOWN, virtualKey(e.key.keysym.sym), 0); break;
    case SDL_KEYUP: queue(PMSG_KEYUP, virtualKey(e.key.keysym.sym), 0); break;
    case SDL_TEXTINPUT: queueText(e.text.text); break;
    case SDL_MOUSEMOTION: queue(PMSG_MOUSEMOVE, 0, packPoint(e.motion.x, e.motion.y)); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int down = e.type == SDL_MOUSEBUTTONDOWN;
        int64_t at = packPoint(e.button.x, e.button.y);
        if (e.button.button == SDL_BUTTON_LEFT)
            queue(down ? PMSG_LBUTTONDOWN : PMSG_LBUTTONUP, 0, at);
        else if (e.button.button == SDL_BUTTON_RIGHT)
            queue(down ? PMSG_RBUTTONDOWN : PMSG_RBUTTONUP, 0, at);
        else
            queue(PMSG_OTHER, 0, 0);
        break;
    }
    case SDL_MOUSEWHEEL:
        if (e.wheel.y != 0) {
            int16_t delta = (int16_t)(e.wheel.y * 120);
            // Going through uint16_t keeps the sign within the upper word: one step of -1 is -120,
            // or 0xFF88, sent as 0xFF880000.
            queue(PMSG_MOUSEWHEEL, (uint32_t)(uint16_t)delta << 16, 0);
        } else {
            queue(PMSG_OTHER, 0, 0);
        }
        break;
    default: queue(PMSG_OTHER, 0, 0); break;
    }
}

int platPeekMessage(PlatMsg* msg)
{
    if (g_queue.empty() && g_videoStarted) {
        SDL_Event e;
        // One SDL event can queue several messages, as a text of three characters does; the rest
        // wait in g_queue for later calls.
        if (SDL_PollEvent(&e)) queueEvent(e);
    }
    if (g_queue.empty()) return 0;
    *msg = g_queue.front();
    g_queue.pop_front();
    return 1;
}

// Call it after taking a key-down and before the next platPeekMessage, or the character comes out
// of order. Other keys get nothing here; printable characters come from SDL_TEXTINPUT through
// queueText.
void platTranslateMessage(const PlatMsg* msg)
{
    if (msg->type != PMSG_KEYDOWN) return;
    uint32_t ch = 0;
    switch (msg->wparam) {
    case PVK_BACK: ch = 8; break;
    case PVK_TAB: ch = 9; break;
    case PVK_RETURN: ch = 13; break;
    case PVK_ESCAPE: ch = 27; break;
    default: return;
    }
    // The character is posted, so it is the very next message taken.
    g_queue.push_front(PlatMsg{PMSG_CHAR, ch, 0});
}

void platPostMessage(const PlatMsg* msg) { g_queue.push_back(*msg); }
void platClearMessages(void) { g_queue.clear(); }

int platMessageBox(const char* text, const char* caption, int type, int icon)
{
    fprintf(stderr, "%s: %s\n", caption, text);
    // The hook is asked after the stderr line and before any SDL call, so the text is still logged
    // but no box appears.
    if (g_boxHook) return g_boxHook(text, caption, type, icon);
    Uint32 flags = icon == PBOX_ICON_ERROR     ? SDL_MESSAGEBOX_ERROR
                   : icon == PBOX_ICON_WARNING ? SDL_MESSAGEBOX_WARNING
                                               : SDL_MESSAGEBOX_INFORMATION;
    SDL_MessageBoxButtonData yesNo[2] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, PBOX_ANSWER_YES, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, PBOX_ANSWER_NO, "No"},
    };
    SDL_MessageBoxButtonData ok[1] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, PBOX_ANSWER_OK, "OK"}};
    // The button ids are the PlatBoxAnswer values, so SDL's result is returned unchanged. Any type
    // other than PBOX_YESNO shows the single OK button.
    SDL_MessageBoxData data = {
        flags, nullptr, caption, text, type == PBOX_YESNO ? 2 : 1, type == PBOX_YESNO ? yesNo : ok, nullptr};
    int answer = 0;
    if (SDL_ShowMessageBox(&data, &answer) != 0) return PBOX_FAILED;
    return answer;
}

void platSetMessageBoxHook(int (*hook)(const char*, const char*, int, int)) { g_boxHook = hook; }
