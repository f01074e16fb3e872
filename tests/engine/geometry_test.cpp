// geometry_test.cpp - vertex layout per mask, growth, copying, layout change, cloning, and the GPU buffers.
#include "engine/geometry.h"

#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/gl_command.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/log_capture.h"

namespace {

// One expected layout: an array mask, the byte offset of each array within a vertex, and the
// vertex size. A zero offset can mean either the start of the vertex or an absent array, so the
// mask decides whether it is compared.
struct LayoutCase {
    uint32_t mask;
    uint32_t coords, tcoords0, normal, color;
    // Byte offsets of attributes 0, 1 and 2, which come after the float arrays.
    uint32_t a0, a1, a2;
    uint32_t stride;
};

// The masks the system uses (0 = array absent, checked through the mask).
const LayoutCase kLayouts[] = {
    {0x1, 0, 0, 0, 0, 0, 0, 0, 16},
    {0x3, 0, 12, 0, 0, 0, 0, 0, 32},
    {0x9, 0, 0, 12, 0, 0, 0, 0, 32},
    {0xB, 0, 12, 20, 0, 0, 0, 0, 32},
    {0x400B, 0, 12, 20, 0, 32, 0, 0, 48},
    {0xC0B, 0, 12, 20, 0, 32, 36, 0, 48},
    {0x19, 0, 0, 12, 24, 0, 0, 0, 48},
    {0xC09, 0, 0, 12, 0, 24, 28, 0, 32},
    {0xC19, 0, 0, 12, 24, 40, 44, 0, 48},
    {0x1C003, 0, 12, 0, 0, 20, 24, 28, 32},
    {0x1C002, 0, 0, 0, 0, 8, 12, 16, 32},         // quad masks reach here with the coordinates forced in later
    {0x7F | 0x80, 0, 12, 28, 40, 56, 57, 0, 64},  // every float array plus u8 attributes 0 and 1
};

// Arrays are packed in a fixed order and the total is rounded up to a multiple of 16. Mask 0x19
// takes 12 bytes of coordinates, 12 of normal and 16 of colour, 40 in all, which gives a stride of
// 48. In the last row the two byte-sized attributes sit at 56 and 57, and 58 bytes round up to 64.
TEST(GeometryLayout, OffsetsAndStridePerMask)
{
    for (const LayoutCase& c : kLayouts) {
        // Names the failing row by its mask, since the loop runs through the whole table in one
        // test.
        SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << c.mask);
        GeomLayout l;
        geomLayout(c.mask, &l);
        EXPECT_EQ(l.stride, c.stride);
        if (c.mask & GEOM_COORDS) {
            EXPECT_EQ(l.coords, c.coords);
        }
        if (c.mask & GEOM_TCOORDS0) {
            EXPECT_EQ(l.tcoords0, c.tcoords0);
        }
        if (c.mask & GEOM_NORMAL) {
            EXPECT_EQ(l.normal, c.normal);
        }
        if (c.mask & GEOM_COLOR) {
            EXPECT_EQ(l.color, c.color);
        }
        if (c.mask & GEOM_ATTR_BITS(0)) {
            EXPECT_EQ(l.attribute[0], c.a0);
        }
        if (c.mask & GEOM_ATTR_BITS(1)) {
            EXPECT_EQ(l.attribute[1], c.a1);
        }
        if (c.mask & GEOM_ATTR_BITS(2)) {
            EXPECT_EQ(l.attribute[2], c.a2);
        }
        // Checks the rounding on its own, so a wrong stride typed into the table cannot hide it.
        EXPECT_EQ(l.stride % 16, 0u);
    }
}

