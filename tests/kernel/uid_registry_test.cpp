/*
 * Exercises the registry that issues ids for object addresses and turns them back into pointers,
 * and then the nil test and text form of UUIDs. Add issues an id, Resolve and IsValid accept it
 * while its slot still holds that very id, and Remove frees the slot for a later Add. Registry
 * tests build their own local registry, so serials and slots start afresh and can be compared with
 * literal numbers. One test also puts a registry behind the process-wide pointer, through which an
 * id resolves itself.
 */
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_string.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Supplies distinct addresses to register; the integers themselves are not read.
int g_objects[4];
} // namespace

TEST(ObjectRegistry, FirstIdsCountSerialsAndSlotsFromTheStart)
{
    ObjectRegistry registry;
    EXPECT_EQ(registry.GetCapacity(), 0u);
    ZPUID first = registry.Add(&g_objects[0], 0x4C);
    ZPUID second = registry.Add(&g_objects[1], 0x4D);
    EXPECT_EQ(first.serial, 1u);
    EXPECT_EQ(first.slot, 0u);
    EXPECT_EQ(first.kind, 0x4Cu);
    EXPECT_EQ(second.serial, 2u);
    EXPECT_EQ(second.slot, 1u);
    EXPECT_EQ(second.kind, 0x4Du);
    EXPECT_EQ(registry.GetCapacity(), ObjectRegistry::kInitialCapacity);
    EXPECT_EQ(registry.Resolve(first), &g_objects[0]);
    EXPECT_EQ(registry.Resolve(second), &g_objects[1]);
}

TEST(ObjectRegistry, RevokedIdStaysInvalidWhenItsSlotIsReissued)
{
    ObjectRegistry registry;
    ZPUID old = registry.Add(&g_objects[0], 0x4C);
    registry.Remove(old);
    EXPECT_FALSE(registry.IsValid(old));
    // The same address and kind go back into the freed slot, so the serial is what keeps the two
    // ids apart.
    ZPUID fresh = registry.Add(&g_objects[0], 0x4C);
    EXPECT_EQ(fresh.slot, old.slot);
    EXPECT_NE(fresh.serial, old.serial);
    EXPECT_FALSE(registry.IsValid(old));
    EXPECT_EQ(registry.Resolve(old), nullptr);
    EXPECT_EQ(registry.Resolve(fresh), &g_objects[0]);
    // Revoking the stale copy must not take the new holder's id away.
    registry.Remove(old);
    EXPECT_TRUE(registry.IsValid(fresh));
}

