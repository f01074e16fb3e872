// bench_frame.cpp - wall time of one whole frame at 1920x1080 in each used segment of the bundled timeline,
// rendered by the offline player from a scratch copy of the assets. Run under xvfb-run -a -s "-screen 0 1920x1080x24".
#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "core/log.h"
#include "platform/plat_fs.h"
#include "tools/player/player.h"
#include "tweak/sync.h"

namespace {

// The music's sections (tools/music_sections.txt): segment i covers bars 16 i to 16 i + 16.
const char* const kSections[] = {"intro", "build", "main", "break", "finale", "outro"};
const int kSegments = 6;
const double kSecondsPerBar = 32.0 / SYNC_ROWS_PER_SECOND;  // 32 rows a bar

char g_scratch[512];
int g_ready = -1;

void logQuiet(const char*, size_t, void*) {}

// Runs after the tuning files were rewritten at exit (registered before the program's own handlers).
void removeScratch()
{
    if (g_scratch[0]) platRemoveTree(g_scratch);
}

bool setUp()
{
    if (g_ready >= 0) return g_ready == 1;
    g_ready = 0;
    std::string work;
    if (platMakeTempDir(g_scratch, sizeof(g_scratch))) {
        atexit(removeScratch);
        work = std::string(g_scratch) + "/assets";
    }
    if (work.empty() || !platCopyTree(DEMO_ASSETS_DIR, work.c_str()) || !platChangeDir(work.c_str())) {
        fprintf(stderr, "bench_frame: no scratch copy of %s\n", DEMO_ASSETS_DIR);
        return false;
    }
    // The log would interleave with the report.
    logSetSink(logQuiet, nullptr);
    logSetSinkOnly(1);
    playerStart();
    g_ready = 1;
    return true;
}

// Frames from the middle of the segment on, 1/60 s of music apart, kept inside the segment's second half.
void BM_Frame(benchmark::State& state, int segment)
{
    if (!setUp()) {
        state.SkipWithError("no player");
        return;
    }
    double start = (16.0 * segment + 8.0) * kSecondsPerBar;
    double span = 7.5 * kSecondsPerBar;
    // The first frame of a segment builds what it needs (targets, programs); it is not what a frame costs.
    playerRenderFrame(start, nullptr);
    glFinish();
    if ((int)playerSegment() != segment) {
        state.SkipWithError("the timeline shows another segment at this time");
        return;
    }
    long frame = 0;
    for (auto _ : state) {
        double t = start + fmod((double)frame++ / 60.0, span);
        playerRenderFrame(t, nullptr);
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 0; i < kSegments; i++) {
        std::string name = std::string("BM_Frame/") + std::to_string(i) + "_" + kSections[i];
        benchmark::RegisterBenchmark(name.c_str(), BM_Frame, i)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    playerStop();
    return 0;
}
