// scene_player.cpp - creation of a scene player and its frame.
#include "render/scene_player.h"

#include <GL/glew.h>
#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/log.h"
#include "core/ptrarray.h"
#include "engine/geometry.h"
#include "engine/mox_framebuffer.h"
#include "engine/pass_probe.h"
#include "engine/render_size.h"
#include "render/deferred.h"
#include "render/deferred_lights.h"
#include "render/scene_pass.h"
#include "scene/camera.h"
#include "scene/controller.h"
#include "scene/load_lws.h"
#include "scene/material.h"
#include "scene/scene.h"

// Builds the state for playing one scene, then draws it frame by frame. Creation settles the
// scene's light list, the controller and the tuning variables; scenePlayerRender then runs the
// phases in a fixed order. scenePlayerPrepare must come first, because the passes read the
// transforms, cascade projections and default materials it leaves in the scene. The phases share
// the scene's activeCamera, which a shadow pass points at a light, so the G-buffer pass sets it
// back to the frame camera. Light colours are matched to lights by index, so the light list must
// keep its order and length after creation.
static const float kAmbient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
static const float kFill[4] = {0.1f, 0.1f, 0.1f, 1.0f};

// After the suffix come default, minimum and maximum, then a colour for the two colour rows. The
// size 14 is repeated in the header's declaration and in the CvarRegisterFields call, so adding a
// row means changing all three.
const CvarField scenePlayerVars[14] = {
    {offsetof(ScenePlayer, fovVar), "_fov", 45.0f, 5.0f, 120.0f, nullptr},
    {offsetof(ScenePlayer, cameraIndexVar), "_camera_idx", 0.0f, 0.0f, 0.0f, nullptr},
    {offsetof(ScenePlayer, nearVar), "_near", 0.01f, 0.01f, 10.0f, nullptr},
    // Below its own minimum: every scene's vars file sets it.
    {offsetof(ScenePlayer, farVar), "_far", 0.1f, 1.0f, 1000.0f, nullptr},
    {offsetof(ScenePlayer, timeVar), "_time", 0.0f, -5.0f, 30.0f, nullptr},
    {offsetof(ScenePlayer, lightDistVar), "_lightdist", 100.0f, 0.0f, 100.0f, nullptr},
    {offsetof(ScenePlayer, lightRangeVar), "_lightrange", 200.0f, 0.0f, 800.0f, nullptr},
    {offsetof(ScenePlayer, lightFovVar), "_lightfov", 90.0f, 5.0f, 90.0f, nullptr},
    {offsetof(ScenePlayer, sunPosVar), "_sunpos", 0.0f, -1.0f, 1.0f, nullptr},
    {offsetof(ScenePlayer, ambientVar), "_ambient", 0.0f, 0.0f, 0.0f, kAmbient},
    {offsetof(ScenePlayer, fillVar), "_fill", 0.0f, 0.0f, 0.0f, kFill},
    {offsetof(ScenePlayer, skyboxBlurVar), "_skyboxblur", 0.0f, 0.0f, 10.0f, nullptr},
    {offsetof(ScenePlayer, skyboxBlurPowVar), "_skyboxblur_pow", 0.0f, 0.0f, 100.0f, nullptr},
    {offsetof(ScenePlayer, shadowSplitVar), "_shadowsplit", 0.75f, 0.1f, 0.995f, nullptr},
};

int scenePlayerCameraIndex(float value, int count)
{
    if (count <= 0) return -1;
    // Clamped as a float first: NaN and values beyond int never reach the conversion.
    if (isnan(value) || value < 0.0f) return 0;
    // With 3 cameras, 1.7 falls through and floors to 1, while 2.0 and 3.0 both stop here and give
    // 2. The value 3.0 can occur because the variable's maximum is the camera count, not the last
    // index.
    if (value >= (float)(count - 1)) return count - 1;
    return (int)floorf(value);
}

void scenePlayerDefaultLightPositions(float dist, float sunPos, float out1[3], float out2[3])
{
    // Both lights lie on a circle of radius dist in the plane x = 0, the second 1.2 pi (216
    // degrees) behind the first. With dist 100 and sunPos 0 they are at (0, 100, 0) and about (0,
    // -80.9, 58.8).
    const double pi = 3.14159265358979323846;
    double a1 = pi * sunPos, a2 = pi * ((double)sunPos - 1.2);
    out1[0] = 0.0f;
    out1[1] = (float)(cos(a1) * dist);
    out1[2] = (float)(sin(a1) * dist);
    out2[0] = 0.0f;
    out2[1] = (float)(cos(a2) * dist);
    out2[2] = (float)(sin(a2) * dist);
}

