// bench_mesh.cpp - reading a 100 000-vertex ".lobj" (texture coordinates, colours, four surfaces, 129 276
// triangles over the first 65 200 vertices that 16-bit indices reach): from memory, and through the data layer
// from disk; plus building and reading the largest procedural tube. No GL: the upload is not timed.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "core/data.h"
#include "core/log.h"
#include "core/noise.h"
#include "engine/geometry.h"
#include "platform/plat_fs.h"
#include "scene/entity.h"
#include "scene/load_lobj.h"
#include "tools/lobj/lobj_writer.h"

namespace {

// Builds a grid mesh as file bytes in memory, saves a copy to a temporary directory and times
// entParseLobj on the memory copy, on the file and on a generated tube. The shared Fixture is
// built on the first fixture() call, outside the timed loops, and its destructor removes the
// directory at exit. Each parsed object goes straight to freeObject, so releasing it is part of
// the measured time.
const int kColumns = 400, kRows = 250, kMeshedRows = 163;  // 100 000 vertices

void quietSink(const char*, size_t, void*) {}

std::string gridLobj()
{
    LobjMesh m;
    for (int r = 0; r < kRows; r++)
        for (int c = 0; c < kColumns; c++) {
            m.positions.insert(m.positions.end(),
                               {(float)c * 0.1f, (float)((c * 7 + r * 3) % 11) * 0.01f, (float)r * 0.1f});
            m.tcoords.insert(m.tcoords.end(), {(float)c / kColumns, (float)r / kRows});
            // The byte casts wrap at 256, so column 300 stores red 44.
            m.colors.insert(m.colors.end(), {(uint8_t)c, (uint8_t)r, (uint8_t)(c + r), 255});
        }
    // Stopping after 163 rows keeps the indices within 16 bits: the highest is 162 * 400 + 399 =
    // 65199, while one more row would reach 65599 and wrap.
    for (int r = 0; r + 1 < kMeshedRows; r++)
        for (int c = 0; c + 1 < kColumns; c++) {
            // s cycles through the four surfaces along a row. At r = 0, c = 0 the cell becomes (0,
            // 400, 401) and (0, 401, 1), both on surface 0 and wound the same way around their
            // shared diagonal.
            uint16_t a = (uint16_t)(r * kColumns + c), b = (uint16_t)(a + kColumns), s = (uint16_t)((r + c) & 3);
            m.faces.insert(m.faces.end(), {a, b, (uint16_t)(b + 1), s, a, (uint16_t)(b + 1), (uint16_t)(a + 1), s});
        }
    m.surfaces.resize(4);
    std::string bytes = lobjWrite(m);
    if (bytes.empty()) abort();
    return bytes;
}

struct Fixture {
    std::string bytes, dir;
    Fixture()
    {
        logSetSink(quietSink, nullptr);
        logSetSinkOnly(1);
        noiseInstallStores();
        bytes = gridLobj();
        char buffer[512];
        if (!platMakeTempDir(buffer, sizeof(buffer))) abort();
        dir = buffer;
        FILE* f = fopen((dir + "/grid.lobj").c_str(), "wb");
        if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) abort();
        dataSetBasePath((dir + "/").c_str());
    }
    ~Fixture() { platRemoveTree(dir.c_str()); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void freeObject(Object* o)
{
    // A failed parse ends the program here, so it cannot be timed as a fast one.
    if (!o) abort();
    free(o->name);
    geomFree(o->geometry);
    delete o;
}

void BM_LobjParse100kFromMemory(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) freeObject(entParseLobj((const uint8_t*)f.bytes.data(), (uint32_t)f.bytes.size()));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)f.bytes.size());
    state.SetItemsProcessed((int64_t)state.iterations() * kColumns * kRows);
}
BENCHMARK(BM_LobjParse100kFromMemory)->Unit(benchmark::kMillisecond);

void BM_LobjLoad100kFromDisk(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        uint8_t* data = dataLoadFile("grid.lobj");
        if (!data) abort();
        // The size comes from a second call to the data layer, which is timed too; the buffer is
        // released only after the object parsed from it.
        freeObject(entParseLobj(data, dataFileSize("grid.lobj")));
        free(data);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)f.bytes.size());
    state.SetItemsProcessed((int64_t)state.iterations() * kColumns * kRows);
}
BENCHMARK(BM_LobjLoad100kFromDisk)->Unit(benchmark::kMillisecond);

void BM_TubeBuildAndParse65k(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        uint32_t size = 0;
        // The builder reports the byte count through size, which the parser then takes as the
        // length of its input.
        uint8_t* tube = geomCreateTubeLobj(-10, 10, 1, 255, 255, &size);
        if (!tube) abort();
        freeObject(entParseLobj(tube, size));
        free(tube);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * 65536);
}
BENCHMARK(BM_TubeBuildAndParse65k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
