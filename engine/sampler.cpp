// sampler.cpp - the five sampler kinds: parameters fixed per kind, one GL object each, kept for the process.
// Needs a current GL context; samplers are shared by every pass.
#include "engine/sampler.h"

#include <GL/glew.h>

struct SamplerParams {
    GLint minFilter, magFilter, wrap;
    bool wrapR;
};

static const SamplerParams samplerKinds[SAMPLER_KIND_COUNT] = {
    {GL_LINEAR, GL_LINEAR, GL_REPEAT, false},
    {GL_NEAREST, GL_NEAREST, GL_REPEAT, false},
    {GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, false},
    {GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, false},
    {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, true},
};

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
        samplerNames[kind] = name;
    }
    return samplerNames[kind];
}
