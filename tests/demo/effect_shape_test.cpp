// effect_shape_test.cpp - a small effect module written the way every module is, proving the shared steps:
// variables registered from their table in order, the shared block built once, the private scene placed
// under the entity, the function objects forwarding to the module, and its cube drawn through a scene player.
#include "demo/effect.h"

#include <stddef.h>

#include <string>
#include <vector>

#include "core/math.h"
#include "core/resource.h"
#include "engine/mox_shader.h"
#include "render/scene_pass.h"
#include "render/scene_player.h"
#include "scene/controller.h"
#include "scene/material.h"
#include "tests/render/render_fixture.h"
#include "tests/scene/scene_test_util.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_scene.h"

namespace {

// ---- The test module "testfx": one spinning cube with a light, tinted by a variable ----

struct TestfxShared {
    uint8_t built;
    Object* cube;
    Material* material;
    Material* shadowMaterial;
    int builds;  // how often the block was built (the test reads it)
};
TestfxShared testfxShared;

struct TestfxState {
    Scene* scene;  // private: the cube
    Light* light;
    CameraController* controller;
    Cvar spin;    // degrees per second about y
    Cvar height;  // the cube's height in the entity's space
    Cvar tint;    // the cube's colour
    int updates, renders, shadowRenders;
    float lastTime;
    Entity* lastEntity;
};

const float kTint[4] = {0.1f, 0.2f, 0.9f, 1.0f};
const CvarField kTestfxVars[] = {
    {offsetof(TestfxState, spin), "spin", 45.0f, 0.0f, 360.0f, nullptr},
    {offsetof(TestfxState, height), "height", 0.123456f, -10.0f, 10.0f, nullptr},
    {offsetof(TestfxState, tint), "tint", 0.0f, 0.0f, 0.0f, kTint},
};

void testfxInit()
{
    if (testfxShared.built) return;
    testfxShared.built = 1;
    testfxShared.builds++;
    const float centre[3] = {0, 0, 0}, half[3] = {0.5f, 0.5f, 0.5f}, grey[3] = {0.5f, 0.5f, 0.5f};
    const int faces[6] = {0, 0, 0, 0, 0, 0};
    testfxShared.cube = testSceneKeep(makeBox(centre, half, 1, faces, grey));
    // Class 0x1B (satellites, rings and ribbons), the reflective bit cleared.
    testfxShared.material = testSceneKeep(effectMaterial("flat", ~0x5Fu, 0x1B));
    testfxShared.shadowMaterial = testSceneKeep(effectMaterial("shadowmap", ~0x5Fu, 0x1B));
    Surface* surface = testfxShared.cube->geometry->surfaces[0];
    surface->material = testfxShared.material;
    surface->shadowMaterial = testfxShared.shadowMaterial;
}

TestfxState* testfxCreate()
{
    TestfxState* state = testSceneKeep(new TestfxState());
    testfxInit();
    Entity* members[1] = {testfxShared.cube};
    state->scene = testSceneKeep(effectCreateScene(members, 1));
    state->light = testSceneKeep(entCreateLightSpot(40.0f, false));
    for (int k = 0; k < 4; k++) state->light->diffuse[k] = 1.0f;
    scnAddLight(state->scene, state->light);
    state->controller = testSceneKeep(effectCreateController("testfx", state->scene));
    effectRegisterVars(state, kTestfxVars, 3);
    return state;
}

void testfxUpdate(TestfxState* s, Entity* entity, float time)
{
    s->updates++;
    s->lastTime = time;
    s->lastEntity = entity;
    Object* cube = testfxShared.cube;
    cube->rotation[1] = s->spin.value * time;
    cube->position[1] = s->height.value;
    for (int k = 0; k < 4; k++) cube->geometry->surfaces[0]->colorDiffuse[k] = s->tint.components[k];
    effectMergeTransforms(s->scene, entity);
}

void testfxRender(TestfxState* s, Camera* camera, bool shadowPass, float time)
{
    (void)time;
    (shadowPass ? s->shadowRenders : s->renders)++;
    EffectDraw draw = {};
    draw.reflective = -1;
    effectDrawScene(s->scene, camera, shadowPass, &draw);
}

EffectEntity* testfxCreateEntity(TestfxState* state)
{
    EffectEntity* entity = effectNewEntity();
    entity->update = [state, entity](Camera*, float time) { testfxUpdate(state, entity, time); };
    entity->render = [state, entity](Camera* camera, bool shadowPass, float time) {
        (void)entity;
        testfxRender(state, camera, shadowPass, time);
    };
    return entity;
}

// ---- Without GL ----

TEST(EffectShape, VariablesRegisterFromTheTableInOrderUnderThePrefix)
{
    CvarRegistryReset();
    CvarPushPrefix("fxa_");
    TestfxState* state = new TestfxState();
    EXPECT_EQ(effectRegisterVars(state, kTestfxVars, 3), 3);
    std::vector<std::string> names;
    for (Cvar* c = CvarFirst(); c; c = c->next) names.push_back(c->name);
    EXPECT_EQ(names, (std::vector<std::string>{"fxa_spin", "fxa_height", "fxa_tint"}));
    EXPECT_STREQ(state->height.valueText, "0.12346");
    EXPECT_FLOAT_EQ(state->height.value, 0.12346f);
    EXPECT_FLOAT_EQ(state->height.min, -10.0f);
    EXPECT_EQ(state->height.type, CVAR_FLOAT);
    EXPECT_EQ(state->tint.type, CVAR_COLOR);
    EXPECT_STREQ(state->tint.valueText, "");
    EXPECT_EQ(state->tint.min, 0.0f);
    EXPECT_EQ(state->tint.max, 0.0f);
    EXPECT_FLOAT_EQ(state->tint.components[2], 0.9f);
    EXPECT_EQ(state->spin.syncEnabled, 0);
    EXPECT_EQ(state->spin.onChange, nullptr);
    // A second instance under the same prefix is refused its names and keeps the first records registered.
    TestfxState* twin = new TestfxState();
    EXPECT_EQ(effectRegisterVars(twin, kTestfxVars, 3), 0);
    EXPECT_EQ(CvarFind(":fxa_spin"), &state->spin);
    CvarPopPrefix();
    CvarRegistryReset();
    for (const CvarField& f : kTestfxVars) free(((Cvar*)((char*)twin + f.offset))->valueText);  // refused: its own
    delete state;
    delete twin;
}

TEST(EffectShape, NewEntityHasTheDefaultsOfTheShape)
{
    EffectEntity* e = effectNewEntity();
    EXPECT_EQ(e->type, ENT_EFFECT);
    EXPECT_EQ(e->passMask, 7);
    EXPECT_EQ(e->geometry, nullptr);
    EXPECT_EQ(e->name, nullptr);
    EXPECT_EQ(e->parent, nullptr);
    EXPECT_EQ(e->hidden, 0);
    EXPECT_FALSE(e->update);
    EXPECT_FALSE(e->render);
    EXPECT_EQ(e->scale[0], 1.0f);
    delete e;
}

// World and scale of a member after its own update, for comparison.
void ownTransform(Entity* member, float* world, float* scale)
{
    Scene* alone = scnCreate();
    scnAddEntity(alone, member);
    scnUpdate(alone);
    memcpy(world, member->world, 16 * sizeof(float));
    memcpy(scale, member->scaleMatrix, 16 * sizeof(float));
    testFreeScene(alone);
}

TEST(EffectShape, MergedTransformsPlaceThePrivateSceneOnceUnderTheEntity)
{
    Object member;
    entInit(&member);
    entSetPosition(&member, 1, 0, 0);
    member.rotation[0] = 10;
    member.scale[1] = 3;
    Object parent;
    entInit(&parent);
    entSetPosition(&parent, 1, 2, 3);
    parent.rotation[1] = 90;
    parent.scale[0] = parent.scale[1] = parent.scale[2] = 2;
    float parentWorld[16], parentScale[16], memberWorld[16], memberScale[16];
    ownTransform(&parent, parentWorld, parentScale);
    ownTransform(&member, memberWorld, memberScale);
    Scene* scene = scnCreate();
    scnAddEntity(scene, &member);
    for (int round = 0; round < 2; round++) effectMergeTransforms(scene, &parent);  // never accumulates
    float world[16], scale[16];
    mat4Multiply(memberWorld, parentWorld, world);
    mat4Multiply(memberScale, parentScale, scale);
    for (int i = 0; i < 16; i++) {
        EXPECT_NEAR(member.world[i], world[i], 1e-5f) << i;
        EXPECT_NEAR(member.scaleMatrix[i], scale[i], 1e-5f) << i;
    }
    // The member's origin lands at the parent's position plus the parent's turn of (1, 0, 0): (1, 2, 2).
    EXPECT_NEAR(member.world[3], 1.0f, 1e-5f);
    EXPECT_NEAR(member.world[7], 2.0f, 1e-5f);
    EXPECT_NEAR(member.world[11], 2.0f, 1e-5f);
    EXPECT_NEAR(member.scaleMatrix[5], 6.0f, 1e-5f);
    testFreeScene(scene);
}

// ---- On llvmpipe, through a scene player ----

class EffectShapeGl : public DeferredGl {
protected:
    void SetUp() override
    {
        DeferredGl::SetUp();
        if (IsSkipped()) return;
        rtInitMaterials();
        rtGlError();
    }
};

TEST_F(EffectShapeGl, InstancesShareTheBlockAndTheEntityDrawsThePrivateScene)
{
    CvarPushPrefix("fxgl1_");
    TestfxState* first = testfxCreate();
    CvarPopPrefix();
    CvarPushPrefix("fxgl2_");
    TestfxState* second = testfxCreate();
    CvarPopPrefix();
    EXPECT_EQ(testfxShared.builds, 1);
    EXPECT_EQ(first->scene->entities.items[0], second->scene->entities.items[0]);
    EXPECT_EQ(first->scene->activeCamera, first->scene->cameras.items[0]);
    EXPECT_EQ(((Camera*)first->scene->cameras.items[0])->fov, 90.0f);
    EXPECT_EQ(ctrlCurrent, second->controller);
    EXPECT_EQ(first->controller->attached, first->scene->cameras.items[0]);
    EXPECT_EQ(first->controller->manual, 0);
    EXPECT_EQ(testfxShared.material->flags, 0x1Bu);
    EXPECT_NE(CvarFind("fxgl2_tint"), nullptr);

    static TempDir dir;
    ASSERT_TRUE(testSceneWrite(dir.path, DEMO_SOURCE_DIR));
    TestScene t;
    ScenePlayer* p = testSceneKeep(testScenePlayer(dir.path, "sfx", &t));
    ASSERT_NE(p, nullptr);
    EffectEntity* e = testSceneKeep(testfxCreateEntity(first));
    entSetPosition(e, -2.5f, 0, -2.5f);
    e->scale[0] = e->scale[1] = e->scale[2] = 2;
    scnAddEntity(t.scene, e);
    CvarSet("fxgl1_height", "0.5");

    struct Case {
        int passMask, hidden;
        int renders, shadowRenders;
        bool drawn;
    } cases[] = {{7, 0, 1, 1, true}, {6, 0, 1, 0, true}, {7, 1, 0, 0, false}};
    for (const Case& c : cases) {
        e->passMask = c.passMask;
        e->hidden = c.hidden;
        first->updates = first->renders = first->shadowRenders = 0;
        deferredClearTargets();
        scenePlayerRender(p, 1.25f, 7);
        SCOPED_TRACE(c.passMask * 10 + c.hidden);
        EXPECT_EQ(first->updates, 1);
        EXPECT_FLOAT_EQ(first->lastTime, 1.25f);
        EXPECT_EQ(first->lastEntity, e);
        EXPECT_EQ(first->renders, c.renders);
        EXPECT_EQ(first->shadowRenders, c.shadowRenders);
        // The cube's centre: the entity's position plus the height (half of the cube, scaled 2, shows).
        const float centre[3] = {-2.5f, 0.5f, -2.5f};
        int x, y;
        projectPoint(t.scene->activeCamera, centre, &x, &y);
        std::vector<float> color =
            glReadFramebufferFloat(deferredTargets.deep->glName, GL_COLOR_ATTACHMENT0, x, y, 1, 1);
        std::vector<float> normal =
            glReadFramebufferFloat(deferredTargets.deep->glName, GL_COLOR_ATTACHMENT1, x, y, 1, 1);
        if (c.drawn) {
            EXPECT_NEAR(color[2], kTint[2], 1e-3f);
            EXPECT_NEAR(normal[3] * 255.0f, 0x1B, 0.01f);
            // The effect drew last in the G-buffer pass: its member's "mModel" is the scene pass's, the scale in
            // the axes and the world's translation as it is (the entity's scale sizes the members, it does not
            // move them).
            ShaderUniform* model = shaderFindUniformByName(testfxShared.material->program, "mModel", UNIFORM_MAT4);
            ASSERT_TRUE(model && model->value);
            float expected[16], transposed[16];
            scenePassModelMatrix(testfxShared.cube, expected);
            mat4Transpose(expected, transposed);
            const float* sent = (const float*)model->value;
            for (int i = 0; i < 16; i++) EXPECT_NEAR(sent[i], transposed[i], 1e-5f) << i;
            EXPECT_NEAR(sent[12], -2.5f, 1e-5f);  // the translation, in the column layout GL receives
            EXPECT_NEAR(sent[13], 0.5f, 1e-5f);
            EXPECT_NEAR(sent[0] * sent[0] + sent[1] * sent[1] + sent[2] * sent[2], 4.0f, 1e-4f);
        } else {
            EXPECT_NEAR(color[1], kFloorRgb[1], 1e-3f);
        }
    }
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
}

// The registry entry of a file, or null.
const ResourceEntry* registration(const char* name)
{
    for (const ResourceEntry* e = resEntries(); e; e = e->next)
        if (strcmp(e->name, name) == 0) return e;
    return nullptr;
}

TEST_F(EffectShapeGl, ComputeProgramsRegisterTheirFileWithoutCallbackOnlyWhenBuilt)
{
    const char* path = "shaders/post/ssr_fast_composite_prepass.comp";
    ShaderProgram* program = effectBuildCompute(path, nullptr);
    ASSERT_TRUE(shaderUsable(program));
    EXPECT_NE(program->cs, nullptr);
    const ResourceEntry* entry = registration(path);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->callback, nullptr);
    EXPECT_EQ(entry->user, program);
    const char* missing = "shaders/post/no_such_effect.comp";
    EXPECT_EQ(effectBuildCompute(missing, nullptr), nullptr);
    EXPECT_EQ(registration(missing), nullptr);
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
}

}  // namespace
