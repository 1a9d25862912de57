// The battle's experience: its share over the winner's members in rounds by
// weight with rooms and bonus percents, the per-side table and its save
// lines; the damage of a battle past its round limit; when a game may be
// saved in the arena.
#include "core/core_test_support.h"
#include "game-scene/scene_test_support.h"
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_states.h"
#include "kit/core_trace.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace core_test;

namespace {

// The expected given and bonus values stand in the order of the members. The last field is the
// part of the pool that could not be handed out, which is the function's return value.
struct ShareCase
{
    const char* name;
    int32_t pool;
    std::vector<BattleExpShare> members;
    std::vector<int32_t> given;
    std::vector<int32_t> bonus;
    int32_t left;
};

// The weight is 64 bits wide, so that its product with a large pool does not overflow.
BattleExpShare Member(int64_t weight, int32_t room, int32_t bonusPercent)
{
    BattleExpShare share;
    share.weight = weight;
    share.room = room;
    share.bonusPercent = bonusPercent;
    return share;
}

} // namespace

TEST(BattleExperience, SharesInRoundsByWeightWithinRoomsAndBonusClamps)
{
    // In the room case the first round gives 10 and 50. The full member's weight still counts, so
    // the remaining 40 is halved round by round: 20, 10, 5, 2, 1 and 1 make 89 and one point
    // stays. A bonus is reckoned from the given points and is not taken from the pool. 200 % of 40
    // would be 80 but room for 10 is left, and -300 % of 40 stops at -40, so a member does not end
    // below zero.
    const std::vector<ShareCase> cases = {
        // 66, 16, 16 in the first round, 1 more to the first with the 2
        // left, nothing of the last point.
        {"example", 100, {Member(100, 1000, 0), Member(25, 1000, 0), Member(25, 1000, 0)}, {67, 16, 16}, {0, 0, 0}, 1},
        // The member at 10 of room takes 10, the rest goes to the other in later
        // rounds, halving, until a round gives nothing.
        {"room", 100, {Member(100, 10, 0), Member(100, 1000, 0)}, {10, 89}, {0, 0}, 1},
        // -50 % of 40 takes 20 away; 200 % of 40 is cut to the room left.
        {"bonus", 80, {Member(100, 1000, -50), Member(100, 50, 200)}, {40, 40}, {-20, 10}, 0},
        {"bonus below the given", 40, {Member(100, 1000, -300)}, {40}, {-40}, 0},
        // Only reserve members with both weights 0: nothing, no division.
        {"weights zero", 100, {Member(0, 1000, 0), Member(0, 1000, 0)}, {0, 0}, {0, 0}, 100},
        {"empty pool", 0, {Member(100, 1000, 50)}, {0}, {0}, 0},
        {"negative pool", -5, {Member(100, 1000, 0)}, {0}, {0}, -5},
        {"everyone capped", 100, {Member(100, 0, 0), Member(25, 0, 0)}, {0, 0}, {0, 0}, 100},
        {"nobody", 100, {}, {}, {}, 100},
        // A pool whose weight products pass 32 bits.
        {"large", 2000000000, {Member(100, 2000000000, 0), Member(100, 2000000000, 0)}, {1000000000, 1000000000},
         {0, 0}, 0},
    };
    for (const ShareCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The function writes its results into the members, so it works on a copy of the constant
        // case.
        std::vector<BattleExpShare> members = c.members;
        EXPECT_EQ(DistributeBattleExp(c.pool, members), c.left);
        // Stops before the loop on a difference in size, since the loop indexes the expected
        // values by member.
        ASSERT_EQ(members.size(), c.given.size());
        for (size_t i = 0; i < members.size(); ++i)
        {
            EXPECT_EQ(members[i].given, c.given[i]) << i;
            EXPECT_EQ(members[i].bonus, c.bonus[i]) << i;
        }
    }
}

TEST(BattleExperience, RoundLimitDamageIsAFifthAtLeastOneAndAtMostTheHitPoints)
{
    struct Case
    {
        int32_t maxHp, hp, percent, damage;
    };
    // The damage is the percentage of the maximum, raised to 1 and then cut to the hit points
    // left. A maximum of 4 gives 0.8, which becomes 1. A maximum of 100 gives 20, but with 7 hit
    // points left the damage is 7. A percentage or a maximum of 0 still costs one point.
    const Case cases[] = {
        {100, 100, 20, 20}, {4, 4, 20, 1}, {4, 1, 20, 1}, {100, 7, 20, 7}, {0, 5, 20, 1}, {50, 50, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.maxHp) + " " + std::to_string(c.hp));
        EXPECT_EQ(GetBattleDurationDamage(c.maxHp, c.hp, c.percent), c.damage);
    }
}

