// material.h - materials (a shader program with its material id bits and reflection cube map), the table of
// named templates that hands out fresh copies, and the engine noise textures (from core/random's xorshift).
#pragma once
#include <stdint.h>

struct ShaderProgram;
struct Texture;

struct Material {
    uint32_t flags;              // the material id, uploaded as "materialId" by the scene pass
    Texture* reflectionCubemap;  // bound by matBind; null in templates and fresh copies
    char* name;                  // owned
    Material* templ;             // the template a copy was made from; null in a template
    ShaderProgram* program;  // shared by the template and all its copies; failed (shaderUsable) when its build failed
    uint8_t missingCubemapReported;
};

struct MaterialManager {
    // A new copy of the named template; null (and an error line) for an unknown name.
    static Material* getMaterial(const char* name);
};

// The two noise textures of matInitMaterials: 256 x 256 R8 and RGBA8 (green = red moved by 37, 17).
extern Texture* noiseR;
extern Texture* noiseRGBA;
enum { MAT_NOISE_SIZE = 256 };
// Fills 256 x 256 noise pixels from the generator after seeding it (r: 1 byte per pixel, rgba: 4).
void matFillNoise(uint8_t* r, uint8_t* rgba);

// Start-up: seamless cube maps, the noise textures and every material template.
void matInitMaterials(void);
// A new template under name (replacing the table's pointer when the name exists); never null.
Material* matRegisterTemplate(const char* name, uint32_t flags, ShaderProgram* program);
// Makes the material's program current and binds the noise textures and the cube map from unit 7 down.
void matBind(Material* material);
// Binds the noise textures the program samples (R on 7, then RGBA); returns the number of units used.
int matBindNoiseTextures(ShaderProgram* program);
