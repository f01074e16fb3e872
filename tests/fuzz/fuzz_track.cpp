// fuzz_track.cpp - libFuzzer target for the ".track" reader and the key evaluation.
// Any input must load without memory errors into ascending keys whose values stay finite at every row.
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/data.h"
#include "core/log.h"
#include "platform/plat_sys.h"
#include "tweak/sync.h"

namespace {

void quietSink(const char*, size_t, void*) {}

std::string g_dir;
SyncDevice* g_device;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    logSetSink(quietSink, nullptr);
    logSetSinkOnly(1);
    // One directory per process: parallel runs of the same target must not share their files.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("fuzz_track_" + std::to_string(platCurrentThreadId()));
    std::filesystem::create_directories(dir);
    g_dir = dir.string() + "/";
    dataSetBasePath(g_dir.c_str());
    g_device = syncCreateDevice("sync");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream out(g_dir + "sync_t.track", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), (std::streamsize)size);
    }
    SyncTrack track = {(char*)"t", nullptr, 0};
    int n = syncLoadTrack(g_device, &track, "sync_t.track");
    if (n != track.keyCount || (n > 0 && (size_t)n * 9 + 4 > size)) abort();
    for (int i = 1; i < track.keyCount; i++)
        if (track.keys[i].row <= track.keys[i - 1].row) abort();
    if (track.keyCount > 0) {
        double first = track.keys[0].row, last = track.keys[track.keyCount - 1].row;
        double rows[] = {first - 1.0, first, first + 0.5, (first + last) / 2.0, last - 0.25, last, last + 3.0};
        for (double r : rows)
            if (!isfinite(syncTrackValue(&track, r))) abort();
        for (int i = 0; i + 1 < track.keyCount && i < 64; i++) {
            double mid = track.keys[i].row + 0.5 * ((double)track.keys[i + 1].row - track.keys[i].row);
            if (!isfinite(syncTrackValue(&track, mid))) abort();
        }
    }
    syncTrackClearKeys(&track);
    return 0;
}
