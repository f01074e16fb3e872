// mesh_source_test.cpp - the text sources of lobjtool and lwotool: what each line becomes in the file, read
// back through the engine's loaders, and the lines they refuse.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/geometry.h"
#include "scene/entity.h"
#include "scene/load_lobj.h"
#include "scene/load_lwo.h"
#include "tests/scene/scene_test_util.h"
#include "tools/lobj/lobj_writer.h"
#include "tools/lwo/lwo_writer.h"

// Pushes text sources and hand-filled structures through the parsers and writers, then reads the
// resulting bytes back through the engine's loaders. A successful trip runs parse, write, import,
// checks and testFreeEntity, with the error string printed when a step fails. The refusal tests
// stop at the parser, which returns false, or at the writer, which returns an empty byte string,
// and look for a part of the message.
TEST(LobjSource, EveryLineKindReachesTheLoadedMesh)
{
    // The fourth number on an f line picks the surface and defaults to 0, so the first triangle
    // lands in surface 1 and the second in surface 0. A "-" stands for no texture name, and
    // stone.tga must come back as stone.png.
    const char* text = "# a quad with texture coordinates and colours in surface 1\n"
                       "long\n"
                       "surface - -\n"
                       "surface stone.tga -   # the first name only\n"
                       "v 0 0 2\nt 0 0\nc 255 255 255 0\n"
                       "v 0 1 2\nt 0 1\nc 0 0 0 255\n"
                       "v 1 1 2\nt 1 1\nc 255 0 0 0\n"
                       "v 1 0 2\nt 1 0\nc 0 0 0 0\n"
                       "f 0 1 2 1\n"
                       "f 0 2 3\n";
    LobjMesh mesh;
    std::string error;
    ASSERT_TRUE(lobjParseSource(text, &mesh, &error)) << error;
    std::string bytes = lobjWrite(mesh, &error);
    ASSERT_FALSE(bytes.empty()) << error;
    EXPECT_EQ(bytes[7], 0x64);  // texture coordinates, colours, long records
    Object* o = entParseLobj((const uint8_t*)bytes.data(), (uint32_t)bytes.size());
    ASSERT_NE(o, nullptr);
    Geometry* g = o->geometry;
    ASSERT_EQ(g->vertexCount, 4u);
    ASSERT_EQ(g->surfaceCount, 2u);
    EXPECT_EQ(g->surfaces[0]->triangleCount, 1u);
    EXPECT_EQ(g->surfaces[1]->triangleCount, 1u);
    EXPECT_EQ(g->surfaces[1]->triangles[2], 2u);
    EXPECT_STREQ(g->surfaces[1]->textureName[0], "stone.png");
    EXPECT_EQ(g->surfaces[1]->textureName[1], nullptr);
    EXPECT_EQ(geomTcoord0(g, 1)[1], 1.0f);
    // The expected value fits vertex 2, coloured 255 0 0 0: (255 + 0 + 0) / (3 * 255) is one
    // third. The bytes are copied into a float because the attribute is raw storage.
    float grey;
    memcpy(&grey, geomAttribute(g, 0, 2), 4);
    EXPECT_FLOAT_EQ(grey, 255.0f / 765.0f);
    testFreeEntity(o);
}

TEST(LwoSource, EveryLineKindReachesTheImportedObject)
{
    // Red's trailing 0.5 scales its colour, and Green leaves it out and keeps full strength. The
    // quad becomes two triangles on import. The f line of the second layer says 0 1 2 but means
    // that layer's own three points, so 4 + 3 = 7 vertices are expected.
    const char* text = "surface Red 1 0 0 0.5\n"
                       "surface Green 0 1 0\n"
                       "v 0 0 0\nv 0 1 0\nv 1 1 0\nv 1 0 0\n"
                       "use Red\n"
                       "f 0 1 2 3\n"
                       "layer second   # a second layer restarts the point indices\n"
                       "v 4 0 1\nc 0.25 0.5 0.75\nv 4 1 1\nc 0.25 0.5 0.75\nv 5 1 1\nc 0.25 0.5 0.75\n"
                       "use Green\n"
                       "f 0 1 2\n";
    LwoObject object;
    std::string error;
    ASSERT_TRUE(lwoParseSource(text, &object, &error)) << error;
    ASSERT_EQ(object.layers.size(), 2u);
    EXPECT_EQ(object.layers[1].name, "second");
    std::string bytes = lwoWrite(object, &error);
    ASSERT_FALSE(bytes.empty()) << error;
    Object* o = entImportLWO((const uint8_t*)bytes.data(), (uint32_t)bytes.size(), "source.lwo");
    ASSERT_NE(o, nullptr);
    Geometry* g = o->geometry;
    EXPECT_EQ(g->vertexCount, 7u);
    EXPECT_EQ(g->arrays & GEOM_COLOR, (uint32_t)GEOM_COLOR);
    ASSERT_EQ(g->surfaceCount, 2u);
    for (uint32_t s = 0; s < 2; s++) {
        const Surface* surface = g->surfaces[s];
        // Surfaces are told apart by name, so the test does not depend on the order the import
        // puts them in.
        bool red = strcmp(surface->name, "Red") == 0;
        EXPECT_TRUE(red || strcmp(surface->name, "Green") == 0) << surface->name;
        EXPECT_FLOAT_EQ(surface->colorDiffuse[0], red ? 0.5f : 0.0f);
        EXPECT_FLOAT_EQ(surface->colorDiffuse[1], red ? 0.0f : 1.0f);
        EXPECT_EQ(surface->triangleCount, red ? 2u : 1u);
        if (!red) EXPECT_FLOAT_EQ(geomColor(g, surface->triangles[0])[2], 0.75f);
    }
    testFreeEntity(o);
}

