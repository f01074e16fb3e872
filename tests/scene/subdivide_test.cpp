// subdivide_test.cpp - the edge cache and its key, one and two triangles, the icosahedron levels, the XY midpoint.
#include "scene/subdivide.h"

#include <gtest/gtest.h>
#include <math.h>

#include <array>
#include <vector>

#include "engine/geometry.h"
#include "tests/support/log_capture.h"

namespace {

// Checks mesh subdivision from the bottom up: first the edge key and the cache that maps an edge
// to its midpoint vertex, then whole passes over small meshes, then the single vertex helpers. A
// pass reads the triangles of surface n, adds midpoint vertices to the shared vertex list and
// appends four triangles for each one read to surface n + 1. A mesh therefore needs one surface
// more than the passes run on it, and the passes must run in order. Vertex numbers follow the
// order in which edges are first met, so the expected index lists depend on that order.
const uint32_t kMask = GEOM_COORDS | GEOM_NORMAL;

// Builds a mesh whose surface 0 holds the given triangles; further surfaces are left for the
// passes to fill. Only coordinates are written, no normals. The caller frees the result with
// geomFree.
Geometry* makeMesh(const std::vector<std::array<float, 3>>& points, const std::vector<uint32_t>& triangles,
                   uint32_t surfaces)
{
    Geometry* g = geomCreateExpandable(0, 64, surfaces, kMask);
    for (const auto& p : points) {
        uint32_t i = geomAddVertex(g);
        float* c = geomCoord(g, i);
        c[0] = p[0], c[1] = p[1], c[2] = p[2];
    }
    // The list holds three indices for each triangle, so 6 indices give 2 triangles; an empty list
    // gives a mesh of loose points.
    srfSetTriangleCount(g->surfaces[0], (uint32_t)triangles.size() / 3);
    for (size_t i = 0; i < triangles.size(); i++) g->surfaces[0]->triangles[i] = triangles[i];
    return g;
}

std::vector<uint32_t> trianglesOf(const Surface* s)
{
    // Copies the indices, so that lists compare by value and the result does not depend on the
    // mesh staying alive.
    return std::vector<uint32_t>(s->triangles, s->triangles + 3 * s->triangleCount);
}

float length(Geometry* g, uint32_t i)
{
    const float* p = geomCoord(g, i);
    return sqrtf(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
}

TEST(SubdivCache, KeyIsTheSameBothWaysAndHashesIntoItsBucket)
{
    EXPECT_EQ(geomSubdivEdgeKey(7, 3), geomSubdivEdgeKey(3, 7));
    // The smaller index goes into the upper 32 bits and the larger into the lower, whichever order
    // the caller uses.
    EXPECT_EQ(geomSubdivEdgeKey(3, 7), (3ull << 32) | 7u);
    // The indices must be compared as unsigned: as a signed number 0xFFFFFFFF would be -1 and end
    // up in the upper half.
    EXPECT_EQ(geomSubdivEdgeKey(0xFFFFFFFFu, 1), (1ull << 32) | 0xFFFFFFFFu);
    EXPECT_EQ(geomSubdivBucket(geomSubdivEdgeKey(3, 7)), 7829u);
    EXPECT_EQ(geomSubdivBucket(0), 683u);  // key 0: (0 << 18) - 0 - 1 wraps to all ones
}

TEST(SubdivCache, InsertReplacesTheIndexOfAKnownEdge)
{
    // Zeroed memory is already a valid empty cache, as the first lookup below shows by returning
    // -1.
    SubdivCache* cache = (SubdivCache*)calloc(1, sizeof(SubdivCache));
    uint64_t key = geomSubdivEdgeKey(4, 9);
    EXPECT_EQ(geomSubdivCacheFind(cache, key), -1);
    geomSubdivCacheInsert(cache, key, 10);
    // The edge is given the other way round but has the same key, so 11 replaces 10 in the
    // existing node.
    geomSubdivCacheInsert(cache, geomSubdivEdgeKey(9, 4), 11);
    EXPECT_EQ(geomSubdivCacheFind(cache, key), 11);
    SubdivCacheNode* node = cache->buckets[geomSubdivBucket(key)];
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->next, nullptr);  // one node for the edge, not two
    free(node);
    free(cache);
}

TEST(Subdivide, OneTriangleGetsThreeEdgeVerticesAndFourTriangles)
{
    Geometry* g = makeMesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {0, 1, 2}, 2);
    LogCapture log;
    geomSubdivideFlat(g, 0);
    EXPECT_TRUE(log.contains("Subdivision level 1 vtx:6 fcs:4\n"));
    ASSERT_EQ(g->vertexCount, 6u);
    // The midpoints are 3 on edge 0-1, 4 on 1-2 and 5 on 2-0. Each corner comes first in its own
    // triangle, followed by the midpoints of the edges leaving and entering it, and the middle
    // triangle is last; all four keep the winding of the source.
    EXPECT_EQ(trianglesOf(g->surfaces[1]), (std::vector<uint32_t>{0, 3, 5, 1, 4, 3, 2, 5, 4, 3, 4, 5}));
    EXPECT_EQ(trianglesOf(g->surfaces[0]), (std::vector<uint32_t>{0, 1, 2}));
    const float expect[3][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}};  // edges 0-1, 1-2, 2-0
    for (int v = 0; v < 3; v++) {
        for (int c = 0; c < 3; c++) EXPECT_FLOAT_EQ(geomCoord(g, 3 + v)[c], expect[v][c]) << v;
        // The triangle lies in the plane z = 0, so a normal pointing to -y is a fixed value and
        // not one computed from the face.
        EXPECT_FLOAT_EQ(geomNormal(g, 3 + v)[1], -1.0f);
    }
    geomFree(g);
}

