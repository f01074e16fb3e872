// landscape_test.cpp - the tunnel of rings: its variables, the tube's levels, the rings' travel for a few k
// and times, and on llvmpipe three instances over one shared block drawing tube and rings under their
// material ids, the reflective flag and the drawn level.
#include "demo/effects/landscape.h"

#include <math.h>
#include <stddef.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/noise.h"
#include "engine/geometry.h"
#include "engine/geometry_build.h"
#include "engine/mox_shader.h"
#include "scene/controller.h"
#include "scene/material.h"
#include "scene/scene.h"
#include "tests/demo/landscape_test_util.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

// Registration order and field order are two separate things here. The names must come out as
// listed in expected, starting with reflective, while the struct starts with time, so a field may
// not be moved just to match the table, nor the other way round.
TEST(Landscape, VariablesRegisterInTheirOrderWithTheirDefaults)
{
    CvarRegistryReset();
    CvarPushPrefix("landscape_");
    LandscapeState* s = (LandscapeState*)calloc(1, sizeof(LandscapeState));
    EXPECT_EQ(effectRegisterVars(s, kLandscapeVars, kLandscapeVarCount), 24);
    CvarPopPrefix();
    const char* expected[] = {"reflective",  "ambient",           "fill",
                              "light_color", "light_color_point", "noisescale",
                              "noisefactor", "noisespeed",        "terrainnoisespeed",
                              "tweenbase",   "satellitetween",    "satellitetweenscale",
                              "time",        "lightdist",         "lightdist_point",
                              "lightrange",  "lightrange_point",  "lightfov",
                              "sunpos",      "subdivlevel",       "objectscale",
                              "shift",       "tesslevel",         "color"};
    std::vector<std::string> want;
    for (const char* n : expected) want.push_back(std::string("landscape_") + n);
    // The comparison covers the whole list in order, so a renamed, added, dropped or swapped
    // variable fails here even when the count of 24 still holds.
    EXPECT_EQ(ltRegisteredNames(), want);
    EXPECT_EQ(s->color.type, CVAR_COLOR);
    EXPECT_FLOAT_EQ(s->color.components[1], 0.3f);
    EXPECT_FLOAT_EQ(s->reflective.max, 1.0f);
    EXPECT_FLOAT_EQ(s->lightrange_point.value, 20.0f);
    // The memory layout of the state: the 24 variables followed by controller, which is not a
    // registered variable.
    const size_t order[] = {offsetof(LandscapeState, time),
                            offsetof(LandscapeState, noisescale),
                            offsetof(LandscapeState, noisefactor),
                            offsetof(LandscapeState, noisespeed),
                            offsetof(LandscapeState, terrainnoisespeed),
                            offsetof(LandscapeState, tweenbase),
                            offsetof(LandscapeState, objectscale),
                            offsetof(LandscapeState, ambient),
                            offsetof(LandscapeState, fill),
                            offsetof(LandscapeState, light_color),
                            offsetof(LandscapeState, light_color_point),
                            offsetof(LandscapeState, color),
                            offsetof(LandscapeState, lightdist),
                            offsetof(LandscapeState, lightdist_point),
                            offsetof(LandscapeState, lightrange),
                            offsetof(LandscapeState, lightrange_point),
                            offsetof(LandscapeState, lightfov),
                            offsetof(LandscapeState, sunpos),
                            offsetof(LandscapeState, subdivlevel),
                            offsetof(LandscapeState, satellitetween),
                            offsetof(LandscapeState, satellitetweenscale),
                            offsetof(LandscapeState, shift),
                            offsetof(LandscapeState, reflective),
                            offsetof(LandscapeState, tesslevel),
                            offsetof(LandscapeState, controller)};
    // Strictly rising offsets prove the order without fixing sizes or padding. On failure the
    // printed i is the entry of order that lies at or before its predecessor.
    for (size_t i = 1; i < sizeof(order) / sizeof(order[0]); i++) EXPECT_LT(order[i - 1], order[i]) << i;
    // The registry refers to the variables inside s, so it is emptied before s is freed.
    CvarRegistryReset();
    free(s);
}

