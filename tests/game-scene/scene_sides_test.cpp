// The scene's unit list and side queries: units by unic name, by side (with
// its two ways of comparing names), the towns of a side, the battle's
// result, the next-unit key and the unit information screen.
#include "game/scene/gmMRVTown.h"
#include "game/scene/gmMRVArenaScene.h"
#include "hexmap/zp_go_hexmap.h"
#include "scene_test_support.h"
#include "support/log_capture.h"
#include "kit/core_trace.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Asks the scene for units, towns, opponents and winners by side name, with some lookups ignoring
// case and SideHasUnits comparing exactly. The tests fill the scene's unit and town lists, vary
// one flag or hp value at a time and compare the answers, often through Names, which turns a list
// of ids into text. Some use the arena scene next to the world scene; its unit list is filled by
// hand and is emptied in TearDown before the base fixture cleans up. Towns are locals of their
// tests, so links between them and units are undone before a test ends.
class SideQueries : public WorldMapSceneTest
{
protected:
    SideQueries() : WorldMapSceneTest(8, 6, false) {}
    void TearDown() override
    {
        world.core.arenaScene.Units.RemoveAll();
        WorldMapSceneTest::TearDown();
    }
    static std::string Names(const CDynamicArray<ZPUID>& ids)
    {
        std::string text;
        for (const ZPUID& id : ids)
        {
            const MRVUNIT* unit = MRVUNIT::FromId(id);
            // An id that no longer names a unit shows as "-", so a stale entry is visible in the
            // text instead of being dropped.
            text += (text.empty() ? "" : ",") + std::string(unit ? unit->unitId.GetText() : "-");
        }
        return text;
    }
};

TEST_F(SideQueries, RecursiveSearchFindsAReserveMemberOfAPartyMember)
{
    MRVUNIT& leader = Place("leader", "empire", 3);
    MRVUNIT* member = leader.NewPartyMember("leader");
    ASSERT_NE(member, nullptr);
    // Both new members were created from "leader", so they get names of their own; otherwise a
    // search could not tell them apart from the leader.
    member->SetUnitId("member");
    MRVUNIT* deep = member->NewPartyMember("leader");
    ASSERT_NE(deep, nullptr);
    deep->SetUnitId("deep");
    ASSERT_TRUE(member->RemovePartyMember(deep));
    // Deep ends up two levels down, in the reserve of a member of the placed leader's party. The
    // search has to go through both kinds of list to reach it.
    ASSERT_TRUE(member->AddToReserve(deep));

    ZPUID found;
    EXPECT_TRUE(scene().FindUnitByUnicName("DEEP", true, found));
    EXPECT_EQ(found, deep->id);
    EXPECT_FALSE(scene().FindUnitByUnicName("deep", false, found)) << "without recursion only placed units";
    // The search before left deep's id in found, so a null id here shows that a failed search
    // clears the result.
    EXPECT_TRUE(found.IsNull());
    EXPECT_TRUE(scene().FindUnitByUnicName("Leader", false, found));
    EXPECT_EQ(found, leader.id);
    EXPECT_FALSE(scene().FindUnitByUnicName(nullptr, true, found));
}

TEST_F(SideQueries, SideHasUnitsComparesExactlyWhileGetUnitsIgnoresCase)
{
    Place("a", "empire", 1);
    Place("b", "empire", 2);
    struct Case
    {
        const char* name;
        bool hasUnits;
        const char* listed;
    };
    const Case cases[] = {{"empire", true, "a,b"}, {"Empire", false, "a,b"}, {"EMPIRE", false, "a,b"},
                          {"elves", false, ""}};
    for (const Case& c : cases)
    {
        CDynamicArray<ZPUID> out;
        EXPECT_EQ(scene().SideHasUnits(c.name, false, false, false), c.hasUnits) << c.name;
        // GetUnits returns whether it found anything, so the expected value is true when the
        // listed text is not empty. Out has to end up without units for "elves".
        EXPECT_EQ(scene().GetUnits(out, c.name, false, false), *c.listed != 0) << c.name;
        EXPECT_EQ(Names(out), c.listed) << c.name;
    }
    EXPECT_FALSE(scene().SideHasUnits(nullptr, false, false, false));
}

