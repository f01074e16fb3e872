// bench_effects.cpp - the costs the ribbons, the particle clouds and the live cube map add to a frame of the
// effects rig (the test scene with a credit mesh's ribbons, 16384 tetrahedra and the mirror sphere) at
// 1920 x 1080: one cube-map call (three faces, each a whole scene-player frame at 512 x 512), one ribbon step
// dispatch and draw, one particle update and draw, one screen-space emission, and the plain scene frame for
// scale. Each case is timed from the call to the end of its GL work (glFinish).
// Run under xvfb-run -a -s "-screen 0 1920x1080x24"; needs the asset tree (DEMO_ASSETS_DIR).
#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/mox_framebuffer.h"
#include "render/deferred_composite.h"
#include "tools/shot/ribbons_rig.h"

namespace {

struct Bench {
    bool tried = false, ready = false;
    RibbonsRig rig;
    Framebuffer* frame = nullptr;
};
Bench g;

void logQuiet(const char*, size_t, void*) {}

bool setUp()
{
    if (g.tried) return g.ready;
    g.tried = true;
    logSetSink(logQuiet, nullptr);
    logSetSinkOnly(1);
    if (!sceneRigOpen(1920, 1080, "bench_effects")) return false;
    if (!ribbonsRigBuild(&g.rig)) return false;
    g.frame = fbCreate("bench_effects frame");
    fbAttachTexture(g.frame, FB_COLOR0, 0, txtCreateTarget(1920, 1080, IMG_RGBA16F));
    fbPush();
    fbSetCurrent(g.frame);
    g.rig.ribbons->playTime = 3.0f;
    deferredClearTargets();
    scenePlayerRender(g.rig.player, 0.0f, 7);
    deferredRenderComposite(g.rig.scene.scene->activeCamera, g.frame, 0);
    glFinish();
    g.ready = true;
    return true;
}

enum Case {
    CASE_FRAME,
    CASE_CUBEMAP,
    CASE_RIBBON_STEP,
    CASE_RIBBON_DRAW,
    CASE_PARTICLE_UPDATE,
    CASE_PARTICLE_DRAW,
    CASE_EMIT
};

void run(benchmark::State& state, Case c)
{
    if (!setUp()) {
        state.SkipWithError("no GL context or rig");
        return;
    }
    RibbonsRig& r = g.rig;
    Camera* camera = r.scene.scene->activeCamera;
    float time = 0.0f;
    for (auto _ : state) {
        time += 1.0f / 30.0f;
        glFinish();
        auto start = std::chrono::steady_clock::now();
        switch (c) {
        case CASE_FRAME:
            deferredClearTargets();
            scenePlayerRender(r.player, time, 7);
            deferredRenderComposite(camera, g.frame, 0);
            break;
        case CASE_CUBEMAP: renderDynamicCubemap(r.player, r.cubemap, r.sphereCentre, time); break;
        case CASE_RIBBON_STEP:
            // One step due per update; a reset every 60 keeps the ribbons growing.
            r.ribbons->playTime = fmodf(time, 2.0f);
            instancingUpdate(r.ribbons, r.ribbonsEntity, 0.0f);
            break;
        case CASE_RIBBON_DRAW:
            fbSetCurrent(deferredTargets.deep);
            instancingRender(r.ribbons, r.ribbonsEntity, camera, false);
            fbSetCurrent(g.frame);
            break;
        case CASE_PARTICLE_UPDATE: globalParticlesUpdate(r.particles, time); break;
        case CASE_PARTICLE_DRAW:
            fbSetCurrent(deferredTargets.deep);
            globalParticlesRender(r.particles, r.particlesEntity, camera, false);
            fbSetCurrent(g.frame);
            break;
        case CASE_EMIT: emitScreenSpaceParticles(r.emitter, r.player, r.particles, 1.0f, 0.001f); break;
        }
        glFinish();
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
    }
}

void BM_EffectsSceneFrame(benchmark::State& state) { run(state, CASE_FRAME); }
void BM_DynamicCubemapThreeFaces(benchmark::State& state) { run(state, CASE_CUBEMAP); }
void BM_RibbonStep(benchmark::State& state) { run(state, CASE_RIBBON_STEP); }
void BM_RibbonDraw(benchmark::State& state) { run(state, CASE_RIBBON_DRAW); }
void BM_Particles16kUpdate(benchmark::State& state) { run(state, CASE_PARTICLE_UPDATE); }
void BM_Particles16kDraw(benchmark::State& state) { run(state, CASE_PARTICLE_DRAW); }
void BM_ScreenSpaceEmission(benchmark::State& state) { run(state, CASE_EMIT); }

BENCHMARK(BM_EffectsSceneFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DynamicCubemapThreeFaces)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RibbonStep)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RibbonDraw)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Particles16kUpdate)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Particles16kDraw)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenSpaceEmission)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
