// frame_render_test.cpp - one frame of the layer stack: the music row, the segment "fx_idx" selects, the
// render-setup switches, which layers draw and swap, their status texts, and what reaches the window.
#include "post/frame_render.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/data.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "post/fx_segments.h"
#include "post/post_context.h"
#include "render/deferred.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/pass_marks.h"
#include "tweak/cvar.h"

namespace {

TEST(FrameRenderMath, SegmentIndexStaysInsideTheTimeline)
{
    const struct {
        float fxIdx;
        uint32_t segment;
    } rows[] = {{0.0f, 0},    {0.99f, 0},  {3.9f, 3},  {-0.5f, 0},     {-5.0f, 0},     {31.0f, 31},
                {31.99f, 31}, {32.0f, 31}, {1e9f, 31}, {INFINITY, 31}, {-INFINITY, 0}, {NAN, 0}};
    for (const auto& row : rows) EXPECT_EQ(postSegmentIndex(row.fxIdx), row.segment) << row.fxIdx;
}

TEST(FrameRenderMath, TonemapWheels)
{
    FxLayerTonemapParams zero;
    TonemapUniforms u = postTonemapUniforms(&zero);
    for (int c = 0; c < 3; c++) {
        EXPECT_FLOAT_EQ(u.lift[c], 0.0f);
        EXPECT_FLOAT_EQ(u.gain[c], 1.0f);
        EXPECT_FLOAT_EQ(u.invGamma[c], 1.0f);
    }
    EXPECT_EQ(u.lift[3], 0.0f);
    EXPECT_EQ(u.invGamma[3], 1.0f);
    EXPECT_EQ(u.gain[3], 0.0f);

    FxLayerTonemapParams tinted;
    const float lift[4] = {0.3f, 0.0f, 0.0f, 0.1f};  // mean 0.1: lift = (0.3, 0.0, 0.0)
    memcpy(tinted.lift, lift, sizeof lift);
    tinted.contrast[2] = 0.25f;
    u = postTonemapUniforms(&tinted);
    EXPECT_NEAR(u.lift[0], 0.3f, 1e-6);
    EXPECT_NEAR(u.lift[1], 0.0f, 1e-6);
    EXPECT_NEAR(u.invGamma[0], 1.0 / (log(0.2 / 0.7) / log(0.5)), 1e-5);
    EXPECT_EQ(u.contrast[2], 0.25f);

    // The text defaults give a lift of 1 and a gain of 2: the logarithm's argument is negative.
    FxLayerTonemapParams defaults;
    defaults.fromString("");
    EXPECT_TRUE(isnan(postTonemapUniforms(&defaults).invGamma[0]));
}

const int kW = 64, kH = 32;

class FrameRender : public GlTest {
protected:
    static PostContext* ctx;

    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped()) return;
        if (!ctx) {
            glFixtureSetRenderSize(kW, kH);
            dataSetBasePath(DEMO_ASSETS_DIR "/");
            LogCapture quiet;
            CvarRegistryReset();
            ctx = postCreate(kW, kH);
            postContext = ctx;
            deferredInit();
        }
        {
            LogCapture quiet;
            fx_segments_setup();
        }
        CvarSet("fx_idx", "0");
        CvarSet("edgedetect_strength", "0");
        clear(ctx->colorA, 0, 0, 0);
        clear(ctx->colorB, 0, 1, 0);
    }
    static void clear(Texture* t, float r, float g, float b)
    {
        const float rgba[4] = {r, g, b, 1};
        glClearTexImage(t->glName, 0, GL_RGBA, GL_FLOAT, rgba);
    }
    // Gives segment s exactly these layers in slots 0.., every other slot disabled.
    static void layers(int s, std::initializer_list<int> codes)
    {
        for (int slot = 0; slot < FX_SEGMENT_LAYERS; slot++) fx_segments[s].enabled[slot] = 0;
        int slot = 0;
        for (int code : codes) fx_layer_set_type(s, slot++, code);
    }
    template <class T> static T* params(int s, int slot) { return static_cast<T*>(fx_segments[s].params[slot]); }
    static void liftTo(int s, int slot, float r, float g, float b)
    {
        FxLayerTonemapParams* p = params<FxLayerTonemapParams>(s, slot);
        float mean = (r + g + b) / 3.0f;
        p->lift[0] = r;
        p->lift[1] = g;
        p->lift[2] = b;
        p->lift[3] = mean;
        p->blend = 1.0f;
    }
    static std::vector<float> pixel(Texture* t)
    {
        std::vector<float> all = glReadTextureFloat(t->glName, GL_TEXTURE_2D, 0);
        size_t at = ((size_t)(kH / 2) * kW + kW / 2) * 4;
        return std::vector<float>(all.begin() + at, all.begin() + at + 4);
    }
    // The window's pixel after FXAA.
    static std::vector<uint8_t> shown()
    {
        uint8_t p[4] = {0, 0, 0, 0};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbDefaultName);
        glReadBuffer(GL_BACK);
        glReadPixels(kW / 2, kH / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return std::vector<uint8_t>(p, p + 4);
    }
    static Texture* attached() { return ctx->framebuffer->slots[FB_COLOR0].texture; }
    static void expectColour(const std::vector<float>& p, float r, float g, float b)
    {
        EXPECT_NEAR(p[0], r, 2e-3);
        EXPECT_NEAR(p[1], g, 2e-3);
        EXPECT_NEAR(p[2], b, 2e-3);
    }
};
PostContext* FrameRender::ctx = nullptr;

