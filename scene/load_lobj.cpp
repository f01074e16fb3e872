// load_lobj.cpp - reads ".lobj" images into objects (every count is checked against the bytes before anything
// is read) and writes the procedural tube in the same layout. Geometry from engine/, bytes from core/data.
#include "scene/load_lobj.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "core/bytes.h"
#include "core/data.h"
#include "core/log.h"
#include "core/noise.h"
#include "engine/geometry.h"
#include "engine/geometry_build.h"
#include "scene/entity.h"

// Turns the big-endian bytes of a .lobj image into an Object with a mesh, and builds a tube as
// such an image in memory. entLoadFile fetches the bytes for entLoad, which has entParseLobj build
// the object and then uploads it. Parsing starts with lobjMeasure, which works out where each
// block lies and refuses counts that overrun the size; the later loops index the buffer relying on
// that, so it has to come first. Normals and bounds are computed last, from the finished mesh.
static float lobjF32(const uint8_t* p)
{
    uint32_t bits = readBE32(p);
    float value;
    // Copies the bit pattern, since a plain conversion would change the number: bytes 3F 80 00 00
    // give 0x3F800000, which is 1.0.
    memcpy(&value, &bits, 4);
    return value;
}

// Takes an explicit length, so the text may be a slice without its own NUL; one is added. The
// result comes from malloc and is released with free; null when out of memory.
static char* lobjStrdup(const char* text, size_t length)
{
    char* copy = (char*)malloc(length + 1);
    if (copy) {
        memcpy(copy, text, length);
        copy[length] = 0;
    }
    return copy;
}

// The name of a surface texture as the scene code loads it: the text before its last '.' with ".png"
// appended, a name without '.' as it is. Null for an empty name or one without its NUL in the field.
static char* lobjTextureName(const uint8_t* field, int surface, int slot)
{
    const char* text = (const char*)field;
    size_t length = strnlen(text, LOBJ_NAME_SIZE);
    if (length == LOBJ_NAME_SIZE) {
        LOG_E("entLoad", 118, "Texture name %d of surface %d has no terminating zero, ignored", slot + 1, surface);
        return nullptr;
    }
    if (length == 0) return nullptr;
    const char* dot = (const char*)memrchr(text, '.', length);
    if (!dot) return lobjStrdup(text, length);
    size_t stem = (size_t)(dot - text);
    // Five extra bytes hold .png and its NUL: for wall.tga the stem is 4, the buffer 9 bytes and
    // the result wall.png.
    char* name = (char*)malloc(stem + 5);
    if (name) {
        memcpy(name, text, stem);
        memcpy(name + stem, ".png", 5);
    }
    return name;
}

// Where the blocks of an image lie; offsets are checked against the size before they are used.
struct LobjLayout {
    uint32_t flags, vertexCount, faceCount, surfaceCount, recordSize;
    // These are 64-bit because a 32-bit count times its element size can exceed 32 bits and would
    // wrap past the size checks.
    uint64_t positions, faces, records, tcoords, colors, end;
};

