// controller_input_test.cpp - the input callbacks steering the current camera controller.
#include <gtest/gtest.h>
#include <math.h>

#include "app/input.h"
#include "app/window.h"
#include "core/math.h"
#include "scene/controller.h"
#include "tests/scene/scene_test_util.h"

namespace {

class ControllerInput : public ::testing::Test {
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
        testFreeEntity(controller.camera);
        g_input = InputState();
    }
    CameraController controller = {};  // outlives the registry reset in TearDown
};

}  // namespace

// The input callbacks act on the current controller (their code lives with the window callbacks).
TEST_F(ControllerInput, InputSteersTheCurrentController)
{
    g_input = InputState();
    CameraController& c = controller;
    ASSERT_EQ(ctrlCreate(&c, "steered"), &c);
    ctrlUpdate(&c);
    on_key(KEY_UP);  // no current controller: nothing moves
    expectVec(c.position, 0, 0, 0);
    ctrlCurrent = &c;
    c.sensitivity.value = 2.0f;
    on_key(KEY_UP);
    expectVec(c.position, 0, 0, 2);
    on_key(KEY_UP);  // a fresh delta each press: no growth through the write-back
    expectVec(c.position, 0, 0, 4);
    on_key(KEY_LEFT);
    expectVec(c.position, -2, 0, 4);
    on_key(KEY_RIGHT);
    on_key(KEY_DOWN);
    expectVec(c.position, 0, 0, 2);
    on_key('a');
    expectVec(c.position, 0, 0, 2);

    // Left drag 10 pixels down pitches by -1 degree about right = up x forward.
    c.manual = 0;
    on_mouse_button(0, 4, 100, 100);
    on_mouse_move(100, 110);
    EXPECT_EQ(c.manual, 1);
    const float s1 = sinf(0.017453292f), c1 = cosf(0.017453292f);
    expectVec(c.forward, 0, s1, c1);
    expectVec(c.up, 0, c1, -s1);
    // 10 pixels left yaws by +1 degree about up.
    on_mouse_move(90, 110);
    float expected[3] = {0, s1, c1};
    float up[3] = {0, c1, -s1};
    vec3RotateAxis(expected, up, 1.0f);
    expectVec(c.forward, expected[0], expected[1], expected[2]);
    on_mouse_button(0, 3, 90, 110);

    // Right drag 10 pixels up lifts by 1 x sensitivity along the local y axis; forward stays.
    c.forward[0] = 0, c.forward[1] = 0, c.forward[2] = 1;
    c.up[0] = 0, c.up[1] = 1, c.up[2] = 0;
    ctrlUpdate(&c);
    float start[3] = {c.position[0], c.position[1], c.position[2]};
    on_mouse_button(2, 4, 50, 50);
    on_mouse_move(50, 40);
    expectVec(c.position, start[0], start[1] + 2.0f, start[2]);
    expectVec(c.forward, 0, 0, 1);
    on_mouse_button(2, 3, 50, 40);
    // A move without a button changes nothing.
    on_mouse_move(0, 0);
    expectVec(c.position, start[0], start[1] + 2.0f, start[2]);
}