namespace {
using BattleExpTable = CoreWithoutScreensTest;
} // namespace

TEST_F(BattleExpTable, OneEntryPerSideIgnoringCaseWithNullAndEmptyAlike)
{
    GMMRVCORE core;
    // The second call differs in case and adds to the first entry, making 15. Null and the empty
    // name share an entry of their own, making 7. Negative amounts are stored as they are.
    core.Battle().AddBattleExp("empire", 10);
    core.Battle().AddBattleExp("EMPIRE", 5);
    core.Battle().AddBattleExp(nullptr, 3);
    core.Battle().AddBattleExp("", 4);
    core.Battle().AddBattleExp("elves", -2);
    EXPECT_EQ(core.Battle().GetBattleExp("Empire"), 15);
    EXPECT_EQ(core.Battle().GetBattleExp(""), 7);
    EXPECT_EQ(core.Battle().GetBattleExp(nullptr), 7);
    // A side without an entry reads as 0, the same as one whose points cancel out.
    EXPECT_EQ(core.Battle().GetBattleExp("undead"), 0);
    // The entries are saved in the order they were first added, under the spelling used first:
    // "EMPIRE" leaves no trace in the text. The empty name is written as empty quotes and keeps
    // its own line.
    EXPECT_STREQ(core.Battle().SaveArenaBattleExp().GetText(),
                 "arena_battle_exp \"empire\" 15;\narena_battle_exp \"\" 7;\narena_battle_exp \"elves\" -2;\n");
    core.Battle().ClearBattleExp();
    EXPECT_EQ(core.Battle().GetBattleExp("empire"), 0);
    EXPECT_STREQ(core.Battle().SaveArenaBattleExp().GetText(), "");
}

TEST_F(BattleExpTable, ArenaSavesOnlyInAUnitTurnWithoutCoverOrBusyUnits)
{
    GMMRVCORE core;
    core.gameMode = MRV_GAME_MODE_ARENA;
    struct Case
    {
        int32_t state;
        bool cover;
        bool counts;
        bool can;
    };
    // The first seven rows go through the states 0 to 6 with nothing else in the way, and state 2
    // alone allows saving. The last two stay in state 2 and spoil one other condition each: a
    // pending cover and a battle whose result does not count.
    const Case cases[] = {
        {0, false, true, false}, {1, false, true, false}, {2, false, true, true},  {3, false, true, false},
        {4, false, true, false}, {5, false, true, false}, {6, false, true, false}, {2, true, true, false},
        {2, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.state);
        core.Battle().arenaState = c.state;
        core.Battle().coverPending = c.cover;
        core.Battle().battleResultCounts = c.counts;
        EXPECT_EQ(core.CanSaveGame(), c.can);
        // The banner phase depends on the state alone, so the rows that change the cover or the
        // result leave it as it was.
        EXPECT_EQ(core.Battle().IsArenaBannerPhase(), c.state == 0 || c.state == 1 || c.state == 4 || c.state == 5);
    }
    // State and cover are back to good values, while the result flag is still false from the last
    // row. Saving stays refused in this other game mode.
    core.gameMode = 17;
    core.Battle().arenaState = 2;
    core.Battle().coverPending = false;
    EXPECT_FALSE(core.CanSaveGame());
}

namespace {

// A battle's arena with the units placed on it, for the battle end.
struct BattleEndWorld
{
    SceneWorld world;
    // A short name for the world's own core. It refers into the member above and must therefore be
    // declared after it.
    GMMRVCORE& core = world.core;

