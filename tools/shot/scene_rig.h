// scene_rig.h - what the scene picture and the scene benchmark share: a hidden GL 4.5 window, the render size,
// the asset tree, the deferred targets and material templates, and a scene player for the test scene (a floor,
// a box, a camera, the default lights at distance 20 and angle 0.2 pi), its files written by the content writers.
#pragma once
#include <GL/glew.h>

#include "core/data.h"
#include "core/log.h"
#include "engine/render_size.h"
#include "render/deferred.h"
#include "render/scene_player.h"
#include "scene/material.h"
#include "tests/support/test_scene.h"
#include "tools/player/hidden_context.h"
#include "tweak/cvar.h"

// Opens the context and builds what the scene needs at width x height; false without a display.
inline bool sceneRigOpen(int width, int height, const char* title)
{
    if (!toolOpenHiddenContext(title)) return false;
    g_renderWidth = width;
    g_renderHeight = height;
    dataSetBasePath(DEMO_ASSETS_DIR "/");
    deferredInit();
    deferredCreateTargets();
    matInitMaterials();
    return deferredTargets.deep != nullptr;
}

// The test scene written under the build folder ("scene_rig/") and its player; null when it cannot be made.
inline ScenePlayer* sceneRigPlayer(TestScene* scene)
{
    const std::string dir = DEMO_BUILD_DIR "/scene_rig";
    if (!testSceneWrite(dir, DEMO_SOURCE_DIR)) return nullptr;
    return testScenePlayer(dir, "srig", scene);
}