TEST(Landscape, TubeHoldsItsLevelsAroundTheZAxisSeenFromInside)
{
    noiseInstallStores();  // the tube is written through the program's byte-order hooks
    Geometry* g = landscapeEarthGeometry();
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->surfaceCount, 8u);
    // Level 0 is a grid of 7 by 7 vertices, so 6 * 6 cells of two triangles make 72. Each finer
    // level splits a triangle into four, which the shift by 2k expresses: 72, 288, 1152, up to
    // 1179648 at level 7.
    for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(g->surfaces[k]->triangleCount, 72u << (2 * k)) << k;
    int offRadius = 0, normalsIn = 0;
    // Bad vertices are counted and checked once after the loop, so a broken mesh gives one failure
    // with a total instead of one message per vertex. The loop runs over the vertices of all
    // levels together.
    for (uint32_t i = 0; i < g->vertexCount; i++) {
        const float* p = geomCoord(g, i);
        const float* n = geomNormal(g, i);
        offRadius += fabsf(sqrtf(p[0] * p[0] + p[1] * p[1]) - 1.0f) > 1e-4f;
        // The dot product uses x and y only, as the axis is z. It must be positive, meaning that
        // the normal leans outward from the axis; a zero normal counts as bad too.
        normalsIn += n[0] * p[0] + n[1] * p[1] <= 0.0f;  // stored normals point away from the side that shows
    }
    EXPECT_EQ(offRadius, 0);
    EXPECT_EQ(normalsIn, 0);
    // Level 0 is the tube of 7 rings of 7 vertices laid along z, from -10 in steps of 20 / 7; the midpoints
    // of the finer levels lie beyond that, their z divided by their distance from the axis like x and y.
    EXPECT_FLOAT_EQ(geomCoord(g, 0)[2], -10.0f);
    // Vertex 48 is the last of the 7 * 7 in level 0. It lies on the seventh ring, six steps on
    // from the first: -10 + 6 * 20 / 7, about 7.14.
    EXPECT_NEAR(geomCoord(g, 48)[2], -10.0f + 120.0f / 7.0f, 1e-5f);
    // The bounds hold the minimum in b[0..2] and the maximum in b[3..5]. A midpoint between two
    // points of the unit circle is nearer to the axis than 1, so dividing its z by that distance
    // pushes it outward and the whole mesh is longer than level 0.
    float b[6];
    geomGetBounds(g, b);
    EXPECT_LT(b[2], -10.0f);
    EXPECT_GT(b[5], -10.0f + 120.0f / 7.0f);
    geomFree(g);
}

// The update over stand-in members: an earth and rings of two surfaces each, no lights, no scene.
class LandscapeUpdateTest : public ::testing::Test {
protected:
    // A copy of the program-wide block, put back in TearDown so that tests using the real tube and
    // rings are not left with the stubs.
    LandscapeShared saved;
    LandscapeState* s;
    Object entity;
    void SetUp() override
    {
        // The copy has to be taken before the block is zeroed. Zeroing leaves the members that no
        // stub fills at null, and the update must cope with that.
        saved = landscapeShared;
        memset(&landscapeShared, 0, sizeof(landscapeShared));
        landscapeShared.earth = stub(3);
        for (Object*& o : landscapeShared.rings) o = stub(2);
        CvarRegistryReset();
        CvarPushPrefix("lu_");
        s = (LandscapeState*)calloc(1, sizeof(LandscapeState));
        effectRegisterVars(s, kLandscapeVars, kLandscapeVarCount);
        CvarPopPrefix();
        entInit(&entity);
    }
    void TearDown() override
    {
        // The stubs are reached through landscapeShared, so they are freed before the saved block
        // overwrites those pointers. Each geometry goes before the object that points to it.
        geomFree(landscapeShared.earth->geometry);
        delete landscapeShared.earth;
        for (Object* o : landscapeShared.rings) {
            geomFree(o->geometry);
            delete o;
        }
        landscapeShared = saved;
        CvarRegistryReset();
        free(s);
    }
    // Makes an object whose geometry has surfaces but no vertices, which is enough for tests that
    // read back only transforms and surface colours. The caller owns both the object and its
    // geometry.
    static Object* stub(uint32_t surfaces)
    {
        Object* o = entCreateEmptyObject();
        o->geometry = geomCreateExpandable(0, 0, surfaces, GEOM_COORDS);
        return o;
    }
};

