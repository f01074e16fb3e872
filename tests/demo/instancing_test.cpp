// instancing_test.cpp - the ribbons: the fixed-step scheduler with its resets and play time, the pending reset
// of a credit hidden and shown again, the seed layout, and on llvmpipe ribbons growing step by step out of a
// small seed mesh (every ribbon of the store, also those the last work group does not start on) and drawn.
#include "demo/effects/instancing.h"

#include <GL/glew.h>
#include <math.h>
#include <stddef.h>

#include <string>
#include <vector>

#include "core/random.h"
#include "engine/geometry.h"
#include "engine/mox_shader.h"
#include "render/deferred.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "tests/render/render_fixture.h"
#include "tests/support/log_capture.h"

namespace {

TEST(InstancingSchedule, StepsDueResetsAndTheStepClock)
{
    struct Case {
        float last, play;
        int frameCounter;
        int steps;
        float lastAfter;
        int reset;
    } cases[] = {
        {-1.0f, 0.0f, 0, 29, -1.0f / 30.0f, 1},  // a hidden instance's first update
        {0.0f, 10.0f, 7, 299, 9.9667f, 0},       // all due steps in one update
        {5.0f, 2.01f, 7, 60, 2.0f, 1},           // time went back: restart at 0, step from there
        {0.0f, 0.0f, 3, 0, 0.0f, 0},
        {0.0f, 0.05f, 1999, 1, 1.0f / 30.0f, 0},
        {0.5f, 0.55f, 0, 1, 0.5333f, 1},  // every 2000th update
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.last << " -> " << c.play);
        InstancingSchedule s = instancingSchedule(c.last, c.play, c.frameCounter);
        EXPECT_EQ(s.steps, c.steps);
        EXPECT_NEAR(s.lastStepTime, c.lastAfter, 1e-4f);
        EXPECT_EQ(s.reset, c.reset);
    }
    // After the hidden instance's first update, later ones at time 0 step no more.
    InstancingSchedule first = instancingSchedule(-1.0f, 0.0f, 0);
    EXPECT_LT(first.lastStepTime, 0.0f);
    InstancingSchedule later = instancingSchedule(first.lastStepTime, 0.0f, 1);
    EXPECT_EQ(later.steps, 0);
    EXPECT_EQ(later.lastStepTime, first.lastStepTime);
}

TEST(InstancingSchedule, AResetWaitsForTheNextUpdateThatSteps)
{
    InstancingState s = {};
    s.lastStepTime = 4.0f;
    s.frameCounter = 10;
    int reset = -1;
    // Shown, stepping: no reset.
    s.playTime = 4.1f;
    EXPECT_EQ(instancingAdvance(&s, &reset), 2);
    EXPECT_EQ(reset, 0);
    // Hidden: the play time drops to 0; nothing steps, so the reset is kept...
    s.playTime = 0.0f;
    EXPECT_EQ(instancingAdvance(&s, &reset), 0);
    EXPECT_EQ(reset, 1);
    EXPECT_FLOAT_EQ(s.lastStepTime, 0.0f);
    s.frameCounter = 11;
    EXPECT_EQ(instancingAdvance(&s, &reset), 0);
    EXPECT_EQ(reset, 1);
    // ...until it is shown again and steps: the ribbons start over from their seeds.
    s.playTime = 0.1f;
    EXPECT_EQ(instancingAdvance(&s, &reset), 2);
    EXPECT_EQ(reset, 1);
    EXPECT_EQ(s.resetPending, 1);  // cleared by the update that dispatches
}

TEST(InstancingSchedule, GroupsCoverSixtyFourRibbonsEachRoundedDown)
{
    const uint32_t seeds[][2] = {{9, 0}, {10, 1}, {585, 63}, {586, 64}, {1024, 112}};
    for (const auto& c : seeds) EXPECT_EQ(instancingGroups(448u * c[0]), c[1]) << c[0];
}

TEST(InstancingVars, SixteenInTheirOrderAndTheStateInItsMemoryOrder)
{
    const char* names[] = {"noisescale",  "noisefactor", "noisespeed",      "tweenbase",
                           "time",        "entrot",      "lightdist",       "lightrange",
                           "lightfov",    "sunpos",      "color",           "colorspread",
                           "objectscale", "tesslevel",   "groupDelayScale", "groupDelayStartPos"};
    ASSERT_EQ(kInstancingVarCount, 16);
    for (int i = 0; i < 16; i++) EXPECT_STREQ(kInstancingVars[i].name, names[i]);
    EXPECT_NE(kInstancingVars[10].rgba, nullptr);
    EXPECT_FLOAT_EQ(kInstancingVars[6].def, 100.0f);
    EXPECT_FLOAT_EQ(kInstancingVars[7].max, 1800.0f);
    const size_t order[] = {offsetof(InstancingState, playTime),     offsetof(InstancingState, scene),
                            offsetof(InstancingState, ribbons),      offsetof(InstancingState, seedObject),
                            offsetof(InstancingState, frameCounter), offsetof(InstancingState, lastStepTime),
                            offsetof(InstancingState, time),         offsetof(InstancingState, noisescale),
                            offsetof(InstancingState, objectscale),  offsetof(InstancingState, color),
                            offsetof(InstancingState, tesslevel),    offsetof(InstancingState, controller)};
    for (size_t i = 1; i < sizeof(order) / sizeof(order[0]); i++) EXPECT_LT(order[i - 1], order[i]) << i;
}

