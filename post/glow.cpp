// glow.cpp - the Glow layer's passes on the post context: half-size Kawase ping-pong through
// "Postprocess", a copy of the chosen stage into the glow texture, and the finalize combine.
#include "post/glow.h"

#include "engine/composite.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "post/fx_params.h"
#include "post/post_context.h"

static int glowClamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

GlowPlan glowPlan(int passes1, int passes2)
{
    GlowPlan plan;
    plan.passes = glowClamp(passes2, 1, GLOW_MAX_PASSES);
    plan.copyAfter = glowClamp(passes1, 0, GLOW_MAX_COPY_PASS);
    plan.lastStage = glowPassTarget(plan.passes - 1);
    return plan;
}

int glowPassTarget(int i) { return (i & 1) ? GLOW_BLUR_B : GLOW_BLUR_A; }

int glowPassInput(int i) { return i == 0 ? GLOW_SOURCE : glowPassTarget(i - 1); }

void postRenderGlow(const FxLayerGlowParams* params, Texture** source, Texture** destination)
{
    PostContext* ctx = postContext;
    if (!params || !source || !destination || !ctx || !ctx->framebuffer) return;
    // Without either program (logged when it was built) the layer is skipped whole: the image goes on
    // unchanged instead of the next layer reading a destination nothing wrote.
    if (!shaderUsable(ctx->kawase) || !shaderUsable(ctx->finalize)) return;
    Framebuffer* fb = ctx->framebuffer;
    GlowPlan plan = glowPlan(params->passes1, params->passes2);
    static const float zero[4] = {0, 0, 0, 0};

    Texture* input = *source;
    Texture* target = ctx->blurA;
    for (int i = 0; i < plan.passes; i++) {
        fbAttachTexture(fb, FB_COLOR0, 0, target);
        shaderSetUniformFloat(ctx->kawase, "iter", (float)i);
        shaderSetUniformVec4(ctx->kawase, "threshold", i == 0 ? params->threshold : zero);
        compositeTextures(fb, ctx->kawase, input, (Texture*)nullptr);
        if (i == plan.copyAfter) {
            fbAttachTexture(fb, FB_COLOR0 + 1, 0, ctx->glow);
            fbCopyFramebufferAttachment(fb, FB_COLOR0, fb, FB_COLOR0 + 1);
            fbAttachTexture(fb, FB_COLOR0 + 1, 0, nullptr);
        }
        if (i & 1) {
            input = ctx->blurB;
            target = ctx->blurA;
        } else {
            input = ctx->blurA;
            target = ctx->blurB;
        }
    }
    fbAttachTexture(fb, FB_COLOR0, 0, *destination);
    shaderSetUniformFloat(ctx->finalize, "vGlowThreshold", 0.0f);
    shaderSetUniformVec4(ctx->finalize, "vGlowStrength", params->strength);
    compositeTextures(fb, ctx->finalize, *source, input, ctx->glow, (Texture*)nullptr);
    fbAttachTexture(fb, FB_COLOR0 + 1, 0, nullptr);
    Texture* swap = *source;
    *source = *destination;
    *destination = swap;
}
