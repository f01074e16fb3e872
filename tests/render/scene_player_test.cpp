// scene_player_test.cpp - the scene player's choices without GL (camera index, default-light placement,
// variable names and order, pass filter, material id) and, on llvmpipe, frames of a floor and a box.
#include "render/scene_player.h"

#include <math.h>

#include <string>
#include <vector>

#include "engine/mox_shader.h"
#include "render/scene_pass.h"
#include "scene/controller.h"
#include "scene/entity.h"
#include "scene/material.h"
#include "scene/recorder.h"
#include "tests/render/render_fixture.h"
#include "tests/support/pass_marks.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_scene.h"
#include "tweak/cvar.h"

TEST(ScenePlayerChoice, CameraIndexIsClampedBeforeTheConversion)
{
    struct Case {
        float value;
        int count, index;
    } cases[] = {
        {0.0f, 3, 0},   {-3.0f, 3, 0},         {1.7f, 3, 1},  {2.0f, 3, 2},     {2.99f, 3, 2},     {8.0f, 3, 2},
        {1.0f, 1, 0},   {-0.5f, 2, 0},         {NAN, 3, 0},   {INFINITY, 3, 2}, {-INFINITY, 3, 0}, {3e38f, 3, 2},
        {-3e38f, 4, 0}, {2147483648.0f, 5, 4}, {0.0f, 0, -1}, {5.0f, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scenePlayerCameraIndex(c.value, c.count), c.index) << c.value << " of " << c.count;
}

TEST(ScenePlayerChoice, DefaultLightsCircleTheOriginInTheYZPlane)
{
    struct Case {
        float dist, sun;
        float p1[3], p2[3];
    } cases[] = {
        {100, 0, {0, 100, 0}, {0, -80.9017f, 58.7785f}},
        {100, 0.5f, {0, 0, 100}, {0, -58.7785f, -80.9017f}},
        {20, 0.2f, {0, 16.1803f, 11.7557f}, {0, -20, 0}},
        {10, -1, {0, -10, 0}, {0, 8.0902f, -5.8779f}},
        {0, 0.3f, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        float a[3], b[3];
        scenePlayerDefaultLightPositions(c.dist, c.sun, a, b);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(a[k], c.p1[k], 1e-3f) << c.dist << " " << c.sun << " " << k;
            EXPECT_NEAR(b[k], c.p2[k], 1e-3f) << c.dist << " " << c.sun << " " << k;
        }
    }
}

TEST(ScenePlayerChoice, VariablesRegisterInTheirOrderUnderTheSceneName)
{
    CvarRegistryReset();
    ScenePlayer* p = new ScenePlayer();
    EXPECT_EQ(CvarRegisterFields(p, "sq", scenePlayerVars, 14), 14);
    std::vector<std::string> names;
    for (Cvar* c = CvarFirst(); c; c = c->next) names.push_back(c->name);
    const std::vector<std::string> expected = {
        "sq_fov",       "sq_camera_idx", "sq_near",           "sq_far",        "sq_time",
        "sq_lightdist", "sq_lightrange", "sq_lightfov",       "sq_sunpos",     "sq_ambient",
        "sq_fill",      "sq_skyboxblur", "sq_skyboxblur_pow", "sq_shadowsplit"};
    EXPECT_EQ(names, expected);
    // Each name lands in its own record, with its default and kind.
    struct Case {
        const Cvar* var;
        const char* name;
        int type;
        float value, min, max;
    } cases[] = {
        {&p->fovVar, "sq_fov", CVAR_FLOAT, 45, 5, 120},
        {&p->farVar, "sq_far", CVAR_FLOAT, 0.1f, 1, 1000},
        {&p->nearVar, "sq_near", CVAR_FLOAT, 0.01f, 0.01f, 10},
        {&p->timeVar, "sq_time", CVAR_FLOAT, 0, -5, 30},
        {&p->cameraIndexVar, "sq_camera_idx", CVAR_FLOAT, 0, 0, 0},
        {&p->lightDistVar, "sq_lightdist", CVAR_FLOAT, 100, 0, 100},
        {&p->lightRangeVar, "sq_lightrange", CVAR_FLOAT, 200, 0, 800},
        {&p->lightFovVar, "sq_lightfov", CVAR_FLOAT, 90, 5, 90},
        {&p->sunPosVar, "sq_sunpos", CVAR_FLOAT, 0, -1, 1},
        {&p->skyboxBlurVar, "sq_skyboxblur", CVAR_FLOAT, 0, 0, 10},
        {&p->skyboxBlurPowVar, "sq_skyboxblur_pow", CVAR_FLOAT, 0, 0, 100},
        {&p->shadowSplitVar, "sq_shadowsplit", CVAR_FLOAT, 0.75f, 0.1f, 0.995f},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.var->name, nullptr) << c.name;
        EXPECT_STREQ(c.var->name, c.name);
        EXPECT_EQ(c.var->type, c.type) << c.name;
        EXPECT_FLOAT_EQ(c.var->value, c.value) << c.name;
        EXPECT_FLOAT_EQ(c.var->min, c.min) << c.name;
        EXPECT_FLOAT_EQ(c.var->max, c.max) << c.name;
        EXPECT_EQ(c.var->syncEnabled, 0) << c.name;
    }
    EXPECT_EQ(p->ambientVar.type, CVAR_COLOR);
    EXPECT_FLOAT_EQ(p->ambientVar.components[0], 0.3f);
    EXPECT_FLOAT_EQ(p->ambientVar.components[3], 1.0f);
    EXPECT_STREQ(p->ambientVar.valueText, "");
    EXPECT_EQ(p->fillVar.type, CVAR_COLOR);
    EXPECT_FLOAT_EQ(p->fillVar.components[2], 0.1f);
    CvarRegistryReset();
    delete p;
}

