// random_test.cpp - the runtime's random sequence that content relies on, and the xorshift generator.
#include "core/random.h"

#include <gtest/gtest.h>

namespace {

TEST(CrtRand, RandFollowsTheRuntimeSequence)
{
    struct Case {
        unsigned int seed;
        int values[5];
    } cases[] = {
        {1, {41, 18467, 6334, 26500, 19169}},
        {0xFFFFFFFFu, {35, 29739, 3374, 11141, 31308}},
        {0, {38, 7719, 21238, 2437, 8855}},
    };
    for (const Case& c : cases) {
        crtSrand(c.seed);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(crtRand(), c.values[i]) << "seed " << c.seed << " draw " << i;
    }
}

TEST(CrtRand, RandStaysWithin15Bits)
{
    crtSrand(12345);
    int max = 0;
    for (int i = 0; i < 100000; ++i) {
        int v = crtRand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, CRT_RAND_MAX);
        if (v > max) max = v;
    }
    EXPECT_GT(max, 32700);
}

TEST(Xorshift, StartsFromTheFixedInitialState)
{
    // Nothing in this program draws before this test, so the state is still the initial one.
    EXPECT_EQ(xorshift_x, 123456789u);
    EXPECT_EQ(xorshift_y, 362436069u);
    EXPECT_EQ(xorshift_z, 521288629u);
    const uint32_t want[3] = {1588437975u, 2268752316u, 3071397075u};
    for (uint32_t w : want) EXPECT_EQ(xorshiftNext(), w);
    xorshiftSeed(123456789, 362436069, 521288629);
    EXPECT_EQ(xorshiftNext(), want[0]) << "reseeding repeats the sequence";
}

}  // namespace
