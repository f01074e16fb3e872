// timeline_test.cpp - the program on a scratch copy of the bundled assets: the segment follows the "fx_idx"
// track on screen while the music plays, and at exit the tuning files are rewritten unchanged.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/plat_fs.h"
#include "tests/support/demo_process.h"

namespace {

// A track file: key count, then row, value and interpolation of each key (little-endian).
std::string track(std::initializer_list<std::pair<int, float>> keys)
{
    std::string out;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) out.push_back((char)(v >> (8 * i)));
    };
    put32((uint32_t)keys.size());
    for (const auto& k : keys) {
        put32((uint32_t)k.first);
        uint32_t bits;
        memcpy(&bits, &k.second, 4);
        put32(bits);
        out.push_back(0);  // step
    }
    return out;
}

int distance(const uint8_t a[3], const uint8_t b[3])
{
    return abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2]);
}

TEST(Timeline, SegmentFollowsItsTrackAndTuningFilesSurvive)
{
    if (!haveDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    PrivateScreen screen;
    ASSERT_TRUE(screen.start());
    DemoRun run;
    run.copyAssets();
    const char* tuning[] = {"default.vars", "default_distort.vars", "demo.segments", "ui_state.ini"};
    std::string before[4];
    for (int i = 0; i < 4; i++) before[i] = run.dir.read(tuning[i]);
    ASSERT_FALSE(before[2].empty()) << "assets/demo.segments is missing";
    // The bundled timeline moves on after half a minute; this copy moves to segment 1 at row 52 (3 s).
    run.dir.write("sync_fx-3Aidx.track", track({{0, 0.0f}, {52, 1.0f}}));

    ASSERT_TRUE(run.start({"-win"}, screen.display));
    ASSERT_TRUE(run.waitFor("Created frame", 60)) << run.output();
    // The window's client area starts 64 rows down; its centre is well inside the screen.
    const int x = 960, y = 64 + 300;
    const uint8_t black[3] = {0, 0, 0};
    // Waits until the screen shows something other than `from`; the last colour read lands in `seen`.
    auto waitForChange = [&](const uint8_t from[3], uint8_t seen[3]) {
        for (int tries = 0; tries < 60; tries++) {
            if (!screen.pixel(x, y, seen)) return false;
            if (distance(from, seen) > 12) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    };
    // A frame in flight may still show the segment before; a colour counts once two reads agree.
    auto waitToSettle = [&](uint8_t seen[3]) {
        for (int tries = 0; tries < 60; tries++) {
            uint8_t now[3];
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (!screen.pixel(x, y, now)) return false;
            bool same = distance(now, seen) <= 2;
            memcpy(seen, now, 3);
            if (same) return true;
        }
        return false;
    };
    uint8_t first[3], second[3];
    // The first frames shown, then those of the next segment once the music passes row 52.
    EXPECT_TRUE(waitForChange(black, first));
    EXPECT_TRUE(waitToSettle(first));
    EXPECT_TRUE(waitForChange(first, second));
    EXPECT_TRUE(waitToSettle(second));
    platTerminate(&run.process);
    ASSERT_EQ(run.waitExit(60), 0) << run.output();

    // Segment 0 ("intro") and segment 1 ("build") grade black into their own colours.
    const uint8_t intro[3] = {5, 8, 26}, build[3] = {13, 31, 56};
    EXPECT_LE(distance(first, intro), 6) << (int)first[0] << "," << (int)first[1] << "," << (int)first[2];
    EXPECT_LE(distance(second, build), 6) << (int)second[0] << "," << (int)second[1] << "," << (int)second[2];

    for (int i = 0; i < 4; i++) EXPECT_EQ(run.dir.read(tuning[i]), before[i]) << tuning[i] << " changed";
}

}  // namespace
