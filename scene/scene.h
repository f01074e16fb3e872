// scene.h - the scene container: entity, camera and light lists with the active camera, animated by their
// motions and updated once per frame (local transforms, world transforms with parents, pivots, targets, views).
#pragma once
#include <stdint.h>

#include "core/ptrarray.h"
#include "scene/entity.h"

struct Scene {
    PtrArray entities;     // Entity*, not owned
    PtrArray cameras;      // Camera*
    PtrArray lights;       // Light*
    Camera* activeCamera;  // the camera the scene is seen through; set by the creator
};

// Shared by every scene: incremented by each scnUpdate; an entity carrying it has its world finished.
extern uint32_t scnUpdateStamp;

// An empty scene; null when the record cannot be allocated.
Scene* scnCreate();
// Appends an entity.
void scnAddEntity(Scene* scene, Entity* entity);
// Appends a light and, after it, each of its face children.
void scnAddLight(Scene* scene, Light* light);
// Evaluates the motions of every entity, light and camera at time; nothing for a null scene.
void scnAnimate(Scene* scene, float time);
// Evaluates the entity's motion at time and copies position, rotation and (not for cameras and lights) scale.
void entApplyMotion(Entity* entity, float time);
// The per-frame transform update: local matrices, worlds, then the view matrices of cameras and lights.
void scnUpdate(Scene* scene);
// The local scale and world matrices from scale, position and rotation; for cameras and lights the projection.
void entSetupTransformation(Entity* entity);
// Finishes one entity's world with its parent (first), pivot and target, once per update.
void scnUpdateWorldTransform(Scene* scene, Entity* entity);
