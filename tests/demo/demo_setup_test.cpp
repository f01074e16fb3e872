// demo_setup_test.cpp - the demo set-up over a small stand-in content tree: the variables it registers and
// their order, the order of its sync tracks, the portal's light assignment, the scenes it builds and what it
// does with objects that fail to load.
#include <math.h>

#include <map>
#include <string>
#include <vector>

#include "core/noise.h"
#include "core/ptrarray.h"
#include "demo/demo.h"
#include "demo/effects/cables.h"
#include "demo/effects/distort.h"
#include "demo/effects/globalparticles.h"
#include "demo/effects/instancing.h"
#include "demo/effects/landscape.h"
#include "demo/effects/landscape1.h"
#include "demo/effects/skycover.h"
#include "engine/geometry.h"
#include "engine/mox_shader.h"
#include "post/frame_render.h"
#include "render/scene_player.h"
#include "scene/entity.h"
#include "scene/material.h"
#include "scene/scene.h"
#include "tests/demo/demo_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tweak/cvar.h"
#include "tweak/sync.h"
#include "tweak/vars.h"

namespace {

// The registry's names by group (the part before the first '_'), each group in registration order.
std::map<std::string, std::vector<std::string>> registryGroups()
{
    std::map<std::string, std::vector<std::string>> groups;
    for (Cvar* c = CvarFirst(); c; c = c->next) {
        std::string name = c->name;
        // A name with no '_' makes find return npos, and substr then takes the whole name as its
        // group. A leading ':' stays in the key, so ":controller_landscape_sensitivity" lands
        // under ":controller".
        groups[name.substr(0, name.find('_'))].push_back(name);
    }
    return groups;
}

// Builds the bounds by hand on an empty object, so the camera placement is tested without loading
// a mesh or running the demo set-up.
TEST(DemoSetupPure, CameraSceneAroundAnObjectStandsInFrontOfIt)
{
    // The camera's aspect is expected to follow this render size, so it has to be set before the
    // scene is created.
    glFixtureSetRenderSize(1920, 1080);
    Object* box = glFixtureKeep(entCreateEmptyObject());
    // The box is centred on 0 in x and y and is 10 deep in z, from -3 to 7. The camera is expected
    // 0.4 of that depth in front of the near face: -3 - 0.4 * 10 = -7.
    const float bmin[3] = {-1, -2, -3}, bmax[3] = {1, 2, 7};
    for (int k = 0; k < 3; k++) box->bboxMin[k] = bmin[k], box->bboxMax[k] = bmax[k];
    Scene* scene = glFixtureKeep(scnCreateWithCamera(box));
    ASSERT_EQ(scene->cameras.count, 1);
    Camera* camera = (Camera*)scene->cameras.items[0];
    EXPECT_EQ(scene->activeCamera, camera);
    EXPECT_EQ(camera->fov, 90.0f);
    EXPECT_FLOAT_EQ(camera->aspect, 1920.0f / 1080.0f);
    ASSERT_EQ(scene->entities.count, 1);
    EXPECT_EQ(scene->entities.items[0], box);
    EXPECT_FLOAT_EQ(camera->position[0], 0.0f);
    EXPECT_FLOAT_EQ(camera->position[1], 0.0f);
    EXPECT_FLOAT_EQ(camera->position[2], -3.0f - 0.4f * 10.0f);
    // A null object is a valid argument: the scene still gets its camera, left at z 0, but no
    // entity.
    Scene* empty = glFixtureKeep(scnCreateWithCamera(nullptr));
    EXPECT_EQ(empty->entities.count, 0);
    EXPECT_EQ(((Camera*)empty->cameras.items[0])->position[2], 0.0f);
    float v[4];
    EXPECT_EQ(vec4Init(v, 1, 2, 3, 4), v);
    // The weights differ, so a swap of components shows up in the sum. The right order gives 30,
    // while swapping the first two would give 2 + 2 + 9 + 16 = 29.
    EXPECT_EQ(v[0] + 2 * v[1] + 3 * v[2] + 4 * v[3], 1 + 4 + 9 + 16);
}

// Runs the assignment on hand-made light lists, so the rule is checked for orders and counts that
// the portal scene file does not contain.
TEST(DemoSetupPure, PortalLightsFirstSunThenLastSunAndLastPoint)
{
    auto dir = [] { return glFixtureKeep((Light*)entCreateLightDirectional(10, 10, false)); };
    auto point = [] { return glFixtureKeep((Light*)entCreateLightPoint(50, false)); };
    auto spot = [] { return glFixtureKeep((Light*)entCreateLightSpot(30, false)); };
    Light* a = dir();
    Light* b = dir();
    Light* c = dir();
    Light* p = point();
    Light* q = point();
    Light* s = spot();
    // One input list and the three lights expected from it. In {a, p, b, s} the first directional
    // is a and the last later one is b. In {a, b, c} the light c replaces b as second sun. In {p,
    // s, q} the later point light q wins, and a spot light never fills a slot.
    struct Case {
        std::vector<Light*> lights;
        Light *sun1, *sun2, *point;
    } cases[] = {
        {{a, p, b, s}, a, b, p},       {{a, b, c}, a, c, nullptr},      {{p, s, q}, nullptr, nullptr, q},
        {{s, a}, a, nullptr, nullptr}, {{}, nullptr, nullptr, nullptr},
    };
    for (const Case& k : cases) {
        // Both arrays start zeroed, since the push grows them from an empty state. Each case gets
        // new ones, so nothing carries over from the case before.
        PtrArray in = {}, out = {};
        for (Light* l : k.lights) ptrArrayPush(&in, l);
        // The outputs start as null because a list without a matching light is expected to leave
        // them so, as {s, a} does for the second sun and the point light.
        Light *sun1 = nullptr, *sun2 = nullptr, *pt = nullptr;
        demoAssignPortalLights(&in, &out, &sun1, &sun2, &pt);
        // Only the pointer array is released here. The lights belong to the test and are used
        // again by the later cases.
        free(in.items);
        EXPECT_EQ(sun1, k.sun1);
        EXPECT_EQ(sun2, k.sun2);
        EXPECT_EQ(pt, k.point);
        // Every input light must come out in its old order, including the spot light that takes no
        // slot. The count is asserted first because the loop below indexes k.lights by out.count.
        ASSERT_EQ(out.count, (int)k.lights.size());
        for (int i = 0; i < out.count; i++) EXPECT_EQ(out.items[i], k.lights[i]) << i;
        free(out.items);
    }
}

// GoogleTest makes a new fixture object for each test, so every TEST_F below writes its own
// content tree and runs the whole set-up again. A test may therefore change the context without
// affecting the next one's fields.
class DemoSetup : public GlTest {
protected:
    // As a member, the directory lives as long as the fixture object, so the content tree outlasts
    // both the set-up and the test body.
    TempDir dir;
    DemoContext* c = nullptr;
    void SetUp() override
    {
        GlTest::SetUp();
        // A skip raised in the base SetUp only returns from that function. Without this check the
        // demo set-up would go on in a test already marked as skipped.
        if (IsSkipped()) return;
        c = demoFixtureSetup(dir.path);
        // A fatal failure in SetUp keeps the test body from running, so the tests below can use c
        // without checking it for null.
        ASSERT_NE(c, nullptr);
    }
};

TEST_F(DemoSetup, RegistersItsVariablesInItsOrderUnderItsPrefixes)
{
    auto groups = registryGroups();
    // The vectors are compared whole, so an extra, missing or moved variable fails. The order
    // inside a group counts; the order of the groups among themselves is lost in the map.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"fx", {"fx_cam_time", "fx_cam_idx"}},
        {"tweak",
         {"tweak_bri", "tweak_bri2", "tweak_bri3", "tweak_tween", "tweak_tween2", "tweak_tween3", "tweak_light",
          "tweak_pos", "tweak_zoom"}},
        {"overlay",
         {"overlay_idx1", "overlay_depth1", "overlay_scale1", "overlay_dist1", "overlay_trans1", "overlay_idx2",
          "overlay_depth2", "overlay_scale2", "overlay_dist2", "overlay_trans2"}},
        {"roomsetup",
         {"roomsetup_colorrings", "roomsetup_colorground", "roomsetup_colorcrystal", "roomsetup_rangespot",
          "roomsetup_rangepoint", "roomsetup_sunpos", "roomsetup_distspot", "roomsetup_distpoint"}},
        {"handsetup",
         {"handsetup_rangespot", "handsetup_rangepoint", "handsetup_sunpos", "handsetup_distspot",
          "handsetup_distpoint"}},
        {"portalsetup",
         {"portalsetup_colorrings", "portalsetup_colorground", "portalsetup_colorcrystal", "portalsetup_rangespot",
          "portalsetup_rangepoint", "portalsetup_rangedir", "portalsetup_sunpos", "portalsetup_distspot",
          "portalsetup_distpoint", "portalsetup_distdir"}},
    };
    // Indexing with an absent prefix creates an empty group, so a prefix that was never registered
    // shows up as a mismatch instead of a bad access.
    for (const auto& g : expected) EXPECT_EQ(groups[g.first], g.second) << g.first;
    // Every player has its fourteen variables under its own name, never under a set-up prefix.
    const char* players[] = {"sLandscapeCredits", "sTunnel", "sLandscape1", "sSkycover", "sSkycover2", "sSkycover3",
                             "sGreets",           "sRoom",   "sHand",       "sPortal",   "sDistort"};
    for (const char* p : players) {
        // This is a lower bound because a player with lights adds variables after the fourteen.
        // Slots 0 and 13 are then the first and last of the fixed block, and the assertion makes
        // index 13 valid.
        ASSERT_GE(groups[p].size(), 14u) << p;
        EXPECT_EQ(groups[p][0], std::string(p) + "_fov");
        EXPECT_EQ(groups[p][13], std::string(p) + "_shadowsplit");
    }
    EXPECT_EQ(CvarFind("roomsetup_fov"), nullptr);
    // Lights: the sky players have none, the room its spot and point light (the faces get no variables).
    EXPECT_EQ(groups["sSkycover"].size(), 14u);
    EXPECT_EQ(groups["sRoom"].size(), 14u + 4u);
    EXPECT_NE(CvarFind("sRoom_light1_specular"), nullptr);
    // Ranges and defaults of the table.
    struct Case {
        const char* name;
        float value, min, max;
    } cases[] = {
        {"roomsetup_rangespot", 40, 1, 100},
        {"portalsetup_rangedir", 40, 1, 500},
        {"handsetup_sunpos", 0, -1, 1},
        {"portalsetup_distdir", 40, -50, 500},
        {"roomsetup_distspot", 40, 5, 500},
        {"fx_cam_time", 0, 0, 100},
        {"fx_cam_idx", 0, 0, 20},
        {"tweak_light", 0, -1, 1},
        {"tweak_zoom", 0, 0, 180},
        {"overlay_idx2", 0, 0, 64},
        {"overlay_depth1", 0, 0, 100},
        {"tweak_tween3", 0, 0, 2},
    };
    for (const Case& k : cases) {
        Cvar* v = CvarFind(k.name);
        // Asserted before the fields are read, so a missing name ends the test with its name in
        // the message instead of a null access. The expected numbers are whole and small, so
        // comparing floats exactly is sound.
        ASSERT_NE(v, nullptr) << k.name;
        EXPECT_EQ(v->value, k.value) << k.name;
        EXPECT_EQ(v->min, k.min) << k.name;
        EXPECT_EQ(v->max, k.max) << k.name;
    }
    // Compares addresses, not values: the registry links the Cvar stored inside the context rather
    // than a copy. The context must therefore stay where it is for as long as the registry is in
    // use.
    EXPECT_EQ(&c->roomRangeSpot, CvarFind("roomsetup_rangespot"));
    EXPECT_EQ(CvarFind("portalsetup_colorcrystal")->type, CVAR_COLOR);
    // The distort variables' file is listed once more.
    ASSERT_GE(g_varsFiles.count, 1);
    // Looks at the last entry only, so other files may be listed before it. The assertion above
    // keeps count - 1 from becoming -1.
    EXPECT_STREQ(g_varsFiles.names[g_varsFiles.count - 1], "default_distort.vars");
}

