// geometry.cpp - geometry and surface records, the vertex layout, growth, copying, and the GPU buffers.
// Size changes drop the affected GL buffer; the next update or attribute binding re-creates it whole.
#include "engine/geometry.h"

#include <GL/glew.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>

#include "core/log.h"
#include "engine/gl_command.h"
#include "engine/gl_context.h"

// Keeps each mesh as one interleaved CPU block plus a triangle list per surface, and mirrors them
// into GL buffers on demand. geomLayout turns an array mask into offsets and a stride, and
// geomSetupArrayPointers makes the array pointers follow the block after creation, growth or a
// layout change. Growth and layout changes delete the affected buffers, and a name of 0 tells the
// next geomCreateVBO or geomUpdateVBO to build them anew. Those two first offer the work to
// noxSubmitCommand and do it themselves under glBufferLock when that declines. Vertices edited in
// place reach the GPU through geomUpdateVBO.
static void geomDrainGlErrors(const char* step)
{
    int count = 0;
    while (unsigned error = glTakeError(&count)) LOG_I("checkGlError", 44, "after %s() glError (0x%x)\\n", step, error);
}

// Walks the arrays in a fixed order, adding the size of each present one to a running offset. Mask
// 0xB (coordinates, tcoords0, normal) gives offsets 0, 12 and 20 and a stride of 32.
void geomLayout(uint32_t mask, GeomLayout* out)
{
    memset(out, 0, sizeof(*out));
    uint32_t offset = 0;
    if (mask & GEOM_COORDS) {
        out->coords = offset;
        offset += 12;
    }
    if (mask & GEOM_TCOORDS0) {
        out->tcoords0 = offset;
        offset += 8;
    }
    if (mask & GEOM_TCOORDS1) {
        out->tcoords1 = offset;
        offset += 8;
    }
    if (mask & GEOM_NORMAL) {
        out->normal = offset;
        offset += 12;
    }
    if (mask & GEOM_COLOR) {
        out->color = offset;
        offset += 16;
    }
    for (int i = 0; i < 4; i++) {
        uint32_t size = 0;
        // A 4-byte kind wins when the byte kind's bit is set as well, so an attribute takes one
        // slot. geomCopyVertex chooses in the same order and must stay in step.
        if (mask & ((GEOM_ATTR_U32 | GEOM_ATTR_F32) << i))
            size = 4;
        else if (mask & (GEOM_ATTR_U8 << i))
            size = 1;
        out->attributeSize[i] = size;
        out->attribute[i] = size ? offset : 0;
        offset += size;
    }
    // Fields are packed without alignment of their own: coordinates, a byte attribute 0 and a
    // float attribute 1 lie at 0, 12 and 13 and end at 17, which rounds up to a stride of 32.
    out->stride = (offset + 15) & ~15u;
}

// With a block present, absent arrays point at its start and not at null, because their offset is
// 0; test the mask before using a pointer.
void geomSetupArrayPointers(Geometry* geometry, uint32_t mask)
{
    GeomLayout layout;
    geomLayout(mask, &layout);
    uint8_t* base = geometry->vertices;
    geometry->coords = base + layout.coords;
    geometry->tcoords0 = base + layout.tcoords0;
    geometry->tcoords1 = base + layout.tcoords1;
    geometry->normal = base + layout.normal;
    geometry->color = base + layout.color;
    for (int i = 0; i < 4; i++) geometry->attribute[i] = base + layout.attribute[i];
    geometry->stride = layout.stride;
}

static Surface* srfCreate(void)
{
    Surface* surface = (Surface*)calloc(1, sizeof(Surface));
    if (!surface) return nullptr;
    surface->name = strdup("Unnamed");
    for (int i = 0; i < 4; i++) {
        surface->colorDiffuse[i] = 0.5f;
        surface->colorSpecular[i] = 0.5f;
    }
    return surface;
}

// Accepts null because a creation that failed halfway leaves empty surface slots. Textures and
// materials are not owned, so they are left alone.
static void srfFree(Surface* surface)
{
    if (!surface) return;
    if (surface->ibo) glDeleteBuffers(1, &surface->ibo);
    free(surface->name);
    for (int i = 0; i < SURFACE_TEXTURE_SLOTS; i++) free(surface->textureName[i]);
    free(surface->triangles);
    free(surface);
}

