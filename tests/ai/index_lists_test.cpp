// The hex-list helpers of the walking tasks and the battle nodes.

#include "game/ai/gmMRVIndexLists.h"
#include "game/ai/gmMRVZoneOfControl.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks two list helpers and a pointer append against small tables of input and expected result.
// The tables are written as std::vector; IndexList turns a row into the CDynamicArray a helper
// takes, and Values copies the result back so that gtest can compare and print it whole. For the
// append, the slot calculation is tested alone first, so counts near the 32-bit limit need no
// memory behind them. A second test then runs real appends through repeated growth.
CDynamicArray<uint32_t> IndexList(const std::vector<uint32_t>& values)
{
    CDynamicArray<uint32_t> list;
    for (uint32_t v : values)
        list.Add(v);
    return list;
}

std::vector<uint32_t> Values(const CDynamicArray<uint32_t>& list)
{
    return std::vector<uint32_t>(list.begin(), list.end());
}

TEST(IndexLists, IntersectKeepsTheFirstListsOrderAndItsRepeats)
{
    struct Case
    {
        std::vector<uint32_t> a, b, wanted;
    };
    const Case cases[] = {
        {{5, 1, 9, 1}, {1, 9}, {1, 9, 1}},
        {{5, 1}, {}, {}},
        {{}, {1}, {}},
        {{7, 3, 8}, {8, 7}, {7, 8}},
    };
    for (const Case& c : cases)
    {
        CDynamicArray<uint32_t> out = IndexList({42, 43}); // emptied first
        // The return value must agree with the list: true exactly when something was kept. {5, 1,
        // 9, 1} against {1, 9} drops the 5 and keeps both 1s, giving {1, 9, 1}.
        EXPECT_EQ(IntersectIndexLists(IndexList(c.a), IndexList(c.b), out), !c.wanted.empty());
        EXPECT_EQ(Values(out), c.wanted);
    }
}

TEST(IndexLists, RemoveDropsEveryOccurrenceInPlace)
{
    struct Case
    {
        std::vector<uint32_t> list, other, wanted;
    };
    const Case cases[] = {
        {{4, 2, 4, 6}, {4}, {2, 6}},
        {{1, 2, 3}, {3, 2, 1}, {}},
        {{1, 2, 3}, {}, {1, 2, 3}},
        {{9, 8, 7, 8}, {8, 5}, {9, 7}},
    };
    for (const Case& c : cases)
    {
        CDynamicArray<uint32_t> list = IndexList(c.list);
        RemoveIndexesIn(list, IndexList(c.other));
        EXPECT_EQ(Values(list), c.wanted);
    }
}

} // namespace

namespace {

// The pointer helper of the zone map: an append that does not fit is
// refused, never written into a stand-in slot nor left to end the run.
TEST(PointerAppend, GrowsWithinTheHeapsBlockSizesOrRefuses)
{
    // The largest count whose bytes plus 64 still fit in 32 bits; with 8-byte pointers that is
    // 4294967231 / 8 = 536870903, rounded down.
    constexpr uint32_t kMost = uint32_t((0xFFFFFFFFull - 64u) / sizeof(uintptr_t));
    struct Case
    {
        const char* name;
        uint32_t count;
        uint32_t capacity;
        bool growable;
        uint32_t wanted;
    };
    // Worked rows: 10 + 10 / 2 = 15 for growth by half, and 10 + 10 + 1 = 21 for the growable
    // array.
    const Case cases[] = {
        {"an empty array gets one slot", 0, 0, false, 1},
        {"room left: nothing allocated", 10, 20, false, 0},
        {"a full array grows by half", 10, 10, false, 15},
        {"a growable array grows by its capacity and the request", 10, 10, true, 21},
        {"where half again would pass the limit, exactly one more", kMost - 10, kMost - 10, false, kMost - 9},
        {"a growable one near the limit, exactly one more", kMost - 1, kMost - 1, true, kMost},
        {"at the limit nothing fits", kMost, kMost, false, kNoPointerRoom},
        {"a count beyond the limit is refused", 0xFFFFFFFFu, 0xFFFFFFFFu, true, kNoPointerRoom},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PointerAppendSlots(c.count, c.capacity, c.growable), c.wanted);
    }
}

TEST(PointerAppend, AppendsKeepEveryValueInOrder)
{
    CDynamicArray<uintptr_t> values;
    for (uintptr_t v = 1; v <= 100; ++v)
        ASSERT_TRUE(AppendPointer(values, v * 7));
    // Stops the test on a short array, so the indexing below stays inside it.
    ASSERT_EQ(values.GetCount(), 100u);
    for (uint32_t i = 0; i < 100; ++i)
        EXPECT_EQ(values[i], uintptr_t(i + 1) * 7);
}

} // namespace
