// frame_render.cpp - the layer stack of one frame, in slot order, over colour targets A and B.
// Layers that draw through the composite pass swap source and destination; in-place layers do not.
#include "post/frame_render.h"

#include <math.h>
#include <stdio.h>

#include "engine/composite.h"
#include "engine/image.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "engine/pass_probe.h"
#include "platform/plat_audio.h"
#include "post/fx_segments.h"
#include "post/fxaa.h"
#include "post/glow.h"
#include "post/post_context.h"
#include "render/deferred.h"
#include "render/hbao.h"
#include "tweak/sync.h"

#include <GL/glew.h>

// Draws one frame by running the current timeline segment's slots in order over two colour
// textures. postRenderFrame turns the music position into tracked values, picks the segment from
// them, sets the deferred renderer's switches and then dispatches each enabled slot by its type.
// Composite layers set their uniforms and go through drawPost, which swaps the caller's two
// texture pointers, so source names the newest picture when the next slot runs. A composite layer
// that cannot draw returns false before the swap, which leaves the chain intact. FXAA finally
// reads whichever texture source names.
void (*postEffectLayerHook)(float gTime) = nullptr;
void (*postImageLayerHook)(int overlay) = nullptr;

uint32_t postSegmentIndex(float fxIdx)
{
    // A track may carry any value: NaN and values outside the timeline fall back to its ends.
    if (!(fxIdx >= 0.0f)) return 0;
    // Tested before the cast, since converting a float too large for uint32_t is undefined. With
    // 32 segments, 31.9 truncates to 31 and 32.0 is held at 31.
    if (fxIdx >= (float)FX_SEGMENTS) return FX_SEGMENTS - 1;
    return (uint32_t)fxIdx;
}

// Averages the three colour components; the fourth is left out because the caller adds it as an
// offset common to all channels.
static float wheelMean(const float* w) { return (w[0] + w[1] + w[2]) / 3.0f; }

TonemapUniforms postTonemapUniforms(const FxLayerTonemapParams* p)
{
    TonemapUniforms u;
    float meanL = wheelMean(p->lift), meanM = wheelMean(p->gamma), meanG = wheelMean(p->gain);
    for (int c = 0; c < 3; c++) {
        // Subtracting the mean keeps just the tint, so equal colour components cancel out and the
        // fourth value alone moves the level. Colours 0.2, 0.1, 0 with a fourth value of 0 give
        // lifts of 0.1, 0 and -0.1.
        float lift = (p->lift[c] - meanL) + p->lift[3] + 0.0f;
        float gain = (p->gain[c] - meanG) + p->gain[3] + 1.0f;
        float mid = (p->gamma[c] - meanM) + p->gamma[3] + 0.5f;
        // Solves for the exponent that takes 0.5, once rescaled from lift..gain to 0..1, to mid.
        // With lift 0, gain 1 and mid 0.5, q is 1 and so is the inverse gamma; with mid 0.25, q is
        // 0.5 and the inverse gamma 2, and 0.5 squared is 0.25. The logarithms need the ratio and
        // mid above 0.
        float q = logf((0.5f - lift) / (gain - lift)) / logf(mid);
        u.lift[c] = lift;
        u.gain[c] = gain;
        u.invGamma[c] = (float)(1.0 / (double)q);
    }
    // The wheels' fourth values are already folded into each channel above, so these fourth
    // components are constants; contrast passes through unchanged.
    u.lift[3] = 0.0f;
    u.invGamma[3] = 1.0f;
    u.gain[3] = 0.0f;
    for (int c = 0; c < 4; c++) u.contrast[c] = p->contrast[c];
    return u;
}

static float cvarValue(const Cvar& cvar) { return cvar.value; }

// Draws a program into "Postprocess" with the destination as its colour target, then swaps.
static void drawPost(PostContext* ctx, ShaderProgram* program, Texture** source, Texture** destination, Texture* second)
{
    fbAttachTexture(ctx->framebuffer, FB_COLOR0, 0, *destination);
    fbSetCurrent(ctx->framebuffer);
    if (second)
        compositeTextures(ctx->framebuffer, program, *source, second, (Texture*)nullptr);
    else
        compositeTextures(ctx->framebuffer, program, *source, (Texture*)nullptr);
    // Swaps the caller's own pointers: the texture just drawn becomes the next layer's input, and
    // the old input is free to be drawn over.
    Texture* t = *source;
    *source = *destination;
    *destination = t;
}