Geometry* geomCreateExpandable(uint32_t n, uint32_t sizeHint, uint32_t surfaceCount, uint32_t mask)
{
    if (surfaceCount == 0) surfaceCount = 1;
    Geometry* geometry = (Geometry*)calloc(1, sizeof(Geometry));
    if (!geometry) return nullptr;
    GeomLayout layout;
    geomLayout(mask, &layout);
    geometry->vertexCount = n;
    geometry->capacity = n;
    geometry->sizeHint = sizeHint;
    geometry->arrays = mask;
    geometry->stride = layout.stride;
    geometry->dirty = 1;
    geometry->vertices = (uint8_t*)calloc((size_t)n * layout.stride + 16, 1);
    geometry->surfaces = (Surface**)calloc(surfaceCount, sizeof(Surface*));
    // Set before the surfaces are made, since geomFree walks this many slots on failure; calloc
    // left the unfilled ones null.
    geometry->surfaceCount = surfaceCount;
    bool ok = geometry->vertices && geometry->surfaces;
    for (uint32_t s = 0; ok && s < surfaceCount; s++) {
        geometry->surfaces[s] = srfCreate();
        ok = geometry->surfaces[s] != nullptr;
    }
    if (!ok) {
        geomFree(geometry);
        return nullptr;
    }
    geomSetupArrayPointers(geometry, mask);
    LOG_I("geomCreateExpandable", 97, "Geometry:%d verts, %d surfaces, 0x%x arrays, memory:%dkB", (int)n,
          (int)surfaceCount, mask, (int)((size_t)layout.stride * n / 1024));
    return geometry;
}

// The shared growth rule of vertices and triangles: +64 below 1024 entries, +50 % above.
static uint32_t geomGrowCapacity(uint32_t m) { return m < 1024 ? m + 64 : m + m / 2; }

// Growth is computed from the new count: a full block of 100 vertices grows to 101 + 64 = 165, one
// of 1023 to 1024 + 512 = 1536. The block can move, so pointers taken earlier with geomCoord and
// the like are stale after growth.
uint32_t geomAddVertex(Geometry* geometry)
{
    uint32_t index = geometry->vertexCount;
    if (geometry->capacity < index + 1) {
        uint32_t capacity = geomGrowCapacity(index + 1);
        size_t oldBytes = (size_t)geometry->capacity * geometry->stride;
        size_t newBytes = (size_t)capacity * geometry->stride;
        // The spare 16 bytes keep a zero-stride or empty block a valid allocation.
        uint8_t* block = (uint8_t*)realloc(geometry->vertices, newBytes + 16);
        if (!block) {
            LOG_E("geomAddVertex", 131, "Out of memory growing geometry to %u vertices", capacity);
            return index;
        }
        // Clears from the old end on, spare bytes included, so that vertices handed out later
        // start at zero.
        memset(block + oldBytes, 0, newBytes + 16 - oldBytes);
        geometry->vertices = block;
        geometry->capacity = capacity;
        geomSetupArrayPointers(geometry, geometry->arrays);
        // The GL buffer was sized for the old capacity and could not take the new vertices.
        if (geometry->vbo) {
            std::lock_guard<std::recursive_mutex> lock(glBufferLock);
            glDeleteBuffers(1, &geometry->vbo);
            geometry->vbo = 0;
            geometry->dirty = 1;
        }
    }
    geometry->vertexCount = index + 1;
    return index;
}

// One triangle is three u32 indices, 12 bytes. Asking a new surface for 12 triangles allocates 12
// + 64 = 76, and a smaller count later keeps that allocation. When allocation fails, the old list,
// count and element buffer stay, which a caller can tell from triangleCapacity.
void srfSetTriangleCount(Surface* surface, uint32_t n)
{
    if (!surface->triangles || surface->triangleCapacity < n) {
        uint32_t capacity = geomGrowCapacity(n);
        uint32_t* triangles = (uint32_t*)realloc(surface->triangles, (size_t)capacity * 12);
        if (!triangles) {
            LOG_E("srfSetTriangleCount", 158, "Out of memory growing surface to %u triangles", capacity);
            return;
        }
        uint32_t old = surface->triangles ? surface->triangleCapacity : 0;
        memset(triangles + (size_t)old * 3, 0, (size_t)(capacity - old) * 12);
        surface->triangles = triangles;
        surface->triangleCapacity = capacity;
    }
    surface->triangleCount = n;
    // geomSendElements overwrites an existing buffer in place, so a list of another length needs a
    // new one.
    if (surface->ibo) glDeleteBuffers(1, &surface->ibo);
    surface->ibo = 0;
}

