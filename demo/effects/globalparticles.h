// globalparticles.h - a cloud of small shapes (camera-facing quads or little tetrahedra) whose particle records
// live in a GPU buffer (docs/rendering.md, the particle record): a compute pass in emitter mode moves them every
// update, the screen-space emitter (demo/cubemap.h) spawns into the same buffer, and one instanced draw of a
// mesh holding 129 copies of the shape shows them. Deviates from demo/effect.h: the shared block is built
// inside Create; no private scene, camera, lights or controller; no merged transforms; the update takes no
// entity and the render no time.
#pragma once
#include "demo/effect.h"

struct Material;
struct ShaderProgram;

struct GlobalParticlesShared {
    uint8_t built;           // first byte of the block
    Material* quadMaterial;  // "flat_quad_instancing", class 0x9A (emissive)
    Material* quadShadowMaterial;
    Material* cubeMaterial;  // "flat_cube_instancing", class 0x1C
    Material* cubeShadowMaterial;
    ShaderProgram* emitterProgram;  // noisedeform.comp in emitter mode; null when its build failed
};
extern GlobalParticlesShared globalParticlesShared;

// Copies of the shape one draw instance holds (the mesh holds one more), and particles per compute group.
enum { GLOBALPARTICLES_CLONES = 128, GLOBALPARTICLES_GROUP = 64 };

struct GlobalParticlesState {  // one per instance, zeroed, owned by the caller
    float noiseTime;           // 0.9 x the time of the last update
    Object* mesh;              // 129 copies of the shape in surface 0; null when the shape could not be loaded
    Object* particles;         // the store: count + 1 records; null when it could not be made
    int baseVertexCount;       // vertices of one copy of the shape
    int frameCounter;          // updates, wrapping to 0 at 2000
    int particleCount;
    Cvar noisescale, noisefactor, noisespeed, tweenbase, colorDiffuse, drift, size;
    int variant;  // 0 quads, 1 tetrahedra
};

extern const CvarField kGlobalParticlesVars[];
extern const int kGlobalParticlesVarCount;

// The counts of a store of count particles: records, compute groups per update, draw instances.
struct GlobalParticlesCounts {
    uint32_t records, groups, instances;
};
GlobalParticlesCounts globalParticlesCounts(int count);
// Start position of one particle from three draws of the shared generator, each coordinate in [-10, 10].
void globalParticlesStartPosition(float out[3]);
// The store's geometry when it exists and has its GL buffer; null otherwise (then nothing binds it).
Geometry* globalParticlesStore(const GlobalParticlesState* state);

// One instance of count particles, variant 0 (quads, "lwobj/plane.lobj") or 1 (tetrahedra,
// "lwobj/tetrohedra.lwo"), its variables registered under the pushed prefix.
GlobalParticlesState* globalParticlesCreate(int count, int variant);
// One frame: the emitter pass over the store, the shape's materials and colour.
void globalParticlesUpdate(GlobalParticlesState* state, float time);
// The instanced draw of the cloud for one pass.
void globalParticlesRender(GlobalParticlesState* state, Entity* entity, Camera* camera, bool shadowPass);
// The scene-side face: the update drops the camera, the render the time.
EffectEntity* globalParticlesCreateEntity(GlobalParticlesState* state);