TEST(GeometryLayout, PointersFollowTheLayout)
{
    Geometry* g = geomCreateExpandable(2, 1024, 1, 0xC19);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->stride, 48u);
    // The array pointers address vertex 0 inside one interleaved block; the same field of the next
    // vertex lies one stride further on.
    EXPECT_EQ(g->coords, g->vertices);
    EXPECT_EQ(g->normal, g->vertices + 12);
    EXPECT_EQ(g->color, g->vertices + 24);
    EXPECT_EQ(g->attribute[0], g->vertices + 40);
    EXPECT_EQ(g->attribute[1], g->vertices + 44);
    // Vertex 1 starts at byte 48 and its colour lies 24 bytes in, at byte 72.
    EXPECT_EQ((uint8_t*)geomColor(g, 1), g->vertices + 48 + 24);
    geomFree(g);
}

TEST(Geometry, CreateEmptyGivesOneDefaultSurface)
{
    LogCapture log;
    // A request for zero surfaces still yields one, so surfaces[0] can be used.
    Geometry* g = geomCreateExpandable(0, 1024, 0, 0x1);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->vertexCount, 0u);
    EXPECT_EQ(g->capacity, 0u);
    EXPECT_EQ(g->surfaceCount, 1u);
    EXPECT_EQ(g->stride, 16u);
    // Nothing has been uploaded yet, so a new geometry counts as changed.
    EXPECT_EQ(g->dirty, 1);
    // The OR is zero only if none of the three names has been created.
    EXPECT_EQ(g->vao | g->vbo | g->ibo, 0u);
    EXPECT_EQ(g->indices, nullptr);
    Surface* s = g->surfaces[0];
    EXPECT_STREQ(s->name, "Unnamed");
    EXPECT_EQ(s->triangleCount, 0u);
    EXPECT_EQ(s->material, nullptr);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(s->colorDiffuse[i], 0.5f);
        EXPECT_EQ(s->colorSpecular[i], 0.5f);
        EXPECT_EQ(s->textureName[i], nullptr);
    }
    EXPECT_TRUE(log.contains("Geometry:0 verts, 1 surfaces, 0x1 arrays, memory:0kB"));
    EXPECT_EQ(geomTriangleCount(g), 0u);
    geomFree(g);
}

TEST(Geometry, CreateLogsMemoryAndZeroesVertices)
{
    LogCapture log;
    Geometry* g = geomCreateExpandable(1000, 64, 3, 0x19);
    ASSERT_NE(g, nullptr);
    // 1000 vertices of 48 bytes are 48000 bytes, or 46.875 kB, which is logged rounded down.
    EXPECT_TRUE(log.contains("Geometry:1000 verts, 3 surfaces, 0x19 arrays, memory:46kB"));
    EXPECT_EQ(g->sizeHint, 64u);
    // The loop runs over raw bytes, so the padding at the end of each vertex is checked too.
    for (size_t i = 0; i < (size_t)g->capacity * g->stride; i++) ASSERT_EQ(g->vertices[i], 0);
    geomFree(g);
}

// The starting vertex count, which is also the starting capacity, and the capacity expected after
// one more vertex is added.
struct GrowthCase {
    uint32_t full;
    uint32_t capacityAfter;
};

TEST(Geometry, VertexGrowthRule)
{
    // The rows fit a rule based on the count needed, full + 1. Below 1024 it adds 64, so 1022
    // needs 1023 and gets 1087. From 1024 on it adds half, so 1023 needs 1024 and gets 1536, and
    // 2000 needs 2001 and gets 3001, rounded down.
    const GrowthCase cases[] = {{0, 65}, {1, 66}, {1022, 1087}, {1023, 1536}, {2000, 3001}};
    for (const GrowthCase& c : cases) {
        SCOPED_TRACE(c.full);
        Geometry* g = geomCreateExpandable(c.full, 1024, 1, 0x9);
        ASSERT_NE(g, nullptr);
        // With no vertices, full - 1 would wrap around to the largest unsigned value, so the
        // marker is written only when a last vertex exists.
        if (c.full) geomCoord(g, c.full - 1)[0] = 7.0f;
        uint32_t index = geomAddVertex(g);
        EXPECT_EQ(index, c.full);
        EXPECT_EQ(g->vertexCount, c.full + 1);
        EXPECT_EQ(g->capacity, c.capacityAfter);
        if (c.full) {
            EXPECT_EQ(geomCoord(g, c.full - 1)[0], 7.0f);
        }                                                  // old data kept
        for (uint32_t i = c.full; i < g->capacity; i++) {  // new room zeroed
            ASSERT_EQ(geomCoord(g, i)[0], 0.0f);
            ASSERT_EQ(geomNormal(g, i)[2], 0.0f);
        }
        // No growth while there is room.
        uint32_t capacity = g->capacity;
        geomAddVertex(g);
        EXPECT_EQ(g->capacity, capacity);
        geomFree(g);
    }
}

