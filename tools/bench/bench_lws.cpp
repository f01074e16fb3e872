// bench_lws.cpp - reading a LightWave scene of 50 null objects, each with nine channels of 100 TCB keys:
// the text into items alone, and the whole load from disk into a scene with its motions.
// Run: bench_lws [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "core/data.h"
#include "core/log.h"
#include "platform/plat_fs.h"
#include "scene/load_lws.h"
#include "scene/motion.h"
#include "scene/scene.h"

namespace {

// Generates a scene text once, keeps it in memory and writes the same bytes to a temporary
// directory, then times the parser on the string and the loader on the file. Both benchmarks reach
// the shared Fixture through fixture(), whose first call does the setup ahead of the timed loop.
// setCounters turns either run into bytes and keys per second, so the two can be compared
// directly.
const int kObjects = 50;
const int kChannels = 9;
const int kKeys = 100;

void quiet(const char*, size_t, void*) {}

std::string sceneText()
{
    std::string text = "LWSC\n3\n\nFirstFrame 1\nLastFrame 3000\nFramesPerSecond 30\n\n";
    char line[160];
    uint32_t s = 1;
    for (int o = 0; o < kObjects; o++) {
        // The 9 in this text is a literal and has to agree with kChannels, which sets how many
        // channel blocks follow.
        snprintf(line, sizeof(line), "AddNullObject Null%d\nShowObject 6 7\nObjectMotion\nNumChannels 9\n", o);
        text += line;
        for (int c = 0; c < kChannels; c++) {
            snprintf(line, sizeof(line), "Channel %d\n{ Envelope\n  %d\n", c, kKeys);
            text += line;
            for (int k = 0; k < kKeys; k++) {
                // Unsigned arithmetic wraps modulo 2^32, so the sequence from s = 1 is the same on
                // each run. The first step gives 1015568748: value 3967065 / 1e6 = 3.967065, then
                // 108 / 512 - 0.25 = -0.039 and 150 / 512 - 0.25 = 0.043.
                s = s * 1664525u + 1013904223u;
                snprintf(line, sizeof(line), "  Key %.6f %.4f 0 %.3f %.3f 0 0 0 0\n", (double)(s >> 8) / 1e6, k * 0.1,
                         (double)(s & 0xFF) / 512.0 - 0.25, (double)((s >> 4) & 0xFF) / 512.0 - 0.25);
                text += line;
            }
            text += "  Behaviors 2 2\n}\n";
        }
        text += "\n";
    }
    return text;
}

struct Fixture {
    std::string dir;
    std::string text;
    Fixture()
    {
        logSetSink(quiet, nullptr);
        logSetSinkOnly(1);
        char buffer[512];
        if (!platMakeTempDir(buffer, sizeof(buffer))) abort();
        dir = buffer;
        text = sceneText();
        FILE* out = fopen((dir + "/bench.lws").c_str(), "wb");
        // fclose is checked too because buffered data may fail to reach the disk only then, and a
        // short file must not be timed as the full scene.
        if (!out || fwrite(text.data(), 1, text.size(), out) != text.size() || fclose(out) != 0) abort();
        dataSetBasePath((dir + "/").c_str());
    }
};

Fixture& fixture()
{
    static Fixture* f = new Fixture();
    return *f;
}

void setCounters(benchmark::State& state)
{
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)fixture().text.size());
    // One iteration covers 50 * 9 * 100 = 45000 keys; kIsRate divides the total by the elapsed
    // time.
    state.counters["keys/s"] =
        benchmark::Counter((double)state.iterations() * kObjects * kChannels * kKeys, benchmark::Counter::kIsRate);
}

// Text to items: the line tree and the keyword pass.
void BM_LwsReadItems(benchmark::State& state)
{
    const std::string& text = fixture().text;
    std::vector<LwsItem> items;
    for (auto _ : state) {
        lwsReadItems(text.c_str(), "bench.lws", &items);
        benchmark::DoNotOptimize(items.data());
    }
    setCounters(state);
}
BENCHMARK(BM_LwsReadItems)->Unit(benchmark::kMillisecond);

// The whole load: file, items, objects and their motions (freed outside the timing).
void BM_LwsLoadScene(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        Scene* scene = scnLoadLWS("bench.lws", false);
        // The count check keeps a partial load from passing as a fast one.
        if (!scene || scene->entities.count != kObjects) {
            state.SkipWithError("scene did not load");
            break;
        }
        state.PauseTiming();
        for (int i = 0; i < scene->entities.count; i++) {
            Entity* e = (Entity*)scene->entities.items[i];
            delete e->motion;
            delete e;
        }
        free(scene->entities.items);
        free(scene->cameras.items);
        free(scene->lights.items);
        free(scene);
        state.ResumeTiming();
    }
    setCounters(state);
}
BENCHMARK(BM_LwsLoadScene)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
