// skycover_test.cpp - the sky cover: its variables in registration order, the values it hands the atmosphere
// shaders, and on llvmpipe a pass that paints only the background, leaves shadow passes alone and shares one
// timer query between its instances.
#include "demo/effects/skycover.h"

#include <stddef.h>

#include <string>
#include <vector>

#include "engine/gpu_timer.h"
#include "engine/mox_shader.h"
#include "render/deferred.h"
#include "tests/render/render_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/pass_marks.h"

namespace {

// Walks the registry's linked list from its head, so the result shows the order in which the
// registry holds the variables as well as their full names.
std::vector<std::string> registeredNames()
{
    std::vector<std::string> names;
    for (Cvar* c = CvarFirst(); c; c = c->next) names.push_back(c->name);
    return names;
}

// Registers the table into a bare state block without GL and compares the complete list of names
// in order, then samples a few defaults, limits and colour components.
TEST(Skycover, VariablesRegisterInTheirOrderWithTheirDefaults)
{
    // Empties the registry first; the name comparison covers all of it, so one leftover variable
    // would make it fail.
    CvarRegistryReset();
    // The prefix applies to what is registered until the matching pop, which is how vol_dens
    // becomes skycover1_vol_dens.
    CvarPushPrefix("skycover1_");
    SkycoverState* s = (SkycoverState*)calloc(1, sizeof(SkycoverState));
    EXPECT_EQ(effectRegisterVars(s, kSkycoverVars, kSkycoverVarCount), 18);
    CvarPopPrefix();
    const char* expected[] = {
        "vol_dens",     "beam_color", "light_color",  "noisescale", "noisefactor",          "noisespeed",
        "beams_height", "time",       "lightdist",    "lightrange", "clouds_height_factor", "clouds_height_spread",
        "sunpos",       "shift",      "terrainshift", "fogFactorA", "fogFactorB",           "fogFactorC"};
    std::vector<std::string> want;
    for (const char* n : expected) want.push_back(std::string("skycover1_") + n);
    EXPECT_EQ(registeredNames(), want);
    EXPECT_FLOAT_EQ(s->vol_dens.value, 1.0f);
    EXPECT_FLOAT_EQ(s->noisespeed.min, -50.0f);
    EXPECT_FLOAT_EQ(s->beams_height.value, 0.5f);
    EXPECT_FLOAT_EQ(s->lightdist.min, -300.0f);
    EXPECT_EQ(s->beam_color.type, CVAR_COLOR);
    EXPECT_FLOAT_EQ(s->beam_color.components[0], 0.1f);
    EXPECT_FLOAT_EQ(s->light_color.components[3], 1.0f);
    // The registered variables live inside the block, so the registry has to let go of them before
    // the block is freed; otherwise it would keep pointers into released memory.
    CvarRegistryReset();
    free(s);
}

// The order in memory differs from the order of registration: time comes first here but eighth in
// the registry, and vol_dens is first there but last here. Both orders are pinned separately, so
// moving a field or a table entry breaks its own test.
TEST(Skycover, StateBlockKeepsItsMemoryOrder)
{
    const size_t order[] = {offsetof(SkycoverState, time),
                            offsetof(SkycoverState, noisescale),
                            offsetof(SkycoverState, noisefactor),
                            offsetof(SkycoverState, noisespeed),
                            offsetof(SkycoverState, fogFactorA),
                            offsetof(SkycoverState, fogFactorB),
                            offsetof(SkycoverState, fogFactorC),
                            offsetof(SkycoverState, beam_color),
                            offsetof(SkycoverState, light_color),
                            offsetof(SkycoverState, lightdist),
                            offsetof(SkycoverState, lightrange),
                            offsetof(SkycoverState, clouds_height_factor),
                            offsetof(SkycoverState, clouds_height_spread),
                            offsetof(SkycoverState, beams_height),
                            offsetof(SkycoverState, sunpos),
                            offsetof(SkycoverState, shift),
                            offsetof(SkycoverState, terrainshift),
                            offsetof(SkycoverState, simple),
                            offsetof(SkycoverState, vol_dens)};
    // Each field must start after the one before it. Gaps are allowed, so another field could sit
    // between two of these without a failure.
    for (size_t i = 1; i < sizeof(order) / sizeof(order[0]); i++) EXPECT_LT(order[i - 1], order[i]) << i;
}

// ---- On llvmpipe ----

class SkycoverGl : public DeferredCameraGl {
protected:
    void SetUp() override
    {
        DeferredCameraGl::SetUp();
        if (IsSkipped()) return;
        rtInitMaterials();
        // Takes up any error left by the set-up, so that the tests' own checks begin with a clear
        // state.
        rtGlError();
    }
    // A fresh instance under prefix, registered on its own.
    SkycoverState* create(const char* prefix, bool simple)
    {
        // skycoverCreate registers the instance's variables, so the prefix has to be in force
        // during that call. Each instance gets its own prefix, which lets several of them live
        // side by side and be set by name.
        CvarPushPrefix(prefix);
        SkycoverState* s = glFixtureKeep(skycoverCreate(simple));
        CvarPopPrefix();
        return s;
    }
    // Renders into "deferred_deep" as the sky scene player's G-buffer pass does.
    void render(SkycoverState* s, bool shadowPass, float time)
    {
        // The push and pop give the caller its framebuffer back. A failed assertion here returns
        // only from this helper; the test itself carries on.
        ASSERT_TRUE(fbPush());
        ASSERT_TRUE(fbSetCurrent(deferredTargets.deep));
        skycoverRender(s, &camera, shadowPass, time);
        fbPop();
        // Waits for the queued GL work to complete before the caller reads the targets.
        glFinish();
    }
};

// The G-buffer depth, rows bottom up.
std::vector<float> readDepth()
{
    std::vector<float> depth(RT_W * RT_H);
    GLint previous = 0;
    // Only the read binding is changed, and it is restored at the end, so a test can call this
    // without disturbing the framebuffer it draws into.
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, deferredTargets.deep->glName);
    glReadPixels(0, 0, RT_W, RT_H, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, previous);
    return depth;
}

