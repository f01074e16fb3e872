// load_lws_test.cpp - scene and motion files read into items and scenes: object paths resolved both ways,
// item numbers by version, objects that keep their index, cameras, lights with and without the request,
// every span type and behaviour, the heading/pitch exchange, plugin regions, old motion blocks, scene text
// in the form the authoring program writes, damaged files, the scene writer's output, and surface textures.
#include "scene/load_lws.h"

#include <gtest/gtest.h>
#include <math.h>
#include <png.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/data.h"
#include "engine/geometry.h"
#include "engine/mox_texture.h"
#include "scene/motion.h"
#include "scene/scene.h"
#include "tests/scene/scene_test_util.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tools/lwo/lwo_writer.h"

namespace {

// A scratch asset folder as the data layer's base path.
class LwsFiles : public ::testing::Test {
protected:
    // Names given to load and items are relative to this folder, since SetUp makes it the data
    // layer's base path. The same string therefore names a file for dir.write and for the loader.
    TempDir dir;
    // Scenes that TearDown has to free. load adds its result here; a test that calls scnLoadLWS
    // directly has to add the scene itself, as WriterOutputLoads does.
    std::vector<Scene*> scenes;
    void SetUp() override
    {
        LogCapture quiet;
        dataSetBasePath((dir.path + "/").c_str());
    }
    void TearDown() override
    {
        // Items go before their scene because these loops read the item lists out of it. Entries
        // are non-null, as load stores a scene only when the loader returned one.
        for (Scene* s : scenes) {
            for (int i = 0; i < s->entities.count; i++) testFreeEntity((Entity*)s->entities.items[i]);
            for (int i = 0; i < s->cameras.count; i++) testFreeEntity((Entity*)s->cameras.items[i]);
            // Face children are freed with their point light.
            std::vector<Light*> owners;
            // The owners are gathered before anything is freed. Freeing a point light also frees
            // its faces, so a single loop that tested parent while freeing would read freed faces.
            // With a point light at index 3 and its faces at 4 to 9, index 3 alone is collected.
            for (int i = 0; i < s->lights.count; i++)
                if (!((Light*)s->lights.items[i])->parent) owners.push_back((Light*)s->lights.items[i]);
            for (Light* l : owners) testFreeEntity(l);
            testFreeScene(s);
        }
    }
    // Writes the text as name and loads it; the scene is freed after the test.
    Scene* load(const std::string& name, const std::string& text, bool withLights = false)
    {
        // Writing a name again replaces the earlier text, which the table tests rely on when they
        // load the same file name once per case.
        dir.write(name, text);
        Scene* s = scnLoadLWS(name.c_str(), withLights);
        // A null result goes back to the caller unrecorded, so a test has to check the pointer
        // before using it.
        if (s) scenes.push_back(s);
        return s;
    }
    // Reads items straight from the text, so no scene file has to exist. scenePath matters for
    // resolving object paths, and its folder "scenes" is where the default looks for them.
    std::vector<LwsItem> items(const std::string& text, const char* scenePath = "scenes/a.lws")
    {
        std::vector<LwsItem> out;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
        // cannot be used in a function that returns one. After a failed read the caller gets
        // whatever is in the vector.
        EXPECT_TRUE(lwsReadItems(text.c_str(), scenePath, &out));
        return out;
    }
};

// Gives null both for an entity without motion and for a motion of another class, so one null
// check in a test covers the two.
const MotionV7* motionOf(const Entity* e) { return dynamic_cast<const MotionV7*>(e->motion); }

// Walks the next links from the first key and ignores keyCount, so that tests can compare the list
// with the count. A null envelope gives an empty vector; callers that index [0] count on at least
// one key.
std::vector<const MotionKey*> keysOf(const MotionEnvelope* e)
{
    std::vector<const MotionKey*> keys;
    for (const MotionKey* k = e ? e->first : nullptr; k; k = k->next) keys.push_back(k);
    return keys;
}

// A one-key envelope of channel c holding value.
std::string channel(int c, float value)
{
    // The fixed text takes about 70 characters, so 160 leaves ample room for a channel number and
    // a %g value.
    char text[160];
    // A key line holds value, time, span and then the span's parameters. channel(0, 4) writes "Key
    // 4 0 3 ...": the value 4 at time 0 with span 3, which is read as linear. One key makes an
    // envelope whose value can serve as a label for its item.
    snprintf(text, sizeof(text), "Channel %d\n{ Envelope\n  1\n  Key %g 0 3 0 0 0 0 0 0\n  Behaviors 1 1\n}\n", c,
             value);
    return text;
}

}  // namespace

// ---- object paths and item numbers ----

TEST_F(LwsFiles, ObjectPathsResolveToTheSceneFolderOnlyWhenTheFileIsThere)
{
    // Four bytes are enough here: resolving a path asks whether a file with content is there and
    // does not look at what the content is.
    dir.write("scenes/box.lwo", "FORM");
    dir.write("scenes/empty.lwo", "");
    struct Case {
        const char* scenePath;
        const char* written;
        const char* resolved;
    } cases[] = {
        {"scenes/a.lws", "objects/box.lwo", "scenes/box.lwo"},       // next to the scene
        {"scenes/a.lws", "objects/ball.lwo", "objects/ball.lwo"},    // not there: as written
        {"scenes/a.lws", "Objects\\box.lwo", "scenes/box.lwo"},      // a backslash path
        {"scenes/a.lws", "box.lwo", "box.lwo"},                      // no folder: as written
        {"scenes/a.lws", "objects/empty.lwo", "objects/empty.lwo"},  // an empty file counts as missing
        {"scenes\\a.lws", "objects/box.lwo", "objects/box.lwo"},     // folder "scenes\" has no box.lwo
        {"a.lws", "x/scenes/box.lwo", "x/scenes/box.lwo"},           // no scene folder: looked up at the root
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scenePath) + " " + c.written);
        // The text is version 3, so the rest of the line after LoadObject is the path. From
        // version 4 an item id would be expected in front of it.
        std::vector<LwsItem> it = items(std::string("LWSC\n3\nLoadObject ") + c.written + "\n", c.scenePath);
        ASSERT_EQ(it.size(), 1u);
        EXPECT_EQ(it[0].kind, LWS_OBJECT);
        EXPECT_EQ(it[0].path, c.resolved);
    }
    // With no scene folder the file name is looked up at the root.
    EXPECT_EQ(scnResolveObjectPath("", "scenes/box.lwo"), "scenes/box.lwo");
    // Until this write the root had no box.lwo, so the call above kept the written path. The same
    // call afterwards drops the folder and finds the file by its bare name.
    dir.write("box.lwo", "FORM");
    EXPECT_EQ(scnResolveObjectPath("", "scenes/box.lwo"), "box.lwo");
}

// Before version 4 a number is a running count within the item's kind, with loaded objects and
// null objects sharing one count. From version 4 it is the hexadecimal id without its top digit:
// 1000000a gives 10 and 2FFFFFFF gives 0x0FFFFFFF.
TEST_F(LwsFiles, ItemNumbersCountPerKindBeforeVersion4AndAreIdsFrom4)
{
    // The three vectors run in parallel, with one entry per expected item in file order. A new row
    // needs the same length in each of them, because the loop below indexes all three by item.
    struct Case {
        const char* text;
        std::vector<int> kinds;
        std::vector<uint32_t> numbers;
        std::vector<std::string> paths;
    } cases[] = {
        {"LWSC\n3\nLoadObjectLayer 1 objects/box.lwo\nAddLight\nAddNullObject N\nAddCamera\nAddLight\n",
         {LWS_OBJECT, LWS_LIGHT, LWS_OBJECT, LWS_CAMERA, LWS_LIGHT},
         {0, 0, 1, 0, 1},
         {"objects/box.lwo", "", "", "", ""}},
        {"LWSC\n4\nLoadObjectLayer 1 10000000 objects/box.lwo\nLoadObject 1000000a objects/b.lwo\n"
         "AddNullObject 1000000B Null\nAddCamera 30000005\nAddLight 2FFFFFFF\n",
         {LWS_OBJECT, LWS_OBJECT, LWS_OBJECT, LWS_CAMERA, LWS_LIGHT},
         {0, 10, 11, 5, 0x0FFFFFFF},
         {"objects/box.lwo", "objects/b.lwo", "", "", ""}},
        // In version 3 the id is not read: "10000000" is part of the path.
        {"LWSC\n3\nLoadObject 10000000 objects/box.lwo\n", {LWS_OBJECT}, {0}, {"10000000 objects/box.lwo"}},
        {"LWSC\n5\nLoadObjectLayer 2 10000001 box.lwo\n", {LWS_OBJECT}, {1}, {"box.lwo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<LwsItem> it = items(c.text);
        // Must stop the test on a mismatch, since the loop that follows indexes the expected
        // vectors by the number of items read.
        ASSERT_EQ(it.size(), c.kinds.size());
        for (size_t i = 0; i < it.size(); i++) {
            EXPECT_EQ(it[i].kind, c.kinds[i]) << i;
            EXPECT_EQ(it[i].number, c.numbers[i]) << i;
            EXPECT_EQ(it[i].path, c.paths[i]) << i;
        }
    }
    // The name is what follows the id, inner blanks included, so "My Null" stays one name.
    std::vector<LwsItem> named = items("LWSC\n4\nAddNullObject 10000000 My Null\n");
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].name, "My Null");
}

