// The replaceable high-resolution counter.
#include <gtest/gtest.h>

#include "platform/plat_sys.h"

namespace {

int64_t g_ticks = 0;
int64_t fake() { return g_ticks; }

TEST(PlatSys, CounterSourceCanBeReplaced)
{
    platSetCounterSource(fake);
    // Multiplying before dividing keeps the half second: at 1000 ticks a second this gives 1500,
    // read back as 1.5.
    g_ticks = 3 * platCounterFrequency() / 2;
    EXPECT_EQ(platCounter(), g_ticks);
    EXPECT_DOUBLE_EQ(platCounterSeconds(), 1.5);
    // Null restores the real counter for the checks below.
    platSetCounterSource(nullptr);
    int64_t a = platCounter();
    int64_t b = platCounter();
    EXPECT_GE(b, a) << "the real counter is monotonic";
    EXPECT_GT(platCounterFrequency(), 0);
}

}  // namespace
