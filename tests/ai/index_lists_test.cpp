// The hex-list helpers of the walking tasks and the battle nodes.

#include "game/ai/gmMRVIndexLists.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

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
