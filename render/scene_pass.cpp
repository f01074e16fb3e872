// scene_pass.cpp - the shadow and G-buffer passes of a scene player.
#include "render/scene_pass.h"

#include <GL/glew.h>
#include <string.h>

#include "core/math.h"
#include "engine/geometry.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/render_size.h"
#include "render/deferred.h"
#include "render/scene_player.h"
#include "scene/camera.h"
#include "scene/controller.h"
#include "scene/material.h"

// Draws a scene's entities in list order, as seen by one camera, into whatever framebuffer is
// bound. An entity takes part by its mask, and the selector then picks the material of each
// surface, which is how the same loop serves both shadow and G-buffer passes. Material state is
// sent only when the material changes, object and surface values before each draw. Effects draw
// themselves in between. The counters here only grow in this code, so a per-frame figure needs a
// reset elsewhere.
ScenePassStats scenePassStats;

MaterialSelector scenePlayerDefaultMaterial(void)
{
    return [](Entity*, Surface* surface) { return surface->material; };
}

MaterialSelector scenePlayerShadowMaterial(void)
{
    // A surface whose shadowMaterial is null is skipped by the pass loop, so it casts no shadow
    // there.
    return [](Entity*, Surface* surface) { return surface->shadowMaterial; };
}

int scenePassTakesPart(const Entity* entity, uint32_t mask)
{
    if (!entity || entity->hidden) return 0;
    const Object* object = dynamic_cast<const Object*>(entity);
    // Only an Object carries its own mask; other entities count as SCENE_PASS_ALL. One shared bit
    // is enough: 6 and 4 meet in 4, while an Object with mask 0 is never drawn.
    uint32_t passMask = object ? (uint32_t)object->passMask : (uint32_t)SCENE_PASS_ALL;
    return (passMask & mask) != 0;
}

// Any nonzero materialFlag sets the bit, not just 1: flags 0x05 become 0x45, which is 69.
int scenePassMaterialId(uint32_t flags, uint8_t materialFlag) { return (int)(materialFlag ? flags | 0x40u : flags); }

void scenePassModelMatrix(const Entity* entity, float out[16])
{
    // The whole world matrix is copied first so that its translation and last elements survive;
    // only the upper 3x3 is then replaced by the scaled product.
    memcpy(out, entity->world, 16 * sizeof(float));
    float scaled[16];
    mat3Multiply(entity->world, entity->scaleMatrix, scaled);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) out[4 * r + c] = scaled[4 * r + c];
}

void scenePassSetObjectUniforms(ShaderProgram* program, const Entity* entity)
{
    shaderSetUniformVec4x3(program, "vModelview", entity->modelview);
    float model[16];
    scenePassModelMatrix(entity, model);
    shaderSetUniformMat4(program, "mModel", model);
    float inverse[16], rows[16];
    // Inverted in a copy, as mat4InverseRigid works in place and the entity's matrix must stay
    // intact. A rigid inverse holds only for rotation and translation, so scale belongs in mModel,
    // not in modelview.
    memcpy(inverse, entity->modelview, sizeof(inverse));
    mat4InverseRigid(inverse);
    mat4Transpose(inverse, rows);
    shaderSetUniformVec4x3(program, "vModelviewInvTrans", rows);
}

void scenePassDrawSurface(ShaderProgram* program, Geometry* geometry, Surface* surface, float tessLevel)
{
    shaderSetAttributesFromGeometry(program, geometry, 0xffffffffu);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, surface->ibo);
    GLsizei count = (GLsizei)(surface->triangleCount * 3);
    // A negative level asks for plain triangles. Level 0 still draws patches, with inner 0 and
    // outer 1; level 3 gives 3 and 4.
    if (program->tess && tessLevel >= 0.0f) {
        shaderSetUniformFloat(program, "TessLevelInner", tessLevel);
        shaderSetUniformFloat(program, "TessLevelOuter", tessLevel + 1.0f);
        glPatchParameteri(GL_PATCH_VERTICES, 3);
        glDrawElements(GL_PATCHES, count, GL_UNSIGNED_INT, nullptr);
    } else {
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);
    }
    scenePassStats.surfacesDrawn++;
}

