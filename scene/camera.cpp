// camera.cpp - camera and light projections, the scene's modelview set-up for one camera and the
// parallel-split shadow crops of directional lights. Depends on core/math and core/log.
#include "scene/camera.h"

#include <math.h>
#include <string.h>

#include "core/log.h"
#include "core/math.h"

// Derives the matrices that drawing needs: a projection for a camera or light, modelviews of a
// whole scene for one viewer, and cropped light projections for shadow cascades. The modelviews
// are stored in the objects themselves, so they hold for the last camera set up and scnSetupCamera
// must run again for each viewer. Matrices are row-major, with the translation in elements 3, 7
// and 11.
void entSetupProjection(Entity* entity)
{
    if (entity->type != ENT_CAMERA && entity->type != ENT_LIGHT) return;
    Camera* camera = (Camera*)entity;
    float* p = camera->projection;
    memset(p, 0, 16 * sizeof(float));
    p[0] = p[5] = p[10] = p[15] = 1.0f;
    if (camera->fov > 0.0f) {
        // Reported on every update while it stays 0, and used as it is.
        if (camera->aspect == 0.0f) LOG_E("entSetupTransformation", 0, "Camera aspect ratio invalid");
        mat4Perspective(p, camera->fov, camera->aspect, camera->near, camera->far);
    } else if (camera->type == ENT_LIGHT) {
        const Light* light = (const Light*)camera;
        float w = light->orthoWidth * 0.5f, h = light->orthoHeight * 0.5f;
        mat4Ortho(p, -w, w, -h, h, camera->near, camera->far);
    } else {
        // A unit box with y pointing down: bottom 0.5, top -0.5.
        mat4Ortho(p, -0.5f, 0.5f, 0.5f, -0.5f, camera->near, camera->far);
    }
}

static void camSetModelview(Entity* e, const float* view, bool withScale)
{
    // Scale is applied before the world transform, and just for entities; lights and cameras pass
    // false so that their scale does not distort the modelview.
    if (withScale) {
        float worldScale[16];
        mat4Mul(e->world, e->scaleMatrix, worldScale);
        mat4Mul(view, worldScale, e->modelview);
    } else {
        mat4Mul(view, e->world, e->modelview);
    }
    e->viewPosition[0] = e->modelview[3];
    e->viewPosition[1] = e->modelview[7];
    e->viewPosition[2] = e->modelview[11];
}

void scnSetupCamera(Scene* scene, Camera* camera)
{
    if (!scene || !camera) return;
    float view[16];
    memcpy(view, camera->view, sizeof(view));
    for (int i = 0; i < scene->entities.count; i++) camSetModelview((Entity*)scene->entities.items[i], view, true);
    for (int i = 0; i < scene->lights.count; i++) camSetModelview((Entity*)scene->lights.items[i], view, false);
    bool inScene = false;
    for (int i = 0; i < scene->cameras.count; i++) {
        Entity* c = (Entity*)scene->cameras.items[i];
        camSetModelview(c, view, false);
        if (c == camera) inScene = true;
    }
    // The viewer may be outside the camera list, as a controller's camera or a light is, and still
    // needs its own modelview.
    if (!inScene) camSetModelview(camera, view, false);
}

float entCascadeSplit(const Camera* camera, int k, int n)
{
    float nearZ = camera->near, farZ = camera->far, lambda = camera->lambda;
    float f = (float)k / (float)n;
    // With near 1, far 100, lambda 0.75, k 1 and n 2, the logarithmic split is 10 and the even one
    // 50.5, giving 20.125. Near must be above 0, as it divides; k = 0 gives near and k = n gives
    // far.
    return lambda * nearZ * powf(farZ / nearZ, f) + (1.0f - lambda) * (nearZ + (farZ - nearZ) * f);
}

void entSetupShadowCascade(const Light* light, const Camera* camera, int i, int n, float* outProjection,
                           float* outSplit)
{
    float z0 = entCascadeSplit(camera, i, n);
    float z1 = entCascadeSplit(camera, i + 1, n);
    float t = tanf(camera->fov * 0.5f * 0.017453292f);
    float a = camera->aspect;
    static const float sign[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    for (int c = 0; c < 8; c++) {
        // Corners 0 to 3 lie on the slice's far plane and 4 to 7 on its near plane; c & 3 walks
        // the same four signs for both.
        float z = c < 4 ? z1 : z0;
        float v[4] = {sign[c & 3][0] * z * t * a, sign[c & 3][1] * z * t, z, 1.0f};
        vec4TransformMat4(v, camera->world);
        vec4TransformMat4(v, light->view);
        vec4TransformMat4(v, light->projection);
        float x = v[0] / v[3], y = v[1] / v[3];
        if (c == 0 || x < minX) minX = x;
        if (c == 0 || x > maxX) maxX = x;
        if (c == 0 || y < minY) minY = y;
        if (c == 0 || y > maxY) maxY = y;
    }
    float crop[16];
    memset(crop, 0, sizeof(crop));
    // Maps the corners' bounds to -1 .. 1. With x from -0.2 to 0.6, sx is 2.5 and the offset -0.5,
    // so the ends land on -1 and 1. Depth passes through unchanged.
    float sx = 2.0f / (maxX - minX), sy = 2.0f / (maxY - minY);
    crop[0] = sx;
    crop[3] = -sx * (maxX + minX) * 0.5f;
    crop[5] = sy;
    crop[7] = -sy * (maxY + minY) * 0.5f;
    crop[10] = 1.0f;
    crop[15] = 1.0f;
    mat4Mul(crop, light->projection, outProjection);
    *outSplit = z1;
}
