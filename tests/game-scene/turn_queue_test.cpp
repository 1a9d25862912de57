// The battle turn queue of the arena: sorting by initiative, a unit's turn
// ending or giving it an extra turn, waiting, summons joining and changed
// initiatives; then morphs and reverts, which keep the queue's places.
#include "base/crt_rand.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVEffectObject.h"
#include "kernel/zp_random.h"
#include "scene_test_support.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One unit of a queue case: its initiative before any penalty, the penalty,
// the cycle counter and whether it takes turns.
struct QueuedUnit
{
    // The name does three jobs: profile, unit id and the key Named looks up. It has to be unique
    // among the units alive at one time.
    const char* name;
    // Always the value without a penalty. A unit written {"a", 45, 5} enters the queue reading 40,
    // and reads 45 again once the penalty is gone.
    int32_t ini;
    int32_t penalty = 0;
    // Goes into arenaCounters[1], the third field of each entry Queue prints. A unit with a higher
    // number takes its turn in a later cycle.
    int32_t cycle = 0;
    enum Kind
    {
        Fighting,
        Dead,
        Wall,
        Disabled,
    } kind = Fighting;
};

// Each case lists units exactly in the order it wants, makes one call on the arena and compares
// the whole list through Queue. The units live in world.units and the arena holds only their ids,
// so the two have to be cleared separately.
class TurnQueue : public ::testing::Test
{
protected:
    void SetUp() override { world.core.gameMode = MRV_GAME_MODE_ARENA; }
    // Runs before the world member is destroyed, so the scene lets go of its ids while the units
    // behind them still exist.
    void TearDown() override { arena().Clear(); }
    GMMRV_ARENA_SCENE& arena() { return world.core.arenaScene; }

    // A profile whose units' initiative reads ini without a penalty,
    // measured on a probe made as the test's units are.
    void Calibrated(const char* name, int32_t hp, int32_t ini)
    {
        MRVUNITDESC& desc = world.AddDesc(name, hp);
        // The probe is gone when this function returns, so only the adjusted profile is left for
        // the unit that Fighter makes next.
        std::unique_ptr<MRVUNIT> probe(&world.Make(name, "probe", "empire", 0));
        probe->SetArenaMode(1);
        // The profile's stat and the derived initiative need not move one for one, so the
        // remaining difference is added again, up to four times. If the probe reads 10 and 60 is
        // wanted, the first pass adds 50, and a later pass adds whatever is still missing.
        for (int pass = 0; pass < 4 && probe->GetMaxInitiative() != ini; ++pass)
        {
            desc.stats.stats[MRV_STAT_INI] += ini - probe->GetMaxInitiative();
            // Without this mark the next GetMaxInitiative could answer from the stats derived
            // before the profile changed, and the loop would add the same difference twice.
            probe->statsDirty = true;
        }
    }
    // A unit of a profile of its own whose initiative reads ini without a
    // penalty; the test owns it.
    MRVUNIT& Fighter(const char* name, int32_t ini, const char* side = "empire", int32_t hp = 20)
    {
        // Must come before Make, so that the unit is built on a profile that already has its final
        // initiative.
        Calibrated(name, hp, ini);
        MRVUNIT& unit = world.Make(name, name, side, 0);
        // The newest unit is the last element, so a test can destroy exactly this one with
        // world.units.pop_back() and be left with a stale id.
        world.units.emplace_back(&unit);
        unit.SetArenaMode(1);
        unit.statsDirty = true;
        // Catches a calibration that did not settle here, by name, instead of as a puzzling
        // difference in a queue string later.
        EXPECT_EQ(unit.GetInitiative(), ini) << name;
        return unit;
    }
    MRVUNIT& Listed(const QueuedUnit& spec)
    {
        MRVUNIT& unit = Fighter(spec.name, spec.ini);
        // Set after Fighter has checked the initiative, because the check expects the value
        // without a penalty.
        unit.iniPenalty = spec.penalty;
        unit.arenaCounters[1] = spec.cycle;
        if (spec.kind == QueuedUnit::Dead)
            unit.hp = 0;
        // The flag belongs to the profile, not the unit. Changing it here is harmless to the
        // others because Fighter gives each unit a profile of its own.
        if (spec.kind == QueuedUnit::Wall)
            const_cast<MRVUNITDESC*>(unit.desc)->wall = 1;
        if (spec.kind == QueuedUnit::Disabled)
            unit.disabled = true;
        // Appends without sorting, so the list starts in the order the case wrote it, even where
        // that is not the order of initiative.
        arena().Units.Add(unit.id);
        return unit;
    }
    void List(const std::vector<QueuedUnit>& units)
    {
        for (const QueuedUnit& spec : units)
            Listed(spec);
    }
    // The name must belong to a living registered unit, as the result is dereferenced at once.
    // That is also why loops destroy their units before reusing names such as "a".
    MRVUNIT& Named(const char* name) { return *MRVUNIT::FindByUnitId(name); }
    // "name:initiative:cycle" of each listed unit, in list order.
    std::string Queue()
    {
        // An id that no longer resolves is printed as "-", so a stale entry left in the list looks
        // different from one that was dropped.
        std::string text;
        for (const ZPUID& id : arena().Units)
        {
            MRVUNIT* unit = MRVUNIT::FromId(id);
            text += text.empty() ? "" : " ";
            text += unit ? std::string(unit->unitId.GetText()) + ":" + std::to_string(unit->GetInitiative()) + ":" +
                               std::to_string(unit->arenaCounters[1])
                         : std::string("-");
        }
        return text;
    }

