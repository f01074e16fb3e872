// scene_test.cpp - scene lists, motions applied per frame, and the transform update of small
// hierarchies: parents in any order, inherited scale, pivots, targets, views, and looping chains.
#include "scene/scene.h"

#include <gtest/gtest.h>
#include <math.h>

#include "core/math.h"
#include "scene/motion.h"
#include "tests/scene/scene_test_util.h"

namespace {

void expectTranslation(const Entity* e, float x, float y, float z)
{
    EXPECT_NEAR(e->world[3], x, 1e-5f) << (e->name ? e->name : "");
    EXPECT_NEAR(e->world[7], y, 1e-5f) << (e->name ? e->name : "");
    EXPECT_NEAR(e->world[11], z, 1e-5f) << (e->name ? e->name : "");
}

// Column c of the rotation block of the world (where local axis c points).
void expectColumn(const Entity* e, int c, float x, float y, float z)
{
    EXPECT_NEAR(e->world[c], x, 1e-5f) << "column " << c;
    EXPECT_NEAR(e->world[4 + c], y, 1e-5f) << "column " << c;
    EXPECT_NEAR(e->world[8 + c], z, 1e-5f) << "column " << c;
}

MotionEnvelope* constantEnvelope(float value)
{
    MotionEnvelope* e = motCreateEnvelope();
    motAddKey(e, 0.0f, value, MOT_LINEAR);
    motAddKey(e, 10.0f, value, MOT_LINEAR);
    return e;
}

}  // namespace

TEST(Scene, CreateAndAdd)
{
    TestArena a;
    Scene* s = a.scene();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->entities.count, 0);
    EXPECT_EQ(s->cameras.count, 0);
    EXPECT_EQ(s->lights.count, 0);
    EXPECT_EQ(s->activeCamera, nullptr);
    Object* o = a.keep(entCreateEmptyObject());
    scnAddEntity(s, o);
    EXPECT_EQ(s->entities.count, 1);
    // A shadowed point light brings its six faces along (stand-ins here: the real ones need GL).
    Light* point = a.keep(entCreateLightPoint(50.0f, false));
    for (int i = 0; i < 6; i++) point->faces[i] = entCreateLightSpot(90.0f, false);  // freed with the point light
    scnAddLight(s, point);
    ASSERT_EQ(s->lights.count, 7);
    EXPECT_EQ(s->lights.items[0], point);
    EXPECT_EQ(s->lights.items[6], point->faces[5]);
    scnAddEntity(nullptr, o);
    scnAddLight(nullptr, point);
    scnAnimate(nullptr, 1.0f);
    scnUpdate(nullptr);
}

TEST(Scene, ApplyMotionCopiesChannels)
{
    auto makeMotion = [] {
        MotionV7* m = new MotionV7();
        const float values[9] = {1, 2, 3, 3.14159265f, 0, 0, 3, 3, 3};
        for (int i = 0; i < 9; i++) m->channel[i] = constantEnvelope(values[i]);
        return m;
    };
    TestArena a;
    Scene* s = a.scene();
    Object* o = a.keep(entCreateEmptyObject());
    Light* l = a.keep(entCreateLightSpot(30.0f, false));
    Camera* c = a.keep(entCreateCamera(60.0f));
    o->motion = makeMotion();
    l->motion = makeMotion();
    c->motion = makeMotion();
    scnAddEntity(s, o);
    scnAddLight(s, l);
    ptrArrayPush(&s->cameras, c);
    scnAnimate(s, 5.0f);
    for (Entity* e : {(Entity*)o, (Entity*)l, (Entity*)c}) {
        EXPECT_EQ(e->position[0], 1.0f);
        EXPECT_EQ(e->position[2], 3.0f);
        EXPECT_NEAR(e->rotation[0], 180.0f, 1e-3f);
    }
    EXPECT_EQ(o->scale[1], 3.0f);
    // Cameras and lights keep unit scale whatever the scale channels hold.
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(l->scale[k], 1.0f);
        EXPECT_EQ(c->scale[k], 1.0f);
    }
    entApplyMotion(nullptr, 1.0f);
    Object* still = a.keep(entCreateEmptyObject());
    entApplyMotion(still, 1.0f);
    EXPECT_EQ(still->scale[0], 1.0f);
}

