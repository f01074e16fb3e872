// timeline_test.cpp - the program on a scratch copy of the bundled assets: the segment follows the "fx_idx"
// track on screen while the music plays, each with its own layer stack, and at exit the tuning files are
// rewritten unchanged.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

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

TEST(Timeline, SegmentFollowsItsTrackAndTuningFilesSurvive)
{
    if (!haveDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    PrivateScreen screen;
    ASSERT_TRUE(screen.start());
    DemoRun run;
    run.copyAssets();
    // Segment 1 of this copy grades into its colour L = (0.05, 0.12, 0.22) whatever its input (gain = lift),
    // then a second Tonemap (in the slot of its disabled RenderSetup, the next one) doubles it: its layer
    // stack differs from segment 0's. (Nothing draws the scene here, so the first layer must not depend on its
    // input: the second one writes target A, which the next frame starts from.)
    std::string segments = run.dir.read("demo.segments");
    size_t segment1 = segments.find("SEGMENT:1\n");
    ASSERT_NE(segment1, std::string::npos);
    size_t name = segments.find("ENABLED:1\nNAME:Tonemap\n", segment1);
    size_t from = segments.rfind("LAYER:", name);
    ASSERT_NE(from, std::string::npos);
    const int slot = atoi(segments.c_str() + from + 6);
    const std::string next = "LAYER:" + std::to_string(slot + 1) + "\nENABLED:0\nNAME:RenderSetup\n";
    ASSERT_EQ(segments.find(next, from), segments.find("LAYER:", name)) << segments.substr(from, 200);
    size_t to = segments.find("LAYER:" + std::to_string(slot + 2) + "\n", from);
    ASSERT_LT(to, segments.find("SEGMENT_END", segment1));
    auto tonemap = [](int slot, const char* params) {
        return "LAYER:" + std::to_string(slot) + "\nENABLED:1\nNAME:Tonemap\nPARAMS:" + params + "\nLAYER_END\n";
    };
    // Lift, gamma, gain and contrast wheels, exposure, blend.
    segments.replace(from, to - from,
                     tonemap(slot, "0.050000 0.120000 0.220000 0.130000 0.000000 0.000000 0.000000 0.000000 "
                                   "0.050000 0.120000 0.220000 -0.870000 0.000000 0.000000 0.000000 0.000000 "
                                   "0.000000 1.000000") +
                         tonemap(slot + 1, "0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 "
                                           "0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 "
                                           "1.000000 1.000000"));
    run.dir.write("demo.segments", segments);
    // Neither segment draws its scene (room, portal): only the grades show.
    ASSERT_TRUE(run.hideScene(0) && run.hideScene(1));

    const char* tuning[] = {"default.vars", "default_distort.vars", "demo.segments", "ui_state.ini"};
    std::string before[4];
    for (int i = 0; i < 4; i++) before[i] = run.dir.read(tuning[i]);
    ASSERT_FALSE(before[2].empty()) << "assets/demo.segments is missing";
    // The bundled timeline moves on after half a minute; this copy moves to segment 1 at row 156 (9 s), late
    // enough for a sanitizer build on a busy machine to show segment 0 first.
    run.dir.write("sync_fx-3Aidx.track", track({{0, 0.0f}, {156, 1.0f}}));

    ASSERT_TRUE(run.start({"-win"}, screen.display));
    ASSERT_TRUE(run.waitFor("Created frame", 60)) << run.output();
    // The window's client area starts 64 rows down; its centre is well inside the screen.
    const int x = 960, y = 64 + 300;
    const uint8_t black[3] = {0, 0, 0};
    uint8_t first[3], second[3];
    // The first frames shown, then those of the next segment once the music passes row 156.
    EXPECT_TRUE(screen.waitForChange(x, y, black, first));
    EXPECT_TRUE(screen.waitToSettle(x, y, first));
    EXPECT_TRUE(screen.waitForChange(x, y, first, second));
    EXPECT_TRUE(screen.waitToSettle(x, y, second));
    platTerminate(&run.process);
    ASSERT_EQ(run.waitExit(120), 0) << run.output();

    // Segment 0 ("intro") grades black into its colour; segment 1 ("build") shows twice its L.
    const uint8_t intro[3] = {5, 8, 26}, build[3] = {26, 61, 112};
    EXPECT_LE(colourDistance(first, intro), 6) << (int)first[0] << "," << (int)first[1] << "," << (int)first[2];
    EXPECT_LE(colourDistance(second, build), 6) << (int)second[0] << "," << (int)second[1] << "," << (int)second[2];

    for (int i = 0; i < 4; i++) EXPECT_EQ(run.dir.read(tuning[i]), before[i]) << tuning[i] << " changed";
}

}  // namespace
