// cubemap.h - two passes the scene renderers add to a frame: a live cube map of a scene player's scene taken
// around a point (three of the six faces per call, alternating), and the screen-space emitter that spawns
// particles of a global-particles store where the finished image is bright.
#pragma once
#include <stdint.h>

struct Geometry;
struct GlobalParticlesState;
struct ScenePlayer;
struct ShaderProgram;
struct Texture;
class Camera;

// Rotation (pitch, heading, bank, degrees) of the cube camera for each face, in the order +X -X +Y -Y +Z -Z.
extern const float kCubemapFaceRotations[6][3];
// Calls of renderDynamicCubemap so far, whichever scene they served; its parity picks the faces.
extern int32_t cubemapFrameCounter;
// 1 when a call with this counter renders face (0..5): the even faces on even counts, the odd ones on odd.
int cubemapFaceRendered(int32_t counter, int face);
// The one cube camera of the run (made on first use): 90 degrees, aspect 1, 0.1 .. 10000.
Camera* cubemapCamera(void);
// Poses the cube camera at position for face: rotation, lens, world, view and projection.
void cubemapPoseCamera(Camera* camera, const float position[3], int face);

// Renders the due faces of cube (equal face sizes, made by the caller) from position: the player draws its
// scene from the cube camera, with its own lens and at the face size, objects with pass bit 4 only, into the
// current framebuffer's corner, which is copied into the face. The player's camera choice, controller and lens
// are as before afterwards.
void renderDynamicCubemap(ScenePlayer* player, Texture* cube, const float position[3], float time);

// The emitter's view of a particle store: floats per record, float offset of the position and of the scale
// (the colour's fourth component), and the particle count.
struct CubemapEmitterLayout {
    int stride, positionOffset, scaleOffset, particles;
};
CubemapEmitterLayout cubemapEmitterLayout(const Geometry* store, int particleCount);
// One emission pass of program over the frame player drew (its G-buffer and the current framebuffer): bright
// pixels spawn particles into the store of particles with the given probability. A store that could not be
// made is not bound and nothing runs.
void emitScreenSpaceParticles(ShaderProgram* program, ScenePlayer* player, GlobalParticlesState* particles,
                              float threshold, float probability);
