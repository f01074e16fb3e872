// bench_pathdeform.cpp - the path-deformed tubes and the effects drawn with them at 1920 x 1080: the CPU path
// build, one tube's dispatch of 16 384 one-invocation groups and twelve of them (a distort and a cables
// instance per frame), the same shader with 64 invocations per group for comparison, and one update and
// colour-pass render of the distort (flags 7), cables and distortion-plane effects, each ended by glFinish.
// Run under xvfb-run -a -s "-screen 0 1920x1080x24"; needs the asset tree (DEMO_ASSETS_DIR).
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <string>

#include "core/data.h"
#include "core/log.h"
#include "core/math.h"
#include "core/noise.h"
#include "core/timer.h"
#include "demo/effects/cables.h"
#include "demo/effects/distort.h"
#include "demo/effects/distortionplane.h"
#include "demo/effects/pathdeform.h"
#include "engine/geometry.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/render_size.h"
#include "render/deferred.h"
#include "scene/material.h"
#include "scene/scene.h"
#include "tools/player/hidden_context.h"

namespace {

// Measures the path-deformed tubes and the effects drawn with them through Google Benchmark. The
// GPU benchmarks share the one global g, which setUp fills the first time it succeeds. Each hands
// timed a small body that reads its objects from g, and timed runs that body to the end of its GL
// work and reports the elapsed time itself. Because g outlives a benchmark, a setting changed in
// one stays in force for the next. The path build on the CPU needs neither g nor a GL context.
struct Bench {
    bool ready = false;
    ShaderProgram* program;
    GLuint wideProgram;  // the same shader with local_size_x = 64
    Object* tubes[12];
    Geometry* path;
    Camera camera;
    DistortState* distort;
    CablesState* cables;
    DistortionPlaneState* plane;
    EffectEntity *distortEntity, *cablesEntity, *planeEntity;
};
Bench g;

void logQuiet(const char*, size_t, void*) {}

// Patches the shader text in memory and compiles it with plain GL calls. Returns 0 when the file
// does not load, the layout text is not found or the program does not link.
GLuint buildWide()
{
    char* text = (char*)dataLoadFile(kPathDeformShader);
    if (!text) return 0;
    std::string source = text;
    free(text);
    // The closing bracket is part of the search, so a size such as 16 cannot match by its first
    // digit.
    size_t at = source.find("local_size_x = 1)");
    if (at == std::string::npos) return 0;
    // 17 is the length of the text searched for; change the two together.
    source.replace(at, 17, "local_size_x = 64)");
    GLuint shader = glCreateShader(GL_COMPUTE_SHADER);
    const char* s = source.c_str();
    glShaderSource(shader, 1, &s, nullptr);
    // The compile status is not read here: a shader that failed to compile makes the link fail,
    // and that is checked below.
    glCompileShader(shader);
    GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    // The shader is still attached, so GL only marks it for deletion and keeps it as long as the
    // program needs it.
    glDeleteShader(shader);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    return ok ? program : 0;
}

EffectEntity* placed(EffectEntity* e, float z)
{
    entSetPosition(e, 0, 0, z);
    Scene* scene = scnCreate();
    scnAddEntity(scene, e);
    scnUpdate(scene);
    return e;
}

// Does the work once. After a failure ready stays false, so the next benchmark runs the whole
// sequence again.
bool setUp()
{
    if (g.ready) return true;
    logSetSink(logQuiet, nullptr);
    logSetSinkOnly(1);
    // The context has to come before everything below that makes GL objects.
    if (!toolOpenHiddenContext("bench_pathdeform")) return false;
    g_renderWidth = 1920;
    g_renderHeight = 1080;
    dataSetBasePath(DEMO_ASSETS_DIR "/");
    noiseInstallStores();
    deferredInit();
    deferredCreateTargets();
    matInitMaterials();
    g.program = pathDeformBuildProgram();
    g.wideProgram = buildWide();
    for (Object*& tube : g.tubes) tube = pathDeformCreateTube(nullptr, nullptr, nullptr, nullptr);
    Camera& c = g.camera;
    c.fov = 45;
    c.near = 0.1f;
    c.far = 1000;
    c.aspect = 16.0f / 9.0f;
    // Indices 0, 5, 10 and 15 are the diagonal, so all three matrices become the identity.
    for (int i = 0; i < 16; i++) c.world[i] = c.view[i] = c.modelview[i] = (i % 5) == 0 ? 1.0f : 0.0f;
    // Repeats the field of view, near and far values stored in the camera above; keep both sets
    // equal.
    mat4Perspective(c.projection, 45, c.aspect, 0.1f, 1000);
    CvarPushPrefix("distort_");
    g.distort = distortCreate(7);
    CvarPopPrefix();
    CvarPushPrefix("cables1_");
    g.cables = cablesCreate();
    CvarPopPrefix();
    CvarPushPrefix("distortionplane_");
    g.plane = distortionPlaneCreate();
    CvarPopPrefix();
    g.distort->subdivlevel.value = 4;
    g.distort->tesslevel.value = 1;
    g.distortEntity = placed(distortCreateEntity(g.distort), 4);
    g.cablesEntity = placed(cablesCreateEntity(g.cables), 4);
    g.planeEntity = placed(distortionPlaneCreateEntity(g.plane), 10);
    // One update each, so that every benchmark draws with the materials assigned.
    EffectEntity* entities[3] = {g.distortEntity, g.cablesEntity, g.planeEntity};
    for (EffectEntity* e : entities) e->update(&g.camera, 0.0f);
    // The wide program is not required here, since the one benchmark that uses it tests for it.
    g.ready = shaderUsable(g.program) && g.tubes[11];
    return g.ready;
}

// The body is a plain function pointer, so the lambdas passed in cannot capture anything and must
// go through g.
void timed(benchmark::State& state, void (*body)())
{
    if (!setUp()) {
        state.SkipWithError("no GL context or no path-deform program");
        return;
    }
    // One untimed run takes the first-use costs, and the glFinish after it keeps its GPU work out
    // of the first measured iteration.
    body();
    glFinish();
    for (auto _ : state) {
        double start = timerNow();
        body();
        // Without this wait the clock would stop once the commands were queued, not when the GPU
        // had finished them.
        glFinish();
        state.SetIterationTime(timerNow() - start);
    }
}

void BM_PathBuild(benchmark::State& state)
{
    Geometry* path = geomCreateExpandable(PATHDEFORM_POINTS, PATHDEFORM_POINTS, 1, 0x9);
    double t = 0;
    for (auto _ : state) {
        // The time advances before each call, so every iteration builds the path for a new moment,
        // starting at 0.01.
        pathDeformBuildPath(path, 1, 2, t += 0.01);
        benchmark::DoNotOptimize(path->vertices);
    }
    geomFree(path);
}
BENCHMARK(BM_PathBuild)->Unit(benchmark::kMicrosecond);

void BM_DispatchOneTube(benchmark::State& state)
{
    timed(state, [] { pathDeformRun(g.program, &g.path, g.tubes[0], 0, 0, 0.5); });
}
void BM_DispatchTwelveTubes(benchmark::State& state)
{
    timed(state, [] {
        // Integer division makes the first number 0 for k % 6 below 3 and 1 otherwise. For
        // example, k = 4 and k = 10 both give the pair (1, 1), so the twelve tubes run six
        // different pairs twice.
        for (int k = 0; k < 12; k++) pathDeformRun(g.program, &g.path, g.tubes[k], (k % 6) / 3, k % 3, 0.5);
    });
}
// The same work in groups of 64 invocations (16 384 / 64 = 256 groups): what a wider group would save.
void BM_DispatchTwelveTubesGroupsOf64(benchmark::State& state)
{
    timed(state, [] {
        if (!g.wideProgram) return;
        glUseProgram(g.wideProgram);
        for (int k = 0; k < 12; k++) {
            pathDeformBuildPath(g.path, (k % 6) / 3, k % 3, 0.5);
            geomUpdateVBO(g.path, 0, PATHDEFORM_POINTS);
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, g.tubes[k]->sourceGeometry->vbo);
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, g.tubes[k]->geometry->vbo);
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, g.path->vbo);
            // Makes earlier writes visible to this dispatch; the barrier after it does the same
            // for whatever reads the tube next.
            glMemoryBarrier(GL_ALL_BARRIER_BITS);
            // The division drops any remainder, so the vertex count must be a multiple of 64: 16
            // 400 vertices would still give 256 groups and leave the last 16 untouched.
            glDispatchCompute(g.tubes[k]->geometry->vertexCount / 64, 1, 1);
            glMemoryBarrier(GL_ALL_BARRIER_BITS);
        }
    });
}
void BM_DistortUpdateAndRender(benchmark::State& state)
{
    timed(state, [] {
        g.distortEntity->update(&g.camera, 0.0f);
        fbSetCurrent(deferredTargets.deep);
        // The size matches the render size chosen in setUp.
        glViewport(0, 0, 1920, 1080);
        g.distortEntity->render(&g.camera, false, 0.0f);
    });
}
void BM_DistortUpdate(benchmark::State& state)
{
    timed(state, [] { g.distortEntity->update(&g.camera, 0.0f); });
}
// At the tessellation level of the argument (each level n turns a patch into about 2 n^2 triangles).
void BM_DistortRender(benchmark::State& state)
{
    // setUp runs first because g.distort does not exist before it. If it fails, timed tries again
    // and reports the error.
    if (setUp()) g.distort->tesslevel.value = (float)state.range(0);
    timed(state, [] {
        fbSetCurrent(deferredTargets.deep);
        glViewport(0, 0, 1920, 1080);
        g.distortEntity->render(&g.camera, false, 0.0f);
    });
}
void BM_CablesUpdateAndRender(benchmark::State& state)
{
    timed(state, [] {
        g.cablesEntity->update(&g.camera, 3.0f);
        fbSetCurrent(deferredTargets.deep);
        glViewport(0, 0, 1920, 1080);
        g.cablesEntity->render(&g.camera, false, 0.0f);
    });
}
void BM_DistortionPlaneCopyAndRender(benchmark::State& state)
{
    timed(state, [] {
        g.planeEntity->update(&g.camera, 0.0f);
        // Both copies count towards the measured time, and they come before the plane is drawn
        // into that same deep framebuffer.
        fbCopyFramebufferAttachment(deferredTargets.deep, FB_DEPTH, g.plane->cloneFramebuffer, FB_DEPTH);
        fbCopyFramebufferAttachment(deferredTargets.deep, FB_COLOR0, g.plane->cloneFramebuffer, FB_COLOR0);
        fbSetCurrent(deferredTargets.deep);
        glViewport(0, 0, 1920, 1080);
        g.planeEntity->render(&g.camera, false, 1.0f);
    });
}

// Manual time makes the library use the value timed reports. With the count fixed at 5, a body
// runs six times, the untimed run included. The macro has no semicolon, so further options can be
// chained to it.
#define GPU_BENCH(fn) BENCHMARK(fn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)
GPU_BENCH(BM_DispatchOneTube);
GPU_BENCH(BM_DispatchTwelveTubes);
GPU_BENCH(BM_DispatchTwelveTubesGroupsOf64);
GPU_BENCH(BM_DistortUpdateAndRender);
GPU_BENCH(BM_DistortUpdate);
// By the 2 n^2 estimate these levels give about 2, 8 and 32 triangles per patch.
GPU_BENCH(BM_DistortRender)->Arg(1)->Arg(2)->Arg(4);
GPU_BENCH(BM_CablesUpdateAndRender);
GPU_BENCH(BM_DistortionPlaneCopyAndRender);

}  // namespace

BENCHMARK_MAIN();
