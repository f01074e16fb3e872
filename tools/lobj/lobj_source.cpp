// lobj_source.cpp - the text source of lobjtool: one vertex, coordinate pair, colour, triangle or surface record
// a line, so that a .lobj can be written, read and kept in the repository as text.
#include "tools/lobj/lobj_writer.h"
#include "tools/mesh_text.h"

// Turns lines of text into the flat arrays of a LobjMesh. meshReadLines hands each line's keyword
// and remaining words to one lambda, which appends to the array for that keyword and returns false
// for a line it cannot accept. Whether the arrays agree in size is left to lobjWrite: three v
// lines with two t lines parse, but are refused there because 4 floats are not 2 * 3.
const char* const kLobjSourceSyntax =
    "Source lines ('#' starts a comment):\n"
    "  long                 144-byte surface records (flag 0x40)\n"
    "  surface TEX1 TEX2    a surface record; '-' for no texture name\n"
    "  v X Y Z              a vertex\n"
    "  t U V                texture coordinates of the last vertex (give them for every vertex or none)\n"
    "  c R G B A            colour bytes 0..255 of the last vertex (every vertex or none)\n"
    "  f I J K [S]          a triangle of vertex indices (from 0) in surface S (default 0), clockwise seen\n"
    "                       from the side that shows (docs/meshes.md)\n";

// Appends to whatever mesh already holds, so start from an empty one. After a failure the mesh
// keeps what was read up to that point; lobjtool then stops without writing it.
bool lobjParseSource(const std::string& text, LobjMesh* mesh, std::string* error)
{
    return meshReadLines(
        text,
        [mesh](const std::string& key, std::istringstream& words) {
            bool ok = true;
            if (key == "long") {
                mesh->longRecords = true;
            } else if (key == "surface") {
                LobjSurfaceRecord s;
                ok = (bool)(words >> s.texture[0] >> s.texture[1]);
                // Words are split at spaces, so an empty name cannot be typed; "-" stands for it
                // and becomes the empty string the writer expects.
                for (std::string& t : s.texture)
                    if (t == "-") t.clear();
                mesh->surfaces.push_back(s);
            } else if (key == "v") {
                float x, y, z;
                ok = (bool)(words >> x >> y >> z);
                mesh->positions.insert(mesh->positions.end(), {x, y, z});
            } else if (key == "t") {
                float u, v;
                ok = (bool)(words >> u >> v);
                mesh->tcoords.insert(mesh->tcoords.end(), {u, v});
            } else if (key == "c") {
                int c[4];
                ok = (bool)(words >> c[0] >> c[1] >> c[2] >> c[3]);
                for (int k = 0; k < 4 && ok; k++) {
                    // The range is tested on the int, before the cast to a byte could wrap it: 300
                    // would be stored as 44, but ok is then false and the line is rejected.
                    ok = c[k] >= 0 && c[k] <= 255;
                    mesh->colors.push_back((uint8_t)c[k]);
                }
            } else if (key == "f") {
                long i[4] = {0, 0, 0, 0};
                ok = (bool)(words >> i[0] >> i[1] >> i[2]);
                // Without a surface word this read fails, and the index goes back to 0, so "f 0 1
                // 2" stores 0, 1, 2, 0.
                if (ok && !(words >> i[3])) i[3] = 0;
                for (int k = 0; k < 4 && ok; k++) {
                    ok = i[k] >= 0 && i[k] <= 65535;
                    mesh->faces.push_back((uint16_t)i[k]);
                }
            } else {
                ok = false;
            }
            return ok;
        },
        error);
}
