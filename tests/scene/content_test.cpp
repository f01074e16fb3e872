// content_test.cpp - the demo's own scenes, meshes and camera paths under assets/, read with the engine's
// readers: what the scene renderers address by index (entities, surfaces, lights, cameras) is there, every
// object a scene names loads, the ribbon meshes fit the storage-buffer limit, and no read misses a file.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/data.h"
#include "engine/geometry.h"
#include "scene/entity.h"
#include "scene/load_lobj.h"
#include "scene/load_lwo.h"
#include "scene/load_lws.h"
#include "scene/recorder.h"
#include "scene/scene.h"
#include "tests/scene/scene_test_util.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/log_capture.h"

namespace {

class DemoContent : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        dataSetBasePath(DEMO_ASSETS_DIR "/");
    }
};

// Loads without a missing file or a failed import; the log is checked by the caller's expectations.
void expectCleanLog(const LogCapture& log, const std::string& what)
{
    EXPECT_FALSE(log.contains("Failed to find")) << what << ":\n" << log.text;
    EXPECT_FALSE(log.contains("failed")) << what << ":\n" << log.text;
}

uint32_t surfaceCount(Entity* e) { return e && e->geometry ? e->geometry->surfaceCount : 0; }

void freeScene(Scene* s)
{
    for (int i = 0; i < s->entities.count; i++) testFreeEntity((Entity*)s->entities.items[i]);
    for (int i = 0; i < s->cameras.count; i++) testFreeEntity((Entity*)s->cameras.items[i]);
    // Face children are in the list too and go with their point light: pick the roots before freeing any.
    std::vector<Entity*> roots;
    for (int i = 0; i < s->lights.count; i++)
        if (!((Light*)s->lights.items[i])->parent) roots.push_back((Entity*)s->lights.items[i]);
    for (Entity* e : roots) testFreeEntity(e);
    testFreeScene(s);
}

struct SceneCase {
    const char* path;
    bool withLights;
    int entities;                       // objects in the file, in file order
    std::vector<uint32_t> minSurfaces;  // per entity index: the surfaces the renderer addresses
};

// The object items of a scene file in file order, their paths resolved as the scene reader resolves them.
std::vector<LwsItem> objectItems(const char* path)
{
    std::vector<LwsItem> items, objects;
    char* text = (char*)dataLoadFile(path);
    EXPECT_NE(text, nullptr) << path;
    if (!text) return objects;
    EXPECT_TRUE(lwsReadItems(text, path, &items)) << path;
    free(text);
    for (const LwsItem& item : items)
        if (item.kind == LWS_OBJECT) objects.push_back(item);
    return objects;
}

// The room renderer addresses entities 2, 3 and 5 (the 50 crystals are appended after the file's six), the
// hand renderer entities 0 and 1, the portal renderer entity 0 with its four surfaces. Every object a scene
// names lies beside it and loads with at least those surfaces, each with triangles.
TEST_F(DemoContent, ScenesHoldWhatTheRenderersAddress)
{
    const SceneCase cases[] = {
        {"zq2018/kregi/01_kregi_scena1.lws", false, 6, {1, 1, 4, 2, 1, 2}},
        {"zq2018/reka/03_reka_scena.lws", false, 3, {1, 2, 1}},
        {"zq2018/portal/02_portal_scena.lws", true, 7, {4, 3, 2, 2, 2, 2, 2}},
    };
    for (const SceneCase& c : cases) {
        LogCapture log;
        Scene* s = scnLoadLWS(c.path, c.withLights);
        ASSERT_NE(s, nullptr) << c.path;
        EXPECT_EQ(s->entities.count, c.entities) << c.path;
        EXPECT_GE(s->cameras.count, 1) << c.path;
        EXPECT_NE(s->activeCamera, nullptr) << c.path;
        if (!c.withLights) {
            EXPECT_EQ(s->lights.count, 0) << c.path;
        }
        for (int i = 0; i < s->entities.count && i < (int)c.minSurfaces.size(); i++) {
            Entity* e = (Entity*)s->entities.items[i];
            ASSERT_NE(e->geometry, nullptr) << c.path << " entity " << i << " did not load";
            EXPECT_GT(e->geometry->vertexCount, 0u) << c.path << " entity " << i;
            EXPECT_GE(surfaceCount(e), c.minSurfaces[i]) << c.path << " entity " << i;
            for (uint32_t k = 0; k < surfaceCount(e); k++)
                EXPECT_GT(e->geometry->surfaces[k]->triangleCount, 0u) << c.path << " entity " << i << " surface " << k;
        }
        freeScene(s);

        const std::string folder = std::string(c.path).substr(0, std::string(c.path).find_last_of('/') + 1);
        for (const LwsItem& item : objectItems(c.path))
            EXPECT_EQ(item.path.rfind(folder, 0), 0u) << c.path << ": " << item.path << " is not beside its scene";
        expectCleanLog(log, c.path);
    }
}