    BattleEndWorld()
    {
        // The first letter picks the player type, 1 for empire and 0 for neutral. The tests below
        // rely on empire being the player's side and neutral the computer's.
        for (const char* side : {"empire", "neutral"})
            if (MRV_PLAYSIDE* playside = core.worldScene.GetOrAddPlaySide(side))
                playside->playerType = side[0] == 'e' ? 1 : 0;
        core.arenaScene.PlayerBannerSide = "empire";
        core.arenaScene.EnemyBannerSide = "neutral";
        // With screens switched off the battle end goes straight on to leaving the arena. The test
        // of the defeat screen turns them on again.
        core.Battle().noEndScreens = true;
    }
    // The unit goes directly into the arena's list, so these tests need neither a map nor a grid.
    // The order of the calls is the order in which the units stand in that list.
    MRVUNIT& Add(const char* profile, const char* name, const char* side, int32_t hex)
    {
        MRVUNIT& unit = Own(world.Make(profile, name, side, hex));
        core.arenaScene.Units.Add(unit.id);
        return unit;
    }
    // The world keeps the unit until its end (the arena deletes none).
    MRVUNIT& Own(MRVUNIT& unit)
    {
        world.units.emplace_back(&unit);
        return unit;
    }
    // The arguments of the traced operations of one kind, in the order they happened. Tests use it
    // both to check what was done and to count how often.
    std::vector<std::string> Records(const char* operation) const
    {
        std::vector<std::string> found;
        for (const CoreRecord& r : TraceOf(core).GetRecords())
            if (r.operation == operation)
                found.push_back(r.args);
        return found;
    }
};

} // namespace

TEST(BattleEnd, TheEndWaitsForEachHealersActionAndDropsFinishedOnesFromTheEnd)
{
    BattleEndWorld w;
    MRVUNIT& healer = w.Add("healer", "healer", "empire", 1);
    MRVUNIT& other = w.Add("healer", "other", "empire", 2);
    // The returned number names this one state, so a pending action can be followed even if the
    // unit enters other states later. The second healer's state is ended at once and its number
    // then refers to something finished.
    const uint32_t held = healer.PushState(MRV_STATE_ATTACK, 0);
    const uint32_t done = other.PushState(MRV_STATE_ATTACK, 0);
    other.ResetStates(false);
    // An id with an altered serial matches no unit, as if the healer had been removed while its
    // action was still listed.
    ZPUID gone = other.id;
    gone.serial += 1000;
    // The running action stands between a finished one and one whose unit is gone, so entries on
    // both sides of it have to be removed without losing or skipping it.
    w.core.Battle().pendingBattleActions.Add({other.id, done});
    w.core.Battle().pendingBattleActions.Add({healer.id, held});
    w.core.Battle().pendingBattleActions.Add({gone, 7});
    // In state 1 the battle end waits for the actions. The call returns true as long as one is
    // left, and moves on to state 2 when the list has run empty.
    w.core.battleFinishState = 1;
    EXPECT_TRUE(w.core.Battle().RunBattleEnd("empire"));
    ASSERT_EQ(w.core.Battle().pendingBattleActions.GetCount(), 1u) << "the action still running is kept";
    EXPECT_EQ(w.core.Battle().pendingBattleActions[0].unit, healer.id);
    EXPECT_EQ(w.core.battleFinishState, 1);
    healer.ResetStates(false);
    // Without screens the arena is left at once (here: nothing to leave).
    EXPECT_FALSE(w.core.Battle().RunBattleEnd("empire"));
    EXPECT_EQ(w.core.battleFinishState, 2);
}

// The healers are ranked by their damage value, 9 before 3, and the wounded by their hit points, 2
// before 8 before 15. Each healer treats one unit, so the two pairs are surgeon with worst and
// medic with middle, and light goes without.
TEST(BattleEnd, TheStrongerHealerTreatsTheMostWoundedAndNobodyTreatsTheThird)
{
    BattleEndWorld w;
    MRVUNITDESC& heal = w.world.AddDesc("medic", 40);
    heal.healer = 1;
    heal.stats.stats[MRV_STAT_DMG] = 3;
    MRVUNITDESC& strong = w.world.AddDesc("surgeon", 40);
    strong.healer = 1;
    strong.stats.stats[MRV_STAT_DMG] = 9;
    w.Add("medic", "medic", "empire", 1);
    w.Add("surgeon", "surgeon", "empire", 2);
    MRVUNIT& light = w.Add("soldier", "light", "empire", 3);
    MRVUNIT& worst = w.Add("soldier", "worst", "empire", 4);
    MRVUNIT& middle = w.Add("soldier", "middle", "empire", 5);
    // The foe has the fewest hit points of all. Ranking by wounds without looking at the side
    // would pick it first.
    MRVUNIT& foe = w.Add("soldier", "foe", "neutral", 6);
    light.hp = 15;
    worst.hp = 2;
    middle.hp = 8;
    foe.hp = 1;
    // The side is given in capitals and must still find the units of "empire".
    w.core.Battle().StartPostBattleHealing("EMPIRE");
    EXPECT_EQ(w.Records("PostBattleHealing"), (std::vector<std::string>{"surgeon worst", "medic middle"}));
    EXPECT_EQ(w.core.Battle().pendingBattleActions.GetCount(), 2u);
}