// Fills the layout of an image of size bytes; 0 with a log line when a count does not fit the bytes.
static int lobjMeasure(const uint8_t* b, uint32_t size, LobjLayout* l)
{
    if (size < 12) {
        LOG_E("entLoad", 40, "Object data of %u bytes is too short for a header", size);
        return 0;
    }
    l->flags = readBE16(b + 6) & 0xFF;
    l->vertexCount = readBE32(b + 8);
    l->positions = 12;
    // The extra 4 bytes are the face count stored right behind the positions, so the check below
    // also covers reading it. With 3 vertices, 1 face and 1 short record, faces is 12 + 36 + 4 =
    // 52, records 52 + 8 + 4 = 64 and tcoords 64 + 136 = 200.
    l->faces = l->positions + 12ull * l->vertexCount + 4;
    if (l->faces > size) {
        LOG_E("entLoad", 48, "Object data of %u bytes cannot hold %u vertices", size, l->vertexCount);
        return 0;
    }
    l->faceCount = readBE32(b + l->faces - 4);
    l->records = l->faces + 8ull * l->faceCount + 4;
    if (l->records > size) {
        LOG_E("entLoad", 55, "Object data of %u bytes cannot hold %u faces", size, l->faceCount);
        return 0;
    }
    l->surfaceCount = readBE32(b + l->records - 4);
    l->recordSize = (l->flags & LOBJ_LONG_RECORDS) ? LOBJ_LONG_RECORD_SIZE : LOBJ_RECORD_SIZE;
    l->tcoords = l->records + (uint64_t)l->recordSize * l->surfaceCount;
    l->colors = l->tcoords + ((l->flags & LOBJ_TCOORDS) ? 8ull * l->vertexCount : 0);
    l->end = l->colors + ((l->flags & LOBJ_COLORS) ? 4ull * l->vertexCount : 0);
    if (l->tcoords > size) {
        LOG_E("entLoad", 64, "Object data of %u bytes cannot hold %u surface records", size, l->surfaceCount);
        return 0;
    }
    if (l->end > size) {
        LOG_E("entLoad", 68, "Object data of %u bytes ends inside its vertex texture coordinates or colours", size);
        return 0;
    }
    return 1;
}

