// ribbons_shot.cpp - renders the effects rig (ribbons grown from a credit mesh, a particle cloud, the mirror
// sphere with its live cube map) over the test scene at 1920 x 1080 and saves it as an RGB PNG.
// Run under xvfb-run -a -s "-screen 0 1920x1080x24"; needs the asset tree (DEMO_ASSETS_DIR).
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "render/deferred_composite.h"
#include "tools/player/player.h"
#include "tools/shot/ribbons_rig.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: ribbons_shot OUT.png   ribbons, particles and a mirror sphere at 1920x1080\n");
        return 2;
    }
    if (!sceneRigOpen(PLAYER_WIDTH, PLAYER_HEIGHT, "ribbons_shot")) {
        fprintf(stderr, "ribbons_shot: no GL context or targets\n");
        return 1;
    }
    RibbonsRig rig;
    if (!ribbonsRigBuild(&rig)) {
        fprintf(stderr, "ribbons_shot: the rig could not be built\n");
        return 1;
    }
    Framebuffer* target = fbCreate("ribbons_shot");
    Texture* colour = txtCreateTarget(PLAYER_WIDTH, PLAYER_HEIGHT, IMG_RGBA16F);
    fbAttachTexture(target, FB_COLOR0, 0, colour);
    ShaderProgram* composite = deferredState.programs[DEFERRED_COMPOSITE];
    fbPush();
    fbSetCurrent(target);
    // A few frames: the ribbons grow, the particles drift, both halves of the cube map get filled.
    for (int frame = 0; frame < 4; frame++) {
        float t = 0.5f * (float)frame;
        rig.ribbons->playTime = 1.0f + t;
        renderDynamicCubemap(rig.player, rig.cubemap, rig.sphereCentre, t);
        deferredClearTargets();
        scenePlayerRender(rig.player, t, 7);
        shaderSetUniformVec4(composite, "vGlobalAmbientColor", rig.player->ambientVar.components);
        shaderSetUniformVec4(composite, "vGlobalFillColor", rig.player->fillVar.components);
        deferredRenderComposite(rig.scene.scene->activeCamera, target, 0);
    }
    fbPop();
    glFinish();

    std::vector<float> bottomUp((size_t)PLAYER_WIDTH * PLAYER_HEIGHT * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureImage(colour->glName, 0, GL_RGBA, GL_FLOAT, (GLsizei)(bottomUp.size() * 4), bottomUp.data());
    std::vector<uint8_t> rgba(bottomUp.size());
    for (int y = 0; y < PLAYER_HEIGHT; y++)
        for (int x = 0; x < PLAYER_WIDTH * 4; x++) {
            float v = x % 4 == 3 ? 1e9f : bottomUp[(size_t)(PLAYER_HEIGHT - 1 - y) * PLAYER_WIDTH * 4 + x];
            v = v / (1.0f + v);  // the shot's own tone curve for the HDR target
            rgba[(size_t)y * PLAYER_WIDTH * 4 + x] = (uint8_t)(fminf(fmaxf(v * 1.6f, 0.0f), 1.0f) * 255.0f + 0.5f);
        }
    if (!playerWritePng(argv[1], rgba.data(), PLAYER_WIDTH, PLAYER_HEIGHT)) {
        fprintf(stderr, "ribbons_shot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
