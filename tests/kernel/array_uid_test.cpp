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