TEST(ScenePlayerChoice, AnUnreadableSceneFileGivesNoPlayer)
{
    TempDir dir;
    dir.write("scenes/foreign.lws", "not a scene\n");
    dataSetBasePath((dir.path + "/").c_str());
    EXPECT_EQ(scenePlayerCreate("scenes/missing.lws", "snofile", nullptr), nullptr);
    EXPECT_EQ(scenePlayerCreate("scenes/foreign.lws", "snofile", nullptr), nullptr);
    dataSetBasePath("");
    EXPECT_EQ(CvarFind("snofile_fov"), nullptr);
}

TEST(ScenePassFilter, HiddenAndPassMaskDecide)
{
    struct Case {
        int passMask, hidden;
        uint32_t mask;
        int takes;
    } cases[] = {
        {7, 0, 7, 1}, {6, 0, 7, 1}, {6, 0, 1, 0}, {3, 0, 4, 0}, {3, 0, 1, 1},
        {4, 0, 4, 1}, {0, 0, 7, 0}, {7, 1, 7, 0}, {7, 1, 1, 0}, {1, 0, 6, 0},
    };
    for (const Case& c : cases) {
        Object object;
        object.passMask = c.passMask;
        object.hidden = c.hidden;
        EXPECT_EQ(scenePassTakesPart(&object, c.mask), c.takes) << c.passMask << " " << c.hidden << " " << c.mask;
        EffectEntity effect;
        effect.passMask = c.passMask;
        effect.hidden = c.hidden;
        EXPECT_EQ(scenePassTakesPart(&effect, c.mask), c.takes) << "effect " << c.passMask;
    }
    EXPECT_EQ(scenePassTakesPart(nullptr, 7), 0);
}

TEST(ScenePassFilter, MaterialIdAddsBit0x40ForFlaggedSurfaces)
{
    struct Case {
        uint32_t flags;
        uint8_t flag;
        int id;
    } cases[] = {{31, 1, 95}, {31, 0, 31}, {0, 1, 0x40}, {0, 0, 0}, {0x9A, 0, 0x9A}, {0x9A, 1, 0xDA}, {0x40, 1, 0x40}};
    for (const Case& c : cases) EXPECT_EQ(scenePassMaterialId(c.flags, c.flag), c.id) << c.flags << " " << (int)c.flag;
}

