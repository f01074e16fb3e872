// bench_landscape.cpp - the heaviest shaders of the demo at 1920 x 1080: the tessellated terrain and the tunnel
// (a whole scene-player frame, and the G-buffer pass alone, at the defaults, at the vars file's levels (4, 2), at
// the pictures' and at the highest) and the two sky cover passes. Each case is timed from the call to the end of
// its GL work (glFinish). Run under xvfb-run -a -s "-screen 0 1920x1080x24"; needs the asset tree (DEMO_ASSETS_DIR).
#include <benchmark/benchmark.h>

#include <chrono>

#include "core/log.h"
#include "tools/shot/landscape_rig.h"

namespace {

LandscapeRig g;
bool g_ready = false;

void logQuiet(const char*, size_t, void*) {}

bool setUp()
{
    if (g_ready) return true;
    logSetSink(logQuiet, nullptr);
    logSetSinkOnly(1);
    if (!landscapeRigOpen(&g, 1920, 1080, "bench_landscape")) return false;
    deferredClearTargets();
    scenePlayerRender(g.terrainPlayer, 40.0f, 7);  // first uploads and program use out of the way
    scenePlayerRender(g.tunnelPlayer, 40.0f, 7);
    landscapeRigSky(&g, g.terrainCamera, 40.0f);
    glFinish();
    g_ready = true;
    return true;
}

// Sets the drawn level and tessellation of an effect (prefix "landscape1_" or "landscape_").
void setLook(const char* prefix, const char* level, const char* tess)
{
    CvarSet((std::string(":") + prefix + "subdivlevel").c_str(), level);
    CvarSet((std::string(":") + prefix + "tesslevel").c_str(), tess);
}

template <class F> void timed(benchmark::State& state, F&& body)
{
    if (!setUp()) {
        state.SkipWithError("no GL context");
        return;
    }
    for (auto _ : state) {
        deferredClearTargets();
        glFinish();
        auto start = std::chrono::steady_clock::now();
        body();
        glFinish();
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
    }
}

// Whole frames of the terrain (shadow, G-buffer and light passes) and its G-buffer pass alone; args: level,
// tessellation.
void BM_TerrainFrame(benchmark::State& state)
{
    setLook("landscape1_", std::to_string(state.range(0)).c_str(), std::to_string(state.range(1)).c_str());
    timed(state, [] { scenePlayerRender(g.terrainPlayer, 40.0f, 7); });
}
void BM_TerrainGbufferPass(benchmark::State& state)
{
    setLook("landscape1_", std::to_string(state.range(0)).c_str(), std::to_string(state.range(1)).c_str());
    timed(state, [] {
        Camera* frame = scenePlayerPrepare(g.terrainPlayer, 40.0f);
        scenePlayerGbufferPass(g.terrainPlayer, frame, 40.0f, 7);
    });
}
void BM_TunnelFrame(benchmark::State& state)
{
    setLook("landscape_", std::to_string(state.range(0)).c_str(), std::to_string(state.range(1)).c_str());
    timed(state, [] { scenePlayerRender(g.tunnelPlayer, 40.0f, 7); });
}
void BM_TunnelGbufferPass(benchmark::State& state)
{
    setLook("landscape_", std::to_string(state.range(0)).c_str(), std::to_string(state.range(1)).c_str());
    timed(state, [] {
        Camera* frame = scenePlayerPrepare(g.tunnelPlayer, 40.0f);
        scenePlayerGbufferPass(g.tunnelPlayer, frame, 40.0f, 7);
    });
}
// The sky cover over the whole render size: the full atmosphere (0) and the simple one (1).
void BM_SkycoverPass(benchmark::State& state)
{
    g.sky->simple = state.range(0) != 0;
    timed(state, [] { landscapeRigSky(&g, g.terrainCamera, 40.0f); });
    g.sky->simple = false;
}

BENCHMARK(BM_TerrainFrame)->Args({0, 1})->Args({4, 2})->Args({5, 4})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerrainGbufferPass)
    ->Args({0, 1})
    ->Args({4, 2})
    ->Args({5, 4})
    ->Args({7, 16})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TunnelFrame)->Args({0, 1})->Args({4, 2})->Args({4, 3})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TunnelGbufferPass)
    ->Args({0, 1})
    ->Args({4, 2})
    ->Args({4, 3})
    ->Args({6, 8})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkycoverPass)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