TEST_F(DemoSetup, EffectsJoinTheirScenesUnderTheirPrefixes)
{
    auto groups = registryGroups();
    EXPECT_EQ(groups["cables1"].size(), 11u);
    EXPECT_EQ(groups["distort"].size(), 24u);
    EXPECT_EQ(groups["distorthand"].size(), 24u);
    EXPECT_EQ(groups["distortionplane"].size(), 15u);
    EXPECT_EQ(groups["cables1"].front(), "cables1_rotation");
    EXPECT_EQ(groups["distorthand"].back(), "distorthand_tesslevel");
    EXPECT_NE(CvarFind("controller_distortionplane_sensitivity"), nullptr);
    ASSERT_NE(c->distort, nullptr);
    ASSERT_NE(c->distortHand, nullptr);
    // The two distort instances share a type and differ in their flags. With 7 the tubes are
    // built, while with 0 the first tube slot stays null, so code that walks the tubes must allow
    // for null.
    EXPECT_EQ(c->distort->creationFlags, 7u);
    EXPECT_EQ(c->distortHand->creationFlags, 0u);
    EXPECT_NE(c->distort->tubes[5], nullptr);
    EXPECT_EQ(c->distortHand->tubes[0], nullptr);
    // Searches by pointer identity. A null player ends the loop at once and gives false, so a
    // scene that failed to load fails the expectation instead of crashing the test.
    auto holds = [](ScenePlayer* p, Entity* e) {
        for (int i = 0; p && i < p->scene->entities.count; i++)
            if (p->scene->entities.items[i] == e) return true;
        return false;
    };
    ASSERT_NE(c->cablesEntity, nullptr);
    EXPECT_TRUE(holds(c->sLandscape1, c->cablesEntity));
    ASSERT_NE(c->greetsDistortEntity, nullptr);
    EXPECT_TRUE(holds(c->sGreets, c->greetsDistortEntity));
    EXPECT_EQ(c->greetsDistortEntity->position[1], 45.0f);
    EXPECT_TRUE(holds(c->sHand, c->distortHandEntity));
    // The plane's entity is the distortion scene's object, 10 units before its camera.
    ASSERT_EQ(c->sDistort->scene->entities.count, 1);
    Entity* plane = (Entity*)c->sDistort->scene->entities.items[0];
    EXPECT_EQ(plane->type, ENT_EFFECT);
    EXPECT_EQ(plane->position[2], 10.0f);
    EXPECT_EQ(c->sDistort->controllerActive, 0);
}