TEST(ObjectRegistry, AnyChangedWordMakesAnIdForeign)
{
    ObjectRegistry registry;
    // Occupies slot 0, so the id under test gets slot 1 and the case that names slot 0 meets
    // another object's entry.
    registry.Add(&g_objects[0], 0x4C);
    ZPUID id = registry.Add(&g_objects[1], 0x4E);
    struct Case
    {
        const char* what;
        ZPUID forged;
    };
    const Case cases[] = {
        {"kind", ZPUID(id.kind + 1, id.object, id.serial, id.slot)},
        {"object", ZPUID(id.kind, id.object + 1, id.serial, id.slot)},
        {"serial", ZPUID(id.kind, id.object, id.serial + 1, id.slot)},
        {"slot in use by another", ZPUID(id.kind, id.object, id.serial, 0)},
        {"free slot", ZPUID(id.kind, id.object, id.serial, 5)},
        {"slot beyond the table", ZPUID(id.kind, id.object, id.serial, 5000)},
        {"null id", ZPUID()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(registry.IsValid(c.forged));
        EXPECT_EQ(registry.Resolve(c.forged), nullptr);
        // Remove must ignore a foreign id. A removal that went by slot alone would revoke the live
        // id in the kind, object and serial cases, which all carry its slot.
        registry.Remove(c.forged);
        EXPECT_TRUE(registry.IsValid(id));
    }
}

TEST(ObjectRegistry, TheSameAddressRegisteredTwiceGetsTwoIds)
{
    ObjectRegistry registry;
    ZPUID a = registry.Add(&g_objects[2], 0x61);
    ZPUID b = registry.Add(&g_objects[2], 0x61);
    EXPECT_NE(a, b);
    registry.Remove(a);
    EXPECT_FALSE(registry.IsValid(a));
    EXPECT_EQ(registry.Resolve(b), &g_objects[2]);
}

TEST(ObjectRegistry, FreeSlotsBelowTheHintWaitForARelease)
{
    ObjectRegistry registry;
    std::vector<ZPUID> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(registry.Add(&g_objects[i], 1));
    registry.Remove(ids[1]);
    registry.Remove(ids[3]);
    // The hint sits on slot 3 now: slot 1 is passed over.
    EXPECT_EQ(registry.Add(&g_objects[0], 1).slot, 3u);
    // Slot 1 is still free, but the search runs upwards from the hint and reaches 4.
    EXPECT_EQ(registry.Add(&g_objects[0], 1).slot, 4u);
    // Releasing slot 0 pulls the hint back to it, so the next two adds find 0 and then the long
    // free slot 1.
    registry.Remove(ids[0]);
    EXPECT_EQ(registry.Add(&g_objects[0], 1).slot, 0u);
    EXPECT_EQ(registry.Add(&g_objects[0], 1).slot, 1u);
    // Four adds before the removals and four after used serials 1 to 8; a removal uses none.
    EXPECT_EQ(registry.GetNextSerial(), 9u);
}

TEST(ObjectRegistry, TableDoublesWhenFullAndKeepsEveryId)
{
    ObjectRegistry registry;
    std::vector<ZPUID> ids;
    for (uint32_t i = 0; i < 1024; ++i)
        ids.push_back(registry.Add(&g_objects[i % 4], 7));
    EXPECT_EQ(registry.GetCapacity(), 1024u);
    // The table is exactly full, so this add has to double it and takes the first new slot, 1024.
    ZPUID extra = registry.Add(&g_objects[3], 7);
    EXPECT_EQ(extra.slot, 1024u);
    EXPECT_EQ(extra.serial, 1025u);
    EXPECT_EQ(registry.GetCapacity(), 2048u);
    EXPECT_EQ(registry.GetFreeHint(), 1024u);
    // Nothing was removed, so ids[i] still names slot i and the address it was given, i % 4.
    for (uint32_t i = 0; i < ids.size(); ++i)
        ASSERT_EQ(registry.Resolve(ids[i]), &g_objects[i % 4]) << "slot " << i;
}

TEST(ObjectRegistry, GetObjectResolvesThroughTheProcessRegistryOnly)
{
    ObjectRegistry registry;
    ZPUID id = registry.Add(&g_objects[1], 0x4F);
    EXPECT_EQ(id.GetObject(), nullptr) << "no process registry yet";
    {
        ScopedGlobal<ObjectRegistry> scope(g_objectRegistry, &registry);
        EXPECT_EQ(id.GetObject(), &g_objects[1]);
        EXPECT_EQ(ZPUID().GetObject(), nullptr);
        {
            // An id means something only to the registry that issued it: with the empty one
            // installed it finds nothing, and it resolves again once the inner scope has put the
            // outer registry back.
            ObjectRegistry other;
            ScopedGlobal<ObjectRegistry> inner(g_objectRegistry, &other);
            EXPECT_EQ(id.GetObject(), nullptr);
        }
        EXPECT_EQ(id.GetObject(), &g_objects[1]);
        registry.Remove(id);
        EXPECT_EQ(id.GetObject(), nullptr);
    }
    EXPECT_EQ(g_objectRegistry, nullptr);
}

TEST(Uuid, NilTestAndTextForm)
{
    struct Case
    {
        UUID uuid;
        bool nil;
        const char* text;
    };
    // The first two of the eight trailing bytes form the fourth group and the other six the fifth,
    // so {0xFF, 0, ...} prints as ff00-000000000000. Groups keep their leading zeros, and one set
    // bit in the last byte is enough to be not nil.
    const Case cases[] = {
        {{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}, true, "00000000-0000-0000-0000-000000000000"},
        {{0x12345678u, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
         false,
         "12345678-9abc-def0-0123-456789abcdef"},
        {{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}}, false, "00000000-0000-0000-0000-000000000001"},
        {{0xFFFFFFFFu, 0xFFFF, 0x0001, {0xFF, 0, 0, 0, 0, 0, 0, 0}},
         false,
         "ffffffff-ffff-0001-ff00-000000000000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsNilUuid(c.uuid), c.nil);
        EXPECT_STREQ(UuidToText(c.uuid).GetText(), c.text);
    }
}
