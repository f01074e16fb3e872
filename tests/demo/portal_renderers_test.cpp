// portal_renderers_test.cpp - the room, hand and portal renderers: the room's colours and crystal table, the
// portal's merge pass on small synthetic targets, each renderer drawing the stand-in scenes on llvmpipe, and
// scene files with fewer objects and surfaces than the renderers address.
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/data.h"
#include "demo/cubemap.h"
#include "demo/demo.h"
#include "demo/effects/distortionplane.h"
#include "engine/geometry.h"
#include "engine/image.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "render/deferred.h"
#include "render/scene_player.h"
#include "scene/entity.h"
#include "scene/recorder.h"
#include "scene/scene.h"
#include "tests/demo/demo_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/pass_marks.h"
#include "tests/support/temp_dir.h"

namespace {

// The table fits clamp(bri - k, 0, 1) * bri2 for surface k: the surfaces light up one after
// another as bri climbs through 0 to 3. With bri 1.5 and bri2 2, surface 0 gets 1 * 2 = 2, surface
// 1 gets 0.5 * 2 = 1 and surface 2 stays at 0. A negative bri gives black, and a bri above 3 adds
// nothing more.
TEST(PortalRenderersPure, RoomRingColoursFollowTheBrightness)
{
    struct Case {
        float bri, bri2;
        float colour[3];  // surfaces 0, 1, 2
    } cases[] = {
        {1.5f, 2.0f, {2, 1, 0}},      {-1.0f, 2.0f, {0, 0, 0}}, {5.0f, 2.0f, {2, 2, 2}},
        {2.25f, 1.0f, {1, 1, 0.25f}}, {0.5f, 0.0f, {0, 0, 0}},
    };
    for (const Case& c : cases)
        for (int k = 0; k < 3; k++)
            EXPECT_FLOAT_EQ(demoRoomBrightness(c.bri, c.bri2, k), c.colour[k]) << c.bri << " " << k;
}

// Recomputes the pose, pass bits and material of single crystals from their index and the time.
// The indices cover each mix of the two remainder rules: 0 is plain, 2 and 12 are only bright, 9
// and 49 only cast shadows, and 7 and 17 do both.
TEST(PortalRenderersPure, CrystalTable)
{
    static Object* crystal = entCreateObject(3, 1, 1);  // kept reachable for the run
    ASSERT_NE(crystal, nullptr);
    const float colour[4] = {0.5f, 1.0f, 0.0f, 1.0f};
    // At time 0 the drift s is 0, so only the index offsets count; at time 10 it adds 3 to each
    // phase.
    for (float t : {0.0f, 10.0f}) {
        for (int k : {0, 2, 7, 9, 12, 17, 49}) {
            // The same object is placed again and again, so it starts each round with all three
            // low pass bits set and hidden. The checks for a cleared bit or a visible crystal then
            // cannot pass on what the previous index left behind.
            crystal->passMask = 7;
            crystal->hidden = 1;
            demoPlaceCrystal(crystal, k, t, colour);
            // Example: 17 % 10 is 7, so crystal 17 is in the shadow pass, and 17 % 5 is 2, so it
            // is bright as well.
            const bool shadow = k % 10 >= 7, bright = k % 5 == 2;
            EXPECT_EQ(crystal->passMask & 1, shadow ? 1 : 0) << k;
            EXPECT_EQ(crystal->passMask & 4, 0) << k;
            EXPECT_EQ(crystal->passMask & 2, 2) << "the G-buffer bit stays";
            EXPECT_EQ(crystal->hidden, 0);
            // For k = 2 at time 10, s is 3 and the phases are a = 245, b = 45 and c = -651.
            const float s = (float)(0.3 * t), a = 121.0f * k + s, b = 21.0f * k + s, c = -327.0f * k + s;
            EXPECT_NEAR(crystal->position[0], 0.75 * sin(1.01 * a), 1e-5) << k;
            EXPECT_NEAR(crystal->position[1], 0.75 * cos(1.0123 * a), 1e-5) << k;
            EXPECT_NEAR(crystal->position[2], 0.75 * cos(1.0112 * b + 0.1201 * a), 1e-5) << k;
            // The tolerance grows with the angle because the angles get large: for k = 49 the
            // first is about 119000, where neighbouring floats are almost 0.008 apart and a fixed
            // 1e-4 could not hold.
            EXPECT_NEAR(crystal->rotation[0], 20.1 * a, 1e-6 * fabs(20.1 * a) + 1e-4) << k;
            EXPECT_NEAR(crystal->rotation[1], 30.1 * b, 1e-6 * fabs(30.1 * b) + 1e-4) << k;
            EXPECT_NEAR(crystal->rotation[2], -20.13 * c, 1e-6 * fabs(20.13 * c) + 1e-4) << k;
            for (int i = 0; i < 3; i++) EXPECT_NEAR(crystal->scale[i], 0.25 * sin(1.01 * a) + 0.84, 1e-5) << k;
            Surface* surface = crystal->geometry->surfaces[0];
            EXPECT_EQ(surface->materialFlag, 1);
            EXPECT_EQ(surface->useDerivedNormal, 1);
            // The colour is offset by one before it is scaled, so a zero channel still gives
            // light: 0 becomes 10 on a bright crystal and 0.5 on the others. Alpha goes through
            // the same formula, which is why the loop runs over four components.
            const float m = bright ? 10.0f : 0.5f;
            for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(surface->colorDiffuse[i], m * (1 + colour[i])) << k << " " << i;
        }
    }
}

// The merge pass's context and frame, kept reachable for the run.
DemoContext mergeContext;
Framebuffer* mergeFrame;

// The merge pass over a 40 x 8 render: door red, frame blue, the material ids written by the test.
class MergeWorlds : public GlTest {
protected:
    // The width is not a multiple of 16, so 40 / 16 leaves the last 8 columns outside the full
    // groups. The door test relies on that remainder.
    enum { W = 40, H = 8 };
    // References to the globals above: the tests get short names, while the pointers outlive the
    // fixture object that gtest builds for each test. SetUp fills them anew every time.
    DemoContext& c = mergeContext;
    Framebuffer*& frame = mergeFrame;
    void SetUp() override
    {
        GlTest::SetUp();
        // A skip raised in the base SetUp returns only from that function, so it has to be tested
        // here before more GL work is done.
        if (IsSkipped()) return;
        // Set before the targets are created, because writeIds later uploads a full W x H block
        // into one of them.
        glFixtureSetRenderSize(W, H);
        dataSetBasePath(DEMO_ASSETS_DIR "/");
        deferredInit();
        deferredCreateTargets();
        c.mergeWorldsProgram = shaderLoadProgramCompute("shaders/compute/merge_worlds.comp", nullptr);
        ASSERT_TRUE(shaderUsable(c.mergeWorldsProgram));
        c.portalDoor = filled("portal_door", 1, 0, 0);
        frame = filled("layer", 0, 0, 1);
        // renderMergeWorlds receives only the context, while the tests read the result from this
        // frame. The current framebuffer is the link between the two, so this must follow the last
        // filled call.
        fbSetCurrent(frame);
    }
    // Makes a framebuffer with one half-float colour texture, cleared to the given colour. Zero
    // and one are exact in that format, which lets the tests compare pixels with ==. The new
    // framebuffer is left current and the viewport covers it.
    static Framebuffer* filled(const char* name, float r, float g, float b)
    {
        Framebuffer* fb = fbCreate(name);
        fbAttachTexture(fb, FB_COLOR0, 0, txtCreate(W, H, IMG_RGBA16F));
        fbSetCurrent(fb);
        glViewport(0, 0, W, H);
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        return fb;
    }
    // Material id of pixel (x, y) in the near world's normal/material target.
    static uint8_t id(int x, int y)
    {
        // Both writeIds and the expected picture take their ids from this function, so the upload
        // and the checks cannot drift apart.
        if (y == 0) return 255;   // background row
        if (x < 10) return 0x1C;  // the door
        // 0x5C & 0x1F is 0x1C, so the extra high bit does not stop the pixel from counting as
        // door.
        if (x < 20) return 0x5C;  // the door, reflective
        if (x < 24) return 0x1B;  // rings
        if (x < 28) return 0x3C;  // 0x20 set: not a material, background-like
        return 0x1C;              // the door again, partly beyond the last full group
    }
    // Overwrites the whole id target on the GPU. The id goes into the alpha byte, and the three
    // bytes before it hold a constant filler. Rows are 40 * 4 = 160 bytes, a multiple of four, so
    // GL's default unpack alignment expects no padding between them.
    void writeIds()
    {
        std::vector<uint8_t> bytes(W * H * 4);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                uint8_t* p = &bytes[(y * W + x) * 4];
                p[0] = p[1] = 128;
                p[2] = 0;
                p[3] = id(x, y);
            }
        GLuint name = txtGLName(fbSlotTexture(deferredTargets.deep, FB_COLOR0 + 1));
        glTextureSubImage2D(name, 0, 0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    }
};

// Door is pure red and the frame pure blue, so the red and blue channels tell which source each
// output pixel came from.
TEST_F(MergeWorlds, DoorPixelsWhereTheMaterialIdSaysTheRestKept)
{
    writeIds();
    LogCapture log;
    // Drops an error flag that the set-up may have left, so the check after the pass speaks for
    // the pass.
    glGetError();
    std::string marks;
    {
        // The recorder exists only inside this block, so its marks are copied out before it is
        // destroyed and before the readbacks start.
        PassMarks recorder;
        renderMergeWorlds(&c);
        marks = recorder.marks;
    }
    EXPECT_EQ(marks, "compute+ compute-");
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    EXPECT_FALSE(log.contains("GLError")) << log.text;
    std::vector<float> px = glReadTextureFloat(txtGLName(fbSlotTexture(frame, FB_COLOR0)), GL_TEXTURE_2D, 0);
    ASSERT_EQ(px.size(), (size_t)W * H * 4);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            // Only the low five bits name the material here: 0x1C, 0x5C and 0x3C all mask to 0x1C,
            // while the rings' 0x1B and the background's 0xFF do not.
            const uint8_t i = id(x, y);
            // The groups cover 40 / 16 = 2 full columns of groups: columns 32 to 39 keep the frame.
            const bool door = (i & 0x1F) == 0x1C && i != 255 && x < 32;
            const float* p = &px[(y * W + x) * 4];
            EXPECT_EQ(p[0], door ? 1.0f : 0.0f) << x << "," << y;
            EXPECT_EQ(p[2], door ? 0.0f : 1.0f) << x << "," << y;
            EXPECT_EQ(p[3], 1.0f);
        }
    // The door target is read only.
    std::vector<float> d = glReadTextureFloat(txtGLName(fbSlotTexture(c.portalDoor, FB_COLOR0)), GL_TEXTURE_2D, 0);
    for (size_t k = 0; k < d.size(); k += 4) ASSERT_EQ(d[k], 1.0f);
}