// ---- building ----

TEST_F(LwsFiles, EveryObjectItemKeepsItsIndexWhenItsFileIsMissing)
{
    // Two kinds of failure are covered. broken.lwo is found beside the scene but does not parse as
    // an object, while missing.lwo is in neither place.
    dir.write("s/broken.lwo", "not an object");
    // The values 1, 2 and 3 label the three items, so a motion that landed on the wrong entity
    // after a failed load would show up in the loop below.
    Scene* s = load("s/three.lws", "LWSC\n3\nAddNullObject First\n" + channel(0, 1) +
                                       "LoadObjectLayer 1 objects/missing.lwo\n" + channel(0, 2) +
                                       "LoadObject objects/broken.lwo\n" + channel(0, 3));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->entities.count, 3);
    // Entity i has to carry the value i + 1. If a failed object were left out, the third motion
    // would move to index 1 and hold 3 where 2 is expected.
    for (int i = 0; i < 3; i++) {
        const Entity* e = (const Entity*)s->entities.items[i];
        EXPECT_EQ(e->type, ENT_OBJECT);
        EXPECT_EQ(e->geometry, nullptr);
        ASSERT_NE(motionOf(e), nullptr);
        EXPECT_EQ(keysOf(motionOf(e)->channel[0])[0]->value, (float)(i + 1)) << "entity " << i;
    }
    EXPECT_EQ(s->cameras.count, 0);
    EXPECT_EQ(s->activeCamera, nullptr);
}

TEST_F(LwsFiles, CamerasAreAppendedAndTheLastIsActive)
{
    // Made before load so that the version line is still captured when it is checked at the end.
    LogCapture log;
    Scene* s = load("cams.lws", "LWSC\n3\nAddCamera\nCameraName First\nAddCamera\n" + channel(2, 7));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->cameras.count, 2);
    EXPECT_EQ(s->activeCamera, s->cameras.items[1]);
    for (int i = 0; i < 2; i++) {
        const Camera* c = (const Camera*)s->cameras.items[i];
        EXPECT_EQ(c->type, ENT_CAMERA);
        EXPECT_EQ(c->fov, 90.0f);
        // The aspect is compared with the render size globals as they are now, not with a fixed
        // ratio, so the test holds for any render size.
        EXPECT_FLOAT_EQ(c->aspect, (float)g_renderWidth / (float)g_renderHeight);
        // Both cameras carry the name "Camera", although the first has a CameraName line: the name
        // read from the file stays in the item and does not reach the built camera.
        EXPECT_STREQ(c->name, "Camera");
        // The first camera has no envelope and so no motion; the second got channel 2.
        EXPECT_EQ(c->motion != nullptr, i == 1);
    }
    EXPECT_EQ(s->entities.count, 0);
    // The function name and number in brackets belong to the expected text, padding included.
    // Changing either in the loader's message fails this check.
    EXPECT_TRUE(log.contains("[scnLoadLWS :  181]\"LWS file format version is 3 \""));
}

TEST_F(LwsFiles, LightItemsAreReadButDroppedWithoutTheRequest)
{
    Scene* s = load("lights.lws", "LWSC\n3\nAddLight\nLightColor 0.5 0.25 1\nLightType 1\nAddCamera\n");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->lights.count, 0);
    EXPECT_EQ(s->cameras.count, 1);
    // The same keywords are read here without building a scene, which shows that dropping lights
    // is the choice of the scene loader and not of the reader. The numbers are exact in binary, so
    // plain equality is enough.
    std::vector<LwsItem> it = items("LWSC\n3\nAddLight\nLightColor 0.5 0.25 1\nLightType 2\nLightConeAngle 30\n"
                                    "LightEdgeAngle 12.5\nLightIntensity 0.75\nLightFalloffType 2\nLightName Key\n");
    ASSERT_EQ(it.size(), 1u);
    EXPECT_EQ(it[0].kind, LWS_LIGHT);
    EXPECT_EQ(it[0].lightColor[0], 0.5f);
    EXPECT_EQ(it[0].lightColor[1], 0.25f);
    EXPECT_EQ(it[0].lightColor[2], 1.0f);
    EXPECT_EQ(it[0].lightType, 2u);
    EXPECT_EQ(it[0].lightConeAngle, 30.0f);
    EXPECT_EQ(it[0].lightEdgeAngle, 12.5f);
    EXPECT_EQ(it[0].lightIntensity, 0.75f);
    EXPECT_EQ(it[0].lightFalloffType, 2u);
    EXPECT_EQ(it[0].name, "Key");
}

// Fixture for tests that build lights, meshes or textures and therefore need GL. It keeps the
// scratch folder and the clean-up of its base.
class LwsLights : public LwsFiles {
protected:
    void SetUp() override
    {
        // Stands first, ahead of any file set-up. The base SetUp is then called by hand, because
        // this override replaces it and the data layer would otherwise have no base path.
        GL_FIXTURE_REQUIRE();
        LwsFiles::SetUp();
    }
};

TEST_F(LwsLights, LightTypesColoursAndFieldOfViewWithTheRequest)
{
    // The second light has a cone angle but no edge angle, and the third gives its edge angle
    // before its cone angle. Together they show which of the two sets the field of view, whatever
    // their order.
    Scene* s = load("lights.lws",
                    "LWSC\n3\n"
                    "AddLight\nLightColor 0.5 0.25 1\nLightType 0\n" +
                        channel(0, 4) +
                        "AddLight\nLightType 2\nLightConeAngle 60\n"  // no edge angle: field of view 0
                        "AddLight\nLightType 2\nLightEdgeAngle 35\nLightConeAngle 60\n"
                        "AddLight\nLightType 1\nLightColor 0 1 0\n"
                        "AddLight\nLightType 7\n",
                    true);
    ASSERT_NE(s, nullptr);
    // Directional, two spots, a point light with its six faces, and a directional one for the unknown type.
    ASSERT_EQ(s->lights.count, 1 + 2 + 7 + 1);
    // A point light is followed in the list by its six faces. Index 3 is the light, 4 to 9 are the
    // faces, and the light of unknown type comes after them at 10.
    Light** l = (Light**)s->lights.items;
    EXPECT_EQ(l[0]->lightType, LIGHT_DIRECTIONAL);
    EXPECT_EQ(l[0]->fov, 0.0f);
    EXPECT_EQ(l[0]->orthoWidth, 10.0f);
    EXPECT_EQ(l[0]->castsShadows, 1);
    // The file gives three colour components; the fourth is filled in as 1.
    const float colour[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    for (int c = 0; c < 4; c++) EXPECT_EQ(l[0]->diffuse[c], colour[c]) << c;
    ASSERT_NE(motionOf(l[0]), nullptr);
    EXPECT_EQ(l[1]->lightType, LIGHT_SPOT);
    // The cone angle of 60 does not reach fov. It stays 0 here and becomes 35 for the next light,
    // whose edge angle is 35.
    EXPECT_EQ(l[1]->fov, 0.0f);
    EXPECT_EQ(l[1]->castsShadows, 1);
    EXPECT_EQ(l[1]->motion, nullptr);
    EXPECT_EQ(l[2]->lightType, LIGHT_SPOT);
    EXPECT_EQ(l[2]->fov, 35.0f);
    EXPECT_EQ(l[3]->lightType, LIGHT_POINT);
    EXPECT_EQ(l[3]->far, 100.0f);
    EXPECT_EQ(l[3]->faces[0], l[4]);
    EXPECT_EQ(l[3]->faces[5], l[9]);
    EXPECT_EQ(l[3]->diffuse[0], 0.0f);
    EXPECT_EQ(l[3]->diffuse[1], 1.0f);
    EXPECT_EQ(l[10]->lightType, LIGHT_DIRECTIONAL);
    // Without a LightColor line the colour keeps its default of 1 in all four components.
    for (int c = 0; c < 4; c++) EXPECT_EQ(l[10]->diffuse[c], 1.0f);
}

// An object of n unit quads, one behind the other.
static std::string quadsLwo(int n)
{
    // Gives test meshes that differ in their number of quads. Each quad becomes two triangles once
    // loaded, so a triangle count tells which file was opened: 2 for one quad, 4 for two.
    LwoObject object;
    object.surfaces = {{"Wall", {0.25f, 0.5f, 1.0f}, 1.0f}};
    object.layers.resize(1);
    LwoLayer& layer = object.layers[0];
    for (int q = 0; q < n; q++) {
        float z = (float)q;
        // Four corners of three coordinates each, at depth q, so the quads do not coincide.
        layer.points.insert(layer.points.end(), {0, 0, z, 0, 1, z, 1, 1, z, 1, 0, z});
        // Indices count through the whole layer. Quad 1 starts at point 4 and uses points 4, 5, 6
        // and 7.
        uint32_t first = (uint32_t)q * 4;
        layer.polygons.push_back({first, first + 1, first + 2, first + 3});
        // Runs parallel to polygons: one surface index for each quad, here 0 for "Wall".
        layer.polygonSurface.push_back(0);
    }
    return lwoWrite(object);
}

TEST_F(LwsLights, ObjectsLoadFromTheSceneFolderOrAsWrittenAndMissingOnesStayEmpty)
{
    // An empty result would be written as an empty file, which the loader counts as missing, and
    // the checks below would then fail for a misleading reason.
    ASSERT_FALSE(quadsLwo(1).empty());
    dir.write("scenes/box.lwo", quadsLwo(1));
    dir.write("objects/ball.lwo", quadsLwo(2));
    dir.write("objects/box.lwo", quadsLwo(2));
    // The three objects take three ways: one is found beside the scene, one is nowhere, and
    // ball.lwo is not in scenes/ and so is opened under its written path.
    Scene* s = load("scenes/room.lws", "LWSC\n3\nLoadObjectLayer 1 objects/box.lwo\n" + channel(1, 2) +
                                           "LoadObject objects/missing.lwo\nLoadObject objects/ball.lwo\n");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->entities.count, 3);
    Entity** e = (Entity**)s->entities.items;
    // scenes/box.lwo (one quad) wins over objects/box.lwo (two) as written.
    ASSERT_NE(e[0]->geometry, nullptr);
    EXPECT_EQ(geomTriangleCount(e[0]->geometry), 2u);
    // The entity is named after the file without its folder.
    EXPECT_STREQ(e[0]->name, "box.lwo");
    ASSERT_NE(motionOf(e[0]), nullptr);
    EXPECT_EQ(e[1]->geometry, nullptr);
    ASSERT_NE(e[2]->geometry, nullptr);
    EXPECT_EQ(geomTriangleCount(e[2]->geometry), 4u);
    EXPECT_EQ(e[2]->motion, nullptr);
}

