// The program as a user starts it: start-up failures, the main loop, and the ways it ends.
#include <gtest/gtest.h>

#include <string>

#include "platform/plat_fs.h"
#include "tests/support/temp_dir.h"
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

// Modification time of a file in nanoseconds, 0 when missing.
int64_t mtimeNs(const TempDir& dir, const char* name)
{
    PlatFileStat st;
    if (!platStat(dir.file(name).c_str(), &st)) return 0;
    return st.mtime * 1000000000LL + st.mtimeNs;
}

// Runs the program windowed on its own screen until it has drawn a frame, then closes it.
int runOnce(DemoRun& run, PrivateScreen& screen)
{
    if (!run.start({"-win"}, screen.display)) return -1;
    if (!run.waitFor("Created frame", 60)) return -2;
    platTerminate(&run.process);
    return run.waitExit(30);
}

TEST_F(DemoProcess, TuningFilesAreRewrittenInExitOrderAndRoundTrip)
{
    PrivateScreen screen;
    ASSERT_TRUE(screen.start());
    DemoRun run;
    run.copyAssets();
    ASSERT_EQ(runOnce(run, screen), 0) << run.output();
    // The handlers run in reverse order of registration: vars files, timeline, UI state.
    int64_t vars = mtimeNs(run.dir, "default.vars");
    int64_t segments = mtimeNs(run.dir, "demo.segments");
    int64_t ui = mtimeNs(run.dir, "ui_state.ini");
    ASSERT_NE(vars, 0);
    ASSERT_NE(segments, 0);
    ASSERT_NE(ui, 0);
    EXPECT_LE(vars, segments);
    EXPECT_LE(segments, ui);

    // What one run wrote, the next reads and writes back unchanged.
    const char* files[] = {"default.vars", "demo.segments", "ui_state.ini"};
    std::string before[3];
    for (int i = 0; i < 3; i++) before[i] = run.dir.read(files[i]);
    DemoRun again;
    platRemoveTree(again.dir.path.c_str());
    platCopyTree(run.dir.path.c_str(), again.dir.path.c_str());
    ASSERT_EQ(runOnce(again, screen), 0) << again.output();
    for (int i = 0; i < 3; i++) EXPECT_EQ(again.dir.read(files[i]), before[i]) << files[i];
}

}  // namespace
