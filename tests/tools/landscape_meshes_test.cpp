// landscape_meshes_test.cpp - the landscape effects' meshes: the committed files are what the generator
// writes, and through the engine's loaders the box and the torus come out closed, facing outwards, and the
// torus as its two surfaces.
#include "tools/meshes/landscape_meshes.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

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

std::string committed(const char* name)
{
    std::ifstream in(std::string(DEMO_ASSETS_DIR) + "/lwobj/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Triangles of surface s whose face normal cross(b - a, c - a) points away from centre (in the xz plane when
// flat is set: the torus's centre circle), and the total.
void countOutward(Geometry* g, uint32_t s, float major, int* outward, int* total)
{
    const Surface* surface = g->surfaces[s];
    for (uint32_t t = 0; t < surface->triangleCount; t++) {
        const float* a = geomCoord(g, surface->triangles[3 * t]);
        const float* b = geomCoord(g, surface->triangles[3 * t + 1]);
        const float* c = geomCoord(g, surface->triangles[3 * t + 2]);
        float u[3], v[3], m[3];
        for (int k = 0; k < 3; k++) {
            u[k] = b[k] - a[k];
            v[k] = c[k] - a[k];
            m[k] = (a[k] + b[k] + c[k]) / 3.0f;
        }
        float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        if (major > 0) {  // from the nearest point of the centre circle
            float r = sqrtf(m[0] * m[0] + m[2] * m[2]);
            m[0] -= major * m[0] / r;
            m[2] -= major * m[2] / r;
        }
        *outward += n[0] * m[0] + n[1] * m[1] + n[2] * m[2] > 0;
        (*total)++;
    }
}

TEST(LandscapeMeshes, CommittedFilesAreTheGeneratorsOutput)
{
    EXPECT_EQ(committed("bevelbox_tess.lobj"), lobjWrite(landscapeBevelBox()))
        << "rerun: build/make_landscape_meshes assets";
    EXPECT_EQ(committed("bulged_torus_tess.lwo"), lwoWrite(landscapeBulgedTorus()))
        << "rerun: build/make_landscape_meshes assets";
}

TEST(LandscapeMeshes, BevelBoxIsClosedAndFacesOutwards)
{
    std::string bytes = lobjWrite(landscapeBevelBox());
    Object* o = entParseLobj((const uint8_t*)bytes.data(), (uint32_t)bytes.size());
    ASSERT_NE(o, nullptr);
    Geometry* g = o->geometry;
    ASSERT_EQ(g->surfaceCount, 1u);
    // 6 faces of 4 x 4 quads, 12 edges of 4 quads, 8 corners.
    EXPECT_EQ(g->surfaces[0]->triangleCount, 6u * 32 + 12u * 8 + 8u);
    // 6 x 25 grid points; every edge strip shares its borders with the grids.
    EXPECT_EQ(g->vertexCount, 150u);
    int outward = 0, total = 0;
    countOutward(g, 0, 0, &outward, &total);
    EXPECT_EQ(outward, total);
    float bounds[6];
    geomGetBounds(g, bounds);
    EXPECT_FLOAT_EQ(bounds[0], -1.0f);
    EXPECT_FLOAT_EQ(bounds[4], 1.0f);
    testFreeEntity(o);
}

TEST(LandscapeMeshes, BulgedTorusKeepsItsTwoSurfacesThroughTheImport)
{
    std::string bytes = lwoWrite(landscapeBulgedTorus());
    Object* o = entImportLWO((const uint8_t*)bytes.data(), (uint32_t)bytes.size(), "bulged_torus_tess.lwo");
    ASSERT_NE(o, nullptr);
    Geometry* g = o->geometry;
    ASSERT_EQ(g->surfaceCount, 2u);
    EXPECT_STREQ(g->surfaces[0]->name, "RingBulge");
    EXPECT_STREQ(g->surfaces[1]->name, "RingNeck");
    for (uint32_t s = 0; s < 2; s++) {
        EXPECT_EQ(g->surfaces[s]->triangleCount, 256u) << s;
        int outward = 0, total = 0;
        countOutward(g, s, 6.0f, &outward, &total);
        EXPECT_EQ(outward, total) << s;
    }
    float bounds[6];
    geomGetBounds(g, bounds);
    EXPECT_NEAR(bounds[3], 6.6f, 1e-3f);  // major radius plus the widest bulge
    EXPECT_NEAR(bounds[4], 0.6f, 1e-2f);
    testFreeEntity(o);
}

}  // namespace