// ---- envelopes ----

TEST_F(LwsFiles, KeysOfEverySpanType)
{
    // Span 0 reads tension, continuity and bias, then two more parameters into param. Spans 1 and
    // 2 skip three numbers and keep the fourth and fifth; span 5 keeps the first four. The stray
    // 7s and 9s in the rows are values that must not turn up in the key. For "0.1 0.2 0.3 0.4 0.6
    // 0.9" the param array is 0.4, 0.6, 0, 0.
    struct Case {
        const char* key;
        int shape;
        float tension, continuity, bias;
        float param[4];
        bool unknownLogged;
    } cases[] = {
        {"Key 1 0.5 3 0 0 0 0 0 0", MOT_LINEAR, 0, 0, 0, {0, 0, 0, 0}, false},
        {"Key 1 0.5 0 0.5 -0.5 0.25 0 0 0", MOT_TCB, 0.5f, -0.5f, 0.25f, {0, 0, 0, 0}, false},
        {"Key 1 0.5 0 0.1 0.2 0.3 0.4 0.6 0.9", MOT_TCB, 0.1f, 0.2f, 0.3f, {0.4f, 0.6f, 0, 0}, false},
        {"Key 1 0.5 1 9 9 9 0.25 -2 7", MOT_HERMITE, 0, 0, 0, {0.25f, -2, 0, 0}, false},
        {"Key 1 0.5 2 9 9 9 1.5 2.5 7", MOT_HERMITE, 0, 0, 0, {1.5f, 2.5f, 0, 0}, false},
        {"Key 1 0.5 4 7 7 7 7 7 7", MOT_STEPPED, 0, 0, 0, {0, 0, 0, 0}, false},
        {"Key 1 0.5 5 -0.1 0.2 0.3 -0.4 9 9", MOT_BEZIER2, 0, 0, 0, {-0.1f, 0.2f, 0.3f, -0.4f}, false},
        {"Key 1 0.5 5 1 2 3 4", MOT_BEZIER2, 0, 0, 0, {1, 2, 3, 4}, false},  // four parameters are enough
        {"Key 1 0.5 6 7 7 7 7 7 7", MOT_LINEAR, 0, 0, 0, {0, 0, 0, 0}, true},
        {"Key 1 0.5 3", MOT_LINEAR, 0, 0, 0, {0, 0, 0, 0}, false},  // linear keys read no parameters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // One capture per case, so a warning logged for an earlier row cannot satisfy a later one.
        LogCapture log;
        // Channel 1 is used because it keeps its number on the way into the motion, unlike
        // channels 3 and 4.
        Scene* s =
            load("span.lws", std::string("LWSC\n3\nAddNullObject N\nChannel 1\n{ Envelope\n  1\n  ") + c.key + "\n}\n");
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->entities.count, 1);
        const MotionV7* m = motionOf((Entity*)s->entities.items[0]);
        ASSERT_NE(m, nullptr);
        std::vector<const MotionKey*> keys = keysOf(m->channel[1]);
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(m->channel[1]->keyCount, 1);
        EXPECT_EQ(keys[0]->value, 1.0f);
        EXPECT_EQ(keys[0]->time, 0.5f);
        EXPECT_EQ(keys[0]->shape, c.shape);
        EXPECT_EQ(keys[0]->tension, c.tension);
        EXPECT_EQ(keys[0]->continuity, c.continuity);
        EXPECT_EQ(keys[0]->bias, c.bias);
        for (int i = 0; i < 4; i++) EXPECT_EQ(keys[0]->param[i], c.param[i]) << i;
        // Comparing the two booleans checks both directions: the unknown span has to be logged,
        // and a known one must not be.
        EXPECT_EQ(log.contains("[ReadEnvelope :  412]\"LWS: Unknown span type\\n\""), c.unknownLogged);
    }
}

// Channel 0 has three linear keys with the values 0, 10 and 5 at the times 0, 1 and 2. The
// behaviours vary around them while the keys stay the same.
TEST_F(LwsFiles, BehavioursAndKeyOrder)
{
    for (int pre = 0; pre <= 5; pre++) {
        // The sum of 5 takes each side through the values 0 to 5. As 5 is odd, the two are never
        // equal, so swapped behaviours would be noticed; pre 2, for instance, goes with post 3.
        int post = 5 - pre;
        SCOPED_TRACE(pre);
        char text[256];
        snprintf(text, sizeof(text),
                 "LWSC\n3\nAddCamera\nChannel 0\n{ Envelope\n  3\n  Key 0 0 3\n  Key 10 1 3\n  Key 5 2 3\n"
                 "  Behaviors %d %d\n}\n",
                 pre, post);
        Scene* s = load("b.lws", text);
        ASSERT_NE(s, nullptr);
        const MotionV7* m = motionOf((Entity*)s->cameras.items[0]);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->channel[0]->preBehaviour, pre);
        EXPECT_EQ(m->channel[0]->postBehaviour, post);
        std::vector<const MotionKey*> keys = keysOf(m->channel[0]);
        ASSERT_EQ(keys.size(), 3u);
        EXPECT_EQ(m->channel[0]->keyCount, 3);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(keys[k]->time, (float)k);
            // Checks the backward links too: the first key has no predecessor and each later one
            // points to the key before it.
            EXPECT_EQ(keys[k]->prev, k ? keys[k - 1] : nullptr);
        }
        EXPECT_EQ(keys[2]->value, 5.0f);
        // The other eight channels are there, empty and constant.
        for (int c = 1; c < 9; c++) {
            ASSERT_NE(m->channel[c], nullptr);
            EXPECT_EQ(m->channel[c]->keyCount, 0);
            EXPECT_EQ(m->channel[c]->preBehaviour, MOT_CONSTANT);
            EXPECT_EQ(m->channel[c]->postBehaviour, MOT_CONSTANT);
        }
    }
    // "Behaviors 2 4": repeat before, offset repeat after the keys (0 -> 0, 1 -> 10).
    Scene* s = load("r.lws", "LWSC\n3\nAddNullObject N\nChannel 0\n{ Envelope\n 2\n Key 0 0 3\n Key 10 1 3\n"
                             " Behaviors 2 4\n}\n");
    ASSERT_NE(s, nullptr);
    const MotionV7* m = motionOf((Entity*)s->entities.items[0]);
    // Both times lie a quarter into a period of length 1. Before the keys, -0.75 repeats as 0.25
    // and gives 2.5. After them, 1.25 is again 0.25 into the period, but the offset repeat adds
    // the rise of 10, which gives 12.5.
    EXPECT_NEAR(motEvalEnvelope(m->channel[0], -0.75f), 2.5f, 1e-4f);
    EXPECT_NEAR(motEvalEnvelope(m->channel[0], 1.25f), 12.5f, 1e-4f);
}

