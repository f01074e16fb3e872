// bench_data.cpp - dataLoadFile of a 64 MiB file from the archive and from disk, each against a plain
// fread of the same bytes timed in the same iteration; the counter "vs_fread" is their ratio.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <string>

#include "core/data.h"
#include "core/log.h"
#include "platform/plat_fs.h"

namespace {

// 67,108,864 bytes, which fits the archive's 32-bit size field.
const size_t kSize = 64u << 20;

// One-entry archive: header, the entry's 280-byte record (the last), then the data.
bool writeArchive(const std::string& path, const char* name, const std::string& bytes)
{
    // The bytes not listed are zero, so the skipped fields and the tail of the name need no
    // further writes.
    unsigned char head[16 + 280] = {'D', 'A', 'T', 'A'};
    // The name takes bytes 32 to 287 at most, its terminator included, and so stops just before
    // the size field at 288.
    snprintf((char*)head + 32, 256, "%s", name);
    uint32_t fields[2] = {(uint32_t)bytes.size(), (uint32_t)sizeof(head)};
    // Low byte first, whatever the host's byte order: the size 0x04000000 becomes 00 00 00 04 at
    // 288, and the offset 296 (0x128) becomes 28 01 00 00 at 292, the last bytes of the head.
    for (int f = 0; f < 2; f++)
        for (int i = 0; i < 4; i++) head[16 + 272 + 4 * f + i] = (unsigned char)(fields[f] >> (8 * i));
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) return false;
    bool ok = fwrite(head, 1, sizeof(head), out) == sizeof(head) &&
              fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fclose comes first so that the file is closed even after a failed write; its result counts
    // because buffered bytes may only fail when flushed.
    return fclose(out) == 0 && ok;
}

bool writeFile(const std::string& path, const std::string& bytes)
{
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return fclose(out) == 0 && ok;
}

struct Fixture {
    std::string dir;
    std::string archive;
    std::string disk;
    uint32_t archiveOffset = 0;
    Fixture()
    {
        char buffer[512];
        if (!platMakeTempDir(buffer, sizeof(buffer))) abort();
        dir = buffer;
        archive = dir + "/demo.dat";
        disk = dir + "/big.bin";
        std::string bytes(kSize, '\0');
        // A fixed seed gives the same bytes on every run. The top byte is taken because the low
        // bits of such a generator repeat after short cycles; the first step gives s = 1015568748
        // and the byte 60.
        uint32_t s = 1;
        for (size_t i = 0; i < kSize; i++) {
            s = s * 1664525u + 1013904223u;
            bytes[i] = (char)(s >> 24);
        }
        if (!writeArchive(archive, "archived.bin", bytes) || !writeFile(disk, bytes)) abort();
        archiveOffset = 16 + 280;
        // The trailing slash matters if the base is simply put before a name such as "big.bin".
        // The archive must be fully written before it is mounted below.
        dataSetBasePath((dir + "/").c_str());
        if (!dataArchiveMount(archive.c_str())) abort();
    }
    ~Fixture() { platRemoveTree(dir.c_str()); }
};

Fixture& fixture()
{
    // Built on the first call and shared by both benchmarks, which call this before their timed
    // loop; its destructor removes the folder at exit.
    static Fixture f;
    return f;
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// A plain fread of size bytes at offset into a fresh block, as dataLoadFile does without the layer.
void plainRead(const std::string& path, long offset, size_t size)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) abort();
    char* data = (char*)malloc(size + 4);
    fseek(f, offset, SEEK_SET);
    if (fread(data, 1, size, f) != size) abort();
    benchmark::DoNotOptimize(data);
    free(data);
    fclose(f);
}

// name is what the layer is asked for; path and offset must lead to the same kSize bytes, or the
// ratio compares different work.
void loadAgainstFread(benchmark::State& state, const char* name, const std::string& path, long offset)
{
    double layer = 0, plain = 0;
    bool layerFirst = false;
    for (auto _ : state) {
        // Alternating the order keeps either side from always finding the other's pages warm.
        double plainTime = 0, layerTime = 0;
        for (int side = 0; side < 2; side++) {
            auto t0 = std::chrono::steady_clock::now();
            // With layerFirst false, side 0 is the plain read and side 1 the layer; the next
            // iteration flips the flag and side 0 becomes the layer.
            if ((side == 0) == layerFirst) {
                uint8_t* data = dataLoadFile(name);
                if (!data) abort();
                benchmark::DoNotOptimize(data);
                free(data);
                layerTime = seconds(t0, std::chrono::steady_clock::now());
            } else {
                plainRead(path, offset, kSize);
                plainTime = seconds(t0, std::chrono::steady_clock::now());
            }
        }
        layerFirst = !layerFirst;
        plain += plainTime;
        layer += layerTime;
        // Only the layer's time is reported as the iteration; the plain read shows up in the
        // counters alone.
        state.SetIterationTime(layerTime);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kSize);
    // A ratio of sums over the run: 30 ms against 20 ms gives 1.5, the layer taking half as long
    // again.
    state.counters["vs_fread"] = layer / plain;
    state.counters["fread_ms"] = plain * 1000.0 / (double)state.iterations();
}

void BM_LoadFromArchive(benchmark::State& state)
{
    Fixture& f = fixture();
    loadAgainstFread(state, "archived.bin", f.archive, (long)f.archiveOffset);
}

void BM_LoadFromDisk(benchmark::State& state)
{
    Fixture& f = fixture();
    loadAgainstFread(state, "big.bin", f.disk, 0);
}

}  // namespace

BENCHMARK(BM_LoadFromArchive)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadFromDisk)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
