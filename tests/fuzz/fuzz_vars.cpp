// fuzz_vars.cpp - libFuzzer target for the vars-file reader and writer.
// Any input must load without memory errors, and from the second save on a vars file must be a fixed point.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/data.h"
#include "core/log.h"
#include "platform/plat_sys.h"
#include "tweak/cvar.h"
#include "tweak/vars.h"

namespace {

void quietSink(const char*, size_t, void*) {}

std::string g_dir;
Cvar g_code[4];

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

// The variables code would have registered, then every listed file read.
void loadRound()
{
    CvarRegistryReset();
    memset(g_code, 0, sizeof(g_code));
    const float rgba[4] = {1, 0.5f, 0, 1};
    CvarRegisterFloat(&g_code[0], "fx_idx", 0.0f, 0.0f, 31.0f);
    CvarRegisterColor(&g_code[1], "post_tint", rgba);
    CvarRegisterFloat(&g_code[2], ":controller_a_sensitivity", 1.0f, 0.0f, 1.0f);
    g_code[3].name = (char*)"fx_text";
    g_code[3].type = CVAR_CUSTOM;
    g_code[3].valueText = (char*)"";
    CvarRegister(&g_code[3]);
    CvarLoad();
}

bool linesFit(const std::string& text)
{
    size_t start = 0;
    for (size_t p; (p = text.find('\n', start)) != std::string::npos; start = p + 1)
        if (p - start >= VARS_LINE_SIZE - 1) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    logSetSink(quietSink, nullptr);
    logSetSinkOnly(1);
    // One directory per process: parallel runs of the same target must not share their files.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("fuzz_vars_" + std::to_string(platCurrentThreadId()));
    std::filesystem::create_directories(dir);
    g_dir = dir.string() + "/";
    dataSetBasePath(g_dir.c_str());
    CvarAddVarsFile("default.vars");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    writeAll(g_dir + "default.vars", std::string(reinterpret_cast<const char*>(data), size));
    loadRound();
    for (Cvar* c = CvarFirst(); c; c = c->next)
        if (c->type == CVAR_FLOAT && !(c->value == c->value)) abort();  // no NaN from a file
    CvarSave();
    std::string first = readAll(g_dir + "default.vars");
    loadRound();
    CvarSave();
    std::string second = readAll(g_dir + "default.vars");
    loadRound();
    CvarSave();
    std::string third = readAll(g_dir + "default.vars");
    // A written line longer than a read line (a huge value after a long name) is the one allowed change.
    if (linesFit(first) && linesFit(second) && second != third) abort();
    CvarRegistryReset();
    return 0;
}
