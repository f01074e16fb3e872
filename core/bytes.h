// bytes.h - byte order of the file formats: readers of little- and big-endian words, and the big-endian
// stores the in-memory mesh builder writes through (core/noise.h installs them as its hooks). None needs
// an aligned address.
#pragma once
#include <stdint.h>

inline uint32_t readLE32(const uint8_t* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline uint16_t readBE16(const uint8_t* p) { return (uint16_t)((uint32_t)p[0] << 8 | p[1]); }
inline uint32_t readBE32(const uint8_t* p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// Writes value's two bytes high byte first.
void storeBE16(uint16_t* destination, uint16_t value);
// Writes value's four bytes most significant first.
void storeBE32(uint32_t* destination, uint32_t value);
// Writes the float's IEEE-754 bit pattern as storeBE32 does.
void storeBEFloat(uint32_t* destination, float value);
