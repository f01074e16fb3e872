// Camera paths: the file's line cycle, the default key, Hermite playback at, between and outside keys,
// and the pose a controller receives.
#include "scene/recorder.h"

#include <gtest/gtest.h>
#include <math.h>

#include <string>

#include "core/data.h"
#include "scene/controller.h"
#include "tests/scene/scene_test_util.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

// Camera path files are written to a temporary directory, loaded by name and compared key by key,
// then motions built in memory are played back without any file. Text goes through recLoadMotion
// into a list of keys, recEvaluate turns the keys and playPosition into one pose, and recApply
// hands that pose to a controller. The data base path, recCurrentMotion and ctrlCurrent are shared
// by the whole program, so a test that changes one must put it back before it ends.
struct RecorderTest : ::testing::Test {
    TempDir dir;
    void SetUp() override { dataSetBasePath((dir.path + "/").c_str()); }
    void TearDown() override { dataSetBasePath(""); }
    // Each call overwrites the same file and fills a fresh motion, so a table of cases can call it
    // repeatedly without keys carrying over.
    RecorderMotion load(const std::string& text)
    {
        dir.write("recorder_motions/p", text);
        RecorderMotion m{};
        recLoadMotion(&m, "p");
        return m;
    }
};

TEST_F(RecorderTest, LinesCycleThroughPositionForwardUp)
{
    struct Case {
        const char* text;
        size_t keys;
    } cases[] = {
        {"1 2 3\n0 0 1\n0 1 0\n4 5 6\n1 0 0\n0 1 0\n", 2},
        {"1 2 3\n0 0 1\n0 1 0\n4 5 6\n1 0 0\n0 1 0\n7 8 9\n", 3},
        {"1 2 3\r\n0 0 1\r\n0 1 0\r\n4 5 6\r\n1 0 0\r\n0 1 0\r\n7 8 9\r\n", 3},
        {"1 2 3", 1},
        {"\n\n\n\n", 2},
    };
    for (const Case& c : cases) {
        RecorderMotion m = load(c.text);
        EXPECT_EQ(m.keys.size(), c.keys) << c.text;
    }
    // LF and CRLF give the same keys; the third key has only its position.
    RecorderMotion lf = load(cases[1].text), crlf = load(cases[2].text);
    // This has to be an assertion, because the loop below indexes three keys and must not run on a
    // shorter list.
    ASSERT_EQ(lf.keys.size(), 3u);
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(lf.keys[i].position[k], crlf.keys[i].position[k]);
            EXPECT_EQ(lf.keys[i].forward[k], crlf.keys[i].forward[k]);
            EXPECT_EQ(lf.keys[i].up[k], crlf.keys[i].up[k]);
        }
    expectVec(lf.keys[1].position, 4, 5, 6);
    expectVec(lf.keys[1].forward, 1, 0, 0);
    expectVec(lf.keys[1].up, 0, 1, 0);
    expectVec(lf.keys[2].position, 7, 8, 9);
    // A key that was begun but not finished keeps zero vectors; it does not get the 0 0 1 and 0 1
    // 0 of the default key.
    expectVec(lf.keys[2].forward, 0, 0, 0);
    expectVec(lf.keys[2].up, 0, 0, 0);
    EXPECT_EQ(lf.name, "p");
}

TEST_F(RecorderTest, OnlyExactlyThreeTokensSetAVector)
{
    struct Case {
        const char* line;
        float x, y, z;
    } cases[] = {
        {"1.5 -2 3e1", 1.5f, -2, 30},
        {"1  2 3", 0, 0, 0},  // the double space makes an empty fourth token
        {"1 2 3 ", 0, 0, 0},  // so does a trailing space
        {"1 2", 0, 0, 0},
        {"1 2 3 4", 0, 0, 0},
        {"x 2y 3", 0, 2, 3},  // each token is its leading number, 0 without one
    };
    for (const Case& c : cases) {
        // The tested line stands in the position slot with two good lines after it. A rejected
        // line still uses up its slot, so there is one key either way and only its position shows
        // the difference.
        RecorderMotion m = load(std::string(c.line) + "\n0 0 1\n0 1 0\n");
        ASSERT_EQ(m.keys.size(), 1u);
        SCOPED_TRACE(c.line);
        expectVec(m.keys[0].position, c.x, c.y, c.z);
    }
}

TEST_F(RecorderTest, MissingFileGivesTheDefaultKeyAndEmptyNameNothing)
{
    RecorderMotion m{};
    {
        LogCapture log;
        recLoadMotion(&m, "nothere");
        EXPECT_TRUE(log.contains("Failed to find a file"));
    }
    ASSERT_EQ(m.keys.size(), 1u);
    expectVec(m.keys[0].position, 0, 0, 0);
    expectVec(m.keys[0].forward, 0, 0, 1);
    expectVec(m.keys[0].up, 0, 1, 0);
    // An empty file too; an empty name leaves the motion as it was.
    RecorderMotion e = load("");
    ASSERT_EQ(e.keys.size(), 1u);
    expectVec(e.keys[0].forward, 0, 0, 1);
    // The name and the key both come from the load above, so finding them unchanged shows that an
    // empty name returns before anything is cleared.
    recLoadMotion(&e, "");
    EXPECT_EQ(e.name, "p");
    EXPECT_EQ(e.keys.size(), 1u);
}

