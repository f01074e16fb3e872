// geometry_build.cpp - builders and CPU mesh operations on Geometry; only the builders touch GL (upload).
// Every operation that changes vertices marks the geometry dirty; the caller sends it when it draws.
#include "engine/geometry_build.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "core/math.h"

// The corners run from (-x, y) clockwise as seen from +z, and texture v grows as y falls: a 4 x 2
// quad has (-2, 1) with uv (0, 0) and (2, -1) with uv (1, 1). Returns null when the geometry
// cannot be created.
Geometry* geomCreateQuad(float width, float height, uint32_t mask)
{
    // GEOM_COORDS is forced into the mask because the loop below writes coordinates without
    // testing for them.
    Geometry* g = geomCreateExpandable(4, 1024, 1, mask | GEOM_COORDS);
    if (!g) return nullptr;
    const float x = width / 2, y = height / 2;
    const float corners[4][2] = {{-x, y}, {x, y}, {x, -y}, {-x, -y}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (uint32_t i = 0; i < 4; i++) {
        float* p = geomCoord(g, i);
        p[0] = corners[i][0];
        p[1] = corners[i][1];
        p[2] = 0;
        if (g->arrays & GEOM_TCOORDS0) memcpy(geomTcoord0(g, i), uv[i], 8);
        if (g->arrays & GEOM_NORMAL) {
            float* n = geomNormal(g, i);
            n[0] = 0;
            n[1] = 0;
            n[2] = -1;
        }
    }
    Surface* s = g->surfaces[0];
    srfSetTriangleCount(s, 2);
    // Both triangles share the diagonal from corner 0 to corner 2 and keep the same winding.
    const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
    memcpy(s->triangles, triangles, sizeof(triangles));
    geomUpdateVBO(g, 0, 4);
    return g;
}

// The triangle reaches twice the rectangle's size along both axes. For 2 x 2 the corners are (-1,
// 1), (3, 1) and (-1, -3); the rectangle's corner (1, -1) falls on the middle of the long edge,
// where uv interpolates to (1, 1). A single triangle has no inner diagonal along which pixels
// would be shaded twice.
Geometry* geomCreateFullscreenTriangle(float width, float height)
{
    Geometry* g = geomCreateExpandable(3, 1024, 1, GEOM_COORDS | GEOM_TCOORDS0);
    if (!g) return nullptr;
    const float corners[3][2] = {{-width / 2, height / 2}, {3 * width / 2, height / 2}, {-width / 2, -3 * height / 2}};
    const float uv[3][2] = {{0, 0}, {2, 0}, {0, 2}};
    for (uint32_t i = 0; i < 3; i++) {
        float* p = geomCoord(g, i);
        p[0] = corners[i][0];
        p[1] = corners[i][1];
        p[2] = 0;
        memcpy(geomTcoord0(g, i), uv[i], 8);
    }
    Surface* s = g->surfaces[0];
    srfSetTriangleCount(s, 1);
    s->triangles[0] = 0;
    s->triangles[1] = 1;
    s->triangles[2] = 2;
    geomUpdateVBO(g, 0, 3);
    return g;
}

// Per-vertex face counters shared by every call; grown on demand, never shrunk.
static int* s_normalCounts = nullptr;
// Counted in entries, not bytes. As the buffer is shared, calls to geomCalculateNormals must not
// overlap.
static uint32_t s_normalCountCapacity = 0;

// Sums the unit normals of all faces at each vertex, over every surface, then divides by the face
// count. Faces (0, 0, 1) and (1, 0, 0) meeting at a vertex give (0.5, 0, 0.5). Without a normal
// array or counter memory it returns with the geometry unchanged. Triangle indices must be below
// vertexCount, since they index the counters too.
void geomCalculateNormals(Geometry* g)
{
    if (!(g->arrays & GEOM_NORMAL)) return;
    if (s_normalCountCapacity < g->vertexCount) {
        // A failed realloc leaves the old block valid, so pointer and capacity are replaced only
        // after success.
        int* counts = (int*)realloc(s_normalCounts, (size_t)g->vertexCount * sizeof(int));
        if (!counts) return;
        s_normalCounts = counts;
        s_normalCountCapacity = g->vertexCount;
    }
    // The buffer still holds the previous call's counts. With no vertices it may be null, hence
    // the test.
    if (g->vertexCount) memset(s_normalCounts, 0, (size_t)g->vertexCount * sizeof(int));
    for (uint32_t i = 0; i < g->vertexCount; i++) memset(geomNormal(g, i), 0, 12);
    for (uint32_t s = 0; s < g->surfaceCount; s++) {
        const Surface* surface = g->surfaces[s];
        for (uint32_t t = 0; t < surface->triangleCount; t++) {
            const uint32_t* tri = surface->triangles + (size_t)t * 3;
            const float* p0 = geomCoord(g, tri[0]);
            const float* p1 = geomCoord(g, tri[1]);
            const float* p2 = geomCoord(g, tri[2]);
            // The order of the edges decides the side: n is (p2 - p0) x (p1 - p0), so the points
            // (0,0,0), (1,0,0), (0,1,0) give (0, 0, -1).
            float a[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
            float b[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
            float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
            // A zero-area face has no direction; counting it would only shorten its vertices' normals.
            if (vec3Normalize(n) == 0.0f) continue;
            for (int k = 0; k < 3; k++) {
                float* normal = geomNormal(g, tri[k]);
                normal[0] += n[0];
                normal[1] += n[1];
                normal[2] += n[2];
                s_normalCounts[tri[k]]++;
            }
        }
    }
    for (uint32_t i = 0; i < g->vertexCount; i++) {
        // A vertex used by no face, or only by zero-area ones, keeps its zero normal instead of
        // being divided by zero.
        if (s_normalCounts[i] <= 0) continue;
        float* normal = geomNormal(g, i);
        for (int k = 0; k < 3; k++) normal[k] /= (float)s_normalCounts[i];
    }
    g->dirty = 1;
}

// An odd number of negative factors mirrors the mesh and so reverses its apparent winding; the
// indices are not touched here, geomFlipWinding does that.
void geomScale(Geometry* g, float x, float y, float z)
{
    for (uint32_t i = 0; i < g->vertexCount; i++) {
        float* p = geomCoord(g, i);
        p[0] *= x;
        p[1] *= y;
        p[2] *= z;
    }
    g->dirty = 1;
}

void geomRotate(Geometry* g, float x, float y, float z)
{
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    mat4RotationEuler(m, x, y, z);
    for (uint32_t i = 0; i < g->vertexCount; i++) {
        float* p = geomCoord(g, i);
        // The old position is copied first, because p is overwritten one component at a time while
        // each row still needs all three.
        float v[3] = {p[0], p[1], p[2]};
        for (int r = 0; r < 3; r++) p[r] = m[4 * r] * v[0] + m[4 * r + 1] * v[1] + m[4 * r + 2] * v[2];
    }
    g->dirty = 1;
}

// Indices (5, 6, 7) become (7, 6, 5); a second call restores them. Normals stay as they are, and
// the dirty flag is not set.
void geomFlipWinding(Geometry* geometry)
{
    for (uint32_t s = 0; s < geometry->surfaceCount; s++) {
        Surface* surface = geometry->surfaces[s];
        if (!surface) continue;
        for (uint32_t t = 0; t < surface->triangleCount; t++) {
            uint32_t* triangle = surface->triangles + 3 * t;
            uint32_t first = triangle[0];
            triangle[0] = triangle[2];
            triangle[2] = first;
        }
    }
}

void geomMakeTwoSided(Geometry* g)
{
    Surface* s = g->surfaces[0];
    uint32_t n = s->triangleCount;
    srfSetTriangleCount(s, n * 2);
    // The count is read back to learn whether the surface grew; if not, no index is rewritten.
    if (s->triangleCount != n * 2) return;
    // Back to front, so that no triangle is overwritten before it has been moved.
    for (uint32_t i = n; i-- > 0;) {
        // All three indices are read before writing, since for triangle 0 the output starts on its
        // own source.
        uint32_t a = s->triangles[i * 3], b = s->triangles[i * 3 + 1], c = s->triangles[i * 3 + 2];
        uint32_t* out = s->triangles + (size_t)i * 6;
        out[0] = a;
        out[1] = b;
        out[2] = c;
        out[3] = c;
        out[4] = b;
        out[5] = a;
    }
}

// Starting from the first vertex, not from zero, keeps the origin out of the box: (1, 2, 3) and
// (-1, 5, 0) give -1, 2, 0, 1, 5, 3. The out array needs room for six floats.
void geomGetBounds(const Geometry* g, float* out)
{
    if (g->vertexCount == 0) return;
    float lo[3], hi[3];
    const float* p0 = (const float*)g->coords;
    for (int k = 0; k < 3; k++) lo[k] = hi[k] = p0[k];
    for (uint32_t i = 1; i < g->vertexCount; i++) {
        const float* p = (const float*)(g->coords + (size_t)i * g->stride);
        for (int k = 0; k < 3; k++) {
            if (p[k] < lo[k]) lo[k] = p[k];
            if (p[k] > hi[k]) hi[k] = p[k];
        }
    }
    for (int k = 0; k < 3; k++) {
        out[k] = lo[k];
        out[3 + k] = hi[k];
    }
}

void geomAppend(Geometry* g, const Geometry* other)
{
    // Both counts are taken first: other may be g itself.
    uint32_t o = g->vertexCount;
    uint32_t vertices = other->vertexCount;
    uint32_t triangles = other->surfaces[0]->triangleCount;
    // Only attributes present in both geometries are copied.
    uint32_t mask = g->arrays & other->arrays;
    for (uint32_t i = 0; i < vertices; i++) {
        // Vertices are passed by index, not by pointer, as growing may move the block. On failure
        // those already added stay, but no triangle refers to them.
        uint32_t j = geomAddVertex(g);
        if (j >= g->capacity) return;  // the block could not grow
        geomCopyVertex(other, i, g, j, mask);
    }
    Surface* s = g->surfaces[0];
    uint32_t base = s->triangleCount;
    srfSetTriangleCount(s, base + triangles);
    if (s->triangleCount != base + triangles) return;
    const Surface* from = other->surfaces[0];
    // New indices are shifted by the old vertex count: with 4 vertices and 2 triangles in g, the
    // other's first triangle (0, 1, 2) is stored at positions 6 to 8 as (4, 5, 6). When other is
    // g, reads stay below base and writes start at it, so they never overlap.
    for (uint32_t t = 0; t < triangles; t++)
        for (int k = 0; k < 3; k++) s->triangles[(size_t)(base + t) * 3 + k] = o + from->triangles[(size_t)t * 3 + k];
    g->dirty = 1;
}
