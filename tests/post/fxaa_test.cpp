// fxaa_test.cpp - the FXAA pass on llvmpipe: created once, restores the framebuffer and the viewport,
// sends its fixed uniforms, softens a hard diagonal edge and copies flat areas exactly.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <vector>

#include "core/data.h"
#include "engine/geometry.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "post/fxaa.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

// The same render size as the post context tests of this program.
const int kRenderWidth = 101, kRenderHeight = 51;

class FxaaTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped()) return;
        glFixtureSetRenderSize(kRenderWidth, kRenderHeight);
        dataSetBasePath(DEMO_ASSETS_DIR "/");
    }
    void TearDown() override
    {
        fbAttachTexture(target(), FB_COLOR0, 0, nullptr);
        for (Texture* t : made) txtFree(t);
        made.clear();
        dataSetBasePath("");
    }

    // Textures of the running test, freed when it ends.
    static std::vector<Texture*> made;
    // One off-screen framebuffer for every test (framebuffers are never freed).
    static Framebuffer* target()
    {
        static Framebuffer* fb = fbCreate("fxaa_target");
        return fb;
    }

    static FxaaPass* pass()
    {
        LogCapture log;
        FxaaPass* p = fxaaCreatePass();
        EXPECT_EQ(log.text.find("Could not"), std::string::npos) << log.text;
        return p;
    }

    static Texture* source(int w, int h, const std::vector<float>& rgba)
    {
        Texture* t = txtCreate(w, h, IMG_RGBA16F);
        made.push_back(t);
        txtSetupForGL(t);
        glBindTexture(GL_TEXTURE_2D, t->glName);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, rgba.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return t;
    }

    // Draws source through the pass into a fresh RGBA16F target of the same size; returns its pixels.
    static std::vector<float> run(Texture* src, int w, int h, FxaaPass* through = nullptr)
    {
        Framebuffer* fb = target();
        Texture* colour = txtCreate(w, h, IMG_RGBA16F);
        made.push_back(colour);
        fbAttachTexture(fb, FB_COLOR0, 0, colour);
        fbPush();
        EXPECT_EQ(fbSetCurrent(fb), 1);
        fxaaRender(through ? through : pass(), src, (float)w, (float)h);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        fbPop();
        return glReadTextureFloat(colour->glName, GL_TEXTURE_2D, 0);
    }
};
std::vector<Texture*> FxaaTest::made;

TEST_F(FxaaTest, CreatedOnceForTheProcess)
{
    FxaaPass* first = pass();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->program, nullptr);
    EXPECT_EQ(first->program->failed, 0u);
    ASSERT_NE(first->geometry, nullptr);
    EXPECT_EQ(first->geometry->surfaces[0]->triangleCount, 1u);
    EXPECT_TRUE(glIsSampler(first->sampler));
    EXPECT_NE(first->query, 0u);
    GLint filter = 0, wrap = 0;
    glGetSamplerParameteriv(first->sampler, GL_TEXTURE_MAG_FILTER, &filter);
    glGetSamplerParameteriv(first->sampler, GL_TEXTURE_WRAP_T, &wrap);
    EXPECT_EQ(filter, GL_LINEAR);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    const int nextId = shaderNextId;
    const uint32_t sampler = first->sampler, query = first->query;
    EXPECT_EQ(pass(), first);
    EXPECT_EQ(fxaaPass, first);
    EXPECT_EQ(shaderNextId, nextId);
    EXPECT_EQ(first->sampler, sampler);
    EXPECT_EQ(first->query, query);
}

