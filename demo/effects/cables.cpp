// cables.cpp - the cables effect: six tubes bent along their paths by the effect time.
#include "demo/effects/cables.h"

#include <stddef.h>
#include <stdlib.h>

#include "core/noise.h"
#include "demo/effects/distort.h"
#include "engine/mox_shader.h"
#include "scene/entity.h"
#include "scene/scene.h"

// Bends six tubes along their paths and draws them through distortDrawScene, the surface draw
// shared with the distort effect. cablesCreate builds the state once and hangs the tubes under an
// empty root in a private scene. The entity's two callbacks then do the work: the update deforms
// the tubes, scales the root and merges the transforms, and the render draws the scene for the
// pass it is given. The path geometry is a global that the instances share, handed to the deform
// by address.
Geometry* cablesPathGeometry;

namespace {
const float kGrey1[4] = {0.1f, 0.1f, 0.1f, 1.0f};

void cablesMaterialUniforms(ShaderProgram* program, const void* state)
{
    const CablesState* s = (const CablesState*)state;
    shaderSetUniformFloat(program, "vNoiseFactor", s->noisefactor.value);
    shaderSetUniformFloat(program, "vNoiseScale", s->noisescale.value);
    // GL uniforms keep their last value, so the zeros are written out: the distort effect sets
    // these same names to other values.
    shaderSetUniformFloat(program, "vTweenFactor", 0.0f);
    shaderSetUniformFloat(program, "vTweenScale", 0.0f);
    shaderSetUniformFloat(program, "vNoiseShift", 0.0f);
    shaderSetUniformFloat(program, "vTweenBase", s->tweenbase.value);
}
}  // namespace

// Offsets instead of pointers let one table serve every instance.
const CvarField kCablesVars[] = {
    {offsetof(CablesState, rotation), "rotation", 0.5f, 0.0f, 0.1f, nullptr},
    {offsetof(CablesState, spread), "spread", 1.0f, 0.0f, 10.0f, nullptr},
    {offsetof(CablesState, distance), "distance", 0.5f, 0.0f, 10.0f, nullptr},
    {offsetof(CablesState, rad), "rad", 0.5f, 0.0f, 10.0f, nullptr},
    {offsetof(CablesState, noisescale), "noisescale", 0.0f, 0.0f, 10.0f, nullptr},
    {offsetof(CablesState, noisefactor), "noisefactor", 1.0f, -5.0f, 5.0f, nullptr},
    {offsetof(CablesState, noisespeed), "noisespeed", 1.0f, -5.0f, 5.0f, nullptr},
    {offsetof(CablesState, tweenbase), "tweenbase", 0.5f, -1.0f, 1.0f, nullptr},
    {offsetof(CablesState, time), "time", 0.0f, -5.0f, 30.0f, nullptr},
    {offsetof(CablesState, fill), "fill", 0.0f, 0.0f, 0.0f, kGrey1},
    {offsetof(CablesState, objectscale), "objectscale", 1.0f, 0.0f, 100.0f, nullptr},
};
const int kCablesVarCount = (int)(sizeof(kCablesVars) / sizeof(kCablesVars[0]));

double cablesPhase(float time) { return (double)(float)(time * 5.0f); }

CablesState* cablesCreate(void)
{
    CablesState* s = (CablesState*)calloc(1, sizeof(CablesState));
    if (!s) return nullptr;
    noiseInit();
    s->tubeMaterial = effectMaterial("flat", ~0x21u, 0x1E);
    s->plainShadowMaterial = effectMaterial("shadowmap", ~0u, 0);
    s->pathDeformProgram = pathDeformBuildProgram();
    s->root = entCreateEmptyObject();
    Entity* members[1] = {s->root};
    s->scene = effectCreateScene(members, s->root ? 1 : 0);
    // An early return leaves the tubes null from calloc, and cablesUpdate skips null tubes.
    if (!s->scene) return s;
    s->camera = s->scene->activeCamera;
    if (s->root) {
        float zmin = s->root->bboxMin[2], zmax = s->root->bboxMax[2];
        entSetPosition(s->camera, 0.0f, 0.0f, zmin - 0.4f * (zmax - zmin));
    }
    for (int k = 0; k < PATHDEFORM_TUBES; k++)
        s->tubes[k] = pathDeformCreateTube(s->scene, s->root, s->tubeMaterial, s->plainShadowMaterial);
    effectRegisterVars(s, kCablesVars, kCablesVarCount);
    return s;
}

void cablesDeformPath(CablesState* s, Object* tube, uint32_t a, uint32_t b, float time)
{
    pathDeformRun(s->pathDeformProgram, &cablesPathGeometry, tube, a, b, cablesPhase(time));
}

void cablesUpdate(CablesState* s, Entity* entity, float time)
{
    // A time of 4 becomes 0.4 here and a phase of 2 in cablesPhase.
    float b = time * 0.1f;
    // Tubes 0 to 2 get a = 0 with b = 0, 1, 2; tubes 3 to 5 get a = 1 with the same b.
    for (uint32_t k = 0; k < PATHDEFORM_TUBES; k++)
        if (s->tubes[k]) cablesDeformPath(s, s->tubes[k], k / 3, k % 3, b);
    if (s->root)
        for (int k = 0; k < 3; k++) s->root->scale[k] = s->objectscale.value;
    // Merged last, so that the scale just written is included.
    effectMergeTransforms(s->scene, entity);
}

void cablesRender(CablesState* s, Camera* camera, bool shadowPass)
{
    // The fields left at their defaults mean surface 0 for each member, unscaled colours and plain
    // triangles.
    DistortDraw draw;
    draw.materialUniforms = cablesMaterialUniforms;
    draw.state = s;
    distortDrawScene(s->scene, camera, shadowPass, draw);
}

EffectEntity* cablesCreateEntity(CablesState* state)
{
    EffectEntity* entity = effectNewEntity();
    // Both pointers are captured raw, so the state must outlive the entity.
    entity->update = [state, entity](Camera*, float time) { cablesUpdate(state, entity, time); };
    entity->render = [state, entity](Camera* camera, bool shadowPass, float) {
        (void)entity;
        cablesRender(state, camera, shadowPass);
    };
    return entity;
}
