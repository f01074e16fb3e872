// scene_pass.h - one pass over a scene player's scene for one camera into the current framebuffer: the
// entities chosen by pass mask, each surface drawn with the material a selector picks, the program switched
// only when the material changes, and the per-surface uniforms every material shader reads.
#pragma once
#include <stdint.h>

#include <functional>

class Camera;
class Entity;
struct Geometry;
struct Material;
struct ScenePlayer;
struct ShaderProgram;
struct Surface;

// Picks the material of a surface for a pass; null leaves the surface out.
typedef std::function<Material*(Entity* entity, Surface* surface)> MaterialSelector;

// Pass mask bits, tested against an object's passMask.
enum { SCENE_PASS_SHADOW = 1, SCENE_PASS_CUBEMAP = 4, SCENE_PASS_ALL = 7 };

// The colour-pass selector (the surface's material) and the shadow-pass selector (its shadowMaterial).
MaterialSelector scenePlayerDefaultMaterial(void);
MaterialSelector scenePlayerShadowMaterial(void);

// Draws one pass: the controller made current while active, the viewport at the target's (or override) size,
// the modelviews for camera (the scene's activeCamera when null; it becomes the activeCamera), a light camera's
// projection swapped for its cascade k; then every entity that is not hidden and whose pass mask meets mask.
// Effect entities render themselves with (camera, shadowPass, time). Leaves depth test off, culling on.
// Surfaces whose material is null or has no usable program are skipped.
void scenePlayerRenderPass(ScenePlayer* player, float time, Camera* camera, int cascade, uint32_t mask,
                           MaterialSelector selector, int shadowPass);

// 1 when an entity takes part in a pass of mask: not hidden and its pass mask meets the mask (an entity that is
// not an object has none and takes part as one of mask 7).
int scenePassTakesPart(const Entity* entity, uint32_t mask);
// The "materialId" of a surface: the material flags with 0x40 set for a surface with materialFlag.
int scenePassMaterialId(uint32_t flags, uint8_t materialFlag);
// The "mModel" of an entity: its world with the upper-left 3x3 replaced by the scale applied to it
// (mat3Multiply(world, scaleMatrix)); the world's translation is kept.
void scenePassModelMatrix(const Entity* entity, float out[16]);
// "vModelview", "mModel" and "vModelviewInvTrans" of an entity for the pass camera its modelview was made for.
void scenePassSetObjectUniforms(ShaderProgram* program, const Entity* entity);
// Binds the geometry to the program, the surface's element buffer, and draws its triangles; as patches of 3
// with tessellation levels tessLevel and tessLevel + 1 when the program has a tessellation pair and tessLevel
// is not negative (the scene pass passes -1: it always draws triangles).
void scenePassDrawSurface(ShaderProgram* program, Geometry* geometry, Surface* surface, float tessLevel);

// Counts of the passes since the last reset (tests and benchmarks read them).
struct ScenePassStats {
    int materialBinds;  // material changes: program bound and camera uniforms sent
    int surfacesDrawn;
    int effectRenders;
};
extern ScenePassStats scenePassStats;