// A null program and one requested from a file name the loader gets no shader from must end the
// same way: one known message in the log and a frame that is still blue.
TEST_F(MergeWorlds, NoComputeProgramLogsAndLeavesTheFrame)
{
    writeIds();
    // The list, with its load call, is evaluated before the loop body runs. Messages from loading
    // therefore stay out of the LogCapture created inside the loop.
    for (ShaderProgram* program :
         {(ShaderProgram*)nullptr, shaderLoadProgramCompute("shaders/compute/none.comp", nullptr)}) {
        // This replaces the program in the shared context; the next SetUp loads the real one
        // again.
        c.mergeWorldsProgram = program;
        LogCapture log;
        renderMergeWorlds(&c);
        EXPECT_TRUE(log.contains("Invalid shader program. No compute shader bound")) << log.text;
        std::vector<float> px = glReadTextureFloat(txtGLName(fbSlotTexture(frame, FB_COLOR0)), GL_TEXTURE_2D, 0);
        for (size_t k = 0; k < px.size(); k += 4) ASSERT_EQ(px[k + 2], 1.0f) << k / 4;
    }
}

// The set-up over the stand-in tree, a target like the layer's, the camera path in front of the scenes.
class PortalRenderers : public DemoRendererTest {
protected:
    // A hook for the tests that change the tree before the set-up.
    virtual void changeTree() {}
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(demoFixtureWrite(dir.path));
        // The distortion plane over the room at segment 6.
        ASSERT_EQ(system(("cp '" DEMO_ASSETS_DIR "/lwobj/plane_complex_2.lobj' '" + dir.path + "/lwobj/'").c_str()), 0);
        changeTree();
        c = demoFixtureSetupWritten(dir.path);
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests use c
        // without checking it again.
        ASSERT_NE(c, nullptr);
        // The names are variable prefixes, one for each scene player. The planes at 0.1 and 200
        // keep objects near the origin in view from the camera six units away.
        for (const char* p : {"sRoom", "sHand", "sPortal", "sSkycover3", "sDistort"}) {
            CvarSet((std::string(p) + "_far").c_str(), "200");
            CvarSet((std::string(p) + "_near").c_str(), "0.1");
        }
        c->tweakZoom.value = 1.0f;
        c->tweakBri.value = 3.0f;
        c->tweakBri2.value = 1.0f;
        c->tweakBri3.value = 1.0f;
        makeLayerTarget();
        lookFrom(0, 1, -6);
    }
    // The scene's list is untyped and the index is not checked, so callers may only ask for
    // entities that the scene in use really has.
    Entity* entity(ScenePlayer* p, int i) { return (Entity*)p->scene->entities.items[i]; }
};

