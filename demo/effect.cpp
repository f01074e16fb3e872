// effect.cpp - the steps every effect module shares.
#include "demo/effect.h"

#include <GL/glew.h>
#include <stdlib.h>

#include "core/log.h"
#include "core/math.h"
#include "core/ptrarray.h"
#include "core/resource.h"
#include "engine/geometry.h"
#include "engine/mox_shader.h"
#include "engine/pass_probe.h"
#include "engine/render_size.h"
#include "render/scene_pass.h"
#include "scene/camera.h"
#include "scene/controller.h"
#include "scene/load_lws.h"
#include "scene/material.h"
#include "scene/scene.h"

// Assembles the private scene an effect owns, then moves and draws it. The creation functions
// prepare materials, a compute program, a scene and a controller; effectCreateController reads the
// first camera, so the scene has to exist before it. In each frame effectMergeTransforms rewrites
// the members' matrices in place, and effectDrawScene then passes those entities to the scene pass
// helpers. Besides the scene, the functions touch global state: the render size, ctrlCurrent and
// the GL bindings.
Material* effectMaterial(const char* name, uint32_t andMask, uint32_t orMask)
{
    Material* material = MaterialManager::getMaterial(name);
    // OR comes last, so a bit present in orMask ends up set whatever andMask says: flags 0x05 with
    // andMask 0x04 and orMask 0x02 give 0x06.
    if (material) material->flags = (material->flags & andMask) | orMask;
    return material;
}

ShaderProgram* effectBuildCompute(const char* path, const char* defines)
{
    Shader* stage = shaderBuildGenericFromFile(path, GL_COMPUTE_SHADER, defines);
    ShaderProgram* program = shaderBuildProgramCompute(stage);
    if (!shaderUsable(program)) {
        // Never handed out nor registered, so nothing else holds it.
        shaderFreeProgram(program);
        return nullptr;
    }
    resRegister(path, nullptr, program);
    return program;
}

Scene* effectCreateScene(Entity* const* members, int count)
{
    Scene* scene = scnCreate();
    if (!scene) return nullptr;
    Camera* camera = entCreateCamera(90.0f);
    // Dividing as floats keeps the fraction: 1920 by 1080 gives about 1.78, where integer division
    // would give 1. The ratio is taken once, at creation.
    camera->aspect = (float)(unsigned)g_renderWidth / (float)(unsigned)g_renderHeight;
    ptrArrayPush(&scene->cameras, camera);
    scene->activeCamera = camera;
    for (int i = 0; i < count; i++) scnAddEntity(scene, members[i]);
    Entity* first = scene->entities.count > 0 ? (Entity*)scene->entities.items[0] : nullptr;
    // The cast gives null both for an empty scene and for a first entity that is not an Object, so
    // the loader can receive null.
    scnLoadObjectTextures(dynamic_cast<Object*>(first));
    return scene;
}

CameraController* effectCreateController(const char* moduleName, Scene* scene)
{
    CameraController* controller = (CameraController*)calloc(1, sizeof(CameraController));
    if (!ctrlCreate(controller, moduleName)) return nullptr;
    // Set only after ctrlCreate succeeds, so a failure leaves the previous controller current.
    ctrlCurrent = controller;
    controller->attached = scene && scene->cameras.count > 0 ? (Entity*)scene->cameras.items[0] : nullptr;
    controller->manual = 0;
    return controller;
}

int effectRegisterVars(void* state, const CvarField* vars, int count)
{
    return CvarRegisterFields(state, "", vars, count);
}

void effectMergeTransforms(Scene* scene, const Entity* entity)
{
    if (!scene || !entity) return;
    // Has to precede the loop, which multiplies onto the matrices it finds. Applying the loop
    // twice to the same matrices would move a member by 20 for an entity offset of 10.
    scnUpdate(scene);
    for (int i = 0; i < scene->entities.count; i++) {
        Entity* member = (Entity*)scene->entities.items[i];
        // The result overwrites one of the operands, so mat4Multiply has to cope with aliased
        // arguments.
        mat4Multiply(member->world, entity->world, member->world);
        mat4Multiply(member->scaleMatrix, entity->scaleMatrix, member->scaleMatrix);
    }
}

