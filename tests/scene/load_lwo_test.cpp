// load_lwo_test.cpp - LWO2 objects from the writer through the installed importer: meshes into surfaces with
// their vertex offsets, names, diffuse colours and vertex colours, the orientation that comes out, bad input.
#include "scene/load_lwo.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "scene/entity.h"
#include "tests/scene/scene_test_util.h"
#include "tests/support/log_capture.h"
#include "tools/lwo/lwo_writer.h"

namespace {

// Imports a copy of exactly the file's bytes.
Object* import(const std::string& bytes, const char* name = "lwobj/test.lwo")
{
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    return entImportLWO(copy.data(), (uint32_t)copy.size(), name);
}

// Surface A: a quad of 4 points (clockwise seen from -z); surface B: two quads over 6 points at z = 1.
LwoObject twoMeshes()
{
    LwoObject o;
    o.surfaces = {{"Alpha", {0.2f, 0.4f, 0.6f}, 0.5f}, {"Beta", {1.0f, 0.5f, 0.25f}, 1.0f}};
    LwoLayer l;
    l.name = "main";
    l.points = {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 4, 0, 1, 4, 1, 1, 5, 1, 1, 5, 0, 1, 6, 1, 1, 6, 0, 1};
    l.polygons = {{0, 1, 2, 3}, {4, 5, 6, 7}, {7, 6, 8, 9}};
    l.polygonSurface = {0, 1, 1};
    o.layers = {l};
    return o;
}

// The vertex of the geometry at a position, or -1.
int vertexAt(Geometry* g, float x, float y, float z)
{
    for (uint32_t i = 0; i < g->vertexCount; i++) {
        const float* c = geomCoord(g, i);
        if (c[0] == x && c[1] == y && c[2] == z) return (int)i;
    }
    return -1;
}

}  // namespace

TEST(LwoImport, TwoMeshesGiveTwoSurfacesAtTheirVertexOffsets)
{
    Object* o = import(lwoWrite(twoMeshes()));
    ASSERT_NE(o, nullptr);
    Geometry* g = o->geometry;
    EXPECT_STREQ(o->name, "test.lwo");
    EXPECT_EQ(g->arrays, (uint32_t)(GEOM_COORDS | GEOM_NORMAL));
    EXPECT_EQ(g->vertexCount, 10u);
    ASSERT_EQ(g->surfaceCount, 2u);
    struct Want {
        const char* name;
        float diffuse[3];  // colour times diffuse level
        uint32_t triangles, first, end;
    } want[2] = {{"Alpha", {0.1f, 0.2f, 0.3f}, 2, 0, 4}, {"Beta", {1.0f, 0.5f, 0.25f}, 4, 4, 10}};
    for (int s = 0; s < 2; s++) {
        SCOPED_TRACE(want[s].name);
        const Surface* surface = g->surfaces[s];
        EXPECT_STREQ(surface->name, want[s].name);
        for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(surface->colorDiffuse[k], want[s].diffuse[k]);
        EXPECT_EQ(surface->colorDiffuse[3], 0.5f);
        ASSERT_EQ(surface->triangleCount, want[s].triangles);
        for (uint32_t k = 0; k < 3 * surface->triangleCount; k++) {
            EXPECT_GE(surface->triangles[k], want[s].first);
            EXPECT_LT(surface->triangles[k], want[s].end);
        }
    }
    // Mesh order and offsets: the quad's points are vertices 0..3, the second mesh's 4..9.
    for (float x : {0.0f, 1.0f}) {
        EXPECT_LT(vertexAt(g, x, 0, 0), 4);
        EXPECT_GE(vertexAt(g, x, 0, 0), 0);
    }
    EXPECT_GE(vertexAt(g, 6, 0, 1), 4);
    EXPECT_EQ(o->bboxMin[0], 0.0f);
    EXPECT_EQ(o->bboxMax[0], 6.0f);
    EXPECT_EQ(o->bboxMax[2], 1.0f);
    EXPECT_TRUE(g->dirty);
    testFreeEntity(o);
}

