// post_context_test.cpp - the post context's cvars, the state postCreate leaves on llvmpipe at an odd
// render size, and the six post shaders: clean builds, neutral parameters as copies, and what each draws.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/attribute.h"
#include "core/data.h"
#include "engine/attribute_binding.h"
#include "engine/composite.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "post/fxaa.h"
#include "post/post_context.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/log_capture.h"
#include "tweak/cvar.h"
#include "tweak/vars.h"

namespace {

// Shared by every GL test of this program (the FXAA tests set the same): targets are made once.
const int kRenderWidth = 101, kRenderHeight = 51;

// Log texts that mean a shader or GL call went wrong.
const char* const kBadLines[] = {"Could not compile", "Could not link", "Failed to load shader", "GLError",
                                 "No uniform <"};

std::string badLines(const std::string& log)
{
    std::string found;
    for (const char* bad : kBadLines)
        if (log.find(bad) != std::string::npos) found += std::string(bad) + "; ";
    return found;
}

// ---- cvars (no GL) ----

TEST(PostCvars, FiveFloatsRegisteredWithTheirRanges)
{
    CvarRegistryReset();
    PostContext* context = (PostContext*)calloc(1, sizeof(PostContext));
    postRegisterCvars(context);
    const struct {
        const char* name;
        Cvar* record;
        float min, max;
    } rows[] = {
        {"fx_gtime", &context->fxGtime, 0, 100},
        {"g_camera_zoom", &context->gCameraZoom, -90, 90},
        {"fx_idx", &context->fxIdx, 0, 10},
        {"edgedetect_strength", &context->edgedetectStrength, 0, 10},
        {"edgedetect_factor", &context->edgedetectFactor, 10, 10},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CvarFind(row.name), row.record);
        EXPECT_STREQ(row.record->name, row.name);
        EXPECT_EQ(row.record->type, CVAR_FLOAT);
        EXPECT_EQ(row.record->value, 0.0f);
        EXPECT_STREQ(row.record->valueText, "0.00000");
        EXPECT_EQ(row.record->min, row.min);
        EXPECT_EQ(row.record->max, row.max);
        EXPECT_EQ(row.record->onChange, nullptr);
    }
    // A second context cannot take the names: the first records stay registered.
    PostContext* second = (PostContext*)calloc(1, sizeof(PostContext));
    {
        LogCapture log;
        postRegisterCvars(second);
    }
    EXPECT_EQ(CvarFind("fx_idx"), &context->fxIdx);
    CvarRegistryReset();
    // A refused registration keeps its own copy of the value text.
    for (Cvar* c : {&second->fxGtime, &second->gCameraZoom, &second->fxIdx, &second->edgedetectStrength,
                    &second->edgedetectFactor})
        free(c->valueText);
    free(second);
    free(context);
}

// ---- GL helpers ----

// Textures of the running test, freed when it ends.
std::vector<Texture*> g_textures;

Texture* track(Texture* t)
{
    g_textures.push_back(t);
    return t;
}