// Looks up the value the program object keeps for a uniform, which shows what the last render
// handed over without asking GL. The result points into the program's own storage, so it has to be
// read before the next render. It is null if no uniform has this name and type or no value is
// stored.
const float* storedVec(ShaderProgram* program, const char* name, uint32_t type)
{
    ShaderUniform* u = shaderFindUniformByName(program, name, type);
    return u && u->value ? (const float*)u->value : nullptr;
}

TEST_F(SkycoverGl, BothProgramsBuildOnceAndRunWithoutGlErrors)
{
    LogCapture log;
    SkycoverState* a = create("skyA_", false);
    SkycoverState* b = create("skyB_", true);
    // Remembered so that the third instance can be shown to reuse the very same program rather
    // than building another.
    ShaderProgram* full = skycoverShared.atmosphereProgram;
    EXPECT_TRUE(shaderUsable(full)) << log.text;
    EXPECT_TRUE(shaderUsable(skycoverShared.atmosphereSimpleProgram)) << log.text;
    create("skyC_", false);
    EXPECT_EQ(skycoverShared.atmosphereProgram, full);
    EXPECT_FALSE(a->simple);
    EXPECT_TRUE(b->simple);
    EXPECT_NE(CvarFind(":skyC_fogFactorC"), nullptr);
    rtFillGbuffer(rtPlainFill(0.5f, 0.5f, 0.5f, 0, 0, -1, 1.0f));
    {
        PassMarks marks;
        render(a, false, 1.0f);
        render(b, false, 1.0f);
        // One compute bracket for each render call, in the full variant as well as the simple one.
        EXPECT_EQ(marks.marks, "compute+ compute- compute+ compute-");
    }
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
    EXPECT_FALSE(log.contains("No uniform")) << log.text;
}

