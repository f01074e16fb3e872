// deferred_lights.cpp - directional, spot and point light passes with shadow cascades, projector images
// and volumetric light, drawn additively over the light target one full-screen quad per light.
#include "render/deferred_lights.h"

#include <GL/glew.h>
#include <math.h>
#include <stdio.h>

#include "core/log.h"
#include "core/math.h"
#include "core/timer.h"
#include "engine/geometry.h"
#include "engine/gpu_timer.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "engine/sampler.h"
#include "render/deferred.h"
#include "scene/entity.h"

static uint32_t s_queryDirectional;     // "Deferred directional light"
static uint32_t s_querySpotVolumetric;  // "Deferred spot volumetric light"

DeferredLightChoice deferredChooseLightProgram(int castsShadows, int lit, int lightType, int volumetric)
{
    DeferredLightChoice none = {-1, DEFERRED_TIMER_NONE};
    if (lightType < LIGHT_DIRECTIONAL || lightType > LIGHT_POINT) return none;
    if (!castsShadows) {
        if (!lit) return none;
        static const int plain[3] = {DEFERRED_DIR_PLAIN, DEFERRED_SPOT_LIT, DEFERRED_POINT};
        return {plain[lightType], DEFERRED_TIMER_NONE};
    }
    if (!lit) {
        // The face children of a shadowed point light: shadowed, not lit spot lights.
        if (lightType == LIGHT_SPOT) return {DEFERRED_SPOT_SHADOWED, DEFERRED_TIMER_NONE};
        return none;
    }
    if (lightType == LIGHT_DIRECTIONAL)
        return {volumetric ? DEFERRED_DIR_SHADOWED_VOLUMETRIC : DEFERRED_DIR_SHADOWED, DEFERRED_TIMER_DIRECTIONAL};
    if (lightType == LIGHT_SPOT) {
        if (volumetric) return {DEFERRED_SPOT_SHADOWED_LIT_VOLUMETRIC, DEFERRED_TIMER_SPOT_VOLUMETRIC};
        return {DEFERRED_SPOT_SHADOWED_LIT, DEFERRED_TIMER_NONE};
    }
    return none;  // a point light casts its shadows through its face children
}

float deferredLightCutoff(int lightType, float fov)
{
    double angle = lightType == LIGHT_POINT ? 90.0 : (double)fov;
    return (float)cos(angle / 180.0 * 3.141592653589793 * 0.5);
}

int deferredRenderBegin(Camera* camera, Framebuffer* target)
{
    deferredInit();
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    if (!fbPush()) return 0;
    // A null target would bind the window and then be read for its size: it is as unusable as an incomplete one.
    if (!target || !fbSetCurrent(target)) {
        LOG_E("deferredRenderBegin", 473, "Destination framebuffer %s not valid", target ? target->name : "(null)");
        fbPop();
        return 0;
    }
    // Under the size override (cube faces) the G-buffer holds the frame in its corner of that size.
    int w = target->width, h = target->height;
    if (deferredSizeOverride.enabled) {
        w = deferredSizeOverride.width;
        h = deferredSizeOverride.height;
    }
    glViewport(0, 0, w, h);
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    Geometry* quad = deferredState.quad;
    if (quad && camera) {
        for (uint32_t i = 0; i < quad->vertexCount; i++) {
            const float* uv = geomTcoord0(quad, i);
            float ray[3];
            deferredViewRay(camera->fov, w, h, uv[0], uv[1], ray);
            for (int a = 0; a < 3; a++) *(float*)geomAttribute(quad, a, i) = ray[a];
        }
        geomUpdateVBO(quad, 0, quad->vertexCount);
    }
    return 1;
}

