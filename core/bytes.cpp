// bytes.cpp - the big-endian stores.
#include "core/bytes.h"

#include <string.h>

void storeBE16(uint16_t* destination, uint16_t value)
{
    // Shifting selects bytes by value, so host byte order does not matter: 0x1234 gives 12 34.
    unsigned char bytes[2] = {(unsigned char)(value >> 8), (unsigned char)value};
    memcpy(destination, bytes, sizeof(bytes));
}

void storeBE32(uint32_t* destination, uint32_t value)
{
    unsigned char bytes[4] = {(unsigned char)(value >> 24), (unsigned char)(value >> 16), (unsigned char)(value >> 8),
                              (unsigned char)value};
    memcpy(destination, bytes, sizeof(bytes));
}

void storeBEFloat(uint32_t* destination, float value)
{
    uint32_t bits;
    // Copies the bit pattern, where a cast would convert the number: 1.0f becomes 0x3F800000,
    // stored as 3F 80 00 00.
    memcpy(&bits, &value, sizeof(bits));
    storeBE32(destination, bits);
}
