// glow.h - the Glow layer: repeated half-size Kawase blurs with the bright part extracted on the first
// pass, one stage kept in the glow texture, then the image plus both blur stages into the destination.
#pragma once

class FxLayerGlowParams;
struct Texture;

enum { GLOW_MAX_PASSES = 64, GLOW_MAX_COPY_PASS = 32 };
// Which half-size blur texture a pass writes or reads (the source is the layer's input image).
enum GlowStage { GLOW_SOURCE = -1, GLOW_BLUR_A = 0, GLOW_BLUR_B = 1 };

struct GlowPlan {
    int passes;     // passes2 clamped to 1..64
    int copyAfter;  // passes1 clamped to 0..32: the pass whose result is kept (none when >= passes)
    int lastStage;  // GlowStage holding the last blur result
};

// The pass counts of a parameter block.
GlowPlan glowPlan(int passes1, int passes2);
// Input of blur pass i: the source for pass 0, then the texture the previous pass drew.
int glowPassInput(int i);
// Target of blur pass i: A, B, A, B, ...
int glowPassTarget(int i);

// Draws the layer from *source into *destination, then swaps the two references.
void postRenderGlow(const FxLayerGlowParams* params, Texture** source, Texture** destination);