TEST_F(FrameRender, TonemapLiftsBlackIntoTheOtherTarget)
{
    layers(0, {FX_LAYER_TONEMAP});
    liftTo(0, 0, 0.5f, 0.25f, 0.0f);
    postRenderFrame();
    expectColour(pixel(ctx->colorB), 0.5f, 0.25f, 0.0f);
    expectColour(pixel(ctx->colorA), 0.0f, 0.0f, 0.0f);
    EXPECT_STREQ(fx_segments[0].status[0], "Rendered");
    EXPECT_EQ(attached(), ctx->colorB);
    std::vector<uint8_t> p = shown();
    EXPECT_NEAR(p[0], 128, 2);
    EXPECT_NEAR(p[1], 64, 2);
    EXPECT_NEAR(p[2], 0, 2);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(FrameRender, TargetsSwapOnlyAfterDrawingLayers)
{
    // Clear, Effect (nothing to draw yet) and a zero-strength EdgeDetect draw in place or not at all.
    layers(0, {FX_LAYER_CLEAR, FX_LAYER_EFFECT, FX_LAYER_EDGE_DETECT, FX_LAYER_TONEMAP, FX_LAYER_ABERRATION});
    liftTo(0, 3, 0.0f, 0.0f, 0.6f);
    postRenderFrame();
    const FxSegment& seg = fx_segments[0];
    EXPECT_STREQ(seg.status[0], "");
    EXPECT_STREQ(seg.status[1], "");
    EXPECT_STREQ(seg.status[2], "");
    EXPECT_STREQ(seg.status[3], "Rendered");
    EXPECT_STREQ(seg.status[4], "Rendered");
    // Two swaps: the frame ends on A, which the aberration (strength 0, a copy) wrote from B.
    EXPECT_EQ(attached(), ctx->colorA);
    expectColour(pixel(ctx->colorA), 0.0f, 0.0f, 0.6f);
    EXPECT_NEAR(shown()[2], 153, 2);

    // With a strength the edge detection draws and swaps too.
    CvarSet("edgedetect_strength", "0.5");
    postRenderFrame();
    EXPECT_STREQ(seg.status[2], "Rendered");
    EXPECT_EQ(attached(), ctx->colorB);
}

// A drawing layer whose program cannot be used (missing, or its build failed) leaves both targets as they
// are, so the image goes on unchanged; its build logged why, the frame logs nothing more.
TEST_F(FrameRender, LayerWithoutAUsableProgramIsSkippedWhole)
{
    const struct {
        FxLayerKind kind;
        ShaderProgram** program;
    } cases[] = {
        {FX_LAYER_TONEMAP, &ctx->tonemap},
        {FX_LAYER_EDGE_DETECT, &ctx->edgeDetect},
        {FX_LAYER_ABERRATION, &ctx->radial},
        {FX_LAYER_DOF, &ctx->dof},
    };
    CvarSet("edgedetect_strength", "0.5");
    for (const auto& c : cases) {
        SCOPED_TRACE(kFxLayerNames[c.kind]);
        ShaderProgram* kept = *c.program;
        ASSERT_TRUE(shaderUsable(kept));
        layers(0, {c.kind});
        clear(ctx->colorA, 0.2f, 0.2f, 0.2f);
        for (bool missing : {true, false}) {
            if (missing)
                *c.program = nullptr;
            else
                kept->usable = 0;
            {
                LogCapture log;
                postRenderFrame();
                EXPECT_EQ(log.text, "");
            }
            *c.program = kept;
            kept->usable = 1;
            EXPECT_STREQ(fx_segments[0].status[0], "");
            EXPECT_NEAR(shown()[0], 51, 2) << "no swap: target A reaches the window";
            expectColour(pixel(ctx->colorB), 0.0f, 1.0f, 0.0f);  // never written
            // Usable again, the layer draws.
            postRenderFrame();
            EXPECT_STREQ(fx_segments[0].status[0], "Rendered");
            clear(ctx->colorB, 0, 1, 0);
        }
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(FrameRender, NothingEnabledShowsTargetA)
{
    layers(0, {});
    clear(ctx->colorA, 0.2f, 0.2f, 0.2f);
    postRenderFrame();
    for (int slot = 0; slot < FX_SEGMENT_LAYERS; slot++) EXPECT_STREQ(fx_segments[0].status[slot], "");
    EXPECT_NEAR(shown()[0], 51, 2);
    expectColour(pixel(ctx->colorB), 0.0f, 1.0f, 0.0f);  // never written
}

// What the in-place layers find current: one record per hook call.
struct HookCall {
    int kind;  // -1 Effect, else the image layer (0 = Front image1, 1 = Front image2)
    Framebuffer* current;
    Texture* colour0;  // colour 0 and depth of "Postprocess" at the call
    Texture* depth;
    float gTime;
};
std::vector<HookCall> g_hookCalls;
void recordHook(int kind, float gTime)
{
    Framebuffer* post = postContext->framebuffer;
    g_hookCalls.push_back({kind, fbCurrent, post->slots[FB_COLOR0].texture, post->slots[FB_DEPTH].texture, gTime});
}

TEST_F(FrameRender, InPlaceLayersDrawIntoTheCurrentSource)
{
    postEffectLayerHook = [](float gTime) { recordHook(-1, gTime); };
    postImageLayerHook = [](int overlay) { recordHook(overlay, 0.0f); };
    g_hookCalls.clear();
    // Aberration swaps to B; the image layer then draws on B in "Postprocess"; the Effect draws into B with the
    // post depth; the image layer right after the Effect finds the default framebuffer (it draws nothing).
    layers(0, {FX_LAYER_ABERRATION, FX_LAYER_FRONT_IMAGE1, FX_LAYER_EFFECT, FX_LAYER_FRONT_IMAGE2});
    CvarSet("fx_gtime", "2.5");
    postRenderFrame();
    postEffectLayerHook = nullptr;
    postImageLayerHook = nullptr;
    CvarSet("fx_gtime", "0");
    ASSERT_EQ(g_hookCalls.size(), 3u);
    const struct {
        int kind;
        Framebuffer* current;
        Texture* colour0;
    } want[3] = {{0, ctx->framebuffer, ctx->colorB}, {-1, ctx->framebuffer, ctx->colorB}, {1, nullptr, ctx->colorB}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(g_hookCalls[i].kind, want[i].kind) << i;
        EXPECT_EQ(g_hookCalls[i].current, want[i].current) << i;
        EXPECT_EQ(g_hookCalls[i].colour0, want[i].colour0) << i;
        EXPECT_EQ(g_hookCalls[i].depth, ctx->depth) << i;
    }
    EXPECT_FLOAT_EQ(g_hookCalls[1].gTime, 2.5f);
    // In-place layers do not swap: one swap in all, the frame ends on B.
    EXPECT_EQ(attached(), ctx->colorB);
    for (int slot = 1; slot < 4; slot++) EXPECT_STREQ(fx_segments[0].status[slot], "");
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// The post layers and FXAA are post work; the Clear and Effect layers are not: their passes mark their own.
TEST_F(FrameRender, PostLayersAndFxaaMarkThePostFamily)
{
    postEffectLayerHook = [](float) {
        passProbeBegin(PASS_GBUFFER);
        passProbeEnd(PASS_GBUFFER);
    };
    layers(0, {FX_LAYER_CLEAR, FX_LAYER_EFFECT, FX_LAYER_TONEMAP});
    std::string marks;
    {
        PassMarks recorder;
        postRenderFrame();
        marks = recorder.marks;
    }
    postEffectLayerHook = nullptr;
    EXPECT_EQ(marks, "clear+ clear- gbuffer+ gbuffer- post+ post- post+ post-");
}

// Where each drawing layer's parameters end: one frame with every one of them, distinct values throughout.
TEST_F(FrameRender, LayerParametersReachTheirPrograms)
{
    layers(0, {FX_LAYER_RENDER_SETUP, FX_LAYER_EDGE_DETECT, FX_LAYER_ABERRATION, FX_LAYER_TONEMAP, FX_LAYER_DOF});
    FxLayerRenderSetupParams* setup = params<FxLayerRenderSetupParams>(0, 0);
    setup->hbao = 1;
    setup->aoIntensity = 1.5f;
    setup->aoBias = 0.25f;
    setup->aoRadius = 3.0f;
    CvarSet("edgedetect_strength", "0.5");
    CvarSet("edgedetect_factor", "2.5");
    FxLayerAberrationParams* aberration = params<FxLayerAberrationParams>(0, 2);
    aberration->strength = 0.7f;
    aberration->spread = 0.3f;
    FxLayerTonemapParams* tonemap = params<FxLayerTonemapParams>(0, 3);
    tonemap->exposure = 1.25f;
    tonemap->blend = 0.5f;
    FxLayerDOFParams* dof = params<FxLayerDOFParams>(0, 4);
    dof->size = 3.0f;
    dof->steepness = 2.0f;
    dof->farPlane = 0.5f;
    dof->farDistance = 80.0f;
    CvarSet("fx_gtime", "4");
    postRenderFrame();
    CvarSet("fx_gtime", "0");
    CvarSet("edgedetect_factor", "0");

    ShaderProgram* hbao = deferredState.programs[DEFERRED_HBAO];
    const struct {
        ShaderProgram* program;
        const char* name;
        float value;
    } uniforms[] = {
        {hbao, "PowExponent", 1.5f},
        {hbao, "NDotVBias", 0.25f},
        {hbao, "radius", 3.0f},
        {hbao, "R2", 9.0f},
        {hbao, "AOMultiplier", 1.0f / 0.75f},
        {ctx->edgeDetect, "gTime", 4.0f},
        {ctx->edgeDetect, "strength", 0.5f},
        {ctx->edgeDetect, "factor", 2.5f},
        {ctx->radial, "strength", 0.7f},
        {ctx->radial, "spread", 0.3f},
        {ctx->tonemap, "exposure", 1.25f},
        {ctx->tonemap, "tonemap_blend", 0.5f},
        {ctx->dof, "max_radius", 3.0f},
        {ctx->dof, "steepnes", 2.0f},
        {ctx->dof, "far_factor", 40.0f},
        {ctx->dof, "far_plane", 80.0f},
    };
    for (const auto& u : uniforms) {
        ASSERT_NE(u.program, nullptr) << u.name;
        ShaderUniform* record = shaderFindUniformByName(u.program, u.name, UNIFORM_FLOAT);
        ASSERT_NE(record, nullptr) << u.name;
        EXPECT_FLOAT_EQ(*(float*)record->value, u.value) << u.name;
    }
    for (int slot = 1; slot < 5; slot++) EXPECT_STREQ(fx_segments[0].status[slot], "Rendered") << slot;
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// The Effect layer's scene may leave any viewport; the layers after it find the whole of colour target A.
// (A render size other than the targets' shows that the window's own size is not what is set.)
std::vector<GLint> g_viewportSeen;
TEST_F(FrameRender, ViewportIsResetAfterTheEffectLayer)
{
    postEffectLayerHook = [](float) { glViewport(1, 2, 3, 4); };
    postImageLayerHook = [](int) {
        GLint v[4] = {-1, -1, -1, -1};
        glGetIntegerv(GL_VIEWPORT, v);
        g_viewportSeen.assign(v, v + 4);
    };
    layers(0, {FX_LAYER_EFFECT, FX_LAYER_FRONT_IMAGE1});
    glFixtureSetRenderSize(kW / 2, kH / 2);
    postRenderFrame();
    glFixtureSetRenderSize(kW, kH);
    postEffectLayerHook = nullptr;
    postImageLayerHook = nullptr;
    EXPECT_EQ(g_viewportSeen, (std::vector<GLint>{0, 0, kW, kH}));
}

TEST_F(FrameRender, GlowStatusAndSwap)
{
    layers(0, {FX_LAYER_TONEMAP, FX_LAYER_GLOW});
    liftTo(0, 0, 0.9f, 0.9f, 0.9f);
    FxLayerGlowParams* glow = params<FxLayerGlowParams>(0, 1);
    glow->passes1 = 2;
    glow->passes2 = 2;
    postRenderFrame();
    EXPECT_STREQ(fx_segments[0].status[1], "Horizontal ");
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(FrameRender, LastRenderSetupWinsAndSwitchesResetEveryFrame)
{
    layers(0, {FX_LAYER_RENDER_SETUP, FX_LAYER_RENDER_SETUP});
    FxLayerRenderSetupParams* first = params<FxLayerRenderSetupParams>(0, 0);
    FxLayerRenderSetupParams* second = params<FxLayerRenderSetupParams>(0, 1);
    first->hbao = 1;
    first->ssr = 1;
    second->hbao = 0;
    second->ssr = 1;
    postRenderFrame();
    EXPECT_EQ(deferredState.hbaoEnabled, 0);
    EXPECT_EQ(deferredState.ssrEnabled, 1);
    fx_segments[0].enabled[1] = 0;
    postRenderFrame();
    EXPECT_EQ(deferredState.hbaoEnabled, 1);
    EXPECT_EQ(deferredState.ssrEnabled, 1);
    layers(0, {});
    postRenderFrame();
    EXPECT_EQ(deferredState.hbaoEnabled, 0);
    EXPECT_EQ(deferredState.ssrEnabled, 0);
}

TEST_F(FrameRender, SlotsFrom18OnNeverRun)
{
    layers(0, {});
    fx_layer_set_type(0, 18, FX_LAYER_TONEMAP);
    liftTo(0, 18, 1.0f, 0.0f, 0.0f);
    strcpy(fx_segments[0].status[18], "untouched");
    postRenderFrame();
    EXPECT_STREQ(fx_segments[0].status[18], "untouched");
    expectColour(pixel(ctx->colorB), 0.0f, 1.0f, 0.0f);
}

TEST_F(FrameRender, FxIdxOutsideTheTimelineUsesItsEnds)
{
    for (int s : {0, 31}) layers(s, {FX_LAYER_TONEMAP});
    liftTo(0, 0, 0.4f, 0.0f, 0.0f);
    liftTo(31, 0, 0.0f, 0.0f, 0.4f);
    const struct {
        const char* fxIdx;
        float red, blue;
    } rows[] = {{"-3", 0.4f, 0.0f}, {"nan", 0.4f, 0.0f}, {"40", 0.0f, 0.4f}, {"31.5", 0.0f, 0.4f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fxIdx);
        CvarSet("fx_idx", row.fxIdx);
        postRenderFrame();
        expectColour(pixel(ctx->colorB), row.red, 0.0f, row.blue);
    }
}

}  // namespace
