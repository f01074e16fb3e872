// The runtime's random sequence that content relies on, and the replaceable high-resolution counter.
#include <gtest/gtest.h>

#include "platform/plat_sys.h"

namespace {

TEST(PlatSys, RandFollowsTheRuntimeSequence)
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
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(crtRand(), c.values[i]) << "seed " << c.seed << " draw " << i;
    }
}

TEST(PlatSys, RandStaysWithin15Bits)
{
    crtSrand(12345);
    int max = 0;
    for (int i = 0; i < 100000; ++i) {
        int v = crtRand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, CRT_RAND_MAX);
        if (v > max)
            max = v;
    }
    EXPECT_GT(max, 32700);
}

int64_t g_ticks = 0;
int64_t fake() { return g_ticks; }

TEST(PlatSys, CounterSourceCanBeReplaced)
{
    platSetCounterSource(fake);
    g_ticks = 3 * platCounterFrequency() / 2;
    EXPECT_EQ(platCounter(), g_ticks);
    EXPECT_DOUBLE_EQ(platCounterSeconds(), 1.5);
    platSetCounterSource(nullptr);
    int64_t a = platCounter();
    int64_t b = platCounter();
    EXPECT_GE(b, a) << "the real counter is monotonic";
    EXPECT_GT(platCounterFrequency(), 0);
}

} // namespace