TEST(Surface, TriangleGrowthKeepsContentsAndDropsBuffer)
{
    Geometry* g = geomCreateExpandable(3, 1024, 1, 0x1);
    Surface* s = g->surfaces[0];
    // A count of zero on a fresh surface still allocates room for 64 triangles, so the pointer is
    // not null.
    srfSetTriangleCount(s, 0);
    EXPECT_EQ(s->triangleCapacity, 64u);
    EXPECT_NE(s->triangles, nullptr);
    srfSetTriangleCount(s, 2);
    // Slot 3 is the first index of triangle 1. It serves as a marker through the shrink and the
    // growth that follow.
    s->triangles[3] = 9;
    EXPECT_EQ(s->triangleCapacity, 64u);
    srfSetTriangleCount(s, 1);  // smaller: storage kept
    EXPECT_EQ(s->triangleCount, 1u);
    EXPECT_EQ(s->triangleCapacity, 64u);
    EXPECT_EQ(s->triangles[3], 9u);
    srfSetTriangleCount(s, 1500);
    // Capacity is counted in triangles, not indices: 1500 plus half of it is 2250.
    EXPECT_EQ(s->triangleCapacity, 2250u);
    EXPECT_EQ(s->triangles[3], 9u);
    // This is the last index of the last counted triangle, and the new room reads as zero.
    EXPECT_EQ(s->triangles[1499 * 3 + 2], 0u);
    EXPECT_EQ(s->ibo, 0u);
    geomFree(g);
}