// An uploaded texture of a colour type filled from RGBA floats (rows bottom up).
Texture* floatTexture(int w, int h, const std::vector<float>& rgba, uint32_t type = IMG_RGBA16F)
{
    Texture* t = track(txtCreate(w, h, type));
    txtSetupForGL(t);
    glBindTexture(GL_TEXTURE_2D, t->glName);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

Texture* depthTexture(int w, int h, float depth)
{
    Texture* t = track(txtCreate(w, h, IMG_DEPTH32F));
    txtSetupForGL(t);
    std::vector<float> d((size_t)w * h, depth);
    glBindTexture(GL_TEXTURE_2D, t->glName);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, d.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

Texture* byteTexture(int w, int h, const std::vector<uint8_t>& rgba)
{
    Texture* t = track(txtCreate(w, h, IMG_RGBA8));
    memcpy(t->images[0]->pixels, rgba.data(), rgba.size());
    txtSetupForGL(t);
    return t;
}

std::vector<float> read(Texture* t) { return glReadTextureFloat(t->glName, GL_TEXTURE_2D, 0); }

// Framebuffers live for the process (there is no way to free one): one per name, reused by every test.
std::map<std::string, Framebuffer*>& g_framebuffers = *new std::map<std::string, Framebuffer*>;

// An RGBA16F target of its own size.
struct Target {
    Framebuffer* fb;
    Texture* colour;
    int w, h;
};

Target makeTarget(const char* name, int w, int h)
{
    Framebuffer*& fb = g_framebuffers[name];
    if (!fb) fb = fbCreate(name);
    Target t = {fb, track(txtCreate(w, h, IMG_RGBA16F)), w, h};
    fbAttachTexture(t.fb, FB_COLOR0, 0, t.colour);
    return t;
}

void releaseTestObjects()
{
    for (auto& entry : g_framebuffers) fbAttachTexture(entry.second, FB_COLOR0, 0, nullptr);
    for (Texture* t : g_textures) txtFree(t);
    g_textures.clear();
}

// A varied image in 0..0.7 (alpha 0.25..1), so a copy is told apart from a blur or a shift.
std::vector<float> pattern(int w, int h)
{
    std::vector<float> p((size_t)w * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            float* px = &p[((size_t)y * w + x) * 4];
            px[0] = (float)((x * 7 + y * 3) % 11) / 11.0f * 0.7f;
            px[1] = (float)((x * 5 + y * 9) % 13) / 13.0f * 0.7f;
            px[2] = (float)((x + y) % 2) * 0.7f;
            px[3] = 0.25f + (float)(x % 4) * 0.25f;
        }
    return p;
}

std::vector<float> flat(int w, int h, float r, float g, float b, float a)
{
    std::vector<float> p((size_t)w * h * 4);
    for (size_t i = 0; i < p.size(); i += 4) {
        p[i] = r;
        p[i + 1] = g;
        p[i + 2] = b;
        p[i + 3] = a;
    }
    return p;
}

// Half floats keep 11 significant bits.
bool nearHalf(float got, float want) { return fabsf(got - want) <= 1.5e-3f * fmaxf(1.0f, fabsf(want)); }

void expectSame(const std::vector<float>& got, const std::vector<float>& want, const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    int bad = 0;
    for (size_t i = 0; i < got.size() && bad < 5; i++)
        if (!nearHalf(got[i], want[i])) {
            ADD_FAILURE() << what << ": element " << i << " (pixel " << i / 4 << ") is " << got[i] << ", want "
                          << want[i];
            bad++;
        }
}

// ---- postCreate ----

class PostContextTest : public GlTest {
protected:
    static PostContext* context;
    static std::string createLog;
    static int varsListed;

    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped()) return;
        dataSetBasePath(DEMO_ASSETS_DIR "/");
        if (!context) {
            glFixtureSetRenderSize(kRenderWidth, kRenderHeight);
            CvarClearVarsFiles();
            LogCapture log;
            context = postCreate(kRenderWidth, kRenderHeight);
            createLog = log.text;
            varsListed = 0;
            for (int i = 0; i < g_varsFiles.count; i++)
                if (strcmp(g_varsFiles.names[i], "default_distort.vars") == 0) varsListed++;
        }
    }
    void TearDown() override
    {
        releaseTestObjects();
        dataSetBasePath("");
    }

    struct Built {
        ShaderProgram* program;
        std::string log;
    };
    // A post program of its own (built once per process), with the log of its build.
    static const Built& build(const char* fragment)
    {
        static std::map<std::string, Built>& built = *new std::map<std::string, Built>;
        auto it = built.find(fragment);
        if (it == built.end()) {
            LogCapture log;
            ShaderProgram* p = shaderLoadProgram("shaders/basic.vsh", fragment, nullptr, nullptr, nullptr, nullptr);
            it = built.emplace(fragment, Built{p, log.text}).first;
        }
        return it->second;
    }
    static ShaderProgram* loadPost(const char* fragment) { return build(fragment).program; }
};
PostContext* PostContextTest::context = nullptr;
std::string PostContextTest::createLog;
int PostContextTest::varsListed = 0;

