// A unit's inventory and equipment.

#include "game/units/gmMRVUnitItem.h"
#include "support/log_capture.h"
#include "unit_test_support.h"
#include "kit/core_trace.h"

#include <gtest/gtest.h>

namespace {

struct ItemWorld : UnitWorld
{
    ItemWorld()
    {
        AddItem("potion", MRV_ITEM_POTION);
        AddItem("sword", MRV_ITEM_WEAPON).stats.stats[MRV_STAT_STR] = 3;
        AddItem("helmet", MRV_ITEM_HEAD).stats.stats[MRV_STAT_DEF] = 1;
        AddItem("cap", MRV_ITEM_HEAD).stats.stats[MRV_STAT_DEF] = 2;
        AddItem("crown", MRV_ITEM_HEAD).unique = true;
        AddDesc("u");
    }
    int32_t Count(MRVUNIT& unit, const char* name)
    {
        const MRVUNITITEM* item = unit.FindItemByName(name);
        return item ? item->count : 0;
    }
};

TEST(UnitItems, StacksMergeByName)
{
    ItemWorld world;
    MRVUNIT& unit = world.Make("u", "keeper");
    ASSERT_TRUE(unit.AddItem("potion", 2, nullptr));
    MRVUNITITEM* out = nullptr;
    ASSERT_TRUE(unit.AddItem("POTION", 3, &out));
    EXPECT_EQ(world.Count(unit, "potion"), 5);
    EXPECT_EQ(unit.CountItem("potion"), 1);
    EXPECT_EQ(out, unit.FindItemByName("potion"));
    EXPECT_EQ(out->id.kind, 0u);
    EXPECT_STREQ(TraceOf(world.core).GetScriptEvents()[1].eventName.GetText(), "Get Item");
    EXPECT_FALSE(unit.AddItem("potion", 0, nullptr));
    EXPECT_TRUE(unit.RemoveItem("potion", 4));
    EXPECT_EQ(world.Count(unit, "potion"), 1);
    EXPECT_FALSE(unit.RemoveItem("Potion", 1)) << "removal by name is case-sensitive";
    EXPECT_TRUE(unit.RemoveItem("potion", 1));
    EXPECT_FALSE(unit.HasItem("potion"));
}

TEST(UnitItems, UnknownItemsAreRefusedWithTheirLogLines)
{
    ItemWorld world;
    LogCapture log;
    MRVUNIT& unit = world.Make("u", "keeper");
    EXPECT_FALSE(unit.AddItem("nothing", 1, nullptr));
    EXPECT_TRUE(log.Contains("unit 'keeper' (-1) : unknown item : 'nothing'"));
    EXPECT_EQ(unit.NewItem("nothing", 1), nullptr);
    EXPECT_TRUE(log.Contains("MRVUNIT::NewItem : item 'nothing' is not found in items DB"));
    EXPECT_FALSE(unit.EquipItem("nothing", false, nullptr));
    EXPECT_TRUE(log.Contains("MRVUNIT::EquipItem : item 'nothing' not found in inventory of 'keeper'"));
    EXPECT_EQ(unit.inventory.GetCount(), 0u);
}

TEST(UnitItems, AUniqueProfileGivesOneItemPerGame)
{
    ItemWorld world;
    MRVUNIT& a = world.Make("u");
    MRVUNIT& b = world.Make("u");
    EXPECT_NE(a.NewItem("crown", 1), nullptr);
    EXPECT_EQ(b.NewItem("crown", 1), nullptr);
    EXPECT_NE(b.NewItem("potion", 1), nullptr);
    EXPECT_NE(a.NewItem("potion", 1), nullptr);
}

TEST(UnitItems, WearingOneOfAStackAndTakingItOff)
{
    ItemWorld world;
    MRVUNIT& unit = world.Make("u");
    ASSERT_TRUE(unit.AddItem("sword", 3, nullptr));
    ASSERT_TRUE(unit.EquipItem("sword", false, nullptr));
    EXPECT_EQ(world.Count(unit, "sword"), 2);
    const MRVUNITITEM* worn = MRVUNITITEM::FromId(unit.GetEquipSlot(MRV_SLOT_WEAPON));
    ASSERT_NE(worn, nullptr);
    EXPECT_EQ(worn->count, 1);
    EXPECT_NE(worn, unit.FindItemByName("sword"));
    EXPECT_TRUE(unit.statsDirty);
    EXPECT_EQ(unit.GetMaxHp(), unit.stats.GetHp());
    EXPECT_EQ(unit.stats.stats[MRV_STAT_STR], 3);
    ASSERT_TRUE(unit.UnequipSlot(MRV_SLOT_WEAPON, false));
    EXPECT_EQ(world.Count(unit, "sword"), 3);
    EXPECT_EQ(unit.CountItem("sword"), 1);
    EXPECT_TRUE(unit.GetEquipSlot(MRV_SLOT_WEAPON).IsNull());
    EXPECT_FALSE(unit.UnequipSlot(MRV_SLOT_WEAPON, false));
    EXPECT_TRUE(unit.GetEquipSlot(42).IsNull());
}

TEST(UnitItems, AWornItemGoesBackBeforeAnotherTakesItsSlot)
{
    ItemWorld world;
    MRVUNIT& unit = world.Make("u");
    ASSERT_TRUE(unit.AddItem("helmet", 1, nullptr));
    ASSERT_TRUE(unit.AddItem("cap", 1, nullptr));
    ASSERT_TRUE(unit.EquipItem("helmet", false, nullptr));
    EXPECT_FALSE(unit.HasItem("helmet"));
    ASSERT_TRUE(unit.EquipItem("cap", false, nullptr));
    EXPECT_EQ(world.Count(unit, "helmet"), 1);
    EXPECT_FALSE(unit.HasItem("cap"));
    EXPECT_STREQ(MRVUNITITEM::FromId(unit.GetEquipSlot(MRV_SLOT_HEAD))->name.GetText(), "cap");
    ASSERT_TRUE(unit.EquipItem("helmet", false, nullptr));
    EXPECT_EQ(world.Count(unit, "cap"), 1);
}

TEST(UnitItems, WearChecks)
{
    ItemWorld world;
    MRVSKILL& smithing = world.AddSkill("smithing");
    world.AddItem("hammer", MRV_ITEM_WEAPON).require_skill = &smithing;
    MRVUNIT& unit = world.Make("u");
    ASSERT_TRUE(unit.AddItem("potion", 1, nullptr));
    ASSERT_TRUE(unit.AddItem("hammer", 1, nullptr));
    CString message;
    EXPECT_FALSE(unit.EquipItem("potion", false, &message));
    EXPECT_STREQ(message.GetText(), "str_NotEquipment");
    EXPECT_FALSE(unit.EquipItem("hammer", false, &message));
    EXPECT_NE(std::string(message.GetText()).find("smithing"), std::string::npos) << message.GetText();
    EXPECT_TRUE(unit.HasItem("hammer"));
}

TEST(UnitItems, APreviewLeavesTheUnitAsItWas)
{
    ItemWorld world;
    MRVUNIT& unit = world.Make("u");
    ASSERT_TRUE(unit.AddItem("helmet", 1, nullptr));
    ASSERT_TRUE(unit.EquipItem("helmet", false, nullptr));
    unit.UpdateStats();
    const ZPUID worn = unit.GetEquipSlot(MRV_SLOT_HEAD);
    MRVSTATS preview;
    ASSERT_TRUE(unit.CalcEquipPreview("cap", preview));
    EXPECT_EQ(preview.stats[MRV_STAT_DEF], 2);
    EXPECT_EQ(unit.GetEquipSlot(MRV_SLOT_HEAD), worn);
    EXPECT_EQ(unit.stats.stats[MRV_STAT_DEF], 1);
    EXPECT_FALSE(unit.CalcEquipPreview("potion", preview));
    EXPECT_FALSE(unit.CalcEquipPreview("nothing", preview));
}

TEST(UnitItems, DescriptionItemsAreMadeAndWornWithTheProfile)
{
    ItemWorld world;
    MRVUNITDESC& d = world.AddDesc("knight");
    d.start_items.push_back(world.items.CreateUnitItem("sword", 1, true));
    d.start_items.push_back(world.items.CreateUnitItem("potion", 2, false));
    EXPECT_EQ(world.items.CreateUnitItem("nothing", 1, false), nullptr);
    MRVUNIT& unit = world.Make("knight");
    const MRVUNITITEM* worn = MRVUNITITEM::FromId(unit.GetEquipSlot(MRV_SLOT_WEAPON));
    ASSERT_NE(worn, nullptr);
    // The unit carries copies: the description's own items stay as they are.
    EXPECT_NE(worn, d.start_items[0].get());
    EXPECT_EQ(worn->profile, world.items.IndexOf("sword"));
    EXPECT_EQ(d.start_items[0]->count, 1);
    EXPECT_EQ(world.Count(unit, "potion"), 2);
    MRVUNIT& second = world.Make("knight");
    EXPECT_EQ(world.Count(second, "potion"), 2) << "every unit of the description gets its own";
    EXPECT_EQ(d.start_items[1]->count, 2);
    EXPECT_EQ(unit.stats.stats[MRV_STAT_STR], 3);
    EXPECT_EQ(unit.hp, unit.GetMaxHp());
}

TEST(UnitItems, ItemsSortByTypeThenName)
{
    ItemWorld world;
    MRVUNIT& unit = world.Make("u");
    unit.AddItem("potion", 1, nullptr);
    unit.AddItem("sword", 1, nullptr);
    unit.AddItem("helmet", 1, nullptr);
    unit.AddItem("cap", 1, nullptr);
    const MRVUNITITEM* potion = unit.FindItemByName("potion");
    const MRVUNITITEM* sword = unit.FindItemByName("sword");
    const MRVUNITITEM* helmet = unit.FindItemByName("helmet");
    const MRVUNITITEM* cap = unit.FindItemByName("cap");
    EXPECT_TRUE(MRVUNIT::CompareItems(sword, potion, &world.items));
    EXPECT_FALSE(MRVUNIT::CompareItems(potion, sword, &world.items));
    EXPECT_TRUE(MRVUNIT::CompareItems(cap, helmet, &world.items));
    EXPECT_FALSE(MRVUNIT::CompareItems(helmet, cap, &world.items));
}

} // namespace
