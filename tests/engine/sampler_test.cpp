// sampler_test.cpp - the five sampler kinds read back from GL, and the refusal of other kinds.
#include <gtest/gtest.h>

#include "engine/sampler.h"
#include "tests/support/gl_fixture.h"

namespace {

class SamplerTest : public GlTest {};

struct SamplerCase {
    int kind;
    GLint minFilter, magFilter, wrap, wrapR;
};

TEST_F(SamplerTest, EachKindHasItsParameters)
{
    const SamplerCase cases[] = {
        {0, GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT},
        {1, GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_REPEAT},
        {2, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_REPEAT},
        {3, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_REPEAT},
        {4, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
    };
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
        // Kinds 0 to 3 leave R at the GL default (repeat).
        glGetSamplerParameteriv(s, GL_TEXTURE_WRAP_R, &v);
        EXPECT_EQ(v, c.wrapR);
        EXPECT_EQ(samplerGet(c.kind), s) << "made once and kept";
        for (uint32_t other : names) EXPECT_NE(other, s);
        names.push_back(s);
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(SamplerTest, KindsOutsideTheTableGiveZeroAndCreateNothing)
{
    GLuint before = 0;
    glGenSamplers(1, &before);
    for (int kind : {5, -1, 100}) EXPECT_EQ(samplerGet(kind), 0u) << kind;
    GLuint after = 0;
    glGenSamplers(1, &after);
    // No sampler name was taken in between.
    EXPECT_EQ(after, before + 1);
    glDeleteSamplers(1, &before);
    glDeleteSamplers(1, &after);
}

}  // namespace
