// subdivide.cpp - edge-cached 1-to-4 subdivision (see subdivide.h).
#include "scene/subdivide.h"

#include <assert.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "core/log.h"
#include "engine/geometry.h"

uint64_t geomSubdivEdgeKey(uint32_t a, uint32_t b)
{
    uint32_t lo = a < b ? a : b, hi = a < b ? b : a;
    return ((uint64_t)lo << 32) | hi;
}

uint32_t geomSubdivBucket(uint64_t key)
{
    uint64_t k = (key << 18) - key - 1;
    k ^= k >> 31;
    k *= 21;
    k ^= k >> 11;
    k *= 65;
    k ^= k >> 22;
    return (uint32_t)(k & (SUBDIV_CACHE_BUCKETS - 1));
}

void geomSubdivCacheInsert(SubdivCache* cache, uint64_t key, uint32_t index)
{
    SubdivCacheNode** bucket = &cache->buckets[geomSubdivBucket(key)];
    for (SubdivCacheNode* node = *bucket; node; node = node->next) {
        if (node->key == key) {
            node->index = index;
            return;
        }
    }
    SubdivCacheNode* node = (SubdivCacheNode*)malloc(sizeof(SubdivCacheNode));
    if (!node) {
        // Without the node the edge only gets a second vertex later; the mesh stays whole.
        LOG_E("geomSubdivCacheInsert", 41, "Out of memory for an edge of vertex %u", index);
        return;
    }
    node->key = key;
    node->index = index;
    node->next = *bucket;
    *bucket = node;
}

int64_t geomSubdivCacheFind(const SubdivCache* cache, uint64_t key)
{
    for (const SubdivCacheNode* node = cache->buckets[geomSubdivBucket(key)]; node; node = node->next)
        if (node->key == key) return node->index;
    return -1;
}

enum SubdivKind { SUBDIV_FLAT, SUBDIV_XY, SUBDIV_SPHERE };

