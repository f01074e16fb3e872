// landscape1.h - the landscape scene's ground: a tessellated terrain sheet that widens and stretches towards
// the horizon, 32 bevelled satellites travelling in two rows over it, and the scene's two lights. Follows
// demo/effect.h; also holds the surface draw that both landscape modules share.
#pragma once
#include "demo/effect.h"

struct Geometry;
struct Material;
class Object;

enum { LANDSCAPE1_SATELLITES = 32, LANDSCAPE1_EARTH_LEVELS = 9 };

struct Landscape1Shared {
    Material* terrainMaterial;                  // "flatterrain", material id 0x1D
    Material* satelliteMaterial;                // "flatterrain", material id 0x1B
    Material* terrainShadowMaterial;            // "flatterrain_shadowmap"
    Object* earth;                              // "earth": surfaces 0 to 8 hold the levels 0 to 8
    Object* satellites[LANDSCAPE1_SATELLITES];  // null where "lwobj/bevelbox_tess.lobj" did not load
    Object* skybox;                             // a member the effect never draws; null when there is none
};
extern Landscape1Shared landscape1Shared;
extern uint8_t landscape1Built;

struct Landscape1State {  // one per instance, zeroed, owned by the caller
    Scene* scene;         // private: the earth, the skybox, the satellites
    Light* lightSpot;
    Light* lightPoint;
    Cvar time, noisescale, noisefactor, noisespeed, terrainnoisespeed, tweenbase, objectscale, ambient, fill,
        light_color, lightdist, lightrange, lightfov, groundpos, sunpos, subdivlevel, satellitetween,
        satellitetweenscale, shift, terrainshift, tesslevel, shadowsplit;
    uint8_t cubemapPass;  // 1 while the landscape renderer draws its dynamic cube map
    CameraController* controller;
};

// The variables in registration order (the console's and the vars files' order).
extern const CvarField kLandscape1Vars[];
extern const int kLandscape1VarCount;

// The earth's mesh on the processor: the flat sheet subdivided 8 times (surface k = level k) and warped so
// that it widens and stretches exponentially away from its near edge; not uploaded.
Geometry* landscape1EarthGeometry(void);
// The earth: landscape1EarthGeometry in the Object "earth" (which does not own it), with its bounds, uploaded.
Object* landscape1BuildEarth(void);
// Builds the shared block unless it is built.
void landscape1Init(void);
// One instance, its variables registered under the pushed prefix; the controller "landscape" made current.
Landscape1State* landscape1Create(void);
// Moves the satellites and the lights for time, then places the private scene under the entity.
void landscape1Update(Landscape1State* state, Entity* entity, float time);
// Draws the instance for one pass (the earth at the "subdivlevel" level, patches at "tesslevel").
void landscape1Render(Landscape1State* state, Camera* camera, bool shadowPass, float time);
// The scene-side face of the instance.
EffectEntity* landscape1CreateEntity(Landscape1State* state);

// The level of the earth that "subdivlevel" draws: truncated, then clamped to 0..maxLevel.
int landscape1EarthLevel(float subdivlevel, int maxLevel);
