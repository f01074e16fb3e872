// cables_test.cpp - the cables effect: its variables in order, the phase taken from the effect time, and on
// llvmpipe six tubes drawn as triangles under the root's scale with the tuning uniforms of the effect, apart
// from the distort effect's path.
#include "demo/effects/cables.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/noise.h"
#include "demo/effects/distort.h"
#include "engine/geometry.h"
#include "engine/mox_shader.h"
#include "render/scene_pass.h"
#include "scene/scene.h"
#include "tests/render/render_fixture.h"
#include "tests/support/test_scene.h"

namespace {

// Follows the cables effect from variable registration through its time mapping to a rendered
// frame. The GL test creates the state, wraps it in an entity, updates the outer scene, then calls
// the entity's update and render in that order, since the drawing relies on the transforms and
// path built before it. The variable registry and the path geometry are global, so the tests reset
// or prefix the one and compare the contents of the other.
TEST(Cables, VariablesRegisterInTheirOrderWithTheirDefaults)
{
    CvarRegistryReset();
    CvarPushPrefix("cables1_");
    CablesState* s = (CablesState*)calloc(1, sizeof(CablesState));
    EXPECT_EQ(effectRegisterVars(s, kCablesVars, kCablesVarCount), 11);
    CvarPopPrefix();
    const char* expected[] = {"rotation",   "spread",    "distance", "rad",  "noisescale", "noisefactor",
                              "noisespeed", "tweenbase", "time",     "fill", "objectscale"};
    std::vector<std::string> names;
    for (Cvar* c = CvarFirst(); c; c = c->next) names.push_back(c->name);
    std::vector<std::string> want;
    for (const char* n : expected) want.push_back(std::string("cables1_") + n);
    EXPECT_EQ(names, want);
    EXPECT_FLOAT_EQ(s->rotation.value, 0.5f);
    EXPECT_FLOAT_EQ(s->tweenbase.min, -1.0f);
    EXPECT_FLOAT_EQ(s->objectscale.max, 100.0f);
    EXPECT_EQ(s->fill.type, CVAR_COLOR);
    EXPECT_FLOAT_EQ(s->fill.components[0], 0.1f);
    // Clears the registry before the state is freed, because the registered variables belong to
    // that state.
    CvarRegistryReset();
    free(s);
}

TEST(Cables, PhaseIsFiveTimesTheTimeArgument)
{
    // The update hands 0.1 x the effect time on, so the path's phase is half the effect time.
    const float effectTimes[] = {0.0f, 10.0f, -2.0f, 3.3f};
    const double phases[] = {0.0, 5.0, -1.0, 1.65};
    // For effect time 10 the argument is 1.0 and the phase 5.0; for 3.3 it is 0.33 and 1.65.
    // Negative times pass through with their sign.
    for (int i = 0; i < 4; i++) EXPECT_NEAR(cablesPhase(effectTimes[i] * 0.1f), phases[i], 1e-6) << i;
    // Exact equality requires the product to be rounded to float before it is widened: that gives
    // 0.5, while multiplying in double would give about 0.50000000745.
    EXPECT_EQ(cablesPhase(0.1f), (double)(0.1f * 5.0f));
}

class CablesGl : public DeferredCameraGl {
protected:
    void SetUp() override
    {
        DeferredCameraGl::SetUp();
        // A skip in the base set-up only returns from that function, so it must be checked here
        // before any GL work is done.
        if (IsSkipped()) return;
        rtInitMaterials();
        noiseInstallStores();
        // The result is dropped so that an error left over from set-up is not blamed on the test.
        rtGlError();
    }
};

TEST_F(CablesGl, SixTubesFollowTheEffectTimeUnderTheRootScale)
{
    CvarPushPrefix("cablesgl_");
    CablesState* s = testSceneKeep(cablesCreate());
    CvarPopPrefix();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->scene->entities.items[0], s->root);
    EXPECT_EQ(s->root->geometry, nullptr);
    EXPECT_EQ(s->tubeMaterial->flags, 0x1Eu);
    for (Object* tube : s->tubes) {
        ASSERT_NE(tube, nullptr);
        EXPECT_EQ(tube->parent, s->root);
    }
    EffectEntity* e = cablesCreateEntity(s);
    entSetPosition(e, 0, 0, 5);
    e->scale[0] = e->scale[1] = e->scale[2] = 1.5f;
    Scene* outer = testSceneKeep(scnCreate());
    scnAddEntity(outer, e);
    // Brings the entity's own transform up to date first, so that the update below can pass its
    // position and scale on to the tubes.
    scnUpdate(outer);
    s->objectscale.value = 2.0f;
    // Time 10 becomes phase 5, the value the expected path below is built with.
    e->update(&camera, 10.0f);
    ASSERT_NE(cablesPathGeometry, nullptr);
    // The two effects must not share a geometry, or one would overwrite the other's path.
    EXPECT_NE(cablesPathGeometry, distortPathGeometry);
    // The last tube's path is the path at phase 5 of ring 1, strand 2.
    Geometry* expected = geomCreateExpandable(PATHDEFORM_POINTS, PATHDEFORM_POINTS, 1, 0x9);
    pathDeformBuildPath(expected, 1, 2, 5.0);
    // Compares raw bytes, 32 per vertex, so the path must be bit for bit the same and not merely
    // close.
    EXPECT_EQ(memcmp(cablesPathGeometry->vertices, expected->vertices, PATHDEFORM_POINTS * 32), 0);
    geomFree(expected);
    // 2.0 * 1.5 = 3.0; elements 0 and 10 are the x and z entries on the matrix diagonal.
    EXPECT_NEAR(s->tubes[0]->scaleMatrix[0], 3.0f, 1e-5f);  // objectscale times the entity's scale
    EXPECT_NEAR(s->tubes[5]->scaleMatrix[10], 3.0f, 1e-5f);
    // Element 11 is the z translation, row 2 and column 3. It stays at 5, so the scale does not
    // stretch the entity's position.
    EXPECT_NEAR(s->tubes[0]->world[11], 5.0f, 1e-5f);

    fbSetCurrent(deferredTargets.deep);
    glViewport(0, 0, RT_W, RT_H);
    // Starts the counters from zero, so the check after the render counts this call's surfaces
    // alone, one for each tube.
    scenePassStats = ScenePassStats();
    e->render(&camera, false, 0.0f);
    EXPECT_EQ(scenePassStats.surfacesDrawn, PATHDEFORM_TUBES);
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
    ShaderProgram* program = s->tubeMaterial->program;
    struct Stored {
        const char* name;
        float value;
    } stored[] = {{"vNoiseShift", 0.0f},
                  {"vTweenFactor", 0.0f},
                  {"vTweenScale", 0.0f},
                  {"vTweenBase", 0.5f},
                  {"vNoiseFactor", 1.0f}};
    for (const Stored& u : stored) {
        ShaderUniform* record = shaderFindUniformByName(program, u.name, UNIFORM_FLOAT);
        ASSERT_NE(record, nullptr) << u.name;
        // Reads the value kept in the program's uniform record after the draw, without asking GL
        // for it.
        EXPECT_EQ(*(const float*)record->value, u.value) << u.name;
    }
    EXPECT_EQ(*(const int*)shaderFindUniformByName(program, "materialId", UNIFORM_INT)->value, 0x1E);
    delete e;
}

}  // namespace
