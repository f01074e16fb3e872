// The program as a user starts it: start-up failures, the main loop, and the ways it ends.
#include <gtest/gtest.h>

#include <string>

#include "platform/plat_fs.h"
#include "tests/support/demo_process.h"

namespace {

const char* kDieTune = "\x1b[31m[die :  238]\"failed to open tune\\n\"\x1b[39m\n";

// The loop ended in order: main loop, window destroyed, done (the exit handlers' lines may follow).
bool shutDownInOrder(const std::string& out)
{
    size_t loop = out.find("mainloop!\n");
    size_t done = out.find("destroy window\ndone!\n");
    return loop != std::string::npos && done != std::string::npos && loop < done;
}

struct DemoProcess : ::testing::Test {
    void SetUp() override
    {
        if (!haveDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    }
};

TEST_F(DemoProcess, BadMusicFileEndsWithExitCode10)
{
    struct Case {
        const char* name;
        const char* content;  // null: no file at all
    } cases[] = {
        {"missing", nullptr},
        {"empty", ""},
        {"not mp3", "this is a text file, not an MPEG audio stream\n"},
        {"png bytes", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"},
    };
    for (const Case& c : cases) {
        DemoRun run;
        if (c.content) run.dir.write("zq2018/music.mp3", c.content);
        ASSERT_TRUE(run.start({"-win"}));
        EXPECT_EQ(run.waitExit(60), 10) << c.name;
        EXPECT_NE(run.output().find(kDieTune), std::string::npos) << c.name << ": " << run.output();
        // The handlers registered before the failure rewrite their files; the vars files are not
        // saved, since their handler registers only at the end of start-up.
        EXPECT_TRUE(run.dir.exists("demo.segments")) << c.name;
        EXPECT_FALSE(run.dir.exists("default.vars")) << c.name;
        EXPECT_EQ(run.output().find("mainloop!"), std::string::npos) << c.name;
    }
}

TEST_F(DemoProcess, WindowedRunEndsOnCloseRequest)
{
    PrivateScreen screen;
    ASSERT_TRUE(screen.start());
    DemoRun run;
    run.copyAssets();
    // An unknown option is ignored.
    ASSERT_TRUE(run.start({"-bogus", "-WIN"}, screen.display));
    ASSERT_TRUE(run.waitFor("mainloop!\n", 60)) << run.output();
    // The first frame creates its profiler node: frames are running.
    EXPECT_TRUE(run.waitFor("[timerCreateNode :  245]\"Created frame\"", 30)) << run.output();
    // Esc does not quit a window that was asked for.
    screen.pressKey("Escape");
    EXPECT_FALSE(run.waitFor("destroy window", 1.5));
    platTerminate(&run.process);
    EXPECT_EQ(run.waitExit(30), 0);
    EXPECT_TRUE(shutDownInOrder(run.output())) << run.output();
}

TEST_F(DemoProcess, FullscreenRunEndsOnEscape)
{
    PrivateScreen screen;
    ASSERT_TRUE(screen.start());
    DemoRun run;
    run.copyAssets();
    ASSERT_TRUE(run.start({}, screen.display));
    ASSERT_TRUE(run.waitFor("mainloop!\n", 60)) << run.output();
    screen.pressKey("Escape");
    EXPECT_EQ(run.waitExit(30), 0);
    EXPECT_TRUE(shutDownInOrder(run.output())) << run.output();
}

}  // namespace
