// deferred_composite.h - the last step of a deferred scene: linear depth, occlusion and reflections as far
// as switched on and allowed, then the composite of colour, light, occlusion and reflections into a target.
#pragma once
#include <stdint.h>

class Camera;
struct Framebuffer;

// Flags of deferredRenderComposite: what the caller allows.
enum { DEFERRED_ALLOW_HBAO = 1, DEFERRED_ALLOW_SSR = 2 };

// Which passes a composite runs for the two switches and the flags.
struct DeferredCompositePlan {
    bool linearDepth;
    bool hbao;  // else "deferred_hbao" is cleared to white
    bool ssr;   // "fxr_ssr_dest" is cleared to black first either way
};

// The passes of a composite with these switches and flags.
DeferredCompositePlan deferredCompositePlan(int hbaoSwitch, int ssrSwitch, uint32_t flags);
// Composes the lit G-buffer into target (its colour 0 sets the size unless the override is on).
void deferredRenderComposite(Camera* camera, Framebuffer* target, uint32_t flags);