TEST_F(LandscapeUpdateTest, RingsTravelAlongTheTubeAndWrapRound)
{
    // The expected places fit z = -((k * d + a) mod 32d - 16d) * 0.1, with d = 3 * objectscale and
    // a = time + shift. For d = 6 the span is 192 and its half 96, so k = 8 gives -(48 - 96) * 0.1
    // = 4.8. The size is 0.135 * objectscale.
    struct Case {
        const char* objectscale;
        const char* shift;
        float time;
        int k;
        float z, size;
    } cases[] = {
        {"1", "0", 0.0f, 0, 4.8f, 0.135f},  // d = 3: z = -(3k - 48) * 0.1
        {"1", "0", 0.0f, 16, 0.0f, 0.135f},  {"1", "0", 0.0f, 31, -4.5f, 0.135f},
        {"1", "0", 2.0f, 31, -4.7f, 0.135f},  // a = 2: 95 wraps only at 96
        {"1", "1", 2.0f, 31, 4.8f, 0.135f},   // 96 wraps to 0
        {"1", "0", -10.0f, 0, 5.8f, 0.135f},  // a negative remainder lies beyond the usual span
        {"2", "0", 0.0f, 8, 4.8f, 0.27f},     // d = 6: k = 8 at 48
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.objectscale << " " << c.shift << " " << c.time << " k " << c.k);
        // Each case sets both variables, because a value stays in the registry from one case to
        // the next.
        CvarSet("lu_objectscale", c.objectscale);
        CvarSet("lu_shift", c.shift);
        landscapeUpdate(s, &entity, c.time);
        Object* ring = landscapeShared.rings[c.k];
        EXPECT_EQ(ring->position[0], 0.0f);
        EXPECT_EQ(ring->position[1], 0.0f);
        EXPECT_NEAR(ring->position[2], c.z, 1e-4f);
        EXPECT_FLOAT_EQ(ring->scale[0], c.size);
        EXPECT_FLOAT_EQ(ring->scale[2], c.size);
        EXPECT_EQ(ring->rotation[0], 90.0f);
    }
    // The colours: bright bulges, dim necks, the tube at 0.4, each with the colour's alpha.
    CvarFind("lu_color")->components[0] = 0.5f;
    // The pointer from CvarFind leads to the variable in s itself, so a write to its components
    // reaches the next update without going through CvarSet.
    CvarFind("lu_color")->components[3] = 0.75f;
    landscapeUpdate(s, &entity, 0.0f);
    Geometry* ring = landscapeShared.rings[3]->geometry;
    // With red at 0.5 the first surface takes the factor 1.1 (0.55) and the second 0.5 (0.25). The
    // factor leaves the ring's alpha alone at 0.75.
    EXPECT_FLOAT_EQ(ring->surfaces[0]->colorDiffuse[0], 0.55f);
    EXPECT_FLOAT_EQ(ring->surfaces[1]->colorDiffuse[0], 0.25f);
    EXPECT_FLOAT_EQ(ring->surfaces[1]->colorDiffuse[3], 0.75f);
    Geometry* earth = landscapeShared.earth->geometry;
    // For the tube the factor 0.4 applies to alpha as well: 0.5 * 0.4 = 0.2 and 0.75 * 0.4 = 0.3.
    // All three surfaces must get it, whichever level is drawn.
    for (uint32_t k = 0; k < 3; k++) {
        EXPECT_FLOAT_EQ(earth->surfaces[k]->colorDiffuse[0], 0.2f) << k;
        EXPECT_FLOAT_EQ(earth->surfaces[k]->colorDiffuse[3], 0.3f) << k;
    }
    EXPECT_EQ(landscapeShared.earth->rotation[0], 180.0f);
    // objectscale 0: scale 0 and an undefined place, without a crash.
    CvarSet("lu_objectscale", "0");
    landscapeUpdate(s, &entity, 1.0f);
    // Only the scale is checked, since the spacing of the rings is 0 here and the position has no
    // meaningful value.
    EXPECT_EQ(landscapeShared.rings[0]->scale[0], 0.0f);
}

// ---- On llvmpipe ----

