// deferred_composite.cpp - runs the linear-depth, occlusion and reflection passes a scene needs, or clears
// their results to neutral, then draws the composite program over the destination framebuffer.
#include "render/deferred_composite.h"

#include <GL/glew.h>

#include "engine/composite.h"
#include "engine/gpu_timer.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "engine/pass_probe.h"
#include "render/deferred.h"
#include "render/hbao.h"
#include "render/ssr.h"
#include "scene/entity.h"

static uint32_t s_queryComposite;  // "Deferred composite"

DeferredCompositePlan deferredCompositePlan(int hbaoSwitch, int ssrSwitch, uint32_t flags)
{
    DeferredCompositePlan plan;
    plan.linearDepth = (hbaoSwitch || ssrSwitch) && (flags & 3) != 0;
    plan.hbao = hbaoSwitch && (flags & DEFERRED_ALLOW_HBAO);
    plan.ssr = ssrSwitch && (flags & DEFERRED_ALLOW_SSR);
    return plan;
}

// Clears colour 0 of fb with no program current; the current framebuffer is kept.
static void deferredClearColor(Framebuffer* fb, float r, float g, float b, float a)
{
    shaderUse(nullptr);
    if (!fb || !fbPush()) return;
    if (fbSetCurrent(fb)) {
        glClearColor(r, g, b, a);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    fbPop();
}

void deferredRenderComposite(Camera* camera, Framebuffer* target, uint32_t flags)
{
    deferredInit();
    deferredCreateTargets();
    if (!camera) return;
    const DeferredTargets& t = deferredTargets;
    int w, h;
    deferredPassSize(fbSlotTexture(target, FB_COLOR0), &w, &h);
    DeferredCompositePlan plan = deferredCompositePlan(deferredState.hbaoEnabled, deferredState.ssrEnabled, flags);

    passProbeBegin(PASS_AO_SSR);
    if (plan.linearDepth) deferredRenderLinearDepth(camera);
    shaderUse(nullptr);
    glDisable(GL_DEPTH_TEST);
    if (plan.hbao)
        deferredRenderHBAO(camera);
    else
        deferredClearColor(t.hbao, 1, 1, 1, 1);
    deferredClearColor(t.ssrDest, 0, 0, 0, 0);
    if (plan.ssr) {
        deferredCreateTargets();
        deferredRenderSSR(camera, t.deep);
    }
    passProbeEnd(PASS_AO_SSR);

    ShaderProgram* program = deferredState.programs[DEFERRED_COMPOSITE];
    // Without its program (logged when built) the scene is not composed; the target keeps what it held.
    if (!shaderUsable(program) || !t.deep) return;
    float v4[4];
    deferredSetCameraUniforms(program, camera);
    deferredProjectionParams(camera->fov, w, h, v4);
    shaderSetUniformVec4(program, "vCameraProjectionParams", v4);
    // The composite pass replaces it with its own orthographic projection before drawing.
    shaderSetUniformMat4(program, "mProjection", camera->projection);
    shaderSetUniformMat4(program, "mModel", camera->world);
    shaderSetUniformFloat(program, "ssr_scaling_factor", 0.5f);

    passProbeBegin(PASS_COMPOSITE);
    gpuTimerBegin("Deferred composite", &s_queryComposite);
    compositeTextures(target, program, t.colorTexture, t.depthTexture, t.normalMaterialTexture, t.lightTexture,
                      fbSlotTexture(t.hbao, FB_COLOR0), t.ssrDestTexture, (Texture*)nullptr);
    gpuTimerEnd();
    passProbeEnd(PASS_COMPOSITE);
}
