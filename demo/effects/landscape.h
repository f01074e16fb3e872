// landscape.h - the tunnel: a subdivided, tessellated tube (the "earth") seen from inside, 32 bulged rings
// travelling along it and wrapping round, and two lights. Follows demo/effect.h and draws like landscape1;
// created three times (tunnel, credits, portal) over one shared block; binds a material only when it changes.
#pragma once
#include "demo/effect.h"

struct Geometry;
struct Material;
class Object;

enum { LANDSCAPE_RINGS = 32, LANDSCAPE_EARTH_LEVELS = 8 };

struct LandscapeShared {
    Material* terrainMaterial;        // "flatterrain", material id 0x1E
    Material* ringMaterial;           // "flatterrain", material id 0x1B (0x5B while reflective)
    Material* terrainShadowMaterial;  // "flatterrain_shadowmap"
    Object* earth;                    // "earth": the tube along z, surfaces 0 to 7 hold the levels 0 to 7
    Object* rings[LANDSCAPE_RINGS];   // null when "lwobj/bulged_torus_tess.lwo" did not load
    Object* skybox;                   // a member the effect never draws; null when there is none
};
extern LandscapeShared landscapeShared;
extern uint8_t landscapeBuilt;

struct LandscapeState {  // one per instance, zeroed, owned by the caller
    Scene* scene;        // private: the earth, the skybox, the rings
    Light* lightSpot;
    Light* lightPoint;
    Cvar time, noisescale, noisefactor, noisespeed, terrainnoisespeed, tweenbase, objectscale, ambient, fill,
        light_color, light_color_point, color, lightdist, lightdist_point, lightrange, lightrange_point, lightfov,
        sunpos, subdivlevel, satellitetween, satellitetweenscale, shift, reflective, tesslevel;
    CameraController* controller;
};

// The variables in registration order (the console's and the vars files' order).
extern const CvarField kLandscapeVars[];
extern const int kLandscapeVarCount;

// The tube's mesh on the processor: radius 1 from z = -10 to 10 seen from inside, subdivided 7 times around
// the z axis (surface k = level k) with smooth normals; not uploaded.
Geometry* landscapeEarthGeometry(void);
// Builds the shared block unless it is built.
void landscapeInit(void);
// One instance, its variables registered under the pushed prefix; the controller "landscape" made current.
LandscapeState* landscapeCreate(void);
// Moves the rings and the lights for time, then places the private scene under the entity.
void landscapeUpdate(LandscapeState* state, Entity* entity, float time);
// Draws the instance for one pass (the tube at the "subdivlevel" level, patches at "tesslevel").
void landscapeRender(LandscapeState* state, Camera* camera, bool shadowPass, float time);
// The scene-side face of the instance.
EffectEntity* landscapeCreateEntity(LandscapeState* state);
