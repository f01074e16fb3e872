// fuzz_segments.cpp - libFuzzer target for the "demo.segments" reader and the layer parameter parsers.
// Any input must load without memory errors, and a saved timeline must read back and save to the same bytes.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/data.h"
#include "core/log.h"
#include "post/fx_params.h"
#include "post/fx_segments.h"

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

// Hands the same text to each parameter type, whichever type it was written for, so every parser
// also meets foreign keys and garbage. A clone must then print exactly what its source printed.
void fuzzParams(const std::string& text)
{
    std::unique_ptr<FxLayerParams> blocks[] = {
        std::unique_ptr<FxLayerParams>(new FxLayerGlowParams()),
        std::unique_ptr<FxLayerParams>(new FxLayerAberrationParams()),
        std::unique_ptr<FxLayerParams>(new FxLayerRenderSetupParams()),
        std::unique_ptr<FxLayerParams>(new FxLayerTonemapParams()),
        std::unique_ptr<FxLayerParams>(new FxLayerDOFParams()),
        std::unique_ptr<FxLayerParams>(new FxLayerDummyParams()),
    };
    fx_params_count_bad(text);
    for (auto& b : blocks) {
        b->fromString(text);
        std::string written = b->toString();
        std::unique_ptr<FxLayerParams> copy(b->clone());
        if (copy->toString() != written) abort();
    }
}

// True when no slot's text reached the 255-character cut (a cut text legitimately reads back differently).
bool noTextCut()
{
    // Disabled slots are checked too, and empty ones are skipped. A text of 254 characters passes,
    // while 255 counts as cut because a full-length text can't be told from a shortened one.
    for (const FxSegment& seg : fx_segments)
        for (FxLayerParams* p : seg.params)
            if (p && p->toString().size() >= 255) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    logSetSink(quietSink, nullptr);
    logSetSinkOnly(1);
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "fuzz_segments";
    std::filesystem::create_directories(dir);
    // File names are appended directly, so the directory must end in a slash.
    g_dir = dir.string() + "/";
    dataSetBasePath(g_dir.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    fuzzParams(text);

    {
        // The inner scope closes the stream, so the bytes are on disk before the loader opens the
        // file.
        std::ofstream out(g_dir + "demo.segments", std::ios::binary | std::ios::trunc);
        out.write(text.data(), (std::streamsize)text.size());
    }
    fx_segments_setup();
    fx_segments_load("demo.segments");
    // The index runs from 0 to 39, so it also goes past the last segment, 31: a 75-byte input asks
    // for 35.
    fx_segment_get_layers((uint32_t)(size % 40));

    fx_segments_dirty = 1;
    fx_segments_save("first.segments");
    // Has to be taken here, while the segments still hold what the first save wrote; the setup and
    // reload below replace them.
    bool comparable = noTextCut();
    fx_segments_setup();
    fx_segments_load("first.segments");
    fx_segments_dirty = 1;
    fx_segments_save("second.segments");
    // The raw input is not compared, since arbitrary bytes need not look like the writer's output.
    if (comparable && readAll(g_dir + "first.segments") != readAll(g_dir + "second.segments")) abort();
    return 0;
}