TEST(Subdivide, TrianglesAlreadyInTheNextSurfaceStayInFront)
{
    Geometry* g = makeMesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {0, 1, 2}, 2);
    // Surface 1 starts with one triangle, so the pass has to append: 1 + 4 triangles make the 15
    // indices checked below.
    srfSetTriangleCount(g->surfaces[1], 1);
    g->surfaces[1]->triangles[0] = 2, g->surfaces[1]->triangles[1] = 1, g->surfaces[1]->triangles[2] = 0;
    LogCapture log;
    geomSubdivideFlat(g, 0);
    std::vector<uint32_t> t = trianglesOf(g->surfaces[1]);
    ASSERT_EQ(t.size(), 15u);
    EXPECT_EQ(std::vector<uint32_t>(t.begin(), t.begin() + 6), (std::vector<uint32_t>{2, 1, 0, 0, 3, 5}));
    geomFree(g);
}

TEST(Subdivide, TwoTrianglesSharingAnEdgeMakeFiveVertices)
{
    Geometry* g = makeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3}, 2);
    LogCapture log;
    geomSubdivideFlat(g, 0);
    // Four corners and five distinct edges make 9; without the shared midpoint it would be 4 + 6 =
    // 10.
    EXPECT_EQ(g->vertexCount, 9u);
    EXPECT_EQ(g->surfaces[1]->triangleCount, 8u);
    // The second triangle's first edge (2 - 0) is the first triangle's third: the same vertex 6.
    EXPECT_EQ(g->surfaces[1]->triangles[12], 0u);
    EXPECT_EQ(g->surfaces[1]->triangles[13], 6u);
    geomFree(g);
}

TEST(Subdivide, PassMatchesMidpointsThroughTheEdgeCache)
{
    // 300 loose triangles (three edges each: more edges than a closed mesh of that size holds), then the first
    // 20 again the other way round: their edges are found, not made again.
    const uint32_t loose = 300;
    std::vector<std::array<float, 3>> points;
    std::vector<uint32_t> triangles;
    // The x coordinate is the index itself, so no two corners coincide and a mixed-up vertex shows
    // in the comparison.
    for (uint32_t i = 0; i < 3 * loose; i++) points.push_back({(float)i, (float)(i % 7), (float)(i % 3)});
    for (uint32_t i = 0; i < loose; i++) triangles.insert(triangles.end(), {3 * i, 3 * i + 1, 3 * i + 2});
    for (uint32_t i = 0; i < 20; i++) triangles.insert(triangles.end(), {3 * i + 2, 3 * i + 1, 3 * i});
    Geometry* g = makeMesh(points, triangles, 2);
    // The reference mesh has no triangles; it only collects the vertices that the direct midpoint
    // calls add.
    Geometry* ref = makeMesh(points, {}, 1);
    SubdivCache* cache = (SubdivCache*)calloc(1, sizeof(SubdivCache));
    std::vector<uint32_t> expected;
    for (size_t i = 0; i < triangles.size(); i += 3) {
        uint32_t p = triangles[i], q = triangles[i + 1], r = triangles[i + 2];
        // The order of these three calls fixes the vertex numbers. Triangle (0, 1, 2) gets 900,
        // 901 and 902; its reversed copy (2, 1, 0) later finds 901, 900 and 902 in the cache and
        // adds nothing.
        uint32_t a = geomSubdivMidpointFlat(ref, p, q, cache);
        uint32_t b = geomSubdivMidpointFlat(ref, q, r, cache);
        uint32_t c = geomSubdivMidpointFlat(ref, r, p, cache);
        expected.insert(expected.end(), {p, a, c, q, b, a, r, c, b, a, b, c});
    }
    LogCapture log;
    geomSubdivideFlat(g, 0);
    // 900 corners and 900 edges make 1800 vertices; the 20 reversed triangles add none.
    EXPECT_EQ(g->vertexCount, 3 * loose + 3 * loose);
    // Has to stop the test on a mismatch, because the loop below reads both meshes up to the count
    // of g.
    ASSERT_EQ(g->vertexCount, ref->vertexCount);
    EXPECT_EQ(trianglesOf(g->surfaces[1]), expected);
    for (uint32_t v = 0; v < g->vertexCount; v++)
        for (int c = 0; c < 3; c++) ASSERT_EQ(geomCoord(g, v)[c], geomCoord(ref, v)[c]) << v;
    for (SubdivCacheNode* node : cache->buckets)
        while (node) {
            // The link is read before the node is freed, since it lies inside that node.
            SubdivCacheNode* next = node->next;
            free(node);
            node = next;
        }
    free(cache);
    geomFree(ref);
    geomFree(g);
}

