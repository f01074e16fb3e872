// test_scene.h - the small scene the scene-player tests, the effect tests, the scene picture and the scene
// benchmark draw: a floor, a box standing on it and a camera looking at it, written as LightWave files by the
// content writers and read back through the scene player; a box mesh built in code for effect members; the
// pixel a world point lands on. Header only, no test framework, so that tools use it too. What it makes stays
// reachable until exit.
#pragma once
#include <math.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "core/data.h"
#include "core/math.h"
#include "core/ptrarray.h"
#include "engine/geometry.h"
#include "engine/render_size.h"
#include "render/scene_player.h"
#include "scene/camera.h"
#include "scene/entity.h"
#include "scene/load_lws.h"
#include "scene/scene.h"
#include "tools/lwo/lwo_writer.h"

template <class T> T* testSceneKeep(T* object)
{
    static std::vector<const void*>* kept = new std::vector<const void*>;
    kept->push_back(object);
    return object;
}

// One face of an axis box: centre, the two in-plane half axes u and v (u x v = outward normal).
inline void addFace(Geometry* g, Surface* s, const float* c, const float* u, const float* v)
{
    // Stored normals point into the mesh, as the loaders compute them (docs/meshes.md); the shaders turn them.
    float n[3] = {u[2] * v[1] - u[1] * v[2], u[0] * v[2] - u[2] * v[0], u[1] * v[0] - u[0] * v[1]};
    vec3Normalize(n);
    uint32_t base = g->vertexCount;
    static const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& k : corners) {
        uint32_t i = geomAddVertex(g);
        float* p = geomCoord(g, i);
        float* nn = geomNormal(g, i);
        for (int a = 0; a < 3; a++) {
            p[a] = c[a] + k[0] * u[a] + k[1] * v[a];
            nn[a] = n[a];
        }
    }
    // Clockwise on screen seen from outside: cross(b - a, c - a) is the outward normal.
    uint32_t t = s->triangleCount;
    srfSetTriangleCount(s, t + 2);
    const uint32_t tri[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
    for (int i = 0; i < 6; i++) s->triangles[3 * t + i] = tri[i];
}

// An object of faces from a table, with its surfaces coloured; surface of face f = faceSurface[f].
inline Object* makeBox(const float* centre, const float* half, int surfaces, const int* faceSurface, const float* rgb)
{
    Object* o = entCreateObject(0, (uint32_t)surfaces, GEOM_COORDS | GEOM_NORMAL);
    const float h0 = half[0], h1 = half[1], h2 = half[2];
    const float axes[6][2][3] = {
        {{0, h1, 0}, {0, 0, h2}},  // +x
        {{0, 0, h2}, {0, h1, 0}},  // -x
        {{0, 0, h2}, {h0, 0, 0}},  // +y
        {{h0, 0, 0}, {0, 0, h2}},  // -y
        {{h0, 0, 0}, {0, h1, 0}},  // +z
        {{0, h1, 0}, {h0, 0, 0}},  // -z
    };
    const float offsets[6][3] = {{h0, 0, 0}, {-h0, 0, 0}, {0, h1, 0}, {0, -h1, 0}, {0, 0, h2}, {0, 0, -h2}};
    for (int f = 0; f < 6; f++) {
        if (faceSurface[f] < 0) continue;
        float c[3] = {centre[0] + offsets[f][0], centre[1] + offsets[f][1], centre[2] + offsets[f][2]};
        addFace(o->geometry, o->geometry->surfaces[faceSurface[f]], c, axes[f][0], axes[f][1]);
    }
    for (int s = 0; s < surfaces; s++)
        for (int k = 0; k < 4; k++) o->geometry->surfaces[s]->colorDiffuse[k] = k < 3 ? rgb[k] : 1.0f;
    return o;
}

// Window pixel (bottom-up rows) of a world point seen by camera.
inline void projectPoint(const Camera* camera, const float* p, int* x, int* y)
{
    float v[4] = {p[0], p[1], p[2], 1};
    vec4TransformMat4(v, camera->view);
    vec4TransformMat4(v, camera->projection);
    *x = (int)floorf((v[0] / v[3] * 0.5f + 0.5f) * g_renderWidth);
    *y = (int)floorf((v[1] / v[3] * 0.5f + 0.5f) * g_renderHeight);
}

struct TestScene {
    Scene* scene;
    Object* floor;   // entity 0: 20 x 20 at y = 0, one surface
    Object* box;     // entity 1: 2 units wide standing at the origin, one surface per face (2 = the top)
    Camera* camera;  // at (8, 6, -8) looking at (0, 1, 0)
};

static const float kFloorRgb[3] = {0.2f, 0.6f, 0.2f};
static const float kBoxRgb[3] = {0.8f, 0.3f, 0.2f};
#define TEST_SCENE_FILE "scenes/test_scene.lws"

