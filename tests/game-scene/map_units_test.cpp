// The units a mission's map places: start levels, parties by difficulty,
// items, the units inside objects, restoring, and the trigger zones.
#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVUnitItem.h"
#include "hexmap/zp_go_hexmap.h"
#include "scene_test_support.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Builds a 6 by 4 map in memory, writes unit records into it and checks the live units the scene
// makes from them. A test adds records with Entry, sets further fields on them, calls
// CreateMapUnits and looks the results up by name with Find. The scene holds a raw pointer to the
// map, which the fixture owns. So TearDown empties the scene and takes the pointer back before the
// members are destroyed.
class MapUnits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        map.reset(new ZPHexmap());
        map->SetSize(6, 4);
        map->playerSide = "empire";
        scene().hexmap = map.get();
        scene().InitPlaySides();
        scene().FindPlaySide("empire")->playerType = 1;
    }
    void TearDown() override
    {
        scene().Clear();
        scene().hexmap = nullptr;
    }
    GMMRV_ARENA_SCENE& scene() { return world.core.worldScene; }
    // Adds a description for the profile when there is none yet, then stores the record and
    // returns the array's own last element, not the local one, so that later changes reach the
    // map. Use the reference before the next call, as a growing array may move its elements.
    HexmapUnitEntry& Entry(const char* name, const char* profile, const char* side, int32_t hex)
    {
        if (!world.descs.Find(profile))
            world.AddDesc(profile);
        HexmapUnitEntry entry;
        entry.uniqueId = name;
        entry.profile = profile;
        entry.side = side;
        entry.cell = hex;
        map->unitEntries.Add(entry);
        return map->unitEntries[map->unitEntries.GetCount() - 1];
    }
    // Resolves the scene's ids one by one and skips those without a unit. Names compare without
    // case and the first match wins; null means no such unit.
    MRVUNIT* Find(const char* name)
    {
        for (const ZPUID& id : scene().Units)
            if (MRVUNIT* unit = MRVUNIT::FromId(id))
                if (unit->unitId.EqualNoCase(name))
                    return unit;
        return nullptr;
    }

    SceneWorld world;
    std::unique_ptr<ZPHexmap> map;
    LogCapture log;
};

// SetStartLevel takes the higher of the description's and the map's level and adds a bonus. Level
// 12 at difficulty 2 gains 12 x 40 / 100 = 4.8, cut to 4, so 16. Level 70 would gain 28, which is
// capped at 12, so 82.
TEST_F(MapUnits, StartLevelsFollowDifficultySideStoryAndStartKind)
{
    struct Case
    {
        int32_t descLevel;
        int32_t mapLevel;
        int32_t difficulty;
        const char* side;
        bool story;
        int32_t startKind;
        int32_t expected;
    };
    const Case cases[] = {
        {10, 12, 2, "legions", false, 0, 16},  // 12 + 12 x 40 / 100
        {1, -1, 1, "legions", false, 0, 2},    // the bonus is at least 1
        {70, -1, 2, "legions", false, 0, 82},  // and at most 12
        {10, 5, 3, "legions", false, 0, 14},   // a lower map level is ignored
        {10, 12, 0, "legions", false, 0, 12},
        {10, 12, 2, "legions", true, 0, 12},   // story units gain nothing
        {10, 12, 2, "empire", false, 0, 12},   // nor the human side's units
        {10, 12, 2, "legions", false, 1, 12},  // nor units of a loaded start
    };
    int n = 0;
    for (const Case& c : cases)
    {
        const std::string profile = "mob_" + std::to_string(n++);
        MRVUNITDESC& desc = world.AddDesc(profile.c_str());
        desc.level = c.descLevel;
        world.core.difficulty = c.difficulty;
        world.core.sceneStartKind = c.startKind;
        MRVUNIT& unit = world.Make(profile.c_str(), profile.c_str(), c.side, 0);
        unit.story = c.story;
        // Only the unit and the map's level are passed, so difficulty and start kind must be set
        // in the core before this call.
        scene().SetStartLevel(unit, c.mapLevel);
        EXPECT_EQ(unit.level, c.expected) << profile;
        // The unit was not added to the scene, so the test frees it itself. The check above is an
        // EXPECT, which goes on after a mismatch and still gets here.
        delete &unit;
    }
}