TEST_F(LwsFiles, HeadingAndPitchChannelsAreExchanged)
{
    std::string text = "LWSC\n3\nAddNullObject N\n";
    // Each file channel holds 10 plus its own number, so a value read back tells which file
    // channel it came from.
    for (int c = 0; c < 9; c++) text += channel(c, (float)(10 + c));
    text += "AddNullObject Bare\n";
    Scene* s = load("swap.lws", text);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->entities.count, 2);
    const MotionV7* m = motionOf((Entity*)s->entities.items[0]);
    ASSERT_NE(m, nullptr);
    // Indexed by motion channel and giving the file channel that feeds it. Motion channel 3 has to
    // hold the value of file channel 4, which is 14, and channel 4 the value 13.
    const int fileChannel[9] = {0, 1, 2, 4, 3, 5, 6, 7, 8};
    for (int c = 0; c < 9; c++) EXPECT_EQ(keysOf(m->channel[c])[0]->value, (float)(10 + fileChannel[c])) << c;
    // An item without envelopes gets no motion.
    EXPECT_EQ(((Entity*)s->entities.items[1])->motion, nullptr);
    // A later envelope of the same channel replaces the earlier one.
    Scene* twice = load("twice.lws", "LWSC\n3\nAddNullObject N\n" + channel(4, 1) + channel(4, 2));
    ASSERT_NE(twice, nullptr);
    const MotionV7* t = motionOf((Entity*)twice->entities.items[0]);
    // A size of 1 shows that the second envelope took the place of the first and was not appended
    // to it. File channel 4 lands in motion channel 3, and motion channel 4 stays empty because
    // the file has no channel 3.
    ASSERT_EQ(keysOf(t->channel[3]).size(), 1u);
    EXPECT_EQ(keysOf(t->channel[3])[0]->value, 2.0f);
    EXPECT_EQ(t->channel[4]->keyCount, 0);
}

// A motion file has no item lines, so the reader supplies one object item to hold its channels. In
// a scene file the same Channel line needs an item before it and is otherwise logged.
TEST_F(LwsFiles, MotionFileGivesOneEmptyObjectWithTheMotion)
{
    Scene* s = load("m.mot", "LWMO\n3\n\nNumChannels 2\nChannel 0\n{ Envelope\n  2\n  Key 1 0 0 0 0 0 0 0 0\n"
                             "  Key 3 2 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\nChannel 6\n{ Envelope\n  1\n"
                             "  Key 2 0 3 0 0 0 0 0 0\n  Behaviors 1 1\n}\n");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->entities.count, 1);
    const Entity* e = (const Entity*)s->entities.items[0];
    EXPECT_EQ(e->geometry, nullptr);
    const MotionV7* m = motionOf(e);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->channel[0]->keyCount, 2);
    EXPECT_EQ(m->channel[6]->keyCount, 1);
    std::vector<LwsItem> it = items("LWMO\n3\nChannel 0\nChannel 1\n");
    ASSERT_EQ(it.size(), 1u);
    EXPECT_EQ(it[0].name, "0");
    EXPECT_EQ(it[0].path, "");
    // A Channel line is enough to begin an envelope: both are there although neither is followed
    // by a block of keys.
    EXPECT_EQ(it[0].envelopes.size(), 2u);
    // In a scene a "Channel" needs an item.
    LogCapture log;
    EXPECT_TRUE(items("LWSC\n3\nChannel 0\n").empty());
    EXPECT_TRUE(log.contains("LWS: Unexpected keyword: 'Channel'"));
}

TEST_F(LwsFiles, OldMotionBlocksBeforeVersion3)
{
    // Two channels: three keys, then one key; the block's lines are not read as keywords.
    std::string block = "ObjectMotion (unnamed)\n  2\n  3\n  1.5 0 0\n  2.5\n  AddCamera\n  1\n  -4\n";
    // The block gives its channel count, then for each channel a key count and one line per key,
    // of which the first number is the value. Here that is 2 channels, with 3 keys in the first
    // and 1 in the second.
    std::vector<LwsItem> it = items("LWSC\n2\nLoadObject objects/a.lwo\n" + block + "AddNullObject B\n");
    // Two items, the object and the null. A camera among them would mean that the AddCamera line
    // inside the block had been read as a keyword.
    ASSERT_EQ(it.size(), 2u);
    ASSERT_EQ(it[0].envelopes.size(), 2u);
    const LwsEnvelope& e0 = it[0].envelopes[0];
    EXPECT_EQ(e0.index, 0u);
    EXPECT_EQ(e0.preBehaviour, 1u);
    // "AddCamera" is no number: that key is dropped, the line still belongs to the block.
    ASSERT_EQ(e0.keys.size(), 2u);
    EXPECT_EQ(e0.keys[0].value, 1.5f);
    EXPECT_EQ(e0.keys[1].value, 2.5f);
    // Only the order of the times is checked here, not their distance.
    EXPECT_LT(e0.keys[0].time, e0.keys[1].time);
    EXPECT_EQ(e0.keys[0].shape, MOT_LINEAR);
    ASSERT_EQ(it[0].envelopes[1].keys.size(), 1u);
    EXPECT_EQ(it[0].envelopes[1].index, 1u);
    EXPECT_EQ(it[0].envelopes[1].keys[0].value, -4.0f);
    // From version 3 the header is only a header.
    std::vector<LwsItem> v3 = items("LWSC\n3\nAddNullObject A\nObjectMotion\n  2\nAddCamera\n");
    // The line "2" is passed over and AddCamera makes an item, whereas before version 3 both lines
    // would have belonged to the motion block.
    ASSERT_EQ(v3.size(), 2u);
    EXPECT_TRUE(v3[0].envelopes.empty());
    // A block cut short ends the reading; what was read is kept.
    LogCapture log;
    // The header announces 9 channels and 5 keys, but the text stops after two key lines. The
    // envelope keeps those two keys, and the missing channels add no envelopes.
    std::vector<LwsItem> cut = items("LWSC\n1\nAddCamera\nCameraMotion\n9\n5\n0\n1\n");
    ASSERT_EQ(cut.size(), 1u);
    ASSERT_EQ(cut[0].envelopes.size(), 1u);
    EXPECT_EQ(cut[0].envelopes[0].keys.size(), 2u);
    EXPECT_TRUE(log.contains("[ReadEnvelope_Old :  438]\"LWS: Encountered unexpected end of file while parsing "
                             "object motion\\n\""));
    // Behaviour pairs are a version-2 line only.
    std::vector<LwsItem> v1 = items("LWSC\n1\nAddLight\nLightMotion\n1\n1\n0\nPre/PostBehavior 0 2\n");
    // The pair 0 2 leaves no trace in version 1: both behaviours keep their default of 1.
    ASSERT_EQ(v1[0].envelopes.size(), 1u);
    EXPECT_EQ(v1[0].envelopes[0].preBehaviour, 1u);
    EXPECT_EQ(v1[0].envelopes[0].postBehaviour, 1u);
    // Version 2 behaviours, one pair per envelope.
    std::vector<LwsItem> v2 = items("LWSC\n2\nAddLight\nLightMotion\n2\n1\n0\n1\n0\nPre/PostBehavior 0 2 3\t5\n");
    ASSERT_EQ(v2.size(), 1u);
    ASSERT_EQ(v2[0].envelopes.size(), 2u);
    EXPECT_EQ(v2[0].envelopes[0].preBehaviour, 0u);
    EXPECT_EQ(v2[0].envelopes[0].postBehaviour, 2u);
    EXPECT_EQ(v2[0].envelopes[1].preBehaviour, 3u);
    EXPECT_EQ(v2[0].envelopes[1].postBehaviour, 5u);
}

// ---- the tree of lines ----

TEST_F(LwsFiles, PluginRegionsAreSkippedAndATopLevelBraceEndsTheFile)
{
    LogCapture log;
    // The plugin region holds one closing brace too many and an AddCamera line. Neither counts,
    // because the region is skipped as text up to a line beginning with EndPlugin, indented or
    // not. "EndPluginX" ends a region too, as the camera after it is read. The brace outside any
    // region then ends the file before AddLight.
    std::vector<LwsItem> it = items("LWSC\n3\nAddNullObject A\n"
                                    "Plugin CustomObjHandler 1 Thing\n  { stuff\n  AddCamera\n  }\n}\n"
                                    "  EndPlugin\n"
                                    "AddNullObject B\n" +
                                    channel(0, 1) +
                                    "Plugin Other\nEndPluginX\nAddCamera\n"
                                    "}\nAddLight\n");
    ASSERT_EQ(it.size(), 3u);
    EXPECT_EQ(it[0].name, "A");
    EXPECT_EQ(it[1].name, "B");
    EXPECT_EQ(it[1].envelopes.size(), 1u);
    EXPECT_EQ(it[2].kind, LWS_CAMERA);
    EXPECT_TRUE(log.contains("LWS: Skipping over plugin-specific data\\n"));
    // A plugin region that never ends takes the rest of the file.
    std::vector<LwsItem> open = items("LWSC\n3\nAddCamera\nPlugin X\nAddLight\n");
    EXPECT_EQ(open.size(), 1u);
}

