// scene_player.h - draws one named scene through the deferred renderer: its tuning variables, its camera
// controller, default spot lights when no light list is given, and the frame from camera choice and animation
// through the shadow, G-buffer and light passes into the deferred targets.
#pragma once
#include <stdint.h>

#include "tweak/cvar.h"

class Camera;
class Light;
struct CameraController;
struct Framebuffer;
struct Material;
struct PtrArray;
struct Scene;

struct ScenePlayer {
    Material* defaultMaterial;        // copy of "flat", given to surfaces without a colour-pass material
    Material* defaultShadowMaterial;  // copy of "shadowmap", given with it
    Framebuffer* gbuffer;             // "deferred_deep"
    Framebuffer* lightBuffer;         // "deferred_deep_shadow"
    Scene* scene;                     // not owned
    Light* spotLight1;                // the default lights, only without a light list
    Light* spotLight2;
    Cvar fovVar, farVar, nearVar, timeVar, cameraIndexVar, lightDistVar, lightRangeVar, lightFovVar, sunPosVar,
        ambientVar, fillVar, skyboxBlurVar, skyboxBlurPowVar, shadowSplitVar;
    uint8_t controllerActive;  // 1: the controller is current in every pass and follows the scene camera
    uint8_t fixedCamera;       // 1: the frame is drawn from the activeCamera the caller set
    Cvar* lightDiffuse;        // one slot per entry of the scene's lights; null without lights
    Cvar* lightSpecular;
    CameraController* controller;  // owned
    PtrArray* lightList;           // the list given at creation; null when the default lights were made
};

// The per-scene variables in registration order, named "<name>" + suffix ("_camera_idx" gets the camera
// count as its maximum).
extern const CvarField scenePlayerVars[14];

// Reads a LightWave scene without its lights and makes its player; null when the file gives no scene.
ScenePlayer* scenePlayerCreate(const char* path, const char* name, PtrArray* lights);
// Makes the player of a scene (not owned): default materials, targets, lights (the list's, else two default
// spot lights), the controller "sceneplayer_<name>" made current, the variables "<name>_..." registered.
// A light list entry that is a face of another entry's point light is not added again (it comes with it).
ScenePlayer* scenePlayerCreateForScene(Scene* scene, const char* name, PtrArray* lights);
// One frame into gbuffer (not cleared here) and lightBuffer; time reaches the effect entities, the scene's
// motions follow "_time"; mask selects the G-buffer pass's entities (7 all, 4 cube-map passes). Leaves culling
// at front faces, blending and depth test off. A scene with no camera to draw from draws nothing.
void scenePlayerRender(ScenePlayer* player, float time, uint32_t mask);
// The frame's phases in the order scenePlayerRender runs them. Prepare: camera choice, animation, default
// lights, light colours, lens, transforms and controller, cascades, uploads, effect updates, default
// materials; returns the frame camera, or null when there is none (then nothing else runs).
Camera* scenePlayerPrepare(ScenePlayer* player, float time);
// One pass per shadow map of every shadow-casting light, back faces culled; culling at front faces after.
void scenePlayerShadowPasses(ScenePlayer* player, float time);
// The G-buffer pass from the frame camera with the entities of mask.
void scenePlayerGbufferPass(ScenePlayer* player, Camera* frameCamera, float time, uint32_t mask);
// Every light of the scene into lightBuffer; blending off and the viewport at the current target's size after.
void scenePlayerLightPasses(ScenePlayer* player, Camera* frameCamera);

// The camera chosen by a "_camera_idx" value among count cameras: its floor clamped to 0 .. count - 1
// (NaN gives 0); -1 when there are no cameras.
int scenePlayerCameraIndex(float value, int count);
// Positions of the two default spot lights at distance dist and angle sunPos (in units of pi).
void scenePlayerDefaultLightPositions(float dist, float sunPos, float out1[3], float out2[3]);
// 1 for the face children of a point light (spot lights whose parent is a light); they get no colour variables.
int scenePlayerIsFaceLight(const Light* light);