TEST_F(DemoSetup, BindsTwentyOneTracksInItsOrder)
{
    ASSERT_NE(g_syncDevice, nullptr);
    std::vector<std::string> tracks;
    for (uint64_t i = 0; i < g_syncDevice->count; i++) tracks.push_back(g_syncDevice->tracks[i]->name);
    // The track order is not the variables' registration order: fx:cam_idx comes before
    // fx:cam_time here, and the three tweens follow tweak:zoom. A change to one order therefore
    // does not carry over to the other. Track names also use ':' where the variables use '_'.
    const std::vector<std::string> expected = {
        "fx:cam_idx",     "fx:cam_time",    "tweak:bri",     "tweak:bri2",     "tweak:bri3",   "tweak:light",
        "tweak:pos",      "tweak:zoom",     "tweak:tween",   "tweak:tween2",   "tweak:tween3", "overlay:idx1",
        "overlay:depth1", "overlay:scale1", "overlay:dist1", "overlay:trans1", "overlay:idx2", "overlay:depth2",
        "overlay:scale2", "overlay:dist2",  "overlay:trans2"};
    EXPECT_EQ(tracks, expected);
    // These two belong to the first and the last track of the list, so they sample both ends of
    // the binding.
    EXPECT_TRUE(c->fxCamIdx.syncEnabled);
    EXPECT_TRUE(c->overlayTrans2.syncEnabled);
}