TEST_F(LwsFiles, LineEndsBlanksAndBlocks)
{
    // CR, CR LF and FF line ends, indentation, blank lines, text after a closing brace, a NUL ending the text.
    std::string text = "LWSC\r\n3\r\r\n\t  AddNullObject  Two words \fAddCamera\nChannel 2\n{   Envelope\n"
                       "  1\n  Key 4 0 3\n} trailing words\nAddLight";
    // Added as a single character, because a NUL inside the literal would end the string while it
    // was being built.
    text += '\0';
    text += "\nAddLight\n";
    std::vector<LwsItem> it;
    ASSERT_TRUE(lwsReadItems(text.c_str(), "a.lws", &it));
    // Null object, camera and the first light. The second light stands behind the NUL, where
    // reading a C string stops.
    ASSERT_EQ(it.size(), 3u);
    // Leading blanks are dropped from a name but trailing ones are kept, so the blank before the
    // form feed remains.
    EXPECT_EQ(it[0].name, "Two words ");
    ASSERT_EQ(it[1].envelopes.size(), 1u);
    ASSERT_EQ(it[1].envelopes[0].keys.size(), 1u);
    EXPECT_EQ(it[1].envelopes[0].keys[0].value, 4.0f);
    EXPECT_EQ(it[2].kind, LWS_LIGHT);
    // Keywords are whole and case-sensitive.
    EXPECT_TRUE(items("LWSC\n3\naddcamera\nAddCameras\n").empty());
}

// ---- errors ----

