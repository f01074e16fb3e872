// deferred_composite_test.cpp - which passes a composite runs for the switches and flags, and on
// llvmpipe the composed pixels of a known G-buffer and light target with occlusion and reflections off.
#include "render/deferred_composite.h"

#include "engine/mox_shader.h"
#include "render/hbao.h"
#include "tests/render/render_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/pass_marks.h"

TEST(DeferredCompositePlan, SwitchesAndFlags)
{
    struct Case {
        int hbao, ssr;
        uint32_t flags;
        bool linearDepth, hbaoPass, ssrPass;
    } cases[] = {
        {0, 0, 3, false, false, false}, {1, 0, 0, false, false, false}, {1, 0, 1, true, true, false},
        {0, 1, 2, true, false, true},   {1, 1, 3, true, true, true},    {1, 1, 2, true, false, true},
        {0, 1, 1, true, false, false},  {1, 1, 4, false, false, false},
    };
    for (const Case& c : cases) {
        DeferredCompositePlan plan = deferredCompositePlan(c.hbao, c.ssr, c.flags);
        EXPECT_EQ(plan.linearDepth, c.linearDepth) << c.hbao << c.ssr << c.flags;
        EXPECT_EQ(plan.hbao, c.hbaoPass) << c.hbao << c.ssr << c.flags;
        EXPECT_EQ(plan.ssr, c.ssrPass) << c.hbao << c.ssr << c.flags;
    }
}

class DeferredCompositeGl : public DeferredGl {
protected:
    Camera camera;
    Framebuffer* target = nullptr;
    Texture* colour = nullptr;
    void SetUp() override
    {
        DeferredGl::SetUp();
        if (IsSkipped()) return;
        rtCamera(&camera, 60, 0.1f, 100);
        static Framebuffer* fb = nullptr;
        static Texture* tex = nullptr;
        if (!fb) {
            fb = rtFb("test_composite_target");
            tex = rtTex(RT_W, RT_H, IMG_RGBA16F);
            fbAttachTexture(fb, FB_COLOR0, 0, tex);
        }
        target = fb;
        colour = tex;
        GbufFill fill = rtPlainFill(0.5f, 0.25f, 1.0f, 0, 0, -1, rtDepthOf(10, 0.1f, 100));
        fill.backgroundRows = 4;
        fill.albedo[0][0] = fill.albedo[1][0] = 0.5f;
        rtFillGbuffer(fill);
        fbPush();
        fbSetCurrent(deferredTargets.deepShadow);
        glClearColor(0.3f, 0.2f, 0.1f, 0.0f);  // what the light passes would have added
        glClear(GL_COLOR_BUFFER_BIT);
        fbPop();
        deferredState.hbaoEnabled = 0;
        deferredState.ssrEnabled = 0;
    }
    void setAmbient(float ambient, float fill)
    {
        ShaderProgram* p = deferredState.programs[DEFERRED_COMPOSITE];
        float a[4] = {ambient, ambient, ambient, 0}, f[4] = {fill, fill, fill, 0};
        shaderSetUniformVec4(p, "vGlobalAmbientColor", a);
        shaderSetUniformVec4(p, "vGlobalFillColor", f);
    }
};

TEST_F(DeferredCompositeGl, OcclusionAndReflectionsOffGiveTheLitColour)
{
    struct Case {
        float ambient, fill;
    } cases[] = {{0, 0}, {0.2f, 0}, {0.1f, 0.3f}};
    const float albedo[3] = {0.5f, 0.25f, 1.0f}, light[3] = {0.3f, 0.2f, 0.1f};
    for (const Case& c : cases) {
        setAmbient(c.ambient, c.fill);
        Framebuffer* before = fbCurrent;
        deferredRenderComposite(&camera, target, 3);
        EXPECT_EQ(fbCurrent, before);
        EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
        std::vector<float> px = rtReadTexture(colour);
        const float* surface = rtPixel(px, 20, 10);
        const float* sky = rtPixel(px, 20, RT_H - 1);
        for (int k = 0; k < 3; k++) {
            // Occlusion off reads white, so ambient counts whole.
            EXPECT_NEAR(surface[k], light[k] + albedo[k] * (c.ambient + c.fill), 2e-3) << c.ambient << " " << k;
            EXPECT_NEAR(sky[k], albedo[k] + light[k], 2e-3) << k;  // background: its colour, plus scattered light
        }
        EXPECT_FLOAT_EQ(surface[3], 1.0f);
    }
    setAmbient(0, 0);
    // The disabled effects left their neutral inputs.
    std::vector<float> ao = rtReadTexture(deferredTargets.hbao->slots[FB_COLOR0].texture);
    EXPECT_FLOAT_EQ(rtPixel(ao, 5, 5)[0], 1.0f);
    std::vector<float> ssr = rtReadTexture(deferredTargets.ssrDestTexture);
    EXPECT_FLOAT_EQ(rtPixel(ssr, 5, 5)[0], 0.0f);
    EXPECT_FLOAT_EQ(rtPixel(ssr, 5, 5)[3], 0.0f);
}