bool postRenderEdgeDetect(const FxLayerParams*, Texture** source, Texture** destination)
{
    PostContext* ctx = postContext;
    // The negated test also turns a NaN strength into a skipped layer. Strength and factor come
    // from tracked variables, not from the slot's block.
    if (!(cvarValue(ctx->edgedetectStrength) > 0.0f)) return false;
    if (!shaderUsable(ctx->edgeDetect)) return false;  // skipped whole, as Glow is
    shaderSetUniformFloat(ctx->edgeDetect, "gTime", cvarValue(ctx->fxGtime));
    shaderSetUniformFloat(ctx->edgeDetect, "strength", cvarValue(ctx->edgedetectStrength));
    shaderSetUniformFloat(ctx->edgeDetect, "factor", cvarValue(ctx->edgedetectFactor));
    // Must come before deferredTargets is read for the draw, so that the texture passed on is the
    // one this call leaves there.
    deferredCreateTargets();
    drawPost(ctx, ctx->edgeDetect, source, destination, deferredTargets.normalMaterialTexture);
    return true;
}

bool postRenderAberration(const FxLayerAberrationParams* p, Texture** source, Texture** destination)
{
    PostContext* ctx = postContext;
    if (!shaderUsable(ctx->radial)) return false;  // skipped whole, as Glow is
    shaderSetUniformFloat(ctx->radial, "strength", p->strength);
    shaderSetUniformFloat(ctx->radial, "spread", p->spread);
    drawPost(ctx, ctx->radial, source, destination, nullptr);
    return true;
}

bool postRenderTonemap(const FxLayerTonemapParams* p, Texture** source, Texture** destination)
{
    PostContext* ctx = postContext;
    if (!shaderUsable(ctx->tonemap)) return false;  // skipped whole, as Glow is
    TonemapUniforms u = postTonemapUniforms(p);
    shaderSetUniformVec4(ctx->tonemap, "color_lift", u.lift);
    shaderSetUniformVec4(ctx->tonemap, "color_inv_gamma", u.invGamma);
    shaderSetUniformVec4(ctx->tonemap, "color_gain", u.gain);
    shaderSetUniformVec4(ctx->tonemap, "color_contrast", u.contrast);
    shaderSetUniformFloat(ctx->tonemap, "exposure", p->exposure);
    shaderSetUniformFloat(ctx->tonemap, "tonemap_blend", p->blend);
    drawPost(ctx, ctx->tonemap, source, destination, nullptr);
    return true;
}

bool postRenderDOF(const FxLayerDOFParams* p, Texture** source, Texture** destination)
{
    PostContext* ctx = postContext;
    if (!shaderUsable(ctx->dof)) return false;  // skipped whole, as Glow is
    shaderSetUniformFloat(ctx->dof, "max_radius", p->size);
    shaderSetUniformFloat(ctx->dof, "steepnes", p->steepness);
    // The names cross here: the block's farPlane is a fraction of farDistance, and the far_plane
    // uniform receives farDistance. With 0.9 and 1000, far_factor is 900 and far_plane is 1000.
    shaderSetUniformFloat(ctx->dof, "far_factor", p->farPlane * p->farDistance);
    shaderSetUniformFloat(ctx->dof, "far_plane", p->farDistance);
    deferredCreateTargets();
    drawPost(ctx, ctx->dof, source, destination, deferredTargets.depthTexture);
    return true;
}

// The Effect layer: the hook draws in place into the current source with the post depth buffer.
static void renderEffectLayer(PostContext* ctx, Texture* source, float gTime)
{
    fbAttachTexture(ctx->framebuffer, FB_COLOR0, 0, source);
    fbAttachTexture(ctx->framebuffer, FB_DEPTH, 0, ctx->depth);
    fbSetCurrent(ctx->framebuffer);
    if (postEffectLayerHook) postEffectLayerHook(gTime);
    fbSetCurrent(nullptr);
    // Sets the viewport again after the hook, using the size of colorA even when source is colorB;
    // without an image it becomes 0 by 0.
    Image* a = ctx->colorA->images[0];
    glViewport(0, 0, a ? a->width : 0, a ? a->height : 0);
}