// Each side uses its own stride and pointers, so the layouts may differ. Attributes are copied
// only where the kind bits agree: one held as u32 here and as float there shares no bit and is
// skipped, not converted. Neither index is checked, and both geometries need their CPU blocks.
void geomCopyVertex(const Geometry* source, uint32_t i, Geometry* destination, uint32_t j, uint32_t mask)
{
    uint32_t common = source->arrays & destination->arrays & mask;
    size_t s = (size_t)i * source->stride, d = (size_t)j * destination->stride;
    if (common & GEOM_COORDS) memcpy(destination->coords + d, source->coords + s, 12);
    if (common & GEOM_NORMAL) memcpy(destination->normal + d, source->normal + s, 12);
    if (common & GEOM_COLOR) memcpy(destination->color + d, source->color + s, 16);
    if (common & GEOM_TCOORDS0) memcpy(destination->tcoords0 + d, source->tcoords0 + s, 8);
    if (common & GEOM_TCOORDS1) memcpy(destination->tcoords1 + d, source->tcoords1 + s, 8);
    for (int a = 0; a < 4; a++) {
        if (common & ((GEOM_ATTR_U32 | GEOM_ATTR_F32) << a))
            memcpy(destination->attribute[a] + d, source->attribute[a] + s, 4);
        else if (common & (GEOM_ATTR_U8 << a))
            destination->attribute[a][d] = source->attribute[a][s];
    }
}

void geomFree(Geometry* geometry)
{
    if (!geometry) return;
    // The mutex is recursive, which lets geomSetArrays call this function while it already holds
    // the lock.
    std::lock_guard<std::recursive_mutex> lock(glBufferLock);
    if (geometry->vbo) glDeleteBuffers(1, &geometry->vbo);
    if (geometry->ibo) glDeleteBuffers(1, &geometry->ibo);
    if (geometry->vao) glDeleteVertexArrays(1, &geometry->vao);
    if (geometry->surfaces)
        for (uint32_t s = 0; s < geometry->surfaceCount; s++) srfFree(geometry->surfaces[s]);
    free(geometry->surfaces);
    free(geometry->indices);
    free(geometry->vertices);
    free(geometry);
}

void geomReleaseCPUCopy(Geometry* geometry)
{
    if (!geometry || !geometry->vertices) return;
    // Last chance to upload: once the block is gone, a missing or stale buffer can no longer be
    // filled from here.
    if (geometry->dirty || (geometry->vertexCount && !geometry->vbo)) geomUpdateVBO(geometry, 0, geometry->vertexCount);
    free(geometry->vertices);
    geometry->vertices = nullptr;
    geometry->coords = geometry->tcoords0 = geometry->tcoords1 = geometry->normal = geometry->color = nullptr;
    for (int a = 0; a < 4; a++) geometry->attribute[a] = nullptr;
    free(geometry->indices);
    geometry->indices = nullptr;
    for (uint32_t s = 0; s < geometry->surfaceCount; s++) {
        Surface* surface = geometry->surfaces[s];
        free(surface->triangles);
        surface->triangles = nullptr;
        // Capacity goes to 0 with the list, so a later srfSetTriangleCount allocates afresh;
        // triangleCount stays for drawing.
        surface->triangleCapacity = 0;
    }
}

int geomSetArrays(Geometry* geometry, uint32_t mask)
{
    if (mask == geometry->arrays) return 1;
    if (!geometry->vertices) {
        LOG_E("geomSetArrays", 330, "Geometry without its CPU copy: its layout stays 0x%x", geometry->arrays);
        return 0;
    }
    // The coordinates bit is forced here and in the stored mask alike, so the pointers always match the block.
    mask |= GEOM_COORDS;
    // Built before anything is changed, so a failure leaves the geometry as it was. Its single
    // surface is a placeholder; the geometry keeps its own surfaces.
    Geometry* temporary = geomCreateExpandable(geometry->vertexCount, geometry->sizeHint, 1, mask);
    if (!temporary) return 0;
    geomDeleteGPUBuffers(geometry);
    // Must finish before the swap below, while the geometry still has its old mask, stride and
    // pointers.
    for (uint32_t i = 0; i < geometry->vertexCount; i++)
        geomCopyVertex(geometry, i, temporary, i, mask & geometry->arrays);
    uint8_t* block = geometry->vertices;
    geometry->vertices = temporary->vertices;
    // The old block moves into the temporary and is released with it.
    temporary->vertices = block;
    geometry->stride = temporary->stride;
    geometry->capacity = temporary->capacity;
    geometry->sizeHint = temporary->sizeHint;
    geometry->arrays = mask;
    geomSetupArrayPointers(geometry, mask);
    {
        std::lock_guard<std::recursive_mutex> lock(glBufferLock);
        geomDrainGlErrors("delete geometry...\\n");
        geomFree(temporary);
        geomDrainGlErrors("delete geometry...done\\n");
    }
    return 1;
}