TEST_F(LwsFiles, FilesThatAreNoScenes)
{
    // Written here because the loop below skips empty texts. The case thus has a file of no bytes,
    // while missing.lws has none, and the two give different messages.
    dir.write("empty.lws", "");
    struct Case {
        const char* name;
        const char* text;  // null: no file
        const char* logged;
    } cases[] = {
        {"missing.lws", nullptr, "[scnLoadLWS :  160]\"Failed to open LWS file : missing.lws \""},
        {"empty.lws", "", "LWS: Not a LightWave scene, magic tag LWSC not found\\n"},
        {"blank.lws", "\n\n  \n", "LWS: Not a LightWave scene, magic tag LWSC not found\\n"},
        {"magic.lws", "LWSCX\n3\n", "LWS: Not a LightWave scene, magic tag LWSC not found\\n"},
        {"lower.lws", "lwsc\n3\n", "LWS: Not a LightWave scene, magic tag LWSC not found\\n"},
        {"binary.lws", "\x89PNG\r\n\x1a\n", "LWS: Not a LightWave scene, magic tag LWSC not found\\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.text && *c.text) dir.write(c.name, c.text);
        LogCapture log;
        // Called directly and not through load, which would write the text to a file first and so
        // create the one that has to be missing.
        EXPECT_EQ(scnLoadLWS(c.name, false), nullptr);
        EXPECT_TRUE(log.contains(c.logged)) << log.text;
    }
    // Only the magic line: version 0, no items.
    Scene* s = load("only.lws", "LWSC");
    ASSERT_NE(s, nullptr);
    // Counts are not negative, so a sum of zero means that each of the three lists is empty.
    EXPECT_EQ(s->entities.count + s->cameras.count + s->lights.count, 0);
}

TEST_F(LwsFiles, KeywordsWithoutTheirItemAreLoggedAndIgnored)
{
    // logged is the keyword as the message quotes it. Two spellings of a keyword share one
    // message: PivotPoint is reported as 'PivotPosition', and LgtIntensity as 'LightIntensity'.
    struct Case {
        const char* lines;
        const char* logged;
    } cases[] = {
        {"Envelope\n", "'Envelope'"},
        {"AddCamera\n{ Envelope\n 1\n Key 1 0 3\n}\n", "'Envelope'"},  // an item without a channel
        {"ParentItem 10000000\n", "'ParentItem'"},
        {"PivotPosition 1 2 3\n", "'PivotPosition'"},
        {"PivotPoint 1 2 3\n", "'PivotPosition'"},
        {"AddCamera\nLightColor 1 1 1\n", "'LightColor'"},
        {"AddCamera\nLgtIntensity 1\n", "'LightIntensity'"},
        {"AddCamera\nLightIntensity 1\n", "'LightIntensity'"},
        {"AddCamera\nLightType 1\n", "'LightType'"},
        {"AddCamera\nLightFalloffType 1\n", "'LightFalloffType'"},
        {"AddCamera\nLightConeAngle 1\n", "'LightConeAngle'"},
        {"AddCamera\nLightEdgeAngle 1\n", "'LightEdgeAngle'"},
        {"AddCamera\nLightName X\n", "'LightName'"},
        {"AddLight\nCameraName X\n", "'CameraName'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        LogCapture log;
        std::vector<LwsItem> it = items(std::string("LWSC\n3\n") + c.lines);
        EXPECT_TRUE(log.contains(std::string("[scnLoadLWS :  212]\"LWS: Unexpected keyword: ") + c.logged + "\""))
            << log.text;
        // Rows that add a camera or light yield an item, which has to keep its defaults. A
        // rejected line that still stored its value would show here, such as LightType 1 on a
        // camera.
        for (const LwsItem& item : it) {
            EXPECT_TRUE(item.name.empty());
            EXPECT_EQ(item.lightColor[0], 1.0f);
            EXPECT_EQ(item.lightType, 0u);
            EXPECT_FALSE(item.pivotSet);
            EXPECT_TRUE(item.envelopes.empty());
        }
    }
    // Version-2 and older keywords are ignored silently from version 3.
    LogCapture log;
    items("LWSC\n3\nObjectMotion\nParentObject 2\nPre/PostBehavior 1 1\n");
    // The capture covers the version 3 read just above, so older keywords there must produce no
    // message, in contrast to the table.
    EXPECT_FALSE(log.contains("Unexpected"));
    std::vector<LwsItem> v2 = items("LWSC\n2\nAddCamera\nParentObject 2\nAddLight\nParentItem 1000000f\n");
    // ParentObject carries a plain object number, which is turned into the id form used by
    // ParentItem: 2 becomes 0x10000002. ParentItem is read as hexadecimal and kept whole, its top
    // digit included.
    EXPECT_EQ(v2[0].parent, 2u | (1u << 28));
    EXPECT_EQ(v2[1].parent, 0x1000000Fu);
}

TEST_F(LwsFiles, MalformedNumbersCostTheirLine)
{
    // A comma is accepted as the decimal point, and text after a complete number is ignored, as in
    // ".75x". An exponent without digits spoils the whole number, so "1e" is refused and not read
    // as 1. Too large a value becomes infinity.
    struct Case {
        const char* line;
        float expected;  // the light's intensity after the line (1 when the line is ignored)
    } reals[] = {
        {"LightIntensity 0.5", 0.5f},       {"LightIntensity -2", -2.0f},
        {"LightIntensity +3", 3.0f},        {"LightIntensity ,5", 0.5f},
        {"LightIntensity 1,25", 1.25f},     {"LightIntensity 1e2", 100.0f},
        {"LightIntensity 2.5E-1", 0.25f},   {"LightIntensity .75x", 0.75f},
        {"LightIntensity 1e999", INFINITY}, {"LightIntensity -Infinity", -INFINITY},
        {"LightIntensity inf", INFINITY},   {"LightIntensity x", 1.0f},
        {"LightIntensity -", 1.0f},         {"LightIntensity 1e", 1.0f},
        {"LightIntensity .e1", 1.0f},       {"LightIntensity", 1.0f},
        {"LightIntensity e5", 1.0f},
    };
    for (const Case& c : reals) {
        SCOPED_TRACE(c.line);
        LogCapture log;
        std::vector<LwsItem> it = items(std::string("LWSC\n3\nAddLight\n") + c.line + "\n");
        ASSERT_EQ(it.size(), 1u);
        EXPECT_EQ(it[0].lightIntensity, c.expected);
        // The expected value 1 doubles as the mark of an ignored line. A row with a valid number
        // equal to 1 would therefore fail here; use another value for new rows.
        EXPECT_EQ(log.contains("LWS: Not a number in"), c.expected == 1.0f);
    }
    // Kept out of the table because NaN is not equal to itself and the comparison there would
    // fail.
    std::vector<LwsItem> nan = items("LWSC\n3\nAddLight\nLgtIntensity NaN\n");
    EXPECT_TRUE(isnan(nan[0].lightIntensity));
    LogCapture log;
    // A line takes effect as a whole or not at all: "LightColor 0.5 x" must not change red, and
    // two numbers are too few for a colour or a pivot. In the envelope, key 2 has a bad time and
    // key 3 gives span 0 too few parameters, so keys 1 and 4 remain.
    std::vector<LwsItem> it = items("LWSC\n3\nAddLight\nLightColor 0.5 x\nLightColor 0.5 0.5\nPivotPoint 1 2\n"
                                    "AddNullObject N\nChannel 0\n{ Envelope\n  3\n  Key 1 0 3\n  Key 2 x 3\n"
                                    "  Key 3 2 0 0.5 0.5\n  Key 4 3 0 0 0 0 0 0\n}\n");
    EXPECT_TRUE(log.contains("[scnLoadLWS :  330]\"LWS: Not a number in 'LightColor 0.5 x', line ignored\""));
    EXPECT_TRUE(log.contains("[ReadEnvelope :  405]\"LWS: Not a number in 'Key 2 x 3', line ignored\""));
    ASSERT_EQ(it.size(), 2u);
    // All three components are still 1, so neither of the two incomplete colour lines left a
    // partial result.
    for (int c = 0; c < 3; c++) EXPECT_EQ(it[0].lightColor[c], 1.0f);
    EXPECT_FALSE(it[0].pivotSet);
    ASSERT_EQ(it[1].envelopes[0].keys.size(), 2u);
    EXPECT_EQ(it[1].envelopes[0].keys[1].value, 4.0f);
}

TEST_F(LwsFiles, ChannelsPastTheNinthAreDropped)
{
    LogCapture log;
    // Channel 8 is the last valid one and 9 the first to be dropped. The twenty-digit number does
    // not fit 32 bits and is held at 4294967295, so it cannot wrap round to a valid channel.
    Scene* s = load("c.lws", "LWSC\n3\nAddNullObject N\n" + channel(100, 5) + channel(9, 6) + channel(8, 7) +
                                 "Channel 99999999999999999999\n{ Envelope\n 1\n Key 1 0 3\n}\n");
    ASSERT_NE(s, nullptr);
    const MotionV7* m = motionOf((Entity*)s->entities.items[0]);
    ASSERT_NE(m, nullptr);
    // The channels are present but have no keys, which shows that no dropped envelope ended up in
    // one of them.
    for (int c = 0; c < 8; c++) EXPECT_EQ(m->channel[c]->keyCount, 0) << c;
    EXPECT_EQ(keysOf(m->channel[8])[0]->value, 7.0f);
    EXPECT_TRUE(log.contains("[scnCreateMotionV7 :  520]\"LWS: Channel 100 is not one of the nine channels 0-8, "
                             "dropped\""));
    EXPECT_TRUE(log.contains("LWS: Channel 9 is not"));
    EXPECT_TRUE(log.contains("LWS: Channel 4294967295 is not"));
}

TEST_F(LwsFiles, EmptyEnvelopeBlockGivesAChannelWithoutKeys)
{
    LogCapture log;
    // Three forms of an envelope: a block with nothing in it, the keyword without a brace, and a
    // block that lacks its count. In the last one "Key 9 9 3" is used up as the count line, and
    // the key after it is read from file channel 4 into motion channel 3.
    Scene* s = load("e.lws", "LWSC\n3\nAddNullObject N\nChannel 2\n{ Envelope\n}\nChannel 3\nEnvelope\n"
                             "Channel 4\n{ Envelope\n  Key 9 9 3\n  Key 1 0 3\n}\n");
    ASSERT_NE(s, nullptr);
    const MotionV7* m = motionOf((Entity*)s->entities.items[0]);
    ASSERT_NE(m, nullptr);
    // The first line of a block is its key count, whatever it holds.
    ASSERT_EQ(keysOf(m->channel[3]).size(), 1u);
    EXPECT_EQ(keysOf(m->channel[3])[0]->value, 1.0f);
    EXPECT_EQ(m->channel[2]->keyCount, 0);
    // An envelope without keys evaluates to 0 instead of failing, so callers need not test the key
    // count first.
    EXPECT_EQ(motEvalEnvelope(m->channel[2], 1.0f), 0.0f);
    EXPECT_TRUE(log.contains("[ReadEnvelope :  396]\"LWS: Envelope descriptions must not be empty\""));
}

TEST_F(LwsFiles, DamagedFilesGivePartialScenes)
{
    std::string good = "LWSC\n3\nAddNullObject N\n" + channel(0, 1) + "AddCamera\n" + channel(1, 2) + "AddLight\n";
    // Every cut of a good file reads without harm; counts never exceed the whole file's. A cut inside a block
    // is told by the file's name.
    for (size_t cut = 0; cut <= good.size(); cut++) {
        std::vector<LwsItem> it;
        LogCapture log;
        std::string text = good.substr(0, cut);
        // Prefixes too short to hold the magic tag are refused, and there is nothing more to check
        // for them.
        if (!lwsReadItems(text.c_str(), "a.lws", &it)) continue;
        EXPECT_LE(it.size(), 3u) << cut;
        // The text has no nested blocks, so counting braces is enough to tell whether a cut fell
        // inside one. The message has to appear exactly in those cases.
        bool open = std::count(text.begin(), text.end(), '{') > std::count(text.begin(), text.end(), '}');
        EXPECT_EQ(log.contains("LWS: a.lws ends inside a block: the file is cut short"), open) << text;
    }
    struct Case {
        std::string text;
        size_t items;
    } cases[] = {
        // Huge counts that the lines do not back.
        {"LWSC\n3\nAddCamera\nChannel 0\n{ Envelope\n  4000000000\n  Key 1 0 3\n}\n", 1},
        {"LWSC\n2\nAddCamera\nCameraMotion\n4000000000\n4000000000\n1\n", 1},
        // Envelope lines outside a block, and a line of braces opening one block.
        {"LWSC\n3\nAddCamera\nKey 1 2 3\nBehaviors 4 4\n{ { { {\n}\nAddLight\n", 2},
        {"LWSC\n3\n" + std::string(5000, '{') + "\nAddLight\n", 0},
        {"LWSC\n3\nAddLight\n" + std::string(100000, 'x') + "\nAddCamera\n", 2},
    };
    // A block is opened once per line, however many braces the line has. "{ { { {" is closed by
    // one brace and the light after it counts, whereas the line of 5000 braces is never closed and
    // the light inside it does not.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        LogCapture quiet;
        std::vector<LwsItem> it;
        // Damage after the magic tag still counts as a successful read; what is lost shows in the
        // number of items.
        ASSERT_TRUE(lwsReadItems(c.text.c_str(), "a.lws", &it));
        EXPECT_EQ(it.size(), c.items);
    }
    // Nesting deeper than any scene ends the reading with a log line.
    std::string deep = "LWSC\n3\nAddCamera\n";
    // 300 levels go past the limit of 256, so reading stops inside the blocks and the light at the
    // end is not reached. The camera, read before them, is kept.
    for (int i = 0; i < 300; i++) deep += "{ Block\n";
    LogCapture log;
    std::vector<LwsItem> it;
    ASSERT_TRUE(lwsReadItems((deep + "AddLight\n").c_str(), "a.lws", &it));
    EXPECT_EQ(it.size(), 1u);
    EXPECT_TRUE(log.contains("LWS: Blocks nested deeper than 256 levels, reading ends"));
}

// ---- scene text as the authoring program writes it ----

// Version 5: hexadecimal ids, render and preview settings, ShowObject and Group lines, ObjectMotion headers,
// plugin blocks, cameras and lights with all their settings, objects without a folder and missing objects.
static const char kAuthoredScene[] = R"(LWSC
5

FirstFrame 1
LastFrame 120
FrameStep 1
PreviewFirstFrame 0
PreviewLastFrame 120
PreviewFrameStep 1
CurrentFrame 0
FramesPerSecond 30

LoadObjectLayer 1 10000000 Objects/Room/room_walls.lwo
ChangeObject 0
ShowObject 6 7
Group 1
ObjectMotion
NumChannels 9
Channel 0
{ Envelope
  2
  Key 0 0 0 0 0 0 0 0 0
  Key 1.5 4 0 0 0 0 0 0 0
  Behaviors 1 1
}
Channel 1
{ Envelope
  1
  Key 0 0 0 0 0 0 0 0 0
  Behaviors 1 1
}
Channel 2
{ Envelope
  1
  Key 0 0 0 0 0 0 0 0 0
  Behaviors 1 1
}
Channel 3
{ Envelope
  3
  Key 0 0 1 0 0 0 0.5 0.5 0
  Key 3.1415927 2 1 0 0 0 0.5 0.5 0
  Key 6.2831853 4 1 0 0 0 0.5 0.5 0
  Behaviors 2 2
}
Channel 4
{ Envelope
  1
  Key 0 0 0 0 0 0 0 0 0
  Behaviors 1 1
}
Channel 5
{ Envelope
  1
  Key 0 0 0 0 0 0 0 0 0
  Behaviors 1 1
}
Channel 6
{ Envelope
  1
  Key 1 0 0 0 0 0 0 0 0
  Behaviors 1 1
}
Channel 7
{ Envelope
  1
  Key 1 0 0 0 0 0 0 0 0
  Behaviors 1 1
}
Channel 8
{ Envelope
  1
  Key 1 0 0 0 0 0 0 0 0
  Behaviors 1 1
}
PivotPosition 0 0.5 0
ShadowOptions 7
Plugin CustomObjHandler 1 SomeDeformer
  { Settings
    Strength 0.5
  }
EndPlugin

LoadObjectLayer 1 10000001 lamp.lwo
ShowObject 6 7
Group 1
ObjectMotion
NumChannels 9
Channel 0
{ Envelope
  1
  Key 2 0 5 -0.3 0 0.3 0 0 0
  Behaviors 1 1
}
ParentItem 10000000
ShadowOptions 7

AddNullObject 10000002 Target
ShowObject 6 2
ObjectMotion
NumChannels 9
Channel 2
{ Envelope
  2
  Key -5 0 3 0 0 0 0 0 0
  Key 5 4 4 0 0 0 0 0 0
  Behaviors 3 5
}

AmbientColor 1 1 1
AmbientIntensity 0.05

AddLight 20000000
LightName Sun
ShowLight 0 5
LightMotion
NumChannels 9
Channel 3
{ Envelope
  1
  Key 0.7853982 0 0 0 0 0 0 0 0
  Behaviors 1 1
}
LightColor 1 0.95 0.9
LightIntensity 1.2
AffectCaustics 1
LightType 0
ShadowType 1
ShadowColor 0 0 0

AddLight 20000001
LightName Lamp
ShowLight 0 5
LightMotion
NumChannels 9
Channel 1
{ Envelope
  1
  Key 2 0 0 0 0 0 0 0 0
  Behaviors 1 1
}
ParentItem 10000001
LightColor 1 0.8 0.6
LightIntensity 0.8
LightType 1
LightFalloffType 2
LightRange 10
ShadowType 1

AddCamera 30000000
CameraName Camera
ShowCamera 1 2
CameraMotion
NumChannels 9
Channel 2
{ Envelope
  2
  Key -10 0 0 0 0 0 0 0 0
  Key -2 4 0 0 0 0 0 0 0
  Behaviors 1 1
}
TargetItem 10000002
ZoomFactor 3.2
ResolutionMultiplier 1.0
FrameSize 1920 1080
PixelAspect 1
MaskPosition 0 0 1920 1080
MotionBlur 0
ApertureHeight 0.015
Antialiasing 1
AdaptiveSampling 1
Plugin CameraHandler 1 Perspective
EndPlugin

Antialiasing 1
RenderMode 2
RayTraceEffects 0
DataOverlayLabel
SaveRGB 0
ViewConfiguration 0
DefineView 0
ViewMode 5
ViewAimpoint 0 0 0
GridNumber 40
GridSize 0.5
)";