TEST_F(PortalRenderers, RoomDrawsItsCrystalsAndRings)
{
    LogCapture log;
    // The segment index is global and another test moves it to 6, so it is set explicitly rather
    // than taken as it is.
    currentFxIndex = 0;
    std::vector<float> px = draw(renderRoom, 2.0f, &log);
    EXPECT_EQ(currentScenePlayer, c->sRoom);
    EXPECT_GT(countLit(px), DEMO_FIX_W * DEMO_FIX_H / 10);
    Entity* rings = entity(c->sRoom, 2);
    // The angles here and on entity 5 below are those for a draw at time 2.0; a different time in
    // the draw call would need different numbers.
    EXPECT_FLOAT_EQ(rings->rotation[1], -4.0f);
    // The set-up's brightness 3 with factor 1 gives clamp(3 - k, 0, 1) * 1 = 1 for all three ring
    // surfaces.
    for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(rings->geometry->surfaces[k]->colorDiffuse[0], 1.0f) << k;
    EXPECT_FLOAT_EQ(entity(c->sRoom, 3)->scale[1], 0.3f);
    EXPECT_FLOAT_EQ(entity(c->sRoom, 5)->rotation[1], 20.0f);
    // Light planes through entSetNearFar: the point light's faces follow its far plane.
    EXPECT_FLOAT_EQ(c->roomPointLight->far, c->roomRangePoint.value);
    for (Light* face : c->roomPointLight->faces) EXPECT_FLOAT_EQ(face->far, c->roomRangePoint.value);
    EXPECT_FLOAT_EQ(c->roomSpotLight->far, c->roomRangeSpot.value);
    EXPECT_FALSE(log.contains("has no entity")) << log.text;
}

