// Picking a unit by a condition mask, counting living summons, the unit list
// a battle starts with, the unit order a peer sends and the side spell's
// target.
#include "game/scene/gmMRVTown.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "sound/zp_sound_service.h"
#include "kernel/zp_input.h"
#include "hexmap/zp_go_hexmap.h"
#include "scene_test_support.h"
#include "support/log_capture.h"
#include "kit/core_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Places units on a 10 by 10 hexmap lent to the world scene, then checks which unit, target, order
// or screen the scene answers with. Place puts the stats into a description, makes the unit from
// it and adds it to the scene; the tests then set hp, flags and positions by hand to tell one rule
// from another. The movement member has to be set before Place is called, since it is copied at
// that moment. The later tests swap in small fakes for the input, the sound service, the cursor
// and a map object. Whatever a test lends to the scene or the core by pointer has to be taken back
// before it goes out of scope.
class ScenePicking : public ::testing::Test
{
protected:
    void SetUp() override
    {
        map.reset(new ZPHexmap());
        map->SetSize(10, 10);
        // The scene gets a bare pointer while the fixture's unique_ptr keeps ownership, so
        // TearDown clears the scene first and then unsets the pointer.
        scene().hexmap = map.get();
        scene().InitPlaySides();
        world.core.gameMode = MRV_GAME_MODE_WORLD_MAP;
    }
    void TearDown() override
    {
        scene().Clear();
        scene().hexmap = nullptr;
    }
    GMMRV_ARENA_SCENE& scene() { return world.core.worldScene; }
    MRVUNIT& Place(const char* name, const char* side, int32_t hex, int32_t dmg = 1, int32_t range = 1,
                   bool healer = false)
    {
        // The stats are written before Make, under the unit's own name, so every placed unit has a
        // description that no other placed unit shares.
        MRVUNITDESC& d = world.AddDesc(name);
        d.healer = healer ? 1 : 0;
        d.stats.stats[MRV_STAT_MOVWM] = movement;
        d.stats.stats[MRV_STAT_DMG] = dmg;
        d.stats.stats[MRV_STAT_ATCK_RANGE] = range;
        MRVUNIT& unit = world.Make(name, name, side, hex);
        EXPECT_TRUE(scene().AddUnit(unit.id, 0, side, hex, false));
        return unit;
    }
    // A null unit reads as "-", which lets the case tables spell "nobody" as a plain string.
    static const char* Name(const MRVUNIT* unit) { return unit ? unit->unitId.GetText() : "-"; }
    // Joins the names in list order. With one-letter names the text is "A,B,C,D", so the name at
    // position v starts at character 2 * v; the permutation test relies on that.
    std::string Listed()
    {
        std::string text;
        for (const ZPUID& id : scene().Units)
            text += (text.empty() ? "" : ",") + std::string(Name(MRVUNIT::FromId(id)));
        return text;
    }

    SceneWorld world;
    std::unique_ptr<ZPHexmap> map;
    // The world-map movement of the units placed next.
    int32_t movement = 0;
};

