// landscape1_test.cpp - the terrain effect: its variables, the earth's levels and warp, the satellites'
// placement for a few k and times, the drawn level, and on llvmpipe the shared block, the attributes and the
// tessellated terrain with its satellites in the G-buffer under their material ids.
#include "demo/effects/landscape1.h"

#include <math.h>
#include <stddef.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/random.h"
#include "engine/geometry.h"
#include "engine/geometry_build.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "scene/controller.h"
#include "scene/material.h"
#include "scene/scene.h"
#include "tests/demo/landscape_test_util.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

// Checks the terrain effect in three stages: plain data and geometry, an update over hand-made
// objects, and drawing into the G-buffer. The path is the same as in use: creation registers the
// variables and fills the shared block, the update places satellites and lights from the
// variables, and the render draws what the update left. landscape1Shared is one global block, so
// the update fixture saves it, swaps in its own objects and puts it back. The GL tests share a
// single instance across the process, which is why those that change variables, materials or the
// block set them back before they end.
TEST(Landscape1, VariablesRegisterInTheirOrderWithTheirDefaults)
{
    // The registry is emptied first, so that the names compared below are this effect's and no
    // leftovers of another test.
    CvarRegistryReset();
    CvarPushPrefix("landscape1_");
    Landscape1State* s = (Landscape1State*)calloc(1, sizeof(Landscape1State));
    EXPECT_EQ(effectRegisterVars(s, kLandscape1Vars, kLandscape1VarCount), 22);
    CvarPopPrefix();
    const char* expected[] = {"ambient",
                              "fill",
                              "light_color",
                              "noisescale",
                              "noisefactor",
                              "noisespeed",
                              "terrainnoisespeed",
                              "tweenbase",
                              "satellitetween",
                              "satellitetweenscale",
                              "time",
                              "lightdist",
                              "lightrange",
                              "lightfov",
                              "groundpos",
                              "sunpos",
                              "subdivlevel",
                              "objectscale",
                              "shift",
                              "terrainshift",
                              "tesslevel",
                              "shadowsplit"};
    std::vector<std::string> want;
    for (const char* n : expected) want.push_back(std::string("landscape1_") + n);
    // Comparing whole vectors checks names, order and number in one go.
    EXPECT_EQ(ltRegisteredNames(), want);
    EXPECT_EQ(s->ambient.type, CVAR_COLOR);
    EXPECT_FLOAT_EQ(s->fill.components[0], 0.1f);
    EXPECT_FLOAT_EQ(s->lightdist.value, 10.0f);
    EXPECT_FLOAT_EQ(s->shadowsplit.max, 0.995f);
    EXPECT_FLOAT_EQ(s->tesslevel.min, 1.0f);
    EXPECT_STREQ(s->shadowsplit.valueText, "0.75000");
    // The memory order of the embedded records.
    const size_t order[] = {offsetof(Landscape1State, time),
                            offsetof(Landscape1State, noisescale),
                            offsetof(Landscape1State, noisefactor),
                            offsetof(Landscape1State, noisespeed),
                            offsetof(Landscape1State, terrainnoisespeed),
                            offsetof(Landscape1State, tweenbase),
                            offsetof(Landscape1State, objectscale),
                            offsetof(Landscape1State, ambient),
                            offsetof(Landscape1State, fill),
                            offsetof(Landscape1State, light_color),
                            offsetof(Landscape1State, lightdist),
                            offsetof(Landscape1State, lightrange),
                            offsetof(Landscape1State, lightfov),
                            offsetof(Landscape1State, groundpos),
                            offsetof(Landscape1State, sunpos),
                            offsetof(Landscape1State, subdivlevel),
                            offsetof(Landscape1State, satellitetween),
                            offsetof(Landscape1State, satellitetweenscale),
                            offsetof(Landscape1State, shift),
                            offsetof(Landscape1State, terrainshift),
                            offsetof(Landscape1State, tesslevel),
                            offsetof(Landscape1State, shadowsplit),
                            offsetof(Landscape1State, cubemapPass),
                            offsetof(Landscape1State, controller)};
    // Memory order and registration order differ: time lies first in the struct but is eleventh in
    // the list of names. Neither can be derived from the other, so both are pinned.
    for (size_t i = 1; i < sizeof(order) / sizeof(order[0]); i++) EXPECT_LT(order[i - 1], order[i]) << i;
    // The registered records lie inside s, so the registry has to let go of them before the state
    // is freed.
    CvarRegistryReset();
    free(s);
}

