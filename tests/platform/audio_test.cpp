// The music stream without a sound device: decoding, refusal of bad files, and an advancing position.
#include <gtest/gtest.h>

#include <string>

#include "platform/plat_audio.h"
#include "platform/plat_sys.h"
#include "tests/support/temp_dir.h"

namespace {

int64_t g_fakeNs = 0;
int64_t fakeCounter() { return g_fakeNs; }

struct Audio : ::testing::Test {
    void SetUp() override
    {
        audioSetSilent(1);
        ASSERT_EQ(audioInit(-1, 44100), 1);
    }
    void TearDown() override
    {
        platSetCounterSource(nullptr);
        audioShutdown();
    }
};

TEST_F(Audio, BadFilesGiveNoStream)
{
    TempDir dir;
    EXPECT_EQ(audioStreamCreateFile(dir.file("missing.mp3").c_str(), 0, 0, AUDIO_STREAM_PRESCAN), 0u);
    EXPECT_EQ(audioStreamCreateFile(dir.write("empty.mp3", "").c_str(), 0, 0, AUDIO_STREAM_PRESCAN), 0u);
    std::string text(100000, 'z');
    EXPECT_EQ(audioStreamCreateFile(dir.write("text.mp3", text).c_str(), 0, 0, AUDIO_STREAM_PRESCAN), 0u);
    EXPECT_EQ(audioStreamCreateFile(nullptr, 0, 0, 0), 0u);
    EXPECT_EQ(audioChannelGetPosition(0), 0u);
    EXPECT_LT(audioChannelBytes2Seconds(0, 100), 0.0);
}

TEST_F(Audio, PositionFollowsTheClockWhilePlaying)
{
    AudioStream s = audioStreamCreateFile(DEMO_ASSETS_DIR "/zq2018/music.mp3", 0, 0, AUDIO_STREAM_PRESCAN);
    ASSERT_NE(s, 0u);
    uint64_t length = audioChannelGetLength(s);
    double seconds = audioChannelBytes2Seconds(s, length);
    EXPECT_GT(seconds, 120.0);
    EXPECT_LT(seconds, 180.0);

    platSetCounterSource(fakeCounter);
    g_fakeNs = 5'000'000'000LL;
    EXPECT_EQ(audioChannelGetPosition(s), 0u);  // not playing yet
    ASSERT_EQ(audioStart(), 1);
    ASSERT_EQ(audioChannelPlay(s, 0), 1);
    EXPECT_EQ(audioChannelGetPosition(s), 0u);
    g_fakeNs += 2'500'000'000LL;
    EXPECT_NEAR(audioChannelBytes2Seconds(s, audioChannelGetPosition(s)), 2.5, 1e-3);
    g_fakeNs += 1'000'000'000'000LL;  // long past the end: the position stops at the length
    EXPECT_EQ(audioChannelGetPosition(s), length);
    EXPECT_EQ(audioUpdate(0), 1);
}

}  // namespace