// Every candidate differs from the others in one or more traits: foeA stands on the next hex, 45,
// foeB far off at 88 but stronger, longer in range and wounded, ally is a wounded healer, and
// corpse has hp 0. The corpse is in no expected answer, although it is an undead unit close to the
// chooser.
TEST_F(ScenePicking, PickByConditionsAndPreference)
{
    MRVUNIT& chooser = Place("chooser", "empire", 44, 5, 1);
    MRVUNIT& ally = Place("ally", "empire", 43, 1, 1, true);
    MRVUNIT& corpse = Place("corpse", "undead", 54);
    MRVUNIT& foeA = Place("foeA", "undead", 45, 3, 1);
    MRVUNIT& foeB = Place("foeB", "undead", 88, 8, 3);
    ally.hp = ally.GetMaxHp() / 2;
    corpse.hp = 0;
    // Two fifths puts foeB below the half left to ally. The multiplication has to come first,
    // because 2 / 5 alone is 0 in integer arithmetic.
    foeB.hp = foeB.GetMaxHp() * 2 / 5;
    struct Case
    {
        uint32_t mask;
        const char* expected;
    };
    // 0x2 with 0x4 leaves nobody, as no unit is both with the chooser and against it. 0x4 alone
    // gives the near foeA; adding 0x8, 0x20 or 0x40 turns the choice to foeB, while 0x10 or 0x2000
    // beside 0x8 brings it back to foeA, as do 0x20 and 0x40 together. 0x80 finds ally, the one
    // unit placed as a healer, and none among the enemies.
    const Case cases[] = {
        {0x0, "chooser"},         {0x2, "chooser"},          {0x4, "foeA"},         {0x2 | 0x4, "-"},
        {0x4 | 0x8, "foeB"},      {0x4 | 0x10, "foeA"},      {0x4 | 0x8 | 0x10, "foeA"},
        {0x4 | 0x20, "foeB"},     {0x4 | 0x40, "foeB"},      {0x80, "ally"},        {0x2 | 0x8, "ally"},
        {0x4 | 0x2000, "foeA"},   {0x4 | 0x2000 | 0x8, "foeA"}, {0x80 | 0x4, "-"},
        {0x4 | 0x20 | 0x40, "foeA"}, {0x4 | 0x1000, "foeA"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(Name(scene().PickUnit(&chooser, c.mask)), c.expected) << std::hex << c.mask;
    EXPECT_EQ(scene().PickUnit(nullptr, 0), nullptr);
    MRVUNIT& harmless = Place("harmless", "empire", 11, 0, 1);
    // With a damage of 0 the unit still gets a target by 0x4, since damage is not asked about
    // there. Adding 0x1000 brings the estimate in, and the answer that was foeA for the chooser
    // with damage 5 becomes nobody.
    EXPECT_EQ(scene().PickUnit(&harmless, 0x4), &foeA);
    EXPECT_EQ(scene().PickUnit(&harmless, 0x4 | 0x1000), nullptr) << "its estimate hurts nobody";
}

TEST_F(ScenePicking, UnitsWithLivingSummonsComeLastWithTheOrderingBit)
{
    MRVUNIT& chooser = Place("chooser", "empire", 44);
    MRVUNIT& caller = Place("caller", "undead", 45);
    MRVUNIT& other = Place("other", "undead", 46);
    MRVUNIT& imp = Place("imp", "undead", 47);
    imp.summon = true;
    // The summoner's id is what ties imp to caller. The checks below then change one thing at a
    // time, first the side and then the hp, to show that a counted summon has to share the
    // summoner's side and be alive.
    imp.summoner = caller.id;
    EXPECT_EQ(scene().CountSideUnitsTargeting(&caller), 1u);
    EXPECT_EQ(scene().PickUnit(&chooser, 0x4), &caller);
    // Without 0x800 the nearer caller on 45 wins over other on 46. With the bit, caller's one
    // living summon puts it behind other; after imp dies further down, the same mask gives caller
    // again.
    EXPECT_EQ(scene().PickUnit(&chooser, 0x4 | 0x800), &other);
    imp.side = "elves";
    EXPECT_EQ(scene().CountSideUnitsTargeting(&caller), 0u) << "a summon of another side";
    imp.side = "undead";
    imp.hp = 0;
    EXPECT_EQ(scene().CountSideUnitsTargeting(&caller), 0u) << "a dead summon";
    EXPECT_EQ(scene().PickUnit(&chooser, 0x4 | 0x800), &caller);
    EXPECT_EQ(scene().CountSideUnitsTargeting(nullptr), 0u);
}

TEST_F(ScenePicking, SetUnitsLeavesTheDeadOutButReleasesEveryScene)
{
    MRVUNIT& alive = Place("alive", "empire", 1);
    MRVUNIT& dead = Place("dead", "undead", 2);
    dead.hp = 0;
    // Both flags are cleared first, so a true value afterwards can only come from SetUnits.
    alive.sceneReleased = dead.sceneReleased = false;
    GMMRV_ARENA_SCENE& arena = world.core.arenaScene;
    CDynamicArray<ZPUID> ids;
    ids.Add(alive.id);
    ids.Add(dead.id);
    // The null id must never reach the list: of these three ids the first call keeps one and the
    // second call keeps two.
    ids.Add(ZPUID());
    // True leaves out units without hp, but their scenes are released all the same. The arena is a
    // scene of its own here, apart from the world scene in which Place put the units.
    arena.SetUnits(ids, true);
    ASSERT_EQ(arena.Units.GetCount(), 1u);
    EXPECT_EQ(arena.Units[0], alive.id);
    EXPECT_TRUE(dead.sceneReleased);
    EXPECT_EQ(alive.mode, 1);
    EXPECT_EQ(dead.mode, 0) << "left out before it changes mode";
    // The living unit that was shown fades in again from nothing.
    EXPECT_EQ(alive.fadeMode, 3);
    EXPECT_EQ(alive.transparency, 1.0f);
    EXPECT_EQ(alive.fadeElapsed, 0.0f);
    // Passing the whole duration as one step finishes the fade at once, taking the transparency
    // from 1.0 to 0.0.
    alive.UpdateFade(alive.fadeDuration);
    EXPECT_EQ(alive.fadeMode, 1) << "the fade-in ends";
    EXPECT_EQ(alive.transparency, 0.0f);
    // With false the dead unit joins the list too, so the count rises to 2.
    arena.SetUnits(ids, false);
    EXPECT_EQ(dead.fadeMode, 0) << "a dead unit shows no fade";
    EXPECT_EQ(arena.Units.GetCount(), 2u);
    // TearDown clears the world scene alone, so the arena's list is emptied here while the units
    // still exist.
    arena.Units.RemoveAll();
}

TEST_F(ScenePicking, ReorderUnitsTakesAPermutation)
{
    Place("A", "empire", 1);
    Place("B", "empire", 2);
    Place("C", "empire", 3);
    CDynamicArray<int32_t> order;
    // Each entry names the old position of the unit that goes there: 2, 0, 1 takes C first, then
    // A, then B.
    for (int32_t i : {2, 0, 1})
        order.Add(i);
    EXPECT_TRUE(scene().ReorderUnits(order));
    EXPECT_EQ(Listed(), "C,A,B");
}

TEST_F(ScenePicking, ReorderUnitsRefusesEveryListThatIsNoPermutation)
{
    Place("A", "empire", 1);
    Place("B", "empire", 2);
    Place("C", "empire", 3);
    Place("D", "empire", 4);
    // The fixed seed makes each run draw the same lists, so a failing round can be repeated.
    std::mt19937 random(1234);
    int accepted = 0, refused = 0;
    for (int round = 0; round < 400; ++round)
    {
        // Read anew in each round, because an accepted list in an earlier round leaves the units
        // in another order.
        const std::string before = Listed();
        CDynamicArray<int32_t> order;
        // Lengths run from 0 to 5, so empty, short and overlong lists are tried beside those of
        // the right length 4.
        const uint32_t length = random() % 6;
        std::vector<int32_t> values;
        for (uint32_t i = 0; i < length; ++i)
        {
            // Mostly positions, sometimes past the list or negative.
            const int32_t value = int32_t(random() % 7) - 1;
            order.Add(value);
            values.push_back(value);
        }
        std::vector<int32_t> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        // Sorting gives a check independent of the scene's own: 3, 0, 1, 2 sorts to 0, 1, 2, 3 and
        // passes, while 0, 0, 1, 2 fails for its duplicate and 0, 1, 2 for its length.
        const bool permutation = sorted == std::vector<int32_t>{0, 1, 2, 3};
        LogCapture log;
        const bool taken = scene().ReorderUnits(order);
        EXPECT_EQ(taken, permutation) << before;
        if (!taken)
        {
            ++refused;
            EXPECT_EQ(Listed(), before) << "a refused list changes nothing";
            EXPECT_TRUE(log.Contains("ReorderUnits")) << log.Text();
        }
        else
        {
            ++accepted;
            std::string expected;
            for (int32_t v : values)
                expected += (expected.empty() ? "" : ",") + before.substr(size_t(v) * 2, 1);
            EXPECT_EQ(Listed(), expected);
        }
        for (const ZPUID& id : scene().Units)
            ASSERT_NE(MRVUNIT::FromId(id), nullptr) << "no null id enters the list";
    }
    // These two keep the loop from passing without having tried both outcomes. A random list is a
    // permutation about once in 600 rounds (1/6 for the length, 24/2401 for the values), so with
    // 400 rounds this depends on the seed; another seed, round count or order of draws can leave
    // accepted at 0.
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 0);
}

TEST_F(ScenePicking, SideSpellTargetCodes)
{
    MRVUNIT& knight = Place("knight", "empire", 1);
    // The squire is a member of the knight's party and is never added to the scene itself, so
    // finding it below means that the parties of placed units are searched.
    MRVUNIT* squire = knight.NewPartyMember("knight");
    ASSERT_NE(squire, nullptr);
    MRVUNIT& ghoul = Place("ghoul", "undead", 2);
    MRVUNIT& beast = Place("beast", "neutral", 3);
    // Placing gave the units the positions of their hexes. Setting them all to the origin lets the
    // x values below decide the distances.
    for (MRVUNIT* u : {&knight, &ghoul, &beast})
        u->position[0] = u->position[1] = u->position[2] = 0.0f;
    ghoul.position[0] = 4.0f;
    beast.position[0] = 1.0f;

    ZPUID out;
    EXPECT_EQ(scene().ChooseSideSpellTarget(out, nullptr), 0) << "nobody wounded; no side, no enemy test";
    // The beast at distance 1 is nearer than the ghoul at 4, yet the ghoul is taken, with code 5
    // for an enemy.
    EXPECT_EQ(scene().ChooseSideSpellTarget(out, "empire"), 5);
    EXPECT_EQ(out, ghoul.id);
    // Moves the one enemy out of reach, so that the answers from here on come from the state of
    // the party.
    ghoul.position[0] = 1000.0f;
    out = ZPUID();
    EXPECT_EQ(scene().ChooseSideSpellTarget(out, "empire"), 0) << "the neutral beast in sight is no enemy";
    EXPECT_TRUE(out.IsNull());

    squire->hp = squire->GetMaxHp() / 2;
    EXPECT_EQ(scene().ChooseSideSpellTarget(out, "empire"), 1);
    EXPECT_EQ(out, squire->id);
    // Going from half hp to 0 moves the squire from code 1 to code 2. It is found here without a
    // side name, so the missing side held back just the enemy test in the first call.
    squire->hp = 0;
    EXPECT_EQ(scene().ChooseSideSpellTarget(out, nullptr), 2);
    EXPECT_EQ(out, squire->id);
    knight.flagWord = 0x20;
    out = ZPUID();
    EXPECT_EQ(scene().ChooseSideSpellTarget(out, "empire"), 0) << "a party whose leader bears 0x20 is passed over";
    knight.flagWord = 0x10 | 0x80;
    EXPECT_EQ(scene().ChooseSideSpellTarget(out, "empire"), 2) << "other flags leave it a candidate";
    knight.flagWord = 0;
    knight.immortal = true;
    out = ZPUID();
    EXPECT_EQ(scene().ChooseSideSpellTarget(out, "empire"), 0) << "an immortal party is passed over";
}

// Without the key, a skill that waits for an enemy target picks as with
// the key held; other skills and no skill do not.
TEST_F(ScenePicking, ASkillAimedAtAnEnemyCountsAsTheSelectTargetKey)
{
    MRVSKILL skill;
    const struct
    {
        int32_t target;
        bool held;
    } cases[] = {{MRV_SKILL_TARGET_ENEMY, true}, {MRV_SKILL_TARGET_FRIENDLY, false}, {MRV_SKILL_TARGET_ANY, false}};
    for (const auto& c : cases)
    {
        skill.cast_target = c.target;
        world.core.BeginSkillTargeting(&skill);
        EXPECT_EQ(scene().IsSelectTargetKeyDown(), c.held) << c.target;
        // The core was handed the address of the local skill, so the targeting is ended before the
        // next round changes cast_target and before the skill goes out of scope.
        world.core.ClearTargeting();
        EXPECT_FALSE(scene().IsSelectTargetKeyDown()) << "no skill waits";
    }
}

// A map object that keeps units off one hex.
class HexGate : public GMMRVActionClass
{
public:
    HexGate() : GMMRVActionClass(MRV_ACTION_KIND_OBJECT) {}
    bool CanEnterHex(MRVUNIT*, int32_t where) override { return where != closed; }
    // No hex on the map has the index -1, so a new gate refuses nothing until a test closes a hex.
    int32_t closed = -1;
};

// On a human side's turn the map objects are asked about each queued move;
// a refusal stops the walk there, so that unit and the later ones stay
// unchecked. The computer's turns are not asked.
TEST_F(ScenePicking, QueuedMovesAskTheMapObjectsOnAHumanTurn)
{
    movement = 3;
    MRVUNIT& first = Place("first", "empire", 11);
    MRVUNIT& refused = Place("refused", "empire", 13);
    MRVUNIT& last = Place("last", "empire", 15);
    auto* gate = new HexGate();
    // The refused unit walks from 13 to 13 + 10 = 23. The other two go to 21 and 25, which stay
    // open, so last can be left unchecked only because the walk stopped before it.
    gate->closed = 23;
    scene().MapObjects.Add(gate->ownId);
    const struct
    {
        bool human;
        bool refusedChecked;
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.human ? "human" : "computer");
        world.core.sideHuman = c.human;
        for (MRVUNIT* u : {&first, &refused, &last})
        {
            u->PushState(MRV_STATE_IDLE, -1);
            u->PushState(MRV_STATE_WALK, -1);
            // The first round grants a step to first, so the flag has to be cleared or the second
            // round would pass on old values.
            u->stepGranted = false;
            u->nextHex = u->hex + 10;
            u->path.Add(uint32_t(u->hex + 10));
        }
        scene().CheckPendingMoves();
        EXPECT_TRUE(first.stepGranted);
        EXPECT_EQ(refused.stepGranted, c.refusedChecked);
        EXPECT_EQ(last.stepGranted, c.refusedChecked) << "the walk stops at the refusal";
    }
    world.core.sideHuman = true;
}

