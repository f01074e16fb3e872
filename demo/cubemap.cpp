// cubemap.cpp - the dynamic cube map (faces drawn through the scene player at the face size) and the
// screen-space particle emitter on the generic compute pass.
#include "demo/cubemap.h"

#include <GL/glew.h>
#include <string.h>

#include "core/math.h"
#include "core/timer.h"
#include "demo/effects/globalparticles.h"
#include "engine/geometry.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "engine/pass_probe.h"
#include "render/compute_pass.h"
#include "render/deferred.h"
#include "render/deferred_composite.h"
#include "render/scene_pass.h"
#include "render/scene_player.h"
#include "scene/entity.h"
#include "scene/scene.h"

// Draws a player's scene into the faces of a cube map, and runs a compute pass that emits
// particles from a drawn frame. renderDynamicCubemap borrows the player: it saves the camera
// choice and lens, substitutes its own, renders and copies the faces that are due, then puts the
// saved values back. The frame counter alternates the faces, so two calls refresh the whole cube.
// Both passes work on the current framebuffer, and the emitter needs the player's frame drawn
// first.
const float kCubemapFaceRotations[6][3] = {
    {0, -90, 0}, {0, 90, 0}, {90, 0, 180}, {-90, 0, 180}, {180, 0, 180}, {0, 0, 0},
};
int32_t cubemapFrameCounter;

namespace {
const float kCubeFov = 90.0f, kCubeNear = 0.1f, kCubeFar = 10000.0f;
Framebuffer* s_cubeFramebuffer;  // "dynamic cubemap"
}  // namespace

// Compares parities: counter 0 selects faces 0, 2 and 4, counter 1 selects 1, 3 and 5.
int cubemapFaceRendered(int32_t counter, int face) { return (counter % 2) == (face % 2) ? 1 : 0; }

Camera* cubemapCamera(void)
{
    static Camera* camera = nullptr;
    if (!camera) camera = entCreateCamera(kCubeFov);
    return camera;
}

void cubemapPoseCamera(Camera* c, const float position[3], int face)
{
    memcpy(c->position, position, sizeof(c->position));
    memcpy(c->rotation, kCubemapFaceRotations[face], sizeof(c->rotation));
    c->aspect = 1.0f;
    c->near = kCubeNear;
    c->far = kCubeFar;
    c->fov = kCubeFov;
    // Needs the pose and lens set above, and must run before world is copied.
    entSetupTransformation(c);
    memcpy(c->view, c->world, sizeof(c->view));
    // Inverts the copy in place; a rigid inverse holds only for rotation and translation, so the
    // camera must carry no scale.
    mat4InverseRigid(c->view);
}

void renderDynamicCubemap(ScenePlayer* p, Texture* cube, const float position[3], float time)
{
    if (!p || !p->scene || !cube || !cube->images[0]) return;
    Camera* c = cubemapCamera();
    if (!s_cubeFramebuffer) s_cubeFramebuffer = fbCreate("dynamic cubemap");
    // The first image's size serves all six faces, so the deferred passes draw at face size until
    // the override is switched off below.
    deferredSizeOverride.enabled = 1;
    deferredSizeOverride.width = cube->images[0]->width;
    deferredSizeOverride.height = cube->images[0]->height;
    Camera* savedCamera = p->scene->activeCamera;
    uint8_t savedController = p->controllerActive, savedFixed = p->fixedCamera;
    // The player writes its lens into the camera it draws from; for the faces that lens is the cube camera's.
    float savedFov = p->fovVar.value, savedNear = p->nearVar.value, savedFar = p->farVar.value;
    p->fovVar.value = kCubeFov;
    p->nearVar.value = kCubeNear;
    p->farVar.value = kCubeFar;
    for (int i = 0; i < 6; i++) {
        cubemapPoseCamera(c, position, i);
        // Set again for each face, so no face depends on what the previous render left in these
        // fields.
        p->scene->activeCamera = c;
        p->controllerActive = 0;
        p->fixedCamera = 1;
        if (!cubemapFaceRendered(cubemapFrameCounter, i)) continue;
        // The faces share the deferred targets, so they are cleared before each one. The composite
        // then puts the lit image into fbCurrent, and the copy must take it before the next face
        // overwrites it.
        deferredClearTargets();
        scenePlayerRender(p, time, SCENE_PASS_CUBEMAP);
        deferredRenderComposite(c, fbCurrent, 0);
        fbAttachTexture(s_cubeFramebuffer, FB_COLOR0, i, cube);
        fbCopyFramebufferAttachment(fbCurrent, FB_COLOR0, s_cubeFramebuffer, FB_COLOR0);
    }
    // Advances once per call and after the loop, so all six faces are tested against the same
    // value.
    cubemapFrameCounter++;
    p->fovVar.value = savedFov;
    p->nearVar.value = savedNear;
    p->farVar.value = savedFar;
    p->controllerActive = savedController;
    p->scene->activeCamera = savedCamera;
    p->fixedCamera = savedFixed;
    deferredSizeOverride.enabled = 0;
}

CubemapEmitterLayout cubemapEmitterLayout(const Geometry* g, int particleCount)
{
    CubemapEmitterLayout l = {0, 0, 0, particleCount};
    if (!g) return l;
    // From the layout, not the array pointers: the store's CPU copy is released after set-up.
    GeomLayout layout;
    geomLayout(g->arrays, &layout);
    // Byte offsets become float indices. A colour at byte 24, for example, starts at float 6,
    // which puts the scale in its fourth component at float 9.
    l.stride = (int)(layout.stride / 4);
    l.positionOffset = (int)(layout.coords / 4);
    l.scaleOffset = (int)(layout.color / 4) + 3;
    return l;
}

void emitScreenSpaceParticles(ShaderProgram* program, ScenePlayer* p, GlobalParticlesState* particles, float threshold,
                              float probability)
{
    // Read ahead of the early return, so an unstarted clock A starts here even when there is
    // nothing to emit.
    double seconds = (double)timerClockA(1.0f);
    Geometry* store = globalParticlesStore(particles);
    // Returning before the probe begins keeps its begin and end calls paired.
    if (!store || !p || !p->scene) return;
    passProbeBegin(PASS_COMPUTE);
    // The store's vertex buffer is bound directly as shader storage, so the pass can write
    // particles on the GPU without a CPU copy. It must stay bound until the pass has been issued.
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 5, store->vbo);
    CubemapEmitterLayout l = cubemapEmitterLayout(store, particles->particleCount);
    shaderSetUniformInt(program, "out_vtx_data_stride", l.stride);
    shaderSetUniformInt(program, "out_vtx_data_offset", l.positionOffset);
    shaderSetUniformInt(program, "out_scale_data_offset", l.scaleOffset);
    shaderSetUniformInt(program, "particle_buffer_size", l.particles);
    shaderSetUniformFloat(program, "emission_probability", probability);
    shaderSetUniformFloat(program, "emission_brightness_threshold", threshold);
    shaderSetUniformFloat(program, "time", (float)(seconds * 10.0));
    deferredRenderTexturesCompute(program, nullptr, p->scene->activeCamera, deferredTargets.deep, fbCurrent,
                                  (Texture*)nullptr);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 5, 0);
    passProbeEnd(PASS_COMPUTE);
}