// shadowPass reaches only the effects; for surfaces, a shadow pass differs by its selector, mask
// and camera.
void scenePlayerRenderPass(ScenePlayer* player, float time, Camera* camera, int cascade, uint32_t mask,
                           MaterialSelector selector, int shadowPass)
{
    if (!player || !player->scene) return;
    Scene* scene = player->scene;
    if (player->controllerActive) ctrlCurrent = player->controller;

    int width = g_renderWidth, height = g_renderHeight;
    // The override wins even over a bound framebuffer; the global render size is used only when
    // neither applies.
    if (deferredSizeOverride.enabled) {
        width = deferredSizeOverride.width;
        height = deferredSizeOverride.height;
    } else if (fbCurrent) {
        width = fbCurrent->width;
        height = fbCurrent->height;
    }
    glViewport(0, 0, width, height);

    Camera* passCamera = camera ? camera : scene->activeCamera;
    if (!passCamera) return;
    // The camera passed in stays the scene's active one afterwards, so a later call with a null
    // camera draws from it again.
    scene->activeCamera = passCamera;
    scnSetupCamera(scene, passCamera);
    // Runs after scnSetupCamera so that the cascade's matrix is the one sent as mProjection. A
    // cascade outside the range, such as -1, keeps the light's projection as it is. The type test
    // must come first, as it makes the cast to Light valid.
    if (passCamera->type == ENT_LIGHT && cascade >= 0 && cascade < ENT_MAX_SHADOW_MAPS)
        memcpy(passCamera->projection, ((Light*)passCamera)->cascadeProjection[cascade],
               sizeof(passCamera->projection));

    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    // Last material bound in this pass. Surfaces with materials A, A, B, A cost three binds, so
    // list order affects the cost.
    Material* previous = nullptr;
    float roughness = player->skyboxBlurVar.value;

    for (int i = 0; i < scene->entities.count; i++) {
        Entity* entity = (Entity*)scene->entities.items[i];
        if (!scenePassTakesPart(entity, mask)) continue;
        if (entity->type == ENT_EFFECT) {
            EffectEntity* effect = static_cast<EffectEntity*>(entity);
            if (effect->render) {
                effect->render(passCamera, shadowPass != 0, time);
                scenePassStats.effectRenders++;
            }
            // An effect may have changed the program or other state, so the next surface must bind
            // its material in full, even if it is the same as before.
            previous = nullptr;
            continue;
        }
        Geometry* geometry = entity->geometry;
        if (!geometry) continue;
        for (uint32_t s = 0; s < geometry->surfaceCount; s++) {
            Surface* surface = geometry->surfaces[s];
            if (!surface || surface->hidden) continue;
            // With a null selector no surface is drawn, though effects still are.
            Material* material = selector ? selector(entity, surface) : nullptr;
            // A material whose program failed to build is left out rather than drawn through null.
            if (!material || !shaderUsable(material->program)) continue;
            ShaderProgram* program = material->program;
            if (material != previous) {
                previous = material;
                shaderSetUniformMat4(program, "mProjection", passCamera->projection);
                shaderSetUniformVec3(program, "vCameraPosition", passCamera->position);
                matBind(material);
                shaderSetUniformFloat(program, "roughness", roughness);
                scenePassStats.materialBinds++;
            }
            // Tested after the bind, so an empty surface can still bind its material and count in
            // materialBinds, and the next surface with that material relies on it.
            if (surface->triangleCount == 0) continue;
            scenePassSetObjectUniforms(program, entity);
            shaderSetUniformVec4(program, "colorDiffuse", surface->colorDiffuse);
            shaderSetUniformVec4(program, "colorSpecular", surface->colorSpecular);
            shaderSetUniformInt(program, "gUseDerivedNormal", surface->useDerivedNormal);
            shaderSetUniformInt(program, "materialId", scenePassMaterialId(material->flags, surface->materialFlag));
            scenePassDrawSurface(program, geometry, surface, -1.0f);
        }
    }
    // Depth testing is left off for what follows, while depth writes and face culling stay on.
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
}