TEST(Scene, LocalTransform)
{
    TestArena a;
    Object* o = a.keep(entCreateEmptyObject());
    entSetPosition(o, 1, 2, 3);
    o->scale[0] = 2, o->scale[1] = 3, o->scale[2] = 4;
    o->rotation[1] = 90.0f;  // heading: local x turns to -z
    entSetupTransformation(o);
    expectTranslation(o, 1, 2, 3);
    expectColumn(o, 0, 0, 0, -1);
    expectColumn(o, 2, 1, 0, 0);
    EXPECT_EQ(o->world[15], 1.0f);
    EXPECT_EQ(o->scaleMatrix[0], 2.0f);
    EXPECT_EQ(o->scaleMatrix[5], 3.0f);
    EXPECT_EQ(o->scaleMatrix[10], 4.0f);
    EXPECT_EQ(o->scaleMatrix[15], 1.0f);
    EXPECT_EQ(o->scaleMatrix[1], 0.0f);
}

// Listed child first: the recursion finishes the chain up from the child, each link once.
TEST(Scene, ParentsLaterInTheListAreFinishedFirstAndOnce)
{
    TestArena a;
    Scene* s = a.scene();
    Object* grand = a.keep(entCreateEmptyObject());
    Object* parent = a.keep(entCreateEmptyObject());
    Object* child = a.keep(entCreateEmptyObject());
    entSetPosition(grand, 0, 10, 0);
    grand->rotation[1] = 90.0f;  // maps local (x, y, z) to world (z, y, -x)
    entSetPosition(parent, 5, 0, 0);
    entSetPosition(child, 1, 0, 0);
    parent->parent = grand;
    child->parent = parent;
    scnAddEntity(s, child);
    scnAddEntity(s, parent);
    scnAddEntity(s, grand);
    for (int frame = 0; frame < 2; frame++) {  // the previous frame's parenting is discarded each update
        scnUpdate(s);
        expectTranslation(grand, 0, 10, 0);
        expectTranslation(parent, 0, 10, -5);
        expectTranslation(child, 0, 10, -6);
        expectColumn(child, 0, 0, 0, -1);
        EXPECT_EQ(child->updateStamp, scnUpdateStamp);
        EXPECT_EQ(grand->updateStamp, scnUpdateStamp);
    }
}

TEST(Scene, ParentScaleScalesOffsetAndInherits)
{
    TestArena a;
    Scene* s = a.scene();
    Object* parent = a.keep(entCreateEmptyObject());
    Object* child = a.keep(entCreateEmptyObject());
    parent->scale[0] = parent->scale[1] = parent->scale[2] = 2.0f;
    entSetPosition(child, 1, 0, 0);
    child->scale[0] = 3.0f;
    child->parent = parent;
    scnAddEntity(s, child);
    scnAddEntity(s, parent);
    scnUpdate(s);
    expectTranslation(child, 2, 0, 0);
    EXPECT_EQ(child->world[15], 1.0f);
    EXPECT_EQ(child->scaleMatrix[0], 6.0f);
    EXPECT_EQ(child->scaleMatrix[5], 2.0f);
    EXPECT_EQ(child->scaleMatrix[10], 2.0f);
    EXPECT_EQ(child->scaleMatrix[15], 1.0f);
}

TEST(Scene, Pivot)
{
    TestArena a;
    Scene* s = a.scene();
    Object* o = a.keep(entCreateEmptyObject());
    o->pivot[1] = 1.0f;
    o->rotation[2] = 180.0f;
    scnAddEntity(s, o);
    scnUpdate(s);
    expectTranslation(o, 0, 1, 0);  // R·(0, -1, 0)

    // Under a parent scaled 2, the pivot is scaled as the offset is.
    Object* parent = a.keep(entCreateEmptyObject());
    parent->scale[0] = parent->scale[1] = parent->scale[2] = 2.0f;
    Object* child = a.keep(entCreateEmptyObject());
    child->parent = parent;
    child->pivot[0] = 1.0f;
    scnAddEntity(s, parent);
    scnAddEntity(s, child);
    scnUpdate(s);
    expectTranslation(child, -2, 0, 0);
}

