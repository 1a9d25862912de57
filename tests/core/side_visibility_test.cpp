// The sides' view of the world map in the core: sight from units (not from
// units inside objects, still from dead leaders with a living party), the
// computer sides' explored ground without sight, the minimap cells a
// unit's area opens only for the shown side's exact name, the refresh of the
// minimap blocks, the scripted opening of the fog, resources by index and
// the zone names of a hex.
#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"
#include "game-scene/scene_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Checks what the core's world map shows and hides for a side, and the resource, zone and town
// rules that work with the same sides and map. SetUp builds a 12 by 10 map with empire as the
// local player's side and legions as a computer side. The tests place units, call the core, and
// read the sides' viewSources and revealedAreas, the minimap state of hexes and the fog timer.
// Loops that place new units or towns for each case first clear the scene and set up the sides
// again, then set by hand the state kept outside the scene.
class SideVisibility : public ::testing::Test
{
protected:
    // The order matters: FindPlaySide is dereferenced without a check, so InitPlaySides has to
    // create the sides first. The scene gets a plain pointer to the map, which the fixture goes on
    // owning.
    void SetUp() override
    {
        map.reset(new ZPHexmap());
        map->SetSize(12, 10);
        scene().hexmap = map.get();
        core().gameMode = MRV_GAME_MODE_WORLD_MAP;
        scene().InitPlaySides();
        scene().FindPlaySide("empire")->playerType = 1;
        scene().FindPlaySide("legions")->playerType = 0;
        scene().CurrentSide = "empire";
    }
    // Members are destroyed in reverse order, so map goes before world. The scene is therefore
    // emptied while the map still exists, and then lets go of its pointer.
    void TearDown() override
    {
        scene().Clear();
        scene().hexmap = nullptr;
    }
    GMMRVCORE& core() { return world.core; }
    GMMRV_ARENA_SCENE& scene() { return world.core.worldScene; }
    MRV_PLAYSIDE& side(const char* name) { return *scene().FindPlaySide(name); }
    // Makes the unit and adds it to the scene on the same hex. A refused add is reported but does
    // not end the test, and the unit is returned either way.
    MRVUNIT& Place(const char* name, const char* sideName, int32_t hex)
    {
        MRVUNIT& unit = world.Make("walker", name, sideName, hex);
        EXPECT_TRUE(scene().AddUnit(unit.id, 0, sideName, hex, false));
        return unit;
    }
    SceneWorld world;
    std::unique_ptr<ZPHexmap> map;
};

