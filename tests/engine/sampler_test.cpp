// sampler_test.cpp - the sampler kinds read back from GL, the refusal of other kinds, and binding a texture
// with its sampler to a unit.
#include <gtest/gtest.h>

#include "core/data.h"
#include "engine/image.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "engine/sampler.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/log_capture.h"

namespace {

class SamplerTest : public GlTest {};

// Expected GL state of one sampler kind. The wrap value is compared with both S and T, wrapR
// stands apart, and compareMode also decides whether the compare function is read at all.
struct SamplerCase {
    int kind;
    GLint minFilter, magFilter, wrap, wrapR;
    GLint compareMode;
};

TEST_F(SamplerTest, EachKindHasItsParameters)
{
    const SamplerCase cases[] = {
        {SAMPLER_LINEAR_REPEAT, GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT, GL_NONE},
        {SAMPLER_NEAREST_REPEAT, GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_REPEAT, GL_NONE},
        {SAMPLER_LINEAR_CLAMP, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_REPEAT, GL_NONE},
        {SAMPLER_NEAREST_CLAMP, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_REPEAT, GL_NONE},
        {SAMPLER_TRILINEAR_CLAMP, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_NONE},
        {SAMPLER_SHADOW_COMPARE, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_REPEAT, GL_COMPARE_REF_TO_TEXTURE},
    };
    // Holds the names returned for earlier kinds, so that two kinds sharing one GL sampler would
    // be noticed.
    std::vector<uint32_t> names;
    for (const SamplerCase& c : cases) {
        SCOPED_TRACE(c.kind);
        uint32_t s = samplerGet(c.kind);
        ASSERT_NE(s, 0u);
        EXPECT_TRUE(glIsSampler(s));
        GLint v = 0;
        glGetSamplerParameteriv(s, GL_TEXTURE_MIN_FILTER, &v);
        EXPECT_EQ(v, c.minFilter);
        glGetSamplerParameteriv(s, GL_TEXTURE_MAG_FILTER, &v);
        EXPECT_EQ(v, c.magFilter);
        glGetSamplerParameteriv(s, GL_TEXTURE_WRAP_S, &v);
        EXPECT_EQ(v, c.wrap);
        glGetSamplerParameteriv(s, GL_TEXTURE_WRAP_T, &v);
        EXPECT_EQ(v, c.wrap);
        // Only the trilinear kind sets R; the others leave the GL default (repeat).
        glGetSamplerParameteriv(s, GL_TEXTURE_WRAP_R, &v);
        EXPECT_EQ(v, c.wrapR);
        glGetSamplerParameteriv(s, GL_TEXTURE_COMPARE_MODE, &v);
        EXPECT_EQ(v, c.compareMode);
        // The compare function has no effect while the mode is GL_NONE, so it is read for the
        // shadow kind only. GL_GREATER makes a lookup pass where the reference value is greater
        // than the stored depth.
        if (c.compareMode != GL_NONE) {
            glGetSamplerParameteriv(s, GL_TEXTURE_COMPARE_FUNC, &v);
            EXPECT_EQ(v, GL_GREATER);
        }
        EXPECT_EQ(samplerGet(c.kind), s) << "made once and kept";
        for (uint32_t other : names) EXPECT_NE(other, s);
        names.push_back(s);
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(SamplerTest, KindsOutsideTheTableGiveZeroAndCreateNothing)
{
    // Two names generated around the calls act as a counter. It relies on the driver handing out
    // consecutive names: if before is 8, after must be 9, and a sampler generated by samplerGet in
    // between would push it to 10.
    GLuint before = 0;
    glGenSamplers(1, &before);
    // One past the last kind, a negative index and one far beyond the table, so both ends of the
    // range check are covered.
    for (int kind : {(int)SAMPLER_KIND_COUNT, -1, 100}) EXPECT_EQ(samplerGet(kind), 0u) << kind;
    GLuint after = 0;
    glGenSamplers(1, &after);
    // No sampler name was taken in between.
    EXPECT_EQ(after, before + 1);
    glDeleteSamplers(1, &before);
    glDeleteSamplers(1, &after);
}

// A texture with a sampler on a unit for a named uniform, and at a fixed location; the unit stays active.
TEST_F(SamplerTest, BindUnitPutsTextureSamplerAndUniformOnTheUnit)
{
    // The base path is needed only while the shader files load, so it is reset straight after,
    // ahead of the first assertion that could leave the test early.
    dataSetBasePath(DEMO_ASSETS_DIR "/");
    ShaderProgram* program;
    {
        LogCapture quiet;
        program =
            shaderLoadProgram("shaders/fxaa/fxaa.vsh", "shaders/fxaa/fxaa.fsh", nullptr, nullptr, nullptr, nullptr);
    }
    dataSetBasePath("");
    ASSERT_TRUE(shaderUsable(program));
    Texture* texture = txtCreate(4, 4, IMG_RGBA8);
    ASSERT_NE(texture, nullptr);
    txtSetupForGL(texture);
    shaderUse(program);
    // Starts at -1 because a failed glGetIntegerv leaves its output untouched; a start value of 0
    // could pass for an unbound texture or sampler.
    auto state = [](GLenum what) {
        GLint v = -1;
        glGetIntegerv(what, &v);
        return v;
    };
    // The units differ from case to case and from the default 0, so a uniform or active unit left
    // over from the previous case fails the check. The middle case passes no texture and sampler
    // 0.
    const struct {
        int unit;
        const Texture* texture;
        uint32_t sampler;
        bool named;
    } cases[] = {
        {5, texture, samplerGet(SAMPLER_SHADOW_COMPARE), true},
        {3, nullptr, 0, true},
        {6, texture, samplerGet(SAMPLER_NEAREST_CLAMP), false},
    };
    // The location serves both the fixed-location call and the read-back. It must not be -1, since
    // GL silently ignores a uniform set at that location.
    const GLint location = glGetUniformLocation(program->glName, "tex0");
    ASSERT_GE(location, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        if (c.named)
            txtBindUnit(program, "tex0", c.unit, c.texture, c.sampler);
        else
            txtBindUnitAt(location, c.unit, c.texture, c.sampler);
        EXPECT_EQ(state(GL_ACTIVE_TEXTURE), (GLint)(GL_TEXTURE0 + c.unit));
        // GL reports the texture and sampler bindings of the active unit, so this check and the
        // next mean something only if the unit check above holds.
        EXPECT_EQ(state(GL_TEXTURE_BINDING_2D), (GLint)txtGLName(c.texture));
        EXPECT_EQ(state(GL_SAMPLER_BINDING), (GLint)c.sampler);
        GLint value = -1;
        glGetUniformiv(program->glName, location, &value);
        EXPECT_EQ(value, c.unit);
    }
    // Bindings are context state and would outlast this test. A sampler left on a unit would also
    // override the parameters of textures bound there later.
    for (int unit : {3, 5, 6}) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindSampler(unit, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    // The program is taken out of use before it is freed at the end of the test.
    shaderUse(nullptr);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    txtFree(texture);
    shaderFreeProgram(program);
}

}  // namespace
