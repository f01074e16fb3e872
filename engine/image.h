// image.h - pictures in CPU memory: the image types with their GL formats, creation, and the
// PNG (libpng) and PVR version 3 readers that fill them through the data layer.
#pragma once
#include <stddef.h>
#include <stdint.h>

#define IMG_MAX_LEVELS 12
// Largest side accepted from a file or a caller; keeps every size product far from overflow.
#define IMG_MAX_SIDE 16384

enum ImageType {
    IMG_RGBA8 = 1,
    IMG_DEPTH24 = 2,
    IMG_DEPTH32F = 3,
    IMG_RGB8 = 4,
    IMG_RGB32F = 5,
    IMG_RGB16F = 6,
    IMG_RGBA32F = 7,
    IMG_RGBA16F = 8,
    IMG_R8 = 9,
    IMG_R16F = 10,
    IMG_R32F = 11,
    IMG_RG8 = 12,
    IMG_COMPRESSED_4BPP = 13,
};

struct Image {
    void* pixels;                  // level 0, rows top to bottom; null for depth types
    void* levels[IMG_MAX_LEVELS];  // [0] = pixels once levels exist; [1..] owned smaller levels
    int width, height;
    int mipCount;               // 1 after creation; >= 2 means the image has mip levels
    int type;                   // ImageType
    uint32_t glFormat, glType;  // recorded at upload
    int compressed;             // 1 for PVR data
};

// Bytes per pixel of a type; logs and answers 1 for codes outside 1..12.
int imgBytesForImageType(uint32_t type);
// GL internal format of types 1..12 (GL_RGBA8 and an error otherwise).
uint32_t txtGetInternalFormat(uint32_t type);
// GL data type of types 1..13 (GL_UNSIGNED_BYTE and an error otherwise).
uint32_t txtGetDataType(uint32_t type);
// GL pixel format of types 1..12 (0 otherwise); the upload looks it up.
uint32_t txtGetFormat(uint32_t type);
// 1 for the depth types.
int imgIsDepthType(uint32_t type);

// A zeroed image; no buffer for depth types; null when a side exceeds IMG_MAX_SIDE or memory runs out.
Image* imgCreate(uint32_t width, uint32_t height, uint32_t type);
// Frees the pixels, every owned level and the record; null is ignored.
void imgFree(Image* image);
// Reads a PNG through the data layer (archive first) and converts it to the given type.
Image* imgLoadType(const char* path, uint32_t type);
// Decodes a PNG held in memory; name is used in the log lines only.
Image* imgDecodePNG(const uint8_t* data, size_t size, uint32_t type, const char* name);
// Converts one row of n RGBA8 pixels into the destination type (1, 4, 9 or 12).
void imgConvert(const uint8_t* source, uint8_t* destination, uint32_t type, int n);
// Reads a PVR version 3 file from disk under the base path.
Image* imgLoadPVR(const char* path);
// Parses a PVR version 3 file held in memory; name is used in the log lines only.
Image* imgParsePVR(const uint8_t* data, size_t size, const char* name);