TEST_F(DemoSetup, PortalKeepsTheFileLightsThenItsOwnSpot)
{
    ASSERT_NE(c->sPortal, nullptr);
    ASSERT_NE(c->portalSunLight1, nullptr);
    ASSERT_NE(c->portalSunLight2, nullptr);
    ASSERT_NE(c->portalPointLight, nullptr);
    // With two directional lights in the file, both slots are filled and must differ. A scene with
    // a single sun would leave the second slot null.
    EXPECT_NE(c->portalSunLight1, c->portalSunLight2);
    EXPECT_EQ(c->portalSunLight1->lightType, LIGHT_DIRECTIONAL);
    EXPECT_EQ(c->portalSunLight2->lightType, LIGHT_DIRECTIONAL);
    EXPECT_EQ(c->portalPointLight->lightType, LIGHT_POINT);
    ASSERT_NE(c->portalSpotLight, nullptr);
    EXPECT_EQ(c->portalSpotLight->fov, 60.0f);
    EXPECT_TRUE(c->portalSpotLight->castsShadows);
    // The scene's lights: sun A, the point light and its faces, sun B, the file's spot, then the new spot.
    PtrArray* lights = &c->sPortal->scene->lights;
    // Five lights are known, but the point light's faces add more between it and sun B. The checks
    // therefore index from the front for the first two and from the back for the last three.
    ASSERT_GE(lights->count, 5);
    EXPECT_EQ(lights->items[0], c->portalSunLight1);
    EXPECT_EQ(lights->items[1], c->portalPointLight);
    EXPECT_EQ(lights->items[lights->count - 1], c->portalSpotLight);
    EXPECT_EQ(((Light*)lights->items[lights->count - 2])->lightType, LIGHT_SPOT);
    EXPECT_EQ(lights->items[lights->count - 3], c->portalSunLight2);
    // Doors 2 and 3 of the portal object take the portal material.
    Entity* portal = (Entity*)c->sPortal->scene->entities.items[0];
    ASSERT_NE(c->portalMaterial, nullptr);
    // 0x1c sets bits 2, 3 and 4 (4 + 8 + 16) and no others.
    EXPECT_EQ(c->portalMaterial->flags, 0x1cu);
    ASSERT_NE(portal->geometry, nullptr);
    // The fixture writes this mesh as a box with one surface per face, which gives the six.
    // Indices 2 and 3 need at least four surfaces.
    ASSERT_EQ(portal->geometry->surfaceCount, 6u);
    // Compares two truth values, so the test fails both when surface 2 or 3 lacks the material and
    // when another surface has taken it.
    for (int s = 0; s < 6; s++)
        EXPECT_EQ(portal->geometry->surfaces[s]->material == c->portalMaterial, s == 2 || s == 3) << s;
    ASSERT_NE(c->portalDoor, nullptr);
}

