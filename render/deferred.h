// deferred.h - what the deferred passes share: the G-buffer and helper targets at render size, the light,
// depth, occlusion, composite and reflection programs, two samplers, the view-ray quad, the AO jitter texture.
#pragma once
#include <stdint.h>

struct Framebuffer;
struct Texture;
struct ShaderProgram;
struct Geometry;
class Camera;

// The fixed targets, made once by deferredCreateTargets and kept until exit.
struct DeferredTargets {
    Framebuffer* deep;               // "deferred_deep": depth, colour 0 = colour, colour 1 = normal/material
    Framebuffer* deepShadow;         // "deferred_deep_shadow": shared depth, colour 0 = light
    Framebuffer* hbao;               // "deferred_hbao": colour 0 = AO (AO blur 2 after the first occlusion pass)
    Framebuffer* normalMaterial;     // "deferred_normal_material": colour 0 = normal/material
    Framebuffer* ssrSource;          // "fxr_ssr_source"
    Framebuffer* ssrDest;            // "fxr_ssr_dest"
    Framebuffer* linearDepth;        // "deferred_linear_depth"
    Texture* depthTexture;           // DEPTH32F
    Texture* linearDepthTexture;     // R32F view depth
    Texture* colorTexture;           // RGBA16F
    Texture* normalMaterialTexture;  // RGBA8
    Texture* lightTexture;           // RGBA16F
    Texture* aoTexture;              // R16F raw occlusion
    Texture* aoBlurTexture1;         // R16F horizontal blur
    Texture* aoBlurTexture2;         // R16F vertical blur
    Texture* ssrSourceTexture;       // RGBA16F
    Texture* ssrDestTexture;         // RGBA16F, linear filtering
};

// Programs in build order; a slot whose build failed holds the failed record and its pass is skipped.
enum DeferredProgram {
    DEFERRED_DIR_SHADOWED = 0,
    DEFERRED_DIR_SHADOWED_VOLUMETRIC,
    DEFERRED_DIR_PLAIN,
    DEFERRED_SPOT_SHADOWED_LIT,
    DEFERRED_SPOT_LIT,
    DEFERRED_SPOT_SHADOWED,
    DEFERRED_SPOT_SHADOWED_LIT_VOLUMETRIC,
    DEFERRED_POINT,
    DEFERRED_LINEARIZE_DEPTH,
    DEFERRED_COMPOSITE,
    DEFERRED_HBAO,
    DEFERRED_HBAO_BLUR,
    DEFERRED_PROGRAM_COUNT
};
enum DeferredComputeProgram { DEFERRED_CS_SSR = 0, DEFERRED_CS_SSR_BLUR, DEFERRED_CS_SSR_PREPASS, DEFERRED_CS_COUNT };

struct DeferredState {
    ShaderProgram* programs[DEFERRED_PROGRAM_COUNT];
    ShaderProgram* compute[DEFERRED_CS_COUNT];
    Geometry* quad;         // full-screen quad with the view rays in attributes 0..2
    Texture* noiseTexture;  // 4 x 4 RGBA32F AO jitter, nearest; CPU copy kept
    uint8_t initialised;
    uint8_t hbaoEnabled;  // reset every frame, set by deferredSetHBAOParams
    uint8_t ssrEnabled;   // reset every frame, set by the frame render
};

// Only the dynamic cube map sets it: the composite, compute, reflection and scene passes then use this size.
struct DeferredSizeOverride {
    uint8_t enabled;
    int width, height;
};

extern DeferredTargets deferredTargets;
extern DeferredState deferredState;
extern DeferredSizeOverride deferredSizeOverride;

// Files and defines of the graphics programs, by DeferredProgram (vertex, fragment, defines or null).
struct DeferredProgramSource {
    const char* vertex;
    const char* fragment;
    const char* defines;
};
extern const DeferredProgramSource deferredProgramSources[DEFERRED_PROGRAM_COUNT];
extern const char* const deferredComputeSources[DEFERRED_CS_COUNT];

// One-time creation of the quad, programs and jitter texture; returns at once afterwards. The passes bind the
// engine's sampler kinds (engine/sampler.h): SAMPLER_SHADOW_COMPARE for shadow maps.
void deferredInit(void);
// Creates the targets at render size when "deferred_deep" does not exist yet.
void deferredCreateTargets(void);
// Builds the jitter texture (called by deferredInit).
void deferredCreateNoiseTexture(void);
// The timeline's Clear layer: G-buffer, normal/material and light targets to their empty values.
void deferredClearTargets(void);

// The 16 jitter texels (cos, sin of an angle in 0..pi/4, step jitter, 0) from the shared generator,
// seeded first as the texture requires; the generator keeps its final state.
void deferredFillNoise(float out[64]);
// 2 tan(fov / 2): the view's height at depth 1 (fov / 180 in float, the rest in double).
float deferredViewHeight(float fov);
// (near, far, 2 near far, far - near), the product in double precision.
void deferredNearFarPlane(float near, float far, float out[4]);
// The camera uniforms every deferred graphics pass reads: "mCameraModelview" (the camera's world matrix),
// "vNearFarPlane" and "vCameraPosition".
void deferredSetCameraUniforms(ShaderProgram* program, const Camera* camera);
// (w / h x t, t, 0, 0) with t = deferredViewHeight(fov); 0 aspect when h is 0.
void deferredProjectionParams(float fov, int width, int height, float out[4]);
// The view ray (x, y at depth 1, z = -1) of the quad corner with texture coordinate (u, v), u and v 0 or 1.
void deferredViewRay(float fov, int width, int height, float u, float v, float out[3]);
// The size a pass works at: the override while it is on, else the texture's size (0 x 0 without one).
void deferredPassSize(const Texture* texture, int* width, int* height);