TEST(ScenePassFilter, ModelMatrixScalesTheRotationAndKeepsTheTranslation)
{
    Entity e;
    entInit(&e);
    // World: heading 90 (x -> -z), translated (8, 0.5, 72); scale (12, 80, 12).
    const float world[16] = {0, 0, 1, 8, 0, 1, 0, 0.5f, -1, 0, 0, 72, 0, 0, 0, 1};
    const float scale[16] = {12, 0, 0, 0, 0, 80, 0, 0, 0, 0, 12, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; i++) {
        e.world[i] = world[i];
        e.scaleMatrix[i] = scale[i];
    }
    float m[16];
    scenePassModelMatrix(&e, m);
    const float expected[16] = {0, 0, 12, 8, 0, 80, 0, 0.5f, -12, 0, 0, 72, 0, 0, 0, 1};
    for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(m[i], expected[i]) << i;
}

// ---- On llvmpipe: the test scene (a floor and a box) under the default lights ----

namespace {

// The folder the test scene files are written to, once per process.
const std::string& sceneDir()
{
    static TempDir dir;
    return dir.path;
}

class ScenePlayerGl : public DeferredGl {
protected:
    void SetUp() override
    {
        DeferredGl::SetUp();
        if (IsSkipped()) return;
        rtInitMaterials();
        static bool written = testSceneWrite(sceneDir(), DEMO_SOURCE_DIR);
        ASSERT_TRUE(written);
        rtGlError();
    }
    // The player of the written scene, with a usable lens and the lights at distance 20, angle 0.2 pi.
    ScenePlayer* makePlayer(TestScene* t, const char* name)
    {
        ScenePlayer* p = glFixtureKeep(testScenePlayer(sceneDir(), name, t));
        EXPECT_NE(p, nullptr);
        EXPECT_NE(t->box, nullptr);
        EXPECT_NE(t->camera, nullptr);
        return p;
    }
    // The written scene without a player.
    TestScene loadScene()
    {
        TestScene t;
        glFixtureKeep(testSceneLoad(sceneDir(), &t));
        EXPECT_NE(t.scene, nullptr);
        return t;
    }
    std::vector<float> gbufferColor()
    {
        return glReadFramebufferFloat(deferredTargets.deep->glName, GL_COLOR_ATTACHMENT0, 0, 0, RT_W, RT_H);
    }
};

float lum(const float* p) { return p[0] + p[1] + p[2]; }

TEST_F(ScenePlayerGl, BoxIsLitAndShadowsTheFloor)
{
    TestScene t;
    ScenePlayer* p = makePlayer(&t, "slit");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->spotLight1, nullptr);
    ASSERT_EQ(t.scene->lights.count, 2);
    deferredClearTargets();
    scenePlayerRender(p, 0.0f, 7);
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
    Camera* r = t.scene->activeCamera;
    EXPECT_EQ(r, p->controller->camera);

