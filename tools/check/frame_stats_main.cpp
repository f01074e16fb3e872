// frame_stats_main.cpp - prints, for each PNG named on the command line, one line
//   <file> <distinct colours> <mean luminance> <luminance spread>
// (luminance 0..255); a file that cannot be read prints "<file> unreadable" and makes the exit code 1.
#include <stdio.h>

#include <vector>

#include "core/log.h"
#include "engine/image.h"
#include "tools/check/frame_stats.h"

// The reader's log lines go to standard error: standard output holds the measures alone.
static void toStderr(const char* text, size_t length, void*) { fwrite(text, 1, length, stderr); }

static bool readFile(const char* path, std::vector<uint8_t>* bytes)
{
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: frame_stats FRAME.png ...   distinct colours, mean and spread of luminance\n");
        return 2;
    }
    logSetSink(toStderr, nullptr);
    logSetSinkOnly(1);
    int failed = 0;
    for (int i = 1; i < argc; i++) {
        std::vector<uint8_t> bytes;
        Image* image =
            readFile(argv[i], &bytes) ? imgDecodePNG(bytes.data(), bytes.size(), IMG_RGBA8, argv[i]) : nullptr;
        if (!image) {
            printf("%s unreadable\n", argv[i]);
            failed = 1;
            continue;
        }
        FrameStats stats = frameMeasure((const uint8_t*)image->pixels, image->width, image->height);
        printf("%s %u %.2f %.2f\n", argv[i], stats.colours, stats.lumaMean, stats.lumaSpread);
        imgFree(image);
    }
    return failed;
}