int scenePlayerIsFaceLight(const Light* light)
{
    return light && light->lightType == LIGHT_SPOT && light->parent && light->parent->type == ENT_LIGHT;
}

// A face child whose point light is also in the list arrives with it; adding it again would light twice.
static bool faceOfListedLight(const Light* light, const PtrArray* list)
{
    if (!scenePlayerIsFaceLight(light)) return false;
    const Light* carrier = (const Light*)light->parent;
    bool isFace = false;
    // Having a light as parent is not enough: a spot light can hang under a light without being
    // one of its faces, and nothing would then bring it along. Hence the pointer search through
    // faces.
    for (const Light* face : carrier->faces) isFace = isFace || face == light;
    if (!isFace) return false;
    for (int i = 0; i < list->count; i++)
        if (list->items[i] == carrier) return true;
    return false;
}

ScenePlayer* scenePlayerCreate(const char* path, const char* name, PtrArray* lights)
{
    // The reader logs a missing, empty or foreign file; there is no scene to play then.
    Scene* scene = scnLoadLWS(path, false);
    if (!scene) return nullptr;
    return scenePlayerCreateForScene(scene, name, lights);
}

ScenePlayer* scenePlayerCreateForScene(Scene* scene, const char* name, PtrArray* lights)
{
    if (!scene || !name) return nullptr;
    // Zeroed memory is relied on: the default lights, lightList and the colour arrays stay null
    // unless set below, and scenePlayerPrepare tests them to decide what to do.
    ScenePlayer* p = (ScenePlayer*)calloc(1, sizeof(ScenePlayer));
    if (!p) return nullptr;
    p->controllerActive = 1;
    p->fixedCamera = 0;
    p->defaultMaterial = MaterialManager::getMaterial("flat");
    p->defaultShadowMaterial = MaterialManager::getMaterial("shadowmap");
    p->scene = scene;
    deferredCreateTargets();
    // The target pointers are copied once, so deferredCreateTargets has to run before this.
    p->gbuffer = deferredTargets.deep;
    p->lightBuffer = deferredTargets.deepShadow;

    if (lights) {
        // A given list replaces the scene's own lights. The array is freed, not the lights it
        // pointed to, and its count and capacity go to 0 so that the pushes below start afresh.
        free(scene->lights.items);
        scene->lights.items = nullptr;
        scene->lights.capacity = 0;
        scene->lights.count = 0;
        for (int i = 0; i < lights->count; i++) {
            Light* light = (Light*)lights->items[i];
            if (!light || faceOfListedLight(light, lights)) continue;
            ptrArrayPush(&scene->lights, light);
            for (Light* face : light->faces)
                if (face) scnAddLight(scene, face);
        }
        p->lightList = lights;
    } else {
        static const float grey[4] = {0.4f, 0.4f, 0.4f, 1.0f};
        p->spotLight1 = entCreateLightSpot(45.0f, true);
        p->spotLight2 = entCreateLightSpot(45.0f, true);
        memcpy(p->spotLight1->diffuse, grey, sizeof(grey));
        memcpy(p->spotLight2->diffuse, grey, sizeof(grey));
        scnAddLight(scene, p->spotLight1);
        scnAddLight(scene, p->spotLight2);
    }

    p->controller = (CameraController*)calloc(1, sizeof(CameraController));
    char controllerName[512];
    snprintf(controllerName, sizeof(controllerName), "sceneplayer_%s", name);
    ctrlCreate(p->controller, controllerName);
    ctrlCurrent = p->controller;
    if (p->controller) {
        // Has to follow ctrlCreate, which clears attached and sets manual to 1. With manual at 0
        // the controller follows the attached camera.
        p->controller->attached = scene->cameras.count > 0 ? (Entity*)scene->cameras.items[0] : nullptr;
        p->controller->manual = 0;
    }

    CvarRegisterFields(p, name, scenePlayerVars, 14);
    // The table holds 0 as this maximum because the camera count is known only per scene.
    p->cameraIndexVar.max = (float)scene->cameras.count;

    int count = scene->lights.count;
    if (count > 0) {
        // Slots run parallel to scene->lights, with those of face lights left unused. If entries 1
        // and 2 are faces, the light at 3 still gets "_light3_diffuse", and scenePlayerPrepare can
        // use one index for both arrays. If either allocation fails, both loops are skipped and
        // the lights keep their own colours.
        p->lightDiffuse = (Cvar*)calloc((size_t)count, sizeof(Cvar));
        p->lightSpecular = (Cvar*)calloc((size_t)count, sizeof(Cvar));
        for (int i = 0; p->lightDiffuse && p->lightSpecular && i < count; i++) {
            Light* light = (Light*)scene->lights.items[i];
            if (scenePlayerIsFaceLight(light)) continue;
            char variable[512];
            snprintf(variable, sizeof(variable), "%s_light%d_diffuse", name, i);
            CvarRegisterColor(&p->lightDiffuse[i], variable, light->diffuse);
            snprintf(variable, sizeof(variable), "%s_light%d_specular", name, i);
            CvarRegisterColor(&p->lightSpecular[i], variable, light->specular);
        }
    }
    return p;
}

