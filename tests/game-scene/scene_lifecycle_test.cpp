// The game scene's lifecycle: construction in both roles, clearing, loading
// without a name, setting the six race sides up, hiding and showing.
#include "game/scene/gmMRVArenaScene.h"
#include "hexmap/zp_go_hexmap.h"
#include "scene_test_support.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// One row of the role table. The flag picks the scene under test and is also the expected
// IsWorldMap, so a row whose name belongs to the other scene fails the construction test.
struct SceneRole
{
    bool worldMap;
    const char* name;
};

// Each test runs once per role on a fresh SceneWorld, since gtest builds a new fixture for every
// run; nothing a test changes in a scene reaches the next one. The scenes live inside world.core,
// so the reference from Scene() is good only as long as the fixture.
class SceneLifecycle : public ::testing::TestWithParam<SceneRole>
{
protected:
    GMMRV_ARENA_SCENE& Scene() { return GetParam().worldMap ? world.core.worldScene : world.core.arenaScene; }
    SceneWorld world;
    LogCapture log;
};

TEST_P(SceneLifecycle, ConstructionGivesTheNeutralSideAndTheRole)
{
    GMMRV_ARENA_SCENE& scene = Scene();
    EXPECT_EQ(scene.IsWorldMap, GetParam().worldMap);
    EXPECT_STREQ(scene.SceneName.GetText(), GetParam().name);
    // An assertion, not an expectation, because the next lines dereference the first side.
    ASSERT_EQ(scene.Sides.GetCount(), 1u);
    EXPECT_STREQ(scene.Sides.Get(0)->raceName.GetText(), "neutral");
    EXPECT_STREQ(scene.Sides.Get(0)->iconName.GetText(), "checker");
    EXPECT_STREQ(scene.PlayerSide.GetText(), "legions");
    EXPECT_TRUE(scene.UseSideFog);
    EXPECT_FALSE(scene.ShowUnitsInFog);
    EXPECT_FALSE(scene.Hidden);
    // No hex is written as -1, because 0 is a valid hex index.
    EXPECT_EQ(scene.ArenaCenterHex, -1);
    EXPECT_TRUE(scene.HexmapId.IsNull());
    EXPECT_TRUE(scene.SceneGroupId.IsNull());
    EXPECT_TRUE(scene.ActiveUnitId.IsNull());
    EXPECT_EQ(scene.EventSerial, 0);
    EXPECT_EQ(scene.QuestHoldIndex, 0);
    EXPECT_EQ(scene.PlayerBanner, nullptr);
    EXPECT_EQ(scene.EnemyBanner, nullptr);
    EXPECT_EQ(scene.GetHexmap(), nullptr);
    EXPECT_EQ(scene.GetHexUnderCursor(), -1);
}

// Every field is first moved off its constructed value, so the checks after Clear can tell a field
// that was reset from one that was left alone.
TEST_P(SceneLifecycle, ClearEmptiesTheMapStateAndKeepsWhatItsOwnersReset)
{
    GMMRV_ARENA_SCENE& scene = Scene();
    MRVUNIT& unit = world.Make("guard", "guard_1", "empire", 3);
    // The id is copied because in the world map role Clear destroys the unit, and reading unit.id
    // afterwards would touch freed memory.
    const ZPUID unitId = unit.id;
    scene.AddUnit(unitId);
    scene.GetOrAddPlaySide("empire");
    scene.CurrentSide = "empire";
    scene.ActiveUnitId = unitId;
    scene.HudUnitId = unitId;
    scene.HighlightUnitId = unitId;
    scene.EventSerial = 4;
    scene.Events.Add(MRVSCRIPTEVENT());
    scene.SceneDigest = "00ff";
    scene.MapObjects.Add(unitId);
    scene.ResourceObjects.Add(unitId);
    scene.PlayerSide = "empire";
    scene.Briefing = "intro";
    scene.QuestHoldIndex = 3;
    scene.ArenaCenterHex = 5;
    scene.ArenaName = "arena_1";
    scene.BattleUnitA = unitId;
    scene.SelectedTownId = unitId;
    scene.TriggerZones.Add(MRVTRIGGERZONE());
    scene.PlayerBannerSide = "empire";

    scene.Clear();
    // Even the neutral side made at construction goes, so the count is 0 and not the 1 a new scene
    // has. Code that needs sides after Clear has to add them again.
    EXPECT_EQ(scene.Sides.GetCount(), 0u);
    EXPECT_TRUE(scene.CurrentSide.IsEmpty());
    EXPECT_TRUE(scene.Units.IsEmpty());
    EXPECT_TRUE(scene.MapObjects.IsEmpty());
    EXPECT_TRUE(scene.ResourceObjects.IsEmpty());
    EXPECT_TRUE(scene.Events.IsEmpty());
    EXPECT_EQ(scene.EventSerial, 0);
    EXPECT_TRUE(scene.ActiveUnitId.IsNull());
    EXPECT_TRUE(scene.HudUnitId.IsNull());
    EXPECT_TRUE(scene.HighlightUnitId.IsNull());
    EXPECT_TRUE(scene.SceneDigest.IsEmpty());
    // What the mission, the battle and the quests reset themselves stays.
    EXPECT_STREQ(scene.PlayerSide.GetText(), "empire");
    EXPECT_STREQ(scene.Briefing.GetText(), "intro");
    EXPECT_EQ(scene.QuestHoldIndex, 3);
    EXPECT_EQ(scene.ArenaCenterHex, 5);
    EXPECT_STREQ(scene.ArenaName.GetText(), "arena_1");
    EXPECT_EQ(scene.BattleUnitA, unitId);
    EXPECT_EQ(scene.SelectedTownId, unitId);
    EXPECT_EQ(scene.TriggerZones.GetCount(), 1u);
    EXPECT_STREQ(scene.PlayerBannerSide.GetText(), "empire");
    // The world map owns its units; the arena only lists units owned elsewhere.
    MRVUNIT* still = MRVUNIT::FromId(unitId);
    if (GetParam().worldMap)
        EXPECT_EQ(still, nullptr);
    else
    {
        // In the arena role the unit outlives Clear, so the test has to delete it itself.
        ASSERT_NE(still, nullptr);
        delete still;
    }
}

