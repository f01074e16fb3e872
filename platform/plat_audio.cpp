// plat_audio.cpp - music on libmpg123 (decoding) and SDL2 audio (output).
// The position comes from a monotonic clock anchored when the stream starts, so it advances the same
// way with a sound card, with a dummy device or with none. The music is decoded as it plays: a thread keeps
// a ring of a few seconds of samples filled ahead of the play position (the device's cursor, or the clock's
// position when nothing plays), and seeks when that position jumps away from what the ring holds.
#include "platform/plat_audio.h"

#include <SDL2/SDL.h>
#include <mpg123.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/plat_sys.h"

// Frames (stereo 16-bit sample pairs) the ring holds: about six seconds at 44.1 kHz.
static const uint64_t kRingFrames = 1u << 18;
// Frames decoded per step at most (one mpg123 read, converted to the output's rate).
static const uint64_t kStepFrames = 1u << 14;

// The decoder of one stream and the ring it fills. The output callback and the main thread read the ring
// and move the play cursor; the decoder thread alone touches the mpg123 handle and the converter.
struct MusicDecoder {
    mpg123_handle* mh = nullptr;
    SDL_AudioStream* cvt = nullptr;  // file rate to output rate, or null when they agree
    long fileRate = 0;
    std::vector<int16_t> ring;         // kRingFrames interleaved stereo frames; frame f at f % kRingFrames
    std::atomic<uint64_t> decoded{0};  // frames [begin, decoded) of the stream are in the ring
    std::atomic<uint64_t> begin{0};
    std::atomic<uint64_t> cursor{0};  // the play position the ring is kept ahead of
    std::atomic<int> quit{0};
    std::mutex lock;  // guards the wake-up only
    std::condition_variable wake;
    std::thread thread;
    int16_t step[kStepFrames * 2];  // one decoded step on its way into the ring
};

struct MusicStream {
    MusicDecoder* decoder = nullptr;
    uint64_t lengthFrames = 0;  // at the output rate
    long rate = 0;              // of the samples the ring holds
    int channels = 0;
    int playing = 0;
    double startSeconds = 0.0;  // clock time of byte 0 while playing
    uint64_t pausedBytes = 0;
};

static MusicStream g_stream;
static AudioStream g_handle = 0;
static SDL_AudioDeviceID g_device = 0;
static int g_sdlAudio = 0;  // the SDL audio subsystem was started here
static int g_initialised = 0;
static int g_silent = 0;
static int g_deviceRate = 44100;
static std::atomic<int> g_outputPlaying{0};
static std::atomic<MusicDecoder*> g_playing{nullptr};  // what the output callback reads

AudioStream g_music = 0;

void audioSetSilent(int silent) { g_silent = silent; }

// ---- decoding ----

// Decodes up to one step at the decoder's position into out (interleaved, output rate); returns the frames
// made, 0 at the end of the file or on an error.
static uint64_t decodeStep(MusicDecoder* d, int16_t* out)
{
    unsigned char buffer[kStepFrames * 4];
    for (;;) {
        if (d->cvt) {
            int got = SDL_AudioStreamGet(d->cvt, out, (int)(kStepFrames * 4));
            if (got > 0) return (uint64_t)got / 4;
        }
        size_t done = 0;
        // A converter makes more frames than it takes at a higher output rate: read less so a step fits.
        size_t want = d->cvt ? sizeof(buffer) / 4 : sizeof(buffer);
        int r = mpg123_read(d->mh, buffer, want, &done);
        done &= ~(size_t)3;
        if (done && !d->cvt) {
            memcpy(out, buffer, done);
            return done / 4;
        }
        if (done && SDL_AudioStreamPut(d->cvt, buffer, (int)done) != 0) return 0;
        if (r == MPG123_DONE || (r != MPG123_OK && r != MPG123_NEW_FORMAT)) {
            if (!d->cvt) return 0;
            // The converter still holds the tail of the file.
            SDL_AudioStreamFlush(d->cvt);
            int got = SDL_AudioStreamGet(d->cvt, out, (int)(kStepFrames * 4));
            return got > 0 ? (uint64_t)got / 4 : 0;
        }
    }
}

// Moves the decoder to frame (output rate) of the stream; the ring then starts there.
static void decoderSeek(MusicDecoder* d, uint64_t frame, long outputRate)
{
    off_t at = (off_t)(d->cvt ? (double)frame * d->fileRate / outputRate : (double)frame);
    mpg123_seek(d->mh, at, SEEK_SET);
    if (d->cvt) SDL_AudioStreamClear(d->cvt);
    d->begin.store(frame);
    d->decoded.store(frame);
}

