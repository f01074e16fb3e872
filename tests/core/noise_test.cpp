// Noise tables from the seeded generator, the draw count they leave behind, and big-endian stores.
#include <gtest/gtest.h>

#include <string.h>

#include "core/noise.h"
#include "core/random.h"

namespace {

// Pins the exact output of noiseInit and the byte layout of the store functions, so a changed draw
// order or rounding shows up as a wrong number. The tables and the generator are global state:
// each table test calls noiseInit itself before reading, and the next crtRand value tells how far
// the generator has moved. The store test has to run noiseInstallStores before it calls through
// the g_store hooks.
TEST(Noise, TablesStartWithTheSeededValues)
{
    crtSrand(1234);  // whatever came before, noiseInit re-seeds
    noiseInit();
    // Values of the 15-bit generator seeded with 0xFFFFFFFF: the shuffle, then A, B, C per index.
    const unsigned char perm[8] = {35, 43, 57, 91, 76, 109, 3, 141};
    const int a[4] = {34762, -43070, -18861, -53967};
    const int b[4] = {27669, -32898, -53235, -28637};
    const int c[4] = {3932, 15916, -57335, -40222};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(g_noisePermutation[i], perm[i]) << i;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g_noiseGradientA[i], a[i]) << i;
        EXPECT_EQ(g_noiseGradientB[i], b[i]) << i;
        EXPECT_EQ(g_noiseGradientC[i], c[i]) << i;
    }
    EXPECT_EQ(g_noisePermutation[256], g_noisePermutation[0]);
    // Has to be the first draw after noiseInit, since its value marks the position in the
    // sequence. One draw more or less while building the tables would shift whatever a caller
    // draws next.
    EXPECT_EQ(crtRand(), 25364) << "noiseInit draws exactly 1024 values after seeding";

    int seen[256] = {0};
    for (int i = 0; i < 256; ++i) seen[g_noisePermutation[i]]++;
    for (int i = 0; i < 256; ++i) EXPECT_EQ(seen[i], 1) << "the shuffle is a permutation";
    for (int i = 0; i < 256; ++i) {
        EXPECT_GE(g_noiseGradientA[i], -65536);
        EXPECT_LE(g_noiseGradientA[i], 65540);
    }
}

TEST(Noise, SecondCallRebuildsTheSameTables)
{
    noiseInit();
    unsigned char perm[257];
    int a[256], falloff[1024];
    memcpy(perm, g_noisePermutation, sizeof(perm));
    memcpy(a, g_noiseGradientC, sizeof(a));
    memcpy(falloff, g_noiseFalloff, sizeof(falloff));
    // Keeps the value that follows a build; the extra draw below then moves the generator on, so
    // the second build can match only if noiseInit seeds again.
    int next = crtRand();
    crtRand();
    noiseInit();
    EXPECT_EQ(memcmp(perm, g_noisePermutation, sizeof(perm)), 0);
    EXPECT_EQ(memcmp(a, g_noiseGradientC, sizeof(a)), 0);
    EXPECT_EQ(memcmp(falloff, g_noiseFalloff, sizeof(falloff)), 0);
    EXPECT_EQ(crtRand(), next);
}

TEST(Noise, FalloffIsScaledSmoothstep)
{
    noiseInit();
    struct Case {
        // Values are 1024 * (3t^2 - 2t^3) with t = a / 1024, cut to an integer. For 256, t is 0.25
        // and 0.15625 * 1024 = 160; for 1023 the result is about 1023.997, which must become 1023
        // and not round up to 1024.
        int a, value;
    } cases[] = {{0, 0}, {1, 0}, {256, 160}, {512, 512}, {768, 864}, {1023, 1023}};
    for (const Case& c : cases) EXPECT_EQ(g_noiseFalloff[c.a], c.value) << c.a;
    for (int a = 1; a < 1024; ++a) ASSERT_GE(g_noiseFalloff[a], g_noiseFalloff[a - 1]) << a;
}

TEST(Noise, StoresWriteMostSignificantByteFirst)
{
    // Written at an odd offset: blob fields are not aligned.
    struct Case {
        int kind;  // 16, 32 or 0 for float
        uint32_t value;
        float f;
        unsigned char bytes[4];
        int size;
    } cases[] = {
        {16, 0x1234, 0, {0x12, 0x34}, 2},
        {32, 0x11223344, 0, {0x11, 0x22, 0x33, 0x44}, 4},
        {32, 0xFF000001, 0, {0xFF, 0x00, 0x00, 0x01}, 4},
        {0, 0, 1.0f, {0x3F, 0x80, 0x00, 0x00}, 4},
        {0, 0, -2.5f, {0xC0, 0x20, 0x00, 0x00}, 4},
    };
    noiseInstallStores();
    ASSERT_EQ(g_store16, &storeBE16);
    ASSERT_EQ(g_store32, &storeBE32);
    ASSERT_EQ(g_storeFloat, &storeBEFloat);
    for (const Case& c : cases) {
        for (int viaHook = 0; viaHook < 2; ++viaHook) {
            unsigned char buf[8];
            // The fill makes stray writes visible on both sides of the value, and it also proves
            // that zero bytes, as in 0xFF000001, are really written.
            memset(buf, 0xAA, sizeof(buf));
            void* dst = buf + 1;
            if (c.kind == 16)
                (viaHook ? g_store16 : storeBE16)((uint16_t*)dst, (uint16_t)c.value);
            else if (c.kind == 32)
                (viaHook ? g_store32 : storeBE32)((uint32_t*)dst, c.value);
            else
                (viaHook ? g_storeFloat : storeBEFloat)((uint32_t*)dst, c.f);
            EXPECT_EQ(buf[0], 0xAA);
            EXPECT_EQ(memcmp(buf + 1, c.bytes, c.size), 0) << std::hex << c.value << " " << c.f;
            EXPECT_EQ(buf[1 + c.size], 0xAA) << "nothing written past the value";
        }
    }
}

}  // namespace
