// make_landscape_meshes.cpp - writes the landscape effects' meshes under an asset folder:
// make_landscape_meshes ASSETS (writes ASSETS/lwobj/bevelbox_tess.lobj and ASSETS/lwobj/bulged_torus_tess.lwo).
#include <stdio.h>

#include <string>

#include "tools/meshes/landscape_meshes.h"

// Builds the two landscape meshes in code and writes each to its fixed name under the given asset
// folder. It returns 2 for wrong arguments, 1 when a write fails and 0 when both succeed.
int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_landscape_meshes ASSETS\n"
                        "writes ASSETS/lwobj/bevelbox_tess.lobj and ASSETS/lwobj/bulged_torus_tess.lwo\n");
        return 2;
    }
    std::string base = std::string(argv[1]) + "/lwobj/";
    std::string error;
    // The || stops at the first failure, so error holds that one's message and the torus is not
    // tried after a failed box.
    if (!lobjWriteFile(landscapeBevelBox(), base + "bevelbox_tess.lobj", &error) ||
        !lwoWriteFile(landscapeBulgedTorus(), base + "bulged_torus_tess.lwo", &error)) {
        fprintf(stderr, "make_landscape_meshes: %s\n", error.c_str());
        return 1;
    }
    printf("make_landscape_meshes: wrote %sbevelbox_tess.lobj and %sbulged_torus_tess.lwo\n", base.c_str(),
           base.c_str());
    return 0;
}
