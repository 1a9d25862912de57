// Side control and the side queries: who commands a side now, which side
// acts and which is the local player's, the battle sides the player may act
// for, the targeting state and the prompts of a world-map spell.
#include "core/side_test_support.h"
#include "kit/core_trace.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using side_test::SideWorld;

// The neutral side can be handed to another side through neutralsController, but of the modes
// tried only 3 and 9 do so, and only with a controller set. In the others it stays under its own
// command and counts as a computer side.
TEST(SideControl, TheNeutralSideInEachMode)
{
    const struct
    {
        int32_t mode;
        int32_t controllerType; // -1: no controller
        const char* by;
        bool local, remote, computer;
    } cases[] = {
        {3, 2, "empire", false, true, false},  {9, 2, "empire", false, true, false},
        {2, 2, "neutral", false, false, true}, {7, 2, "neutral", false, false, true},
        {10, 2, "neutral", false, false, true}, {3, 1, "empire", true, false, false},
        {3, -1, "neutral", false, false, true}, {9, -1, "neutral", false, false, true},
        {0, 1, "neutral", false, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " controller " + std::to_string(c.controllerType));
        // A new world for each case, so no side, unit or controller carries over from the case
        // before.
        SideWorld world;
        MRV_PLAYSIDE& neutral = world.Side("neutral", 0);
        // The second argument is the side's kind: 0 computer, 1 local, 2 remote. With -1 the
        // empire still exists as a local side but is not set as controller, so the neutral side
        // must not pick it up by itself.
        MRV_PLAYSIDE& empire = world.Side("empire", c.controllerType < 0 ? 1 : c.controllerType);
        world.core.gameMode = c.mode;
        world.core.neutralsController = c.controllerType < 0 ? nullptr : &empire;
        const MRV_PLAYSIDE* by = world.core.GetControllingSide(&neutral);
        ASSERT_NE(by, nullptr);
        EXPECT_STREQ(by->raceName.GetText(), c.by);
        // These queries judge the controlling side and not the one passed in: neutral is made as a
        // computer side, yet in mode 3 with a remote empire it is remote and no longer a computer
        // side.
        EXPECT_EQ(world.core.IsLocalSide(&neutral), c.local);
        EXPECT_EQ(world.core.IsRemoteSide(&neutral), c.remote);
        EXPECT_EQ(world.core.IsComputerSide(&neutral), c.computer);
        EXPECT_EQ(world.core.GetControllingSide(&empire), &empire) << "only the neutral side is replaced";
        // A unit is judged by the side it names, so its answers must match those for the side,
        // whether it is passed by pointer or by id.
        MRVUNIT& wolf = world.Make("walker");
        wolf.SetSide("neutral");
        EXPECT_EQ(world.core.IsLocalUnit(&wolf), c.local);
        EXPECT_EQ(world.core.IsRemoteUnit(&wolf), c.remote);
        EXPECT_EQ(world.core.IsComputerUnit(&wolf), c.computer);
        EXPECT_EQ(world.core.IsLocalUnit(wolf.id), c.local);
        EXPECT_EQ(world.core.IsComputerUnit(wolf.id), c.computer);
    }
}