TEST(Landscape1, EarthHasItsLevelsOverOneVertexArrayAndIsWarped)
{
    Geometry* g = landscape1EarthGeometry();
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->surfaceCount, 9u);
    // 2 << 2k is 2 * 4^k: 2 triangles at level 0, 131072 at level 8. Each level cuts every
    // triangle of the one before into four.
    for (uint32_t k = 0; k < 9; k++) EXPECT_EQ(g->surfaces[k]->triangleCount, 2u << (2 * k)) << k;
    // Level 8 has 2^8 = 256 cells a side and so 257 points a side, 66049 in all. The coarser
    // levels use points of this same grid and add none.
    EXPECT_EQ(g->vertexCount, 257u * 257u);  // the grid of level 8
    // With f = (1 - z)^8, a flat point (x, 0, z) is warped to (x * f, 0, 2 - f). The flat grid
    // runs from z = 0, where f = 1 and x is unchanged, to z = -0.75, where f = 1.75^8, so the
    // cells grow steeply with distance.
    struct Case {
        uint32_t vertex;
        float x, y, z;
    } cases[] = {
        {0, -1.0f, 0.0f, 1.0f},  // near corners stay, lifted to z = 1
        {1, 1.0f, 0.0f, 1.0f},
        {2, 87.963882f, 0.0f, -85.963882f},  // 1.75^8 and 2 - 1.75^8
        {3, -87.963882f, 0.0f, -85.963882f},
        {4, 0.0f, 0.0f, -10.776785f},        // mid(0, 2) = (0, 0, -0.375): 1 - (1.375^8 - 1)
        {5, 12.776785f, 0.0f, -10.776785f},  // mid(2, 1) = (1, 0, -0.375): x times 1.375^8
        {6, 0.0f, 0.0f, 1.0f},               // mid(1, 0) on the near edge
    };
    for (const Case& c : cases) {
        const float* p = geomCoord(g, c.vertex);
        EXPECT_NEAR(p[0], c.x, 1e-4f) << c.vertex;
        // The warp does not touch y, so it is compared exactly, while x and z pass through a float
        // power and get a tolerance.
        EXPECT_EQ(p[1], c.y) << c.vertex;
        EXPECT_NEAR(p[2], c.z, 1e-4f) << c.vertex;
        // The normals point down in the mesh's own space. landscape1Update gives the earth a
        // rotation[0] of 180, so the mesh is not used the way up it is built.
        EXPECT_EQ(geomNormal(g, c.vertex)[1], -1.0f) << c.vertex;
    }
    // Each call builds a geometry of its own, which the caller has to free.
    geomFree(g);
}

TEST(Landscape1, DrawnLevelIsTruncatedAndClamped)
{
    // Fractions are cut off, not rounded, so 7.99 still gives 7. NAN needs its own case: it
    // compares false with every number, and converting it to int is undefined in C++, so it has to
    // end at 0 by another way.
    struct Case {
        float subdivlevel;
        int level;
    } cases[] = {{-1.0f, 0}, {0.0f, 0}, {0.9f, 0}, {1.0f, 1}, {3.7f, 3}, {7.99f, 7}, {8.0f, 7}, {10.0f, 7}, {NAN, 0}};
    for (const Case& c : cases) EXPECT_EQ(landscape1EarthLevel(c.subdivlevel, 7), c.level) << c.subdivlevel;
    // The upper bound is the second argument and not a constant: 7 is within the bound above, but
    // comes down to 6 here.
    EXPECT_EQ(landscape1EarthLevel(7.0f, 6), 6);
}

