// Speed of keyframed motions: one frame of 1 000 nine-channel motions with 100 keys a channel, per span shape,
// and the walk cost of one 100-key envelope. Run: bench_motion [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <vector>

#include "core/random.h"
#include "scene/motion.h"

static const int kMotions = 1000;
static const int kKeys = 100;

static float randomUnit() { return (float)crtRand() / 32767.0f; }

// Nine channels of kKeys keys a second apart with random values; repeating after the last key.
static MotionV7* makeMotion(int shape)
{
    MotionV7* m = new MotionV7();
    for (int c = 0; c < 9; c++) {
        MotionEnvelope* e = motCreateEnvelope();
        for (int k = 0; k < kKeys; k++) {
            MotionKey* key = motAddKey(e, (float)k, randomUnit() * 10.0f - 5.0f, shape);
            key->tension = randomUnit() - 0.5f;
            key->param[0] = key->param[1] = randomUnit();
            key->param[2] = 0.3f;
            key->param[3] = randomUnit();
        }
        e->preBehaviour = MOT_REPEAT;
        e->postBehaviour = MOT_REPEAT;
        m->channel[c] = e;
    }
    return m;
}

// One frame: every motion updated at the frame's time (a new time each frame, so nothing is skipped).
static void BM_MotionFrame(benchmark::State& state)
{
    crtSrand(1);
    int shape = (int)state.range(0);
    std::vector<MotionV7*> motions;
    for (int i = 0; i < kMotions; i++) motions.push_back(makeMotion(shape));
    float time = 0.0f;
    for (auto _ : state) {
        time += 1.0f / 60.0f;
        if (time > 2.0f * kKeys) time = 0.0f;
        for (MotionV7* m : motions) m->update(time);
        benchmark::DoNotOptimize(motions[kMotions - 1]->value[0]);
    }
    state.SetItemsProcessed(state.iterations() * kMotions);
    state.SetLabel(shape == MOT_TCB       ? "TCB"
                   : shape == MOT_LINEAR  ? "linear"
                   : shape == MOT_BEZIER2 ? "2D Bezier"
                                          : "other");
    for (MotionV7* m : motions) delete m;
}
BENCHMARK(BM_MotionFrame)->Arg(MOT_TCB)->Arg(MOT_LINEAR)->Arg(MOT_BEZIER2)->Unit(benchmark::kMillisecond);

// One envelope at times spread over its keys and one repeat: the cost grows with the key walked to.
static void BM_EnvelopeEval100(benchmark::State& state)
{
    crtSrand(2);
    MotionV7* m = makeMotion(MOT_TCB);
    std::vector<float> times;
    for (int i = 0; i < 1024; i++) times.push_back(randomUnit() * 2.0f * kKeys);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(motEvalEnvelope(m->channel[0], times[i++ & 1023]));
    }
    state.SetItemsProcessed(state.iterations());
    delete m;
}
BENCHMARK(BM_EnvelopeEval100);

BENCHMARK_MAIN();
