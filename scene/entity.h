// entity.h - the scene items: Entity with its type code, Object, EffectEntity, Camera and Light, their
// factories and small operations. Records carry data only; behaviour dispatches on the type code.
#pragma once
#include <stdint.h>

#include <functional>

struct Geometry;
struct Framebuffer;
struct Texture;
class Motion;
class Camera;

// Type codes (2 is unused); operations for cameras and lights alike test for ENT_CAMERA or ENT_LIGHT.
enum EntityType { ENT_OBJECT = 0, ENT_CAMERA = 1, ENT_LIGHT = 3, ENT_EFFECT = 4 };
// How an entity aims: not at all, at the entity target, or at the point targetPoint.
enum EntityTargetMode { ENT_TARGET_NONE = 0, ENT_TARGET_ENTITY = 1, ENT_TARGET_POINT = 2 };
enum LightType { LIGHT_DIRECTIONAL = 0, LIGHT_SPOT = 1, LIGHT_POINT = 2 };

// Side and format of every shadow map (a 32-bit float depth texture).
#define ENT_SHADOW_MAP_SIZE 2048
#define ENT_MAX_SHADOW_MAPS 4

class Entity {
public:
    Entity();
    virtual ~Entity();

    int type;                  // EntityType
    int hidden;                // nonzero: skipped by the scene passes
    float modelview[16];       // view x world x scale for the camera set up last (cameras and lights: view x world)
    float projection[16];      // cameras and lights only
    Geometry* geometry;        // the mesh of an Object; null otherwise
    Geometry* sourceGeometry;  // undeformed source mesh of GPU-deforming effects
    Motion* motion;            // null = none
    Entity* parent;            // world and scale are inherited from it
    int targetMode;            // EntityTargetMode
    union {
        Entity* target;
        float targetPoint[3];
    };
    float rotation[3];  // degrees: x pitch, y heading, z bank
    float position[3];
    float viewPosition[3];  // origin in view space, written with modelview
    float pivot[3];         // rotation centre in object space
    float scale[3];
    float world[16];        // rotation and translation, no scale
    float scaleMatrix[16];  // diagonal scale, inherited scales multiplied in
    float bboxMin[3], bboxMax[3];
    uint32_t updateStamp;  // scene update stamp at which world was finished
    char* name;            // owned, null = none
    int itemNumber[2];     // -1 at creation; nothing reads them
};

class Object : public Entity {
public:
    Object();
    int passMask;  // drawn in a pass when passMask & the pass's bits; 7 = every pass, bit 0 the shadow pass
};

class EffectEntity : public Object {
public:
    EffectEntity();
    // Declared in this order so that render is destroyed first, then update.
    std::function<void(Camera* camera, float time)> update;
    std::function<void(Camera* camera, bool shadowPass, float time)> render;
};

class Camera : public Entity {
public:
    Camera();
    float fov;  // vertical, degrees; 0 or less is orthographic
    float near;
    float far;
    float aspect;  // width / height; the creator must set it
    float lambda;  // weight of the logarithmic term of the cascade splits
    float view[16];
};

class Light : public Camera {
public:
    Light();
    float cascadeProjection[ENT_MAX_SHADOW_MAPS][16];
    Framebuffer* shadowMap[ENT_MAX_SHADOW_MAPS];  // null without shadows
    int lightType;                                // LightType
    Texture* projector;                           // image a spot light projects, null = none
    uint8_t lit;
    uint8_t castsShadows;  // has shadow maps and is rendered into them
    uint8_t volumetric;
    uint8_t spot;
    float orthoWidth, orthoHeight;      // a directional light's orthographic box
    int shadowMapCount;                 // 1 for spot and point lights, 4 for directional lights
    float splits[ENT_MAX_SHADOW_MAPS];  // far distance of each cascade
    float diffuse[4];
    float specular[4];
    Light* faces[6];  // child spot lights of a shadowed point light
};

// Resets every Entity field to zero or null, except scale (1, 1, 1) and the item numbers (-1).
void entInit(Entity* entity);
// An object with a geometry of n vertices and surfaceCount surfaces laid out by mask; null when it cannot be made.
Object* entCreateObject(uint32_t n, uint32_t surfaceCount, uint32_t mask);
// An object without geometry.
Object* entCreateEmptyObject();
// A camera named "Camera" with the given vertical fov; its aspect is 0 until the caller sets it.
Camera* entCreateCamera(float fov);
// A lit spot light, with one shadow map when castsShadows.
Light* entCreateLightSpot(float fov, bool castsShadows);
// A point light reaching range; with shadows it is a carrier of six shadowed child spot lights in faces.
Light* entCreateLightPoint(float range, bool castsShadows);
// An orthographic directional light of a width x height box, with four cascade shadow maps when castsShadows.
Light* entCreateLightDirectional(float width, float height, bool castsShadows);
// Sets the position; nothing for a null entity.
void entSetPosition(Entity* entity, float x, float y, float z);
// Sets near and far of the light and of each of its face children.
void entSetNearFar(Light* light, float near, float far);
// Exchanges the first and third index of every triangle and re-sends the geometry; the object needs one.
void entFlipWinding(Object* object);
// Sets the object's bounding box from its geometry's coordinates (all zero without vertices).
void entUpdateBounds(Object* object);
// A new object with a copy of the source's mesh, its bounds and name; transform and links start fresh.
Object* entClone(const Object* object);