    std::vector<float> color = gbufferColor();
    std::vector<float> light = rtReadTexture(deferredTargets.lightTexture);
    std::vector<float> normal =
        glReadFramebufferFloat(deferredTargets.deep->glName, GL_COLOR_ATTACHMENT1, 0, 0, RT_W, RT_H);
    // The box's top in its colour, lit; the floor beside it lit; the floor in the box's shadow (towards -z,
    // the light stands at +z above) dark, though its colour is there.
    const float top[3] = {0, 2, 0}, shadow[3] = {0, 0, -1.9f}, litFloor[3] = {2.6f, 0, -1.9f}, sky[3] = {-40, 0, 40};
    int x, y;
    projectPoint(r, top, &x, &y);
    const float* topColor = rtPixel(color, x, y);
    EXPECT_NEAR(topColor[0], kBoxRgb[0], 1e-3f);
    EXPECT_NEAR(topColor[1], kBoxRgb[1], 1e-3f);
    float topLight = lum(rtPixel(light, x, y));
    projectPoint(r, shadow, &x, &y);
    EXPECT_NEAR(rtPixel(color, x, y)[1], kFloorRgb[1], 1e-3f);
    float shadowLight = lum(rtPixel(light, x, y));
    projectPoint(r, litFloor, &x, &y);
    EXPECT_NEAR(rtPixel(color, x, y)[1], kFloorRgb[1], 1e-3f);
    float floorLight = lum(rtPixel(light, x, y));
    EXPECT_GT(topLight, 0.3f);
    EXPECT_GT(floorLight, 0.3f);
    EXPECT_LT(shadowLight, 0.5f * floorLight) << "shadow " << shadowLight << " lit " << floorLight;
    // Nothing was drawn beyond the floor's far edge.
    projectPoint(r, sky, &x, &y);
    ASSERT_TRUE(x >= 0 && x < RT_W && y >= 0 && y < RT_H);
    EXPECT_EQ(rtPixel(normal, x, y)[3], 1.0f);
}

TEST_F(ScenePlayerGl, FrameLeavesTheStateThePlayerPromises)
{
    TestScene t;
    ScenePlayer* p = makePlayer(&t, "sstate");
    ASSERT_NE(p, nullptr);
    Framebuffer* before = fbCurrent;
    int depth = FramebufferStack.top;
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    scenePlayerRender(p, 0.0f, 7);
    GLint cull = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &cull);
    EXPECT_EQ(cull, GL_FRONT);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(FramebufferStack.top, depth);
    EXPECT_EQ(fbCurrent, before);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], RT_W);
    EXPECT_EQ(viewport[3], RT_H);
    EXPECT_EQ(ctrlCurrent, p->controller);
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
}

// Each phase of the frame inside its own family's marks (the tool that times the families relies on them).
TEST_F(ScenePlayerGl, FramePhasesMarkTheirFamilies)
{
    TestScene t;
    ScenePlayer* p = makePlayer(&t, "smarks");
    ASSERT_NE(p, nullptr);
    PassMarks marks;
    scenePlayerRender(p, 0.0f, 7);
    EXPECT_EQ(marks.marks, "shadow+ shadow- gbuffer+ gbuffer- lights+ lights-");
}

TEST_F(ScenePlayerGl, HiddenSurfaceIsLeftOutWhileItsSiblingsDraw)
{
    TestScene t;
    ScenePlayer* p = makePlayer(&t, "shide");
    ASSERT_NE(p, nullptr);
    t.box->geometry->surfaces[2]->hidden = 1;  // the top face
    deferredClearTargets();
    scenePlayerRender(p, 0.0f, 7);
    Camera* r = t.scene->activeCamera;
    std::vector<float> color = gbufferColor();
    // Through the open top the floor inside the box shows; the box's sides still draw.
    const float top[3] = {0, 2, 0}, side[3] = {1, 1, -0.2f};
    int x, y;
    projectPoint(r, top, &x, &y);
    EXPECT_NEAR(rtPixel(color, x, y)[1], kFloorRgb[1], 1e-3f);
    projectPoint(r, side, &x, &y);
    EXPECT_NEAR(rtPixel(color, x, y)[1], kBoxRgb[1], 1e-3f);
    // A hidden entity is left out entirely: the floor shows where the side was.
    t.box->hidden = 1;
    deferredClearTargets();
    scenePlayerRender(p, 0.0f, 7);
    color = gbufferColor();
    EXPECT_NEAR(rtPixel(color, x, y)[1], kFloorRgb[1], 1e-3f);
}