TEST(Geometry, CopyVertexCopiesOnlyCommonArrays)
{
    // The two masks share coordinates, normal and byte attribute 0. Colour exists only in the
    // first geometry and the texture coordinates only in the second.
    Geometry* a = geomCreateExpandable(1, 1024, 1, 0x19 | GEOM_ATTR_U8);
    Geometry* b = geomCreateExpandable(2, 1024, 1, 0xB | GEOM_ATTR_U8);
    const float p[3] = {1, 2, 3}, n[3] = {0, 1, 0}, c[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    memcpy(geomCoord(a, 0), p, 12);
    memcpy(geomNormal(a, 0), n, 12);
    memcpy(geomColor(a, 0), c, 16);
    *geomAttribute(a, 0, 0) = 200;
    // A mask of all ones adds no restriction, so the shared arrays decide. The normal sits at byte
    // 12 in the source and at byte 20 in the target, so the copy has to go array by array; a block
    // copy of the vertex would misplace it.
    geomCopyVertex(a, 0, b, 1, 0xFFFFFFFF);
    EXPECT_EQ(memcmp(geomCoord(b, 1), p, 12), 0);
    EXPECT_EQ(memcmp(geomNormal(b, 1), n, 12), 0);
    // The source has no texture coordinates, so the target keeps its zero.
    EXPECT_EQ(geomTcoord0(b, 1)[0], 0.0f);
    EXPECT_EQ(*geomAttribute(b, 0, 1), 200);
    // The mask narrows the copy further.
    Geometry* d = geomCreateExpandable(1, 1024, 1, 0x19);
    geomCopyVertex(a, 0, d, 0, GEOM_COLOR);
    // Both geometries have coordinates, yet they stay zero because the mask names only colour.
    EXPECT_EQ(geomCoord(d, 0)[0], 0.0f);
    EXPECT_EQ(memcmp(geomColor(d, 0), c, 16), 0);
    geomFree(a);
    geomFree(b);
    geomFree(d);
}

TEST(Geometry, SetArraysSameMaskChangesNothing)
{
    Geometry* g = geomCreateExpandable(4, 1024, 1, 0x19);
    uint8_t* block = g->vertices;
    EXPECT_EQ(geomSetArrays(g, 0x19), 1);
    // The block is not reallocated, so pointers into it stay valid when the mask is unchanged.
    EXPECT_EQ(g->vertices, block);
    EXPECT_EQ(g->stride, 48u);
    geomFree(g);
}

TEST(Geometry, SetArraysKeepsCommonDataAndZeroesNewArrays)
{
    Geometry* g = geomCreateExpandable(0, 1024, 2, 0x1);
    // Adding one at a time leaves spare room: capacity goes from 0 to 65 and then, for the 66th
    // vertex, to 130. The later check for 70 therefore shows that the layout change drops the
    // spare room.
    for (int i = 0; i < 70; i++) {
        uint32_t v = geomAddVertex(g);
        geomCoord(g, v)[0] = (float)i;
        geomCoord(g, v)[2] = -(float)i;
    }
    srfSetTriangleCount(g->surfaces[1], 1);
    // Index 69 names the last vertex. It stays correct because the layout change keeps the
    // vertices in order.
    g->surfaces[1]->triangles[2] = 69;
    ASSERT_EQ(geomSetArrays(g, 0x19), 1);
    EXPECT_EQ(g->arrays, 0x19u);
    EXPECT_EQ(g->stride, 48u);
    EXPECT_EQ(g->capacity, 70u);  // the temporary's capacity: the vertex count
    EXPECT_EQ(g->dirty, 1);
    for (int i = 0; i < 70; i++) {
        ASSERT_EQ(geomCoord(g, i)[0], (float)i);
        ASSERT_EQ(geomCoord(g, i)[2], -(float)i);
        for (int k = 0; k < 3; k++) ASSERT_EQ(geomNormal(g, i)[k], 0.0f);
        for (int k = 0; k < 4; k++) ASSERT_EQ(geomColor(g, i)[k], 0.0f);
    }
    EXPECT_EQ(g->surfaceCount, 2u);  // surfaces untouched
    EXPECT_EQ(g->surfaces[1]->triangles[2], 69u);
    // Back to a smaller layout: the coordinates survive again.
    ASSERT_EQ(geomSetArrays(g, 0x3), 1);
    // Coordinates and texture coordinates take 20 bytes, rounded up to 32; normal and colour are
    // dropped.
    EXPECT_EQ(g->stride, 32u);
    EXPECT_EQ(geomCoord(g, 69)[0], 69.0f);
    geomFree(g);
}

TEST(Geometry, SetArraysWithoutCoordinatesStillStoresThem)
{
    Geometry* g = geomCreateExpandable(2, 1024, 1, 0x1);
    geomCoord(g, 1)[1] = 5;
    ASSERT_EQ(geomSetArrays(g, GEOM_NORMAL), 1);
    EXPECT_EQ(g->arrays, 0x9u);  // the block was built with coordinates, so the mask says so
    EXPECT_EQ(g->stride, 32u);
    EXPECT_EQ(geomCoord(g, 1)[1], 5.0f);
    geomFree(g);
}

TEST(Geometry, CloneCopiesVerticesAndTrianglesButNotSurfaceState)
{
    Geometry* g = geomCreateExpandable(3, 64, 2, 0xB);
    for (uint32_t i = 0; i < 3; i++) {
        geomCoord(g, i)[0] = (float)i + 1;
        geomTcoord0(g, i)[1] = 0.25f * (float)i;
    }
    srfSetTriangleCount(g->surfaces[1], 1);
    g->surfaces[1]->triangles[0] = 2;
    g->surfaces[1]->triangles[1] = 1;
    // The name is a heap string, so the default is freed before a duplicated one takes its place.
    free(g->surfaces[1]->name);
    g->surfaces[1]->name = strdup("hull");
    g->surfaces[1]->colorDiffuse[0] = 1;
    g->surfaces[1]->hidden = 1;
    Geometry* c = geomClone(g);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->vertexCount, 3u);
    EXPECT_EQ(c->surfaceCount, 2u);
    // The clone gets a hint of 1024, not the 64 of its source.
    EXPECT_EQ(c->sizeHint, 1024u);
    EXPECT_EQ(c->arrays, 0xBu);
    EXPECT_EQ(geomCoord(c, 2)[0], 3.0f);
    EXPECT_EQ(geomTcoord0(c, 2)[1], 0.5f);
    EXPECT_EQ(c->surfaces[1]->triangleCount, 1u);
    EXPECT_EQ(c->surfaces[1]->triangles[0], 2u);
    EXPECT_EQ(c->surfaces[1]->triangles[1], 1u);
    // Name, colours and the hidden flag have their creation defaults in the clone, so a caller who
    // needs the source's values must copy them.
    EXPECT_STREQ(c->surfaces[1]->name, "Unnamed");
    EXPECT_EQ(c->surfaces[1]->colorDiffuse[0], 0.5f);
    EXPECT_EQ(c->surfaces[1]->hidden, 0);
    // GPU buffers are not shared: the clone has none and must be uploaded itself.
    EXPECT_EQ(c->dirty, 1);
    EXPECT_EQ(c->vbo, 0u);
    EXPECT_EQ(geomTriangleCount(c), 1u);
    geomFree(g);
    geomFree(c);
}