// The update over stand-in members: an earth and satellites with one surface each, no lights, no scene.
class Landscape1UpdateTest : public ::testing::Test {
protected:
    Landscape1Shared saved;
    Landscape1State* s;
    Object entity;
    void SetUp() override
    {
        saved = landscape1Shared;
        // Zeroing leaves the materials and the skybox null. Together with the calloc'd state,
        // which has no scene and no lights, this makes the update run with nothing but the earth
        // and the satellites.
        memset(&landscape1Shared, 0, sizeof(landscape1Shared));
        landscape1Shared.earth = stub();
        for (Object*& o : landscape1Shared.satellites) o = stub();
        CvarRegistryReset();
        CvarPushPrefix("l1u_");
        s = (Landscape1State*)calloc(1, sizeof(Landscape1State));
        effectRegisterVars(s, kLandscape1Vars, kLandscape1VarCount);
        CvarPopPrefix();
        entInit(&entity);
    }
    void TearDown() override
    {
        geomFree(landscape1Shared.earth->geometry);
        delete landscape1Shared.earth;
        // An entry may be null here, because a test can remove a satellite and clear its slot.
        for (Object* o : landscape1Shared.satellites)
            if (o) {
                geomFree(o->geometry);
                delete o;
            }
        landscape1Shared = saved;
        CvarRegistryReset();
        free(s);
    }
    static Object* stub()
    {
        Object* o = entCreateEmptyObject();
        // No vertices are needed, but one surface is: the update writes the satellites'
        // colorDiffuse into surface 0.
        o->geometry = geomCreateExpandable(0, 0, 1, GEOM_COORDS);
        return o;
    }
};

TEST_F(Landscape1UpdateTest, SatellitesTravelInTwoRowsAndTurnWithTheirDistance)
{
    // Satellite k belongs to pair j = k / 2, at x = 8 for even k and -8 for odd. With e = time *
    // terrainnoisespeed + terrainshift, d = fmodf(8j + e, 128) and z = -(d + 72). For k = 20, time
    // 10 and shift 50: j = 10, e = 60, 140 wraps to 12, z = -84. The 16 pairs, 8 apart, fill the
    // length of 128 exactly.
    struct Case {
        const char* speed;
        const char* terrainshift;
        float time;
        int k;
        float x, z, bank;
    } cases[] = {
        {"1", "0", 0.0f, 0, 8.0f, -72.0f, 90.0f},  // at time 0 pair j stands at z = -(8j + 72)
        {"1", "0", 0.0f, 1, -8.0f, -72.0f, 270.0f},
        {"1", "0", 0.0f, 5, -8.0f, -88.0f, 270.0f},
        {"1", "0", 0.0f, 30, 8.0f, -192.0f, 90.0f},
        {"1", "50", 10.0f, 20, 8.0f, -84.0f, 90.0f},      // e = 60: 80 + 60 wraps to 12
        {"-1", "0", 100.0f, 0, 8.0f, 28.0f, 133.19240f},  // e = -100: fmodf keeps the sign, the box comes near
        {"-1", "0", 100.0f, 1, -8.0f, 28.0f, 226.80760f},
        {"-1", "0", 100.0f, 31, -8.0f, -92.0f, 270.0f},  // 120 - 100 = 20
        {"-1", "0", 72.0f, 18, 8.0f, -72.0f, 90.0f},     // 72 - 72 = 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " " << c.time << " k " << c.k);
        CvarSet("l1u_terrainnoisespeed", c.speed);
        CvarSet("l1u_terrainshift", c.terrainshift);
        // Places are worked out from the absolute time and not from the previous update, so the
        // cases may jump back and forth in time.
        landscape1Update(s, &entity, c.time);
        Object* o = landscape1Shared.satellites[c.k];
        EXPECT_FLOAT_EQ(o->position[0], c.x);
        EXPECT_FLOAT_EQ(o->position[1], -0.5f);
        EXPECT_NEAR(o->position[2], c.z, 1e-4f);
        // The two rows mirror each other: an odd satellite's bank is 360 minus that of its even
        // partner, such as 226.8076 against 133.1924. In these cases it leaves 90 or 270 only
        // where the wrapped distance is negative.
        EXPECT_NEAR(o->rotation[2], c.bank, 1e-3f);
        EXPECT_EQ(o->rotation[0], 0.0f);
        EXPECT_EQ(o->rotation[1], 0.0f);
        EXPECT_EQ(o->scale[0], 12.0f);
        EXPECT_EQ(o->scale[1], 80.0f);
        EXPECT_FLOAT_EQ(o->geometry->surfaces[0]->colorDiffuse[3], 0.02f);
    }
    CvarSet("l1u_objectscale", "2.5");
    landscape1Update(s, &entity, 0.0f);
    EXPECT_FLOAT_EQ(landscape1Shared.earth->scale[1], 2.5f);
    EXPECT_EQ(landscape1Shared.earth->rotation[0], 180.0f);
}

