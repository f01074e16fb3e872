// hbao_test.cpp - occlusion parameters and the fixed projection without GL; on llvmpipe the linear depth
// of known depths and the occlusion of a wall meeting a floor against the open wall.
#include "render/hbao.h"

#include <math.h>

#include "engine/mox_shader.h"
#include "tests/render/render_fixture.h"

TEST(HbaoParams, TableOfParameterSets)
{
    struct Case {
        float intensity, bias, radius;
        float r2, negInvR2, radiusToScreen, aoMultiplier;
    } cases[] = {
        {1, 0.5f, 10, 100, -0.01f, 100, 2},
        {2, 0.25f, 2, 4, -0.25f, 20, 1.3333334f},
        {0, 0, 0, 0, -INFINITY, 0, 1},   // the per-frame reset
        {1, 1, 1, 1, -1, 10, INFINITY},  // bias 1: sent as it is
    };
    for (const Case& c : cases) {
        HbaoParams p = deferredHBAOParams(c.intensity, c.bias, c.radius);
        SCOPED_TRACE(testing::Message() << c.intensity << " " << c.bias << " " << c.radius);
        EXPECT_EQ(p.powExponent, c.intensity);
        EXPECT_EQ(p.nDotVBias, c.bias);
        EXPECT_EQ(p.radius, c.radius);
        EXPECT_EQ(p.R, c.radius);
        EXPECT_FLOAT_EQ(p.R2, c.r2);
        EXPECT_FLOAT_EQ(p.negInvR2, c.negInvR2);
        EXPECT_FLOAT_EQ(p.radiusToScreen, c.radiusToScreen);
        EXPECT_FLOAT_EQ(p.aoMultiplier, c.aoMultiplier);
    }
}

TEST(HbaoParams, FixedProjectionIgnoresTheCamera)
{
    float p[4];
    deferredHBAOProjection(p);
    EXPECT_NEAR(p[0], 1.9708767f, 1e-6);
    EXPECT_NEAR(p[1], 1.1086181f, 1e-6);
    EXPECT_EQ(p[2], 0.0f);
    EXPECT_EQ(p[3], 0.0f);
}

using HbaoGl = DeferredGl;

TEST_F(HbaoGl, LinearDepthOfKnownDepths)
{
    Camera camera;
    rtCamera(&camera, 45, 0.1f, 1000);
    const float n = 0.1f, f = 1000;
    for (float d : {0.0f, 0.5f, 0.9f, 0.999f, 1.0f}) {
        rtFillGbuffer(rtPlainFill(1, 1, 1, 0, 0, -1, d));
        deferredRenderLinearDepth(&camera);
        EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
        std::vector<float> px = rtReadTexture(deferredTargets.linearDepthTexture);
        float expected = (float)(2.0 * n * f / (f + n - d * (f - n)));
        EXPECT_NEAR(rtPixel(px, 7, 9)[0], expected, expected * 1e-4) << d;
        EXPECT_NEAR(rtPixel(px, RT_W - 1, RT_H - 1)[0], expected, expected * 1e-4) << d;
    }
}

TEST_F(HbaoGl, CornerIsDarkerThanTheOpenWall)
{
    // A wall facing the camera at depth 10 meets a floor at y = -2 on row 17 (of the fixed projection).
    GbufFill fill = rtPlainFill(1, 1, 1, 0, 0, -1, 0);
    fill.depthMode = 1;
    fill.wallZ = 10;
    fill.floorY = -2;
    fill.near = 0.1f;
    fill.far = 100;
    rtFillGbuffer(fill);
    Camera camera;
    rtCamera(&camera, 58, 0.1f, 100);
    deferredSetHBAOParams(1, 1, 0.1f, 6);
    deferredRenderLinearDepth(&camera);
    deferredRenderHBAO(&camera);
    deferredSetHBAOParams(0, 0, 0, 0);
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
    EXPECT_EQ(deferredTargets.hbao->slots[FB_COLOR0].texture, deferredTargets.aoBlurTexture2);
    std::vector<float> ao = rtReadTexture(deferredTargets.aoBlurTexture2);
    float openWall = rtPixel(ao, RT_W / 2, 45)[0];
    float wallAtCorner = rtPixel(ao, RT_W / 2, 19)[0];
    float floorAtCorner = rtPixel(ao, RT_W / 2, 15)[0];
    EXPECT_GT(openWall, 0.9f);
    EXPECT_LT(wallAtCorner, openWall - 0.05f);
    EXPECT_LT(floorAtCorner, openWall - 0.05f);
    // The raw occlusion never leaves 0..1.
    std::vector<float> raw = rtReadTexture(deferredTargets.aoTexture);
    for (size_t i = 0; i < raw.size(); i += 4) {
        ASSERT_GE(raw[i], 0.0f) << i;
        ASSERT_LE(raw[i], 1.0f) << i;
    }
}

TEST_F(HbaoGl, BiasOfOneLeavesTheCornerUnoccluded)
{
    // The corner of the test above under biases approaching 1: the occlusion fades to none, and a bias of
    // exactly 1 (an infinite multiplier for an empty sum) gives none at all rather than black.
    GbufFill fill = rtPlainFill(1, 1, 1, 0, 0, -1, 0);
    fill.depthMode = 1;
    fill.wallZ = 10;
    fill.floorY = -2;
    fill.near = 0.1f;
    fill.far = 100;
    rtFillGbuffer(fill);
    Camera camera;
    rtCamera(&camera, 58, 0.1f, 100);
    float previous = 0.0f;
    for (float bias : {0.1f, 0.5f, 0.9f, 1.0f}) {
        SCOPED_TRACE(bias);
        deferredSetHBAOParams(1, 1, bias, 6);
        deferredRenderLinearDepth(&camera);
        deferredRenderHBAO(&camera);
        EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
        std::vector<float> raw = rtReadTexture(deferredTargets.aoTexture);
        std::vector<float> ao = rtReadTexture(deferredTargets.aoBlurTexture2);
        float corner = rtPixel(ao, RT_W / 2, 17)[0];
        EXPECT_GE(corner, previous);
        previous = corner;
        if (bias == 1.0f) {
            for (size_t i = 0; i < raw.size(); i += 4) ASSERT_EQ(raw[i], 1.0f) << i;
            for (size_t i = 0; i < ao.size(); i += 4) ASSERT_EQ(ao[i], 1.0f) << i;
        }
    }
    deferredSetHBAOParams(0, 0, 0, 0);
}
