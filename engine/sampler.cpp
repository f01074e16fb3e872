// sampler.cpp - the sampler kinds: parameters fixed per kind, one GL object each, kept for the process,
// and binding a texture with one to a unit. Needs a current GL context; samplers are shared by every pass.
#include "engine/sampler.h"

#include <GL/glew.h>

#include "engine/mox_shader.h"
#include "engine/mox_texture.h"

// Turns a kind into a GL sampler name through a parameter table and a cache, and puts samplers on
// units together with 2D textures. samplerGet creates an object on the first request and returns
// the cached name afterwards. Both public bind functions share bindUnit and differ only in how
// they set the uniform.
struct SamplerParams {
    GLint minFilter, magFilter, wrap;
    bool wrapR;
    bool compare;
};

// Indexed by SamplerKind, so the rows must keep the enum's order.
static const SamplerParams samplerKinds[SAMPLER_KIND_COUNT] = {
    {GL_LINEAR, GL_LINEAR, GL_REPEAT, false, false},
    {GL_NEAREST, GL_NEAREST, GL_REPEAT, false, false},
    {GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, false, false},
    {GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, false, false},
    {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, true, false},
    {GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, false, true},
};

// 0 marks a kind not created yet.
static uint32_t samplerNames[SAMPLER_KIND_COUNT];

uint32_t samplerGet(int kind)
{
    if (kind < 0 || kind >= SAMPLER_KIND_COUNT) return 0;
    if (samplerNames[kind] == 0) {
        const SamplerParams& p = samplerKinds[kind];
        GLuint name = 0;
        glGenSamplers(1, &name);
        glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, p.minFilter);
        glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, p.magFilter);
        glSamplerParameteri(name, GL_TEXTURE_WRAP_S, p.wrap);
        glSamplerParameteri(name, GL_TEXTURE_WRAP_T, p.wrap);
        if (p.wrapR) glSamplerParameteri(name, GL_TEXTURE_WRAP_R, p.wrap);
        if (p.compare) {
            glSamplerParameteri(name, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            // The lookup passes where the reference is greater than the stored depth: 0.6 against
            // 0.5 passes, 0.4 fails.
            glSamplerParameteri(name, GL_TEXTURE_COMPARE_FUNC, GL_GREATER);
        }
        samplerNames[kind] = name;
    }
    return samplerNames[kind];
}

static void bindUnit(int unit, const Texture* texture, uint32_t sampler)
{
    glActiveTexture(GL_TEXTURE0 + unit);
    // Takes the plain unit index, while glBindTexture acts on the unit made active above.
    glBindSampler((GLuint)unit, sampler);
    glBindTexture(GL_TEXTURE_2D, txtGLName(texture));
}

void txtBindUnit(ShaderProgram* program, const char* uniform, int unit, const Texture* texture, uint32_t sampler)
{
    bindUnit(unit, texture, sampler);
    shaderSetUniformInt(program, uniform, unit);
}

void txtBindUnitAt(int location, int unit, const Texture* texture, uint32_t sampler)
{
    bindUnit(unit, texture, sampler);
    // Writes to the program in use, so that must be the one owning location.
    glUniform1i(location, unit);
}
