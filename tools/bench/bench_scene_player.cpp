// bench_scene_player.cpp - one scene-player frame of the test scene (a floor, a box, the two default lights)
// at 1920 x 1080, whole and split into its shadow, G-buffer and light passes. Each phase is timed from the
// call to the end of its GL work (glFinish); the phases before it run untimed in the same iteration.
// Run under xvfb-run -a -s "-screen 0 1920x1080x24"; needs the asset tree (DEMO_ASSETS_DIR).
#include <benchmark/benchmark.h>

#include <chrono>

#include "tools/shot/scene_rig.h"

namespace {

struct Rig {
    bool ready = false;
    TestScene scene;
    ScenePlayer* player = nullptr;
};
Rig g;

void logQuiet(const char*, size_t, void*) {}

bool setUp()
{
    if (g.ready) return true;
    logSetSink(logQuiet, nullptr);
    logSetSinkOnly(1);
    if (!sceneRigOpen(1920, 1080, "bench_scene_player")) return false;
    g.player = sceneRigPlayer(&g.scene);
    if (!g.player) return false;
    deferredClearTargets();
    scenePlayerRender(g.player, 0.0f, 7);  // first uploads and program use out of the way
    glFinish();
    g.ready = g.player != nullptr;
    return g.ready;
}

enum Phase { PHASE_FRAME, PHASE_SHADOW, PHASE_GBUFFER, PHASE_LIGHT };

void runPhase(benchmark::State& state, Phase phase)
{
    if (!setUp()) {
        state.SkipWithError("no GL context");
        return;
    }
    for (auto _ : state) {
        deferredClearTargets();
        glFinish();
        auto start = std::chrono::steady_clock::now();
        if (phase == PHASE_FRAME) {
            scenePlayerRender(g.player, 0.0f, 7);
        } else {
            Camera* frame = scenePlayerPrepare(g.player, 0.0f);
            if (phase != PHASE_SHADOW) {
                scenePlayerShadowPasses(g.player, 0.0f);
                if (phase == PHASE_LIGHT) scenePlayerGbufferPass(g.player, frame, 0.0f, 7);
                glFinish();
                start = std::chrono::steady_clock::now();
            }
            if (phase == PHASE_SHADOW) scenePlayerShadowPasses(g.player, 0.0f);
            if (phase == PHASE_GBUFFER) scenePlayerGbufferPass(g.player, frame, 0.0f, 7);
            if (phase == PHASE_LIGHT) scenePlayerLightPasses(g.player, frame);
        }
        glFinish();
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
    }
}

void BM_SceneFrame(benchmark::State& state) { runPhase(state, PHASE_FRAME); }
// Prepare (camera, animation, lights, transforms, cascades) plus the one shadow map of the default light.
void BM_SceneShadowPasses(benchmark::State& state) { runPhase(state, PHASE_SHADOW); }
void BM_SceneGbufferPass(benchmark::State& state) { runPhase(state, PHASE_GBUFFER); }
void BM_SceneLightPasses(benchmark::State& state) { runPhase(state, PHASE_LIGHT); }

BENCHMARK(BM_SceneFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneShadowPasses)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneGbufferPass)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneLightPasses)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
