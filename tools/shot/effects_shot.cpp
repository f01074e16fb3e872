// effects_shot.cpp - the distort sphere (satellites, tubes; its cage is always hidden) and the cables standing
// over the test scene's floor, lit by the scene player's lights and composed at 1920 x 1080, saved as an RGB PNG
// to look at what the two effects draw.
// Run under xvfb-run -a -s "-screen 0 1920x1080x24"; needs the asset tree (DEMO_ASSETS_DIR).
#include <stdio.h>

#include "core/noise.h"
#include "demo/effects/cables.h"
#include "demo/effects/distort.h"
#include "scene/scene.h"
#include "tools/player/player.h"
#include "tools/shot/scene_rig.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: effects_shot OUT.png   the distort sphere and the cables at 1920x1080\n");
        return 2;
    }
    if (!sceneRigOpen(PLAYER_WIDTH, PLAYER_HEIGHT, "effects_shot")) {
        fprintf(stderr, "effects_shot: no GL context or targets\n");
        return 1;
    }
    noiseInstallStores();
    TestScene scene;
    ScenePlayer* player = sceneRigPlayer(&scene);
    if (!player) {
        fprintf(stderr, "effects_shot: the test scene could not be written or read\n");
        return 1;
    }
    scene.box->hidden = 1;
    CvarPushPrefix("distort_");
    DistortState* distort = distortCreate(DISTORT_LIGHTS | DISTORT_SATELLITES | DISTORT_TUBES);
    CvarPopPrefix();
    CvarPushPrefix("cables1_");
    CablesState* cables = cablesCreate();
    CvarPopPrefix();
    if (!distort || !cables) return 1;
    distort->subdivlevel.value = 4;
    distort->tesslevel.value = 2;
    distort->entrot.value = 20;
    for (int k = 0; k < 3; k++) distort->colordiffuse.components[k] = 2.0f;
    EffectEntity* sphere = distortCreateEntity(distort);
    entSetPosition(sphere, 2.0f, 3.2f, 1.5f);
    EffectEntity* wires = cablesCreateEntity(cables);
    entSetPosition(wires, -3.5f, 2.0f, -3.0f);
    wires->scale[0] = wires->scale[1] = wires->scale[2] = 1.8f;
    scnAddEntity(scene.scene, sphere);
    scnAddEntity(scene.scene, wires);

    deferredClearTargets();
    scenePlayerRender(player, 4.0f, 7);

    if (!sceneRigSavePng(player, scene.scene->activeCamera, argv[1])) {
        fprintf(stderr, "effects_shot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
