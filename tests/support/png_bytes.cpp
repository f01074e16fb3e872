// png_bytes.cpp - libpng writing into a string.
#include "tests/support/png_bytes.h"

#include <png.h>

// Encodes RGBA8 pixels as a PNG held in a string. libpng hands over its output in pieces through
// this callback, which finds the target string in the pointer registered with png_set_write_fn.
static void appendBytes(png_structp png, png_bytep data, png_size_t size)
{
    ((std::string*)png_get_io_ptr(png))->append((const char*)data, size);
}

std::string pngEncodeRGBA(int width, int height, const std::vector<uint8_t>& rgba)
{
    std::string out;
    // A 2 x 2 image needs 16 bytes; a shorter buffer would be read past its end.
    if (width <= 0 || height <= 0 || rgba.size() < (size_t)width * height * 4) return out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return out;
    }
    // libpng reports errors by jumping back here, so the partial output is dropped and an empty
    // string returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::string();
    }
    png_set_write_fn(png, &out, appendBytes, nullptr);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++) png_write_row(png, (png_bytep)&rgba[(size_t)y * width * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}