TEST_F(Landscape1UpdateTest, MissingSatellitesAreLeftOut)
{
    geomFree(landscape1Shared.satellites[3]->geometry);
    delete landscape1Shared.satellites[3];
    // Clearing the slot matters twice: the update skips a null entry, and TearDown does not free
    // the object a second time.
    landscape1Shared.satellites[3] = nullptr;
    landscape1Update(s, &entity, 0.0f);
    // The neighbours keep the places their own index gives them, 8 + 72 = 80 for k = 2 and 16 + 72
    // = 88 for k = 4. The row does not close up over the gap.
    EXPECT_NEAR(landscape1Shared.satellites[2]->position[2], -80.0f, 1e-4f);
    EXPECT_NEAR(landscape1Shared.satellites[4]->position[2], -88.0f, 1e-4f);
}

// ---- On llvmpipe ----

class Landscape1Gl : public DeferredGl {
protected:
    void SetUp() override
    {
        DeferredGl::SetUp();
        if (IsSkipped()) return;
        rtInitMaterials();
        rtGlError();
    }
    // Built at the first call and then kept for the rest of the process, whichever test comes
    // first. It has to be called from inside a test, when the GL context exists. Variable values
    // set by one test are still there in the next.
    static Landscape1State* instance()
    {
        static Landscape1State* s = nullptr;
        if (!s) {
            CvarPushPrefix("landscape1_");
            s = landscape1Create();
            CvarPopPrefix();
        }
        return s;
    }
};

TEST_F(Landscape1Gl, InitBuildsTheSharedBlockOnceWithItsMaterials)
{
    Landscape1State* s = instance();
    ASSERT_NE(s, nullptr);
    Landscape1Shared& sh = landscape1Shared;
    ASSERT_NE(sh.earth, nullptr);
    EXPECT_STREQ(sh.earth->name, "earth");
    // The flags 0x1D and 0x1B are the values that the drawing tests find again as material ids in
    // the G-buffer.
    EXPECT_EQ(sh.terrainMaterial->flags, 0x1Du);
    EXPECT_EQ(sh.satelliteMaterial->flags, 0x1Bu);
    EXPECT_EQ(sh.terrainShadowMaterial->flags, 2u);
    EXPECT_EQ(sh.earth->geometry->surfaces[0]->material, sh.terrainMaterial);
    // A surface without a material is not drawn, which keeps level 1 from being laid over level 0.
    EXPECT_EQ(sh.earth->geometry->surfaces[1]->material, nullptr);
    EXPECT_FLOAT_EQ(sh.earth->geometry->surfaces[0]->colorDiffuse[3], 0.4f);
    Object* first = sh.satellites[0];
    for (Object* o : sh.satellites) {
        ASSERT_NE(o, nullptr);
        if (o != first) {
            // The geometries cannot be shared, because each satellite carries numbers of its own
            // in its vertex attributes; in one common buffer the last satellite's numbers would
            // replace all the others.
            EXPECT_NE(o->geometry, first->geometry);  // each from its own load
        }
        EXPECT_EQ(o->parent, sh.earth);
        EXPECT_EQ(o->geometry->surfaces[0]->shadowMaterial, sh.terrainShadowMaterial);
    }
    // Shrunk by 0.04, lifted by 0.05, and doubled into two sides.
    float b[6];
    // The bounds are the three minima followed by the three maxima, so b[4] is the largest y. A
    // mesh reaching 1 gives 1 * 0.04 + 0.05 = 0.09.
    geomGetBounds(first->geometry, b);
    EXPECT_NEAR(b[0], -0.04f, 1e-6f);
    EXPECT_NEAR(b[4], 0.09f, 1e-6f);
    EXPECT_EQ(first->geometry->surfaces[0]->triangleCount, 2u * 296u);
    // A second instance shares the members.
    CvarPushPrefix("landscape1b_");
    Landscape1State* twin = glFixtureKeep(landscape1Create());
    CvarPopPrefix();
    EXPECT_EQ(twin->scene->entities.items[0], s->scene->entities.items[0]);
    EXPECT_EQ(landscape1Shared.earth, sh.earth);
    // The members: the earth, the skybox, then the 32 satellites; the camera behind the far edge.
    ASSERT_EQ(s->scene->entities.count, 34);
    ASSERT_NE(sh.skybox, nullptr);
    EXPECT_EQ(s->scene->entities.items[1], (Entity*)sh.skybox);
    EXPECT_EQ(s->scene->entities.items[2], (Entity*)sh.satellites[0]);
    EXPECT_STREQ(sh.skybox->name, "cube.lobj");
    for (int k = 0; k < 3; k++) EXPECT_EQ(sh.skybox->scale[k], 15000.0f) << k;
    // Never drawn by the effect: no material for either pass; the space cube map in slot 0.
    Surface* sky = sh.skybox->geometry->surfaces[0];
    EXPECT_EQ(sky->material, nullptr);
    EXPECT_EQ(sky->shadowMaterial, nullptr);
    ASSERT_NE(sky->texture[0], nullptr);
    EXPECT_NE(sky->texture[0]->glName, 0u);
    Camera* camera = (Camera*)s->scene->cameras.items[0];
    EXPECT_NEAR(camera->position[2], -120.74944f, 1e-3f);
    EXPECT_EQ(s->scene->lights.count, 2);
    EXPECT_TRUE(s->lightSpot->castsShadows);
    EXPECT_FALSE(s->lightPoint->castsShadows);
    // The controller of the instance created last becomes the current one. The first instance
    // keeps its own controller, still attached to its own camera.
    EXPECT_EQ(ctrlCurrent, twin->controller);
    EXPECT_EQ(s->controller->attached, (Entity*)camera);
    EXPECT_NE(CvarFind(":controller_landscape_sensitivity"), nullptr);
}

