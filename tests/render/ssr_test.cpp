// ssr_test.cpp - dispatch sizes without GL, and on llvmpipe a reflection frame over a reflective G-buffer.
#include "render/ssr.h"

#include "engine/mox_shader.h"
#include "render/compute_pass.h"
#include "render/deferred_composite.h"
#include "render/hbao.h"
#include "tests/render/render_fixture.h"
#include "tests/support/log_capture.h"

TEST(SsrDispatch, GroupsOfTheGenericPassAndTheMarch)
{
    struct Case {
        int w, h;
        uint32_t gx, gy;
        int sx, sy;
    } cases[] = {
        {1920, 1080, 120, 68, 60, 34}, {1000, 1080, 62, 68, 31, 34},  // the last 8 columns stay untouched in the generic pass
        {512, 512, 32, 32, 16, 16},    {15, 1, 0, 1, 0, 0},          {0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t gx, gy;
        int sx, sy;
        deferredComputeGroups(c.w, c.h, &gx, &gy);
        deferredSSRGroups(c.w, c.h, &sx, &sy);
        EXPECT_EQ(gx, c.gx) << c.w << "x" << c.h;
        EXPECT_EQ(gy, c.gy) << c.w << "x" << c.h;
        EXPECT_EQ(sx, c.sx) << c.w << "x" << c.h;
        EXPECT_EQ(sy, c.sy) << c.w << "x" << c.h;
    }
}

class SsrGl : public DeferredCameraGl {};

TEST_F(SsrGl, ReflectionFrameLeavesNoGlErrorAndOnlyReflectiveSurfacesReflect)
{
    GbufFill fill = rtPlainFill(0.5f, 0.5f, 0.5f, 0, 0, -1, 0);
    fill.depthMode = 1;
    fill.wallZ = 10;
    fill.floorY = -2;
    fill.near = 0.1f;
    fill.far = 100;
    fill.specular = 1;
    fill.materialId[0] = 0x40;  // left half reflective
    fill.materialId[1] = 0;
    fill.splitX = RT_W / 2;
    rtFillGbuffer(fill);
    fbPush();
    fbSetCurrent(deferredTargets.deepShadow);
    glClearColor(1, 1, 1, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    fbPop();
    rtGlError();
    LogCapture log;
    deferredRenderLinearDepth(&camera);
    deferredRenderSSR(&camera, deferredTargets.deep);
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
    EXPECT_FALSE(log.contains("glError")) << log.text;
    std::vector<float> px = rtReadTexture(deferredTargets.ssrDestTexture);
    // The march writes the lower-left quarter; the right half of the screen is not reflective.
    float right = 0;
    for (int y = 0; y < RT_H / 2; y++)
        for (int x = RT_W / 4; x < RT_W / 2; x++) right += rtPixel(px, x, y)[3];
    EXPECT_EQ(right, 0.0f);
    float left = 0;
    for (int y = 0; y < RT_H / 2; y++)
        for (int x = 0; x < RT_W / 4; x++) left += rtPixel(px, x, y)[3];
    EXPECT_GT(left, 0.0f);  // the floor reflects the wall
}

TEST_F(SsrGl, MarchReadsTheCameraProjectionTransposed)
{
    // Row-major matrices go up transposed, so that GL's column-major reading gives the same matrix: read
    // back, element (row r, column c) sits at c * 4 + r. A perspective projection is not symmetric.
    rtFillGbuffer(rtPlainFill(0.5f, 0.5f, 0.5f, 0, 0, -1, rtDepthOf(10, 0.1f, 100)));
    deferredRenderLinearDepth(&camera);
    deferredRenderSSR(&camera, deferredTargets.deep);
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
    float got[16] = {};
    glGetUniformfv(deferredState.compute[DEFERRED_CS_SSR]->glName, 10, got);  // "mCameraProjection"
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) EXPECT_FLOAT_EQ(got[c * 4 + r], camera.projection[r * 4 + c]) << r << "," << c;
}