TEST_F(ScenePicking, QueuedMovesAndCoversAreCheckedOnce)
{
    movement = 3;
    MRVUNIT& walker = Place("walker", "empire", 11);
    MRVUNIT& ordered = Place("ordered", "empire", 12);
    MRVUNIT& second = Place("second", "empire", 13);
    for (MRVUNIT* u : {&walker, &ordered, &second})
    {
        u->PushState(MRV_STATE_WALK, -1);
        u->nextHex = u->hex + 10;
        u->path.Add(uint32_t(u->hex + 10));
    }
    // Ordered has the same kind of path and next hex as the other two; the ordered bit in its top
    // state is the difference that keeps it from being checked.
    ordered.PushState(MRV_STATE_ORDERED | MRV_STATE_WALK, -1);
    ordered.nextHex = 22;
    scene().CheckPendingMoves();
    EXPECT_TRUE(walker.stepGranted);
    EXPECT_TRUE(second.stepGranted);
    EXPECT_FALSE(ordered.stepGranted) << "an ordered walk is not checked";

    // Without cover candidates (no enemy whose range the walkers leave) every
    // move is marked checked.
    for (MRVUNIT* u : {&walker, &second})
    {
        u->PushState(MRV_STATE_IDLE, -1);
        u->PushState(MRV_STATE_WALK, -1);
        u->nextHex = u->hex + 10;
    }
    // Drops what the core recorded so far, so that the count below covers CheckPendingCovers
    // alone.
    TraceOf(world.core).ClearRecords();
    scene().CheckPendingCovers();
    int requests = 0;
    for (const CoreRecord& r : TraceOf(world.core).GetRecords())
        requests += r.operation == "RequestCover";
    EXPECT_EQ(requests, 0);
    EXPECT_TRUE(walker.stepGranted) << "no cover marks the move checked";
    EXPECT_TRUE(second.stepGranted);
}