void effectDrawScene(Scene* scene, Camera* camera, bool shadowPass, const EffectDraw* draw)
{
    if (!scene || !camera) return;
    scnSetupCamera(scene, camera);
    Material* bound = nullptr;
    for (int i = 0; i < scene->entities.count; i++) {
        Entity* entity = (Entity*)scene->entities.items[i];
        Geometry* g = entity->geometry;
        if (!g) continue;
        bool isEarth = entity == draw->earth;
        uint32_t surfaces = isEarth ? 1 : g->surfaceCount;
        for (uint32_t k = 0; k < surfaces; k++) {
            Surface* own = g->surfaces[k];
            Material* material = shadowPass ? own->shadowMaterial : own->material;
            if (!material || !shaderUsable(material->program)) continue;
            ShaderProgram* program = material->program;
            // bound starts null and material is not null here, so the first drawable surface binds
            // in either mode. With bindOnChange, consecutive surfaces sharing a material skip the
            // uniforms callback too, so it must not set values that differ per entity.
            if (!draw->bindOnChange || material != bound) {
                shaderSetUniformMat4(program, "mProjection", camera->projection);
                matBind(material);
                if (draw->uniforms) draw->uniforms(program, draw->context);
                shaderSetUniformVec3(program, "vCameraPosition", camera->position);
                bound = material;
            }
            Surface* drawn = own;
            if (isEarth) {
                uint32_t level = draw->earthLevel < 0 ? 0u : (uint32_t)draw->earthLevel;
                // Clamps the level to the existing surfaces: with five, -1 draws surface 0 and 9
                // draws surface 4.
                drawn = g->surfaces[level < g->surfaceCount ? level : g->surfaceCount - 1];
            }
            // Tested on the substituted surface, since the earth's chosen level can be empty while
            // surface 0 is not.
            if (drawn->triangleCount == 0) continue;
            scenePassSetObjectUniforms(program, entity);
            int materialId = (int)material->flags;
            if (draw->reflective >= 0) {
                // Written into the surface itself, so the value outlasts this draw; a negative
                // reflective leaves the field as it was.
                drawn->materialFlag = !isEarth && draw->reflective ? 1 : 0;
                materialId = scenePassMaterialId(material->flags, drawn->materialFlag);
            }
            shaderSetUniformVec4(program, "colorDiffuse", drawn->colorDiffuse);
            shaderSetUniformVec4(program, "colorSpecular", drawn->colorSpecular);
            shaderSetUniformInt(program, "materialId", materialId);
            scenePassDrawSurface(program, g, drawn, draw->tessLevel);
        }
    }
}

EffectEntity* effectNewEntity(void)
{
    // Uses new rather than calloc because the function objects need their constructors run.
    EffectEntity* entity = new EffectEntity();
    entInit(entity);
    entity->type = ENT_EFFECT;
    entity->passMask = 7;
    entity->update = nullptr;
    entity->render = nullptr;
    return entity;
}

int effectDrainGlErrors(const char* operation, int line)
{
    int count = 0;
    // The cap ends the loop if glGetError never returns GL_NO_ERROR, as can happen without a valid
    // context. At the cap, one further error has already been fetched and is neither logged nor
    // counted.
    for (GLenum error = glGetError(); error != GL_NO_ERROR && count < 64; error = glGetError(), count++)
        LOG_I("checkGlError", line, "after %s() glError (0x%x)", operation, (unsigned)error);
    return count;
}

Material* effectBeginSurfaceDraw(Surface* surface, Camera* camera, bool shadowPass, float noiseFactor, float noiseScale,
                                 float noiseShift, float tweenBase)
{
    Material* material = shadowPass ? surface->shadowMaterial : surface->material;
    // Checked before any uniform is set, so a null return leaves GL state alone and the caller
    // must skip its draw.
    if (!material || !shaderUsable(material->program) || !camera) return nullptr;
    ShaderProgram* program = material->program;
    shaderSetUniformMat4(program, "mProjection", camera->projection);
    shaderSetUniformVec3(program, "vCameraPosition", camera->position);
    matBind(material);
    shaderSetUniformFloat(program, "vNoiseFactor", noiseFactor);
    shaderSetUniformFloat(program, "vNoiseScale", noiseScale);
    shaderSetUniformFloat(program, "vNoiseShift", noiseShift);
    shaderSetUniformFloat(program, "vTweenBase", tweenBase);
    // Object uniforms, colours and materialId are not set here, unlike in effectDrawScene; the
    // caller supplies what its shader needs and issues the draw.
    return material;
}

void effectDispatchOnBuffer(uint32_t buffer, uint32_t groups, int line)
{
    passProbeBegin(PASS_COMPUTE);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, buffer);
    // Makes earlier GPU writes to the buffer visible to the compute shader.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    // The caller must have made the program current. Groups extend along x only, so a local size
    // of 64 needs 16 groups to cover 1000 vertices.
    glDispatchCompute(groups, 1, 1);
    // Without this barrier, a later draw could fetch vertices before the shader's writes are
    // visible.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, 0);
    passProbeEnd(PASS_COMPUTE);
    effectDrainGlErrors("compute", line);
}
