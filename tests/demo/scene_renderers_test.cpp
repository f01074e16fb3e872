// scene_renderers_test.cpp - the scene renderers: which credit shows, where the greets distort entity goes, the
// variable handles, and on llvmpipe each renderer drawing its stand-in scene into a layer-like target.
#include <math.h>

#include <string>
#include <vector>

#include "core/data.h"
#include "demo/demo.h"
#include "demo/effects/landscape1.h"
#include "engine/geometry.h"
#include "engine/image.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "render/deferred.h"
#include "render/scene_player.h"
#include "scene/controller.h"
#include "scene/entity.h"
#include "scene/recorder.h"
#include "scene/scene.h"
#include "tests/demo/demo_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/pass_marks.h"
#include "tests/support/temp_dir.h"
#include "tweak/cvar.h"

namespace {

TEST(SceneRenderersPure, CreditShownOnlyAtItsExactIndex)
{
    struct Case {
        float tween;
        int shown;  // index shown, -1 none
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {2.5f, -1}, {-1, -1}, {NAN, -1}, {4, -1}, {1.0001f, -1}};
    for (const Case& c : cases)
        for (int k = 0; k < DEMO_CREDITS; k++)
            EXPECT_EQ(demoCreditShown(c.tween, k), k == c.shown) << c.tween << " " << k;
}

TEST(SceneRenderersPure, GreetsDistortEntityPlacement)
{
    struct Case {
        float p, t;
        float position[3], rotation[3];
    } cases[] = {
        {0, 3, {0, 0, 0}, {0, 3, 0}},
        {1, 0, {0, 0, 1}, {-2.7f, 1.5f, 4.1f}},
        {-0.5f, 2, {0, 0, -0.5f}, {1.35f, 1.25f, -2.05f}},
    };
    for (const Case& c : cases) {
        float pos[3], rot[3], scale[3];
        demoGreetsPlacement(c.p, c.t, pos, rot, scale);
        for (int k = 0; k < 3; k++) {
            EXPECT_FLOAT_EQ(pos[k], c.position[k]) << c.p << " " << k;
            EXPECT_FLOAT_EQ(rot[k], c.rotation[k]) << c.p << " " << k;
            EXPECT_FLOAT_EQ(scale[k], 0.1f);
        }
    }
}

TEST(SceneRenderersPure, HandleWritesTheValueAndAMissingOneIsReportedOnce)
{
    CvarRegistryReset();
    static Cvar target;
    CvarRegisterFloat(&target, "landscape_lightdist", 0, -10, 10);
    DemoVarHandle found = {"landscape_lightdist", nullptr, 0};
    demoHandleSet(&found, 0.75f);
    EXPECT_EQ(found.var, &target);
    EXPECT_EQ(target.value, 0.75f);
    EXPECT_STREQ(target.valueText, "0.00000") << "the value, not the text";
    EXPECT_EQ(target.drivenByCode, 1) << "the vars files keep its text";
    LogCapture log;
    DemoVarHandle missing = {"distort_satellitetween", nullptr, 0};
    for (int i = 0; i < 3; i++) demoHandleSet(&missing, 1.0f);
    EXPECT_EQ(missing.var, nullptr);
    size_t first = log.text.find("distort_satellitetween");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.text.find("distort_satellitetween", first + 1), std::string::npos) << log.text;
}

// The set-up over the stand-in tree, the players' lenses set, and a target like the layer's.
class SceneRenderers : public DemoRendererTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped()) return;
        c = demoFixtureSetup(dir.path);
        ASSERT_NE(c, nullptr);
        vec4Init(c->sLandscapeCredits->ambientVar.components, 0.2f, 0.25f, 0.3f, 1.0f);
        vec4Init(c->sLandscapeCredits->fillVar.components, 0.05f, 0.04f, 0.03f, 1.0f);
        for (const char* p : {"sLandscapeCredits", "sTunnel", "sLandscape1", "sGreets", "sSkycover", "sSkycover2"}) {
            CvarSet((std::string(p) + "_far").c_str(), "200");
            CvarSet((std::string(p) + "_near").c_str(), "0.1");
            CvarSet((std::string(p) + "_lightdist").c_str(), "30");
        }
        makeLayerTarget();
    }
};

