// The program as a user starts it: start-up failures, the main loop, and the ways it ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/plat_fs.h"
#include "tests/support/archive_writer.h"
#include "tests/support/demo_process.h"
#include "tests/support/temp_dir.h"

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
        EXPECT_EQ(run.waitExit(120), 10) << c.name;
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
    EXPECT_TRUE(run.waitFor("[timerCreateNode :  245]\"Created frame\"", 60)) << run.output();
    // Esc does not quit a window that was asked for.
    screen.pressKey("Escape");
    EXPECT_FALSE(run.waitFor("destroy window", 1.5));
    platTerminate(&run.process);
    EXPECT_EQ(run.waitExit(120), 0);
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
    EXPECT_EQ(run.waitExit(120), 0);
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
    return run.waitExit(120);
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

// The tuning files the program rewrites at exit, each with a line that a rewrite would change or drop, so
// that any rewrite shows: the unregistered variable is written back as "zz_probe 1.000000", the comment and
// the unknown UI line are not written back at all.
const char* const kTuning[] = {"default.vars", "demo.segments", "ui_state.ini"};
const char* const kProbe[] = {"zz_probe 1\n", "# tuned by hand\n", "NOTE: tuned by hand\n"};

std::string tunedCopy(DemoRun& run, int i)
{
    std::string text = run.dir.read(kTuning[i]) + kProbe[i];
    run.dir.write(kTuning[i], text);
    return text;
}

bool holds(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// A run on its own screen over a fresh copy of the assets, which each test then spoils as it needs.
struct TuningFileRun : DemoProcess {
    PrivateScreen screen;
    DemoRun run;
    void SetUp() override
    {
        DemoProcess::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(screen.start());
        run.copyAssets();
    }
};

// A tuning file that the run cannot read is said so at start-up and is still whole after the exit, in place
// of the defaults the run held.
TEST_F(TuningFileRun, UnreadableTuningFilesAreKeptWhole)
{
    namespace fs = std::filesystem;
    std::string before[3];
    for (int i = 0; i < 3; i++) {
        before[i] = tunedCopy(run, i);
        fs::permissions(run.dir.file(kTuning[i]), fs::perms::none);
    }
    ASSERT_TRUE(run.runUnprivileged());
    ASSERT_EQ(runOnce(run, screen), 0) << run.output();
    for (int i = 0; i < 3; i++) {
        std::string name = kTuning[i];
        EXPECT_EQ(fs::status(run.dir.file(name)).permissions(), fs::perms::none) << name;
        fs::permissions(run.dir.file(name), fs::perms(0644));
        EXPECT_EQ(run.dir.read(name), before[i]) << name;
        EXPECT_TRUE(holds(run.output(), "LoadFile: " + name + " cannot be read (Permission denied)")) << name;
        EXPECT_TRUE(holds(run.output(), name + " was not read; the file is kept as it is")) << name;
        EXPECT_TRUE(holds(run.output(), name + " is not rewritten: at start-up it cannot be read")) << name;
    }
}

// A read-only file is left as it is, a linked one is rewritten where the link leads, and a file's mode stays.
TEST_F(TuningFileRun, ReadOnlyLinkedAndModedTuningFilesKeepWhatTheUserSet)
{
    namespace fs = std::filesystem;
    tunedCopy(run, 0);
    fs::create_directories(run.dir.file("tuned"));
    fs::rename(run.dir.file("default.vars"), run.dir.file("tuned/default.vars"));
    fs::create_symlink("tuned/default.vars", run.dir.file("default.vars"));
    std::string segments = tunedCopy(run, 1);
    fs::permissions(run.dir.file("demo.segments"), fs::perms(0444));
    fs::permissions(run.dir.file("ui_state.ini"), fs::perms(0600));
    ASSERT_EQ(runOnce(run, screen), 0) << run.output();

    EXPECT_TRUE(fs::is_symlink(run.dir.file("default.vars")));
    EXPECT_TRUE(holds(run.dir.read("tuned/default.vars"), "zz_probe 1.000000\n")) << run.dir.read("tuned/default.vars");
    EXPECT_EQ(run.dir.read("demo.segments"), segments);
    EXPECT_EQ(fs::status(run.dir.file("demo.segments")).permissions(), fs::perms(0444));
    EXPECT_TRUE(holds(run.output(), "demo.segments is not rewritten: the file is read-only (mode 444)"))
        << run.output();
    EXPECT_EQ(fs::status(run.dir.file("ui_state.ini")).permissions(), fs::perms(0600));
    EXPECT_FALSE(holds(run.dir.read("ui_state.ini"), kProbe[2]));  // it was rewritten
}

// With demo.dat holding the tuning files, the run reads the archive's copies and leaves those on disk as
// they are, saying so; the archive's records are freed at exit (a sanitizer build exits 0 only then).
TEST_F(TuningFileRun, ArchiveShadowedTuningFilesKeepTheirDiskCopies)
{
    std::vector<ArchiveFile> archived;
    for (int i = 0; i < 2; i++) archived.push_back({kTuning[i], run.dir.read(kTuning[i])});
    ASSERT_TRUE(archiveWrite(run.dir.file("demo.dat"), archived));
    std::string before[2];
    for (int i = 0; i < 2; i++) before[i] = tunedCopy(run, i);
    ASSERT_EQ(runOnce(run, screen), 0) << run.output();
    for (int i = 0; i < 2; i++) {
        std::string name = kTuning[i];
        EXPECT_EQ(run.dir.read(name), before[i]) << name;
        EXPECT_TRUE(holds(run.output(), name + " is read from the archive; the copy on disk is kept as it is")) << name;
        EXPECT_TRUE(holds(run.output(), name + " is not rewritten: at start-up it was read from the archive"))
            << run.output();
    }
}

// A broken FXAA shader does not black out the run: the frames still reach the window, with one warning.
TEST_F(DemoProcess, BrokenFxaaShaderStillShowsTheFrames)
{
    struct Case {
        const char* what;
        const char* fragment;  // null: the file is removed
    } cases[] = {{"empty", ""}, {"garbage", "void main( { this is not GLSL\n"}, {"missing", nullptr}};
    for (const Case& c : cases) {
        PrivateScreen screen;
        ASSERT_TRUE(screen.start());
        DemoRun run;
        run.copyAssets();
        if (c.fragment)
            run.dir.write("shaders/fxaa/fxaa.fsh", c.fragment);
        else
            std::filesystem::remove(run.dir.file("shaders/fxaa/fxaa.fsh"));
        ASSERT_TRUE(run.start({"-win"}, screen.display));
        ASSERT_TRUE(run.waitFor("Created frame", 60)) << run.output();
        const uint8_t black[3] = {0, 0, 0};
        uint8_t seen[3];
        EXPECT_TRUE(screen.waitForChange(960, 64 + 300, black, seen)) << c.what;
        platTerminate(&run.process);
        EXPECT_EQ(run.waitExit(120), 0) << c.what;
        const std::string warning = "FXAA program is not usable: the frame is shown as a plain copy";
        size_t at = run.output().find(warning);
        EXPECT_NE(at, std::string::npos) << c.what << ": " << run.output();
        EXPECT_EQ(run.output().find(warning, at + 1), std::string::npos) << c.what;
    }
}

}  // namespace