TEST_F(SideQueries, SideHasUnitsReportsAStaleIdAndGoesOn)
{
    MRVUNIT& dead = Place("dead", "empire", 1);
    MRVUNIT& gone = world.Make("gone", "gone", "empire", 3);
    // The id is copied before the unit is deleted, since it cannot be read from the unit
    // afterwards.
    const ZPUID stale = gone.id;
    delete &gone;
    // The list now runs dead, stale, alive. With living units asked for, a true answer can come
    // only from the entry after the stale one.
    scene().Units.Add(stale);
    Place("alive", "empire", 2);
    dead.hp = 0;
    LogCapture log;
    EXPECT_TRUE(scene().SideHasUnits("empire", true, false, false)) << "the walk goes on past the stale id";
    EXPECT_TRUE(log.Contains("ERROR: gmMRVArenaScene, ")) << log.Text();
    // The stale id is taken out so that cleaning up the scene does not meet it.
    scene().Units.RemoveValue(stale);
}

TEST_F(SideQueries, AliveGuardianAndGarrisonTestsOfSideHasUnits)
{
    MRVUNIT& guard = Place("guard", "empire", 1);
    world.AddDesc("keeper").landguardian = 1;
    guard.desc = world.descs.Find("keeper");
    // As the calls here show, the three flags ask for living units only, count units inside a
    // town, and leave out land guardians, in that order.
    EXPECT_TRUE(scene().SideHasUnits("empire", true, false, false));
    EXPECT_FALSE(scene().SideHasUnits("empire", true, false, true)) << "a land guardian does not count";

    MRVUNIT& held = Place("held", "elves", 2);
    MRVTOWN town;
    scene().Towns.Add(town.id);
    town.AddToGarrison(held.id);
    EXPECT_FALSE(scene().SideHasUnits("elves", true, false, false)) << "inside its town";
    EXPECT_TRUE(scene().SideHasUnits("elves", true, true, false));
    held.hp = 0;
    EXPECT_FALSE(scene().SideHasUnits("elves", true, true, false));
    // The held unit has hp 0, so it counts again once living units are no longer required.
    EXPECT_TRUE(scene().SideHasUnits("elves", false, true, false));
    town.RemoveFromGarrison(held.id);
}

TEST_F(SideQueries, LockedTownsAreListedForTheirLeadersSideAndTheHotSeatHuman)
{
    MRVUNIT& leader = Place("leader", "empire", 1);
    MRVTOWN open, ledLocked, otherLocked;
    for (MRVTOWN* t : {&open, &ledLocked, &otherLocked})
    {
        t->side = "empire";
        scene().Towns.Add(t->id);
    }
    ledLocked.locked = true;
    ledLocked.leader = leader.id;
    otherLocked.locked = true;
    CDynamicArray<ZPUID> out;
    EXPECT_TRUE(scene().GetSideTowns(out, "Empire", false));
    // The leader's side opens ledLocked to the list, while otherLocked is locked without a leader
    // and stays out. The name matches despite the capital in "Empire".
    ASSERT_EQ(out.GetCount(), 2u);
    EXPECT_EQ(out[0], open.id);
    EXPECT_EQ(out[1], ledLocked.id);
    scene().GetSideTowns(out, "empire", true);
    // The list is filled anew and not added to: after the two towns of the first call it holds 3,
    // not 5.
    EXPECT_EQ(out.GetCount(), 3u);

    // Game type 2 together with an empire played here lists the locked town even though the last
    // argument is false.
    world.core.gameType = 2;
    scene().FindPlaySide("empire")->playerType = 1;
    scene().GetSideTowns(out, "empire", false);
    EXPECT_EQ(out.GetCount(), 3u) << "the local human's locked town in a hot-seat game";
    world.core.gameType = 0;
    ledLocked.leader = ZPUID();
}

TEST_F(SideQueries, FindSideTownTakesTheFirstTownWithAPropertyOfTheMask)
{
    MRVUNIT& leader = Place("leader", "empire", 1);
    MRVUNIT& held = Place("held", "empire", 2);
    MRVTOWN capital, led, garrisoned;
    for (MRVTOWN* t : {&capital, &led, &garrisoned})
    {
        t->side = "empire";
        scene().Towns.Add(t->id);
    }
    capital.capital = true;
    capital.leader = leader.id;
    capital.AddToGarrison(held.id);
    led.leader = leader.id;
    // Added straight to the list, because held is already in the capital's garrison; this gives
    // the second town a garrison without moving the unit.
    garrisoned.garrison.Add(held.id);
    struct Case
    {
        uint32_t mask;
        UnitTown* expected;
    };
    // The capital has a leader and a garrison too, yet masks 2 and 4 pass it over, so it answers
    // to 1 alone. Mask 6 matches both other towns and gives led, which was added first. Mask 0
    // matches none.
    const Case cases[] = {{1, &capital}, {2, &garrisoned}, {4, &led}, {6, &led}, {0, nullptr}};
    for (const Case& c : cases)
        EXPECT_EQ(scene().FindSideTown("empire", c.mask), c.expected) << c.mask;
    EXPECT_EQ(scene().FindSideTown("elves", 7), nullptr);
    capital.RemoveFromGarrison(held.id);
    garrisoned.garrison.RemoveAll();
}