TEST_F(FxaaTest, RestoresTheFramebufferWithItsViewportAndSendsItsUniforms)
{
    Texture* src = source(4, 4, std::vector<float>(64, 0.5f));
    Framebuffer* fb = target();
    Texture* colour = txtCreate(32, 32, IMG_RGBA8);
    made.push_back(colour);
    fbAttachTexture(fb, FB_COLOR0, 0, colour);
    fbPush();
    ASSERT_EQ(fbSetCurrent(fb), 1);
    const int depth = FramebufferStack.top;
    fxaaRender(pass(), src, 1920, 1080);
    EXPECT_EQ(fbCurrent, fb);
    EXPECT_EQ(FramebufferStack.top, depth);
    GLint binding = 0, viewport[4] = {};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ((uint32_t)binding, fb->glName);
    // fbPop binds the saved framebuffer with its own viewport.
    EXPECT_EQ(viewport[2], 32);
    EXPECT_EQ(viewport[3], 32);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLboolean mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_FALSE(mask);

    ShaderProgram* program = pass()->program;
    const float* rcp = (const float*)shaderFindUniformByName(program, "rcpFrameSize", UNIFORM_VEC2)->value;
    EXPECT_EQ(rcp[0], (float)(1.0 / 1920.0));
    EXPECT_EQ(rcp[1], (float)(1.0 / 1080.0));
    const struct {
        const char* name;
        float value;
    } rows[] = {{"width", 1920},
                {"height", 1080},
                {"FXAA_SPAN_MAX", 8},
                {"FXAA_REDUCE_MUL", 0.125f},
                {"FXAA_SUBPIX_SHIFT", 0.25f}};
    for (const auto& row : rows) {
        ShaderUniform* u = shaderFindUniformByName(program, row.name, UNIFORM_FLOAT);
        ASSERT_NE(u, nullptr) << row.name;
        EXPECT_EQ(*(const float*)u->value, row.value) << row.name;
    }
    EXPECT_EQ(*(const int*)shaderFindUniformByName(program, "tex0", UNIFORM_SAMPLER2D)->value, 0);
    fbPop();

    // From the window's framebuffer (as in a frame), the viewport is the render size whatever was drawn.
    fbSetCurrent(nullptr);
    fxaaRender(pass(), src, 7, 5);
    EXPECT_EQ(fbCurrent, nullptr);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ((uint32_t)binding, fbDefaultName);
    EXPECT_EQ(viewport[2], kRenderWidth);
    EXPECT_EQ(viewport[3], kRenderHeight);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(FxaaTest, FlatColourPassesThroughExactlyAndHdrIsClamped)
{
    const int W = 24, H = 16;
    const struct {
        float rgb[3];
        float want[3];
    } rows[] = {{{0.25f, 0.5f, 0.75f}, {0.25f, 0.5f, 0.75f}}, {{0, 0, 0}, {0, 0, 0}}, {{4, 1.5f, -1}, {1, 1, 0}}};
    for (const auto& row : rows) {
        std::vector<float> image((size_t)W * H * 4);
        for (size_t i = 0; i < image.size(); i += 4) {
            image[i] = row.rgb[0];
            image[i + 1] = row.rgb[1];
            image[i + 2] = row.rgb[2];
            image[i + 3] = 0.5f;
        }
        std::vector<float> got = run(source(W, H, image), W, H);
        ASSERT_EQ(got.size(), image.size());
        for (size_t i = 0; i < got.size(); i += 4) {
            ASSERT_EQ(got[i], row.want[0]) << i / 4;
            ASSERT_EQ(got[i + 1], row.want[1]) << i / 4;
            ASSERT_EQ(got[i + 2], row.want[2]) << i / 4;
            ASSERT_EQ(got[i + 3], 1.0f) << i / 4;  // the window gets opaque pixels
        }
    }
}

TEST_F(FxaaTest, HardDiagonalEdgeIsSoftenedAndFlatAreasKept)
{
    // White where x > y, black elsewhere: a one-texel staircase along the diagonal.
    const int N = 32;
    std::vector<float> image((size_t)N * N * 4);
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            float v = x > y ? 1.0f : 0.0f;
            float* px = &image[((size_t)y * N + x) * 4];
            px[0] = px[1] = px[2] = v;
            px[3] = 1;
        }
    std::vector<float> got = run(source(N, N, image), N, N);
    ASSERT_EQ(got.size(), image.size());
    int softened = 0;
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            const float* g = &got[((size_t)y * N + x) * 4];
            const float want = image[((size_t)y * N + x) * 4];
            SCOPED_TRACE(testing::Message() << x << "," << y);
            ASSERT_GE(g[0], 0.0f);
            ASSERT_LE(g[0], 1.0f);
            // A grey edge stays grey: the pass does not tint.
            EXPECT_EQ(g[0], g[1]);
            EXPECT_EQ(g[0], g[2]);
            if (abs(x - y) >= 3) {
                EXPECT_EQ(g[0], want);
            }
            // Along the edge (away from the image corners) both sides move towards each other.
            if ((x == y || x == y + 1) && x > 2 && x < N - 3) {
                EXPECT_GT(g[0], 0.05f);
                EXPECT_LT(g[0], 0.95f);
                softened += g[0] > 0.05f && g[0] < 0.95f;
            }
        }
    EXPECT_GT(softened, 40);
}

// The tiled draw lists only the 8 x 8 tiles that hold an edge and gives the pixels of the one-draw form
// (taken here by a pass whose copy program is missing): flat areas copied, the edge softened.
TEST_F(FxaaTest, TiledDrawListsOnlyEdgeTilesAndMatchesTheOneDrawForm)
{
    const int N = 64;
    std::vector<float> image((size_t)N * N * 4);
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            float* px = &image[((size_t)y * N + x) * 4];
            px[0] = px[1] = px[2] = x > y ? 3.0f : 0.0f;  // HDR white beside black: one diagonal edge
            px[3] = 0.5f;
        }
    FxaaPass* tiled = pass();
    ASSERT_TRUE(shaderUsable(tiled->tileProgram));
    ASSERT_TRUE(shaderUsable(tiled->flatProgram));
    std::vector<float> got = run(source(N, N, image), N, N, tiled);
    // The diagonal crosses the 8 tiles of the diagonal and touches their neighbours: not a third of the 64.
    uint32_t command[4] = {};
    glGetNamedBufferSubData(tiled->tileBuffer, 0, sizeof(command), command);
    EXPECT_EQ(command[0], 6u);
    EXPECT_GE(command[1], 8u);
    EXPECT_LE(command[1], 22u);

    Shader* broken = (Shader*)calloc(1, sizeof(Shader));
    FxaaPass oneDraw = *tiled;
    oneDraw.flatProgram = glFixtureKeep(shaderBuildProgram(broken, nullptr, nullptr, nullptr));
    ASSERT_FALSE(shaderUsable(oneDraw.flatProgram));
    std::vector<float> want = run(source(N, N, image), N, N, &oneDraw);
    ASSERT_EQ(got.size(), want.size());
    int softened = 0;
    for (size_t i = 0; i < got.size(); i++) {
        ASSERT_NEAR(got[i], want[i], 1e-3f) << i / 4;
        softened += (i % 4) == 0 && got[i] > 0.05f && got[i] < 0.95f;
    }
    EXPECT_GE(softened, N);
    EXPECT_EQ(got[(size_t)(N - 1) * N * 4], 0.0f);  // top left, below the diagonal
    EXPECT_EQ(got[(size_t)(N - 1) * 4], 1.0f);      // bottom right, clamped
    EXPECT_EQ(got[3], 1.0f);                        // opaque
}

