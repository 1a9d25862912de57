// The turn passed from side to side in play: the map objects hear of the
// side change (a magic zone of the side's begin acts), the dead leave the
// map after the side's bookkeeping, the capital is the side's selected
// town; the units' next steps wait while the game holds them; and the end of
// a game turn gives the land guardians their experience, counts the towns'
// turns towards their next level and puts the camera over the selection.
#include "game/scene/gmMRVAcMagicZone.h"
#include "game/units/gmMRVEffectManager.h"
#include "scene_test_support.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the turn code in a small world where the empire is played here, and reads the outcome from
// unit and town fields and from the operations the world records. SideTurnWorld sets the play
// state and places units, towns and a magic zone on hexes. Some tests go through StartTurn and
// then EndTurn, which must come in that order; others call BeginSideTurn or a single step directly
// to leave the rest of the passage out. Each test, and each row of a table, builds a fresh world,
// so no counter or selection carries over.
struct SideTurnWorld : MapObjectWorld
{
    SideTurnWorld()
    {
        PlayOnTheWorldMap();
        core.gameType = 1;
        scene().PlayerSide = "empire";
        scene().FindPlaySide("empire")->playerType = 1;
        // No automatic save file from the ends of turn.
        SetSetting("bAutoSave", 0);
        AddDesc("walker");
    }
    // Make alone leaves the unit out of the scene's list, so it is entered there by id as a second
    // step. The profile must already exist.
    MRVUNIT& Listed(const char* unitId, const char* side, int32_t hex, const char* profile = "walker")
    {
        MRVUNIT& unit = Make(profile, unitId, side, hex);
        scene().AddUnit(unit.id, 0, side, hex, false);
        return unit;
    }
    MRVTOWN& AddTown(int32_t hex, const char* description)
    {
        MRVTOWN& town = MakeTown(hex, description);
        // The town is added only when its id is not in the list yet, so it cannot stand there
        // twice.
        if (scene().Towns.Find(town.ownId) < 0)
            scene().AddTown(town.ownId);
        return town;
    }
    // A magic zone over its own hex that puts "Blessing" on the units of
    // the side whose turn begins.
    MRVAC_MAGICZONE* AddSideBeginZone(int32_t hex)
    {
        auto* zone = dynamic_cast<MRVAC_MAGICZONE*>(scene().CreateMapObject("magiczone"));
        if (!zone)
            return nullptr;
        zone->SetHex(hex);
        zone->RebuildUniqueName();
        zone->event = MAGICZONE_ON_SIDE_BEGIN;
        zone->effectName = "Blessing";
        // No profile is read here that could give a radius, so the zone is filled by hand and
        // covers one hex until a test adds more.
        zone->zoneHexes.Add(hex);
        zone->ComputeRaceMask();
        return zone;
    }
};

// Net_SendInteract records show when the zone acted. With units of only the empire and the elves
// listed, one EndTurn passes to the elves and the next ends the game turn, so the expected counts
// run 0, 1, 1, 2.
TEST(TurnInPlay, ASideBeginZoneActsWhenTheTurnPassesToTheSideInPlay)
{
    SideTurnWorld world;
    ASSERT_NE(world.AddSideBeginZone(55), nullptr);
    world.Listed("knight", "empire", 20);
    world.Listed("zone_wolf", "elves", 55);

    world.core.Turns().StartTurn(true);
    EXPECT_STREQ(world.scene().CurrentSide.GetText(), "empire");
    EXPECT_EQ(world.CountRecords("Net_SendInteract"), 0u) << "no empire unit stands in the zone";
    world.core.Turns().EndTurn();
    EXPECT_STREQ(world.scene().CurrentSide.GetText(), "elves");
    EXPECT_EQ(world.CountRecords("Net_SendInteract"), 1u) << "the elves' turn begins with their unit in the zone";
    // The elves begin their turn once a game turn: beginning it again does
    // not tell the map objects again.
    world.scene().BeginSideTurn("elves", world.core.turnNumber, false);
    EXPECT_EQ(world.CountRecords("Net_SendInteract"), 1u);
    world.core.Turns().EndTurn();
    EXPECT_EQ(world.core.turnNumber, 2);
    world.core.Turns().EndTurn();
    EXPECT_EQ(world.CountRecords("Net_SendInteract"), 2u) << "and again in the next game turn";
}