TEST_F(ScenePlayerGl, SharedMaterialBindsOncePerPass)
{
    TestScene t;
    ScenePlayer* p = makePlayer(&t, "sbind");
    ASSERT_NE(p, nullptr);
    scenePlayerRender(p, 0.0f, 7);  // gives every surface the default materials
    scenePassStats = ScenePassStats{};
    fbPush();
    fbSetCurrent(p->gbuffer);
    scenePlayerRenderPass(p, 0.0f, nullptr, 0, 7, scenePlayerDefaultMaterial(), 0);
    EXPECT_EQ(scenePassStats.materialBinds, 1);
    EXPECT_EQ(scenePassStats.surfacesDrawn, 7);  // the floor and the box's six faces
    EXPECT_EQ(shaderCurrent, p->defaultMaterial->program);
    // An effect entity between the two objects makes the second bind again.
    EffectEntity* effect = glFixtureKeep(new EffectEntity());
    int renders = 0;
    effect->render = [&](Camera*, bool, float) { renders++; };
    t.scene->entities.items[1] = effect;
    scnAddEntity(t.scene, t.box);
    scenePassStats = ScenePassStats{};
    scenePlayerRenderPass(p, 0.0f, nullptr, 0, 7, scenePlayerDefaultMaterial(), 0);
    EXPECT_EQ(scenePassStats.materialBinds, 2);
    EXPECT_EQ(renders, 1);
    // A second copy of the same template is another material: bound again.
    t.scene->entities.count = 2;
    t.scene->entities.items[1] = t.box;
    Material* other = glFixtureKeep(MaterialManager::getMaterial("flat"));
    t.box->geometry->surfaces[5]->material = other;
    scenePassStats = ScenePassStats{};
    scenePlayerRenderPass(p, 0.0f, nullptr, 0, 7, scenePlayerDefaultMaterial(), 0);
    EXPECT_EQ(scenePassStats.materialBinds, 2);  // all but the box's last face share one
    // A material without a usable program is skipped, not drawn.
    Material broken = *other;
    broken.program = nullptr;
    t.box->geometry->surfaces[5]->material = &broken;
    scenePassStats = ScenePassStats{};
    scenePlayerRenderPass(p, 0.0f, nullptr, 0, 7, scenePlayerDefaultMaterial(), 0);
    EXPECT_EQ(scenePassStats.surfacesDrawn, 6);
    EXPECT_EQ(scenePassStats.materialBinds, 1);
    fbPop();
    t.box->geometry->surfaces[5]->material = p->defaultMaterial;
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ScenePlayerGl, EffectEntityUpdatesOncePerFrameAndRendersPerPass)
{
    TestScene t;
    ScenePlayer* p = makePlayer(&t, "seffect");
    ASSERT_NE(p, nullptr);
    EffectEntity* effect = glFixtureKeep(new EffectEntity());
    int updates = 0, shadowRenders = 0, colourRenders = 0;
    Camera* updateCamera = nullptr;
    float updateTime = -1;
    effect->update = [&](Camera* c, float time) {
        updates++;
        updateCamera = c;
        updateTime = time;
    };
    effect->render = [&](Camera*, bool shadow, float) { (shadow ? shadowRenders : colourRenders)++; };
    scnAddEntity(t.scene, effect);
    struct Case {
        int passMask, hidden;
        int shadow, colour;
    } cases[] = {{7, 0, 1, 1}, {6, 0, 0, 1}, {1, 0, 1, 1}, {7, 1, 0, 0}};
    for (const Case& c : cases) {
        effect->passMask = c.passMask;
        effect->hidden = c.hidden;
        updates = shadowRenders = colourRenders = 0;
        scenePlayerRender(p, 2.5f, 7);
        EXPECT_EQ(updates, 1) << c.passMask << " " << c.hidden;
        EXPECT_EQ(shadowRenders, c.shadow) << c.passMask << " " << c.hidden;  // one shadowed default light
        EXPECT_EQ(colourRenders, c.colour) << c.passMask << " " << c.hidden;
        EXPECT_EQ(updateCamera, p->controller->camera);
        EXPECT_FLOAT_EQ(updateTime, 2.5f);
    }
    // The cube-map mask leaves out an entity without bit 2 in the G-buffer pass.
    effect->passMask = 3;
    effect->hidden = 0;
    colourRenders = 0;
    scenePlayerRender(p, 0.0f, 4);
    EXPECT_EQ(colourRenders, 0);
}