TEST(SideControl, NullsAndUnknownSides)
{
    SideWorld world;
    world.Side("empire", 1);
    EXPECT_EQ(world.core.GetControllingSide(nullptr), nullptr);
    EXPECT_FALSE(world.core.IsLocalSide(nullptr));
    EXPECT_FALSE(world.core.IsRemoteSide(nullptr));
    EXPECT_FALSE(world.core.IsComputerSide(nullptr));
    // The cast picks the overload that takes a pointer, since the same query also takes an id.
    EXPECT_FALSE(world.core.IsLocalUnit(static_cast<const MRVUNIT*>(nullptr)));
    EXPECT_FALSE(world.core.IsControlledSide(nullptr, true));
    MRVUNIT& stranger = world.Make("walker");
    // A side name that belongs to no side gives false for all three kinds; such a unit does not
    // fall back to the computer.
    stranger.SetSide("nobody");
    EXPECT_FALSE(world.core.IsLocalUnit(&stranger));
    EXPECT_FALSE(world.core.IsRemoteUnit(&stranger));
    EXPECT_FALSE(world.core.IsComputerUnit(&stranger));
    MRVUNIT& sideless = world.Make("walker");
    // Set so that a mix-up would show: a null race name stands for the player's race in
    // GetPlaysideByRaceName, and the unit would then count as local.
    world.core.playerRaceName = "empire";
    EXPECT_FALSE(world.core.IsLocalUnit(&sideless)) << "no side name: the empty name, not the player's";
}

// Kind 2 satisfies both queries, kind 3 only the wider one, and kinds 0 and 1 neither. A set
// network flag makes both true, as kinds 1 and 4 show.
TEST(SideControl, NetworkAndHotSeatKinds)
{
    const struct
    {
        int32_t kind;
        bool network;
        bool hotseat, anyHotseat;
    } cases[] = {{0, false, false, false}, {1, false, false, false}, {2, false, true, true},
                 {3, false, false, true},  {1, true, true, true},     {4, true, true, true}};
    for (const auto& c : cases)
    {
        SideWorld world;
        world.core.gameType = c.kind;
        world.core.networkGame = c.network ? 1 : 0;
        EXPECT_EQ(world.core.IsNetworkOrHotseat(), c.hotseat) << c.kind << " " << c.network;
        EXPECT_EQ(world.core.IsNetworkOrAnyHotseat(), c.anyHotseat) << c.kind << " " << c.network;
    }
}

// Two local sides and one computer side, with a leader each for the two local ones. Tests add an
// undead leader themselves when they need one.
class BattleControl : public ::testing::Test
{
protected:
    // Must stay the first member: members are initialised in the order of their declaration, and
    // the sides and leaders below are made in this world.
    SideWorld world;
    MRV_PLAYSIDE& empire = world.Side("empire", 1);
    MRV_PLAYSIDE& elves = world.Side("elves", 1);
    MRV_PLAYSIDE& undead = world.Side("undead", 0);
    MRVUNIT& empireLeader = Leader("empire");
    MRVUNIT& elvesLeader = Leader("elves");

    MRVUNIT& Leader(const char* side)
    {
        MRVUNIT& unit = world.Make("walker");
        unit.SetSide(side);
        return unit;
    }
    // Only the ids of the leaders are stored. The fighting sides are found through these units, so
    // each leader needs its side set before a query is made.
    void Battle(const MRVUNIT& first, const MRVUNIT& second)
    {
        world.core.gameMode = MRV_GAME_MODE_ARENA;
        world.core.Battle().battleAttacker = first.id;
        world.core.Battle().battleDefender = second.id;
    }
};

TEST_F(BattleControl, AHotSeatBattleBetweenTwoLocalSidesControlsOneSideAtATime)
{
    world.core.gameType = 2;
    Battle(empireLeader, elvesLeader);
    // Stays at elves while the active unit changes below, so the two values of the second argument
    // part ways. With the empire's leader active, the empire is controlled under true but not
    // under false, and for the elves it is the reverse.
    world.core.worldScene.CurrentSide = "elves";
    for (const MRVUNIT* active : {&empireLeader, &elvesLeader})
    {
        world.core.arenaScene.SetActiveUnitId(active->id);
        const MRV_PLAYSIDE* acting = active == &empireLeader ? &empire : &elves;
        EXPECT_EQ(world.core.GetActivePlayside(), acting);
        EXPECT_EQ(world.core.IsControlledSide(&empire, true), acting == &empire);
        EXPECT_EQ(world.core.IsControlledSide(&elves, true), acting == &elves);
        EXPECT_FALSE(world.core.IsControlledSide(&empire, false)) << "the world map's current side acts";
        EXPECT_TRUE(world.core.IsControlledSide(&elves, false));
    }
    // CurrentSide is still elves here, so the answers for false swap: the empire is now controlled
    // and the elves are not.
    world.core.gameType = 1;
    world.core.worldScene.PlayerSide = "empire";
    EXPECT_TRUE(world.core.IsControlledSide(&empire, false)) << "outside hot-seat: the player side";
    EXPECT_FALSE(world.core.IsControlledSide(&elves, false));
}

