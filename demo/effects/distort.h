// distort.h - the distort effect: a subdivided sphere (the "earth", levels 0 to 6 in seven surfaces over one
// vertex block) with, by creation flags, three lights, 128 thin satellites merged into one mesh and six
// path-deformed tubes (demo/effects/pathdeform.h), all in a private scene under an always hidden cage.
// Also the surface draw that the distort, cables and distortion-plane effects share (distortDrawScene): one
// surface per member, camera and tuning uniforms only when the material changes.
#pragma once
#include "demo/effect.h"
#include "demo/effects/pathdeform.h"

struct Geometry;
struct Material;
struct Scene;
struct ShaderProgram;
struct Surface;

enum DistortFlag { DISTORT_LIGHTS = 1, DISTORT_SATELLITES = 2, DISTORT_TUBES = 4 };
#define DISTORT_SATELLITE_COUNT 128
#define DISTORT_EARTH_LEVELS 7  // surfaces of the sphere; the last is built but never drawn

struct DistortState {                  // one per instance, zeroed, never freed
    Material* cageMaterial;            // "flat", id 0x1F
    Material* tubeMaterial;            // "flat", id 0x1E
    Material* earthMaterial;           // "flatterrain"
    Material* earthShadowMaterial;     // "flatterrain_shadowmap"
    Material* plainShadowMaterial;     // "shadowmap"
    ShaderProgram* pathDeformProgram;  // null when it did not build
    Scene* scene;                      // earth, cage, satellites, tubes
    Camera* camera;
    Object* earth;
    Object* satellites;               // no vertices without DISTORT_SATELLITES
    Object* cage;                     // null when its file is missing
    Object* tubes[PATHDEFORM_TUBES];  // null without DISTORT_TUBES
    Light* sunLight;                  // null without DISTORT_LIGHTS
    Light* spotLights[2];
    Cvar rotation, spread, distance, rad, colordiffuse, colorspecular, noisescale, noisefactor, noisespeed, tweenbase,
        satellitetween, satellitetweenscale, time, entrot, lightdist, lightrange, lightfov, groundpos, sunpos, ambient,
        fill, subdivlevel, objectscale, tesslevel;
    uint32_t creationFlags;
};

// The variables in registration order (the console's and the vars files' order).
extern const CvarField kDistortVars[];
extern const int kDistortVarCount;
// The path geometry of every distort instance (pathDeformRun creates it).
extern Geometry* distortPathGeometry;

// The surface a level value selects in a mesh of surfaceCount surfaces: the value limited to 0 .. 5 and below
// surfaceCount in floating point, then truncated; 0 for NaN.
uint32_t distortLevel(float value, uint32_t surfaceCount);
// The sphere: the icosahedron in surface 0 and its subdivisions onto the unit sphere in surfaces 1 to 6, smooth
// normals, bounds, named "earth", uploaded when upload is set.
Object* distortBuildEarth(bool upload = true);
// Appends the 128 satellites made from box (each a clone scaled to a thin pillar above the unit sphere, turned
// round, two-sided, group attribute k / 4, turned by two draws of crtRand) to the surface 0 of satellites (arrays
// 0xC09). The clones are freed, nothing is uploaded.
void distortBuildSatellites(Geometry* satellites, const Geometry* box);

// One instance under the pushed prefix (flags: DistortFlag bits).
DistortState* distortCreate(uint32_t flags);
EffectEntity* distortCreateEntity(DistortState* state);
// The path deform of one tube with its phase from clock A.
void distortDeformPath(DistortState* state, Object* tube, uint32_t a, uint32_t b);
void distortUpdate(DistortState* state, Entity* entity, float time);
void distortRender(DistortState* state, Camera* camera, bool shadowPass);

// How distortDrawScene draws the members of a private scene.
struct DistortDraw {
    const Entity* levelled = nullptr;  // draws surface distortLevel(level, its count); the others surface 0
    float level = 0.0f;
    float tessLevel = -1.0f;               // levels of a tessellated program; negative: triangles
    const float* diffuseFactor = nullptr;  // componentwise factors of the surface colours; null: 1
    const float* specularFactor = nullptr;
    // On each change of material, after "mProjection", "vCameraPosition" and the bind.
    void (*materialUniforms)(ShaderProgram* program, const void* state) = nullptr;
    // Before each draw, after the object uniforms (state changes of the effect).
    void (*beforeDraw)(ShaderProgram* program, const Surface* surface, const void* state) = nullptr;
    const void* state = nullptr;
};
// The surface draw for one pass: members that are hidden, have no geometry or no (usable) material for the pass
// on surface 0 are skipped, dirty geometry uploaded; returns the number of draws.
int distortDrawScene(Scene* scene, Camera* camera, bool shadowPass, const DistortDraw& draw);
