// The road from an attack to the arena on a small world map: same-side
// attacks, battles between computer sides, the automatic resolution with its
// survival factor, the remembered neutral defeat, the champion, the "On
// Attack" take-over, the arena parameters of a node, the retreat test, the
// neutrals' controller and the battle record's saved line.
#include "core/world_map_test_support.h"
#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_states.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_attr.h"
#include "support/log_capture.h"
#include "kit/core_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using BattleSetup = EmptyWorldMapTest;

// Runs one attack per row and sorts it into three outcomes. A battle that is pending waits in the
// start-battle mode, one that is resolved leaves an AutoResolveBattle record, and a refused one
// leaves neither.
TEST_F(BattleSetup, SameSidesNeverFightAndComputerSidesFightInTheArenaOnlyWhenAsked)
{
    const struct
    {
        const char* name;
        const char* attacker;
        const char* defender;
        int32_t playNpc;
        int32_t autoAll;
        int32_t kind;
        const char* outcome; // "none", "pending" or "auto"
    } cases[] = {
        {"same side", "empire", "Empire", 0, 0, 0, "none"},
        {"human on neutral", "empire", "neutral", 0, 0, 0, "pending"},
        {"computer on neutral", "legions", "neutral", 0, 0, 0, "auto"},
        {"computer on neutral, PlayNPCBattles", "legions", "neutral", 1, 0, 0, "pending"},
        {"human on neutral, AutoResolveAllBattles", "empire", "neutral", 0, 1, 0, "auto"},
        {"network: only computer battles resolve", "empire", "neutral", 0, 1, 4, "pending"},
        {"network: computer battles resolve", "legions", "neutral", 1, 0, 4, "auto"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The same unit names are placed again in every row, so the world is reset before them.
        Reset();
        // Both settings are written in every row, zeros included, so none is carried over from the
        // row before.
        SetInt("PlayNPCBattles", c.playNpc);
        SetInt("AutoResolveAllBattles", c.autoAll);
        // Kind 4 turns the network game on and the other rows turn it off. In the network rows the
        // settings are overruled: the human's battle stays pending despite AutoResolveAllBattles,
        // and the computer's is resolved despite PlayNPCBattles.
        core().networkGame = c.kind == 4 ? 1 : 0;
        MRVUNIT& a = Place("a", c.attacker, 19);
        MRVUNIT& d = Place("d", c.defender, 20);
        // The defender is the first argument and the attacker the second, as the checks on the
        // pending record below confirm.
        const bool started = core().Battle().TryAttack(d, a, false, false);
        // The record is looked at before the mode, so a resolved battle counts as "auto" whatever
        // the mode is.
        const std::string outcome = !Records("AutoResolveBattle").empty() ? "auto"
                                    : core().gameMode == MRV_GAME_MODE_START_BATTLE ? "pending"
                                                                                    : "none";
        EXPECT_EQ(outcome, c.outcome);
        // TryAttack returns true both for a pending battle and for one that is already over.
        // False, in the row of the same side, means no battle at all; the row also spells the side
        // with another capital, so case does not matter.
        EXPECT_EQ(started, outcome != "none");
        if (outcome == "pending")
        {
            EXPECT_EQ(core().Battle().battle.attacker, &a);
            EXPECT_EQ(core().Battle().battle.defender, &d);
            // The battle's node is the defender's hex 20, not the attacker's 19.
            EXPECT_EQ(core().Battle().battle.node, 20);
        }
    }
}

TEST_F(BattleSetup, TheWinnerKeepsItsShareOfHitPointsAndNeverDropsBelowOne)
{
    // Beyond +-1 the factor is 1 - 1/|balance|: a balance of 4 gives 1 - 0.25 = 0.75. From -1 to 1
    // the draw decides and takes up to a tenth: 0 leaves 1.0, 16384 leaves 0.95 and 32767 about
    // 0.9.
    const struct
    {
        float balance;
        int32_t draw;
        float factor;
    } factors[] = {
        {4.0f, 0, 0.75f},        // three quarters
        {-4.0f, 32767, 0.75f},   // the defender's win: the same share
        {100.0f, 0, 0.99f},
        {1.0f, 0, 1.0f},         // +-1 uses the draw
        {-1.0f, 32767, 0.9000001f},
        {0.5f, 16384, 0.95f},
        {0.0f, 0, 1.0f},
    };
    for (const auto& c : factors)
    {
        SCOPED_TRACE(std::to_string(c.balance) + " draw " + std::to_string(c.draw));
        EXPECT_NEAR(GetAutoBattleSurvivalFactor(c.balance, c.draw), c.factor, 1e-5);
    }
    // A balance that is no number must still give a usable share, within the same range as an even
    // battle.
    const float f = GetAutoBattleSurvivalFactor(NAN, 12345);
    EXPECT_TRUE(f > 0.9f && f <= 1.0f) << f;

    // A strong attacker beats a weak neutral party: each winner keeps
    // max(1, hp x f), the loser's party dies and the survivors share a
    // quarter of the lost hit points.
    SetInt("AutoResolveAllBattles", 1);
    MRVUNIT& a = Place("a", "empire", 19);
    MRVUNIT& d = Place("d", "neutral", 20);
    a.hp = 100;
    d.hp = 1;
    const int32_t before = a.hp;
    ASSERT_TRUE(core().Battle().TryAttack(d, a, false, false));
    const std::vector<std::string> balances = Records("BattleBalance");
    ASSERT_EQ(balances.size(), 1u);
    float balance = 0.0f, factor = 0.0f;
    // The record holds the two names, then the balance and the factor. Reading both numbers back
    // lets the test check the hit points against the factor really used.
    ASSERT_EQ(std::sscanf(balances[0].c_str(), "a d %f %f", &balance, &factor), 2) << balances[0];
    EXPECT_GT(balance, 1.0f);
    EXPECT_NEAR(factor, 1.0f - 1.0f / balance, 1e-5);
    // The product is cut down to a whole number and then raised to at least 1, so a winner cannot
    // die of its own victory.
    EXPECT_EQ(a.hp, std::max(1, int32_t(double(before) * double(factor))));
    EXPECT_STREQ(core().Battle().autoBattleWinner.GetText(), "a");
    EXPECT_STREQ(core().Battle().autoBattleLoser.GetText(), "d");
    // FindUnitByUnicName needs a place for the id it finds; the test uses the returned bool alone.
    ZPUID gone;
    EXPECT_FALSE(scene().FindUnitByUnicName("d", false, gone)) << "the loser's party left the map";
    EXPECT_EQ(a.experience, 0) << "1 lost hit point x 25 / 100 gives nothing";
    EXPECT_EQ(core().gameMode, MRV_GAME_MODE_WORLD_MAP) << "an automatic battle never changes the mode";

    Reset();
    MRVUNIT& weak = Place("weak", "empire", 19);
    MRVUNIT& strong = Place("strong", "neutral", 20);
    weak.hp = 1;
    strong.hp = 1;
    // God mode is on for this one attack and makes the balance exactly 2, so the factor is 1 - 1/2
    // = 0.5 without any dependence on unit strength.
    core().godMode = true;
    ASSERT_TRUE(core().Battle().TryAttack(strong, weak, false, false));
    core().godMode = false;
    EXPECT_EQ(Records("BattleBalance"), std::vector<std::string>{"weak strong 2.000000 0.500000"})
        << "god mode gives the local attacker the balance 2";
    // 1 x 0.5 is cut down to 0 and then raised to the minimum of 1.
    EXPECT_EQ(weak.hp, 1) << "half of one hit point is still one";

    // A party member that is already dead takes no share of hit points or
    // experience.
    Reset();
    MRVUNIT& leader = Place("leader", "empire", 19);
    // Party members are made with hex -1: they travel with their leader and have no place of their
    // own on the map.
    MRVUNIT& fallen = world.Make("walker", "fallen", "empire", -1);
    MRVUNIT& alive = world.Make("walker", "alive", "empire", -1);
    leader.AddPartyMember(&fallen);
    leader.AddPartyMember(&alive);
    // The member dies after joining, so the party still lists it when the battle is resolved.
    fallen.hp = 0;
    leader.hp = 400;
    alive.hp = 400;
    MRVUNIT& victim = Place("victim", "neutral", 20);
    victim.hp = 80;
    core().godMode = true;
    ASSERT_TRUE(core().Battle().TryAttack(victim, leader, false, false));
    core().godMode = false;
    EXPECT_EQ(fallen.hp, 0) << "the dead stay dead";
    // With the balance 2 of god mode each survivor keeps 400 x 0.5 = 200. The minimum of 1 must
    // not be applied to the fallen member, or it would rise from the dead.
    EXPECT_EQ(leader.hp, 200);
    EXPECT_EQ(alive.hp, 200);
    EXPECT_EQ(fallen.experience, 0);
    // The exact share is not asserted, just that both survivors get the same and that it is more
    // than nothing.
    EXPECT_EQ(leader.experience, alive.experience) << "80 x 25 / 100 = 20 shared by the two survivors";
    EXPECT_GT(leader.experience, 0);
}

TEST_F(BattleSetup, ABalanceThatIsNoNumberCountsAsAnEvenBattle)
{
    // Zero falls into the range where the draw decides, so the battle can still be resolved. The
    // names are there for the log line, and an ordinary balance such as -3 passes unchanged.
    EXPECT_EQ(CheckBattleBalance(NAN, "a", "d"), 0.0f);
    EXPECT_TRUE(log.Contains("no balance between 'a' and 'd', taken as 0"));
    EXPECT_EQ(CheckBattleBalance(-3.0f, "a", "d"), -3.0f);
}

// A computer side's win over a neutral party spares it and leaves a mark with the side's name. The
// mark decides the next battle between the two without weighing their strength.
TEST_F(BattleSetup, ANeutralPartyBeatenUnseenRemembersTheSideAndTheNextAttackEndsAtOnce)
{
    MRVUNIT& raider = Place("raider", "legions", 19);
    MRVUNIT& wolf = Place("wolf", "neutral", 20);
    raider.hp = 200;
    wolf.hp = 5;
    ASSERT_TRUE(core().Battle().TryAttack(wolf, raider, false, false));
    EXPECT_EQ(Records("AutoResolveBattle"), std::vector<std::string>{"winner raider loser wolf spared"});
    EXPECT_TRUE(wolf.WasBattleWith("legions"));
    EXPECT_EQ(wolf.hp, 5) << "spared, not killed";

    // The neutral party that remembers the legions attacks them: it loses
    // at once and the winner keeps every hit point.
    TraceOf(core()).ClearRecords();
    const int32_t raiderHp = raider.hp;
    // The roles are swapped here: the wolf attacks and the raider defends, yet the raider wins.
    ASSERT_TRUE(core().Battle().TryAttack(raider, wolf, false, false));
    // No balance was worked out, so there is no factor either, and the winner's hit points are not
    // reduced.
    EXPECT_TRUE(Records("BattleBalance").empty());
    EXPECT_EQ(Records("AutoResolveBattle"), std::vector<std::string>{"winner raider loser wolf killed"});
    EXPECT_EQ(raider.hp, raiderHp);
}

TEST_F(BattleSetup, TheChampionIsTheLastFighterThatRaisedTheBestValue)
{
    // A candidate is its value and whether it is a healer. In the first row the healer's 20 raises
    // the maximum without becoming champion, so the later fighter with 15 no longer beats it and
    // the first, with 10, stays chosen.
    const struct
    {
        std::vector<ChampionCandidate> units;
        int32_t champion;
    } cases[] = {
        {{{10, false}, {20, true}, {15, false}}, 0}, // a healer's higher value does not make it champion
        {{{10, true}, {20, true}}, 1},               // healers only: the last that raised it
        {{{5, false}, {5, false}}, 0},               // equal values do not raise it
        {{{10, true}, {30, false}, {20, false}}, 1},
        {{{0, false}}, -1},                          // nobody raised the maximum above 0
        {{}, -1},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(ChooseChampionIndex(cases[i].units), cases[i].champion);
    }
    // The third argument is 3, yet the result is 75 and not more: for a race leader the three
    // quarters apply and the increase for a costly unit does not.
    EXPECT_EQ(GetChampionValue(100, true, 3), 75) << "a race leader counts three quarters";
    // Three quarters of 7 are 5.25 and the result is 6: the quarter taken off is rounded down, 7 -
    // 1.
    EXPECT_EQ(GetChampionValue(7, true, 1), 6);
    EXPECT_EQ(GetChampionValue(100, false, 2), 150) << "a costly unit counts half again";
    EXPECT_EQ(GetChampionValue(100, false, 1), 100);

    MRVUNIT& leader = Place("leader", "empire", 19);
    MRVUNIT& first = world.Make("walker", "first", "empire", -1);
    MRVUNIT& second = world.Make("walker", "second", "empire", -1);
    leader.AddPartyMember(&first);
    leader.AddPartyMember(&second);
    // battleReserve marks those who sit the battle out, so the leader's flag is false and both
    // members' flags are true.
    SFSelectUnitsForBattle(&leader, SELECT_UNITS_LEADER);
    EXPECT_FALSE(leader.battleReserve);
    EXPECT_TRUE(first.battleReserve && second.battleReserve);
    // The flags of the call before must be cleared as well as set, or the two members would stay
    // in reserve.
    SFSelectUnitsForBattle(&leader, SELECT_UNITS_ALL);
    EXPECT_FALSE(leader.battleReserve || first.battleReserve || second.battleReserve);
    second.hp = 0;
    SFSelectUnitsForBattle(&leader, SELECT_UNITS_CHAMPION);
    EXPECT_TRUE(second.battleReserve) << "a dead unit is no champion";
    // Leader and first member are both walkers, so the test does not fix which of them is chosen,
    // only that it is one and not both.
    EXPECT_EQ(int(!leader.battleReserve) + int(!first.battleReserve), 1) << "one champion fights";
}

// A party member that fell in a battle is marked dying; leaving the arena
// clears the mark with the reserve and out-of-battle flags, so that once
// healed it is a champion again, takes a town's buff and keeps its scene in
// the next battle, as on a machine that loaded the game since.
TEST_F(BattleSetup, APartyMemberThatFellFightsTheNextBattleWholeOnceHealed)
{
    MRVUNIT& leader = Place("leader", "empire", 19);
    // The high strength makes the brute worth more than the walker that leads it, so it must be
    // the champion as soon as it can be chosen.
    world.AddDesc("brute").stats.stats[MRV_STAT_STR] = 50;
    MRVUNIT& fallen = world.Make("brute", "fallen", "empire", -1);
    leader.AddPartyMember(&fallen);
    // Pushing the dying state and resetting the states leaves deathStarted set, which is how a
    // member looks after it fell. The assertion makes sure that the mark is there before ExitArena
    // is asked to clear it.
    fallen.PushState(MRV_STATE_DYING, -1);
    fallen.ResetStates(false);
    ASSERT_TRUE(fallen.deathStarted);
    fallen.battleReserve = fallen.outOfBattle = true;
    core().gameMode = MRV_GAME_MODE_ARENA;
    // ExitArena gets to the party through its leader's id; the fallen member is not registered
    // anywhere else in this test.
    core().Battle().battleLeaders[0] = leader.id;
    core().Battle().ExitArena();
    EXPECT_EQ(core().gameMode, MRV_GAME_MODE_WORLD_MAP);
    EXPECT_FALSE(fallen.deathStarted);
    EXPECT_FALSE(fallen.battleReserve || fallen.outOfBattle);
    // The healing comes after ExitArena because a unit without hit points cannot be champion,
    // whatever its marks are.
    fallen.hp = fallen.GetMaxHp();
    SFSelectUnitsForBattle(&leader, SELECT_UNITS_CHAMPION);
    EXPECT_FALSE(fallen.battleReserve) << "the healed member is the stronger champion";
    EXPECT_TRUE(leader.battleReserve);
}

// Leaving the arena ends its morphs and takes its summons away: the morphed
// member is itself again in its party with the morph's share of hit points,
// and neither the morph's copy nor the summon is left for anything to find.
TEST_F(BattleSetup, LeavingTheArenaRevertsItsMorphsAndRemovesItsSummons)
{
    MRVUNIT& leader = Place("leader", "empire", 19);
    MRVUNIT& member = world.Make("walker", "member", "empire", -1);
    leader.AddPartyMember(&member);
    MRVUNIT& foe = Place("foe", "legions", 20);
    world.AddDesc("imp", 40);
    MRVUNIT& summon = world.Make("walker", "called", "empire", -1);
    summon.summon = true;
    // The summon is tied to the member by the summoner's id and is not added to the party.
    summon.summoner = member.id;
    core().gameMode = MRV_GAME_MODE_ARENA;
    // The places on the world map are remembered before the units are switched to arena mode.
    core().Battle().RememberArenaWorldPlaces(&leader, &foe);
    GMMRV_ARENA_SCENE& arena = core().arenaScene;
    for (MRVUNIT* unit : {&leader, &member, &foe, &summon})
    {
        unit->SetArenaMode(1);
        arena.Units.Add(unit->id);
    }
    // Half the hit points here and a full morph below make the result telling: the member can end
    // with its maximum only by taking over the morph's share.
    member.hp = member.GetMaxHp() / 2;
    MRVUNIT* morph = core().ReplaceByMorph(member, "imp");
    ASSERT_NE(morph, nullptr);
    // This link from the member to its copy is what has to be undone, so the test stops if it was
    // never made.
    ASSERT_EQ(member.morphReplacement, morph->id);
    morph->hp = morph->GetMaxHp();
    // Both units are gone after ExitArena, so their ids are copied while the objects still exist.
    const ZPUID morphId = morph->id, summonId = summon.id;
    // The morph is made the active unit, so leaving the arena must also clear an id that would
    // otherwise name a removed unit.
    arena.ActiveUnitId = morphId;
    core().Battle().battleLeaders[0] = leader.id;
    core().Battle().battleLeaders[1] = foe.id;
    core().Battle().ExitArena();

    EXPECT_EQ(core().gameMode, MRV_GAME_MODE_WORLD_MAP);
    EXPECT_TRUE(member.morphReplacement.IsNull());
    EXPECT_FALSE(member.outOfBattle);
    EXPECT_EQ(member.mode, 0);
    EXPECT_EQ(member.hp, member.GetMaxHp()) << "the morph's whole hit points";
    EXPECT_TRUE(leader.IsInParty(member.id));
    EXPECT_EQ(MRVUNIT::FromId(morphId), nullptr);
    // The copy is named after the member with "_morph_" in front; looking up by name checks
    // another path than the lookup by id.
    EXPECT_EQ(MRVUNIT::FindByUnitId("_morph_member"), nullptr);
    EXPECT_EQ(MRVUNIT::FromId(summonId), nullptr);
    EXPECT_EQ(MRVUNIT::FindByUnitId("called"), nullptr);
    EXPECT_TRUE(arena.Units.IsEmpty());
    EXPECT_TRUE(arena.ActiveUnitId.IsNull());
    // The world scene's own list is checked too, since a leftover id there would name a unit that
    // no longer exists.
    for (const ZPUID& id : scene().Units)
    {
        EXPECT_NE(id, morphId);
        EXPECT_NE(id, summonId);
    }
    EXPECT_FALSE(leader.IsInParty(summonId));
    EXPECT_FALSE(leader.IsInParty(morphId));
}

TEST_F(BattleSetup, AQuestWaitingForOnAttackTakesTheAttackOverUnderEveryKeyPair)
{
    // The attacker may be named by its unit or its side, and so may the target, which makes four
    // pairs. The quest waits for one pair per round, the attacker's key first.
    const struct
    {
        const char* first;
        const char* second;
    } keys[] = {{"hero", "foe"}, {"hero", "neutral"}, {"empire", "foe"}, {"empire", "neutral"}};
    for (const auto& key : keys)
    {
        SCOPED_TRACE(std::string(key.first) + " " + key.second);
        Reset();
        // The quest of the round before is removed, so the attack can be taken over by the current
        // pair alone.
        map->quests.RemoveAll();
        HexmapQuest& quest = map->quests.AddNew();
        quest.name = "q";
        quest.triggerEvent = "On Attack";
        quest.parameters[0] = key.first;
        quest.parameters[1] = key.second;
        MRVUNIT& hero = Place("hero", "empire", 19);
        MRVUNIT& foe = Place("foe", "neutral", 20);
        // Placing units may not mix into the result, so the event list is emptied right before the
        // attack.
        scene().Events.RemoveAll();
        // TryAttack returns true although no battle follows: the attack was accepted and handed to
        // the quest.
        ASSERT_TRUE(core().Battle().TryAttack(foe, hero, false, false));
        std::vector<std::string> posted;
        for (const MRVSCRIPTEVENT& e : scene().Events)
            posted.push_back(std::string(e.name.GetText()) + " " + e.param1.GetText() + " " + e.param2.GetText());
        // All four events are posted whichever pair the quest waits for, from the most exact, unit
        // against unit, to side against side.
        EXPECT_EQ(posted, (std::vector<std::string>{"On Attack hero foe", "On Attack hero neutral",
                                                    "On Attack empire foe", "On Attack empire neutral"}));
        EXPECT_EQ(core().gameMode, MRV_GAME_MODE_WORLD_MAP) << "no battle follows";
        EXPECT_TRUE(Records("PendingBattle").empty());
        const std::vector<std::string> attributes = Records("OnAttackEvent");
        ASSERT_EQ(attributes.size(), 4u);
        // The first two words are the event's keys; the attributes behind them still name both
        // units, even in the event that has sides for keys.
        EXPECT_EQ(attributes[3], "empire neutral attacker=hero attackerplayside=empire target=foe targetplayside=neutral");
    }
}

TEST_F(BattleSetup, TheOnAttackEventsOfATakeOverNameTheAttackerAndTheTarget)
{
    HexmapQuest& quest = map->quests.AddNew();
    quest.name = "q";
    quest.triggerEvent = "On Attack";
    quest.parameters[0] = "hero";
    quest.parameters[1] = "foe";
    MRVUNIT& hero = Place("hero", "empire", 19);
    MRVUNIT& foe = Place("foe", "neutral", 20);
    scene().Events.RemoveAll();
    ASSERT_TRUE(core().Battle().TryAttack(foe, hero, false, false));
    // The loop below would pass without checking anything on an empty list, so the count is
    // asserted first.
    ASSERT_EQ(scene().Events.GetCount(), 4u);
    for (const MRVSCRIPTEVENT& e : scene().Events)
    {
        SCOPED_TRACE(std::string(e.param1.GetText()) + " " + e.param2.GetText());
        // The attributes are held by pointer, so the test must stop before the checks use a
        // missing one.
        ASSERT_TRUE(e.attributes);
        EXPECT_EQ(e.attributes->GetCount(), 4);
        EXPECT_STREQ(e.attributes->GetString("attacker"), "hero");
        EXPECT_STREQ(e.attributes->GetString("attackerplayside"), "empire");
        EXPECT_STREQ(e.attributes->GetString("target"), "foe");
        EXPECT_STREQ(e.attributes->GetString("targetplayside"), "neutral");
    }
}

TEST_F(BattleSetup, EachFightingSideKeepsTheArenaStrategyTargetItDrew)
{
    // The core's stream is seeded from the clock: a fixed seed makes the
    // two draws the same in every run.
    core().random.Sync(7);
    MRVUNIT& a = Place("hero", "empire", 19);
    MRVUNIT& d = Place("foe", "neutral", 20);
    // The arena file does not exist, so the fight ends at loading; the targets are drawn before
    // that and stay with the sides.
    core().Battle().battle.arenaName = "Resources\\Arenas\\missing.scene";
    ASSERT_TRUE(core().Battle().TryAttack(d, a, true, true));
    const std::vector<std::string> drawn = Records("ArenaStrategyTarget");
    ASSERT_EQ(drawn.size(), 2u);
    bool anyButTheDefault = false;
    for (const std::string& record : drawn)
    {
        SCOPED_TRACE(record);
        // A record is the side's name, a blank and the number: the part before the blank finds the
        // side, the rest is compared with what the side stored.
        const size_t blank = record.find(' ');
        ASSERT_NE(blank, std::string::npos);
        const MRV_PLAYSIDE* side = scene().FindPlaySide(record.substr(0, blank).c_str());
        ASSERT_NE(side, nullptr);
        const int32_t target = std::stoi(record.substr(blank + 1));
        EXPECT_EQ(side->arenaStrategyTarget, target);
        // Without one draw other than 8 the test would also pass if the sides just kept their
        // default.
        anyButTheDefault = anyButTheDefault || target != 8;
    }
    EXPECT_TRUE(anyButTheDefault) << "the core's stream draws something else than 8 here";
}

TEST_F(BattleSetup, ArenaParametersOfOpenFieldWaterTownsAndDungeons)
{
    map->graph.AddCellFlags(33, HEXCELL_WATER);
    core().timeOfDay = 2;
    GMMRVActionClass* capital = scene().CreateMapObject("town");
    GMMRVActionClass* neutralTown = scene().CreateMapObject("town");
    GMMRVActionClass* dungeon = scene().CreateMapObject("dungeon");
    ASSERT_TRUE(capital && neutralTown && dungeon);
    capital->hex = 10;
    // The capital and the other town differ in the result: the capital gives the race of its owner
    // and no daytime, the other town gives its level and the daytime.
    static_cast<MRVTOWN*>(capital)->capital = true;
    capital->owner = "legions";
    neutralTown->hex = 11;
    static_cast<MRVTOWN*>(neutralTown)->level = 3;
    dungeon->hex = 12;
    // 0xFFFFFFFF means that there is no town level to report. The first row, with node -1, gets
    // the same answer as an open field, and the dungeon, like the capital, has no daytime.
    const struct
    {
        int32_t node;
        int32_t race;
        const char* kind;
        int32_t type;
        uint32_t town;
        const char* daytime;
    } cases[] = {
        {-1, 0, "plane", 0, 0xFFFFFFFFu, "evening"},
        {5, 0, "plane", 0, 0xFFFFFFFFu, "evening"},
        {33, 0, "water", 0, 0xFFFFFFFFu, "evening"},
        {10, 3, "town", 2, 0xFFFFFFFFu, ""},
        {11, 0, "town", 2, 3, "evening"},
        {12, 0, "dungeon", 1, 0xFFFFFFFFu, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.node);
        // The starting values appear in no row, so an output that GetArenaParams leaves unwritten
        // fails the check.
        int32_t race = -7, type = -7;
        uint32_t town = 7;
        CString kind, daytime;
        // The node is passed unsigned, so -1 arrives as 0xFFFFFFFF.
        core().Battle().GetArenaParams(uint32_t(c.node), race, kind, type, town, daytime);
        EXPECT_EQ(race, c.race);
        EXPECT_STREQ(kind.GetText(), c.kind);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(town, c.town);
        EXPECT_STREQ(daytime.GetText(), c.daytime);
    }
}

TEST_F(BattleSetup, RetreatIsForALocalAttackerAgainstTheComputerOutsideScriptsAndDuels)
{
    // The first two rows allow the retreat; every other row changes one thing, a flag or who
    // attacks whom.
    const struct
    {
        const char* name;
        const char* attacker;
        const char* defender;
        bool scripted;
        bool duelB;
        bool allowed;
    } cases[] = {
        {"human on neutral", "empire", "neutral", false, false, true},
        {"human on computer", "empire", "legions", false, false, true},
        {"scripted battle", "empire", "neutral", true, false, false},
        {"second attack flag", "empire", "neutral", false, true, false},
        {"computer attacker", "legions", "neutral", false, false, false},
        {"human defender", "legions", "empire", false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        MRVUNIT& a = Place("a", c.attacker, 19);
        MRVUNIT& d = Place("d", c.defender, 20);
        // The pending record is filled by hand, which lets a row set its flags without starting a
        // battle.
        core().Battle().battle.attacker = &a;
        core().Battle().battle.defender = &d;
        core().Battle().battle.flags[BATTLE_FLAG_SCRIPTED] = c.scripted;
        core().Battle().battle.flags[BATTLE_FLAG_DUEL_B] = c.duelB;
        EXPECT_EQ(core().Battle().CanRetreatFromBattle(), c.allowed);
    }
    // After the reset the record has no parties, and the question must be answered with no rather
    // than by looking at them.
    Reset();
    EXPECT_FALSE(core().Battle().CanRetreatFromBattle()) << "no pending battle";
}

TEST_F(BattleSetup, TheNeutralsGoToAnotherHumanSideOnlyWhenThereIsOne)
{
    MRVUNIT& a = Place("a", "empire", 19);
    MRVUNIT& d = Place("d", "neutral", 20);
    BattleInfo record;
    record.attacker = &a;
    record.defender = &d;
    // The empire is human but fights in this battle, so it does not count as a candidate.
    EXPECT_TRUE(core().Battle().ChooseNeutralsController(record).IsEmpty())
        << "no other human side: nothing to draw from";
    // The elves are the only candidate, so the draw can give no other name and the test needs no
    // fixed seed.
    scene().FindPlaySide("elves")->playerType = 2;
    EXPECT_STREQ(core().Battle().ChooseNeutralsController(record).GetText(), "elves");
    core().aiNeutralsControl = true;
    EXPECT_TRUE(core().Battle().ChooseNeutralsController(record).IsEmpty()) << "the computer keeps them";
    // Switched off again, so that the last check is empty because of the sides alone; the elves
    // are still a human side.
    core().aiNeutralsControl = false;
    d.SetSide("legions");
    EXPECT_TRUE(core().Battle().ChooseNeutralsController(record).IsEmpty()) << "no neutral party in the battle";
}

TEST_F(BattleSetup, TheBattleRecordIsCopiedClearedAndSavedAsOneLine)
{
    MRVUNIT& a = Place("hero", "empire", 19);
    MRVUNIT& d = Place("foe", "neutral", 20);
    GMMRVActionClass* town = scene().CreateMapObject("town");
    ASSERT_NE(town, nullptr);
    BattleInfo record;
    // An empty record still gives a complete line: missing names are written as empty quotes and
    // missing numbers as -1, so every field keeps its position.
    EXPECT_EQ(record.FormatStartBattle(&scene()), "start_battle \"\" \"\" -1 \"\" 0 0 0 0 -1 -1 -1 \"\";");
    record.attacker = &a;
    record.defender = &d;
    record.town = static_cast<MRVTOWN*>(town);
    record.node = 20;
    record.attackerHex = 19;
    record.arenaName = "arena.scene";
    record.flags[BATTLE_FLAG_DUEL_B] = true;
    record.neutralsSide = "elves";
    // The two lists go together, a side and its ready mark at the same position, and Assign must
    // copy both.
    record.netSides.Add(CString("empire"));
    record.netReady.Add(1);
    BattleInfo copy;
    copy.Assign(record);
    // The four numbers after the arena are flags, and the one set above is the second of them. The
    // town is written as its position in the scene's object list, not as an id, so the line
    // depends on the order of that list.
    const std::string line = "start_battle \"hero\" \"foe\" 20 \"arena.scene\" 0 1 0 0 " +
                             std::to_string(IndexOfUid(scene().MapObjects, town->GetId())) + " -1 19 \"elves\";";
    EXPECT_EQ(copy.FormatStartBattle(&scene()), line);
    EXPECT_EQ(copy.netSides.GetCount(), 1u);
    copy.Clear();
    EXPECT_TRUE(copy.arenaName.IsEmpty() && copy.neutralsSide.IsEmpty());
    EXPECT_EQ(copy.netSides.GetCount() + copy.netReady.GetCount(), 0u);
    EXPECT_EQ(copy.node, 20) << "Clear frees the texts and lists only";
    // Doubled separators shrink to one and keep their kind: two backslashes become one backslash,
    // two slashes one slash.
    EXPECT_STREQ(CollapseSeparators("Resources\\\\Arenas//x.scene").GetText(), "Resources\\Arenas/x.scene");
}

TEST_F(BattleSetup, RetreatWalksTheAttackerBackAndLeavesTheStartBattle)
{
    MRVUNIT& a = Place("hero", "empire", 19);
    MRVUNIT& d = Place("foe", "neutral", 20);
    // The unit came from hex 18 and stands on 19. The battle stores 18 as the attacker's hex,
    // because that is where a retreat leads.
    a.prevHex = 18;
    ASSERT_TRUE(core().Battle().TryAttack(d, a, false, false));
    ASSERT_EQ(core().gameMode, MRV_GAME_MODE_START_BATTLE);
    EXPECT_EQ(core().Battle().battle.attackerHex, 18);
    EXPECT_TRUE(core().Battle().HasBattleParties());
    EXPECT_TRUE(core().Battle().IsLocalPlayerInBattle());
    core().Battle().RetreatFromBattle();
    // The retreat leaves a request to walk rather than moving the unit itself.
    EXPECT_EQ(a.moveRequestHex, 18) << "the walk back to the approach hex";
    EXPECT_EQ(core().gameMode, MRV_GAME_MODE_WORLD_MAP);
    EXPECT_EQ(core().Battle().battle.attacker, nullptr);
}

TEST_F(BattleSetup, AnAttackOnAUnitInATownBecomesTheTownsBattle)
{
    GMMRVActionClass* object = scene().CreateMapObject("town");
    ASSERT_NE(object, nullptr);
    MRVTOWN& town = *static_cast<MRVTOWN*>(object);
    town.hex = 21;
    town.owner = "legions";
    MRVUNIT& hero = Place("hero", "empire", 20);
    MRVUNIT& lord = Place("lord", "legions", 21);
    // The party and the town refer to each other: the unit through insideObject, the town through
    // its leader. Both are set, as both are taken apart again further down.
    lord.insideObject = town.GetId();
    town.leader = lord.id;
    ASSERT_TRUE(core().Battle().TryAttack(lord, hero, false, false));
    EXPECT_EQ(core().gameMode, MRV_GAME_MODE_START_BATTLE);
    EXPECT_EQ(core().Battle().battle.town, &town);
    EXPECT_EQ(core().Battle().battle.defender, &lord) << "the party standing in the town defends it";
    EXPECT_EQ(core().Battle().battle.node, 21);
    // The garrison flag stays off because a real party defends the town.
    EXPECT_FALSE(core().Battle().battle.flags[BATTLE_FLAG_GARRISON]);
    // The first battle is still pending; it is cancelled so that the second attack starts from the
    // world map.
    core().Battle().CancelStartBattle();

    // A town with neither a hostile party in it nor a garrison gives no battle.
    town.leader = ZPUID();
    lord.insideObject = ZPUID();
    town.owner = "empire";
    // The guest is inside the town, but the town has no leader and belongs to the guest's side.
    // The attack on the guest becomes an attack on a town without a defender and is refused.
    MRVUNIT& guest = Place("guest", "empire", 19);
    guest.insideObject = town.GetId();
    EXPECT_FALSE(core().Battle().TryAttack(guest, lord, false, false));
    EXPECT_EQ(core().gameMode, MRV_GAME_MODE_WORLD_MAP);
}

TEST_F(BattleSetup, ATownBattleResolvedAtOnceGivesTheTownToTheWinner)
{
    SetInt("AutoResolveAllBattles", 1);
    GMMRVActionClass* object = scene().CreateMapObject("town");
    ASSERT_NE(object, nullptr);
    MRVTOWN& town = *static_cast<MRVTOWN*>(object);
    town.hex = 21;
    town.owner = "legions";
    MRVUNIT& hero = Place("hero", "empire", 20);
    MRVUNIT& lord = Place("lord", "legions", 21);
    lord.insideObject = town.GetId();
    town.leader = lord.id;
    // The balance of 2 that god mode gives makes the hero's win certain, whatever the two parties
    // are worth.
    core().godMode = true;
    ASSERT_TRUE(core().Battle().TryAttack(lord, hero, false, false));
    core().godMode = false;
    // The loser is killed here and not spared, unlike the neutral party that a computer side
    // beats.
    EXPECT_EQ(Records("AutoResolveBattle"), std::vector<std::string>{"winner hero loser lord killed"});
    // Winning does more than remove the defender: the same call puts the hero in the lord's place
    // and changes the owner.
    EXPECT_EQ(town.leader, hero.id) << "the winner leads the town";
    EXPECT_STREQ(town.owner.GetText(), "empire");
    EXPECT_EQ(Records("CaptureTown"), std::vector<std::string>{"hero 21"});
}

TEST_F(BattleSetup, ADuelSkipsTheStartBattleAndFightsAtOnce)
{
    MRVUNIT& a = Place("hero", "empire", 19);
    MRVUNIT& d = Place("foe", "neutral", 20);
    core().Battle().battle.arenaName = "";
    // The two true arguments ask for a duel, which goes straight to BeginPendingBattle instead of
    // waiting in the start-battle mode.
    ASSERT_TRUE(core().Battle().TryAttack(d, a, true, true));
    EXPECT_EQ(core().gameMode, MRV_GAME_MODE_WORLD_MAP) << "no start battle for a duel";
    EXPECT_EQ(Records("SaveGame"), std::vector<std::string>{"battlesave.dat"}) << "the local human's battle save";
    ASSERT_EQ(Records("BeginPendingBattle").size(), 1u);
    EXPECT_EQ(core().Battle().battle.attacker, nullptr) << "the pending record is cleared by the fight";

    Reset();
    MRVUNIT& b = Place("hero", "empire", 19);
    MRVUNIT& e = Place("foe", "neutral", 20);
    // The setting is changed after the reset and before the attack, since the save is made at the
    // start of the fight.
    SetInt("bAutoSave", 0);
    ASSERT_TRUE(core().Battle().TryAttack(e, b, true, true));
    EXPECT_TRUE(Records("SaveGame").empty()) << "autosave off: no battle save";
}

TEST_F(BattleSetup, AnArenaLoadWithoutBothPartiesTouchesNothing)
{
    MRVUNIT& a = Place("hero", "empire", 19);
    core().Battle().arenaFile = "before.scene";
    // The freezing is switched off first, so the check at the end can see that LoadBattleArena
    // switched it on.
    core().Turns().SetDaytimeFrozen(false);
    // Either party may be the missing one; both calls must refuse before the arena's file name is
    // replaced.
    EXPECT_FALSE(core().Battle().LoadBattleArena("Resources\\Arenas\\x.scene", &a, nullptr, 20));
    EXPECT_FALSE(core().Battle().LoadBattleArena("Resources\\Arenas\\x.scene", nullptr, &a, 20));
    EXPECT_STREQ(core().Battle().arenaFile.GetText(), "before.scene");
    EXPECT_TRUE(core().Turns().daytimeFrozen) << "the daytime blending is frozen first";
}

TEST_F(BattleSetup, AnArenaThatFailsToLoadLeavesThePartiesOnTheWorldMap)
{
    MRVUNIT& a = Place("hero", "empire", 19);
    MRVUNIT& d = Place("foe", "neutral", 20);
    core().Battle().battle.arenaName = "Resources\\Arenas\\missing.scene";
    ASSERT_TRUE(core().Battle().TryAttack(d, a, true, true));
    EXPECT_EQ(core().gameMode, MRV_GAME_MODE_WORLD_MAP);
    EXPECT_TRUE(log.Contains("Failed to load arena file")) << log.Text();
    // The same text goes to the log and to the player's message.
    EXPECT_EQ(Records("ShowBattleMessage"), std::vector<std::string>{"Failed to load arena file"});
    EXPECT_EQ(core().neutralsController, nullptr);
    // A failed load must not cost the parties anything: both keep their hexes and their hit points
    // stay above zero, so the game can go on.
    EXPECT_EQ(a.hex, 19);
    EXPECT_EQ(d.hex, 20);
    EXPECT_GT(a.hp, 0);
    EXPECT_GT(d.hp, 0);
}

TEST_F(BattleSetup, ABattleWhoseLeaderDoesNotResolveGoesBackToTheWorldMap)
{
    MRVUNIT& a = Place("hero", "empire", 19);
    // The record is filled by hand with one leader missing, a state that TryAttack is not used to
    // produce here.
    core().Battle().battle.attacker = &a;
    core().Battle().battle.defender = nullptr;
    core().gameMode = MRV_GAME_MODE_START_BATTLE;
    core().Battle().BeginPendingBattle();
    // The mode must go back as well as the record being cleared, or the game would stay in a start
    // battle that has no parties.
    EXPECT_EQ(core().gameMode, MRV_GAME_MODE_WORLD_MAP);
    EXPECT_TRUE(log.Contains("the battle's leaders do not resolve")) << log.Text();
    EXPECT_EQ(core().Battle().battle.attacker, nullptr) << "the pending battle is cleared";
}

} // namespace
