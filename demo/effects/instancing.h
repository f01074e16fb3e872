// instancing.h - ribbons grown out of a mesh: every vertex of the source object and six jittered copies of it
// seed one ribbon of 64 points in a storage buffer, a compute pass advances them in fixed steps of 1/30 second
// on the instance's own play time, and one instanced draw shows each ribbon as a line strip of 63 vertices.
// Deviates from demo/effect.h: Create builds only the private scene and camera and hands the rest to
// instancingSetup; the update runs on playTime (set by the scene renderer), sets the entity's own scale and
// pitch, and neither updates the private scene nor merges transforms; the render draws with the entity's
// matrices. A reset (first update, every 2000th, play time going back) stays pending until a step is run,
// so a credit that was hidden and is shown again grows its ribbons anew from the seeds.
#pragma once
#include "demo/effect.h"

struct Material;
struct ShaderProgram;

struct InstancingShared {
    uint8_t built;                   // first byte of the block
    Material* ribbonMaterial;        // "flat_ribbon_particle", class 0x1B
    Material* ribbonShadowMaterial;  // "flat_ribbon_particle_shadowmap"
    ShaderProgram* ribbonProgram;    // noisedeform.comp in ribbon mode; null when its build failed
};
extern InstancingShared instancingShared;

// Points per ribbon, ribbons per seed vertex, and vertices one ribbon draws.
enum { INSTANCING_RIBBON_POINTS = 64, INSTANCING_COPIES = 7, INSTANCING_DRAWN_POINTS = 63 };

struct InstancingState {  // one per instance, zeroed, owned by the caller
    float playTime;       // the simulation clock, written by the scene renderer
    Scene* scene;         // private: the camera and the ribbons
    Object* ribbons;      // 64 points per seed vertex; null when its geometry could not be made
    Object* seedObject;   // the source mesh copied, then six jittered copies of every vertex
    int frameCounter;     // updates, wrapping to 0 at 2000
    float lastStepTime;   // time of the last step, -1 at creation
    Cvar time, noisescale, noisefactor, noisespeed, tweenbase, objectscale, entrot, color, colorspread, lightdist,
        lightrange, lightfov, groupDelayScale, groupDelayStartPos, sunpos, tesslevel;
    CameraController* controller;
    uint8_t resetPending;  // a requested reset waiting for the next update that steps
};

// The variables in registration order.
extern const CvarField kInstancingVars[];
extern const int kInstancingVarCount;

// What one update has to do: steps of 1/30 s due from lastStepTime to playTime (compared in double, the
// clock accumulated in float), the new step clock, and whether a reset is asked for (time went back, which
// restarts the clock at 0, or frameCounter 0).
struct InstancingSchedule {
    int steps;
    float lastStepTime;
    int reset;
};
InstancingSchedule instancingSchedule(float lastStepTime, float playTime, int frameCounter);
// The scheduling part of an update, without GL: moves lastStepTime, records a requested reset as pending and
// returns the steps due; *reset is the "systemReset" value for this update (the pending flag).
int instancingAdvance(InstancingState* state, int* reset);
// Work groups of one step dispatch for a ribbon store of vertexCount points (64 ribbons per group, rounded
// down; the shader covers every ribbon whatever the count).
uint32_t instancingGroups(uint32_t vertexCount);

// Builds the shared block once: the noise tables rebuilt, the ribbon materials and compute program.
void instancingInit(void);
// One instance over source (the credit mesh): private scene and camera, then instancingSetup.
InstancingState* instancingCreate(Object* source);
// Builds the instance in scene from source: seed object, ribbons, controller "instancing", variables.
InstancingState* instancingSetup(Scene* scene, Object* source);
// One frame: the due steps in one dispatch, the ribbon materials, the entity's scale and pitch.
void instancingUpdate(InstancingState* state, Entity* entity, float time);
// Draws the ribbons with the entity's matrices for one pass.
void instancingRender(InstancingState* state, Entity* entity, Camera* camera, bool shadowPass);
// The scene-side face: the update drops its time, the render its time.
EffectEntity* instancingCreateEntity(InstancingState* state);
