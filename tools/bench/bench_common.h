// bench_common.h - what the frame benchmarks share: a quiet log, a wall clock, medians, a scratch copy of the
// assets as the working directory, and the stretches of the timeline's "fx_idx" track source.
#pragma once
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/plat_fs.h"
#include "tools/player/player.h"
#include "tweak/sync.h"

// The program's log would interleave with the report; BENCH_LOG=1 sends it to stderr.
inline void benchLogQuiet(const char* text, size_t n, void*)
{
    if (getenv("BENCH_LOG")) fwrite(text, 1, n, stderr);
}

// Wall seconds of a clock of our own: the offline player drives the program's counter as its music clock.
inline double benchNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double benchMedian(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n & 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The scratch folder of this process (empty before benchEnterScratch).
inline char* benchScratch()
{
    static char path[512];
    return path;
}

// Removes the scratch folder; registered before the program's own exit handlers, so it runs after the
// tuning files were rewritten there.
inline void benchRemoveScratch()
{
    if (benchScratch()[0]) platRemoveTree(benchScratch());
}

// A scratch copy of the assets (under TMPDIR) as the working directory: the program rewrites its tuning
// files at exit. Returns false, with a line on stderr naming the tool, when the copy cannot be made.
inline bool benchEnterScratch(const char* tool)
{
    char* scratch = benchScratch();
    if (!platMakeTempDir(scratch, 512)) {
        scratch[0] = 0;
        fprintf(stderr, "%s: no scratch folder for a copy of %s\n", tool, DEMO_ASSETS_DIR);
        return false;
    }
    atexit(benchRemoveScratch);
    std::string work = std::string(scratch) + "/assets";
    if (platCopyTree(DEMO_ASSETS_DIR, work.c_str()) && platChangeDir(work.c_str())) return true;
    fprintf(stderr, "%s: no scratch copy of %s\n", tool, DEMO_ASSETS_DIR);
    return false;
}

// One stretch of the timeline: its segment and its rows.
struct BenchStretch {
    int segment;
    int firstRow, endRow;
};

// The stretches of an "fx_idx" track source ("row value interpolation" lines), the last one ending at endRow.
inline std::vector<BenchStretch> benchTimelineStretches(const char* path, int endRow)
{
    std::vector<BenchStretch> out;
    for (const auto& key : playerTrackKeys(path)) {
        if (!out.empty()) out.back().endRow = key.first;
        out.push_back({(int)key.second, key.first, endRow});
    }
    return out;
}

// The moment of each segment of the bundled timeline: its first stretch on the "fx_idx" track.
inline std::vector<BenchStretch> benchSegmentMoments()
{
    const int endRow = (int)(177.0 * SYNC_ROWS_PER_SECOND);  // the end of the music
    std::vector<BenchStretch> firsts;
    for (const BenchStretch& s : benchTimelineStretches(DEMO_ASSETS_DIR "/sync_fx-3Aidx.track.txt", endRow)) {
        bool seen = false;
        for (const BenchStretch& f : firsts) seen = seen || f.segment == s.segment;
        if (!seen) firsts.push_back(s);
    }
    return firsts;
}
