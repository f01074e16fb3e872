// entity_test.cpp - entity defaults and factories, light children, cloning, the effect callables'
// destruction order, and (on the GL fixture) shadow maps at their size and depth format.
#include "scene/entity.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <vector>

#include "engine/geometry.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_texture.h"
#include "tests/scene/scene_test_util.h"
#include "tests/support/gl_fixture.h"

// The comparison is exact, so one NaN or any tiny remainder makes it false; a negative zero still
// passes.
static bool allZero(const float* m, int n)
{
    for (int i = 0; i < n; i++)
        if (m[i] != 0.0f) return false;
    return true;
}

TEST(Entity, FreshObjectDefaults)
{
    Object* o = entCreateEmptyObject();
    EXPECT_EQ(o->type, ENT_OBJECT);
    EXPECT_EQ(o->passMask, 7);
    EXPECT_EQ(o->geometry, nullptr);
    EXPECT_EQ(o->motion, nullptr);
    EXPECT_EQ(o->parent, nullptr);
    EXPECT_EQ(o->name, nullptr);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(o->scale[k], 1.0f);
        EXPECT_EQ(o->position[k], 0.0f);
    }
    // Both matrices start as all zeros, not as identity, so a new object's world matrix is no
    // usable transform until something fills it in.
    EXPECT_TRUE(allZero(o->world, 16));
    EXPECT_TRUE(allZero(o->scaleMatrix, 16));
    EXPECT_EQ(o->itemNumber[0], -1);
    EXPECT_EQ(o->itemNumber[1], -1);
    delete o;

    Object* mesh = entCreateObject(5, 2, GEOM_COORDS | GEOM_NORMAL);
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(mesh->geometry, nullptr);
    EXPECT_EQ(mesh->geometry->vertexCount, 5u);
    EXPECT_EQ(mesh->geometry->surfaceCount, 2u);
    EXPECT_EQ(mesh->passMask, 7);
    // The test frees the mesh itself, and does so first, because the only pointer to it sits
    // inside the object being deleted.
    geomFree(mesh->geometry);
    delete mesh;
}

TEST(Entity, CameraAndLightFactories)
{
    Camera* c = entCreateCamera(60.0f);
    EXPECT_EQ(c->type, ENT_CAMERA);
    EXPECT_EQ(c->fov, 60.0f);
    EXPECT_FLOAT_EQ(c->near, 0.1f);
    EXPECT_EQ(c->far, 1000.0f);
    // A camera starts with an aspect of 0, unlike the lights below, which start at 1.
    EXPECT_EQ(c->aspect, 0.0f);
    EXPECT_EQ(c->lambda, 0.75f);
    EXPECT_STREQ(c->name, "Camera");
    testFreeEntity(c);

    // The factories run while this table is built, so all three lights exist before the first
    // check, and each is freed at the end of its own pass. The single argument means different
    // things: 45 becomes the spot's fov and leaves far at 1000, while 50 becomes the point light's
    // far and its fov is fixed at 90.
    struct LightCase {
        const char* what;
        Light* light;
        int lightType, lit, castsShadows, spot, maps;
        float fov, far, aspect;
        const char* name;
    } cases[] = {
        {"spot off", entCreateLightSpot(45.0f, false), LIGHT_SPOT, 1, 0, 1, 1, 45.0f, 1000.0f, 1.0f, "LightSpot"},
        {"point off", entCreateLightPoint(50.0f, false), LIGHT_POINT, 1, 0, 0, 1, 90.0f, 50.0f, 1.0f, "LightPoint"},
        {"directional off", entCreateLightDirectional(10.0f, 20.0f, false), LIGHT_DIRECTIONAL, 1, 0, 0, 4, 0.0f,
         1000.0f, 1.0f, "Lightdirectional"},
    };
    for (const LightCase& k : cases) {
        SCOPED_TRACE(k.what);
        Light* l = k.light;
        EXPECT_EQ(l->type, ENT_LIGHT);
        EXPECT_EQ(l->lightType, k.lightType);
        EXPECT_EQ(l->lit, k.lit);
        EXPECT_EQ(l->castsShadows, k.castsShadows);
        EXPECT_EQ(l->spot, k.spot);
        EXPECT_EQ(l->volumetric, 0);
        // The count follows the light type even when no map was made: the directional light
        // reports 4 here while all its shadowMap entries are null.
        EXPECT_EQ(l->shadowMapCount, k.maps);
        EXPECT_EQ(l->fov, k.fov);
        EXPECT_EQ(l->far, k.far);
        EXPECT_FLOAT_EQ(l->near, 0.1f);
        EXPECT_EQ(l->aspect, k.aspect);
        EXPECT_EQ(l->lambda, 0.75f);
        EXPECT_STREQ(l->name, k.name);
        EXPECT_EQ(l->projector, nullptr);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(l->shadowMap[i], nullptr);
            EXPECT_EQ(l->diffuse[i], 1.0f);
            EXPECT_EQ(l->specular[i], 1.0f);
        }
        for (int i = 0; i < 6; i++) EXPECT_EQ(l->faces[i], nullptr);
        EXPECT_EQ(l->scale[0], 1.0f);
        testFreeEntity(l);
    }
    // The table has no column for the ortho size, and its own directional light has been freed by
    // now, so a second one is made.
    Light* d = entCreateLightDirectional(10.0f, 20.0f, false);
    EXPECT_EQ(d->orthoWidth, 10.0f);
    EXPECT_EQ(d->orthoHeight, 20.0f);
    testFreeEntity(d);
}

