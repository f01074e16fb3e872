// entity.cpp - entity records, their factories and small operations. Meshes come from engine/geometry;
// shadow maps are float depth textures attached to framebuffers (engine/mox_texture, engine/mox_framebuffer).
#include "scene/entity.h"

#include <stdlib.h>
#include <string.h>

#include "engine/geometry.h"
#include "engine/geometry_build.h"
#include "engine/image.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_texture.h"

// Rotations (x pitch, y heading, z bank) of the six child spot lights of a shadowed point light.
static const float entPointFaceRotation[6][3] = {
    {0.0f, -90.0f, 0.0f},   {0.0f, 90.0f, 0.0f},    {90.0f, 0.0f, 180.0f},
    {-90.0f, 0.0f, 180.0f}, {180.0f, 0.0f, 180.0f}, {0.0f, 0.0f, 0.0f},
};

// Duplicates a string with malloc and passes null through, so entClone can hand it a source
// without a name. A failed allocation also gives null, which the name field treats as no name.
static char* entStrdup(const char* text)
{
    if (!text) return nullptr;
    size_t length = strlen(text) + 1;
    char* copy = (char*)malloc(length);
    if (copy) memcpy(copy, text, length);
    return copy;
}

Entity::Entity() { entInit(this); }

// Names, meshes, motions, shadow maps and children are shared or live until exit: only the record goes.
Entity::~Entity() {}

// With passMask 0 the object matches no pass, so one constructed directly is not drawn until its
// mask is set; entCreateObject, entCreateEmptyObject and entClone raise it to 7.
Object::Object() : passMask(0) {}

EffectEntity::EffectEntity()
{
    type = ENT_EFFECT;
    passMask = 7;
}

Camera::Camera() : fov(0.0f), near(0.0f), far(0.0f), aspect(0.0f), lambda(0.0f), view() {}

Light::Light()
    : cascadeProjection(), shadowMap(), lightType(0), projector(nullptr), lit(0), castsShadows(0), volumetric(0),
      spot(0), orthoWidth(0.0f), orthoHeight(0.0f), shadowMapCount(0), splits(), faces()
{
    // This resets only the Entity fields, so the Light members initialised above survive. It also
    // clears type, which is why the type is assigned after it.
    entInit(this);
    type = ENT_LIGHT;
    fov = 90.0f;
    near = 0.1f;
    far = 10000.0f;
    aspect = 0.0f;
    lambda = 0.75f;
    for (int i = 0; i < 4; i++) {
        diffuse[i] = 1.0f;
        specular[i] = 1.0f;
    }
}

// Touches only the fields declared in Entity; mask, lens and light settings are left to the
// derived constructors. Pointers, name included, are overwritten without being released, so the
// record must not own anything yet. Both world and scaleMatrix become all zero, not identity.
void entInit(Entity* e)
{
    e->type = 0;
    e->hidden = 0;
    memset(e->modelview, 0, sizeof(e->modelview));
    memset(e->projection, 0, sizeof(e->projection));
    e->geometry = nullptr;
    e->sourceGeometry = nullptr;
    e->motion = nullptr;
    e->parent = nullptr;
    e->targetMode = ENT_TARGET_NONE;
    // target and targetPoint share storage: clearing the three floats wipes the whole union, and
    // the pointer is then set to null explicitly.
    memset(e->targetPoint, 0, sizeof(e->targetPoint));
    e->target = nullptr;
    for (int i = 0; i < 3; i++) {
        e->rotation[i] = 0.0f;
        e->position[i] = 0.0f;
        e->viewPosition[i] = 0.0f;
        e->pivot[i] = 0.0f;
        e->scale[i] = 1.0f;
        e->bboxMin[i] = 0.0f;
        e->bboxMax[i] = 0.0f;
    }
    memset(e->world, 0, sizeof(e->world));
    memset(e->scaleMatrix, 0, sizeof(e->scaleMatrix));
    e->updateStamp = 0;
    e->name = nullptr;
    e->itemNumber[0] = -1;
    e->itemNumber[1] = -1;
}

// One 2048 x 2048 float depth texture per map, attached as the depth of a framebuffer "shadow".
static void entCreateShadowMaps(Light* light)
{
    // The second bound keeps the loop inside the shadowMap array whatever count the light carries.
    // At four bytes per texel one map takes 2048 x 2048 x 4 bytes = 16 MiB, so a directional
    // light's four need 64 MiB.
    for (int i = 0; i < light->shadowMapCount && i < ENT_MAX_SHADOW_MAPS; i++) {
        Texture* depth = txtCreate(ENT_SHADOW_MAP_SIZE, ENT_SHADOW_MAP_SIZE, IMG_DEPTH32F);
        Framebuffer* fb = fbCreate("shadow");
        if (fb) fbAttachTexture(fb, FB_DEPTH, 0, depth);
        light->shadowMap[i] = fb;
    }
}

Object* entCreateObject(uint32_t n, uint32_t surfaceCount, uint32_t mask)
{
    Geometry* geometry = geomCreateExpandable(n, 1024, surfaceCount, mask);
    if (!geometry) return nullptr;
    Object* object = new Object();
    object->passMask = 7;
    object->geometry = geometry;
    return object;
}