TEST(BattleEnd, ABattleWithoutAWinnerGivesNothingAndOpensTheDefeatScreen)
{
    BattleEndWorld w;
    MRVUNIT& leader = w.Add("soldier", "leader", "empire", 1);
    w.core.arenaScene.BattleUnitA = leader.id;
    // There are points to give, so the empty record below comes from the missing winner and not
    // from an empty pool.
    w.core.Battle().AddBattleExp("empire", 500);
    w.core.Battle().noEndScreens = false;
    // An empty side name stands for a battle that nobody won.
    w.core.Battle().RunBattleEnd(CString());
    EXPECT_TRUE(w.Records("BattleExperience").empty());
    EXPECT_EQ(leader.experience, 0);
    // The loop goes through the whole trace: the victory screen may not be shown at any point, and
    // the defeat screen has to be shown at least once.
    bool defeat = false;
    for (const InterfaceCallRecord& call : TraceOf(w.core).GetInterfaceCalls())
    {
        EXPECT_FALSE(call.call == "show" && call.screen == "ArenaVictoryInterface");
        defeat = defeat || (call.call == "show" && call.screen == "ArenaDefeatInterface");
    }
    EXPECT_TRUE(defeat);
}

TEST(BattleEnd, TheWinnersPartySharesItsSidesExperienceByTheIncomePercentage)
{
    BattleEndWorld w;
    MRVUNIT& leader = w.Add("soldier", "leader", "empire", 1);
    // The leader owns its party member.
    MRVUNIT& member = w.world.Make("soldier", "member", "empire", -1);
    ASSERT_TRUE(leader.AddPartyMember(&member));
    w.core.arenaScene.BattleUnitA = leader.id;
    w.core.worldScene.FindPlaySide("empire")->experiencePercent = 50;
    w.core.Battle().AddBattleExp("Empire", 40);
    w.core.Battle().AwardBattleExperience("empire");
    // 40 x 50 % = 20 over two equal weights.
    EXPECT_EQ(w.Records("BattleExperience"),
              (std::vector<std::string>{"leader given 10 bonus 0 gained 0", "member given 10 bonus 0 gained 0"}));
    EXPECT_EQ(leader.experience, 10);
    EXPECT_EQ(member.experience, 10);
    // The call names a side that has no entry, and the points handed out before must not be given
    // a second time.
    w.core.Battle().AwardBattleExperience("elves");
    EXPECT_EQ(leader.experience, 10) << "no side of that name: nothing";
}

TEST(ArenaLoop, PastTheRoundLimitEveryLivingUnitLosesAFifthAtLeastOne)
{
    BattleEndWorld w;
    w.world.AddDesc("big", 100);
    w.world.AddDesc("small", 4);
    MRVUNIT& big = w.Add("big", "big", "empire", 1);
    MRVUNIT& small = w.Add("small", "small", "neutral", 2);
    MRVUNIT& dead = w.Add("small", "dead", "neutral", 3);
    // A unit without hit points is still in the arena's list and has to be passed over. It appears
    // in none of the damage records below.
    dead.hp = 0;
    w.core.Battle().battleDurationLimit = 3;
    struct Case
    {
        int32_t round;
        int32_t bigHp;
        int32_t smallHp;
        size_t warnings;
    };
    // Rounds counted after their end: the second round's end warns, the
    // third's and every later one's hurt.
    const Case cases[] = {{1, 100, 4, 0}, {2, 100, 4, 1}, {3, 80, 3, 1}, {4, 60, 2, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.round);
        w.core.Battle().battleRound = c.round;
        w.core.Battle().ApplyBattleDurationDamage();
        EXPECT_EQ(big.hp, c.bigHp);
        EXPECT_EQ(small.hp, c.smallHp);
        EXPECT_EQ(w.Records("BattleDuration").size(), c.warnings);
    }
    EXPECT_EQ(dead.hp, 0);
    EXPECT_EQ(w.Records("BattleDurationDamage"),
              (std::vector<std::string>{"big 20", "small 1", "big 20", "small 1"}));
    // A limit of 0 or less switches the rule off, even in round 40.
    for (int32_t limit : {0, -1})
    {
        w.core.Battle().battleDurationLimit = limit;
        w.core.Battle().battleRound = 40;
        w.core.Battle().ApplyBattleDurationDamage();
        EXPECT_EQ(big.hp, 60) << "no limit " << limit;
    }
}

