// glow_test.cpp - the Glow layer's pass plan without GL, and on llvmpipe a bright spot over a dim image:
// light is added around the spot only, the references swap, and a zero block leaves the image alone.
#include "post/glow.h"

#include <GL/glew.h>
#include <math.h>

#include <vector>

#include "core/data.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_texture.h"
#include "post/fx_params.h"
#include "post/post_context.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/log_capture.h"

TEST(GlowPlan, PassCountsAndStages)
{
    struct Case {
        int passes1, passes2;
        int passes, copyAfter, lastStage;
        bool copies;
    } cases[] = {
        {0, 0, 1, 0, GLOW_BLUR_A, true},  // a zero block: one pass, kept at once
        {0, -3, 1, 0, GLOW_BLUR_A, true},     {5, 100, 64, 5, GLOW_BLUR_B, true}, {-5, 4, 4, 0, GLOW_BLUR_B, true},
        {40, 33, 33, 32, GLOW_BLUR_A, true},   // pass 32 exists only with 33 passes
        {40, 16, 16, 32, GLOW_BLUR_B, false},  // nothing copied: the glow texture keeps an older stage
        {8, 16, 16, 8, GLOW_BLUR_B, true},     // the text defaults: pass 15 lands in B
    };
    for (const Case& c : cases) {
        GlowPlan plan = glowPlan(c.passes1, c.passes2);
        EXPECT_EQ(plan.passes, c.passes) << c.passes1 << "," << c.passes2;
        EXPECT_EQ(plan.copyAfter, c.copyAfter) << c.passes1 << "," << c.passes2;
        EXPECT_EQ(plan.lastStage, c.lastStage) << c.passes1 << "," << c.passes2;
        EXPECT_EQ(plan.copyAfter < plan.passes, c.copies) << c.passes1 << "," << c.passes2;
    }
}

TEST(GlowPlan, PingPongReadsWhatThePreviousPassDrew)
{
    const int inputs[] = {GLOW_SOURCE, GLOW_BLUR_A, GLOW_BLUR_B, GLOW_BLUR_A};
    const int targets[] = {GLOW_BLUR_A, GLOW_BLUR_B, GLOW_BLUR_A, GLOW_BLUR_B};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(glowPassInput(i), inputs[i]) << i;
        EXPECT_EQ(glowPassTarget(i), targets[i]) << i;
    }
}

namespace {
enum { GW = 64, GH = 32 };

class GlowGl : public GlTest {
protected:
    static PostContext* context;
    PostContext* saved = nullptr;
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped()) return;
        dataSetBasePath(DEMO_ASSETS_DIR "/");
        if (!context) {
            LogCapture quiet;
            context = postCreate(GW, GH);
        }
        ASSERT_NE(context, nullptr);
        saved = postContext;
        postContext = context;
    }
    void TearDown() override
    {
        postContext = saved;
        dataSetBasePath("");
    }
    // Fills a full-size texture with a dim level and a bright 2 x 2 spot at the centre.
    static void paint(Texture* t, float dim, float bright)
    {
        std::vector<float> px(GW * GH * 4, dim);
        for (int y = GH / 2 - 1; y <= GH / 2; y++)
            for (int x = GW / 2 - 1; x <= GW / 2; x++)
                for (int k = 0; k < 3; k++) px[4 * (y * GW + x) + k] = bright;
        for (int i = 3; i < GW * GH * 4; i += 4) px[i] = 1.0f;
        glBindTexture(GL_TEXTURE_2D, t->glName);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GW, GH, GL_RGBA, GL_FLOAT, px.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    static float at(const std::vector<float>& px, int x, int y) { return px[4 * (y * GW + x)]; }
};
PostContext* GlowGl::context = nullptr;
}  // namespace

