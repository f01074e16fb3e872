// Clocks driven by a fake counter, the "frame" node's creation, and the profiler statistics.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "core/timer.h"
#include "platform/plat_sys.h"
#include "tests/support/log_capture.h"

namespace {

// Replaces the platform counter with a settable tick value, so elapsed times can be checked
// against known numbers without waiting. Tests move time with setSeconds and then read the clocks
// or create the profiler node, which take their time from the fake. The statistics tests need no
// clock: they feed samples straight into a node of their own.
int64_t g_ticks = 0;
int64_t fakeCounter() { return g_ticks; }

// Scales by the platform's own frequency, so the tests hold for whatever tick rate it reports. The
// cast cuts to whole ticks, which is one reason the readings are compared with a tolerance.
void setSeconds(double s) { g_ticks = (int64_t)(s * (double)platCounterFrequency()); }

struct FakeClock : ::testing::Test {
    void SetUp() override
    {
        // The time is set before the fake is installed, so its first reading is already 1000
        // seconds and not a value left by an earlier test.
        setSeconds(1000.0);
        platSetCounterSource(fakeCounter);
    }
    void TearDown() override { platSetCounterSource(nullptr); }
};

TEST_F(FakeClock, ClocksStartOnFirstReadAndScale)
{
    // The first reading of a clock nobody started starts it (clock A and B independently).
    EXPECT_EQ(timerClockA(1.0f), 0.0f);
    setSeconds(1000.25);
    EXPECT_EQ(timerClockB(1.0f), 0.0f);
    setSeconds(1000.75);
    EXPECT_NEAR(timerClockA(1.0f), 0.75f, 1e-5f);
    // Clock B started at 1000.25, so 0.5 seconds have passed and the scale of 2 gives 1.0. Clock A
    // started at 1000.0 and reads 0.75, which shows that the two starts are separate.
    EXPECT_NEAR(timerClockB(2.0f), 1.0f, 1e-5f);
    EXPECT_NEAR(timerClockA(0.1f), 0.075f, 1e-5f);

    timerRestartClocks();
    EXPECT_EQ(timerClockA(1.0f), 0.0f);
    EXPECT_EQ(timerClockB(1.0f), 0.0f);
    // The restart happened at 1000.75, so both clocks now read 1003.0 - 1000.75 = 2.25, while
    // timerNow ignores restarts.
    setSeconds(1003.0);
    EXPECT_NEAR(timerClockA(1.0f), 2.25f, 1e-5f);
    EXPECT_NEAR(timerClockB(1.0f), 2.25f, 1e-5f);
    EXPECT_NEAR(timerNow(), 1003.0, 1e-9);
}

TEST_F(FakeClock, FrameNodeIsCreatedOnce)
{
    EXPECT_STREQ(timerNodePath(), "frame");
    TimerNode* node = timerFindNode("frame");
    // The node stays in the table after the test, so a repeated run in the same process finds it
    // and skips the creation checks.
    if (!node) {  // the first node of this process
        LogCapture capture;
        node = timerCreateNode();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(capture.text, "[timerCreateNode :  245]\"Created frame\"\x1b[39m\n");
        EXPECT_STREQ(node->name, "frame");
        EXPECT_EQ(node->depth, 0);
        EXPECT_DOUBLE_EQ(node->start, 1000.0);
        EXPECT_EQ(node->count, 0);
        EXPECT_EQ(node->max, 0.0f);
    }
    ASSERT_NE(timerTable(), nullptr);
    LogCapture capture;
    EXPECT_EQ(timerCreateNode(), nullptr);
    EXPECT_EQ(capture.text, "\x1b[31m[timerCreateNode :  227]\"Timer node already created:frame (frame)\"\x1b[39m\n");
    EXPECT_EQ(timerFindNode("frame"), node) << "the first node stays in the table";
    EXPECT_EQ(timerFindNode("Frame"), nullptr);
    EXPECT_EQ(timerFindNode(nullptr), nullptr);
}

// Builds a node outside the timer table. The zeroed memory matters, because count, capacity, total
// and the sample pointer must start at zero. The name is a literal and is not freed; the sample
// array grown by timernodeAddValue is.
struct Node : ::testing::Test {
    TimerNode* node = nullptr;
    void SetUp() override
    {
        node = (TimerNode*)calloc(1, sizeof(TimerNode));
        node->name = (char*)"test";
    }
    void TearDown() override
    {
        free(node->samples);
        free(node);
    }
};

TEST_F(Node, MinMaxLast)
{
    struct Case {
        float samples[4];
        int n;
        float min, max, last;
    } cases[] = {
        {{0.016f, 0.020f, 0.012f}, 3, 0.012f, 0.020f, 0.012f},
        {{0.5f}, 1, 0.5f, 0.5f, 0.5f},            // the first sample sets min even above 0
        {{-1.0f, -2.0f}, 2, -2.0f, 0.0f, -2.0f},  // max starts at 0
        {{3, 1, 4, 1}, 4, 1, 4, 1},
    };
    for (const Case& c : cases) {
        // Swaps in a fresh node for each case, freeing the old one first; the last node is left
        // for the framework's own TearDown call.
        TearDown();
        SetUp();
        for (int i = 0; i < c.n; ++i) timernodeAddValue(node, c.samples[i]);
        EXPECT_EQ(node->count, c.n);
        EXPECT_FLOAT_EQ(node->min, c.min);
        EXPECT_FLOAT_EQ(node->max, c.max);
        EXPECT_FLOAT_EQ(node->last, c.last);
        for (int i = 0; i < c.n; ++i) EXPECT_EQ(node->samples[i], c.samples[i]);
    }
}

TEST_F(Node, AverageSkipsTheFirst200Samples)
{
    for (int i = 0; i < 200; ++i) timernodeAddValue(node, 5.0f);
    EXPECT_EQ(node->average, 0.0f);
    EXPECT_EQ(node->total, 0.0);
    timernodeAddValue(node, 0.25f);
    EXPECT_FLOAT_EQ(node->average, 0.25f);
    timernodeAddValue(node, 0.75f);
    EXPECT_FLOAT_EQ(node->average, 0.5f);
    // The total is 0.25 + 0.75 + 2.0 = 3.0, divided by the 3 samples after the first 200 and not
    // by the count of 203.
    timernodeAddValue(node, 2.0f);
    EXPECT_FLOAT_EQ(node->average, 1.0f);
    EXPECT_DOUBLE_EQ(node->total, 3.0);
    EXPECT_EQ(node->count, 203);
}

TEST_F(Node, SampleArrayGrowsBy10000AndKeepsSamples)
{
    timernodeAddValue(node, 0.0f);
    EXPECT_EQ(node->capacity, 10000);
    for (int i = 1; i < 10000; ++i) timernodeAddValue(node, (float)i);
    EXPECT_EQ(node->capacity, 10000);
    // Sample 10001 is the first that does not fit. Each sample equals its index, so a slot lost or
    // moved by the growth shows up below.
    timernodeAddValue(node, 10000.0f);
    EXPECT_EQ(node->capacity, 20000);
    EXPECT_EQ(node->count, 10001);
    for (int i = 0; i <= 10000; ++i) ASSERT_EQ(node->samples[i], (float)i) << i;
    timernodeAddValue(nullptr, 1.0f);  // no node (creation failed): nothing happens
}

}  // namespace
