// bench_overlays.cpp - the two image layers over a 1920 x 1080 target (the title, as the tracks show it), and
// the sphere subdivision from an icosahedron to level 6. The GL cases time each dispatch to the end of its GL
// work (glFinish). Run under xvfb-run -a -s "-screen 0 1920x1080x24"; needs the asset tree (DEMO_ASSETS_DIR).
#include <benchmark/benchmark.h>
#include <math.h>

#include <chrono>

#include "demo/overlays.h"
#include "engine/geometry.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "scene/entity.h"
#include "scene/scene.h"
#include "scene/subdivide.h"
#include "tools/shot/scene_rig.h"

namespace {

struct Rig {
    bool ready = false;
    OverlayTable table = {};
    ShaderProgram* programs[2] = {};
    Framebuffer* target = nullptr;
    Camera camera;
    Scene scene = {};
    Cvar vars[5] = {};  // idx, depth, dist, trans, scale
};
Rig g;

void logQuiet(const char*, size_t, void*) {}

bool setUp()
{
    if (g.ready) return true;
    logSetSink(logQuiet, nullptr);
    logSetSinkOnly(1);
    if (!sceneRigOpen(1920, 1080, "bench_overlays")) return false;
    g.programs[0] = shaderLoadProgramCompute("shaders/post/render_image.comp", nullptr);
    g.programs[1] = shaderLoadProgramCompute("shaders/post/render_image_overlay.comp", nullptr);
    load_overlays(&g.table);
    g.target = fbCreate("bench_overlay_target");
    fbAttachTexture(g.target, FB_COLOR0, 0, txtCreate(1920, 1080, IMG_RGBA16F));
    g.camera.fov = 60;
    g.camera.aspect = 16.0f / 9.0f;
    g.scene.activeCamera = &g.camera;
    g.vars[0].value = 1;     // the title
    g.vars[2].value = 0.3f;  // some distortion
    g.vars[4].value = 0.8f;
    fbSetCurrent(g.target);
    g.ready = shaderUsable(g.programs[0]) && shaderUsable(g.programs[1]) && g.table.count > 1;
    return g.ready;
}

void runLayer(benchmark::State& state, int layer)
{
    if (!setUp()) {
        state.SkipWithError("no GL context or no overlay content");
        return;
    }
    OverlayLayer l = {g.programs[layer], &g.vars[0], &g.vars[1], &g.vars[2], &g.vars[3], &g.vars[4]};
    for (auto _ : state) {
        glFinish();
        auto start = std::chrono::steady_clock::now();
        if (!overlayRenderLayer(&g.table, &l, layer == 0, &g.scene)) {
            state.SkipWithError("the layer drew nothing");
            return;
        }
        glFinish();
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
    }
}

void BM_FrontImage1(benchmark::State& state) { runLayer(state, 0); }
void BM_FrontImage2(benchmark::State& state) { runLayer(state, 1); }
BENCHMARK(BM_FrontImage1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrontImage2)->UseManualTime()->Unit(benchmark::kMillisecond);

// An icosahedron on the unit sphere subdivided to level 6 (40962 vertices, 81920 triangles on the last level).
void BM_SubdivideSphereLevel6(benchmark::State& state)
{
    const float t = (1.0f + sqrtf(5.0f)) / 2.0f;
    const float corners[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                  {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    const uint32_t faces[60] = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4, 11, 10, 2,
                                10, 7, 6, 7, 1, 8, 3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9, 4, 9, 5,
                                2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1};
    logSetSink(logQuiet, nullptr);
    logSetSinkOnly(1);
    for (auto _ : state) {
        Geometry* g6 = geomCreateExpandable(0, 64, 7, GEOM_COORDS | GEOM_NORMAL);
        for (const float* c : corners) geomAddVertexNormalized(g6, c);
        srfSetTriangleCount(g6->surfaces[0], 20);
        for (int i = 0; i < 60; i++) g6->surfaces[0]->triangles[i] = faces[i];
        for (uint32_t k = 0; k < 6; k++) geomSubdivideSphere(g6, k);
        benchmark::DoNotOptimize(g6->vertexCount);
        geomFree(g6);
    }
}
BENCHMARK(BM_SubdivideSphereLevel6)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