// Offline the zone's action shows as a Net_SendInteract record. In a network game the effect must
// be on the unit as soon as BeginSideTurn returns, with no record, whatever localTurn says.
TEST(TurnInPlay, EveryMachineOfANetworkGamePutsTheSideBeginZonesEffectOnItself)
{
    // The turn passes to the elves on each machine from the same message:
    // the one that hands it on still holds its turn, the others do not.
    const struct
    {
        const char* what;
        bool localTurn;
    } machines[] = {
        {"the machine that hands the turn on", true},
        {"a machine that applies the turn change", false},
    };
    TempDir folder;
    folder.Write("Blessing.effect", "effect Blessing { duration_turns 2 buff str 5 }");
    // The manager is declared outside the loop, so it outlives the units of each world that carry
    // its effects.
    gmMRVEffectManager effects;
    effects.ReadProfiles(folder.Path().c_str());
    ASSERT_NE(effects.FindProfile("Blessing"), nullptr);
    ScopedGlobal<gmMRVEffectManager> useEffects{g_effectManager, &effects};
    for (const auto& machine : machines)
    {
        SCOPED_TRACE(machine.what);
        SideTurnWorld world;
        MRVAC_MAGICZONE* zone = world.AddSideBeginZone(55);
        ASSERT_NE(zone, nullptr);
        MRVUNIT& blessed = world.Listed("zone_elf", "elves", 55);
        MRVUNIT& passing = world.Listed("zone_knight", "empire", 56);
        // The knight's hex joins the zone, so its side, and not its place, is what keeps the
        // effect off it.
        zone->zoneHexes.Add(56);
        world.core.networkGame = 1;
        world.core.localTurn = machine.localTurn;
        world.scene().CurrentSide = "empire";
        world.scene().BeginSideTurn("elves", 1, false);
        EXPECT_EQ(blessed.effects.GetCount(), 1u) << "the beginning side's unit in the zone";
        EXPECT_TRUE(passing.effects.IsEmpty()) << "another side's unit in the zone";
        EXPECT_EQ(world.CountRecords("Net_SendInteract"), 0u) << "each machine puts it on: nothing to send";
        world.core.networkGame = 0;
    }
}

// The dead unit belongs to the elves while it is the empire's turn that begins, so the removal
// must not stop at the beginning side's own units.
TEST(TurnInPlay, TheUnitsThatDiedInTheBookkeepingLeaveTheMap)
{
    SideTurnWorld world;
    world.Listed("knight", "empire", 20);
    MRVUNIT& fallen = world.Listed("fallen", "elves", 30);
    // The id is copied while the unit exists: BeginSideTurn deletes the unit, and the reference
    // must not be used after that.
    const ZPUID fallenId = fallen.id;
    world.core.Turns().StartTurn(true);
    fallen.hp = 0;
    fallen.SetHp(0);
    world.scene().BeginSideTurn("empire", world.core.turnNumber, false);
    EXPECT_LT(world.scene().Units.Find(fallenId), 0);
    EXPECT_EQ(MRVUNIT::FromId(fallenId), nullptr);
    EXPECT_GE(world.CountRecords("KillUnit"), 1u);
}

