// scene_rig.h - what the scene picture and the scene benchmark share: a hidden GL 4.5 window, the render size,
// the asset tree, the deferred targets and material templates, and a scene player for the test scene (a floor,
// a box, a camera, the default lights at distance 20 and angle 0.2 pi), its files written by the content writers.
#pragma once
#include <GL/glew.h>

#include <string.h>

#include <vector>

#include "core/data.h"
#include "core/log.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "engine/render_size.h"
#include "render/deferred.h"
#include "render/deferred_composite.h"
#include "render/scene_player.h"
#include "scene/material.h"
#include "tests/support/test_scene.h"
#include "tools/player/hidden_context.h"
#include "tools/player/player.h"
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

// The lit G-buffer composed with the player's ambient and fill colours into a target of our own and written to
// path as a top-down RGBA PNG; false when it cannot be written.
inline bool sceneRigSavePng(ScenePlayer* player, Camera* camera, const char* path)
{
    Framebuffer* target = fbCreate("scene_rig_shot");
    Texture* colour = txtCreate(g_renderWidth, g_renderHeight, IMG_RGBA8);
    fbAttachTexture(target, FB_COLOR0, 0, colour);
    ShaderProgram* composite = deferredState.programs[DEFERRED_COMPOSITE];
    shaderSetUniformVec4(composite, "vGlobalAmbientColor", player->ambientVar.components);
    shaderSetUniformVec4(composite, "vGlobalFillColor", player->fillVar.components);
    deferredRenderComposite(camera, target, 0);
    const int width = g_renderWidth, height = g_renderHeight;
    std::vector<uint8_t> bottomUp((size_t)width * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureImage(colour->glName, 0, GL_RGBA, GL_UNSIGNED_BYTE, (GLsizei)bottomUp.size(), bottomUp.data());
    std::vector<uint8_t> rgba(bottomUp.size());
    size_t row = (size_t)width * 4;
    for (int y = 0; y < height; y++) memcpy(&rgba[(size_t)y * row], &bottomUp[(size_t)(height - 1 - y) * row], row);
    return playerWritePng(path, rgba.data(), width, height);
}
