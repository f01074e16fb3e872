// png_bytes.h - PNG files made in memory from RGBA8 pixels, for tests that need image files.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

// The PNG file of a width x height RGBA8 image (rows top to bottom); empty when encoding fails.
std::string pngEncodeRGBA(int width, int height, const std::vector<uint8_t>& rgba);
