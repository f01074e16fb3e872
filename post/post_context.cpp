// post_context.cpp - building the post-processing context once at start-up: programs, targets, the FXAA
// pass and the cvars. Nothing is checked here: each service logs its own failures.
#include "post/post_context.h"

#include <GL/glew.h>
#include <stdlib.h>

#include "engine/image.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "post/fxaa.h"
#include "scene/material.h"
#include "tweak/vars.h"

// postCreate fills a zeroed record and returns it without storing it in postContext, so the caller
// must assign the global; until then postRenderGlow returns without drawing. The framebuffer bound
// on entry is recorded before any target is created or attached.
PostContext* postContext = nullptr;

static ShaderProgram* postLoadProgram(const char* fragmentPath)
{
    return shaderLoadProgram("shaders/basic.vsh", fragmentPath, nullptr, nullptr, nullptr, nullptr);
}

void postRegisterCvars(PostContext* context)
{
    if (!context) return;
    CvarRegisterFloat(&context->fxGtime, "fx_gtime", 0.0f, 0.0f, 100.0f);
    CvarRegisterFloat(&context->gCameraZoom, "g_camera_zoom", 0.0f, -90.0f, 90.0f);
    CvarRegisterFloat(&context->fxIdx, "fx_idx", 0.0f, 0.0f, 10.0f);
    CvarRegisterFloat(&context->edgedetectStrength, "edgedetect_strength", 0.0f, 0.0f, 10.0f);
    CvarRegisterFloat(&context->edgedetectFactor, "edgedetect_factor", 0.0f, 10.0f, 10.0f);
}

PostContext* postCreate(uint32_t width, uint32_t height)
{
    // Zeroed memory leaves every pointer null and the embedded cvars blank until postRegisterCvars
    // links them by address.
    PostContext* context = (PostContext*)calloc(1, sizeof(PostContext));
    if (!context) return nullptr;
    context->width = width;
    context->height = height;
    matInitMaterials();

    // Whatever is bound now (the window's framebuffer) is what binding "no framebuffer" selects from here on.
    GLint binding = 0;
    // Read before fbCreate and the attachments below, and stored before fbSetCurrent(nullptr),
    // which relies on fbDefaultName.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    fbDefaultName = (uint32_t)binding;
    fbSetCurrent(nullptr);

    // A failed build does not stop start-up; users test for it when drawing, as postRenderGlow
    // does with shaderUsable on kawase and finalize.
    context->dof = postLoadProgram("shaders/post/dof.fsh");
    context->kawase = postLoadProgram("shaders/blur/kawase.fsh");
    context->radial = postLoadProgram("shaders/blur/radial.fsh");
    context->edgeDetect = postLoadProgram("shaders/post/edgedetect.fsh");
    context->tonemap = postLoadProgram("shaders/post/tonemap.fsh");
    context->finalize = postLoadProgram("shaders/finalize.fsh");

    context->framebuffer = fbCreate("Postprocess");
    const int w = (int)width, h = (int)height;
    context->colorA = txtCreateTarget(w, h, IMG_RGBA16F);
    context->colorB = txtCreateTarget(w, h, IMG_RGBA16F);
    // The shift drops an odd pixel: 1920 x 1080 gives 960 x 540, and a height of 1081 also gives
    // 540.
    context->blurA = txtCreateTarget(w >> 1, h >> 1, IMG_RGBA16F);
    context->blurB = txtCreateTarget(w >> 1, h >> 1, IMG_RGBA16F);
    context->glow = txtCreateTarget(w >> 1, h >> 1, IMG_RGBA16F);
    context->depth = txtCreateTarget(w, h, IMG_DEPTH32F);
    // The blur, glow and depth textures are uploaded when first attached.
    txtSetupForGL(context->colorA);
    txtFreeImageData(context->colorA);
    txtSetupForGL(context->colorB);
    txtFreeImageData(context->colorB);
    // These are only the starting attachments: postRenderGlow puts its blur targets and then its
    // destination on FB_COLOR0, and does not put colorA back.
    fbAttachTexture(context->framebuffer, FB_COLOR0, 0, context->colorA);
    fbAttachTexture(context->framebuffer, FB_DEPTH, 0, context->depth);

    context->fxaa = fxaaCreatePass();
    postRegisterCvars(context);
    CvarAddVarsFile("default_distort.vars");
    return context;
}