TEST_F(SkycoverGl, UniformsFollowTheVariablesAndTheTime)
{
    SkycoverState* s = create("skyU_", false);
    ShaderProgram* p = skycoverShared.atmosphereProgram;
    ASSERT_TRUE(shaderUsable(p));
    // The expected values fit these rules: the sun is (0, cos(pi * sunpos), sin(pi * sunpos)), the
    // noise shift is (time + shift) * noisespeed, and the terrain shift is a tenth of its
    // variable. In the second row the sun is at (0, 0, 1), the noise shift is (3 + 2) * -1 = -5
    // and the terrain shift is 100 / 10 = 10.
    struct Case {
        const char* sunpos;
        const char* shift;
        const char* noisespeed;
        const char* terrainshift;
        float time;
        float sun[3];
        float noiseShift, terrainShift;
    } cases[] = {
        {"0", "0", "1", "0", 3.0f, {0, 1, 0}, 3.0f, 0.0f},
        {"0.5", "2", "-1", "100", 3.0f, {0, 0, 1}, -5.0f, 10.0f},
        {"-1", "0", "1", "5", 0.0f, {0, -1, 0}, 0.0f, 0.5f},
    };
    rtFillGbuffer(rtPlainFill(0.5f, 0.5f, 0.5f, 0, 0, -1, 1.0f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sunpos);
        // Every case sets all four variables, so nothing carries over from the row before.
        CvarSet("skyU_sunpos", c.sunpos);
        CvarSet("skyU_shift", c.shift);
        CvarSet("skyU_noisespeed", c.noisespeed);
        CvarSet("skyU_terrainshift", c.terrainshift);
        render(s, false, c.time);
        const float* sun = storedVec(p, "vSunPos", UNIFORM_VEC3);
        ASSERT_NE(sun, nullptr);
        // Compared with a tolerance because the cosine of a rounded pi / 2 is not exactly zero.
        for (int i = 0; i < 3; i++) EXPECT_NEAR(sun[i], c.sun[i], 1e-6f) << i;
        EXPECT_FLOAT_EQ(*storedVec(p, "vNoiseShift", UNIFORM_FLOAT), c.noiseShift);
        EXPECT_FLOAT_EQ(*storedVec(p, "vTerrainNoiseShift", UNIFORM_FLOAT), c.terrainShift);
    }
    // These variables reach the shader unchanged, including a negative spread. The beam colour is
    // never set here, so it must still show its registered default of 0.1.
    CvarSet("skyU_fogFactorB", "2.5");
    CvarSet("skyU_clouds_height_spread", "-3");
    CvarSet("skyU_beams_height", "4");
    CvarSet("skyU_vol_dens", "0.25");
    render(s, false, 0.0f);
    EXPECT_FLOAT_EQ(*storedVec(p, "fogFactorB", UNIFORM_FLOAT), 2.5f);
    EXPECT_FLOAT_EQ(*storedVec(p, "cloudsHeightSpread", UNIFORM_FLOAT), -3.0f);
    EXPECT_FLOAT_EQ(*storedVec(p, "beamsHeight", UNIFORM_FLOAT), 4.0f);
    EXPECT_FLOAT_EQ(*storedVec(p, "vVolumeDensity", UNIFORM_FLOAT), 0.25f);
    EXPECT_FLOAT_EQ(storedVec(p, "beamColor", UNIFORM_VEC4)[0], 0.1f);
}

// Runs both variants over a G-buffer split into background above and geometry below. The
// background must change everywhere, while the geometry's colour and the whole normal and depth
// targets must stay identical.
TEST_F(SkycoverGl, SkyPaintsOnlyTheBackgroundAndLeavesNormalsAndDepth)
{
    for (bool simple : {false, true}) {
        SCOPED_TRACE(simple);
        SkycoverState* s = create(simple ? "skyS_" : "skyF_", simple);
        CvarSet(simple ? "skyS_sunpos" : "skyF_sunpos", "0.5");  // the sun straight ahead of the camera
        GbufFill fill = rtPlainFill(0.3f, 0.6f, 0.2f, 0, 0, -1, rtDepthOf(10, 0.1f, 100));
        fill.materialId[0] = fill.materialId[1] = 0x1D;
        fill.backgroundRows = RT_H / 2;  // the upper half is background
        rtFillGbuffer(fill);
        // All three targets are read before the render, since the checks compare old and new
        // contents and not fixed values.
        std::vector<float> colorBefore = rtReadTexture(deferredTargets.colorTexture);
        std::vector<float> normalBefore = rtReadTexture(deferredTargets.normalMaterialTexture);
        std::vector<float> depthBefore = readDepth();
        render(s, false, 2.0f);
        std::vector<float> color = rtReadTexture(deferredTargets.colorTexture);
        int changed = 0;
        for (int y = 0; y < RT_H; y++)
            for (int x = 0; x < RT_W; x++) {
                const float* p = rtPixel(color, x, y);
                const float* was = rtPixel(colorBefore, x, y);
                // Readback rows run from the bottom up while the background rows are counted from
                // the top, hence the flip. With 8 rows, y = 4 to 7 would be background.
                bool background = RT_H - 1 - y < RT_H / 2;
                if (background) {
                    changed += p[0] != was[0] || p[1] != was[1] || p[2] != was[2];
                    EXPECT_FLOAT_EQ(p[3], 1.0f);
                } else {
                    // Exact equality: with the default fog factors the sky may not tint geometry
                    // even slightly.
                    for (int k = 0; k < 4; k++) ASSERT_EQ(p[k], was[k]) << x << "," << y << " " << k;
                }
            }
        // A pixel counts once if at least one colour channel differs, so the total must be the
        // full upper half; a single skipped pixel fails.
        EXPECT_EQ(changed, RT_W * (RT_H / 2));
        EXPECT_EQ(rtReadTexture(deferredTargets.normalMaterialTexture), normalBefore);
        EXPECT_EQ(readDepth(), depthBefore);
        // It reads as sky: blue above, brighter towards the sun in the middle of the screen.
        const float* top = rtPixel(color, 5, RT_H - 1);
        EXPECT_GT(top[2], top[0]);
        // Just above the border between geometry and sky at mid-width, close to where the sun
        // stands for sunpos 0.5.
        const float* nearSun = rtPixel(color, RT_W / 2, RT_H / 2 + 1);
        EXPECT_GT(nearSun[0] + nearSun[1] + nearSun[2], top[0] + top[1] + top[2]);
        EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
    }
}