TEST_F(SideQueries, BattleResultCodesAndWinners)
{
    GMMRV_ARENA_SCENE& arena = world.core.arenaScene;
    arena.PlayerBannerSide = "empire";
    arena.EnemyBannerSide = "undead";
    // Written with a capital, unlike the banner side. The expected winner is "empire", so the
    // comparison ignores case and the result has the banner's spelling.
    MRVUNIT& knight = Place("knight", "Empire", 1);
    MRVUNIT& ghoul = Place("ghoul", "undead", 2);
    MRVUNIT& wall = Place("wall", "undead", 3);
    world.AddDesc("stone").wall = 1;
    // The wall stays in the battle through all cases, yet undead loses once the ghoul is dead,
    // removed or gone. Walls do not keep a side fighting.
    wall.desc = world.descs.Find("stone");
    arena.Units.Add(knight.id);
    arena.Units.Add(ghoul.id);
    arena.Units.Add(wall.id);
    struct Case
    {
        int32_t knightHp, ghoulHp;
        bool ghoulRemoved;
        int32_t code;
        const char* winner;
        // The ghoul left the battle (an effect took it off the field).
        bool ghoulLeft = false;
    };
    // Code 0 means the battle goes on and 1 that it is decided. With both units at 0 hp it is
    // decided without a winner.
    const Case cases[] = {
        {5, 5, false, 0, ""},        {5, 0, false, 1, "empire"}, {0, 5, false, 1, "undead"},
        {5, 5, true, 1, "empire"},   {5, 5, false, 1, "empire", true}, {0, 0, false, 1, ""},
    };
    for (const Case& c : cases)
    {
        knight.hp = c.knightHp;
        ghoul.hp = c.ghoulHp;
        ghoul.removed = c.ghoulRemoved;
        ghoul.outOfBattle = c.ghoulLeft;
        // Starts from a value that is no side, so the empty winners in the table show that the
        // call clears it.
        CString winner = "x";
        EXPECT_EQ(arena.GetBattleResult(winner), c.code) << c.knightHp << " " << c.ghoulHp;
        EXPECT_STREQ(winner.GetText(), c.winner);
    }
    ghoul.outOfBattle = false;
    // A network battle of two sides that are not played here.
    world.core.networkGame = 1;
    world.core.gameMode = MRV_GAME_MODE_ARENA;
    CString winner;
    // Both units still have hp 0 from the last case, so the battle is over. The code is 2 while
    // neither side is played here and becomes 1 once undead is.
    EXPECT_EQ(arena.GetBattleResult(winner), 2);
    scene().FindPlaySide("undead")->playerType = 1;
    EXPECT_EQ(arena.GetBattleResult(winner), 1);
    world.core.networkGame = 0;
}

TEST_F(SideQueries, OpponentSideAndBattleUnitOfSide)
{
    scene().PlayerBannerSide = "empire";
    scene().EnemyBannerSide = "elves";
    CString out;
    scene().GetOpponentSide("EMPIRE", out);
    EXPECT_STREQ(out.GetText(), "elves");
    scene().GetOpponentSide("elves", out);
    EXPECT_STREQ(out.GetText(), "empire");
    // A side that is in neither banner gets an empty name, and the "empire" left in out by the
    // call before is cleared.
    scene().GetOpponentSide("undead", out);
    EXPECT_STREQ(out.GetText(), "");
    MRVUNIT& a = Place("a", "empire", 1);
    MRVUNIT& b = Place("b", "elves", 2);
    scene().BattleUnitA = a.id;
    scene().BattleUnitB = b.id;
    EXPECT_EQ(scene().GetBattleUnitOfSide("Elves"), &b);
    EXPECT_EQ(scene().GetBattleUnitOfSide("empire"), &a);
    EXPECT_EQ(scene().GetBattleUnitOfSide("undead"), nullptr);
}

TEST_F(SideQueries, NextUnmarkedUnitVisitsEachEligibleUnitOncePerMark)
{
    MRVUNIT& first = Place("first", "empire", 1);
    MRVUNIT& dead = Place("dead", "empire", 2);
    dead.hp = 0;
    Place("elf", "elves", 3);
    MRVUNIT& second = Place("second", "empire", 4);
    ZPUID out;
    // The call marks the unit it returns with the given number, so repeating 7 moves on from first
    // to second and then finds none. The dead unit and the elf are skipped. A different mark makes
    // the visited units eligible again.
    ASSERT_TRUE(scene().SelectNextUnmarkedUnit("empire", 7, out));
    EXPECT_EQ(out, first.id);
    ASSERT_TRUE(scene().SelectNextUnmarkedUnit("empire", 7, out));
    EXPECT_EQ(out, second.id);
    EXPECT_EQ(scene().ActiveUnitId, second.id);
    EXPECT_FALSE(scene().SelectNextUnmarkedUnit("empire", 7, out));
    EXPECT_TRUE(out.IsNull());
    EXPECT_TRUE(scene().SelectNextUnmarkedUnit("empire", 8, out)) << "a new mark starts again";
}