// The room renderer squashes entity 3 to 0.3 in y: its floor is written 1 / 0.3 deep so that it lands on the
// arena's floor at y = -1, with its rings just above it.
TEST_F(DemoContent, RoomGroundLandsOnTheFloorWhenSquashed)
{
    LogCapture log;
    Scene* s = scnLoadLWS("zq2018/kregi/01_kregi_scena1.lws", false);
    ASSERT_NE(s, nullptr);
    ASSERT_GE(s->entities.count, 4);
    Geometry* g = ((Entity*)s->entities.items[3])->geometry;
    ASSERT_NE(g, nullptr);
    float lo = 1e9f, hi = -1e9f;
    for (uint32_t i = 0; i < g->vertexCount; i++) {
        lo = fminf(lo, geomCoord(g, i)[1] * 0.3f);
        hi = fmaxf(hi, geomCoord(g, i)[1] * 0.3f);
    }
    EXPECT_NEAR(lo, -1.0f, 0.02f);
    EXPECT_GT(hi, -1.0f);
    EXPECT_LT(hi, -0.9f);
    freeScene(s);
}

// The portal's set-up takes its first directional light as the shadowed sun, the last further one as the
// second sun and the point light as the ember; the near world shows the objects named "portal_ok_v002.lwo",
// which the gate (entity 0) is not.
TEST_F(DemoContent, PortalSceneHasTwoSunsAPointLightAndTheNearWorld)
{
    LogCapture log;
    Scene* s = scnLoadLWS("zq2018/portal/02_portal_scena.lws", true);
    ASSERT_NE(s, nullptr);
    int directional = 0, point = 0, spot = 0;
    for (int i = 0; i < s->lights.count; i++) {
        Light* l = (Light*)s->lights.items[i];
        if (l->parent) continue;  // the faces of the point light
        if (l->lightType == LIGHT_DIRECTIONAL) directional++;
        if (l->lightType == LIGHT_SPOT) spot++;
        if (l->lightType == LIGHT_POINT) {
            point++;
            for (Light* face : l->faces) EXPECT_NE(face, nullptr);
        }
    }
    EXPECT_EQ(directional, 2);
    EXPECT_EQ(point, 1);
    EXPECT_EQ(spot, 0);
    ASSERT_GE(s->entities.count, 2);
    EXPECT_STRNE(((Entity*)s->entities.items[0])->name, "portal_ok_v002.lwo");
    int near = 0;
    for (int i = 1; i < s->entities.count; i++) {
        Entity* e = (Entity*)s->entities.items[i];
        near += e->name && strcmp(e->name, "portal_ok_v002.lwo") == 0;
    }
    EXPECT_GE(near, 1);
    freeScene(s);
    expectCleanLog(log, "portal");
}

// Every credit seeds 7 N ribbons of 64 points of 48 bytes in one storage buffer: N of at least 10 (one work
// group of 64 ribbons) and a multiple of 64 (no ribbons left out of the groups), within the buffer limit.
TEST_F(DemoContent, CreditMeshesFitTheRibbonBuffers)
{
    GLint64 maxBlock = 0;
    glGetInteger64v(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, &maxBlock);
    ASSERT_GT(maxBlock, 0);
    const char* credits[] = {"zq2018/credits/kredyt_pavrel.lwo", "zq2018/credits/kredyt_omsa.lwo",
                             "zq2018/credits/kredyt_teld.lwo", "zq2018/credits/kredyt_norvin.lwo"};
    for (const char* path : credits) {
        LogCapture log;
        Object* o = entLoadLWO(path);
        ASSERT_NE(o, nullptr) << path;
        expectCleanLog(log, path);
        uint32_t n = o->geometry->vertexCount;
        EXPECT_GE(n, 10u) << path;
        EXPECT_EQ(n % 64, 0u) << path << ": " << n << " vertices";
        EXPECT_LE((int64_t)n * 448 * 48, (int64_t)maxBlock) << path;
        EXPECT_GE(surfaceCount(o), 1u) << path;
        testFreeEntity(o);
    }
}

