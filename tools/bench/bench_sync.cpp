// bench_sync.cpp - the per-frame sync update: 30 bound variables on tracks of 1000 keys each,
// alone and among the few hundred unbound variables a full demo registers.
#include <benchmark/benchmark.h>
#include <string.h>

#include <string>
#include <vector>

#include "tweak/cvar.h"
#include "tweak/sync.h"

namespace {

// Times CvarUpdateFromSync on a registry built afresh for each run. SyncBench owns the variables
// with their names, keys and tracks, linked by raw pointers, so it has to outlive every update; it
// resets the registry before filling it and again on destruction. runFrames steps a row position
// through the keys and wraps it, and the two benchmarks differ only in how many unbound variables
// share the registry.
struct SyncBench {
    std::vector<Cvar> vars;
    std::vector<std::vector<SyncKey>> keys;
    std::vector<SyncTrack> tracks;
    std::vector<std::string> names;

    SyncBench(int bound, int unbound) : vars(bound + unbound), keys(bound), tracks(bound), names(bound + unbound)
    {
        CvarRegistryReset();
        for (int i = 0; i < bound + unbound; i++) {
            memset(&vars[i], 0, sizeof(Cvar));
            names[i] = (i < bound ? "tweak_v" : "effect_v") + std::to_string(i);
            CvarRegisterFloat(&vars[i], names[i].c_str(), 0.0f, 0.0f, 1.0f);
        }
        for (int i = 0; i < bound; i++) {
            // Variable 5 gets its keys at rows 1, 9, 17 and so on to 7993. They are all pushed
            // before data() is taken below, since growth would move them.
            for (int k = 0; k < 1000; k++) keys[i].push_back({k * 8 + (i & 3), (float)((k * 37 + i) % 101), k % 4});
            tracks[i] = {(char*)"t", keys[i].data(), (int)keys[i].size()};
            vars[i].tracks[0] = &tracks[i];
            vars[i].syncEnabled = 1;
        }
    }
    ~SyncBench() { CvarRegistryReset(); }
};

void runFrames(benchmark::State& state, int bound, int unbound)
{
    SyncBench bench(bound, unbound);
    double row = 0.0;
    const double rowsPerFrame = SYNC_ROWS_PER_SECOND / 60.0;
    for (auto _ : state) {
        CvarUpdateFromSync(row + 0.001);
        benchmark::DoNotOptimize(bench.vars[0].value);
        row += rowsPerFrame;
        // The last keys lie at rows 7992 to 7995, so past 8000 the run starts over.
        if (row > 8000.0) row = 0.0;
    }
    state.SetItemsProcessed(state.iterations() * bound);
}

void BM_CvarUpdateFromSync_30Bound(benchmark::State& state) { runFrames(state, 30, 0); }
void BM_CvarUpdateFromSync_30BoundAmong400(benchmark::State& state) { runFrames(state, 30, 400); }

BENCHMARK(BM_CvarUpdateFromSync_30Bound);
BENCHMARK(BM_CvarUpdateFromSync_30BoundAmong400);

}  // namespace

BENCHMARK_MAIN();
