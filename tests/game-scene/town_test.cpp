// Towns: the description and its build trees, building and locks, income,
// neutral towns' levels, a unit's arrival, the garrison and the save block.
#include "game/scene/gmMRVAcShop.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSaveLimits.h"
#include "game/units/gmMRVUnitItem.h"
#include "scene_test_support.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A small map with shorthands for towns and units. Listed puts the unit on a hex and into the
// scene's unit list; Loose makes it at hex -1 and leaves it out of that list, ready for
// AddToGarrison.
struct TownWorld : MapObjectWorld
{
    TownWorld() : MapObjectWorld(6, 5) {}
    MRVTOWN& AddTown(int32_t hex, const char* description) { return MakeTown(hex, description); }
    // Both the operation and the argument text must match exactly, with arguments parted by a
    // space as in "rider town_test8". Records pile up from the making of the world, so a test that
    // cares about one step clears the trace before it.
    bool Recorded(const std::string& operation, const std::string& args) const
    {
        for (const CoreRecord& r : trace.GetRecords())
            if (r.operation == operation && r.args == args)
                return true;
        return false;
    }
    // A unit listed on the world map.
    MRVUNIT& Listed(const char* profile, const char* unitId, const char* side, int32_t hex)
    {
        MRVUNIT& unit = Make(profile, unitId, side, hex);
        scene().AddUnit(unit.id);
        return unit;
    }
    // A unit held by nobody yet (a garrison takes it).
    MRVUNIT& Loose(const char* profile, const char* unitId, const char* side)
    {
        return Make(profile, unitId, side, -1);
    }
};

// Shared by several tests, which rely on its order: in the first tree hall is 0, keep 1, yard 2,
// chapel 3, tower 4 and range 5. The hall opens three branches, of which chapel alone carries
// nolock_tree. The shrine sits in the second tree and needs the keep of the first. "glitter" and
// "mystery_word" are unknown on purpose, with valid statements after them to show that reading
// carries on.
constexpr const char kCapital[] = "playside \"NoScriptSide\"\n"
                                  "town_name \"Highmarch\"\n"
                                  "capital\n"
                                  "income gold, 5\n"
                                  "income life_mana, 2\n"
                                  "income glitter, 9\n"
                                  "leader \"knight_lord\"\n"
                                  "unit \"pikeman\"\n"
                                  "mystery_word 12\n"
                                  "buildtree \"barracks\"\n"
                                  "{\n"
                                  "  building \"hall\" { default level 1 upgrade \"keep\" upgrade \"yard\" "
                                  "upgrade \"chapel\" }\n"
                                  "  building \"keep\" { level 2 cost_gold 300 cost_stone 40 unit \"knight\" "
                                  "upgrade \"tower\" }\n"
                                  "  building \"yard\" { level 2 unit \"archer\" upgrade \"range\" }\n"
                                  "  building \"chapel\" { level 2 nolock_tree }\n"
                                  "  building \"tower\" { level 3 }\n"
                                  "  building \"range\" { level 3 }\n"
                                  "}\n"
                                  "buildtree \"temple\"\n"
                                  "{\n"
                                  "  building \"shrine\" { required \"keep\" gui_id 7 }\n"
                                  "}\n";

TEST(TownDescription, CapitalWithIncomeTreesAndItsOwnHireListsWithoutAScript)
{
    TownWorld world;
    // Has to exist before the town is made, because the complaint about "glitter" is written while
    // the description is read.
    LogCapture log;
    MRVTOWN& town = world.AddTown(8, kCapital);
    EXPECT_TRUE(town.capital);
    EXPECT_STREQ(town.name.GetText(), "Highmarch");
    EXPECT_STREQ(town.owner.GetText(), "noscriptside") << "the side name is lower-cased";
    EXPECT_EQ(town.income[0], 5);
    // Income is stored by resource index: gold is 0 and life_mana is 3. The unknown "glitter"
    // leaves a log line instead.
    EXPECT_EQ(town.income[3], 2);
    EXPECT_EQ(log.Count("unknown resource name: 'glitter'"), 1u);
    // The side has no unit script: the description's own lists stay.
    ASSERT_EQ(town.leaderNames.GetCount(), 1u);
    // The description spells the name in lower case, so this also shows that the lookup ignores
    // case.
    EXPECT_TRUE(town.IsLeaderName("KNIGHT_LORD"));
    ASSERT_EQ(town.unitNames.GetCount(), 1u);
    ASSERT_EQ(town.buildTrees.GetCount(), 2u);
    ASSERT_EQ(town.buildTrees[0].buildings.GetCount(), 6u);
    EXPECT_TRUE(town.buildTrees[0].buildings[0].built) << "a default building stands from the start";
    EXPECT_FALSE(town.buildTrees[0].buildings[1].built);
    EXPECT_EQ(town.buildTrees[0].buildings[1].costGold, 300);
    EXPECT_STREQ(town.buildTrees[1].buildings[0].treeName.GetText(), "temple");
    EXPECT_EQ(town.buildTrees[1].buildings[0].guiId, 7) << "reading goes on after the unknown word";
    EXPECT_EQ(town.FindBuildingProviding("archer", false), &town.buildTrees[0].buildings[2]);
    // With true as the second argument the building must already stand. The yard offers the archer
    // but has not been built, so the same question now finds nothing.
    EXPECT_EQ(town.FindBuildingProviding("archer", true), nullptr);
    // The comparison adds 1 for each matching record: six buildings of the barracks and one of the
    // temple make 7.
    size_t progress = 0;
    for (const CoreRecord& r : world.trace.GetRecords())
        progress += r.operation == "AddAchievementProgress" && r.args == "7 1";
    EXPECT_EQ(progress, 7u) << "every building read counts towards achievement 7";
}