TEST_F(SideVisibility, UnitsInsideObjectsGiveNoSightAndDeadLeadersWithALivingPartyDo)
{
    struct Case
    {
        const char* what;
        bool inside;
        bool leaderDead;
        bool memberAlive;
        bool sight;
    };
    const Case cases[] = {
        {"on the map", false, false, false, true},
        {"inside an object", true, false, false, false},
        {"dead leader, living party", false, true, true, true},
        {"dead leader, dead party", false, true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case starts from fresh sides, so empire needs its player type again after
        // InitPlaySides. The sightHexes belong to World() and not to the scene, so they are
        // cleared separately.
        scene().Clear();
        scene().InitPlaySides();
        side("empire").playerType = 1;
        core().World().sightHexes.clear();
        MRVUNIT& leader = Place("leader", "empire", 50);
        leader.insideFlag = c.inside;
        if (c.leaderDead)
        {
            // The member is made but not added to the scene. The one view source expected with a
            // living party thus comes from the dead leader's place on the map.
            MRVUNIT& member = world.Make("walker", "member", "empire", 50);
            member.hp = c.memberAlive ? 5 : 0;
            leader.partyMembers.Add(member.id);
            leader.hp = 0;
        }
        core().World().UpdateSideVisibility("empire", true);
        EXPECT_EQ(side("empire").viewSources.GetCount(), c.sight ? 1u : 0u);
        EXPECT_EQ(side("empire").revealedAreas.empty(), !c.sight) << "explored with the sight";
    }
}

// The update is asked for empire, yet legions is handled in the same pass: with player type 0 it
// gains explored areas while its list of view sources stays empty.
TEST_F(SideVisibility, ComputerSidesExploreWithoutSight)
{
    Place("brute", "legions", 30);
    core().World().UpdateSideVisibility("empire", false);
    EXPECT_FALSE(side("legions").revealedAreas.empty());
    EXPECT_EQ(side("legions").viewSources.GetCount(), 0u);
}

TEST_F(SideVisibility, AUnitsMinimapAreaOpensOnlyForTheShownSidesExactName)
{
    struct Case
    {
        const char* shown;
        bool opened;
    };
    for (const Case& c : {Case{"empire", true}, Case{"Empire", false}, Case{"legions", false}})
    {
        SCOPED_TRACE(c.shown);
        scene().Clear();
        scene().InitPlaySides();
        side("empire").playerType = 1;
        core().World().sightHexes.clear();
        // With every cell hidden beforehand, an open hex 55 can only be the work of the update
        // under test.
        for (uint32_t cell = 0; cell < map->GetCellCount(); ++cell)
            map->cells[cell].minimapHidden = 1;
        Place("scout", "empire", 55);
        // "Empire" finds the side (names ignore case), but the area is
        // opened on the minimap only for the exact name.
        core().World().UpdateSideVisibility(c.shown, true);
        EXPECT_EQ(core().World().IsHexMinimapHidden(55), !c.opened);
    }
}

TEST_F(SideVisibility, MinimapBlocksRefreshOnTheFirstUpdateThenEveryFifth)
{
    Place("scout", "empire", 20);
    std::string counts;
    // Eleven updates cover two full rounds. The counter reads 0 at updates 1, 6 and 11: a value of
    // 4 is above 3 and goes back to 0, just as the initial -1 does.
    for (int i = 0; i < 11; ++i)
    {
        core().World().UpdateSideVisibility("empire", true);
        counts += std::to_string(core().World().visibilityUpdateCount);
    }
    // The counter starts at -1, read unsigned as above 3.
    EXPECT_EQ(counts, "01234012340");
}

TEST_F(SideVisibility, AScriptedOpeningCountsAsSeenForThirtySecondsThenFades)
{
    Place("scout", "empire", 0);
    core().OpenFog(110, 1);
    EXPECT_FLOAT_EQ(core().World().fogTimer, 30.0f);
    EXPECT_EQ(core().World().fogHex, 110);
    EXPECT_FALSE(core().World().IsHexMinimapHidden(110));
    core().World().UpdateSideVisibility("empire", false);
    // Gives a pointer into the side's list, or null when no source lies on the hex. The checks
    // look the source up again after each update or step, because those may drop it.
    auto sourceAt = [this](int32_t hex) -> const MRVVIEWSOURCE* {
        for (const MRVVIEWSOURCE& s : side("empire").viewSources)
            if (s.hex == hex)
                return &s;
        return nullptr;
    };
    ASSERT_NE(sourceAt(110), nullptr);
    core().frameStep = 1.0f;
    // Each step takes one second: 30 less 29 leaves 1 second on the timer, so the hex must still
    // be seen at full visibility.
    for (int i = 0; i < 29; ++i)
        core().World().AdvanceFogAndSight();
    core().World().UpdateSideVisibility("empire", false);
    ASSERT_NE(sourceAt(110), nullptr) << "still seen after 29 s";
    EXPECT_FLOAT_EQ(sourceAt(110)->visibility, 1.0f);
    core().World().AdvanceFogAndSight();
    EXPECT_FLOAT_EQ(core().World().fogTimer, 0.0f);
    // The timer is now at 0, so from this update on the opened hex no longer counts as seen. Each
    // further second takes 0.5 off its visibility: 1.0, then 0.5, then the source is removed.
    core().World().UpdateSideVisibility("empire", false);
    core().frameStep = 1.0f;
    core().World().AdvanceFogAndSight();
    ASSERT_NE(sourceAt(110), nullptr) << "fading out over two seconds";
    EXPECT_FLOAT_EQ(sourceAt(110)->visibility, 0.5f);
    core().World().AdvanceFogAndSight();
    EXPECT_EQ(sourceAt(110), nullptr);
}

TEST_F(SideVisibility, OpeningALitAreaRestartsTheTimerAndClosingEndsItByHex)
{
    Place("scout", "empire", 0);
    core().OpenFog(5, 2);
    const size_t areas = side("empire").revealedAreas.size();
    // Lowering the timer makes the restart visible; without it 30 would be read whether or not the
    // second opening did anything.
    core().World().fogTimer = 3.0f;
    core().OpenFog(5, 2);
    EXPECT_FLOAT_EQ(core().World().fogTimer, 30.0f);
    EXPECT_EQ(side("empire").revealedAreas.size(), areas) << "nothing new explored";
    core().World().CloseFog(6, 2);
    EXPECT_FLOAT_EQ(core().World().fogTimer, 30.0f) << "another hex";
    core().World().CloseFog(5, 0);
    EXPECT_FLOAT_EQ(core().World().fogTimer, 0.0f) << "the hex, whatever the radius";
    EXPECT_TRUE(core().World().IsHexMinimapHidden(5));
    // Outside the map nothing happens.
    core().OpenFog(int32_t(map->GetCellCount()), 1);
    // The map has 120 cells with indices 0 to 119, so 120 above and -1 here are the nearest hexes
    // outside it on either side.
    core().OpenFog(-1, 1);
    EXPECT_FLOAT_EQ(core().World().fogTimer, 0.0f);
}

TEST_F(SideVisibility, WithoutALocalPlayersSideTheFogStaysAsItIs)
{
    // CurrentSide still names empire, so the name alone is not enough: with player type 0 the
    // opening neither starts the timer nor uncovers the hex.
    side("empire").playerType = 0;
    core().OpenFog(5, 2);
    EXPECT_FLOAT_EQ(core().World().fogTimer, 0.0f);
    EXPECT_TRUE(core().World().IsHexMinimapHidden(5));
}

TEST_F(SideVisibility, ResourcesByIndexZeroToSeven)
{
    struct Case
    {
        const char* sideName;
        int32_t index;
        bool added;
    };
    const Case cases[] = {{"empire", 0, true},  {"empire", 7, true},  {"empire", 8, false},
                          {"empire", -1, false}, {"nobody", 0, false}, {nullptr, 0, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.index));
        int32_t before[MRV_RESOURCE_COUNT];
        // All amounts are noted first, so the check after the call also catches a change to a
        // resource other than the one asked for.
        for (uint32_t i = 0; i < MRV_RESOURCE_COUNT; ++i)
            before[i] = side("empire").GetResourceAmount(int32_t(i));
        EXPECT_EQ(core().AddResourceToSide(c.sideName, c.index, 10), c.added);
        for (uint32_t i = 0; i < MRV_RESOURCE_COUNT; ++i)
            EXPECT_EQ(side("empire").GetResourceAmount(int32_t(i)),
                      before[i] + (c.added && int32_t(i) == c.index ? 10 : 0));
    }
}