TEST_F(ScenePlayerGl, LightListsColourVariablesAndFaces)
{
    // A shadowed point light and a spot light; the list already holds the point light's faces, as a list
    // taken from a scene loaded with its lights does. The faces come once, behind their carrier.
    TestScene t = loadScene();
    Light* point = glFixtureKeep(entCreateLightPoint(30.0f, true));
    Light* spot = glFixtureKeep(entCreateLightSpot(40.0f, false));
    PtrArray* list = glFixtureKeep(new PtrArray());
    ptrArrayInit(list, 8);
    ptrArrayPush(list, point);
    for (Light* f : point->faces) ptrArrayPush(list, f);
    ptrArrayPush(list, spot);
    ScenePlayer* p = glFixtureKeep(scenePlayerCreateForScene(t.scene, "slist", list));
    ASSERT_EQ(t.scene->lights.count, 8);
    EXPECT_EQ(t.scene->lights.items[0], point);
    for (int i = 0; i < 6; i++) EXPECT_EQ(t.scene->lights.items[1 + i], point->faces[i]);
    EXPECT_EQ(t.scene->lights.items[7], spot);
    EXPECT_EQ(p->spotLight1, nullptr);
    EXPECT_EQ(p->lightList, list);
    EXPECT_NE(CvarFind("slist_light0_diffuse"), nullptr);
    EXPECT_NE(CvarFind("slist_light7_specular"), nullptr);
    for (int i = 1; i <= 6; i++)
        EXPECT_EQ(CvarFind(("slist_light" + std::to_string(i) + "_diffuse").c_str()), nullptr) << i;
    EXPECT_EQ(p->lightDiffuse[0].type, CVAR_COLOR);
    // The colour variables drive the lights every frame.
    p->lightDiffuse[7].components[0] = 0.25f;
    CvarSet("slist_far", "100");
    scenePlayerRender(p, 0.0f, 7);
    EXPECT_FLOAT_EQ(spot->diffuse[0], 0.25f);

    // An empty list: no lights, no colour variables, no default lights.
    TestScene e = loadScene();
    PtrArray* empty = glFixtureKeep(new PtrArray());
    *empty = PtrArray{};
    ScenePlayer* q = glFixtureKeep(scenePlayerCreateForScene(e.scene, "sempty", empty));
    EXPECT_EQ(e.scene->lights.count, 0);
    EXPECT_EQ(q->lightDiffuse, nullptr);
    EXPECT_EQ(q->spotLight1, nullptr);
    EXPECT_EQ(CvarFind("sempty_light0_diffuse"), nullptr);
    CvarSet("sempty_far", "100");
    deferredClearTargets();
    scenePlayerRender(q, 0.0f, 7);
    std::vector<float> light = rtReadTexture(deferredTargets.lightTexture);
    float sum = 0;
    for (float v : light) sum += v;
    EXPECT_EQ(sum, 0.0f);
}