TEST(Geometry, PrintLayoutListsPresentArrays)
{
    // Shifting a type flag by n selects attribute n, so this mask asks for a float, a 32-bit
    // integer and a byte as attributes 0, 1 and 2.
    Geometry* g =
        geomCreateExpandable(1, 1024, 1, 0xB | (GEOM_ATTR_F32 << 0) | (GEOM_ATTR_U32 << 1) | (GEOM_ATTR_U8 << 2));
    // The capture starts after creation, because the exact comparison below would fail if the
    // creation message were in the text.
    LogCapture log;
    geomPrintLayout(g);
    geomPrintLayout(nullptr);
    EXPECT_EQ(log.text, "struct geometry_main_entity {\n  Vector3 coords;\n  Vector2 tcoords0;\n  Vector3 normal;\n"
                        "  float attribute;\n  uint32 attribute;\n  uint8 attribute;\n");
    geomFree(g);
}

// ---- GPU buffers ----

class GeometryGl : public GlTest {};

// Returns the size in bytes. The starting value of -1 keeps a failed query from passing as an
// empty buffer, and the target is unbound again before returning.
GLint bufferSize(GLuint buffer, GLenum target = GL_ARRAY_BUFFER)
{
    GLint size = -1;
    glBindBuffer(target, buffer);
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    glBindBuffer(target, 0);
    return size;
}

TEST_F(GeometryGl, CreateWithoutVerticesMakesOnlyArrayAndElementBuffers)
{
    Geometry* g = geomCreateExpandable(0, 1024, 2, 0x1);
    srfSetTriangleCount(g->surfaces[1], 2);
    // The return value is the vertex buffer name, which is 0 here because there are no vertices to
    // store.
    EXPECT_EQ(geomCreateVBO(g), 0u);
    EXPECT_NE(g->vao, 0u);
    EXPECT_EQ(g->vbo, 0u);
    EXPECT_EQ(g->surfaces[0]->ibo, 0u);
    ASSERT_NE(g->surfaces[1]->ibo, 0u);
    // Two triangles of three 4-byte indices make 24 bytes. Surface 0 has no triangles and so gets
    // no buffer.
    EXPECT_EQ(bufferSize(g->surfaces[1]->ibo, GL_ELEMENT_ARRAY_BUFFER), 24);
    EXPECT_EQ(g->dirty, 0);
    EXPECT_EQ(geomCreateVBO(nullptr), 0u);
    geomFree(g);
}

