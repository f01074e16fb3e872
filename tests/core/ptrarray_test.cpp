// Pointer arrays: growth with ten spare slots, kept contents, and refused reservations.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <vector>

#include "core/ptrarray.h"

namespace {

TEST(PtrArray, ReserveGrowsToRequestPlusTen)
{
    PtrArray a;
    ASSERT_EQ(ptrArrayInit(&a, 0), 1);
    EXPECT_EQ(a.capacity, 0);  // reserving 0 on an empty array needs nothing
    EXPECT_EQ(a.items, nullptr);

    struct Step {
        int reserve;
        int capacity;
    } steps[] = {{5, 15}, {15, 15}, {0, 15}, {16, 26}, {3, 26}, {100, 110}};
    int marks[15];
    for (const Step& s : steps) {
        EXPECT_EQ(ptrArrayReserve(&a, s.reserve), 1) << s.reserve;
        EXPECT_EQ(a.capacity, s.capacity) << s.reserve;
        if (s.reserve == 5) {
            for (int i = 0; i < 15; ++i) a.items[i] = &marks[i];
        }
    }
    for (int i = 0; i < 15; ++i) EXPECT_EQ(a.items[i], &marks[i]) << "slot " << i << " lost in a growth";
    EXPECT_EQ(a.count, 0);
    free(a.items);
}

TEST(PtrArray, PushReallocatesEveryElevenItems)
{
    PtrArray a;
    ASSERT_EQ(ptrArrayInit(&a, 0), 1);
    static int values[40];
    std::vector<int> growths;
    for (int i = 0; i < 40; ++i) {
        int before = a.capacity;
        void** items = ptrArrayPush(&a, &values[i]);
        ASSERT_NE(items, nullptr);
        EXPECT_EQ(items, a.items);
        if (a.capacity != before) growths.push_back(i + 1);
    }
    EXPECT_EQ(growths, (std::vector<int>{1, 12, 23, 34}));
    EXPECT_EQ(a.count, 40);
    EXPECT_EQ(a.capacity, 44);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(a.items[i], &values[i]);
    free(a.items);
}

TEST(PtrArray, InitReservesRequestedRoom)
{
    PtrArray a;
    a.capacity = 99;  // garbage that init must not trust
    a.count = 7;
    a.items = nullptr;
    ASSERT_EQ(ptrArrayInit(&a, 16), 1);
    EXPECT_EQ(a.capacity, 26);
    EXPECT_EQ(a.count, 0);
    free(a.items);
}

TEST(PtrArray, BadReservationsAreRefusedAndLeaveTheArray)
{
    PtrArray a;
    ASSERT_EQ(ptrArrayInit(&a, 20), 1);
    static int x;
    for (int i = 0; i < 20; ++i) ASSERT_NE(ptrArrayPush(&a, &x), nullptr);
    void** items = a.items;

    // A negative n once passed the unsigned check and copied 30 old slots into n + 10 new ones.
    const int bad[] = {-1, -5, -11, INT_MIN, INT_MAX, INT_MAX - 9};
    for (int n : bad) {
        EXPECT_EQ(ptrArrayReserve(&a, n), 0) << n;
        EXPECT_EQ(a.capacity, 30) << n;
        EXPECT_EQ(a.count, 20) << n;
        EXPECT_EQ(a.items, items) << n;
    }
    EXPECT_EQ(ptrArrayReserve(nullptr, 4), 0);
    EXPECT_EQ(ptrArrayInit(nullptr, 4), 0);
    EXPECT_EQ(ptrArrayPush(nullptr, &x), nullptr);

    PtrArray fresh;
    EXPECT_EQ(ptrArrayInit(&fresh, -3), 0);
    EXPECT_EQ(fresh.capacity, 0);
    EXPECT_EQ(fresh.items, nullptr);

    // A full int count cannot grow: the push is refused instead of wrapping to a negative reserve.
    PtrArray full = {INT_MAX, INT_MAX, items};
    EXPECT_EQ(ptrArrayPush(&full, &x), nullptr);
    free(a.items);
}

}  // namespace
