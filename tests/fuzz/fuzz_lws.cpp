// fuzz_lws.cpp - feeds arbitrary text to the LightWave scene reader: the line tree, the keyword pass and the
// motions built from the items, each motion then evaluated at a few times. Seeds: tests/fuzz/corpus/fuzz_lws.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "scene/load_lws.h"
#include "scene/motion.h"

static void fuzzQuiet(const char*, size_t, void*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        logSetSink(fuzzQuiet, nullptr);
        logSetSinkOnly(1);
        return true;
    }();
    (void)quiet;
    // The data layer ends every file with zero bytes; the reader stops at the first.
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<LwsItem> items;
    if (!lwsReadItems(text.c_str(), "fuzz/scene.lws", &items)) return 0;
    const float times[] = {-2.5f, 0.0f, 0.5f, 3.0f, 1000.0f};
    for (const LwsItem& item : items) {
        Motion* motion = scnCreateMotionV7(item);
        if (!motion) continue;
        for (float t : times) motion->update(t);
        delete motion;
    }
    return 0;
}