TEST_P(SceneLifecycle, LoadSceneWithoutANameFailsAndLeavesNoMap)
{
    GMMRV_ARENA_SCENE& scene = Scene();
    EXPECT_FALSE(scene.LoadScene(nullptr));
    EXPECT_TRUE(scene.HexmapId.IsNull());
    EXPECT_TRUE(log.Contains("GMMRV_ARENA_SCENE::LoadScene(const char * pFileName) : invalid file name: null_ptr"))
        << log.Text();
}

TEST_P(SceneLifecycle, HidingTwiceKeepsThePositionsSavedTheFirstTime)
{
    GMMRV_ARENA_SCENE& scene = Scene();
    MRVUNIT& unit = world.Make("guard", "guard_1", "empire", 3);
    scene.AddUnit(unit.id);
    unit.position[0] = 5.0f;
    // Passing true hides the scene: Hidden becomes true and the unit's position is copied to
    // savedPosition.
    scene.SetVisible(true);
    EXPECT_TRUE(scene.Hidden);
    EXPECT_EQ(unit.savedPosition[0], 5.0f);
    // Moving the hidden unit exposes a second save: if the next call stored positions again,
    // savedPosition would become 9 and showing would restore 9 in place of 5.
    unit.position[0] = 9.0f;
    scene.SetVisible(true);
    EXPECT_EQ(unit.savedPosition[0], 5.0f) << "the second hide changes nothing";
    scene.SetVisible(false);
    EXPECT_FALSE(scene.Hidden);
    EXPECT_EQ(unit.position[0], 5.0f) << "showing puts the unit back";
    // The unit leaves the scene's list before it is deleted, so the list keeps no id of a
    // destroyed unit.
    scene.RemoveUnit(unit.id);
    delete &unit;
}

INSTANTIATE_TEST_SUITE_P(Roles, SceneLifecycle,
                         ::testing::Values(SceneRole{true, "Worldmap"}, SceneRole{false, "Battle Arena"}),
                         [](const ::testing::TestParamInfo<SceneRole>& info) {
                             // gtest accepts only letters, digits and underscores in these
                             // suffixes, so the scene name "Battle Arena" with its space can't be
                             // used here.
                             return std::string(info.param.worldMap ? "WorldMap" : "Arena");
                         });

TEST(SceneSides, InitPlaySidesSetsTheSixRacesUpInOrderWithTheirTeams)
{
    SceneWorld world;
    GMMRV_ARENA_SCENE& scene = world.core.worldScene;
    scene.InitPlaySides();
    EXPECT_EQ(scene.Sides.GetCount(), 1u) << "nothing without a hex map";

    std::unique_ptr<ZPHexmap> map(new ZPHexmap());
    // 4 by 3 gives 12 cells, numbered 0 to 11, which makes 12 the first index outside the map in
    // the owner checks below.
    map->SetSize(4, 3);
    map->briefing = "vale_briefing";
    map->cells[5].paintSet = 3;  // elves' land
    map->cells[6].paintSet = 2;  // legions' land
    scene.hexmap = map.get();
    // Two sides exist beforehand, out of order and one in another case. InitPlaySides must still
    // end with six sides in race order, with no second "undead" or "empire".
    scene.GetOrAddPlaySide("Undead");
    scene.GetOrAddPlaySide("empire");
    scene.InitPlaySides();
    const char* const order[] = {"neutral", "empire", "elves", "legions", "dwarves", "undead"};
    ASSERT_EQ(scene.Sides.GetCount(), 6u);
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_TRUE(scene.Sides.Get(i)->raceName.EqualNoCase(order[i])) << i;
        // The team is the high bit plus the race index, so elves at index 2 get 0x80000002.
        EXPECT_EQ(scene.Sides.Get(i)->team, 0x80000000u + i) << i;
    }
    EXPECT_STREQ(scene.Briefing.GetText(), "vale_briefing");
    // The cell's land kind becomes a race index and then a side: paintSet 3 maps to race 2, which
    // is "elves" in the order above.
    EXPECT_STREQ(scene.LogicMap.GetHexOwner(5), "elves");
    EXPECT_STREQ(scene.LogicMap.GetHexOwner(6), "legions");
    EXPECT_STREQ(scene.LogicMap.GetHexOwner(0), "neutral");
    EXPECT_STREQ(scene.LogicMap.GetHexOwner(12), "neutral") << "outside the map";
    EXPECT_STREQ(scene.LogicMap.GetHexOwner(-1), "neutral");
    EXPECT_EQ(scene.LogicMap.layers.size(), 6u);
    // The scene holds a bare pointer, and map is destroyed before world because it was declared
    // later, so the pointer is dropped first.
    scene.hexmap = nullptr;
}

