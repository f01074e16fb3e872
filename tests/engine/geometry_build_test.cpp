// geometry_build_test.cpp - quad and full-screen triangle builders, normals, transforms, two-sided copies,
// bounds and appending.
#include "engine/geometry_build.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "tests/support/gl_fixture.h"

namespace {

// The write goes straight into the vertex memory that geomCoord points at and leaves the dirty
// flag alone, so a test that checks the flag sees only what the operation under test did to it.
void setCoord(Geometry* g, uint32_t i, float x, float y, float z)
{
    float* p = geomCoord(g, i);
    p[0] = x;
    p[1] = y;
    p[2] = z;
}

// Triangle t occupies slots t * 3 to t * 3 + 2, so triangle 1 fills slots 3, 4 and 5.
// srfSetTriangleCount has to run first, because it provides the storage written here.
void setTriangle(Surface* s, uint32_t t, uint32_t a, uint32_t b, uint32_t c)
{
    s->triangles[t * 3] = a;
    s->triangles[t * 3 + 1] = b;
    s->triangles[t * 3 + 2] = c;
}

// Tests that look at vertex or element buffer names run on this fixture; the GeometryOps tests
// below examine memory only and use plain TEST.
class GeometryBuildGl : public GlTest {};

TEST_F(GeometryBuildGl, QuadCornersTexcoordsNormalsAndUpload)
{
    Geometry* q = geomCreateQuad(2, 2, 0x1);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->stride, 16u);
    EXPECT_EQ(q->arrays, 0x1u);
    // A 2 by 2 quad is centred on the origin, so its corners lie at plus and minus 1. They run
    // from top left to top right, bottom right and bottom left, and both triangles start at corner
    // 0.
    const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(geomCoord(q, i)[0], corners[i][0]);
        EXPECT_EQ(geomCoord(q, i)[1], corners[i][1]);
        EXPECT_EQ(geomCoord(q, i)[2], 0.0f);
    }
    const uint32_t tris[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_EQ(q->surfaces[0]->triangleCount, 2u);
    EXPECT_EQ(memcmp(q->surfaces[0]->triangles, tris, sizeof(tris)), 0);
    EXPECT_NE(q->vbo, 0u);
    EXPECT_NE(q->surfaces[0]->ibo, 0u);
    // The builder has already uploaded the quad, so nothing is left pending.
    EXPECT_EQ(q->dirty, 0);
    geomFree(q);

    Geometry* t = geomCreateQuad(4, 2, 0xA);  // coordinates are forced in
    ASSERT_NE(t, nullptr);
    // The request 0xA gains the coordinate bit 0x1 and becomes 0xB.
    EXPECT_EQ(t->arrays, 0xBu);
    EXPECT_EQ(geomCoord(t, 1)[0], 2.0f);
    // The second texture coordinate is 0 along the top edge and 1 along the bottom, opposite to
    // the direction of y.
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(geomTcoord0(t, i)[0], uv[i][0]);
        EXPECT_EQ(geomTcoord0(t, i)[1], uv[i][1]);
        // The stored normal points to negative z, whereas geomCalculateNormals gives positive z
        // for the same corner and triangle order, as the flat quad test below shows.
        EXPECT_EQ(geomNormal(t, i)[2], -1.0f);
    }
    geomFree(t);
}

TEST_F(GeometryBuildGl, FullscreenTriangleCoversTheRectangle)
{
    Geometry* g = geomCreateFullscreenTriangle(2, 2);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->arrays, 0x3u);
    // Columns are x, y and the two texture coordinates. Both legs are twice the rectangle's size,
    // so the long edge from (3, 1) to (-1, -3) passes exactly through the corner (1, -1). Halfway
    // along it the texture coordinates are (1, 1), so the rectangle sees the plain 0 to 1 range.
    const float expect[3][4] = {{-1, 1, 0, 0}, {3, 1, 2, 0}, {-1, -3, 0, 2}};
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(geomCoord(g, i)[0], expect[i][0]);
        EXPECT_EQ(geomCoord(g, i)[1], expect[i][1]);
        EXPECT_EQ(geomTcoord0(g, i)[0], expect[i][2]);
        EXPECT_EQ(geomTcoord0(g, i)[1], expect[i][3]);
    }
    EXPECT_EQ(g->surfaces[0]->triangleCount, 1u);
    EXPECT_NE(g->vbo, 0u);
    geomFree(g);
}

