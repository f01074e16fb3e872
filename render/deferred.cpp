// deferred.cpp - the deferred renderer's shared targets, programs, samplers, view-ray quad and jitter
// texture, created on first use and kept until exit; the Clear layer and the small maths the passes share.
#include "render/deferred.h"

#include <GL/glew.h>
#include <math.h>
#include <string.h>

#include "core/log.h"
#include "core/random.h"
#include "engine/geometry.h"
#include "engine/geometry_build.h"
#include "engine/gl_context.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "engine/pass_probe.h"
#include "engine/render_size.h"
#include "scene/entity.h"

// Shared state starts zeroed, and the guards below rely on that: deferredInit fills deferredState
// while its flag is 0, and deferredCreateTargets fills deferredTargets while deep is null. The
// light and composite passes run deferredInit themselves, then read these globals directly.
DeferredTargets deferredTargets;
DeferredState deferredState;
DeferredSizeOverride deferredSizeOverride;

static const char* const kDeferredVs = "shaders/basic_defered.vsh";
static const char* const kDirFs = "shaders/deferred/basic_directional_defered.fsh";
static const char* const kSpotFs = "shaders/deferred/basic_spot_defered.fsh";

// Rows must stay in the order of DeferredProgram, because deferredInit stores row i in programs[i]
// and the passes index by enum. Row 5, for example, is DEFERRED_SPOT_SHADOWED: the spot shader
// with shadows but without INCLUDE_LIGHTING.
const DeferredProgramSource deferredProgramSources[DEFERRED_PROGRAM_COUNT] = {
    {kDeferredVs, kDirFs, "#define ENABLE_SHADOWS\n"},
    {kDeferredVs, kDirFs, "#define ENABLE_SHADOWS\n#define CALCULATE_VOLUMETRIC\n"},
    {kDeferredVs, kDirFs, ""},
    {kDeferredVs, kSpotFs, "#define ENABLE_SHADOWS\n#define INCLUDE_LIGHTING\n"},
    {kDeferredVs, kSpotFs, "#define INCLUDE_LIGHTING\n"},
    {kDeferredVs, kSpotFs, "#define ENABLE_SHADOWS\n"},
    {kDeferredVs, kSpotFs, "#define ENABLE_SHADOWS\n#define INCLUDE_LIGHTING\n#define CALCULATE_VOLUMETRIC\n"},
    {kDeferredVs, "shaders/deferred/basic_point_defered.fsh", nullptr},
    {kDeferredVs, "shaders/deferred/linearize_depth.fsh", nullptr},
    {kDeferredVs, "shaders/deferred/composite.fsh", nullptr},
    {"shaders/basic.vsh", "shaders/post/hbao.fsh", nullptr},
    {"shaders/basic.vsh", "shaders/post/hbao_blur.fsh", nullptr},
};

const char* const deferredComputeSources[DEFERRED_CS_COUNT] = {
    "zq_demo/shaders/destroy/render_ssr.comp",
    "zq_demo/shaders/destroy/blur_ssr.comp",
    "shaders/post/ssr_fast_composite_prepass.comp",
};

void deferredInit(void)
{
    // Passes call this every time they start, so repeated calls must cost nothing.
    if (deferredState.initialised) return;
    DeferredState& s = deferredState;
    // Attributes 0..2 take one float each, the x, y and z of the view ray. deferredRenderBegin
    // rewrites them for its camera and size, so their contents here don't matter.
    if (!s.quad)
        s.quad = geomCreateQuad(1, 1, GEOM_TCOORDS0 | GEOM_ATTR_F32 | (GEOM_ATTR_F32 << 1) | (GEOM_ATTR_F32 << 2));
    for (int i = 0; i < DEFERRED_PROGRAM_COUNT; i++) {
        const DeferredProgramSource& src = deferredProgramSources[i];
        // The result is stored without a test. A failed program is not built again, since
        // initialised is set regardless, so each pass has to check shaderUsable before drawing.
        s.programs[i] = shaderLoadProgram(src.vertex, src.fragment, nullptr, nullptr, nullptr, src.defines);
    }
    for (int i = 0; i < DEFERRED_CS_COUNT; i++)
        s.compute[i] = shaderLoadProgramCompute(deferredComputeSources[i], nullptr);
    deferredCreateNoiseTexture();
    glDrainErrors();
    s.initialised = 1;
}

