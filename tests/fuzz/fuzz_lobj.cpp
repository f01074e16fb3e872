// fuzz_lobj.cpp - libFuzzer target for the ".lobj" reader (without the upload): any input is refused or read
// within its bytes into a mesh whose triangles name existing vertices and whose surfaces stay within 64.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "core/log.h"
#include "engine/geometry.h"
#include "scene/entity.h"
#include "scene/load_lobj.h"

namespace {

void quietSink(const char*, size_t, void*) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    logSetSink(quietSink, nullptr);
    logSetSinkOnly(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu) return 0;
    // An exact-size copy, so that a read past the end is a heap overflow the sanitizer reports.
    std::vector<uint8_t> bytes(data, data + size);
    Object* object = entParseLobj(bytes.data(), (uint32_t)bytes.size());
    if (!object) return 0;
    Geometry* g = object->geometry;
    if (!g || g->surfaceCount == 0 || g->surfaceCount > LOBJ_MAX_SURFACES) abort();
    if ((size_t)g->vertexCount * 12 + 20 > size) abort();
    for (uint32_t s = 0; s < g->surfaceCount; s++) {
        const Surface* surface = g->surfaces[s];
        for (uint32_t k = 0; k < 3 * surface->triangleCount; k++)
            if (surface->triangles[k] >= g->vertexCount) abort();
        for (int slot = 0; slot < 2; slot++)
            if (surface->textureName[slot] && strlen(surface->textureName[slot]) > LOBJ_NAME_SIZE + 3) abort();
    }
    free(object->name);
    geomFree(g);
    delete object;
    return 0;
}
