// lwo_source.cpp - the text source of lwotool: surfaces, layers, points, point colours and polygons one a line,
// so that a LightWave object can be written, read and kept in the repository as text.
#include "tools/lwo/lwo_writer.h"
#include "tools/mesh_text.h"

// Builds an LwoObject from text, one record a line. meshReadLines passes each keyword and its
// words to a lambda that works on two pieces of running state: the last layer of the object, which
// receives points, colours and polygons, and the current surface index, which each polygon is
// tagged with. So order matters: a surface must come before the first polygon and a point before
// its colour. The current surface carries over into a new layer.
const char* const kLwoSourceSyntax =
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

bool lwoParseSource(const std::string& text, LwoObject* object, std::string* error)
{
    // The lambda takes layers.back() on each line, so one layer must exist even when the text has
    // no layer line.
    if (object->layers.empty()) object->layers.emplace_back();
    int surface = -1;
    return meshReadLines(
        text,
        [object, &surface](const std::string& key, std::istringstream& words) {
            LwoLayer& layer = object->layers.back();
            bool ok = true;
            if (key == "surface") {
                LwoSurface s;
                ok = (bool)(words >> s.name >> s.color[0] >> s.color[1] >> s.color[2]);
                // A failed read can overwrite the member with 0, so the default is set again here.
                if (ok && !(words >> s.diffuse)) s.diffuse = 1.0f;
                surface = (int)object->surfaces.size();
                object->surfaces.push_back(s);
            } else if (key == "use") {
                std::string name;
                ok = false;
                if (words >> name)
                    for (size_t i = 0; i < object->surfaces.size(); i++)
                        if (object->surfaces[i].name == name) {
                            // The search does not stop at a match, so among surfaces of the same
                            // name the latest is used.
                            surface = (int)i;
                            ok = true;
                        }
            } else if (key == "layer") {
                std::string name;
                words >> name;
                // A layer that is still empty is renamed instead of followed by another, so a
                // leading layer line names the one made at the start. Adding a layer may move the
                // others, which is why the name goes in through back() and not through the layer
                // reference.
                if (!layer.points.empty() || !layer.polygons.empty()) object->layers.emplace_back();
                object->layers.back().name = name;
            } else if (key == "v") {
                float x, y, z;
                ok = (bool)(words >> x >> y >> z);
                layer.points.insert(layer.points.end(), {x, y, z});
            } else if (key == "c") {
                float c[4];
                int n = 0;
                while (n < 4 && words >> c[n]) n++;
                // The first colour in a layer fixes the number of values: after "c 1 0 0" a line
                // with four is refused.
                ok = (n == 3 || n == 4) && !layer.points.empty() &&
                     (layer.colorPoints.empty() || layer.colorDimension == n);
                if (ok) {
                    layer.colorDimension = n;
                    // Points may go without a colour, so each colour records its point: after
                    // three v lines, 9 / 3 - 1 gives index 2.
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
                // With no surface chosen yet the index is still -1 and the line fails, as does a
                // polygon without indices.
                ok = ok && surface >= 0 && !polygon.empty();
                layer.polygons.push_back(polygon);
                // Kept in step with polygons, one surface index for each entry.
                layer.polygonSurface.push_back((uint16_t)surface);
            } else {
                ok = false;
            }
            return ok;
        },
        error);
}