void deferredFillNoise(float out[64])
{
    // The fixed seed makes the 16 texels the same on each run. It also resets the shared generator
    // for whoever draws from it next.
    xorshiftSeed(0, 0, 362436069);
    for (int i = 0; i < 16; i++) {
        // Two draws per texel, angle first: swapping them or adding another changes the whole
        // pattern. The mask keeps 15 bits, 0..32767, so the division gives 0 to 1 inclusive.
        uint32_t r1 = xorshiftNext() & 0x7fff;
        uint32_t r2 = xorshiftNext() & 0x7fff;
        // An eighth of a turn at most: r1 = 0 gives (1, 0) for cosine and sine, r1 = 32767 gives
        // pi / 4 and about (0.707, 0.707).
        float angle = (float)((double)(r1 / 32767.0f) * 6.283185307179586 * 0.125);
        out[4 * i + 0] = cosf(angle);
        out[4 * i + 1] = sinf(angle);
        out[4 * i + 2] = r2 / 32767.0f;
        out[4 * i + 3] = 0.0f;
    }
}

void deferredCreateNoiseTexture(void)
{
    Texture* noise = txtCreate(4, 4, IMG_RGBA32F);
    if (!noise) return;
    // 4 x 4 texels of four floats are exactly the 64 values written. They must be in place before
    // txtSetupForGL hands the image to GL.
    deferredFillNoise((float*)noise->images[0]->pixels);
    txtSetupForGL(noise);
    glBindTexture(GL_TEXTURE_2D, noise->glName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    deferredState.noiseTexture = noise;
}

void deferredCreateTargets(void)
{
    DeferredTargets& t = deferredTargets;
    // deep marks the whole set as made, so a later change of render size does not remake the
    // targets.
    if (t.deep) return;
    // A zero-sized render size makes no texture; without this test every attachment below would be empty
    // and each later frame would try again.
    if (g_renderWidth <= 0 || g_renderHeight <= 0) {
        static int reported = 0;
        if (!reported)
            LOG_E("deferredCreateTargets", 120, "Render size %d x %d: no deferred targets", g_renderWidth,
                  g_renderHeight);
        reported = 1;
        return;
    }
    const int w = g_renderWidth, h = g_renderHeight;
    t.deep = fbCreate("deferred_deep");
    t.deepShadow = fbCreate("deferred_deep_shadow");
    t.hbao = fbCreate("deferred_hbao");
    t.normalMaterial = fbCreate("deferred_normal_material");
    t.ssrSource = fbCreate("fxr_ssr_source");
    t.ssrDest = fbCreate("fxr_ssr_dest");
    t.linearDepth = fbCreate("deferred_linear_depth");

    t.depthTexture = txtCreateTarget(w, h, IMG_DEPTH32F);
    t.linearDepthTexture = txtCreateTarget(w, h, IMG_R32F);
    t.colorTexture = txtCreateTarget(w, h, IMG_RGBA16F);
    t.normalMaterialTexture = txtCreateTarget(w, h, IMG_RGBA8);
    t.lightTexture = txtCreateTarget(w, h, IMG_RGBA16F);
    t.aoTexture = txtCreateTarget(w, h, IMG_R16F);
    t.aoBlurTexture1 = txtCreateTarget(w, h, IMG_R16F);
    t.aoBlurTexture2 = txtCreateTarget(w, h, IMG_R16F);

    // Textures are shared between framebuffers on purpose. deep and deepShadow have one depth
    // texture, which lets a light pass depth-test against the G-buffer while adding to the light
    // texture; normalMaterial wraps deep's colour 1 so that it can be cleared on its own.
    fbAttachTexture(t.deep, FB_DEPTH, 0, t.depthTexture);
    fbAttachTexture(t.deep, FB_COLOR0, 0, t.colorTexture);
    fbAttachTexture(t.deep, FB_COLOR0 + 1, 0, t.normalMaterialTexture);
    fbAttachTexture(t.deepShadow, FB_DEPTH, 0, t.depthTexture);
    fbAttachTexture(t.deepShadow, FB_COLOR0, 0, t.lightTexture);
    fbAttachTexture(t.hbao, FB_COLOR0, 0, t.aoTexture);
    fbAttachTexture(t.normalMaterial, FB_COLOR0, 0, t.normalMaterialTexture);

    t.ssrSourceTexture = txtCreateTarget(w, h, IMG_RGBA16F);
    fbAttachTexture(t.ssrSource, FB_COLOR0, 0, t.ssrSourceTexture);
    t.ssrDestTexture = txtCreateTarget(w, h, IMG_RGBA16F);
    fbAttachTexture(t.ssrDest, FB_COLOR0, 0, t.ssrDestTexture);
    fbSetup(t.ssrDest);
    fbSetup(t.ssrSource);
    if (t.ssrDestTexture && t.ssrDestTexture->glName) {
        glBindTexture(GL_TEXTURE_2D, t.ssrDestTexture->glName);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    fbAttachTexture(t.linearDepth, FB_COLOR0, 0, t.linearDepthTexture);
}

// Makes fb current the way fbSetCurrent does, then clears what mask names with the colour given.
static void deferredClearOne(Framebuffer* fb, GLbitfield mask, float r, float g, float b, float a)
{
    // If fb can't be made current, nothing is cleared, so the clear can't hit whichever
    // framebuffer was bound before.
    if (!fbSetCurrent(fb)) return;
    glClearColor(r, g, b, a);
    glClear(mask);
}

void deferredClearTargets(void)
{
    glViewport(0, 0, g_renderWidth, g_renderHeight);
    shaderUse(nullptr);
    // glClear obeys the depth mask, and deferredRenderBegin turns it off; without this line the
    // depth clear would do nothing.
    glDepthMask(GL_TRUE);
    if (!fbPush()) return;
    passProbeBegin(PASS_CLEAR);
    deferredCreateTargets();
    if (deferredTargets.deep) {
        // deep goes first: its colour 1 is the texture that the normal/material clear then sets to
        // white.
        deferredClearOne(deferredTargets.deep, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, 0, 0, 0, 1);
        // An alpha of 192 clamps to 1 in the RGBA8 target.
        deferredClearOne(deferredTargets.normalMaterial, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, 1, 1, 1, 192.0f);
        // Depth is left out because it is shared with deep and already cleared. Light starts at
        // zero since the light passes add to it with GL_ONE, GL_ONE.
        deferredClearOne(deferredTargets.deepShadow, GL_COLOR_BUFFER_BIT, 0, 0, 0, 0);
    }
    passProbeEnd(PASS_CLEAR);
    fbPop();
}

float deferredViewHeight(float fov)
{
    // fov is in degrees, and fov / 180 times pi / 2 is half the angle in radians: 90 gives 0.5,
    // tan(pi / 4) = 1 and a height of 2.
    float half = fov / 180.0f;
    return (float)(2.0 * tan((double)half * 1.5707963267948966));
}

void deferredNearFarPlane(float near, float far, float out[4])
{
    out[0] = near;
    out[1] = far;
    // These terms convert between view depth z and stored depth, (near + far - out[2] / z) /
    // out[3]. Near 1 and far 100 give (1, 100, 200, 99), so z = 100 maps to (101 - 2) / 99 = 1.
    out[2] = (float)(2.0 * (double)near * (double)far);
    out[3] = far - near;
}

void deferredProjectionParams(float fov, int width, int height, float out[4])
{
    float t = deferredViewHeight(fov);
    // 1920 x 1080 at 90 degrees gives (3.556, 2). A zero height yields a zero width instead of a
    // division by zero, and lightPyramid treats that as a light it can't bound.
    float aspect = height != 0 ? (float)width / (float)height : 0.0f;
    out[0] = aspect * t;
    out[1] = t;
    out[2] = 0.0f;  // no defined value: sent as 0 rather than left unset
    out[3] = 0.0f;
}

void deferredSetCameraUniforms(ShaderProgram* program, const Camera* camera)
{
    float v4[4];
    shaderSetUniformMat4(program, "mCameraModelview", camera->world);
    deferredNearFarPlane(camera->near, camera->far, v4);
    shaderSetUniformVec4(program, "vNearFarPlane", v4);
    shaderSetUniformVec3(program, "vCameraPosition", camera->position);
}

void deferredViewRay(float fov, int width, int height, float u, float v, float out[3])
{
    float p[4];
    deferredProjectionParams(fov, width, height, p);
    // u and v only choose a side, so this suits corners and not points between them. At 1920 x
    // 1080 and 90 degrees, corner (1, 0) gives (1.778, -1, -1).
    out[0] = (u > 0.5f ? 0.5f : -0.5f) * p[0];
    out[1] = (v > 0.5f ? 0.5f : -0.5f) * p[1];
    out[2] = -1.0f;
}

void deferredPassSize(const Texture* texture, int* width, int* height)
{
    // The override wins even when texture is null.
    if (deferredSizeOverride.enabled) {
        *width = deferredSizeOverride.width;
        *height = deferredSizeOverride.height;
    } else if (texture && texture->images[0]) {
        *width = texture->images[0]->width;
        *height = texture->images[0]->height;
    } else {
        *width = 0;
        *height = 0;
    }
}
