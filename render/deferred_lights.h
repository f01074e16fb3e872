// deferred_lights.h - the light passes: one additive draw per light into the light target (the full-screen
// quad, or the outline of what a spot light can reach), reading the G-buffer and the light's shadow maps, with
// the program picked by the light's kind and flags.
#pragma once

class Camera;
class Light;
struct Framebuffer;

// GPU timers of the two timed light kinds.
enum DeferredLightTimer { DEFERRED_TIMER_NONE = 0, DEFERRED_TIMER_DIRECTIONAL, DEFERRED_TIMER_SPOT_VOLUMETRIC };

struct DeferredLightChoice {
    int program;  // DeferredProgram, or -1 for no pass
    int timer;    // DeferredLightTimer
};

// The program and timer of a light with these flags (see the table in the light pass).
DeferredLightChoice deferredChooseLightProgram(int castsShadows, int lit, int lightType, int volumetric);
// cos of half the cone angle: 90 degrees for a point light, else fov (double precision, rounded to float).
float deferredLightCutoff(int lightType, float fov);

// Light-pass state and target (at the size override while it is on): pushes and binds target, writes the
// view rays; 0 (stack balanced) when the target cannot be bound, else 1 and the caller pops after its lights.
int deferredRenderBegin(Camera* camera, Framebuffer* target);
// Adds one light into the current framebuffer from the G-buffer gbuffer; lights without a pass are skipped.
void deferredRenderLight(Camera* camera, Light* light, Framebuffer* gbuffer);

// The pixels of a width x height light pass that a spot light can reach: the bounding rectangle of the outline
// its pass draws (the square pyramid from the light along its axis to its range that holds all it lights: the
// cone of a lit spot light, the frustum of a point light's face, seen by the camera's view rays). 0 when it
// may reach any pixel (or deferredLightBounds is off); else 1 with rect = x, y, width, height, and width or
// height 0 when it reaches no pixel.
int deferredLightScreenRect(const Camera* camera, const Light* light, int width, int height, int rect[4]);
// Spot light passes draw only over that outline (those without an air term only where the stored surface
// also lies no deeper than the pyramid); off, every light covers the whole pass, as tests compare.
// On (1) by default.
extern int deferredLightBounds;
