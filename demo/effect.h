// effect.h - the one shape of an effect module, and the steps the modules share.
// A module is a set of free functions with its prefix: Init builds the module's shared block once (guarded by
// a built flag); Create allocates a zeroed state block with the module's tuning variables embedded and
// registers them from a CvarField table (the table's order is the registration order) under the pushed prefix;
// Update animates the instance and ends with effectMergeTransforms; Render draws it for one pass, mostly with
// effectDrawScene; CreateEntity wraps the instance in an EffectEntity whose two function objects capture
// exactly the state block and the entity and forward to Update and Render. A module that deviates from this
// says so in the first lines of its header.
#pragma once
#include <stdint.h>

#include "scene/entity.h"
#include "tweak/cvar.h"

struct CameraController;
struct Material;
struct Scene;
struct Surface;
struct ShaderProgram;

// A copy of a material template with its flags set to (flags & andMask) | orMask; null for an unknown name.
Material* effectMaterial(const char* name, uint32_t andMask, uint32_t orMask);
// A compute program from one file (defines or null), its file registered without reload callback and the
// program as user data; null when it fails to build (the build logged why).
ShaderProgram* effectBuildCompute(const char* path, const char* defines);
// Create steps 2 and 3: a private scene with a 90-degree camera at the render aspect (its first camera and
// active camera) and the members as its entities, their textures loaded.
Scene* effectCreateScene(Entity* const* members, int count);
// Create step 5: a controller named after the module, made current, following the scene's first camera.
CameraController* effectCreateController(const char* moduleName, Scene* scene);
// Registers a state block's variables in table order under the pushed prefix; returns how many registered.
int effectRegisterVars(void* state, const CvarField* vars, int count);
// End of an update: the private scene's transforms, then every member's world and scale matrix with the
// entity's applied on top, so that the entity places the whole private scene in its own.
void effectMergeTransforms(Scene* scene, const Entity* entity);
// The surface draw of every member of a private scene for one pass: the surface's shadowMaterial in a shadow
// pass, else its material (null or unusable: skipped); "mProjection", the bind, the module's own uniforms
// through uniforms (may be null), "vCameraPosition", the object uniforms of the scene pass, colours and
// "materialId"; patches at tessLevel for a program with a tessellation pair. The earth (when set) draws surface
// earthLevel's triangles and colours with surface 0's material.
struct EffectDraw {
    const Entity* earth;
    int earthLevel;
    float tessLevel;
    bool bindOnChange;  // bind and set the camera and module uniforms only when the material changes
    int reflective;     // -1: materialId is the material's flags; 0 or 1: the materialFlag of every drawn
                        // surface that is not the earth's, its 0x40 added to the id
    void (*uniforms)(ShaderProgram* program, const void* context);
    const void* context;
};
void effectDrawScene(Scene* scene, Camera* camera, bool shadowPass, const EffectDraw* draw);
// An EffectEntity as every module makes it: entity defaults, type 4, pass mask 7, no geometry, no name,
// both function objects empty (the module sets them, each capturing exactly its state block and the entity).
EffectEntity* effectNewEntity(void);
// The start of an effect's own draw of a surface: the surface's shadowMaterial in a shadow pass, else its
// material (null or unusable: null is returned and nothing set); "mProjection", "vCameraPosition", the bind, then
// "vNoiseFactor", "vNoiseScale", "vNoiseShift" and "vTweenBase".
Material* effectBeginSurfaceDraw(Surface* surface, Camera* camera, bool shadowPass, float noiseFactor, float noiseScale,
                                 float noiseShift, float tweenBase);
// One dispatch of the current compute program over a vertex buffer bound as shader storage 1, between full
// memory barriers; the binding is cleared after and GL errors drained (effectDrainGlErrors with line).
void effectDispatchOnBuffer(uint32_t buffer, uint32_t groups, int line);
// Drains the GL error queue after an effect's dispatch: each error is one line "after <operation>() glError
// (0x...)" reported by "checkGlError" at line; returns how many there were.
int effectDrainGlErrors(const char* operation, int line);