TEST_F(Landscape1Gl, AttributesMarkTheTerrainAndNumberTheSatellites)
{
    // Has to come before the seeding below: if this call builds the instance, it draws from the
    // same generator and would use up part of the sequence.
    Landscape1State* s = instance();
    // Replay the sequence: one draw for the earth, then per satellite its base and one draw per vertex.
    xorshiftSeed(24393, 709379581, 362460462);
    for (int m = 0; m < s->scene->entities.count; m++) {
        Entity* member = (Entity*)s->scene->entities.items[m];
        Geometry* g = member->geometry;
        // Every member takes this draw, the earth and the skybox too, although they make no use of
        // it. Leaving it out for them would shift all later numbers.
        uint32_t base = xorshiftNext() & 31;
        ASSERT_EQ(g->arrays & 0xc08u, 0xc08u);
        for (uint32_t i = 0; i < g->vertexCount; i++) {
            uint32_t a0, a1;
            memcpy(&a0, geomAttribute(g, 0, i), 4);
            // The attributes are integers stored between floats, so their bits are copied out
            // rather than read through a float value.
            memcpy(&a1, geomAttribute(g, 1, i), 4);
            if (m == 0 || m == 1) {  // the earth marks the terrain; the skybox carries no number
                ASSERT_EQ(a0, m == 0 ? 1u : 0u);
                ASSERT_EQ(a1, 0u);
            } else {
                ASSERT_EQ(a0, 0u);
                // One draw per vertex adds 0 to 3 to the satellite's base, giving numbers from 1
                // (base 0) to 35 (base 31). The 1 keeps 0 free for vertices that carry no number.
                // The macro evaluates its arguments once, so the replay stays in step.
                ASSERT_EQ(a1, base + 1 + (xorshiftNext() & 3)) << m << " " << i;
            }
        }
    }
}

// An effect entity at the origin with its matrices made, as the scene player's update leaves it.
void placeEntity(Object* entity)
{
    entInit(entity);
    // The outer scene is only there for scnUpdate to compute the entity's matrices.
    Scene* outer = scnCreate();
    scnAddEntity(outer, entity);
    scnUpdate(outer);
    // Only the lists and the scene itself are released. The entity belongs to the caller, which
    // keeps it on the stack, and is used after this function returns.
    free(outer->entities.items);
    free(outer->cameras.items);
    free(outer->lights.items);
    free(outer);
}

// Looks down on the two rows of satellites and the terrain between them.
void aimAtTheRows(Light* camera)
{
    const float pos[3] = {0, 30, 60};
    // From height 30 this direction comes down to height 0 at z = 60 + 30 * 0.6 = 78.
    float dir[3] = {0, -1, 0.6f};
    vec3Normalize(dir);
    ltAimCamera(camera, pos, dir);
}