TEST(LwoImport, VertexColoursOnOneMeshGiveEveryVertexAColour)
{
    struct Case {
        const char* what;
        int dimension;
    } cases[] = {{"RGB map", 3}, {"RGBA map", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LwoObject object = twoMeshes();
        LwoLayer& l = object.layers[0];
        l.colorDimension = c.dimension;
        for (uint32_t p = 4; p < 10; p++) {
            l.colorPoints.push_back(p);
            float rgba[4] = {0.1f * p - 0.3f, 0.5f, 1.0f - 0.1f * p, 0.25f};
            l.colors.insert(l.colors.end(), rgba, rgba + c.dimension);
        }
        Object* o = import(lwoWrite(object));
        ASSERT_NE(o, nullptr);
        Geometry* g = o->geometry;
        EXPECT_EQ(g->arrays, (uint32_t)(GEOM_COORDS | GEOM_NORMAL | GEOM_COLOR));
        ASSERT_EQ(g->vertexCount, 10u);
        for (uint32_t p = 0; p < 10; p++) {
            SCOPED_TRACE(p);
            int v = vertexAt(g, l.points[3 * p], l.points[3 * p + 1], l.points[3 * p + 2]);
            ASSERT_GE(v, 0);
            const float* colour = geomColor(g, (uint32_t)v);
            if (p < 4) {
                EXPECT_LT(v, 4);
                for (int k = 0; k < 4; k++) EXPECT_EQ(colour[k], 0.0f);
            } else {
                EXPECT_GE(v, 4);
                EXPECT_FLOAT_EQ(colour[0], 0.1f * p - 0.3f);
                EXPECT_FLOAT_EQ(colour[1], 0.5f);
                EXPECT_FLOAT_EQ(colour[2], 1.0f - 0.1f * p);
                EXPECT_EQ(colour[3], 0.0f);  // alpha is not taken
            }
        }
        testFreeEntity(o);
    }
}

TEST(LwoImport, SurfacesComeInTagOrderAndOnlyWhenUsed)
{
    // What content authors rely on (docs/meshes.md): the meshes follow the TAGS list, not the polygons, and a
    // surface without polygons makes no mesh; an all-black colour map counts as none.
    struct Case {
        const char* what;
        std::vector<uint16_t> polygonSurface;  // of the polygons at x = 5 and x = 0
        bool blackColours;
        std::vector<const char*> surfaces;
        std::vector<float> firstX;
    } cases[] = {
        {"second tag first in the file", {1, 0}, false, {"A", "B"}, {0, 5}},
        {"only the third tag used", {2, 2}, false, {"C"}, {5}},
        {"first tag unused", {2, 1}, false, {"B", "C"}, {0, 5}},
        {"black colours", {0, 1}, true, {"A", "B"}, {5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LwoObject object;
        object.surfaces = {{"A", {1, 0, 0}, 1}, {"B", {0, 1, 0}, 1}, {"C", {0, 0, 1}, 1}};
        LwoLayer l;
        l.points = {0, 0, 0, 0, 1, 0, 1, 1, 0, 5, 0, 0, 5, 1, 0, 6, 1, 0};
        l.polygons = {{3, 4, 5}, {0, 1, 2}};
        l.polygonSurface = c.polygonSurface;
        if (c.blackColours) {
            l.colorPoints = {0, 1, 2};
            l.colors.assign(9, 0.0f);
        }
        object.layers = {l};
        Object* o = import(lwoWrite(object));
        ASSERT_NE(o, nullptr);
        Geometry* g = o->geometry;
        EXPECT_EQ(g->arrays, (uint32_t)(GEOM_COORDS | GEOM_NORMAL));
        ASSERT_EQ(g->surfaceCount, c.surfaces.size());
        for (size_t s = 0; s < c.surfaces.size(); s++) {
            EXPECT_STREQ(g->surfaces[s]->name, c.surfaces[s]);
            uint32_t tris = g->surfaces[s]->triangleCount;
            ASSERT_GT(tris, 0u);
            float x = geomCoord(g, g->surfaces[s]->triangles[0])[0];
            EXPECT_EQ(x == 5 || x == 6, c.firstX[s] == 5) << s;
        }
        testFreeEntity(o);
    }
}

TEST(LwoImport, PositionsAndWindingComeOutAsWritten)
{
    // The importer turns the file right-handed and the post-processing turns it back and flips the winding
    // twice: a point keeps its coordinates and a polygon's triangles keep its turning sense.
    LwoObject object;
    object.surfaces = {{"S", {1, 1, 1}, 1}};
    LwoLayer l;
    l.points = {1, 2, 3, 1, 3, 3, 2, 3, 3, 2, 2, 3};
    l.polygons = {{0, 1, 2, 3}};
    l.polygonSurface = {0};
    object.layers = {l};
    Object* o = import(lwoWrite(object));
    ASSERT_NE(o, nullptr);
    Geometry* g = o->geometry;
    EXPECT_EQ(vertexAt(g, 1, 2, 3) >= 0, true);
    EXPECT_EQ(vertexAt(g, 2, 3, 3) >= 0, true);
    ASSERT_EQ(g->surfaces[0]->triangleCount, 2u);
    for (int t = 0; t < 2; t++) {
        const uint32_t* tri = g->surfaces[0]->triangles + 3 * t;
        const float *a = geomCoord(g, tri[0]), *b = geomCoord(g, tri[1]), *c = geomCoord(g, tri[2]);
        // Clockwise in x right, y up, as written (seen from -z).
        float turn = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        EXPECT_LT(turn, 0.0f) << t;
        // geomCalculateNormals then points +z, away from a viewer at -z.
        EXPECT_FLOAT_EQ(geomNormal(g, tri[0])[2], 1.0f);
    }
    testFreeEntity(o);
}

TEST(LwoImport, PointsAndLinesAreSkipped)
{
    LwoObject object = twoMeshes();
    LwoLayer& l = object.layers[0];
    l.polygons.push_back({0, 2});
    l.polygonSurface.push_back(0);
    l.polygons.push_back({1});
    l.polygonSurface.push_back(0);
    LogCapture log;
    Object* o = import(lwoWrite(object));
    ASSERT_NE(o, nullptr);
    Geometry* g = o->geometry;
    uint32_t triangles = 0;
    for (uint32_t s = 0; s < g->surfaceCount; s++) {
        triangles += g->surfaces[s]->triangleCount;
        for (uint32_t k = 0; k < 3 * g->surfaces[s]->triangleCount; k++)
            EXPECT_LT(g->surfaces[s]->triangles[k], g->vertexCount);
    }
    EXPECT_EQ(triangles, 6u);
    EXPECT_TRUE(log.contains("test.lwo: skipped 2 faces that are not triangles"));
    testFreeEntity(o);
}

TEST(LwoImport, TheImporterLogAttachesOnce)
{
    // The library's standard-output stream writes through std::cout: count one line of each import.
    std::string bytes = lwoWrite(twoMeshes());
    std::ostringstream captured;
    std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
    for (int i = 0; i < 3; i++) testFreeEntity(import(bytes));
    std::cout.rdbuf(old);
    std::string text = captured.str();
    size_t lines = 0;
    for (size_t at = text.find("LWO file format: LWO2"); at != std::string::npos;
         at = text.find("LWO file format: LWO2", at + 1))
        lines++;
    EXPECT_EQ(lines, 3u) << text;
}

TEST(LwoImport, BadBytesGiveNullOrAnObjectInBounds)
{
    std::string good = lwoWrite(twoMeshes());
    std::string pointIndexPastTheEnd = good;
    size_t pols = pointIndexPastTheEnd.find("POLS");
    ASSERT_NE(pols, std::string::npos);
    pointIndexPastTheEnd[pols + 14] = (char)0x7F;  // first index of the first polygon: 0x7F00
    std::string hugeChunk = good;
    size_t pnts = hugeChunk.find("PNTS");
    for (int k = 4; k < 8; k++) hugeChunk[pnts + k] = (char)0xFF;
    std::string hugeForm = good;
    for (int k = 4; k < 8; k++) hugeForm[k] = (char)0x7F;
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", std::string()},
        {"not an object", std::string("this is no object file at all, only text")},
        {"header only", good.substr(0, 12)},
        {"point index past the end", pointIndexPastTheEnd},
        {"huge point chunk", hugeChunk},
        {"huge form", hugeForm},
    };
    LogCapture log;
    std::ostringstream quiet;
    std::streambuf* old = std::cout.rdbuf(quiet.rdbuf());
    auto check = [](Object* o) {
        if (!o) return;
        Geometry* g = o->geometry;
        for (uint32_t s = 0; s < g->surfaceCount; s++)
            for (uint32_t k = 0; k < 3 * g->surfaces[s]->triangleCount; k++)
                ASSERT_LT(g->surfaces[s]->triangles[k], g->vertexCount);
        testFreeEntity(o);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        check(import(c.bytes));
    }
    for (size_t n = 0; n < good.size(); n += 3) check(import(good.substr(0, n)));
    std::cout.rdbuf(old);
}

TEST(LwoImport, AMissingFileLogsAndGivesNull)
{
    LogCapture log;
    EXPECT_EQ(entLoadLWO("lwobj/no_such.lwo"), nullptr);
    EXPECT_TRUE(log.contains("Failed to load LWO file <lwobj/no_such.lwo>"));
    EXPECT_EQ(entImportLWO(nullptr, 0, "x"), nullptr);
}

// A file read whole but empty comes as a real buffer of no bytes (the importer would abort on it); bytes the
// importer refuses are told by the file's name, since its own message names none.
TEST(LwoImport, AnEmptyOrRefusedFileIsLoggedByName)
{
    std::string good = lwoWrite(twoMeshes());
    struct Case {
        const char* what;
        std::string bytes;
        const char* logged;
    } cases[] = {
        {"empty", "", "LWO file <zq/empty.lwo> is empty"},
        {"text", "this is no object file at all, only text", "Failed to import LWO file <zq/empty.lwo>"},
        {"cut inside a chunk", good.substr(0, good.size() / 2), "Failed to import LWO file <zq/empty.lwo>"},
    };
    std::ostringstream quiet;
    std::streambuf* old = std::cout.rdbuf(quiet.rdbuf());
    for (const Case& c : cases) {
        LogCapture log;
        uint8_t buffer[4096] = {0};
        ASSERT_LT(c.bytes.size(), sizeof(buffer));
        memcpy(buffer, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(entImportLWO(buffer, (uint32_t)c.bytes.size(), "zq/empty.lwo"), nullptr) << c.what;
        EXPECT_TRUE(log.contains(c.logged)) << c.what << "\n" << log.text;
    }
    std::cout.rdbuf(old);
}

TEST(LwoImport, BytesThatAlsoReadAsAnotherFormatStillImportAsLightWave)
{
    // A tag whose second line looks like a face of a text mesh format, within the first bytes of the file.
    LwoObject o = twoMeshes();
    o.surfaces[0].name = "Alpha\nf 1 2 3";
    Object* object = import(lwoWrite(o));
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->geometry->surfaceCount, 2u);
    EXPECT_STREQ(object->geometry->surfaces[0]->name, "Alpha\nf 1 2 3");
    EXPECT_EQ(object->geometry->surfaces[1]->triangleCount, 4u);
    testFreeEntity(object);
}
