// plat_audio.cpp - music on libmpg123 (decoding) and SDL2 audio (output).
// The position comes from a monotonic clock anchored when the stream starts, so it advances the same
// way with a sound card, with a dummy device or with none.
#include "platform/plat_audio.h"

#include <SDL2/SDL.h>
#include <mpg123.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <vector>

#include "platform/plat_sys.h"

struct MusicStream {
    std::vector<int16_t> samples;   // interleaved
    long rate = 0;
    int channels = 0;
    int playing = 0;
    double startSeconds = 0.0;      // clock time of byte 0 while playing
    uint64_t pausedBytes = 0;
};

static MusicStream g_stream;
static AudioStream g_handle = 0;
static SDL_AudioDeviceID g_device = 0;
static int g_initialised = 0;
static int g_silent = 0;
static int g_deviceRate = 44100;
static std::atomic<uint64_t> g_cursorFrames{0};
static std::atomic<int> g_outputPlaying{0};

AudioStream g_music = 0;

void audioSetSilent(int silent) { g_silent = silent; }

static void fillAudio(void*, Uint8* out, int bytes)
{
    memset(out, 0, (size_t)bytes);
    if (!g_outputPlaying.load() || g_stream.channels != 2) return;
    int16_t* dst = (int16_t*)out;
    uint64_t frames = (uint64_t)bytes / 4;
    uint64_t total = g_stream.samples.size() / 2;
    uint64_t cursor = g_cursorFrames.load();
    for (uint64_t i = 0; i < frames && cursor < total; i++, cursor++) {
        dst[i * 2] = g_stream.samples[cursor * 2];
        dst[i * 2 + 1] = g_stream.samples[cursor * 2 + 1];
    }
    g_cursorFrames.store(cursor);
}

