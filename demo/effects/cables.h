// cables.h - the cables effect: six path-deformed tubes (demo/effects/pathdeform.h) under an empty root in a
// private scene, their phase from the effect time alone, scaled by "objectscale". No lights, no controller.
#pragma once
#include "demo/effect.h"
#include "demo/effects/pathdeform.h"

struct Geometry;
struct Material;
struct Scene;
struct ShaderProgram;

struct CablesState {                   // one per instance, zeroed, never freed
    Material* tubeMaterial;            // "flat", id 0x1E
    Material* plainShadowMaterial;     // "shadowmap"
    ShaderProgram* pathDeformProgram;  // null when it did not build
    Scene* scene;                      // root, then the tubes
    Camera* camera;
    Object* root;  // no geometry; parent of the tubes, carries the scale
    Object* tubes[PATHDEFORM_TUBES];
    Cvar rotation, spread, distance, rad, noisescale, noisefactor, noisespeed, tweenbase, time, fill, objectscale;
};

// The variables in registration order (the console's and the vars files' order).
extern const CvarField kCablesVars[];
extern const int kCablesVarCount;
// The path geometry of every cables instance, apart from the distort effect's.
extern Geometry* cablesPathGeometry;

// The phase of the path deform for a time argument: time x 5 in single precision.
double cablesPhase(float time);

// One instance under the pushed prefix.
CablesState* cablesCreate(void);
EffectEntity* cablesCreateEntity(CablesState* state);
// The path deform of one tube with the phase cablesPhase(time).
void cablesDeformPath(CablesState* state, Object* tube, uint32_t a, uint32_t b, float time);
// Deforms the tubes at phase time / 2 (time x 0.1 handed to the deform), scales the root, places the scene.
void cablesUpdate(CablesState* state, Entity* entity, float time);
void cablesRender(CablesState* state, Camera* camera, bool shadowPass);
