#include "kernel/zp_object_registry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
ZPUID Id(uint32_t n)
{
    return ZPUID(0x51, n, n, n);
}

std::vector<uint32_t> Walk(HandleList& list)
{
    std::vector<uint32_t> seen;
    ZPUID id;
    for (bool more = list.First(id); more; more = list.Next(id))
        seen.push_back(id.serial);
    return seen;
}

void Fill(HandleList& list, std::initializer_list<uint32_t> serials)
{
    for (uint32_t n : serials)
        list.Add(Id(n), false);
}
} // namespace

TEST(HandleList, UniqueAddKeepsOneNode)
{
    HandleList list;
    EXPECT_TRUE(list.Add(Id(1), true));
    EXPECT_FALSE(list.Add(Id(1), true));
    EXPECT_TRUE(list.Add(Id(2), true));
    EXPECT_TRUE(list.Add(Id(1), false));
    EXPECT_EQ(Walk(list), (std::vector<uint32_t>{1, 2, 1}));
}

TEST(HandleList, RemoveFirstOrEveryMatch)
{
    struct Case
    {
        bool all;
        uint32_t removed;
        std::vector<uint32_t> left;
    };
    const Case cases[] = {
        {false, 1, {2, 1, 3, 1}},
        {true, 1, {2, 3}},
        {false, 3, {1, 2, 1, 1}},
        {true, 9, {1, 2, 1, 3, 1}},
    };
    for (const Case& c : cases)
    {
        HandleList list;
        Fill(list, {1, 2, 1, 3, 1});
        list.Remove(Id(c.removed), c.all);
        EXPECT_EQ(Walk(list), c.left) << "remove " << c.removed << (c.all ? " all" : " first");
        EXPECT_EQ(list.Contains(Id(c.removed)), !c.all && c.removed == 1);
    }
}

TEST(HandleList, LastNodeRemovedLeavesAUsableTail)
{
    HandleList list;
    Fill(list, {1, 2});
    list.Remove(Id(2), false);
    list.Add(Id(3), false);
    list.Remove(Id(1), false);
    list.Add(Id(4), false);
    EXPECT_EQ(Walk(list), (std::vector<uint32_t>{3, 4}));
    EXPECT_EQ(list.GetCount(), 2u);
}

TEST(HandleList, WalkSurvivesRemovingTheCurrentAndTheNextId)
{
    HandleList list;
    Fill(list, {1, 2, 3, 4, 5});
    std::vector<uint32_t> seen;
    ZPUID id;
    for (bool more = list.First(id); more; more = list.Next(id))
    {
        seen.push_back(id.serial);
        list.Remove(id, false);
        // Dropping the node under the cursor moves the cursor past it.
        if (id.serial == 2)
            list.Remove(Id(3), false);
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 4, 5}));
    EXPECT_TRUE(list.IsEmpty());
}

TEST(HandleList, EmptyListWalkFailsAndClearsTheCursor)
{
    HandleList list;
    Fill(list, {1, 2});
    ZPUID id;
    ASSERT_TRUE(list.First(id));
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(list.Next(id)) << "the cursor must not outlive its node";
    EXPECT_FALSE(list.First(id));
    EXPECT_FALSE(list.Next(id));
    EXPECT_EQ(id.serial, 1u) << "a failed walk leaves the out id alone";
}