TEST_F(LwsFiles, AuthoredVersion5SceneLoadsWithItsItemsAndKeys)
{
    // Lies beside the scene on purpose. The scene names lamp.lwo without a folder, and such a path
    // is kept as written, so this file must not be picked up.
    dir.write("zq/room/lamp.lwo", "not an object either");
    std::vector<LwsItem> it = items(kAuthoredScene, "zq/room/room.lws");
    ASSERT_EQ(it.size(), 6u);
    const int kinds[6] = {LWS_OBJECT, LWS_OBJECT, LWS_OBJECT, LWS_LIGHT, LWS_LIGHT, LWS_CAMERA};
    // The ids without their top digit: 10000000, 10000001 and 10000002 give 0, 1 and 2, and lights
    // and cameras begin again at 0.
    const uint32_t numbers[6] = {0, 1, 2, 0, 1, 0};
    // The first object has all nine channels; the other items each have a single one.
    const size_t envelopes[6] = {9, 1, 1, 1, 1, 1};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(it[i].kind, kinds[i]) << i;
        EXPECT_EQ(it[i].number, numbers[i]) << i;
        EXPECT_EQ(it[i].envelopes.size(), envelopes[i]) << i;
    }
    EXPECT_EQ(it[0].path, "Objects/Room/room_walls.lwo");  // no room_walls.lwo beside the scene
    EXPECT_EQ(it[1].path, "lamp.lwo");                     // no folder: as written
    EXPECT_TRUE(it[0].pivotSet);
    EXPECT_EQ(it[0].pivot[1], 0.5f);
    // Unlike an item's number, the parent keeps the whole id, including the digit for its kind.
    EXPECT_EQ(it[1].parent, 0x10000000u);
    EXPECT_EQ(it[2].name, "Target");
    EXPECT_EQ(it[3].name, "Sun");
    EXPECT_EQ(it[4].lightType, 1u);
    EXPECT_EQ(it[4].lightFalloffType, 2u);
    EXPECT_EQ(it[4].lightIntensity, 0.8f);

    Scene* s = load("zq/room/room.lws", kAuthoredScene);
    ASSERT_NE(s, nullptr);
    // None of the object files can be loaded here, yet the three entities are there and carry
    // their motions.
    ASSERT_EQ(s->entities.count, 3);
    ASSERT_EQ(s->cameras.count, 1);
    EXPECT_EQ(s->lights.count, 0);
    const MotionV7* room = motionOf((Entity*)s->entities.items[0]);
    ASSERT_NE(room, nullptr);
    const int keyCounts[9] = {2, 1, 1, 1, 3, 1, 1, 1, 1};  // file channel 3 (heading) is motion channel 4
    for (int c = 0; c < 9; c++) EXPECT_EQ(room->channel[c]->keyCount, keyCounts[c]) << c;
    EXPECT_EQ(room->channel[4]->preBehaviour, MOT_REPEAT);
    // The third key has span 1, and its param[0] is the fourth parameter on the line, 0.5.
    EXPECT_EQ(keysOf(room->channel[4])[2]->param[0], 0.5f);
    const MotionV7* lamp = motionOf((Entity*)s->entities.items[1]);
    EXPECT_EQ(keysOf(lamp->channel[0])[0]->shape, MOT_BEZIER2);
    EXPECT_EQ(keysOf(lamp->channel[0])[0]->param[0], -0.3f);
    const MotionV7* target = motionOf((Entity*)s->entities.items[2]);
    EXPECT_EQ(target->channel[2]->keyCount, 2);
    // The file line is "Behaviors 3 5": 3 before the keys is oscillate and 5 after them is linear.
    EXPECT_EQ(target->channel[2]->preBehaviour, MOT_OSCILLATE);
    EXPECT_EQ(target->channel[2]->postBehaviour, MOT_LINEAR_BEHAVIOUR);
    EXPECT_EQ(motionOf((Entity*)s->cameras.items[0])->channel[2]->keyCount, 2);
    EXPECT_EQ(s->activeCamera, s->cameras.items[0]);
}

TEST_F(LwsLights, AuthoredVersion5SceneWithLights)
{
    Scene* s = load("room.lws", kAuthoredScene, true);
    ASSERT_NE(s, nullptr);
    // The sun (directional) and the lamp (point light with its six faces).
    ASSERT_EQ(s->lights.count, 1 + 7);
    Light* sun = (Light*)s->lights.items[0];
    EXPECT_EQ(sun->lightType, LIGHT_DIRECTIONAL);
    EXPECT_EQ(sun->diffuse[1], 0.95f);
    ASSERT_NE(motionOf(sun), nullptr);
    // The sun has its key in file channel 3, which the exchange of heading and pitch puts into
    // motion channel 4.
    EXPECT_EQ(motionOf(sun)->channel[4]->keyCount, 1);
    // Index 1 is the point light itself; its faces take up indices 2 to 7.
    Light* lamp = (Light*)s->lights.items[1];
    EXPECT_EQ(lamp->lightType, LIGHT_POINT);
    // The file gives this light an intensity of 0.8, but the blue component is still the 0.6 of
    // its LightColor line: intensity is not multiplied into the colour.
    EXPECT_EQ(lamp->diffuse[2], 0.6f);
}

// ---- the scene writer ----

