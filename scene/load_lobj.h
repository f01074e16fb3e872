// load_lobj.h - the engine's own big-endian mesh file ".lobj" (positions, triangles in surfaces, two texture
// names per surface, optional texture coordinates and vertex colours) and the in-memory tube in that format.
#pragma once
#include <stdint.h>

class Object;

// Flag bits of the byte at offset 7.
enum LobjFlag { LOBJ_NORMALS = 0x01, LOBJ_TCOORDS = 0x04, LOBJ_COLORS = 0x20, LOBJ_LONG_RECORDS = 0x40 };
#define LOBJ_MAX_SURFACES 64
#define LOBJ_NAME_SIZE 64
#define LOBJ_RECORD_SIZE 136       // 8 spare bytes and two names
#define LOBJ_LONG_RECORD_SIZE 144  // 16 spare bytes and two names

// Loads a whole .lobj file through the data layer, names the object after the part of the path behind its
// last '/' and uploads it; null when the file is missing or its bytes are refused.
Object* entLoadFile(const char* path);
// Builds and uploads the object of a .lobj image of size bytes; null (with a log line) when the counts do not
// fit the bytes. Faces with a vertex index at or above the vertex count are dropped, never drawn.
Object* entLoad(const uint8_t* buffer, uint32_t size);
// entLoad without the upload: the geometry stays dirty and is sent when first bound (no GL needed here).
Object* entParseLobj(const uint8_t* buffer, uint32_t size);
// A tube around the y axis from y0 towards y1 with (rings + 1) rings of (segments + 1) vertices, as a zeroed
// .lobj image through the big-endian store hooks (the caller frees it); its byte size goes to size when given.
// Null when the allocation fails or the vertices would not fit 16-bit indices.
uint8_t* geomCreateTubeLobj(float y0, float y1, float radius, int segments, int rings, uint32_t* size = nullptr);
