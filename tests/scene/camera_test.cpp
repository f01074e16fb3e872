// camera_test.cpp - projections of cameras and lights, the per-camera modelview set-up, the cascade
// split distances for the default weight and the cascade crops of a directional light.
#include "scene/camera.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "core/math.h"
#include "core/random.h"
#include "tests/scene/scene_test_util.h"
#include "tests/support/log_capture.h"

namespace {

// Elements are row-major, so index i is row i / 4, column i % 4: a translation shows up at 3, 7
// and 11. EXPECT_NEAR doesn't stop at the first mismatch, so one failure lists each wrong element.
void expectMatrix(const float* m, const float* expected, float tolerance, const char* what)
{
    for (int i = 0; i < 16; i++) EXPECT_NEAR(m[i], expected[i], tolerance) << what << " element " << i;
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

TEST(CameraProjection, PerspectiveAndOrthographicVariants)
{
    TestArena a;
    Camera* c = a.keep(entCreateCamera(90.0f));
    c->aspect = 2.0f;
    c->near = 1.0f;
    c->far = 11.0f;
    // The projection is built from the fields as they stand at this call, so fov, aspect, near and
    // far have to be set before it.
    entSetupTransformation(c);
    // t = tan 45 = 1: x scale n/(t a) = 0.5, y scale 1, depth (n+f)/(f-n) = 1.2 and -2fn/(f-n) = -2.2, w = z.
    const float perspective[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.2f, -2.2f, 0, 0, 1, 0};
    expectMatrix(c->projection, perspective, 1e-6f, "perspective");

    // fov 0: the unit box with y pointing down.
    Camera* flat = a.keep(entCreateCamera(0.0f));
    flat->near = 1.0f;
    flat->far = 3.0f;
    entSetupTransformation(flat);
    // Depth here runs from 0 to 1, not from -1 to 1 as in the perspective case: 0.5 z - 0.5 gives
    // 0 at near = 1 and 1 at far = 3. The x scale of 2 takes -0.5..0.5 to -1..1.
    const float unitBox[16] = {2, 0, 0, 0, 0, -2, 0, 0, 0, 0, 0.5f, -0.5f, 0, 0, 0, 1};
    expectMatrix(flat->projection, unitBox, 1e-6f, "camera ortho");

    // A light with fov 0 uses its own box: left -5, right 5, bottom -5, top 5.
    Light* sun = a.keep(entCreateLightDirectional(10.0f, 10.0f, false));
    sun->near = 0.0f;
    sun->far = 10.0f;
    entSetupTransformation(sun);
    // The scale is 2 / (5 - -5) = 0.2 on x and y. Depth is 1 / (10 - 0) = 0.1 with no offset
    // because near is 0, so z = 10 lands on 1.
    const float sunBox[16] = {0.2f, 0, 0, 0, 0, 0.2f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 1};
    expectMatrix(sun->projection, sunBox, 1e-6f, "light ortho");

    // Objects get no projection.
    Object* o = a.keep(entCreateEmptyObject());
    entSetupTransformation(o);
    for (int i = 0; i < 16; i++) EXPECT_EQ(o->projection[i], 0.0f);
}

TEST(CameraProjection, ZeroAspectIsReportedOnEveryUpdate)
{
    TestArena a;
    Camera* c = a.keep(entCreateCamera(60.0f));
    LogCapture log;
    entSetupTransformation(c);
    entSetupTransformation(c);
    size_t first = log.text.find("Camera aspect ratio invalid");
    // Has to be fatal: with npos, first + 1 would wrap to 0 and the next search would start from
    // the beginning of the log.
    ASSERT_NE(first, std::string::npos);
    // Searching from first + 1 skips the message already found, so this passes only if the second
    // call logged its own.
    EXPECT_NE(log.text.find("Camera aspect ratio invalid", first + 1), std::string::npos);
    EXPECT_NE(log.text.find("\x1b[31m"), std::string::npos) << "an error line";
}

TEST(CameraSetup, ModelviewsForOneCamera)
{
    TestArena a;
    Scene* s = a.scene();
    Camera* c = a.keep(entCreateCamera(60.0f));
    c->aspect = 1.0f;
    entSetPosition(c, 0, 0, -10);
    ptrArrayPush(&s->cameras, c);
    Object* o = a.keep(entCreateEmptyObject());
    entSetPosition(o, 1, 2, 3);
    o->scale[0] = 2.0f;
    scnAddEntity(s, o);
    Light* l = a.keep(entCreateLightSpot(30.0f, false));
    entSetPosition(l, 0, 5, 0);
    l->scale[1] = 7.0f;  // lights take no scale into their modelview
    scnAddLight(s, l);
    // Deliberately not pushed to the scene's cameras, so its matrices are set up by hand below.
    Camera* outside = a.keep(entCreateCamera(60.0f));
    outside->aspect = 1.0f;
    entSetPosition(outside, 3, 0, 0);
    scnUpdate(s);
    entSetupTransformation(outside);
    // The view is the inverse of the world matrix. The inversion works in place, hence the copy,
    // which leaves world intact.
    memcpy(outside->view, outside->world, sizeof(outside->view));
    mat4InverseRigid(outside->view);

    scnSetupCamera(s, c);
    // The x scale of 2 touches only column 0, not the translation: x stays 1, y stays 2, and z is
    // 3 - (-10) = 13 as seen from the camera.
    const float objectMv[16] = {2, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 13, 0, 0, 0, 1};
    expectMatrix(o->modelview, objectMv, 1e-5f, "object");
    EXPECT_NEAR(o->viewPosition[2], 13.0f, 1e-5f);
    const float lightMv[16] = {1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1, 10, 0, 0, 0, 1};
    expectMatrix(l->modelview, lightMv, 1e-5f, "light");
    expectMatrix(c->modelview, kIdentity, 1e-5f, "own camera");
    EXPECT_NEAR(c->viewPosition[2], 0.0f, 1e-5f);

    // A camera from outside the scene also gets its own modelview.
    scnSetupCamera(s, outside);
    // The second set-up overwrites the modelviews of the first, which is why those were checked
    // before it. Seen from x = 3, the object at x = 1 is at -2 and the scene's own camera at -3.
    EXPECT_NEAR(o->viewPosition[0], -2.0f, 1e-5f);
    expectMatrix(outside->modelview, kIdentity, 1e-5f, "outside camera");
    EXPECT_NEAR(c->viewPosition[0], -3.0f, 1e-5f);
    EXPECT_NEAR(c->viewPosition[2], -10.0f, 1e-5f);
}

// Split i blends a logarithmic and an even spacing by lambda. For i = 1 of 4 between 0.1 and 1000,
// the logarithmic one is 0.1 * 10000^(1/4) = 1 and the even one 0.1 + 999.9 / 4 = 250.075, so
// lambda 0.75 gives 0.75 * 1 + 0.25 * 250.075 = 63.26875. The tolerance is relative because the
// distances span four decades.
TEST(CameraCascades, SplitsForEachWeight)
{
    TestArena a;
    struct SplitCase {
        float lambda;
        float expected[5];
    } cases[] = {
        {0.75f, {0.1f, 63.26875f, 132.5125f, 262.50625f, 1000.0f}},
        {1.0f, {0.1f, 1.0f, 10.0f, 100.0f, 1000.0f}},          // purely logarithmic
        {0.0f, {0.1f, 250.075f, 500.05f, 750.025f, 1000.0f}},  // evenly spaced
    };
    Camera* c = a.keep(entCreateCamera(60.0f));
    c->aspect = 1.0f;
    Light* sun = a.keep(entCreateLightDirectional(100.0f, 100.0f, false));
    Scene* s = a.scene();
    ptrArrayPush(&s->cameras, c);
    scnAddLight(s, sun);
    scnUpdate(s);
    for (const SplitCase& k : cases) {
        c->lambda = k.lambda;
        for (int i = 0; i <= 4; i++)
            EXPECT_NEAR(entCascadeSplit(c, i, 4), k.expected[i], 2e-4f * k.expected[i]) << k.lambda << " " << i;
        for (int i = 0; i < 4; i++) {
            float projection[16], split = 0;
            // The returned split is the far end of cascade i, which is split i + 1.
            entSetupShadowCascade(sun, c, i, 4, projection, &split);
            EXPECT_NEAR(split, k.expected[i + 1], 2e-4f * k.expected[i + 1]) << "far of cascade " << i;
        }
    }
}

// A light looking along the camera's axis whose box is exactly the slice's far face: no crop.
TEST(CameraCascades, SliceFillingTheBoxIsNotCropped)
{
    TestArena a;
    Camera* c = a.keep(entCreateCamera(90.0f));
    c->aspect = 1.0f;
    c->near = 1.0f;
    c->far = 3.0f;
    // At fov 90 and aspect 1 the far face at z = 3 reaches 3 * tan 45 = 3 to each side, exactly
    // the half width of this 6 by 6 box.
    Light* sun = a.keep(entCreateLightDirectional(6.0f, 6.0f, false));
    Scene* s = a.scene();
    ptrArrayPush(&s->cameras, c);
    scnAddLight(s, sun);
    scnUpdate(s);
    float projection[16], split = 0;
    entSetupShadowCascade(sun, c, 0, 1, projection, &split);
    EXPECT_FLOAT_EQ(split, 3.0f);
    expectMatrix(projection, sun->projection, 1e-5f, "uncropped");
}

static float randomIn(float lo, float hi) { return lo + (hi - lo) * (float)crtRand() / 32767.0f; }

// For any poses, the crop maps all eight corners of its slice into the light's unit square.
TEST(CameraCascades, CropsContainTheirSlices)
{
    // A fixed seed repeats the same draws on each run, so a reported round can be reproduced.
    // Adding or removing a draw changes the poses of the rounds after it.
    crtSrand(77u);
    for (int round = 0; round < 50; round++) {
        TestArena a;
        Camera* c = a.keep(entCreateCamera(randomIn(30.0f, 100.0f)));
        c->aspect = randomIn(0.5f, 2.5f);
        c->far = randomIn(50.0f, 1000.0f);
        entSetPosition(c, randomIn(-50, 50), randomIn(-50, 50), randomIn(-50, 50));
        c->rotation[0] = randomIn(-80, 80);
        c->rotation[1] = randomIn(-180, 180);
        Light* sun = a.keep(entCreateLightDirectional(100.0f, 100.0f, false));
        sun->far = 5000.0f;
        sun->rotation[0] = randomIn(20, 89);
        sun->rotation[1] = randomIn(-180, 180);
        Scene* s = a.scene();
        ptrArrayPush(&s->cameras, c);
        scnAddLight(s, sun);
        scnUpdate(s);
        for (int i = 0; i < 4; i++) {
            float projection[16], split;
            entSetupShadowCascade(sun, c, i, 4, projection, &split);
            float z0 = entCascadeSplit(c, i, 4), z1 = entCascadeSplit(c, i + 1, 4);
            // Tangent of half the vertical fov, with 0.017453292 converting degrees to radians. A
            // slice at depth z is then z * t high and z * t * aspect wide on each side of the
            // axis.
            float t = tanf(c->fov * 0.5f * 0.017453292f);
            for (int k = 0; k < 8; k++) {
                // The first four corners lie on the far face and the other four on the near one;
                // bit 0 of k picks the side in x and bit 1 the side in y. So k = 6 is the near
                // corner at -x, +y.
                float z = k < 4 ? z1 : z0;
                float v[4] = {((k & 1) ? 1.0f : -1.0f) * z * t * c->aspect, ((k & 2) ? 1.0f : -1.0f) * z * t, z, 1};
                // The corner goes from camera space to world, then to light space, then through
                // the cropped projection. Each step overwrites v, so the order matters.
                vec4TransformMat4(v, c->world);
                vec4TransformMat4(v, sun->view);
                vec4TransformMat4(v, projection);
                // Only x and y are checked, as the crop concerns the light's square and not its
                // depth. The extra 1e-3 absorbs float rounding, since a tight crop puts corners
                // right on the edge.
                EXPECT_LE(fabsf(v[0] / v[3]), 1.0f + 1e-3f) << round << " cascade " << i;
                EXPECT_LE(fabsf(v[1] / v[3]), 1.0f + 1e-3f) << round << " cascade " << i;
            }
        }
    }
}
