#include "kernel/zp_object_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Many ids, each added up to three times, removed one or all at a time in a
// scattered order, against a plain vector doing the same: the id index must
// find the first equal node in list order whatever was removed before.
TEST(HandleList, LongListsKeepListOrderThroughScatteredRemovals)
{
    HandleList list;
    std::vector<ZPUID> model;
    const auto walked = [&list] {
        std::vector<ZPUID> seen;
        ZPUID id;
        for (bool more = list.First(id); more; more = list.Next(id))
            seen.push_back(id);
        return seen;
    };
    // Ids that differ only in the kind or the object word are different ids.
    const auto idOf = [](uint32_t n) { return ZPUID(n % 3, n % 5, n / 15, n / 15); };
    for (uint32_t n = 0; n < 3000; ++n)
    {
        const ZPUID id = idOf(n * 7919u % 2000u);
        list.Add(id, false);
        model.push_back(id);
    }
    EXPECT_FALSE(list.Add(idOf(11), true));
    for (uint32_t n = 0; n < 1500; ++n)
    {
        const ZPUID id = idOf(n * 104729u % 2100u);
        const bool all = n % 4 == 0;
        list.Remove(id, all);
        for (auto at = model.begin(); at != model.end();)
        {
            if (*at != id)
            {
                ++at;
                continue;
            }
            at = model.erase(at);
            if (!all)
                break;
        }
        if (n % 300 == 0)
        {
            ASSERT_EQ(walked(), model) << "after " << n << " removals";
        }
    }
    EXPECT_EQ(walked(), model);
    EXPECT_EQ(list.GetCount(), uint32_t(model.size()));
    for (uint32_t n = 0; n < 2100; ++n)
    {
        const ZPUID id = idOf(n);
        const bool held = std::find(model.begin(), model.end(), id) != model.end();
        ASSERT_EQ(list.Contains(id), held) << n;
        EXPECT_EQ(list.Add(id, true), !held) << n;
    }
}

// Ids of a registry are placed in the index by their slots. Lists whose
// slots follow one another, lie a power of two apart (as far apart as the
// index is long, and farther), or repeat with new serials (a slot issued
// again) must still find every id, in list order, through adds and removals.
TEST(HandleList, IdsFoundWhateverTheSpacingOfTheirSlots)
{
    struct Case
    {
        const char* what;
        uint32_t count;
        uint32_t slotStep;
        uint32_t serialsPerSlot;
    };
    const Case cases[] = {
        {"slots one after another", 3000, 1, 1},
        {"slots 64 apart", 2000, 64, 1},
        {"slots 4096 apart", 2000, 4096, 1},
        {"slots 65536 apart", 1500, 65536, 1},
        {"every slot issued three times", 3000, 1, 3},
        {"a list longer than 32768", 40000, 3, 1},
    };
    for (const Case& c : cases)
    {
        HandleList list;
        std::vector<ZPUID> model;
        const auto idOf = [&c](uint32_t n) {
            const uint32_t slot = n / c.serialsPerSlot * c.slotStep;
            return ZPUID(5, slot, n, slot);
        };
        for (uint32_t n = 0; n < c.count; ++n)
        {
            list.Add(idOf(n), false);
            model.push_back(idOf(n));
        }
        // Every third id from the front, then every fifth of those left from
        // the back.
        for (uint32_t n = 0; n < c.count; n += 3)
        {
            list.Remove(idOf(n), false);
            model.erase(std::find(model.begin(), model.end(), idOf(n)));
        }
        for (uint32_t n = c.count; n-- > 0;)
            if (n % 5 == 0 && n % 3 != 0)
            {
                list.Remove(idOf(n), true);
                model.erase(std::find(model.begin(), model.end(), idOf(n)));
            }
        ASSERT_EQ(list.GetCount(), uint32_t(model.size())) << c.what;
        std::vector<ZPUID> walked;
        ZPUID id;
        for (bool more = list.First(id); more; more = list.Next(id))
            walked.push_back(id);
        EXPECT_EQ(walked, model) << c.what;
        for (uint32_t n = 0; n < c.count; ++n)
            ASSERT_EQ(list.Contains(idOf(n)), n % 3 != 0 && n % 5 != 0) << c.what << ", id " << n;
        EXPECT_FALSE(list.Contains(ZPUID(5, c.slotStep, c.count + 1, c.slotStep))) << c.what << ": a new serial";
    }
}

// Emptying a list and filling it again takes no new memory: the nodes of the
// removed ids are kept for the next ones.
TEST(HandleList, RemovedNodesServeTheNextAdds)
{
    HandleList list;
    for (uint32_t n = 0; n < 1000; ++n)
        list.Add(Id(n), false);
    const uint32_t spare = list.GetKeptNodes();
    for (uint32_t n = 1000; n-- > 0;)
        list.Remove(Id(n), false);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetKeptNodes(), spare + 1000);
    for (uint32_t n = 0; n < 1000; ++n)
        list.Add(Id(n + 5000), true);
    EXPECT_EQ(list.GetKeptNodes(), spare) << "the adds took the kept nodes, no new ones";
    list.Clear();
    EXPECT_EQ(list.GetKeptNodes(), spare + 1000);
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_FALSE(list.Contains(Id(5000)));
}