class LandscapeGl : public DeferredGl {
protected:
    void SetUp() override
    {
        DeferredGl::SetUp();
        // A skip in the base SetUp returns only from that function, so it must be tested here
        // before any further setup runs.
        if (IsSkipped()) return;
        noiseInstallStores();
        rtInitMaterials();
        // Reads off an error left by the setup, so that the checks for GL_NO_ERROR speak of the
        // test's own calls.
        rtGlError();
    }
    // The three instances of the demo, made once per process.
    static LandscapeState* instance(int i)
    {
        // The first call makes all three, whatever i is, and later calls return the same states.
        // Their variables are therefore registered once only: a test of this fixture must not
        // reset the registry, and must put back values that other tests depend on.
        static LandscapeState* s[3];
        if (!s[0]) {
            const char* prefixes[3] = {"landscape_", "landscapecredits_", "portaltunnel_"};
            for (int k = 0; k < 3; k++) {
                CvarPushPrefix(prefixes[k]);
                s[k] = landscapeCreate();
                CvarPopPrefix();
            }
        }
        return s[i];
    }
};

// An effect entity at the origin with its matrices made, as the scene player's update leaves it.
void placeEntity(Object* entity)
{
    entInit(entity);
    // The scene exists only so that scnUpdate computes the entity's matrices.
    Scene* outer = scnCreate();
    scnAddEntity(outer, entity);
    scnUpdate(outer);
    // Frees the scene's arrays and the scene by hand, arrays first. The entity belongs to the
    // caller and is left alone.
    free(outer->entities.items);
    free(outer->cameras.items);
    free(outer->lights.items);
    free(outer);
}

// Inside the tube, looking along it.
void aimDownTheTunnel(Light* camera)
{
    // At time 0 the rings stand between z = 4.8 and -4.5, so from -7 they lie ahead whichever way
    // round the row runs.
    const float pos[3] = {0.0f, 0.0f, -7.0f}, dir[3] = {0.0f, 0.0f, 1.0f};
    ltAimCamera(camera, pos, dir);
}

TEST_F(LandscapeGl, ThreeInstancesShareOneTubeAndOneSetOfRings)
{
    LandscapeState* a = instance(0);
    LandscapeState* c = instance(2);
    ASSERT_NE(landscapeShared.earth, nullptr);
    EXPECT_STREQ(landscapeShared.earth->name, "earth");
    // The flags of the tube's and the rings' materials turn up again as the material ids that the
    // render tests read from the picture.
    EXPECT_EQ(landscapeShared.terrainMaterial->flags, 0x1Eu);
    EXPECT_EQ(landscapeShared.ringMaterial->flags, 0x1Bu);
    EXPECT_EQ(landscapeShared.terrainShadowMaterial->flags, 2u);
    ASSERT_EQ(a->scene->entities.count, 34);  // the tube, the skybox and 32 rings
    ASSERT_NE(landscapeShared.skybox, nullptr);
    EXPECT_EQ(a->scene->entities.items[1], (Entity*)landscapeShared.skybox);
    for (int k = 0; k < 3; k++) EXPECT_EQ(landscapeShared.skybox->scale[k], 15000.0f) << k;
    EXPECT_EQ(landscapeShared.skybox->geometry->surfaces[0]->material, nullptr);
    // Pointers are compared, so the instances must hold the very same objects, not equal copies.
    for (int m = 0; m < 34; m++) EXPECT_EQ(a->scene->entities.items[m], c->scene->entities.items[m]) << m;
    for (Object* ring : landscapeShared.rings) {
        ASSERT_NE(ring, nullptr);
        EXPECT_EQ(ring->parent, landscapeShared.earth);
        EXPECT_STREQ(ring->name, "bulged_torus_tess.lwo");
        ASSERT_EQ(ring->geometry->surfaceCount, 2u);
        for (uint32_t s = 0; s < 2; s++) {
            EXPECT_EQ(ring->geometry->surfaces[s]->material, landscapeShared.ringMaterial);
            EXPECT_EQ(ring->geometry->surfaces[s]->shadowMaterial, landscapeShared.terrainShadowMaterial);
        }
    }
    EXPECT_NE(landscapeShared.rings[0]->geometry, landscapeShared.rings[1]->geometry);
    // Attributes: the tube (1, 1), the skybox (0, 0), the rings (0, 1).
    for (int m : {0, 1, 2, 33}) {
        Geometry* g = ((Entity*)a->scene->entities.items[m])->geometry;
        uint32_t a0, a1;
        // The attribute's bits are copied out as an integer rather than converted. Reading the
        // last vertex shows that the value was written right to the end of the mesh.
        memcpy(&a0, geomAttribute(g, 0, g->vertexCount - 1), 4);
        memcpy(&a1, geomAttribute(g, 1, g->vertexCount - 1), 4);
        EXPECT_EQ(a0, m == 0 ? 1u : 0u) << m;
        EXPECT_EQ(a1, m == 1 ? 0u : 1u) << m;
    }
    // The third instance is created last, and its controller is the one left current.
    EXPECT_EQ(ctrlCurrent, c->controller);
    EXPECT_NE(CvarFind(":portaltunnel_reflective"), nullptr);
    EXPECT_NE(CvarFind(":landscapecredits_color"), nullptr);
    // The last instance updated places the shared rings.
    Object entity;
    placeEntity(&entity);
    CvarSet(":landscape_shift", "1");
    CvarSet(":portaltunnel_shift", "4");
    // Both updates write the same rings. The first would leave ring 0 at 4.7 for shift 1, the
    // second moves it to -(4 - 48) * 0.1 = 4.4.
    landscapeUpdate(a, &entity, 0.0f);
    landscapeUpdate(c, &entity, 0.0f);
    EXPECT_NEAR(landscapeShared.rings[0]->position[2], 4.4f, 1e-4f);
    // The instances outlive this test, so the shifts go back to 0 for the tests that follow.
    CvarSet(":landscape_shift", "0");
    CvarSet(":portaltunnel_shift", "0");
}

