// distortionplane.h - the distortion plane: one tessellated plane mesh drawn additively over a scene with the
// material "zq2018_screendeform", which refracts a copy of that scene's colour by its depth copy. The effect
// owns the framebuffer "depthbuffer_clone" holding the two copies; the scene renderer that shows the plane
// fills it first (fbCopyFramebufferAttachment into slot 0 depth and slot 2 colour).
#pragma once
#include "demo/effect.h"

struct CameraController;
struct Framebuffer;
struct Material;
struct Scene;
struct ShaderProgram;

struct DistortionPlaneState {       // one per instance, zeroed, never freed
    Material* planeMaterial;        // "zq2018_screendeform", id 0x1F
    Material* planeShadowMaterial;  // "zq2018_screendeform_shadowmap"
    Scene* scene;                   // the plane alone (empty when its file is missing)
    Camera* camera;
    Object* plane;                  // "lwobj/plane_complex_2.lobj"; null when it cannot be loaded
    Framebuffer* cloneFramebuffer;  // "depthbuffer_clone": slot 0 DEPTH32F, slot 2 RGBA16F at render size
    Cvar spread, distance, rad, noisescale, noisefactor, noisespeed, tweenbase, satellitetween, satellitetweenscale,
        entrot, color, subdivlevel, objectscale, tesslevel, shadowsplit;
    CameraController* controller;  // "distortionplane"
};

// The variables in registration order (the console's and the vars files' order).
extern const CvarField kDistortionPlaneVars[];
extern const int kDistortionPlaneVarCount;
extern const char* const kDistortionPlaneMesh;  // "lwobj/plane_complex_2.lobj"

// "vNearFarPlane" of a camera: (near, far, 2 near far formed in double, far - near).
void distortionPlaneNearFar(const Camera* camera, float out[4]);

// One instance under the pushed prefix; its controller becomes the current one.
DistortionPlaneState* distortionPlaneCreate(void);
EffectEntity* distortionPlaneCreateEntity(DistortionPlaneState* state);
void distortionPlaneUpdate(DistortionPlaneState* state, Entity* entity);
// Draws the plane additively (GL_ONE, GL_ONE), without culling for a surface with effectFlag, the depth copy on
// unit 0 and the colour copy on unit 1; always leaves culling on, blending off and no sampler on units 0 and 1.
void distortionPlaneRender(DistortionPlaneState* state, Camera* camera, bool shadowPass, float time);
