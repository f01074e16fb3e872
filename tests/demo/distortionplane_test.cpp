// distortionplane_test.cpp - the distortion plane: its variables in order, "vNearFarPlane", and on llvmpipe the
// additive draw over the G-buffer (its light added to the colour, nothing to the normal/material target), the GL
// state it always leaves, a level the one-surface plane does not have, and a missing plane file.
#include "demo/effects/distortionplane.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "core/noise.h"
#include "engine/geometry.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "render/scene_pass.h"
#include "scene/controller.h"
#include "scene/scene.h"
#include "tests/render/render_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_scene.h"

namespace {

TEST(DistortionPlane, VariablesRegisterInTheirOrderWithTheirDefaults)
{
    CvarRegistryReset();
    CvarPushPrefix("distortionplane_");
    DistortionPlaneState* s = (DistortionPlaneState*)calloc(1, sizeof(DistortionPlaneState));
    // Accepting all 15 shows that no name was refused. The block is zeroed beforehand, so the
    // values checked below can only come from the table.
    EXPECT_EQ(effectRegisterVars(s, kDistortionPlaneVars, kDistortionPlaneVarCount), 15);
    CvarPopPrefix();
    const char* expected[] = {"spread",      "distance",       "rad",
                              "noisescale",  "noisefactor",    "noisespeed",
                              "tweenbase",   "satellitetween", "satellitetweenscale",
                              "entrot",      "color",          "subdivlevel",
                              "objectscale", "tesslevel",      "shadowsplit"};
    std::vector<std::string> names;
    for (Cvar* c = CvarFirst(); c; c = c->next) names.push_back(c->name);
    std::vector<std::string> want;
    for (const char* n : expected) want.push_back(std::string("distortionplane_") + n);
    EXPECT_EQ(names, want);
    EXPECT_FLOAT_EQ(s->shadowsplit.value, 0.75f);
    EXPECT_FLOAT_EQ(s->shadowsplit.max, 0.995f);
    EXPECT_EQ(s->color.type, CVAR_COLOR);
    EXPECT_FLOAT_EQ(s->color.components[0], 0.3f);
    EXPECT_FLOAT_EQ(s->color.components[3], 1.0f);
    // The registry lets go of the records before the memory that contains them is released.
    CvarRegistryReset();
    free(s);
}

// The four outputs are near, far, 2 * near * far and far - near. For 0.1 and 1000 that gives 200
// and 999.9. The second case is needed because 200 is also far / 5; with 0.01 and 0.1 only the
// product gives 0.002.
TEST(DistortionPlane, NearFarPlaneOfTheCamera)
{
    struct Case {
        float near, far, out[4];
    } cases[] = {{0.1f, 1000.0f, {0.1f, 1000.0f, 200.0f, 999.9f}}, {0.01f, 0.1f, {0.01f, 0.1f, 0.002f, 0.09f}}};
    for (const Case& c : cases) {
        Camera camera;
        camera.near = c.near;
        camera.far = c.far;
        float out[4];
        distortionPlaneNearFar(&camera, out);
        for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(out[k], c.out[k]) << k;
    }
}

// Works in a fixed order: place the entity, prepare the targets, disturb the GL state, render,
// then check what state was left.
class DistortionPlaneGl : public DeferredCameraGl {
protected:
    void SetUp() override
    {
        DeferredCameraGl::SetUp();
        if (IsSkipped()) return;
        rtInitMaterials();
        rtGlError();
    }
    EffectEntity* place(DistortionPlaneState* s)
    {
        EffectEntity* e = distortionPlaneCreateEntity(s);
        entSetPosition(e, 0, 0, 10);
        Scene* scene = testSceneKeep(scnCreate());
        scnAddEntity(scene, e);
        scnUpdate(scene);
        // Runs the effect's update once after the world matrix exists, so callers can render
        // straight away.
        e->update(&camera, 0.0f);
        return e;
    }
    // Scene copies: depth 1 (far), colour grey; the G-buffer: colour 0.1, normal/material a known value.
    void prepare(DistortionPlaneState* s)
    {
        fbSetCurrent(s->cloneFramebuffer);
        glViewport(0, 0, RT_W, RT_H);
        glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
        glClearDepth(1.0);
        // Depth clears obey the depth mask, so writing has to be on or the old depth would remain.
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        fbSetCurrent(deferredTargets.deep);
        const float colour[4] = {0.1f, 0.1f, 0.1f, 1.0f}, normal[4] = {0.5f, 0.25f, 0.75f, 0.2f};
        // A plain clear would write one colour to both attachments. Clearing them separately gives
        // the normal target its own pattern, in which a stray write to a channel shows up.
        glClearBufferfv(GL_COLOR, 0, colour);
        glClearBufferfv(GL_COLOR, 1, normal);
        glClear(GL_DEPTH_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
    }
    // The effect must leave culling on, blending off and no sampler on units 0 and 1, whether or
    // not it drew anything.
    void expectStateLeft()
    {
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        for (int unit = 0; unit < 2; unit++) {
            glActiveTexture(GL_TEXTURE0 + unit);
            // Starts at -1 so that a failed query cannot pass for an unbound sampler. The binding
            // is reported for the active unit, hence the switch before each read.
            GLint sampler = -1;
            glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
            EXPECT_EQ(sampler, 0) << unit;
        }
        glActiveTexture(GL_TEXTURE0);
    }
    // Sets the opposite of everything expectStateLeft checks, so a pass proves that the render
    // itself put the state right and did not merely find it that way.
    void messState()
    {
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        GLuint samplers[2];
        glGenSamplers(2, samplers);
        glBindSampler(0, samplers[0]);
        glBindSampler(1, samplers[1]);
    }
};

TEST_F(DistortionPlaneGl, AddsItsLightToTheColourAndNothingToTheNormals)
{
    CvarPushPrefix("dpgl_");
    DistortionPlaneState* s = testSceneKeep(distortionPlaneCreate());
    CvarPopPrefix();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->plane, nullptr);
    EXPECT_EQ(ctrlCurrent, s->controller);
    EXPECT_EQ(s->planeMaterial->flags, 0x1Fu);
    EXPECT_EQ(s->plane->geometry->surfaces[0]->effectFlag, 1);
    EXPECT_NE(fbSlotTexture(s->cloneFramebuffer, FB_DEPTH), nullptr);
    EXPECT_NE(fbSlotTexture(s->cloneFramebuffer, FB_COLOR0), nullptr);
    EffectEntity* e = place(s);
    // With the noise factor at zero the plane adds its plain tint, which makes the expected sum
    // exact for every pixel.
    s->noisefactor.value = 0.0f;
    const float tint[4] = {0.25f, 0.5f, 0.125f, 1.0f};
    for (int k = 0; k < 4; k++) s->color.components[k] = tint[k];
    s->tesslevel.value = 2.0f;