Object* entCreateEmptyObject()
{
    Object* object = new Object();
    object->passMask = 7;
    return object;
}

Camera* entCreateCamera(float fov)
{
    Camera* camera = new Camera();
    camera->type = ENT_CAMERA;
    camera->fov = fov;
    camera->near = 0.1f;
    camera->far = 1000.0f;
    camera->aspect = 0.0f;
    camera->lambda = 0.75f;
    camera->name = entStrdup("Camera");
    return camera;
}

Light* entCreateLightSpot(float fov, bool castsShadows)
{
    Light* light = new Light();
    light->fov = fov;
    light->aspect = 1.0f;
    light->near = 0.1f;
    light->far = 1000.0f;
    light->lit = 1;
    light->castsShadows = castsShadows ? 1 : 0;
    light->spot = 1;
    light->lightType = LIGHT_SPOT;
    light->name = entStrdup("LightSpot");
    // entCreateShadowMaps reads this count, so it has to be set before that call. Without shadows
    // it is still 1 while the shadowMap slots stay null.
    light->shadowMapCount = 1;
    if (castsShadows) entCreateShadowMaps(light);
    return light;
}

Light* entCreateLightPoint(float range, bool castsShadows)
{
    Light* light = new Light();
    light->far = range;
    light->fov = 90.0f;
    light->aspect = 1.0f;
    light->near = 0.1f;
    light->lightType = LIGHT_POINT;
    light->name = entStrdup("LightPoint");
    light->spot = 0;
    light->shadowMapCount = 1;
    if (!castsShadows) {
        light->lit = 1;
        light->castsShadows = 0;
        return light;
    }
    // The point light only carries its six shadowed faces; they do the lighting and the shadows.
    light->lit = 0;
    light->castsShadows = 0;
    for (int i = 0; i < 6; i++) {
        // Six square 90 degree frustums, one along each axis direction, together cover the whole
        // surroundings of the light. Each face brings its own shadow map, 96 MiB for the six.
        Light* face = entCreateLightSpot(90.0f, true);
        face->lit = 0;
        // World is inherited from the parent, so a face follows the light and its own rotation
        // only picks the side it looks to.
        face->parent = light;
        for (int k = 0; k < 3; k++) face->rotation[k] = entPointFaceRotation[i][k];
        light->faces[i] = face;
    }
    return light;
}

Light* entCreateLightDirectional(float width, float height, bool castsShadows)
{
    Light* light = new Light();
    // A fov of 0 marks the light as orthographic, so orthoWidth and orthoHeight describe its
    // volume instead of an angle.
    light->fov = 0.0f;
    light->orthoWidth = width;
    light->orthoHeight = height;
    light->aspect = 1.0f;
    light->near = 0.1f;
    light->far = 1000.0f;
    light->lit = 1;
    light->castsShadows = castsShadows ? 1 : 0;
    light->spot = 0;
    light->lightType = LIGHT_DIRECTIONAL;
    light->name = entStrdup("Lightdirectional");
    light->shadowMapCount = 4;
    if (castsShadows) entCreateShadowMaps(light);
    return light;
}

void entSetPosition(Entity* entity, float x, float y, float z)
{
    if (!entity) return;
    entity->position[0] = x;
    entity->position[1] = y;
    entity->position[2] = z;
}

void entSetNearFar(Light* light, float near, float far)
{
    if (!light) return;
    light->near = near;
    light->far = far;
    for (int i = 0; i < 6; i++) {
        // Faces carry their own near and far, so changing the parent alone would not reach them.
        // The slots are null unless the light is a point light made with shadows.
        if (light->faces[i]) {
            light->faces[i]->near = near;
            light->faces[i]->far = far;
        }
    }
}

void entFlipWinding(Object* object)
{
    Geometry* geometry = object->geometry;
    geomFlipWinding(geometry);
    // The mesh in memory has changed, so it is sent again over the whole vertex range; otherwise
    // the GPU copy would keep the old order.
    geomUpdateVBO(geometry, 0, geometry->vertexCount);
}

void entUpdateBounds(Object* object)
{
    float bounds[6] = {0, 0, 0, 0, 0, 0};
    geomGetBounds(object->geometry, bounds);
    memcpy(object->bboxMin, bounds, sizeof(object->bboxMin));
    memcpy(object->bboxMax, bounds + 3, sizeof(object->bboxMax));
}

// The copy is a plain Object with passMask 7, whatever the type or mask of the source. Its bounds
// are measured on the cloned mesh rather than copied, and stay zero when the source has no
// geometry.
Object* entClone(const Object* source)
{
    Object* object = new Object();
    object->passMask = 7;
    object->geometry = source->geometry ? geomClone(source->geometry) : nullptr;
    if (object->geometry) {
        float bounds[6] = {0, 0, 0, 0, 0, 0};
        geomGetBounds(object->geometry, bounds);
        for (int k = 0; k < 3; k++) {
            object->bboxMin[k] = bounds[k];
            object->bboxMax[k] = bounds[3 + k];
        }
    }
    object->name = entStrdup(source->name);
    return object;
}
