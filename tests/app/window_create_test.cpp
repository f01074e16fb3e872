// Window creation on screens of other sizes: the fullscreen fallback question and the windowed placement.
// The window system binds to one screen per process, so each test needs a process of its own (as ctest
// runs them); a second test in the same process skips.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "app/cmdline.h"
#include "app/window.h"
#include "platform/plat_window.h"
#include "tests/support/demo_process.h"

namespace {

// Starts a private X screen of a chosen size, runs window_create on it and checks the resulting
// window, GL contexts and message boxes. Each test calls open first, which points DISPLAY at the
// new screen and sets up the command line, g_window and g_quit. Message boxes go to answerBox,
// which records them in g_boxes and returns g_answer instead of waiting for a user. TearDown
// destroys the window, then detaches the hook and the argument pointers.
std::vector<std::string> g_boxes;
int g_answer = PBOX_ANSWER_NO;

int answerBox(const char* text, const char* caption, int, int)
{
    g_boxes.push_back(std::string(caption) + ": " + text);
    return g_answer;
}

struct WindowCreate : ::testing::Test {
    PrivateScreen screen;
    std::vector<std::string> args = {"demo"};
    std::vector<char*> argv;

    // The flag has to be static because gtest builds a new fixture object for each test. open sets
    // it before starting the screen, so a failed start uses up the process as well.
    static bool& screenUsed()
    {
        static bool used = false;
        return used;
    }
    // A skip in here returns from open alone, not from the test, so callers check IsSkipped()
    // before going on.
    void open(const char* size, std::vector<std::string> extra, bool fullscreen)
    {
        if (!haveDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        if (screenUsed()) GTEST_SKIP() << "run each window-creation test in a process of its own";
        screenUsed() = true;
        ASSERT_TRUE(screen.start(size));
        setenv("DISPLAY", screen.display.c_str(), 1);
        args.insert(args.end(), extra.begin(), extra.end());
        // Pointers are taken after the last insert: growing args could move the strings and leave
        // earlier pointers dangling. args is a fixture member, so the pointers hold until TearDown
        // has cleared g_argv.
        for (std::string& a : args) argv.push_back(&a[0]);
        g_argc = (int)argv.size();
        g_argv = argv.data();
        g_boxes.clear();
        platSetMessageBoxHook(answerBox);
        g_window = WindowDesc{};
        g_window.width = 1920;
        g_window.height = 1080;
        g_window.fullscreen = fullscreen;
        g_quit = false;
    }
    void TearDown() override
    {
        // Reached after a skipped test too, where window_create was not called. The hook comes off
        // afterwards, so a box raised while destroying still gets its answer from answerBox.
        window_destroy();
        platSetMessageBoxHook(nullptr);
        g_argc = 0;
        g_argv = nullptr;
    }
};

const char* kQuestion =
    "Kavo GL: The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?";

TEST_F(WindowCreate, DecliningTheFallbackCloses)
{
    // The screen is smaller than the 1920x1080 that open requests, which brings up the fallback
    // question.
    open("1280x1024x24", {}, true);
    if (IsSkipped()) return;
    g_answer = PBOX_ANSWER_NO;
    EXPECT_EQ(window_create(), 0);
    EXPECT_EQ(g_boxes, (std::vector<std::string>{kQuestion, "ERROR: Program Will Now Close."}));
}

TEST_F(WindowCreate, AcceptingTheFallbackGivesAWindowThatEscQuits)
{
    open("1280x1024x24", {}, true);
    if (IsSkipped()) return;
    g_answer = PBOX_ANSWER_YES;
    ASSERT_EQ(window_create(), 1);
    EXPECT_EQ(g_boxes, (std::vector<std::string>{kQuestion}));
    EXPECT_TRUE(g_window.fullscreen);  // still requested, so Esc quits
    window_proc(g_window.window, PMSG_KEYDOWN, PVK_ESCAPE, 0);
    EXPECT_TRUE(g_quit);
}

TEST_F(WindowCreate, FullscreenGivesCoreContextWithZeroToOneDepth)
{
    open("1920x1080x24", {}, true);
    if (IsSkipped()) return;
    ASSERT_EQ(window_create(), 1);
    EXPECT_TRUE(g_boxes.empty());
    GLint major = 0, minor = 0, clip = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CLIP_DEPTH_MODE, &clip);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // The version as one number: 4.5 gives 4 * 10 + 5 = 45, the lowest accepted.
    EXPECT_GE(major * 10 + minor, 45);
    EXPECT_EQ(clip, GL_ZERO_TO_ONE);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    EXPECT_EQ(window_swap_buffers(), 0);
}

TEST_F(WindowCreate, SixteenSharedContextsLeaveTheCoreContextCurrent)
{
    open("1920x1080x24", {}, true);
    if (IsSkipped()) return;
    ASSERT_EQ(window_create(), 1);
    for (int i = 0; i < SHARED_CONTEXT_COUNT; i++) {
        EXPECT_NE(g_sharedContexts[i].context, nullptr) << i;
        EXPECT_FALSE(g_sharedContexts[i].inUse) << i;
        for (int j = 0; j < i; j++) EXPECT_NE(g_sharedContexts[i].context, g_sharedContexts[j].context);
    }
    // A buffer made now is visible through a sharing context: they share the core context's objects.
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    // glGenBuffers only reserves a name; the first bind creates the object, and glIsBuffer is
    // false until then.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    ASSERT_TRUE(platMakeContextCurrent(g_sharedContexts[0].context));
    EXPECT_TRUE(glIsBuffer(buffer));
    // Null brings back the core context rather than leaving none current; the GL calls below
    // depend on that.
    ASSERT_TRUE(platMakeContextCurrent(nullptr));
    GLint clip = 0;
    glGetIntegerv(GL_CLIP_DEPTH_MODE, &clip);
    EXPECT_EQ(clip, GL_ZERO_TO_ONE);  // the core context, where glClipControl ran
    EXPECT_TRUE(glIsBuffer(buffer));
}

TEST_F(WindowCreate, WindowedPlacementFollowsWinleft)
{
    // The offset window fits this screen: 100 + 1920 = 2020 of 2400 across and 64 + 1080 = 1144 of
    // 1400 down.
    open("2400x1400x24", {"-win", "-winleft", "100"}, false);
    if (IsSkipped()) return;
    ASSERT_EQ(window_create(), 1);
    int x = -1, y = -1;
    platWindowPosition(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 64);
    // Esc leaves a window that was asked for open.
    window_proc(g_window.window, PMSG_KEYDOWN, PVK_ESCAPE, 0);
    EXPECT_FALSE(g_quit);
}

TEST_F(WindowCreate, WinleftAsLastArgumentMeansNoOffset)
{
    // With "demo" in front there are three arguments, so a value for -winleft would be g_argv[3],
    // past the end of the array. The left edge is then 0 and the top stays at 64.
    open("2400x1400x24", {"-win", "-winleft"}, false);
    if (IsSkipped()) return;
    ASSERT_EQ(window_create(), 1);
    int x = -1, y = -1;
    platWindowPosition(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 64);
}

}  // namespace
