// distort_test.cpp - the distort effect: its variables in order, the level clamp, the sphere's levels, the
// satellites from a known generator state, and on llvmpipe the sphere drawn at each level, the full instance
// with satellites and tubes, and an instance whose files are all missing.
#include "demo/effects/distort.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stddef.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/noise.h"
#include "core/random.h"
#include "engine/geometry.h"
#include "engine/geometry_build.h"
#include "engine/mox_shader.h"
#include "render/deferred.h"
#include "render/scene_pass.h"
#include "scene/scene.h"
#include "tests/render/render_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_scene.h"

namespace {

// Walks the registry's linked list from its head and keeps the list order, with each prefix still
// part of the name, so one vector comparison checks count, order and prefix together.
std::vector<std::string> registeredNames()
{
    std::vector<std::string> names;
    for (Cvar* c = CvarFirst(); c; c = c->next) names.push_back(c->name);
    return names;
}

TEST(Distort, VariablesRegisterInTheirOrderWithTheirDefaults)
{
    // Starts from an empty registry, because the later comparison covers the whole list and a
    // variable left by another test would break it.
    CvarRegistryReset();
    CvarPushPrefix("distort_");
    DistortState* s = (DistortState*)calloc(1, sizeof(DistortState));
    // The variables are members of the state, found by the table's offsets. The return value
    // counts the names accepted, so 24 also shows that none was refused.
    EXPECT_EQ(effectRegisterVars(s, kDistortVars, kDistortVarCount), 24);
    CvarPopPrefix();
    const char* expected[] = {
        "rotation",   "spread",      "distance",   "rad",         "colordiffuse",   "colorspecular",
        "noisescale", "noisefactor", "noisespeed", "tweenbase",   "satellitetween", "satellitetweenscale",
        "time",       "entrot",      "lightdist",  "lightrange",  "lightfov",       "groundpos",
        "sunpos",     "ambient",     "fill",       "subdivlevel", "objectscale",    "tesslevel"};
    std::vector<std::string> want;
    for (const char* n : expected) want.push_back(std::string("distort_") + n);
    EXPECT_EQ(registeredNames(), want);
    // The table's own order is the registration order (the registry lists by group, all "distort" here).
    for (int i = 0; i < kDistortVarCount; i++) EXPECT_STREQ(kDistortVars[i].name, expected[i]);
    EXPECT_FLOAT_EQ(s->rotation.value, 0.5f);  // above its maximum, as tuned
    EXPECT_FLOAT_EQ(s->rotation.max, 0.1f);
    // The text form carries five decimals, so the default 200 reads "200.00000".
    EXPECT_STREQ(s->lightrange.valueText, "200.00000");
    EXPECT_FLOAT_EQ(s->tesslevel.min, 1.0f);
    EXPECT_FLOAT_EQ(s->noisefactor.min, -5.0f);
    EXPECT_EQ(s->colordiffuse.type, CVAR_COLOR);
    EXPECT_FLOAT_EQ(s->colordiffuse.components[0], 0.4f);
    EXPECT_FLOAT_EQ(s->ambient.components[1], 0.3f);
    EXPECT_FLOAT_EQ(s->fill.components[2], 0.1f);
    EXPECT_FLOAT_EQ(s->fill.components[3], 1.0f);
    // The reset has to come before the free: the registered records lie inside the state, and the
    // registry would otherwise be left pointing into released memory.
    CvarRegistryReset();
    free(s);
}

// Converting a negative, NaN or oversized float to an unsigned integer is undefined in C++, so the
// limits must be applied while the value is still a float. The fraction is then cut off, not
// rounded: 5.99 gives 5. The ceiling is the smaller of 5 and the last surface index, so 10 with
// seven surfaces gives 5 and 3 with three surfaces gives 2. With no surfaces the result is 0.
TEST(Distort, LevelIsClampedBeforeItIsConverted)
{
    struct Case {
        float value;
        uint32_t surfaces, level;
    } cases[] = {
        {0.0f, 7, 0},      {0.9f, 7, 0},  {1.5f, 7, 1}, {5.0f, 7, 5}, {5.99f, 7, 5}, {10.0f, 7, 5},
        {-0.5f, 7, 0},     {-3.0f, 7, 0}, {NAN, 7, 0},  {-NAN, 7, 0}, {1e30f, 7, 5}, {INFINITY, 7, 5},
        {-INFINITY, 7, 0}, {3.0f, 1, 0},  {3.0f, 3, 2}, {2.5f, 3, 2}, {1.0f, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(distortLevel(c.value, c.surfaces), c.level) << c.value << " " << c.surfaces;
}

TEST(Distort, EarthHoldsSevenLevelsOnTheUnitSphere)
{
    Object* earth = distortBuildEarth(false);
    ASSERT_NE(earth, nullptr);
    Geometry* g = earth->geometry;
    ASSERT_EQ(g->surfaceCount, 7u);
    // Each subdivision splits a triangle into four, so level k holds 20 * 4^k triangles: 20, 80,
    // 320 and so on up to 81920 at level 6.
    for (uint32_t k = 0; k < 7; k++) EXPECT_EQ(g->surfaces[k]->triangleCount, 20u << (2 * k)) << k;
    // All levels index one shared vertex pool. A closed sphere of 81920 triangles has 81920 / 2 +
    // 2 = 40962 vertices, so a midpoint stored twice for its two neighbouring triangles would
    // raise this count.
    EXPECT_EQ(g->vertexCount, 40962u);
    // Keeps the largest distance from radius 1 over all vertices, so a midpoint that was not
    // pushed out to the sphere shows up whatever its level.
    float worst = 0;
    for (uint32_t i = 0; i < g->vertexCount; i++) {
        const float* p = geomCoord(g, i);
        worst = fmaxf(worst, fabsf(sqrtf(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) - 1.0f));
    }
    EXPECT_LT(worst, 1e-6f);
    // The corners of an icosahedron are built from 1 and the golden ratio, then divided by their
    // length, about 1.902. Vertex 0 is therefore near (-0.526, 0.851). Checking vertices 0 and 11
    // shows that the twelve base corners keep the front of the pool.
    const float gr = (float)((1.0 + sqrt(5.0)) / 2.0), len = sqrtf(1.0f + gr * gr);
    EXPECT_NEAR(geomCoord(g, 0)[0], -1.0f / len, 1e-6f);
    EXPECT_NEAR(geomCoord(g, 0)[1], gr / len, 1e-6f);
    EXPECT_NEAR(geomCoord(g, 11)[0], -gr / len, 1e-6f);
    const uint32_t first[3] = {0, 11, 5};
    EXPECT_EQ(memcmp(g->surfaces[0]->triangles, first, sizeof(first)), 0);
    EXPECT_STREQ(earth->name, "earth");
    EXPECT_NEAR(earth->bboxMin[2], -1.0f, 1e-3f);
    EXPECT_NEAR(earth->bboxMax[2], 1.0f, 1e-3f);
    // The name has to be released while the object still exists, and the geometry pointer is
    // cleared once its target is gone so that the delete cannot follow it.
    geomFree(g);
    earth->geometry = nullptr;
    free(earth->name);
    delete earth;
}

// Reads a vertex attribute as raw 32-bit integer data. The bytes are copied because the attribute
// holds an integer, which reading through a float would misinterpret.
uint32_t u32At(Geometry* g, int a, uint32_t i)
{
    uint32_t v;
    memcpy(&v, geomAttribute(g, a, i), 4);
    return v;
}

TEST(Distort, SatellitesArePlacedFromTheGeneratorsDraws)
{
    // A known box: one triangle with a vertex on the pillar's axis.
    Geometry* box = geomCreateExpandable(3, 16, 1, GEOM_COORDS | GEOM_NORMAL);
    const float points[3][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; i++) memcpy(geomCoord(box, i), points[i], 12);
    srfSetTriangleCount(box->surfaces[0], 1);
    const uint32_t tri[3] = {0, 1, 2};
    memcpy(box->surfaces[0]->triangles, tri, 12);

    // Initialising the noise reseeds the generator as a side effect. The test draws two numbers to
    // learn what comes first, then initialises again to rewind, so that satellite 0 is built from
    // exactly r1 and r2. Without the second call it would get the third and fourth draws.
    noiseInit();
    int r1 = crtRand(), r2 = crtRand();
    EXPECT_EQ(r1, 25364);  // the runtime's generator after the noise tables' reseed
    EXPECT_EQ(r2, 23656);
    noiseInit();
    Geometry* sat = geomCreateExpandable(0, 64, 1, GEOM_COORDS | GEOM_NORMAL | 0xC00);
    distortBuildSatellites(sat, box);
    // Every satellite is a full copy of the box's three vertices, and its one triangle is stored
    // in both windings, which gives two triangles per copy.
    EXPECT_EQ(sat->vertexCount, 3u * DISTORT_SATELLITE_COUNT);
    EXPECT_EQ(sat->surfaces[0]->triangleCount, 2u * DISTORT_SATELLITE_COUNT);
    // Satellite 0: turned round (2, 1, 0), then its reverse (0, 1, 2).
    const uint32_t first[6] = {2, 1, 0, 0, 1, 2};
    EXPECT_EQ(memcmp(sat->surfaces[0]->triangles, first, sizeof(first)), 0);
    // Pairs of satellite index and expected group. Four neighbours share a group, so the group is
    // the index divided by 4: 3 gives 0, 4 gives 1, 127 gives 31. Attribute 1 holds it, while
    // attribute 0 is 0 for satellites and 1 on the sphere's vertices checked below.
    const uint32_t groups[][2] = {{0, 0}, {3, 0}, {4, 1}, {124, 31}, {127, 31}};
    for (const auto& kg : groups) {
        EXPECT_EQ(u32At(sat, 1, 3 * kg[0]), kg[1]) << kg[0];
        EXPECT_EQ(u32At(sat, 0, 3 * kg[0] + 2), 0u) << kg[0];
    }
    // Its tip (0, 2.93, 0) turned by pitch A2 = 79.901 and bank A1 = 98.666 degrees.
    double a1 = r1 * 360.0 / 32767.0 - 180.0, a2 = r2 * 360.0 / 32767.0 - 180.0;
    EXPECT_NEAR(a1, 98.666, 1e-3);
    EXPECT_NEAR(a2, 79.901, 1e-3);
    // The expected position comes from turning a single point with the same rotation routine, so
    // the test pins down which draw feeds which angle without repeating the matrix order.
    Geometry* tip = geomCreateExpandable(1, 16, 1, GEOM_COORDS);
    const float top[3] = {0.0f, 2.93f, 0.0f};
    memcpy(geomCoord(tip, 0), top, 12);
    geomRotate(tip, (float)a2, 0.0f, (float)a1);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(geomCoord(sat, 0)[k], geomCoord(tip, 0)[k], 1e-5f) << k;
    const float* p = geomCoord(sat, 0);
    EXPECT_NEAR(sqrtf(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 2.93f, 1e-5f);
    EXPECT_GT(fabsf(p[0]) + fabsf(p[2]), 1.0f);  // really turned away from the y axis
    // Vertex 1 of satellite 0 sits at the scaled (0.03, 2.4, 0) before the turn: its distance is kept.
    const float* q = geomCoord(sat, 1);
    EXPECT_NEAR(sqrtf(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]), sqrtf(0.03f * 0.03f + 2.4f * 2.4f), 1e-5f);
    geomFree(tip);
    geomFree(sat);
    geomFree(box);
}

// ---- On llvmpipe ----

class DistortGl : public DeferredCameraGl {
protected:
    // A skip in the base class only returns from the base's own function, so it must be tested
    // again here before anything touches GL. The last call discards errors raised during setup,
    // leaving later checks to see only their own.
    void SetUp() override
    {
        DeferredCameraGl::SetUp();
        if (IsSkipped()) return;
        rtInitMaterials();
        noiseInstallStores();
        rtGlError();
    }
    // The entity at (0, 0, z) in front of the test camera, its world made by a scene update.
    EffectEntity* place(DistortState* s, float z)
    {
        // The position must be set before the scene update, since that update turns it into the
        // world matrix the effect reads.
        EffectEntity* e = distortCreateEntity(s);
        entSetPosition(e, 0, 0, z);
        Scene* scene = testSceneKeep(scnCreate());
        scnAddEntity(scene, e);
        scnUpdate(scene);
        return e;
    }
    // Primitives leaving the pipeline for one render into the G-buffer.
    GLuint renderCount(DistortState* s, int* draws)
    {
        fbSetCurrent(deferredTargets.deep);
        glViewport(0, 0, RT_W, RT_H);
        glDisable(GL_CULL_FACE);
        // The query counts primitives after tessellation and before clipping or culling, so the
        // number depends on the chosen level and not on what is visible.
        GLuint query = 0, count = 0;
        glGenQueries(1, &query);
        glBeginQuery(GL_PRIMITIVES_GENERATED, query);
        // Clearing the statistics here makes the draw count belong to this one render.
        scenePassStats = ScenePassStats();
        distortRender(s, &camera, false);
        glEndQuery(GL_PRIMITIVES_GENERATED);
        // Asking for the result waits until the GPU has finished, so no polling is needed, but the
        // query has to be ended first.
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
        glDeleteQueries(1, &query);
        *draws = scenePassStats.surfacesDrawn;
        return count;
    }
};

TEST_F(DistortGl, BareSphereDrawsEachLevel)
{
    // Each GL test uses its own prefix, because the registry refuses a name that is already taken.
    CvarPushPrefix("distortgl0_");
    DistortState* s = testSceneKeep(distortCreate(0));
    CvarPopPrefix();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->earth, nullptr);
    EXPECT_EQ(s->earth->geometry->arrays, GEOM_COORDS | GEOM_NORMAL | 0xC00u);
    EXPECT_EQ(u32At(s->earth->geometry, 0, 40961), 1u);
    // With argument 0 the satellite object still exists but holds no vertices, and there are no
    // tubes and no sun light.
    EXPECT_EQ(s->satellites->geometry->vertexCount, 0u);
    EXPECT_EQ(s->tubes[0], nullptr);
    EXPECT_EQ(s->sunLight, nullptr);
    EXPECT_NEAR(s->camera->position[2], -1.8f, 1e-3f);
    EXPECT_EQ(s->earthMaterial->flags, 2u);
    EXPECT_EQ(s->cageMaterial->flags, 0x1Fu);
    EXPECT_EQ(s->tubeMaterial->flags, 0x1Eu);
    EffectEntity* e = place(s, 4.0f);
    e->update(&camera, 0.0f);
    EXPECT_EQ(s->cage->hidden, 1);
    EXPECT_EQ(s->earth->geometry->surfaces[0]->material, s->earthMaterial);
    GLuint counts[7];
    const float levels[7] = {0, 1, 2, 3, 4, 5, 10};
    for (int k = 0; k < 7; k++) {
        s->subdivlevel.value = levels[k];
        int draws = 0;
        counts[k] = renderCount(s, &draws);
        EXPECT_EQ(draws, 1) << k;  // the sphere alone: the cage is hidden, the satellites are empty
        EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR) << k;
    }
    // Rules out an empty draw, since a run of zeros would satisfy the factor-of-four check below.
    EXPECT_GT(counts[0], 0u);
    // With the tessellation setting unchanged, one level up means exactly four times the
    // primitives.
    for (int k = 1; k < 6; k++) EXPECT_EQ(counts[k], 4 * counts[k - 1]) << k;
    EXPECT_EQ(counts[6], counts[5]);  // level 6 is built, never drawn
    // The sphere covers the middle of the colour target.
    std::vector<float> colour = rtReadTexture(fbSlotTexture(deferredTargets.deep, FB_COLOR0));
    EXPECT_GT(rtPixel(colour, RT_W / 2, RT_H / 2)[0], 0.01f);
    delete e;
}

TEST_F(DistortGl, FullInstanceHasLightsSatellitesAndTubes)
{
    CvarPushPrefix("distortgl7_");
    DistortState* s = testSceneKeep(distortCreate(7));
    CvarPopPrefix();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->satellites, nullptr);
    Geometry* sat = s->satellites->geometry;
    EXPECT_GT(sat->vertexCount, 0u);
    // Satellites are equal copies of the loaded box, so the total must divide evenly whatever the
    // file's vertex count.
    EXPECT_EQ(sat->vertexCount % DISTORT_SATELLITE_COUNT, 0u);
    EXPECT_EQ(sat->arrays, 0xC09u);
    ASSERT_EQ(s->scene->lights.count, 3);
    EXPECT_EQ(s->scene->lights.items[2], s->sunLight);
    EXPECT_EQ(s->scene->lights.items[0], s->spotLights[0]);
    ASSERT_EQ(s->scene->entities.count, 3 + PATHDEFORM_TUBES);
    EXPECT_EQ(s->scene->entities.items[0], s->earth);
    EXPECT_EQ(s->scene->entities.items[1], s->cage);
    EXPECT_EQ(s->scene->entities.items[2], s->satellites);
    for (Object* tube : s->tubes) {
        ASSERT_NE(tube, nullptr);
        EXPECT_EQ(tube->parent, s->earth);
        EXPECT_EQ(tube->geometry->surfaces[0]->material, s->tubeMaterial);
    }
    EXPECT_EQ(s->satellites->parent, s->earth);
    EXPECT_TRUE(shaderUsable(s->pathDeformProgram));
    EffectEntity* e = place(s, 4.0f);
    s->entrot.value = 30.0f;
    e->update(&camera, 0.0f);
    EXPECT_NE(distortPathGeometry, nullptr);
    // The tubes are children of the sphere and would inherit its turn. Giving them the opposite
    // angle, -30 against 30, cancels it.
    EXPECT_FLOAT_EQ(s->tubes[3]->rotation[0], -30.0f);
    EXPECT_FLOAT_EQ(s->earth->rotation[0], 30.0f);
    // The tube now lies on its path: vertex 0 is near the ring of radius 1.5 about the sphere, not at the origin.
    float v[3];
    // The position is read back from the GPU buffer, because that is where the path deformation
    // leaves its result.
    glGetNamedBufferSubData(s->tubes[0]->geometry->vbo, 0, 12, v);
    EXPECT_NEAR(sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1.5f, 0.1f);
    int draws = 0;
    renderCount(s, &draws);
    // The scene holds 3 + PATHDEFORM_TUBES entities, but the cage is hidden and adds no draw.
    EXPECT_EQ(draws, 2 + PATHDEFORM_TUBES);  // sphere, satellites, tubes
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
    delete e;
}