TEST_F(PostContextTest, LeavesTheDefaultFramebufferCurrentAtTheRenderSize)
{
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->width, (uint32_t)kRenderWidth);
    EXPECT_EQ(context->height, (uint32_t)kRenderHeight);
    EXPECT_EQ(fbCurrent, nullptr);
    GLint viewport[4] = {-1, -1, -1, -1};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], kRenderWidth);
    EXPECT_EQ(viewport[3], kRenderHeight);
    GLint binding = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    EXPECT_EQ((uint32_t)binding, fbDefaultName);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(PostContextTest, TexturesHaveTheirSizesAtAnOddRenderSize)
{
    ASSERT_NE(context, nullptr);
    const struct {
        const char* name;
        Texture* texture;
        int w, h, type;
    } rows[] = {
        {"colour A", context->colorA, 101, 51, IMG_RGBA16F}, {"colour B", context->colorB, 101, 51, IMG_RGBA16F},
        {"blur A", context->blurA, 50, 25, IMG_RGBA16F},     {"blur B", context->blurB, 50, 25, IMG_RGBA16F},
        {"glow", context->glow, 50, 25, IMG_RGBA16F},        {"depth", context->depth, 101, 51, IMG_DEPTH32F},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.texture, nullptr);
        ASSERT_NE(row.texture->images[0], nullptr);
        EXPECT_EQ(row.texture->images[0]->width, row.w);
        EXPECT_EQ(row.texture->images[0]->height, row.h);
        EXPECT_EQ(row.texture->images[0]->type, row.type);
    }
    // A and B are uploaded with their CPU copies freed; depth went up when attached; the blur targets wait.
    EXPECT_NE(context->colorA->glName, 0u);
    EXPECT_NE(context->colorB->glName, 0u);
    EXPECT_EQ(context->colorA->images[0]->pixels, nullptr);
    EXPECT_EQ(context->colorB->images[0]->pixels, nullptr);
    EXPECT_NE(context->depth->glName, 0u);
    EXPECT_EQ(context->blurA->glName, 0u);
    EXPECT_EQ(context->glow->glName, 0u);
    int w = 0, h = 0;
    glReadTextureFloat(context->colorA->glName, GL_TEXTURE_2D, 0, &w, &h);
    EXPECT_EQ(w, 101);
    EXPECT_EQ(h, 51);
}

TEST_F(PostContextTest, PostprocessHoldsColourAAndTheDepthTexture)
{
    ASSERT_NE(context, nullptr);
    Framebuffer* fb = context->framebuffer;
    ASSERT_NE(fb, nullptr);
    EXPECT_STREQ(fb->name, "Postprocess");
    EXPECT_EQ(fb->slots[FB_COLOR0].texture, context->colorA);
    EXPECT_EQ(fb->slots[FB_DEPTH].texture, context->depth);
    for (int s = FB_COLOR0 + 1; s < FB_SLOT_COUNT; s++) EXPECT_EQ(fb->slots[s].texture, nullptr) << s;
    // Complete when bound.
    fbPush();
    EXPECT_EQ(fbSetCurrent(fb), 1);
    fbPop();
    EXPECT_EQ(fbCurrent, nullptr);
}

TEST_F(PostContextTest, ProgramsFxaaCvarsAndVarsFile)
{
    ASSERT_NE(context, nullptr);
    ShaderProgram* programs[] = {context->kawase,     context->finalize, context->radial,
                                 context->edgeDetect, context->tonemap,  context->dof};
    for (ShaderProgram* p : programs) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->failed, 0u);
    }
    // Built in the fixed order: DOF, kawase, radial, edge detect, tonemap, finalize.
    EXPECT_LT(context->dof->id, context->kawase->id);
    EXPECT_LT(context->kawase->id, context->radial->id);
    EXPECT_LT(context->radial->id, context->edgeDetect->id);
    EXPECT_LT(context->edgeDetect->id, context->tonemap->id);
    EXPECT_LT(context->tonemap->id, context->finalize->id);
    EXPECT_NE(context->fxaa, nullptr);
    EXPECT_EQ(context->fxaa, fxaaPass);
    EXPECT_EQ(CvarFind("fx_idx"), &context->fxIdx);
    EXPECT_EQ(CvarFind("edgedetect_strength"), &context->edgedetectStrength);
    EXPECT_EQ(varsListed, 1);
    // The tone mapper's exposure is bound to its attribute-tree node, which hangs under the root.
    ShaderUniform* exposure = shaderFindUniformByName(context->tonemap, "exposure", UNIFORM_FLOAT);
    ASSERT_NE(exposure, nullptr);
    ASSERT_NE(exposure->binding, nullptr);
    EXPECT_EQ(exposure->binding->uniform, exposure);
    EXPECT_EQ(exposure->binding->copy, attributeCopyFloat);
    AttributeNode* node = attributeFindNode("/post/tonemap/exposure");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(exposure->binding->node, node);
    ASSERT_NE(node->parent, nullptr);
    EXPECT_STREQ(node->parent->path, "/post/tonemap/");
    // The six post stages and basic.vsh compiled and linked cleanly.
    EXPECT_EQ(createLog.find("Could not link"), std::string::npos) << createLog;
    EXPECT_EQ(createLog.find("GLError"), std::string::npos) << createLog;
}

