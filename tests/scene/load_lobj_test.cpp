// load_lobj_test.cpp - ".lobj" images from the writer read back (flags, surfaces, texture names, colours),
// the procedural tube's bytes and mesh, and refused or mended input: short files, huge counts, bad indices.
#include "scene/load_lobj.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/noise.h"
#include "engine/geometry.h"
#include "scene/entity.h"
#include "tests/scene/scene_test_util.h"
#include "tests/support/log_capture.h"
#include "tools/lobj/lobj_writer.h"

namespace {

// Parses a copy of exactly the image's bytes, so that the sanitizers see any read past its end.
Object* parse(const std::string& bytes)
{
    // For an empty image data() may be null, so the parser has to accept that together with a size
    // of 0.
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    return entParseLobj(copy.data(), (uint32_t)copy.size());
}

size_t countOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// A unit quad at z = 2 (two triangles, clockwise seen from -z) plus a lone vertex in surface 1.
LobjMesh quadMesh()
{
    LobjMesh m;
    m.positions = {0, 0, 2, 0, 1, 2, 1, 1, 2, 1, 0, 2, 3, 4, 5};
    // Each face is four numbers, three vertex indices and then a surface index, so these twelve
    // make two faces on surface 0 and one on surface 1.
    m.faces = {0, 1, 2, 0, 0, 2, 3, 0, 2, 1, 4, 1};
    m.surfaces = {{{"", ""}}, {{"", ""}}};
    return m;
}

// Reads a big-endian word: the bytes 0, 0, 0, 49 give 49. The cast on the first byte keeps a value
// of 0x80 or more from being shifted into the sign bit of an int.
uint32_t getU32(const uint8_t* p) { return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
float getF32(const uint8_t* p)
{
    uint32_t bits = getU32(p);
    float f;
    // Copying the bits avoids reading an integer through a float pointer, which the aliasing rules
    // forbid.
    memcpy(&f, &bits, 4);
    return f;
}

}  // namespace

TEST(LobjRead, FlagsChooseTheLayoutAndTheirBlocks)
{
    // Only colours change the vertex layout, adding bit 0x4000 and 16 bytes of stride. Texture
    // coordinates and long records leave the mask at 0x0B and the stride at 32, because the reader
    // fills in default coordinates when the file has none.
    struct Case {
        const char* what;
        bool tcoords, colors, longRecords;
        uint32_t mask, stride;
    } cases[] = {
        {"flags 0", false, false, false, 0x0B, 32},     {"flags 0x04", true, false, false, 0x0B, 32},
        {"flags 0x20", false, true, false, 0x400B, 48}, {"flags 0x40", false, false, true, 0x0B, 32},
        {"flags 0x64", true, true, true, 0x400B, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LobjMesh m = quadMesh();
        if (c.tcoords) m.tcoords = {0.5f, 0.25f, 1, 2, 3, 4, 5, 6, 7, 8};
        if (c.colors) m.colors = {255, 255, 255, 0, 0, 0, 0, 255, 30, 60, 90, 7, 1, 2, 3, 4, 0, 0, 255, 0};
        m.longRecords = c.longRecords;
        m.surfaces[1].texture[0] = "wall.tga";
        std::string bytes = lobjWrite(m);
        ASSERT_FALSE(bytes.empty());
        Object* o = parse(bytes);
        ASSERT_NE(o, nullptr);
        Geometry* g = o->geometry;
        EXPECT_EQ(g->arrays, c.mask);
        EXPECT_EQ(g->stride, c.stride);
        ASSERT_EQ(g->vertexCount, 5u);
        EXPECT_EQ(geomCoord(g, 4)[0], 3.0f);
        EXPECT_EQ(geomCoord(g, 4)[1], 4.0f);
        EXPECT_EQ(geomCoord(g, 4)[2], 5.0f);
        // Texture coordinates from the file, else the planar default (x, y).
        EXPECT_EQ(geomTcoord0(g, 0)[0], c.tcoords ? 0.5f : 0.0f);
        EXPECT_EQ(geomTcoord0(g, 0)[1], c.tcoords ? 0.25f : 0.0f);
        EXPECT_EQ(geomTcoord0(g, 4)[0], c.tcoords ? 7.0f : 3.0f);
        EXPECT_EQ(geomTcoord0(g, 4)[1], c.tcoords ? 8.0f : 4.0f);
        // The colour becomes one grey value, the sum of red, green and blue over 3 * 255 = 765.
        // Vertex 2 has 30 + 60 + 90 = 180, hence 180 / 765. The fourth byte plays no part: vertex
        // 0 has 0 there and still gives 1.
        if (c.colors) {
            float grey[5];
            for (int i = 0; i < 5; i++) memcpy(&grey[i], geomAttribute(g, 0, i), 4);
            EXPECT_EQ(grey[0], 1.0f);
            EXPECT_EQ(grey[1], 0.0f);
            EXPECT_FLOAT_EQ(grey[2], 180.0f / 765.0f);
            EXPECT_FLOAT_EQ(grey[3], 6.0f / 765.0f);
            EXPECT_FLOAT_EQ(grey[4], 255.0f / 765.0f);
        }
        // The names sit behind 8 spare bytes, 16 with long records.
        EXPECT_EQ(g->surfaces[0]->textureName[0], nullptr);
        ASSERT_NE(g->surfaces[1]->textureName[0], nullptr);
        // The written name ends in .tga, so finding .png also shows that the extension was
        // replaced on reading.
        EXPECT_STREQ(g->surfaces[1]->textureName[0], "wall.png");
        ASSERT_EQ(g->surfaceCount, 2u);
        ASSERT_EQ(g->surfaces[0]->triangleCount, 2u);
        ASSERT_EQ(g->surfaces[1]->triangleCount, 1u);
        const uint32_t want0[6] = {0, 1, 2, 0, 2, 3};
        for (int k = 0; k < 6; k++) EXPECT_EQ(g->surfaces[0]->triangles[k], want0[k]);
        EXPECT_EQ(g->surfaces[1]->triangles[0], 2u);
        EXPECT_EQ(g->surfaces[1]->triangles[2], 4u);
        EXPECT_EQ(o->bboxMin[0], 0.0f);
        EXPECT_EQ(o->bboxMin[2], 2.0f);
        EXPECT_EQ(o->bboxMax[1], 4.0f);
        EXPECT_EQ(o->bboxMax[2], 5.0f);
        EXPECT_TRUE(g->dirty);
        testFreeEntity(o);
    }
}

TEST(LobjRead, NormalsAreRecomputedFromTheWinding)
{
    // (P2 - P0) x (P1 - P0) for the quad, clockwise seen from -z: +z, away from a viewer on that side.
    Object* o = parse(lobjWrite(quadMesh()));
    ASSERT_NE(o, nullptr);
    for (int i : {0, 3}) {  // vertices of the quad only, not shared with the tilted triangle
        // For face {0, 1, 2} the edges are (1, 1, 0) and (0, 1, 0), whose cross product is (0, 0,
        // 1).
        EXPECT_FLOAT_EQ(geomNormal(o->geometry, i)[2], 1.0f) << i;
        EXPECT_FLOAT_EQ(geomNormal(o->geometry, i)[0], 0.0f) << i;
    }
    testFreeEntity(o);
}

TEST(LobjRead, BadSurfaceIndicesMoveToTheBaseSurface)
{
    // Valid indices run from 0 to the count less one, so an index equal to the count is moved as
    // well. Each bad face logs twice: with no surfaces both faces are bad, giving 4 lines, while
    // the other cases have one bad face and 2 lines.
    struct Case {
        const char* what;
        int surfaces;
        uint16_t index;
        const char* line;
        size_t lines;  // logged when counted and again when filled
    } cases[] = {
        {"no surfaces: every face is moved", 0, 0, "Surface index 0 > 0. Moving to base surf", 4},
        {"index past two surfaces", 2, 5, "Surface index 5 > 2. Moving to base surf", 2},
        {"index equal to the count", 2, 2, "Surface index 2 > 2. Moving to base surf", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LobjMesh m = quadMesh();
        m.surfaces.resize(c.surfaces);
        m.faces = {0, 1, 2, c.index, 0, 2, 3, 0};
        LogCapture log;
        Object* o = parse(lobjWrite(m));
        ASSERT_NE(o, nullptr);
        Geometry* g = o->geometry;
        // A file without surfaces still yields one, since the moved faces need somewhere to go.
        EXPECT_EQ(g->surfaceCount, c.surfaces ? (uint32_t)c.surfaces : 1u);
        ASSERT_EQ(g->surfaces[0]->triangleCount, 2u);
        EXPECT_EQ(g->surfaces[0]->triangles[2], 2u);  // file order kept
        EXPECT_EQ(g->surfaces[0]->triangles[5], 3u);
        EXPECT_EQ(countOf(log.text, c.line), c.lines);
        EXPECT_EQ(countOf(log.text, "Moving to base surf"), c.lines);
        // This line reports the count as the file states it, so it says 0 in the first case
        // although the mesh ends up with one surface.
        EXPECT_TRUE(log.contains("Object: 5 verts 2 faces surfaces:" + std::to_string(c.surfaces)));
        testFreeEntity(o);
    }
}

TEST(LobjRead, TextureNamesTakePngForTheirLastExtension)
{
    // The cut is made at the last dot of the whole string, directories included: "dir.x/tex" loses
    // everything from ".x" on and becomes "dir.png", and ".hidden" keeps nothing but the new
    // extension. A name without a dot is left unchanged.
    struct Case {
        const char* file;
        const char* loaded;  // null: none
    } cases[] = {
        {"rock.tga", "rock.png"}, {"a.b.tga", "a.b.png"},   {"noext", "noext"},  {"", nullptr},
        {"dot.", "dot.png"},      {"dir.x/tex", "dir.png"}, {".hidden", ".png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LobjMesh m = quadMesh();
        m.surfaces[0].texture[1] = c.file;
        // A new capture for each case keeps the lines of an earlier name from satisfying or
        // spoiling this one's checks.
        LogCapture log;
        Object* o = parse(lobjWrite(m));
        ASSERT_NE(o, nullptr);
        const char* name = o->geometry->surfaces[0]->textureName[1];
        if (c.loaded) {
            ASSERT_NE(name, nullptr);
            EXPECT_STREQ(name, c.loaded);
            EXPECT_TRUE(log.contains(std::string("Texture for surface 0 -> ") + c.loaded));
        } else {
            EXPECT_EQ(name, nullptr);
            EXPECT_FALSE(log.contains("Texture for surface"));
        }
        EXPECT_EQ(o->geometry->surfaces[0]->textureName[0], nullptr);
        testFreeEntity(o);
    }
}

TEST(LobjRead, ATextureNameWithoutItsZeroIsDropped)
{
    LobjMesh m = quadMesh();
    m.surfaces[1].texture[1] = "keep.tga";
    std::string bytes = lobjWrite(m);
    // Surface 0's first name fills its whole 64-byte field.
    size_t records = 12 + 12 * 5 + 4 + 8 * 3 + 4;
    // The records start at 12 + 60 + 4 + 24 + 4 = 104, and the name sits behind 8 spare bytes, so
    // bytes 112 to 175 are overwritten and no terminator is left in the field.
    memset(&bytes[records + 8], 'x', 64);
    LogCapture log;
    Object* o = parse(bytes);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->geometry->surfaces[0]->textureName[0], nullptr);
    EXPECT_EQ(o->geometry->surfaces[0]->textureName[1], nullptr);
    // Only the faulty name is dropped; the rest of the object, including the names of later
    // surfaces, still loads.
    EXPECT_STREQ(o->geometry->surfaces[1]->textureName[1], "keep.png");
    EXPECT_TRUE(log.contains("Texture name 1 of surface 0 has no terminating zero, ignored"));
    testFreeEntity(o);
}

TEST(LobjRead, MoreThanSixtyFourSurfacesKeepTheFirst)
{
    LobjMesh m = quadMesh();
    m.surfaces.resize(70);
    // Index 63 is the last surface kept and 64 the first one cut, so the two names sit on either
    // side of the limit.
    m.surfaces[63].texture[0] = "last.tga";
    m.surfaces[64].texture[0] = "beyond.tga";
    // Surface 69 exists in the file but not after the cut to 64, so its face goes to surface 0 and
    // the logged bound is 64, not 70.
    m.faces = {0, 1, 2, 63, 0, 2, 3, 69};
    LogCapture log;
    Object* o = parse(lobjWrite(m));
    ASSERT_NE(o, nullptr);
    Geometry* g = o->geometry;
    EXPECT_EQ(g->surfaceCount, 64u);
    EXPECT_EQ(g->surfaces[63]->triangleCount, 1u);
    EXPECT_EQ(g->surfaces[0]->triangleCount, 1u);
    EXPECT_STREQ(g->surfaces[63]->textureName[0], "last.png");
    EXPECT_TRUE(log.contains("Object has 70 surfaces, keeping the first 64"));
    EXPECT_TRUE(log.contains("Surface index 69 > 64. Moving to base surf"));
    EXPECT_FALSE(log.contains("beyond"));
    testFreeEntity(o);
}

TEST(LobjRead, FacesNamingMissingVerticesAreDropped)
{
    LobjMesh m = quadMesh();
    // With 5 vertices, 5 is the first index out of range and 65535 the largest that 16 bits can
    // hold. One such face is put in each surface, and the last face uses 4, the highest valid
    // index, and must stay.
    m.faces = {0, 1, 2, 0, 0, 5, 3, 0, 65535, 0, 1, 1, 2, 3, 4, 1};
    LogCapture log;
    Object* o = parse(lobjWrite(m));
    ASSERT_NE(o, nullptr);
    Geometry* g = o->geometry;
    ASSERT_EQ(g->surfaces[0]->triangleCount, 1u);
    ASSERT_EQ(g->surfaces[1]->triangleCount, 1u);
    EXPECT_EQ(g->surfaces[1]->triangles[2], 4u);
    EXPECT_TRUE(log.contains("Dropped 2 faces with a vertex index at or above the vertex count 5"));
    testFreeEntity(o);
}

TEST(LobjRead, CountsThatDoNotFitTheBytesAreRefused)
{
    std::string good = lobjWrite(quadMesh());
    LobjMesh withBlocks = quadMesh();
    withBlocks.tcoords.assign(10, 0.5f);
    withBlocks.colors.assign(20, 9);
    std::string blocks = lobjWrite(withBlocks);
    // Overwrites four bytes with a big-endian value. The image is taken by value, so the good one
    // stays intact for the other cases.
    auto patched = [](std::string bytes, size_t at, uint32_t value) {
        for (int k = 0; k < 4; k++) bytes[at + k] = (char)(value >> (24 - 8 * k));
        return bytes;
    };
    // For the quad this puts the face count at byte 72 and the surface count at 72 + 4 + 24 = 100.
    const size_t faceCountAt = 12 + 12 * 5, surfaceCountAt = faceCountAt + 4 + 8 * 3;
    // The huge counts are picked to defeat 32-bit arithmetic: 0x20000000 faces of 8 bytes make
    // exactly 2^32, which wraps to 0 and would seem to fit. size / 12 vertices is a near miss, as
    // the positions alone would fill the file and leave no room for the 12-byte header. The
    // colours are the last 20 bytes, so cutting 21 reaches into the texture coordinates before
    // them.
    struct Case {
        const char* what;
        std::string bytes;
        const char* line;
    } cases[] = {
        {"empty", std::string(), "too short for a header"},
        {"header only", good.substr(0, 11), "too short for a header"},
        {"huge vertex count", patched(good, 8, 0xFFFFFFFFu), "cannot hold 4294967295 vertices"},
        {"vertex count past the end", patched(good, 8, (uint32_t)good.size() / 12), "vertices"},
        {"huge face count", patched(good, faceCountAt, 0x20000000u), "cannot hold 536870912 faces"},
        {"huge surface count", patched(good, surfaceCountAt, 0x7FFFFFFFu), "cannot hold 2147483647 surface records"},
        {"cut in the records", good.substr(0, good.size() - 1), "cannot hold 2 surface records"},
        {"cut in the colours", blocks.substr(0, blocks.size() - 1), "ends inside its vertex texture coordinates"},
        {"cut in the texture coordinates", blocks.substr(0, blocks.size() - 21), "ends inside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        EXPECT_EQ(parse(c.bytes), nullptr);
        EXPECT_TRUE(log.contains(c.line)) << log.text;
    }
    // A null pointer is refused even when the size claims there are bytes.
    EXPECT_EQ(entParseLobj(nullptr, 100), nullptr);
}

TEST(LobjRead, EveryTruncationAndGarbageIsRefusedOrReadInBounds)
{
    LobjMesh m = quadMesh();
    m.tcoords.assign(10, 0.25f);
    m.colors.assign(20, 200);
    m.longRecords = true;
    std::string bytes = lobjWrite(m);
    LogCapture log;
    // The colour block ends the file and everything before it is needed, so every proper prefix
    // has to be refused, down to the empty one.
    for (size_t n = 0; n < bytes.size(); n++) {
        Object* o = parse(bytes.substr(0, n));
        EXPECT_EQ(o, nullptr) << n;
        // The object is normally null here, which testFreeEntity has to accept; the check above
        // does not stop the test, so an object returned by mistake is still freed.
        testFreeEntity(o);
    }
    // A fixed seed makes the same 200 damaged images on every run, so a failure can be repeated.
    uint32_t seed = 12345;
    for (int round = 0; round < 200; round++) {
        std::string garbage = bytes;
        for (int k = 0; k < 8; k++) {
            // The position and the new byte come from the higher bits, because the low bits of a
            // generator that wraps at a power of two repeat after short periods.
            seed = seed * 1664525u + 1013904223u;
            garbage[(seed >> 8) % garbage.size()] = (char)(seed >> 24);
        }
        Object* o = parse(garbage);
        // Damage may hit a count or only a coordinate, so both refusal and success are allowed; an
        // object that does come back must have every index below its vertex count.
        if (o) {
            Geometry* g = o->geometry;
            for (uint32_t s = 0; s < g->surfaceCount; s++)
                for (uint32_t t = 0; t < 3 * g->surfaces[s]->triangleCount; t++)
                    ASSERT_LT(g->surfaces[s]->triangles[t], g->vertexCount);
        }
        testFreeEntity(o);
    }
}

TEST(LobjTube, HeaderBytesSizeAndZeroedRecord)
{
    noiseInstallStores();
    uint32_t size = 0;
    uint8_t* b = geomCreateTubeLobj(-10, 10, 1, 6, 6, &size);
    ASSERT_NE(b, nullptr);
    // Six by six segments give 7 * 7 vertices, the closing vertex of each ring included, and 6 * 6
    // * 2 triangles.
    const uint32_t v = 49, f = 72;
    // That is (196 + 72 + 20) * 8 = 2304 bytes, more than the blocks need, which is why the tail
    // is checked further down.
    EXPECT_EQ(size, (4 * v + 2 * 36 + 20) * 8);
    const uint8_t header[12] = {0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 49};
    EXPECT_EQ(memcmp(b, header, 12), 0);
    EXPECT_EQ(getU32(b + 12 + 12 * v), f);
    const uint8_t* records = b + 12 + 12 * v + 4 + 8 * f + 4;
    EXPECT_EQ(getU32(records - 4), 1u);
    for (int k = 0; k < LOBJ_RECORD_SIZE; k++) ASSERT_EQ(records[k], 0) << k;
    // What is used: header, blocks, one record, V normals and V texture coordinates; the rest stays zero.
    const uint32_t used = 12 + 12 * v + 4 + 8 * f + 4 + LOBJ_RECORD_SIZE + 12 * v + 8 * v;
    ASSERT_LE(used, size);
    for (uint32_t k = used; k < size; k++) EXPECT_EQ(b[k], 0) << k;
    // Normal and texture coordinates of vertex 8 (ring 1, segment 1).
    const uint8_t* normals = records + LOBJ_RECORD_SIZE;
    // Vertex 8 is 1 * 7 + 1, at an angle of 2 * pi / 6 = pi / 3, and its stored normal is (sin, 0,
    // cos) of that angle.
    EXPECT_NEAR(getF32(normals + 12 * 8), sinf((float)M_PI / 3), 1e-6);
    EXPECT_EQ(getF32(normals + 12 * 8 + 4), 0.0f);
    EXPECT_NEAR(getF32(normals + 12 * 8 + 8), cosf((float)M_PI / 3), 1e-6);
    const uint8_t* tcoords = normals + 12 * v;
    // The two directions divide differently: around the ring by the 6 segments, along the tube by
    // 7, one more than its segments.
    EXPECT_NEAR(getF32(tcoords + 8 * 8), 256.0f / 6, 1e-4);
    EXPECT_NEAR(getF32(tcoords + 8 * 8 + 4), 256.0f / 7, 1e-4);
    // The caller owns the returned buffer and releases it with free().
    free(b);
}

TEST(LobjTube, RingsFacesAndTheTextureCoordinatesTheReaderTakes)
{
    noiseInstallStores();
    uint32_t size = 0;
    uint8_t* b = geomCreateTubeLobj(-10, 10, 2, 6, 6, &size);
    ASSERT_NE(b, nullptr);
    Object* o = entParseLobj(b, size);
    ASSERT_NE(o, nullptr);
    Geometry* g = o->geometry;
    EXPECT_EQ(g->vertexCount, 49u);
    ASSERT_EQ(g->surfaceCount, 1u);
    EXPECT_EQ(geomTriangleCount(g), 72u);
    for (int i = 0; i <= 6; i++)
        for (int j = 0; j <= 6; j++) {
            const float* p = geomCoord(g, i * 7 + j);
            float theta = 2 * (float)M_PI * j / 6;
            EXPECT_NEAR(p[0], 2 * sinf(theta), 1e-5) << i << "," << j;
            // The step along y is a seventh of the length, not a sixth, so the rings run from -10
            // to about 7.14.
            EXPECT_NEAR(p[1], -10 + 20.0f * i / 7, 1e-5) << i << "," << j;
            EXPECT_NEAR(p[2], 2 * cosf(theta), 1e-5) << i << "," << j;
        }
    // The last vertex of a ring repeats the first; the last ring lies one step short of y1.
    EXPECT_NEAR(geomCoord(g, 6)[0], geomCoord(g, 0)[0], 1e-5);
    EXPECT_NEAR(geomCoord(g, 48)[1], -10 + 20.0f * 6 / 7, 1e-5);
    const uint32_t* t = g->surfaces[0]->triangles;
    // The first two triangles share the edge 1-7 and fill the cell between vertices 0 and 1 of
    // ring 0 and vertices 7 and 8 of ring 1.
    const uint32_t first[6] = {0, 1, 7, 7, 1, 8};
    for (int k = 0; k < 6; k++) EXPECT_EQ(t[k], first[k]);
    // Triangles 70 and 71 are the last of the 72. Their cell starts at ring 5, segment 5, which is
    // vertex 5 * 7 + 5 = 40.
    const uint32_t last[6] = {40, 41, 47, 47, 41, 48};
    for (int k = 0; k < 6; k++) EXPECT_EQ(t[70 * 3 + k], last[k]);
    // The reader does not skip the normals block: vertex k takes floats 2k, 2k + 1 of the normals.
    EXPECT_EQ(geomTcoord0(g, 0)[0], 0.0f);
    EXPECT_EQ(geomTcoord0(g, 0)[1], 0.0f);
    // Vertex 1 takes floats 2 and 3: the z of the first normal, cos 0 = 1, and the x of the
    // second, sin(pi / 3).
    EXPECT_EQ(geomTcoord0(g, 1)[0], 1.0f);
    EXPECT_NEAR(geomTcoord0(g, 1)[1], sinf((float)M_PI / 3), 1e-6);
    // Outward-facing triangles of the tube seen from outside: normals point to the axis (see docs/meshes.md).
    const float* n = geomNormal(g, 10);
    // Vertex 10 is ring 1, segment 3, half way round at about (0, y, -2). A negative dot product
    // in x and z means that the normal points inwards.
    const float* p = geomCoord(g, 10);
    EXPECT_LT(n[0] * p[0] + n[2] * p[2], 0.0f);
    testFreeEntity(o);
    free(b);
}

TEST(LobjTube, SizesBeyondSixteenBitIndicesAreRefused)
{
    noiseInstallStores();
    LogCapture log;
    // Starts at a value other than 0, so that the zero checked below must have been written by the
    // refused call.
    uint32_t size = 7;
    // 256 * 257 = 65792 vertices, more than the 65536 that 16-bit indices can address.
    EXPECT_EQ(geomCreateTubeLobj(0, 1, 1, 255, 256, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(geomCreateTubeLobj(0, 1, 1, -1, 4), nullptr);
    EXPECT_TRUE(log.contains("does not fit 16-bit indices"));
    uint8_t* b = geomCreateTubeLobj(0, 1, 1, 255, 255, &size);  // exactly 65536 vertices
    ASSERT_NE(b, nullptr);
    Object* o = entParseLobj(b, size);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->geometry->vertexCount, 65536u);
    testFreeEntity(o);
    free(b);
}

TEST(LobjFile, AMissingFileLogsAndGivesNull)
{
    LogCapture log;
    EXPECT_EQ(entLoadFile("lwobj/no_such.lobj"), nullptr);
    EXPECT_TRUE(log.contains("Object file lwobj/no_such.lobj not found"));
}
