// pathdeform.h - the path-deformed tubes that the distort and cables effects own six each: a straight tube
// of 1024 rings, a 1024-point path wound around a wavy ring built on the CPU, and the compute pass
// "pathdeform.comp" that moves the tube's vertices from its undeformed copy onto the path. Each using module
// keeps its own path geometry (created by its first deform, never freed) and its own program per instance.
// Deviates from demo/effect.h: a helper of effect modules, not a module with entities of its own.
#pragma once
#include <stdint.h>

class Entity;
class Object;
struct Geometry;
struct Material;
struct Scene;
struct ShaderProgram;

#define PATHDEFORM_POINTS 1024               // path points, one per tube ring
#define PATHDEFORM_TUBES 6                   // tubes per instance: rings a = k / 3, strands b = k % 3
#define PATHDEFORM_TUBE_ARRAYS 0x19u         // coordinates, normal, colour: 48-byte records
extern const char* const kPathDeformShader;  // "zq_demo/shaders/destroy/pathdeform.comp"

// The program of one instance: the compute shader built without defines and registered for reload with the
// program as user data; null when it does not build.
ShaderProgram* pathDeformBuildProgram(void);
// The tube object as loaded from the in-memory tube of radius 1 from 0 to 1000 along y with 15 segments and
// 1023 rings (the image freed after loading), its mesh re-laid to PATHDEFORM_TUBE_ARRAYS and turned by pitch 90
// so that its axis runs along z; null when it cannot be made. Nothing is uploaded.
Object* pathDeformTubeObject(void);
// One tube: the mesh above as the drawn geometry and an undeformed clone as sourceGeometry, both uploaded,
// parent as parent, appended to scene, material and shadowMaterial on surface 0. Null (nothing added) when the
// mesh cannot be made.
Object* pathDeformCreateTube(Scene* scene, Entity* parent, Material* material, Material* shadowMaterial);
// Writes the 1024 path points of ring a, strand b at phase t into coordinates and normal (the frame vector)
// of path's first 1024 vertices (the geometry must hold them, with arrays 0x9).
void pathDeformBuildPath(Geometry* path, uint32_t a, uint32_t b, double t);
// The deform of one tube: *path created on first use (1024 vertices, arrays 0x9), then, for a tube with
// geometry, source and triangles, the path built and uploaded and one dispatch of one group per tube vertex
// between full barriers, GL errors drained as info lines. A null or unusable program dispatches nothing: the
// tube keeps its last shape.
void pathDeformRun(ShaderProgram* program, Geometry** path, Object* tube, uint32_t a, uint32_t b, double t);