// ---- the six post shaders ----

// One composite of a post program with the uniforms set by setup; returns the target's pixels.
std::vector<float> drawPost(ShaderProgram* program, const Target& target, const std::function<void()>& setup,
                            Texture* t0, Texture* t1 = nullptr, Texture* t2 = nullptr, std::string* log = nullptr)
{
    LogCapture capture;
    if (setup) setup();
    EXPECT_EQ(compositeTextures(target.fb, program, t0, t1, t2, nullptr), 1);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    if (log) *log = capture.text;
    EXPECT_EQ(badLines(capture.text), "") << capture.text;
    return read(target.colour);
}

void setVec4(ShaderProgram* p, const char* name, float x, float y, float z, float w)
{
    const float v[4] = {x, y, z, w};
    shaderSetUniformVec4(p, name, v);
}

// Every post program, built alone, with its neutral parameters: a copy of s_texture0.
TEST_F(PostContextTest, NeutralParametersPassTheImageThrough)
{
    const int W = 37, H = 21;
    std::vector<float> image = pattern(W, H);
    Texture* source = floatTexture(W, H, image);
    std::vector<float> want = read(source);  // as half floats
    Texture* other = floatTexture(W, H, flat(W, H, 0.9f, 0.8f, 0.7f, 1.0f));
    Texture* depth = depthTexture(W, H, 1.0f);
    std::vector<uint8_t> nm((size_t)W * H * 4, 0);
    for (int x = 0; x < W; x++)
        for (int y = 0; y < H; y++) {
            uint8_t* px = &nm[((size_t)y * W + x) * 4];
            px[0] = px[1] = (uint8_t)(x * 255 / W);
            px[3] = (uint8_t)(x < W / 2 ? 1 : 2);
        }
    Texture* normals = byteTexture(W, H, nm);

    struct Row {
        const char* fragment;
        std::function<void(ShaderProgram*)> neutral;
        Texture *t0, *t1, *t2;
    };
    const Row rows[] = {
        {"shaders/finalize.fsh",
         [](ShaderProgram* p) {
             shaderSetUniformFloat(p, "vGlowThreshold", 0);
             setVec4(p, "vGlowStrength", 0, 0, 0, 0);
         },
         source, other, other},
        {"shaders/blur/radial.fsh",
         [](ShaderProgram* p) {
             shaderSetUniformFloat(p, "strength", 0);
             shaderSetUniformFloat(p, "spread", 1);
         },
         source, nullptr, nullptr},
        {"shaders/post/edgedetect.fsh",
         [](ShaderProgram* p) {
             shaderSetUniformFloat(p, "gTime", 3);
             shaderSetUniformFloat(p, "strength", 0);
             shaderSetUniformFloat(p, "factor", 10);
         },
         source, normals, nullptr},
        // The all-zero block of a slot without parameters text.
        {"shaders/post/tonemap.fsh",
         [](ShaderProgram* p) {
             for (const char* n : {"color_lift", "color_inv_gamma", "color_gain", "color_contrast"})
                 setVec4(p, n, 0, 0, 0, 0);
             shaderSetUniformFloat(p, "exposure", 0);
             shaderSetUniformFloat(p, "tonemap_blend", 0);
         },
         source, nullptr, nullptr},
        {"shaders/post/dof.fsh",
         [](ShaderProgram* p) {
             for (const char* n : {"max_radius", "steepnes", "far_factor", "far_plane"}) shaderSetUniformFloat(p, n, 0);
         },
         source, depth, nullptr},
    };
    Target target = makeTarget("post_neutral", W, H);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fragment);
        const Built& built = build(row.fragment);
        ShaderProgram* p = built.program;
        ASSERT_NE(p, nullptr) << built.log;
        EXPECT_EQ(badLines(built.log), "") << built.log;
        std::vector<float> got = drawPost(
            p, target, [&] { row.neutral(p); }, row.t0, row.t1, row.t2);
        expectSame(got, want, row.fragment);
    }
}

