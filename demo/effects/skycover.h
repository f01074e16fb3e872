// skycover.h - the atmosphere (sun, beams, clouds, fog) painted by one compute pass over an image already drawn:
// it reads the G-buffer's depth and colour and writes the current framebuffer's colour, background texels only
// unless fog is asked for. Deviates from demo/effect.h: no Init (Create builds the shared block), no private
// scene, camera, lights or controller, and the entity's update does nothing.
#pragma once
#include "demo/effect.h"

struct ShaderProgram;

struct SkycoverShared {
    ShaderProgram* atmosphereProgram;        // the full sky; null when its build failed
    ShaderProgram* atmosphereSimpleProgram;  // sun, gradient and fog only; null when its build failed
};
extern SkycoverShared skycoverShared;
extern uint8_t skycoverBuilt;
// The one elapsed-time query of every instance, made at the first render ("Skycover Render").
extern uint32_t skycoverQuery;

struct SkycoverState {  // one per instance, zeroed, owned by the caller
    Cvar time, noisescale, noisefactor, noisespeed, fogFactorA, fogFactorB, fogFactorC, beam_color, light_color,
        lightdist, lightrange, clouds_height_factor, clouds_height_spread, beams_height, sunpos, shift, terrainshift;
    bool simple;  // draws with atmosphereSimpleProgram
    Cvar vol_dens;
};

// The variables in registration order (the console's and the vars files' order).
extern const CvarField kSkycoverVars[];
extern const int kSkycoverVarCount;

// One instance (the shared programs built on the first call), its variables registered under the pushed prefix.
SkycoverState* skycoverCreate(bool simple);
// The compute pass over the current framebuffer with camera's view; nothing in a shadow pass or without program.
void skycoverRender(SkycoverState* state, Camera* camera, bool shadowPass, float time);
// The scene-side face of the instance: its update does nothing, its render calls skycoverRender.
EffectEntity* skycoverCreateEntity(SkycoverState* state);