TEST_F(Landscape1Gl, RenderDrawsTerrainAndSatellitesUnderTheirMaterialIds)
{
    Landscape1State* s = instance();
    Object entity;
    placeEntity(&entity);
    landscape1Update(s, &entity, 0.0f);
    Light camera;
    aimAtTheRows(&camera);
    // Capturing starts after the instance is built, so only messages from drawing are searched.
    LogCapture log;
    ltGbufferPass([&] { landscape1Render(s, &camera, false, 0.0f); });
    std::map<int, int> ids = ltMaterialIds();
    EXPECT_GT(ids[0x1D], RT_W * RT_H / 4);  // the terrain
    EXPECT_GT(ids[0x1B], 20);               // the satellites
    // count() on a map is 0 or 1, so the sum equals the number of distinct ids only if there is
    // none besides these three.
    EXPECT_EQ(ids.count(0x1D) + ids.count(0x1B) + ids.count(255), ids.size());
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
    EXPECT_FALSE(log.contains("No uniform")) << log.text;
    // The shadow pass draws the same patches with the shadow material, whose program is another.
    GLuint colour = 0, shadow = 0;
    ltGbufferPass([&] { colour = ltPrimitives([&] { landscape1Render(s, &camera, false, 0.0f); }); });
    ltGbufferPass([&] { shadow = ltPrimitives([&] { landscape1Render(s, &camera, true, 0.0f); }); });
    // Equal counts mean that the shadow pass uses the same level and the same tessellation, so the
    // shadow's shape matches the surface that is seen.
    EXPECT_EQ(shadow, colour);
    EXPECT_NE(landscape1Shared.terrainShadowMaterial->program, landscape1Shared.terrainMaterial->program);
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
}

TEST_F(Landscape1Gl, TerrainDrawsTheChosenLevelAsPatches)
{
    Landscape1State* s = instance();
    Object entity;
    entInit(&entity);
    landscape1Update(s, &entity, 0.0f);
    Light camera;
    aimAtTheRows(&camera);
    // Only the earth draws: the satellites' material is taken away for the count.
    Material* satellites = landscape1Shared.satellites[0]->geometry->surfaces[0]->material;
    // Taking the material away is enough to stop a satellite from being drawn. One saved pointer
    // serves for all 32, as they share the material.
    for (Object* o : landscape1Shared.satellites) o->geometry->surfaces[0]->material = nullptr;
    // The render reads both variables itself, so no update is needed between the counts. The
    // result is a double because dividing two GLuints would cut off the fraction and could hide a
    // wrong ratio.
    auto primitives = [&](const char* level, const char* tess) {
        CvarSet("landscape1_subdivlevel", level);
        CvarSet("landscape1_tesslevel", tess);
        GLuint n = 0;
        ltGbufferPass([&] { n = ltPrimitives([&] { landscape1Render(s, &camera, false, 0.0f); }); });
        return (double)n;
    };
    double p0 = primitives("0", "1"), p1 = primitives("1", "1"), p7 = primitives("7", "1");
    double p8 = primitives("9", "1"), p0fine = primitives("0", "16");
    // Everything is put back before the first ASSERT, which would leave the test on failure and
    // pass the altered instance on to the next one.
    for (Object* o : landscape1Shared.satellites) o->geometry->surfaces[0]->material = satellites;
    CvarSet("landscape1_subdivlevel", "0");
    CvarSet("landscape1_tesslevel", "1");
    // Every patch makes the same number of triangles: primitives grow with the level's 2 x 4^k patches.
    ASSERT_GT(p0, 0.0);
    EXPECT_DOUBLE_EQ(p1 / p0, 4.0);
    EXPECT_DOUBLE_EQ(p7 / p0, 16384.0);
    EXPECT_DOUBLE_EQ(p8, p7);  // level 8 is never drawn
    EXPECT_GT(p0fine, 50.0 * p0);
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
}

