// distort_meshes.h - the meshes of the distort, distortion-plane and particle effects, built in code: the
// satellite pillar box, the (hidden) cage, the distortion plane and the particle tetrahedron.
#pragma once
#include "tools/lobj/lobj_writer.h"
#include "tools/lwo/lwo_writer.h"

// "lwobj/bevelbox_tess2.lwo": the bevelled box of the landscape satellites (-1..1, bevel 0.2, 4 x 4 face grids)
// as one LWO surface "Satellite".
LwoObject distortSatelliteBox(void);
// "obj/rectangles_cage.lwo": an open cage of four upright rectangular frames around the origin, 1 unit from it,
// from y = 0 to 1, each frame bar 0.05 wide; one surface "Cage".
LwoObject distortCage(void);
// "lwobj/plane_complex_2.lobj": a 20 x 12 plane in z = 0 of 64 x 36 quads facing -z, texture coordinates 0..1
// with (0, 0) at the lower left; one surface.
LobjMesh distortPlane(void);
// "lwobj/tetrohedra.lwo": a regular tetrahedron with its corners on the unit sphere, facing outwards; one
// surface "Tetra".
LwoObject distortTetrahedron(void);