TEST_F(LandscapeGl, RenderDrawsTubeAndRingsWithTheReflectiveFlag)
{
    LandscapeState* s = instance(0);
    Object entity;
    placeEntity(&entity);
    Light camera;
    aimDownTheTunnel(&camera);
    // The flag switches strictly above 0.5: 0.5 itself still gives 0x1B, while 0.51 gives 0x5B,
    // the same id with 0x40 added.
    struct Case {
        const char* reflective;
        int ringId;
    } cases[] = {{"0", 0x1B}, {"0.5", 0x1B}, {"0.51", 0x5B}, {"1", 0x5B}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reflective);
        CvarSet(":landscape_reflective", c.reflective);
        landscapeUpdate(s, &entity, 0.0f);
        // Capture starts before the render so that messages about missing uniforms written during
        // it are caught.
        LogCapture log;
        ltGbufferPass([&] { landscapeRender(s, &camera, false, 0.0f); });
        std::map<int, int> ids = ltMaterialIds();
        EXPECT_GT(ids[0x1E], RT_W * RT_H / 4);  // the tube's wall
        EXPECT_GT(ids[c.ringId], 20);           // the rings
        // count gives 0 or 1 per id, so the sum equals the size of the map only if no other id
        // occurs. Rings drawn with the wrong flag would add a further key and fail here.
        EXPECT_EQ(ids.count(0x1E) + ids.count(c.ringId) + ids.count(255), ids.size());
        // The flag is written to the ring surfaces and must not spill over to the tube, whose id
        // is the same in all four cases.
        EXPECT_EQ(landscapeShared.rings[5]->geometry->surfaces[1]->materialFlag, c.ringId == 0x5B ? 1 : 0);
        EXPECT_EQ(landscapeShared.earth->geometry->surfaces[0]->materialFlag, 0);
        EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
        EXPECT_FALSE(log.contains("No uniform")) << log.text;
    }
    CvarSet(":landscape_reflective", "0");
}

TEST_F(LandscapeGl, TubeDrawsTheChosenLevelAsPatches)
{
    LandscapeState* s = instance(0);
    Object entity;
    placeEntity(&entity);
    landscapeUpdate(s, &entity, 0.0f);
    Light camera;
    aimDownTheTunnel(&camera);
    Material* rings = landscapeShared.ringMaterial;
    // Without a material the rings add no primitives, so the counts below belong to the tube alone
    // and their ratios can be exact.
    for (Object* o : landscapeShared.rings)
        for (uint32_t k = 0; k < 2; k++) o->geometry->surfaces[k]->material = nullptr;
    // Sets both variables, renders once and returns the number of primitives, as a double so that
    // the ratios below are not cut to integers.
    auto primitives = [&](const char* level, const char* tess) {
        CvarSet(":landscape_subdivlevel", level);
        CvarSet(":landscape_tesslevel", tess);
        GLuint n = 0;
        ltGbufferPass([&] { n = ltPrimitives([&] { landscapeRender(s, &camera, false, 0.0f); }); });
        return (double)n;
    };
    double p0 = primitives("0", "1"), p1 = primitives("1", "1"), p6 = primitives("6", "1");
    double p7 = primitives("7", "1"), p0fine = primitives("0", "8");
    // The ring materials and the variables are restored before the first ASSERT, because a failed
    // ASSERT leaves the test at once and the rings are shared with other tests.
    for (Object* o : landscapeShared.rings)
        for (uint32_t k = 0; k < 2; k++) o->geometry->surfaces[k]->material = rings;
    CvarSet(":landscape_subdivlevel", "0");
    CvarSet(":landscape_tesslevel", "1");
    ASSERT_GT(p0, 0.0);
    EXPECT_DOUBLE_EQ(p1 / p0, 4.0);
    // Six levels of splitting by four: 4 to the power 6 is 4096.
    EXPECT_DOUBLE_EQ(p6 / p0, 4096.0);
    EXPECT_DOUBLE_EQ(p7, p6);  // level 7 is built but never drawn
    EXPECT_GT(p0fine, 10.0 * p0);
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
}