TEST(GeometryOps, NormalsOfAFlatQuadPointUp)
{
    Geometry* g = geomCreateExpandable(4, 1024, 1, 0x9);
    setCoord(g, 0, -1, 1, 0);
    setCoord(g, 1, 1, 1, 0);
    setCoord(g, 2, 1, -1, 0);
    setCoord(g, 3, -1, -1, 0);
    srfSetTriangleCount(g->surfaces[0], 2);
    setTriangle(g->surfaces[0], 0, 0, 1, 2);
    setTriangle(g->surfaces[0], 1, 0, 2, 3);
    // A new geometry starts out dirty, so the flag is cleared here to let the check at the end
    // prove that the calculation sets it.
    g->dirty = 0;
    geomCalculateNormals(g);
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(geomNormal(g, i)[0], 0);
        EXPECT_FLOAT_EQ(geomNormal(g, i)[1], 0);
        EXPECT_FLOAT_EQ(geomNormal(g, i)[2], 1);
    }
    EXPECT_EQ(g->dirty, 1);
    geomFree(g);
}

TEST(GeometryOps, NormalsAverageAroundAVertexAndSkipDegenerateFaces)
{
    // Two faces meeting at a right angle along the edge 0-1, plus a zero-area face on vertex 0.
    Geometry* g = geomCreateExpandable(5, 1024, 1, 0x9);
    setCoord(g, 0, 0, 0, 0);
    setCoord(g, 1, 1, 0, 0);
    setCoord(g, 2, 0, 1, 0);
    setCoord(g, 3, 0, 0, 1);
    setCoord(g, 4, 2, 0, 0);
    srfSetTriangleCount(g->surfaces[0], 3);
    setTriangle(g->surfaces[0], 0, 0, 1, 2);
    setTriangle(g->surfaces[0], 1, 0, 3, 1);
    setTriangle(g->surfaces[0], 2, 0, 1, 4);  // collinear
    geomNormal(g, 4)[0] = 9;                  // stale data is cleared
    geomCalculateNormals(g);
    const float* n = geomNormal(g, 0);
    float length = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // The two valid faces add perpendicular unit normals, a sum of length 1.414; divided by two
    // faces this gives 0.707. A renormalised result would have length 1, and counting the
    // collinear face as a third would give about 0.471.
    EXPECT_NEAR(length, 0.70710678f, 1e-5f);
    // Normalising the zero-area face would divide zero by zero, and one NaN would spoil the whole
    // sum at vertex 0.
    for (int k = 0; k < 3; k++) EXPECT_FALSE(std::isnan(n[k]));
    // Vertex 4 belongs only to the skipped face, so nothing is added to it and it ends at zero.
    EXPECT_EQ(geomNormal(g, 4)[0], 0.0f);
    geomFree(g);
    // Without a normal array nothing happens.
    Geometry* h = geomCreateExpandable(3, 1024, 1, 0x1);
    h->dirty = 0;
    geomCalculateNormals(h);
    EXPECT_EQ(h->dirty, 0);
    geomFree(h);
}

TEST(GeometryOps, ScaleAndRotateMoveCoordinatesOnly)
{
    Geometry* g = geomCreateExpandable(1, 1024, 1, 0x9);
    setCoord(g, 0, 1, 2, 3);
    // This marker must survive both the scale and the rotation.
    geomNormal(g, 0)[0] = 1;
    geomScale(g, 2, -1, 0.5f);
    EXPECT_EQ(geomCoord(g, 0)[0], 2.0f);
    EXPECT_EQ(geomCoord(g, 0)[1], -2.0f);
    EXPECT_EQ(geomCoord(g, 0)[2], 1.5f);
    setCoord(g, 0, 1, 0, 0);
    geomRotate(g, 0, 90, 0);  // heading: x turns into the z axis (about y)
    const float* p = geomCoord(g, 0);
    // The absolute value leaves the direction of the turn open, and the tolerance absorbs the
    // rounding of a 90 degree sine and cosine.
    EXPECT_NEAR(fabsf(p[2]), 1.0f, 1e-5f);
    EXPECT_NEAR(p[0], 0.0f, 1e-5f);
    EXPECT_NEAR(p[1], 0.0f, 1e-5f);
    EXPECT_EQ(geomNormal(g, 0)[0], 1.0f);
    EXPECT_EQ(g->dirty, 1);
    geomFree(g);
}