// Appends frames to the ring; a stream that ends early is padded with silence up to its length.
static void ringPut(MusicDecoder* d, const int16_t* frames, uint64_t count)
{
    uint64_t at = d->decoded.load();
    for (uint64_t i = 0; i < count; i++) {
        uint64_t slot = (at + i) % kRingFrames;
        d->ring[slot * 2] = frames ? frames[i * 2] : 0;
        d->ring[slot * 2 + 1] = frames ? frames[i * 2 + 1] : 0;
    }
    uint64_t end = at + count;
    d->decoded.store(end);
    if (end - d->begin.load() > kRingFrames) d->begin.store(end - kRingFrames);
}

// Fills the ring ahead of the cursor: one step at a time, until the ring is full or the stream has ended.
// Returns 1 when it did some work.
static int decoderFill(MusicDecoder* d, uint64_t lengthFrames, long outputRate)
{
    uint64_t cursor = d->cursor.load();
    uint64_t decoded = d->decoded.load();
    // The cursor left what the ring holds (a seek, or a clock that jumped): decode from there.
    if (cursor < d->begin.load() || cursor > decoded + kRingFrames) {
        decoderSeek(d, cursor < lengthFrames ? cursor : lengthFrames, outputRate);
        decoded = d->decoded.load();
    }
    if (decoded >= lengthFrames || decoded + kStepFrames * 2 > cursor + kRingFrames) return 0;
    uint64_t got = decodeStep(d, d->step);
    uint64_t room = lengthFrames - decoded;
    if (got > room) got = room;
    if (got)
        ringPut(d, d->step, got);
    else
        ringPut(d, nullptr, room < kStepFrames ? room : kStepFrames);  // past the file's end: silence
    return 1;
}

static void decoderRun(MusicDecoder* d, uint64_t lengthFrames, long outputRate)
{
    while (!d->quit.load()) {
        if (decoderFill(d, lengthFrames, outputRate)) continue;
        std::unique_lock<std::mutex> hold(d->lock);
        d->wake.wait_for(hold, std::chrono::milliseconds(20));
    }
}

static void decoderFree(MusicDecoder* d)
{
    if (!d) return;
    d->quit.store(1);
    d->wake.notify_all();
    if (d->thread.joinable()) d->thread.join();
    if (d->cvt) SDL_FreeAudioStream(d->cvt);
    if (d->mh) {
        mpg123_close(d->mh);
        mpg123_delete(d->mh);
    }
    delete d;
}

// Moves the position the ring is kept ahead of, and wakes the decoder.
static void decoderFollow(MusicDecoder* d, uint64_t frame)
{
    if (!d) return;
    d->cursor.store(frame);
    d->wake.notify_one();
}

// ---- output ----

static void fillAudio(void*, Uint8* out, int bytes)
{
    memset(out, 0, (size_t)bytes);
    MusicDecoder* d = g_playing.load();
    if (!g_outputPlaying.load() || !d) return;
    int16_t* dst = (int16_t*)out;
    uint64_t frames = (uint64_t)bytes / 4;
    uint64_t total = g_stream.lengthFrames;
    uint64_t cursor = d->cursor.load();
    uint64_t begin = d->begin.load(), decoded = d->decoded.load();
    for (uint64_t i = 0; i < frames && cursor < total; i++, cursor++) {
        // Frames the decoder has not reached yet play as silence; the cursor keeps time regardless.
        if (cursor < begin || cursor >= decoded) continue;
        uint64_t slot = cursor % kRingFrames;
        dst[i * 2] = d->ring[slot * 2];
        dst[i * 2 + 1] = d->ring[slot * 2 + 1];
    }
    decoderFollow(d, cursor);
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
    g_sdlAudio = 1;
    SDL_AudioSpec want, have;
    SDL_zero(want);
    want.freq = freq;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 2048;
    want.callback = fillAudio;
    g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    // Without a device the subsystem stays up (closing it costs a tenth of a second): the music plays
    // silently and the converter still works.
    if (!g_device) fprintf(stderr, "audio: no output device (%s); playing silently\n", SDL_GetError());
    return 1;
}

