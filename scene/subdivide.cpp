// subdivide.cpp - edge-cached 1-to-4 subdivision (see subdivide.h).
#include "scene/subdivide.h"

#include <assert.h>
#include <math.h>
#include <stdlib.h>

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

static SubdivCache* subdivCacheCreate()
{
    return (SubdivCache*)calloc(1, sizeof(SubdivCache));
}

static void subdivCacheFree(SubdivCache* cache)
{
    if (!cache) return;
    for (uint32_t i = 0; i < SUBDIV_CACHE_BUCKETS; i++) {
        SubdivCacheNode* node = cache->buckets[i];
        while (node) {
            SubdivCacheNode* next = node->next;
            free(node);
            node = next;
        }
    }
    free(cache);
}

enum SubdivKind { SUBDIV_FLAT, SUBDIV_XY, SUBDIV_SPHERE };

// The shared midpoint: cached index, else a new vertex at M placed by kind.
static uint32_t subdivMidpoint(Geometry* g, uint32_t a, uint32_t b, SubdivCache* cache, SubdivKind kind)
{
    uint64_t key = geomSubdivEdgeKey(a, b);
    int64_t cached = geomSubdivCacheFind(cache, key);
    if (cached >= 0) return (uint32_t)cached;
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
    geomSubdivCacheInsert(cache, key, index);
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
    SubdivCache* cache = subdivCacheCreate();
    if (!cache) {
        LOG_E("geomSubdivide", 118, "Out of memory for the edge cache");
        return g;
    }
    Surface* from = g->surfaces[k];
    Surface* to = g->surfaces[k + 1];
    for (uint32_t i = 0; i < from->triangleCount; i++) {
        uint32_t p = from->triangles[3 * i], q = from->triangles[3 * i + 1], r = from->triangles[3 * i + 2];
        uint32_t a = subdivMidpoint(g, p, q, cache, kind);
        uint32_t b = subdivMidpoint(g, q, r, cache, kind);
        uint32_t c = subdivMidpoint(g, r, p, cache, kind);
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
    subdivCacheFree(cache);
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
