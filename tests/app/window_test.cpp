// Message handling without a window: key codes, characters, mouse, wheel and quit, one message a frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "app/window.h"
#include "platform/plat_window.h"

namespace {

// Feeds messages to window_proc and compares what the installed callbacks report. The record
// functions turn each callback into a line of text in g_events, so one comparison checks the
// values and their order, while countFrame counts frames in g_frames. Messages are posted to the
// platform queue and taken out by drain or main_loop_iteration, or are handed to window_proc
// directly, which runs no frame. SetUp resets the events, the queue, g_quit and g_window, all of
// which are shared by the tests.
std::vector<std::string> g_events;
int g_frames = 0;

void recordKey(int key) { g_events.push_back("key " + std::to_string(key)); }
void recordButton(int b, int s, int x, int y)
{
    g_events.push_back("button " + std::to_string(b) + " " + std::to_string(s) + " " + std::to_string(x) + "," +
                       std::to_string(y));
}
void recordMove(int x, int y) { g_events.push_back("move " + std::to_string(x) + "," + std::to_string(y)); }
void recordWheel(int axis, int dir, int delta, int r)
{
    g_events.push_back("wheel " + std::to_string(axis) + " " + std::to_string(dir) + " " + std::to_string(delta) + " " +
                       std::to_string(r));
}
void countFrame() { g_frames++; }

struct WindowMessages : ::testing::Test {
    void SetUp() override
    {
        g_events.clear();
        g_frames = 0;
        g_quit = false;
        platClearMessages();
        g_window = WindowDesc{};
        g_window.key = recordKey;
        g_window.mouseButton = recordButton;
        g_window.mouseMove = recordMove;
        g_window.wheel = recordWheel;
        g_window.frame = countFrame;
    }
    void post(int type, uint32_t wparam = 0, int64_t lparam = 0)
    {
        PlatMsg m{type, wparam, lparam};
        platPostMessage(&m);
    }
    // Runs iterations until the queue is empty and the loop would idle, or quit is set.
    int drain(int limit = 32)
    {
        int n = 0;
        for (; n < limit && !g_quit; n++) {
            PlatMsg peek;
            if (!platPeekMessage(&peek)) break;
            platTranslateMessage(&peek);
            window_proc(1, peek.type, peek.wparam, peek.lparam);
            // Called without a null check, so drain needs the frame callback that SetUp installs.
            g_window.frame();
        }
        return n;
    }
};

struct KeyCase {
    uint32_t vk;
    bool fullscreen;
    std::vector<std::string> events;
    bool quits;
};

TEST_F(WindowMessages, KeyDownGivesCodeThenCharacter)
{
    // Arrows, Home, End and Delete give a code but no character; Tab and Return give just the
    // character. Backspace and Esc give both, the code first.
    const KeyCase cases[] = {
        {PVK_LEFT, false, {"key 267"}, false},
        {PVK_UP, false, {"key 268"}, false},
        {PVK_RIGHT, false, {"key 269"}, false},
        {PVK_DOWN, false, {"key 270"}, false},
        {PVK_HOME, false, {"key 271"}, false},
        {PVK_END, false, {"key 272"}, false},
        {PVK_DELETE, false, {"key 273"}, false},
        {PVK_BACK, false, {"key 274", "key 8"}, false},
        {PVK_TAB, false, {"key 9"}, false},
        {PVK_RETURN, false, {"key 13"}, false},
        {PVK_ESCAPE, false, {"key 275", "key 27"}, false},
        // Esc quits when fullscreen was requested; the loop ends before the character arrives.
        {PVK_ESCAPE, true, {"key 275"}, true},
        {PVK_F1, false, {}, false},
        {PVK_OTHER, false, {}, false},
    };
    for (const KeyCase& c : cases) {
        // Each case needs a fresh start: the fullscreen Esc case leaves g_quit set, which would
        // stop the next drain at once, and its character 27 still queued, which would show up in
        // the F1 case.
        SetUp();
        g_window.fullscreen = c.fullscreen;
        post(PMSG_KEYDOWN, c.vk);
        drain();
        EXPECT_EQ(g_events, c.events) << "virtual key " << c.vk;
        EXPECT_EQ(g_quit, c.quits) << "virtual key " << c.vk;
    }
}

TEST_F(WindowMessages, OneMessagePerFrame)
{
    post(PMSG_CHAR, 'a');
    post(PMSG_KEYUP, PVK_LEFT);
    post(PMSG_CHAR, 'b');
    for (int i = 0; i < 3; i++) main_loop_iteration();
    // The key-up takes a frame of its own but reports nothing, hence three frames and two events.
    EXPECT_EQ(g_frames, 3);
    EXPECT_EQ(g_events, (std::vector<std::string>{"key 97", "key 98"}));
    // An empty queue still runs the frame callback.
    main_loop_iteration();
    EXPECT_EQ(g_frames, 4);
}

TEST_F(WindowMessages, BackspaceCharacterComesOnTheNextIteration)
{
    post(PMSG_KEYDOWN, PVK_BACK);
    post(PMSG_CHAR, 'x');
    main_loop_iteration();
    EXPECT_EQ(g_events, (std::vector<std::string>{"key 274"}));
    main_loop_iteration();
    main_loop_iteration();
    // The 8 made from the key-down overtakes the 'x' (120) that was already waiting in the queue.
    EXPECT_EQ(g_events, (std::vector<std::string>{"key 274", "key 8", "key 120"}));
}

TEST_F(WindowMessages, CloseEndsTheLoopAfterTheFrame)
{
    post(PMSG_CLOSE);
    EXPECT_EQ(window_proc(1, PMSG_CLOSE, 0, 0), 1);
    // The direct call above left the posted message in the queue. Clearing the flag makes the next
    // check depend on that queued message alone.
    g_quit = false;
    main_loop_iteration();
    EXPECT_TRUE(g_quit);
    EXPECT_EQ(g_frames, 1);
}

TEST_F(WindowMessages, MouseAndWheel)
{
    // The position is packed with y in the high 16 bits and x in the low 16, so this is x 1900, y
    // 700.
    int64_t at = ((int64_t)700 << 16) | 1900;
    post(PMSG_LBUTTONDOWN, 0, at);
    post(PMSG_MOUSEMOVE, 0, at);
    post(PMSG_LBUTTONUP, 0, at);
    post(PMSG_RBUTTONDOWN, 0, at);
    post(PMSG_RBUTTONUP, 0, at);
    // The wheel delta travels in the high 16 bits as a signed value: -240 becomes 0xFF10, then
    // 0xFF100000. It is reported as one event with direction -1 and the full delta, not split into
    // steps of 120.
    post(PMSG_MOUSEWHEEL, (uint32_t)(uint16_t)(int16_t)-240 << 16);
    post(PMSG_MOUSEWHEEL, (uint32_t)120 << 16);
    drain();
    EXPECT_EQ(g_events, (std::vector<std::string>{"button 0 4 1900,700", "move 1900,700", "button 0 3 1900,700",
                                                  "button 2 4 1900,700", "button 2 3 1900,700", "wheel 1 -1 -240 0",
                                                  "wheel 1 1 120 0"}));
    // The right button's release was the last button message; the wheel messages after it leave
    // the state alone.
    EXPECT_EQ(g_window.lastButtonState, 3);
}

TEST_F(WindowMessages, NoCallbacksInstalledIsHarmless)
{
    g_window = WindowDesc{};
    // Goes straight to window_proc because drain would call the missing frame callback. PVK_BACK
    // has a key code, so the key-down gets as far as the key callback. The loop relies on the
    // message constants running upward from PMSG_CLOSE to PMSG_OTHER.
    for (int type = PMSG_CLOSE; type <= PMSG_OTHER; type++) window_proc(1, type, PVK_BACK, 0);
    EXPECT_TRUE(g_quit);
}

}  // namespace
