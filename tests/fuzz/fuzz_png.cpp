// fuzz_png.cpp - feeds arbitrary bytes to the PNG reader (the same decode path as imgLoadType).
// The last byte picks the destination type so that every row converter is exercised.
#include <stddef.h>
#include <stdint.h>

#include "core/log.h"
#include "engine/image.h"

static void fuzzQuiet(const char*, size_t, void*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        logSetSink(fuzzQuiet, nullptr);
        logSetSinkOnly(1);
        return true;
    }();
    (void)quiet;
    static const uint32_t types[4] = {IMG_RGBA8, IMG_RGB8, IMG_R8, IMG_RG8};
    uint32_t type = types[size ? data[size - 1] & 3 : 0];
    imgFree(imgDecodePNG(data, size, type, "fuzz.png"));
    return 0;
}
