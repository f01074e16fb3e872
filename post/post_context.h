// post_context.h - what the per-frame layer stack draws with: the post programs, the "Postprocess"
// framebuffer, the ping-pong colour targets, the half-size blur targets, the FXAA pass and five cvars.
#pragma once
#include <stdint.h>

#include "tweak/cvar.h"

struct ShaderProgram;
struct Framebuffer;
struct Texture;
struct FxaaPass;

struct PostContext {
    uint32_t width;  // render size given to postCreate
    uint32_t height;
    ShaderProgram* kawase;  // every program uses "shaders/basic.vsh"; not shaderUsable when its build failed
    ShaderProgram* finalize;
    ShaderProgram* radial;
    ShaderProgram* edgeDetect;
    ShaderProgram* tonemap;
    ShaderProgram* dof;
    Framebuffer* framebuffer;  // "Postprocess": every post layer draws through it
    Texture* colorA;           // width x height RGBA16F; every frame starts from it
    Texture* colorB;           // width x height RGBA16F; the first destination of a frame
    Texture* blurA;            // (width >> 1) x (height >> 1) RGBA16F
    Texture* blurB;
    Texture* glow;   // half size; keeps one blur stage of the Glow layer
    Texture* depth;  // width x height DEPTH32F, the depth attachment of "Postprocess"
    FxaaPass* fxaa;  // the shared final pass
    // Embedded and linked into the cvar registry: the record must never move.
    Cvar fxGtime;             // "fx_gtime": effect time of the Effect and EdgeDetect layers
    Cvar gCameraZoom;         // "g_camera_zoom": registered and saved, read by nothing
    Cvar fxIdx;               // "fx_idx": current timeline segment (truncated)
    Cvar edgedetectStrength;  // "edgedetect_strength": the EdgeDetect layer draws only above 0
    Cvar edgedetectFactor;    // "edgedetect_factor"
};

// The context of the run; demo_init stores postCreate's result here, the frame render reads it.
extern PostContext* postContext;

// Builds the context (zero-filled, never freed) at width x height; also builds the material templates and
// lists "default_distort.vars". Leaves the default framebuffer current with the render-size viewport.
PostContext* postCreate(uint32_t width, uint32_t height);
// Registers the five cvars of a context in their fixed order (float, value 0); a taken name stays unregistered.
void postRegisterCvars(PostContext* context);