TEST_F(PortalRenderers, HandDrawsItsScene)
{
    LogCapture log;
    std::vector<float> px = draw(renderHand, 1.0f, &log);
    EXPECT_EQ(currentScenePlayer, c->sHand);
    EXPECT_GT(countLit(px), DEMO_FIX_W * DEMO_FIX_H / 10);
    // Bit 0 is the shadow pass bit, so entity 1 must come out of the renderer without casting a
    // shadow.
    EXPECT_EQ(((Object*)entity(c->sHand, 1))->passMask & 1, 0);
    EXPECT_FLOAT_EQ(entity(c->sHand, 1)->geometry->surfaces[1]->colorDiffuse[0], 10.0f);
    for (Light* face : c->handPointLight->faces) EXPECT_FLOAT_EQ(face->far, c->handRangePoint.value);
}

TEST_F(PortalRenderers, HandDrawsItsDistortOrbInEveryPass)
{
    EffectEntity* orb = c->distortHandEntity;
    ASSERT_NE(orb, nullptr);
    // Membership is tested by pointer, which proves that the scene holds this very entity and not
    // a similar one.
    bool inScene = false;
    for (int i = 0; i < c->sHand->scene->entities.count; i++) inScene |= c->sHand->scene->entities.items[i] == orb;
    EXPECT_TRUE(inScene);
    // Count the orb's passes while it draws as before.
    int shadow = 0, lit = 0;
    auto render = orb->render;
    // The wrapper counts the call and then forwards it to the saved function. It captures local
    // variables by reference, so it must not stay on the orb, which belongs to the context, after
    // this test returns.
    orb->render = [&](Camera* camera, bool shadowPass, float time) {
        (shadowPass ? shadow : lit)++;
        render(camera, shadowPass, time);
    };
    LogCapture log;
    draw(renderHand, 3.0f, &log);
    orb->render = render;
    EXPECT_GT(shadow, 0) << "its pass bit 0 puts it into the shadow pass";
    EXPECT_GT(lit, 0);
    EXPECT_FLOAT_EQ(orb->position[1], -1.7f);
    EXPECT_FLOAT_EQ(orb->rotation[1], 3.0f);
}