// A unit a town or map object keeps on the world map (a town's leader) is
// not asked about covers there; in the arena, where it fights, its steps are
// checked as any other's.
TEST_F(ScenePicking, AUnitKeptInsideOnTheWorldMapStillWalksInTheArena)
{
    movement = 3;
    MRVUNIT& walker = Place("walker", "empire", 11);
    walker.insideFlag = true;
    const bool wasWorldMap = scene().IsWorldMap;
    for (const bool worldMap : {true, false})
    {
        SCOPED_TRACE(worldMap ? "world map" : "arena");
        scene().IsWorldMap = worldMap;
        // States, path and flag are set afresh so that both rounds start alike and the scene's
        // IsWorldMap is the one thing that differs. The inside flag stays set in both.
        walker.ResetStates(false);
        walker.PushState(MRV_STATE_WALK, -1);
        walker.path.RemoveAll();
        walker.path.Add(21);
        walker.nextHex = 21;
        walker.stepGranted = false;
        scene().CheckPendingCovers();
        EXPECT_EQ(walker.stepGranted, !worldMap);
    }
    scene().IsWorldMap = wasWorldMap;
}

// The right button in a given state and the cursor over a given cell.
class ClickInput : public ZP_INPUT
{
public:
    bool GetActionState(int32_t, InputActionState& out) override
    {
        // The action asked for is ignored, so each action reports the same button state.
        out = InputActionState();
        out.state = buttonState;
        return true;
    }
    int32_t buttonState = INPUT_STATE_UP;
};