TEST_F(PostContextTest, KawaseKeepsAFlatImageAndSubtractsTheThreshold)
{
    const int W = 37, H = 21;
    Texture* source = floatTexture(W, H, flat(W, H, 0.2f, 0.4f, 0.6f, 1.0f));
    ShaderProgram* p = loadPost("shaders/blur/kawase.fsh");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(badLines(build("shaders/blur/kawase.fsh").log), "");
    Target half = makeTarget("post_kawase", W >> 1, H >> 1);
    const struct {
        float iter;
        float threshold[4];
        float want[4];
    } rows[] = {
        {0, {0, 0, 0, 0}, {0.2f, 0.4f, 0.6f, 1.0f}},
        {3, {0, 0, 0, 0}, {0.2f, 0.4f, 0.6f, 1.0f}},
        {0, {0.1f, 0.5f, 0.1f, 0}, {0.1f, 0.0f, 0.5f, 1.0f}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "iter " << row.iter << " threshold " << row.threshold[1]);
        std::vector<float> got = drawPost(
            p, half,
            [&] {
                shaderSetUniformFloat(p, "iter", row.iter);
                shaderSetUniformVec4(p, "threshold", row.threshold);
            },
            source);
        expectSame(got, flat(W >> 1, H >> 1, row.want[0], row.want[1], row.want[2], row.want[3]), "kawase");
    }
}

TEST_F(PostContextTest, KawaseSpreadsADotSymmetricallyKeepingItsEnergy)
{
    // First pass from full size to half: a 2 x 2 block of light lands on one half-size pixel's taps.
    const int W = 32, H = 32;
    std::vector<float> image = flat(W, H, 0, 0, 0, 1);
    for (int y = 16; y < 18; y++)
        for (int x = 16; x < 18; x++) image[((size_t)y * W + x) * 4] = 1.0f;
    Texture* source = floatTexture(W, H, image);
    ShaderProgram* p = loadPost("shaders/blur/kawase.fsh");
    ASSERT_NE(p, nullptr);
    Target half = makeTarget("post_kawase_dot", W / 2, H / 2);
    std::vector<float> got = drawPost(
        p, half,
        [&] {
            shaderSetUniformFloat(p, "iter", 0);
            setVec4(p, "threshold", 0, 0, 0, 0);
        },
        source);
    double energy = 0;
    for (size_t i = 0; i < got.size(); i += 4) energy += got[i];
    EXPECT_NEAR(energy * 4, 4.0, 1e-2);  // a half-size pixel stands for four
    // Second pass on the half-size image: the light spreads to the four diagonal neighbours alike.
    Texture* stage = floatTexture(W / 2, H / 2, got);
    Target second = makeTarget("post_kawase_dot2", W / 2, H / 2);
    std::vector<float> spread = drawPost(
        p, second, [&] { shaderSetUniformFloat(p, "iter", 1); }, stage);
    auto at = [&](int x, int y) { return spread[((size_t)y * (W / 2) + x) * 4]; };
    EXPECT_GT(at(6, 6), 0.0f);
    EXPECT_NEAR(at(6, 6), at(10, 10), 1e-3);
    EXPECT_NEAR(at(6, 10), at(10, 6), 1e-3);
    EXPECT_NEAR(at(6, 6), at(6, 10), 1e-3);
}

TEST_F(PostContextTest, FinalizeAddsTheMeanGlowTimesStrength)
{
    const int W = 16, H = 8;
    Texture* source = floatTexture(W, H, flat(W, H, 0.1f, 0.2f, 0.3f, 0.5f));
    Texture* last = floatTexture(W / 2, H / 2, flat(W / 2, H / 2, 0.4f, 0.4f, 0.4f, 1));
    Texture* kept = floatTexture(W / 2, H / 2, flat(W / 2, H / 2, 0.2f, 0.2f, 0.2f, 1));
    ShaderProgram* p = loadPost("shaders/finalize.fsh");
    ASSERT_NE(p, nullptr);
    Target target = makeTarget("post_finalize", W, H);
    std::vector<float> got = drawPost(
        p, target,
        [&] {
            shaderSetUniformFloat(p, "vGlowThreshold", 0);
            setVec4(p, "vGlowStrength", 1, 0.5f, 0, 1);
        },
        source, last, kept);
    // Mean glow 0.3; the alpha is the image's.
    expectSame(got, flat(W, H, 0.1f + 0.3f, 0.2f + 0.15f, 0.3f, 0.5f), "finalize");
}

