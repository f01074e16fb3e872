// fuzz_pvr.cpp - feeds arbitrary bytes to the PVR version 3 reader (the parse behind imgLoadPVR).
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
    imgFree(imgParsePVR(data, size, "fuzz.pvr"));
    return 0;
}
