// fuzz_ui_state.cpp - libFuzzer target for the "ui_state.ini" reader and writer.
// Any input must load without memory errors, and a saved file must read back and save to the same bytes.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/ui_state.h"
#include "core/data.h"
#include "core/log.h"
#include "platform/plat_sys.h"

namespace {

void quietSink(const char*, size_t, void*) {}

std::string g_dir;

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    logSetSink(quietSink, nullptr);
    logSetSinkOnly(1);
    // One directory per process: parallel runs of the same target must not share their files.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("fuzz_ui_state_" + std::to_string(platCurrentThreadId()));
    std::filesystem::create_directories(dir);
    g_dir = dir.string() + "/";
    dataSetBasePath(g_dir.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream out(g_dir + UI_STATE_FILE, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), (std::streamsize)size);
    }
    ui_state_read();
    ui_state_has_cvar("fx_idx");
    ui_state_get_cvar("fx_idx");
    ui_state_save();
    std::string first = readAll(g_dir + UI_STATE_FILE);
    ui_state_read();
    ui_state_save();
    if (readAll(g_dir + UI_STATE_FILE) != first) abort();
    return 0;
}
