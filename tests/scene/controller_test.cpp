// controller_test.cpp - the camera controller: a new controller's camera, sensitivity-scaled local moves,
// following an attached camera, re-orthonormalisation, shared sensitivity names.
#include "scene/controller.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <deque>
#include <vector>

#include "core/math.h"
#include "engine/render_size.h"
#include "scene/scene.h"
#include "tests/scene/scene_test_util.h"
#include "tests/support/log_capture.h"

namespace {

class Controller : public ::testing::Test {
protected:
    void SetUp() override
    {
        CvarRegistryReset();
        ctrlCurrent = nullptr;
    }
    void TearDown() override
    {
        ctrlCurrent = nullptr;
        CvarRegistryReset();
        for (Camera* camera : cameras) testFreeEntity(camera);
    }
    // Zeroed controller storage that outlives the test body: the registry still links its sensitivity
    // record when TearDown resets the registry.
    CameraController& storage()
    {
        controllers.emplace_back();
        return controllers.back();
    }
    // ctrlCreate, keeping the camera it makes for the end of the test.
    CameraController* create(CameraController* c, const char* name)
    {
        CameraController* result = ctrlCreate(c, name);
        if (result) cameras.push_back(result->camera);
        return result;
    }
    std::vector<Camera*> cameras;
    std::deque<CameraController> controllers;
};

}  // namespace

TEST_F(Controller, NewControllerLooksDownPlusZ)
{
    CameraController& c = storage();
    ASSERT_EQ(create(&c, "probe"), &c);
    ASSERT_NE(c.camera, nullptr);
    EXPECT_STREQ(c.camera->name, "probe");
    EXPECT_EQ(c.camera->fov, 90.0f);
    EXPECT_FLOAT_EQ(c.camera->aspect, (float)g_renderWidth / (float)g_renderHeight);
    EXPECT_EQ(c.manual, 1);
    EXPECT_EQ(c.attached, nullptr);
    Cvar* s = CvarFind(":controller_probe_sensitivity");
    ASSERT_EQ(s, &c.sensitivity);
    EXPECT_EQ(s->value, 1.0f);
    EXPECT_FLOAT_EQ(s->min, 0.01f);
    EXPECT_EQ(s->max, 10.0f);

    ctrlUpdate(&c);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(c.camera->view[i], identity[i]) << i;
        EXPECT_EQ(c.camera->world[i], identity[i]) << i;
        EXPECT_EQ(c.orientation[i], identity[i]) << i;
    }
    expectVec(c.camera->position, 0, 0, 0);
    EXPECT_EQ(ctrlCreate(nullptr, "x"), nullptr);
}

TEST_F(Controller, MoveIsLocalAndScaledBySensitivity)
{
    CameraController& c = storage();
    create(&c, "mover");
    ctrlUpdate(&c);
    c.sensitivity.value = 2.0f;
    c.manual = 0;
    float d[3] = {0, 0, 1};
    ctrlMove(&c, d);
    expectVec(c.position, 0, 0, 2);
    expectVec(d, 0, 0, 2);  // the caller's vector receives the world step
    EXPECT_EQ(c.manual, 1);

    // Turned to look along +x: a step forward goes along +x, a step right along -z.
    c.forward[0] = 1, c.forward[1] = 0, c.forward[2] = 0;
    ctrlUpdate(&c);
    expectVec(c.camera->world + 8, -1, 0, 0);  // row 2 holds the z of right (0,0,-1), up and forward
    float step[3] = {0, 0, 1};
    ctrlMove(&c, step);
    expectVec(c.position, 2, 0, 2);
    float side[3] = {1, 0, 0};
    ctrlMove(&c, side);
    expectVec(c.position, 2, 0, 0);
    // The camera follows at the next update, its view taking the new position to the origin.
    ctrlUpdate(&c);
    float origin[4] = {2, 0, 0, 1};
    vec4TransformMat4(origin, c.camera->view);
    expectVec(origin, 0, 0, 0);
    expectVec(c.camera->viewPosition, 2, 0, 0);
}