// A pass whose program failed to build is absent: nothing is made current, no GL error, frame after frame,
// and the framebuffer is restored as usual; the one line is the warning of the plain copy shown instead.
TEST_F(FxaaTest, FailedProgramIsNotDrawnWithAndWarnsOnce)
{
    Shader* broken = (Shader*)calloc(1, sizeof(Shader));  // a stage whose source was missing
    ShaderProgram* failed = glFixtureKeep(shaderBuildProgram(broken, nullptr, nullptr, nullptr));
    ASSERT_FALSE(shaderUsable(failed));
    FxaaPass copy = *pass();
    copy.program = failed;
    Texture* src = source(4, 4, std::vector<float>(64, 0.5f));
    Framebuffer* fb = target();
    Texture* colour = txtCreate(8, 8, IMG_RGBA8);
    made.push_back(colour);
    fbAttachTexture(fb, FB_COLOR0, 0, colour);
    fbPush();
    ASSERT_EQ(fbSetCurrent(fb), 1);
    shaderUse(nullptr);
    while (glGetError() != GL_NO_ERROR) {}
    LogCapture log;
    for (int frame = 0; frame < 3; frame++) {
        fxaaRender(&copy, src, 8, 8);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }
    EXPECT_EQ(log.text, "\x1b[33m[fxaaRender :   60]\"FXAA program is not usable: the frame is shown as a plain copy "
                        "until it builds\"\x1b[39m\n");
    EXPECT_EQ(shaderCurrent, nullptr);
    EXPECT_EQ(fbCurrent, fb);
    fbPop();
}

// A broken FXAA shader (empty, garbage or missing) must not leave the window black: the frame arrives as a
// plain copy of the source, with one warning for the whole run, and the framebuffer and viewport come back.
TEST_F(FxaaTest, BrokenProgramShowsThePlainFrameWithOneWarning)
{
    const int W = 9, H = 7;
    std::vector<float> image((size_t)W * H * 4);
    for (size_t i = 0; i < image.size(); i++) image[i] = (float)((i * 37) % 11) / 16.0f;
    for (size_t i = 3; i < image.size(); i += 4) image[i] = 1.0f;
    struct Case {
        const char* what;
        const char* fragment;  // null: no file
    } cases[] = {{"empty", ""}, {"garbage", "this is not a shader {{{\n"}, {"missing", nullptr}};
    FxaaPass* good = pass();
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("shaders/fxaa/fxaa.vsh", readFileBytes(DEMO_ASSETS_DIR "/shaders/fxaa/fxaa.vsh"));
        if (c.fragment) dir.write("shaders/fxaa/fxaa.fsh", c.fragment);
        dataSetBasePath((dir.path + "/").c_str());
        FxaaPass broken = *good;
        broken.copyWarned = 0;
        {
            LogCapture quiet;
            broken.program = glFixtureKeep(shaderLoadProgram("shaders/fxaa/fxaa.vsh", "shaders/fxaa/fxaa.fsh", nullptr,
                                                             nullptr, nullptr, nullptr));
        }
        dataSetBasePath(DEMO_ASSETS_DIR "/");
        ASSERT_FALSE(shaderUsable(broken.program)) << c.what;
        LogCapture log;
        std::vector<float> first = run(source(W, H, image), W, H, &broken);
        std::vector<float> second = run(source(W, H, image), W, H, &broken);
        EXPECT_EQ(first, image) << c.what;
        EXPECT_EQ(second, image) << c.what;
        size_t at = log.text.find("FXAA program is not usable: the frame is shown as a plain copy");
        EXPECT_NE(at, std::string::npos) << c.what << ": " << log.text;
        EXPECT_EQ(log.text.find("FXAA program is not usable", at + 1), std::string::npos) << log.text;
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], kRenderWidth);
        EXPECT_EQ(fbCurrent, nullptr);
    }
}

}  // namespace
