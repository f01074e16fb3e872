// landscape_shot.cpp - pictures of the landscape effects at 1920 x 1080: the terrain with its satellites
// under the sky cover, and the tunnel of rings, each through its scene player, lit, and composed.
// Usage: landscape_shot OUTDIR [TIME] (writes OUTDIR/landscape_terrain.png and OUTDIR/landscape_tunnel.png).
// Run under xvfb-run -a -s "-screen 0 1920x1080x24"; needs the asset tree (DEMO_ASSETS_DIR).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/image.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "render/deferred_composite.h"
#include "tools/player/player.h"
#include "tools/shot/landscape_rig.h"

namespace {

// The lit G-buffer composed with the player's ambient and fill into target (compose), or the G-buffer colour
// as the landscape renderer copies it, saved as an RGB PNG.
bool saveFrame(bool compose, ScenePlayer* player, Camera* camera, Framebuffer* target, Texture* colour,
               const std::string& path)
{
    if (compose) {
        ShaderProgram* composite = deferredState.programs[DEFERRED_COMPOSITE];
        shaderSetUniformVec4(composite, "vGlobalAmbientColor", player->ambientVar.components);
        shaderSetUniformVec4(composite, "vGlobalFillColor", player->fillVar.components);
        deferredRenderComposite(camera, target, 0);
    } else {
        fbCopyFramebufferAttachment(deferredTargets.deep, FB_COLOR0, target, FB_COLOR0);
    }
    std::vector<uint8_t> bottomUp((size_t)g_renderWidth * g_renderHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureImage(colour->glName, 0, GL_RGBA, GL_UNSIGNED_BYTE, (GLsizei)bottomUp.size(), bottomUp.data());
    std::vector<uint8_t> rgba(bottomUp.size());
    size_t row = (size_t)g_renderWidth * 4;
    for (int y = 0; y < g_renderHeight; y++)
        memcpy(&rgba[(size_t)y * row], &bottomUp[(size_t)(g_renderHeight - 1 - y) * row], row);
    return playerWritePng(path.c_str(), rgba.data(), g_renderWidth, g_renderHeight);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: landscape_shot OUTDIR [TIME]   the terrain under the sky and the tunnel, 1920x1080\n");
        return 2;
    }
    float time = argc == 3 ? (float)atof(argv[2]) : 40.0f;
    LandscapeRig rig = {};
    if (!landscapeRigOpen(&rig, 1920, 1080, "landscape_shot")) {
        fprintf(stderr, "landscape_shot: no GL context, targets or effects\n");
        return 1;
    }
    Framebuffer* target = fbCreate("landscape_shot");
    Texture* colour = txtCreate(g_renderWidth, g_renderHeight, IMG_RGBA8);
    fbAttachTexture(target, FB_COLOR0, 0, colour);
    std::string dir = argv[1];

    deferredClearTargets();
    scenePlayerRender(rig.terrainPlayer, time, 7);
    landscapeRigSky(&rig, rig.terrainCamera, time);
    // The landscape segment shows the G-buffer colour with the sky drawn into it, unlit.
    if (!saveFrame(false, rig.terrainPlayer, rig.terrainCamera, target, colour, dir + "/landscape_terrain.png")) {
        fprintf(stderr, "landscape_shot: cannot write %s/landscape_terrain.png\n", dir.c_str());
        return 1;
    }
    deferredClearTargets();
    scenePlayerRender(rig.tunnelPlayer, time, 7);
    if (!saveFrame(true, rig.tunnelPlayer, rig.tunnelCamera, target, colour, dir + "/landscape_tunnel.png")) {
        fprintf(stderr, "landscape_shot: cannot write %s/landscape_tunnel.png\n", dir.c_str());
        return 1;
    }
    printf("landscape_shot: wrote %s/landscape_terrain.png and %s/landscape_tunnel.png\n", dir.c_str(), dir.c_str());
    return 0;
}