// Fills the cubemap with a marker colour and counts how much of it survives one draw, which shows
// the faces that were rendered in that frame and the ones left alone.
TEST_F(PortalRenderers, RoomRefreshesTheCrystalsCubemap)
{
    Texture* cube = c->roomCubemap;
    ASSERT_NE(cube, nullptr);
    ASSERT_NE(cube->glName, 0u);
    const float marker[4] = {0.25f, 0.0f, 0.5f, 1.0f};
    // Clearing a level of a cubemap this way covers all six faces at once.
    glClearTexImage(cube->glName, 0, GL_RGBA, GL_FLOAT, marker);
    // Saved before the draw because the draw advances the counter by one, and cubemapFaceRendered
    // has to be asked with the value the draw started from.
    const int32_t counter = cubemapFrameCounter;
    LogCapture log;
    currentFxIndex = 0;
    draw(renderRoom, 2.0f, &log);
    EXPECT_EQ(cubemapFrameCounter, counter + 1);
    for (int face = 0; face < 6; face++) {
        std::vector<float> px = glReadTextureFloat(cube->glName, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0);
        int kept = 0;
        // Adds 1 for a pixel that still has the marker's red, green and blue; alpha is not
        // compared.
        for (size_t i = 0; i < px.size(); i += 4)
            kept += px[i] == marker[0] && px[i + 1] == 0 && px[i + 2] == marker[2];
        if (cubemapFaceRendered(counter, face))  // the stand-in render size fills only a corner of the face
            EXPECT_LE(kept, (int)(px.size() / 4) - DEMO_FIX_W * DEMO_FIX_H) << face;
        else
            EXPECT_EQ(kept, (int)(px.size() / 4)) << face;
    }
    EXPECT_EQ(c->roomSpotLight->volumetric, 1);
}

