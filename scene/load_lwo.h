// load_lwo.h - LightWave objects (".lwo") through the asset importer: one surface per imported mesh with its
// material name and diffuse colour, positions, triangles and the first vertex colour set; normals recomputed.
#pragma once
#include <stdint.h>

class Object;

// Loads a LightWave object through the data layer and uploads it; null when the file is missing (logged) or
// the import fails. The object is named after the part of the path behind its last '/'.
Object* entLoadLWO(const char* path);
// The import and object building of entLoadLWO for bytes already in memory, without the upload (the geometry
// stays dirty); null (logged with the name) when the bytes are empty or the import fails. Faces that are not triangles after the import are skipped.
Object* entImportLWO(const uint8_t* bytes, uint32_t size, const char* name);