int audioInit(int device, int freq)
{
    (void)device;
    if (freq <= 0) return 0;
    g_deviceRate = freq;
    g_initialised = 1;
    if (g_silent) return 1;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        fprintf(stderr, "audio: no audio output (%s); playing silently\n", SDL_GetError());
        return 1;
    }
    SDL_AudioSpec want, have;
    SDL_zero(want);
    want.freq = freq;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 2048;
    want.callback = fillAudio;
    g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!g_device) {
        fprintf(stderr, "audio: no output device (%s); playing silently\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    return 1;
}

// Converts interleaved 16-bit stereo from one rate to another in place; false (samples untouched) on failure.
static bool resampleStereo16(std::vector<int16_t>& samples, int from, int to)
{
    SDL_AudioStream* cvt = SDL_NewAudioStream(AUDIO_S16SYS, 2, from, AUDIO_S16SYS, 2, to);
    if (!cvt) return false;
    std::vector<int16_t> out;
    out.reserve((size_t)((double)samples.size() * to / from) + 4096);
    const size_t chunk = 1 << 18;  // samples per put, well inside the int byte counts of the interface
    std::vector<int16_t> buffer(chunk);
    bool ok = true;
    auto drain = [&]() {
        for (;;) {
            int got = SDL_AudioStreamGet(cvt, buffer.data(), (int)(buffer.size() * 2));
            if (got < 0) ok = false;
            if (got <= 0) return;
            out.insert(out.end(), buffer.begin(), buffer.begin() + got / 2);
        }
    };
    for (size_t at = 0; ok && at < samples.size(); at += chunk) {
        size_t n = samples.size() - at < chunk ? samples.size() - at : chunk;
        ok = SDL_AudioStreamPut(cvt, samples.data() + at, (int)(n * 2)) == 0;
        if (ok) drain();
    }
    if (ok) ok = SDL_AudioStreamFlush(cvt) == 0;
    if (ok) drain();
    SDL_FreeAudioStream(cvt);
    if (!ok || out.size() < 2) return false;
    out.resize(out.size() & ~(size_t)1);
    samples.swap(out);
    return true;
}

AudioStream audioStreamCreateFile(const char* path, uint64_t offset, uint64_t length, uint32_t flags)
{
    (void)length;
    if (!g_initialised || !path) return 0;
    if (mpg123_init() != MPG123_OK) return 0;
    int err = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh) return 0;
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    MusicStream s;
    bool ok = mpg123_open(mh, path) == MPG123_OK;
    if (ok && offset) ok = mpg123_seek(mh, (off_t)offset, SEEK_SET) >= 0;
    int encoding = 0;
    ok = ok && mpg123_getformat(mh, &s.rate, &s.channels, &encoding) == MPG123_OK && s.rate > 0;
    if (ok) {
        // Decode to 16-bit stereo at the file's own rate; the samples are converted to the output's rate below.
        mpg123_format_none(mh);
        ok = mpg123_format(mh, s.rate, MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK;
        s.channels = 2;
    }
    if (ok && (flags & AUDIO_STREAM_PRESCAN)) mpg123_scan(mh);
    if (ok) {
        unsigned char buffer[65536];
        for (;;) {
            size_t done = 0;
            int r = mpg123_read(mh, buffer, sizeof(buffer), &done);
            if (done) {
                size_t old = s.samples.size();
                s.samples.resize(old + done / 2);
                memcpy(s.samples.data() + old, buffer, done & ~(size_t)1);
            }
            if (r == MPG123_DONE) break;
            if (r != MPG123_OK && r != MPG123_NEW_FORMAT) {
                if (s.samples.empty()) ok = false;
                break;
            }
        }
    }
    mpg123_close(mh);
    mpg123_delete(mh);
    if (!ok || s.samples.size() < 2) return 0;
    // The output runs at its own rate: samples copied at another would play fast or slow against the clock.
    if (g_device && s.rate != g_deviceRate) {
        if (resampleStereo16(s.samples, (int)s.rate, g_deviceRate))
            s.rate = g_deviceRate;
        else
            fprintf(stderr, "audio: cannot convert %s from %ld Hz to %d Hz (%s); it plays at the wrong speed\n",
                    path, s.rate, g_deviceRate, SDL_GetError());
    }
    if (g_device) SDL_LockAudioDevice(g_device);
    g_outputPlaying.store(0);
    g_stream = std::move(s);
    g_cursorFrames.store(0);
    if (g_device) SDL_UnlockAudioDevice(g_device);
    return ++g_handle;
}

static int validStream(AudioStream stream) { return stream != 0 && stream == g_handle; }

static uint64_t streamBytes(void) { return (uint64_t)g_stream.samples.size() * 2; }

int audioStart(void)
{
    if (!g_initialised) return 0;
    if (g_device) SDL_PauseAudioDevice(g_device, 0);
    return 1;
}

int audioChannelPlay(AudioStream stream, int restart)
{
    if (!validStream(stream)) return 0;
    if (restart) g_stream.pausedBytes = 0;
    double bytesPerSecond = (double)g_stream.rate * g_stream.channels * 2;
    g_stream.startSeconds = platCounterSeconds() - (double)g_stream.pausedBytes / bytesPerSecond;
    g_stream.playing = 1;
    g_cursorFrames.store(g_stream.pausedBytes / 4);
    g_outputPlaying.store(1);
    return 1;
}

uint64_t audioChannelGetPosition(AudioStream stream)
{
    if (!validStream(stream)) return 0;
    if (!g_stream.playing) return g_stream.pausedBytes;
    double bytesPerSecond = (double)g_stream.rate * g_stream.channels * 2;
    double elapsed = platCounterSeconds() - g_stream.startSeconds;
    if (elapsed < 0) elapsed = 0;
    uint64_t bytes = (uint64_t)(elapsed * bytesPerSecond) & ~(uint64_t)3;
    return bytes < streamBytes() ? bytes : streamBytes();
}

uint64_t audioChannelGetLength(AudioStream stream) { return validStream(stream) ? streamBytes() : 0; }

double audioChannelBytes2Seconds(AudioStream stream, uint64_t bytes)
{
    if (!validStream(stream) || g_stream.rate <= 0) return -1.0;
    return (double)bytes / ((double)g_stream.rate * g_stream.channels * 2);
}

int audioUpdate(uint32_t period)
{
    (void)period;
    return 1;
}

void audioShutdown(void)
{
    if (g_device) {
        SDL_CloseAudioDevice(g_device);
        g_device = 0;
    }
    g_outputPlaying.store(0);
    g_stream = MusicStream();
    g_initialised = 0;
}
