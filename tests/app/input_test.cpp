// Input callbacks: drag modes, recorded positions, the steering rotations, and the "frame" timing.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <math.h>
#include <stdlib.h>

#include "app/input.h"
#include "app/window.h"
#include "core/timer.h"
#include "platform/plat_sys.h"
#include "platform/plat_window.h"
#include "scene/controller.h"
#include "tests/support/log_capture.h"
#include "tweak/console.h"
#include "tweak/cvar.h"

namespace {

// Drives the window callbacks directly and checks what they leave in g_input, in the "frame" timer
// node, in the console and on the current camera controller. The fixture resets g_input around
// each test; other globals, such as the counter source, the message box hook and ctrlCurrent, are
// put back by the tests that change them. Timing is checked twice, with a fake clock for exact
// samples and with real frames in a real window.
struct Input : ::testing::Test {
    void SetUp() override { g_input = InputState{}; }
    void TearDown() override { g_input = InputState{}; }
};

// State 4 is a press and 3 a release; mode 1 turns, 2 rolls and 0 is no drag. A release gives mode
// 0 whichever button it names, even while another is still down.
TEST_F(Input, DragModeFollowsButtons)
{
    struct Event {
        int button, state, mode;
    };
    struct Case {
        const char* what;
        Event events[3];
        int n;
    } cases[] = {
        {"left press turns", {{0, 4, 1}}, 1},
        {"right press rolls", {{2, 4, 2}}, 1},
        {"left then right switches to roll", {{0, 4, 1}, {2, 4, 2}}, 2},
        {"release of either ends the drag", {{0, 4, 1}, {2, 4, 2}, {0, 3, 0}}, 3},
        {"release without press", {{2, 3, 0}}, 1},
        {"any other button counts as not-left", {{1, 4, 2}, {1, 3, 0}}, 2},
    };
    for (const Case& c : cases) {
        // The fixture resets only between tests, so each case clears the state itself; otherwise a
        // drag mode could carry over from the case before.
        g_input = InputState{};
        for (int i = 0; i < c.n; ++i) {
            // Coordinates differ per event, so a stale position shows up: event 2 must record (23,
            // 44), not the (13, 24) of event 1.
            on_mouse_button(c.events[i].button, c.events[i].state, 10 * i + 3, 20 * i + 4);
            EXPECT_EQ(g_input.dragMode, c.events[i].mode) << c.what << " event " << i;
            EXPECT_EQ(g_input.lastX, (float)(10 * i + 3)) << c.what;
            EXPECT_EQ(g_input.lastY, (float)(20 * i + 4)) << c.what;
        }
    }
}

TEST_F(Input, MovesRecordThePositionInEveryMode)
{
    // No controller exists: every mode only records, and a move without a drag leaves no jump behind.
    on_mouse_move(100, 200);
    EXPECT_EQ(g_input.lastX, 100.0f);
    EXPECT_EQ(g_input.lastY, 200.0f);
    EXPECT_EQ(g_input.dragMode, 0);
    on_mouse_button(0, 4, 100, 200);
    on_mouse_move(90, 210);
    EXPECT_EQ(g_input.lastX, 90.0f);
    EXPECT_EQ(g_input.lastY, 210.0f);
    // The lock is set in the middle of a left drag, and the drag mode has to survive the move made
    // under it.
    g_input.mouseLock = 1;
    on_mouse_move(5, 6);
    EXPECT_EQ(g_input.lastX, 5.0f) << "recorded also while locked";
    EXPECT_EQ(g_input.lastY, 6.0f);
    EXPECT_EQ(g_input.dragMode, 1);
}

TEST_F(Input, KeysAndWheelAreRecorded)
{
    const int keys[] = {KEY_LEFT, KEY_RIGHT, 'a', KEY_BACKSPACE, 8};
    for (int key : keys) {
        on_key(key);
        EXPECT_EQ(g_input.lastKey, key);
    }
    on_mouse_wheel(1, -1, -120, 0);
    EXPECT_EQ(g_input.lastWheelDelta, -120);
    // The delta is replaced, not summed: after -120, a delta of 240 must read 240 and not 120.
    on_mouse_wheel(1, 1, 240, 0);
    EXPECT_EQ(g_input.lastWheelDelta, 240);
    on_print_text(0, 0, "nothing calls this hook");
}

void expectVec(const float* got, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(got[0], x, 1e-6f) << what;
    EXPECT_NEAR(got[1], y, 1e-6f) << what;
    EXPECT_NEAR(got[2], z, 1e-6f) << what;
}

TEST_F(Input, SteeringTurnsByATenthOfADegreePerPixel)
{
    // Sine and cosine of one degree, the angle that 10 pixels give at 0.1 degree per pixel.
    // Rotations are right-handed: -1 degree about +x takes forward (0, 0, 1) to (0, s, c), and +1
    // degree about +y takes it to (s, 0, c).
    const float s = (float)sin(M_PI / 180.0), c = (float)cos(M_PI / 180.0);
    // Left drag, mouse 10 px down: pitch -1 degree about up x forward (+x here).
    float forward[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    input_turn(forward, up, (float)((0.0f - 10.0f) * 0.1), 0.0f);
    expectVec(forward, 0, s, c, "pitch forward");
    expectVec(up, 0, c, -s, "pitch up");

    // Left drag, mouse 10 px left: yaw +1 degree about up.
    float f2[3] = {0, 0, 1}, u2[3] = {0, 1, 0};
    input_turn(f2, u2, 0.0f, (float)(10.0f * 0.1));
    expectVec(f2, s, 0, c, "yaw forward");
    expectVec(u2, 0, 1, 0, "yaw leaves up");

    // Right drag, mouse 10 px left: roll +1 degree of up about forward; forward untouched.
    float f3[3] = {0, 0, 1}, u3[3] = {0, 1, 0};
    input_roll(f3, u3, 1.0f);
    expectVec(u3, -s, c, 0, "roll up");
    expectVec(f3, 0, 0, 1, "roll forward");

    // Degenerate pair (up parallel to forward): the zero axis is used as it is, nothing blows up.
    float f4[3] = {0, 1, 0}, u4[3] = {0, 1, 0};
    input_turn(f4, u4, 5.0f, 0.0f);
    EXPECT_FALSE(isnan(f4[0]) || isnan(f4[1]) || isnan(f4[2]));
}

int64_t g_ticks = 0;
int64_t fakeCounter() { return g_ticks; }
// Sets the fake clock in seconds, converted with the platform's own frequency so that the
// durations come out the same whatever the tick rate.
void setSeconds(double s) { g_ticks = (int64_t)(s * (double)platCounterFrequency()); }

TEST_F(Input, FrameTimingFeedsOneFrameNode)
{
    platSetCounterSource(fakeCounter);
    setSeconds(50.0);
    // An earlier test in the same process may already have created the node, so counts and sample
    // indices are taken relative to count0, and the creation message is expected only when there
    // was no node.
    TimerNode* before = timerFindNode("frame");
    int count0 = before ? before->count : 0;
    const double durations[] = {0.016, 0.020, 0.012};
    LogCapture capture;
    double now = 50.0;
    // The frames run from 50.000 to 50.016, 50.516 to 50.536 and 51.036 to 51.048 seconds. A gap
    // leaking into a sample would make it about half a second too long.
    for (double d : durations) {
        on_frame_timing_begin();
        now += d;
        setSeconds(now);
        on_frame_timing_end();
        now += 0.5;  // time outside the frame (message handling) is not counted
        setSeconds(now);
    }
    TimerNode* node = timerFindNode("frame");
    ASSERT_NE(node, nullptr);
    if (!before)
        EXPECT_EQ(capture.text, "[timerCreateNode :  245]\"Created frame\"\x1b[39m\n") << "created once";
    else
        EXPECT_EQ(capture.text, "");
    EXPECT_EQ(node->count, count0 + 3);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(node->samples[count0 + i], durations[i], 1e-6) << i;
    EXPECT_NEAR(node->last, 0.012f, 1e-6f);

    g_input.profilingOff = 1;
    on_frame_timing_begin();
    on_frame_timing_end();
    EXPECT_EQ(node->count, count0 + 3) << "no sample with profiling off";
    // Removes the fake counter, which would otherwise leave the clock standing still for later
    // tests.
    platSetCounterSource(nullptr);
}

// Answers a message box with No at once, so the window test does not wait for a user.
int answerNo(const char*, const char*, int, int) { return PBOX_ANSWER_NO; }

TEST_F(Input, FramesRenderAndPresentWithoutGlErrors)
{
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    platSetMessageBoxHook(answerNo);
    g_window = WindowDesc{};
    g_window.width = 640;
    g_window.height = 480;
    ASSERT_EQ(window_create(), 1);
    TimerNode* before = timerFindNode("frame");
    int count0 = before ? before->count : 0;
    for (int i = 0; i < 3; ++i) on_frame();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    TimerNode* node = timerFindNode("frame");
    ASSERT_NE(node, nullptr);
    // One on_frame call must add exactly one sample to the node, on top of those left by earlier
    // tests.
    EXPECT_EQ(node->count, count0 + 3);
    EXPECT_GT(node->min, 0.0f) << "real frames take time";
    window_destroy();
    g_window = WindowDesc{};
    platSetMessageBoxHook(nullptr);
}

TEST_F(Input, KeysReachTheConsoleBeforeTheCamera)
{
    CvarRegistryReset();
    g_console = Console{};
    Cvar fxIdx = {};
    CvarRegisterFloat(&fxIdx, "fx_idx", 0.0f, 0.0f, 10.0f);
    CameraController c = {};
    // The controller is filled in by hand: with an identity orientation and a sensitivity of 1,
    // one press of the right arrow moves it by exactly +1 along x.
    c.orientation[0] = c.orientation[5] = c.orientation[10] = c.orientation[15] = 1.0f;
    c.sensitivity.value = 1.0f;
    ctrlCurrent = &c;
    // The backtick opens the console and the rest is typed into its line. The value 3 lies inside
    // the registered range of 0 to 10.
    for (const char* p = "`fx_idx 3"; *p; p++) on_key(*p);
    // The right arrow both executes the open console's line and steps the camera.
    on_key(KEY_RIGHT);
    EXPECT_EQ(fxIdx.value, 3.0f);
    EXPECT_STREQ(g_console.screen[1], "fx_idx = 3");
    EXPECT_EQ(c.position[0], 1.0f);
    EXPECT_EQ(g_input.lastKey, KEY_RIGHT);
    // The controller and the cvar are locals of this test, so the global pointer and the registry
    // must let go of them before it returns.
    ctrlCurrent = nullptr;
    CvarRegistryReset();
    g_console = Console{};
}

}  // namespace
