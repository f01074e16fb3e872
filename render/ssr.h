// ssr.h - the screen-space reflections, built on the generic compute pass (render/compute_pass.h).
#pragma once
#include <stdint.h>

class Camera;
struct Framebuffer;

// Work groups of the reflection march: ((W + 15) / 32, (H + 15) / 32), signed division.
void deferredSSRGroups(int width, int height, int* groupsX, int* groupsY);

// Reflections of the scene in gbuffer into the SSR destination texture (lower-left quarter).
void deferredRenderSSR(Camera* camera, Framebuffer* gbuffer);
