// compute_pass.h - the generic compute pass over the deferred targets, as docs/rendering.md's compute
// interface has it: fixed uniform locations, the G-buffer and extra textures on units 0, 1, 2..., the
// deferred images on units 1..4, 16 x 16 work groups. The reflections and the effects run on it.
#pragma once
#include <stdint.h>

struct ShaderProgram;
struct Scene;
class Camera;
struct Framebuffer;
struct Texture;

// Work groups of the generic pass over width x height: (width >> 4, (height + 15) >> 4), unsigned.
void deferredComputeGroups(int width, int height, uint32_t* groupsX, uint32_t* groupsY);

// Runs a compute program over destination's colour 0 (or the override size) with the camera, G-buffer
// textures and deferred images bound; the extra textures (units 2, 3, ...) end with a null.
void deferredRenderTexturesCompute(ShaderProgram* program, Scene* scene, Camera* camera, Framebuffer* gbuffer,
                                   Framebuffer* destination, ...);
// The same with a null-terminated list of extra textures (null = none).
void deferredRenderTexturesComputeList(ShaderProgram* program, Scene* scene, Camera* camera, Framebuffer* gbuffer,
                                       Framebuffer* destination, Texture* const* extras);
// The camera at locations 10 (projection), 7 (world), 11 (near/far planes), 8 (position) and 9 (projection
// parameters for width x height), each matrix transposed; the program must be current.
void deferredSetCameraLocations(Camera* camera, int width, int height);
// "vResolution" and "vResolutionInv" of the program for width x height (0 for a zero side).
void deferredSetResolution(ShaderProgram* program, int width, int height);
