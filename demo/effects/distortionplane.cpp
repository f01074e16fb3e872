// distortionplane.cpp - the plane, its scene copies and its additive draw.
#include "demo/effects/distortionplane.h"

#include <GL/glew.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "core/noise.h"
#include "demo/effects/distort.h"
#include "engine/geometry.h"
#include "engine/geometry_build.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "engine/render_size.h"
#include "engine/sampler.h"
#include "render/deferred.h"
#include "scene/camera.h"
#include "scene/entity.h"
#include "scene/load_lobj.h"
#include "scene/material.h"
#include "scene/scene.h"

// Draws a plane mesh additively, with a shader that reads a depth and a colour texture held in the
// effect's own framebuffer. distortionPlaneCreate loads the mesh and creates that framebuffer at
// the render size. The update poses the plane and assigns its materials, which distortDrawScene
// needs before it draws anything. The render sends a small record through that shared draw to two
// callbacks, one setting the uniforms per material and one the blending and textures per surface,
// and afterwards puts the GL state back.
const char* const kDistortionPlaneMesh = "lwobj/plane_complex_2.lobj";

namespace {
const float kGrey3[4] = {0.3f, 0.3f, 0.3f, 1.0f};

// Carries the camera and time of one render call to the callbacks, which receive a single pointer.
// It lives on the stack of distortionPlaneRender, so a callback must not keep it.
struct PlaneDraw {
    const DistortionPlaneState* state;
    const Camera* camera;
    float time;
};

void planeMaterialUniforms(ShaderProgram* program, const void* user)
{
    const PlaneDraw* d = (const PlaneDraw*)user;
    const DistortionPlaneState* s = d->state;
    shaderSetUniformFloat(program, "vNoiseFactor", s->noisefactor.value);
    shaderSetUniformFloat(program, "vNoiseScale", s->noisescale.value);
    shaderSetUniformFloat(program, "vTweenFactor", s->satellitetween.value);
    shaderSetUniformFloat(program, "vTweenScale", s->satellitetweenscale.value);
    // The shift is the render's time argument, where the distort effect reads a clock.
    shaderSetUniformFloat(program, "vNoiseShift", d->time);
    shaderSetUniformFloat(program, "vDistortionBaseDistance", s->distance.value);
    shaderSetUniformFloat(program, "vDistortionRange", s->rad.value);
    shaderSetUniformVec4(program, "vDistortionColor", s->color.components);
    shaderSetUniformFloat(program, "vTweenBase", s->tweenbase.value);
    float nearFar[4];
    distortionPlaneNearFar(d->camera, nearFar);
    shaderSetUniformVec4(program, "vNearFarPlane", nearFar);
}

void planeBeforeDraw(ShaderProgram* program, const Surface* surface, const void* user)
{
    const PlaneDraw* d = (const PlaneDraw*)user;
    // Both branches set the state, since the previous draw may have left culling either way. A
    // flagged surface shows both of its sides.
    if (surface->effectFlag)
        glDisable(GL_CULL_FACE);
    else
        glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Source and target are added unweighted: 0.3 over 0.5 gives 0.8. A black result leaves the
    // target as it was.
    glBlendFunc(GL_ONE, GL_ONE);
    GLuint sampler = samplerGet(SAMPLER_LINEAR_CLAMP);
    glActiveTexture(GL_TEXTURE0);
    // A bound sampler object overrides the filter and wrap settings of the texture on that unit,
    // so both units get one, and the render has to unbind them afterwards.
    glBindSampler(0, sampler);
    shaderSetUniformInt(program, "s_texture_depthbuffer", 0);
    glBindTexture(GL_TEXTURE_2D, txtGLName(fbSlotTexture(d->state->cloneFramebuffer, FB_DEPTH)));
    // glBindTexture acts on the active unit, so the switch must come before the colour texture is
    // bound, or it would replace the depth texture on unit 0.
    glActiveTexture(GL_TEXTURE1);
    shaderSetUniformInt(program, "s_texture_colorbuffer", 1);
    glBindSampler(1, sampler);
    glBindTexture(GL_TEXTURE_2D, txtGLName(fbSlotTexture(d->state->cloneFramebuffer, FB_COLOR0)));
}
}  // namespace