TEST_F(RecorderTest, DamagedFilesLoadByTheRulesAndAreLoggedByName)
{
    // One file can cause two messages: a fourth line "4 5" opens key 2 without finishing it and is
    // also not three numbers. A line such as "x 2y 3" is counted as bad although its three tokens
    // still set the vector to 0 2 3.
    struct Case {
        const char* text;
        size_t keys;
        const char* logged;  // null: nothing said
    } cases[] = {
        {"1 2 3\n0 0 1\n0 1 0\n", 1, nullptr},
        {"1 2 3\r\n-0.5 0 1e2\r\n0 1 0\r\n", 1, nullptr},
        {"", 1, "Camera path recorder_motions/p holds no keys"},
        {"1 2 3\n0 0 1\n0 1 0\n4 5", 2, "Camera path recorder_motions/p ends inside key 2"},
        {"1 2 3\n0 0 1\n0 1 0\n4 5", 2, "1 of 4 lines are not three numbers (the first: line 4)"},
        {"1 2 3\n\x01\xfe\x80\n0 1 0\n", 1, "1 of 3 lines are not three numbers (the first: line 2)"},
        {"1 2 3\nx 2y 3\n0 1 0\n1  2 3\n0 0 1\n0 1 0\n", 2, "2 of 6 lines are not three numbers (the first: line 2)"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        RecorderMotion m = load(c.text);
        EXPECT_EQ(m.keys.size(), c.keys) << c.text;
        if (c.logged)
            EXPECT_TRUE(log.contains(c.logged)) << c.text << "\n" << log.text;
        else
            EXPECT_FALSE(log.contains("Camera path")) << c.text << "\n" << log.text;
    }
}

// Four keys on the x axis at 0, 1, 4, 9 (positions), forward along +z, up along +y.
RecorderMotion fourKeys()
{
    RecorderMotion m{};
    const float xs[4] = {0, 1, 4, 9};
    // The members are initialised in the order position, up, forward, whereas the file's lines run
    // position, forward, up.
    for (float x : xs) m.keys.push_back(RecorderKey{{x, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    return m;
}

TEST(RecorderPlayback, HermiteWithCatmullRomTangents)
{
    RecorderMotion m = fourKeys();
    // h00, h01, h10, h11 at t = 0.5: 0.5, 0.5, 0.125, -0.125.
    struct Case {
        // The floor of the play position picks the span and the remainder is t. At 1.5 the span
        // runs from 1 to 4, giving 2.5 + 0.25 - 0.5 = 2.25. At -0.5 both ends of the span are key
        // 0, so only the m2 term is left and x dips to -0.0625; from -1 downwards that tangent is
        // zero as well.
        float play;
        float x;
    } cases[] = {
        {0.0f, 0.0f},
        {1.0f, 1.0f},
        {2.0f, 4.0f},
        {0.5f, 0.5f + 0.125f * 1 - 0.125f * 2},  // one-sided m1 = 1, m2 = (4 - 0) / 2
        {1.5f, 2.5f + 0.125f * 2 - 0.125f * 4},  // m1 = (4 - 0) / 2, m2 = (9 - 1) / 2
        {2.5f, 6.5f + 0.125f * 4 - 0.125f * 5},  // m1 = (9 - 1) / 2, one-sided m2 = 5
        {3.0f, 9.0f},
        {7.25f, 9.0f},
        {-0.5f, 0.0f - 0.125f * 0.5f},  // indices clamp to 0, m2 = (1 - 0) / 2 still applies
        {-1.5f, 0.0f},
        {-40.0f, 0.0f},
        {NAN, 0.0f},
        {INFINITY, 9.0f},
        {-INFINITY, 0.0f},
        {3e38f, 9.0f},
        {-3e38f, 0.0f},
    };
    for (const Case& c : cases) {
        m.playPosition = c.play;
        // Left uninitialised, so recEvaluate has to write all three vectors for every play
        // position, NaN and the infinities included.
        RecorderKey k;
        recEvaluate(&m, &k);
        SCOPED_TRACE(c.play);
        expectVec(k.position, c.x, 0, 0);
        expectVec(k.forward, 0, 0, 1);
        expectVec(k.up, 0, 1, 0);
    }
}

TEST(RecorderPlayback, UpAndForwardComeOutUnitForTinyAndHugeKeys)
{
    // Squares of these components underflow or overflow in float; the pose still has unit vectors.
    struct Case {
        // At 3e38 even the length of forward, 3e38 times the square root of 2, is beyond the float
        // range, so dividing by a length held in float would not give a unit vector.
        float scale;
    } cases[] = {{1e-40f}, {1e-30f}, {1e25f}, {3e38f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        RecorderMotion m{};
        m.keys.push_back(RecorderKey{{0, 0, 0}, {0, c.scale, 0}, {c.scale, 0, c.scale}});
        m.keys.push_back(RecorderKey{{1, 0, 0}, {0, c.scale, 0}, {c.scale, 0, c.scale}});
        m.playPosition = 0.0f;
        RecorderKey k;
        recEvaluate(&m, &k);
        expectVec(k.up, 0, 1, 0);
        expectVec(k.forward, 0.70710678f, 0, 0.70710678f);
    }
}

TEST(RecorderPlayback, InterpolateUsesTheSecondKeyTangentsAndRestsOnTheLast)
{
    float k0[3] = {0, 0, 0}, k1[3] = {1, 2, 0}, k2[3] = {3, 2, 0}, k3[3] = {3, 5, 1};
    float out[3];
    // t = 0.25: h00 = 0.84375, h01 = 0.15625, h10 = 0.140625, h11 = -0.046875.
    recInterpolate(out, k0, k1, k2, k3, k0, k3, 0.25f);
    // Central differences: m1 = (k2 - k0) / 2 and m2 = (k3 - k1) / 2. For x the sum is 0.84375 +
    // 0.46875 + 0.2109375 - 0.046875 = 1.4765625.
    float m1[3] = {1.5f, 1, 0}, m2[3] = {1, 1.5f, 0.5f};
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(out[i], 0.84375f * k1[i] + 0.15625f * k2[i] + 0.140625f * m1[i] - 0.046875f * m2[i], 1e-6f);
    // Both ends of this span are the last key. A central difference would still give m1 = (0, 1.5,
    // 0.5), and with h10 = 0.063 at t = 0.7 it would push y to 5.0945, so the last key has to be
    // held.
    recInterpolate(out, k2, k3, k3, k3, k0, k3, 0.7f);
    expectVec(out, 3, 5, 1);
}

TEST(RecorderPlayback, ApplyPosesTheControllerAndMakesItManual)
{
    RecorderMotion m{};
    m.keys.push_back(RecorderKey{{1, 2, 3}, {0, 4, 0}, {0, 0, -2}});
    // Both globals are about to point at locals of this test and must be restored before it
    // returns. The checks are EXPECT, which carry on after a failure, so the restoring lines are
    // reached.
    RecorderMotion* saved = recCurrentMotion;
    CameraController* savedCtrl = ctrlCurrent;
    recCurrentMotion = &m;
    CameraController given{}, current{};
    ctrlCurrent = &current;
    recApply(&given);
    expectVec(given.position, 1, 2, 3);
    expectVec(given.up, 0, 1, 0);
    expectVec(given.forward, 0, 0, -1);
    EXPECT_EQ(given.manual, 1);
    EXPECT_EQ(current.manual, 0);
    // A null argument falls back to ctrlCurrent, while the call above left that controller alone
    // because it was given one.
    recApply(nullptr);
    EXPECT_EQ(current.manual, 1);
    expectVec(current.position, 1, 2, 3);
    // Disabled: nothing moves.
    CameraController still{};
    m.disabled = 1;
    recApply(&still);
    EXPECT_EQ(still.manual, 0);
    expectVec(still.position, 0, 0, 0);
    // Without a controller or a motion nothing happens either.
    m.disabled = 0;
    ctrlCurrent = nullptr;
    recApply(nullptr);
    recCurrentMotion = nullptr;
    recApply(&still);
    EXPECT_EQ(still.manual, 0);
    recCurrentMotion = saved;
    ctrlCurrent = savedCtrl;
}

// The shipped start-up path: whole keys of unit, orthogonal forward and up.
TEST(RecorderContent, DefaultPathHasWholeUnitKeys)
{
    dataSetBasePath(DEMO_ASSETS_DIR "/");
    RecorderMotion m{};
    recLoadMotion(&m, "default");
    // Reset before the assertion below, since a failing ASSERT leaves the test at once and this
    // one has no fixture to clean up.
    dataSetBasePath("");
    // More than two keys also rules out the single default key of a missing file, which is itself
    // unit and orthogonal and would pass the loop.
    ASSERT_GT(m.keys.size(), 2u);
    for (const RecorderKey& k : m.keys) {
        const float *f = k.forward, *u = k.up;
        EXPECT_NEAR(f[0] * f[0] + f[1] * f[1] + f[2] * f[2], 1.0f, 1e-3f);
        EXPECT_NEAR(u[0] * u[0] + u[1] * u[1] + u[2] * u[2], 1.0f, 1e-3f);
        EXPECT_NEAR(f[0] * u[0] + f[1] * u[1] + f[2] * u[2], 0.0f, 1e-3f);
    }
}

}  // namespace
