// bench_shell.cpp - start-up of the program up to its main loop, and a clear-and-swap frame at 1920x1080.
// Run under a virtual screen: xvfb-run -a -s "-screen 0 1920x1080x24" build/bench_shell
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <string>

#include "engine/gl_context.h"
#include "platform/plat_fs.h"
#include "platform/plat_process.h"
#include "platform/plat_window.h"

// Wall time from exec to "mainloop!" on a scratch copy of the assets.
static void BM_StartupToMainloop(benchmark::State& state)
{
    char dir[512];
    if (!platMakeTempDir(dir, sizeof(dir)) || !platCopyTree(DEMO_ASSETS_DIR, (std::string(dir) + "/a").c_str())) {
        state.SkipWithError("no scratch copy of the assets");
        return;
    }
    std::string work = std::string(dir) + "/a";
    for (auto _ : state) {
        PlatProcess p;
        if (!platSpawn(&p, {DEMO_BINARY, "-win"}, work)) {
            state.SkipWithError("cannot start the program");
            break;
        }
        bool reached = platWaitForOutput(&p, "mainloop!\n", 120);
        state.PauseTiming();
        platTerminate(&p);
        platWaitExit(&p, 30);
        state.ResumeTiming();
        if (!reached) {
            state.SkipWithError("no main loop");
            break;
        }
    }
    platRemoveTree(dir);
}
BENCHMARK(BM_StartupToMainloop)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// One frame of the loop with nothing drawn: clear colour and depth, then swap.
static void BM_ClearSwapFrame(benchmark::State& state)
{
    if (glOpenContext(1920, 1080, 0) != 0) {
        state.SkipWithError("no GL window");
        return;
    }
    glViewport(0, 0, 1920, 1080);
    for (auto _ : state) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        platSwapBuffers();
        glFinish();
    }
    platWindowClose();
}
BENCHMARK(BM_ClearSwapFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
