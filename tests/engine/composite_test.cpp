// composite_test.cpp - the composite pass on llvmpipe: inputs on units 0..n-1, the quad's orientation,
// the resolution uniforms, the state left behind, refused targets and cube-map inputs.
#include <gtest/gtest.h>

#include <string.h>
#include <vector>

#include "core/data.h"
#include "engine/composite.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

// The vertex stage for the programs in these tests. It hands the quad's texture coordinate on as
// uv, and the fragment shaders count on uv running from 0 to 1 across the target.
const char* kVertex =
    "#version 450 core\r\n"
    "in vec3 vPosition;\r\n"
    "in vec2 vTexcoord;\r\n"
    "uniform mat4 mModelview;\r\n"
    "uniform mat4 mProjection;\r\n"
    "out vec2 uv;\r\n"
    "void main() { uv = vTexcoord; gl_Position = mProjection * mModelview * vec4(vPosition, 1.0); }\r\n";

// Red and green from texture 0's texel under the pixel, blue from texture 1's red.
const char* kTwoInputs = "#version 450 core\r\n"
                         "in vec2 uv;\r\n"
                         "uniform sampler2D s_texture0;\r\n"
                         "uniform sampler2D s_texture1;\r\n"
                         "uniform vec2 vResolution;\r\n"
                         "uniform vec2 vResolutionInv;\r\n"
                         "out vec4 colour;\r\n"
                         "void main() {\r\n"
                         "    vec4 a = texelFetch(s_texture0, ivec2(uv * 2.0), 0);\r\n"
                         "    vec4 b = texelFetch(s_texture1, ivec2(uv * 2.0), 0);\r\n"
                         "    colour = vec4(a.r, a.g, b.r, step(0.5, vResolution.x * vResolutionInv.x));\r\n"
                         "}\r\n";

// The colour comes from level 0 of the cube face that direction +X hits, the alpha from the flat
// texture. One output pixel therefore shows whether a sampler2D on unit 0 and a samplerCube on
// unit 1 were both fed.
const char* kCubeInput = "#version 450 core\r\n"
                         "in vec2 uv;\r\n"
                         "uniform sampler2D s_texture0;\r\n"
                         "uniform samplerCube s_texture1;\r\n"
                         "uniform vec2 vResolution;\r\n"
                         "uniform vec2 vResolutionInv;\r\n"
                         "out vec4 colour;\r\n"
                         "void main() { colour = vec4(textureLod(s_texture1, vec3(1.0, 0.0, 0.0), 0.0).rgb, "
                         "texture(s_texture0, uv).a); }\r\n";

// Texture 0 and 1 filtered by their own state (bilinear magnification).
const char* kFiltered =
    "#version 450 core\r\n"
    "in vec2 uv;\r\n"
    "uniform sampler2D s_texture0;\r\n"
    "uniform sampler2D s_texture1;\r\n"
    "uniform vec2 vResolution;\r\n"
    "uniform vec2 vResolutionInv;\r\n"
    "out vec4 colour;\r\n"
    "void main() { colour = vec4(texture(s_texture0, uv).rg, texture(s_texture1, uv).r, 1.0); }\r\n";

// Fixture that writes the shader sources into a temporary directory and points the data base path
// there, so that names such as "shaders/pass.vsh" resolve to the strings above.
class CompositeTest : public GlTest {
protected:
    TempDir dir;
    void SetUp() override
    {
        GlTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be checked again
        // here before more setup runs.
        if (IsSkipped()) return;
        dir.write("shaders/pass.vsh", kVertex);
        dir.write("shaders/two.fsh", kTwoInputs);
        dir.write("shaders/cube.fsh", kCubeInput);
        dir.write("shaders/filtered.fsh", kFiltered);
        dataSetBasePath((dir.path + "/").c_str());
    }
    void TearDown() override
    {
        // The composite leaves depth writes off by design; later tests in this process expect the GL default.
        glDepthMask(GL_TRUE);
        dataSetBasePath("");
    }

