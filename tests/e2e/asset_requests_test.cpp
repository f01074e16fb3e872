// asset_requests_test.cpp - the program through its whole bundled timeline, in process through the offline
// player on a scratch copy of the assets: every file it asks the data layer for is one that assets/ holds,
// and no request fails.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "core/data.h"
#include "core/ptrarray.h"
#include "platform/plat_fs.h"
#include "tests/support/demo_process.h"
#include "tests/support/log_capture.h"
#include "tools/player/player.h"

namespace {

TEST(AssetRequests, AWholeRunAsksOnlyForFilesTheAssetsHold)
{
    if (!haveDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    DemoRun run;
    run.copyAssets();
    ASSERT_TRUE(platChangeDir(run.dir.path.c_str()));
    std::vector<double> times = playerKeyTimes(DEMO_ASSETS_DIR "/");
    ASSERT_GE(times.size(), 9u);
    LogCapture log;
    dataRecordRequests(1);
    ASSERT_EQ(playerStart(), 1);
    // A frame just after every change of segment or camera path, and one at the end.
    for (double t : times) ASSERT_EQ(playerRenderFrame(t, nullptr), 1) << t;
    dataRecordRequests(0);

    PtrArray* names = dataRequestedNames();
    ASSERT_GT(names->count, 50);
    std::vector<std::string> missing;
    for (int i = 0; i < names->count; i++) {
        std::string name = ((DataRequestedName*)names->items[i])->name;
        FILE* f = fopen((std::string(DEMO_ASSETS_DIR "/") + name).c_str(), "rb");
        if (f)
            fclose(f);
        else
            missing.push_back(name);
    }
    EXPECT_TRUE(missing.empty()) << missing.size() << " missing, the first: " << missing[0];
    EXPECT_FALSE(log.contains("Failed to find")) << log.text.substr(log.text.find("Failed to find") - 40, 200);
    // The run saw every scene and path: the 35 paths are asked for by name as the timeline reaches them.
    bool sawPath = false, sawScene = false;
    for (int i = 0; i < names->count; i++) {
        std::string name = ((DataRequestedName*)names->items[i])->name;
        sawPath = sawPath || name == "recorder_motions/credits2";
        sawScene = sawScene || name == "zq2018/portal/02_portal_scena.lws";
    }
    EXPECT_TRUE(sawPath);
    EXPECT_TRUE(sawScene);
    playerStop();
}

}  // namespace
