// distort_meshes_test.cpp - the distort, distortion-plane and particle meshes: the committed files are what the
// generator writes, and through the engine's loaders they come out with their sizes, one surface each and
// every face showing outwards (the plane: towards a camera in front of it, at -z).
#include "tools/meshes/distort_meshes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/geometry.h"
#include "engine/geometry_build.h"
#include "scene/entity.h"
#include "scene/load_lobj.h"
#include "scene/load_lwo.h"
#include "tests/scene/scene_test_util.h"

namespace {

std::string committedFile(const char* name)
{
    std::ifstream in(std::string(DEMO_ASSETS_DIR) + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Triangles of surface 0 whose face normal cross(b - a, c - a) has a positive dot with (face centre - from);
// from null: with the fixed direction toward instead.
int facing(Geometry* g, const float* from, const float* toward)
{
    int n = 0;
    const Surface* s = g->surfaces[0];
    for (uint32_t t = 0; t < s->triangleCount; t++) {
        const float *a = geomCoord(g, s->triangles[3 * t]), *b = geomCoord(g, s->triangles[3 * t + 1]),
                    *c = geomCoord(g, s->triangles[3 * t + 2]);
        float u[3], v[3], d[3];
        for (int k = 0; k < 3; k++) {
            u[k] = b[k] - a[k];
            v[k] = c[k] - a[k];
            d[k] = from ? (a[k] + b[k] + c[k]) / 3.0f - from[k] : toward[k];
        }
        float cx = u[1] * v[2] - u[2] * v[1], cy = u[2] * v[0] - u[0] * v[2], cz = u[0] * v[1] - u[1] * v[0];
        n += cx * d[0] + cy * d[1] + cz * d[2] > 0;
    }
    return n;
}

TEST(DistortMeshes, CommittedFilesAreTheGeneratorsOutput)
{
    const char* rerun = "rerun: build/make_distort_meshes assets";
    EXPECT_EQ(committedFile("lwobj/bevelbox_tess2.lwo"), lwoWrite(distortSatelliteBox())) << rerun;
    EXPECT_EQ(committedFile("obj/rectangles_cage.lwo"), lwoWrite(distortCage())) << rerun;
    EXPECT_EQ(committedFile("lwobj/plane_complex_2.lobj"), lobjWrite(distortPlane())) << rerun;
    EXPECT_EQ(committedFile("lwobj/tetrohedra.lwo"), lwoWrite(distortTetrahedron())) << rerun;
}

TEST(DistortMeshes, LoadedMeshesHaveTheirSizesAndFaceOutwards)
{
    const float centre[3] = {0, 0, 0}, minusZ[3] = {0, 0, -1};
    struct Case {
        const char* name;
        std::string bytes;
        bool lwo;
        uint32_t vertices, triangles;
        const float* from;
        const float* toward;
    } cases[] = {
        {"bevelbox_tess2.lwo", lwoWrite(distortSatelliteBox()), true, 150, 6 * 32 + 12 * 8 + 8, centre, nullptr},
        {"tetrohedra.lwo", lwoWrite(distortTetrahedron()), true, 4, 4, centre, nullptr},
        // The cage bars meet at the frame corners: the import joins their shared points (128 written, 96 kept).
        {"rectangles_cage.lwo", lwoWrite(distortCage()), true, 96, 16 * 12, nullptr, nullptr},
        {"plane_complex_2.lobj", lobjWrite(distortPlane()), false, 65 * 37, 64 * 36 * 2, nullptr, minusZ},
    };
    for (const Case& c : cases) {
        const uint8_t* b = (const uint8_t*)c.bytes.data();
        Object* o =
            c.lwo ? entImportLWO(b, (uint32_t)c.bytes.size(), c.name) : entParseLobj(b, (uint32_t)c.bytes.size());
        ASSERT_NE(o, nullptr) << c.name;
        Geometry* g = o->geometry;
        EXPECT_EQ(g->surfaceCount, 1u) << c.name;
        EXPECT_EQ(g->vertexCount, c.vertices) << c.name;
        EXPECT_EQ(g->surfaces[0]->triangleCount, c.triangles) << c.name;
        if (c.from || c.toward) {
            EXPECT_EQ(facing(g, c.from, c.toward), (int)c.triangles) << c.name;
        }
        testFreeEntity(o);
    }
}

TEST(DistortMeshes, PlaneCoversTheDistortViewWithTextureCoordinates)
{
    std::string bytes = lobjWrite(distortPlane());
    Object* o = entParseLobj((const uint8_t*)bytes.data(), (uint32_t)bytes.size());
    ASSERT_NE(o, nullptr);
    float bounds[6];
    geomGetBounds(o->geometry, bounds);
    EXPECT_FLOAT_EQ(bounds[0], -10.0f);
    EXPECT_FLOAT_EQ(bounds[4], 6.0f);
    EXPECT_FLOAT_EQ(bounds[2], 0.0f);
    EXPECT_FLOAT_EQ(bounds[5], 0.0f);
    const float* last = geomTcoord0(o->geometry, o->geometry->vertexCount - 1);
    EXPECT_FLOAT_EQ(last[0], 1.0f);
    EXPECT_FLOAT_EQ(last[1], 1.0f);
    testFreeEntity(o);
}

}  // namespace
