// scene_shot.cpp - renders the test scene (a floor and a box under the default lights) through the scene player
// and the deferred composite at 1920 x 1080 and saves it as an RGB PNG, to look at what the scene passes draw.
// Run under xvfb-run -a -s "-screen 0 1920x1080x24"; needs the asset tree (DEMO_ASSETS_DIR).
#include <stdio.h>
#include <string.h>

#include <vector>

#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/image.h"
#include "engine/mox_texture.h"
#include "render/deferred_composite.h"
#include "tools/player/player.h"
#include "tools/shot/scene_rig.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: scene_shot OUT.png   the test scene through the scene player at 1920x1080\n");
        return 2;
    }
    if (!sceneRigOpen(PLAYER_WIDTH, PLAYER_HEIGHT, "scene_shot")) {
        fprintf(stderr, "scene_shot: no GL context or targets\n");
        return 1;
    }
    TestScene scene;
    ScenePlayer* player = sceneRigPlayer(&scene);
    if (!player) {
        fprintf(stderr, "scene_shot: the test scene could not be written or read\n");
        return 1;
    }
    deferredClearTargets();
    scenePlayerRender(player, 0.0f, 7);

    // The lit G-buffer composed with the player's ambient and fill colours into a target of our own.
    Framebuffer* target = fbCreate("scene_shot");
    Texture* colour = txtCreate(PLAYER_WIDTH, PLAYER_HEIGHT, IMG_RGBA8);
    fbAttachTexture(target, FB_COLOR0, 0, colour);
    ShaderProgram* composite = deferredState.programs[DEFERRED_COMPOSITE];
    shaderSetUniformVec4(composite, "vGlobalAmbientColor", player->ambientVar.components);
    shaderSetUniformVec4(composite, "vGlobalFillColor", player->fillVar.components);
    deferredRenderComposite(scene.scene->activeCamera, target, 0);

    std::vector<uint8_t> bottomUp((size_t)PLAYER_WIDTH * PLAYER_HEIGHT * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureImage(colour->glName, 0, GL_RGBA, GL_UNSIGNED_BYTE, (GLsizei)bottomUp.size(), bottomUp.data());
    std::vector<uint8_t> rgba(bottomUp.size());
    size_t row = (size_t)PLAYER_WIDTH * 4;
    for (int y = 0; y < PLAYER_HEIGHT; y++)
        memcpy(&rgba[(size_t)y * row], &bottomUp[(size_t)(PLAYER_HEIGHT - 1 - y) * row], row);
    if (!playerWritePng(argv[1], rgba.data(), PLAYER_WIDTH, PLAYER_HEIGHT)) {
        fprintf(stderr, "scene_shot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
