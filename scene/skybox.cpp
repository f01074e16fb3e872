// skybox.cpp - the inside-out cube with its space cube map (see skybox.h).
#include "scene/skybox.h"

#include "core/log.h"
#include "engine/geometry.h"
#include "engine/image.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "scene/entity.h"
#include "scene/load_lobj.h"

ShaderProgram* skyboxProgram = nullptr;

// Every face must exist for the upload: a missing one becomes black at the size of the first face present
// (1 x 1 when none is).
static void skyboxFillMissingFaces(Texture* cube, const char* folder)
{
    int side = 1;
    for (Image* face : cube->images)
        if (face) {
            side = face->width;
            break;
        }
    for (int i = 0; i < 6; i++) {
        if (cube->images[i]) continue;
        LOG_E("entCreateSkybox", 41, "Skybox face %s/%s.png missing, drawn black", folder, txtCubeFaceNames[i]);
        cube->images[i] = imgCreate((uint32_t)side, (uint32_t)side, IMG_RGBA8);
    }
}

Object* entCreateSkybox()
{
    const char* folder = "textures/skybox_space";
    Texture* cube = txtLoadCubeMap(folder);
    if (cube) {
        skyboxFillMissingFaces(cube, folder);
        txtGenerateMipmaps(cube);
        txtSetupForGL(cube);
        txtFreeImageData(cube);
    }
    Object* object = entLoadFile("lwobj/cube.lobj");
    if (!object) {
        txtFree(cube);
        return nullptr;
    }
    entFlipWinding(object);
    if (!skyboxProgram)
        skyboxProgram = shaderLoadProgram("zq_demo/shaders/skybox.vsh", "zq_demo/shaders/skybox_cube.fsh", nullptr,
                                          nullptr, nullptr, nullptr);
    object->geometry->surfaces[0]->texture[0] = cube;
    return object;
}
