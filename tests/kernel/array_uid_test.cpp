/*
 * Checks how an array of ids drops dead ids and how it keeps its ids when its storage changes.
 * RemoveInvalid judges an id against the registry that g_objectRegistry points to, so the tests
 * that call it first swap that global for their own scope. The growth test needs no registry,
 * since it compares ids with known values and with the null id.
 */
#include "kernel/zp_array.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_uid.h"

#include <gtest/gtest.h>

TEST(DynamicArrayUid, RemoveInvalidKeepsLiveIdsInOrder)
{
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> scope(g_objectRegistry, &registry);
    int a = 0, b = 0, c = 0;
    ZPUID ia = registry.Add(&a, 1), ib = registry.Add(&b, 1), ic = registry.Add(&c, 1);

    CDynamicArray<ZPUID> ids;
    ids.Add(ia);
    ids.Add(ZPUID());
    ids.Add(ib);
    ids.Add(ic);
    ids.Add(ib);
    // ib sits in the array twice, so both copies must go along with the null id: five entries
    // become two.
    registry.Remove(ib);
    ZPUID reused = registry.Add(&b, 1); // same slot, new serial: the old id stays stale
    ids.RemoveInvalid();

    ASSERT_EQ(ids.GetCount(), 2u);
    EXPECT_EQ(ids[0], ia);
    EXPECT_EQ(ids[1], ic);
    EXPECT_NE(reused, ib);
}

TEST(DynamicArrayUid, WithoutAKernelNoIdIsValid)
{
    ScopedGlobal<ObjectRegistry> scope(g_objectRegistry, nullptr);
    CDynamicArray<ZPUID> ids;
    ids.AddNew();
    ids.RemoveInvalid();
    EXPECT_EQ(ids.GetCount(), 0u);
}

// Id arrays move their ids as bytes when they grow: every way an array gets
// new storage keeps the ids it holds and gives the new slots the null id.
TEST(DynamicArrayUid, GrowingKeepsTheIdsAndNewSlotsHoldTheNullId)
{
    struct Case
    {
        const char* what;
        bool growable;
        uint32_t shrinkTo;
    };
    const Case cases[] = {
        {"grown by adds", false, 0},
        {"grown after a reserve", true, 0},
        {"shrunk to new storage, then grown", false, 7},
        {"shrunk within a reserve, then grown", true, 7},
    };
    // The fields vary with n, so an id that lands in the wrong slot compares unequal.
    const auto idOf = [](uint32_t n) { return ZPUID(3, n, n + 100, n); };
    for (const Case& c : cases)
    {
        CDynamicArray<ZPUID> ids;
        if (c.growable)
            ids.Reserve(2);
        for (uint32_t n = 0; n < 40; ++n)
            ids.Add(idOf(n));
        uint32_t kept = 40;
        if (c.shrinkTo)
        {
            ids.SetSize(c.shrinkTo);
            kept = c.shrinkTo;
        }
        // With shrinkTo 7 the count goes 40, 7, 57, so indexes 7 to 39 held ids before and must
        // now read as null.
        ids.SetSize(kept + 50);
        ASSERT_EQ(ids.GetCount(), kept + 50) << c.what;
        for (uint32_t n = 0; n < kept; ++n)
            ASSERT_EQ(ids[n], idOf(n)) << c.what << ", id " << n;
        for (uint32_t n = kept; n < kept + 50; ++n)
            ASSERT_TRUE(ids[n].IsNull()) << c.what << ", slot " << n;
    }
}