TEST_F(GeometryGl, GrowthDropsTheBufferAndTheNextUpdateAllocatesItWhole)
{
    Geometry* g = geomCreateExpandable(4, 1024, 1, 0x19);
    geomCoord(g, 3)[0] = 1.5f;
    GLuint vbo = geomCreateVBO(g);
    ASSERT_NE(vbo, 0u);
    EXPECT_EQ(bufferSize(vbo), 4 * 48);
    // Saved to show that growth replaces the vertex buffer but keeps the vertex array.
    GLuint vao = g->vao;
    geomAddVertex(g);
    EXPECT_EQ(g->vbo, 0u);
    EXPECT_EQ(g->dirty, 1);
    // The old buffer is really deleted in GL, not just forgotten by the geometry.
    EXPECT_EQ(glIsBuffer(vbo), GL_FALSE);
    geomCoord(g, 4)[1] = 2.5f;
    geomUpdateVBO(g, 4, 1);  // a one-vertex range still allocates the whole new capacity
    ASSERT_NE(g->vbo, 0u);
    EXPECT_EQ(g->vao, vao);
    // Growing from 4 to 5 vertices gives a capacity of 5 + 64 = 69, so the buffer holds 69 * 48 =
    // 3312 bytes.
    EXPECT_EQ(bufferSize(g->vbo), (GLint)(g->capacity * 48));
    EXPECT_EQ(g->dirty, 0);
    float readBack[2] = {0, 0};
    glBindBuffer(GL_ARRAY_BUFFER, g->vbo);
    // Byte 144 is x of vertex 3, which lies outside the requested range; finding 1.5 there proves
    // the whole block was sent. Byte 196 is y of vertex 4.
    glGetBufferSubData(GL_ARRAY_BUFFER, 3 * 48, 4, &readBack[0]);
    glGetBufferSubData(GL_ARRAY_BUFFER, 4 * 48 + 4, 4, &readBack[1]);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(readBack[0], 1.5f);
    EXPECT_EQ(readBack[1], 2.5f);
    geomFree(g);
}

TEST_F(GeometryGl, PartialUpdateReplacesOnlyItsRange)
{
    Geometry* g = geomCreateExpandable(3, 1024, 1, 0x1);
    for (uint32_t i = 0; i < 3; i++) geomCoord(g, i)[0] = (float)i;
    geomCreateVBO(g);
    // All three vertices change in memory, but only vertex 1 is uploaded, so the buffer must read
    // 0, 11, 2. Writing through geomCoord does not mark the geometry dirty; the explicit range is
    // sent regardless.
    for (uint32_t i = 0; i < 3; i++) geomCoord(g, i)[0] = 10.0f + (float)i;
    geomUpdateVBO(g, 1, 1);
    float x[3];
    glBindBuffer(GL_ARRAY_BUFFER, g->vbo);
    for (int i = 0; i < 3; i++) glGetBufferSubData(GL_ARRAY_BUFFER, i * 16, 4, &x[i]);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(x[0], 0.0f);
    EXPECT_EQ(x[1], 11.0f);
    EXPECT_EQ(x[2], 2.0f);
    geomFree(g);
}

