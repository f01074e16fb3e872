// shader_source.h - shader stage text before compilation: file loading with one level of "#include",
// the "#version" line moved ahead of the caller's defines, and the scan of uniform declarations.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "engine/uniform_types.h"

// A growable array of owned strings (the include files of a stage).
struct StringArray {
    uint32_t capacity;
    uint32_t count;
    char** items;  // null while empty
};

// Stores value at index, growing the array to index + 11 entries when needed (new entries are null).
void strarraySet(StringArray* array, uint32_t index, char* value);
// Frees every string and the array; the record is left empty.
void strarrayClear(StringArray* array);

// Loads a shader file through the data layer and expands its "#include <name>" lines (one level, names
// relative to the file's folder); appends each included path to includes. Owned text, or null on failure.
char* shaderPreprocessInclude(const char* path, StringArray* includes);

// The compiler input of a stage: the first "#version" line (when text has one; it is turned into a
// comment in text), then defines (when given), then text. text is changed in place.
std::vector<std::string> shaderAssembleSources(char* text, const char* defines);

// Scans text for uniform declarations in the first column; returns a null-terminated list of new
// records in declaration order (location 0) and stores their number; null when out of memory.
ShaderUniform** shaderParseUniforms(const char* text, int* count);

// A new uniform record with count elements of type's size in zeroed storage; null when out of memory.
ShaderUniform* shaderCreateUniform(const char* name, uint32_t type, int count, int isArray, uint32_t valueSize);
// Frees a record with its storage, bind path and bindings; null is ignored.
void shaderFreeUniform(ShaderUniform* uniform);
// Frees a null-terminated list and its records; null is ignored.
void shaderFreeUniformList(ShaderUniform** list);
