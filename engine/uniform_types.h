// uniform_types.h - the uniform-type bits and the uniform value record shared by the shader code and
// the attribute tree that "bind:" comments attach uniforms to.
#pragma once
#include <stdint.h>

enum UniformType {
    UNIFORM_FLOAT = 1,
    UNIFORM_INT = 2,
    UNIFORM_UINT = 4,
    UNIFORM_VEC2 = 8,
    UNIFORM_VEC3 = 16,
    UNIFORM_VEC4 = 32,
    UNIFORM_MAT3 = 64,
    UNIFORM_MAT4 = 128,
    UNIFORM_SAMPLER2D = 256,
    UNIFORM_SAMPLERCUBE = 512,
    UNIFORM_IMAGE2D = 1024,
};

struct AttributeBinding;

// One uniform of a program with its CPU-side value; allocated with its name inline after the record.
struct ShaderUniform {
    int location;               // GL location after linking; -1 when the program has no such active uniform
    int isArray;                // declared with a size in brackets
    int count;                  // elements
    AttributeBinding* binding;  // attribute-tree binding of a "bind:" comment, else null
    uint32_t type;              // UniformType bits; 0 for a type the scanner does not know
    void* value;                // owned storage of valueSize bytes; null when valueSize is 0
    uint32_t valueSize;         // bytes of value: count elements of the type's size (64 for placeholders)
    char* bindPath;             // owned attribute path after "bind:", or null
    char name[];                // zero-terminated
};

// Bytes of one element of a uniform type (0 for unknown types).
inline uint32_t uniformTypeSize(uint32_t type)
{
    switch (type) {
    case UNIFORM_FLOAT:
    case UNIFORM_INT:
    case UNIFORM_UINT: return 4;
    case UNIFORM_VEC2: return 8;
    case UNIFORM_VEC3: return 12;
    case UNIFORM_VEC4: return 16;
    case UNIFORM_MAT3: return 36;
    case UNIFORM_MAT4: return 64;
    case UNIFORM_SAMPLER2D:
    case UNIFORM_SAMPLERCUBE:
    case UNIFORM_IMAGE2D: return 4;
    default: return 0;
    }
}