TEST_F(GeometryGl, DeleteKeepsTheArrayAndMarksDirty)
{
    Geometry* g = geomCreateExpandable(3, 1024, 1, 0x1);
    srfSetTriangleCount(g->surfaces[0], 1);
    geomCreateVBO(g);
    GLuint vao = g->vao;
    ASSERT_NE(g->surfaces[0]->ibo, 0u);
    geomDeleteGPUBuffers(g);
    EXPECT_EQ(g->vao, vao);
    EXPECT_EQ(g->vbo, 0u);
    EXPECT_EQ(g->surfaces[0]->ibo, 0u);
    // With its buffers gone the geometry needs a new upload, which the flag records.
    EXPECT_EQ(g->dirty, 1);
    geomDeleteGPUBuffers(nullptr);  // only drains and locks
    // A triangle count change drops the surface buffer; the update re-creates it at the new size.
    geomUpdateVBO(g, 0, 3);
    srfSetTriangleCount(g->surfaces[0], 2);
    EXPECT_EQ(g->surfaces[0]->ibo, 0u);
    geomUpdateVBO(g, 0, 3);
    // The buffer is made anew for two triangles, 2 * 3 * 4 = 24 bytes; the earlier one held 12.
    EXPECT_EQ(bufferSize(g->surfaces[0]->ibo, GL_ELEMENT_ARRAY_BUFFER), 24);
    geomFree(g);
}

TEST_F(GeometryGl, SetArraysDropsBuffersUnlessTheMaskIsUnchanged)
{
    Geometry* g = geomCreateExpandable(3, 1024, 1, 0x1);
    geomCreateVBO(g);
    GLuint vbo = g->vbo;
    EXPECT_EQ(geomSetArrays(g, 0x1), 1);
    EXPECT_EQ(g->vbo, vbo);
    EXPECT_EQ(g->dirty, 0);
    EXPECT_EQ(geomSetArrays(g, 0x9), 1);
    // The stride goes from 16 to 32 bytes, so the old buffer no longer matches the layout and has
    // to go.
    EXPECT_EQ(g->vbo, 0u);
    EXPECT_EQ(g->dirty, 1);
    geomFree(g);
}

// Copies raw 4-byte words, so it also serves for index buffers if the result is compared bit by
// bit. The -1 fill makes a failed read visible.
std::vector<float> readFloats(GLuint buffer, GLenum target, size_t count)
{
    std::vector<float> out(count, -1.0f);
    glBindBuffer(target, buffer);
    glGetBufferSubData(target, 0, (GLsizeiptr)(count * 4), out.data());
    glBindBuffer(target, 0);
    return out;
}

// The CPU copy goes, the buffers (uploaded first when missing) stay as they were; updates and a re-marked dirty
// flag send nothing, and a layout change that would need the copy is refused.
TEST_F(GeometryGl, ReleasedCopyKeepsItsBuffersAndRefusesChanges)
{
    Geometry* g = geomCreateExpandable(4, 1024, 2, 0x19);
    for (uint32_t i = 0; i < 4; i++) geomCoord(g, i)[0] = 1.0f + (float)i;
    srfSetTriangleCount(g->surfaces[0], 2);
    const uint32_t tris[6] = {0, 1, 2, 0, 2, 3};
    memcpy(g->surfaces[0]->triangles, tris, sizeof(tris));
    geomReleaseCPUCopy(g);  // never uploaded: uploads first
    ASSERT_NE(g->vbo, 0u);
    ASSERT_NE(g->surfaces[0]->ibo, 0u);
    EXPECT_EQ(g->dirty, 0);
    // The array pointers are cleared along with the block, so vertices can no longer be reached
    // through them. The counts below remain, since they still describe what the buffers hold.
    EXPECT_EQ(g->vertices, nullptr);
    EXPECT_EQ(g->coords, nullptr);
    EXPECT_EQ(g->color, nullptr);
    EXPECT_EQ(g->surfaces[0]->triangles, nullptr);
    EXPECT_EQ(g->surfaces[0]->triangleCount, 2u);
    EXPECT_EQ(g->vertexCount, 4u);
    GLuint vbo = g->vbo, ibo = g->surfaces[0]->ibo;
    {
        LogCapture log;
        geomUpdateVBO(g, 0, 4);
        // A dirty flag would normally lead to an upload, but there is no source data left. The
        // calls must clear the flag and keep the existing buffers.
        g->dirty = 1;
        geomCreateVBO(g);
        geomUpdateVBO(g, 0, 4);
        EXPECT_EQ(log.text.find("glError"), std::string::npos) << log.text;
        EXPECT_EQ(log.text.find("neither"), std::string::npos) << log.text;
    }
    EXPECT_EQ(g->dirty, 0);
    EXPECT_EQ(g->vbo, vbo);
    EXPECT_EQ(g->surfaces[0]->ibo, ibo);
    // The second surface never had triangles, so releasing the copy creates no element buffer for
    // it.
    EXPECT_EQ(g->surfaces[1]->ibo, 0u);
    EXPECT_EQ(bufferSize(vbo), 4 * 48);
    std::vector<float> v = readFloats(vbo, GL_ARRAY_BUFFER, 48);
    // One vertex is 48 bytes or 12 floats, so v[12 * i] is x of vertex i.
    for (int i = 0; i < 4; i++) EXPECT_EQ(v[12 * i], 1.0f + (float)i);
    std::vector<float> t = readFloats(ibo, GL_ELEMENT_ARRAY_BUFFER, 6);
    // The vector holds index bits, so they are compared as bytes and not as float values.
    EXPECT_EQ(memcmp(t.data(), tris, sizeof(tris)), 0);
    {
        LogCapture log;
        // Refusal returns 0 and leaves the mask and vertex buffer as they were; rearranging the
        // arrays would need the vertex data in memory.
        EXPECT_EQ(geomSetArrays(g, 0x9), 0);
        EXPECT_TRUE(log.contains("without its CPU copy")) << log.text;
    }
    EXPECT_EQ(g->arrays, 0x19u);
    EXPECT_EQ(g->vbo, vbo);
    geomReleaseCPUCopy(g);  // a second release and a null geometry change nothing
    geomReleaseCPUCopy(nullptr);
    EXPECT_EQ(g->vbo, vbo);
    geomFree(g);
}