    struct Case {
        float level;
        int renders;
    } cases[] = {{0.0f, 1}, {0.0f, 2}, {3.0f, 1}};  // level 3 of a one-surface plane draws surface 0
    for (const Case& c : cases) {
        // The targets are cleared for each case, otherwise the light of the previous case would
        // still be in the sum.
        prepare(s);
        s->subdivlevel.value = c.level;
        messState();
        for (int r = 0; r < c.renders; r++) e->render(&camera, false, 1.5f);
        expectStateLeft();
        EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
        std::vector<float> colour = rtReadTexture(fbSlotTexture(deferredTargets.deep, FB_COLOR0));
        std::vector<float> normal = rtReadTexture(fbSlotTexture(deferredTargets.deep, FB_COLOR0 + 1));
        // The centre and two opposite corners, to show that the plane covers the whole target.
        const int at[][2] = {{RT_W / 2, RT_H / 2}, {2, 2}, {RT_W - 3, RT_H - 3}};
        for (const auto& p : at) {
            const float* got = rtPixel(colour, p[0], p[1]);
            // Each render adds the tint once. After two renders green is 0.1 + 2 * 0.5 = 1.1, so
            // the target must also keep values above 1.
            for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], 0.1f + c.renders * tint[k], 2e-3f) << c.level << " " << k;
            // The tint's alpha is 1 as well, so alpha staying at 1 shows that it is not summed
            // like the colour.
            EXPECT_NEAR(got[3], 1.0f, 1e-3f);
            const float* n = rtPixel(normal, p[0], p[1]);
            const float want[4] = {0.5f, 0.25f, 0.75f, 0.2f};
            // The tolerance is one step of an 8-bit channel.
            for (int k = 0; k < 4; k++) EXPECT_NEAR(n[k], want[k], 1.0f / 255.0f) << k;
        }
    }
    ShaderProgram* program = s->planeMaterial->program;
    // The time passed to render arrives unchanged as the noise shift, and the first component of
    // the near and far vector is the camera's near distance.
    EXPECT_EQ(*(const float*)shaderFindUniformByName(program, "vNoiseShift", UNIFORM_FLOAT)->value, 1.5f);
    EXPECT_EQ(*(const float*)shaderFindUniformByName(program, "vNearFarPlane", UNIFORM_VEC4)->value, 0.1f);
    delete e;
}

TEST_F(DistortionPlaneGl, MissingPlaneFileDrawsNothingAndStillLeavesTheState)
{
    static TempDir empty;
    // Set after the fixture has loaded its materials, so only the plane's own file cannot be
    // found.
    dataSetBasePath((empty.path + "/").c_str());
    CvarPushPrefix("dpglx_");
    DistortionPlaneState* s = testSceneKeep(distortionPlaneCreate());
    CvarPopPrefix();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->plane, nullptr);
    EXPECT_EQ(s->scene->entities.count, 0);
    EffectEntity* e = place(s);
    messState();
    scenePassStats = ScenePassStats();
    // Both the normal and the shadow pass are run, since each has to cope with an empty scene.
    e->render(&camera, false, 0.0f);
    e->render(&camera, true, 0.0f);
    EXPECT_EQ(scenePassStats.surfacesDrawn, 0);
    // Restoring the state must not depend on having drawn something, or later passes would inherit
    // the disturbed settings.
    expectStateLeft();
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
    delete e;
}

}  // namespace
