// compute_pass.cpp - the generic compute pass over the deferred targets: camera and planes at fixed
// locations, the G-buffer on units 0 and 1, extra textures from unit 2, the deferred images on units 1..4.
#include "render/compute_pass.h"

#include <GL/glew.h>
#include <stdarg.h>

#include "core/log.h"
#include "core/math.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "engine/sampler.h"
#include "render/deferred.h"
#include "scene/entity.h"

// Runs one compute program over the deferred targets. deferredRenderTexturesCompute packs its
// variable arguments into a null-terminated array for deferredRenderTexturesComputeList, which
// sets uniforms, binds inputs and images, dispatches and then clears the texture units it used.
// The camera helper writes to fixed locations of whichever program is current, so shaderUse has to
// come before it.
enum { COMPUTE_MAX_EXTRAS = 16 };

// Height rounds up so that a partial last row is still dispatched: 1080 gives (1080 + 15) >> 4 =
// 68, where 67 rows of 16 would stop at 1072.
void deferredComputeGroups(int width, int height, uint32_t* groupsX, uint32_t* groupsY)
{
    *groupsX = (uint32_t)width >> 4;
    *groupsY = ((uint32_t)height + 15u) >> 4;
}

void deferredSetCameraLocations(Camera* camera, int width, int height)
{
    float m[16];
    float v4[4];
    // The upload passes GL_FALSE, so GL does no transposing and it is done here. GL copies the
    // values during the call, which lets m and v4 be reused.
    mat4Transpose(camera->projection, m);
    glUniformMatrix4fv(10, 1, GL_FALSE, m);
    mat4Transpose(camera->world, m);
    glUniformMatrix4fv(7, 1, GL_FALSE, m);
    deferredNearFarPlane(camera->near, camera->far, v4);
    glUniform4fv(11, 1, v4);
    glUniform3fv(8, 1, camera->position);
    deferredProjectionParams(camera->fov, width, height, v4);
    glUniform4fv(9, 1, v4);
}

void deferredSetResolution(ShaderProgram* program, int width, int height)
{
    float resolution[2] = {(float)width, (float)height};
    // A zero dimension gives an inverse of 0 instead of a division by zero.
    float inverse[2] = {width ? (float)(1.0 / width) : 0.0f, height ? (float)(1.0 / height) : 0.0f};
    shaderSetUniformVec2(program, "vResolution", resolution);
    shaderSetUniformVec2(program, "vResolutionInv", inverse);
}

void deferredRenderTexturesComputeList(ShaderProgram* program, Scene* scene, Camera* camera, Framebuffer* gbuffer,
                                       Framebuffer* destination, Texture* const* extras)
{
    (void)scene;
    deferredInit();
    // A program whose build failed is as unusable as none: dispatching it only raises GL errors.
    if (!shaderUsable(program) || !program->cs) {
        LOG_E("deferredRenderTexturesCompute", 970, "Invalid shader program. No compute shader bound");
        return;
    }
    if (!camera) return;
    deferredCreateTargets();
    int width, height;
    // The destination's colour texture sets the size used for the projection parameters, the
    // resolution uniforms and the group counts.
    deferredPassSize(fbSlotTexture(destination, FB_COLOR0), &width, &height);

    shaderUse(program);
    shaderSetUniformMat4(program, "mCameraModelview", camera->modelview);
    deferredSetCameraLocations(camera, width, height);

    // Starts at 2 for the G-buffer's units 0 and 1; three extras make it 5, so the cleanup covers
    // units 0 to 4.
    int units = 2;
    txtBindUnitAt(0, 0, fbSlotTexture(gbuffer, FB_DEPTH), samplerGet(SAMPLER_LINEAR_REPEAT));
    txtBindUnitAt(1, 1, fbSlotTexture(gbuffer, FB_COLOR0), samplerGet(SAMPLER_LINEAR_REPEAT));
    // The extra textures keep whatever sampler their unit has.
    for (int j = 0; extras && j < COMPUTE_MAX_EXTRAS && extras[j]; j++) {
        glActiveTexture(GL_TEXTURE2 + j);
        glUniform1i(2 + j, 2 + j);
        glBindTexture(GL_TEXTURE_2D, txtGLName(extras[j]));
        units++;
    }

    const DeferredTargets& t = deferredTargets;
    // Image units are numbered separately from texture units, so 1 to 4 here do not displace the
    // textures bound above.
    glBindImageTexture(1, txtGLName(t.colorTexture), 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA16F);
    glBindImageTexture(2, txtGLName(t.normalMaterialTexture), 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA8);
    glBindImageTexture(3, txtGLName(t.lightTexture), 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA16F);
    glBindImageTexture(4, txtGLName(fbSlotTexture(destination, FB_COLOR0)), 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA16F);
    deferredSetResolution(program, width, height);

    uint32_t gx, gy;
    deferredComputeGroups(width, height, &gx, &gy);
    // Makes earlier shader writes visible to this dispatch; the barrier after it does the same for
    // whatever reads these images next.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    glDispatchCompute(gx, gy, 1);
    glMemoryBarrier(GL_ALL_BARRIER_BITS);

    // A bound sampler object overrides a texture's own parameters, so one left behind would affect
    // the next texture on that unit.
    for (int u = 0; u < units; u++) {
        glActiveTexture(GL_TEXTURE0 + u);
        glBindSampler(u, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
}

// The argument list must end with a null Texture pointer, even after exactly 16 textures, because
// the loop fetches the next argument before it tests the count. Textures past the sixteenth are
// ignored.
void deferredRenderTexturesCompute(ShaderProgram* program, Scene* scene, Camera* camera, Framebuffer* gbuffer,
                                   Framebuffer* destination, ...)
{
    Texture* extras[COMPUTE_MAX_EXTRAS + 1];
    int n = 0;
    va_list args;
    va_start(args, destination);
    for (Texture* t = va_arg(args, Texture*); t && n < COMPUTE_MAX_EXTRAS; t = va_arg(args, Texture*)) extras[n++] = t;
    va_end(args);
    extras[n] = nullptr;
    deferredRenderTexturesComputeList(program, scene, camera, gbuffer, destination, extras);
}