TEST_F(PostContextTest, RadialSplitsTheChannelsAwayFromTheCentre)
{
    // A white ring of columns near the right border; strength shifts red and blue apart there.
    const int W = 64, H = 16;
    std::vector<float> image = flat(W, H, 0, 0, 0, 1);
    for (int y = 0; y < H; y++)
        for (int x = 56; x < 58; x++)
            for (int c = 0; c < 3; c++) image[((size_t)y * W + x) * 4 + c] = 1.0f;
    Texture* source = floatTexture(W, H, image);
    ShaderProgram* p = loadPost("shaders/blur/radial.fsh");
    ASSERT_NE(p, nullptr);
    Target target = makeTarget("post_radial", W, H);
    std::vector<float> got = drawPost(
        p, target,
        [&] {
            shaderSetUniformFloat(p, "strength", 5);
            shaderSetUniformFloat(p, "spread", 2);
        },
        source);
    // Red is read from further out (it shows further in), blue from further in; the sums stay alike.
    double red = 0, blue = 0, redX = 0, blueX = 0;
    const int y = H / 2;
    for (int x = 32; x < W; x++) {
        float r = got[((size_t)y * W + x) * 4], b = got[((size_t)y * W + x) * 4 + 2];
        red += r;
        blue += b;
        redX += r * x;
        blueX += b * x;
    }
    ASSERT_GT(red, 0.5);
    ASSERT_GT(blue, 0.5);
    EXPECT_LT(redX / red, blueX / blue - 0.5);
    // The image centre does not move.
    EXPECT_NEAR(got[((size_t)y * W + 32) * 4], 0.0f, 1e-3);
}

TEST_F(PostContextTest, EdgeDetectDarkensMaterialEdgesAndSilhouettesOnly)
{
    // Left half material 1, right half material 2, the top row background (id 255); all facing the camera.
    const int W = 16, H = 8;
    std::vector<uint8_t> nm((size_t)W * H * 4);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            uint8_t* px = &nm[((size_t)y * W + x) * 4];
            px[0] = px[1] = 255;
            px[2] = 0;
            px[3] = y == H - 1 ? 255 : (x < W / 2 ? 1 : 2);
        }
    Texture* normals = byteTexture(W, H, nm);
    Texture* source = floatTexture(W, H, flat(W, H, 0.5f, 0.5f, 0.5f, 1));
    ShaderProgram* p = loadPost("shaders/post/edgedetect.fsh");
    ASSERT_NE(p, nullptr);
    Target target = makeTarget("post_edge", W, H);
    std::vector<float> got = drawPost(
        p, target,
        [&] {
            shaderSetUniformFloat(p, "gTime", 0);
            shaderSetUniformFloat(p, "strength", 1);
            shaderSetUniformFloat(p, "factor", 0);
        },
        source, normals);
    auto red = [&](int x, int y) { return got[((size_t)y * W + x) * 4]; };
    EXPECT_NEAR(red(2, 2), 0.5f, 1e-3);          // inside one material
    EXPECT_NEAR(red(W / 2 - 1, 2), 0.0f, 1e-3);  // both sides of the material edge
    EXPECT_NEAR(red(W / 2, 2), 0.0f, 1e-3);
    EXPECT_NEAR(red(2, H - 2), 0.0f, 1e-3);  // object pixel under the background row
    EXPECT_NEAR(red(2, H - 1), 0.5f, 1e-3);  // the background itself is left alone
}

