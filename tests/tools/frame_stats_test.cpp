// frame_stats_test.cpp - the measure that tells a picture from a flat frame: distinct colours (alpha ignored,
// every channel counts) and the mean and spread of the luminance.
#include <gtest/gtest.h>

#include <vector>

#include "tools/check/frame_stats.h"

namespace {

struct Picture {
    int width, height;
    std::vector<uint8_t> rgba;
    Picture(int w, int h) : width(w), height(h), rgba((size_t)w * h * 4, 0) {}
    void set(int i, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
    {
        uint8_t* p = &rgba[(size_t)i * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
    FrameStats measure() const { return frameMeasure(rgba.data(), width, height); }
};

TEST(FrameStats, FlatFramesHaveOneColourAndNoSpread)
{
    // Luminance of a full channel: (weight * 255 + 128) / 256, rounded down, for weights 54, 183 and 19.
    struct Case {
        const char* name;
        uint8_t r, g, b;
        double luma;
    } cases[] = {
        {"black", 0, 0, 0, 0.0},     {"white", 255, 255, 255, 255.0}, {"red", 255, 0, 0, 54.0},
        {"green", 0, 255, 0, 182.0}, {"blue", 0, 0, 255, 19.0},
    };
    for (const Case& c : cases) {
        Picture picture(64, 36);
        for (int i = 0; i < 64 * 36; i++) picture.set(i, c.r, c.g, c.b, (uint8_t)i);  // alpha varies
        FrameStats stats = picture.measure();
        EXPECT_EQ(stats.colours, 1u) << c.name;
        EXPECT_DOUBLE_EQ(stats.lumaMean, c.luma) << c.name;
        EXPECT_DOUBLE_EQ(stats.lumaSpread, 0.0) << c.name;
    }
}

TEST(FrameStats, EveryChannelTellsColoursApart)
{
    // One pixel per value of each channel alone: 3 * 255 colours besides black, which all share.
    Picture picture(256, 3);
    for (int v = 0; v < 256; v++) {
        picture.set(v, (uint8_t)v, 0, 0);
        picture.set(256 + v, 0, (uint8_t)v, 0);
        picture.set(512 + v, 0, 0, (uint8_t)v);
    }
    EXPECT_EQ(picture.measure().colours, 3u * 255u + 1u);
}

TEST(FrameStats, SpreadIsTheLuminanceStandardDeviation)
{
    // Half black, half white: mean and deviation 127.5.
    Picture halves(16, 16);
    for (int i = 0; i < 128; i++) halves.set(i, 255, 255, 255);
    FrameStats stats = halves.measure();
    EXPECT_EQ(stats.colours, 2u);
    EXPECT_DOUBLE_EQ(stats.lumaMean, 127.5);
    EXPECT_DOUBLE_EQ(stats.lumaSpread, 127.5);
    // A small bright mark on black (1 pixel in 100) still spreads: sqrt(0.01 * 0.99) * 255.
    Picture mark(10, 10);
    mark.set(42, 255, 255, 255);
    EXPECT_NEAR(mark.measure().lumaSpread, 25.37, 0.01);
    EXPECT_NEAR(mark.measure().lumaMean, 2.55, 1e-9);
}

TEST(FrameStats, EmptyPicturesMeasureAsNothing)
{
    Picture picture(4, 4);
    for (FrameStats stats : {frameMeasure(nullptr, 4, 4), frameMeasure(picture.rgba.data(), 0, 4),
                             frameMeasure(picture.rgba.data(), 4, -1)}) {
        EXPECT_EQ(stats.colours, 0u);
        EXPECT_EQ(stats.lumaMean, 0.0);
        EXPECT_EQ(stats.lumaSpread, 0.0);
    }
}

}  // namespace
