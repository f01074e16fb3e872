// load_lwo.cpp - the one place that talks to the asset importer (its C interface): import from memory with
// the fixed post-processing, then meshes into surfaces of one geometry. Bytes from core/data.
#include "scene/load_lwo.h"

#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <stdlib.h>
#include <string.h>

#include "core/data.h"
#include "core/log.h"
#include "engine/geometry.h"
#include "engine/geometry_build.h"
#include "scene/entity.h"

// Normals, texture coordinates, bone weights, lights and cameras are removed; vertex colours and materials stay.
#define LWO_REMOVED_COMPONENTS 818
// Join identical vertices, make left-handed, triangulate, remove components, improve cache locality,
// optimise meshes, flip UVs, flip winding order.
#define LWO_POST_PROCESS 27265054u

static bool s_lwoLogAttached = false;

static char* lwoStrdup(const char* text)
{
    size_t length = strlen(text) + 1;
    char* copy = (char*)malloc(length);
    if (copy) memcpy(copy, text, length);
    return copy;
}

// The library's own log goes to standard output; attached once however many objects are loaded.
static void lwoAttachLog()
{
    if (s_lwoLogAttached) return;
    aiLogStream stream = aiGetPredefinedLogStream(aiDefaultLogStream_STDOUT, nullptr);
    aiAttachLogStream(&stream);
    s_lwoLogAttached = true;
}

// Fills surface i of the object from mesh i at vertex offset o; returns the faces skipped.
static uint32_t lwoFillSurface(const aiScene* scene, const aiMesh* mesh, Geometry* g, Surface* surface, uint32_t o)
{
    aiColor4D diffuse(0.0f, 0.0f, 0.0f, 1.0f);
    aiString name;
    name.Set("");
    if (mesh->mMaterialIndex < scene->mNumMaterials) {
        const aiMaterial* material = scene->mMaterials[mesh->mMaterialIndex];
        aiGetMaterialColor(material, "$clr.diffuse", 0, 0, &diffuse);
        aiGetMaterialString(material, "?mat.name", 0, 0, &name);
    }
    surface->colorDiffuse[0] = diffuse.r;
    surface->colorDiffuse[1] = diffuse.g;
    surface->colorDiffuse[2] = diffuse.b;
    char* copy = lwoStrdup(name.C_Str());
    if (copy) {
        free(surface->name);
        surface->name = copy;
    }
    for (uint32_t j = 0; j < mesh->mNumVertices; j++) {
        float* c = geomCoord(g, o + j);
        c[0] = mesh->mVertices[j].x;
        c[1] = mesh->mVertices[j].y;
        c[2] = mesh->mVertices[j].z;
        if (mesh->mColors[0]) {
            float* colour = geomColor(g, o + j);
            colour[0] = mesh->mColors[0][j].r;
            colour[1] = mesh->mColors[0][j].g;
            colour[2] = mesh->mColors[0][j].b;
        }
    }
    uint32_t skipped = 0;
    for (uint32_t f = 0; f < mesh->mNumFaces; f++) {
        const aiFace* face = &mesh->mFaces[f];
        // Points and lines survive the triangulation; their index arrays are shorter than three.
        if (face->mNumIndices != 3 || face->mIndices[0] >= mesh->mNumVertices ||
            face->mIndices[1] >= mesh->mNumVertices || face->mIndices[2] >= mesh->mNumVertices) {
            skipped++;
            continue;
        }
        uint32_t t = surface->triangleCount;
        srfSetTriangleCount(surface, t + 1);
        if (surface->triangleCount != t + 1) break;  // out of memory, logged by the surface
        for (int k = 0; k < 3; k++) surface->triangles[3 * t + k] = face->mIndices[k] + o;
    }
    return skipped;
}

// Builds the object from an imported scene; null when it has no room for the vertices.
static Object* lwoBuildObject(const aiScene* scene, const char* name)
{
    uint64_t total = 0;
    uint32_t mask = GEOM_COORDS | GEOM_NORMAL;
    for (uint32_t i = 0; i < scene->mNumMeshes; i++) {
        total += scene->mMeshes[i]->mNumVertices;
        if (scene->mMeshes[i]->mColors[0]) mask |= GEOM_COLOR;
    }
    if (total > 0xFFFFFFFFull) return nullptr;
    Object* object = entCreateObject((uint32_t)total, scene->mNumMeshes, mask);
    if (!object) return nullptr;
    const char* slash = strrchr(name, '/');
    object->name = lwoStrdup(slash ? slash + 1 : name);
    Geometry* g = object->geometry;
    uint32_t offset = 0, skipped = 0;
    for (uint32_t i = 0; i < scene->mNumMeshes && i < g->surfaceCount; i++) {
        skipped += lwoFillSurface(scene, scene->mMeshes[i], g, g->surfaces[i], offset);
        offset += scene->mMeshes[i]->mNumVertices;
    }
    if (skipped) LOG_W("entLoadLWO", 96, "%s: skipped %u faces that are not triangles", name, skipped);
    float bounds[6] = {0, 0, 0, 0, 0, 0};
    geomGetBounds(g, bounds);
    memcpy(object->bboxMin, bounds, 12);
    memcpy(object->bboxMax, bounds + 3, 12);
    geomCalculateNormals(g);
    LOG_I("entLoadLWO", 104, "V:%d F:%d %.3f,%.3f,%.3f - %.3f,%.3f,%.3f\\n", (int)g->vertexCount,
          (int)geomTriangleCount(g), bounds[0], bounds[1], bounds[2], bounds[3], bounds[4], bounds[5]);
    return object;
}

Object* entImportLWO(const uint8_t* bytes, uint32_t size, const char* name)
{
    lwoAttachLog();
    if (!bytes) return nullptr;
    const char* shown = name ? name : "";
    // The importer asserts on an empty buffer (it aborts the process): an empty file is refused here.
    if (size == 0) {
        LOG_E("entLoadLWO", 132, "LWO file <%s> is empty", shown);
        return nullptr;
    }
    aiPropertyStore* store = aiCreatePropertyStore();
    aiSetImportPropertyInteger(store, "PP_RVC_FLAGS", LWO_REMOVED_COMPONENTS);
    // The format is named: guessed from the bytes, a LightWave file whose first bytes hold something like a
    // line of a text format ("f 1 2 3", "v ...") goes to that format's reader and comes out empty.
    const aiScene* scene =
        aiImportFileFromMemoryWithProperties((const char*)bytes, size, LWO_POST_PROCESS, "lwo", store);
    // The importer's own message names no file (it reads from memory): say which one failed.
    if (!scene) LOG_E("entLoadLWO", 134, "Failed to import LWO file <%s>: %s", shown, aiGetErrorString());
    Object* object = scene ? lwoBuildObject(scene, shown) : nullptr;
    aiReleaseImport(scene);
    aiReleasePropertyStore(store);
    return object;
}

Object* entLoadLWO(const char* path)
{
    lwoAttachLog();
    uint8_t* bytes = dataLoadFile(path);
    if (!bytes) {
        LOG_E("entLoadLWO", 130, "Failed to load LWO file <%s>", path);
        return nullptr;
    }
    Object* object = entImportLWO(bytes, dataFileSize(path), path);
    free(bytes);
    if (object) geomUpdateVBO(object->geometry, 0, object->geometry->vertexCount);
    return object;
}
