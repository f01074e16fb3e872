// hbao.h - linear depth of the G-buffer and horizon-based ambient occlusion with its separable blur,
// both reconstructing positions with a fixed projection (58 degrees, 16:9) and the camera's near and far.
#pragma once
#include <stdint.h>

class Camera;

// The occlusion parameters that deferredSetHBAOParams loads into the HBAO program.
struct HbaoParams {
    float powExponent;     // "PowExponent" = intensity
    float nDotVBias;       // "NDotVBias" = bias
    float radius;          // "radius" = r
    float R;               // "R" = r
    float R2;              // "R2" = r * r
    float negInvR2;        // "NegInvR2" = -1 / (r * r)
    float radiusToScreen;  // "RadiusToScreen" = 10 r
    float aoMultiplier;    // "AOMultiplier" = 1 / (1 - bias)
};

// The parameter values for intensity, bias and radius (bias 1 gives an infinite multiplier, radius 0 -inf).
HbaoParams deferredHBAOParams(float intensity, float bias, float radius);
// (a, t, 0, 0) of the fixed projection: t = 2 tan(29 degrees), a = t x 1.7777778.
void deferredHBAOProjection(float out[4]);

// View depth of the G-buffer into "deferred_linear_depth".
void deferredRenderLinearDepth(Camera* camera);
// Occlusion, horizontal and vertical blur; the result is AO blur 2, left attached to "deferred_hbao".
void deferredRenderHBAO(Camera* camera);
// Sets the HBAO switch and the occlusion parameters of the HBAO program.
void deferredSetHBAOParams(uint8_t enabled, float intensity, float bias, float radius);
