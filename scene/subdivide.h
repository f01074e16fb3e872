// subdivide.h - 1-to-4 triangle subdivision of procedural meshes: surface k of a geometry becomes surface
// k + 1, one new vertex per edge (shared by the edge's two triangles through an edge cache). Surface k holds
// level k, so a mesh meant for L levels is made with L + 1 surfaces and subdivided for k = 0 .. L - 1.
#pragma once
#include <stdint.h>

struct Geometry;

#define SUBDIV_CACHE_BUCKETS 8192

// One cached edge: the key of its two vertices and the index of its midpoint vertex.
struct SubdivCacheNode {
    uint64_t key;
    uint32_t index;
    SubdivCacheNode* next;
};

// The midpoints made so far in one pass: buckets of singly linked lists, newest first.
struct SubdivCache {
    SubdivCacheNode* buckets[SUBDIV_CACHE_BUCKETS];
};

// The key of edge (a, b): (min << 32) | max, the same in both directions.
uint64_t geomSubdivEdgeKey(uint32_t a, uint32_t b);
// The bucket of a key: the 64-to-32-bit integer hash of the key, & 0x1FFF.
uint32_t geomSubdivBucket(uint64_t key);
// Records key -> index; an existing node of the key gets the new index, else a node goes in front.
void geomSubdivCacheInsert(SubdivCache* cache, uint64_t key, uint32_t index);
// The cached index of the key, or -1.
int64_t geomSubdivCacheFind(const SubdivCache* cache, uint64_t key);

// The vertex on edge (a, b), made on first use: at the midpoint M with normal (0, -1, 0) (flat); M divided
// by its length in the xy plane, z too, with the negated position as normal (XY); M / |M| with the normal
// left zero (sphere).
uint32_t geomSubdivMidpointFlat(Geometry* geometry, uint32_t a, uint32_t b, SubdivCache* cache);
uint32_t geomSubdivMidpointXY(Geometry* geometry, uint32_t a, uint32_t b, SubdivCache* cache);
uint32_t geomSubdivMidpointSphere(Geometry* geometry, uint32_t a, uint32_t b, SubdivCache* cache);

// Subdivides surface k into surface k + 1 (its triangles appended behind any it holds) with the matching
// midpoint and prints "Subdivision level ..."; the geometry needs a surface k + 1. Returns the geometry.
Geometry* geomSubdivideFlat(Geometry* geometry, uint32_t k);
Geometry* geomSubdivideXY(Geometry* geometry, uint32_t k);
Geometry* geomSubdivideSphere(Geometry* geometry, uint32_t k);

// Appends a vertex at point / |point| (coordinates only) and returns its index.
uint32_t geomAddVertexNormalized(Geometry* geometry, const float point[3]);
