// shot.cpp - saves frames of the demo at chosen music times as 1920x1080 RGB PNG files, without a GPU.
// Run from a scratch copy of assets/: the program rewrites its tuning files there when it exits.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/plat_fs.h"
#include "tools/player/player.h"

static void usage()
{
    fprintf(stderr, "usage: shot OUTDIR t1 [t2 ...]\n"
                    "  writes OUTDIR/frame_<t>.png for each music time t in seconds (digits with an optional\n"
                    "  decimal point, e.g. 5 or 35.25); run it from a scratch copy of assets/\n");
}

// A time as plain decimal digits: it also names the file, so nothing else may reach the path.
static bool parseTime(const char* text, double* seconds)
{
    int digits = 0, points = 0;
    for (const char* c = text; *c; c++) {
        if (*c >= '0' && *c <= '9')
            digits++;
        else if (*c == '.')
            points++;
        else
            return false;
    }
    if (digits == 0 || points > 1 || strlen(text) > 32) return false;
    *seconds = strtod(text, nullptr);
    return true;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        usage();
        return 2;
    }
    const char* outDir = argv[1];
    std::vector<double> times;
    for (int i = 2; i < argc; i++) {
        double t = 0.0;
        if (!parseTime(argv[i], &t)) {
            fprintf(stderr, "shot: '%s' is not a music time in seconds\n", argv[i]);
            usage();
            return 2;
        }
        times.push_back(t);
    }
    PlatFileStat st;
    if (!(platStat(outDir, &st) && st.isDirectory) && !platMakeDir(outDir)) {
        fprintf(stderr, "shot: cannot create %s\n", outDir);
        return 1;
    }

    playerStart();
    // Everything the log holds before this line comes from start-up, everything after it from the frames.
    fprintf(stderr, "shot: started\n");
    std::vector<uint8_t> rgba((size_t)PLAYER_WIDTH * PLAYER_HEIGHT * 4);
    int failed = 0;
    for (int i = 2; i < argc; i++) {
        std::string path = std::string(outDir) + "/frame_" + argv[i] + ".png";
        if (!playerRenderFrame(times[(size_t)(i - 2)], rgba.data())) {
            fprintf(stderr, "shot: no frame at %s s\n", argv[i]);
            failed = 1;
            continue;
        }
        if (!playerWritePng(path.c_str(), rgba.data(), PLAYER_WIDTH, PLAYER_HEIGHT)) {
            fprintf(stderr, "shot: cannot write %s\n", path.c_str());
            failed = 1;
            continue;
        }
        fprintf(stderr, "shot: %s (segment %u)\n", path.c_str(), playerSegment());
    }
    playerStop();
    return failed;
}