const CvarField kDistortionPlaneVars[] = {
    {offsetof(DistortionPlaneState, spread), "spread", 1.0f, 0.0f, 10.0f, nullptr},
    {offsetof(DistortionPlaneState, distance), "distance", 0.5f, 0.0f, 10.0f, nullptr},
    {offsetof(DistortionPlaneState, rad), "rad", 0.5f, 0.0f, 10.0f, nullptr},
    {offsetof(DistortionPlaneState, noisescale), "noisescale", 0.0f, 0.0f, 10.0f, nullptr},
    {offsetof(DistortionPlaneState, noisefactor), "noisefactor", 1.0f, -5.0f, 5.0f, nullptr},
    {offsetof(DistortionPlaneState, noisespeed), "noisespeed", 1.0f, -5.0f, 5.0f, nullptr},
    {offsetof(DistortionPlaneState, tweenbase), "tweenbase", 0.5f, -1.0f, 1.0f, nullptr},
    {offsetof(DistortionPlaneState, satellitetween), "satellitetween", 0.0f, 0.0f, 30.0f, nullptr},
    {offsetof(DistortionPlaneState, satellitetweenscale), "satellitetweenscale", 1.0f, 0.0f, 5.0f, nullptr},
    {offsetof(DistortionPlaneState, entrot), "entrot", 0.0f, -180.0f, 180.0f, nullptr},
    {offsetof(DistortionPlaneState, color), "color", 0.0f, 0.0f, 0.0f, kGrey3},
    {offsetof(DistortionPlaneState, subdivlevel), "subdivlevel", 0.0f, 0.0f, 10.0f, nullptr},
    {offsetof(DistortionPlaneState, objectscale), "objectscale", 1.0f, 0.0f, 100.0f, nullptr},
    {offsetof(DistortionPlaneState, tesslevel), "tesslevel", 1.0f, 1.0f, 64.0f, nullptr},
    {offsetof(DistortionPlaneState, shadowsplit), "shadowsplit", 0.75f, 0.1f, 0.995f, nullptr},
};
const int kDistortionPlaneVarCount = (int)(sizeof(kDistortionPlaneVars) / sizeof(kDistortionPlaneVars[0]));

void distortionPlaneNearFar(const Camera* camera, float out[4])
{
    out[0] = camera->near;
    out[1] = camera->far;
    // These four terms are what turning a depth buffer value back into a distance takes. Near 1
    // and far 101 give 1, 101, 202 and 100. The product is formed in double and rounded once.
    out[2] = (float)(2.0 * (double)camera->near * (double)camera->far);
    out[3] = camera->far - camera->near;
}