TEST_F(Landscape1Gl, CubemapPassDropsVolumetricsAndTessellation)
{
    Landscape1State* s = instance();
    Object entity;
    entInit(&entity);
    Light camera;
    aimAtTheRows(&camera);
    for (Object* o : landscape1Shared.satellites) o->hidden = 0;
    CvarSet("landscape1_tesslevel", "10");
    ShaderProgram* p = landscape1Shared.terrainMaterial->program;
    // The cube map pass comes first, so that the shared instance is left with its flag at 0 for
    // the other tests.
    for (int pass : {1, 0}) {
        s->cubemapPass = (uint8_t)pass;
        landscape1Update(s, &entity, 0.0f);
        EXPECT_EQ(s->lightSpot->volumetric, pass ? 0 : 1);
        ltGbufferPass([&] { landscape1Render(s, &camera, false, 0.0f); });
        ShaderUniform* inner = shaderFindUniformByName(p, "TessLevelInner", UNIFORM_FLOAT);
        ShaderUniform* outer = shaderFindUniformByName(p, "TessLevelOuter", UNIFORM_FLOAT);
        ASSERT_TRUE(inner && inner->value && outer && outer->value);
        // In the cube map pass the levels are fixed at 3 and 4, whatever tesslevel says. Otherwise
        // the inner level is tesslevel and the outer one more, here 10 and 11.
        EXPECT_FLOAT_EQ(*(float*)inner->value, pass ? 3.0f : 10.0f);
        EXPECT_FLOAT_EQ(*(float*)outer->value, pass ? 4.0f : 11.0f);
    }
    CvarSet("landscape1_tesslevel", "1");
    // The lights follow the variables.
    CvarSet("landscape1_lightdist", "20");
    CvarSet("landscape1_lightrange", "50");
    // The lights take up the variables only in an update, so the new values show after this call.
    landscape1Update(s, &entity, 0.0f);
    EXPECT_FLOAT_EQ(s->lightSpot->position[2], 40.0f);
    EXPECT_FLOAT_EQ(s->lightPoint->position[2], -22.0f);
    EXPECT_FLOAT_EQ(s->lightSpot->far, 100.0f);
    EXPECT_FLOAT_EQ(s->lightPoint->far, 45.0f);
    EXPECT_FLOAT_EQ(s->lightSpot->targetPoint[2], 6.0f);
    EXPECT_FLOAT_EQ(s->lightPoint->diffuse[2], 1.5f);
    // The shared instance gets its variables back, but its lights keep the last values until the
    // next update, which the drawing tests run before they render.
    CvarSet("landscape1_lightdist", "10");
    CvarSet("landscape1_lightrange", "20");
}

TEST_F(Landscape1Gl, MissingSatelliteMeshLeavesTheSatellitesOutEverywhere)
{
    instance();  // the shared block of the other tests, put back afterwards
    Landscape1Shared saved = landscape1Shared;
    // With the flag at 0 the next create builds the shared block anew instead of reusing the one
    // in place.
    landscape1Built = 0;
    TempDir empty;
    dataSetBasePath((empty.path + "/").c_str());
    LogCapture log;
    CvarPushPrefix("landscape1m_");
    Landscape1State* s = glFixtureKeep(landscape1Create());
    CvarPopPrefix();
    // The path is put back straight after the creation, before an assertion can end the test and
    // leave later ones without their assets.
    dataSetBasePath(DEMO_ASSETS_DIR "/");
    for (Object* o : landscape1Shared.satellites) EXPECT_EQ(o, nullptr);
    ASSERT_NE(s->scene, nullptr);
    // The earth is computed and needs no file, so it is the one member left; the skybox goes
    // missing along with the satellites.
    EXPECT_EQ(s->scene->entities.count, 1);  // the earth alone
    EXPECT_TRUE(log.contains("bevelbox_tess.lobj")) << log.text;
    Object entity;
    placeEntity(&entity);
    landscape1Update(s, &entity, 3.0f);
    Light camera;
    aimAtTheRows(&camera);
    ltGbufferPass([&] { landscape1Render(s, &camera, false, 3.0f); });
    std::map<int, int> ids = ltMaterialIds();
    EXPECT_GT(ids[0x1D], 0);
    // Looked up with count() because the index operator would insert the id and make it appear
    // present.
    EXPECT_EQ(ids.count(0x1B), 0u);
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
    glFixtureKeep(
        new Landscape1Shared(landscape1Shared));  // the block the test built stays reachable, as the program's does
    // The block and its flag go back together: a flag of 0 would make the next create build over
    // the restored members.
    landscape1Shared = saved;
    landscape1Built = 1;
}

}  // namespace
