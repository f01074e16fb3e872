// mox_texture.h - textures: a GL name with one image (2D) or six faces (cube map, +X -X +Y -Y +Z -Z),
// built on the CPU, optionally mip-mapped there, and uploaded once into immutable storage.
#pragma once
#include <stdint.h>

#include "engine/image.h"

enum TextureKind { TXT_2D = 1, TXT_CUBEMAP = 2 };

struct Texture {
    uint32_t glName;   // 0 until uploaded
    Image* images[6];  // owned; a 2D texture uses slot 0, a cube map slot i for face i
    int kind;          // TextureKind
};

// The texture's GL name; 0 for null or a texture not uploaded yet.
inline uint32_t txtGLName(const Texture* texture) { return texture ? texture->glName : 0; }

// File names of the cube faces by slot (GL_TEXTURE_CUBE_MAP_POSITIVE_X + slot).
extern const char* const txtCubeFaceNames[6];

// A 2D texture with one zeroed image; null (and a log line) when the image cannot be made.
Texture* txtCreate(int width, int height, uint32_t type);
// A 2D render target: an image record of that size without CPU pixels; the upload clears it to zero on the
// GPU. Null (and a log line) for a size or type no image can have.
Texture* txtCreateTarget(int width, int height, uint32_t type);
// A cube map from folder/rt.png ... folder/ft.png as RGBA8; a face that fails stays null. Never null.
Texture* txtLoadCubeMap(const char* folder);
// An empty 512 x 512 RGBA16F cube map to render into; with mips it samples trilinearly.
Texture* txtCreateCubeMap(bool withMips);
// 1 when either side has more than one bit set (0 counts as a power of two).
int txtIsNPOT(uint32_t width, uint32_t height);
// Builds the mip levels of every face on the CPU (8-bit types); 0 for an unknown kind or a refused face.
int txtGenerateMipmaps(Texture* texture);
// Uploads the texture once (storage, pixels, filters, wrap); nothing when it already has a GL name.
void txtSetupForGL(Texture* texture);
// Re-sends level 0 of an uploaded 2D texture from its CPU pixels.
void txtUpdate(Texture* texture);
// Frees the CPU pixels and levels of an uploaded texture; nothing before the upload.
void txtFreeImageData(Texture* texture);
// Frees the images, the GL texture and the record; null is ignored.
void txtFree(Texture* texture);