DistortionPlaneState* distortionPlaneCreate(void)
{
    DistortionPlaneState* s = (DistortionPlaneState*)calloc(1, sizeof(DistortionPlaneState));
    if (!s) return nullptr;
    noiseInit();
    s->planeMaterial = effectMaterial("zq2018_screendeform", ~0x20u, 0x1F);
    s->planeShadowMaterial = effectMaterial("zq2018_screendeform_shadowmap", ~0u, 0);
    s->plane = entLoadFile(kDistortionPlaneMesh);
    // A missing plane file leaves the scene empty: every later step skips the plane.
    Entity* members[1] = {s->plane};
    s->scene = effectCreateScene(members, s->plane ? 1 : 0);
    if (s->scene) {
        s->camera = s->scene->activeCamera;
        if (s->plane) {
            float zmin = s->plane->bboxMin[2], zmax = s->plane->bboxMax[2];
            // A plane with z from -1 to 1 puts the camera at -1.8; a flat one at constant z puts
            // it in the plane itself.
            entSetPosition(s->camera, 0.0f, 0.0f, zmin - 0.4f * (zmax - zmin));
        }
    }
    deferredCreateTargets();
    s->controller = effectCreateController("distortionplane", s->scene);
    if (s->plane && s->plane->geometry) {
        Geometry* g = s->plane->geometry;
        g->dirty = 1;
        entUpdateBounds(s->plane);
        geomUpdateVBO(g, 0, g->vertexCount);
        const float colour[4] = {0.4f, 0.4f, 0.4f, 0.4f};
        memcpy(g->surfaces[0]->colorDiffuse, colour, sizeof(colour));
        // Adds the two integer attributes after the first upload, which is why the vertices are
        // sent a second time once the values are filled in.
        geomSetArrays(g, g->arrays | GEOM_ATTR_U32 | (GEOM_ATTR_U32 << 1));
        const uint32_t one = 1;
        for (uint32_t i = 0; i < g->vertexCount; i++) {
            // Every vertex gets 1 in both attributes, copied as raw bits so that no float
            // conversion takes place.
            memcpy(geomAttribute(g, 0, i), &one, 4);
            memcpy(geomAttribute(g, 1, i), &one, 4);
        }
        geomUpdateVBO(g, 0, g->vertexCount);
        // Read by planeBeforeDraw, which turns culling off for this surface.
        g->surfaces[0]->effectFlag = 1;
    }
    effectRegisterVars(s, kDistortionPlaneVars, kDistortionPlaneVarCount);
    if (s->plane) geomPrintLayout(s->plane->geometry);
    s->cloneFramebuffer = fbCreate("depthbuffer_clone");
    // The size is read once, here; a later change of the render size does not reach these textures
    // through this code.
    Texture* depth = txtCreate(g_renderWidth, g_renderHeight, 3);
    Texture* colour = txtCreate(g_renderWidth, g_renderHeight, 8);
    if (depth) fbAttachTexture(s->cloneFramebuffer, FB_DEPTH, 0, depth);
    if (colour) fbAttachTexture(s->cloneFramebuffer, FB_COLOR0, 0, colour);
    // Called after the attachments so that the setup finds them in place.
    fbSetup(s->cloneFramebuffer);
    return s;
}

void distortionPlaneUpdate(DistortionPlaneState* s, Entity* entity)
{
    if (s->plane) {
        for (int k = 0; k < 3; k++) s->plane->scale[k] = s->objectscale.value;
        s->plane->rotation[0] = s->entrot.value;
        s->plane->rotation[1] = s->plane->rotation[2] = 0.0f;
    }
    // Comes after the scale and rotation are written, so that the merge uses the new pose.
    effectMergeTransforms(s->scene, entity);
    if (!s->scene) return;
    for (int i = 0; i < s->scene->entities.count; i++) {
        Entity* member = (Entity*)s->scene->entities.items[i];
        if (!member->geometry) continue;
        // distortDrawScene looks up both materials on surface 0, whichever level it then draws.
        member->geometry->surfaces[0]->material = s->planeMaterial;
        member->geometry->surfaces[0]->shadowMaterial = s->planeShadowMaterial;
    }
}

void distortionPlaneRender(DistortionPlaneState* s, Camera* camera, bool shadowPass, float time)
{
    // A local record is enough because the draw calls its callbacks before it returns.
    PlaneDraw user = {s, camera, time};
    DistortDraw draw;
    draw.levelled = s->plane;
    draw.level = s->subdivlevel.value;
    draw.tessLevel = s->tesslevel.value;
    draw.materialUniforms = planeMaterialUniforms;
    draw.beforeDraw = planeBeforeDraw;
    draw.state = &user;
    // Without a camera the draw is left out, as planeMaterialUniforms reads the near and far
    // planes from it, but the state below is still reset.
    if (camera) distortDrawScene(s->scene, camera, shadowPass, draw);
    // Undoes what planeBeforeDraw set. Blending left on would add later draws to the target, and a
    // sampler left bound would override the settings of the next textures on units 0 and 1.
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glBindSampler(0, 0);
    glBindSampler(1, 0);
}

EffectEntity* distortionPlaneCreateEntity(DistortionPlaneState* state)
{
    EffectEntity* entity = effectNewEntity();
    entity->update = [state, entity](Camera*, float) { distortionPlaneUpdate(state, entity); };
    // Time is passed on here, unlike in the update, because the noise shift is set while drawing.
    entity->render = [state, entity](Camera* camera, bool shadowPass, float time) {
        (void)entity;
        distortionPlaneRender(state, camera, shadowPass, time);
    };
    return entity;
}