TEST_F(DemoSetup, ScenesHoldWhatTheRenderersAddress)
{
    // The room: its six file objects, then the fifty crystals with the reflective material and no cube-map pass.
    ASSERT_NE(c->sRoom, nullptr);
    ASSERT_EQ(c->sRoom->scene->entities.count, 6 + DEMO_DODECAHEDRA);
    // The first crystal's material is the reference for the loop below, which proves that the
    // crystals share one material object. Changing it through one crystal changes it for them all.
    Material* cubemap = c->dodecahedra[0]->geometry->surfaces[0]->material;
    ASSERT_NE(cubemap, nullptr);
    EXPECT_EQ(cubemap->reflectionCubemap, c->roomCubemap);
    for (int i = 0; i < DEMO_DODECAHEDRA; i++) {
        EXPECT_EQ(c->sRoom->scene->entities.items[6 + i], c->dodecahedra[i]);
        // A mask of 3 has only bits 0 and 1 set. A crystal reflects the room's cube map, so it
        // stays out of the pass that draws that map.
        EXPECT_EQ(c->dodecahedra[i]->passMask, 3) << i;
        EXPECT_EQ(c->dodecahedra[i]->geometry->surfaces[0]->material, cubemap);
    }
    EXPECT_EQ(c->sRoom->scene->lights.items[0], c->roomSpotLight);
    EXPECT_EQ(c->roomSpotLight->diffuse[0], 0.4f);
    // Credits: scaled by (2, 2, 1.7), bright, in their camera scene after its empty object and the landscape,
    // each after the ribbons' entity that carries it.
    ASSERT_NE(c->sLandscapeCredits, nullptr);
    // Two leading entities and then a pair for each credit: credit 0 sits at indices 2 and 3,
    // credit 1 at 4 and 5. The loop's 2 + 2 * k and 3 + 2 * k follow from this.
    ASSERT_EQ(c->sLandscapeCredits->scene->entities.count, 2 + 2 * DEMO_CREDITS);
    for (int k = 0; k < DEMO_CREDITS; k++) {
        ASSERT_NE(c->credits[k], nullptr);
        ASSERT_NE(c->instancingEntities[k], nullptr);
        EXPECT_EQ(c->sLandscapeCredits->scene->entities.items[2 + 2 * k], c->instancingEntities[k]);
        EXPECT_EQ(c->sLandscapeCredits->scene->entities.items[3 + 2 * k], c->credits[k]);
        EXPECT_EQ(c->credits[k]->parent, c->instancingEntities[k]);
        ASSERT_NE(c->instancingCredits[k], nullptr);
        // The ribbons hold 64 * 7 = 448 vertices for each vertex of the credit mesh, so a mesh of
        // 8 vertices would need 3584. A heavier credit mesh raises the cost by the same factor.
        EXPECT_EQ(c->instancingCredits[k]->ribbons->geometry->vertexCount,
                  64u * 7u * c->credits[k]->geometry->vertexCount);
        EXPECT_EQ(c->credits[k]->geometry->surfaces[0]->colorDiffuse[0], 2.0f);
        float* p = geomCoord(c->credits[k]->geometry, 0);
        // The fixture's credit box has half size 0.5, so scaling gives 0.5 * 2 = 1 in x and 0.5 *
        // 1.7 = 0.85 in z. The absolute value is taken because the sign depends on which corner
        // comes first.
        EXPECT_NEAR(fabsf(p[0]), 1.0f, 1e-5f);
        EXPECT_NEAR(fabsf(p[2]), 0.85f, 1e-5f);
    }
    // The sphere and the halfpipe.
    ASSERT_NE(c->sphere, nullptr);
    EXPECT_EQ(c->sphere->passMask, 3);
    EXPECT_EQ(c->sphere->geometry->surfaces[0]->material->reflectionCubemap, c->sphereCubemap);
    Object* halfpipe = (Object*)c->sGreets->scene->entities.items[0];
    EXPECT_EQ(halfpipe->geometry->surfaces[0]->materialFlag, 1);
    // The halfpipe box has half size 1, so a y of 10 means that the set-up scaled the vertices
    // themselves by ten, not just the entity.
    EXPECT_NEAR(fabsf(geomCoord(halfpipe->geometry, 0)[1]), 10.0f, 1e-4f);
    // Sky and distortion players follow borrowed controllers and have no lights.
    for (ScenePlayer* sky : {c->sSkycover, c->sSkycover2, c->sSkycover3}) {
        ASSERT_NE(sky, nullptr);
        EXPECT_EQ(sky->controllerActive, 0);
        EXPECT_EQ(sky->scene->lights.count, 0);
    }
    EXPECT_EQ(c->sDistort->controllerActive, 0);
    EXPECT_EQ(c->sGreets->controllerActive, 1);
    EXPECT_NE(c->sGreets->spotLight1, nullptr);
    EXPECT_TRUE(shaderUsable(c->stripesProgram));
    EXPECT_TRUE(shaderUsable(c->particleEmitterProgram));
    // The particle clouds: the tunnel's in "sTunnel", the 16k one in "sGreets", each the scene's last entity.
    ASSERT_NE(c->globalParticles16k, nullptr);
    // 1048576 is 1024 * 1024, so "1m" means the binary million.
    EXPECT_EQ(c->globalParticles1m->particleCount, 1048576);
    EXPECT_EQ(c->globalParticlesFree->variant, 0);
    EXPECT_EQ(c->globalParticlesTunnel->variant, 1);
    // Checks the type of the last entity only, so anything added to these scenes after the
    // particle cloud breaks the expectation, unless it is an effect too.
    EXPECT_EQ(((Entity*)c->sTunnel->scene->entities.items[c->sTunnel->scene->entities.count - 1])->type, ENT_EFFECT);
    EXPECT_EQ(((Entity*)c->sGreets->scene->entities.items[c->sGreets->scene->entities.count - 1])->type, ENT_EFFECT);
    EXPECT_NE(c->projectorTexture, nullptr);
    // The set-up has to install this function pointer, through which the post code reaches the
    // demo's effect layer.
    EXPECT_EQ(postEffectLayerHook, renderEffectLayer);
}