// Opens path for decoding at the file's rate as 16-bit stereo; fills *rate and *frames (the exact length in
// frames at the file's rate when prescan is set, else the decoder's estimate). Null when it is not MP3.
static mpg123_handle* openMusic(const char* path, uint64_t offset, uint32_t flags, long* rate, uint64_t* frames)
{
    if (mpg123_init() != MPG123_OK) return nullptr;
    int err = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh) return nullptr;
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    int channels = 0, encoding = 0;
    bool ok = mpg123_open(mh, path) == MPG123_OK;
    if (ok && offset) ok = mpg123_seek(mh, (off_t)offset, SEEK_SET) >= 0;
    ok = ok && mpg123_getformat(mh, rate, &channels, &encoding) == MPG123_OK && *rate > 0;
    if (ok) {
        mpg123_format_none(mh);
        ok = mpg123_format(mh, *rate, MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK;
    }
    if (ok && (flags & AUDIO_STREAM_PRESCAN)) mpg123_scan(mh);
    off_t length = ok ? mpg123_length(mh) : 0;
    if (!ok || length <= 0) {
        if (ok) mpg123_close(mh);
        mpg123_delete(mh);
        return nullptr;
    }
    *frames = (uint64_t)length;
    return mh;
}

AudioStream audioStreamCreateFile(const char* path, uint64_t offset, uint64_t length, uint32_t flags)
{
    (void)length;
    if (!g_initialised || !path) return 0;
    long rate = 0;
    uint64_t fileFrames = 0;
    mpg123_handle* mh = openMusic(path, offset, flags, &rate, &fileFrames);
    if (!mh) return 0;
    MusicDecoder* d = new MusicDecoder();
    d->mh = mh;
    d->fileRate = rate;
    d->ring.assign(kRingFrames * 2, 0);
    MusicStream s;
    s.rate = rate;
    s.channels = 2;
    s.lengthFrames = fileFrames;
    // The output runs at its own rate: samples copied at another would play fast or slow against the clock.
    if (g_device && rate != g_deviceRate) {
        d->cvt = SDL_NewAudioStream(AUDIO_S16SYS, 2, (int)rate, AUDIO_S16SYS, 2, g_deviceRate);
        if (d->cvt) {
            s.rate = g_deviceRate;
            s.lengthFrames = (uint64_t)((double)fileFrames * g_deviceRate / rate + 0.5);
        } else {
            fprintf(stderr, "audio: cannot convert %s from %ld Hz to %d Hz (%s); it plays at the wrong speed\n", path,
                    rate, g_deviceRate, SDL_GetError());
        }
    }
    // The first step is decoded here: a file that yields no samples at all is no stream.
    uint64_t got = decodeStep(d, d->step);
    if (got < 1) {
        decoderFree(d);
        return 0;
    }
    ringPut(d, d->step, got < s.lengthFrames ? got : s.lengthFrames);
    const uint64_t lengthFrames = s.lengthFrames;
    const long outputRate = s.rate;

    if (g_device) SDL_LockAudioDevice(g_device);
    g_outputPlaying.store(0);
    g_playing.store(nullptr);
    if (g_device) SDL_UnlockAudioDevice(g_device);
    decoderFree(g_stream.decoder);
    s.decoder = d;
    g_stream = s;
    d->thread = std::thread(decoderRun, d, lengthFrames, outputRate);
    if (g_device) SDL_LockAudioDevice(g_device);
    g_playing.store(d);
    if (g_device) SDL_UnlockAudioDevice(g_device);
    return ++g_handle;
}

static int validStream(AudioStream stream) { return stream != 0 && stream == g_handle; }

static uint64_t streamBytes(void) { return g_stream.lengthFrames * 4; }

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
    if (g_device) SDL_LockAudioDevice(g_device);
    decoderFollow(g_stream.decoder, g_stream.pausedBytes / 4);
    g_outputPlaying.store(1);
    if (g_device) SDL_UnlockAudioDevice(g_device);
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
    if (bytes > streamBytes()) bytes = streamBytes();
    // Nothing plays the samples: decoding follows the clock instead.
    if (!g_device) decoderFollow(g_stream.decoder, bytes / 4);
    return bytes;
}

uint64_t audioChannelGetLength(AudioStream stream) { return validStream(stream) ? streamBytes() : 0; }

uint64_t audioChannelGetDecoded(AudioStream stream)
{
    MusicDecoder* d = validStream(stream) ? g_stream.decoder : nullptr;
    if (!d) return 0;
    uint64_t cursor = d->cursor.load(), decoded = d->decoded.load();
    // Until the decoder has moved to a cursor outside the ring, nothing is decoded from there on.
    return cursor < d->begin.load() || cursor > decoded ? cursor * 4 : decoded * 4;
}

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
    if (g_sdlAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_sdlAudio = 0;
    g_outputPlaying.store(0);
    g_playing.store(nullptr);
    decoderFree(g_stream.decoder);
    g_stream = MusicStream();
    g_initialised = 0;
}
