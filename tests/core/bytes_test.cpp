// bytes_test.cpp - the word readers at unaligned addresses, and the big-endian stores read back.
#include "core/bytes.h"

#include <gtest/gtest.h>

namespace {

TEST(Bytes, ReadersTakeTheirByteOrder)
{
    // Starting at the second byte, 12 34 56 78 reads as 0x78563412 when the first byte is the
    // lowest, and as 0x12345678 when it is the highest.
    const uint8_t bytes[6] = {0xAA, 0x12, 0x34, 0x56, 0x78, 0xFF};
    const uint8_t* p = bytes + 1;  // unaligned
    EXPECT_EQ(readLE32(p), 0x78563412u);
    EXPECT_EQ(readBE32(p), 0x12345678u);
    EXPECT_EQ(readBE16(p), 0x1234u);
    EXPECT_EQ(readBE16(bytes + 4), 0x78FFu);
    const uint8_t high[4] = {0xFF, 0x00, 0x00, 0x80};
    EXPECT_EQ(readLE32(high), 0x800000FFu);
    EXPECT_EQ(readBE32(high), 0xFF000080u);
}

TEST(Bytes, StoresReadBackBigEndian)
{
    uint8_t buf[9] = {};
    // Offsets 1 and 5 are both odd, so neither store may rely on alignment.
    storeBE32((uint32_t*)(void*)(buf + 1), 0xCAFEBABEu);
    EXPECT_EQ(readBE32(buf + 1), 0xCAFEBABEu);
    storeBE16((uint16_t*)(void*)(buf + 5), 0xBEEF);
    EXPECT_EQ(readBE16(buf + 5), 0xBEEFu);
    storeBEFloat((uint32_t*)(void*)(buf + 1), 1.0f);
    // 1.0f has the IEEE single bit pattern 0x3F800000.
    EXPECT_EQ(readBE32(buf + 1), 0x3F800000u);
}

}  // namespace