// The default lights' pose for this frame from "_lightdist", "_sunpos", "_lightrange" and "_lightfov".
static void placeDefaultLights(ScenePlayer* p)
{
    Light* lights[2] = {p->spotLight1, p->spotLight2};
    float positions[2][3];
    scenePlayerDefaultLightPositions(p->lightDistVar.value, p->sunPosVar.value, positions[0], positions[1]);
    static const float heading[2] = {45.0f, -45.0f};
    for (int i = 0; i < 2; i++) {
        Light* l = lights[i];
        if (!l) continue;
        // The pose is rewritten every frame, so a change made to these lights elsewhere does not
        // last; the variables are the place to adjust them. Both aim at the origin, and only the
        // first casts shadows and is volumetric.
        memcpy(l->position, positions[i], sizeof(positions[i]));
        l->rotation[0] = 40.0f;
        l->rotation[1] = heading[i];
        l->rotation[2] = 0.0f;
        l->targetMode = ENT_TARGET_POINT;
        l->targetPoint[0] = l->targetPoint[1] = l->targetPoint[2] = 0.0f;
        entSetNearFar(l, 0.1f, p->lightRangeVar.value);
        l->castsShadows = i == 0;
        l->volumetric = i == 0;
        l->fov = p->lightFovVar.value;
        l->aspect = 1.0f;
    }
}

Camera* scenePlayerPrepare(ScenePlayer* p, float time)
{
    if (!p || !p->scene) return nullptr;
    Scene* s = p->scene;

    // Camera choice, controller attachment, animation.
    if (!p->fixedCamera) {
        int i = scenePlayerCameraIndex(p->cameraIndexVar.value, s->cameras.count);
        // Without cameras the scene keeps the activeCamera its creator gave it (none: nothing is drawn).
        if (i >= 0) s->activeCamera = (Camera*)s->cameras.items[i];
    }
    // The controller follows the chosen camera until ctrlMove sets manual; from then on it keeps
    // its own position while the scene camera may still change.
    if (p->controllerActive && p->controller && !p->controller->manual) p->controller->attached = s->activeCamera;
    scnAnimate(s, p->timeVar.value);
    Camera* c = s->activeCamera;
    if (!c) {
        // Remembers the last player reported, so that a player without a camera does not log on
        // every frame.
        static const ScenePlayer* reported = nullptr;
        if (reported != p) LOG_W("scenePlayerRender", 110, "Scene has no camera to draw from; frame skipped");
        reported = p;
        return nullptr;
    }

    // Default lights, light colours, lens.
    if (!p->lightList) placeDefaultLights(p);
    for (int i = 0; p->lightDiffuse && p->lightSpecular && i < s->lights.count; i++) {
        Light* light = (Light*)s->lights.items[i];
        if (scenePlayerIsFaceLight(light)) continue;
        memcpy(light->diffuse, p->lightDiffuse[i].components, sizeof(light->diffuse));
        memcpy(light->specular, p->lightSpecular[i].components, sizeof(light->specular));
    }
    // The lens variables are written after scnAnimate, so they win over values the animation may
    // have set, and before ctrlUpdate, which copies fov, near, far, lambda and the projection from
    // the attached camera to the controller's own.
    c->far = p->farVar.value;
    c->near = p->nearVar.value;
    c->fov = p->fovVar.value;
    c->lambda = p->shadowSplitVar.value;

    // Transforms, controller, frame camera.
    scnUpdate(s);
    ctrlUpdate(p->controller);
    // The controller's camera is preferred even while it merely follows the scene camera;
    // fixedCamera bypasses it.
    Camera* r = (!p->fixedCamera && p->controller && p->controller->camera) ? p->controller->camera : c;

    // Shadow cascades.
    for (int i = 0; i < s->lights.count; i++) {
        Light* light = (Light*)s->lights.items[i];
        if (!light->castsShadows) continue;
        if (light->lightType == LIGHT_DIRECTIONAL) {
            // The count is clamped to the size of the per-light arrays. Cascades are fitted to r,
            // so this has to wait until the controller has placed it; other light types use their
            // plain projection in slot 0.
            int count = light->shadowMapCount > ENT_MAX_SHADOW_MAPS ? ENT_MAX_SHADOW_MAPS : light->shadowMapCount;
            for (int j = 0; j < count; j++)
                entSetupShadowCascade(light, r, j, count, light->cascadeProjection[j], &light->splits[j]);
        } else {
            memcpy(light->cascadeProjection[0], light->projection, sizeof(light->projection));
        }
    }

    // Uploads, effect updates (hidden ones too), default materials.
    for (int i = 0; i < s->entities.count; i++) {
        Entity* e = (Entity*)s->entities.items[i];
        if (e->geometry && e->geometry->dirty) geomUpdateVBO(e->geometry, 0, e->geometry->vertexCount);
        if (e->type == ENT_EFFECT) {
            EffectEntity* effect = static_cast<EffectEntity*>(e);
            if (effect->update) effect->update(r, time);
        }
    }
    for (int i = 0; i < s->entities.count; i++) {
        Geometry* g = ((Entity*)s->entities.items[i])->geometry;
        for (uint32_t k = 0; g && k < g->surfaceCount; k++) {
            Surface* surface = g->surfaces[k];
            if (surface && !surface->material) {
                // Both materials are replaced together, even if a shadowMaterial was set. A
                // surface that has a material but no shadowMaterial is left as it is, and the
                // shadow pass then skips it.
                surface->material = p->defaultMaterial;
                surface->shadowMaterial = p->defaultShadowMaterial;
            }
        }
    }
    return r;
}

