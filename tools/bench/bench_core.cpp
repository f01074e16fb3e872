// Speed of the core containers and products: hash-table insert and find among 10 000 keys, mat4 products.
// Run: bench_core [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "core/attribute.h"
#include "core/hashtable.h"
#include "core/log.h"
#include "core/math.h"
#include "core/ptrarray.h"

static std::vector<std::string> makeKeys(int n)
{
    std::vector<std::string> keys;
    keys.reserve(n);
    for (int i = 0; i < n; ++i) {
        char buf[64];
        snprintf(buf, sizeof(buf), "fx_layer_%d.param_%d", i % 97, i);
        keys.push_back(buf);
    }
    return keys;
}

// Filling an empty table with 10 000 keys (copies included), then clearing it.
static void BM_HashtableInsert10k(benchmark::State& state)
{
    std::vector<std::string> keys = makeKeys(10000);
    StringHashTable* t = hashtableCreate();
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) hashtableInsertInt(t, keys[i].c_str(), i);
        state.PauseTiming();
        hashtableClear(t);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    hashtableDestroy(t);
}
BENCHMARK(BM_HashtableInsert10k);

// Finding every key of a table holding 10 000.
static void BM_HashtableFind10k(benchmark::State& state)
{
    std::vector<std::string> keys = makeKeys(10000);
    StringHashTable* t = hashtableCreate();
    for (int i = 0; i < 10000; ++i) hashtableInsertInt(t, keys[i].c_str(), i);
    for (auto _ : state) {
        long sum = 0;
        for (int i = 0; i < 10000; ++i) sum += hashtableFind(t, keys[i].c_str())->intValue;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    hashtableDestroy(t);
}
BENCHMARK(BM_HashtableFind10k);

// Misses: keys that are not in the table walk their whole bucket.
static void BM_HashtableMiss10k(benchmark::State& state)
{
    std::vector<std::string> keys = makeKeys(10000);
    StringHashTable* t = hashtableCreate();
    for (int i = 0; i < 10000; ++i) hashtableInsertInt(t, keys[i].c_str(), i);
    std::vector<std::string> missing = keys;
    for (std::string& k : missing) k += "_missing";
    for (auto _ : state) {
        int found = 0;
        for (int i = 0; i < 10000; ++i) found += hashtableFind(t, missing[i].c_str()) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    hashtableDestroy(t);
}
BENCHMARK(BM_HashtableMiss10k);

static void BM_PtrArrayPush10k(benchmark::State& state)
{
    static int x;
    for (auto _ : state) {
        PtrArray a;
        ptrArrayInit(&a, 0);
        for (int i = 0; i < 10000; ++i) ptrArrayPush(&a, &x);
        benchmark::DoNotOptimize(a.items);
        free(a.items);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_PtrArrayPush10k);

static void BM_Mat4Multiply(benchmark::State& state)
{
    float a[16], b[16], out[16];
    mat4RotationEuler(a, 10, 20, 30);
    a[3] = 1;
    a[7] = 2;
    a[11] = 3;
    mat4RotationEuler(b, -5, 45, 7);
    b[3] = -1;
    b[7] = 0.5f;
    b[11] = 9;
    for (auto _ : state) {
        mat4Multiply(a, b, out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Mat4Multiply);

// The in-place form that the transform chains use (out = a).
static void BM_Mat4MultiplyInPlace(benchmark::State& state)
{
    float a[16], b[16];
    mat4RotationEuler(a, 10, 20, 30);
    mat4RotationEuler(b, 0.001f, 0.002f, 0.003f);
    for (auto _ : state) {
        mat4Multiply(a, b, a);
        benchmark::DoNotOptimize(a);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Mat4MultiplyInPlace);

static void BM_Mat4MultiplyScaleTranslate(benchmark::State& state)
{
    float s[16] = {2, 0, 0, 1, 0, 3, 0, 2, 0, 0, 4, 3, 0, 0, 0, 1}, b[16], out[16];
    mat4RotationEuler(b, -5, 45, 7);
    for (auto _ : state) {
        mat4MultiplyScaleTranslate(s, b, out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Mat4MultiplyScaleTranslate);

// A bind path of a thousand '/' below a fresh family: every prefix is a family to find or build. Each run
// leaves its thousand families in the tree (nothing removes nodes), so the runs are few and fixed.
static void BM_AttributeDeepPath1000(benchmark::State& state)
{
    logSetSink([](const char*, unsigned long, void*) {}, nullptr);
    logSetSinkOnly(1);
    static float value;
    int run = 0;
    for (auto _ : state) {
        std::string path = "/deep" + std::to_string(run++);
        path.append(1000, '/');
        path += "x";
        benchmark::DoNotOptimize(attributeAddNode(path.c_str(), ATTRIBUTE_FLOAT, &value));
    }
    logSetSinkOnly(0);
    logSetSink(nullptr, nullptr);
}
BENCHMARK(BM_AttributeDeepPath1000)->Iterations(4)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
