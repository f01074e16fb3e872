// bench_frame.cpp - wall time of one whole frame at 1920x1080 in each segment of the bundled timeline, rendered
// by the offline player from a scratch copy of the assets, and where a scene renderer draws, the shares of its
// main player's shadow, G-buffer and light passes, of its compute pass and of the rest (composite or copy, post
// layers, final pass). The segments and their times come from the timeline's "fx_idx" track source.
// Run under xvfb-run -a -s "-screen 0 1920x1080x24".
#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/log.h"
#include "demo/demo.h"
#include "engine/mox_framebuffer.h"
#include "platform/plat_fs.h"
#include "render/scene_player.h"
#include "tools/bench/bench_common.h"
#include "tools/player/player.h"
#include "tweak/sync.h"

namespace {

double seconds(int row) { return row / SYNC_ROWS_PER_SECOND; }
int g_ready = -1;

bool setUp()
{
    if (g_ready >= 0) return g_ready == 1;
    g_ready = 0;
    if (!benchEnterScratch("bench_frame")) return false;
    // The log would interleave with the report.
    logSetSink(benchLogQuiet, nullptr);
    logSetSinkOnly(1);
    playerStart();
    g_ready = 1;
    return true;
}

// The main player's phases once, each finished before the next: shadow (with the frame's preparation),
// G-buffer, light, and the renderer's compute pass; seconds each.
void phases(ScenePlayer* player, int segment, float t, double out[4])
{
    double t0 = benchNow();
    Camera* camera = scenePlayerPrepare(player, t);
    if (!camera) return;
    scenePlayerShadowPasses(player, t);
    glFinish();
    double t1 = benchNow();
    scenePlayerGbufferPass(player, camera, t, 7);
    glFinish();
    double t2 = benchNow();
    scenePlayerLightPasses(player, camera);
    glFinish();
    double t3 = benchNow();
    // The credits and greets run the stripes pass (into the G-buffer here: the size is the same).
    if (segment == 3 || segment == 5) {
        const float stripes[6] = {2.0f * t, -6.0f, 6.0f, 13.0f, segment == 3 ? 10.0f : 5.0f, 1.0f};
        fbSetCurrent(player->gbuffer);
        demoStripesPass(demoContext, player, stripes);
        fbSetCurrent(nullptr);
        glFinish();
    }
    double t4 = benchNow();
    out[0] += t1 - t0;
    out[1] += t2 - t1;
    out[2] += t3 - t2;
    out[3] += t4 - t3;
}

// Frames from a quarter into the stretch on, 1/60 s of music apart, kept inside the stretch.
void BM_Frame(benchmark::State& state, BenchStretch stretch)
{
    if (!setUp()) {
        state.SkipWithError("no player");
        return;
    }
    double length = seconds(stretch.endRow) - seconds(stretch.firstRow);
    double start = seconds(stretch.firstRow) + 0.25 * length;
    double span = 0.7 * length;
    // The first frame of a segment builds what it needs (targets, programs); it is not what a frame costs.
    playerRenderFrame(start, nullptr);
    glFinish();
    if ((int)playerSegment() != stretch.segment) {
        state.SkipWithError("the timeline shows another segment at this time");
        return;
    }
    long frame = 0;
    double busy = 0;
    for (auto _ : state) {
        double t = start + fmod((double)frame++ / 60.0, span);
        double t0 = benchNow();
        playerRenderFrame(t, nullptr);
        glFinish();
        busy += benchNow() - t0;
    }
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    if (!demoRendererForSegment(stretch.segment) || !currentScenePlayer || state.iterations() == 0) return;
    // The shares: the main player's phases again at the same moments, the rest of the frame is post.
    double part[4] = {0, 0, 0, 0};
    const int reps = 5;
    for (int i = 0; i < reps; i++) phases(currentScenePlayer, stretch.segment, (float)(start + i / 60.0), part);
    double frameMs = 1000.0 * busy / (double)state.iterations();
    const char* names[4] = {"shadow_ms", "gbuffer_ms", "light_ms", "compute_ms"};
    double scene = 0;
    for (int i = 0; i < 4; i++) {
        state.counters[names[i]] = 1000.0 * part[i] / reps;
        scene += 1000.0 * part[i] / reps;
    }
    state.counters["post_ms"] = frameMs > scene ? frameMs - scene : 0.0;
    state.counters["frame_ms"] = frameMs;
}

}  // namespace

int main(int argc, char** argv)
{
    const int endRow = (int)(177.0 * SYNC_ROWS_PER_SECOND);  // the end of the music
    std::vector<BenchStretch> stretches = benchTimelineStretches(DEMO_ASSETS_DIR "/sync_fx-3Aidx.track.txt", endRow);
    for (size_t i = 0; i < stretches.size(); i++) {
        std::string name = "BM_Frame/" + std::to_string(i) + "_segment" + std::to_string(stretches[i].segment);
        benchmark::RegisterBenchmark(name.c_str(), BM_Frame, stretches[i])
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