void deferredRenderLight(Camera* camera, Light* light, Framebuffer* gbuffer)
{
    if (!camera || !light) return;
    DeferredLightChoice choice =
        deferredChooseLightProgram(light->castsShadows, light->lit, light->lightType, light->volumetric);
    if (choice.program < 0) return;
    ShaderProgram* program = deferredState.programs[choice.program];
    Geometry* quad = deferredState.quad;
    // A program whose file was missing or broken was logged when it was built; skip it quietly here.
    if (!shaderUsable(program) || !quad) return;

    // Shadow units the program samples: four cascades for a directional light, one map for a spot light.
    // A unit whose map is missing gets no texture, so it reads as unshadowed instead of dereferencing null.
    int shadowUnits = 0;
    if (light->castsShadows) {
        shadowUnits = light->lightType == LIGHT_DIRECTIONAL ? ENT_MAX_SHADOW_MAPS : 1;
        int present = 0;
        while (present < shadowUnits && present < light->shadowMapCount && light->shadowMap[present]) present++;
        // Reported once per light (the first few lights), not every frame.
        static const Light* reported[16];
        static int reportedCount = 0;
        bool known = false;
        for (int i = 0; i < reportedCount; i++) known = known || reported[i] == light;
        if (present < shadowUnits && !known && reportedCount < 16) {
            LOG_W("deferredRenderLight", 560, "Light %s casts shadows without its shadow maps; drawn unshadowed",
                  light->name ? light->name : "(unnamed)");
            reported[reportedCount++] = light;
        }
    }

    uint32_t* query = nullptr;
    const char* timerName = nullptr;
    if (choice.timer == DEFERRED_TIMER_DIRECTIONAL) {
        query = &s_queryDirectional;
        timerName = "Deferred directional light";
    } else if (choice.timer == DEFERRED_TIMER_SPOT_VOLUMETRIC) {
        query = &s_querySpotVolumetric;
        timerName = "Deferred spot volumetric light";
    }
    if (query) gpuTimerBegin(timerName, query);

    if (light->lightType == LIGHT_SPOT && light->parent && light->parent->type == ENT_LIGHT &&
        ((Light*)light->parent)->lightType == LIGHT_POINT) {
        Light* parent = (Light*)light->parent;
        for (int i = 0; i < 4; i++) {
            light->diffuse[i] = parent->diffuse[i];
            light->specular[i] = parent->specular[i];
        }
    }

    shaderSetUniformInt(program, "enable_projector", light->projector ? 1 : 0);
    shaderSetUniformFloat(program, "gTime", timerClockB(1.0f));
    glBlendFunc(GL_ONE, GL_ONE);

    deferredSetCameraUniforms(program, camera);
    shaderSetUniformMat4(program, "mShadowMV", light->view);
    float mvp[16];
    shaderSetUniformMat4(program, "mShadowP1", light->cascadeProjection[0]);
    mat4Multiply(light->view, light->cascadeProjection[0], mvp);
    shaderSetUniformMat4(program, "mShadowMVP1", mvp);
    if (light->shadowMapCount > 1) {
        char name[32];
        int count = light->shadowMapCount > ENT_MAX_SHADOW_MAPS ? ENT_MAX_SHADOW_MAPS : light->shadowMapCount;
        for (int k = 1; k < count; k++) {
            mat4Multiply(light->view, light->cascadeProjection[k], mvp);
            snprintf(name, sizeof(name), "mShadowMVP%d", k + 1);
            shaderSetUniformMat4(program, name, mvp);
            snprintf(name, sizeof(name), "mShadowP%d", k + 1);
            shaderSetUniformMat4(program, name, light->cascadeProjection[k]);
        }
    }
    float position[3] = {light->world[3], light->world[7], light->world[11]};
    shaderSetUniformVec3(program, "vLightPosition", position);
    float direction[3] = {light->world[2], light->world[6], light->world[10]};
    vec3Normalize(direction);
    shaderSetUniformVec3(program, "vLightDirection", direction);
    shaderSetUniformFloat(program, "fLightCutoff", deferredLightCutoff(light->lightType, light->fov));
    shaderSetUniformFloat(program, "fLightRange", light->far);
    shaderSetUniformVec4(program, "colorDiffuse", light->diffuse);

    shaderUse(program);
    shaderSetOrthoProjection(program, -0.5f, 0.5f, 100, 1, -1, -200);
    shaderSetAttributesFromGeometry(program, quad, 0xffffffffu);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quad->surfaces[0]->ibo);

    if (light->castsShadows) {
        char name[32];
        for (int k = 0; k < shadowUnits; k++) {
            Framebuffer* map = k < light->shadowMapCount ? light->shadowMap[k] : nullptr;
            snprintf(name, sizeof(name), "s_shadowmap_cascade%d", k + 1);
            txtBindUnit(program, name, 4 + k, fbSlotTexture(map, FB_DEPTH), samplerGet(SAMPLER_SHADOW_COMPARE));
        }
        if (light->lightType == LIGHT_DIRECTIONAL) {
            for (int k = 0; k < 4; k++) {
                snprintf(name, sizeof(name), "distanceCascade%d", k + 1);
                shaderSetUniformFloat(program, name, light->splits[k]);
            }
        }
    }

    // Units 0..3 and 7 read through the textures' own state: a sampler object another pass left there (the
    // shadow maps' comparing one, say) would change what the reads return.
    txtBindUnit(program, "s_texture0", 0, fbSlotTexture(gbuffer, FB_DEPTH), 0);
    txtBindUnit(program, "s_texture1", 1, fbSlotTexture(gbuffer, FB_COLOR0 + 1), 0);
    txtBindUnit(program, "s_texture2", 2, fbSlotTexture(gbuffer, FB_COLOR0), 0);
    txtBindUnit(program, "s_texture_projector", 3, light->projector, 0);
    if (light->castsShadows && light->lightType == LIGHT_SPOT) {
        Framebuffer* map = light->shadowMapCount > 0 ? light->shadowMap[0] : nullptr;
        txtBindUnit(program, "s_texture_projector_shadowmap", 7, fbSlotTexture(map, FB_DEPTH), 0);
    } else if (shadowUnits <= 3) {
        glBindSampler(7, 0);  // else the fourth cascade's shadow sampler lives there
    }

    glDrawElements(GL_TRIANGLES, (GLsizei)(quad->surfaces[0]->triangleCount * 3), GL_UNSIGNED_INT, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

    if (light->castsShadows)
        for (int k = 0; k < shadowUnits; k++) glBindSampler(4 + k, 0);
    glActiveTexture(GL_TEXTURE0);
    if (query) gpuTimerEnd();
}
