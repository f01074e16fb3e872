// frame_stats.h - how much a rendered frame shows: its distinct colours and the spread of its luminance,
// so that a black or single-colour frame tells itself apart from a picture.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct FrameStats {
    uint32_t colours;   // distinct RGB values (alpha ignored)
    double lumaMean;    // mean luminance, 0..255 (Rec. 709 weights)
    double lumaSpread;  // standard deviation of the luminance, 0..255
};

// Measures width x height RGBA8 pixels; an empty picture measures as 0 colours and no spread.
FrameStats frameMeasure(const uint8_t* rgba, int width, int height);
