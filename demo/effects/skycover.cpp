// skycover.cpp - the sky cover: two compute programs shared by every instance, eighteen variables per
// instance, and the pass that hands them to the atmosphere shader over the deferred targets.
#include "demo/effects/skycover.h"

#include <math.h>
#include <stddef.h>
#include <stdlib.h>

#include "engine/gpu_timer.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/pass_probe.h"
#include "render/compute_pass.h"
#include "render/deferred.h"
#include "scene/material.h"

// Paints the atmosphere with one of two compute programs that the instances share. Creating the
// first instance builds both programs; each instance then holds only its variables and the choice
// of program. A render turns those variables into uniforms, then runs the program with the
// G-buffer depth as input and the caller's framebuffer as target. The entity wrapper merely
// forwards its render call to that function.
SkycoverShared skycoverShared;
uint8_t skycoverBuilt;
uint32_t skycoverQuery;

namespace {
const float kBeamColor[4] = {0.1f, 0.1f, 0.1f, 1.0f};
const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
}  // namespace

// Each row ties a member's byte offset in SkycoverState to its console name, so a member can move
// within the struct without breaking the table. The two colour rows take their defaults from a
// four-component array, and their three numbers stay 0.
const CvarField kSkycoverVars[] = {
    {offsetof(SkycoverState, vol_dens), "vol_dens", 1.0f, -5.0f, 5.0f, nullptr},
    {offsetof(SkycoverState, beam_color), "beam_color", 0.0f, 0.0f, 0.0f, kBeamColor},
    {offsetof(SkycoverState, light_color), "light_color", 0.0f, 0.0f, 0.0f, kWhite},
    {offsetof(SkycoverState, noisescale), "noisescale", 0.0f, 0.0f, 10.0f, nullptr},
    {offsetof(SkycoverState, noisefactor), "noisefactor", 1.0f, -5.0f, 5.0f, nullptr},
    {offsetof(SkycoverState, noisespeed), "noisespeed", 1.0f, -50.0f, 50.0f, nullptr},
    {offsetof(SkycoverState, beams_height), "beams_height", 0.5f, -10.0f, 10.0f, nullptr},
    {offsetof(SkycoverState, time), "time", 0.0f, -5.0f, 30.0f, nullptr},
    {offsetof(SkycoverState, lightdist), "lightdist", 10.0f, -300.0f, 150.0f, nullptr},
    {offsetof(SkycoverState, lightrange), "lightrange", 20.0f, 0.0f, 150.0f, nullptr},
    {offsetof(SkycoverState, clouds_height_factor), "clouds_height_factor", 0.0f, -10.0f, 10.0f, nullptr},
    {offsetof(SkycoverState, clouds_height_spread), "clouds_height_spread", 0.0f, -10.0f, 10.0f, nullptr},
    {offsetof(SkycoverState, sunpos), "sunpos", 0.0f, -1.0f, 1.0f, nullptr},
    {offsetof(SkycoverState, shift), "shift", 0.0f, 0.0f, 100.0f, nullptr},
    {offsetof(SkycoverState, terrainshift), "terrainshift", 0.0f, 0.0f, 100.0f, nullptr},
    {offsetof(SkycoverState, fogFactorA), "fogFactorA", 0.0f, -10.0f, 10.0f, nullptr},
    {offsetof(SkycoverState, fogFactorB), "fogFactorB", 0.0f, -10.0f, 10.0f, nullptr},
    {offsetof(SkycoverState, fogFactorC), "fogFactorC", 0.0f, -10.0f, 10.0f, nullptr},
};
// Derived from the table, so an added row is registered without another edit.
const int kSkycoverVarCount = (int)(sizeof(kSkycoverVars) / sizeof(kSkycoverVars[0]));