TEST(GeometryOps, TwoSidedInterleavesReversedTriangles)
{
    Geometry* g = geomCreateExpandable(4, 1024, 1, 0x1);
    Surface* s = g->surfaces[0];
    srfSetTriangleCount(s, 2);
    setTriangle(s, 0, 0, 1, 2);
    setTriangle(s, 1, 1, 2, 3);
    g->dirty = 0;
    geomMakeTwoSided(g);
    // Original t lands at position 2t with its reversed copy right after it. An in-place expansion
    // running forwards would overwrite triangle 1 before reading it.
    const uint32_t expect[12] = {0, 1, 2, 2, 1, 0, 1, 2, 3, 3, 2, 1};
    ASSERT_EQ(s->triangleCount, 4u);
    EXPECT_EQ(memcmp(s->triangles, expect, sizeof(expect)), 0);
    EXPECT_EQ(g->dirty, 0);
    geomFree(g);
}

TEST(GeometryOps, BoundsAndEmptyGeometry)
{
    // The sevens show that an empty geometry leaves the output untouched, so a caller must
    // initialise it.
    float out[6] = {7, 7, 7, 7, 7, 7};
    Geometry* e = geomCreateExpandable(0, 1024, 1, 0x1);
    geomGetBounds(e, out);
    for (float v : out) EXPECT_EQ(v, 7.0f);
    geomFree(e);
    Geometry* g = geomCreateExpandable(3, 1024, 1, 0x19);
    setCoord(g, 0, 1, -2, 3);
    setCoord(g, 1, -1, 5, 0);
    setCoord(g, 2, 0, 0, -4);
    // The output still holds sevens from above. The expected maximum of 5 in y shows that old
    // contents are replaced, not widened.
    geomGetBounds(g, out);
    // Minimum x, y, z come first, then maximum x, y, z. The three minima come from three different
    // vertices.
    const float expect[6] = {-1, -2, -4, 1, 5, 3};
    for (int k = 0; k < 6; k++) EXPECT_EQ(out[k], expect[k]);
    geomFree(g);
}

TEST(GeometryOps, AppendReindexesTheOtherMesh)
{
    Geometry* g = geomCreateExpandable(4, 1024, 1, 0x9);
    // The source has a colour array and a second surface that the target lacks.
    Geometry* other = geomCreateExpandable(3, 1024, 2, 0x19);
    for (uint32_t i = 0; i < 3; i++) setCoord(other, i, (float)i, 10, 0);
    geomColor(other, 0)[0] = 1;
    srfSetTriangleCount(other->surfaces[0], 1);
    setTriangle(other->surfaces[0], 0, 0, 1, 2);
    srfSetTriangleCount(other->surfaces[1], 5);  // ignored
    srfSetTriangleCount(g->surfaces[0], 1);
    setTriangle(g->surfaces[0], 0, 0, 1, 2);
    geomAppend(g, other);
    EXPECT_EQ(g->vertexCount, 7u);
    EXPECT_EQ(geomCoord(g, 6)[0], 2.0f);
    EXPECT_EQ(geomCoord(g, 4)[1], 10.0f);
    ASSERT_EQ(g->surfaces[0]->triangleCount, 2u);
    // The target had 4 vertices, so the appended indices 0, 1, 2 become 4, 5, 6.
    EXPECT_EQ(g->surfaces[0]->triangles[3], 4u);
    EXPECT_EQ(g->surfaces[0]->triangles[4], 5u);
    EXPECT_EQ(g->surfaces[0]->triangles[5], 6u);
    EXPECT_EQ(g->dirty, 1);
    // Appending a mesh to itself doubles it.
    geomAppend(g, g);
    // Source and target are the same object here, so the counts must be taken before they grow: 7
    // + 7 vertices and 2 + 2 triangles. The last index, 6, is shifted by 7 to 13.
    EXPECT_EQ(g->vertexCount, 14u);
    ASSERT_EQ(g->surfaces[0]->triangleCount, 4u);
    EXPECT_EQ(g->surfaces[0]->triangles[11], 13u);
    EXPECT_EQ(geomCoord(g, 13)[0], 2.0f);
    geomFree(g);
    geomFree(other);
}

}  // namespace