TEST(ArenaLoop, ADisabledHeadLetsTheFirstAbleUnitActAndOrphanedSummonsDie)
{
    BattleEndWorld w;
    MRVUNIT& head = w.Add("soldier", "head", "empire", 1);
    MRVUNIT& orphan = w.Add("soldier", "orphan", "neutral", 2);
    MRVUNIT& able = w.Add("soldier", "able", "neutral", 3);
    // The units are put into arena mode by hand because they were added to the list without going
    // through the scene.
    for (MRVUNIT* unit : {&head, &orphan, &able})
        unit->SetArenaMode(1);
    head.disabled = true;
    orphan.summon = true;
    // The summoner's id is the head's with another serial. The unit it seems to name is present,
    // but the id as a whole matches nobody, so the summon counts as orphaned.
    orphan.summoner = head.id;
    orphan.summoner.serial += 1000;
    // The list is searched from its head: the first unit is disabled, the second dies for want of
    // its summoner, and the third is able to act.
    MRVUNIT* next = w.core.Battle().PickNextUnit();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->id, able.id);
    EXPECT_EQ(orphan.hp, 0) << "its summoner is gone";
    // Once enabled again the head is picked, so the skipping did not move it back in the list.
    head.disabled = false;
    EXPECT_EQ(w.core.Battle().PickNextUnit(), &head);
}

// A cover decision held for the player when the battle goes unseen is taken
// as accepted: the turn is held no longer and the cover strikes.
TEST(ArenaLoop, GoingUnseenDuringACoverDecisionAcceptsTheCover)
{
    BattleEndWorld w;
    MRVUNIT& walker = w.Add("soldier", "walker", "neutral", 1);
    MRVUNIT& guard = w.Add("soldier", "guard", "empire", 2);
    w.core.arenaScene.SetActiveUnitId(walker.id);
    // The covering unit, the pending mark and flag 0x20 together make up a decision that is being
    // waited for. They are set by hand here, without an attack leading up to them.
    w.core.coverUnit = guard.id;
    w.core.Battle().coverPending = true;
    w.core.coreFlags = 0x20;
    w.core.Battle().SetArenaInvisible(true);
    EXPECT_TRUE(w.core.Battle().battleUnseen);
    EXPECT_EQ(w.core.coreFlags & 0x20u, 0u) << "the turn is held no longer";
    // The argument 1 means that the cover was accepted. The strike is then recorded with the
    // active unit first and the covering one second.
    EXPECT_EQ(w.Records("FinishCover"), std::vector<std::string>{"1"});
    EXPECT_EQ(w.Records("ApplyCover"), std::vector<std::string>{"walker guard"});
}

TEST(ArenaLoop, AnUnseenBattleTurnsVisibleOnlyAtTheNextTurnChange)
{
    BattleEndWorld w;
    // Bit 0x01 is clear at the start, so finding it set afterwards is due to the battle going
    // unseen.
    w.core.coreFlags = 0x86;
    w.core.Battle().SetArenaInvisible(true);
    EXPECT_TRUE(w.core.Battle().battleUnseen);
    EXPECT_EQ(w.core.coreFlags & 1u, 1u) << "the computer plays while unseen";
    w.core.Battle().SetArenaInvisible(false);
    EXPECT_TRUE(w.core.Battle().battleUnseen) << "still unseen until the turn changes";
    EXPECT_TRUE(w.core.Battle().battleVisiblePending);
    // Asking for an unseen battle again does not cancel the switch already ordered, and the turn
    // change that follows still makes the battle visible.
    w.core.Battle().SetArenaInvisible(true);
    EXPECT_TRUE(w.core.Battle().battleVisiblePending) << "no switch back while one is pending";
    // The end of the turn carries out the pending switch: the battle is seen again and the
    // computer's bit is taken back.
    w.core.Battle().EndUnitTurn();
    EXPECT_FALSE(w.core.Battle().battleUnseen);
    EXPECT_FALSE(w.core.Battle().battleVisiblePending);
    EXPECT_EQ(w.core.coreFlags & 1u, 0u);
}