// The sound aliases played, in order.
class AliasRecorder : public SoundService
{
public:
    bool PlayAlias(const char* key, float factor, bool) override
    {
        // Writes the factor with three characters, so 1.0, which to_string gives as "1.000000",
        // reads "@1.0". A null key is recorded as empty text, as a std::string cannot be built
        // from null.
        played += std::string(key ? key : "") + "@" + std::to_string(factor).substr(0, 3) + ";";
        return true;
    }
    std::string played;
};

// A hexmap whose cursor cell is set by the test, so that a click needs no real pointer position.
class CursorMap : public ZPHexmap
{
public:
    bool GetCellUnderCursor(int32_t& cell) override
    {
        cell = cursorCell;
        return true;
    }
    int32_t cursorCell = -1;
};

TEST_F(ScenePicking, RightClickOpensTheInformationOfWhatIsUnderTheCursor)
{
    CursorMap cursorMap;
    cursorMap.SetSize(10, 10);
    cursorMap.SetAllCellFogFlags(0);
    cursorMap.fogOff = 1;
    // Replaces the fixture's map for this test. The new one lives on the stack, so the scene has
    // to let go of it before the test ends.
    scene().hexmap = &cursorMap;
    ClickInput input;
    ScopedGlobal<ZP_INPUT> useInput{g_input, &input};
    scene().RightClickAction = 0;
    MRVUNIT& knight = Place("knight", "empire", 44);
    MRVUNIT& keeper = Place("keeper", "empire", 60);
    MRVTOWN town;
    town.side = "empire";
    // Both object cells below use type 0, so the table needs one entry for that index to be valid.
    cursorMap.config.objectTypes.SetSize(1);
    cursorMap.cells[33].objectType = 0;
    cursorMap.SetCellObjectUid(33, town.id);
    // Turns each recorded call into "call screen format;" and then drops the records, so each
    // check sees the calls since the one before. A call with no format leaves a space before the
    // semicolon, as in "show UnitInfoInterface ;".
    const auto screens = [&] {
        std::string text;
        for (const InterfaceCallRecord& call : TraceOf(world.core).GetInterfaceCalls())
            text += call.call.GetText() + std::string(" ") + call.screen.GetText() + " " + call.format.GetText() + ";";
        TraceOf(world.core).ClearInterfaceCalls();
        return text;
    };
    TraceOf(world.core).ClearInterfaceCalls();

    input.buttonState = INPUT_STATE_PRESSED;
    cursorMap.cursorCell = 44;
    scene().HandleRightClick();
    EXPECT_EQ(screens(), "msg UnitInfoInterface un;show UnitInfoInterface ;");
    // A unit's card leaves this flag alone; the map object's tooltip below sets it, and releasing
    // the button clears it.
    EXPECT_FALSE(world.core.rightClickInfo);

    cursorMap.cursorCell = 33;
    scene().HandleRightClick();
    EXPECT_EQ(screens(), "show MapObjectInfo ;msg MapObjectInfo p;");
    EXPECT_TRUE(world.core.rightClickInfo);

    // A locked town shows its leader, else its first garrison unit.
    town.locked = true;
    // The town has no leader here, so keeper, the first in its garrison, is the unit whose card
    // opens.
    town.garrison.Add(keeper.id);
    scene().HandleRightClick();
    EXPECT_EQ(screens(), "msg UnitInfoInterface un;show UnitInfoInterface ;");

    // A map object of another kind plays its click sound and shows its
    // tooltip; so does a town whose profile names a sound.
    AliasRecorder sound;
    ScopedGlobal<SoundService> useSound{g_soundService, &sound};
    std::unique_ptr<GMMRVActionClass> well(CreateActionClass("object"));
    ASSERT_NE(well, nullptr);
    MRVMAPOBJECTPROFILE wellProfile;
    wellProfile.sound_interract = "mobj_mana";
    well->profile = &wellProfile;
    cursorMap.cells[34].objectType = 0;
    cursorMap.SetCellObjectUid(34, well->GetId());
    cursorMap.cursorCell = 34;
    // Cleared by hand so that the true value below is the work of this click and not of the
    // earlier one on the town.
    world.core.rightClickInfo = false;
    scene().HandleRightClick();
    EXPECT_EQ(sound.played, "mobj_mana@1.0;");
    EXPECT_EQ(screens(), "show MapObjectInfo ;msg MapObjectInfo p;");
    EXPECT_TRUE(world.core.rightClickInfo);
    MRVMAPOBJECTPROFILE townProfile;
    townProfile.sound_interract = "town_bell";
    town.profile = &townProfile;
    cursorMap.cursorCell = 33;
    sound.played.clear();
    scene().HandleRightClick();
    EXPECT_EQ(sound.played, "town_bell@1.0;");
    EXPECT_EQ(screens(), "msg UnitInfoInterface un;show UnitInfoInterface ;") << "still locked: its keeper's card";
    // The profile is declared after the town and so is destroyed before it; the pointer is unset
    // to keep the town from outliving what it points to.
    town.profile = nullptr;
    // Without a sound named nothing plays.
    wellProfile.sound_interract = "";
    cursorMap.cursorCell = 34;
    sound.played.clear();
    scene().HandleRightClick();
    EXPECT_EQ(sound.played, "");
    EXPECT_EQ(screens(), "show MapObjectInfo ;msg MapObjectInfo p;");
    // Takes the well off its cell, so that the held click that follows has no object under it.
    cursorMap.SetCellObjectUid(34, ZPUID());
    town.garrison.RemoveAll();

    // Held or over an empty hex: nothing; released: the flag goes.
    input.buttonState = INPUT_STATE_HELD;
    scene().HandleRightClick();
    cursorMap.cursorCell = 55;
    input.buttonState = INPUT_STATE_PRESSED;
    scene().HandleRightClick();
    EXPECT_EQ(screens(), "");
    input.buttonState = INPUT_STATE_RELEASED;
    scene().HandleRightClick();
    EXPECT_FALSE(world.core.rightClickInfo);

    // On the world map a unit on a hidden hex gives no answer.
    cursorMap.fogOff = 0;
    // The cursor goes back to 44, where the first click of this test opened the knight's card.
    // With the fog back on, the same click has to stay without an answer.
    scene().sideFogByHand = true;
    cursorMap.cursorCell = 44;
    input.buttonState = INPUT_STATE_PRESSED;
    scene().HandleRightClick();
    EXPECT_EQ(screens(), "");
    scene().sideFogByHand = false;
    (void)knight;
    cursorMap.SetCellObjectUid(33, ZPUID());
    // The scene is emptied and unset here, before TearDown, because cursorMap is gone by the time
    // TearDown runs.
    scene().Clear();
    scene().hexmap = nullptr;
}

} // namespace