TEST_F(GlowGl, AddsLightAroundTheSpotOnlyAboveTheThreshold)
{
    Texture* src = context->colorA;
    Texture* dst = context->colorB;
    paint(src, 0.2f, 4.0f);
    FxLayerGlowParams params;
    for (int k = 0; k < 3; k++) {
        params.threshold[k] = 1.0f;
        params.strength[k] = 1.0f;
    }
    params.passes1 = 1;
    params.passes2 = 3;
    Texture* a = src;
    Texture* b = dst;
    postRenderGlow(&params, &a, &b);
    EXPECT_EQ(a, dst);
    EXPECT_EQ(b, src);
    EXPECT_EQ(context->framebuffer->slots[FB_COLOR0 + 1].texture, nullptr);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    std::vector<float> out = glReadTextureFloat(a->glName, GL_TEXTURE_2D, 0);
    // Far from the spot the dim image (under the threshold) is unchanged.
    EXPECT_NEAR(at(out, 2, 2), 0.2f, 1e-3);
    EXPECT_NEAR(at(out, GW - 3, GH - 3), 0.2f, 1e-3);
    // Next to the spot light was added, symmetrically about it.
    float leftOf = at(out, GW / 2 - 3, GH / 2), rightOf = at(out, GW / 2 + 2, GH / 2);
    EXPECT_GT(leftOf, 0.205f);
    EXPECT_NEAR(leftOf - 0.2f, rightOf - 0.2f, 0.2f * (leftOf - 0.2f));
    float below = at(out, GW / 2, GH / 2 - 3), above = at(out, GW / 2, GH / 2 + 2);
    EXPECT_GT(below, 0.205f);
    EXPECT_NEAR(below - 0.2f, above - 0.2f, 0.2f * (below - 0.2f));
    double in = 4 * 4.0 + (GW * GH - 4) * 0.2, sum = 0;
    for (int y = 0; y < GH; y++)
        for (int x = 0; x < GW; x++) sum += at(out, x, y);
    EXPECT_GT(sum, in + 1.0);
}

TEST_F(GlowGl, ZeroBlockLeavesTheImageAsItIs)
{
    Texture* src = context->colorA;
    Texture* dst = context->colorB;
    paint(src, 0.3f, 2.0f);
    FxLayerGlowParams zero;
    postRenderGlow(&zero, &src, &dst);
    std::vector<float> out = glReadTextureFloat(src->glName, GL_TEXTURE_2D, 0);
    EXPECT_NEAR(at(out, 2, 2), 0.3f, 1e-3);
    EXPECT_NEAR(at(out, GW / 2, GH / 2), 2.0f, 1e-3);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(GlowGl, GlowTextureKeepsTheChosenPass)
{
    // Pass i draws into A (even i) or B (odd i); the glow texture holds a copy of pass passes1's result,
    // or keeps what it held when that pass does not run.
    struct Case {
        int passes1, passes2;
        int kept;  // GLOW_BLUR_A / GLOW_BLUR_B: the texture still holding the kept pass; -1: none (marker)
    } cases[] = {{0, 2, GLOW_BLUR_A}, {1, 2, GLOW_BLUR_B}, {1, 3, GLOW_BLUR_B}, {2, 3, GLOW_BLUR_A}, {5, 2, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.passes1 << "," << c.passes2);
        Texture* src = context->colorA;
        Texture* dst = context->colorB;
        paint(src, 0.2f, 4.0f);
        if (!context->glow->glName) txtSetupForGL(context->glow);
        const float marker[4] = {7, 7, 7, 7};
        glClearTexImage(context->glow->glName, 0, GL_RGBA, GL_FLOAT, marker);
        FxLayerGlowParams params;
        for (int k = 0; k < 3; k++) {
            params.threshold[k] = 1.0f;
            params.strength[k] = 1.0f;
        }
        params.passes1 = c.passes1;
        params.passes2 = c.passes2;
        postRenderGlow(&params, &src, &dst);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        std::vector<float> glow = glReadTextureFloat(context->glow->glName, GL_TEXTURE_2D, 0);
        std::vector<float> a = glReadTextureFloat(context->blurA->glName, GL_TEXTURE_2D, 0);
        std::vector<float> b = glReadTextureFloat(context->blurB->glName, GL_TEXTURE_2D, 0);
        ASSERT_NE(a, b);  // the stages differ, so the comparison says which one was kept
        if (c.kept == GLOW_BLUR_A) EXPECT_TRUE(glow == a);
        if (c.kept == GLOW_BLUR_B) EXPECT_TRUE(glow == b);
        if (c.kept < 0) EXPECT_EQ(glow[0], 7.0f);
    }
}
