// lwotool.cpp - writes a LightWave LWO2 object from a readable text source, so that every .lwo under assets/
// can be remade: lwotool SOURCE.txt OUTPUT.lwo (the source syntax is in the usage text below).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tools/lwo/lwo_writer.h"

static const char* const kUsage =
    "usage: lwotool SOURCE.txt OUTPUT.lwo\n"
    "Source lines ('#' starts a comment):\n"
    "  surface NAME R G B [DIFFUSE]  a surface (one imported mesh each) with its colour and diffuse level\n"
    "                                (default 1); the polygons that follow use it\n"
    "  use NAME                      the polygons that follow use an earlier surface\n"
    "  layer NAME                    starts a new layer; point indices count from 0 in each layer\n"
    "  v X Y Z                       a point\n"
    "  c R G B [A]                   colour (0..1) of the last point; all of a layer's colours have 3 values\n"
    "                                or all have 4\n"
    "  f I J K ...                   a polygon of point indices, clockwise seen from the side that shows\n"
    "                                (docs/meshes.md)\n";

int main(int argc, char** argv)
{
    if (argc != 3) {
        fputs(kUsage, stderr);
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        fprintf(stderr, "lwotool: cannot read %s\n", argv[1]);
        return 1;
    }
    LwoObject object;
    object.layers.emplace_back();
    int surface = -1;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        lineNumber++;
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string key;
        if (!(words >> key)) continue;
        LwoLayer& layer = object.layers.back();
        bool ok = true;
        if (key == "surface") {
            LwoSurface s;
            ok = (bool)(words >> s.name >> s.color[0] >> s.color[1] >> s.color[2]);
            if (ok && !(words >> s.diffuse)) s.diffuse = 1.0f;
            surface = (int)object.surfaces.size();
            object.surfaces.push_back(s);
        } else if (key == "use") {
            std::string name;
            ok = false;
            if (words >> name)
                for (size_t i = 0; i < object.surfaces.size(); i++)
                    if (object.surfaces[i].name == name) {
                        surface = (int)i;
                        ok = true;
                    }
        } else if (key == "layer") {
            std::string name;
            words >> name;
            if (!layer.points.empty() || !layer.polygons.empty()) object.layers.emplace_back();
            object.layers.back().name = name;
        } else if (key == "v") {
            float x, y, z;
            ok = (bool)(words >> x >> y >> z);
            layer.points.insert(layer.points.end(), {x, y, z});
        } else if (key == "c") {
            float c[4];
            int n = 0;
            while (n < 4 && words >> c[n]) n++;
            ok = (n == 3 || n == 4) && !layer.points.empty() &&
                 (layer.colorPoints.empty() || layer.colorDimension == n);
            if (ok) {
                layer.colorDimension = n;
                layer.colorPoints.push_back((uint32_t)(layer.points.size() / 3 - 1));
                layer.colors.insert(layer.colors.end(), c, c + n);
            }
        } else if (key == "f") {
            std::vector<uint32_t> polygon;
            long index;
            while (words >> index) {
                ok = ok && index >= 0;
                polygon.push_back((uint32_t)index);
            }
            ok = ok && surface >= 0 && !polygon.empty();
            layer.polygons.push_back(polygon);
            layer.polygonSurface.push_back((uint16_t)surface);
        } else {
            ok = false;
        }
        if (!ok) {
            fprintf(stderr, "lwotool: %s:%d: cannot read \"%s\"\n%s", argv[1], lineNumber, line.c_str(), kUsage);
            return 1;
        }
    }
    std::string error;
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
