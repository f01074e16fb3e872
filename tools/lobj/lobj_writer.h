// lobj_writer.h - writes ".lobj" mesh images (big-endian positions, triangles in surfaces, texture names,
// optional texture coordinates and vertex colours) from a plain record; used by lobjtool and the tests.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct LobjSurfaceRecord {
    std::string texture[2];  // "" = none; at most 63 characters
};

struct LobjMesh {
    std::vector<float> positions;  // x, y, z per vertex
    std::vector<float> tcoords;    // u, v per vertex, or empty (then no flag 0x04)
    std::vector<uint8_t> colors;   // four bytes per vertex, or empty (then no flag 0x20)
    std::vector<uint16_t> faces;   // i0, i1, i2, surface index per triangle, written as they are
    std::vector<LobjSurfaceRecord> surfaces;
    bool longRecords = false;  // flag 0x40: 144-byte surface records
};

// The file image; empty with a message in error when the mesh cannot be written (array sizes that disagree, a
// texture name of 64 or more characters). Vertices past 65535 can be written but no face reaches them.
std::string lobjWrite(const LobjMesh& mesh, std::string* error = nullptr);
// Writes the image to path; false with a message in error on failure.
bool lobjWriteFile(const LobjMesh& mesh, const std::string& path, std::string* error = nullptr);

// The syntax of lobjtool's text sources.
extern const char* const kLobjSourceSyntax;
// Reads a text source into mesh; false with "line N: ..." in error at the first line it cannot read.
bool lobjParseSource(const std::string& text, LobjMesh* mesh, std::string* error = nullptr);
