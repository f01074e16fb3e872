// effect_layer_test.cpp - the Effect layer's choices: camera path by "fx_cam_idx" (rounded, clamped before any
// integer conversion), renderer by "fx_idx", a path file read only when the chosen name changes, and the
// current controller posed on the path.
#include <math.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "core/data.h"
#include "demo/demo.h"
#include "scene/controller.h"
#include "scene/recorder.h"
#include "tests/support/temp_dir.h"
#include "tweak/cvar.h"

namespace {

TEST(EffectLayerChoice, CameraPathByRoundedClampedIndex)
{
    struct Case {
        float value;
        const char* name;
    } cases[] = {
        {0.0f, "room1"},       {4.49f, "room5"},     {4.5f, "portal1"},   {40.0f, "hand5"},   {-3.0f, "room1"},
        {34.4f, "hand5"},      {-0.5f, "room1"},     {-0.51f, "room1"},   {9.5f, "landscape1"},
        {15.0f, "credits1"},   {24.6f, "distort1"},  {20.0f, "tunnel1"},  {1e12f, "hand5"},   {-1e12f, "room1"},
        {NAN, "room1"},        {INFINITY, "hand5"},  {-INFINITY, "room1"}, {2147483648.0f, "hand5"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(cameraPathNames[demoCameraPathIndex(c.value)], c.name) << c.value;
    // The table: five paths per scene, numbered from 1.
    const char* scenes[7] = {"room", "portal", "landscape", "credits", "tunnel", "distort", "hand"};
    for (int i = 0; i < DEMO_CAMERA_PATHS; i++)
        EXPECT_EQ(cameraPathNames[i], std::string(scenes[i / 5]) + std::to_string(i % 5 + 1)) << i;
}

TEST(EffectLayerChoice, RendererBySegmentFloor)
{
    struct Case {
        float fxIdx;
        int segment;
        DemoRenderer renderer;
    } cases[] = {
        {2.0f, 2, renderLandscape}, {3.99f, 3, renderCredits}, {4.0f, 4, renderTunnel}, {5.5f, 5, renderGreets},
        {6.9f, 6, nullptr},         {8.0f, 8, nullptr},        {-1.0f, -1, nullptr},    {-0.5f, -1, nullptr},
        {NAN, -1, nullptr},         {1e20f, 2147483647, nullptr}, {-1e20f, -2147483647 - 1, nullptr},
        {0.0f, 0, nullptr},         {7.999f, 7, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(demoSegmentIndex(c.fxIdx), c.segment) << c.fxIdx;
        EXPECT_EQ(demoRendererForSegment(demoSegmentIndex(c.fxIdx)), c.renderer) << c.fxIdx;
    }
}

// The layer keeps its handle of "fx_idx" for the run, so the variable outlives every test of the process.
Cvar fxIdx;

// A frame of the layer in a segment that draws nothing: path choice, loading and posing only.
class EffectLayerFrames : public ::testing::Test {
protected:
    TempDir dir;
    CameraController controller = {};
    void SetUp() override
    {
        CvarRegistryReset();
        fxIdx = Cvar();
        CvarRegisterFloat(&fxIdx, "fx_idx", 8.0f, 0.0f, 32.0f);
        demoContext = (DemoContext*)calloc(1, sizeof(DemoContext));
        recCurrentMotion = new RecorderMotion();
        ctrlCreate(&controller, "effectlayer");
        ctrlCurrent = &controller;
        dataSetBasePath((dir.path + "/").c_str());
    }
    // A one-key path at (x, 0, 0).
    void writePath(const char* name, float x)
    {
        dir.write(std::string("recorder_motions/") + name, std::to_string(x) + " 0 0\n0 0 1\n0 1 0\n");
    }
    void frame(float camIdx, float camTime = 0.0f)
    {
        demoContext->fxCamIdx.value = camIdx;
        demoContext->fxCamTime.value = camTime;
        renderEffectLayer(1.0f);
    }
};

TEST_F(EffectLayerFrames, PathFileIsReadOnlyWhenTheNameChanges)
{
    writePath("room1", 1.0f);
    writePath("room2", 2.0f);
    frame(0.2f);
    EXPECT_EQ(recCurrentMotion->name, "room1");
    EXPECT_EQ(controller.position[0], 1.0f);
    EXPECT_EQ(controller.manual, 1);
    // The file changes, the choice does not: nothing is read again.
    writePath("room1", 5.0f);
    frame(0.4f);
    EXPECT_EQ(controller.position[0], 1.0f);
    frame(1.0f);
    EXPECT_EQ(recCurrentMotion->name, "room2");
    EXPECT_EQ(controller.position[0], 2.0f);
    // Back to the first name: read again, now with its new content.
    frame(0.0f);
    EXPECT_EQ(controller.position[0], 5.0f);
    EXPECT_EQ(currentFxIndex, 8);
}

TEST_F(EffectLayerFrames, PlayPositionFollowsTheCameraTime)
{
    dir.write("recorder_motions/tunnel1", "0 0 0\n0 0 1\n0 1 0\n10 0 0\n0 0 1\n0 1 0\n20 0 0\n0 0 1\n0 1 0\n");
    frame(20.0f, 1.0f);
    EXPECT_EQ(recCurrentMotion->name, "tunnel1");
    EXPECT_EQ(recCurrentMotion->playPosition, 1.0f);
    EXPECT_NEAR(controller.position[0], 10.0f, 1e-4f);
    frame(20.0f, 2.0f);
    EXPECT_NEAR(controller.position[0], 20.0f, 1e-4f);
}

TEST_F(EffectLayerFrames, SegmentIndexIsWrittenEveryFrame)
{
    fxIdx.value = 6.9f;
    frame(0.0f);
    EXPECT_EQ(currentFxIndex, 6);
    fxIdx.value = -1.0f;
    frame(0.0f);
    EXPECT_EQ(currentFxIndex, -1);
}

}  // namespace