TEST_F(Controller, FollowsAnAttachedCameraAndItsLens)
{
    Scene* s = scnCreate();
    Camera* lens = entCreateCamera(30.0f);
    lens->aspect = 1.5f;
    lens->near = 0.5f;
    lens->far = 300.0f;
    lens->lambda = 0.5f;
    entSetPosition(lens, 1, 2, 3);
    lens->rotation[1] = 90.0f;
    lens->rotation[2] = 20.0f;
    ptrArrayPush(&s->cameras, lens);

    CameraController& c = storage();
    create(&c, "follower");
    c.attached = lens;
    c.manual = 0;
    for (int frame = 0; frame < 2; frame++) {
        lens->position[0] = 1.0f + frame;
        scnUpdate(s);
        ctrlUpdate(&c);
        for (int i = 0; i < 16; i++) {
            EXPECT_NEAR(c.camera->world[i], lens->world[i], 1e-5f) << i;
            EXPECT_NEAR(c.camera->view[i], lens->view[i], 1e-5f) << i;
            EXPECT_EQ(c.camera->projection[i], lens->projection[i]) << i;
        }
        EXPECT_EQ(c.camera->fov, 30.0f);
        EXPECT_EQ(c.camera->near, 0.5f);
        EXPECT_EQ(c.camera->far, 300.0f);
        EXPECT_EQ(c.camera->lambda, 0.5f);
    }
    // Manual: the pose is the controller's own, the lens still the attached camera's.
    c.manual = 1;
    lens->fov = 45.0f;
    float back[3] = {0, 0, -1};
    ctrlMove(&c, back);
    scnUpdate(s);
    ctrlUpdate(&c);
    EXPECT_EQ(c.camera->fov, 45.0f);
    expectVec(back, -1, 0, 0);  // backwards along the followed camera's forward, +x
    EXPECT_NEAR(c.camera->world[3], lens->world[3] - 1.0f, 1e-5f);
    testFreeEntity(lens);
    testFreeScene(s);
}

TEST_F(Controller, ReorthonormalisesOnlyWhenSkewed)
{
    CameraController& c = storage();
    create(&c, "skew");
    // An orthonormal pose off the axes (rounding noise far below 0.00001) is taken as it is.
    float pose[16] = {};
    mat4RotationEuler(pose, 30.0f, 40.0f, 0.0f);
    for (int k = 0; k < 3; k++) {
        c.forward[k] = pose[4 * k + 2];
        c.up[k] = pose[4 * k + 1];
    }
    ctrlUpdate(&c);
    for (int r = 0; r < 3; r++)
        for (int k = 0; k < 3; k++) EXPECT_EQ(c.camera->world[4 * r + k], c.orientation[4 * k + r]) << r << "," << k;

    // Forward tilted off a perpendicular up: world rows 0 and 1 (x and y of right, up, forward) are
    // skewed by e = fx * fy and come out nearly orthogonal and of unit length.
    c.forward[0] = 0.05f, c.forward[1] = 0.05f, c.forward[2] = 1.0f;
    vec3Normalize(c.forward);
    c.up[0] = 0, c.up[1] = 1, c.up[2] = 0;
    float e = c.forward[0] * c.forward[1];
    ASSERT_GT(e, 0.00001f);
    ctrlUpdate(&c);
    const float* x = c.camera->world;
    const float* y = c.camera->world + 4;
    float dot = x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
    EXPECT_LT(fabsf(dot), 0.05f * e);
    for (int r = 0; r < 3; r++) {
        const float* v = c.camera->world + 4 * r;
        EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0f, 1e-4f) << "row " << r;
    }
    EXPECT_EQ(c.camera->world[15], 1.0f);
}

// Two owners of one name: the registry refuses the second, which must still move at the default.
TEST_F(Controller, SharedSensitivityNameStillMoves)
{
    CameraController& first = storage();
    CameraController& second = storage();
    second.sensitivity.value = 0.0f;
    create(&first, "landscape");
    first.sensitivity.value = 3.0f;
    {
        LogCapture log;
        create(&second, "landscape");
        EXPECT_TRUE(log.contains("Cant register variable :controller_landscape_sensitivity, allready defined"));
    }
    EXPECT_EQ(CvarFind(":controller_landscape_sensitivity"), &first.sensitivity);
    EXPECT_EQ(second.sensitivity.value, 1.0f);
    ctrlUpdate(&second);
    float d[3] = {0, 0, 1};
    ctrlMove(&second, d);
    expectVec(second.position, 0, 0, 1);
    free(second.sensitivity.valueText);  // the refused record keeps its own text; its owner frees it

    // Setting up the same storage again keeps its one registration.
    create(&first, "landscape");
    EXPECT_EQ(CvarFind(":controller_landscape_sensitivity"), &first.sensitivity);
    int count = 0;
    for (Cvar* v = CvarFirst(); v; v = v->next)
        count += strcmp(v->name, ":controller_landscape_sensitivity") == 0 ||
                 strcmp(v->name, "controller_landscape_sensitivity") == 0;
    EXPECT_EQ(count, 1);
}
