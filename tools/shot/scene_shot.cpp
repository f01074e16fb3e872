// scene_shot.cpp - renders the test scene (a floor and a box under the default lights) through the scene player
// and the deferred composite at 1920 x 1080 and saves it as an RGB PNG, to look at what the scene passes draw.
// Run under xvfb-run -a -s "-screen 0 1920x1080x24"; needs the asset tree (DEMO_ASSETS_DIR).
#include <stdio.h>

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

    if (!sceneRigSavePng(player, scene.scene->activeCamera, argv[1])) {
        fprintf(stderr, "scene_shot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
