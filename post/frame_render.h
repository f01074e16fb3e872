// frame_render.h - one whole frame: music row, tracked variables, the current segment's layers over two
// ping-pong colour targets, and FXAA to the window.
#pragma once
#include <stdint.h>

class FxLayerParams;
class FxLayerAberrationParams;
class FxLayerDOFParams;
class FxLayerTonemapParams;
struct Texture;

// The tonemap program's colour uniforms derived from the four colour wheels of a Tonemap slot.
struct TonemapUniforms {
    float lift[4];
    float invGamma[4];
    float gain[4];
    float contrast[4];
};

// The segment "fx_idx" selects: truncated toward zero, then kept inside the 32 segments.
uint32_t postSegmentIndex(float fxIdx);
// The tonemap colour uniforms of a Tonemap slot's wheels.
TonemapUniforms postTonemapUniforms(const FxLayerTonemapParams* params);
// Renders one frame into the default framebuffer (the caller swaps buffers): the music row, then each
// enabled slot's layer in slot order, dispatched by kind (post/fx_segments.h), then FXAA.
void postRenderFrame();

// The layers drawn through the composite pass, in Glow's shape (post/glow.h): from *source into
// *destination of "Postprocess", then the two references swapped. True when the layer drew (Edge detect
// draws only while "edgedetect_strength" is above 0). A layer whose program is not usable is skipped whole:
// the targets stay as they are and nothing more is logged (the program's build said why).
bool postRenderEdgeDetect(const FxLayerParams* params, Texture** source, Texture** destination);
bool postRenderAberration(const FxLayerAberrationParams* params, Texture** source, Texture** destination);
bool postRenderTonemap(const FxLayerTonemapParams* params, Texture** source, Texture** destination);
bool postRenderDOF(const FxLayerDOFParams* params, Texture** source, Texture** destination);
// Layer hooks of kinds built elsewhere (scene and image layers); null hooks draw nothing.
extern void (*postEffectLayerHook)(float gTime);
extern void (*postImageLayerHook)(int overlay);