TEST(Entity, SetPositionAndNearFar)
{
    entSetPosition(nullptr, 1, 2, 3);  // ignored
    Light* l = entCreateLightPoint(50.0f, false);
    entSetPosition(l, 1, 2, 3);
    EXPECT_EQ(l->position[2], 3.0f);
    // A stand-in face child: the factory with shadows needs GL for its maps.
    Light* face = entCreateLightSpot(90.0f, false);
    // Only slot 3 is filled, so entSetNearFar must pass over the empty slots before it and still
    // reach this one.
    l->faces[3] = face;
    entSetNearFar(l, 0.5f, 80.0f);
    EXPECT_EQ(l->near, 0.5f);
    EXPECT_EQ(l->far, 80.0f);
    EXPECT_EQ(face->near, 0.5f);
    EXPECT_EQ(face->far, 80.0f);
    entSetNearFar(nullptr, 1, 2);
    testFreeEntity(l);  // and its face
}

TEST(Entity, CloneCopiesMeshAndNameOnly)
{
    Object* src = entCreateObject(3, 1, GEOM_COORDS);
    ASSERT_NE(src, nullptr);
    // The extremes are spread over the vertices so that no single vertex gives the whole box: x
    // runs from -1 (first) to 4 (second), y from -5 (second) to 3 (third), z from -6 (third) to 2
    // (first).
    const float p[3][3] = {{-1, 0, 2}, {4, -5, 0}, {0, 3, -6}};
    for (uint32_t i = 0; i < 3; i++) memcpy(geomCoord(src->geometry, i), p[i], sizeof(p[i]));
    srfSetTriangleCount(src->geometry->surfaces[0], 1);
    uint32_t* tri = src->geometry->surfaces[0]->triangles;
    tri[0] = 0, tri[1] = 1, tri[2] = 2;
    // The name has to come from the heap, since it is released with free() at the end.
    src->name = strdup("rock");
    entSetPosition(src, 1, 2, 3);
    src->rotation[1] = 45.0f;
    // Being its own parent only gives src a non-null parent, so that the null found in the copy
    // proves the link was not carried over.
    src->parent = src;

    Object* copy = entClone(src);
    EXPECT_EQ(copy->type, ENT_OBJECT);
    EXPECT_EQ(copy->passMask, 7);
    ASSERT_NE(copy->geometry, nullptr);
    // Mesh and name must be separate allocations: both objects' copies are freed below, and shared
    // ones would be freed twice.
    EXPECT_NE(copy->geometry, src->geometry);
    EXPECT_EQ(copy->geometry->vertexCount, 3u);
    EXPECT_EQ(memcmp(geomCoord(copy->geometry, 2), p[2], sizeof(p[2])), 0);
    EXPECT_EQ(copy->geometry->surfaces[0]->triangleCount, 1u);
    EXPECT_STREQ(copy->name, "rock");
    EXPECT_NE(copy->name, src->name);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(copy->position[k], 0.0f);
        EXPECT_EQ(copy->rotation[k], 0.0f);
    }
    EXPECT_EQ(copy->parent, nullptr);
    // Nothing here sets a box on src after its vertices are written, so the clone's box has to
    // come from the vertices themselves.
    const float bmin[3] = {-1, -5, -6}, bmax[3] = {4, 3, 2};
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(copy->bboxMin[k], bmin[k]);
        EXPECT_EQ(copy->bboxMax[k], bmax[k]);
    }
    geomFree(copy->geometry);
    geomFree(src->geometry);
    free(copy->name);
    free(src->name);
    delete copy;
    delete src;
}

