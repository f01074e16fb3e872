// The music stream without a sound device: decoding, refusal of bad files, and an advancing position.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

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

// Waits (real time, up to five seconds) until the stream is decoded at least up to bytes.
bool decodedReaches(AudioStream s, uint64_t bytes)
{
    for (int tries = 0; tries < 500 && audioChannelGetDecoded(s) < bytes; tries++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return audioChannelGetDecoded(s) >= bytes;
}

// The position is the clock's alone; decoding runs a few seconds ahead of it in the background, never the
// whole file, and follows the clock when it jumps (as the frame tool moves it) forwards, backwards and past
// the end.
TEST_F(Audio, PositionFollowsTheClockWhileDecodingRunsAhead)
{
    platSetCounterSource(fakeCounter);
    g_fakeNs = 0;
    AudioStream s = audioStreamCreateFile(DEMO_ASSETS_DIR "/zq2018/music.mp3", 0, 0, AUDIO_STREAM_PRESCAN);
    ASSERT_NE(s, 0u);
    const uint64_t length = audioChannelGetLength(s);
    const uint64_t second = (uint64_t)(audioChannelBytes2Seconds(s, 4) > 0 ? 4 / audioChannelBytes2Seconds(s, 4) : 0);
    ASSERT_GT(second, 0u);
    EXPECT_GT(audioChannelGetDecoded(s), 0u);
    ASSERT_EQ(audioStart(), 1);
    ASSERT_EQ(audioChannelPlay(s, 0), 1);
    const double times[] = {0.5, 1.0, 3.0, 7.5, 100.0, 10.0, 150.0};
    for (double t : times) {
        SCOPED_TRACE(t);
        g_fakeNs = (int64_t)(t * 1e9);
        uint64_t position = audioChannelGetPosition(s);
        EXPECT_NEAR(audioChannelBytes2Seconds(s, position), t, 1e-3);
        ASSERT_TRUE(decodedReaches(s, position + 2 * second)) << audioChannelGetDecoded(s);
        EXPECT_EQ(audioChannelGetPosition(s), position);  // decoding does not move the position
        EXPECT_LT(audioChannelGetDecoded(s), position + 8 * second);
        EXPECT_LT(audioChannelGetDecoded(s), length);
    }
    g_fakeNs = 1'000'000'000'000LL;
    EXPECT_EQ(audioChannelGetPosition(s), length);
    EXPECT_TRUE(decodedReaches(s, length));
    EXPECT_EQ(audioChannelGetDecoded(s), length);
}

}  // namespace

namespace {

// A short stereo sine of `hz` at `rate` samples a second (`khz` in lame's words), encoded to MP3 with sox
// and lame (the music tools). lame would pick a lower rate for a low bit rate unless told the rate.
std::string makeTone(const TempDir& dir, int rate, const char* khz, int hz)
{
    std::string wav = dir.file("tone_" + std::to_string(rate) + ".wav");
    std::string mp3 = dir.file("tone_" + std::to_string(rate) + ".mp3");
    std::string cmd = "sox -n -r " + std::to_string(rate) + " -c 2 -b 16 '" + wav + "' synth 0.6 sine " +
                      std::to_string(hz) + " vol 0.5 && lame --silent --cbr -b 128 --resample " + khz + " '" + wav +
                      "' '" + mp3 + "'";
    EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
    return mp3;
}

// Frequency of the left channel of interleaved 16-bit stereo at `rate`, from the rising zero crossings of the
// longest stretch of tone (leading and trailing silence excluded). A loaded machine can let the device play a
// moment of silence before the decoder catches up; the pitch is measured inside one unbroken stretch.
double toneFrequency(const std::string& pcm, int rate)
{
    const int16_t* s = (const int16_t*)pcm.data();
    const size_t frames = pcm.size() / 4, gap = (size_t)rate / 100;  // 10 ms without a loud sample ends a stretch
    size_t bestFirst = 0, bestLast = 0, first = frames, last = 0;
    for (size_t i = 0; i <= frames; i++) {
        bool loud = i < frames && abs(s[2 * i]) > 8000;
        if (first != frames && (i == frames || (!loud && i - last > gap))) {
            if (last - first > bestLast - bestFirst) bestFirst = first, bestLast = last;
            first = frames;
        }
        if (loud) {
            if (first == frames) first = i;
            last = i;
        }
    }
    if (bestFirst >= bestLast) return 0.0;
    size_t firstRise = 0, lastRise = 0;
    int rises = 0;
    for (size_t i = bestFirst + 1; i <= bestLast; i++)
        if (s[2 * (i - 1)] < 0 && s[2 * i] >= 0) {
            if (!rises) firstRise = i;
            lastRise = i;
            rises++;
        }
    if (rises < 2) return 0.0;
    return (rises - 1) * (double)rate / (double)(lastRise - firstRise);
}

}  // namespace

// The output device runs at 44.1 kHz: music files of other rates must come out at their own pitch and
// length. SDL's file-writing driver records what the device plays.
TEST(AudioOutput, FilesOfOtherRatesPlayAtTheirOwnSpeed)
{
    TempDir dir;
    const struct {
        int rate;
        const char* khz;
    } files[] = {{48000, "48"}, {22050, "22.05"}, {44100, "44.1"}};
    for (const auto& f : files) {
        const int rate = f.rate;
        SCOPED_TRACE(rate);
        std::string mp3 = makeTone(dir, rate, f.khz, 1000);
        std::string out = dir.file("played_" + std::to_string(rate) + ".raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "5", 1);
        audioSetSilent(0);
        ASSERT_EQ(audioInit(-1, 44100), 1);
        AudioStream s = audioStreamCreateFile(mp3.c_str(), 0, 0, AUDIO_STREAM_PRESCAN);
        ASSERT_NE(s, 0u);
        // The length in seconds is the file's, whatever rate the samples were converted to.
        EXPECT_NEAR(audioChannelBytes2Seconds(s, audioChannelGetLength(s)), 0.6, 0.06);
        // The device writes silence while paused too: wait for the whole stream (and some silence) after
        // what it had written when the stream started.
        auto written = [&out]() {
            std::streamoff size = std::ifstream(out, std::ios::binary | std::ios::ate).tellg();
            return size > 0 ? (size_t)size : 0;
        };
        ASSERT_EQ(audioStart(), 1);
        const size_t before = written();
        ASSERT_EQ(audioChannelPlay(s, 1), 1);
        const size_t want = before + (size_t)audioChannelGetLength(s) + 44100;
        for (int tries = 0; tries < 1000 && written() < want; tries++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        audioShutdown();
        std::string pcm = readFileBytes(out);
        ASSERT_GE(pcm.size(), want);
        EXPECT_NEAR(toneFrequency(pcm, 44100), 1000.0, 10.0);
    }
    unsetenv("SDL_AUDIODRIVER");
}