TEST_F(BattleControl, OnlyTheFightingSidesAreControlledInTheArena)
{
    MRVUNIT& undeadLeader = Leader("undead");
    // The elves have a local side and a leader, but the leader is in neither battle slot, which is
    // what keeps them out.
    Battle(empireLeader, undeadLeader);
    EXPECT_TRUE(world.core.IsControlledSide(&empire, true));
    EXPECT_FALSE(world.core.IsControlledSide(&undead, true)) << "the computer's side";
    EXPECT_FALSE(world.core.IsControlledSide(&elves, true)) << "a local side that does not fight";
    // A null id in one slot is enough to take control from the empire, although its side is still
    // there and local.
    world.core.Battle().battleAttacker = ZPUID();
    EXPECT_FALSE(world.core.IsControlledSide(&empire, true)) << "a leader that does not resolve gives no side";
    // The attacker is still null, which shows that the battle slots no longer count once the mode
    // leaves the arena.
    world.core.gameMode = MRV_GAME_MODE_WORLD_MAP;
    EXPECT_TRUE(world.core.IsControlledSide(&empire, true)) << "outside the arena: the player's side";
    EXPECT_FALSE(world.core.IsControlledSide(&elves, true)) << "the first local side is the player's";
}

TEST(CoreSides, SidesByRaceAndTheActingSide)
{
    SideWorld world;
    MRV_PLAYSIDE& legions = world.Side("legions", 0);
    MRV_PLAYSIDE& empire = world.Side("empire", 1);
    // Race numbers outside the range give null, as does a valid race for which no side was made.
    EXPECT_EQ(world.core.GetPlaysideByRace(6), nullptr);
    EXPECT_EQ(world.core.GetPlaysideByRace(-1), nullptr);
    EXPECT_EQ(world.core.GetPlaysideByRace(MRV_RACE_DWARVES), nullptr) << "no such side";
    EXPECT_EQ(world.core.GetPlaysideByRace(MRV_RACE_LEGIONS), &legions);
    // "Demons" is a race name that leads to the side called legions; the lookup by side name below
    // ignores case as well.
    EXPECT_EQ(world.core.GetPlaysideByRaceName("Demons"), &legions);
    EXPECT_EQ(world.core.FindPlaysideByName("LEGIONS"), &legions);
    world.core.playerRaceName = "empire";
    EXPECT_EQ(world.core.GetPlaysideByRaceName(nullptr), &empire) << "null: the player's race";
    // Cleared first, so the answer to a null name cannot come from the player's race.
    world.core.playerRaceName = "";
    EXPECT_EQ(world.core.FindPlaysideByName(nullptr), nullptr);

    // A current side that does not exist gives an empty name, neither null nor the unknown name
    // itself, so the result can be compared without a null check.
    world.core.worldScene.CurrentSide = "nobody";
    ASSERT_NE(world.core.GetActiveSideName(), nullptr);
    EXPECT_STREQ(world.core.GetActiveSideName(), "");
    world.core.worldScene.CurrentSide = "legions";
    EXPECT_STREQ(world.core.GetActiveSideName(), "legions");
    // CurrentSide is still legions, but in the arena the acting side comes from the active unit,
    // and none is set yet.
    world.core.gameMode = MRV_GAME_MODE_ARENA;
    EXPECT_STREQ(world.core.GetActiveSideName(), "") << "the arena has no active unit";
    MRVUNIT& knight = world.Make("walker");
    knight.SetSide("empire");
    world.core.arenaScene.SetActiveUnitId(knight.id);
    EXPECT_EQ(world.core.GetActivePlayside(), &empire);
}