TEST(TownOwner, ALandTownChangingHandsUpdatesTheHumanPlayersFog)
{
    struct Case
    {
        const char* label;
        int32_t mode;
        bool human;
        bool updated;
    };
    const Case cases[] = {
        {"the world map on a human turn", MRV_GAME_MODE_WORLD_MAP, true, true},
        {"a computer side's turn", MRV_GAME_MODE_WORLD_MAP, false, false},
        {"outside the world map", MRV_GAME_MODE_ARENA, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TownWorld world;
        MRVTOWN& town = world.AddTown(8, "playside \"empire\"");
        // The town is entered as a land source first, since this test is about the fog of land
        // towns.
        ASSERT_TRUE(world.scene().LogicMap.AddLandSource(town.ownId));
        world.core.gameMode = c.mode;
        world.core.sideHuman = c.human;
        // Making the town may already have marked the minimap and left records. Both are reset
        // here so that what is checked below comes from SetSide alone.
        world.core.View().Minimap().minimapFogPending = false;
        world.trace.ClearRecords();
        town.SetSide("elves");
        // The flag and the recorded call are checked together: of the three cases, just the human
        // turn on the world map sets the one and makes the other.
        EXPECT_EQ(world.core.View().Minimap().minimapFogPending, c.updated) << "the minimap's land selection is made again";
        EXPECT_EQ(world.Recorded("UpdateFog", ""), c.updated);
    }
}

TEST(TownDescription, TheTownsShopTakesItsItemsAndGoesWithIt)
{
    TownWorld world;
    MRVTOWN& plain = world.AddTown(7, "playside \"empire\"");
    // AddItems and AddItem differ when the town has no shop: the first refuses, the second falls
    // back to the loot.
    EXPECT_FALSE(plain.AddItems("potion", 2)) << "no shop";
    EXPECT_TRUE(plain.AddItem("potion", 2)) << "the loot takes it";
    EXPECT_TRUE(plain.AddItem("potion", 0));
    EXPECT_TRUE(plain.AddItem("potion", -3)) << "a negative count is no huge one";
    // Counts of 2, 0 and -3 were added. The last two succeed without adding an entry, so the loot
    // stays at two.
    EXPECT_EQ(plain.loot.GetCount(), 2u);

    // The shop file named here does not exist, yet the town still gets a shop object with empty
    // stock, which is enough for this test.
    MRVTOWN& town = world.AddTown(8, "playside \"empire\" shop \"no_such.shop\"");
    GMMRVActionClass* shop = GMMRVActionClass::FromId(town.shop);
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->GetKind(), MRV_ACTION_KIND_SHOP);
    // The shop's unique name is "townshop" followed by the town's hex, here 8.
    EXPECT_STREQ(shop->uniqueName.GetText(), "townshop8");
    auto* stocked = dynamic_cast<MRVAC_SHOP*>(shop);
    ASSERT_NE(stocked, nullptr);
    EXPECT_TRUE(town.AddItems("potion", 3));
    ASSERT_EQ(stocked->stock.GetCount(), 1u);
    EXPECT_EQ(stocked->stock[0].count, 3);
    // With a shop present, removal draws on the stock, so three potions become two and the loot
    // stays empty.
    EXPECT_TRUE(town.RemoveItem("potion"));
    EXPECT_EQ(stocked->stock[0].count, 2);
    EXPECT_EQ(town.loot.GetCount(), 0u);
    // Copied before the deletion, because the town that holds it is gone afterwards.
    const ZPUID shopId = town.shop;
    world.scene().DeleteMapObject(town.ownId);
    EXPECT_EQ(GMMRVActionClass::FromId(shopId), nullptr) << "the town's shop goes with it";
    EXPECT_LT(world.scene().MapObjects.Find(shopId), 0);
}

