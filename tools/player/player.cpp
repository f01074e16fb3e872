// player.cpp - the program's own start-up, then frames at music times read back from the window.
// The music position is the counter minus the anchor taken when the music starts; the player owns the counter.
#include "tools/player/player.h"

#include <GL/glew.h>
#include <math.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/window.h"
#include "platform/plat_audio.h"
#include "platform/plat_sys.h"
#include "platform/plat_window.h"
#include "post/frame_render.h"
#include "post/post_context.h"
#include "tweak/sync.h"

static int64_t g_counterNs = 0;
static int g_started = 0;
static uint32_t g_segment = 0;

static int64_t playerCounter(void) { return g_counterNs; }

int playerStart()
{
    if (g_started) return 0;
    g_started = 1;
    static char name[] = "demo";
    static char win[] = "-win";
    static char* argv[] = {name, win, nullptr};
    // The counter stands at 0 from here on, so the music's anchor is exactly 0 and a position of t seconds
    // is a counter of t seconds, with no rounding against a large uptime. Nothing in start-up waits on it.
    g_counterNs = 0;
    platSetCounterSource(playerCounter);
    // No output device: the position then follows the counter alone.
    audioSetSilent(1);
    demo_startup(2, argv);
    return 1;
}

void playerSetMusicTime(double seconds)
{
    if (!(seconds > 0.0)) seconds = 0.0;
    // Far past any music (a day), and still far from overflowing the counter.
    if (seconds > 86400.0) seconds = 86400.0;
    g_counterNs = llround(seconds * 1e9);
}

// Reads the default framebuffer's back buffer, then puts the rows top first.
static void readBack(uint8_t* rgba)
{
    GLint readFb = 0, packBuffer = 0, alignment = 4;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFb);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, PLAYER_WIDTH, PLAYER_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, (GLuint)packBuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)readFb);

    const size_t stride = (size_t)PLAYER_WIDTH * 4;
    std::vector<uint8_t> row(stride);
    for (int y = 0; y < PLAYER_HEIGHT / 2; y++) {
        uint8_t* top = rgba + (size_t)y * stride;
        uint8_t* bottom = rgba + (size_t)(PLAYER_HEIGHT - 1 - y) * stride;
        memcpy(row.data(), top, stride);
        memcpy(top, bottom, stride);
        memcpy(bottom, row.data(), stride);
    }
}

int playerRenderFrame(double seconds, uint8_t* rgba)
{
    if (!g_started || !g_engine.initialised || !postContext) return 0;
    playerSetMusicTime(seconds);
    postRenderFrame();
    g_segment = postSegmentIndex(postContext->fxIdx.value);
    if (rgba) readBack(rgba);
    platSwapBuffers();
    return 1;
}

uint32_t playerSegment() { return g_segment; }

void playerStop()
{
    if (!g_started || !g_engine.initialised) return;
    window_destroy();
    g_engine.initialised = 0;
}

int playerWritePng(const char* path, const uint8_t* rgba, int width, int height)
{
    FILE* file = fopen(path, "wb");
    if (!file) return 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        fclose(file);
        return 0;
    }
    std::vector<uint8_t> row((size_t)width * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return 0;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++) {
        const uint8_t* src = rgba + (size_t)y * width * 4;
        for (int x = 0; x < width; x++) memcpy(&row[(size_t)x * 3], src + (size_t)x * 4, 3);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return fclose(file) == 0;
}

std::vector<std::pair<int, float>> playerTrackKeys(const char* path)
{
    std::vector<std::pair<int, float>> keys;
    FILE* f = fopen(path, "r");
    if (!f) return keys;
    char line[256];
    int row = 0;
    float value = 0.0f;
    while (fgets(line, sizeof(line), f))
        if (line[0] != '#' && sscanf(line, "%d %f", &row, &value) == 2) keys.push_back({row, value});
    fclose(f);
    return keys;
}

std::vector<double> playerKeyTimes(const char* dir)
{
    std::vector<double> times;
    for (const char* source : {"sync_fx-3Aidx.track.txt", "sync_fx-3Acam_idx.track.txt"})
        for (const auto& key : playerTrackKeys((std::string(dir) + source).c_str()))
            times.push_back((key.first + 8) / SYNC_ROWS_PER_SECOND);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    // The music is 176 s long.
    times.push_back(176.0);
    return times;
}