TEST(Entity, EffectEntityDestroysRenderThenUpdate)
{
    // Each destroyed Tracker appends its id to the shared vector, which therefore has to outlive
    // the entity.
    struct Tracker {
        std::vector<int>* order;
        int id;
        ~Tracker() { order->push_back(id); }
    };
    std::vector<int> order;
    EffectEntity* e = new EffectEntity();
    EXPECT_EQ(e->type, ENT_EFFECT);
    EXPECT_EQ(e->passMask, 7);
    auto u = std::make_shared<Tracker>(Tracker{&order, 1});
    auto r = std::make_shared<Tracker>(Tracker{&order, 2});
    float seen = 0;
    e->update = [u, &seen](Camera*, float time) { seen = time; };
    e->render = [r](Camera*, bool, float) {};
    // With the local references gone, each callable holds the last one to its Tracker. Otherwise
    // the Trackers would live until the end of the test and the order would still be empty when
    // compared.
    u.reset();
    r.reset();
    order.clear();  // the temporaries of make_shared
    e->update(nullptr, 2.5f);
    EXPECT_EQ(seen, 2.5f);
    Entity* base = e;
    // Deleting through the base pointer relies on Object having a virtual destructor; without one
    // the behaviour would be undefined.
    delete base;
    // C++ destroys members in reverse order of declaration, so rearranging the two callables in
    // EffectEntity can change this result.
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

// A failed ASSERT leaves only this helper, not the test that called it, so the caller goes on to
// its next map.
static void expectShadowMap(Framebuffer* fb)
{
    ASSERT_NE(fb, nullptr);
    EXPECT_STREQ(fb->name, "shadow");
    Texture* depth = fb->slots[FB_DEPTH].texture;
    ASSERT_NE(depth, nullptr);
    ASSERT_NE(depth->glName, 0u);
    GLint w = 0, h = 0, format = 0;
    // These queries take the texture by name, so nothing has to be bound and the current texture
    // binding stays as it was.
    glGetTextureLevelParameteriv(depth->glName, 0, GL_TEXTURE_WIDTH, &w);
    glGetTextureLevelParameteriv(depth->glName, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTextureLevelParameteriv(depth->glName, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    EXPECT_EQ(w, ENT_SHADOW_MAP_SIZE);
    EXPECT_EQ(h, ENT_SHADOW_MAP_SIZE);
    EXPECT_EQ(format, GL_DEPTH_COMPONENT32F);
    EXPECT_EQ(fbSetCurrent(fb), 1) << "complete as a depth-only target";
    // Unbinds the map again so that the next check, or the freeing of the light, does not start
    // with it as the current target.
    fbSetCurrent(nullptr);
}

class EntityGl : public GlTest {};

TEST_F(EntityGl, ShadowMapsAtSizeAndFormat)
{
    Light* d = entCreateLightDirectional(10.0f, 10.0f, true);
    EXPECT_EQ(d->castsShadows, 1);
    for (int i = 0; i < 4; i++) expectShadowMap(d->shadowMap[i]);

    Light* s = entCreateLightSpot(45.0f, true);
    expectShadowMap(s->shadowMap[0]);
    for (int i = 1; i < 4; i++) EXPECT_EQ(s->shadowMap[i], nullptr);

    // A shadowed point light carries six shadowed, unlit spot children and no map of its own.
    Light* p = entCreateLightPoint(50.0f, true);
    EXPECT_EQ(p->far, 50.0f);
    EXPECT_EQ(p->lit, 0);
    EXPECT_EQ(p->castsShadows, 0);
    EXPECT_EQ(p->shadowMap[0], nullptr);
    const float rotations[6][3] = {{0, -90, 0}, {0, 90, 0}, {90, 0, 180}, {-90, 0, 180}, {180, 0, 180}, {0, 0, 0}};
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        Light* f = p->faces[i];
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->castsShadows, 1);
        EXPECT_EQ(f->lit, 0);
        EXPECT_EQ(f->spot, 1);
        // The radius of 50 given to the factory stays on the point light; its faces start with the
        // spot default of 1000.
        EXPECT_EQ(f->far, 1000.0f);
        EXPECT_EQ(f->fov, 90.0f);
        EXPECT_EQ(f->parent, p);
        for (int k = 0; k < 3; k++) EXPECT_EQ(f->rotation[k], rotations[i][k]);
        expectShadowMap(f->shadowMap[0]);
    }
    // This call does reach the faces, taking their far from 1000 to 60.
    entSetNearFar(p, 0.2f, 60.0f);
    EXPECT_EQ(p->faces[5]->far, 60.0f);
    testFreeEntity(d);
    testFreeEntity(s);
    testFreeEntity(p);
}

// This runs on the GL fixture because flipping also sends the mesh to the GPU.
TEST_F(EntityGl, FlipWindingSwapsFirstAndThirdIndex)
{
    Object* o = entCreateObject(4, 2, GEOM_COORDS);
    ASSERT_NE(o, nullptr);
    srfSetTriangleCount(o->geometry->surfaces[0], 2);
    srfSetTriangleCount(o->geometry->surfaces[1], 1);
    uint32_t* a = o->geometry->surfaces[0]->triangles;
    uint32_t* b = o->geometry->surfaces[1]->triangles;
    const uint32_t ta[6] = {0, 1, 2, 2, 3, 0}, tb[3] = {3, 2, 1};
    memcpy(a, ta, sizeof(ta));
    memcpy(b, tb, sizeof(tb));
    entFlipWinding(o);
    // Swapping the outer indices turns {0, 1, 2} into {2, 1, 0} and {2, 3, 0} into {0, 3, 2}. The
    // pointers a and b were taken before the flip, so the swap must happen in place.
    const uint32_t fa[6] = {2, 1, 0, 0, 3, 2}, fb[3] = {1, 2, 3};
    EXPECT_EQ(memcmp(a, fa, sizeof(fa)), 0);
    EXPECT_EQ(memcmp(b, fb, sizeof(fb)), 0);
    EXPECT_NE(o->geometry->vbo, 0u) << "re-sent to the GPU";
    geomFree(o->geometry);
    delete o;
}
