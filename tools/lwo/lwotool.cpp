// lwotool.cpp - writes a LightWave LWO2 object from a readable text source, so that every .lwo under assets/
// can be remade: lwotool SOURCE.txt OUTPUT.lwo (run it without arguments for the source syntax).
#include <stdio.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tools/lwo/lwo_writer.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: lwotool SOURCE.txt OUTPUT.lwo\n%s", kLwoSourceSyntax);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        fprintf(stderr, "lwotool: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    LwoObject object;
    std::string error;
    if (!lwoParseSource(text.str(), &object, &error)) {
        fprintf(stderr, "lwotool: %s: %s\n%s", argv[1], error.c_str(), kLwoSourceSyntax);
        return 1;
    }
    if (!lwoWriteFile(object, argv[2], &error)) {
        fprintf(stderr, "lwotool: %s\n", error.c_str());
        return 1;
    }
    size_t points = 0, polygons = 0;
    for (const LwoLayer& l : object.layers) {
        points += l.points.size() / 3;
        polygons += l.polygons.size();
    }
    printf("lwotool: %s: %zu layers, %zu points, %zu polygons, %zu surfaces\n", argv[2], object.layers.size(), points,
           polygons, object.surfaces.size());
    return 0;
}