// ---- On llvmpipe ----

// A small source mesh: n vertices along x in [-1, 1] at y = z = 0.5 (none at the origin).
Object* sourceMesh(uint32_t n)
{
    Object* o = glFixtureKeep(entCreateObject(n, 1, GEOM_COORDS | GEOM_NORMAL));
    for (uint32_t i = 0; i < n; i++) {
        float* p = geomCoord(o->geometry, i);
        p[0] = -1.0f + 2.0f * (float)i / (float)(n - 1);
        p[1] = 0.5f;
        p[2] = 0.5f + 0.1f * (float)(i % 3);
    }
    o->name = strdup("source");
    return o;
}

bool zeroPoint(const std::vector<float>& d, uint32_t record)
{
    return d[record * 12] == 0.0f && d[record * 12 + 1] == 0.0f && d[record * 12 + 2] == 0.0f;
}

// Points grown on every ribbon (the first zero point after the seed), or -1 when ribbons differ.
int grownPoints(const std::vector<float>& d, uint32_t ribbons)
{
    int common = -2;
    for (uint32_t r = 0; r < ribbons; r++) {
        int k = 1;
        while (k < 64 && !zeroPoint(d, r * 64 + k)) k++;
        for (int j = k; j < 64; j++)
            if (!zeroPoint(d, r * 64 + j)) return -1;  // a gap
        if (common == -2) common = k - 1;
        if (common != k - 1) return -1;
    }
    return common;
}

class InstancingGl : public DeferredCameraGl {
protected:
    void SetUp() override
    {
        DeferredCameraGl::SetUp();
        if (IsSkipped()) return;
        rtInitMaterials();
        rtGlError();
    }
    InstancingState* create(const char* prefix, uint32_t seeds)
    {
        CvarPushPrefix(prefix);
        InstancingState* s = glFixtureKeep(instancingCreate(sourceMesh(seeds)));
        CvarPopPrefix();
        return s;
    }
};

TEST_F(InstancingGl, SeedsAndRibbonStoreFollowTheSourceMesh)
{
    xorshiftSeed(1, 2, 3);
    InstancingState* s = create("ribbonsA_", 3);
    ASSERT_NE(s->ribbons, nullptr);
    Geometry* seed = s->seedObject->geometry;
    ASSERT_EQ(seed->vertexCount, 21u);
    Geometry* source = sourceMesh(3)->geometry;
    for (uint32_t v = 0; v < 3; v++) {
        for (int k = 0; k < 6; k++) {
            const float* q = geomCoord(seed, 3 + (2 - v) * 6 + k);  // last vertex first
            const float* p = geomCoord(source, v);
            EXPECT_LE(fabsf(q[0] - p[0]), 0.02f + 1e-6f);   // 1 % of the x extent 2
            EXPECT_LE(fabsf(q[2] - p[2]), 0.002f + 1e-6f);  // 1 % of the z extent 0.2
            EXPECT_EQ(q[1], p[1]);                          // no extent in y
        }
    }
    Geometry* g = s->ribbons->geometry;
    EXPECT_EQ(g->vertexCount, 21u * 64u);
    EXPECT_EQ(g->stride, 48u);
    EXPECT_EQ(g->arrays, (uint32_t)(GEOM_COORDS | GEOM_NORMAL | GEOM_COLOR | GEOM_ATTR_U32 | (GEOM_ATTR_U32 << 1)));
    std::vector<float> d = rtReadVertexBuffer(g);
    for (uint32_t i = 0; i < 21; i++) {
        for (int a = 0; a < 3; a++) EXPECT_EQ(d[i * 64 * 12 + a], geomCoord(seed, i)[a]);
        EXPECT_TRUE(zeroPoint(d, i * 64 + 1 + i % 63));
    }
    EXPECT_FLOAT_EQ(s->lastStepTime, -1.0f);
    EXPECT_NE(CvarFind(":ribbonsA_groupDelayStartPos"), nullptr);
}