// The distortion plane's copies: at segment 0 the room's depth and final colour; at segment 6 the plane adds
// its light to that colour and the sum replaces the target.
TEST_F(PortalRenderers, RoomFillsThePlaneCopiesAndAtSegmentSixDrawsThePlane)
{
    DistortionPlaneState* plane = c->distortionPlane;
    ASSERT_NE(plane, nullptr);
    ASSERT_NE(plane->plane, nullptr);
    Texture* depthCopy = fbSlotTexture(plane->cloneFramebuffer, FB_DEPTH);
    Texture* colourCopy = fbSlotTexture(plane->cloneFramebuffer, FB_COLOR0);
    // The copies are preset to green and to depth 0.5, so a copy that was never made cannot be
    // mistaken for the room.
    const float marker[4] = {0.0f, 1.0f, 0.0f, 1.0f}, half = 0.5f;
    glClearTexImage(colourCopy->glName, 0, GL_RGBA, GL_FLOAT, marker);
    glClearTexImage(depthCopy->glName, 0, GL_DEPTH_COMPONENT, GL_FLOAT, &half);
    LogCapture log;
    currentFxIndex = 0;
    std::vector<float> room = draw(renderRoom, 2.0f, &log);
    std::vector<float> copied = glReadTextureFloat(colourCopy->glName, GL_TEXTURE_2D, 0);
    // At segment 0 nothing is drawn over the room after the copy, so the target and the copy must
    // match in every value.
    EXPECT_EQ(copied, room);
    std::vector<float> depth = glReadTextureFloat(depthCopy->glName, GL_TEXTURE_2D, 0);
    std::vector<float> deep = glReadTextureFloat(deferredTargets.depthTexture->glName, GL_TEXTURE_2D, 0);
    EXPECT_EQ(depth, deep);
    int near = 0;
    // Counts pixels nearer than the far plane that are not the preset 0.5. Without this, two
    // equally empty depth buffers would pass the comparison above.
    for (size_t i = 0; i < depth.size(); i += 4) near += depth[i] < 1.0f && depth[i] != half;
    EXPECT_GT(near, 0) << "the room's depth";

    // The plane faces the sDistort camera from in front of it.
    entSetPosition(plane->plane, 0.0f, 0.0f, 5.0f);
    currentFxIndex = 6;
    std::vector<float> px = draw(renderRoom, 2.0f, &log);
    // Read again because the second draw refreshes the copy: it now holds this frame's room
    // without the plane, the right base for the comparison.
    copied = glReadTextureFloat(colourCopy->glName, GL_TEXTURE_2D, 0);
    ASSERT_EQ(px.size(), copied.size());
    int brighter = 0, darker = 0;
    for (size_t i = 0; i < px.size(); i += 4)
        for (int k = 0; k < 3; k++) {
            brighter += px[i + k] > copied[i + k] + 1e-3f;
            darker += px[i + k] < copied[i + k] - 1e-3f;
        }
    EXPECT_EQ(darker, 0) << "the plane only adds";
    EXPECT_GT(brighter, 0) << "the plane was drawn over the room";
    // Put back because later tests share this global.
    currentFxIndex = 0;
}