// Writes dir/objects/floor.lwo, dir/objects/box.lwo and dir/scenes/test_scene.lws (no lights); false when a
// writer fails. sourceDir is the source tree (for the scene writer).
inline bool testSceneWrite(const std::string& dir, const std::string& sourceDir)
{
    if (system(("mkdir -p '" + dir + "/objects' '" + dir + "/scenes'").c_str()) != 0) return false;
    // The corners of a cube of half size 1 (corner k: x from bit 0, y from bit 1, z from bit 2), each face
    // clockwise seen from outside, in the order -z, +z, -y, +y, -x, +x.
    LwoLayer box;
    for (int k = 0; k < 8; k++)
        box.points.insert(box.points.end(), {k & 1 ? 1.f : -1.f, k & 2 ? 1.f : -1.f, k & 4 ? 1.f : -1.f});
    box.polygons = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    // One surface per face keeps the edges hard (points are shared only within a surface).
    const char* surfaceNames[6] = {"Front", "Back", "Top", "Bottom", "Left", "Right"};
    LwoObject boxObject;
    for (const char* name : surfaceNames)
        boxObject.surfaces.push_back({name, {kBoxRgb[0], kBoxRgb[1], kBoxRgb[2]}, 1.0f});
    box.polygonSurface = {0, 1, 3, 2, 4, 5};
    boxObject.layers = {box};
    LwoLayer floor;
    floor.points = {-10, 0, -10, -10, 0, 10, 10, 0, 10, 10, 0, -10};
    floor.polygons = {{0, 1, 2, 3}};
    floor.polygonSurface = {0};
    LwoObject floorObject;
    floorObject.surfaces = {{"Floor", {kFloorRgb[0], kFloorRgb[1], kFloorRgb[2]}, 1.0f}};
    floorObject.layers = {floor};
    if (!lwoWriteFile(boxObject, dir + "/objects/box.lwo") || !lwoWriteFile(floorObject, dir + "/objects/floor.lwo"))
        return false;
    // Heading -45 and pitch 23.84 degrees look from (8, 6, -8) at (0, 1, 0).
    const std::string description = R"({"objects": [
        {"path": "objects/floor.lwo", "motion": {"position": [0, 0, 0]}},
        {"path": "objects/box.lwo", "motion": {"position": [0, 1, 0]}}],
      "cameras": [{"name": "Camera", "motion": {"position": [8, 6, -8], "rotation": [-45, 23.8394, 0]}}]})";
    std::string json = dir + "/scenes/test_scene.json";
    FILE* f = fopen(json.c_str(), "w");
    if (!f) return false;
    bool written = fputs(description.c_str(), f) >= 0;
    written = fclose(f) == 0 && written;
    std::string command =
        "python3 '" + sourceDir + "/tools/lws/lws_writer.py' '" + json + "' '" + dir + "/" + TEST_SCENE_FILE + "'";
    return written && system(command.c_str()) == 0;
}

// The entities and camera of a loaded test scene.
inline void testSceneParts(Scene* s, TestScene* out)
{
    out->scene = s;
    out->floor = s && s->entities.count > 0 ? (Object*)s->entities.items[0] : nullptr;
    out->box = s && s->entities.count > 1 ? (Object*)s->entities.items[1] : nullptr;
    out->camera = s && s->cameras.count > 0 ? (Camera*)s->cameras.items[0] : nullptr;
}

// The written scene read without its lights (the data layer's base path at its folder while it loads).
inline Scene* testSceneLoad(const std::string& dir, TestScene* out)
{
    std::string previous = dataBasePath();
    dataSetBasePath((dir + "/").c_str());
    Scene* s = scnLoadLWS(TEST_SCENE_FILE, false);
    dataSetBasePath(previous.c_str());
    testSceneParts(s, out);
    return s;
}

// The player of the written scene (the data layer's base path at its folder while it loads), its lens and
// default lights set through its variables: near 0.5, far 100, lights at distance 20 and angle 0.2 pi.
inline ScenePlayer* testScenePlayer(const std::string& dir, const char* name, TestScene* out)
{
    std::string previous = dataBasePath();
    dataSetBasePath((dir + "/").c_str());
    ScenePlayer* player = scenePlayerCreate(TEST_SCENE_FILE, name, nullptr);
    dataSetBasePath(previous.c_str());
    if (!player) return nullptr;
    testSceneParts(player->scene, out);
    std::string n = name;
    CvarSet((n + "_far").c_str(), "100");
    CvarSet((n + "_near").c_str(), "0.5");
    CvarSet((n + "_lightdist").c_str(), "20");
    CvarSet((n + "_sunpos").c_str(), "0.2");
    return player;
}