// A released geometry that has lost its vertex buffer cannot draw: the update says so.
TEST_F(GeometryGl, ReleasedCopyWithoutBufferIsReported)
{
    Geometry* g = geomCreateExpandable(3, 1024, 1, 0x1);
    geomReleaseCPUCopy(g);
    // The GPU buffer held the only remaining vertex data, so after this call the update has
    // nothing to upload from.
    geomDeleteGPUBuffers(g);
    LogCapture log;
    geomUpdateVBO(g, 0, 3);
    EXPECT_TRUE(log.contains("Geometry of 3 vertices has neither its CPU copy nor a vertex buffer")) << log.text;
    EXPECT_EQ(g->vbo, 0u);
    geomFree(g);
}

TEST_F(GeometryGl, OtherThreadsHandTheirUploadsToTheMainThread)
{
    Geometry* g = geomCreateExpandable(8, 1024, 1, 0x1);
    geomCoord(g, 7)[2] = 4.0f;
    // A plain variable is enough, because the main thread reads it only after join. The flag below
    // is atomic because both threads use it while running.
    uint32_t created = 0;
    std::atomic<bool> updated{false};
    std::thread worker([&] {
        created = geomCreateVBO(g);
        // Written after the first upload, so reading back 6 instead of 4 proves that the later
        // update arrived as well.
        geomCoord(g, 7)[2] = 6.0f;
        geomUpdateVBO(g, 7, 1);
        updated = true;
    });
    // The test thread is the main thread: drain until the worker is through.
    while (!updated) {
        noxProcessCommands();
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_NE(created, 0u);
    // The worker received the actual buffer name, so its create call returned only after the main
    // thread had made the buffer.
    EXPECT_EQ(created, g->vbo);
    float z = 0;
    glBindBuffer(GL_ARRAY_BUFFER, g->vbo);
    // With a stride of 16, vertex 7 starts at byte 112 and its z lies 8 bytes further on.
    glGetBufferSubData(GL_ARRAY_BUFFER, 7 * 16 + 8, 4, &z);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(z, 6.0f);
    geomFree(g);
}

}  // namespace