TEST(Scene, TargetsIgnorePitchAndHeadingAndKeepBank)
{
    TestArena a;
    Scene* s = a.scene();
    Object* o = a.keep(entCreateEmptyObject());
    entSetPosition(o, 1, 2, 3);
    o->rotation[0] = 45.0f;
    o->rotation[1] = 60.0f;
    o->rotation[2] = 30.0f;
    o->targetMode = ENT_TARGET_POINT;
    o->targetPoint[0] = 1, o->targetPoint[1] = 2, o->targetPoint[2] = -7;
    scnAddEntity(s, o);
    scnUpdate(s);
    expectTranslation(o, 1, 2, 3);
    expectColumn(o, 2, 0, 0, -1);
    // up = (sin 30, cos 30, 0) and right = up x forward.
    expectColumn(o, 1, 0.5f, 0.8660254f, 0);
    expectColumn(o, 0, -0.8660254f, 0.5f, 0);
    EXPECT_EQ(o->world[15], 1.0f);

    // Aiming at an entity listed later uses that entity's finished world.
    Object* eye = a.keep(entCreateEmptyObject());
    Object* holder = a.keep(entCreateEmptyObject());
    Object* aim = a.keep(entCreateEmptyObject());
    entSetPosition(holder, 0, 0, 10);
    aim->parent = holder;
    entSetPosition(aim, 10, 0, 0);
    eye->targetMode = ENT_TARGET_ENTITY;
    eye->target = aim;
    scnAddEntity(s, eye);
    scnAddEntity(s, aim);
    scnAddEntity(s, holder);
    scnUpdate(s);
    const float r = 1.0f / sqrtf(2.0f);
    expectColumn(eye, 2, r, 0, r);
    expectTranslation(eye, 0, 0, 0);

    // Mode 1 without a target entity leaves the world as computed.
    Object* lost = a.keep(entCreateEmptyObject());
    lost->targetMode = ENT_TARGET_ENTITY;
    entSetPosition(lost, 4, 0, 0);
    scnAddEntity(s, lost);
    scnUpdate(s);
    expectTranslation(lost, 4, 0, 0);
    expectColumn(lost, 2, 0, 0, 1);
}

TEST(Scene, ViewsAreRigidInverses)
{
    TestArena a;
    Scene* s = a.scene();
    Camera* c = a.keep(entCreateCamera(60.0f));
    c->aspect = 1.0f;
    entSetPosition(c, 1, 2, 3);
    c->rotation[1] = 90.0f;
    ptrArrayPush(&s->cameras, c);
    Light* l = a.keep(entCreateLightSpot(30.0f, false));
    entSetPosition(l, -4, 0, 0);
    scnAddLight(s, l);
    scnUpdate(s);
    for (Camera* e : {c, (Camera*)l}) {
        float product[16];
        mat4Multiply(e->world, e->view, product);  // view · world
        for (int i = 0; i < 16; i++) EXPECT_NEAR(product[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5f) << i;
    }
    // One unit along the camera's forward (+x for heading 90) is (0, 0, 1) in view space.
    float p[4] = {2, 2, 3, 1};
    vec4TransformMat4(p, c->view);
    EXPECT_NEAR(p[0], 0.0f, 1e-5f);
    EXPECT_NEAR(p[1], 0.0f, 1e-5f);
    EXPECT_NEAR(p[2], 1.0f, 1e-5f);
}

// Content never makes them; the update must still end, with finite matrices.
TEST(Scene, LoopingParentAndTargetChainsEnd)
{
    TestArena arena;
    Scene* s = arena.scene();
    Object* a = arena.keep(entCreateEmptyObject());
    Object* b = arena.keep(entCreateEmptyObject());
    Object* self = arena.keep(entCreateEmptyObject());
    Object* t1 = arena.keep(entCreateEmptyObject());
    Object* t2 = arena.keep(entCreateEmptyObject());
    entSetPosition(a, 1, 0, 0);
    entSetPosition(b, 0, 1, 0);
    a->parent = b;
    b->parent = a;
    self->parent = self;
    entSetPosition(t1, 0, 0, 5);
    t1->targetMode = ENT_TARGET_ENTITY;
    t1->target = t2;
    t2->parent = t1;
    t2->targetMode = ENT_TARGET_ENTITY;
    t2->target = t1;
    for (Object* o : {a, b, self, t1, t2}) scnAddEntity(s, o);
    for (int frame = 0; frame < 3; frame++) scnUpdate(s);
    for (Object* o : {a, b, self, t1, t2})
        for (int i = 0; i < 16; i++) EXPECT_TRUE(isfinite(o->world[i]));
    // a is finished through b, whose parent a is then still local: each product taken once.
    expectTranslation(b, 1, 1, 0);
    expectTranslation(a, 2, 1, 0);
}
