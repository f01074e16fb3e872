// make_distort_meshes.cpp - writes the distort, distortion-plane and particle effects' meshes under an asset
// folder: make_distort_meshes ASSETS (writes ASSETS/lwobj/bevelbox_tess2.lwo, ASSETS/obj/rectangles_cage.lwo,
// ASSETS/lwobj/plane_complex_2.lobj and ASSETS/lwobj/tetrohedra.lwo; the folders must exist).
#include <stdio.h>

#include <string>

#include "tools/meshes/distort_meshes.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_distort_meshes ASSETS\n"
                        "writes ASSETS/lwobj/bevelbox_tess2.lwo, ASSETS/obj/rectangles_cage.lwo,\n"
                        "ASSETS/lwobj/plane_complex_2.lobj and ASSETS/lwobj/tetrohedra.lwo\n");
        return 2;
    }
    std::string base = argv[1];
    std::string error;
    if (!lwoWriteFile(distortSatelliteBox(), base + "/lwobj/bevelbox_tess2.lwo", &error) ||
        !lwoWriteFile(distortCage(), base + "/obj/rectangles_cage.lwo", &error) ||
        !lobjWriteFile(distortPlane(), base + "/lwobj/plane_complex_2.lobj", &error) ||
        !lwoWriteFile(distortTetrahedron(), base + "/lwobj/tetrohedra.lwo", &error)) {
        fprintf(stderr, "make_distort_meshes: %s\n", error.c_str());
        return 1;
    }
    printf("make_distort_meshes: wrote the four meshes under %s\n", base.c_str());
    return 0;
}
