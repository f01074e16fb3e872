// lwo_writer.h - writes LightWave LWO2 objects (layers, points, polygons, surface tags, surfaces with colour
// and diffuse level, vertex colour maps) from a plain record; used by lwotool and the tests.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct LwoSurface {
    std::string name;            // the tag that polygons name; becomes the imported material's name
    float color[3] = {1, 1, 1};  // COLR
    float diffuse = 1.0f;        // DIFF level
};

struct LwoLayer {
    std::string name;
    std::vector<float> points;                    // x, y, z per point (LightWave space: see docs/meshes.md)
    std::vector<std::vector<uint32_t>> polygons;  // point indices of each polygon, clockwise seen from its front
    std::vector<uint16_t> polygonSurface;         // index into LwoObject::surfaces per polygon
    std::vector<uint32_t> colorPoints;            // points that the colour map assigns, in map order
    std::vector<float> colors;                    // colorDimension floats per entry of colorPoints
    int colorDimension = 3;                       // 3: VMAP "RGB ", 4: VMAP "RGBA"
    std::string colorMapName = "Color";
};

struct LwoObject {
    std::vector<LwoSurface> surfaces;
    std::vector<LwoLayer> layers;
};

// The FORM image; empty with a message in error when the object cannot be written (a polygon naming a point
// or surface that does not exist, more than 1023 points in a polygon, array sizes that disagree).
std::string lwoWrite(const LwoObject& object, std::string* error = nullptr);
// Writes the image to path; false with a message in error on failure.
bool lwoWriteFile(const LwoObject& object, const std::string& path, std::string* error = nullptr);

// The syntax of lwotool's text sources.
extern const char* const kLwoSourceSyntax;
// Reads a text source into object; false with "line N: ..." in error at the first line it cannot read.
bool lwoParseSource(const std::string& text, LwoObject* object, std::string* error = nullptr);