TEST_F(LandscapeGl, LightsFollowTheirVariables)
{
    LandscapeState* s = instance(1);
    Object entity;
    placeEntity(&entity);
    // Instance 1 is used by this test alone, so its changed light values need no restoring.
    CvarSet(":landscapecredits_lightdist", "30");
    CvarSet(":landscapecredits_lightdist_point", "-5");
    CvarSet(":landscapecredits_lightrange_point", "7");
    landscapeUpdate(s, &entity, 0.0f);
    // The spot light's z follows lightdist and the point light's z lightdist_point, sign included.
    // The ranges end up in far: the spot keeps its default 20, the point light takes the 7 set
    // above.
    EXPECT_FLOAT_EQ(s->lightSpot->position[0], 15.0f);
    EXPECT_FLOAT_EQ(s->lightSpot->position[2], 30.0f);
    EXPECT_FLOAT_EQ(s->lightPoint->position[2], -5.0f);
    EXPECT_FLOAT_EQ(s->lightSpot->targetPoint[2], 9.0f);
    EXPECT_FLOAT_EQ(s->lightSpot->far, 20.0f);
    EXPECT_FLOAT_EQ(s->lightPoint->far, 7.0f);
    EXPECT_EQ(s->lightSpot->volumetric, 1);
    EXPECT_EQ(s->scene->lights.items[0], s->lightSpot);
}

TEST_F(LandscapeGl, MissingRingMeshLeavesTheTubeAlone)
{
    // The real block must exist before it is saved. Otherwise an empty one would be put back at
    // the end and marked as built.
    instance(0);
    LandscapeShared saved = landscapeShared;
    // Clearing the mark together with the block makes landscapeCreate build the shared objects
    // anew, this time from a directory with no assets.
    landscapeBuilt = 0;
    memset(&landscapeShared, 0, sizeof(landscapeShared));
    TempDir empty;
    dataSetBasePath((empty.path + "/").c_str());
    CvarPushPrefix("landscapem_");
    LandscapeState* s = glFixtureKeep(landscapeCreate());
    CvarPopPrefix();
    // The asset path is restored straight after creation, as the later rendering and other tests
    // need the real directory.
    dataSetBasePath(DEMO_ASSETS_DIR "/");
    for (Object* o : landscapeShared.rings) EXPECT_EQ(o, nullptr);
    ASSERT_NE(s->scene, nullptr);
    // Only the tube remains of the usual 34 entities: it is generated in code, while the skybox
    // and the 32 rings are absent.
    EXPECT_EQ(s->scene->entities.count, 1);
    Object entity;
    placeEntity(&entity);
    // Update and render must both get past the null ring pointers.
    landscapeUpdate(s, &entity, 1.0f);
    Light camera;
    aimDownTheTunnel(&camera);
    ltGbufferPass([&] { landscapeRender(s, &camera, false, 1.0f); });
    std::map<int, int> ids = ltMaterialIds();
    EXPECT_GT(ids[0x1E], 0);
    EXPECT_EQ(ids.count(0x1B), 0u);
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
    glFixtureKeep(
        new LandscapeShared(landscapeShared));  // the block the test built stays reachable, as the program's does
    // Block and mark are put back together, so a later landscapeCreate finds the original objects
    // and does not build again.
    landscapeShared = saved;
    landscapeBuilt = 1;
}

}  // namespace