    // Takes four RGBA texels in the order bottom left, bottom right, top left, top right, as the
    // composite shows them on the target.
    static Texture* texture2x2(const uint8_t rgba[16])
    {
        Texture* t = glFixtureKeep(txtCreate(2, 2, IMG_RGBA8));
        memcpy(t->images[0]->pixels, rgba, 16);
        // The upload takes the pixels copied in above, so the memcpy has to come first.
        txtSetupForGL(t);
        return t;
    }
    // Builds a square target with a single colour attachment. The texture comes back through the
    // out parameter because the tests read the result by its GL name.
    static Framebuffer* target(const char* name, int size, Texture** colour)
    {
        Framebuffer* fb = glFixtureKeep(fbCreate(name));
        *colour = glFixtureKeep(txtCreate(size, size, IMG_RGBA8));
        fbAttachTexture(fb, FB_COLOR0, 0, *colour);
        return fb;
    }
};

// Draws two 2x2 textures over a 64x64 target, so each texel covers a 32x32 block, then checks the
// block corners and the GL state left behind.
TEST_F(CompositeTest, TwoTexturesLandOnUnitsZeroAndOneUnflipped)
{
    ShaderProgram* program =
        shaderLoadProgram("shaders/pass.vsh", "shaders/two.fsh", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(program, nullptr);
    // Image row 0 is t = 0, which the composite puts at the bottom of the target.
    const uint8_t a[16] = {10, 20, 0, 255, 30, 40, 0, 255, 50, 60, 0, 255, 70, 80, 0, 255};
    // The red value of b is the texel index plus one, so a wrong blue value in the result also
    // tells which texel was fetched.
    const uint8_t b[16] = {1, 0, 0, 255, 2, 0, 0, 255, 3, 0, 0, 255, 4, 0, 0, 255};
    Texture* ta = texture2x2(a);
    Texture* tb = texture2x2(b);
    Texture* colour = nullptr;
    Framebuffer* fb = target("composite_two", 64, &colour);
    // A framebuffer other than the target and the default one is current before the call, so that
    // restoring it can be told apart from merely unbinding.
    Framebuffer* before = glFixtureKeep(fbCreate("composite_before"));
    Texture* beforeColour = glFixtureKeep(txtCreate(8, 8, IMG_RGBA8));
    fbAttachTexture(before, FB_COLOR0, 0, beforeColour);
    ASSERT_TRUE(fbSetCurrent(before));
    // The depth is noted so that an unbalanced push or pop inside the pass shows up afterwards.
    int depth = FramebufferStack.top;

    // The textures are a variable argument list closed by nullptr. Position in the list decides
    // the unit: ta goes to 0, tb to 1. The result is 1 when the pass was drawn.
    ASSERT_EQ(compositeTextures(fb, program, ta, tb, nullptr), 1);

    std::vector<uint8_t> px = glReadTextureRGBA8(colour->glName, GL_TEXTURE_2D, 0);
    ASSERT_EQ(px.size(), 64u * 64 * 4);
    struct Probe {
        // texel is row * 2 + column. The two middle probes sit on either side of the block edge:
        // pixel 31 has uv 31.5 / 64 = 0.492, doubled 0.984, which truncates to 0, while pixel 32
        // gives 1.016 and so 1.
        int x, y, texel;
    } probes[] = {{0, 0, 0}, {63, 0, 1}, {0, 63, 2}, {63, 63, 3}, {31, 31, 0}, {32, 32, 3}};
    for (const Probe& p : probes) {
        // Rows of the read-back start at the bottom. A flipped quad would show texel 3 instead of
        // texel 1 at (63, 0).
        const uint8_t* got = &px[(p.y * 64 + p.x) * 4];
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(got[0], a[p.texel * 4 + 0]);
        EXPECT_EQ(got[1], a[p.texel * 4 + 1]);
        EXPECT_EQ(got[2], b[p.texel * 4 + 0]);
        // The shader's alpha is step(0.5, 64 * 1/64) = 1. If either resolution uniform had stayed
        // at zero, the product would be 0 and so would the alpha.
        EXPECT_EQ(got[3], 255);
    }
    // State left behind: the previous framebuffer, unit 0 active, no textures, depth and culling off.
    EXPECT_EQ(fbCurrent, before);
    EXPECT_EQ(FramebufferStack.top, depth);
    GLint v = -1;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &v);
    EXPECT_EQ(v, GL_TEXTURE0);
    for (int unit = 0; unit < 2; unit++) {
        // The binding query answers for the active unit, so each unit must be selected before it
        // is asked.
        glActiveTexture(GL_TEXTURE0 + unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &v);
        EXPECT_EQ(v, 0) << unit;
    }
    glActiveTexture(GL_TEXTURE0);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    // Starts as GL_TRUE, so the check passes only if the query really wrote GL_FALSE.
    GLboolean mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_FALSE(mask);
    float res[2] = {};
    // Uniform values belong to the program object, so they can still be read after the draw.
    glGetUniformfv(program->glName, glGetUniformLocation(program->glName, "vResolution"), res);
    EXPECT_FLOAT_EQ(res[0], 64);
    EXPECT_FLOAT_EQ(res[1], 64);
    // A sampler uniform that was not set reads 0, so a value of 1 proves that the pass assigned
    // the unit.
    GLint unit1 = -1;
    glGetUniformiv(program->glName, glGetUniformLocation(program->glName, "s_texture1"), &unit1);
    EXPECT_EQ(unit1, 1);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    fbSetCurrent(nullptr);
}