// A capital of the beginning side comes first, then its first listed town. With neither, the
// selection stays as it was, which shows here as the empty id set beforehand.
TEST(TurnInPlay, TheCapitalIsTheSelectedTownAtTheStartOfTheTurn)
{
    const struct
    {
        const char* what;
        const char* first;
        const char* second;
        int32_t selected; // index of the town selected, -1 for none
    } cases[] = {
        {"the capital though listed second", "playside \"empire\"", "playside \"empire\" capital", 1},
        {"without a capital the first town", "playside \"empire\"", "playside \"elves\" capital", 0},
        {"a capital of another side is not taken", "playside \"elves\" capital", "playside \"empire\"", 1},
        {"no town of the side: unchanged", "playside \"elves\"", "playside \"undead\" capital", -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SideTurnWorld world;
        world.Listed("knight", "empire", 20);
        // A braced list is evaluated from left to right, so the first description is sure to give
        // the town listed first.
        const ZPUID towns[] = {world.AddTown(8, c.first).ownId, world.AddTown(12, c.second).ownId};
        world.scene().SelectedTownId = ZPUID();
        world.scene().BeginSideTurn("empire", 1, false);
        EXPECT_EQ(world.scene().SelectedTownId, c.selected < 0 ? ZPUID() : towns[c.selected]);
    }
}

// The rows go through the four combinations of networkGame and netWaitingPlayers; the step is
// withheld only when both are set.
TEST(TurnInPlay, TheUnitsNextStepWaitsWhileTheNetworkGameWaits)
{
    const struct
    {
        const char* what;
        uint8_t networkGame;
        bool waiting;
        bool granted;
    } cases[] = {
        {"nothing holds the units", 0, false, true},
        {"a network game waiting for its players", 1, true, false},
        {"a network game that waits for nobody", 1, false, true},
        {"the waiting flag outside a network game", 0, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SideTurnWorld world;
        MRVUNIT& unit = world.Listed("knight", "empire", 20);
        world.core.networkGame = c.networkGame;
        world.core.Net().netWaitingPlayers = c.waiting;
        unit.stepGranted = false;
        world.scene().UpdateUnits(0.0f, true);
        EXPECT_EQ(unit.stepGranted, c.granted);
        world.core.networkGame = 0;
    }
}

// One EndTurn ends the game turn here, since the neutral guard adds no turn of its own. Of the
// three units only the empire's guard is both a land guardian and outside the neutral side.
TEST(TurnInPlay, LandGuardiansGainTheirExperienceAtTheEndOfAGameTurn)
{
    SideTurnWorld world;
    MRVUNITDESC& guardian = world.AddDesc("guardian");
    guardian.landguardian = 1;
    // Far from the next level: the whole gain is kept.
    guardian.exp_base = 100000;
    // At 100 percent the gain would equal the base of 200 and hide a missing scale; 150 tells the
    // two apart.
    world.scene().FindPlaySide("empire")->experiencePercent = 150;
    MRVUNIT& own = world.Listed("empire_guard", "empire", 20, "guardian");
    MRVUNIT& neutral = world.Listed("neutral_guard", "neutral", 40, "guardian");
    MRVUNIT& walker = world.Listed("knight", "empire", 21);
    world.core.Turns().StartTurn(true);
    // The values are read after StartTurn, so anything the start of the turn changes stays out of
    // the differences.
    const int32_t before[] = {own.experience, neutral.experience, walker.experience};
    const int32_t statistic = world.scene().FindPlaySide("empire")->GetStatistic(5);
    world.core.Turns().EndTurn();
    EXPECT_EQ(world.core.turnNumber, 2) << "the game turn ended";
    EXPECT_EQ(own.experience - before[0], 300) << "200 x 150 / 100";
    EXPECT_EQ(neutral.experience, before[1]) << "the neutral side's guardians gain nothing";
    EXPECT_EQ(walker.experience, before[2]) << "only land guardians gain";
    // Statistic 5 takes the gain of guardians that are not story units; a story unit's gain goes
    // to statistic 4.
    EXPECT_EQ(world.scene().FindPlaySide("empire")->GetStatistic(5) - statistic, 300);
}

// Three ends of turn take the counter from 1 to 4, which is not above 4, so the level stays 1. The
// fourth makes it 5, and only then may the notice line appear.
TEST(TurnInPlay, ATownCountsItsTurnsAndRisesWithItsNotice)
{
    SideTurnWorld world;
    world.Listed("knight", "empire", 20);
    MRVTOWN& own = world.AddTown(8, "playside \"empire\" neutral_town 1");
    MRVTOWN& capital = world.AddTown(12, "playside \"empire\" capital");
    world.core.Turns().StartTurn(true);
    // The counter starts at 1 and grows once a game turn; above 4 turns
    // (NeutralTownUpgradeTurnCounter2) the town reaches level 2.
    for (int32_t turn = 1; turn <= 3; ++turn)
    {
        world.core.Turns().EndTurn();
        EXPECT_EQ(own.level, 1u) << turn;
    }
    EXPECT_TRUE(world.core.View().Objectives().GetMainLines().IsEmpty());
    world.core.Turns().EndTurn();
    EXPECT_EQ(own.upgradeCounter, 5);
    EXPECT_EQ(own.level, 2u);
    EXPECT_EQ(capital.level, 1u) << "a capital never counts";
    EXPECT_EQ(capital.upgradeCounter, 0);
    ASSERT_EQ(world.core.View().Objectives().GetMainLines().GetCount(), 1u) << "the empire plays here";
}

// The town rises in each row; only the notice varies. It needs an owner played here or, for a
// neutral town before a battle or in the arena, a neutralsController that is. AnnounceTownUpgrades
// is called directly, so no turn has to pass.
TEST(TurnInPlay, TheSideThatHoldsARisenTownHearsOfItWhenItIsPlayedHere)
{
    const struct
    {
        const char* what;
        const char* owner;
        int32_t gameMode;
        bool neutralsToEmpire;
        size_t lines;
    } cases[] = {
        {"the empire plays here", "empire", MRV_GAME_MODE_WORLD_MAP, false, 1},
        {"the legions are a computer side", "legions", MRV_GAME_MODE_WORLD_MAP, false, 0},
        {"a neutral town on the world map", "neutral", MRV_GAME_MODE_WORLD_MAP, false, 0},
        {"before a battle the neutrals' commander hears for them", "neutral", MRV_GAME_MODE_START_BATTLE, true, 1},
        {"in the arena while a neutral unit acts likewise", "neutral", MRV_GAME_MODE_ARENA, true, 1},
        {"a commander of the neutrals only stands in for the neutrals", "legions", MRV_GAME_MODE_START_BATTLE, true,
         0},
        {"no side of the owner's name", "orcs", MRV_GAME_MODE_WORLD_MAP, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SideTurnWorld world;
        world.scene().FindPlaySide("legions")->playerType = 0;
        world.scene().CurrentSide = "empire";
        const std::string description = std::string("playside \"") + c.owner + "\" neutral_town 1";
        MRVTOWN& town = world.AddTown(8, description.c_str());
        MRVTOWN& capital = world.AddTown(12, "playside \"empire\" capital");
        // One more turn lifts the town above 4 turns, to level 2.
        town.upgradeCounter = 4;
        // The capital gets the same count as the town, so its staying at level 1 cannot be put
        // down to a lower counter.
        capital.upgradeCounter = 4;
        world.core.gameMode = c.gameMode;
        if (c.gameMode == MRV_GAME_MODE_ARENA)
        {
            // A unit of the world map fighting in the arena (the world map
            // owns it).
            MRVUNIT& wolf = world.Listed("wolf", "neutral", 3);
            world.core.arenaScene.AddUnit(wolf.id);
            world.core.arenaScene.SetActiveUnitId(wolf.id);
        }
        world.core.neutralsController = c.neutralsToEmpire ? world.scene().FindPlaySide("empire") : nullptr;
        world.core.AnnounceTownUpgrades();
        EXPECT_EQ(town.level, 2u);
        EXPECT_EQ(capital.level, 1u) << "a capital never counts";
        EXPECT_EQ(world.core.View().Objectives().GetMainLines().GetCount(), c.lines);
        // The pointer refers to a side of this world's scene, so it is cleared before the world
        // goes.
        world.core.neutralsController = nullptr;
        world.core.gameMode = MRV_GAME_MODE_WORLD_MAP;
    }
}

TEST(TurnInPlay, AStoryGuardiansGainCountsAsStoryExperience)
{
    SideTurnWorld world;
    MRVUNITDESC& guardian = world.AddDesc("guardian");
    guardian.landguardian = 1;
    guardian.exp_base = 100000;
    MRV_PLAYSIDE& empire = *world.scene().FindPlaySide("empire");
    empire.experiencePercent = 50;
    MRVUNIT& story = world.Listed("story_guard", "empire", 20, "guardian");
    story.story = true;
    const int32_t before = story.experience;
    const int32_t storyStatistic = empire.GetStatistic(4);
    const int32_t otherStatistic = empire.GetStatistic(5);
    // Calling this step by itself keeps the rest of the turn from touching the experience or the
    // statistics. Statistic 5 must not move, or the gain would be counted twice.
    world.core.GiveLandGuardianExperience();
    EXPECT_EQ(story.experience - before, 100) << "200 x 50 / 100";
    EXPECT_EQ(empire.GetStatistic(4) - storyStatistic, 100);
    EXPECT_EQ(empire.GetStatistic(5), otherStatistic);
}

// Only the empire has a unit, so EndTurn comes straight back to the knight. The camera takes x
// from position[0] and z from position[2].
TEST(TurnInPlay, TheCameraStandsOverTheSelectionAfterTheEndOfATurn)
{
    SideTurnWorld world;
    MRVUNIT& knight = world.Listed("knight", "empire", 20);
    knight.position[0] = 12.0f;
    knight.position[2] = 34.0f;
    world.core.Turns().StartTurn(true);
    ASSERT_EQ(world.scene().GetActiveUnit(), knight.id);
    // The target is reset after StartTurn, so the values checked below must come from the end of
    // the turn.
    world.map.camera.target = Vector3(0.0f, 0.0f, 0.0f);
    world.core.Turns().EndTurn();
    EXPECT_FLOAT_EQ(world.map.camera.target.x, 12.0f);
    EXPECT_FLOAT_EQ(world.map.camera.target.z, 34.0f);
    EXPECT_EQ(world.core.World().mapCameraFocusUnit, knight.id) << "the camera follows the unit from there";
    // The count covers StartTurn and EndTurn together, so a second camera move in either would
    // fail here.
    EXPECT_EQ(world.CountRecords("CameraMoveTo"), 1u);
}

} // namespace