SkycoverState* skycoverCreate(bool simple)
{
    SkycoverState* state = (SkycoverState*)calloc(1, sizeof(SkycoverState));
    if (!state) return nullptr;
    // The flag is raised before the builds and is not taken back, so a failed build is not tried
    // again by later instances. Both programs are built whatever simple says, because a later
    // instance may want the other one.
    if (!skycoverBuilt) {
        skycoverBuilt = 1;
        skycoverShared.atmosphereProgram =
            effectBuildCompute("zq_demo/shaders/destroy/render_atmosphere.comp", nullptr);
        skycoverShared.atmosphereSimpleProgram =
            effectBuildCompute("zq_demo/shaders/destroy/render_atmosphere_simple.comp", nullptr);
    }
    state->simple = simple;
    effectRegisterVars(state, kSkycoverVars, kSkycoverVarCount);
    return state;
}

void skycoverRender(SkycoverState* s, Camera* camera, bool shadowPass, float time)
{
    if (shadowPass || !s) return;
    ShaderProgram* program = s->simple ? skycoverShared.atmosphereSimpleProgram : skycoverShared.atmosphereProgram;
    // A failed build is a record that cannot run (never null): it counts as missing.
    if (!shaderUsable(program)) return;
    fbPush();
    // sunpos counts half turns, so its range of -1 to 1 covers the full circle in the y-z plane. A
    // value of 0 gives (0, 1, 0), 0.5 gives (0, 0, 1), and the vector has unit length throughout.
    double angle = (double)s->sunpos.value * M_PI;
    const float sun[3] = {0.0f, (float)cos(angle), (float)sin(angle)};
    shaderSetUniformVec3(program, "vSunPos", sun);
    shaderSetUniformVec4(program, "beamColor", s->beam_color.components);
    shaderSetUniformFloat(program, "vVolumeDensity", s->vol_dens.value);
    // The shift is added before the multiplication, so it acts as a time offset: time 10, shift 2
    // and speed 0.5 give 6. A negative speed runs the noise backwards, and a speed of 0 freezes it
    // whatever the shift.
    shaderSetUniformFloat(program, "vNoiseShift", (time + s->shift.value) * s->noisespeed.value);
    shaderSetUniformFloat(program, "vNoiseScale", s->noisescale.value);
    shaderSetUniformFloat(program, "fogFactorA", s->fogFactorA.value);
    shaderSetUniformFloat(program, "fogFactorB", s->fogFactorB.value);
    shaderSetUniformFloat(program, "fogFactorC", s->fogFactorC.value);
    shaderSetUniformFloat(program, "cloudsHeightFactor", s->clouds_height_factor.value);
    shaderSetUniformFloat(program, "cloudsHeightSpread", s->clouds_height_spread.value);
    shaderSetUniformFloat(program, "beamsHeight", s->beams_height.value);
    // Independent of time and noisespeed: the variable's range of 0 to 100 reaches the shader as 0
    // to 10.
    shaderSetUniformFloat(program, "vTerrainNoiseShift", s->terrainshift.value * 0.1f);
    matBindNoiseTextures(program);
    // Popped before the pass, because fbCurrent below must again be the framebuffer that the
    // caller had bound.
    fbPop();
    passProbeBegin(PASS_COMPUTE);
    // OpenGL allows one active elapsed-time query at a time, so this pair must enclose the pass
    // without another such timer inside it.
    gpuTimerBegin("Skycover Render", &skycoverQuery);
    // Must come before the next call, which reads deferredTargets.deep.
    deferredCreateTargets();
    deferredRenderTexturesCompute(program, nullptr, camera, deferredTargets.deep, fbCurrent, nullptr);
    gpuTimerEnd();
    passProbeEnd(PASS_COMPUTE);
}

EffectEntity* skycoverCreateEntity(SkycoverState* state)
{
    EffectEntity* entity = effectNewEntity();
    entity->update = [state, entity](Camera*, float) { (void)state, (void)entity; };
    // The closure holds the bare state pointer, so the caller must keep the state alive for as
    // long as the entity can be rendered.
    entity->render = [state, entity](Camera* camera, bool shadowPass, float time) {
        (void)entity;
        skycoverRender(state, camera, shadowPass, time);
    };
    return entity;
}
