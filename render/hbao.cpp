// hbao.cpp - the linear-depth pass and the ambient-occlusion passes (occlusion, horizontal and vertical
// blur) over the deferred targets, and the occlusion parameters the timeline's RenderSetup layer sets.
#include "render/hbao.h"

#include <GL/glew.h>
#include <math.h>

#include "engine/composite.h"
#include "engine/gpu_timer.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "render/deferred.h"
#include "scene/entity.h"

// Turns the G-buffer depth into linear view depth, then into an occlusion texture that is blurred
// across and down. The linear pass must run first each frame, because the occlusion pass samples
// its texture. The parameter setter and the render calls meet only in the uniforms of the shared
// occlusion program: strength, bias and radius are loaded when they change, projection and planes
// at each render. The render calls first make sure that the shared deferred state and targets
// exist, and draw nothing without a camera or a usable program.
static uint32_t s_queryHBAO;  // "HBAO Render"

HbaoParams deferredHBAOParams(float intensity, float bias, float radius)
{
    HbaoParams p;
    float r2 = radius * radius;
    p.powExponent = intensity;
    p.nDotVBias = bias;
    p.radius = radius;
    p.R = radius;
    p.R2 = r2;
    // Squared distances times this value run from 0 to -1 at the radius. With radius 2, r2 is 4,
    // this is -0.25 and radiusToScreen is 20.
    p.negInvR2 = (float)(-1.0 / (double)r2);
    p.radiusToScreen = (float)((double)radius * 0.5 * 20.0);
    // Rescales what is left after the bias back to full range: bias 0.2 leaves 0.8, so the
    // multiplier is 1.25.
    p.aoMultiplier = (float)(1.0 / (1.0 - (double)bias));
    return p;
}

void deferredHBAOProjection(float out[4])
{
    // The angle is half the field of view in radians, so t is about 1.1086 and out[0] about
    // 1.9709, whatever field of view the camera has.
    float t = (float)(2.0 * tan(0.5061454830783556));
    out[0] = t * 1.7777778f;
    out[1] = t;
    out[2] = 0.0f;  // no defined value: sent as 0
    out[3] = 0.0f;
}

// The projection uniforms the depth linearisation and the occlusion read: the fixed HBAO projection
// parameters and the camera's planes.
static void hbaoSetProjection(ShaderProgram* program, const Camera* camera)
{
    float v4[4];
    deferredHBAOProjection(v4);
    shaderSetUniformVec4(program, "vCameraProjectionParams", v4);
    shaderSetUniformFloat(program, "vNearPlane", camera->near);
    shaderSetUniformFloat(program, "vFarPlane", camera->far);
}

void deferredRenderLinearDepth(Camera* camera)
{
    deferredInit();
    ShaderProgram* program = deferredState.programs[DEFERRED_LINEARIZE_DEPTH];
    if (!camera) return;
    float v4[4];
    hbaoSetProjection(program, camera);
    deferredNearFarPlane(camera->near, camera->far, v4);
    shaderSetUniformVec4(program, "vNearFarPlane", v4);
    deferredCreateTargets();
    if (!shaderUsable(program) || !deferredTargets.linearDepth) return;
    compositeTextures(deferredTargets.linearDepth, program, deferredTargets.depthTexture, (Texture*)nullptr);
}

void deferredRenderHBAO(Camera* camera)
{
    deferredInit();
    ShaderProgram* hbao = deferredState.programs[DEFERRED_HBAO];
    ShaderProgram* blur = deferredState.programs[DEFERRED_HBAO_BLUR];
    if (!camera) return;
    deferredCreateTargets();
    // A reference rather than a copy, so each use below sees the texture pointers as the latest
    // deferredCreateTargets call left them.
    DeferredTargets& t = deferredTargets;
    // A missing program or target skips the whole occlusion: "deferred_hbao" then keeps what it held.
    if (!shaderUsable(hbao) || !shaderUsable(blur) || !t.hbao) return;

    float v4[4];
    hbaoSetProjection(hbao, camera);
    deferredNearFarPlane(camera->near, camera->far, v4);
    shaderSetUniformVec4(blur, "vNearFarPlane", v4);

    // One texel of the blur texture is the blur step: a width of 1920 gives about 0.00052. A
    // missing image or a zero size gives step 0 instead of a division by zero.
    const Image* size = t.aoBlurTexture1 ? t.aoBlurTexture1->images[0] : nullptr;
    float inverseWidth = size && size->width ? (float)(1.0 / size->width) : 0.0f;
    float inverseHeight = size && size->height ? (float)(1.0 / size->height) : 0.0f;

    // Started only after the early returns, so each begin has its matching gpuTimerEnd.
    gpuTimerBegin("HBAO Render", &s_queryHBAO);
    // One framebuffer serves all three draws. Its colour texture is swapped before each, since the
    // next draw samples what the last one wrote, and OpenGL leaves reading a texture that is being
    // rendered to undefined.
    fbAttachTexture(t.hbao, FB_COLOR0, 0, t.aoTexture);
    deferredCreateTargets();
    compositeTextures(t.hbao, hbao, t.depthTexture, deferredState.noiseTexture, t.linearDepthTexture,
                      (Texture*)nullptr);

    float direction[2] = {inverseWidth, 0.0f};
    shaderSetUniformVec2(blur, "vBlurDirection", direction);
    fbAttachTexture(t.hbao, FB_COLOR0, 0, t.aoBlurTexture1);
    deferredCreateTargets();
    compositeTextures(t.hbao, blur, t.depthTexture, t.aoTexture, (Texture*)nullptr);

    direction[0] = 0.0f;
    direction[1] = inverseHeight;
    shaderSetUniformVec2(blur, "vBlurDirection", direction);
    fbAttachTexture(t.hbao, FB_COLOR0, 0, t.aoBlurTexture2);
    deferredCreateTargets();
    compositeTextures(t.hbao, blur, t.depthTexture, t.aoBlurTexture1, (Texture*)nullptr);
    gpuTimerEnd();
}

void deferredSetHBAOParams(uint8_t enabled, float intensity, float bias, float radius)
{
    deferredInit();
    // Only stored here: deferredRenderHBAO does not test it, and the parameters below are loaded
    // even when it is 0.
    deferredState.hbaoEnabled = enabled;
    ShaderProgram* program = deferredState.programs[DEFERRED_HBAO];
    HbaoParams p = deferredHBAOParams(intensity, bias, radius);
    shaderSetUniformFloat(program, "PowExponent", p.powExponent);
    shaderSetUniformFloat(program, "NDotVBias", p.nDotVBias);
    shaderSetUniformFloat(program, "radius", p.radius);
    shaderSetUniformFloat(program, "R", p.R);
    shaderSetUniformFloat(program, "R2", p.R2);
    shaderSetUniformFloat(program, "NegInvR2", p.negInvR2);
    shaderSetUniformFloat(program, "RadiusToScreen", p.radiusToScreen);
    shaderSetUniformFloat(program, "AOMultiplier", p.aoMultiplier);
    shaderSetUniformFloat(program, "RadiusToScreen", p.radiusToScreen);
}