TEST_F(LwsFiles, WriterOutputLoads)
{
    // dir.write returns the path of the file, which goes to the script. The description covers
    // both kinds of object, a motion given by position and rotation, one given by channels, and
    // items without any motion.
    std::string description = dir.write("desc.json", R"({
      "objects": [{"path": "objects/box.lwo", "motion": {"position": [1, 2, 3], "rotation": [90, 45, 0]}},
                  {"null": true, "name": "Pivot"}],
      "cameras": [{"motion": {"channels": {"2": [[0, -10], [1, 0, 0, 0.5, -0.5, 0.25, 0, 0, 0], [2, 3, 5, 0.1, 0.2, 0.3, 0.4]]},
                               "behaviours": {"2": [2, 4]}}}],
      "lights": [{"name": "Sun", "type": 0, "color": [1, 0.5, 0.25]},
                 {"name": "Spot", "type": 2, "edge_angle": 20}]
    })");
    std::string out = dir.file("scenes/written.lws");
    // The scenes folder has to be made first, as nothing in this test has written to it. The
    // quotes keep paths with blanks in one piece, and && makes a failed mkdir fail the command.
    // python3 must be on the search path.
    std::string command = "mkdir -p '" + dir.file("scenes") +
                          "' && python3 '" DEMO_SOURCE_DIR "/tools/lws/lws_writer.py' '" + description + "' '" + out +
                          "'";
    ASSERT_EQ(system(command.c_str()), 0);
    std::vector<LwsItem> it;
    std::string text = readFileBytes(out);
    ASSERT_TRUE(lwsReadItems(text.c_str(), "scenes/written.lws", &it));
    ASSERT_EQ(it.size(), 5u);
    const int kinds[5] = {LWS_OBJECT, LWS_OBJECT, LWS_CAMERA, LWS_LIGHT, LWS_LIGHT};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(it[i].kind, kinds[i]) << i;
        // The writer gives each item all nine channels in file order, even where the description
        // has no motion. That makes indexing envelopes from 0 to 8 valid.
        ASSERT_EQ(it[i].envelopes.size(), 9u) << i;
        for (int c = 0; c < 9; c++) EXPECT_EQ(it[i].envelopes[c].index, (uint32_t)c);
    }
    EXPECT_EQ(it[0].path, "objects/box.lwo");
    EXPECT_EQ(it[1].name, "Pivot");
    EXPECT_EQ(it[3].lightColor[1], 0.5f);
    EXPECT_EQ(it[4].lightType, 2u);
    EXPECT_EQ(it[4].lightEdgeAngle, 20.0f);

    // The helper load would write the text again, whereas the file to test is already there. The
    // scene is therefore loaded directly and handed to the fixture below for freeing.
    Scene* s = scnLoadLWS("scenes/written.lws", false);
    ASSERT_NE(s, nullptr);
    scenes.push_back(s);
    ASSERT_EQ(s->entities.count, 2);
    Entity* box = (Entity*)s->entities.items[0];
    // Evaluates the envelopes at time 0 into the entity's position, rotation and scale, so the
    // numbers of the description can be checked after the whole way through file and loader.
    entApplyMotion(box, 0.0f);
    EXPECT_NEAR(box->position[0], 1.0f, 1e-6f);
    EXPECT_NEAR(box->position[2], 3.0f, 1e-6f);
    EXPECT_NEAR(box->rotation[1], 90.0f, 1e-3f);  // heading
    EXPECT_NEAR(box->rotation[0], 45.0f, 1e-3f);  // pitch
    EXPECT_EQ(box->scale[0], 1.0f);
    const MotionV7* cam = motionOf((Entity*)s->cameras.items[0]);
    ASSERT_NE(cam, nullptr);
    std::vector<const MotionKey*> keys = keysOf(cam->channel[2]);
    ASSERT_EQ(keys.size(), 3u);
    // The third number of a described key is its span. Key 1 has span 0 and is a TCB key with a
    // continuity of -0.5; key 2 has span 5 and keeps four parameters, the last of them 0.4.
    EXPECT_EQ(keys[1]->shape, MOT_TCB);
    EXPECT_EQ(keys[1]->continuity, -0.5f);
    EXPECT_EQ(keys[2]->shape, MOT_BEZIER2);
    EXPECT_EQ(keys[2]->param[3], 0.4f);
    EXPECT_EQ(cam->channel[2]->postBehaviour, MOT_OFFSET_REPEAT);
}

// ---- surface textures ----

namespace {

void writePng(const std::string& path, int w, int h)
{
    FILE* file = fopen(path.c_str(), "wb");
    // Returns from this helper only, not from the test that called it. The test goes on and then
    // fails where it expects the texture.
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // One row of four bytes per pixel, used again for each line of the image. The content does not
    // matter to the tests, which look at the size.
    std::vector<uint8_t> row((size_t)w * 4, 200);
    for (int y = 0; y < h; y++) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // libpng does not close a file given to png_init_io, so it is closed here, after the last row
    // and the end of the image have been written.
    fclose(file);
}

// A PVR version 3 file of one 4 bpp level.
std::string pvrBytes(uint32_t w, uint32_t h)
{
    std::string b(52, '\0');
    // Writes a 32-bit value at a byte offset, lowest byte first, whatever the byte order of the
    // machine.
    auto put = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; k++) b[at + k] = (char)(v >> (8 * k));
    };
    put(0, 0x03525650);
    put(8, 3);
    // The height comes before the width in the header, the reverse of this function's parameters.
    put(24, h);
    put(28, w);
    put(32, 1);
    put(36, 1);
    put(40, 1);
    put(44, 1);
    // Four bits per pixel is half a byte each, so a 16 by 16 level has 128 bytes after the header.
    return b + std::string((size_t)w * h / 2, '\x55');
}

}  // namespace

// Needs GL as well as the scratch folder, because loaded textures are uploaded.
class LwsTextures : public LwsLights {};

TEST_F(LwsTextures, SurfacesShareTexturesLoadedOncePvrFirst)
{
    std::string folder = "zq_demo/scenes/ziemia/";
    // Creates the folders. writePng opens its file with fopen, which does not make missing
    // directories.
    dir.write(folder + "x", "");
    writePng(dir.file(folder + "wall.png"), 8, 4);
    // The sizes differ from file to file, so a width tells which one was loaded: 2 would be this
    // PNG, 16 the PVR beside it.
    writePng(dir.file(folder + "floor.png"), 2, 2);
    dir.write(folder + "floor.pvr", pvrBytes(16, 16));
    Object* o = entCreateObject(3, 3, GEOM_COORDS);
    ASSERT_NE(o, nullptr);
    Surface** sf = o->geometry->surfaces;
    sf[0]->textureName[0] = strdup("wall.png");
    sf[0]->textureName[1] = strdup("floor.png");
    sf[1]->textureName[0] = strdup("wall.png");
    sf[1]->textureName[1] = strdup("missing.png");
    // Lives on the stack and stands for a texture that a surface already has. The loader has to
    // leave the pointer alone even though the slot also names floor.png.
    Texture preset = {};
    sf[2]->textureName[0] = strdup("floor.png");
    sf[2]->texture[0] = &preset;                 // already set: passed over
    sf[2]->textureName[2] = strdup("wall.png");  // slots past 1 are not loaded
    LogCapture log;
    scnLoadObjectTextures(o);
    ASSERT_NE(sf[0]->texture[0], nullptr);
    // The same pointer, not just an equal image: the second surface takes the texture that was
    // loaded for the first.
    EXPECT_EQ(sf[1]->texture[0], sf[0]->texture[0]);
    EXPECT_NE(sf[0]->texture[0]->glName, 0u);
    EXPECT_EQ(sf[0]->texture[0]->images[0]->width, 8);
    EXPECT_EQ(sf[0]->texture[0]->images[0]->pixels, nullptr);  // CPU pixels freed after the upload
    ASSERT_NE(sf[0]->texture[1], nullptr);
    EXPECT_EQ(sf[0]->texture[1]->images[0]->compressed, 1);  // the .pvr beside the .png wins
    EXPECT_EQ(sf[0]->texture[1]->images[0]->width, 16);
    // A file that cannot be loaded leaves its slot null and logs the full path tried; the surfaces
    // after it are still handled.
    EXPECT_EQ(sf[1]->texture[1], nullptr);
    EXPECT_EQ(sf[2]->texture[0], &preset);
    EXPECT_EQ(sf[2]->texture[2], nullptr);
    EXPECT_TRUE(log.contains("\"  cached texture wall.png (8x4) for surface:1\\n\"")) << log.text;
    EXPECT_TRUE(log.contains("\"  failed to load texture:zq_demo/scenes/ziemia/missing.png\\n\""));
    // The cache lasts the run: another object naming the file gets the same texture without loading it.
    Object* other = entCreateObject(3, 1, GEOM_COORDS);
    other->geometry->surfaces[0]->textureName[0] = strdup("floor.png");
    LogCapture again;
    scnLoadObjectTextures(other);
    // The cache goes by the name the surface gives. "floor.png" therefore leads to the compressed
    // texture that was loaded from the .pvr, as the 16x16 in the log line confirms.
    EXPECT_EQ(other->geometry->surfaces[0]->texture[0], sf[0]->texture[1]);
    EXPECT_TRUE(again.contains("cached texture floor.png (16x16) for surface:0"));
    EXPECT_FALSE(again.contains("Loading"));
    // Taken out before the object is freed, so that freeing it cannot reach the texture on the
    // stack.
    sf[2]->texture[0] = nullptr;
    testFreeEntity(o);
    testFreeEntity(other);
    // Objects without a mesh have nothing to load.
    scnLoadObjectTextures(nullptr);
    Object* empty = entCreateEmptyObject();
    scnLoadObjectTextures(empty);
    delete empty;
}

TEST(LwsSurface, SetTextureSlots)
{
    // Zeroed, so each slot is null before the call and a match afterwards comes from
    // srfSetTexture. The name is set because the error message prints it.
    Surface surface = {};
    surface.name = (char*)"Skin";
    Texture t = {};
    // Runs from one below the first slot to one past the last, which puts both invalid neighbours
    // into the test.
    for (int slot = -1; slot <= SURFACE_TEXTURE_SLOTS; slot++) {
        SCOPED_TRACE(slot);
        LogCapture log;
        srfSetTexture(&surface, slot, &t);
        bool valid = slot >= 0 && slot < SURFACE_TEXTURE_SLOTS;
        if (valid) {
            EXPECT_EQ(surface.texture[slot], &t);
        }
        // Valid slots must stay silent and invalid ones must be logged. The expected text has the
        // limit 4 written out, while the loop follows SURFACE_TEXTURE_SLOTS.
        EXPECT_EQ(log.contains("Surface:<Skin>, Texture unit " + std::to_string(slot) + " invalid. Max = 4"), !valid);
    }
}
