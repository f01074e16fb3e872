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
#include "engine/sampler.h"
#include "render/compute_pass.h"
#include "render/deferred.h"
#include "scene/entity.h"

// Computes screen-space reflections in two compute steps: a pre-pass fills the SSR source texture
// from the G-buffer, then the march reads it and writes the SSR destination texture. Programs and
// textures come from the shared deferred state, so that state is initialised before use. Once the
// framebuffer is pushed, every way out has to pop it again.
static uint32_t s_querySSR;  // "SSRReflections"

void deferredSSRGroups(int width, int height, int* groupsX, int* groupsY)
{
    *groupsX = (width + 15) / 32;
    *groupsY = (height + 15) / 32;
}

void deferredRenderSSR(Camera* camera, Framebuffer* gbuffer)
{
    deferredInit();
    if (!camera) return;
    ShaderProgram* march = deferredState.compute[DEFERRED_CS_SSR];
    ShaderProgram* prepass = deferredState.compute[DEFERRED_CS_SSR_PREPASS];
    ShaderProgram* blur = deferredState.compute[DEFERRED_CS_SSR_BLUR];
    // Missing programs (logged when built) leave the reflections black, as the composite cleared them.
    if (!shaderUsable(march) || !shaderUsable(prepass)) return;

    int width, height;
    Texture* gcolor = fbSlotTexture(gbuffer, FB_COLOR0);
    deferredPassSize(gcolor, &width, &height);
    if (!fbPush()) return;
    deferredCreateTargets();
    const DeferredTargets& t = deferredTargets;
    if (!t.ssrSource) {
        fbPop();
        return;
    }
    // Has to run before the march is set up, since it uses a program of its own and produces the
    // texture bound below as image 3 and on unit 6.
    deferredRenderTexturesCompute(prepass, nullptr, camera, gbuffer, t.ssrSource, (Texture*)nullptr);

    shaderUse(march);
    const uint32_t nearest = samplerGet(SAMPLER_NEAREST_CLAMP);
    txtBindUnitAt(0, 0, fbSlotTexture(gbuffer, FB_DEPTH), nearest);
    txtBindUnitAt(5, 5, t.linearDepthTexture, nearest);
    glBindImageTexture(1, txtGLName(gcolor), 0, GL_FALSE, 0, GL_READ_ONLY, GL_RGBA16F);
    glBindImageTexture(2, txtGLName(fbSlotTexture(gbuffer, FB_COLOR0 + 1)), 0, GL_FALSE, 0, GL_READ_ONLY, GL_RGBA8);
    glBindImageTexture(3, txtGLName(t.ssrSourceTexture), 0, GL_FALSE, 0, GL_READ_ONLY, GL_RGBA16F);
    glBindImageTexture(4, txtGLName(t.ssrDestTexture), 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA16F);
    txtBindUnitAt(6, 6, t.ssrSourceTexture, 0);
    deferredSetCameraLocations(camera, width, height);
    deferredSetResolution(march, width, height);
    shaderSetUniformFloat(march, "scalingFactor", 0.5f);

    // The dispatch covers the G-buffer's own size, also under the size override.
    const Image* gsize = gcolor ? gcolor->images[0] : nullptr;
    int gx, gy;
    deferredSSRGroups(gsize ? gsize->width : 0, gsize ? gsize->height : 0, &gx, &gy);
    gpuTimerBegin("SSRReflections", &s_querySSR);
    // Image writes are not ordered between dispatches by themselves; without this barrier the
    // march could read the source texture before the pre-pass results are visible. The barrier
    // after the dispatch does the same for later readers of the destination.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    if (gx > 0 && gy > 0) glDispatchCompute((GLuint)gx, (GLuint)gy, 1);
    gpuTimerEnd();
    glMemoryBarrier(GL_ALL_BARRIER_BITS);

    // A bound sampler object overrides the filtering and wrapping of whatever texture is on its
    // unit, so leaving these bound would affect later passes.
    glBindSampler(5, 0);
    glBindSampler(6, 0);
    glBindSampler(0, 0);
    glActiveTexture(GL_TEXTURE0);

    // The blur is made current but not dispatched: the composite shows the unblurred reflections.
    if (shaderUsable(blur)) {
        shaderUse(blur);
        glBindImageTexture(4, txtGLName(t.ssrDestTexture), 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA16F);
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
    }
    fbPop();
}