TEST_F(ScenePlayerGl, CameraChoiceFromTheIndexVariableAndWithoutCameras)
{
    TestScene t = loadScene();
    Camera* second = glFixtureKeep(entCreateCamera(30.0f));
    second->aspect = (float)RT_W / RT_H;
    ptrArrayPush(&t.scene->cameras, second);
    ScenePlayer* p = glFixtureKeep(scenePlayerCreateForScene(t.scene, "scams", nullptr));
    CvarSet("scams_far", "100");
    CvarSet("scams_near", "0.5");
    EXPECT_FLOAT_EQ(p->cameraIndexVar.max, 2.0f);
    struct Case {
        const char* value;
        Camera* attached;
    } cases[] = {{"1.7", second}, {"-3", t.camera}, {"99", second}, {"nan", t.camera}, {"1e39", second}};
    for (const Case& c : cases) {
        CvarSet("scams_camera_idx", c.value);
        scenePlayerRender(p, 0.0f, 7);
        EXPECT_EQ(p->controller->attached, c.attached) << c.value;
        // The lens variables went into the chosen camera.
        EXPECT_FLOAT_EQ(((Camera*)c.attached)->far, 100.0f) << c.value;
    }
    // Fixed camera: the caller's camera is the frame camera and takes the lens variables.
    Camera* own = glFixtureKeep(entCreateCamera(60.0f));
    own->aspect = (float)RT_W / RT_H;
    p->fixedCamera = 1;
    t.scene->activeCamera = own;
    CvarSet("scams_fov", "33");
    scenePlayerRender(p, 0.0f, 7);
    EXPECT_EQ(t.scene->activeCamera, own);
    EXPECT_FLOAT_EQ(own->fov, 33.0f);
    EXPECT_FLOAT_EQ(own->far, 100.0f);
    p->fixedCamera = 0;

    // No cameras at all: nothing is drawn and nothing is read outside the list.
    Scene* bare = glFixtureKeep(scnCreate());
    scnAddEntity(bare, t.box);
    ScenePlayer* q = glFixtureKeep(scenePlayerCreateForScene(bare, "sbare", nullptr));
    CvarSet("sbare_camera_idx", "3");
    scenePassStats = ScenePassStats{};
    int depth = FramebufferStack.top;
    scenePlayerRender(q, 0.0f, 7);
    EXPECT_EQ(scenePassStats.surfacesDrawn, 0);
    EXPECT_EQ(bare->activeCamera, nullptr);
    EXPECT_EQ(FramebufferStack.top, depth);
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ScenePlayerGl, ControllerFollowsTheSceneCameraOnlyWhileActiveAndNotOnAPath)
{
    TestScene t = loadScene();
    Camera* second = glFixtureKeep(entCreateCamera(30.0f));
    second->aspect = (float)RT_W / RT_H;
    entSetPosition(second, -5, 2, -5);
    ptrArrayPush(&t.scene->cameras, second);
    ScenePlayer* p = glFixtureKeep(scenePlayerCreateForScene(t.scene, "sctrl", nullptr));
    CvarSet("sctrl_far", "100");
    CvarSet("sctrl_camera_idx", "1");
    // Inactive: never attached to the chosen camera, never made current.
    CameraController other{};
    ctrlCurrent = &other;
    p->controllerActive = 0;
    scenePlayerRender(p, 0.0f, 7);
    EXPECT_EQ(ctrlCurrent, &other);
    EXPECT_EQ(p->controller->attached, t.camera);
    // Active: follows the chosen camera.
    p->controllerActive = 1;
    scenePlayerRender(p, 0.0f, 7);
    EXPECT_EQ(ctrlCurrent, p->controller);
    EXPECT_EQ(p->controller->attached, second);
    EXPECT_NEAR(p->controller->camera->position[0], -5.0f, 1e-5f);
    // A camera path poses the controller; from then on the frame is drawn from the path, the attached camera
    // stays and only lends its lens.
    RecorderMotion path{};
    path.keys.push_back(RecorderKey{{1, 2, 3}, {0, 1, 0}, {0, 0, 1}});
    RecorderMotion* saved = recCurrentMotion;
    recCurrentMotion = &path;
    recApply(p->controller);
    recCurrentMotion = saved;
    CvarSet("sctrl_camera_idx", "0");
    scenePlayerRender(p, 0.0f, 7);
    EXPECT_EQ(p->controller->manual, 1);
    EXPECT_EQ(p->controller->attached, second);
    EXPECT_EQ(t.scene->activeCamera, p->controller->camera);
    EXPECT_NEAR(p->controller->camera->position[0], 1.0f, 1e-5f);
    EXPECT_NEAR(p->controller->camera->position[2], 3.0f, 1e-5f);
    EXPECT_FLOAT_EQ(p->controller->camera->fov, second->fov);
}

}  // namespace