// A new vertex at the midpoint M of edge (a, b), placed by kind.
static uint32_t subdivPlaceMidpoint(Geometry* g, uint32_t a, uint32_t b, SubdivKind kind)
{
    // Read both ends before the append: it may move the vertex block.
    const float* A = geomCoord(g, a);
    const float* B = geomCoord(g, b);
    float m[3] = {(A[0] + B[0]) / 2.0f, (A[1] + B[1]) / 2.0f, (A[2] + B[2]) / 2.0f};
    uint32_t index = geomAddVertex(g);
    float* p = geomCoord(g, index);
    if (kind == SUBDIV_FLAT) {
        p[0] = m[0], p[1] = m[1], p[2] = m[2];
        if (g->arrays & GEOM_NORMAL) {
            float* n = geomNormal(g, index);
            n[0] = 0.0f, n[1] = -1.0f, n[2] = 0.0f;
        }
    } else if (kind == SUBDIV_XY) {
        float l = sqrtf(m[0] * m[0] + m[1] * m[1]);
        p[0] = m[0] / l, p[1] = m[1] / l, p[2] = m[2] / l;
        if (g->arrays & GEOM_NORMAL) {
            float* n = geomNormal(g, index);
            n[0] = -p[0], n[1] = -p[1], n[2] = -p[2];
        }
    } else {
        float l = sqrtf(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
        p[0] = m[0] / l, p[1] = m[1] / l, p[2] = m[2] / l;
    }
    return index;
}

// The shared midpoint: cached index, else a new vertex at M placed by kind.
static uint32_t subdivMidpoint(Geometry* g, uint32_t a, uint32_t b, SubdivCache* cache, SubdivKind kind)
{
    uint64_t key = geomSubdivEdgeKey(a, b);
    int64_t cached = geomSubdivCacheFind(cache, key);
    if (cached >= 0) return (uint32_t)cached;
    uint32_t index = subdivPlaceMidpoint(g, a, b, kind);
    geomSubdivCacheInsert(cache, key, index);
    return index;
}

// The edges of one whole pass: open addressing sized to the level (a level of millions of triangles would
// walk chains hundreds of nodes long in the fixed buckets), grown at half full. Same midpoints, same order.
struct SubdivEdgeTable {
    uint64_t* keys;  // kEmptyEdge where free
    uint32_t* values;
    size_t mask, used;
};
static const uint64_t kEmptyEdge = ~0ull;  // (max, max): no edge joins a vertex to itself at the last index

static bool edgeTableAlloc(SubdivEdgeTable* t, size_t capacity)
{
    t->keys = (uint64_t*)malloc(capacity * sizeof(uint64_t));
    t->values = (uint32_t*)malloc(capacity * sizeof(uint32_t));
    if (!t->keys || !t->values) {
        free(t->keys);
        free(t->values);
        t->keys = nullptr;
        t->values = nullptr;
        return false;
    }
    memset(t->keys, 0xFF, capacity * sizeof(uint64_t));
    t->mask = capacity - 1;
    t->used = 0;
    return true;
}

static size_t edgeSlot(const SubdivEdgeTable* t, uint64_t key)
{
    uint64_t h = key * 0x9E3779B97F4A7C15ull;
    size_t i = (size_t)(h >> 20) & t->mask;
    while (t->keys[i] != kEmptyEdge && t->keys[i] != key) i = (i + 1) & t->mask;
    return i;
}

static bool edgeTableGrow(SubdivEdgeTable* t)
{
    SubdivEdgeTable bigger;
    if (!edgeTableAlloc(&bigger, 2 * (t->mask + 1))) return false;
    for (size_t i = 0; i <= t->mask; i++) {
        if (t->keys[i] == kEmptyEdge) continue;
        size_t j = edgeSlot(&bigger, t->keys[i]);
        bigger.keys[j] = t->keys[i];
        bigger.values[j] = t->values[i];
    }
    bigger.used = t->used;
    free(t->keys);
    free(t->values);
    *t = bigger;
    return true;
}

static uint32_t subdivTableMidpoint(Geometry* g, uint32_t a, uint32_t b, SubdivEdgeTable* t, SubdivKind kind)
{
    uint64_t key = geomSubdivEdgeKey(a, b);
    size_t i = edgeSlot(t, key);
    if (t->keys[i] == key) return t->values[i];
    uint32_t index = subdivPlaceMidpoint(g, a, b, kind);
    // A table that cannot grow keeps its load: past half full the probes only get longer.
    if (2 * (t->used + 1) > t->mask + 1 && edgeTableGrow(t)) i = edgeSlot(t, key);
    if (t->used + 1 > t->mask) {
        // One slot always stays free so that probes end: without the record the edge only gets a second
        // vertex later; the mesh stays whole.
        LOG_E("geomSubdivCacheInsert", 41, "Out of memory for an edge of vertex %u", index);
        return index;
    }
    t->keys[i] = key;
    t->values[i] = index;
    t->used++;
    return index;
}

uint32_t geomSubdivMidpointFlat(Geometry* g, uint32_t a, uint32_t b, SubdivCache* cache)
{
    return subdivMidpoint(g, a, b, cache, SUBDIV_FLAT);
}

uint32_t geomSubdivMidpointXY(Geometry* g, uint32_t a, uint32_t b, SubdivCache* cache)
{
    return subdivMidpoint(g, a, b, cache, SUBDIV_XY);
}

uint32_t geomSubdivMidpointSphere(Geometry* g, uint32_t a, uint32_t b, SubdivCache* cache)
{
    return subdivMidpoint(g, a, b, cache, SUBDIV_SPHERE);
}

static Geometry* subdivide(Geometry* g, uint32_t k, SubdivKind kind)
{
    assert(k + 1 < g->surfaceCount);
    Surface* from = g->surfaces[k];
    Surface* to = g->surfaces[k + 1];
    // About 1.5 edges per triangle in a closed mesh: start at twice that, rounded up to a power of two.
    size_t capacity = 64;
    while (capacity < 3 * (size_t)from->triangleCount) capacity *= 2;
    SubdivEdgeTable table;
    if (!edgeTableAlloc(&table, capacity)) {
        LOG_E("geomSubdivide", 118, "Out of memory for the edge cache");
        return g;
    }
    for (uint32_t i = 0; i < from->triangleCount; i++) {
        uint32_t p = from->triangles[3 * i], q = from->triangles[3 * i + 1], r = from->triangles[3 * i + 2];
        uint32_t a = subdivTableMidpoint(g, p, q, &table, kind);
        uint32_t b = subdivTableMidpoint(g, q, r, &table, kind);
        uint32_t c = subdivTableMidpoint(g, r, p, &table, kind);
        const uint32_t fresh[4][3] = {{p, a, c}, {q, b, a}, {r, c, b}, {a, b, c}};
        for (const uint32_t* t : fresh) {
            uint32_t n = to->triangleCount;
            srfSetTriangleCount(to, n + 1);
            if (to->triangleCount != n + 1) break;  // refused growth, logged by the surface
            to->triangles[3 * n] = t[0];
            to->triangles[3 * n + 1] = t[1];
            to->triangles[3 * n + 2] = t[2];
        }
    }
    logPlain("Subdivision level %d vtx:%d fcs:%d\n", (int)(k + 1), (int)g->vertexCount, (int)to->triangleCount);
    free(table.keys);
    free(table.values);
    return g;
}

Geometry* geomSubdivideFlat(Geometry* g, uint32_t k) { return subdivide(g, k, SUBDIV_FLAT); }
Geometry* geomSubdivideXY(Geometry* g, uint32_t k) { return subdivide(g, k, SUBDIV_XY); }
Geometry* geomSubdivideSphere(Geometry* g, uint32_t k) { return subdivide(g, k, SUBDIV_SPHERE); }

uint32_t geomAddVertexNormalized(Geometry* g, const float point[3])
{
    float l = sqrtf(point[0] * point[0] + point[1] * point[1] + point[2] * point[2]);
    uint32_t index = geomAddVertex(g);
    float* p = geomCoord(g, index);
    p[0] = point[0] / l, p[1] = point[1] / l, p[2] = point[2] / l;
    return index;
}