TEST_F(DeferredCompositeGl, FullPassWithEveryEffectLeavesNoGlError)
{
    GbufFill fill = rtPlainFill(0.5f, 0.5f, 0.5f, 0, 0, -1, 0);
    fill.depthMode = 1;
    fill.wallZ = 10;
    fill.floorY = -2;
    fill.near = 0.1f;
    fill.far = 100;
    fill.specular = 1;
    fill.materialId[0] = fill.materialId[1] = 0x40;
    rtFillGbuffer(fill);
    rtCamera(&camera, 58, 0.1f, 100);
    LogCapture log;
    deferredState.hbaoEnabled = 1;
    deferredState.ssrEnabled = 1;
    std::string marks;
    {
        PassMarks recorder;
        for (int frame = 0; frame < 2; frame++) deferredRenderComposite(&camera, target, 3);
        marks = recorder.marks;
    }
    deferredState.hbaoEnabled = 0;
    deferredState.ssrEnabled = 0;
    // Linear depth, occlusion and reflections inside one pair of marks per composite, its own draw in another.
    EXPECT_EQ(marks, "ao_ssr+ ao_ssr- composite+ composite- ao_ssr+ ao_ssr- composite+ composite-");
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
    EXPECT_FALSE(log.contains("glError")) << log.text;
    EXPECT_FALSE(log.contains("No uniform")) << log.text;
    EXPECT_EQ(deferredTargets.hbao->slots[FB_COLOR0].texture, deferredTargets.aoBlurTexture2);
}

TEST_F(DeferredCompositeGl, OverrideSetsTheProjectionAspect)
{
    deferredSizeOverride = {1, 32, 32};
    deferredRenderComposite(&camera, target, 0);
    deferredSizeOverride = {};
    ShaderUniform* u =
        shaderFindUniformByName(deferredState.programs[DEFERRED_COMPOSITE], "vCameraProjectionParams", UNIFORM_VEC4);
    float* v = (float*)u->value;
    EXPECT_FLOAT_EQ(v[0], v[1]);  // square override: aspect 1
    rtGlError();
}

TEST_F(DeferredCompositeGl, AmbientIsScaledByTheBlurredOcclusion)
{
    // The wall-and-floor corner with occlusion on: every surface pixel is albedo x (ambient x AO + fill),
    // the AO read from the blurred result, which differs from the raw occlusion near the corner.
    GbufFill fill = rtPlainFill(0.5f, 0.5f, 0.5f, 0, 0, -1, 0);
    fill.depthMode = 1;
    fill.wallZ = 10;
    fill.floorY = -2;
    fill.near = 0.1f;
    fill.far = 100;
    rtFillGbuffer(fill);  // the light target is cleared
    rtCamera(&camera, 58, 0.1f, 100);
    setAmbient(0.6f, 0.1f);
    deferredSetHBAOParams(1, 1, 0.1f, 6);
    deferredRenderComposite(&camera, target, 3);
    deferredSetHBAOParams(0, 0, 0, 0);
    setAmbient(0, 0);
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
    std::vector<float> px = rtReadTexture(colour);
    std::vector<float> blurred = rtReadTexture(deferredTargets.aoBlurTexture2);
    std::vector<float> raw = rtReadTexture(deferredTargets.aoTexture);
    float worst = 0, rawToBlurred = 0;
    for (int y = 0; y < RT_H; y++)
        for (int x = 0; x < RT_W; x++) {
            float ao = rtPixel(blurred, x, y)[0];
            worst = fmaxf(worst, fabsf(rtPixel(px, x, y)[0] - 0.5f * (0.6f * ao + 0.1f)));
            rawToBlurred = fmaxf(rawToBlurred, fabsf(rtPixel(raw, x, y)[0] - ao));
        }
    EXPECT_LT(worst, 2e-3f);
    EXPECT_GT(rawToBlurred, 0.05f);  // the two differ enough to tell which one was read
}

TEST_F(DeferredCompositeGl, ReflectionsAreReadAtHalfScaleAndWeightedBySpecular)
{
    // Reflections in a gradient (red = u, green = v): the reflective left half adds the gradient at half the
    // pixel's texture coordinate (the march fills the lower-left quarter), times the surface's specular.
    // Both switches are off, so nothing overwrites the gradient that stands in for the march's result.
    Texture* gradient = rtTex(RT_W, RT_H, IMG_RGBA16F);
    txtSetupForGL(gradient);
    std::vector<float> texels(RT_W * RT_H * 4);
    for (int y = 0; y < RT_H; y++)
        for (int x = 0; x < RT_W; x++) {
            float* t = &texels[4 * (y * RT_W + x)];
            t[0] = (x + 0.5f) / RT_W;
            t[1] = (y + 0.5f) / RT_H;
            t[2] = 0.25f;
            t[3] = 1.0f;
        }
    glBindTexture(GL_TEXTURE_2D, gradient->glName);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, RT_W, RT_H, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);

    GbufFill fill = rtPlainFill(0.25f, 0.25f, 0.25f, 0, 0, -1, rtDepthOf(10, 0.1f, 100));
    fill.specular = 0.5f;
    fill.materialId[0] = 0x40;
    fill.materialId[1] = 0;
    fill.splitX = RT_W / 2;
    rtFillGbuffer(fill);
    setAmbient(0, 0);
    Texture* marched = deferredTargets.ssrDestTexture;
    deferredTargets.ssrDestTexture = gradient;
    deferredRenderComposite(&camera, target, 3);
    deferredTargets.ssrDestTexture = marched;
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);

    std::vector<float> px = rtReadTexture(colour);
    const float specular = roundf(0.5f * 255) / 255;  // as the 8-bit G-buffer stores it
    int checked = 0;
    for (int y = 1; y < RT_H; y += 3)
        for (int x = 1; x < RT_W; x += 3) {
            const float* p = rtPixel(px, x, y);
            SCOPED_TRACE(testing::Message() << x << "," << y);
            if (x < RT_W / 2) {
                EXPECT_NEAR(p[0], 0.5f * (x + 0.5f) / RT_W * specular, 4e-3);
                EXPECT_NEAR(p[1], 0.5f * (y + 0.5f) / RT_H * specular, 4e-3);
                EXPECT_NEAR(p[2], 0.25f * specular, 2e-3);
                checked++;
            } else {
                EXPECT_EQ(p[0] + p[1] + p[2], 0.0f);  // not reflective
            }
        }
    EXPECT_GT(checked, 200);
}
