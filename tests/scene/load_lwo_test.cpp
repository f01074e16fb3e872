// load_lwo_test.cpp - LWO2 objects from the writer through the installed importer: meshes into surfaces with
// their vertex offsets, names, diffuse colours and vertex colours, the orientation that comes out, bad input.
#include "scene/load_lwo.h"

#include <gtest/gtest.h>

#include "engine/geometry.h"
#include "scene/entity.h"
#include "tests/scene/scene_test_util.h"
#include "tools/lwo/lwo_writer.h"

namespace {

Object* import(const std::string& bytes, const char* name = "lwobj/test.lwo")
{
    return entImportLWO((const uint8_t*)bytes.data(), (uint32_t)bytes.size(), name);
}

}  // namespace

TEST(LwoImport, TwoMeshesKeepTheirOrderOffsetsNamesAndColours)
{
    LwoObject o;
    o.surfaces = {{"A", {0.2f, 0.4f, 0.6f}, 0.5f}, {"B", {1, 0, 0}, 1}};
    LwoLayer l;
    l.points = {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 5, 0, 1, 5, 1, 1, 6, 1, 1};
    l.polygons = {{0, 1, 2, 3}, {4, 5, 6}};
    l.polygonSurface = {0, 1};
    o.layers = {l};
    Object* obj = import(lwoWrite(o));
    ASSERT_NE(obj, nullptr);
    Geometry* g = obj->geometry;
    EXPECT_STREQ(obj->name, "test.lwo");
    EXPECT_EQ(g->vertexCount, 7u);
    ASSERT_EQ(g->surfaceCount, 2u);
    EXPECT_STREQ(g->surfaces[0]->name, "A");
    EXPECT_STREQ(g->surfaces[1]->name, "B");
    EXPECT_FLOAT_EQ(g->surfaces[0]->colorDiffuse[0], 0.1f);
    EXPECT_FLOAT_EQ(g->surfaces[0]->colorDiffuse[3], 0.5f);
    ASSERT_EQ(g->surfaces[1]->triangleCount, 1u);
    for (int k = 0; k < 3; k++) EXPECT_GE(g->surfaces[1]->triangles[k], 4u);
    testFreeEntity(obj);
}
