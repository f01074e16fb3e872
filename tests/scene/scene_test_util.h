// scene_test_util.h - frees what the scene tests make, so that leak checks stay meaningful: the system
// itself never frees entities (names, meshes, motions, shadow maps and face children live until exit).
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "engine/geometry.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_texture.h"
#include "scene/motion.h"
#include "scene/scene.h"

// Frees an entity with everything it points to that tests give it; face children included.
inline void testFreeEntity(Entity* e)
{
    if (!e) return;
    if (e->type == ENT_LIGHT) {
        Light* l = (Light*)e;
        for (Light* face : l->faces) testFreeEntity(face);
        for (Framebuffer* fb : l->shadowMap) {
            if (!fb) continue;
            txtFree(fb->slots[FB_DEPTH].texture);
            free(fb->name);
            free(fb);
        }
    }
    free(e->name);
    delete e->motion;
    geomFree(e->geometry);
    delete e;
}

// Frees the scene record and its lists, not the entities (a scene owns none).
inline void testFreeScene(Scene* s)
{
    if (!s) return;
    free(s->entities.items);
    free(s->cameras.items);
    free(s->lights.items);
    free(s);
}

// Keeps what a test makes and frees it at the end of the test.
struct TestArena {
    std::vector<Entity*> entities;
    std::vector<Scene*> scenes;
    template <class T> T* keep(T* e)
    {
        entities.push_back(e);
        return e;
    }
    Scene* scene()
    {
        scenes.push_back(scnCreate());
        return scenes.back();
    }
    ~TestArena()
    {
        for (Entity* e : entities) testFreeEntity(e);
        for (Scene* s : scenes) testFreeScene(s);
    }
};

// The three components of v, each within tolerance of (x, y, z).
inline void expectVec(const float* v, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v[0], x, tolerance);
    EXPECT_NEAR(v[1], y, tolerance);
    EXPECT_NEAR(v[2], z, tolerance);
}