TEST(CoreSides, ThePlayerSideByGameKind)
{
    SideWorld world;
    // Made before the empire, so the first local side is not simply the first side in the list.
    MRV_PLAYSIDE& legions = world.Side("legions", 0);
    MRV_PLAYSIDE& empire = world.Side("empire", 1);
    MRV_PLAYSIDE& elves = world.Side("elves", 1);
    world.core.gameType = 1;
    // Chosen to differ from the first local side, so that kinds 1 and 2 must give different
    // answers from the same world.
    world.core.worldScene.CurrentSide = "elves";
    EXPECT_EQ(world.core.GetPlayerPlayside(), &empire) << "the first local side";
    world.core.gameType = 2;
    EXPECT_EQ(world.core.GetPlayerPlayside(), &elves) << "hot-seat: the acting side";
    world.core.worldScene.CurrentSide = "legions";
    EXPECT_EQ(world.core.GetPlayerPlayside(), nullptr) << "hot-seat: none while a computer side acts";
    // The replay wins over the hot-seat rule: the kind is still 2 and a computer side acts, which
    // gave null just above.
    world.core.replay = true;
    world.core.replaySide = &legions;
    EXPECT_EQ(world.core.GetPlayerPlayside(), &legions) << "a replay shows its observed side";
}

// The targeting kind is set in both modes, the map targeting mode only on the world map.
// ResetTargeting drops the mode and the chosen skill, while ClearTargeting is what brings the kind
// back to 0.
TEST(CoreSides, TargetingState)
{
    SideWorld world;
    MRVSKILL& skill = world.AddSkill("charge");
    world.core.gameMode = MRV_GAME_MODE_ARENA;
    world.core.BeginSkillTargeting(&skill);
    EXPECT_EQ(world.core.targetingKind, 2);
    EXPECT_EQ(world.core.mapTargetingMode, 0) << "never set in battle";
    EXPECT_EQ(world.core.chosenSkill, &skill);
    world.core.gameMode = MRV_GAME_MODE_WORLD_MAP;
    world.core.BeginSkillTargeting(&skill);
    EXPECT_EQ(world.core.mapTargetingMode, 2);
    world.core.ResetTargeting();
    EXPECT_EQ(world.core.mapTargetingMode, 0);
    EXPECT_EQ(world.core.chosenSkill, nullptr);
    EXPECT_EQ(world.core.targetingKind, 2) << "reset keeps the targeting kind";
    world.core.ClearTargeting();
    EXPECT_EQ(world.core.targetingKind, 0);

    LogCapture log;
    // Set by hand to a value other than 0, so that the reset done by the failed cast can be seen.
    world.core.mapTargetingMode = 2;
    MRVUNIT& caster = world.Make("walker");
    EXPECT_FALSE(world.core.World().BeginSpellCast("nospell", &caster));
    EXPECT_TRUE(log.Contains("spell \"nospell\" not found")) << log.Text();
    EXPECT_EQ(world.core.mapTargetingMode, 0);
    EXPECT_TRUE(world.core.pendingTarget.IsNull());
    EXPECT_FALSE(world.core.World().BeginSpellCast(nullptr, &caster));
}