// Runs the same composite twice, first plain as the reference and then with nearest-filter
// samplers bound to both units, and expects identical pixels.
TEST_F(CompositeTest, SamplersLeftOnTheUnitsDoNotChangeTheFiltering)
{
    // An earlier pass may leave sampler objects on any unit; the inputs are read through their own state.
    ShaderProgram* program =
        shaderLoadProgram("shaders/pass.vsh", "shaders/filtered.fsh", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(program, nullptr);
    const uint8_t a[16] = {0, 0, 0, 255, 200, 100, 0, 255, 40, 240, 0, 255, 120, 20, 0, 255};
    const uint8_t b[16] = {0, 0, 0, 255, 255, 0, 0, 255, 80, 0, 0, 255, 160, 0, 0, 255};
    Texture* ta = texture2x2(a);
    Texture* tb = texture2x2(b);
    Texture* colour = nullptr;
    Framebuffer* fb = target("composite_filtered", 16, &colour);
    ASSERT_EQ(compositeTextures(fb, program, ta, tb, nullptr), 1);
    std::vector<uint8_t> own = glReadTextureRGBA8(colour->glName, GL_TEXTURE_2D, 0);
    // Bilinear: the centre of the target blends all four texels.
    const uint8_t* centre = &own[(8 * 16 + 8) * 4];
    // Pixel (8, 8) has uv 8.5 / 16 = 0.531, which puts a weight of 0.5625 on the right column and
    // on the upper row. The reds 0, 200, 40 and 120 then blend to about 97.
    EXPECT_GT(centre[0], 10);
    EXPECT_LT(centre[0], 190);

    GLuint nearest = 0;
    glGenSamplers(1, &nearest);
    // In GL a sampler object bound to a unit overrides the filter settings of the texture there.
    // If these took effect, the blend would turn into four flat blocks.
    glSamplerParameteri(nearest, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(nearest, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    for (int unit = 0; unit < 2; unit++) glBindSampler(unit, nearest);
    ASSERT_EQ(compositeTextures(fb, program, ta, tb, nullptr), 1);
    std::vector<uint8_t> after = glReadTextureRGBA8(colour->glName, GL_TEXTURE_2D, 0);
    // Sampler bindings are context state, so the test clears them itself before it deletes the
    // object.
    for (int unit = 0; unit < 2; unit++) glBindSampler(unit, 0);
    glDeleteSamplers(1, &nearest);
    // Compares all 1024 bytes of the two 16x16 results, with no tolerance.
    EXPECT_TRUE(after == own);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    fbSetCurrent(nullptr);
}

// A null target means the default framebuffer. It has no attachment to take a size from, so the
// resolution uniforms must follow the render size set here.
TEST_F(CompositeTest, DefaultFramebufferUsesTheRenderSize)
{
    ShaderProgram* program =
        shaderLoadProgram("shaders/pass.vsh", "shaders/two.fsh", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(program, nullptr);
    // The texel values do not matter here, as the test looks at uniforms and not at pixels.
    const uint8_t a[16] = {};
    Texture* t = texture2x2(a);
    glFixtureSetRenderSize(1920, 1080);
    fbSetCurrent(nullptr);
    ASSERT_EQ(compositeTextures(nullptr, program, t, t, nullptr), 1);
    float res[2] = {}, inv[2] = {};
    glGetUniformfv(program->glName, glGetUniformLocation(program->glName, "vResolution"), res);
    glGetUniformfv(program->glName, glGetUniformLocation(program->glName, "vResolutionInv"), inv);
    EXPECT_FLOAT_EQ(res[0], 1920);
    EXPECT_FLOAT_EQ(res[1], 1080);
    // The expected inverse is divided in double and then rounded to float. EXPECT_FLOAT_EQ allows
    // a few units in the last place.
    EXPECT_FLOAT_EQ(inv[0], (float)(1.0 / 1920.0));
    EXPECT_FLOAT_EQ(inv[1], (float)(1.0 / 1080.0));
    EXPECT_EQ(fbCurrent, nullptr);
}

TEST_F(CompositeTest, IncompleteTargetDrawsNothingAndKeepsTheStack)
{
    ShaderProgram* program =
        shaderLoadProgram("shaders/pass.vsh", "shaders/two.fsh", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(program, nullptr);
    // Nothing is attached, so validation fails as soon as this framebuffer is made current.
    Framebuffer* empty = glFixtureKeep(fbCreate("composite_empty"));
    fbSetCurrent(nullptr);
    int depth = FramebufferStack.top;
    LogCapture log;
    EXPECT_EQ(compositeTextures(empty, program, nullptr), 0);
    EXPECT_TRUE(log.contains("Destination framebuffer composite_empty not valid")) << log.text;
    // The refusal must leave the stack as deep as it found it, so an entry pushed before the
    // failure has to be popped again.
    EXPECT_EQ(FramebufferStack.top, depth);
    EXPECT_EQ(fbCurrent, nullptr);
}

TEST_F(CompositeTest, CubeMapInputIsReadThroughItsUnit)
{
    ShaderProgram* program =
        shaderLoadProgram("shaders/pass.vsh", "shaders/cube.fsh", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(program, nullptr);
    const uint8_t opaque[16] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    Texture* flat = texture2x2(opaque);
    Texture* cube = glFixtureKeep(txtCreateCubeMap(false));
    txtSetupForGL(cube);
    ASSERT_NE(cube->glName, 0u);
    const float fill[4] = {0.25f, 0.5f, 1.0f, 1.0f};
    // Fills level 0 of all six faces in one call. That is enough, because the shader asks for
    // level 0 explicitly.
    glClearTexImage(cube->glName, 0, GL_RGBA, GL_FLOAT, fill);
    Texture* colour = nullptr;
    Framebuffer* fb = target("composite_cube", 16, &colour);
    ASSERT_EQ(compositeTextures(fb, program, flat, cube, nullptr), 1);
    std::vector<uint8_t> px = glReadTextureRGBA8(colour->glName, GL_TEXTURE_2D, 0);
    // 0.25 * 255 = 63.75 and 0.5 * 255 = 127.5, so rounding may go either way and one step of
    // tolerance is allowed. The blue of 1.0 has to arrive exactly.
    EXPECT_NEAR(px[0], 64, 1);
    EXPECT_NEAR(px[1], 128, 1);
    EXPECT_EQ(px[2], 255);
    EXPECT_EQ(px[3], 255);
    // The cube was the second input, hence unit 1. A unit holds its 2D and cube-map bindings
    // separately, so a check of the 2D binding would miss a cube left bound.
    glActiveTexture(GL_TEXTURE1);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound);
    EXPECT_EQ(bound, 0);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(CompositeTest, MoreThanTenTexturesAreRefusedPastTheTenth)
{
    ShaderProgram* program =
        shaderLoadProgram("shaders/pass.vsh", "shaders/two.fsh", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(program, nullptr);
    const uint8_t a[16] = {};
    Texture* t = texture2x2(a);
    Texture* colour = nullptr;
    Framebuffer* fb = target("composite_many", 4, &colour);
    LogCapture log;
    // The list holds more than ten inputs. The surplus ones are logged and dropped, yet the pass
    // still draws with the rest and returns 1.
    EXPECT_EQ(compositeTextures(fb, program, t, t, t, t, t, t, t, t, t, t, t, t, nullptr), 1);
    EXPECT_TRUE(log.contains("Too many textures")) << log.text;
    // The uniform names count from zero, so s_texture10 would belong to the eleventh input.
    EXPECT_FALSE(log.contains("s_texture10")) << "no invented uniform names";
}

// A program whose build failed is absent: nothing is drawn or made current, and neither GL nor the log hears
// of it, call after call (its failure was logged when it was built).
TEST_F(CompositeTest, FailedProgramIsAbsentWithoutErrorsOrLines)
{
    dir.write("shaders/broken.fsh", "#version 450 core\r\nvoid main() { nonsense }\r\n");
    // Two ways to fail: a source that does not compile, and a file that was not written to the
    // directory.
    const char* fragments[] = {"shaders/broken.fsh", "shaders/missing.fsh"};
    ShaderProgram* good = shaderLoadProgram("shaders/pass.vsh", "shaders/two.fsh", nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(shaderUsable(good));
    for (const char* fragment : fragments) {
        SCOPED_TRACE(fragment);
        ShaderProgram* failed = shaderLoadProgram("shaders/pass.vsh", fragment, nullptr, nullptr, nullptr, nullptr);
        // Loading returns an object even when the build failed, so a null check does not reveal
        // the failure and shaderUsable has to be asked.
        ASSERT_NE(failed, nullptr);
        ASSERT_FALSE(shaderUsable(failed));
        const uint8_t a[16] = {200, 200, 200, 255, 200, 200, 200, 255, 200, 200, 200, 255, 200, 200, 200, 255};
        Texture* t = texture2x2(a);
        Texture* colour = nullptr;
        Framebuffer* fb = target("composite_failed", 4, &colour);
        ASSERT_EQ(compositeTextures(fb, good, t, nullptr), 1);  // the quad exists before the log is read
        fbSetCurrent(fb);
        // The blue fill replaces what the good pass drew. The grey texture would overwrite it if
        // the failed program drew anything.
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        fbSetCurrent(nullptr);
        // A known program is made current so that a switch to the failed one can be noticed below.
        shaderUse(good);
        // glGetError hands out one recorded error per call, so it is repeated until none is left.
        // Errors seen in the loop below then come from the failed pass.
        while (glGetError() != GL_NO_ERROR) {}
        LogCapture log;
        for (int frame = 0; frame < 3; frame++) {
            EXPECT_EQ(compositeTextures(fb, failed, t, nullptr), 0);
            EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        }
        EXPECT_EQ(log.text, "");
        EXPECT_EQ(shaderCurrent, good);
        EXPECT_EQ(fbCurrent, nullptr);
        std::vector<uint8_t> px = glReadTextureRGBA8(colour->glName, GL_TEXTURE_2D, 0);
        EXPECT_EQ(px[0], 0);
        EXPECT_EQ(px[2], 255);
    }
    // The good program is still current after the loop and must not carry over into the next test.
    shaderUse(nullptr);
}

}  // namespace
