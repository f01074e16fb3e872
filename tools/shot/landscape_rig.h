// landscape_rig.h - what the landscape picture and the landscape benchmark share: a hidden GL 4.5 window at
// the render size, the asset tree, the material templates, and the terrain, tunnel and sky effects each in a
// scene player of its own as the demo places them (the effect's lights lighting the scene), seen from a camera
// aimed by hand.
#pragma once
#include <GL/glew.h>
#include <math.h>

#include <string>

#include "core/data.h"
#include "core/noise.h"
#include "core/ptrarray.h"
#include "demo/effects/landscape.h"
#include "demo/effects/landscape1.h"
#include "demo/effects/skycover.h"
#include "engine/mox_framebuffer.h"
#include "engine/render_size.h"
#include "render/deferred.h"
#include "render/scene_player.h"
#include "scene/material.h"
#include "scene/scene.h"
#include "tools/player/hidden_context.h"
#include "tweak/cvar.h"

struct LandscapeRig {
    Landscape1State* terrain;
    LandscapeState* tunnel;
    SkycoverState* sky;
    ScenePlayer* terrainPlayer;
    ScenePlayer* tunnelPlayer;
    Camera* terrainCamera;
    Camera* tunnelCamera;
};

// A scene of one effect entity and a camera at pos aiming at target, drawn by a player lit by lights.
inline ScenePlayer* landscapeRigPlayer(EffectEntity* entity, const char* name, PtrArray* lights, const float* pos,
                                       const float* target, Camera** camera)
{
    Scene* scene = scnCreate();
    *camera = entCreateCamera(60.0f);
    (*camera)->aspect = (float)g_renderWidth / (float)g_renderHeight;
    entSetPosition(*camera, pos[0], pos[1], pos[2]);
    (*camera)->targetMode = ENT_TARGET_POINT;
    for (int k = 0; k < 3; k++) (*camera)->targetPoint[k] = target[k];
    ptrArrayPush(&scene->cameras, *camera);
    scene->activeCamera = *camera;
    scnAddEntity(scene, entity);
    ScenePlayer* player = scenePlayerCreateForScene(scene, name, lights);
    if (!player) return nullptr;
    player->fixedCamera = 1;
    // What the scene's vars file would give it.
    CvarSet((std::string(":") + name + "_far").c_str(), "1000");
    CvarSet((std::string(":") + name + "_near").c_str(), "0.1");
    CvarSet((std::string(":") + name + "_fov").c_str(), "60");
    return player;
}

// Opens the context at width x height and builds the three effects with the look of the pictures.
inline bool landscapeRigOpen(LandscapeRig* rig, int width, int height, const char* title)
{
    if (!toolOpenHiddenContext(title)) return false;
    g_renderWidth = width;
    g_renderHeight = height;
    dataSetBasePath(DEMO_ASSETS_DIR "/");
    noiseInstallStores();
    deferredInit();
    deferredCreateTargets();
    matInitMaterials();
    if (!deferredTargets.deep) return false;

    CvarPushPrefix("landscape1_");
    rig->terrain = landscape1Create();
    CvarPopPrefix();
    CvarPushPrefix("landscape_");
    rig->tunnel = landscapeCreate();
    CvarPopPrefix();
    CvarPushPrefix("skycover1_");
    rig->sky = skycoverCreate(false);
    CvarPopPrefix();
    if (!rig->terrain || !rig->tunnel || !rig->sky) return false;
    const char* settings[][2] = {
        {":landscape1_noisescale", "0.6"},       {":landscape1_subdivlevel", "5"}, {":landscape1_tesslevel", "4"},
        {":landscape1_terrainnoisespeed", "-1"}, {":landscape1_lightdist", "12"},  {":landscape1_lightrange", "60"},
        {":landscape1_sunpos", "0.45"},          {":skycover1_sunpos", "0.45"},    {":skycover1_noisescale", "1"},
        {":skycover1_fogFactorA", "0.6"},        {":skycover1_fogFactorB", "1.5"}, {":landscape_subdivlevel", "4"},
        {":landscape_tesslevel", "3"},           {":landscape_noisescale", "0"},   {":landscape_lightdist_point", "2"},
        {":landscape_lightrange_point", "30"},   {":landscape_lightdist", "-6"},   {":landscape_lightrange", "40"},
        {":landscape_reflective", "1"},
    };
    for (auto& s : settings) CvarSet(s[0], s[1]);
    const float ring[4] = {0.55f, 0.45f, 0.35f, 1.0f}, beams[4] = {0.5f, 0.45f, 0.35f, 1.0f};
    for (int k = 0; k < 4; k++) {
        rig->tunnel->color.components[k] = ring[k];
        rig->sky->beam_color.components[k] = beams[k];
    }

    const float terrainPos[3] = {0.0f, 5.0f, -6.0f}, terrainAt[3] = {0.0f, 0.0f, 40.0f};
    rig->terrainPlayer = landscapeRigPlayer(landscape1CreateEntity(rig->terrain), "sLandscapeRig",
                                            &rig->terrain->scene->lights, terrainPos, terrainAt, &rig->terrainCamera);
    const float tunnelPos[3] = {0.2f, 0.3f, -6.5f}, tunnelAt[3] = {0.0f, 0.0f, 6.0f};
    rig->tunnelPlayer = landscapeRigPlayer(landscapeCreateEntity(rig->tunnel), "sTunnelRig",
                                           &rig->tunnel->scene->lights, tunnelPos, tunnelAt, &rig->tunnelCamera);
    return rig->terrainPlayer && rig->tunnelPlayer;
}

// The sky pass over "deferred_deep", as the sky scene player's G-buffer pass runs it.
inline void landscapeRigSky(LandscapeRig* rig, Camera* camera, float time)
{
    fbPush();
    fbSetCurrent(deferredTargets.deep);
    skycoverRender(rig->sky, camera, false, time);
    fbPop();
}