TEST_F(MapUnits, PartyMembersComeByDifficultyAndTakeTheirRecordsLevelsByPosition)
{
    HexmapUnitEntry& entry = Entry("captain", "captain", "legions", 7);
    const struct
    {
        const char* profile;
        const char* name;
        int32_t level;
        // One entry each for difficulties 0, 1 and 2. Difficulty 3 has none of its own and is
        // expected to give the same party as 2.
        uint8_t presence[3];
    } members[] = {{"imp", "imp_1", 3, {1, 0, 1}}, {"brute", "brute_1", 5, {1, 1, 1}}};
    for (const auto& m : members)
    {
        world.AddDesc(m.profile);
        HexmapPartyMember member;
        member.profile = m.profile;
        member.uniqueId = m.name;
        member.level = m.level;
        for (int i = 0; i < 3; ++i)
            member.presence[i] = m.presence[i];
        entry.party.Add(member);
    }
    struct Case
    {
        int32_t difficulty;
        bool impThere;
    };
    for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, true}, Case{3, true}})
    {
        // Find returns the first match, so the captain of the round before must be gone before a
        // new one is made.
        scene().Clear();
        scene().InitPlaySides();
        world.core.difficulty = c.difficulty;
        scene().CreateMapUnits(false);
        MRVUNIT* captain = Find("captain");
        ASSERT_NE(captain, nullptr) << c.difficulty;
        EXPECT_EQ(captain->partyMembers.GetCount(), c.impThere ? 2u : 1u) << c.difficulty;
        MRVUNIT* first = captain->GetPartyMember(1);
        ASSERT_NE(first, nullptr);
        EXPECT_STREQ(first->unitId.GetText(), c.impThere ? "imp_1" : "brute_1") << c.difficulty;
        // Levels follow the records by position: without the imp the brute
        // takes the first record's level (a computer side's bonus on top).
        const int32_t base = 3;
        // Level 3 is low enough for a bonus of 1, as 3 x 40 / 100 is cut to 1. At difficulty 1 the
        // brute therefore starts at 3 + 1 = 4, not at 5 + 1.
        const int32_t bonus = c.difficulty == 0 ? 0 : 1;
        EXPECT_EQ(first->level, base + bonus) << c.difficulty;
    }
}

TEST_F(MapUnits, ALeaderIsPlacedNamedFlaggedAndEquipped)
{
    world.AddItem("banner_of_dawn", MRV_ITEM_BANNER);
    world.AddItem("banner_of_dusk", MRV_ITEM_BANNER);
    world.AddItem("potion_heal", MRV_ITEM_POTION);
    HexmapUnitEntry& entry = Entry("marshal", "marshal", "empire", 9);
    entry.direction = 3;
    // Together 0x46, the value the unit must keep in hexmapFlag. Bit 0x1, which puts a unit inside
    // an object, is left out, hence the false insideFlag below.
    entry.flags = 0x2 | 0x4 | 0x40;
    entry.dialog = "marshal_talk";
    entry.movePoints = 7;
    entry.aggroRadius = 2;
    for (const char* item : {"banner_of_dawn", "banner_of_dusk", "potion_heal"})
    {
        HexmapUnitItem record;
        record.name = item;
        record.count = 1;
        entry.items.Add(record);
    }
    world.core.difficulty = 0;
    scene().CreateMapUnits(false);
    MRVUNIT* marshal = Find("marshal");
    ASSERT_NE(marshal, nullptr);
    EXPECT_EQ(marshal->hex, 9);
    EXPECT_TRUE(marshal->leader);
    EXPECT_STREQ(marshal->side.GetText(), "empire");
    EXPECT_EQ(marshal->hexmapFlag, 0x46);
    EXPECT_TRUE(marshal->immortal);
    EXPECT_TRUE(marshal->story);
    EXPECT_TRUE(marshal->noLoot);
    EXPECT_FALSE(marshal->insideFlag);
    EXPECT_STREQ(marshal->dialog.GetText(), "marshal_talk");
    EXPECT_EQ(marshal->movwmLimit, 7);
    EXPECT_EQ(marshal->aggroRadius, 2);
    EXPECT_EQ(marshal->inventory.GetCount() + 1, 3u) << "two items stay in the inventory, one is worn";
    const MRVUNITITEM* worn = MRVUNITITEM::FromId(marshal->equipment[MRV_SLOT_BANNER]);
    ASSERT_NE(worn, nullptr);
    EXPECT_STREQ(worn->name.GetText(), "banner_of_dawn") << "the first item of a slot is equipped";
    // The map's player side began its turn before its units existed.
    EXPECT_STREQ(scene().CurrentSide.GetText(), "empire");
    EXPECT_EQ(scene().FindPlaySide("empire")->playerType, 1);
    EXPECT_TRUE(scene().ActiveUnitId.IsNull());
}

