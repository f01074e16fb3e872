// bench_deferred.cpp - GPU time of every deferred pass and of the Glow layer at 1920 x 1080, read from the
// passes' own timer queries (or a query around a pass that has none), against a one-fetch full-screen pass.
// Run under xvfb-run -a -s "-screen 0 1920x1080x24"; needs the asset tree (DEMO_ASSETS_DIR).
#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <functional>

#include "core/data.h"
#include "core/log.h"
#include "core/math.h"
#include "engine/composite.h"
#include "engine/gpu_timer.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "engine/render_size.h"
#include "post/fx_params.h"
#include "post/fxaa.h"
#include "post/glow.h"
#include "post/post_context.h"
#include "render/compute_pass.h"
#include "render/deferred.h"
#include "render/deferred_composite.h"
#include "render/deferred_lights.h"
#include "render/hbao.h"
#include "render/ssr.h"
#include "scene/entity.h"
#include "tools/player/hidden_context.h"

namespace {

// State shared by all the passes below. benchSetUp fills it once, and the pass lambdas reach it
// through the global g, so what one benchmark changes in it stays for the next.
struct BenchScene {
    bool ready = false;
    Camera camera;
    Light directional, shadowed, spot, point;
    Framebuffer* maps[4];
    Framebuffer* target;
    Texture* targetColour;
    Texture* copySource;
    ShaderProgram* fetchOne;  // a one-fetch pass: the linear-depth program
};
BenchScene g;

void logQuiet(const char*, size_t, void*) {}

void identity(float* m)
{
    // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix.
    for (int i = 0; i < 16; i++) m[i] = (i % 5) == 0 ? 1.0f : 0.0f;
}

bool benchSetUp()
{
    // ready is set only at the very end, so after a failure to open the context the next benchmark
    // tries again.
    if (g.ready) return true;
    logSetSink(logQuiet, nullptr);
    logSetSinkOnly(1);
    if (!toolOpenHiddenContext("bench_deferred")) return false;
    g_renderWidth = 1920;
    g_renderHeight = 1080;
    dataSetBasePath(DEMO_ASSETS_DIR "/");
    deferredInit();
    deferredCreateTargets();
    postContext = postCreate(1920, 1080);

    // A G-buffer of a wall and floor (all reflective) at depth, lit target with content.
    deferredClearTargets();
    fbPush();
    fbSetCurrent(deferredTargets.deep);
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    // One depth for the whole target, just short of the far plane: with the camera's near 0.1 and
    // far 1000, a standard projection puts 0.999 about 91 units away.
    glClearDepth(0.999);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The clear depth is context state. Without this reset the shadow maps further down would be
    // cleared to 0.999 as well.
    glClearDepth(1.0);
    fbSetCurrent(deferredTargets.normalMaterial);
    glClearColor(0.5f, 0.5f, 1.0f, 64.0f / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    fbPop();

    // Identity matrices leave the camera at the origin. The projection is built from literals that
    // repeat fov, near and far, so a change to one needs the same change to the other.
    Camera& c = g.camera;
    c.fov = 45;
    c.near = 0.1f;
    c.far = 1000;
    c.aspect = 16.0f / 9.0f;
    identity(c.world);
    identity(c.view);
    identity(c.modelview);
    mat4Perspective(c.projection, 45, c.aspect, 0.1f, 1000);

    for (int k = 0; k < 4; k++) {
        char name[32];
        snprintf(name, sizeof(name), "bench_shadow_%d", k);
        g.maps[k] = fbCreate(name);
        fbAttachTexture(g.maps[k], FB_DEPTH, 0, txtCreate(2048, 2048, IMG_DEPTH32F));
        fbPush();
        fbSetCurrent(g.maps[k]);
        // Cleared to the farthest depth and never drawn into here, so the maps hold no casters;
        // the shadowed lights are measured with empty maps.
        glClear(GL_DEPTH_BUFFER_BIT);
        fbPop();
    }
    // The fields common to all four lights are set first; type, shadows and cascades follow for
    // each light.
    Light* lights[4] = {&g.directional, &g.shadowed, &g.spot, &g.point};
    for (Light* l : lights) {
        identity(l->world);
        identity(l->view);
        l->lit = 1;
        l->fov = 40;
        l->near = 0.1f;
        l->far = 2000;
        for (int k = 0; k < 4; k++) l->diffuse[k] = 1;
    }
    g.directional.lightType = LIGHT_DIRECTIONAL;
    g.shadowed.lightType = LIGHT_DIRECTIONAL;
    g.shadowed.castsShadows = 1;
    g.shadowed.volumetric = 1;
    g.shadowed.shadowMapCount = 4;
    for (int k = 0; k < 4; k++) {
        g.shadowed.shadowMap[k] = g.maps[k];
        // The splits are 250, 500, 750 and 1000, the last one matching the camera's far plane. The
        // four cascades share one projection box and differ only in split and map.
        g.shadowed.splits[k] = 250.0f * (k + 1);
        mat4Ortho(g.shadowed.cascadeProjection[k], -500, 500, -500, 500, 0, 2000);
    }
    g.spot.lightType = LIGHT_SPOT;
    g.spot.castsShadows = 1;
    g.spot.volumetric = 1;
    g.spot.shadowMapCount = 1;
    // Borrowed from the first cascade of the shadowed directional light, which works because the
    // code here only clears the maps during setup. The projection below uses the light's own fov
    // of 40 and the aspect of a square map.
    g.spot.shadowMap[0] = g.maps[0];
    mat4Perspective(g.spot.cascadeProjection[0], 40, 1, 0.1f, 2000);
    g.point.lightType = LIGHT_POINT;

    g.target = fbCreate("bench_target");
    g.targetColour = txtCreate(1920, 1080, IMG_RGBA16F);
    fbAttachTexture(g.target, FB_COLOR0, 0, g.targetColour);
    g.fetchOne = deferredState.programs[DEFERRED_LINEARIZE_DEPTH];
    g.ready = true;
    return true;
}

// Milliseconds of a query's last result (waits for it).
double queryMs(GLuint query)
{
    // The result is in nanoseconds: 2,500,000 becomes 2.5 ms.
    GLuint64 ns = 0;
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &ns);
    return ns / 1e6;
}

// Returns 0 when no query goes by that name; runPass then records 0 ms, so a zero in the report
// can mean a missing query and not a fast pass.
GLuint tableQuery(const char* name)
{
    // The FXAA pass keeps its query outside the table.
    if (!strcmp(name, "FXAA")) return postContext && postContext->fxaa ? postContext->fxaa->query : 0;
    StringHashNode* node = hashtableFind(&GpuTimerQueryTable, name);
    return node ? (GLuint)node->intValue : 0;
}

// Runs pass once per iteration; the time is the named table query when given, else a query of our own.
void runPass(benchmark::State& state, const char* timerName, const std::function<void()>& pass)
{
    if (!benchSetUp()) {
        state.SkipWithError("no GL 4.5 context (run under xvfb-run)");
        return;
    }
    // Created after benchSetUp because glGenQueries needs a current context; being static, the one
    // query serves every benchmark.
    static GLuint own = 0;
    if (!own) glGenQueries(1, &own);
    // Warm-up: the first runs of a pass compile its program variant and touch its targets.
    for (int k = 0; k < 2; k++) pass();
    // Waits out the warm-up so that its GPU work does not run into the first measured iteration.
    glFinish();
    for (auto _ : state) {
        // GL allows one active GL_TIME_ELAPSED query at a time, so ours is left out when the pass
        // times itself. A pass run without a timer name must not begin such a query of its own.
        if (!timerName) glBeginQuery(GL_TIME_ELAPSED, own);
        pass();
        if (!timerName) glEndQuery(GL_TIME_ELAPSED);
        // Looked up after the pass on every iteration, so a query that the pass creates or
        // replaces is still found.
        GLuint q = timerName ? tableQuery(timerName) : own;
        double ms = q ? queryMs(q) : 0.0;
        state.SetIterationTime(ms / 1000.0);
    }
    // One recorded error flag, 0 for none. GL keeps a flag until it is read, so a nonzero value
    // may stem from setup or the warm-up and not from the measured runs.
    state.counters["gl_error"] = (double)glGetError();
}

// The pop belongs to the begin call and runs only when that returned true; an unmatched pop would
// upset the framebuffer stack. Blending is switched off on either path so that it cannot carry
// over into the next pass.
void lightPass(Light* light)
{
    if (deferredRenderBegin(&g.camera, deferredTargets.deepShadow)) {
        deferredRenderLight(&g.camera, light, deferredTargets.deep);
        fbPop();
    }
    glDisable(GL_BLEND);
}

// The yardstick for the other numbers: a single texture read per pixel, written to the 1920 x 1080
// half-float target.
void BM_FetchOnePassReference(benchmark::State& s)
{
    runPass(s, nullptr,
            [] { compositeTextures(g.target, g.fetchOne, deferredTargets.depthTexture, (Texture*)nullptr); });
}
void BM_LinearDepth(benchmark::State& s)
{
    runPass(s, nullptr, [] { deferredRenderLinearDepth(&g.camera); });
}
void BM_DirectionalPlain(benchmark::State& s)
{
    runPass(s, nullptr, [] { lightPass(&g.directional); });
}
void BM_DirectionalShadowed(benchmark::State& s)
{
    runPass(s, "Deferred directional light", [] {
        // Set on each run because the volumetric case uses the same light; neither result then
        // depends on the order of the benchmarks or on a filter.
        g.shadowed.volumetric = 0;
        lightPass(&g.shadowed);
    });
}
void BM_DirectionalShadowedVolumetric(benchmark::State& s)
{
    runPass(s, "Deferred directional light", [] {
        g.shadowed.volumetric = 1;
        lightPass(&g.shadowed);
    });
}
void BM_SpotShadowedVolumetric(benchmark::State& s)
{
    runPass(s, "Deferred spot volumetric light", [] { lightPass(&g.spot); });
}
void BM_Point(benchmark::State& s)
{
    runPass(s, nullptr, [] { lightPass(&g.point); });
}
void BM_HBAO(benchmark::State& s)
{
    // The switches are set inside the pass: the context exists only once runPass has set up.
    runPass(s, "HBAO Render", [] {
        deferredSetHBAOParams(1, 1, 0.5f, 10);
        deferredRenderHBAO(&g.camera);
    });
}
void BM_SSR(benchmark::State& s)
{
    runPass(s, "SSRReflections", [] { deferredRenderSSR(&g.camera, deferredTargets.deep); });
}
void BM_SSRPrepass(benchmark::State& s)
{
    // Dispatches this one compute program by itself, timed with the query of runPass, from the
    // deep target into ssrSource.
    runPass(s, nullptr, [] {
        deferredRenderTexturesCompute(deferredState.compute[DEFERRED_CS_SSR_PREPASS], nullptr, &g.camera,
                                      deferredTargets.deep, deferredTargets.ssrSource, (Texture*)nullptr);
    });
}
void BM_CompositeOnly(benchmark::State& s)
{
    runPass(s, "Deferred composite", [] {
        // deferredState outlives each benchmark and BM_HBAO sets its parameters earlier, so both
        // flags are cleared here to measure the composite with neither effect enabled.
        deferredState.hbaoEnabled = 0;
        deferredState.ssrEnabled = 0;
        deferredRenderComposite(&g.camera, g.target, 3);
    });
}
// The FXAA pass over a flat image (its cheap path everywhere) and over the G-buffer colour.
void fxaaPass(Texture* source)
{
    fbPush();
    fbSetCurrent(g.target);
    fxaaRender(postContext->fxaa, source, 1920, 1080);
    fbPop();
}
void BM_FxaaFlat(benchmark::State& s)
{
    runPass(s, "FXAA", [] {
        // The flat colour is cleared anew on each run, since colorB is shared with the post
        // passes. This happens before fxaaRender, and the time comes from the FXAA pass's own
        // query.
        fbPush();
        fbAttachTexture(postContext->framebuffer, FB_COLOR0, 0, postContext->colorB);
        fbSetCurrent(postContext->framebuffer);
        glClearColor(0.3f, 0.4f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        fbPop();
        fxaaPass(postContext->colorB);
    });
}
void BM_FxaaScene(benchmark::State& s)
{
    runPass(s, "FXAA", [] { fxaaPass(deferredTargets.colorTexture); });
}
void BM_Glow(benchmark::State& s)
{
    runPass(s, nullptr, [] {
        FxLayerGlowParams params;
        for (int k = 0; k < 4; k++) {
            params.threshold[k] = 0.8f;
            params.strength[k] = 1.0f;
        }
        params.passes1 = 8;
        params.passes2 = 16;
        // Local copies, because postRenderGlow takes the addresses and may exchange the pointers;
        // each run then starts from the same pair and the context's own pointers stay as they
        // were.
        Texture* a = postContext->colorA;
        Texture* b = postContext->colorB;
        postRenderGlow(&params, &a, &b);
    });
}

}  // namespace

// Manual time is needed because runPass reports GPU time through SetIterationTime. Five iterations
// and the two warm-up runs make seven calls of a pass per benchmark run.
#define DEFERRED_BENCH(fn) BENCHMARK(fn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)
DEFERRED_BENCH(BM_FetchOnePassReference);
DEFERRED_BENCH(BM_LinearDepth);
DEFERRED_BENCH(BM_DirectionalPlain);
DEFERRED_BENCH(BM_DirectionalShadowed);
DEFERRED_BENCH(BM_DirectionalShadowedVolumetric);
DEFERRED_BENCH(BM_SpotShadowedVolumetric);
DEFERRED_BENCH(BM_Point);
DEFERRED_BENCH(BM_HBAO);
DEFERRED_BENCH(BM_SSR);
DEFERRED_BENCH(BM_SSRPrepass);
DEFERRED_BENCH(BM_CompositeOnly);
DEFERRED_BENCH(BM_FxaaFlat);
DEFERRED_BENCH(BM_FxaaScene);
DEFERRED_BENCH(BM_Glow);

BENCHMARK_MAIN();