TEST_F(SkycoverGl, FogCoversTheSceneOnlyWhenAsked)
{
    SkycoverState* s = create("skyG_", true);
    GbufFill fill = rtPlainFill(0.0f, 0.0f, 0.0f, 0, 0, -1, rtDepthOf(50, 0.1f, 100));
    rtFillGbuffer(fill);
    // The default factors leave geometry alone, as the previous test shows; these two values bring
    // the haze in. The geometry is filled black, so all the light measured below comes from the
    // fog.
    CvarSet("skyG_fogFactorA", "1");
    CvarSet("skyG_fogFactorB", "10");
    render(s, false, 0.0f);
    std::vector<float> color = rtReadTexture(deferredTargets.colorTexture);
    const float* p = rtPixel(color, RT_W / 2, RT_H / 2);
    EXPECT_GT(p[0] + p[1] + p[2], 0.3f);  // black geometry 50 units away sinks into the haze
}

TEST_F(SkycoverGl, ShadowPassesAndMissingProgramsTouchNothing)
{
    SkycoverState* s = create("skyH_", false);
    rtFillGbuffer(rtPlainFill(0.5f, 0.5f, 0.5f, 0, 0, -1, 1.0f));
    // Kept to show that a shadow pass returns before it creates or changes the timer query.
    uint32_t queryBefore = skycoverQuery;
    // Starts at -1 so that the later check for 0 can only pass on a value GL really returned.
    GLint programBefore = -1;
    glUseProgram(0);
    render(s, true, 1.0f);
    glGetIntegerv(GL_CURRENT_PROGRAM, &programBefore);
    EXPECT_EQ(programBefore, 0);
    EXPECT_EQ(skycoverQuery, queryBefore);
    EXPECT_FLOAT_EQ(rtPixel(rtReadTexture(deferredTargets.colorTexture), 4, 4)[0], 0.5f);
    // A program whose build failed draws nothing either.
    ShaderProgram* full = skycoverShared.atmosphereProgram;
    // Stands in for a failed build. The pointer is shared by the instances, so it is restored
    // straight after the render and before any check.
    skycoverShared.atmosphereProgram = nullptr;
    render(s, false, 1.0f);
    skycoverShared.atmosphereProgram = full;
    EXPECT_FLOAT_EQ(rtPixel(rtReadTexture(deferredTargets.colorTexture), 4, 4)[0], 0.5f);
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
}

TEST_F(SkycoverGl, InstancesShareOneTimerQueryAndTheEntityForwardsTheRender)
{
    SkycoverState* a = create("skyQ1_", false);
    SkycoverState* b = create("skyQ2_", true);
    rtFillGbuffer(rtPlainFill(0.5f, 0.5f, 0.5f, 0, 0, -1, 1.0f));
    render(a, false, 0.0f);
    // Taken after the first render, when the query must exist; the second instance, though of the
    // other variant, has to reuse it.
    uint32_t query = skycoverQuery;
    EXPECT_NE(query, 0u);
    render(b, false, 0.0f);
    EXPECT_EQ(skycoverQuery, query);
    // The query is also registered under its label in the timer table, and that entry must hold
    // the same id.
    StringHashNode* node = hashtableFind(&GpuTimerQueryTable, "Skycover Render");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ((uint32_t)node->intValue, query);

    EffectEntity* e = glFixtureKeep(skycoverCreateEntity(b));
    // All three low bits are set, so the entity is also called in shadow passes. Skipping them is
    // the job of the render function, through its shadowPass argument.
    EXPECT_EQ(e->passMask, 7);
    e->update(&camera, 1.0f);  // does nothing
    // The earlier renders painted this target, so it is filled again to make 0.5 mean untouched.
    rtFillGbuffer(rtPlainFill(0.5f, 0.5f, 0.5f, 0, 0, -1, 1.0f));
    ASSERT_TRUE(fbPush());
    ASSERT_TRUE(fbSetCurrent(deferredTargets.deep));
    // The shadow call comes first and is checked before the normal one: once the sky has been
    // painted, a shadow pass that wrote something could no longer be told apart.
    e->render(&camera, true, 0.0f);
    glFinish();
    EXPECT_FLOAT_EQ(rtPixel(rtReadTexture(deferredTargets.colorTexture), 4, 4)[0], 0.5f);
    e->render(&camera, false, 0.0f);
    fbPop();
    glFinish();
    // The fill's depth of 1.0 marks every pixel as background, so a forwarded render must replace
    // the grey.
    EXPECT_NE(rtPixel(rtReadTexture(deferredTargets.colorTexture), 4, 4)[0], 0.5f);
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
}

}  // namespace