// The landscape, landscape1 and sky cover instances at their places: their variables under their prefixes in
// the set-up's order, their entities in the players that show them, their private lights adopted.
TEST_F(DemoSetup, EffectsJoinTheirScenesWithTheirLights)
{
    auto groups = registryGroups();
    for (const char* prefix : {"landscape", "landscape1", "landscapecredits", "portaltunnel"}) {
        SCOPED_TRACE(prefix);
        // A reference into a std::map stays valid when later lookups insert new groups, so holding
        // it while groups grows is fine.
        std::vector<std::string>& names = groups[prefix];
        // The prefix is a C string, so it is wrapped in std::string to compare its text and not
        // its address. landscape1 is the odd one out, with 22 variables that start at another
        // name.
        ASSERT_EQ(names.size(), std::string(prefix) == "landscape1" ? 22u : 24u);
        EXPECT_EQ(names[0], std::string(prefix) + (std::string(prefix) == "landscape1" ? "_ambient" : "_reflective"));
    }
    for (const char* prefix : {"skycover1", "skycover2", "skycover3"}) {
        ASSERT_EQ(groups[prefix].size(), 18u) << prefix;
        EXPECT_EQ(groups[prefix][0], std::string(prefix) + "_vol_dens");
    }
    // The first of the four landscape controllers registers the shared sensitivity variable.
    EXPECT_NE(CvarFind(":controller_landscape_sensitivity"), nullptr);
    ASSERT_NE(c->landscape, nullptr);
    ASSERT_NE(c->landscape1, nullptr);
    ASSERT_NE(c->landscapeCredits, nullptr);
    EXPECT_FALSE(c->skycover1->simple);
    EXPECT_FALSE(c->skycover2->simple);
    EXPECT_TRUE(c->skycover3->simple);
    // The index is where the effect's entity stands: 1 in the landscape players, behind the empty
    // object their camera was made around, and 0 in the sky players. A null spot marks a player
    // for which no light is checked.
    struct Case {
        ScenePlayer* player;
        int index;
        Light* spot;
    } cases[] = {{c->sTunnel, 1, c->landscape->lightSpot},
                 {c->sLandscape1, 1, c->landscape1->lightSpot},
                 {c->sLandscapeCredits, 1, c->landscapeCredits->lightSpot},
                 {c->sSkycover, 0, nullptr},
                 {c->sSkycover2, 0, nullptr},
                 {c->sSkycover3, 0, nullptr}};
    for (const Case& k : cases) {
        ASSERT_NE(k.player, nullptr);
        ASSERT_GT(k.player->scene->entities.count, k.index);
        EXPECT_EQ(((Entity*)k.player->scene->entities.items[k.index])->type, ENT_EFFECT);
        if (k.spot) {
            // The effect's private spot light must come first in the scene's list, and the list
            // must hold exactly two lights.
            EXPECT_EQ(k.player->scene->lights.items[0], k.spot);
            EXPECT_EQ(k.player->scene->lights.count, 2);
        }
    }
    EXPECT_EQ(c->sLandscape1->scene->entities.items[2], c->cablesEntity);
    // Slot 3 is the sphere's only when the sphere has loaded, after the empty object, landscape1
    // and the cables. Without it the scene ends at three entities.
    EXPECT_EQ(c->sLandscape1->scene->entities.items[3], c->sphere);
    ASSERT_NE(c->portalTunnelEntity, nullptr);
    PtrArray* portal = &c->sPortal->scene->entities;
    EXPECT_EQ(portal->items[portal->count - 1], c->portalTunnelEntity);
}