TEST(TownBuildings, CanBuildFollowsTreeRequirementsAndLocks)
{
    TownWorld world;
    MRVTOWN& town = world.AddTown(8, kCapital);
    struct Case
    {
        const char* name;
        bool before;
        bool after; // once "keep" is built (a built building cannot be built again)
    };
    // Before the keep is built, the three upgrades of the standing hall can be built, while tower,
    // range and shrine wait for a building that does not stand. Afterwards the keep opens the
    // tower and, across trees, the shrine. The yard closes as the keep's sibling, and the chapel
    // stays open through nolock_tree.
    const Case cases[] = {
        {"keep", true, false},     {"yard", true, false},  {"chapel", true, true}, {"tower", false, true},
        {"range", false, false},  {"shrine", false, true}, {"nowhere", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(town.CanBuild(c.name), c.before) << c.name;
    ASSERT_NE(town.Build("keep"), nullptr);
    // A name that no tree holds returns null, and the town is expected to stay as it was.
    EXPECT_EQ(town.Build("nowhere"), nullptr);
    for (const Case& c : cases)
    {
        const TownBuilding* building = town.FindBuilding(c.name, false);
        // The lock is looked at separately from CanBuild, so a building counts as open when
        // CanBuild agrees and it is not locked. The test for a null building covers "nowhere",
        // which FindBuilding does not find.
        const bool buildable = town.CanBuild(c.name) && (!building || !building->locked);
        EXPECT_EQ(buildable, c.after) << c.name;
    }
    EXPECT_TRUE(town.FindBuilding("yard", false)->locked) << "the sibling branch";
    // The range hangs under the yard, not under the hall, so a lock on the yard alone would not
    // reach it.
    EXPECT_TRUE(town.FindBuilding("range", false)->locked) << "the lock passes down the sibling's chain";
    EXPECT_FALSE(town.FindBuilding("chapel", false)->locked) << "a no-lock sibling stays open";
    // The tower hangs under the keep that was just built, so its branch must stay free.
    EXPECT_FALSE(town.FindBuilding("tower", false)->locked);
}

TEST(TownStatistics, SidesCountTheTownsTheyTakeAndLoseAndTheBuildingsTheyBuild)
{
    TownWorld world;
    world.PlayOnTheWorldMap();
    // The statistics are addressed by an index looked up by name, so the test does not depend on
    // their order in the table.
    const int32_t towns = FindSideStatistic("towns_controlled");
    const int32_t built = FindSideStatistic("buildings_built");
    MRV_PLAYSIDE& neutral = *world.scene().FindPlaySide("neutral");
    MRV_PLAYSIDE& empire = *world.scene().FindPlaySide("empire");
    MRV_PLAYSIDE& legions = *world.scene().FindPlaySide("legions");
    MRVTOWN& town = world.AddTown(8, "playside \"neutral\" buildtree \"t\" { building \"a\" { } }");
    EXPECT_EQ(neutral.GetStatistic(towns), 1) << "the description gives the town its first owner";

    MRVUNIT& rider = world.Listed("rider", "rider", "empire", 3);
    // The town has no garrison, so the arrival takes it without a battle. One change of hands
    // moves two counters: neutral goes from 1 to 0 and empire from 0 to 1.
    ASSERT_TRUE(town.Use(&rider));
    ASSERT_STREQ(town.owner.GetText(), "empire");
    EXPECT_EQ(neutral.GetStatistic(towns), 0);
    EXPECT_EQ(empire.GetStatistic(towns), 1);
    town.SetSide("empire");
    EXPECT_EQ(empire.GetStatistic(towns), 1) << "no change of hands, no count";
    // The lock stops SetSide, so neither the owner nor the counts move.
    town.locked = true;
    EXPECT_FALSE(town.SetSide("legions"));
    EXPECT_EQ(legions.GetStatistic(towns), 0) << "a locked town stays where it is";

    // The town is still locked here and belongs to the empire. The lock holds back a change of
    // owner but not building.
    ASSERT_NE(town.Build("a"), nullptr);
    EXPECT_EQ(town.Build("nowhere"), nullptr);
    // Two builds were tried and one succeeded, so the count is 1: a name that is not found adds
    // nothing.
    EXPECT_EQ(empire.GetStatistic(built), 1);
    EXPECT_EQ(legions.GetStatistic(built), 0);
    EXPECT_EQ(neutral.GetStatistic(built), 0);
}

TEST(TownBuildings, ABuildingRefreshesWhatTheActingSideSees)
{
    TownWorld world;
    world.PlayOnTheWorldMap();
    MRV_PLAYSIDE& empire = *world.scene().FindPlaySide("empire");
    // The acting side has to be a player's and has to be the current one before the town is made,
    // because the refresh under test is for the side whose turn it is.
    empire.playerType = 1;
    world.scene().CurrentSide = "empire";
    MRVTOWN& town = world.AddTown(8, "playside \"empire\" buildtree \"t\" { building \"a\" { } }");
    // Making the town can already give the owner sight of hex 8. Emptying both collections ensures
    // that what is found below was put there by Build.
    empire.viewSources.RemoveAll();
    empire.revealedAreas.clear();
    ASSERT_NE(town.Build("a"), nullptr);
    ASSERT_EQ(empire.viewSources.GetCount(), 1u) << "the town gives its owner sight again";
    EXPECT_EQ(empire.viewSources[0].hex, 8);
    EXPECT_EQ(empire.revealedAreas.count(8), 1u) << "and explores its surroundings";
}

TEST(TownIncome, CapitalsPayTheirIncomeOtherTownsTheGoldOfTheirLevel)
{
    TownWorld world;
    // Gold is set for levels 2 and 3 alone, which leaves level 4 without a setting for the case
    // that expects 0.
    world.SetSetting("NeutralTownGoldIncome2", 25);
    world.SetSetting("NeutralTownGoldIncome3", 40);
    MRVTOWN& capital = world.AddTown(8, kCapital);
    // The description promises 5 gold, but neutral_town makes the level decide instead, so the 5
    // must not appear in any result below.
    MRVTOWN& other = world.AddTown(9, "playside \"neutral\" neutral_town 1 income gold, 5");
    struct Case
    {
        MRVTOWN* town;
        uint32_t level;
        bool locked;
        int32_t resource;
        int32_t income;
    };
    // The capital pays what its description lists: 5 of resource 0, 2 of resource 3 and nothing of
    // resource 8. The other town pays gold by level, 25 at level 2 and 40 at level 3, and no other
    // resource. A lock brings either town down to 0.
    const Case cases[] = {
        {&capital, 1, false, 0, 5},  {&capital, 1, false, 3, 2}, {&capital, 1, false, 8, 0},
        {&capital, 1, true, 0, 0},   {&other, 2, false, 0, 25},  {&other, 3, false, 0, 40},
        {&other, 4, false, 0, 0},    {&other, 2, false, 1, 0},   {&other, 3, true, 0, 0},
    };
    for (const Case& c : cases)
    {
        // Level and lock are written straight into the fields, so a case does not depend on the
        // one before it.
        c.town->level = c.level;
        c.town->locked = c.locked;
        EXPECT_EQ(c.town->GetIncome(c.resource), c.income)
            << c.town->name.GetText() << " level " << c.level << " resource " << c.resource;
    }
}

TEST(TownLevels, NeutralTownsGrowWithTheirCounter)
{
    TownWorld world;
    // The hex objects of the levels, each naming its profile.
    for (uint32_t level = 1; level <= 5; ++level)
    {
        const std::string profile = "map_neutrals_town" + std::to_string(level);
        world.AddProfile(("id " + profile + "\naction_class town\n").c_str());
        ZPHexObjectType& type = world.map.config.objectTypes.AddNew();
        type.name = ("Neutrals_Town_0" + std::to_string(level)).c_str();
        type.profile = profile.c_str();
    }
    auto* town = dynamic_cast<MRVTOWN*>(world.scene().CreateMapObject("town"));
    // The cell gets the object of level 1 first, then the town its hex and its profile, and the
    // description comes last. The later checks on the cell and the unique name rest on this start.
    world.map.SetCellObject(7, "Neutrals_Town_01", -1);
    town->SetHex(7);
    town->Init("map_neutrals_town1", Vector3(0.0f, 0.0f, 0.0f));
    GMMRVActionClass::LoadDescText(*town, "playside \"neutral\" neutral_town 1", "neutral.town");
    ASSERT_STREQ(town->owner.GetText(), "neutral");
    CDynamicArray<uint32_t> thresholds;
    // The entry at index n is what the counter must exceed to leave level n. For level 1 that is
    // 2, so a counter of 2 changes nothing and 3 raises the town to level 2. Entry 0 is not what
    // lifts the town off level 1.
    for (uint32_t value : {0u, 2u, 4u, 6u, 8u})
        thresholds.Add(value);
    struct Step
    {
        int32_t counter;
        uint32_t level;
        bool changed;
    };
    // Starts at 2 because the first call already brings the counter there. The levels then rise at
    // 3, 5, 7 and 9, one past the thresholds 2, 4, 6 and 8, and at 10 the town stays at level 5.
    const Step steps[] = {{2, 1, false}, {3, 2, true},  {4, 2, false}, {5, 3, true}, {6, 3, false},
                          {7, 4, true},  {8, 4, false}, {9, 5, true},  {10, 5, false}};
    // The steps run on one town and build on each other, so their order matters.
    for (const Step& s : steps)
    {
        EXPECT_EQ(town->AdvanceUpgradeCounter(thresholds), s.changed) << s.counter;
        EXPECT_EQ(town->upgradeCounter, s.counter);
        EXPECT_EQ(town->level, s.level) << s.counter;
    }
    // The town took the hex object of its level and that object's profile.
    EXPECT_STREQ(town->profileName.GetText(), "map_neutrals_town5");
    // The unique name is the profile name followed by the hex: "map_neutrals_town5" and 7 give
    // "map_neutrals_town57".
    EXPECT_STREQ(town->uniqueName.GetText(), "map_neutrals_town57");
    const int32_t type = world.map.cells[7].objectType;
    // Checked before it is used as an index, since the cast to unsigned would turn a negative
    // value into a huge one.
    ASSERT_GE(type, 0);
    EXPECT_STREQ(world.map.config.objectTypes[uint32_t(type)].name.GetText(), "Neutrals_Town_05");

    // A town that is no neutral town never counts.
    MRVTOWN& capital = world.AddTown(9, kCapital);
    EXPECT_FALSE(capital.AdvanceUpgradeCounter(thresholds));
    EXPECT_EQ(capital.upgradeCounter, 0);
    EXPECT_EQ(capital.level, 1u);

    // A table without the four thresholds counts but never raises.
    CDynamicArray<uint32_t> shortTable;
    shortTable.Add(0);
    // Puts the town back to level 1, where a full table would raise it at once: the counter moves
    // from 10 to 11, far above the threshold of 2.
    town->level = 1;
    EXPECT_FALSE(town->AdvanceUpgradeCounter(shortTable));
    EXPECT_EQ(town->level, 1u);
    EXPECT_EQ(town->upgradeCounter, 11);
}

TEST(TownLevels, TheLevelComesFromTheProfileNameAndACaptureResetsIt)
{
    TownWorld world;
    world.AddProfile("id map_neutrals_town3\naction_class town\n");
    world.AddProfile("id town_plain\naction_class town\n");
    auto* third = dynamic_cast<MRVTOWN*>(world.scene().CreateMapObject("town"));
    third->Init("map_neutrals_town3", Vector3(0.0f, 0.0f, 0.0f));
    auto* plain = dynamic_cast<MRVTOWN*>(world.scene().CreateMapObject("town"));
    plain->Init("town_plain", Vector3(0.0f, 0.0f, 0.0f));
    // The digit at the end of the profile name gives the level, so "map_neutrals_town3" starts at
    // 3. A name without one starts at 1.
    EXPECT_EQ(third->level, 3u);
    EXPECT_EQ(plain->level, 1u);

    MRVTOWN& town = world.AddTown(9, "playside \"neutral\" neutral_town 1");
    // Values unlike those of a new town, so that the reset caused by the capture can be seen. The
    // counter restarts at 1, not 0.
    town.level = 4;
    town.upgradeCounter = 7;
    MRVUNIT& rider = world.Listed("rider", "rider", "empire", 3);
    EXPECT_TRUE(town.Use(&rider));
    EXPECT_STREQ(town.owner.GetText(), "empire");
    EXPECT_EQ(town.level, 1u);
    EXPECT_EQ(town.upgradeCounter, 1);
}

TEST(TownArrival, DefendersLocksAndCapitals)
{
    struct Case
    {
        const char* name;
        bool capital;
        bool locked;
        bool garrison; // a living garrison unit of the owner
        bool result;
        bool attacked;
        bool destroyed;
        const char* owner; // after the arrival
    };
    // A true result means that the arrival had an effect, not that the town changed hands: with a
    // garrison it starts a battle and the owner stays. A lock makes the arrival fail even with a
    // garrison inside. An undefended capital is destroyed instead of captured, so its owner entry
    // is empty and is not compared.
    const Case cases[] = {
        {"undefended town", false, false, false, true, false, false, "empire"},
        {"garrisoned town", false, false, true, true, true, false, "legions"},
        {"locked garrisoned town", false, true, true, false, false, false, "legions"},
        {"undefended capital", true, false, false, true, false, true, ""},
        {"garrisoned capital", true, false, true, true, true, false, "legions"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TownWorld world;
        world.scene().InitPlaySides();
        const char* description = c.capital ? "playside \"legions\" capital" : "playside \"legions\"";
        MRVTOWN& town = world.AddTown(8, description);
        if (c.garrison)
        {
            ASSERT_TRUE(town.AddToGarrison(world.Loose("brute", "brute", "legions").id));
        }
        town.locked = c.locked;
        // Taken before the arrival, because Use may destroy the town and the reference would then
        // be dangling. From there on the town is looked up again by id.
        const ZPUID townId = town.ownId;
        MRVUNIT& rider = world.Listed("rider", "rider", "empire", 3);
        LogCapture log;
        EXPECT_EQ(town.Use(&rider), c.result);
        EXPECT_EQ(world.Recorded("AttackTown", "rider " + std::string("town_test8")), c.attacked);
        MRVTOWN* after = MRVTOWN::FromId(townId);
        // A destroyed town must be gone from three places: the lookup by id, the scene's list of
        // towns and its list of map objects. A negative index from Find means that it is not
        // there.
        EXPECT_EQ(after == nullptr, c.destroyed);
        EXPECT_EQ(world.scene().Towns.Find(townId) < 0, c.destroyed);
        EXPECT_EQ(world.scene().MapObjects.Find(townId) < 0, c.destroyed);
        if (after)
        {
            EXPECT_STREQ(after->owner.GetText(), c.owner);
        }
    }
}

TEST(TownArrival, OwnUnitsVisitAndLeadTheTown)
{
    TownWorld world;
    // The empire plays as the human side and the legions as a computer side, which decides below
    // whether the town screens open.
    world.AddSide("empire", 1, 0);
    world.AddSide("legions", 0, 0);
    MRVTOWN& town = world.AddTown(8, "playside \"empire\"");
    MRVUNIT& knight = world.Listed("knight", "knight", "empire", 3);
    MRVUNIT& squire = world.Listed("squire", "squire", "empire", 4);
    EXPECT_TRUE(town.Use(&knight));
    EXPECT_EQ(world.core.gameMode, MRV_GAME_MODE_TOWN_UNITS) << "the town screens open";
    EXPECT_EQ(world.scene().SelectedTownId, town.id);
    EXPECT_EQ(town.GetLeader(), &knight);
    EXPECT_EQ(knight.insideObject, town.id);
    EXPECT_EQ(knight.hex, 8) << "the leader stands on the town's hex";
    // The knight already leads the town. A second unit of the same side is turned away and does
    // not replace him.
    EXPECT_FALSE(town.Use(&squire)) << "the town is led by another unit";

    // Cleared by hand so that the last check can tell whether the raider's arrival opened the
    // screens. Otherwise the knight's visit would still show.
    world.scene().SelectedTownId = ZPUID();
    ASSERT_TRUE(town.ReleaseLeader(&knight, false));
    EXPECT_TRUE(knight.insideObject.IsNull());
    LogCapture log;
    // The squire never led this town, so the release is refused and logged, and nothing is
    // released in the knight's place.
    EXPECT_FALSE(town.ReleaseLeader(&squire, false));
    EXPECT_TRUE(log.Contains("ERROR: gmMRVTown, 647"));

    // A computer side's unit arriving at a town of the human side leads it
    // once it took the town.
    MRVUNIT& raider = world.Listed("raider", "raider", "legions", 5);
    // The knight has been released and there is no garrison, so the raider meets no defence. One
    // call both takes the town and makes him its leader.
    EXPECT_TRUE(town.Use(&raider));
    EXPECT_STREQ(town.owner.GetText(), "legions");
    EXPECT_EQ(town.GetLeader(), &raider);
    EXPECT_TRUE(world.scene().SelectedTownId.IsNull()) << "no screens open for a computer side";
}

TEST(TownGarrison, ClearingDropsItemsIntoTheLootUnlessNoLoot)
{
    TownWorld world;
    world.AddItem("potion", 1);
    world.AddItem("axe", 1);
    MRVTOWN& town = world.AddTown(8, "playside \"empire\"");
    MRVUNIT& carrier = world.Loose("carrier", "carrier", "empire");
    MRVUNIT& hoarder = world.Loose("hoarder", "hoarder", "empire");
    ASSERT_TRUE(carrier.AddItem("potion", 2, nullptr));
    ASSERT_TRUE(hoarder.AddItem("axe", 1, nullptr));
    // The mark belongs to the unit, so in one clearing the carrier's potions reach the loot and
    // the hoarder's axe does not.
    hoarder.noLoot = true;
    ASSERT_TRUE(town.AddToGarrison(carrier.id));
    ASSERT_TRUE(town.AddToGarrison(hoarder.id));
    EXPECT_FALSE(town.AddToGarrison(carrier.id)) << "once only";
    // The garrison owns its units through holder, which is set to the town's id.
    EXPECT_EQ(carrier.holder, town.id);
    // ClearGarrison destroys the unit, so the id is kept to look it up afterwards.
    const ZPUID carrierId = carrier.id;
    town.ClearGarrison(false);
    EXPECT_EQ(town.garrison.GetCount(), 0u);
    EXPECT_EQ(MRVUNIT::FromId(carrierId), nullptr) << "destroyed at once";
    // The loot lists single pieces and has no counts: two potions make two entries.
    ASSERT_EQ(town.loot.GetCount(), 2u);
    EXPECT_STREQ(town.loot[0].GetText(), "potion");
    EXPECT_STREQ(town.loot[1].GetText(), "potion");
}

TEST(TownGarrison, DismissAndMoveMessages)
{
    TownWorld world;
    MRVTOWN& town = world.AddTown(8, "playside \"empire\"");
    MRVUNIT& story = world.Listed("hero", "hero", "empire", 1);
    story.story = true;
    // The guardian mark is set in the unit's description, while the story mark above is set on the
    // unit itself.
    world.AddDesc("guardian").landguardian = 1;
    MRVUNIT& guardian = world.Listed("guardian", "guardian", "empire", 2);
    MRVUNIT& plain = world.Listed("pike", "pike", "empire", 3);
    struct Case
    {
        ZPUID unit;
        bool dismiss;
        const char* dismissMessage;
        bool move;
        const char* moveMessage;
    };
    // A story unit may move but not be dismissed, a land guardian may do neither, and a plain unit
    // may do both. An id that names no unit cannot be dismissed, but no message is given for it,
    // and moving it is not refused.
    const Case cases[] = {
        {story.id, false, "Msg_StoryDismiss", true, ""},
        {guardian.id, false, "Msg_GuardDismiss", false, "Msg_GuardianMove"},
        {plain.id, true, "", true, ""},
        {ZPUID(), false, "", true, ""},
    };
    for (const Case& c : cases)
    {
        // Starts with a leftover text to show that the call empties the message when it has
        // nothing to say, so a caller never shows an old reason.
        CString message = "stale";
        EXPECT_EQ(town.CanDismissUnit(c.unit, message), c.dismiss);
        EXPECT_STREQ(message.GetText(), c.dismissMessage);
        message = "stale";
        EXPECT_EQ(town.CanMoveUnit(c.unit, message), c.move);
        EXPECT_STREQ(message.GetText(), c.moveMessage);
    }
}

TEST(TownMissionStart, UnitsInsideATownBecomeItsGarrisonAndLeader)
{
    TownWorld world;
    world.AddProfile("id keep_profile\naction_class town\n");
    ZPHexObjectType& type = world.map.config.objectTypes.AddNew();
    type.name = "keep";
    type.profile = "keep_profile";
    // Cells refer to object types by index, and the type added above is the first one, so 0 means
    // the keep.
    world.map.cells[12].objectType = 0;
    // A guard with its party, and a lord (the town-leader flag) with his.
    MRVUNIT& guard = world.Listed("guard", "guard", "elves", 12);
    MRVUNIT* squire = guard.NewPartyMember("guard");
    ASSERT_NE(squire, nullptr);
    squire->SetUnitId("squire");
    MRVUNIT& lord = world.Listed("lord", "lord", "elves", 12);
    lord.hexmapFlag = 8;
    MRVUNIT* page = lord.NewPartyMember("lord");
    ASSERT_NE(page, nullptr);
    MRVUNIT& outside = world.Listed("scout", "scout", "elves", 3);
    // To be found inside the town a unit needs its flag set and its id in the cell's list. The
    // scout gets neither and must be left alone.
    for (MRVUNIT* unit : {&guard, &lord})
    {
        unit->insideFlag = true;
        world.map.cells[12].units.Add(unit->id);
    }
    // Kept as an id because the squire leaves the guard's party and moves to the garrison while
    // the objects are made.
    const ZPUID squireId = squire->id;
    // Makes the town from the object type of hex 12 and then sorts the units standing there: the
    // lord becomes its leader, the others its garrison.
    world.scene().CreateMapObjects(12);

    ASSERT_EQ(world.scene().Towns.GetCount(), 1u);
    MRVTOWN* town = MRVTOWN::FromId(world.scene().Towns[0]);
    ASSERT_NE(town, nullptr);
    EXPECT_STREQ(town->owner.GetText(), "elves") << "the garrison's side takes the town";
    // The guard and his party (arranged in the town's formation).
    ASSERT_EQ(town->garrison.GetCount(), 2u);
    EXPECT_TRUE(town->IsInGarrison(guard.id));
    EXPECT_TRUE(town->IsInGarrison(squireId));
    EXPECT_TRUE(guard.partyMembers.IsEmpty());
    EXPECT_FALSE(guard.insideFlag);
    EXPECT_EQ(guard.holder, town->id);
    EXPECT_EQ(town->GetLeader(), &lord);
    EXPECT_EQ(lord.partyMembers.GetCount(), 1u) << "the leader keeps his party";
    EXPECT_EQ(lord.insideObject, town->id);
    // The garrison leaves the unit list; the leader and the others stay.
    EXPECT_LT(world.scene().Units.Find(guard.id), 0);
    EXPECT_GE(world.scene().Units.Find(lord.id), 0);
    EXPECT_GE(world.scene().Units.Find(outside.id), 0);
    EXPECT_TRUE(town->guard.IsNull()) << "a town has no guard";
}

TEST(TownMissionStart, UnitsAFullGarrisonCannotTakeStayOnTheMap)
{
    TownWorld world;
    world.AddProfile("id keep_profile\naction_class town\n");
    ZPHexObjectType& type = world.map.config.objectTypes.AddNew();
    type.name = "keep";
    type.profile = "keep_profile";
    world.map.cells[12].objectType = 0;
    // Nine units: the garrison's eight places take eight of them.
    CDynamicArray<ZPUID> inside;
    for (int i = 0; i < 9; ++i)
    {
        const std::string name = "pike" + std::to_string(i);
        MRVUNIT& unit = world.Listed("pike", name.c_str(), "elves", 12);
        world.map.cells[12].units.Add(unit.id);
        // Remembers the ids in the order in which the cell lists them, which decides who gets a
        // place.
        inside.Add(unit.id);
    }
    LogCapture log;
    world.scene().CreateMapObjects(12);
    ASSERT_EQ(world.scene().Towns.GetCount(), 1u);
    MRVTOWN* town = MRVTOWN::FromId(world.scene().Towns[0]);
    ASSERT_NE(town, nullptr);
    EXPECT_EQ(town->garrison.GetCount(), 8u);
    EXPECT_EQ(world.scene().Units.GetCount(), 1u);
    // Places are given in cell order, so the ninth unit, at index 8, is the one left over. It
    // stays listed on the map and is not lost.
    EXPECT_EQ(world.scene().Units[0], inside[8]);
    EXPECT_TRUE(log.Contains("town at hex 12 : the garrison is full, unit 'pike8' stays on the map")) << log.Text();
}

// Reads a town's save block with the saved game's keywords (the units' too).
void ReadTownBlock(MRVTOWN& town, const std::string& text)
{
    ZP_PARSER parser;
    RegisterActionClassSaveKeywords(parser);
    SFLoadGameParserInit(parser);
    parser.SetText(text.c_str(), -1);
    parser.SetLineMode(true);
    town.SaveIn(parser);
}

// The upgrade counter counts turns: a saved one is read into the turns'
// range, and counting on from its end stays there.
TEST(TownSave, TheUpgradeCounterIsReadIntoTheTurnsRange)
{
    struct Case
    {
        const char* saved;
        int32_t read;
        int32_t counted;
    };
    // The largest 32-bit number is cut to the limit, and counting on from there must not pass it
    // or overflow. A negative number is read as 0. From 0 the next value is 2, not 1, the same
    // first step as in NeutralTownsGrowWithTheirCounter. A value in range is kept, so 6 counts on
    // to 7.
    const Case cases[] = {{"2147483647", kTurnNumberLimit, kTurnNumberLimit}, {"-5", 0, 2}, {"6", 6, 7}};
    for (const Case& c : cases)
    {
        TownWorld world;
        MRVTOWN& town = world.AddTown(8, "playside \"neutral\" neutral_town 1 buildtree \"t\" { building \"a\" { "
                                         "default } }");
        ReadTownBlock(town, std::string("{ playside \"neutral\"; town_upgrade_counter ") + c.saved + "; }");
        EXPECT_EQ(town.upgradeCounter, c.read) << c.saved;
        CDynamicArray<uint32_t> thresholds;
        // With a single threshold the counter moves but the level cannot rise, so the test stays
        // clear of hex objects that this world does not have.
        thresholds.Add(0);
        town.AdvanceUpgradeCounter(thresholds);
        EXPECT_EQ(town.upgradeCounter, c.counted) << c.saved;
    }
}

TEST(TownSave, BlockIsWrittenInOrder)
{
    TownWorld world;
    world.AddItem("potion", 1);
    MRVTOWN& town = world.AddTown(8, "playside \"neutral\" buildtree \"t\" { building \"a\" { default } "
                                     "building \"b\" { } }");
    std::string out;
    // A new town writes side, level, counter and buildings. Name, lock and loot are left out as
    // long as there is nothing to tell, and they appear in the second block below.
    EXPECT_TRUE(town.WriteData(out, false, false));
    EXPECT_EQ(out, "playside \"neutral\"; town_level 1; town_upgrade_counter 0; building_data \"a\",1,0,0;"
                   "building_data \"b\",0,0,0;");
    town.caption = "Vale Hold";
    town.locked = true;
    town.AddItem("potion", 2);
    town.networkId = 4;
    // WriteData appends to the string it is given, so the first block has to be removed before the
    // second is compared.
    out.clear();
    town.WriteData(out, true, true);
    // The text is compared to the letter, including where a space follows a semicolon and where it
    // does not. The loot gives its count first and then one name for each piece. The side comes
    // before the lock, and SetSide refuses a locked town.
    EXPECT_EQ(out, "unicname \"Vale Hold\"; ac_network_id 4;playside \"neutral\"; town_lock; town_level 1; "
                   "town_loot 2,\"potion\",\"potion\";town_upgrade_counter 0; building_data \"a\",1,0,0;"
                   "building_data \"b\",0,0,0;");
}

TEST(TownSave, BlockRoundTripsWithGarrisonLeaderAndBuildings)
{
    TownWorld world;
    world.AddItem("potion", 1);
    world.AddItem("axe", 1);
    const char* description = "playside \"empire\" buildtree \"t\" { building \"a\" { default upgrade \"b\" "
                              "upgrade \"c\" } building \"b\" { } building \"c\" { } }";
    // WriteData writes no braces around its text, so the caller adds them, as SaveIn expects them.
    std::string block = "{ ";
    {
        MRVTOWN& town = world.AddTown(8, description);
        town.SetLevel(3, false);
        town.upgradeCounter = 6;
        town.caption = "Highmarch";
        town.AddItem("potion", 1);
        town.AddItem("axe", 1);
        // Building "b" locks its sibling "c", so one call leaves a built and a locked building for
        // the block to carry.
        town.Build("b");
        ASSERT_TRUE(town.AddToGarrison(world.Loose("pike", "old_pike", "empire").id));
        ASSERT_TRUE(town.AddToGarrison(world.Loose("bow", "old_bow", "empire").id));
        ASSERT_TRUE(town.SetLeader(world.Listed("lord", "lord", "empire", 2).id, false));
        town.locked = true;
        ASSERT_TRUE(town.WriteData(block, false, false));
        block += " }";
        // The old town and its garrison have to go before the reading, or a unit found later by
        // the name "old_pike" could be the old one and not the one read from the block.
        world.scene().DeleteMapObject(town.ownId);
    }
    ASSERT_EQ(MRVUNIT::FindByUnitId("old_pike"), nullptr) << "the garrison went with its town";

    // The new town stands on another hex and has only the description, so its level, loot, lock
    // and garrison below must come from the block.
    MRVTOWN& read = world.AddTown(9, description);
    LogCapture log;
    ReadTownBlock(read, block);
    // These two texts mark complaints from the reading of the town and of its units. Their absence
    // shows that the block was understood without a message.
    EXPECT_FALSE(log.Contains("MRVTOWN::SaveIn")) << log.Text();
    EXPECT_FALSE(log.Contains("LoadUnit")) << log.Text();
    EXPECT_STREQ(read.owner.GetText(), "empire");
    EXPECT_TRUE(read.locked);
    EXPECT_EQ(read.level, 3u);
    EXPECT_EQ(read.upgradeCounter, 6);
    EXPECT_STREQ(read.caption.GetText(), "Highmarch");
    ASSERT_EQ(read.loot.GetCount(), 2u);
    EXPECT_STREQ(read.loot[1].GetText(), "axe");
    ASSERT_EQ(read.garrison.GetCount(), 2u);
    const MRVUNIT* pike = MRVUNIT::FromId(read.garrison[0]);
    ASSERT_NE(pike, nullptr);
    EXPECT_STREQ(pike->unitId.GetText(), "old_pike");
    EXPECT_STREQ(pike->side.GetText(), "empire");
    // The unit is made anew while reading, so it must be tied to the new town and not to the
    // deleted one.
    EXPECT_EQ(pike->holder, read.id);
    ASSERT_NE(read.GetLeader(), nullptr);
    EXPECT_STREQ(read.GetLeader()->unitId.GetText(), "lord");
    // With true the search accepts a standing building only, so finding "b" shows that it was read
    // as built.
    EXPECT_TRUE(read.FindBuilding("b", true));
    EXPECT_TRUE(read.FindBuilding("c", false)->locked);
    EXPECT_FALSE(read.FindBuilding("c", false)->built);
}

// The two names differ only in case and count as the same name. If the block's statements were
// matched by name alone, both would land on the first building. They have to be handed out in
// turn: the first statement to the first gate, the second to the second.
TEST(TownSave, BuildingsOfOneNameEachKeepTheirOwnState)
{
    TownWorld world;
    // A description that lists a building twice: the second stands from
    // the start, the first does not.
    const char* description = "playside \"empire\" buildtree \"t\" { building \"gate\" { } "
                              "building \"GATE\" { default } }";
    MRVTOWN& written = world.AddTown(8, description);
    std::string block = "{ ";
    // Writes two building statements in the order of the tree, and it is that order which tells
    // the two gates apart on reading.
    written.WriteData(block, true, false);
    block += " }";
    MRVTOWN& read = world.AddTown(9, description);
    ReadTownBlock(read, block);
    ASSERT_EQ(read.buildTrees[0].buildings.GetCount(), 2u);
    EXPECT_FALSE(read.buildTrees[0].buildings[0].built) << "the second statement is not the first building's";
    EXPECT_TRUE(read.buildTrees[0].buildings[1].built);
}

TEST(TownSave, LootIsCutToTheNamesTheBlockHoldsAndUnknownItemsAreDropped)
{
    TownWorld world;
    world.AddItem("potion", 1);
    struct Case
    {
        const char* block;
        uint32_t loot;
        bool cut;
        bool unknown;
        uint32_t level; // read after the loot when the block goes on
    };
    // The count in the block is a promise and not a size to rely on: two billion with one name
    // gives one item and a message, and the level after it is still read. An unknown item is
    // dropped with a message of its own, and as both names were there, nothing counts as cut. A
    // text that breaks off keeps the potion and leaves the level at 1. A negative count gives no
    // loot and no message.
    const Case cases[] = {
        {"{ town_loot 2000000000,\"potion\"; town_level 2; }", 1, true, false, 2},
        {"{ town_loot 5,\"potion\",\"potion\"; town_level 3; }", 2, true, false, 3},
        {"{ town_loot 2,\"potion\",\"ghost_blade\"; town_level 4; }", 1, false, true, 4},
        {"{ town_loot 3,\"potion\"", 1, true, false, 1},
        {"{ town_loot -4; town_level 2; }", 0, false, false, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.block);
        MRVTOWN& town = world.AddTown(6, "playside \"neutral\"");
        // A new capture for each case, so that a message from one block cannot satisfy the check
        // of the next.
        LogCapture log;
        ReadTownBlock(town, c.block);
        EXPECT_EQ(town.loot.GetCount(), c.loot);
        EXPECT_EQ(log.Contains("MRVTOWN::SaveIn : town at hex 6 : town_loot promises"), c.cut);
        EXPECT_EQ(log.Contains("MRVTOWN::SaveIn : town at hex 6 : unknown loot item 'ghost_blade'"), c.unknown);
        EXPECT_EQ(town.level, c.level);
        // Frees hex 6 for the town of the next case, which is made at the same place. The messages
        // checked above name that hex.
        world.scene().DeleteMapObject(town.ownId);
    }
}

// The level statement is well formed, but without the opening brace it is not read, so the level
// stays at 1. The potion is gone all the same, because the old loot is cleared even when the block
// is then refused.
TEST(TownSave, ABlockWithoutItsBraceChangesNothingButTheLootAndGarrison)
{
    TownWorld world;
    MRVTOWN& town = world.AddTown(6, "playside \"neutral\"");
    town.AddItem("potion", 1);
    ReadTownBlock(town, "town_level 4; }");
    EXPECT_EQ(town.level, 1u);
    EXPECT_EQ(town.loot.GetCount(), 0u);
}

} // namespace
