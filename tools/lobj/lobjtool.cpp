// lobjtool.cpp - writes a ".lobj" mesh from a readable text source, so that every .lobj under assets/ can be
// remade: lobjtool SOURCE.txt OUTPUT.lobj (the source syntax is in the usage text below).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tools/lobj/lobj_writer.h"

static const char* const kUsage =
    "usage: lobjtool SOURCE.txt OUTPUT.lobj\n"
    "Source lines ('#' starts a comment):\n"
    "  long                 144-byte surface records (flag 0x40)\n"
    "  surface TEX1 TEX2    a surface record; '-' for no texture name\n"
    "  v X Y Z              a vertex\n"
    "  t U V                texture coordinates of the last vertex (give them for every vertex or none)\n"
    "  c R G B A            colour bytes 0..255 of the last vertex (every vertex or none)\n"
    "  f I J K [S]          a triangle of vertex indices (from 0) in surface S (default 0), clockwise seen\n"
    "                       from the side that shows (docs/meshes.md)\n";

int main(int argc, char** argv)
{
    if (argc != 3) {
        fputs(kUsage, stderr);
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        fprintf(stderr, "lobjtool: cannot read %s\n", argv[1]);
        return 1;
    }
    LobjMesh mesh;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        lineNumber++;
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string key;
        if (!(words >> key)) continue;
        bool ok = true;
        if (key == "long") {
            mesh.longRecords = true;
        } else if (key == "surface") {
            LobjSurfaceRecord s;
            ok = (bool)(words >> s.texture[0] >> s.texture[1]);
            for (std::string& t : s.texture)
                if (t == "-") t.clear();
            mesh.surfaces.push_back(s);
        } else if (key == "v") {
            float x, y, z;
            ok = (bool)(words >> x >> y >> z);
            mesh.positions.insert(mesh.positions.end(), {x, y, z});
        } else if (key == "t") {
            float u, v;
            ok = (bool)(words >> u >> v);
            mesh.tcoords.insert(mesh.tcoords.end(), {u, v});
        } else if (key == "c") {
            int c[4];
            ok = (bool)(words >> c[0] >> c[1] >> c[2] >> c[3]);
            for (int k = 0; k < 4 && ok; k++) {
                ok = c[k] >= 0 && c[k] <= 255;
                mesh.colors.push_back((uint8_t)c[k]);
            }
        } else if (key == "f") {
            long i[4] = {0, 0, 0, 0};
            ok = (bool)(words >> i[0] >> i[1] >> i[2]);
            if (ok && !(words >> i[3])) i[3] = 0;
            for (int k = 0; k < 4 && ok; k++) {
                ok = i[k] >= 0 && i[k] <= 65535;
                mesh.faces.push_back((uint16_t)i[k]);
            }
        } else {
            ok = false;
        }
        if (!ok) {
            fprintf(stderr, "lobjtool: %s:%d: cannot read \"%s\"\n%s", argv[1], lineNumber, line.c_str(), kUsage);
            return 1;
        }
    }
    std::string error;
    if (!lobjWriteFile(mesh, argv[2], &error)) {
        fprintf(stderr, "lobjtool: %s\n", error.c_str());
        return 1;
    }
    printf("lobjtool: %s: %zu vertices, %zu triangles, %zu surfaces\n", argv[2], mesh.positions.size() / 3,
           mesh.faces.size() / 4, mesh.surfaces.size());
    return 0;
}
