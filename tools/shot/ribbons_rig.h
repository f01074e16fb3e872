// ribbons_rig.h - what the ribbons picture and the effects benchmark share: the test scene (scene_rig.h) with
// a credit mesh growing ribbons, a cloud of 16384 tetrahedra, and the mirror sphere carrying a live cube map
// of the scene taken from its centre.
#pragma once
#include <string.h>

#include "demo/cubemap.h"
#include "demo/effects/globalparticles.h"
#include "demo/effects/instancing.h"
#include "engine/geometry_build.h"
#include "engine/mox_shader.h"
#include "render/scene_pass.h"
#include "scene/load_lobj.h"
#include "scene/load_lwo.h"
#include "tools/shot/scene_rig.h"

// Adds a credit mesh with ribbons, a particle cloud and a mirror sphere to the test scene, and
// keeps their pointers so that a caller can animate them frame by frame. ribbonsRigBuild fills the
// fields in order and stops at the first part it finds missing, so in a fresh rig the later
// pointers stay null after a false return. sceneRigOpen has to succeed first.
struct RibbonsRig {
    TestScene scene;
    ScenePlayer* player = nullptr;
    InstancingState* ribbons = nullptr;
    EffectEntity* ribbonsEntity = nullptr;
    GlobalParticlesState* particles = nullptr;
    EffectEntity* particlesEntity = nullptr;
    Object* sphere = nullptr;
    Texture* cubemap = nullptr;
    ShaderProgram* emitter = nullptr;
    float sphereCentre[3] = {-0.5f, 1.6f, -3.0f};
};

// Builds the rig inside an open scene rig; false when a part is missing (the log says which).
inline bool ribbonsRigBuild(RibbonsRig* r)
{
    r->player = sceneRigPlayer(&r->scene);
    if (!r->player) return false;
    Scene* s = r->scene.scene;

    Object* credit = entLoadLWO("zq2018/credits/kredyt_pavrel.lwo");
    if (!credit || !credit->geometry) return false;
    // The mesh is scaled before instancingCreate receives it, so the ribbons start from geometry
    // at its final size.
    geomScale(credit->geometry, 2.0f, 2.0f, 1.7f);
    CvarPushPrefix("rigribbons_");
    r->ribbons = instancingCreate(credit);
    // Popped before the null check below, so a failed create cannot leave the prefix on later
    // cvars.
    CvarPopPrefix();
    if (!r->ribbons || !r->ribbons->ribbons) return false;
    const float warm[4] = {0.9f, 0.6f, 0.3f, 1.0f};
    memcpy(r->ribbons->color.components, warm, sizeof(warm));
    r->ribbonsEntity = instancingCreateEntity(r->ribbons);
    entSetPosition(r->ribbonsEntity, 1.5f, 2.5f, 2.5f);
    r->ribbonsEntity->rotation[1] = 45.0f;
    // The credit mesh gets no position of its own: it hangs on the ribbons entity, which carries
    // the placement.
    credit->parent = r->ribbonsEntity;
    scnAddEntity(s, credit);
    scnAddEntity(s, r->ribbonsEntity);

    CvarPushPrefix("rigparticles_");
    r->particles = globalParticlesCreate(16384, 1);
    CvarPopPrefix();
    if (!r->particles || !r->particles->mesh) return false;
    const float cold[4] = {0.5f, 0.8f, 1.0f, 1.0f};
    memcpy(r->particles->colorDiffuse.components, cold, sizeof(cold));
    CvarSet("rigparticles_size", "0.3");
    r->particlesEntity = globalParticlesCreateEntity(r->particles);
    scnAddEntity(s, r->particlesEntity);

    r->sphere = entLoadFile("lwobj/sphere.lobj");
    if (!r->sphere || !r->sphere->geometry) return false;
    // ribbons_shot passes the same sphereCentre to renderDynamicCubemap, so the sphere must stand
    // there for its reflections to fit.
    memcpy(r->sphere->position, r->sphereCentre, sizeof(r->sphereCentre));
    // The cube map is taken from inside the sphere; left in that pass, the sphere would be drawn
    // into its own reflection.
    r->sphere->passMask &= ~SCENE_PASS_CUBEMAP;
    r->cubemap = txtCreateCubeMap(false);
    txtSetupForGL(r->cubemap);
    Material* mirror = MaterialManager::getMaterial("cubemap");
    if (!mirror) return false;
    mirror->reflectionCubemap = r->cubemap;
    for (uint32_t k = 0; k < r->sphere->geometry->surfaceCount; k++) {
        Surface* surface = r->sphere->geometry->surfaces[k];
        surface->material = mirror;
        surface->shadowMaterial = MaterialManager::getMaterial("shadowmap");
        for (int c = 0; c < 4; c++) surface->colorSpecular[c] = 1.0f;
    }
    scnAddEntity(s, r->sphere);

    r->emitter = shaderBuildProgramCompute(shaderBuildGenericFromFile(
        "shaders/post/screen_space_particle_emitter_brightness.comp", GL_COMPUTE_SHADER, nullptr));
    // The emitter is only built here, yet an unusable one fails the whole rig, even for
    // ribbons_shot, which does not run it.
    return shaderUsable(r->emitter);
}
