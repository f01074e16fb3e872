// geometry.h - the one mesh type: an interleaved vertex block laid out by an array mask, surfaces with
// their own triangles, materials and colours, growth and copying, and the GL buffers uploaded lazily.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct Texture;
struct Material;

// Array mask bits; the arrays lie in a vertex in this order, packed, the stride rounded up to 16.
enum GeomArray {
    GEOM_COORDS = 0x1,      // 3 floats
    GEOM_TCOORDS0 = 0x2,    // 2 floats
    GEOM_TCOORDS1 = 0x4,    // 2 floats
    GEOM_NORMAL = 0x8,      // 3 floats
    GEOM_COLOR = 0x10,      // 4 floats
    GEOM_ATTR_U8 = 0x40,    // << i: attribute i as one unsigned byte
    GEOM_ATTR_U32 = 0x400,  // << i: attribute i as one u32
    GEOM_ATTR_F32 = 0x4000  // << i: attribute i as one float
};

// The three kind bits of attribute i.
#define GEOM_ATTR_BITS(i) ((uint32_t)((GEOM_ATTR_U8 | GEOM_ATTR_U32 | GEOM_ATTR_F32) << (i)))

#define SURFACE_TEXTURE_SLOTS 4

struct Surface {
    char* name;                                // owned, "Unnamed" at creation
    char* textureName[SURFACE_TEXTURE_SLOTS];  // owned, null = none
    Texture* texture[SURFACE_TEXTURE_SLOTS];   // not owned
    uint32_t* triangles;                       // owned, three vertex indices per triangle, winding order
    uint32_t triangleCount;
    uint32_t triangleCapacity;
    uint8_t materialFlag;  // adds 0x40 to the uploaded material id
    uint8_t effectFlag;
    uint8_t useDerivedNormal;  // uploaded as "gUseDerivedNormal"
    uint8_t hidden;            // skipped by the scene passes
    uint32_t ibo;              // element buffer of triangles, 0 = none
    Material* material;        // colour pass, not owned
    Material* shadowMaterial;  // shadow pass, not owned
    float colorDiffuse[4];     // 0.5 each at creation
    float colorSpecular[4];
};

struct Geometry {
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t surfaceCount;   // at least 1
    uint32_t sizeHint;       // kept and copied only
    uint32_t capacity;       // vertices allocated
    uint8_t* vertices;       // capacity * stride bytes, owned
    uint32_t* indices;       // optional flat index list (indexCount entries), owned
    Surface** surfaces;      // surfaceCount owned surfaces
    uint32_t vao, vbo, ibo;  // GL names, 0 = none
    // Vertex 0's element of each array; vertex i's lies i * stride bytes further. Meaningless when absent.
    uint8_t* coords;
    uint8_t* tcoords0;
    uint8_t* tcoords1;
    uint8_t* normal;
    uint8_t* color;
    uint8_t* attribute[4];
    uint32_t arrays;  // array mask
    uint32_t stride;  // bytes per vertex
    uint8_t dirty;    // the GPU copy is missing or stale
};

// Byte offsets of the arrays within a vertex and the stride for a mask (absent arrays: offset 0).
struct GeomLayout {
    uint32_t coords, tcoords0, tcoords1, normal, color;
    uint32_t attribute[4];
    uint32_t attributeSize[4];  // 0 when absent, else 1 or 4
    uint32_t stride;
};

// Computes the layout that a mask describes.
void geomLayout(uint32_t mask, GeomLayout* out);

// Element pointers of vertex i (no bounds check; the array must be in the mask).
inline float* geomCoord(Geometry* g, uint32_t i) { return (float*)(g->coords + (size_t)i * g->stride); }
inline float* geomTcoord0(Geometry* g, uint32_t i) { return (float*)(g->tcoords0 + (size_t)i * g->stride); }
inline float* geomTcoord1(Geometry* g, uint32_t i) { return (float*)(g->tcoords1 + (size_t)i * g->stride); }
inline float* geomNormal(Geometry* g, uint32_t i) { return (float*)(g->normal + (size_t)i * g->stride); }
inline float* geomColor(Geometry* g, uint32_t i) { return (float*)(g->color + (size_t)i * g->stride); }
inline uint8_t* geomAttribute(Geometry* g, int a, uint32_t i) { return g->attribute[a] + (size_t)i * g->stride; }

// A geometry of n zeroed vertices with surfaceCount (0 = 1) empty surfaces; dirty, no GL objects; null on failure.
Geometry* geomCreateExpandable(uint32_t n, uint32_t sizeHint, uint32_t surfaceCount, uint32_t mask);
// Recomputes the array pointers from the mask (after every (re)allocation of the vertex block).
void geomSetupArrayPointers(Geometry* geometry, uint32_t mask);
// Appends one zeroed vertex and returns its index; growth drops the vertex buffer and marks the geometry dirty.
uint32_t geomAddVertex(Geometry* geometry);
// Makes the surface hold n triangles (old ones kept, new ones zeroed); always drops its element buffer.
void srfSetTriangleCount(Surface* surface, uint32_t n);
// Copies vertex i of source into vertex j of destination for the arrays both have and the mask names.
void geomCopyVertex(const Geometry* source, uint32_t i, Geometry* destination, uint32_t j, uint32_t mask);
// Changes the layout, keeping the arrays common to both; 1 on success (also when unchanged), 0 on failure.
int geomSetArrays(Geometry* geometry, uint32_t mask);
// Deep copy of the vertices and triangles; the surfaces keep their creation defaults; null on failure.
Geometry* geomClone(const Geometry* geometry);
// Sum of the surfaces' triangle counts.
uint32_t geomTriangleCount(const Geometry* geometry);
// Debug output of the layout as plain lines.
void geomPrintLayout(const Geometry* geometry);
// Frees the GL buffers, surfaces, vertex block and record; null is ignored.
void geomFree(Geometry* geometry);
// Drops the CPU copy of a geometry that is drawn from its GL buffers alone: uploads what is missing, then frees
// the vertex block, the flat index list and the triangle arrays (the counts, capacity and buffers stay, the
// array pointers become null). Only for geometries that nothing reads or changes on the CPU any more: later
// updates send nothing from the CPU and a layout change is refused. Null is ignored.
void geomReleaseCPUCopy(Geometry* geometry);

// Creates the vertex array, vertex buffer and element buffers; returns the vertex buffer (0 without vertices).
// Callable from any thread: off the main thread it runs there as a command.
uint32_t geomCreateVBO(Geometry* geometry);
// Sends vertices first .. first + count - 1 and re-sends the index lists, creating what is missing; any thread.
void geomUpdateVBO(Geometry* geometry, uint32_t first, uint32_t count);
// Deletes the vertex buffer and the surface element buffers and marks the geometry dirty; main thread only.
void geomDeleteGPUBuffers(Geometry* geometry);
