// ribbons_shot.cpp - renders the ribbons rig (ribbons grown from a credit mesh, a particle cloud, the mirror
// sphere with its live cube map) over the test scene at 1920 x 1080 and saves it as an RGB PNG.
// Run under xvfb-run -a -s "-screen 0 1920x1080x24"; needs the asset tree (DEMO_ASSETS_DIR).
#include <stdio.h>

#include "engine/mox_framebuffer.h"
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
    // The cube faces are copied out of the current framebuffer's corner, as in the layer stack.
    Framebuffer* frame = fbCreate("ribbons_shot frame");
    fbAttachTexture(frame, FB_COLOR0, 0, txtCreateTarget(PLAYER_WIDTH, PLAYER_HEIGHT, IMG_RGBA16F));
    fbPush();
    fbSetCurrent(frame);
    // The faces are composed with the colours the renderer leaves on the composite program.
    ShaderProgram* composite = deferredState.programs[DEFERRED_COMPOSITE];
    shaderSetUniformVec4(composite, "vGlobalAmbientColor", rig.player->ambientVar.components);
    shaderSetUniformVec4(composite, "vGlobalFillColor", rig.player->fillVar.components);
    // A few frames: the ribbons grow, the particles drift, both halves of the cube map get filled.
    for (int i = 0; i < 4; i++) {
        float t = 0.5f * (float)i;
        rig.ribbons->playTime = 1.0f + t;
        renderDynamicCubemap(rig.player, rig.cubemap, rig.sphereCentre, t);
        deferredClearTargets();
        scenePlayerRender(rig.player, t, 7);
    }
    fbPop();
    if (!sceneRigSavePng(rig.player, rig.scene.scene->activeCamera, argv[1])) {
        fprintf(stderr, "ribbons_shot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
