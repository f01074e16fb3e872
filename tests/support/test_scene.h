// test_scene.h - the small scene the scene-player tests, the effect tests and the scene benchmark draw: a floor,
// a box standing on it and a camera looking at it, with the pixel a world point lands on. Header only, no test
// framework, so that tools can use it too. What it makes stays reachable until exit.
#pragma once
#include <math.h>

#include <vector>

#include "core/math.h"
#include "core/ptrarray.h"
#include "engine/geometry.h"
#include "engine/render_size.h"
#include "scene/camera.h"
#include "scene/entity.h"
#include "scene/scene.h"

template <class T>
T* testSceneKeep(T* object)
{
    static std::vector<const void*>* kept = new std::vector<const void*>;
    kept->push_back(object);
    return object;
}

// One face of an axis box: centre, the two in-plane half axes u and v (u x v = outward normal).
inline void addFace(Geometry* g, Surface* s, const float* c, const float* u, const float* v)
{
    float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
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
    Object* floor;
    Object* box;
    Camera* camera;
};

static const float kFloorRgb[3] = {0.2f, 0.6f, 0.2f};
static const float kBoxRgb[3] = {0.8f, 0.3f, 0.2f};

// A 20 x 20 floor at y = 0, a 2-unit box standing on it at the origin (its top face alone in surface 1),
// and a camera at (8, 6, -8) looking at (0, 1, 0).
inline TestScene makeTestScene()
{
    TestScene t;
    t.scene = testSceneKeep(scnCreate());
    const float floorCentre[3] = {0, -0.5f, 0}, floorHalf[3] = {10, 0.5f, 10};
    const int floorFaces[6] = {-1, -1, 0, -1, -1, -1};
    t.floor = testSceneKeep(makeBox(floorCentre, floorHalf, 1, floorFaces, kFloorRgb));
    const float boxCentre[3] = {0, 1, 0}, boxHalf[3] = {1, 1, 1};
    const int boxFaces[6] = {0, 0, 1, 0, 0, 0};
    t.box = testSceneKeep(makeBox(boxCentre, boxHalf, 2, boxFaces, kBoxRgb));
    t.camera = testSceneKeep(entCreateCamera(45.0f));
    t.camera->aspect = (float)g_renderWidth / (float)g_renderHeight;
    entSetPosition(t.camera, 8, 6, -8);
    t.camera->targetMode = ENT_TARGET_POINT;
    t.camera->targetPoint[0] = 0;
    t.camera->targetPoint[1] = 1;
    t.camera->targetPoint[2] = 0;
    scnAddEntity(t.scene, t.floor);
    scnAddEntity(t.scene, t.box);
    ptrArrayPush(&t.scene->cameras, t.camera);
    t.scene->activeCamera = t.camera;
    return t;
}