// Missing objects and scenes leave their fields null and their steps undone, with a line each; no crash.
TEST(DemoSetupMissing, MissingContentIsLoggedAndSkipped)
{
    GL_FIXTURE_REQUIRE();
    TempDir dir;
    ASSERT_TRUE(demoFixtureWrite(dir.path));
    // Each removed file is paired with an expectation below: the sphere, the crystals, credit 1
    // and the hand scene come out null, while the greets player survives without its halfpipe.
    for (const char* gone : {"lwobj/sphere.lobj", "zq2018/misc/halfpipe.lwo", "lwobj/dodocahedron_bevel.lwo",
                             "zq2018/credits/kredyt_omsa.lwo", "zq2018/reka/03_reka_scena.lws"})
        ASSERT_EQ(remove(dir.file(gone).c_str()), 0) << gone;
    // A portal object of one surface.
    ASSERT_TRUE(lwoWriteFile(demoFixtureBox(1.0f, 1, 1, 1, 1), dir.file("zq2018/portal/portal_ok_v002.lwo")));
    // Must exist before the set-up runs, since the messages checked at the end are written during
    // it.
    LogCapture log;
    noiseInstallStores();
    glFixtureSetRenderSize(DEMO_FIX_W, DEMO_FIX_H);
    noiseInstallStores();
    dataSetBasePath((dir.path + "/").c_str());
    deferredInit();
    deferredCreateTargets();
    matInitMaterials();
    DemoContext* c = demoContext = demo_setup(DEMO_FIX_W, DEMO_FIX_H);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->sphere, nullptr);
    EXPECT_EQ(c->credits[1], nullptr);
    EXPECT_NE(c->credits[0], nullptr);
    // The missing credit keeps its (empty) ribbons entity.
    EXPECT_EQ(c->sLandscapeCredits->scene->entities.count, 2 + 4 + 3);
    // The instance itself exists even though its seed is null, so code that uses instancingCredits
    // must check seedObject and not just the pointer.
    EXPECT_EQ(c->instancingCredits[1]->seedObject, nullptr);
    EXPECT_EQ(c->sHand, nullptr);
    EXPECT_EQ(c->dodecahedra[0], nullptr);
    // Without the crystal mesh the room keeps only the six objects from its scene file.
    EXPECT_EQ(c->sRoom->scene->entities.count, 6);
    EXPECT_NE(c->sGreets, nullptr);
    EXPECT_EQ(c->sLandscape1->scene->entities.count, 3);  // the empty object, landscape1 and cables, no sphere
    Entity* portal = (Entity*)c->sPortal->scene->entities.items[0];
    ASSERT_NE(portal->geometry, nullptr);
    // The one remaining surface must keep its own material: the step is skipped as a whole, not
    // applied to whatever surfaces there are.
    EXPECT_NE(portal->geometry->surfaces[0]->material, c->portalMaterial);
    EXPECT_TRUE(log.contains("lwobj/sphere.lobj did not load"));
    EXPECT_TRUE(log.contains("fewer than four surfaces"));
    EXPECT_TRUE(log.contains("the hand scene did not load"));
    // The hand's variables are still there, so the vars files keep their values.
    EXPECT_NE(CvarFind("handsetup_distpoint"), nullptr);
}

}  // namespace

