// landscape_meshes.h - the meshes of the landscape effects, built in code: the bevelled box the terrain's
// satellites are made of and the bulged torus of the tunnel's rings (two surfaces: bulges and necks).
#pragma once
#include "tools/lobj/lobj_writer.h"
#include "tools/lwo/lwo_writer.h"

// "lwobj/bevelbox_tess.lobj": a box from -1 to 1 on every axis with its twelve edges and eight corners
// bevelled by 0.2, each flat face split into a 4 x 4 grid for the tessellation stages; one surface.
LobjMesh landscapeBevelBox(void);
// "lwobj/bulged_torus_tess.lwo": a torus around the y axis, major radius 6, whose tube swells from 0.3 to
// 0.6 eight times around; surface 0 ("RingBulge") holds the bulges, surface 1 ("RingNeck") the necks.
LwoObject landscapeBulgedTorus(void);