TEST_F(PostContextTest, TonemapGradesExposesAndGuardsLostExponents)
{
    const int W = 16, H = 4;
    // Values below the shoulder, so that a neutral grade is a copy.
    std::vector<float> image((size_t)W * H * 4);
    for (size_t i = 0; i < image.size(); i++) image[i] = (i % 4 == 3) ? 1.0f : (float)(i % 37) / 37.0f * 0.37f;
    Texture* source = floatTexture(W, H, image);
    std::vector<float> in = read(source);
    ShaderProgram* p = loadPost("shaders/post/tonemap.fsh");
    ASSERT_NE(p, nullptr);
    Target target = makeTarget("post_tonemap", W, H);
    auto neutral = [&] {
        setVec4(p, "color_lift", 0, 0, 0, 0);
        setVec4(p, "color_inv_gamma", 1, 1, 1, 1);
        setVec4(p, "color_gain", 1, 1, 1, 0);
        setVec4(p, "color_contrast", 0, 0, 0, 0);
        shaderSetUniformFloat(p, "exposure", 0);
        shaderSetUniformFloat(p, "tonemap_blend", 1);
    };
    expectSame(drawPost(p, target, neutral, source), in, "neutral grade");

    std::vector<float> doubled = in;
    for (size_t i = 0; i < doubled.size(); i++)
        if (i % 4 != 3) doubled[i] *= 2;
    expectSame(drawPost(
                   p, target,
                   [&] {
                       neutral();
                       shaderSetUniformFloat(p, "exposure", 1);
                   },
                   source),
               doubled, "one stop up");

    // fromString defaults give NaN exponents: the curve stays linear instead of turning the image to NaN.
    std::vector<float> lifted = drawPost(
        p, target,
        [&] {
            neutral();
            setVec4(p, "color_lift", 0.1f, 0.1f, 0.1f, 0);
            const float nan4[4] = {NAN, NAN, NAN, 1};
            shaderSetUniformVec4(p, "color_inv_gamma", nan4);
        },
        source);
    for (size_t i = 0; i < lifted.size(); i++) {
        ASSERT_TRUE(isfinite(lifted[i])) << i;
        if (i % 4 != 3) {
            EXPECT_TRUE(nearHalf(lifted[i], 0.1f + 0.9f * in[i])) << i << ": " << lifted[i];
        }
    }

    // Highlights roll off below 1 instead of clipping.
    Texture* bright = floatTexture(W, H, flat(W, H, 4, 1, 0.8f, 1));
    std::vector<float> rolled = drawPost(p, target, neutral, bright);
    EXPECT_GT(rolled[0], rolled[1]);
    EXPECT_LT(rolled[0], 1.0f);
    EXPECT_GT(rolled[1], rolled[2]);
    EXPECT_GT(rolled[2], 0.75f);
}

TEST_F(PostContextTest, DofBlursTheDistanceAndKeepsTheNearSharp)
{
    // Tall enough that the default size reaches a few pixels (radius is per 540 rows).
    const int W = 32, H = 270;
    std::vector<float> image((size_t)W * H * 4);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            for (int c = 0; c < 4; c++) image[((size_t)y * W + x) * 4 + c] = c == 3 ? 1.0f : (float)((x + y) % 2);
    Texture* source = floatTexture(W, H, image);
    std::vector<float> in = read(source);
    ShaderProgram* p = loadPost("shaders/post/dof.fsh");
    ASSERT_NE(p, nullptr);
    Target target = makeTarget("post_dof", W, H);
    // Steepness 1 and far plane 0.9 of far distance 1000 (the timeline's defaults), size 5.
    auto defaults = [&] {
        shaderSetUniformFloat(p, "max_radius", 5);
        shaderSetUniformFloat(p, "steepnes", 1);
        shaderSetUniformFloat(p, "far_factor", 900);
        shaderSetUniformFloat(p, "far_plane", 1000);
    };
    Texture* nearDepth = depthTexture(W, H, 0.0f);
    expectSame(drawPost(p, target, defaults, source, nearDepth), in, "near");
    Texture* farDepth = depthTexture(W, H, 1.0f);
    std::vector<float> got = drawPost(p, target, defaults, source, farDepth);
    // A checkerboard blurred: away from the borders every pixel moves towards grey.
    double deviation = 0;
    int n = 0;
    for (int y = 20; y < H - 20; y++)
        for (int x = 8; x < W - 8; x++) {
            deviation += fabs(got[((size_t)y * W + x) * 4] - 0.5);
            n++;
        }
    EXPECT_LT(deviation / n, 0.3);
}

}  // namespace