TEST_F(SideVisibility, ZoneNamesComeFromTheTypeOnOrCoveringTheHex)
{
    ZPHexObjectType& tower = map->config.objectTypes.AddNew();
    tower.name = "tower";
    tower.battleParams.Add("sn_range");
    tower.battleParams.Add("sn_magic");
    // Both cells refer to the tower by its index 0 in objectTypes: cell 10 as the object standing
    // there, cell 11 as ground covered by it. Cell 12 is left as SetSize made it and belongs to no
    // type.
    map->cells[10].objectType = 0;
    map->cells[11].coveringType = 0;
    CDynamicArray<CString> names;
    EXPECT_TRUE(core().GetHexZoneNames(10, names));
    EXPECT_EQ(names.GetCount(), 2u);
    EXPECT_TRUE(core().IsHexInZone(11, "SN_MAGIC")) << "a hex covered by a multi-hex object";
    EXPECT_FALSE(core().IsHexInZone(11, "sn_melee"));
    EXPECT_FALSE(core().IsHexInZone(12, "sn_range"));
    EXPECT_FALSE(core().IsHexInZone(int32_t(map->GetCellCount()), "sn_range"));
    EXPECT_FALSE(core().IsHexInZone(10, nullptr));
    core().gameMode = MRV_GAME_MODE_MAIN_MENU;
    EXPECT_FALSE(core().IsHexInZone(10, "sn_range")) << "only on the world map and in the arena";
}

TEST_F(SideVisibility, NeutralTownsGoToTheRaceOfTheirLandUnlessHeldOrGarrisoned)
{
    struct Case
    {
        const char* what;
        int32_t landKind;
        bool garrison;
        bool leader;
        const char* owner;
    };
    const Case cases[] = {
        {"on empire land", 1, false, false, "empire"},
        {"on legions land (the races' order differs)", 2, false, false, "legions"},
        {"on neutral land", 0, false, false, "neutral"},
        {"with a garrison", 1, true, false, "neutral"},
        {"with a leader", 1, false, true, "neutral"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        scene().Clear();
        scene().InitPlaySides();
        GMMRVActionClass* object = scene().CreateMapObject("town");
        ASSERT_NE(object, nullptr);
        auto* town = static_cast<MRVTOWN*>(object);
        town->hex = 40;
        town->side = "neutral";
        town->owner = "neutral";
        scene().Towns.Add(town->GetId());
        // The land belongs to the map, which outlives the clearing of the scene, so every case
        // sets it anew.
        map->cells[40].paintSet = c.landKind;
        if (c.garrison)
            town->garrison.Add(Place("guard", "neutral", 40).id);
        if (c.leader)
            town->leader = Place("lord", "neutral", 41).id;
        // The result says that the pass could run, not that a town changed hands: it is true for
        // the three cases that stay neutral as well.
        EXPECT_TRUE(core().AssignNeutralTownsByLand());
        EXPECT_STREQ(town->side.GetText(), c.owner);
    }
    scene().hexmap = nullptr;
    EXPECT_FALSE(core().AssignNeutralTownsByLand()) << "without a world map";
    scene().hexmap = map.get();
}

} // namespace