TEST_F(SideQueries, ExploredOnlyAsksTheWorldMapsCellsWhicheverSceneAsks)
{
    MRVUNIT& fogged = Place("fogged", "empire", 5);
    MRVUNIT& clear = Place("clear", "empire", 6);
    // Cell 5 is fogged on the world map, while the arena's own map below is set clear everywhere.
    // Fogged is still left out of the arena's answer, so the world map is the one that is asked.
    map->cells[5].fog = 1;
    GMMRV_ARENA_SCENE& arena = world.core.arenaScene;
    ZPHexmap arenaMap;
    arenaMap.SetSize(8, 6);
    arenaMap.SetAllCellFogFlags(0);
    arena.hexmap = &arenaMap;
    arena.Units.Add(fogged.id);
    arena.Units.Add(clear.id);
    CDynamicArray<ZPUID> out;
    EXPECT_TRUE(arena.GetUnits(out, nullptr, false, true));
    EXPECT_EQ(Names(out), "clear");
    EXPECT_TRUE(arena.GetUnits(out, nullptr, false, false));
    EXPECT_EQ(Names(out), "fogged,clear");
    arena.Units.RemoveAll();
    // The arena scene would otherwise keep a pointer to arenaMap, which goes out of scope here.
    arena.hexmap = nullptr;
}

TEST_F(SideQueries, UnitInfoOpensForUnitsButNotForWalls)
{
    MRVUNIT& unit = Place("unit", "empire", 1);
    MRVUNIT& wall = Place("wall", "empire", 2);
    world.AddDesc("stone").wall = 1;
    wall.desc = world.descs.Find("stone");
    TraceOf(world.core).ClearInterfaceCalls();
    EXPECT_FALSE(scene().OpenUnitInfo(wall.id));
    EXPECT_FALSE(scene().OpenUnitInfo(ZPUID()));
    // A refusal has to happen before any interface call is made, for a wall as well as for a null
    // id.
    EXPECT_TRUE(TraceOf(world.core).GetInterfaceCalls().IsEmpty());
    EXPECT_TRUE(scene().OpenUnitInfo(unit.id));
    const auto& calls = TraceOf(world.core).GetInterfaceCalls();
    // The entries are read by index below, so the test stops here if there are fewer than two.
    ASSERT_GE(calls.GetCount(), 2u);
    EXPECT_STREQ(calls[0].call.GetText(), "msg");
    EXPECT_STREQ(calls[0].screen.GetText(), "UnitInfoInterface");
    EXPECT_STREQ(calls[0].format.GetText(), "un");
    ASSERT_EQ(calls[0].values.GetCount(), 2u);
    // The values follow the format "un": the game mode as a number first, then the unit's id.
    EXPECT_EQ(calls[0].values[0].number, uintptr_t(MRV_GAME_MODE_WORLD_MAP));
    EXPECT_EQ(calls[0].values[1].id, unit.id);
    EXPECT_STREQ(calls[1].call.GetText(), "show");
    EXPECT_STREQ(calls[1].screen.GetText(), "UnitInfoInterface");
}

TEST_F(SideQueries, PlacingAUnitStandsItOnTheGraphCell)
{
    MRVUNIT& unit = world.Make("placed", "placed", "empire", -1);
    scene().PlaceUnitAtHex(unit, 9);
    // The unit was made with hex -1 and outside the scene, so the placing both lists it and gives
    // it its hex.
    ASSERT_EQ(scene().Units.GetCount(), 1u);
    EXPECT_EQ(unit.hex, 9);
    const Vector3 at = map->graph.GetCellPosition(9);
    EXPECT_FLOAT_EQ(unit.position[0], at.x);
    EXPECT_FLOAT_EQ(unit.position[2], at.z);
    // Leaves a state on the unit, so that the empty list below shows the change of mode dropping
    // it.
    unit.PushState(9, -1);
    scene().SetUnitsArenaMode(1);
    EXPECT_EQ(unit.mode, 1);
    EXPECT_TRUE(unit.actionStates.IsEmpty());
}

} // namespace
