// bench_image.cpp - loading a 2048 x 2048 RGBA PNG through the data layer's stream (imgLoadType)
// against libpng reading the same file through stdio; prints the ratio of the two at the end.
#include <benchmark/benchmark.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/log.h"
#include "core/random.h"
#include "engine/image.h"

namespace fs = std::filesystem;

// Writes one PNG into a fresh temporary directory, decodes it repeatedly along two paths and
// compares the times. main has to create s_dir, write the file and point the data layer at the
// directory before the benchmarks run, because the stream case opens the bare name bench.png while
// the stdio case builds its path from s_dir. RatioReporter keeps the times by benchmark name, and
// main reads them back after the run.
static const int kSide = 2048;
static fs::path s_dir;

static void quiet(const char*, size_t, void*) {}

// A gradient with noise: compresses like a photo-ish texture rather than a flat fill.
static bool writeFixture(const fs::path& path)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row((size_t)kSide * 4);
    // The fixed seed gives the same pixels, and so the same decoding work, on each run.
    crtSrand(7);
    for (int y = 0; y < kSide; y++) {
        for (int x = 0; x < kSide; x++) {
            uint8_t* p = &row[(size_t)x * 4];
            // The cast wraps at 256: at x = 2047 the gradient gives 255, and noise of 5 makes 260,
            // stored as 4. Blue has no noise and peaks at 4094 / 16 = 255, so it does not wrap.
            p[0] = (uint8_t)(x / 8 + (crtRand() & 7));
            p[1] = (uint8_t)(y / 8 + (crtRand() & 7));
            p[2] = (uint8_t)((x + y) / 16);
            p[3] = 255;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(file);
    return true;
}

static void BM_ImageLoadThroughStream(benchmark::State& state)
{
    for (auto _ : state) {
        Image* image = imgLoadType("bench.png", IMG_RGBA8);
        if (!image) {
            state.SkipWithError("imgLoadType failed");
            break;
        }
        benchmark::DoNotOptimize(image->pixels);
        imgFree(image);
    }
    // Counts decoded pixels, not file bytes: 2048 * 2048 * 4 = 16777216 per iteration. The cast
    // comes first so that the product is formed in 64 bits.
    state.SetBytesProcessed((int64_t)state.iterations() * kSide * kSide * 4);
}
BENCHMARK(BM_ImageLoadThroughStream)->Unit(benchmark::kMillisecond);

// The same decode (rows, alpha filler) with libpng's own stdio input.
static void BM_LibpngStdio(benchmark::State& state)
{
    std::string path = (s_dir / "bench.png").string();
    for (auto _ : state) {
        FILE* file = fopen(path.c_str(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        uint8_t* pixels = (uint8_t*)malloc((size_t)kSide * kSide * 4);
        if (setjmp(png_jmpbuf(png))) {
            state.SkipWithError("libpng failed");
            break;
        }
        png_init_io(png, file);
        png_read_info(png, info);
        // The fixture is already RGBA, so this adds no channel; a row stays 2048 * 4 = 8192 bytes,
        // which the pointer step below relies on.
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        png_read_update_info(png, info);
        for (int y = 0; y < kSide; y++) png_read_row(png, pixels + (size_t)y * kSide * 4, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        benchmark::DoNotOptimize(pixels);
        free(pixels);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kSide * kSide * 4);
}
BENCHMARK(BM_LibpngStdio)->Unit(benchmark::kMillisecond);

// Console output as usual, plus the stream/stdio time ratio once both have run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // The time is per iteration in the benchmark's own unit; both cases use milliseconds, so
        // their quotient has no unit. A repeated name overwrites the earlier value.
        for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
};

int main(int argc, char** argv)
{
    s_dir = fs::temp_directory_path() /
            ("bench_image_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(s_dir);
    if (!writeFixture(s_dir / "bench.png")) return 1;
    logSetSink(quiet, nullptr);
    logSetSinkOnly(1);
    dataSetBasePath((s_dir.string() + "/").c_str());
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // operator[] gives 0 for a case that a filter left out, and the check below then skips the
    // ratio instead of dividing by zero.
    double stream = reporter.times["BM_ImageLoadThroughStream"], stdio = reporter.times["BM_LibpngStdio"];
    if (stream > 0 && stdio > 0)
        fprintf(stdout, "ratio stream/stdio: %.3f (file %llu bytes)\n", stream / stdio,
                (unsigned long long)fs::file_size(s_dir / "bench.png"));
    benchmark::Shutdown();
    fs::remove_all(s_dir);
    return 0;
}