// The large meshes draw from their buffers alone after set-up: their CPU copies are gone, their buffers stay;
// the meshes that are read again keep theirs.
TEST_F(DemoSetup, LargeMeshesKeepOnlyTheirBuffers)
{
    ASSERT_NE(c->distort, nullptr);
    ASSERT_NE(c->distortHand, nullptr);
    ASSERT_NE(c->globalParticles1m, nullptr);
    // Each object is paired with a label for the failure trace, since the checks run in one shared
    // loop. Add an object here when its mesh should give up its CPU copy after upload.
    std::vector<std::pair<const char*, Object*>> released = {{"landscape earth", landscapeShared.earth},
                                                             {"landscape1 earth", landscape1Shared.earth},
                                                             {"distort earth", c->distort->earth},
                                                             {"hand earth", c->distortHand->earth},
                                                             {"1m store", c->globalParticles1m->particles},
                                                             {"16k store", c->globalParticles16k->particles},
                                                             {"tunnel store", c->globalParticlesTunnel->particles},
                                                             {"free store", c->globalParticlesFree->particles}};
    for (int k = 0; k < DEMO_CREDITS; k++) {
        ASSERT_NE(c->instancingCredits[k], nullptr);
        released.push_back({"ribbons", c->instancingCredits[k]->ribbons});
    }
    ASSERT_NE(c->cables1, nullptr);
    std::vector<std::pair<const char*, Geometry*>> geometries;
    // The arrays decay to pointers in this list and lose their length, so PATHDEFORM_TUBES bounds
    // the inner loop. The hand's distort instance is left out because it is created without tubes.
    for (Object* const* tubes : {c->distort->tubes, c->cables1->tubes})
        for (int k = 0; k < PATHDEFORM_TUBES; k++) {
            ASSERT_NE(tubes[k], nullptr);
            geometries.push_back({"tube", tubes[k]->geometry});
            // A tube owns two geometries, the drawn one and its source, and both must have
            // released their CPU copies.
            geometries.push_back({"tube source", tubes[k]->sourceGeometry});
        }
    for (auto& [what, object] : released) {
        ASSERT_NE(object, nullptr) << what;
        geometries.push_back({what, object->geometry});
    }
    for (auto& [what, g] : geometries) {
        SCOPED_TRACE(what);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->vertices, nullptr);
        EXPECT_NE(g->vbo, 0u);
        // With the vertices gone there is nothing left to upload from, so the geometry must not
        // still be marked dirty.
        EXPECT_EQ(g->dirty, 0);
        for (uint32_t s = 0; s < g->surfaceCount; s++) {
            EXPECT_EQ(g->surfaces[s]->triangles, nullptr) << s;
            // A surface without triangles may have no index buffer, so the buffer is required only
            // where there is something to draw.
            if (g->surfaces[s]->triangleCount) EXPECT_NE(g->surfaces[s]->ibo, 0u) << s;
        }
    }
    ASSERT_NE(c->sphere, nullptr);
    // The counterpart of the loop above: releasing must be limited to chosen meshes. The credits'
    // vertices, for one, are still read through geomCoord after the set-up.
    EXPECT_NE(c->sphere->geometry->vertices, nullptr);
    ASSERT_NE(c->credits[0], nullptr);
    EXPECT_NE(c->credits[0]->geometry->vertices, nullptr);
}