Object* entParseLobj(const uint8_t* b, uint32_t size)
{
    LobjLayout l;
    // A null buffer counts as empty, so lobjMeasure refuses it before reading a byte.
    if (!b) size = 0;
    if (!lobjMeasure(b, size, &l)) return nullptr;
    uint32_t mask = GEOM_COORDS | GEOM_TCOORDS0 | GEOM_NORMAL;
    if (l.flags & LOBJ_COLORS) mask |= GEOM_ATTR_F32;
    // Surface records past the limit are not read; their faces go to the base surface like any bad index.
    uint32_t surfaces = l.surfaceCount;
    if (surfaces > LOBJ_MAX_SURFACES) {
        LOG_E("entLoad", 80, "Object has %u surfaces, keeping the first %d", surfaces, LOBJ_MAX_SURFACES);
        surfaces = LOBJ_MAX_SURFACES;
    }
    // At least one surface is requested even when the file lists none, so that faces moved to
    // surface 0 have somewhere to go.
    Object* object = entCreateObject(l.vertexCount, surfaces ? surfaces : 1, mask);
    if (!object) return nullptr;
    Geometry* g = object->geometry;
    LOG_I("entLoad", 86, "Object: %d verts %d faces surfaces:%d", (int)l.vertexCount, (int)l.faceCount,
          (int)l.surfaceCount);

    for (uint32_t i = 0; i < l.vertexCount; i++) {
        const uint8_t* p = b + l.positions + 12ull * i;
        float* c = geomCoord(g, i);
        float* t = geomTcoord0(g, i);
        // x and y double as texture coordinates; they remain only when the file has no such block,
        // which otherwise overwrites them further down.
        c[0] = t[0] = lobjF32(p);
        c[1] = t[1] = lobjF32(p + 4);
        c[2] = lobjF32(p + 8);
    }

    // Two passes over the faces with the same rules: count per surface, then fill in file order.
    std::vector<uint32_t> counts(g->surfaceCount, 0);
    uint32_t dropped = 0;
    for (int pass = 0; pass < 2; pass++) {
        std::vector<uint32_t> filled(g->surfaceCount, 0);
        for (uint32_t f = 0; f < l.faceCount; f++) {
            const uint8_t* p = b + l.faces + 8ull * f;
            uint32_t index[3] = {readBE16(p), readBE16(p + 2), readBE16(p + 4)};
            if (index[0] >= l.vertexCount || index[1] >= l.vertexCount || index[2] >= l.vertexCount) {
                dropped += pass == 0;
                continue;
            }
            // Tested against the file's count, so that with no surfaces every face is reported.
            uint32_t s = readBE16(p + 6);
            if (s >= surfaces) {
                LOG_E("entLoad", 101, "Surface index %d > %d. Moving to base surf", (int)s, (int)surfaces);
                s = 0;
            }
            if (pass == 0) {
                counts[s]++;
                continue;
            }
            Surface* surface = g->surfaces[s];
            if (filled[s] >= surface->triangleCount) continue;  // the surface could not grow to its count
            memcpy(surface->triangles + 3ull * filled[s]++, index, 12);
        }
        // Sizes each surface once between the passes, so the second pass writes into arrays that
        // already have their room.
        if (pass == 0)
            for (uint32_t s = 0; s < g->surfaceCount; s++) srfSetTriangleCount(g->surfaces[s], counts[s]);
    }
    if (dropped)
        LOG_E("entLoad", 112, "Dropped %u faces with a vertex index at or above the vertex count %u", dropped,
              l.vertexCount);

    // The two names sit at the end of a record, so the leading bytes are skipped: 136 - 128 = 8,
    // or 144 - 128 = 16 for long records.
    uint32_t spare = l.recordSize - 2 * LOBJ_NAME_SIZE;
    for (uint32_t s = 0; s < surfaces; s++) {
        const uint8_t* record = b + l.records + (uint64_t)l.recordSize * s + spare;
        for (int slot = 0; slot < 2; slot++) {
            char* name = lobjTextureName(record + slot * LOBJ_NAME_SIZE, (int)s, slot);
            if (!name) continue;
            // The surface owns its name, so the previous one is released. An empty or refused
            // field was skipped above and leaves the old name in place.
            free(g->surfaces[s]->textureName[slot]);
            g->surfaces[s]->textureName[slot] = name;
            LOG_I("entLoad", 124, "Texture for surface %d -> %s", (int)s, name);
        }
    }

    if (l.flags & LOBJ_TCOORDS)
        for (uint32_t i = 0; i < l.vertexCount; i++) {
            const uint8_t* p = b + l.tcoords + 8ull * i;
            float* t = geomTcoord0(g, i);
            t[0] = lobjF32(p);
            t[1] = lobjF32(p + 4);
        }
    if (l.flags & LOBJ_COLORS)
        for (uint32_t i = 0; i < l.vertexCount; i++) {
            const uint8_t* p = b + l.colors + 4ull * i;
            // 765 is 3 x 255, so the average of the three channels lands between 0 and 1: 153,
            // 153, 153 gives 459 / 765 = 0.6. The fourth byte is ignored.
            float grey = (float)(p[0] + p[1] + p[2]) / 765.0f;
            memcpy(geomAttribute(g, 0, i), &grey, 4);
        }

    LOG_I("entLoad", 142, "Loaded, calculating normals, updating geometry buffers...");
    geomCalculateNormals(g);
    entUpdateBounds(object);
    return object;
}

Object* entLoad(const uint8_t* buffer, uint32_t size)
{
    Object* object = entParseLobj(buffer, size);
    if (!object) return nullptr;
    geomUpdateVBO(object->geometry, 0, object->geometry->vertexCount);
    LOG_I("entLoad", 150, "Done");
    return object;
}

Object* entLoadFile(const char* path)
{
    uint8_t* buffer = dataLoadFile(path);
    if (!buffer) {
        LOG_E("entLoadFile", 160, "Object file %s not found", path);
        return nullptr;
    }
    LOG_I("entLoadFile", 163, "Object %s found. Loading...", path);
    Object* object = entLoad(buffer, dataFileSize(path));
    // Numbers and names were copied out while parsing, so the object keeps no pointer into the
    // buffer.
    free(buffer);
    if (object) {
        const char* slash = strrchr(path, '/');
        const char* name = slash ? slash + 1 : path;
        object->name = lobjStrdup(name, strlen(name));
    }
    return object;
}