TEST_F(SceneRenderers, CreditsShowOneCreditLitWithStripes)
{
    // The credits alone: the scene's landscape (its entity after the empty object) stays out of the picture.
    ((Entity*)c->sLandscapeCredits->scene->entities.items[1])->hidden = 1;
    lookFrom(0, 0, -4);
    c->tweakTween.value = 2.5f;
    const int background = countLit(draw(renderCredits, 1.0f));  // the landscape's volumetric spot light
    c->tweakTween.value = 2.0f;
    std::string marks;
    std::vector<float> px;
    {
        PassMarks recorder;
        px = draw(renderCredits, 1.0f);
        marks = recorder.marks;
    }
    // The stripes and the particle emission run as compute effects between the lights and the composite.
    EXPECT_NE(marks.find("lights- compute+ compute- compute+ compute- ao_ssr+ ao_ssr-"), std::string::npos) << marks;
    EXPECT_EQ(currentScenePlayer, c->sLandscapeCredits);
    for (int k = 0; k < DEMO_CREDITS; k++) {
        EXPECT_EQ(c->credits[k]->hidden, k == 2 ? 0 : 1) << k;
        EXPECT_EQ(c->credits[k]->geometry->surfaces[0]->useDerivedNormal, 1);
    }
    EXPECT_FALSE(marked(px)) << "the composite covers the whole target";
    EXPECT_GT(countLit(px), background + DEMO_FIX_W * DEMO_FIX_H / 10);
    // The player's controller was posed on the path.
    EXPECT_EQ(c->sLandscapeCredits->controller->position[2], -4.0f);
    // The composite ran with the player's ambient and fill colours, which stay on its program.
    GLuint composite = deferredState.programs[DEFERRED_COMPOSITE]->glName;
    float ambient[4] = {0, 0, 0, 0}, fill[4] = {0, 0, 0, 0};
    glGetUniformfv(composite, glGetUniformLocation(composite, "vGlobalAmbientColor"), ambient);
    glGetUniformfv(composite, glGetUniformLocation(composite, "vGlobalFillColor"), fill);
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(ambient[k], c->sLandscapeCredits->ambientVar.components[k]) << k;
        EXPECT_EQ(fill[k], c->sLandscapeCredits->fillVar.components[k]) << k;
    }
    // 2.5 shows none of them: nothing but the background, as before.
    c->tweakTween.value = 2.5f;
    px = draw(renderCredits, 1.0f);
    for (int k = 0; k < DEMO_CREDITS; k++) EXPECT_EQ(c->credits[k]->hidden, 1);
    EXPECT_EQ(countLit(px), background);
    EXPECT_LT(background, DEMO_FIX_W * DEMO_FIX_H / 5);
    ((Entity*)c->sLandscapeCredits->scene->entities.items[1])->hidden = 0;
}

TEST_F(SceneRenderers, GreetsCopiesTheHalfpipeColourWithStripes)
{
    lookFrom(0, 0, -30);
    std::vector<float> px = draw(renderGreets, 2.0f);
    EXPECT_EQ(currentScenePlayer, c->sGreets);
    EXPECT_EQ(((Light*)c->sGreets->scene->lights.items[0])->projector, c->projectorTexture);
    EXPECT_FALSE(marked(px));
    int lit = countLit(px);
    EXPECT_GT(lit, DEMO_FIX_W * DEMO_FIX_H / 10);
    // The copy is the unlit G-buffer colour: the halfpipe's grey (0.5) where no stripe crosses it.
    int grey = 0;
    for (size_t i = 0; i < px.size(); i += 4)
        if (fabsf(px[i] - 0.5f) < 0.01f && fabsf(px[i + 1] - 0.5f) < 0.01f && fabsf(px[i + 2] - 0.5f) < 0.01f) grey++;
    EXPECT_GT(grey, 0);
    EXPECT_LT(grey, lit) << "stripes colour part of it";
}

TEST_F(SceneRenderers, LandscapePlacesTheSphereAndCopiesTheColour)
{
    lookFrom(0, 2.5f, 15);
    std::vector<float> px = draw(renderLandscape, 1.0f);
    EXPECT_EQ(currentScenePlayer, c->sLandscape1);
    EXPECT_EQ(c->sphere->position[2], 25.0f);
    EXPECT_EQ(c->sphere->scale[0], 2.0f);
    EXPECT_EQ(c->sSkycover->controller, c->sLandscape1->controller);
    EXPECT_FALSE(marked(px)) << "the G-buffer colour replaces the whole target";
}

TEST_F(SceneRenderers, LandscapeMarksTheCubemapPassForTheTerrainOnly)
{
    ASSERT_NE(c->landscape1, nullptr);
    ASSERT_NE(c->sphere, nullptr);
    // A probe in the landscape scene notes the flag at every update: the three faces, then the main view.
    std::vector<int> seen;
    EffectEntity probe;
    entInit(&probe);
    probe.type = ENT_EFFECT;
    probe.update = [&](Camera*, float) { seen.push_back(c->landscape1->cubemapPass); };
    scnAddEntity(c->sLandscape1->scene, &probe);
    lookFrom(0, 2.5f, 15);
    draw(renderLandscape, 1.0f);
    c->sLandscape1->scene->entities.count--;
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 1, 0}));
    EXPECT_EQ(c->landscape1->cubemapPass, 0);
}

TEST_F(SceneRenderers, TunnelCompositesItsScene)
{
    lookFrom(0, 0, -5);
    std::vector<float> px = draw(renderTunnel, 1.0f);
    EXPECT_EQ(currentScenePlayer, c->sTunnel);
    EXPECT_FALSE(marked(px)) << "the composite covers the whole target";
}

}  // namespace
