// geometry_build.h - the quad and full-screen triangle builders and the mesh operations that loaders
// and effects apply on the CPU: normals, scale, rotation, two-sided copies, bounds and appending.
#pragma once
#include <stdint.h>

#include "engine/geometry.h"

// A w x h quad centred in the z = 0 plane (coordinates always; texture coordinates and normals by mask), uploaded.
Geometry* geomCreateQuad(float width, float height, uint32_t mask);
// One triangle covering the w x h rectangle with texture coordinates 0..1 over it, uploaded.
Geometry* geomCreateFullscreenTriangle(float width, float height);
// Smooth normals: the average of the unit face normals around each vertex (not renormalised).
void geomCalculateNormals(Geometry* geometry);
// Scales every vertex's coordinates componentwise (normals unchanged).
void geomScale(Geometry* geometry, float x, float y, float z);
// Rotates every vertex's coordinates by pitch x, heading y, bank z in degrees (normals unchanged).
void geomRotate(Geometry* geometry, float x, float y, float z);
// Exchanges the first and third index of every triangle of every surface (turns the mesh inside out); no upload.
void geomFlipWinding(Geometry* geometry);
// Surface 0 gets each triangle followed by its reverse; vertices are shared.
void geomMakeTwoSided(Geometry* geometry);
// Writes min x, y, z then max x, y, z of the coordinates; leaves out untouched without vertices.
void geomGetBounds(const Geometry* geometry, float* out);
// Appends other's vertices and its surface-0 triangles (re-indexed) to geometry's surface 0.
void geomAppend(Geometry* geometry, const Geometry* other);