// The run.log tells each new wait of the battle for the player once: who
// acts where with which points and where every fighter stands, or whose
// cover answer is awaited; nothing while the computer acts or plays for
// the player.
TEST(ArenaLoop, EachNewWaitForThePlayerIsLoggedOnceWithTheField)
{
    BattleEndWorld w;
    MRVUNIT& knight = w.Add("soldier", "knight", "empire", 3);
    MRVUNIT& raider = w.Add("soldier", "raider", "neutral", 7);
    w.core.gameMode = MRV_GAME_MODE_ARENA;
    // State 2 is the unit turn, in which the battle can wait for the player.
    w.core.Battle().arenaState = 2;
    CoreBattle& battle = w.core.Battle();
    // Picks the wait lines out of the log and cuts off whatever stands before the phrase, so the
    // comparison does not depend on the log's line prefix.
    const auto waits = [](const LogCapture& log)
    {
        std::vector<std::string> found;
        for (const std::string& line : log.Lines())
            if (line.find("Arena waits for") != std::string::npos)
                found.push_back(line.substr(line.find("Arena waits for")));
        return found;
    };
    char field[200];
    // Builds the expected line from the units' values at the moment of the call, and gives back a
    // copy because the buffer is shared. The line for hex 3 has to be made before the knight
    // moves, since its points are read live.
    const auto fieldOf = [&](int32_t knightHex)
    {
        std::snprintf(field, sizeof field,
                      "Arena waits for 'knight' at hex %d with %d action points, %d move points; field "
                      "knight:empire:%d:%d/%d raider:neutral:7:%d/%d",
                      int(knightHex), int(knight.GetActionPoints()), int(knight.GetRemainingMovePoints()),
                      int(knightHex), int(knight.hp), int(knight.GetMaxHp()), int(raider.hp), int(raider.GetMaxHp()));
        return std::string(field);
    };

    LogCapture log;
    w.core.arenaScene.SetActiveUnitId(raider.id);
    EXPECT_EQ(battle.WaitsForLocalPlayer(), CoreBattle::PlayerWait::none) << "the computer's unit acts";
    battle.LogPlayerWait();
    w.core.arenaScene.SetActiveUnitId(knight.id);
    ASSERT_EQ(battle.WaitsForLocalPlayer(), CoreBattle::PlayerWait::unit);
    battle.LogPlayerWait();
    // The second call finds the same situation and must stay silent. The move to hex 4 changes the
    // text and so counts as a new wait, which makes two lines from three calls.
    battle.LogPlayerWait();
    const std::string first = fieldOf(3);
    knight.SetHex(4);
    battle.LogPlayerWait();
    EXPECT_EQ(waits(log), (std::vector<std::string>{first, fieldOf(4)})) << log.Text();

    log.Clear();
    // It is still the knight's turn, so the silence comes from the computer's bit alone.
    w.core.coreFlags |= 0x01u;
    battle.LogPlayerWait();
    EXPECT_TRUE(waits(log).empty()) << "the computer plays for the player";
    // The assignment also drops the computer's bit from the step before, which would otherwise
    // keep the cover wait from being logged.
    w.core.coreFlags = 0x20u;
    w.core.coverUnit = knight.id;
    EXPECT_EQ(battle.WaitsForLocalPlayer(), CoreBattle::PlayerWait::cover);
    battle.LogPlayerWait();
    // In state 6 the battle is over. This is reported as a kind of wait of its own but adds no
    // line here, so the cover line stays the only one.
    w.core.Battle().arenaState = 6;
    EXPECT_EQ(battle.WaitsForLocalPlayer(), CoreBattle::PlayerWait::over);
    battle.LogPlayerWait();
    EXPECT_EQ(waits(log), std::vector<std::string>{"Arena waits for the cover answer of 'knight'"}) << log.Text();
}
