// ssr.h - the generic compute pass over the deferred targets (fixed uniform locations, image units 1..4,
// 16 x 16 work groups) and the screen-space reflections built on it.
#pragma once
#include <stdint.h>

struct ShaderProgram;
struct Scene;
class Camera;
struct Framebuffer;
struct Texture;

// Work groups of the generic pass over width x height: (width >> 4, (height + 15) >> 4), unsigned.
void deferredComputeGroups(int width, int height, uint32_t* groupsX, uint32_t* groupsY);
// Work groups of the reflection march: ((W + 15) / 32, (H + 15) / 32), signed division.
void deferredSSRGroups(int width, int height, int* groupsX, int* groupsY);

// Runs a compute program over destination's colour 0 (or the override size) with the camera, G-buffer
// textures and deferred images bound; the extra textures (units 2, 3, ...) end with a null.
void deferredRenderTexturesCompute(ShaderProgram* program, Scene* scene, Camera* camera, Framebuffer* gbuffer,
                                   Framebuffer* destination, ...);
// The same with a null-terminated list of extra textures (null = none).
void deferredRenderTexturesComputeList(ShaderProgram* program, Scene* scene, Camera* camera, Framebuffer* gbuffer,
                                       Framebuffer* destination, Texture* const* extras);
// Reflections of the scene in gbuffer into the SSR destination texture (lower-left quarter).
void deferredRenderSSR(Camera* camera, Framebuffer* gbuffer);