uint8_t* geomCreateTubeLobj(float y0, float y1, float r, int segments, int rings, uint32_t* size)
{
    if (size) *size = 0;
    // The product is taken in 64 bits so that large arguments cannot wrap. 255 segments and 255
    // rings give 65536 vertices, whose highest index, 65535, still fits.
    if (segments < 0 || rings < 0 || (uint64_t)(segments + 1ull) * (rings + 1ull) > 65536) {
        LOG_E("geomCreateTubeLobj", 180, "A tube of %d segments and %d rings does not fit 16-bit indices", segments,
              rings);
        return nullptr;
    }
    const uint32_t s = (uint32_t)segments, n = (uint32_t)rings;
    const uint32_t vertexCount = (s + 1) * (n + 1), faceCount = 2 * s * n;
    // Each vertex takes 32 bytes (position, normal, texture coordinate) and each quad 16 for its
    // two faces; of the remaining 160, the header, two count words and the record use 156. With 8
    // segments and 1 ring there are 18 vertices: 576 + 128 + 160 = 864 bytes.
    const uint32_t bytes = (4 * vertexCount + 2 * s * n + 20) * 8;
    // Zeroed: the spare header bytes, the record's spare bytes and its two (empty) names are never written.
    uint8_t* b = (uint8_t*)calloc(bytes, 1);
    if (!b) {
        LOG_E("geomCreateTubeLobj", 190, "Out of memory for a tube of %u bytes", bytes);
        return nullptr;
    }
    g_store32((uint32_t*)(b + 4), 5);  // flags word 5: normals and texture coordinates follow
    g_store32((uint32_t*)(b + 8), vertexCount);
    uint8_t* positions = b + 12;
    uint8_t* faces = positions + 12 * vertexCount + 4;
    uint8_t* records = faces + 8 * faceCount + 4;
    uint8_t* normals = records + LOBJ_RECORD_SIZE;
    uint8_t* tcoords = normals + 12 * vertexCount;
    for (uint32_t i = 0; i <= n; i++)
        for (uint32_t j = 0; j <= s; j++) {
            uint32_t v = i * (s + 1) + j;
            // Column s lands where column 0 does after a full turn, but is a separate vertex so
            // that its texture coordinate can be 256 instead of 0.
            float theta = (float)(2.0 * M_PI * j / s);
            float sine = sinf(theta), cosine = cosf(theta);
            uint32_t* p = (uint32_t*)(positions + 12 * v);
            g_storeFloat(p, r * sine);
            g_storeFloat((uint32_t*)((uint8_t*)p + 4), y0 + (y1 - y0) * (float)i / (float)(n + 1));
            g_storeFloat((uint32_t*)((uint8_t*)p + 8), r * cosine);
            uint8_t* normal = normals + 12 * v;
            g_storeFloat((uint32_t*)normal, sine);
            g_storeFloat((uint32_t*)(normal + 4), 0.0f);
            g_storeFloat((uint32_t*)(normal + 8), cosine);
            uint8_t* t = tcoords + 8 * v;
            g_storeFloat((uint32_t*)t, 256.0f * (float)j / (float)s);
            g_storeFloat((uint32_t*)(t + 4), 256.0f * (float)i / (float)(n + 1));
        }
    g_store32((uint32_t*)(faces - 4), faceCount);
    uint8_t* face = faces;
    for (uint32_t i = 0; i < n; i++)
        for (uint32_t j = 0; j < s; j++) {
            uint16_t a = (uint16_t)(i * (s + 1) + j), c = (uint16_t)((i + 1) * (s + 1) + j);
            // Two face records, each of three indices and surface 0, share the edge from a + 1 to
            // c. With 8 segments the first quad has a = 0 and c = 9, giving triangles 0, 1, 9 and
            // 9, 1, 10.
            const uint16_t quad[8] = {a, (uint16_t)(a + 1), c, 0, c, (uint16_t)(a + 1), (uint16_t)(c + 1), 0};
            for (int k = 0; k < 8; k++) g_store16((uint16_t*)(face + 2 * k), quad[k]);
            face += 16;
        }
    g_store32((uint32_t*)(records - 4), 1);
    if (size) *size = bytes;
    return b;
}