TEST_F(MapUnits, InsideObjectsOnlyByTheFlagOrAnOwnerCellInsideTheMap)
{
    Entry("hermit", "hermit", "neutral", 4).flags = 0x1;
    Entry("guard", "guard", "neutral", 5);
    Entry("lost", "lost", "neutral", 6);
    Entry("outside", "outside", "neutral", 500);
    // The map has 6 x 4 = 24 cells, so -1 and 5000 both fall outside it and neither makes its unit
    // an inside one.
    map->cells[5].ownerCell = -1;
    map->cells[6].ownerCell = 5000;  // a broken link leads nowhere
    scene().CreateMapUnits(false);
    EXPECT_TRUE(Find("hermit")->insideFlag);
    EXPECT_FALSE(Find("guard")->insideFlag);
    EXPECT_FALSE(Find("lost")->insideFlag);
    MRVUNIT* outside = Find("outside");
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->hex, 500) << "a hex outside the map is only remembered";
    // Creating units leaves the cells' own unit lists empty, also for the three records whose
    // hexes are on the map.
    for (uint32_t cell = 0; cell < map->GetCellCount(); ++cell)
        EXPECT_TRUE(map->GetCell(cell).units.IsEmpty()) << cell;
}

TEST_F(MapUnits, RestoringCreatesNoUnitsButCopiesTheTriggerZones)
{
    Entry("captain", "captain", "legions", 7);
    Entry("nobody", "no_such_profile_here", "legions", 8);
    // Entry described both profiles. Clearing them and adding only the captain again leaves the
    // second record with a profile that resolves to nothing.
    world.descs.Clear();
    world.AddDesc("captain");
    HexmapTrigger trigger;
    trigger.name = "ford";
    trigger.kind = 1;
    trigger.parameter = 4;
    trigger.cells.Add(3);
    trigger.cells.Add(4);
    trigger.sides.Add(0);
    trigger.sides.Add(3);
    map->triggers.Add(trigger);
    scene().CreateMapUnits(true);
    EXPECT_TRUE(scene().Units.IsEmpty());
    ASSERT_EQ(scene().TriggerZones.GetCount(), 1u);
    const MRVTRIGGERZONE& zone = scene().TriggerZones[0];
    EXPECT_STREQ(zone.name.GetText(), "ford");
    EXPECT_EQ(zone.kind, 1);
    EXPECT_EQ(zone.parameter, 4);
    ASSERT_EQ(zone.hexes.GetCount(), 2u);
    EXPECT_EQ(zone.hexes[1], 4);
    ASSERT_EQ(zone.races.GetCount(), 2u);
    EXPECT_EQ(zone.races[1], 3);

    // The same records now give the captain alone. The zone count stays 1 because a second call
    // replaces the zones and does not append to them.
    scene().CreateMapUnits(false);
    EXPECT_EQ(scene().Units.GetCount(), 1u) << "an unknown profile skips its record";
    EXPECT_TRUE(log.Contains("invalid unit id: no_such_profile_here"));
    EXPECT_EQ(scene().TriggerZones.GetCount(), 1u);
}

} // namespace