TEST(MeshSource, RefusedLinesNameTheirLine)
{
    struct Case {
        bool lwo;
        const char* text;
        const char* error;
    } cases[] = {
        {false, "v 0 0\n", "line 1: cannot read \"v 0 0\""},
        {false, "v 0 0 0\nf 0 0 70000\n", "line 2"},
        {false, "c 0 0 0 256\n", "line 1"},
        {false, "v 0 0 0 1\n", "line 1"},
        {false, "\n\nquad 0 1 2 3\n", "line 3"},
        {true, "v 0 0 0\nf 0\n", "line 2"},  // a polygon before any surface
        {true, "surface A 1 1 1\nuse B\n", "line 2"},
        {true, "v 0 0 0\nc 1 1\n", "line 2"},
        {true, "surface A 1 1 1\nv 0 0 0\nf 0 x\n", "line 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        bool ok;
        if (c.lwo) {
            LwoObject object;
            ok = lwoParseSource(c.text, &object, &error);
        } else {
            LobjMesh mesh;
            ok = lobjParseSource(c.text, &mesh, &error);
        }
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(MeshWriters, RecordsThatCannotBeWrittenGiveNoBytes)
{
    std::string error;
    LobjMesh mesh;
    mesh.positions = {0, 0, 0};
    mesh.surfaces = {{{std::string(64, 'n'), ""}}};
    EXPECT_TRUE(lobjWrite(mesh, &error).empty());
    EXPECT_NE(error.find("64-byte"), std::string::npos);
    mesh.surfaces.clear();
    // One position needs two texture coordinates, and here there is a single float. The surfaces
    // are cleared first, or the overlong name would already cause the refusal.
    mesh.tcoords = {0};
    EXPECT_TRUE(lobjWrite(mesh, &error).empty());

    LwoObject object;
    object.surfaces = {{"A", {1, 1, 1}, 1}};
    LwoLayer layer;
    layer.points = {0, 0, 0};
    // The layer has one point, so index 1 is out of range.
    layer.polygons = {{0, 1}};
    layer.polygonSurface = {0};
    object.layers = {layer};
    EXPECT_TRUE(lwoWrite(object, &error).empty());
    EXPECT_NE(error.find("point that does not exist"), std::string::npos);
    // The polygon now uses the existing point 0, which leaves surface index 1, with one surface
    // defined, as the fault to refuse.
    object.layers[0].polygons = {{0}};
    object.layers[0].polygonSurface = {1};
    EXPECT_TRUE(lwoWrite(object, &error).empty());
}

TEST(MeshWriters, BigIndicesUseTheLongForm)
{
    // A point index of 0xFF00 or more takes four bytes with 0xFF on top; the import must still reach it.
    LwoObject object;
    object.surfaces = {{"A", {1, 1, 1}, 1}};
    LwoLayer layer;
    // 0xFF10 points make the last index 0xFF0F, so both n - 1 and n - 2 lie above the 0xFF00
    // limit.
    const uint32_t n = 0xFF10;
    layer.points.assign(3 * n, 0.0f);
    // Each point's x equals its index, so a loaded corner tells which point it came from.
    for (uint32_t i = 0; i < n; i++) layer.points[3 * i] = (float)i;
    // Lifts the last point off the x axis; otherwise all three corners would lie on one line and
    // the triangle would have no area.
    layer.points[3 * (n - 1) + 1] = 1;
    layer.polygons = {{0, n - 1, n - 2}};
    layer.polygonSurface = {0};
    object.layers = {layer};
    std::string bytes = lwoWrite(object);
    ASSERT_FALSE(bytes.empty());
    Object* o = entImportLWO((const uint8_t*)bytes.data(), (uint32_t)bytes.size(), "big.lwo");
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->geometry->surfaces[0]->triangleCount, 1u);
    float maxX = 0;
    // Looks at coordinates rather than indices, as the import may renumber points. A misread long
    // index would give another x than 65295, which a float holds exactly.
    for (int k = 0; k < 3; k++) maxX = fmaxf(maxX, geomCoord(o->geometry, o->geometry->surfaces[0]->triangles[k])[0]);
    EXPECT_EQ(maxX, (float)(n - 1));
    testFreeEntity(o);
}
