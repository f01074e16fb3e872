// scene_rig.h - what the scene picture and the scene benchmark share: a hidden GL 4.5 window, the render size,
// the asset tree, the deferred targets and material templates, and a scene player for the test scene (a floor,
// a box, a camera, the default lights at distance 20 and angle 0.2 pi).
#pragma once
#include <GL/glew.h>

#include "core/data.h"
#include "core/log.h"
#include "engine/render_size.h"
#include "platform/plat_window.h"
#include "render/deferred.h"
#include "render/scene_player.h"
#include "scene/material.h"
#include "tests/support/test_scene.h"
#include "tweak/cvar.h"

// Opens the context and builds what the scene needs at width x height; false without a display.
inline bool sceneRigOpen(int width, int height, const char* title)
{
    if (!platWindowInit()) return false;
    PlatWindowConfig config = {};
    config.width = 64;
    config.height = 64;
    config.hidden = 1;
    config.glMajor = 4;
    config.glMinor = 5;
    config.title = title;
    if (platWindowOpen(&config) != PWIN_OK) return false;
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) return false;
    while (glGetError() != GL_NO_ERROR) {
    }
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    g_renderWidth = width;
    g_renderHeight = height;
    dataSetBasePath(DEMO_ASSETS_DIR "/");
    deferredInit();
    deferredCreateTargets();
    matInitMaterials();
    return deferredTargets.deep != nullptr;
}

// The test scene's player, its lens and lights set through its variables.
inline ScenePlayer* sceneRigPlayer(TestScene* scene)
{
    *scene = makeTestScene();
    ScenePlayer* player = scenePlayerCreateForScene(scene->scene, "srig", nullptr);
    CvarSet("srig_far", "100");
    CvarSet("srig_near", "0.5");
    CvarSet("srig_lightdist", "20");
    CvarSet("srig_sunpos", "0.2");
    return player;
}
