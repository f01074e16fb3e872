// segment_frames_test.cpp - one frame in the middle of every segment the bundled timeline reaches, in process
// through the offline player on a scratch copy of the assets: each is the segment the "fx_idx" track gives,
// each shows a picture (not a flat colour), and neither the log nor the GL driver reports a fault on the way
// (the families of tools/check/log_faults.txt; make check-frames runs the same over the whole music).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <GL/glew.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/plat_fs.h"
#include "tests/support/demo_process.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tools/check/frame_stats.h"
#include "tools/player/player.h"
#include "tweak/sync.h"

namespace {

struct FaultFamily {
    std::string kind;
    std::regex pattern;
};

std::vector<FaultFamily> faultFamilies()
{
    std::vector<FaultFamily> families;
    std::ifstream in(DEMO_SOURCE_DIR "/tools/check/log_faults.txt");
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
        families.push_back({line.substr(0, tab), std::regex(line.substr(tab + 1))});
    }
    return families;
}

// Every line of text that one of the families matches, with its kind in front.
std::vector<std::string> faultLines(const std::vector<FaultFamily>& families, const std::string& text)
{
    std::vector<std::string> found;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        for (const FaultFamily& family : families)
            if (std::regex_search(line, family.pattern)) {
                found.push_back(family.kind + ": " + line);
                break;
            }
    return found;
}

TEST(SegmentFrames, EverySegmentShowsAPictureAndNothingReportsAFault)
{
    if (!haveDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    std::vector<FaultFamily> families = faultFamilies();
    ASSERT_EQ(families.size(), 5u) << "tools/check/log_faults.txt";
    std::vector<std::pair<int, float>> keys = playerTrackKeys(DEMO_ASSETS_DIR "/sync_fx-3Aidx.track.txt");
    ASSERT_EQ(keys.size(), 8u);
    DemoRun run;
    run.copyAssets();
    ASSERT_TRUE(platChangeDir(run.dir.path.c_str()));
    // The driver reports each GL error as it happens, into this file. It reads both variables at its first
    // report, so they must be set before this process makes any GL call (ctest runs each test on its own).
    const std::string driverLog = run.dir.path + "/gl_driver.log";
    setenv("MESA_DEBUG", "1", 1);
    setenv("MESA_LOG_FILE", driverLog.c_str(), 1);
    LogCapture log;
    ASSERT_EQ(playerStart(), 1);
    std::vector<uint8_t> rgba((size_t)PLAYER_WIDTH * PLAYER_HEIGHT * 4);
    for (size_t i = 0; i < keys.size(); i++) {
        // The middle of the stretch from this key to the next, or to the end of the music (bar 96, 32 rows a bar).
        int end = i + 1 < keys.size() ? keys[i + 1].first : 96 * 32;
        double seconds = 0.5 * (keys[i].first + end) / SYNC_ROWS_PER_SECOND;
        ASSERT_EQ(playerRenderFrame(seconds, rgba.data()), 1) << seconds;
        EXPECT_EQ(playerSegment(), (uint32_t)keys[i].second) << seconds << " s";
        FrameStats stats = frameMeasure(rgba.data(), PLAYER_WIDTH, PLAYER_HEIGHT);
        EXPECT_GE(stats.colours, 32u) << "segment " << keys[i].second << " at " << seconds << " s";
        EXPECT_GE(stats.lumaSpread, 2.0) << "segment " << keys[i].second << " at " << seconds << " s";
    }
    std::vector<std::string> faults = faultLines(families, log.text);
    EXPECT_TRUE(faults.empty()) << faults.size() << " fault lines in the log, the first: " << faults[0];
    std::vector<std::string> glFaults = faultLines(families, readFileBytes(driverLog));
    EXPECT_TRUE(glFaults.empty()) << glFaults.size() << " GL errors, the first: " << glFaults[0];
    // The driver's channel is open: an error made here on purpose reaches the file as a fault line.
    glEnable(0x1234);
    glGetError();
    EXPECT_EQ(faultLines(families, readFileBytes(driverLog)).size(), glFaults.size() + 1) << readFileBytes(driverLog);
    playerStop();
}

}  // namespace