Geometry* geomClone(const Geometry* source)
{
    Geometry* copy =
        geomCreateExpandable(source->vertexCount, 1024, source->surfaceCount, source->arrays | GEOM_COORDS);
    if (!copy) return nullptr;
    for (uint32_t i = 0; i < source->vertexCount; i++) geomCopyVertex(source, i, copy, i, source->arrays);
    for (uint32_t s = 0; s < source->surfaceCount; s++) {
        const Surface* from = source->surfaces[s];
        Surface* to = copy->surfaces[s];
        srfSetTriangleCount(to, from->triangleCount);
        // The capacity falls short when srfSetTriangleCount could not allocate; that surface of
        // the copy then stays empty.
        if (to->triangleCapacity >= from->triangleCount && from->triangleCount)
            memcpy(to->triangles, from->triangles, (size_t)from->triangleCount * 12);
    }
    return copy;
}

uint32_t geomTriangleCount(const Geometry* geometry)
{
    uint32_t total = 0;
    for (uint32_t s = 0; s < geometry->surfaceCount; s++) total += geometry->surfaces[s]->triangleCount;
    return total;
}

void geomPrintLayout(const Geometry* geometry)
{
    if (!geometry) return;
    uint32_t mask = geometry->arrays;
    logPlain("struct geometry_%s {\n", "main_entity");
    if (mask & GEOM_COORDS) logPlain("  Vector3 coords;\n");
    if (mask & GEOM_TCOORDS0) logPlain("  Vector2 tcoords0;\n");
    if (mask & GEOM_TCOORDS1) logPlain("  Vector2 tcoords1;\n");
    if (mask & GEOM_NORMAL) logPlain("  Vector3 normal;\n");
    if (mask & GEOM_COLOR) logPlain("  Vector4 color;\n");
    for (int a = 0; a < 4; a++) {
        if (mask & (GEOM_ATTR_U8 << a)) logPlain("  uint8 attribute;\n");
        if (mask & (GEOM_ATTR_U32 << a)) logPlain("  uint32 attribute;\n");
        if (mask & (GEOM_ATTR_F32 << a)) logPlain("  float attribute;\n");
    }
}

// ---- GPU buffers ----

// False for a geometry whose CPU copy was released (it draws from the buffer it has); logged when it has none.
static bool geomHasCPUVertices(const Geometry* geometry, const char* function, int line)
{
    if (geometry->vertices) return true;
    if (geometry->vertexCount && !geometry->vbo)
        LOG_E(function, line, "Geometry of %u vertices has neither its CPU copy nor a vertex buffer",
              geometry->vertexCount);
    return false;
}

// Calls geomCreateVBO again on the thread that runs commands; there noxSubmitCommand declines and
// the GL work goes ahead.
void NoxGeometryCreateVBO::execute() { *result = geomCreateVBO(geometry); }

void NoxGeometryUpdate::execute() { geomUpdateVBO(geometry, first, count); }

uint32_t geomCreateVBO(Geometry* geometry)
{
    geomDrainGlErrors("geom create vbo...\\n");
    if (!geometry) return 0;
    uint32_t result = 0;
    NoxGeometryCreateVBO command;
    command.geometry = geometry;
    command.result = &result;
    // The command writes to a local of this call, so it must have run by the time noxSubmitCommand
    // returns true.
    if (noxSubmitCommand(&command)) return result;

    std::lock_guard<std::recursive_mutex> lock(glBufferLock);
    // A second call reuses the names it finds instead of leaking them.
    if (!geometry->vao) glGenVertexArrays(1, &geometry->vao);
    // Element buffer bindings are stored in the bound vertex array, so binding this one first
    // keeps the uploads below from altering another geometry's.
    glBindVertexArray(geometry->vao);
    if (geometry->vertexCount != 0 && geomHasCPUVertices(geometry, "geomCreateVBO", 318)) {
        if (!geometry->vbo) glGenBuffers(1, &geometry->vbo);
        glBindBuffer(GL_ARRAY_BUFFER, geometry->vbo);
        // Sends the whole capacity, not just vertexCount, so vertices added later within it can be
        // sent with glBufferSubData.
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)geometry->capacity * geometry->stride, geometry->vertices,
                     GL_DYNAMIC_COPY);
    }
    if (geometry->indices) {
        if (!geometry->ibo) glGenBuffers(1, &geometry->ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, geometry->ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)geometry->indexCount * 4, geometry->indices, GL_STATIC_DRAW);
    }
    for (uint32_t s = 0; s < geometry->surfaceCount; s++) {
        Surface* surface = geometry->surfaces[s];
        if (surface->triangleCount == 0 || !surface->triangles) continue;
        if (!surface->ibo) glGenBuffers(1, &surface->ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, surface->ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)surface->triangleCount * 12, surface->triangles,
                     GL_STATIC_DRAW);
    }
    // The vertex array is still bound and records this 0, so a draw has to bind the surface's ibo
    // itself, as fontPrintf does.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    geometry->dirty = 0;
    geomDrainGlErrors("geom create vbo...done\\n");
    return geometry->vbo;
}

