// scene.cpp - scene lists, per-frame animation and the transform update; the update stamp makes the
// parent-first recursion visit each entity once per update. Depends on core/math, core/ptrarray, scene/motion.
#include "scene/scene.h"

#include <stdlib.h>
#include <string.h>

#include "core/log.h"
#include "core/math.h"
#include "scene/camera.h"
#include "scene/motion.h"

// Keeps a scene's entities, cameras and lights in three lists and turns their motions into
// matrices. In a frame scnAnimate goes first: it writes position, rotation and scale, from which
// scnUpdate rebuilds local matrices, then worlds, then the views of cameras and lights. Scale
// travels in scaleMatrix, apart from world, which holds rotation and translation (elements 3, 7
// and 11). The shared stamp starts at 1, so an entity stamped 0 counts as not yet updated.
uint32_t scnUpdateStamp = 1;

static void scnIdentity(float* m)
{
    memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

static int scnIsCameraType(const Entity* e) { return e->type == ENT_CAMERA || e->type == ENT_LIGHT; }

Scene* scnCreate()
{
    Scene* scene = (Scene*)calloc(1, sizeof(Scene));
    if (!scene) return nullptr;
    ptrArrayInit(&scene->entities, 16);
    ptrArrayInit(&scene->cameras, 1);
    ptrArrayInit(&scene->lights, 8);
    return scene;
}

void scnAddEntity(Scene* scene, Entity* entity)
{
    if (scene && entity) ptrArrayPush(&scene->entities, entity);
}

// Recurses, so a face's own faces are appended too. Lights already in the list are not detected:
// the faces must form a tree, as a light reachable from itself would recurse without end.
void scnAddLight(Scene* scene, Light* light)
{
    if (!scene || !light) return;
    ptrArrayPush(&scene->lights, light);
    for (int i = 0; i < 6; i++)
        if (light->faces[i]) scnAddLight(scene, light->faces[i]);
}

void entApplyMotion(Entity* entity, float time)
{
    if (!entity || !entity->motion) return;
    // The motion is evaluated first, since the copy below reads its value array: 0 to 2 position,
    // 3 to 5 rotation, 6 to 8 scale.
    entity->motion->update(time);
    // MotionV7 is the only kind of motion; any other carries no values to copy.
    const MotionV7* motion = dynamic_cast<const MotionV7*>(entity->motion);
    if (!motion) return;
    for (int k = 0; k < 3; k++) {
        entity->position[k] = motion->value[k];
        entity->rotation[k] = motion->value[3 + k];
        entity->scale[k] = scnIsCameraType(entity) ? 1.0f : motion->value[6 + k];
    }
}

void scnAnimate(Scene* scene, float time)
{
    if (!scene) return;
    for (int i = 0; i < scene->entities.count; i++) entApplyMotion((Entity*)scene->entities.items[i], time);
    for (int i = 0; i < scene->lights.count; i++) entApplyMotion((Entity*)scene->lights.items[i], time);
    for (int i = 0; i < scene->cameras.count; i++) entApplyMotion((Entity*)scene->cameras.items[i], time);
}

// Overwrites what the last update's parent, pivot and target steps left in both matrices; those
// steps work in place and would otherwise accumulate from frame to frame. The entity must not be
// null.
void entSetupTransformation(Entity* e)
{
    memset(e->scaleMatrix, 0, sizeof(e->scaleMatrix));
    e->scaleMatrix[0] = e->scale[0];
    e->scaleMatrix[5] = e->scale[1];
    e->scaleMatrix[10] = e->scale[2];
    e->scaleMatrix[15] = 1.0f;
    e->world[3] = e->position[0];
    e->world[7] = e->position[1];
    e->world[11] = e->position[2];
    e->world[15] = 1.0f;
    mat4RotationEuler(e->world, e->rotation[0], e->rotation[1], e->rotation[2]);
    if (scnIsCameraType(e)) entSetupProjection(e);
}

void scnUpdateWorldTransform(Scene* scene, Entity* e)
{
    (void)scene;
    if (!e || e->updateStamp == scnUpdateStamp) return;
    // Stamped on entry rather than on exit: a parent or target chain that loops back here then ends at
    // this entity (which keeps the world computed so far) instead of recursing without end.
    e->updateStamp = scnUpdateStamp;

    Entity* p = e->parent;
    if (p) {
        // The parent goes first because its two matrices must already include its own ancestors.
        // With an unrotated parent at x = 10 and scale 2, a child at x = 3 gets 3 * 2 = 6 and ends
        // at x = 16.
        if (p->updateStamp != scnUpdateStamp) scnUpdateWorldTransform(scene, p);
        // The local offset is expressed in the parent's scaled space.
        e->world[3] *= p->scaleMatrix[0];
        e->world[7] *= p->scaleMatrix[5];
        e->world[11] *= p->scaleMatrix[10];
        e->world[15] *= p->scaleMatrix[15];
        float world[16], scaleMatrix[16];
        mat4Mul(p->world, e->world, world);
        mat4Mul(p->scaleMatrix, e->scaleMatrix, scaleMatrix);
        memcpy(e->world, world, sizeof(world));
        memcpy(e->scaleMatrix, scaleMatrix, sizeof(scaleMatrix));
    }

    // The shift by -pivot is the right-hand factor, so it acts before the rotation: the entity
    // turns about its pivot, and that point lands on its position. With position x = 5, pivot x =
    // 1, no rotation and no parent, world[3] becomes 4.
    if (e->pivot[0] != 0.0f || e->pivot[1] != 0.0f || e->pivot[2] != 0.0f) {
        float t[16], world[16];
        scnIdentity(t);
        t[3] = -e->pivot[0];
        t[7] = -e->pivot[1];
        t[11] = -e->pivot[2];
        if (p) {
            t[3] *= p->scaleMatrix[0];
            t[7] *= p->scaleMatrix[5];
            t[11] *= p->scaleMatrix[10];
        }
        mat4Mul(e->world, t, world);
        memcpy(e->world, world, sizeof(world));
    }

    // The eye is read after parent and pivot are applied, so aiming replaces the rotation but
    // keeps the place.
    if (e->targetMode == ENT_TARGET_ENTITY || e->targetMode == ENT_TARGET_POINT) {
        float eye[3] = {e->world[3], e->world[7], e->world[11]};
        float point[3];
        int aim = 1;
        if (e->targetMode == ENT_TARGET_ENTITY) {
            Entity* target = e->target;
            if (target) {
                if (target->updateStamp != scnUpdateStamp) scnUpdateWorldTransform(scene, target);
                point[0] = target->world[3];
                point[1] = target->world[7];
                point[2] = target->world[11];
            } else {
                aim = 0;  // no entity to aim at: the world stays as it is
            }
        } else {
            memcpy(point, e->targetPoint, sizeof(point));
        }
        if (aim) {
            scnIdentity(e->world);
            // Look-at yields a world-to-eye matrix, so it is inverted to get the entity's own
            // world; rotation[2] still supplies the roll.
            mat4LookAt(e->world, eye, point, e->rotation[2]);
            mat4InverseRigid(e->world);
            e->world[3] = eye[0];
            e->world[7] = eye[1];
            e->world[11] = eye[2];
            e->world[15] = 1.0f;
        }
    }
}

void scnUpdate(Scene* scene)
{
    if (!scene) return;
    scnUpdateStamp++;
    // Local matrices of all three lists are rebuilt before the first world is computed: the
    // recursion may reach a parent or target in another list, and a later rebuild would wipe its
    // finished world.
    for (int i = 0; i < scene->entities.count; i++) entSetupTransformation((Entity*)scene->entities.items[i]);
    for (int i = 0; i < scene->lights.count; i++) entSetupTransformation((Entity*)scene->lights.items[i]);
    for (int i = 0; i < scene->cameras.count; i++) entSetupTransformation((Entity*)scene->cameras.items[i]);
    for (int i = 0; i < scene->entities.count; i++) scnUpdateWorldTransform(scene, (Entity*)scene->entities.items[i]);
    for (int i = 0; i < scene->cameras.count; i++) scnUpdateWorldTransform(scene, (Entity*)scene->cameras.items[i]);
    for (int i = 0; i < scene->lights.count; i++) scnUpdateWorldTransform(scene, (Entity*)scene->lights.items[i]);
    for (int i = 0; i < scene->cameras.count; i++) {
        Camera* camera = (Camera*)scene->cameras.items[i];
        memcpy(camera->view, camera->world, sizeof(camera->view));
        mat4InverseRigid(camera->view);
    }
    for (int i = 0; i < scene->lights.count; i++) {
        Light* light = (Light*)scene->lights.items[i];
        memcpy(light->view, light->world, sizeof(light->view));
        mat4InverseRigid(light->view);
    }
}
