// frame_stats.cpp - distinct colours through a bit per RGB value, the luminance through its histogram.
#include "tools/check/frame_stats.h"

#include <math.h>

#include <vector>

// Makes one pass over the pixels, marking each RGB value in a set of 2^24 bits and counting its
// luminance in one of 256 bins, then derives the mean and spread from the bins alone.
FrameStats frameMeasure(const uint8_t* rgba, int width, int height)
{
    FrameStats stats = {0, 0.0, 0.0};
    if (!rgba || width <= 0 || height <= 0) return stats;
    std::vector<uint64_t> seen((1u << 24) / 64, 0);
    uint64_t histogram[256] = {};
    const size_t pixels = (size_t)width * (size_t)height;
    for (size_t i = 0; i < pixels; i++) {
        const uint8_t* p = rgba + i * 4;
        uint32_t rgb = (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
        uint64_t bit = (uint64_t)1 << (rgb & 63);
        // Bytes 0, 1, 2 give rgb 258, which is word 4, bit 2; only the first pixel to set a bit
        // counts as a colour.
        if (!(seen[rgb >> 6] & bit)) {
            seen[rgb >> 6] |= bit;
            stats.colours++;
        }
        // Rec. 709 weights in 1/256ths (54 + 183 + 19), rounded.
        histogram[(54u * p[0] + 183u * p[1] + 19u * p[2] + 128u) >> 8]++;
    }
    double sum = 0.0, squares = 0.0;
    for (int y = 0; y < 256; y++) {
        sum += (double)histogram[y] * y;
        squares += (double)histogram[y] * y * y;
    }
    stats.lumaMean = sum / (double)pixels;
    double variance = squares / (double)pixels - stats.lumaMean * stats.lumaMean;
    // Rounding can leave the variance of a flat frame just below zero, where sqrt would return
    // NaN.
    stats.lumaSpread = variance > 0.0 ? sqrt(variance) : 0.0;
    return stats;
}
