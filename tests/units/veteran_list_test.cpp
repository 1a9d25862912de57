// The core's veteran list: which units a mission's end keeps and what they
// keep, the replacement of a kept unit of the same name, the race-leader
// counts and the lookups by name or profile.
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVUnitItem.h"
#include "units/unit_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Inventory(const MRVUNIT& unit)
{
    std::string names;
    for (const ZPUID& id : unit.inventory)
        if (const MRVUNITITEM* item = MRVUNITITEM::FromId(id))
            names += (names.empty() ? "" : ",") + std::string(item->name.GetText());
    return names;
}

std::vector<std::string> Names(const CDynamicArray<ZPUID>& ids)
{
    std::vector<std::string> names;
    for (const ZPUID& id : ids)
        if (const MRVUNIT* unit = MRVUNIT::FromId(id))
            names.push_back(unit->unitId.GetText());
    return names;
}

} // namespace

TEST(VeteranList, AMissionEndKeepsTheLocalLeadersWithTheirEquipmentOnly)
{
    UnitWorld world;
    world.AddSide("empire", 1, 0);
    world.AddSide("legions", 0, 0);
    world.AddDesc("hero").race_leader = 1;
    world.AddDesc("knight");
    world.AddDesc("guardian").landguardian = 1;
    world.AddDesc("empire_livingarmor");
    world.AddItem("sword", MRV_ITEM_WEAPON);
    world.AddItem("banner", MRV_ITEM_BANNER);
    world.AddItem("potion", MRV_ITEM_POTION);
    world.AddItem("rune", MRV_ITEM_RUNE);
    struct Case
    {
        const char* profile;
        const char* name;
        const char* side;
        bool summon;
        bool kept;
    };
    const Case cases[] = {
        {"hero", "aldric", "empire", false, true},
        {"guardian", "guard", "empire", false, false},        // a land guardian
        {"empire_livingarmor", "armor", "empire", false, false},
        {"knight", "summoned", "empire", true, false},        // a summoned unit
        {"hero", "morgath", "legions", false, false},         // not played here
        {"knight", "steward", "empire", false, true},         // kept, but no race leader
    };
    std::vector<MRVUNIT*> units;
    for (const Case& c : cases)
    {
        MRVUNIT& unit = world.Make(c.profile, c.name);
        unit.side = c.side;
        unit.summon = c.summon;
        for (const char* item : {"sword", "potion", "banner", "rune"})
            ASSERT_TRUE(unit.AddItem(item, 1, nullptr)) << item;
        world.core.worldScene.AddUnit(unit.id);
        units.push_back(&unit);
    }
    // An older veteran of the same name gives way to the new one.
    MRVUNIT& older = world.Make("hero", "old_aldric");
    older.unitId = "ALDRIC";
    ASSERT_TRUE(world.core.Kept().AddVeteranUnit(older.id));
    world.units.back().release();

    world.core.Kept().StoreVeterans();
    // The list owns the kept units from here on.
    for (auto& owned : world.units)
        if (owned && IndexOfUid(world.core.Kept().GetVeteranList(), owned->id) >= 0)
            owned.release();
    EXPECT_EQ(Names(world.core.Kept().GetVeteranList()), (std::vector<std::string>{"aldric", "steward"}));
    EXPECT_EQ(Names(world.core.worldScene.Units), (std::vector<std::string>{"guard", "armor", "summoned", "morgath"}));
    for (size_t i = 0; i < units.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(Inventory(*units[i]), cases[i].kept ? "sword,banner" : "sword,potion,banner,rune");
        EXPECT_EQ(units[i]->hidden, cases[i].kept);
    }
    // Race leaders only for the counts; any kept unit for the lookups.
    EXPECT_EQ(world.core.Kept().CountVeteranUnits(), 1u);
    CDynamicArray<ZPUID> leaders;
    world.core.Kept().GetVeteranUnits(leaders);
    EXPECT_EQ(Names(leaders), (std::vector<std::string>{"aldric"}));
    struct Lookup
    {
        const char* name;
        const char* found;
        int32_t index;
    };
    const Lookup lookups[] = {
        {"STEWARD", "steward", 1}, {"knight", "steward", 1}, {"hero", "aldric", 0},
        {"", "aldric", 0},         {nullptr, "aldric", 0},   {"morgath", "", -1},
    };
    for (const Lookup& l : lookups)
    {
        SCOPED_TRACE(l.name ? l.name : "null");
        ZPUID id;
        int32_t index = -1;
        EXPECT_EQ(world.core.Kept().FindVeteranUnitByName(l.name, id, &index), *l.found != 0);
        const MRVUNIT* unit = MRVUNIT::FromId(id);
        EXPECT_EQ(unit ? std::string(unit->unitId.GetText()) : std::string(), l.found);
        EXPECT_EQ(index, l.index);
    }
    // Taken back once, then no longer kept.
    ZPUID steward;
    ASSERT_TRUE(world.core.Kept().FindVeteranUnitByName("steward", steward, nullptr));
    EXPECT_TRUE(world.core.Kept().TakeVeteran(steward));
    EXPECT_FALSE(world.core.Kept().TakeVeteran(steward));
    world.units.emplace_back(MRVUNIT::FromId(steward));
    EXPECT_EQ(Names(world.core.Kept().GetVeteranList()), (std::vector<std::string>{"aldric"}));
    world.core.Kept().ClearVeteranUnits();
    EXPECT_EQ(world.core.Kept().GetVeteranList().GetCount(), 0u);
}
