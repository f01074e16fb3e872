// camera.h - projections of cameras and lights, the per-pass modelview matrices of a scene seen from one
// camera, and the cascaded shadow crops of a directional light fitted to slices of the viewing frustum.
#pragma once

#include "scene/scene.h"

// Perspective from fov (vertical degrees) or, for fov <= 0, orthographic; cameras and lights only.
void entSetupProjection(Entity* entity);
// Modelview and view-space origin of every entity, light and camera of the scene (and of camera) for camera.
void scnSetupCamera(Scene* scene, Camera* camera);
// Far distance of split k of n of camera's depth range: a lambda-weighted mix of logarithmic and even splits.
float entCascadeSplit(const Camera* camera, int k, int n);
// The crop projection of cascade i of n of light for camera's frustum, and the cascade's far distance.
void entSetupShadowCascade(const Light* light, const Camera* camera, int i, int n, float* outProjection,
                           float* outSplit);