TEST(CoreSides, WorldMapSpellPrompts)
{
    SideWorld world;
    world.Side("empire", 1);
    world.Side("undead", 0);
    world.core.worldScene.CurrentSide = "empire";
    MRVUNIT& own = world.Make("walker");
    // The capital letter is deliberate: the unit must still count as friendly to the current side
    // "empire".
    own.SetSide("Empire");
    MRVUNIT& foe = world.Make("walker");
    foe.SetSide("undead");
    MRVUNIT& inside = world.Make("walker");
    inside.SetSide("empire");
    // This unit is not made in the world. Its id alone, stored in insideObject, marks the other
    // unit as being in a town.
    MRVUNIT town;
    inside.insideObject = town.id;
    // Kind 1 wants a friendly unit and kind 2 an enemy; without a unit the prompt asks for one.
    // Being in a town is decided before the side is: the inside unit belongs to the empire, yet
    // under kind 2 it gets the town message and not the one for allies.
    const struct
    {
        int32_t kind;
        const MRVUNIT* unit;
        const char* prompt; // "" valid, null none
    } cases[] = {
        {1, nullptr, "msg_SelectFriendlySingle"}, {1, &own, ""},
        {1, &foe, "msg_spellenemy"},              {1, &inside, "msg_spelltargetintown"},
        {2, nullptr, "msg_SelectEnemySingle"},    {2, &own, "msg_spellally"},
        {2, &foe, ""},                            {2, &inside, "msg_spelltargetintown"},
        {4, &foe, nullptr},
    };
    for (const auto& c : cases)
    {
        const char* prompt = world.core.World().SpellTargetPrompt(c.kind, c.unit);
        // Null and the empty string mean different things here: null is a kind without prompts,
        // such as 4, and empty means that the unit may be chosen.
        if (!c.prompt)
            EXPECT_EQ(prompt, nullptr) << c.kind;
        else
        {
            ASSERT_NE(prompt, nullptr) << c.kind;
            EXPECT_STREQ(prompt, c.prompt) << c.kind;
        }
    }
}

TEST(CoreSides, MapControlSceneHidingAndTheTradeScreen)
{
    SideWorld world;
    // Assigned directly and not through the setter, so the trace below holds just the three calls
    // that follow.
    world.core.cameraControlEnabled = true;
    EXPECT_TRUE(world.core.SetCameraControl(false)) << "the value before";
    EXPECT_FALSE(world.core.SetCameraControl(true));
    // With the flag set, a request to turn the control on is recorded as "0". The three calls ask
    // for false, true and true but leave "0", "1" and "0" in the trace.
    world.core.focusFlag = true;
    world.core.SetCameraControl(true);
    std::vector<std::string> switches;
    for (const CoreRecord& r : TraceOf(world.core).GetRecords())
        if (r.operation == "SetCameraControl")
            switches.push_back(r.args);
    EXPECT_EQ(switches, (std::vector<std::string>{"0", "1", "0"})) << "a focus on a unit keeps the camera";

    for (int32_t mode : {MRV_GAME_MODE_WORLD_MAP, MRV_GAME_MODE_ARENA, MRV_GAME_MODE_TOWN_UNITS})
    {
        world.core.gameMode = mode;
        world.core.SetSceneHidden(true);
        EXPECT_TRUE(world.core.actionsSuspended) << mode;
        world.core.SetSceneHidden(false);
        EXPECT_FALSE(world.core.actionsSuspended) << mode;
    }

    CDynamicArray<ZPUID> units;
    // A null id is put in first, so that the empty array afterwards proves the call clears it even
    // when it returns false.
    units.Add(ZPUID());
    world.core.gameMode = MRV_GAME_MODE_TOWN_UNITS;
    EXPECT_FALSE(world.core.CollectSceneObjects(units, "empire", true, false));
    EXPECT_TRUE(units.IsEmpty());

    MRVUNIT& first = world.Make("walker");
    // Cleared after the unit is made, so the count below covers nothing but the trade call.
    TraceOf(world.core).ClearInterfaceCalls();
    EXPECT_FALSE(world.core.World().OpenTradeItems(first.id, ZPUID()));
    EXPECT_EQ(TraceOf(world.core).GetInterfaceCalls().GetCount(), 0u) << "nothing opens for a missing unit";
}

} // namespace