// Creates and fills an element buffer when it has no name yet, else replaces its contents from offset 0.
static void geomSendElements(uint32_t* name, const void* data, size_t bytes)
{
    if (*name == 0) {
        glGenBuffers(1, name);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, *name);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)bytes, data, GL_STATIC_DRAW);
    } else {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, *name);
        // The buffer keeps the size it was created with, so bytes must not exceed that; for
        // surfaces, srfSetTriangleCount sees to it by dropping the buffer.
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, (GLsizeiptr)bytes, data);
    }
}

// The range matters only when a vertex buffer exists; a new one receives the whole capacity. With
// stride 32, first = 10 and count = 5 send 160 bytes from offset 320. Index lists are sent in full
// whatever the range.
void geomUpdateVBO(Geometry* geometry, uint32_t first, uint32_t count)
{
    if (!geometry) return;
    NoxGeometryUpdate command;
    command.geometry = geometry;
    command.first = first;
    command.count = count;
    if (noxSubmitCommand(&command)) return;

    geomDrainGlErrors("geom update vbo...\\n");
    std::lock_guard<std::recursive_mutex> lock(glBufferLock);
    if (!geometry->vao) glGenVertexArrays(1, &geometry->vao);
    glBindVertexArray(geometry->vao);
    if (geometry->vertexCount != 0 && geomHasCPUVertices(geometry, "geomUpdateVBO", 368)) {
        if (!geometry->vbo) {
            glGenBuffers(1, &geometry->vbo);
            glBindBuffer(GL_ARRAY_BUFFER, geometry->vbo);
            glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)geometry->capacity * geometry->stride, geometry->vertices,
                         GL_DYNAMIC_COPY);
        } else {
            glBindBuffer(GL_ARRAY_BUFFER, geometry->vbo);
            // A range outside the allocation is left to GL to refuse (logged below); never read past the block.
            uint64_t end = ((uint64_t)first + count) * geometry->stride;
            // Both sides are 64-bit, so a large first + count cannot wrap round and pass the test.
            uint64_t size = (uint64_t)geometry->capacity * geometry->stride;
            if (end <= size)
                glBufferSubData(GL_ARRAY_BUFFER, (GLintptr)first * geometry->stride,
                                (GLsizeiptr)count * geometry->stride,
                                geometry->vertices + (size_t)first * geometry->stride);
            else
                LOG_E("geomUpdateVBO", 250, "Vertex range %u+%u outside the %u allocated vertices", first, count,
                      geometry->capacity);
        }
        geomDrainGlErrors("geom update vbo...done1\\n");
    }
    if (geometry->indices) {
        geomSendElements(&geometry->ibo, geometry->indices, (size_t)geometry->indexCount * 4);
        geomDrainGlErrors("geom update vbo...done2\\n");
    }
    for (uint32_t s = 0; s < geometry->surfaceCount; s++) {
        Surface* surface = geometry->surfaces[s];
        if (surface->triangleCount == 0 || !surface->triangles) continue;
        geomSendElements(&surface->ibo, surface->triangles, (size_t)surface->triangleCount * 12);
        geomDrainGlErrors("geom update vbo...done3\\n");
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    geometry->dirty = 0;
    geomDrainGlErrors("geom update vbo...done\\n");
}

// The vertex array and the flat index buffer keep their names, and the next upload reuses them.
// geomSetArrays calls this because a buffer filled with the old stride is useless under a new
// layout.
void geomDeleteGPUBuffers(Geometry* geometry)
{
    geomDrainGlErrors("delete geometry gpu buffers...\\n");
    {
        std::lock_guard<std::recursive_mutex> lock(glBufferLock);
        if (geometry) {
            if (geometry->vbo) glDeleteBuffers(1, &geometry->vbo);
            geometry->dirty = 1;
            geometry->vbo = 0;
            for (uint32_t s = 0; s < geometry->surfaceCount; s++) {
                Surface* surface = geometry->surfaces[s];
                if (surface->ibo) glDeleteBuffers(1, &surface->ibo);
                surface->ibo = 0;
            }
        }
    }
    geomDrainGlErrors("delete gpu geometry...done\\n");
}
