// console_test.cpp - the program on a scratch copy of the bundled assets, steered from its keyboard console:
// keys typed into the window set "fx_idx", and the frame shows that segment.
#include <gtest/gtest.h>
#include <stdint.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/plat_fs.h"
#include "tests/support/demo_process.h"

namespace {

std::string rgb(const uint8_t c[3])
{
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

TEST(Console, TypedSetMovesTheTimelineToItsSegment)
{
    if (!haveDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    PrivateScreen screen;
    ASSERT_TRUE(screen.start());
    DemoRun run;
    run.copyAssets();
    // Segment 0 shows its grade only (the room is not drawn).
    ASSERT_TRUE(run.hideScene(0));
    // Off its sync track, the segment index keeps what the console sets instead of following the music.
    run.dir.write("ui_state.ini", "CVAR:fx_idx 0\nUI:filter \n");
    ASSERT_TRUE(run.start({"-win"}, screen.display));
    ASSERT_TRUE(run.waitFor("Created frame", 60)) << run.output();

    // The window's client area starts 64 rows down; its centre is well inside the screen.
    const int x = 960, y = 64 + 300;
    const uint8_t black[3] = {0, 0, 0};
    // Segment 0 ("room", its scene hidden) grades black into its own colour; segment 3 draws the credits scene,
    // whose corner (away from the name) shows its tunnel, moving, under that segment's grade.
    const uint8_t intro[3] = {5, 8, 26};
    const int cx = 100, cy = 64 + 100;
    uint8_t shown[3];
    ASSERT_TRUE(screen.waitForChange(x, y, black, shown));
    ASSERT_TRUE(screen.waitToSettle(x, y, shown));
    EXPECT_LE(colourDistance(shown, intro), 6) << rgb(shown);

    // A closed console takes no keys: the line typed here changes nothing.
    screen.typeText("fx_idx 2");
    screen.pressKey("Return");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(screen.waitToSettle(x, y, shown));
    EXPECT_LE(colourDistance(shown, intro), 6) << "closed console: " << rgb(shown);

    // Back-quote opens it; the line runs on Enter.
    uint8_t corner[3], after[3];
    ASSERT_TRUE(screen.pixel(cx, cy, corner));
    screen.typeText("`fx_idx 3");
    screen.pressKey("Return");
    EXPECT_TRUE(screen.waitForChange(cx, cy, corner, after));
    EXPECT_TRUE(screen.waitToSettle(cx, cy, after));
    EXPECT_GT(colourDistance(after, intro), 6) << rgb(after);
    EXPECT_GT(colourDistance(after, black), 6) << rgb(after);

    platTerminate(&run.process);
    EXPECT_EQ(run.waitExit(120), 0) << run.output();
}

}  // namespace