// The deferred renderer's switches for the frame: off, then each enabled RenderSetup slot in order.
static void applyRenderSetup(const FxLayerView* layers, FxSegment& segment, int slots)
{
    // Starting from off keeps a segment without an enabled RenderSetup slot from inheriting the
    // previous frame's settings.
    deferredSetHBAOParams(0, 0.0f, 0.0f, 0.0f);
    deferredInit();
    deferredState.ssrEnabled = 0;
    for (int i = 0; i < slots; i++) {
        if (!layers[i].enabled) {
            // The main loop skips disabled slots without touching their status, so stale text from
            // an earlier frame is cleared here.
            segment.status[i][0] = 0;
            continue;
        }
        if (layers[i].type == FX_LAYER_RENDER_SETUP && layers[i].params) {
            const FxLayerRenderSetupParams* p = (const FxLayerRenderSetupParams*)layers[i].params;
            // Each enabled slot overwrites the values of the one before, so the last one decides
            // the frame.
            deferredSetHBAOParams(p->hbao, p->aoIntensity, p->aoBias, p->aoRadius);
            deferredInit();
            deferredState.ssrEnabled = p->ssr;
        }
    }
}

void postRenderFrame()
{
    PostContext* ctx = postContext;
    if (!ctx) return;
    uint64_t position = audioChannelGetPosition(g_music);
    double seconds = audioChannelBytes2Seconds(g_music, position);
    // Has to run before fxGtime and fxIdx are read, or the frame would use the values of the
    // previous music position.
    CvarUpdateFromSync(syncRowFromSeconds(seconds));

    float gTime = cvarValue(ctx->fxGtime);
    uint32_t seg = postSegmentIndex(cvarValue(ctx->fxIdx));
    // This points at a view array shared by all segments and refilled by the next
    // fx_segment_get_layers call, so it must not be requested again while the frame still uses it.
    FxLayerView* layers = fx_segment_get_layers(seg);
    FxSegment& segment = fx_segments[seg];
    // Equals FX_LAYER_KINDS after setup. It bounds the indexing of the view and status arrays, so
    // it must not exceed FX_SEGMENT_LAYERS.
    int slots = fx_layer_type_max + 1;

    Texture* source = ctx->colorA;
    Texture* destination = ctx->colorB;
    // Runs over the whole stack before anything draws, so a RenderSetup slot also affects an
    // Effect slot placed ahead of it; the switch below then has nothing left to do for it.
    applyRenderSetup(layers, segment, slots);

    for (int i = 0; i < slots; i++) {
        const FxLayerView& layer = layers[i];
        char* status = segment.status[i];
        if (!layer.enabled) continue;
        status[0] = 0;
        bool drew = false;
        // The Clear and Effect layers are not post work: their passes mark their own families.
        const bool post = layer.type != FX_LAYER_CLEAR && layer.type != FX_LAYER_EFFECT;
        if (post) passProbeBegin(PASS_POST);
        switch (layer.type) {
        case FX_LAYER_CLEAR: deferredClearTargets(); break;
        case FX_LAYER_FRONT_IMAGE1:
            if (postImageLayerHook) postImageLayerHook(0);
            break;
        case FX_LAYER_FRONT_IMAGE2:
            if (postImageLayerHook) postImageLayerHook(1);
            break;
        case FX_LAYER_EFFECT: renderEffectLayer(ctx, source, gTime); break;
        case FX_LAYER_EDGE_DETECT: drew = postRenderEdgeDetect(layer.params, &source, &destination); break;
        case FX_LAYER_GLOW:
            postRenderGlow((const FxLayerGlowParams*)layer.params, &source, &destination);
            // drew stays false for Glow, so this text is not replaced by "Rendered" below.
            snprintf(status, 128, "Horizontal ");
            break;
        case FX_LAYER_ABERRATION:
            drew = postRenderAberration((const FxLayerAberrationParams*)layer.params, &source, &destination);
            break;
        case FX_LAYER_TONEMAP:
            drew = postRenderTonemap((const FxLayerTonemapParams*)layer.params, &source, &destination);
            break;
        case FX_LAYER_DOF: drew = postRenderDOF((const FxLayerDOFParams*)layer.params, &source, &destination); break;
        default: break;
        }
        if (post) passProbeEnd(PASS_POST);
        if (drew) snprintf(status, 128, "Rendered");
    }

    fbSetCurrent(nullptr);
    // The size comes from the final source, which may be either texture depending on how many
    // swaps took place.
    Image* image = source ? source->images[0] : nullptr;
    passProbeBegin(PASS_POST);
    fxaaRender(ctx->fxaa, source, image ? (float)image->width : 0.0f, image ? (float)image->height : 0.0f);
    passProbeEnd(PASS_POST);
    audioUpdate(0);
}