TEST_F(PortalRenderers, PortalDrawsBothWorldsAndRestoresTheLens)
{
    c->tweakZoom.value = 0.5f;
    // Both values are compared with == after two draws, so whatever the renderer does to the lens
    // for its two worlds has to be undone exactly, not merely closely.
    const float fov = c->sPortal->fovVar.value, near = c->sPortal->nearVar.value;
    LogCapture log;
    draw(renderPortal, 1.0f, &log);
    // The first frame took the objects' poses from the file; the second sees the gate with the box behind it
    // moved aside, and the door target marked beforehand.
    entSetPosition(entity(c->sPortal, 1), 50.0f, 0.0f, 0.0f);
    fbSetCurrent(c->portalDoor);
    glViewport(0, 0, DEMO_FIX_W, DEMO_FIX_H);
    glClearColor(0.25f, 0.0f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<float> px = draw(renderPortal, 1.0f, &log);
    EXPECT_EQ(currentScenePlayer, c->sPortal);
    EXPECT_GT(countLit(px), DEMO_FIX_W * DEMO_FIX_H / 10);
    EXPECT_FALSE(log.contains("Invalid shader program")) << log.text;
    // Zoom is 0.5 here, unlike the set-up's 1, and must leave no trace in the player's own
    // variables.
    EXPECT_EQ(c->sPortal->fovVar.value, fov);
    EXPECT_EQ(c->sPortal->nearVar.value, near);
    // The near world is left showing: the gate, its near door, the near world's objects; the tunnel hidden.
    Entity* gate = entity(c->sPortal, 0);
    EXPECT_EQ(gate->hidden, 0);
    // The gate carries a door surface for each world; with the near world showing, surface 2 is
    // hidden and surface 3 visible.
    EXPECT_EQ(gate->geometry->surfaces[2]->hidden, 1);
    EXPECT_EQ(gate->geometry->surfaces[3]->hidden, 0);
    ASSERT_NE(c->portalTunnelEntity, nullptr);
    EXPECT_EQ(c->portalTunnelEntity->hidden, 1);
    EXPECT_FLOAT_EQ(c->portalSpotLight->fov, 30.0f);
    EXPECT_FLOAT_EQ(entity(c->sPortal, 1)->scale[0], 2.5f);
    for (Light* face : c->portalPointLight->faces) EXPECT_EQ(face->castsShadows, 0);
    // The far world's composite replaced the door target's marker.
    std::vector<float> door = glReadTextureFloat(txtGLName(fbSlotTexture(c->portalDoor, FB_COLOR0)), GL_TEXTURE_2D, 0);
    int marked = 0;
    // The marker's 0.25 and 0.5 are exact in binary floats, so == finds untouched pixels. A count
    // of zero means the whole target was rewritten.
    for (size_t k = 0; k < door.size(); k += 4) marked += door[k] == 0.25f && door[k + 2] == 0.5f;
    EXPECT_EQ(marked, 0);
}

// Scene files with fewer objects and surfaces than the renderers address.
class PortalRenderersShortScenes : public PortalRenderers {
protected:
    // Runs before the set-up loads the tree. The room file gets three objects although its
    // renderer addresses entities 3 and 5, the hand file gets a single one, and the portal's gate
    // becomes a box without the door surfaces.
    void changeTree() override
    {
        const std::string camera = R"("cameras": [{"name": "Camera", "motion": {"position": [0, 1, -6]}}])";
        ASSERT_TRUE(lwoWriteFile(demoFixtureBox(1.0f, 1, 0.6f, 0.5f, 0.4f), dir.path + "/zq2018/kregi/part.lwo"));
        ASSERT_TRUE(
            demoFixtureScene(dir.path, "zq2018/kregi/01_kregi_scena1.lws",
                             R"({"objects": [{"path": "zq2018/kregi/part.lwo"}, {"path": "zq2018/kregi/part.lwo"},
                                     {"path": "zq2018/kregi/part.lwo"}], )" +
                                 camera + "}"));
        ASSERT_TRUE(demoFixtureScene(dir.path, "zq2018/reka/03_reka_scena.lws",
                                     R"({"objects": [{"path": "zq2018/reka/part.lwo"}], )" + camera + "}"));
        ASSERT_TRUE(
            lwoWriteFile(demoFixtureBox(1.0f, 1, 0.3f, 0.4f, 0.9f), dir.path + "/zq2018/portal/portal_ok_v002.lwo"));
    }
};

TEST_F(PortalRenderersShortScenes, MissingIndicesAreLoggedOnceAndSkipped)
{
    ASSERT_EQ(c->roomFileEntities, 3);
    // Because of the crystals, the scene list does have items at 3 and 5. A check against the
    // list's length would pose crystals by mistake, so the limit must be the number of entities
    // from the file.
    ASSERT_GT(c->sRoom->scene->entities.count, 5) << "the crystals follow the file's objects";
    LogCapture log;
    // Two frames are needed to show that the second one does not repeat the messages.
    for (int frame = 0; frame < 2; frame++) draw(renderRoom, 1.0f + frame, &log);
    EXPECT_TRUE(log.contains("renderRoom")) << log.text;
    EXPECT_TRUE(log.contains("no entity 3")) << log.text;
    EXPECT_TRUE(log.contains("no entity 5")) << log.text;
    EXPECT_TRUE(log.contains("entity 2 of the scene file has no surface 1")) << log.text;
    size_t first = log.text.find("no entity 5");
    // Searching from one character past the first hit finds a second report if there is one.
    EXPECT_EQ(log.text.find("no entity 5", first + 1), std::string::npos) << "reported once";
    draw(renderHand, 1.0f, &log);
    EXPECT_TRUE(log.contains("renderHand")) << log.text;
    draw(renderPortal, 1.0f, &log);
    EXPECT_TRUE(log.contains("entity 0 of the scene file has no surface 2")) << log.text;
}

}  // namespace