// Largest distance of a vertex from the origin.
float radiusOf(Geometry* g)
{
    float r = 0;
    for (uint32_t i = 0; i < g->vertexCount; i++) {
        float* p = geomCoord(g, i);
        r = fmaxf(r, sqrtf(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
    }
    return r;
}

// The set-up's other meshes: the mirror sphere (a unit sphere, its own format's vertex limit), the room's
// crystal (about 0.1 across its corners, as the crystals orbit within 0.75) and the greets half pipe.
TEST_F(DemoContent, NamedMeshesLoadAtTheirSizes)
{
    struct {
        const char* path;
        bool lobj;
        float minRadius, maxRadius;
    } cases[] = {
        {"lwobj/sphere.lobj", true, 1.0f, 1.6f},
        {"lwobj/dodocahedron_bevel.lwo", false, 0.08f, 0.12f},
        {"zq2018/misc/halfpipe.lwo", false, 1.0f, 4.0f},
    };
    for (const auto& c : cases) {
        LogCapture log;
        Object* o = c.lobj ? entLoadFile(c.path) : entLoadLWO(c.path);
        ASSERT_NE(o, nullptr) << c.path;
        expectCleanLog(log, c.path);
        ASSERT_NE(o->geometry, nullptr);
        EXPECT_GE(surfaceCount(o), 1u) << c.path;
        EXPECT_GT(o->geometry->surfaces[0]->triangleCount, 0u) << c.path;
        EXPECT_LE(o->geometry->vertexCount, 65536u) << c.path;
        float r = radiusOf(o->geometry);
        EXPECT_GE(r, c.minRadius) << c.path;
        EXPECT_LE(r, c.maxRadius) << c.path;
        testFreeEntity(o);
    }
}

// The 35 paths of the Effect layer: five per scene, 33 keys each (one per beat over eight bars), every key a
// unit forward and a unit up at right angles.
TEST(DemoContentPaths, EveryCameraPathLoadsWithUnitFrames)
{
    dataSetBasePath(DEMO_ASSETS_DIR "/");
    const char* groups[] = {"room", "portal", "landscape", "credits", "tunnel", "distort", "hand"};
    int loaded = 0;
    for (const char* g : groups)
        for (int k = 1; k <= 5; k++) {
            std::string name = std::string(g) + std::to_string(k);
            RecorderMotion motion{};
            LogCapture log;
            recLoadMotion(&motion, name.c_str());
            EXPECT_FALSE(log.contains("Failed to find")) << name;
            ASSERT_EQ(motion.keys.size(), 33u) << name;
            for (const RecorderKey& key : motion.keys) {
                float f = sqrtf(key.forward[0] * key.forward[0] + key.forward[1] * key.forward[1] +
                                key.forward[2] * key.forward[2]);
                float u = sqrtf(key.up[0] * key.up[0] + key.up[1] * key.up[1] + key.up[2] * key.up[2]);
                float d = key.forward[0] * key.up[0] + key.forward[1] * key.up[1] + key.forward[2] * key.up[2];
                EXPECT_NEAR(f, 1.0f, 1e-3f) << name;
                EXPECT_NEAR(u, 1.0f, 1e-3f) << name;
                EXPECT_NEAR(d, 0.0f, 1e-3f) << name;
            }
            loaded++;
        }
    EXPECT_EQ(loaded, 35);
}

// Every eye of a path stays where its scene has room for it: inside the arena and above its floor, over the
// portal's ground, above the landscape's terrain, on the viewing side of the credits, near the tunnel's axis,
// inside the half pipe, in front of the hand and above its pool.
TEST(DemoContentPaths, EveryEyeStaysInsideItsScene)
{
    dataSetBasePath(DEMO_ASSETS_DIR "/");
    struct {
        const char* group;
        float lo[3], hi[3];
    } boxes[] = {
        {"room", {-6.2f, -0.9f, -6.2f}, {6.2f, 6.0f, 6.2f}},
        {"portal", {-75.0f, 0.5f, -75.0f}, {75.0f, 40.0f, 75.0f}},
        {"landscape", {-40.0f, 3.5f, -20.0f}, {40.0f, 40.0f, 130.0f}},
        {"credits", {0.5f, -3.0f, -6.0f}, {8.0f, 3.0f, 6.0f}},
        {"tunnel", {-0.25f, -0.25f, -9.5f}, {0.25f, 0.25f, 9.5f}},
        {"distort", {-7.5f, -3.4f, -29.0f}, {7.5f, 8.0f, 29.0f}},
        {"hand", {-4.0f, -2.95f, -12.0f}, {4.0f, 3.0f, -2.9f}},
    };
    for (const auto& b : boxes)
        for (int k = 1; k <= 5; k++) {
            std::string name = std::string(b.group) + std::to_string(k);
            RecorderMotion motion{};
            recLoadMotion(&motion, name.c_str());
            for (size_t i = 0; i < motion.keys.size(); i++)
                for (int a = 0; a < 3; a++) {
                    EXPECT_GE(motion.keys[i].position[a], b.lo[a]) << name << " key " << i << " axis " << a;
                    EXPECT_LE(motion.keys[i].position[a], b.hi[a]) << name << " key " << i << " axis " << a;
                }
        }
}

}  // namespace