TEST_F(DistortGl, MissingFilesLeaveOutTheCageSatellitesAndDispatch)
{
    static TempDir empty;
    // The data path is redirected only after the fixture's setup, so the shared materials have
    // loaded from the real files and only the effect meets an empty directory.
    dataSetBasePath((empty.path + "/").c_str());
    CvarPushPrefix("distortglx_");
    DistortState* s = testSceneKeep(distortCreate(7));
    CvarPopPrefix();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->cage, nullptr);
    EXPECT_EQ(s->pathDeformProgram, nullptr);
    EXPECT_EQ(s->satellites->geometry->vertexCount, 0u);
    ASSERT_NE(s->tubes[0], nullptr);
    // The sphere and the tubes are generated in code and survive, and the satellite object stays
    // in the scene without vertices. Only the cage is absent from the list.
    EXPECT_EQ(s->scene->entities.count, 2 + PATHDEFORM_TUBES);
    EffectEntity* e = place(s, 4.0f);
    rtGlError();
    // Two frames are run so that both the first update and a repeated one are covered without the
    // compute program.
    for (int frame = 0; frame < 2; frame++) e->update(&camera, (float)frame);
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
    // The tubes stay straight: vertex 16 (ring 1) keeps z = 1000 / 1024.
    float v[3];
    // A vertex takes 48 bytes and a ring has 16 vertices, so byte 768 is the position of the first
    // vertex of ring 1.
    glGetNamedBufferSubData(s->tubes[0]->geometry->vbo, 16 * 48, 12, v);
    EXPECT_NEAR(v[2], 1000.0f / 1024.0f, 1e-4f);
    int draws = 0;
    renderCount(s, &draws);
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
    delete e;
}

}  // namespace
