// ssr.cpp - the reflection pass on the generic compute pass: a pre-pass into "fxr_ssr_source", then the
// half-size march.
#include "render/ssr.h"

#include <GL/glew.h>

#include "core/log.h"
#include "core/math.h"
#include "engine/gpu_timer.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "render/compute_pass.h"
#include "render/deferred.h"
#include "scene/entity.h"

static uint32_t s_reflectionSampler;  // nearest, clamp
static uint32_t s_querySSR;           // "SSRReflections"

void deferredSSRGroups(int width, int height, int* groupsX, int* groupsY)
{
    *groupsX = (width + 15) / 32;
    *groupsY = (height + 15) / 32;
}

static GLuint txtName(const Texture* texture) { return texture ? texture->glName : 0; }
static Texture* fbColor0(Framebuffer* fb) { return fb ? fb->slots[FB_COLOR0].texture : nullptr; }

void deferredRenderSSR(Camera* camera, Framebuffer* gbuffer)
{
    deferredInit();
    if (!s_reflectionSampler) {
        glGenSamplers(1, &s_reflectionSampler);
        glSamplerParameteri(s_reflectionSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glSamplerParameteri(s_reflectionSampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glSamplerParameteri(s_reflectionSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(s_reflectionSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    if (!camera) return;
    ShaderProgram* march = deferredState.compute[DEFERRED_CS_SSR];
    ShaderProgram* prepass = deferredState.compute[DEFERRED_CS_SSR_PREPASS];
    ShaderProgram* blur = deferredState.compute[DEFERRED_CS_SSR_BLUR];
    // Missing programs (logged when built) leave the reflections black, as the composite cleared them.
    if (!shaderUsable(march) || !shaderUsable(prepass)) return;

    int width, height;
    Texture* gcolor = fbColor0(gbuffer);
    deferredPassSize(gcolor, &width, &height);
    if (!fbPush()) return;
    deferredCreateTargets();
    const DeferredTargets& t = deferredTargets;
    if (!t.ssrSource) {
        fbPop();
        return;
    }
    deferredRenderTexturesCompute(prepass, nullptr, camera, gbuffer, t.ssrSource, (Texture*)nullptr);

    shaderUse(march);
    glActiveTexture(GL_TEXTURE0);
    glBindSampler(0, s_reflectionSampler);
    glBindTexture(GL_TEXTURE_2D, txtName(gbuffer ? gbuffer->slots[FB_DEPTH].texture : nullptr));
    glUniform1i(0, 0);
    glActiveTexture(GL_TEXTURE5);
    glBindSampler(5, s_reflectionSampler);
    glBindTexture(GL_TEXTURE_2D, txtName(t.linearDepthTexture));
    glUniform1i(5, 5);
    glBindImageTexture(1, txtName(gcolor), 0, GL_FALSE, 0, GL_READ_ONLY, GL_RGBA16F);
    glBindImageTexture(2, txtName(gbuffer ? gbuffer->slots[FB_COLOR0 + 1].texture : nullptr), 0, GL_FALSE, 0,
                       GL_READ_ONLY, GL_RGBA8);
    glBindImageTexture(3, txtName(t.ssrSourceTexture), 0, GL_FALSE, 0, GL_READ_ONLY, GL_RGBA16F);
    glBindImageTexture(4, txtName(t.ssrDestTexture), 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA16F);
    glActiveTexture(GL_TEXTURE6);
    glBindSampler(6, 0);
    glBindTexture(GL_TEXTURE_2D, txtName(t.ssrSourceTexture));
    glUniform1i(6, 6);
    deferredSetCameraLocations(camera, width, height);
    deferredSetResolution(march, width, height);
    shaderSetUniformFloat(march, "scalingFactor", 0.5f);

    // The dispatch covers the G-buffer's own size, also under the size override.
    const Image* gsize = gcolor ? gcolor->images[0] : nullptr;
    int gx, gy;
    deferredSSRGroups(gsize ? gsize->width : 0, gsize ? gsize->height : 0, &gx, &gy);
    gpuTimerBegin("SSRReflections", &s_querySSR);
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    if (gx > 0 && gy > 0) glDispatchCompute((GLuint)gx, (GLuint)gy, 1);
    gpuTimerEnd();
    glMemoryBarrier(GL_ALL_BARRIER_BITS);

    glBindSampler(5, 0);
    glBindSampler(6, 0);
    glBindSampler(0, 0);
    glActiveTexture(GL_TEXTURE0);

    // The blur is made current but not dispatched: the composite shows the unblurred reflections.
    if (shaderUsable(blur)) {
        shaderUse(blur);
        glBindImageTexture(4, txtName(t.ssrDestTexture), 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA16F);
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
    }
    fbPop();
}