Geometry* icosahedron(uint32_t surfaces)
{
    // With the golden ratio t the edges of this solid all have length 2. The corners lie sqrt(1 +
    // t * t), about 1.902, from the origin until geomAddVertexNormalized brings them to length 1.
    const float t = (1.0f + sqrtf(5.0f)) / 2.0f;
    const float corners[12][3] = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                                  {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    const uint32_t faces[60] = {0, 11, 5,  0, 5,  1, 0, 1, 7, 0, 7,  10, 0, 10, 11, 1, 5, 9, 5, 11,
                                4, 11, 10, 2, 10, 7, 6, 7, 1, 8, 3,  9,  4, 3,  4,  2, 3, 2, 6, 3,
                                6, 8,  3,  8, 9,  4, 9, 5, 2, 4, 11, 6,  2, 10, 8,  6, 7, 9, 8, 1};
    Geometry* g = geomCreateExpandable(0, 64, surfaces, kMask);
    for (const float* c : corners) geomAddVertexNormalized(g, c);
    srfSetTriangleCount(g->surfaces[0], 20);
    for (int i = 0; i < 60; i++) g->surfaces[0]->triangles[i] = faces[i];
    return g;
}

TEST(Subdivide, IcosahedronGrowsOnTheUnitSphere)
{
    Geometry* g = icosahedron(3);
    for (uint32_t i = 0; i < 12; i++) EXPECT_NEAR(length(g, i), 1.0f, 1e-6f);
    LogCapture log;
    geomSubdivideSphere(g, 0);
    // A closed mesh has 3 edges for every 2 triangles, so 20 triangles have 30 edges and 12 + 30 =
    // 42. The next pass adds 120 for its 80 triangles, which gives 162. Any edge not found again
    // in the cache would raise these counts.
    EXPECT_EQ(g->vertexCount, 42u);
    EXPECT_EQ(g->surfaces[1]->triangleCount, 80u);
    geomSubdivideSphere(g, 1);
    EXPECT_TRUE(log.contains("Subdivision level 2 vtx:162 fcs:320\n"));
    EXPECT_EQ(g->vertexCount, 162u);
    EXPECT_EQ(g->surfaces[2]->triangleCount, 320u);
    for (uint32_t i = 0; i < g->vertexCount; i++) {
        EXPECT_NEAR(length(g, i), 1.0f, 1e-6f) << i;
        EXPECT_EQ(geomNormal(g, i)[0], 0.0f);  // the sphere midpoint writes no normal
    }
    geomFree(g);
}

TEST(Subdivide, XYMidpointKeepsTheXYRadiusAndScalesZ)
{
    Geometry* g = makeMesh({{1, 0, 2}, {0, 1, 2}}, {}, 1);
    SubdivCache* cache = (SubdivCache*)calloc(1, sizeof(SubdivCache));
    uint32_t m = geomSubdivMidpointXY(g, 0, 1, cache);
    EXPECT_EQ(m, 2u);
    EXPECT_EQ(geomSubdivMidpointXY(g, 1, 0, cache), 2u);  // the same vertex from the other side
    EXPECT_EQ(g->vertexCount, 3u);
    // The plain midpoint is (0.5, 0.5, 2), at distance 0.7071 from the z axis. Dividing all three
    // components by that restores the radius 1 in XY and stretches z to 2.8284.
    const float expect[3] = {0.70710678f, 0.70710678f, 2.82842712f};
    for (int c = 0; c < 3; c++) {
        EXPECT_NEAR(geomCoord(g, m)[c], expect[c], 1e-5f);
        // The normal is the negated position, z included, and is not brought to unit length: here
        // its length is 3.
        EXPECT_NEAR(geomNormal(g, m)[c], -expect[c], 1e-5f);
    }
    // Both calls used the same edge, so the cache holds a single node and freeing the head of its
    // bucket is enough.
    free(cache->buckets[geomSubdivBucket(geomSubdivEdgeKey(0, 1))]);
    free(cache);
    geomFree(g);
}

TEST(Subdivide, NormalizedVertexIsAtUnitLength)
{
    Geometry* g = geomCreateExpandable(0, 4, 1, kMask);
    const float p[3] = {3, 0, 4};
    uint32_t i = geomAddVertexNormalized(g, p);
    EXPECT_EQ(i, 0u);
    // The length of (3, 0, 4) is 5, which gives (0.6, 0, 0.8).
    EXPECT_FLOAT_EQ(geomCoord(g, i)[0], 0.6f);
    EXPECT_FLOAT_EQ(geomCoord(g, i)[2], 0.8f);
    // The normal does not follow the position, whose z is 0.8 here.
    EXPECT_EQ(geomNormal(g, i)[2], 0.0f);
    geomFree(g);
}

}  // namespace