    SceneWorld world;
};

// The first draw of the classic generator for these seeds, as choices
// among two and among three: 1 gives 0 and 0, 5000 gives 0 and 1, 7000
// gives 1 and 2.
constexpr uint32_t kFirstChoice = 1;
// The classic generator's first draw here is 16366. Scaled over 32768 it gives 16366 * 2 / 32768 =
// 0 and 16366 * 3 / 32768 = 1, the middle of three places.
constexpr uint32_t kMiddleChoice = 5000;
// The first draw is 22897, so 22897 * 2 / 32768 = 1 and 22897 * 3 / 32768 = 2: the last place in
// both kinds of tie.
constexpr uint32_t kLastChoice = 7000;

// With a decrement of 10 a unit at 60 acts again at 50 if the cycle still holds a unit at 50 or
// below. Otherwise its turn ends, it goes one cycle on and gains its lead over the slowest unit
// left: 60 against 52 gives 68. With -1 the limit lies at twice the slowest: 80 against 40 still
// earns the extra turn, 81 against 41 does not, since 82 would be needed.
TEST_F(TurnQueue, AdvancingGivesExtraTurnsEndsTurnsAndPlacesTheUnitInTheNextCycle)
{
    struct Case
    {
        const char* label;
        std::vector<QueuedUnit> units;
        const char* acting;
        // A positive value is subtracted as it stands; -1 makes the unit's own initiative the
        // decrement.
        int32_t decrement;
        // Matters only where the unit ties with others. One equal unit leaves two places to choose
        // from, two equal units leave three, which is why the run of 50s needs all three seeds.
        uint32_t seed;
        const char* expected;
    };
    // The expected strings show the penalty indirectly: an extra turn keeps cycle 0 and a lowered
    // initiative, while an ended turn shows cycle 1 and the initiative with its bonus.
    const std::vector<Case> cases = {
        {"81 over a 40 with the initiative as decrement: an extra turn before it, penalty 40",
         {{"a", 81}, {"c", 70}, {"b", 40}}, "a", -1, kFirstChoice, "c:70:0 a:41:0 b:40:0"},
        {"exactly 80 over a 40: one draw puts it before the 40...",
         {{"a", 80}, {"c", 70}, {"b", 40}}, "a", -1, kFirstChoice, "c:70:0 a:40:0 b:40:0"},
        {"... or after it", {{"a", 80}, {"c", 70}, {"b", 40}}, "a", -1, kLastChoice, "c:70:0 b:40:0 a:40:0"},
        {"81 over a 41: no extra turn; the bonus of 40 stops at 100",
         {{"a", 81}, {"c", 70}, {"b", 41}}, "a", -1, kFirstChoice, "c:70:0 b:41:0 a:100:1"},
        {"decrement 10: 60 goes before the first unit below 50",
         {{"a", 60}, {"x", 55}, {"y", 45}}, "a", 10, kFirstChoice, "x:55:0 a:50:0 y:45:0"},
        {"decrement 10: a run of two 50s, the draw before the first",
         {{"a", 60}, {"x", 50}, {"y", 50}, {"z", 20}}, "a", 10, kFirstChoice, "a:50:0 x:50:0 y:50:0 z:20:0"},
        {"... between them", {{"a", 60}, {"x", 50}, {"y", 50}, {"z", 20}}, "a", 10, kMiddleChoice,
         "x:50:0 a:50:0 y:50:0 z:20:0"},
        {"... after the last", {{"a", 60}, {"x", 50}, {"y", 50}, {"z", 20}}, "a", 10, kLastChoice,
         "x:50:0 y:50:0 a:50:0 z:20:0"},
        {"decrement 10, every rest above 50: the turn ends with the lead over the slowest (8)",
         {{"a", 60}, {"x", 55}, {"y", 52}}, "a", 10, kFirstChoice, "x:55:0 y:52:0 a:68:1"},
        {"the turn ends: the next cycle takes it before its first slower unit",
         {{"a", 60}, {"b", 35}, {"p", 90, 0, 1}, {"q", 50, 0, 1}}, "a", -1, kFirstChoice,
         "b:35:0 p:90:1 a:85:1 q:50:1"},
        {"the last unit of a cycle: its old penalty goes and it stands at the end of the next cycle",
         {{"a", 45, 5}, {"p", 70, 0, 1}, {"q", 50, 0, 1}}, "a", -1, kFirstChoice, "p:70:1 q:50:1 a:45:1"},
        {"the only unit: back to its place, one cycle on", {{"a", 45}, {"d", 30, 0, 0, QueuedUnit::Dead}}, "a",
         -1, kFirstChoice, "a:45:1 d:30:0"},
        {"dead, walls and units inside stay behind; the acting unit skips them",
         {{"a", 60}, {"d", 90, 0, 0, QueuedUnit::Dead}, {"x", 45}, {"w", 20, 0, 0, QueuedUnit::Wall}}, "a", 10,
         kFirstChoice, "a:50:0 x:45:0 w:20:0 d:90:0"},
        // The acting unit at a middle and at the last place: every
        // insertion point is a place of the list without it.
        {"in the middle: back before the first slower unit",
         {{"p", 70}, {"a", 60}, {"x", 45}, {"y", 30}}, "a", 10, kFirstChoice, "p:70:0 a:50:0 x:45:0 y:30:0"},
        {"in the middle, the turn ends after the cycle's last unit",
         {{"p", 70}, {"a", 60}, {"x", 58}, {"y", 55}, {"q", 40, 0, 1}}, "a", 10, kFirstChoice,
         "p:70:0 x:58:0 y:55:0 a:65:1 q:40:1"},
        {"at the last place: stays there one cycle on", {{"p", 70}, {"x", 50}, {"a", 40}}, "a", 10, kFirstChoice,
         "p:70:0 x:50:0 a:40:1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        List(c.units);
        // Seeded after the units are made and right before the call, so the first draw is the one
        // the queue takes for a tie.
        crt_srand(c.seed);
        arena().AdvanceTurnQueue(Named(c.acting).id, c.decrement);
        EXPECT_EQ(Queue(), c.expected);
        // The order matters: first the ids, then the units they name, then the profiles those
        // units point to through desc.
        arena().Units.RemoveAll();
        world.units.clear();
        world.descs.Clear();
    }
}

// The number of draws is part of the behaviour, because one draw more or less would shift every
// later result taken from the same generator.
TEST_F(TurnQueue, ATieDrawsOnceFromRandAndNoTieDrawsNothing)
{
    List({{"a", 80}, {"c", 70}, {"b", 40}});
    crt_srand(kFirstChoice);
    arena().AdvanceTurnQueue(Named("a").id, -1);
    // The value that follows the call is compared with the second value of a freshly seeded
    // sequence. They agree only if the call consumed one draw.
    const int after = crt_rand();
    crt_srand(kFirstChoice);
    crt_rand();
    EXPECT_EQ(after, crt_rand()) << "exactly one draw for the tie";

    arena().Units.RemoveAll();
    // New names are used because the first three units are still alive. 81 against 41 earns no
    // extra turn and meets no equal unit.
    List({{"e", 81}, {"f", 70}, {"g", 41}});
    crt_srand(kFirstChoice);
    arena().AdvanceTurnQueue(Named("e").id, -1);
    // Here the value has to equal the very first one of the sequence, which shows that the call
    // left the generator alone.
    const int untouched = crt_rand();
    crt_srand(kFirstChoice);
    EXPECT_EQ(untouched, crt_rand()) << "no draw without a tie";
}

// Sorting draws from the RANDOM stream passed in, not from crt_rand as the turn advance does, so
// the stream's own counter can be checked.
TEST_F(TurnQueue, SortingDrawsOncePerRunOfEqualInitiative)
{
    for (uint32_t seed = 1; seed <= 12; ++seed)
    {
        SCOPED_TRACE(seed);
        arena().Units.RemoveAll();
        world.units.clear();
        world.descs.Clear();
        List({{"low", 30}, {"first", 50}, {"second", 50}});
        RANDOM stream("battle");
        stream.Sync(seed);
        // A twin stream with the same seed foretells the draw the sort will make, so the expected
        // order is worked out for each seed instead of being written down.
        RANDOM expected("expected");
        expected.Sync(seed);
        arena().SortUnitsByInitiative(stream);
        EXPECT_EQ(stream.GetDraws(), 1u) << "the 30 and the first 50 need no draw";
        // A result of 0 puts the later unit in front of its equal. A draw of 16383 gives 32766 /
        // 32768 = 0 and swaps the two; 16384 gives 1 and keeps their order.
        const bool secondFirst = uint64_t(expected.Next()) * 2 / 32768 == 0;
        EXPECT_EQ(Queue(), secondFirst ? "second:50:0 first:50:0 low:30:0" : "first:50:0 second:50:0 low:30:0");
    }
}

TEST_F(TurnQueue, SortingDropsIdsThatNoLongerResolve)
{
    List({{"a", 30}, {"b", 60}});
    MRVUNIT& gone = Fighter("gone", 90);
    arena().Units.Add(gone.id);
    // Destroys the unit made last, "gone", while its id stays in the list.
    world.units.pop_back();
    RANDOM stream("battle");
    stream.Sync(3);
    arena().SortUnitsByInitiative(stream);
    // A surviving stale id would show up as "-" in this string.
    EXPECT_EQ(Queue(), "b:60:0 a:30:0");
}

TEST_F(TurnQueue, RebuildingPutsTheFightersFirstThenWallsThenTheRest)
{
    List({{"d", 50, 0, 0, QueuedUnit::Dead}, {"w", 20, 0, 0, QueuedUnit::Wall}, {"a", 40}, {"b", 70}});
    // This unit has hit points left but is off the field, which is enough to send it behind the
    // fighters along with the dead one.
    Named("a").outOfBattle = true;
    MRVUNIT& gone = Fighter("gone", 90);
    arena().Units.Add(gone.id);
    world.units.pop_back();
    // The wall lives: it stays with the fighters, in its place.
    arena().RebuildTurnQueue();
    // Rebuilding groups the units and does not sort them: the wall at 20 stays ahead of the 70,
    // and the dead unit and the absent one keep their order at the end. The stale id is dropped.
    EXPECT_EQ(Queue(), "w:20:0 b:70:0 d:50:0 a:40:0");
    // Once dead, the wall leaves the fighters and forms a group between them and the rest.
    Named("w").hp = 0;
    arena().RebuildTurnQueue();
    EXPECT_EQ(Queue(), "b:70:0 w:20:0 d:50:0 a:40:0");
}

TEST_F(TurnQueue, StaleIdsLogAnErrorAndChangeNothing)
{
    List({{"a", 60}, {"b", 40}});
    MRVUNIT& gone = Fighter("gone", 90);
    // Copied first, because the reference to the unit dangles after pop_back.
    const ZPUID goneId = gone.id;
    world.units.pop_back();
    LogCapture log;
    arena().AdvanceTurnQueue(goneId, 10);
    arena().InsertIntoTurnQueue(goneId);
    arena().UpdateTurnQueueForUnit(goneId, 1);
    arena().AdvanceTurnQueue(ZPUID(), 10);
    // One error for each of the three calls with the stale id and one for the null id.
    EXPECT_EQ(log.Count("ERROR: gmMRVArenaScene, "), 4u);
    EXPECT_EQ(Queue(), "a:60:0 b:40:0");
    EXPECT_FALSE(arena().CanWaitInTurnQueue(goneId));
    EXPECT_EQ(arena().IndexOfUnit(goneId), -1);
    EXPECT_EQ(arena().IndexOfUnit(Named("b").id), 1);
}

TEST_F(TurnQueue, WaitingIsRefusedBeforeADeadDisabledWallOrLaterUnit)
{
    struct Case
    {
        const char* label;
        // Stands directly behind the waiting unit, and it alone decides whether waiting is
        // allowed.
        QueuedUnit next;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"a living unit of the same cycle", {"n", 40}, true},
        {"an earlier cycle's unit", {"n", 40, 0, 0}, true},
        {"a dead unit", {"n", 40, 0, 0, QueuedUnit::Dead}, false},
        {"a disabled unit", {"n", 40, 0, 0, QueuedUnit::Disabled}, false},
        {"a wall", {"n", 40, 0, 0, QueuedUnit::Wall}, false},
        {"a later cycle's unit", {"n", 40, 0, 2}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The waiting unit is in cycle 1, so a neighbour with 0 counts as earlier and one with 2
        // as later. The last unit gives the check below a unit with nothing behind it.
        List({{"u", 60, 0, 1}, c.next, {"z", 30}});
        EXPECT_EQ(arena().CanWaitInTurnQueue(Named("u").id), c.allowed);
        const std::string before = Queue();
        if (!c.allowed)
        {
            // Called in spite of the refusal, to show that the call makes the check itself and
            // does not rely on its caller.
            arena().WaitInTurnQueue(Named("u").id, 10);
            EXPECT_EQ(Queue(), before) << "a refused wait changes nothing";
        }
        EXPECT_FALSE(arena().CanWaitInTurnQueue(Named("z").id)) << "the last unit has nobody to wait for";
        arena().Units.RemoveAll();
        world.units.clear();
        world.descs.Clear();
    }
}

// The unit walks back past units faster than its initiative less the decrement. From 60 with 10
// the limit is 50: it passes the 55 and stops in front of the 50. Dead units are stepped over, and
// a unit of a later cycle ends the walk even if it is slower.
TEST_F(TurnQueue, WaitingMovesTheUnitBackWithinItsCycleWithoutAnyPenalty)
{
    struct Case
    {
        const char* label;
        std::vector<QueuedUnit> units;
        const char* waiting;
        int32_t decrement;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"first place: behind the units its initiative less the decrement does not reach",
         {{"u", 60}, {"x", 55}, {"y", 50}, {"z", 45}}, "u", 10, "x:55:0 u:60:0 y:50:0 z:45:0"},
        {"a middle place, skipping a dead unit",
         {{"p", 90}, {"u", 60}, {"x", 55}, {"d", 50, 0, 0, QueuedUnit::Dead}, {"y", 48}}, "u", 10,
         "p:90:0 x:55:0 d:50:0 u:60:0 y:48:0"},
        {"the next cycle stops the walk", {{"u", 60}, {"x", 55}, {"y", 52}, {"q", 20, 0, 1}}, "u", 10,
         "x:55:0 y:52:0 u:60:0 q:20:1"},
        {"nothing stops it: the end of the list", {{"u", 60}, {"x", 55}, {"y", 52}}, "u", 10,
         "x:55:0 y:52:0 u:60:0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        List(c.units);
        arena().WaitInTurnQueue(Named(c.waiting).id, c.decrement);
        EXPECT_EQ(Queue(), c.expected);
        // The lowered value serves only to find the place. Advancing the queue, in contrast,
        // leaves a penalty on the unit that gets an extra turn.
        EXPECT_EQ(Named(c.waiting).iniPenalty, 0);
        arena().Units.RemoveAll();
        world.units.clear();
        world.descs.Clear();
    }
}

TEST_F(TurnQueue, ASummonWaitsForTheNextCycleOrJoinsOneThatHasBegun)
{
    // One cycle in the queue: it goes behind its last unit, one cycle on.
    List({{"a", 60}, {"b", 40}, {"d", 90, 0, 5, QueuedUnit::Dead}});
    // Fighter does not list the unit, so the insertion below is what puts it into the queue.
    MRVUNIT& summon = Fighter("s", 70);
    arena().InsertIntoTurnQueue(summon.id);
    // The living units are all in cycle 0, so the summon gets cycle 1 although it is faster than
    // both. Had the dead unit's 5 counted, the summon would have joined a much later cycle.
    EXPECT_EQ(Queue(), "a:60:0 b:40:0 s:70:1 d:90:5") << "dead units' cycles count for nothing";

    // Two cycles: it joins the later one by initiative.
    arena().Units.RemoveAll();
    List({{"x", 60}, {"p", 80, 0, 1}, {"q", 50, 0, 1}});
    MRVUNIT& second = Fighter("t", 70);
    arena().InsertIntoTurnQueue(second.id);
    // The first unit of the later cycle at or below 70 is the 50, so the summon goes between 80
    // and 50 and takes over their cycle number.
    EXPECT_EQ(Queue(), "x:60:0 p:80:1 t:70:1 q:50:1");
    MRVUNIT& slow = Fighter("r", 20);
    arena().InsertIntoTurnQueue(slow.id);
    EXPECT_EQ(Queue(), "x:60:0 p:80:1 t:70:1 q:50:1 r:20:1");

    // An empty queue: the summon's own place, cycle 1.
    arena().Units.RemoveAll();
    MRVUNIT& alone = Fighter("alone", 30);
    arena().InsertIntoTurnQueue(alone.id);
    EXPECT_EQ(Queue(), "alone:30:1");
}

TEST_F(TurnQueue, AddingAUnitToTheArenaInsertsItAndForgetsItsPenalty)
{
    List({{"a", 60}, {"b", 40}});
    MRVUNIT& summon = Fighter("s", 70);
    // Kept, this would make the summon read 40 in the queue string; the 70 proves it was cleared.
    summon.iniPenalty = 30;
    ASSERT_TRUE(arena().AddUnit(summon.id, 1, "empire", 3, false));
    EXPECT_EQ(Queue(), "a:60:0 b:40:0 s:70:1");
    MRVUNIT& visitor = Fighter("v", 50);
    // A recognisable counter: insertion would have overwritten it, so the 7 shows that the unit
    // was merely appended.
    visitor.arenaCounters[1] = 7;
    ASSERT_TRUE(arena().AddUnit(visitor.id, 0, "empire", 4, false));
    EXPECT_EQ(Queue(), "a:60:0 b:40:0 s:70:1 v:50:7") << "world-map mode only appends";
}

TEST_F(TurnQueue, AChangedInitiativeMovesTheUnitWithinItsCycle)
{
    struct Case
    {
        const char* label;
        int32_t newIni;
        // 1 lets the unit move only towards the front, -1 only towards the end, and 0 both ways. A
        // change against the allowed direction leaves it where it is.
        int32_t direction;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"faster, both ways", 65, 0, "act:99:0 a:70:0 c:65:0 b:50:0 d:30:0 n:80:1"},
        {"faster, forward only", 65, 1, "act:99:0 a:70:0 c:65:0 b:50:0 d:30:0 n:80:1"},
        {"faster, backward only: stays", 65, -1, "act:99:0 a:70:0 b:50:0 c:65:0 d:30:0 n:80:1"},
        {"slower, both ways", 20, 0, "act:99:0 a:70:0 b:50:0 d:30:0 c:20:0 n:80:1"},
        {"slower, forward only: stays", 20, 1, "act:99:0 a:70:0 b:50:0 c:20:0 d:30:0 n:80:1"},
        {"equal goes before the equal unit", 50, 0, "act:99:0 a:70:0 c:50:0 b:50:0 d:30:0 n:80:1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        List({{"act", 99}, {"a", 70}, {"b", 50}, {"c", 40}, {"d", 30}, {"n", 80, 0, 1}});
        // Another unit has to be the acting one, since the acting unit is not moved by an
        // initiative change.
        world.core.activeUnit = Named("act").id;
        MRVUNIT& moved = Named("c");
        // The penalty is chosen to reach the wanted value: 40 - 65 = -25 raises the unit to 65, 40
        // - 20 = 20 lowers it to 20. Setting it does not move the unit; the next call does.
        moved.iniPenalty = moved.GetMaxInitiative() - c.newIni;
        arena().UpdateTurnQueueForUnit(moved.id, c.direction);
        EXPECT_EQ(Queue(), c.expected);
        arena().Units.RemoveAll();
        world.units.clear();
        world.descs.Clear();
    }
}

TEST_F(TurnQueue, TheActingUnitKeepsItsPlaceWhenItsInitiativeChanges)
{
    List({{"act", 30}, {"a", 70}});
    world.core.activeUnit = Named("act").id;
    // A negative penalty adds: 30 + 60 = 90.
    Named("act").iniPenalty = -60;
    arena().UpdateTurnQueueForUnit(Named("act").id, 0);
    EXPECT_EQ(Queue(), "act:90:0 a:70:0");
    // The core passes an effect's change on in a battle.
    world.core.activeUnit = ZPUID();
    world.core.UpdateTurnQueueForUnit(Named("act").id, 1);
    EXPECT_EQ(Queue(), "act:90:0 a:70:0");
    Named("act").iniPenalty = 0;
    // With no acting unit set, the drop from 90 to 30 may now move it behind the 70.
    world.core.UpdateTurnQueueForUnit(Named("act").id, -1);
    EXPECT_EQ(Queue(), "a:70:0 act:30:0");
}

// --- Morphs ---

class ArenaMorphs : public TurnQueue
{
protected:
    // A morph profile whose derived initiative is ini.
    void Profile(const char* name, int32_t hp, int32_t ini) { Calibrated(name, hp, ini); }
    // The copy the scene made; the test owns it.
    MRVUNIT& Morph(MRVUNIT& base, const char* profile, bool lock = false)
    {
        ZPUID made;
        // ASSERT_TRUE cannot be used in a function that returns a value, hence the EXPECT.
        EXPECT_TRUE(arena().MorphUnit(made, base.id, profile, lock));
        MRVUNIT* morph = MRVUNIT::FromId(made);
        world.units.emplace_back(morph);
        return *morph;
    }
};

TEST_F(ArenaMorphs, AMorphTakesTheQueuePlaceAndTheBaseUnitWaitsAtTheEnd)
{
    List({{"a", 70}, {"base", 50, 0, 1}, {"c", 30, 0, 1}});
    Profile("imp", 60, 80);
    MRVUNIT& base = Named("base");
    // Half health on a maximum of 20 has to become 30 on the morph's maximum of 60: the share is
    // carried over, not the number.
    base.hp = 10; // of 20
    base.hex = 12;
    base.arenaCounters[0] = 3;
    // A different value in each slot, so a copy that is shifted or cut short would be noticed.
    for (uint32_t i = 0; i < 8; ++i)
        base.battleParameters[i] = 100 + i;
    // The scene and the core each keep the acting unit's id, and the morph has to replace it in
    // both.
    arena().ActiveUnitId = base.id;
    world.core.activeUnit = base.id;
    MRVUNIT& attacked = Named("c");
    // Other units remember the base unit by id; these records must follow it to the morph and back
    // again.
    attacked.AddAttackerRecord(&base, 0x800, 12);

    MRVUNIT& morph = Morph(base, "imp", true);
    EXPECT_STREQ(morph.unitId.GetText(), "_morph_base");
    EXPECT_EQ(MRVUNIT::FindByUnitId("_morph_base"), &morph);
    EXPECT_EQ(morph.hp, 30) << "half of its own maximum, as the base unit had";
    EXPECT_EQ(morph.hex, 12);
    EXPECT_EQ(morph.arenaCounters[0], 3);
    EXPECT_EQ(morph.arenaCounters[1], 1) << "the cycle counter";
    EXPECT_EQ(morph.battleParameters[7], 107u);
    EXPECT_EQ(morph.mode, 1);
    EXPECT_TRUE(morph.lockedProfile);
    EXPECT_EQ(morph.morphedFrom, base.id);
    EXPECT_EQ(base.morphReplacement, morph.id);
    EXPECT_TRUE(base.outOfBattle);
    EXPECT_EQ(arena().ActiveUnitId, morph.id);
    EXPECT_EQ(world.core.activeUnit, morph.id);
    ASSERT_EQ(attacked.attackerRecords.size(), 1u);
    EXPECT_EQ(attacked.attackerRecords[0].other, morph.id);
    // The morph keeps the place and cycle 1 of its base unit without being sorted by its own 80.
    // The base unit's entry moves to the end.
    EXPECT_EQ(Queue(), "a:70:0 _morph_base:80:1 c:30:1 base:50:1");
    arena().RebuildTurnQueue();
    EXPECT_EQ(Queue(), "a:70:0 _morph_base:80:1 c:30:1 base:50:1") << "off the field, it stays behind";

    // The morph's turn moves on; the base unit's own entry waits.
    crt_srand(kFirstChoice);
    // Moves the morph's neighbour on before the revert, so the base unit must go where the morph
    // stands now and not to a remembered index.
    arena().AdvanceTurnQueue(Named("a").id, -1);
    morph.hp = 45;
    morph.battleParameters[2] = 7;
    morph.hex = 5;
    // Takes the base unit's id, not the morph's. Hit points go back as a share too: 45 of 60
    // becomes 15 of 20.
    EXPECT_TRUE(arena().RevertMorph(base.id));
    EXPECT_EQ(base.hp, 15) << "three quarters of its own maximum";
    EXPECT_EQ(base.hex, 5);
    EXPECT_EQ(base.battleParameters[2], 7u);
    EXPECT_FALSE(base.outOfBattle);
    EXPECT_TRUE(base.morphReplacement.IsNull());
    EXPECT_TRUE(morph.outOfBattle);
    EXPECT_TRUE(morph.summon);
    EXPECT_TRUE(morph.morphedFrom.IsNull());
    EXPECT_EQ(arena().ActiveUnitId, base.id);
    EXPECT_EQ(attacked.attackerRecords[0].other, base.id);
    EXPECT_EQ(arena().IndexOfUnit(morph.id), -1);
    EXPECT_EQ(Queue(), "base:50:1 a:70:1 c:30:1") << "the base unit stands in the morph's place";
    // The first revert cleared morphReplacement, so a second one finds no morph and reports false.
    EXPECT_FALSE(arena().RevertMorph(base.id)) << "nothing left to revert";
}

TEST_F(ArenaMorphs, TwoCopiesOfOneUnitShareTheNameAndOnlyTheFirstRegistersIt)
{
    List({{"base", 50}, {"other", 30}});
    Profile("imp", 20, 40);
    MRVUNIT& base = Named("base");
    MRVUNIT& first = Morph(base, "imp");
    // The first copy leaves the queue but is still owned by the test, so it keeps its registered
    // name while the second is made.
    ASSERT_TRUE(arena().RevertMorph(base.id));
    MRVUNIT& second = Morph(base, "imp");
    EXPECT_STREQ(first.unitId.GetText(), "_morph_base");
    EXPECT_STREQ(second.unitId.GetText(), "_morph_base");
    EXPECT_EQ(MRVUNIT::FindByUnitId("_morph_base"), &first);
    EXPECT_EQ(Queue(), "_morph_base:40:0 other:30:0 base:50:0");
    // Both copies print the same name, so only the id tells which of them holds the place.
    EXPECT_EQ(arena().Units[0], second.id);
}

TEST_F(ArenaMorphs, InANetworkGameTheMorphAnswersToTheBaseUnitsNetworkId)
{
    List({{"base", 50}, {"other", 30}});
    Profile("imp", 20, 40);
    MRVUNIT& base = Named("base");
    world.core.networkGame = 1;
    base.networkId = 7;
    // The network lookup goes through this list, which holds the base unit; the morph has to be
    // found under the same number all the same.
    world.core.Net().netUnits.Add(base.id);
    MRVUNIT& morph = Morph(base, "imp");
    EXPECT_EQ(morph.networkId, 7);
    EXPECT_EQ(world.core.Net().Net_FindUnit(7), &morph) << "a command for the base unit reaches its morph";
    ASSERT_TRUE(arena().RevertMorph(base.id));
    EXPECT_EQ(base.networkId, 7);
    EXPECT_EQ(world.core.Net().Net_FindUnit(7), &base);
    // Emptied while the base unit still exists, and the network flag goes back before the fixture
    // is torn down.
    world.core.Net().netUnits.RemoveAll();
    world.core.networkGame = 0;
}

TEST_F(ArenaMorphs, AMissingProfileOrBaseUnitChangesNothing)
{
    List({{"base", 50}});
    ZPUID made;
    EXPECT_FALSE(arena().MorphUnit(made, Named("base").id, "no_such_profile", false));
    EXPECT_TRUE(made.IsNull());
    // The name given is a real profile, so it is the null base id that makes this call fail.
    EXPECT_FALSE(arena().MorphUnit(made, ZPUID(), "base", false));
    EXPECT_EQ(Queue(), "base:50:0");
    EXPECT_FALSE(Named("base").outOfBattle);
    EXPECT_FALSE(arena().RevertMorph(Named("base").id));
    EXPECT_FALSE(arena().RevertMorph(ZPUID()));
}

TEST_F(ArenaMorphs, TheMorphCarriesTheBaseUnitsEffects)
{
    TempDir folder;
    folder.Write("Haste.effect", "effect Haste { duration_turns 3 buff }");
    gmMRVEffectManager effects;
    // Declared after the manager, so the global gets its old value back before the manager is
    // destroyed.
    ScopedGlobal<gmMRVEffectManager> useEffects{g_effectManager, &effects};
    effects.ReadProfiles(folder.Path().c_str());
    const MRVEFFECT* haste = effects.FindProfile("Haste");
    ASSERT_NE(haste, nullptr);
    List({{"base", 50}});
    Profile("imp", 20, 40);
    MRVUNIT& base = Named("base");
    MRVUNIT& caster = Fighter("caster", 40);
    MRVSTATSEFFECT* source = base.AddEffectInstance("Haste");
    ASSERT_NE(source, nullptr);
    source->caster = caster.id;
    source->remaining = 3;
    MRVUNIT& morph = Morph(base, "imp");
    ASSERT_EQ(morph.effects.GetCount(), 1u);
    const MRVSTATSEFFECT* copy = morph.GetEffect(0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->profile, haste);
    EXPECT_EQ(copy->caster, caster.id);
    EXPECT_EQ(copy->remaining, 3);
    // The copy keeps profile, caster and remaining turns but must act on the morph, not on the
    // unit it was copied from.
    EXPECT_EQ(copy->target, morph.id);
    // Both units outlive the local manager, and their effects point to its profiles, so the
    // effects have to go first.
    morph.EffectDelAll(true);
    base.EffectDelAll(true);
}

TEST_F(ArenaMorphs, RevertingAllMorphsBringsEveryBaseUnitBackInItsMorphsPlace)
{
    List({{"a", 70}, {"b", 50}, {"c", 30}});
    Profile("imp", 20, 40);
    Profile("wolf", 20, 60);
    MRVUNIT& a = Named("a");
    MRVUNIT& c = Named("c");
    Morph(a, "imp");
    Morph(c, "wolf");
    // The morphs are not sorted either: the 60 stays behind the 50. The base units collect at the
    // end in the order they were morphed.
    EXPECT_EQ(Queue(), "_morph_a:40:0 b:50:0 _morph_c:60:0 a:70:0 c:30:0");
    arena().RevertAllMorphs();
    EXPECT_EQ(Queue(), "a:70:0 b:50:0 c:30:0");
    EXPECT_FALSE(a.outOfBattle);
    EXPECT_FALSE(c.outOfBattle);
    EXPECT_TRUE(a.morphReplacement.IsNull());
    arena().RevertAllMorphs();
    EXPECT_EQ(Queue(), "a:70:0 b:50:0 c:30:0") << "nothing more to revert";
}

TEST_F(ArenaMorphs, TheCoreMorphsAndRevertsThroughTheArena)
{
    List({{"a", 70}, {"base", 50}});
    Profile("imp", 20, 40);
    MRVUNIT& base = Named("base");
    // The core returns the morph itself instead of an id, and the queue must end up as it does
    // after a direct call to the arena.
    MRVUNIT* morph = world.core.ReplaceByMorph(base, "imp");
    ASSERT_NE(morph, nullptr);
    EXPECT_EQ(Queue(), "a:70:0 _morph_base:40:0 base:50:0");
    world.core.RevertMorph(base.id);
    EXPECT_EQ(Queue(), "a:70:0 base:50:0");
    EXPECT_FALSE(base.outOfBattle);
}

} // namespace