void scenePlayerShadowPasses(ScenePlayer* p, float time)
{
    Scene* s = p->scene;
    passProbeBegin(PASS_SHADOW);
    fbPush();
    glCullFace(GL_BACK);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glClearColor(1, 1, 1, 1);
    for (int i = 0; i < s->lights.count; i++) {
        Light* light = (Light*)s->lights.items[i];
        if (!light->castsShadows || light->shadowMapCount < 1) continue;
        int count = light->shadowMapCount > ENT_MAX_SHADOW_MAPS ? ENT_MAX_SHADOW_MAPS : light->shadowMapCount;
        for (int j = 0; j < count; j++) {
            fbSetCurrent(light->shadowMap[j]);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            // The light itself serves as the camera, and j selects the cascade projection made by
            // scenePlayerPrepare. The pass leaves this light as the scene's activeCamera.
            scenePlayerRenderPass(p, time, light, j, SCENE_PASS_SHADOW, scenePlayerShadowMaterial(), 1);
        }
    }
    glClearColor(0, 0, 0, 0);
    // Front faces from here on: the G-buffer pass and whatever follows the frame.
    glCullFace(GL_FRONT);
    fbPop();
    passProbeEnd(PASS_SHADOW);
}

void scenePlayerGbufferPass(ScenePlayer* p, Camera* r, float time, uint32_t mask)
{
    // Undoes the change of activeCamera made by the shadow passes, which would otherwise leave the
    // last light there.
    p->scene->activeCamera = r;
    passProbeBegin(PASS_GBUFFER);
    fbPush();
    fbSetCurrent(p->gbuffer);
    scenePlayerRenderPass(p, time, r, 0, mask, scenePlayerDefaultMaterial(), 0);
    fbPop();
    passProbeEnd(PASS_GBUFFER);
}

void scenePlayerLightPasses(ScenePlayer* p, Camera* r)
{
    Scene* s = p->scene;
    passProbeBegin(PASS_LIGHTS);
    if (deferredRenderBegin(r, p->lightBuffer)) {
        for (int i = 0; i < s->lights.count; i++) deferredRenderLight(r, (Light*)s->lights.items[i], p->gbuffer);
        // The pop belongs inside the branch: it takes back the target that deferredRenderBegin
        // set, and there is nothing to take back when that returns false.
        fbPop();
        glDisable(GL_BLEND);
        // After the pop the viewport must fit the restored target: its own size, or the render
        // size when no framebuffer is current.
        int w = g_renderWidth, h = g_renderHeight;
        if (fbCurrent) {
            w = fbCurrent->width;
            h = fbCurrent->height;
        }
        glViewport(0, 0, w, h);
    }
    passProbeEnd(PASS_LIGHTS);
    s->activeCamera = r;
}

void scenePlayerRender(ScenePlayer* p, float time, uint32_t mask)
{
    Camera* r = scenePlayerPrepare(p, time);
    if (!r) return;
    scenePlayerShadowPasses(p, time);
    scenePlayerGbufferPass(p, r, time, mask);
    scenePlayerLightPasses(p, r);
}