TEST(SceneSides, TheCoreAnswersFromTheWorldMapOnceItsSidesAreSetUp)
{
    SceneWorld world;
    EXPECT_EQ(world.core.GetPlaysideByRaceName("neutral"), world.core.worldScene.Sides.Get(0))
        << "the scene's own neutral side";
    EXPECT_EQ(world.core.GetPlaysideByRaceName("elves"), nullptr);
    std::unique_ptr<ZPHexmap> map(new ZPHexmap());
    map->SetSize(2, 2);
    world.core.worldScene.hexmap = map.get();
    world.core.worldScene.InitPlaySides();
    // The lookup ignores case and returns the scene's own side object, not a copy, which is why
    // setting playerType on the next line affects the core's answers.
    EXPECT_EQ(world.core.GetPlaysideByRaceName("Elves"), world.core.worldScene.FindPlaySide("elves"));
    // Player type 1 makes the side's units local and not computer-run, as the two checks on the
    // archer show.
    world.core.worldScene.FindPlaySide("elves")->playerType = 1;
    MRVUNIT& unit = world.Make("archer", "archer_1", "elves", 0);
    EXPECT_TRUE(world.core.IsLocalUnit(unit.id));
    EXPECT_FALSE(world.core.IsComputerUnit(unit.id));
    delete &unit;
    world.core.worldScene.hexmap = nullptr;
}

TEST(SceneLandKinds, LookupsFollowTheLandKindTable)
{
    struct Row
    {
        const char* name;
        int32_t kind;
    };
    // Case is ignored and the whole name must match: "neutrals" and "demons" are accepted as
    // second names, while "demon" gives -1.
    for (const Row& row : {Row{"neutral", 0}, Row{"EMPIRE", 1}, Row{"legions", 2}, Row{"elves", 3}, Row{"undead", 4},
                           Row{"dwarves", 5}, Row{"river", 6}, Row{"sea", 7}, Row{"neutrals", 0}, Row{"demons", 2},
                           Row{"demon", -1}, Row{"", -1}})
        EXPECT_EQ(GMMRV_LOGIC_MAP::FindLandKindByName(row.name), row.kind) << row.name;
    EXPECT_EQ(GMMRV_LOGIC_MAP::FindLandKindByName(nullptr), -1);
    // The index is the land kind and the value the race. Kinds 2 and 3 swap, as do 4 and 5, while
    // river (6) and sea (7) belong to race 0.
    const int32_t races[] = {0, 1, 3, 2, 5, 4, 0, 0};
    for (int32_t kind = 0; kind < 8; ++kind)
        EXPECT_EQ(GMMRV_LOGIC_MAP::LandLayerToRace(kind), races[kind]) << kind;
    // Out of range falls back to race 0, unlike the name lookup, which reports -1.
    EXPECT_EQ(GMMRV_LOGIC_MAP::LandLayerToRace(8), 0);
    EXPECT_EQ(GMMRV_LOGIC_MAP::LandLayerToRace(-1), 0);
    // This undoes the first six entries of the table above: race 2 gives kind 3, and kind 3 gives
    // race 2. River and sea don't survive the round trip, since both turn into race 0 and come
    // back as kind 0.
    const int32_t kinds[] = {0, 1, 3, 2, 5, 4};
    for (int32_t race = 0; race < 6; ++race)
        EXPECT_EQ(GMMRV_LOGIC_MAP::RaceToLandLayer(race), kinds[race]) << race;
    EXPECT_EQ(GMMRV_LOGIC_MAP::RaceToLandLayer(9), 0);
    GMMRV_LOGIC_MAP logic;
    EXPECT_EQ(logic.GetRaceLayer("orcs"), nullptr);
    // Both names resolve to the same land kind, so they must share one layer and not get one each.
    EXPECT_EQ(logic.GetRaceLayer("demons"), logic.GetRaceLayer("legions"));
}

} // namespace