TEST_F(InstancingGl, RibbonsGrowStepByStepAndStartOverAfterAReset)
{
    LogCapture log;
    // 10 seeds: 70 ribbons, one work group of 64 invocations; the last six ribbons are stepped too.
    InstancingState* s = create("ribbonsB_", 10);
    ASSERT_TRUE(shaderUsable(instancingShared.ribbonProgram)) << log.text;
    Geometry* g = s->ribbons->geometry;
    EffectEntity* e = glFixtureKeep(instancingCreateEntity(s));
    struct Step {
        float play;
        int grown;
    } steps[] = {{0.0f, 29}, {0.09f, 32}, {0.09f, 32}, {10.0f, 63}, {0.05f, 1}, {0.12f, 3}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.play);
        s->playTime = st.play;
        e->update(&camera, 123.0f);  // the time argument is not used
        glFinish();
        std::vector<float> d = rtReadVertexBuffer(g);
        EXPECT_EQ(grownPoints(d, 70), st.grown);
        // Seeds never move; every grown point lies a step from its predecessor.
        for (uint32_t r : {0u, 63u, 64u, 69u}) {
            const float* p0 = &d[r * 64 * 12];
            for (int a = 0; a < 3; a++) EXPECT_EQ(p0[a], geomCoord(s->seedObject->geometry, r)[a]);
            for (int k = 1; k <= st.grown; k++) {
                const float* a = &d[(r * 64 + k - 1) * 12];
                const float* b = &d[(r * 64 + k) * 12];
                float dist = sqrtf((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                   (a[2] - b[2]) * (a[2] - b[2]));
                EXPECT_NEAR(dist, 0.035f, 1e-4f) << r << " " << k;
            }
        }
    }
    EXPECT_EQ(s->resetPending, 0);
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
    EXPECT_FALSE(log.contains("glError")) << log.text;
}

TEST_F(InstancingGl, UpdateSetsTheEntityAndTheProgramsValues)
{
    InstancingState* s = create("ribbonsC_", 10);
    EffectEntity* e = glFixtureKeep(instancingCreateEntity(s));
    CvarSet("ribbonsC_objectscale", "2.5");
    CvarSet("ribbonsC_entrot", "30");
    CvarSet("ribbonsC_groupDelayStartPos", "0.25");
    s->playTime = 0.0f;
    e->update(&camera, 0.0f);
    EXPECT_FLOAT_EQ(e->scale[0], 2.5f);
    EXPECT_FLOAT_EQ(e->scale[2], 2.5f);
    EXPECT_FLOAT_EQ(e->rotation[0], 30.0f);
    ShaderUniform* u = shaderFindUniformByName(instancingShared.ribbonProgram, "growDelayStartPos", UNIFORM_FLOAT);
    ASSERT_NE(u, nullptr);
    EXPECT_FLOAT_EQ(*(const float*)u->value, -0.5f);  // x from -1 to 1, a quarter of the way
    u = shaderFindUniformByName(instancingShared.ribbonProgram, "systemIterations", UNIFORM_INT);
    EXPECT_EQ(*(const int*)u->value, 29);
    EXPECT_EQ(s->ribbons->geometry->surfaces[0]->material, instancingShared.ribbonMaterial);
    EXPECT_EQ(s->frameCounter, 1);
}

TEST_F(InstancingGl, RibbonsDrawAsLinesOnlyOnceTheyHaveMaterialsAndGrow)
{
    InstancingState* s = create("ribbonsD_", 10);
    EffectEntity* e = glFixtureKeep(instancingCreateEntity(s));
    Camera* c = glFixtureKeep(entCreateCamera(60.0f));
    c->aspect = (float)RT_W / RT_H;
    entSetPosition(c, 0.0f, 1.0f, -4.0f);
    entSetupTransformation(c);
    memcpy(c->view, c->world, sizeof(c->view));
    mat4InverseRigid(c->view);
    entSetupTransformation(e);
    Scene* scene = glFixtureKeep(scnCreate());
    scnAddEntity(scene, e);
    auto drawn = [&]() {
        deferredClearTargets();
        fbPush();
        fbSetCurrent(deferredTargets.deep);
        glViewport(0, 0, RT_W, RT_H);
        scnSetupCamera(scene, c);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        e->render(c, false, 0.0f);
        fbPop();
        glFinish();
        std::vector<float> nm = rtReadTexture(deferredTargets.normalMaterialTexture);
        int count = 0;
        for (int y = 0; y < RT_H; y++)
            for (int x = 0; x < RT_W; x++) count += (int)(rtPixel(nm, x, y)[3] * 255.0f + 0.5f) == 0x1B;
        return count;
    };
    EXPECT_EQ(drawn(), 0);  // no material before the first update
    s->playTime = 0.0f;
    e->update(c, 0.0f);
    int early = drawn();
    s->playTime = 5.0f;
    e->update(c, 0.0f);
    int grown = drawn();
    EXPECT_GT(early, 0);
    EXPECT_GT(grown, early);
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_FLOAT_EQ(width, 4.5f);
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
}

}  // namespace
