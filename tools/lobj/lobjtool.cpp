// lobjtool.cpp - writes a ".lobj" mesh from a readable text source, so that every .lobj under assets/ can be
// remade: lobjtool SOURCE.txt OUTPUT.lobj (run it without arguments for the source syntax).
#include <stdio.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tools/lobj/lobj_writer.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: lobjtool SOURCE.txt OUTPUT.lobj\n%s", kLobjSourceSyntax);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        fprintf(stderr, "lobjtool: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    LobjMesh mesh;
    std::string error;
    if (!lobjParseSource(text.str(), &mesh, &error)) {
        fprintf(stderr, "lobjtool: %s: %s\n%s", argv[1], error.c_str(), kLobjSourceSyntax);
        return 1;
    }
    if (!lobjWriteFile(mesh, argv[2], &error)) {
        fprintf(stderr, "lobjtool: %s\n", error.c_str());
        return 1;
    }
    printf("lobjtool: %s: %zu vertices, %zu triangles, %zu surfaces\n", argv[2], mesh.positions.size() / 3,
           mesh.faces.size() / 4, mesh.surfaces.size());
    return 0;
}
