// The core's world-map step over a small map: the selected unit's arrival
// and the contact with the units whose zone of control it entered, the
// experience share of computer units, trigger zones entered, stayed in and
// entered again, dead parties taken off the map, summons, spell charges and
// the clicks of the local player.
#include "base/binary_io.h"
#include "base/crt_rand.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVFXManager.h"
#include "game/units/gmMRVPlaySide.h"
#include "script/zp_parser.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "game/units/gmMRVSpellDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_states.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_go_hexmaparea.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_translate.h"
#include "net/zp_net_catalogue.h"
#include "net/zp_net_lobby.h"
#include "scene/zp_camera_controller.h"
#include "core/core_test_support.h"
#include "game-scene/scene_test_support.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "kit/core_trace.h"
#include "gui/gui_test_support.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Fixture with a small scene world and a map of 8 columns and 6 rows. A hex number is row * 8 +
// column, so 19 is column 3 of row 2 and the valid numbers run from 0 to 47. Tests with a table
// call Reset for each row to start from an empty scene.
class WorldMapCore : public ::testing::Test
{
protected:
    // The map and the game mode have to be in place before Reset fills the scene. The scene only
    // borrows the map; the fixture owns it.
    void SetUp() override
    {
        map.reset(new ZPHexmap());
        map->SetSize(8, 6);
        map->playerSide = "empire";
        scene().hexmap = map.get();
        core().gameMode = MRV_GAME_MODE_WORLD_MAP;
        Reset();
    }
    // An empty world map whose current side is the human empire; the
    // legions are played by the computer.
    void Reset()
    {
        // An attack of the case before left a pending battle in game mode 9.
        core().Battle().CancelStartBattle();
        // The scene is emptied before the sides are made again. FindPlaySide is used without a
        // check, so it has to come after InitPlaySides. The trace is cleared last, so that what
        // the reset itself records does not count in a test.
        scene().Clear();
        scene().InitPlaySides();
        scene().FindPlaySide("empire")->playerType = 1;
        scene().FindPlaySide("legions")->playerType = 0;
        scene().CurrentSide = "empire";
        TraceOf(core()).ClearRecords();
    }
    // The map member is destroyed before world, because it is declared after it. The scene lets go
    // of its units and of the map pointer here, so it does not reach a dead map later.
    void TearDown() override
    {
        scene().Clear();
        scene().hexmap = nullptr;
    }
    GMMRVCORE& core() { return world.core; }
    GMMRV_ARENA_SCENE& scene() { return world.core.worldScene; }
    // A unit placed on the world map (the scene owns it).
    MRVUNIT& Place(const char* name, const char* side, int32_t hex)
    {
        // Make alone creates a unit that is not on the map's list, which is how the tests build
        // party members (hex -1). AddUnit is the step that puts it into the scene under its side.
        MRVUNIT& unit = world.Make("walker", name, side, hex);
        EXPECT_TRUE(scene().AddUnit(unit.id, 0, side, hex, false));
        return unit;
    }
    // Returns the argument text of one kind of recorded operation, in call order, since the
    // records were last cleared. An empty result means that the operation did not happen.
    std::vector<std::string> Records(const char* operation)
    {
        std::vector<std::string> found;
        for (const CoreRecord& r : TraceOf(core()).GetRecords())
            if (r.operation == operation)
                found.push_back(r.args);
        return found;
    }
    // Adds a listener to the map. Trigger events are posted for listeners, so a test about zones
    // needs a quest that asks for the event. An empty second parameter stands for whoever enters.
    void Quest(const char* event, const char* param1, const char* param2)
    {
        HexmapQuest& quest = map->quests.AddNew();
        quest.name = "q";
        quest.triggerEvent = event;
        quest.parameters[0] = param1;
        quest.parameters[1] = param2;
    }
    // Reads the scene's own event queue, not the trace, and gives each event as its name and two
    // parameters. An empty parameter leaves its blank in the text, as in "Kill Unit a ".
    std::vector<std::string> EventsPosted()
    {
        std::vector<std::string> out;
        for (const MRVSCRIPTEVENT& e : scene().Events)
            out.push_back(std::string(e.name.GetText()) + " " + e.param1.GetText() + " " + e.param2.GetText());
        return out;
    }

    // Declared first and so destroyed last: the map and the log capture end before the core that
    // used them.
    SceneWorld world;
    std::unique_ptr<ZPHexmap> map;
    LogCapture log;
};

// Puts the hero on hex 19 and one other unit nearby, then reports the arrival. A unit of another
// side next to it is attacked, one with a dialog is talked to, and an own unit or one three
// columns away lets the arrival pass.
TEST_F(WorldMapCore, ArrivalInAZoneOfControlAttacksTalksOrPassesOn)
{
    // Hex 19 is (3, 2); 20 and 18 are its neighbours on the row, 22 three
    // columns away.
    const struct
    {
        const char* side;
        bool dialog;
        int32_t hex;
        // Expected trace of the attack: attacker, defender, the attacker's hex and the two attack
        // flags. Null means that no attack may be recorded.
        const char* attack;
        const char* dialogOpened;
    } cases[] = {
        {"neutral", false, 20, "hero foe 19 0 0", nullptr},
        {"legions", false, 18, "hero foe 19 0 0", nullptr},
        {"empire", false, 20, nullptr, nullptr},
        {"neutral", true, 20, nullptr, "foe elder_talk"},
        {"neutral", false, 22, nullptr, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.side) + " at " + std::to_string(c.hex));
        Reset();
        MRVUNIT& hero = Place("hero", "empire", 19);
        MRVUNIT& foe = Place("foe", c.side, c.hex);
        if (c.dialog)
            foe.dialog = "elder_talk";
        scene().SetActiveUnit(hero.id);
        // With arrived still false the call does nothing and returns false, even though the foe
        // already stands next to the hero.
        EXPECT_FALSE(core().World().ProcessUnitArrival()) << "nothing happens before the unit arrives";
        EXPECT_TRUE(Records("TryAttack").empty());
        hero.arrived = true;
        const bool stopped = core().World().ProcessUnitArrival();
        EXPECT_FALSE(hero.arrived) << "the arrival is taken once";
        const std::vector<std::string> attacks = Records("TryAttack");
        const std::vector<std::string> dialogs = Records("OpenDialog");
        // The return value tells the caller that the contact started something. It is true for an
        // attack or a dialog and false when the unit may simply go on.
        EXPECT_EQ(stopped, c.attack != nullptr || c.dialogOpened != nullptr);
        if (c.attack)
        {
            ASSERT_EQ(attacks.size(), 1u);
            EXPECT_EQ(attacks[0], c.attack);
            EXPECT_EQ(core().Battle().battleAttacker, hero.id);
            EXPECT_EQ(core().Battle().battleDefender, foe.id);
        }
        else
            EXPECT_TRUE(attacks.empty());
        if (c.dialogOpened)
        {
            ASSERT_EQ(dialogs.size(), 1u);
            EXPECT_EQ(dialogs[0], c.dialogOpened);
        }
        else
            EXPECT_TRUE(dialogs.empty());
    }
}

TEST_F(WorldMapCore, AUnitWithADialogMetOnArrivalOpensItsDialog)
{
    TraceOf(core()).ClearInterfaceCalls();
    MRVUNIT& hero = Place("hero", "empire", 19);
    MRVUNIT& elder = Place("elder", "neutral", 20);
    elder.dialog = "elder_talk";
    scene().SetActiveUnit(hero.id);
    hero.arrived = true;
    EXPECT_TRUE(core().World().ProcessUnitArrival());
    // The dialog screen opens, then hears which dialog to run.
    std::vector<std::string> calls;
    // Keeps the calls made to the dialog screen and appends the value when a call has exactly one.
    // "show" has none, so it stands alone in the expected list.
    for (const InterfaceCallRecord& call : TraceOf(core()).GetInterfaceCalls())
        if (call.screen == "DialogInterface")
            calls.push_back(std::string(call.call.GetText()) +
                            (call.values.GetCount() == 1 ? std::string(" ") + call.values[0].text.GetText() : ""));
    // The order matters to the screen: it is opened first and gets the dialog's name in a second
    // call.
    EXPECT_EQ(calls, (std::vector<std::string>{"show", "msg elder_talk"}));
    EXPECT_EQ(Records("OpenDialog"), std::vector<std::string>{"elder elder_talk"});
}

// The hero's target is the second unit, but the first one is also in reach and stands earlier in
// the scene's list. It takes the contact, and the flags meant for the target must not pass to it.
TEST_F(WorldMapCore, TheAttackFlagsGoOnlyToTheUnitsOwnTarget)
{
    MRVUNIT& hero = Place("hero", "empire", 19);
    MRVUNIT& first = Place("first", "neutral", 18);
    MRVUNIT& second = Place("second", "neutral", 20);
    scene().SetActiveUnit(hero.id);
    hero.SetTarget(&second, true, true);
    // Both flags are set on the unit, so the "0 0" in the trace below can only come from the check
    // against the target.
    hero.targetFlags[0] = hero.targetFlags[1] = true;
    hero.arrived = true;
    ASSERT_TRUE(core().World().ProcessUnitArrival());
    const std::vector<std::string> attacks = Records("TryAttack");
    ASSERT_EQ(attacks.size(), 1u) << "the first listed unit that starts something ends the contact";
    EXPECT_EQ(attacks[0], "hero first 19 0 0") << "the first in the list is not the target: no flags";
    (void)first;
}

// The share is 30 percent of the multiplier with the fraction cut off: 3 gives 0.9 and so 0, 4
// gives 1.2 and so 1, and 150 gives 45. It goes to pendingExperience of the leader and of its
// party members.
TEST_F(WorldMapCore, ComputerUnitsShareThirtyPercentOfTheExperienceMultiplierOnArrival)
{
    const struct
    {
        int32_t expMult;
        int32_t share;
    } cases[] = {{3, 0}, {4, 1}, {10, 3}, {100, 30}, {150, 45}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expMult);
        Reset();
        // The difficulty is the index into difficultyRules, so the multiplier has to be written to
        // the same entry, here 1.
        core().difficulty = 1;
        core().Turns().difficultyRules[1].expMult = c.expMult;
        MRVUNIT& raider = Place("raider", "legions", 9);
        MRVUNIT& pup = world.Make("walker", "pup", "legions", -1);
        raider.AddPartyMember(&pup);
        scene().SetActiveUnit(raider.id);
        raider.arrived = true;
        core().World().ProcessUnitArrival();
        EXPECT_EQ(raider.pendingExperience, c.share);
        EXPECT_EQ(pup.pendingExperience, c.share) << "the whole party gains";
    }
    // A human side's unit gains nothing.
    Reset();
    // A multiplier of 100 would give a computer unit 30. The zero below therefore comes from the
    // side being human, not from rounding.
    core().Turns().difficultyRules[1].expMult = 100;
    MRVUNIT& hero = Place("hero", "empire", 9);
    scene().SetActiveUnit(hero.id);
    hero.arrived = true;
    core().World().ProcessUnitArrival();
    EXPECT_EQ(hero.pendingExperience, 0);
}

// Moves one party through a zone of hexes 9 and 10 and counts the events. Being inside is
// remembered for the zone as a whole, so going from 9 to 10 and back is silent, and the party has
// to leave before it can trigger again.
TEST_F(WorldMapCore, ATriggerZoneFiresOnEntryNotWhileStayingAndAgainOnReentry)
{
    MRVTRIGGERZONE zone;
    zone.name = "glade";
    zone.hexes.Add(9);
    zone.hexes.Add(10);
    scene().TriggerZones.Add(zone);
    Quest("Enter Trigger", "glade", "");
    // A listener for the member pup by name. The member stranger has none, so an entry posts two
    // events, one for the hero and one for pup.
    Quest("Enter Trigger", "glade", "pup");
    MRVUNIT& hero = Place("hero", "empire", 1);
    MRVUNIT& pup = world.Make("walker", "pup", "empire", -1);
    hero.AddPartyMember(&pup);
    MRVUNIT& stranger = world.Make("walker", "stranger", "empire", -1);
    hero.AddPartyMember(&stranger);

    const struct
    {
        int32_t hex;
        size_t events;
    } steps[] = {{1, 0}, {9, 2}, {10, 2}, {9, 2}, {20, 2}, {10, 4}};
    // Traced: hex 1 is outside, 9 posts two events, 10 and 9 stay inside, 20 leaves and 10 enters
    // again, for four in total. The hex is written directly, so no walking takes part in the test.
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.hex);
        hero.hex = s.hex;
        core().CheckTriggers(hero.id);
        EXPECT_EQ(scene().Events.GetCount(), s.events);
    }
    const std::vector<std::string> expected{"Enter Trigger glade hero", "Enter Trigger glade pup",
                                            "Enter Trigger glade hero", "Enter Trigger glade pup"};
    EXPECT_EQ(EventsPosted(), expected) << "the party member without a listener of its own posts nothing";
}

TEST_F(WorldMapCore, AZoneEventStopsTheMovingLeaderAndIgnoresSummons)
{
    MRVTRIGGERZONE zone;
    zone.name = "ford";
    zone.hexes.Add(12);
    scene().TriggerZones.Add(zone);
    Quest("Enter Trigger", "ford", "pup");
    MRVUNIT& hero = Place("hero", "empire", 12);
    MRVUNIT& pup = world.Make("walker", "pup", "empire", -1);
    hero.AddPartyMember(&pup);
    // Gives the leader a walk and a path still to go, so that the stop caused by the zone event
    // can be seen in both.
    hero.PushState(MRV_STATE_WALK, -1);
    hero.path.Add(13);
    core().CheckTriggers(hero.id);
    // The unit's own test asks with the wildcard, which the member's quest
    // answers too; the member's event carries the member's name.
    ASSERT_EQ(scene().Events.GetCount(), 2u);
    EXPECT_STREQ(scene().Events[0].param2.GetText(), "hero");
    EXPECT_STREQ(scene().Events[1].param2.GetText(), "pup");
    // The event has to halt the party where it was posted. Both parts are needed: the state
    // returns to idle and the rest of the path is dropped.
    EXPECT_EQ(hero.GetState(), MRV_STATE_IDLE) << "the leader that moves stops";
    EXPECT_EQ(hero.path.GetCount(), 0u);

    MRVUNIT& summoned = Place("summoned", "empire", 12);
    // The summoned unit stands on the zone's hex, and the quest added next would accept anyone.
    // The count of 2 therefore stays because of the summon flag.
    summoned.summon = true;
    Quest("Enter Trigger", "ford", "");
    core().CheckTriggers(summoned.id);
    EXPECT_EQ(scene().Events.GetCount(), 2u) << "zones do not see summoned units";

    // Outside the world map nothing is checked.
    core().gameMode = MRV_GAME_MODE_ARENA;
    MRVUNIT& late = Place("late", "empire", 12);
    core().CheckTriggers(late.id);
    EXPECT_EQ(scene().Events.GetCount(), 2u);
}

// The values of one zone event as "name=value" texts in their order.
std::string EventValues(const MRVSCRIPTEVENT& e)
{
    std::string out;
    // The event may have no attributes at all. The pointer is tested in the loop condition, so
    // such an event gives an empty text.
    for (int32_t i = 0; e.attributes && i < e.attributes->GetCount(); ++i)
    {
        const ZP_ATTRIBUTE* value = e.attributes->GetAt(i);
        out += (out.empty() ? "" : " ") + std::string(value->name.GetText()) + "=" + value->text.GetText();
    }
    return out;
}

// Lays two zones over the same hex. In ford only items have a listener; in bridge there is one for
// pup too. Each zone is finished before the next, with its entry events before its item events,
// which fixes the order of the eight expected lines.
TEST_F(WorldMapCore, ZoneEventsNameWhoEnteredAndTheWornThenCarriedItemsFireItemTrigger)
{
    world.AddItem("helmet", MRV_ITEM_HEAD);
    world.AddItem("amulet", MRV_ITEM_RING);
    world.AddItem("ring", MRV_ITEM_RING);
    for (const char* name : {"ford", "bridge"})
    {
        MRVTRIGGERZONE zone;
        zone.name = name;
        zone.hexes.Add(12);
        scene().TriggerZones.Add(zone);
    }
    Quest("Item Trigger", "any", "any");
    Quest("Enter Trigger", "bridge", "pup");
    MRVUNIT& hero = Place("hero", "empire", 12);
    MRVUNIT& pup = world.Make("walker", "pup", "empire", -1);
    hero.AddPartyMember(&pup);
    ASSERT_TRUE(hero.AddItem("amulet", 1, nullptr));
    ASSERT_TRUE(hero.AddItem("helmet", 1, nullptr));
    ASSERT_TRUE(hero.AddItem("ring", 1, nullptr));
    // Wearing the helmet moves it to the front: it was picked up second, after the amulet, yet it
    // is reported first because worn items come before carried ones.
    ASSERT_TRUE(hero.EquipItem("helmet", false, nullptr));
    // Whatever picking up and wearing the items may have queued is thrown away, so the list below
    // holds the zone check alone.
    scene().Events.RemoveAll();
    hero.PushState(MRV_STATE_WALK, -1);
    hero.path.Add(13);
    core().CheckTriggers(hero.id);

    std::vector<std::string> posted;
    for (const MRVSCRIPTEVENT& e : scene().Events)
        posted.push_back(std::string(e.name.GetText()) + " " + e.param1.GetText() + " " + e.param2.GetText() + " | " +
                         EventValues(e));
    // One set of values goes through the whole check: a value an event does
    // not set keeps what the event before it left ("item" of the first zone).
    const std::vector<std::string> expected{
        "Item Trigger ford helmet | activatedtrigger=ford activator=hero activatorside=empire item=helmet",
        "Item Trigger ford amulet | activatedtrigger=ford activator=hero activatorside=empire item=amulet",
        "Item Trigger ford ring | activatedtrigger=ford activator=hero activatorside=empire item=ring",
        "Enter Trigger bridge hero | activatedtrigger=bridge activator=hero activatorside=empire item=ring",
        "Enter Trigger bridge pup | activatedtrigger=bridge activator=pup activatorside=empire item=ring",
        "Item Trigger bridge helmet | activatedtrigger=bridge activator=hero activatorside=empire item=helmet",
        "Item Trigger bridge amulet | activatedtrigger=bridge activator=hero activatorside=empire item=amulet",
        "Item Trigger bridge ring | activatedtrigger=bridge activator=hero activatorside=empire item=ring",
    };
    // The hero is the activator of the item events, while pup appears in its own entry event. The
    // "item=ring" in bridge's two entry lines is left from the last item event of ford.
    EXPECT_EQ(posted, expected) << "the worn helmet first, then the carried items in their order";
    EXPECT_EQ(hero.GetState(), MRV_STATE_IDLE) << "an item's event stops the walk too";
    EXPECT_EQ(hero.path.GetCount(), 0u);

    scene().Events.RemoveAll();
    // The party has not moved since the first check, so both zones still count it as inside, and
    // this covers the item events as well as the entries.
    core().CheckTriggers(hero.id);
    EXPECT_EQ(scene().Events.GetCount(), 0u) << "standing in the zones fires nothing again";
}

// Runs the same two actions with a human and with a computer empire. A trigger check and a unit
// made on the map send one notice each to the world map screen, and for the computer side neither
// is sent.
TEST_F(WorldMapCore, ATriggerCheckOrAMadeUnitRefreshesTheTradeButtonOnlyWhenAHumanActs)
{
    world.AddDesc("imp");
    for (const int32_t playerType : {1, 0})
    {
        SCOPED_TRACE(playerType);
        Reset();
        scene().FindPlaySide("empire")->playerType = playerType;
        core_test::DetachedGameScreens detached;
        core_test::TestScreen hud("WorldMapInterface", 0);
        core().Screens().InitInterfaces();
        MRVUNIT& hero = Place("hero", "empire", 12);
        // Setting up the screens may itself leave lines in the record, so it is cleared right
        // before the two calls under test.
        kernel_test::Record().clear();
        core().CheckTriggers(hero.id);
        ZPUID made;
        const float facing[3] = {0.0f, 0.0f, 0.0f};
        ASSERT_TRUE(core().SummonWorldUnit("imp", "empire", 20, facing, made, false, ZPUID()));
        const std::vector<std::string> expected =
            playerType == 1 ? std::vector<std::string>{"notify WorldMapInterface 1", "notify WorldMapInterface 1"}
                            : std::vector<std::string>{};
        std::vector<std::string> notes;
        for (const std::string& line : kernel_test::Record())
            if (line.rfind("notify ", 0) == 0)
                notes.push_back(line);
        EXPECT_EQ(notes, expected);
        // The screen object is local to this loop pass. Its id leaves the registry here, so that
        // nothing finds it there after the pass ends.
        scene().Clear();
        g_objectRegistry->Remove(hud.id);
    }
}

// Places two dead leaders next to each other in the list, because removing an entry while walking
// it is where the following one gets skipped. A dead party leaves as one; an immortal unit stays.
TEST_F(WorldMapCore, DeadPartiesLeaveTheMapTogetherAndNoUnitIsSkipped)
{
    // A fixed seed makes random draws during the cleanup the same in every run.
    crt_srand(1);
    MRVUNIT& a = Place("a", "neutral", 1);
    MRVUNIT& b = Place("b", "neutral", 2);
    MRVUNIT& alive = Place("alive", "empire", 3);
    MRVUNIT& c = Place("c", "legions", 4);
    MRVUNIT& bMember = world.Make("walker", "b_member", "neutral", -1);
    b.AddPartyMember(&bMember);
    MRVUNIT& saint = Place("saint", "empire", 5);
    saint.immortal = true;
    a.hp = 0;
    b.hp = 0;
    bMember.hp = 0;
    c.hp = 0;
    saint.hp = 0;
    // Ids are kept for the checks after the cleanup, since units leave the map in it.
    const ZPUID aliveId = alive.id, saintId = saint.id;
    core().CleanupDeadUnits();
    ASSERT_EQ(scene().Units.GetCount(), 2u) << "two dead units in a row both go";
    EXPECT_EQ(scene().Units[0], aliveId);
    EXPECT_EQ(scene().Units[1], saintId);
    EXPECT_EQ(MRVUNIT::FromId(saintId)->hp, 1) << "an immortal unit is back at 1 hit point";
    // Nobody is named as the killer, so the second parameter is empty and each text ends with a
    // blank.
    const std::vector<std::string> expected{"Kill Unit a ", "Kill Unit b ", "Kill Unit b_member ", "Kill Unit c "};
    std::vector<std::string> kills;
    // Other events, such as those of a destroyed side, share the queue. They are filtered out so
    // that the order of the kills alone is compared.
    for (const std::string& e : EventsPosted())
        if (e.rfind("Kill Unit", 0) == 0)
            kills.push_back(e);
    EXPECT_EQ(kills, expected) << "the leader first, then its members";
    // One removal and one loot drop are recorded per party: four units died, but b_member is
    // covered by its leader b.
    EXPECT_EQ(Records("RemoveDeadUnit"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Records("DropLoot").size(), 3u);
}

// Covers the four ways to name a killer: a living one, one that no longer exists, none but a
// recorded attacker, and nothing at all. The name goes into the second parameter and into the
// "killer" value alike.
TEST_F(WorldMapCore, KillUnitNamesTheKillerOfEachDeadUnitOrNoneAsParamAndValue)
{
    MRVUNIT& hero = Place("hero", "empire", 3);
    MRVUNIT& archer = Place("archer", "empire", 4);
    MRVUNIT& boss = Place("boss", "legions", 1);
    MRVUNIT& guard = world.Make("walker", "guard", "legions", -1);
    MRVUNIT& page = world.Make("walker", "page", "legions", -1);
    MRVUNIT& ghost = world.Make("walker", "ghost", "legions", -1);
    boss.AddPartyMember(&guard);
    boss.AddPartyMember(&page);
    boss.AddPartyMember(&ghost);
    MRVUNIT& gone = world.Make("walker", "gone", "empire", -1);
    // The leader and its members are all dead, so the cleanup takes the whole party and posts one
    // event for each of the four.
    for (MRVUNIT* unit : {&boss, &guard, &page, &ghost})
        unit->hp = 0;
    boss.killer = hero.id;                                     // the killing blow
    guard.killer = gone.id;                                    // its killer is no more:
    guard.AddAttackerRecord(&archer, MRV_SKILL_ON_DAMAGED, 4); // nobody is named
    page.AddAttackerRecord(&archer, MRV_SKILL_ON_DAMAGED, 4);  // no killer: the last that hit it
    const ZPUID goneId = gone.id;
    delete &gone; // no scene and no party lists it
    // Makes sure that the id really leads nowhere now. guard still holds it as its killer, and
    // that stale id has to block the fall back to archer, who did hit guard.
    ASSERT_EQ(MRVUNIT::FromId(goneId), nullptr);
    scene().Events.RemoveAll();
    core().CleanupDeadUnits();
    std::vector<std::string> kills;
    for (const MRVSCRIPTEVENT& e : scene().Events)
        if (e.name == "Kill Unit")
            kills.push_back(std::string(e.param1.GetText()) + " by '" + e.param2.GetText() + "' | " + EventValues(e));
    // page has no killer id, so the last attacker, archer, is named. ghost has neither, and its
    // parameter and value are both empty.
    EXPECT_EQ(kills, (std::vector<std::string>{"boss by 'hero' | killer=hero", "guard by '' | killer=",
                                               "page by 'archer' | killer=archer", "ghost by '' | killer="}));
}

// Runs the same party with battleFlag3 off and on. Off, the living member keeps the dead leader on
// the map and nothing is posted. On, the party goes and two kill events are posted, one of them
// for the member that still had hit points.
TEST_F(WorldMapCore, ADeadLeaderWithALivingMemberStaysUnlessTheBattleFlagIsSet)
{
    for (bool flag : {false, true})
    {
        SCOPED_TRACE(flag);
        Reset();
        core().battleFlag3 = flag;
        MRVUNIT& leader = Place("leader", "neutral", 1);
        MRVUNIT& member = world.Make("walker", "member", "neutral", -1);
        leader.AddPartyMember(&member);
        leader.hp = 0;
        core().CleanupDeadUnits();
        EXPECT_EQ(scene().Units.GetCount(), flag ? 0u : 1u);
        // The sides' "Side Destroyed" events reach the queue too.
        size_t kills = 0;
        // The comparison is added as 0 or 1, which counts the kill events among whatever else the
        // queue holds.
        for (const MRVSCRIPTEVENT& e : scene().Events)
            kills += e.name == "Kill Unit";
        EXPECT_EQ(kills, flag ? 2u : 0u) << testing::PrintToString(EventsPosted());
    }
    // The flag belongs to the core and Reset does not touch it, so the test puts it back itself.
    core().battleFlag3 = false;
}

// A chance of 1.5 lies above and -1 below whatever a draw between 0 and 1 can give, so the result
// does not depend on luck. The number after the name in the trace is the request for a random
// item.
TEST_F(WorldMapCore, RandomLootOnlyForTheNeutralSideByChance)
{
    const struct
    {
        const char* side;
        float chance;
        const char* loot;
    } cases[] = {
        {"neutral", 1.5f, "n 1"}, {"neutral", -1.0f, "n 0"}, {"legions", 1.5f, "n 0"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.side) + " " + std::to_string(c.chance));
        Reset();
        // The chance is stored per difficulty, so it has to be written to the entry of the current
        // one.
        core().randomLootChance[core().difficulty] = c.chance;
        MRVUNIT& n = Place("n", c.side, 1);
        n.hp = 0;
        core().CleanupDeadUnits();
        EXPECT_EQ(Records("DropLoot"), std::vector<std::string>{c.loot});
    }
}

// Calls the check twice on the same scene to show that a side without a town and a living unit is
// reported again each time, not just once. Whoever handles the event has to cope with the
// repetition.
TEST_F(WorldMapCore, ASideWithNeitherTownNorLivingUnitIsDestroyedOnEveryCheck)
{
    MRVUNIT& hero = Place("hero", "empire", 1);
    for (int check = 1; check <= 2; ++check)
    {
        // Cleared on each pass, so the second check cannot pass on the events of the first.
        TraceOf(core()).ClearScriptEvents();
        core().CheckSideDestroyed();
        std::vector<std::string> destroyed;
        for (const ScriptEventRecord& e : TraceOf(core()).GetScriptEvents())
            if (e.eventName.EqualNoCase("Side Destroyed"))
                destroyed.push_back(e.first.GetText());
        EXPECT_EQ(std::count(destroyed.begin(), destroyed.end(), "empire"), 0) << "the empire has a living unit";
        EXPECT_GE(std::count(destroyed.begin(), destroyed.end(), "legions"), 1) << "check " << check;
    }
    // No cleanup has run, so the dead hero is still on the map's list. The check has to look at
    // hit points and not at mere presence.
    hero.hp = 0;
    TraceOf(core()).ClearScriptEvents();
    core().CheckSideDestroyed();
    bool empire = false;
    for (const ScriptEventRecord& e : TraceOf(core()).GetScriptEvents())
        empire |= e.first.EqualNoCase("empire") != 0;
    EXPECT_TRUE(empire) << "a dead party does not keep its side alive";
}

// A real summon is refused on an occupied hex and marks the unit it makes. The same call without
// the summon flag is a plain creation, which neither tests the hex nor sets the mark.
TEST_F(WorldMapCore, SummonsTakeOnlyFreeHexesAndCarryTheirEffect)
{
    world.AddDesc("imp");
    MRVUNIT& hero = Place("hero", "empire", 9);
    scene().SetActiveUnit(hero.id);
    // Puts the units onto the hexes first, so that hex 9 counts as taken when the summon asks for
    // it.
    scene().PlaceUnitsOnHexes();
    ZPUID made;
    const float facing[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_FALSE(core().SummonWorldUnit("imp", "empire", 9, facing, made, true, ZPUID())) << "an occupied hex";
    // The refusal is voiced by the selected unit, which is why the hero was made the active one
    // above.
    EXPECT_EQ(Records("PlayUnitVoice"), std::vector<std::string>{"hero 13 1.00"});
    EXPECT_EQ(scene().Units.GetCount(), 1u);
    // A null unit name or a null side is refused, even though hex 10 is free.
    EXPECT_FALSE(core().SummonWorldUnit(nullptr, "empire", 10, facing, made, true, ZPUID()));
    EXPECT_FALSE(core().SummonWorldUnit("imp", nullptr, 10, facing, made, true, ZPUID()));

    ASSERT_TRUE(core().SummonWorldUnit("imp", "empire", 10, facing, made, true, ZPUID()));
    MRVUNIT* imp = MRVUNIT::FromId(made);
    ASSERT_NE(imp, nullptr);
    EXPECT_EQ(imp->hex, 10);
    EXPECT_TRUE(imp->summon);
    EXPECT_TRUE(imp->worldMapSummon);
    EXPECT_STREQ(imp->side.GetText(), "empire");

    // Without the summon flag the hex is not tested: a plain creation.
    ASSERT_TRUE(core().SummonWorldUnit("imp", "empire", 9, facing, made, false, ZPUID()));
    EXPECT_FALSE(MRVUNIT::FromId(made)->summon);
    // The hero and two imps: the refused calls added nothing, and hex 9 now has both the hero and
    // an imp listed on it.
    EXPECT_EQ(scene().Units.GetCount(), 3u);
}

// Builds the candidate list up step by step. An empty list and a list of taken cells both give -1,
// so a caller has to test the result before using it as a hex.
TEST_F(WorldMapCore, AChanceSummonRefusesWhenNoCellIsFree)
{
    MRVUNIT& hero = Place("hero", "empire", 9);
    scene().PlaceUnitsOnHexes();
    CDynamicArray<uint32_t> cells;
    EXPECT_EQ(ChooseFreeSummonHex(scene(), cells), -1) << "an empty list";
    cells.Add(9);
    EXPECT_EQ(ChooseFreeSummonHex(scene(), cells), -1) << "only occupied cells";
    cells.Add(10);
    cells.Add(11);
    crt_srand(7);
    // The choice is random, so twenty draws are made to give the taken cell 9 a fair chance to
    // turn up if it were not filtered out.
    for (int i = 0; i < 20; ++i)
    {
        const int32_t hex = ChooseFreeSummonHex(scene(), cells);
        EXPECT_TRUE(hex == 10 || hex == 11) << hex;
    }
    (void)hero;
}

TEST(WorldSpellCharge, LordTypeZeroPaysSeventyPercentRoundedToFive)
{
    const struct
    {
        int32_t lord;
        int32_t cost;
        int32_t pays;
    } cases[] = {{0, 100, 70}, {0, 10, 10}, {0, 7, 5}, {0, 0, 0}, {0, 1, 5}, {0, 33, 25},
                 {1, 100, 100}, {1, 7, 7}, {2, 33, 33}};
    for (const auto& c : cases)
        EXPECT_EQ(GetWorldSpellCharge(c.lord, c.cost), c.pays) << c.lord << " " << c.cost;
}

// Casts one spell three times, twice in turn 3 and once in turn 4, for two lord types. Gold and
// mana are discounted separately: 100 becomes 70 and 7 becomes 5 for type 0.
TEST_F(WorldMapCore, ASpellChargesByLordTypeAndCountsItsCastsPerTurn)
{
    MRVSPELL spell;
    spell.id = "spell_test";
    spell.target = 3;
    spell.costs[0][MRV_RESOURCE_GOLD] = 100;
    spell.costs[0][MRV_RESOURCE_GROVE_MANA] = 7;
    spell.costs[1][MRV_RESOURCE_GOLD] = 1; // another price kind: not charged here
    const struct
    {
        int32_t lord;
        int32_t gold;
        int32_t mana;
    } cases[] = {{0, 1000 - 70, 100 - 5}, {1, 1000 - 100, 100 - 7}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lord);
        Reset();
        MRV_PLAYSIDE* empire = scene().FindPlaySide("empire");
        empire->lordType = c.lord;
        empire->SetResourceAmount(MRV_RESOURCE_GOLD, 1000);
        empire->SetResourceAmount(MRV_RESOURCE_GROVE_MANA, 100);
        core().turnNumber = 3;
        // The spell is aimed at a hex, so a null unit is accepted here, unlike for the spells with
        // target 1 in the tests below.
        ASSERT_TRUE(core().World().CastSpellOnMap(9, &spell, nullptr));
        EXPECT_EQ(empire->GetResourceAmount(MRV_RESOURCE_GOLD), c.gold);
        EXPECT_EQ(empire->GetResourceAmount(MRV_RESOURCE_GROVE_MANA), c.mana);
        EXPECT_EQ(empire->lastSpellCastTurn, 3);
        EXPECT_EQ(empire->castsInTurn, 1);
        ASSERT_TRUE(core().World().CastSpellOnMap(9, &spell, nullptr));
        EXPECT_EQ(empire->castsInTurn, 2) << "a second cast in the same turn";
        core().turnNumber = 4;
        ASSERT_TRUE(core().World().CastSpellOnMap(9, &spell, nullptr));
        EXPECT_EQ(empire->castsInTurn, 1) << "a new turn counts from 1";
        // The statistic adds up over turns, whereas castsInTurn starts again at 1 in a new turn.
        // After three casts it reads 3.
        EXPECT_EQ(empire->GetStatistic(10), 3) << "magic_used";
    }
}

// The player's choice is stored as a spell and a target id, and the next world map step acts on
// them. The targeting state is cleared whether the cast happens or not, so a failed one is not
// tried again in the next frame.
TEST_F(WorldMapCore, ACastBegunOnATargetIsCastByTheNextWorldMapStep)
{
    MRVSPELL spell;
    spell.id = "spell_mend";
    spell.target = 1;
    spell.costs[0][MRV_RESOURCE_GOLD] = 100;
    const struct
    {
        const char* name;
        bool godMode;
        bool targetGone;
        bool cast;
    } cases[] = {
        {"the named target", false, false, true},
        {"god mode spares the local player's unit", true, false, false},
        {"a target gone meanwhile", false, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        MRV_PLAYSIDE* empire = scene().FindPlaySide("empire");
        // Lord type 1 pays the full price, which makes the expected gold a plain 500 - 100 = 400.
        empire->lordType = 1;
        empire->SetResourceAmount(MRV_RESOURCE_GOLD, 500);
        MRVUNIT& hero = Place("hero", "empire", 9);
        core().godMode = c.godMode;
        core().chosenSpell = &spell;
        // The made-up id belongs to no unit. It stands for a target that left the map between the
        // choice and the step.
        core().pendingTarget = c.targetGone ? ZPUID(77, 4242, 4242, 4242) : hero.id;
        core().mapTargetingMode = 1;
        core().World().UpdateWorldMap();
        EXPECT_EQ(Records("CastSpellOnMap").size(), c.cast ? 1u : 0u);
        if (c.cast)
        {
            EXPECT_EQ(Records("CastSpellOnMap")[0], "spell_mend empire 9 hero");
        }
        EXPECT_EQ(empire->GetResourceAmount(MRV_RESOURCE_GOLD), c.cast ? 400 : 500);
        // In every case the targeting ends.
        EXPECT_EQ(core().mapTargetingMode, 0);
        EXPECT_EQ(core().chosenSpell, nullptr);
        EXPECT_TRUE(core().pendingTarget.IsNull());
        // Reset does not clear god mode, so leaving it on would change the next row.
        core().godMode = false;
    }
}

// Each refusal has to come before the payment: gold, the casts of the turn and the statistic are
// the same afterwards.
TEST_F(WorldMapCore, ARefusedCastCostsNothing)
{
    MRVSPELL ally;
    ally.id = "spell_ally";
    ally.target = 1;
    ally.costs[0][MRV_RESOURCE_GOLD] = 100;
    MRV_PLAYSIDE* empire = scene().FindPlaySide("empire");
    empire->SetResourceAmount(MRV_RESOURCE_GOLD, 500);
    MRVUNIT& golem = Place("golem", "empire", 9);
    // This flag is what makes the unit immune to magic in the cast check, as the first message
    // shows.
    golem.hexmapFlag = 0x20;
    EXPECT_FALSE(core().World().CastSpellOnMap(9, &ally, &golem)) << "immune to magic";
    EXPECT_FALSE(core().World().CastSpellOnMap(10, &ally, nullptr)) << "a unit spell without a unit";
    EXPECT_FALSE(core().World().CastSpellOnMap(10, nullptr, nullptr));
    // Three refused calls leave two messages: the cast without a spell is turned down silently.
    EXPECT_EQ(Records("ShowStatusLine"), (std::vector<std::string>{"msg_TargetImmuneMagic", "msg_InvalidTarget"}));
    EXPECT_EQ(empire->GetResourceAmount(MRV_RESOURCE_GOLD), 500);
    EXPECT_EQ(empire->castsInTurn, 0);
    EXPECT_EQ(empire->GetStatistic(10), 0);
}

// Uses the same refusals as the test before, but looks at the lines that reach the screen. They
// are shown while a human side acts and left out for a computer side.
TEST_F(WorldMapCore, ARefusedCastSaysWhyOnTheHumanSidesStatusLine)
{
    MRVSPELL ally;
    ally.id = "spell_ally";
    ally.target = 1;
    MRVUNIT& golem = Place("golem", "empire", 9);
    golem.hexmapFlag = 0x20;
    core().View().Objectives().Clear();
    EXPECT_FALSE(core().World().CastSpellOnMap(9, &ally, &golem));
    EXPECT_FALSE(core().World().CastSpellOnMap(10, &ally, nullptr));
    EXPECT_EQ(core().View().Objectives().GetMainLines().GetCount(), 2u);
    // A computer side's refusal is shown to nobody.
    scene().CurrentSide = "legions";
    core().View().Objectives().Clear();
    EXPECT_FALSE(core().World().CastSpellOnMap(10, &ally, nullptr));
    EXPECT_EQ(core().View().Objectives().GetMainLines().GetCount(), 0u);
}

namespace {

// The network hook is a plain function pointer without room for user data, so the test reaches its
// own list through this pointer. Null means that nobody collects.
std::vector<std::vector<uint8_t>>* s_spellMessages = nullptr;

void KeepSpellMessage(GMMRVCORE&, const uint8_t* message)
{
    // The message length stands at byte 4 as a little-endian 32-bit number. The bytes are copied,
    // because the hook is handed a bare pointer and the test reads them after the call.
    if (s_spellMessages)
        s_spellMessages->emplace_back(message, message + LoadU32LE(message + 4));
}

} // namespace

// In a network game a spell's or a skill's effect on a unit goes to the
// other machines as the unit command that adds it there.
TEST_F(WorldMapCore, AnEffectCastOnAUnitIsSentToTheOtherMachines)
{
    TempDir folder;
    folder.Write("bless.effect", "effect Bless { duration_days permanent }");
    gmMRVEffectManager profiles;
    // Makes the local effect profiles the global ones for the length of the test. The profile
    // pointer taken below belongs to this manager, so it is valid as long as the manager is.
    ScopedGlobal<gmMRVEffectManager> useProfiles{g_effectManager, &profiles};
    profiles.ReadProfiles(folder.Path().c_str());
    const MRVEFFECT* bless = profiles.FindProfile("Bless");
    ASSERT_NE(bless, nullptr);
    std::vector<std::vector<uint8_t>> sent;
    s_spellMessages = &sent;
    core().Net().netSendGameMessage = &KeepSpellMessage;
    // The message goes out when a network game is running and this machine has the turn, so both
    // are set before the casts.
    core().networkGame = 1;
    core().localTurn = true;
    // A map spell has no casting unit: its source 4294967295 is -1 written as an unsigned 32-bit
    // number. A skill names the caster's network id 3 and the skill itself.
    const struct
    {
        const char* how;
        bool onUnit;
        std::vector<std::string> fields;
    } cases[] = {
        {"a map spell", false,
         {"unit 7", "source 4294967295", "source_side 1", "skill none", "effect \"Bless\"", "resisted 0", "param1 1",
          "param2 0"}},
        {"a skill of the selected unit", true,
         {"unit 7", "source 3", "source_side 1", "skill \"blessing\"", "effect \"Bless\"", "param1 1",
          "param2 0"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.how);
        Reset();
        sent.clear();
        MRVUNIT& caster = Place("caster", "empire", 9);
        // The network ids are given by hand, so the expected fields can use fixed numbers without
        // adding the units to the network game.
        caster.networkId = 3;
        MRVUNIT& target = Place("target", "empire", 10);
        target.networkId = 7;
        if (c.onUnit)
        {
            MRVSKILL& skill = world.AddSkill("blessing");
            skill.cast_target = MRV_SKILL_TARGET_FRIENDLY;
            skill.game_effect = bless;
            scene().SetActiveUnit(caster.id);
            ASSERT_TRUE(core().CastSpellOnUnit(&target, &skill));
            // Takes the selection away again, so that the caster is not the active unit when the
            // next row begins.
            scene().SetActiveUnit(ZPUID());
        }
        else
        {
            MRVSPELL spell;
            spell.id = "spell_bless";
            spell.target = 1;
            spell.game_effect = bless;
            ASSERT_TRUE(core().World().CastSpellOnMap(10, &spell, &target));
        }
        std::vector<std::vector<std::string>> added;
        // A cast may send further messages. Each one has to decode, but only those that add an
        // effect are kept for the comparison.
        for (const std::vector<uint8_t>& m : sent)
        {
            std::vector<std::string> lines;
            std::string reason;
            ASSERT_TRUE(ReadNetMessage(m.data(), uint32_t(m.size()), lines, reason)) << reason;
            if (!lines.empty() && lines[0] == "type GMMRV_NM_UNIT_CMD.ADD_EFFECT")
                added.push_back(lines);
        }
        ASSERT_EQ(added.size(), 1u);
        for (const std::string& field : c.fields)
            EXPECT_NE(std::find(added[0].begin(), added[0].end(), field), added[0].end()) << field;
        // The skill list is not part of the scene, so Reset would leave the blessing in it.
        world.skills.Clear();
    }
    // The collecting list is local to this test. The hook and the pointer are taken back before it
    // goes.
    core().networkGame = 0;
    core().Net().netSendGameMessage = nullptr;
    s_spellMessages = nullptr;
}

// Scripts name units by text, so a null or unknown name has to end in a logged refusal and not in
// a change. The valid calls come after the refused ones and show that nothing was left half done.
TEST_F(WorldMapCore, ScriptsJoinUnitsAndStartBattlesByName)
{
    world.AddItem("potion", 1);
    MRVUNIT& leader = Place("leader", "empire", 9);
    MRVUNIT& recruit = Place("recruit", "empire", 10);
    MRVUNIT& foe = Place("foe", "legions", 20);
    recruit.AddItem("potion", 2, nullptr);
    // The count is read back instead of assumed, and the leader must hold just as many after the
    // join.
    const int32_t carried = recruit.CountItem("potion");
    ASSERT_GT(carried, 0);
    const struct
    {
        const char* leader;
        const char* unit;
        const char* logged;
    } refused[] = {
        {nullptr, "recruit", "JoinUnit(...) invalid parameter: pLeaderUnitID: null"},
        {"leader", nullptr, "JoinUnit(...) invalid parameter: pUnitID: null"},
        {"leader", "nobody", "JoinUnit(...) unit not found: nobody"},
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE(r.logged);
        EXPECT_FALSE(core().Script().JoinUnit(r.leader, r.unit));
        EXPECT_TRUE(log.Contains(r.logged));
    }
    // The name is matched in any letter case. The recruit goes on living as a party member
    // although it leaves the map's own list.
    ASSERT_TRUE(core().Script().JoinUnit("LEADER", "recruit"));
    EXPECT_TRUE(leader.IsInParty(recruit.id));
    EXPECT_EQ(IndexOfUid(scene().Units, recruit.id), -1) << "off the map's list";
    EXPECT_EQ(leader.CountItem("potion"), carried) << "its items go to the leader";
    EXPECT_EQ(recruit.CountItem("potion"), 0);

    EXPECT_FALSE(core().Script().StartBattle(nullptr, "foe", nullptr));
    EXPECT_TRUE(log.Contains("StartBattle(...) invalid parameter: pPlayerUnitID: null"));
    EXPECT_FALSE(core().Script().StartBattle("leader", nullptr, nullptr));
    EXPECT_TRUE(log.Contains("StartBattle(...) invalid parameter: pEnemyUnitID: null"));
    EXPECT_FALSE(core().Script().StartBattle("leader", "ghost", nullptr));
    EXPECT_TRUE(log.Contains("StartBattle(...) unit not found: ghost"));
    EXPECT_TRUE(Records("TryAttack").empty());
    // The two units stand on hexes 9 and 20 and do not touch. A battle begun by a script does not
    // need the contact that an arrival does.
    ASSERT_TRUE(core().Script().StartBattle("leader", "foe", "arena_01"));
    EXPECT_EQ(Records("TryAttack"), std::vector<std::string>{"leader foe 9 0 0"});
    EXPECT_EQ(core().Battle().battleDefender, foe.id);
}

// The next guardian is named by text, and the upgrade is offered when a unit description of that
// name exists. guardian-9 has none, so the answer is empty, as it is for a null description.
TEST_F(WorldMapCore, ALandGuardianUpgradesToItsNextGuardianOnlyWhenItIsKnown)
{
    MRVUNITDESC& first = world.AddDesc("guardian-1");
    first.landguardian = 1;
    first.next_guardian_id = "guardian-2";
    MRVUNITDESC& last = world.AddDesc("guardian-3");
    last.landguardian = 1;
    last.next_guardian_id = "guardian-9";
    world.AddDesc("guardian-2");
    EXPECT_STREQ(core().GetUnitUpgradeName("empire", &first, false).GetText(), "guardian-2");
    EXPECT_STREQ(core().GetUnitUpgradeName("empire", &last, false).GetText(), "");
    EXPECT_STREQ(core().GetUnitUpgradeName("empire", nullptr, false).GetText(), "");
}

// Places one unit of each kind and reads the cursor for a hex, with and without a selection.
// Without one, foe and dialog partner give the same cursor as a hex outside the map or an
// impassable one.
TEST_F(WorldMapCore, TheCursorShowsWhatAClickWouldDo)
{
    map->SetAllCellFogFlags(0);
    core().SetCameraControl(true);
    Place("hero", "empire", 9);
    Place("ally", "empire", 10);
    Place("foe", "legions", 12);
    Place("elder", "neutral", 14).dialog = "elder_talk";
    map->graph.AddCellFlags(30, HEXNODE_IMPASSABLE);
    const struct
    {
        int32_t hex;
        bool selection;
        int32_t cursor;
    } cases[] = {
        {-1, true, 6}, {10, true, 0}, {12, true, 5}, {12, false, 6},
        {14, true, 3}, {14, false, 6}, {30, true, 6}, {31, true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.hex) + (c.selection ? " selected" : ""));
        // The hero was placed first, so it is entry 0 of the scene's list.
        scene().SetActiveUnit(c.selection ? scene().Units[0] : ZPUID());
        // Starts from a cursor that no row expects, so a step that forgets to set one is noticed.
        core().SetCursor(1);
        core().cursorHex = c.hex;
        core().World().UpdateWorldMapCursor();
        EXPECT_EQ(core().View().GetCurrentCursor(), c.cursor);
    }
}

// The rows are one continuous sequence on the same hero, not separate cases. A first click on a
// hex shows the way and is remembered, and the next one on the same hex gives the order that fits
// what stands there.
TEST_F(WorldMapCore, ClicksShowTheWayThenGiveTheOrder)
{
    world.AddDesc("walker").stats.stats[MRV_STAT_MOVWM] = 6;
    map->SetAllCellFogFlags(0);
    core().SetCameraControl(true);
    MRVUNIT& hero = Place("hero", "empire", 9);
    MRVUNIT& foe = Place("foe", "neutral", 12);
    MRVUNIT& talker = Place("talker", "neutral", 27);
    talker.dialog = "elder_talk";
    MRVUNIT& friendUnit = Place("friend", "empire", 25);
    scene().SetActiveUnit(hero.id);
    scene().PlaceUnitsOnHexes();

    const struct
    {
        int32_t hex;
        int32_t state;
        int32_t top;
        const char* active;
    } clicks[] = {
        {11, 2, MRV_STATE_PATH_TO_TARGET, "hero"}, // a first click on a free hex shows the way
        {11, 4, MRV_STATE_PATH_TO_TARGET, "hero"}, // a double click confirms nothing
        {11, 2, MRV_STATE_BUILD_PATH, "hero"},     // the second click on it moves
        {12, 2, MRV_STATE_PATH_TO_TARGET, "hero"}, // a first click on an enemy
        {12, 2, MRV_STATE_INTERACT, "hero"},       // the second: an attack
        {27, 2, MRV_STATE_PATH_TO_TARGET_1, "hero"},
        {27, 2, MRV_STATE_APPROACH_UNIT, "hero"}, // a unit with a dialog: a talk
        {25, 2, MRV_STATE_IDLE, "friend"},        // an own unit is selected
    };
    for (const auto& c : clicks)
    {
        SCOPED_TRACE(std::to_string(c.hex) + " state " + std::to_string(c.state));
        core().cursorHex = c.hex;
        // The hero is passed in each time, including the last click, which moves the selection to
        // the friend. That is why the state and the active unit are checked apart.
        core().World().HandleWorldMapClick(hero, c.state);
        EXPECT_EQ(hero.GetState(), c.top);
        MRVUNIT* active = MRVUNIT::FromId(scene().GetActiveUnit());
        ASSERT_NE(active, nullptr);
        EXPECT_STREQ(active->unitId.GetText(), c.active);
    }
    // Selecting another unit does not undo the talk: the hero still has its last target.
    EXPECT_EQ(hero.target, talker.id);
    (void)foe;
    (void)friendUnit;
}

// Normally the step replaces the cursor hex by the one under the mouse. The flag makes it keep the
// hex it was given, which other tests here depend on when they set cursorHex and run whole frames.
TEST_F(WorldMapCore, TheCursorHexIsTheMousesUnlessPlacedByHand)
{
    // No camera looks at this map: the mouse is over no hex.
    const struct
    {
        bool byHand;
        int32_t placed;
        int32_t read;
    } cases[] = {{false, 11, -1}, {true, 11, 11}, {true, -1, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.placed) + (c.byHand ? " by hand" : ""));
        core().World().cursorHexByHand = c.byHand;
        core().cursorHex = c.placed;
        core().World().ReadWorldMapCursorHex();
        EXPECT_EQ(core().cursorHex, c.read);
    }
    core().World().cursorHexByHand = false;
}

// No texts are loaded here, so the messages show their ids. The refused clicks each give one
// message and one voice line of the unit.
TEST_F(WorldMapCore, RefusedClicksAreShownAndNoMovePointsStopsTheOrder)
{
    world.AddDesc("walker").stats.stats[MRV_STAT_MOVWM] = 6;
    map->SetAllCellFogFlags(0);
    core().SetCameraControl(true);
    MRVUNIT& hero = Place("hero", "empire", 9);
    scene().SetActiveUnit(hero.id);
    scene().PlaceUnitsOnHexes();
    // A hex outside the map.
    core().cursorHex = -1;
    core().World().HandleWorldMapClick(hero, 2);
    // A blocked hex.
    map->graph.AddCellFlags(30, HEXNODE_IMPASSABLE);
    core().cursorHex = 30;
    core().World().HandleWorldMapClick(hero, 2);
    // No movement points left: the first click shows the way, the second
    // is refused.
    hero.movesSpent[0] = hero.GetModeMovePoints(0);
    core().cursorHex = 11;
    core().World().HandleWorldMapClick(hero, 2);
    core().World().HandleWorldMapClick(hero, 2);
    const std::vector<std::string> messages = Records("ShowBattleMessage");
    // Four clicks give three messages, because the first click on hex 11 merely shows the way and
    // needs no movement points.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "Linotype_32_border FFFF0000 sid_cantmoveblocked");
    EXPECT_EQ(messages[1], "Linotype_32_border FFFF0000 sid_cantmoveblocked");
    EXPECT_EQ(messages[2], "Linotype_32_border FFFF0000 NoMovepoints");
    EXPECT_EQ(Records("PlayUnitVoice"), std::vector<std::string>(3, "hero 13 1.00"));
    // The order itself must not have begun: a unit that cannot pay for a step has no path to
    // build.
    EXPECT_NE(hero.GetState(), MRV_STATE_BUILD_PATH);
}

// Declared here because the tests above its definition use it to wall off a hex.
std::vector<uint32_t> NeighbourCells(const GMMRV_ARENA_SCENE& scene, uint32_t hex);

// Frames of the world map as the game runs them: the move checks, the units
// step, then the world-map step reads the click (hex 9 is (1, 1), 11 is (3, 1), 12 (4, 1)).
void RunWorldMapFrames(GMMRVCORE& core, int32_t frames)
{
    // The order within a frame is part of the test. An order given by the step at the end of one
    // frame is first acted on by the checks and the units in the next, so a click needs more than
    // one frame to show its effect.
    for (int32_t i = 0; i < frames; ++i)
    {
        core.worldScene.CheckPendingMoves();
        core.worldScene.UpdateUnits(0.05f, true);
        core.World().UpdateWorldMap();
    }
}

// Runs whole frames instead of calling the click handler, so the walk itself is covered as well.
// The path is built after the first click and used up after the second.
TEST_F(WorldMapCore, AFirstClickOnAFreeHexShowsTheWayAndTheSecondWalksThere)
{
    world.AddDesc("walker").stats.stats[MRV_STAT_MOVWM] = 6;
    map->SetAllCellFogFlags(0);
    core().SetCameraControl(true);
    // The step would otherwise overwrite cursorHex with the mouse's hex, and no camera looks at
    // this map.
    core().World().cursorHexByHand = true;
    MRVUNIT& hero = Place("hero", "empire", 9);
    Place("other", "empire", 30);
    scene().SetActiveUnit(hero.id);
    scene().PlaceUnitsOnHexes();
    EXPECT_EQ(core().GetActiveUnitId(), hero.id) << "the units' acting unit is the player's selection";

    core().cursorHex = 11;
    core().World().clickState = 2;
    RunWorldMapFrames(core(), 3);
    EXPECT_EQ(hero.hex, 9) << "a first click only shows the way";
    ASSERT_GT(hero.path.GetCount(), 0u);
    // The path ends on the clicked hex, which shows that it leads all the way and not just part of
    // it.
    EXPECT_EQ(hero.path[hero.path.GetCount() - 1], 11u);
    const std::vector<std::string> shown = Records("ShowPathArrows");
    ASSERT_FALSE(shown.empty()) << "the way is shown by the path arrows";
    EXPECT_EQ(shown.back().substr(0, 5), "hero ");

    core().World().clickState = 2;
    // At 0.05 per frame this is 10 units of game time, enough for the two columns from hex 9 to
    // hex 11.
    RunWorldMapFrames(core(), 200);
    EXPECT_EQ(hero.hex, 11) << "the second click on the hex walks there";
    EXPECT_TRUE(hero.path.IsEmpty());
    EXPECT_EQ(scene().GetActiveUnit(), hero.id);
    core().World().cursorHexByHand = false;
}

TEST_F(WorldMapCore, RefusedClicksShowTheTranslatedTextAndLeaveNoOrder)
{
    TRANSLATE texts;
    ScopedGlobal<TRANSLATE> useTexts{g_translate, &texts};
    // Uses the game's own text file, so the expected sentence below is the translated one and not
    // the id seen in the test without texts.
    ASSERT_TRUE(texts.LoadTextFile((SourceDir() + "/data/System/Texts/worldmap.txt").c_str()));
    world.AddDesc("walker").stats.stats[MRV_STAT_MOVWM] = 6;
    map->SetAllCellFogFlags(0);
    core().SetCameraControl(true);
    MRVUNIT& hero = Place("hero", "empire", 9);
    scene().SetActiveUnit(hero.id);
    // Water (an impassable hex without a ship) and a hex walled off from
    // the unit: 40 with all its neighbours blocked.
    map->graph.AddCellFlags(30, HEXNODE_IMPASSABLE);
    // Hex 40 itself stays passable. What has to refuse the click is the missing way and not the
    // state of the hex.
    for (uint32_t cell : NeighbourCells(scene(), 40))
        map->graph.AddCellFlags(cell, HEXNODE_IMPASSABLE);
    scene().PlaceUnitsOnHexes();
    const struct
    {
        const char* name;
        int32_t hex;
    } cases[] = {{"outside the map", -1}, {"water", 30}, {"no way there", 40}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TraceOf(core()).ClearRecords();
        // Forgets the last hex, so each click counts as a first one and the refusal cannot come
        // from a confirmed order.
        hero.lastClickedHex = -1;
        core().cursorHex = c.hex;
        core().World().HandleWorldMapClick(hero, 2);
        EXPECT_EQ(Records("ShowBattleMessage"), std::vector<std::string>{"Linotype_32_border FFFF0000 Can't move there"});
        // A refused click must not leave a half-made order on the unit, which a later step would
        // try to carry out.
        EXPECT_TRUE(hero.actionStates.IsEmpty()) << "no order is left on the unit";
        EXPECT_EQ(hero.hex, 9);
    }
}

// Opens a window under the mouse and clicks through it, on a good hex and outside the map. Both
// clicks have to be dropped before the order and before the refusal message.
TEST_F(WorldMapCore, AClickOverAGuiWindowGivesNoOrderAndNoRefusal)
{
    // A window of the GUI under the mouse (the minimap's panel beside the
    // HUD's bottom panel): no screen claims the mouse, the window does.
    GuiManager gui;
    ScopedGlobal<IGUI> useGui{g_gui, &gui};
    gui_test::TestDisplay display;
    gui.SetDisplay(&display);
    // The point (100, 700) lies inside the window created below, which covers 10 to 190 across and
    // 640 to 820 down.
    display.cursorX = 100;
    display.cursorY = 700;
    ASSERT_GT(gui.CreateWindow("zpwndstd", "", 0x32, 10, 640, 180, 180, 0), 0);
    gui.Update();
    ASSERT_NE(gui.GetWindowUnderCursorByIndex(), 0);
    EXPECT_FALSE(core().IsMouseOverInterface());
    world.AddDesc("walker").stats.stats[MRV_STAT_MOVWM] = 6;
    map->SetAllCellFogFlags(0);
    core().SetCameraControl(true);
    MRVUNIT& hero = Place("hero", "empire", 9);
    scene().SetActiveUnit(hero.id);
    scene().PlaceUnitsOnHexes();
    for (int32_t hex : {11, -1})
    {
        SCOPED_TRACE(hex);
        TraceOf(core()).ClearRecords();
        core().cursorHex = hex;
        core().World().HandleWorldMapClick(hero, 2);
        core().World().HandleWorldMapClick(hero, 4);
        EXPECT_TRUE(Records("ShowBattleMessage").empty());
        EXPECT_TRUE(hero.actionStates.IsEmpty());
        // The dropped click is not remembered either. Otherwise the next real click on that hex
        // would count as the second one and start a walk.
        EXPECT_EQ(hero.lastClickedHex, -1);
    }
    // display is declared after gui and is destroyed first, so the GUI is shut down while its
    // display still exists.
    gui.Shutdown();
}

// Focusing a unit makes it the acting one and puts the player's selection aside. Ending the focus
// brings the selection back, and the null id given there does not become the selection.
TEST_F(WorldMapCore, TheFocusParksTheSelectionAndGivesItBack)
{
    MRVUNIT& hero = Place("hero", "empire", 9);
    MRVUNIT& scout = Place("scout", "legions", 20);
    scene().SetActiveUnit(hero.id);
    core().SelectUnit(scout.id, true);
    EXPECT_TRUE(core().focusFlag);
    EXPECT_EQ(scene().GetActiveUnit(), scout.id) << "the focused unit acts";
    EXPECT_EQ(core().GetActiveUnitId(), scout.id);
    // The focus makes the unit act but does not turn on its camera following.
    EXPECT_FALSE(scout.cameraFollow);
    core().SelectUnit(ZPUID(), false);
    EXPECT_FALSE(core().focusFlag);
    EXPECT_EQ(scene().GetActiveUnit(), hero.id) << "the player's selection comes back";
    // Without a focus the call leaves the selection as it is.
    core().SelectUnit(scout.id, false);
    EXPECT_EQ(scene().GetActiveUnit(), hero.id);
}

// The unit a human side acts with glows on the world map, its ship while it
// sails; a computer side's unit and no selection give no outline.
TEST_F(WorldMapCore, TheActingUnitOfAHumanSideIsOutlined)
{
    // These ids stand for two models and are only compared, so nothing has to exist behind them.
    const ZPUID body(5, 11, 11, 11), ship(5, 12, 12, 12);
    const struct
    {
        const char* name;
        const char* acting;
        bool selected, sailing;
        bool outlined;
        ZPUID model;
    } cases[] = {
        {"the empire's hero on foot", "empire", true, false, true, body},
        {"the empire's hero at sea", "empire", true, true, true, ship},
        {"the computer's turn", "legions", true, false, false, ZPUID()},
        {"no unit selected", "empire", false, false, false, ZPUID()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        MRVUNIT& hero = Place("hero", "empire", 9);
        hero.visibleScene = body;
        hero.shipScene = ship;
        hero.shipMode = c.sailing;
        scene().CurrentSide = c.acting;
        scene().SetActiveUnit(c.selected ? hero.id : ZPUID());
        ZPUID model;
        uint32_t colour = 0;
        // The result is checked in each row, but the model and the colour only when an outline is
        // due. In the other rows they say nothing.
        EXPECT_EQ(core().World().ChooseSelectedUnitHighlight(model, colour), c.outlined);
        if (c.outlined)
        {
            EXPECT_EQ(model, c.model);
            EXPECT_EQ(colour, 0xFF00FF80u);
        }
    }
}

// A focused unit with an order starts its battle when the focus ends, not when the order is given.
// For the ordered attack the raider attacks from hex 10; for the ordered action the hero is named
// first, with its hex 9. Without an order nothing starts.
TEST_F(WorldMapCore, AnOrderedAttackOrActionStartsWhenItsFocusEnds)
{
    // The raider was sent at the hero; the trace names the attacker first.
    const struct
    {
        int32_t order;
        const char* hero;
        const char* raider;
        const char* attack;
    } cases[] = {
        {MRV_STATE_ORDERED_ATTACK, "hero_a", "raider_a", "raider_a hero_a 10 1 0"},
        {MRV_STATE_ORDERED_ACTION, "hero_b", "raider_b", "hero_b raider_b 9 1 0"},
        {MRV_STATE_IDLE, "hero_c", "raider_c", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.order);
        Reset();
        MRVUNIT& hero = Place(c.hero, "empire", 9);
        MRVUNIT& raider = Place(c.raider, "legions", 10);
        scene().SetActiveUnit(hero.id);
        core().SelectUnit(raider.id, true);
        // The two flags passed here come back as the "1 0" at the end of the trace.
        raider.SetTarget(&hero, true, false);
        if (c.order != MRV_STATE_IDLE)
            raider.PushState(uint32_t(c.order), -1);
        // Cleared after the order is in place, so an attack recorded below was started by the end
        // of the focus.
        TraceOf(core()).ClearRecords();
        core().SelectUnit(ZPUID(), false);
        const std::vector<std::string> attacks = Records("TryAttack");
        if (c.attack)
        {
            EXPECT_EQ(attacks, std::vector<std::string>{c.attack});
            // The order is used up by the attack. If it stayed on the raider, the next end of a
            // focus could start the battle again.
            EXPECT_TRUE(raider.actionStates.IsEmpty());
        }
        else
            EXPECT_TRUE(attacks.empty());
        EXPECT_EQ(scene().GetActiveUnit(), hero.id);
        // The battle just begun is still pending in the core and is dropped here, before another
        // case begins.
        core().Battle().CancelStartBattle();
    }
}

// The selected unit's skill cast on another unit: the side checks, the
// effect or its resistance, the spent use and the targeting reset.
TEST_F(WorldMapCore, ASkillOnAUnitChecksTheSidesAndSpendsAUse)
{
    // The effect is read from a small file written for the test, and its manager is the global one
    // while the test runs.
    TempDir folder;
    folder.Write("bless.effect", "effect Bless { duration_days permanent }");
    gmMRVEffectManager profiles;
    ScopedGlobal<gmMRVEffectManager> useProfiles{g_effectManager, &profiles};
    profiles.ReadProfiles(folder.Path().c_str());
    const MRVEFFECT* bless = profiles.FindProfile("Bless");
    ASSERT_NE(bless, nullptr);
    world.AddDesc("warded").stats.stats[MRV_STAT_RES_FIRE] = 100; // at most 75 counts
    GMMRVFXMANAGER fxManager;

    // Wrong side and immunity refuse the cast with a message, and the skill's use and the
    // targeting stay. A resisted cast is still a cast: it spends the use and plays its effect, but
    // the target is not blessed.
    const struct
    {
        int32_t castTarget;
        const char* targetSide;
        bool immune;
        bool warded;
        bool cast;
        const char* status;
        bool blessed;
    } cases[] = {
        {MRV_SKILL_TARGET_FRIENDLY, "empire", false, false, true, nullptr, true},
        {MRV_SKILL_TARGET_FRIENDLY, "legions", false, false, false, "msg_spellenemy", false},
        {MRV_SKILL_TARGET_ENEMY, "empire", false, false, false, "msg_spellally", false},
        {MRV_SKILL_TARGET_ENEMY, "legions", false, false, true, nullptr, true},
        {MRV_SKILL_TARGET_ANY, "legions", true, false, false, "msg_TargetImmuneMagic", false},
        // A resisted roll: the cast is made, the effect does not hold.
        {MRV_SKILL_TARGET_ANY, "legions", false, true, true, nullptr, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.targetSide) + " target kind " + std::to_string(c.castTarget));
        Reset();
        MRVSKILL& skill = world.AddSkill("blessing");
        skill.cast_target = c.castTarget;
        skill.game_effect = bless;
        skill.element = MRV_ELEMENT_FIRE;
        skill.target_fx = "bless.scene";
        MRVUNIT& caster = Place("caster", "empire", 9);
        // The stats are built before the skill is put in by hand: a rebuild
        // keeps only the skills a grid, an item or an effect gives.
        caster.UpdateStats();
        MRVUNITSKILL& known = caster.skills.entries.AddNew();
        known.skill = &skill;
        // Two uses, so that a spent one (1 left) differs both from a refusal (2 left) and from an
        // empty skill.
        known.usesLeft = 2;
        // The warded target comes from another unit description with fire resistance. Place makes
        // walkers only, so this one is added to the scene in a second step.
        MRVUNIT& target = c.warded ? world.Make("warded", "target", c.targetSide, 10) : Place("target", c.targetSide, 10);
        if (c.warded)
        {
            ASSERT_TRUE(scene().AddUnit(target.id, 0, c.targetSide, 10, false));
        }
        target.hp = target.GetMaxHp();
        if (c.immune)
            target.hexmapFlag = 0x20;
        scene().SetActiveUnit(caster.id);
        core().BeginSkillTargeting(&skill);
        TraceOf(core()).ClearRecords();
        // The core's stream draws below the capped resistance of 75.
        uint32_t seed = 0;
        // Looks for a seed whose first number is resisted. A draw below 32768 becomes a roll from
        // 1 to 100 by * 100 / 32768 + 1, and draws up to 24575 give at most 75. The separate
        // generator leaves the core's own stream untouched.
        for (;; ++seed)
        {
            RANDOM peek("peek");
            peek.Sync(seed);
            if (int64_t(peek.Next()) * 100 / 32768 + 1 <= 75)
                break;
        }
        // Set right before the cast, so that the roll of the cast is the first number drawn from
        // this seed.
        core().random.Sync(seed);

        EXPECT_EQ(core().CastSpellOnUnit(&target, &skill), c.cast);
        EXPECT_EQ(target.HasEffectProfile(bless), c.blessed);
        EXPECT_EQ(Records("ShowStatusLine"),
                  c.status ? std::vector<std::string>{c.status} : std::vector<std::string>{});
        EXPECT_EQ(caster.skills.entries[0].usesLeft, c.cast ? 1 : 2) << "a use is spent only by a cast";
        EXPECT_EQ(core().mapTargetingMode, c.cast ? 0 : 2) << "a refusal keeps the player aiming";
        EXPECT_EQ(Records("PlayFx"),
                  c.cast ? std::vector<std::string>{"bless.scene lighting target"} : std::vector<std::string>{});
        // The trace records that an effect was asked for, and the manager's own list shows that
        // the request reached it with the right target.
        ASSERT_EQ(fxManager.GetRecords().size(), c.cast ? 1u : 0u) << "played through the FX manager";
        if (c.cast)
        {
            EXPECT_EQ(fxManager.GetRecords()[0].target, target.id);
        }
        fxManager.ClearRecords();
        // Takes out the skill added for this row, since the next one adds another of the same
        // name.
        world.skills.Clear();
    }
    MRVSKILL lone;
    // A null target is refused, and so is a cast with no active unit, because the active unit is
    // the one that casts.
    EXPECT_FALSE(core().CastSpellOnUnit(nullptr, &lone));
    scene().SetActiveUnit(ZPUID());
    MRVUNIT& stray = Place("stray", "legions", 20);
    EXPECT_FALSE(core().CastSpellOnUnit(&stray, &lone)) << "no caster selected";
}

// In skill targeting a unit two steps away is enchanted by one click; one
// three steps away needs the second click, which walks there to cast.
TEST_F(WorldMapCore, SkillTargetingCastsAtOnceOnlyWithinTwoSteps)
{
    // Hex 9 is (1, 1), so the unit on 11 is two steps away and the one on 12 is three. That is the
    // border between a cast at the first click and a walk.
    world.AddDesc("walker").stats.stats[MRV_STAT_MOVWM] = 6;
    map->SetAllCellFogFlags(0);
    core().SetCameraControl(true);
    MRVSKILL& skill = world.AddSkill("spark");
    skill.cast_target = MRV_SKILL_TARGET_ANY;
    MRVUNIT& hero = Place("hero", "empire", 9);
    MRVUNIT& near = Place("near", "legions", 11);
    MRVUNIT& far = Place("far", "legions", 12);
    scene().SetActiveUnit(hero.id);
    scene().PlaceUnitsOnHexes();

    core().BeginSkillTargeting(&skill);
    core().cursorHex = 11;
    core().World().HandleWorldMapClick(hero, 2);
    EXPECT_EQ(Records("CastSpellOnUnit"), std::vector<std::string>{"spark hero near"});
    EXPECT_EQ(core().mapTargetingMode, 0);
    // A cast made on the spot gives no order, so the hero has no target afterwards.
    EXPECT_TRUE(hero.target.IsNull());

    TraceOf(core()).ClearRecords();
    core().BeginSkillTargeting(&skill);
    core().cursorHex = 12;
    core().World().HandleWorldMapClick(hero, 2);
    EXPECT_EQ(hero.GetState(), MRV_STATE_PATH_TO_TARGET_2) << "the first click shows the way";
    EXPECT_EQ(core().mapTargetingMode, 2);
    core().World().HandleWorldMapClick(hero, 2);
    EXPECT_EQ(hero.GetState(), MRV_STATE_WALK) << "the second walks there to cast";
    // The target is kept on the unit for the end of the walk, while the player's targeting mode
    // has already ended.
    EXPECT_EQ(hero.target, far.id);
    EXPECT_EQ(core().mapTargetingMode, 0);
    EXPECT_TRUE(Records("CastSpellOnUnit").empty());
    // The walk's end casts the skill chosen before the targeting was reset.
    hero.CastPendingSpell();
    // The unit remembers the skill itself, so the cast works although mapTargetingMode is back to
    // 0. The memory is emptied by the cast, so it cannot be made twice.
    EXPECT_EQ(Records("CastSpellOnUnit"), std::vector<std::string>{"spark hero far"});
    EXPECT_TRUE(hero.pendingSpell.IsEmpty());
    (void)near;
}

// An object entered through any of its hexes is approached by the covered
// hex nearest to the unit; any other by its entrance.
TEST_F(WorldMapCore, AnObjectIsApproachedByItsNearestCoveredHexOrItsEntrance)
{
    // The object covers hexes 12, 13 and 14 in one row and has its entrance in the middle. From
    // hex 9 the covered hex 12 is three steps away and 13 is four, so the two rules give different
    // answers.
    GMMRVActionClass* keep = scene().CreateMapObject("object");
    ASSERT_NE(keep, nullptr);
    keep->hex = 13;
    keep->entranceHex = 13;
    for (int32_t covered : {12, 13, 14})
        keep->coveredHexes.Add(covered);
    const struct
    {
        bool multi;
        int32_t unitHex;
        int32_t approach;
    } cases[] = {
        {false, 9, 13},  // the entrance, however far
        {true, 9, 12},   // from the west the west wall
        {true, 15, 14},  // from the east the east wall
        {true, 13, 13},  // standing inside
        {true, -1, -1},  // a unit off the map
        {true, 999, -1}, // a hex beyond the map
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.unitHex) + (c.multi ? " any hex" : " entrance"));
        keep->multiEntrance = c.multi;
        EXPECT_EQ(core().World().FindObjectApproachHex(*keep, c.unitHex), c.approach);
    }
    keep->multiEntrance = true;
    keep->coveredHexes.RemoveAll();
    // With an entrance on any hex the covered hexes are the only candidates. An empty list gives
    // -1, not the entrance.
    EXPECT_EQ(core().World().FindObjectApproachHex(*keep, 9), -1) << "an object covering nothing";
}

// Feeds two keywords to the object's description reader. The first one being set too shows that
// the loop goes on to the next word.
TEST_F(WorldMapCore, TheObjectKeywordMarksAnEntranceOnEveryHex)
{
    GMMRVActionClass* keep = scene().CreateMapObject("object");
    ASSERT_NE(keep, nullptr);
    EXPECT_FALSE(keep->multiEntrance);
    const std::string text = "once\nmultientrance\n";
    ZP_PARSER parser(true);
    parser.SetText(text.c_str(), -1);
    RunDescTokenLoop(*keep, parser);
    parser.SetText(nullptr, 0);
    EXPECT_TRUE(keep->once);
    EXPECT_TRUE(keep->multiEntrance);
}

// A click on an enterable object: beside it the unit goes in at once; from
// afar only the second click on it does, and never into a town its own
// side leads.
TEST_F(WorldMapCore, AClickEntersAnObjectBesideTheUnitOrOnTheSecondClick)
{
    // Columns: the unit's hex, the hex of the click before, who leads the town, and three results.
    // "consumed" means that the click was dealt with, which is also true when the entry is
    // refused.
    const struct
    {
        const char* kind;
        int32_t unitHex;
        int32_t lastClicked;
        const char* leaderSide;
        bool consumed;
        bool entering;
        bool refused;
    } cases[] = {
        {"object", 12, -1, nullptr, true, true, false},   // next to it
        {"object", 13, -1, nullptr, true, true, false},   // on its hex
        {"object", 9, -1, nullptr, false, false, false},  // a first click from afar
        {"object", 9, 13, nullptr, true, true, false},    // the second click
        {"town", 9, 13, "legions", true, true, false},    // another side's town
        {"town", 9, 13, "empire", true, false, true},     // the own side leads it
        {"town", 12, -1, "empire", true, true, false},    // beside it the unit goes in
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.kind) + " from " + std::to_string(c.unitHex) + " last " +
                     std::to_string(c.lastClicked));
        Reset();
        MRVUNIT& hero = Place("hero", "empire", c.unitHex);
        // Setting the last clicked hex stands in for a first click: 13 makes the call below the
        // second one on the object.
        hero.lastClickedHex = c.lastClicked;
        scene().SetActiveUnit(hero.id);
        GMMRVActionClass* object = scene().CreateMapObject(c.kind);
        ASSERT_NE(object, nullptr);
        object->hex = 13;
        object->entranceHex = 13;
        if (c.leaderSide)
        {
            MRVUNIT& lord = Place("lord", c.leaderSide, 30);
            // The cast is valid because a leader side is given only in the rows that create a
            // town.
            static_cast<MRVTOWN*>(object)->leader = lord.id;
        }
        MRVHEXINFO info;
        info.hex = 13;
        info.objectId = object->GetId();
        // The hex information is filled in by hand with the object's id, so the test does not
        // depend on how the map finds the object.
        EXPECT_EQ(core().World().TryEnterMapObject(13, info), c.consumed);
        EXPECT_EQ(hero.GetState() == MRV_STATE_GO_TO_OBJECT, c.entering);
        // The unit notes the object it is heading for. This has to agree with the state, since
        // entering needs both.
        EXPECT_EQ(hero.interaction == object->GetId(), c.entering);
        if (c.entering)
        {
            EXPECT_EQ(hero.moveTargetHex, 13);
        }
        EXPECT_EQ(Records("ShowBattleMessage"),
                  c.refused ? std::vector<std::string>{"Linotype_32_border FFFF0000 sid_cantmoveblocked"}
                            : std::vector<std::string>{});
    }
    MRVHEXINFO nothing;
    // A default hex information has no object, so the click is left for others to handle.
    EXPECT_FALSE(core().World().TryEnterMapObject(13, nothing)) << "no object";
}

// The levels rise with the weight, start at 1 even for weight 0 and stop at a limit per type.
// Between 34 and 100 nothing changes any more: runes stay at 5, potions at 3 and gems at 4.
TEST(RandomLoot, TheLevelFollowsThePartyWeightWithinEachTypesRange)
{
    const struct
    {
        int32_t weight;
        int32_t rune, potion, gem;
    } cases[] = {{0, 1, 1, 1}, {1, 1, 1, 1}, {9, 2, 1, 1}, {16, 2, 2, 2}, {34, 5, 3, 4}, {100, 5, 3, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.weight);
        EXPECT_EQ(GetRandomLootLevel(MRV_ITEM_RUNE, c.weight), c.rune);
        EXPECT_EQ(GetRandomLootLevel(MRV_ITEM_POTION, c.weight), c.potion);
        EXPECT_EQ(GetRandomLootLevel(MRV_ITEM_GEM, c.weight), c.gem);
    }
}

// A dead unit's items are left on its hex: in the object standing there, or
// in a container chosen by the water and the number of items carried.
TEST_F(WorldMapCore, ADeadUnitLeavesItsItemsInAContainerOrTheObjectOnItsHex)
{
    gmMRVMapObjectDatabase profiles;
    world.core.mapObjectDatabase = &profiles;
    // Each container model needs two entries: a profile read from text and an object type on the
    // map that refers to it. The type's name is the model's with "_type" added.
    for (const char* model : {"Sack_01", "Sack_02", "Box_03", "Chest_water_03", "well"})
    {
        const std::string text = std::string("id ") + model + "\naction_class item\n";
        ZP_PARSER parser;
        // The keywords have to be registered before the statements are read, or the parser would
        // not know them.
        gmMRVMapObjectDatabase::RegisterKeywords(parser);
        parser.SetText(text.c_str(), -1);
        parser.SetLineMode(true);
        profiles.ReadStatements(parser);
        ZPHexObjectType& type = map->config.objectTypes.AddNew();
        type.name = (std::string(model) + "_type").c_str();
        type.profile = model;
    }
    // One level-1 item of each random loot type: any draw finds one.
    for (int32_t type : {MRV_ITEM_POTION, MRV_ITEM_RUNE, MRV_ITEM_GEM})
    {
        auto* item = new MRVITEM();
        item->id = ("loot" + std::to_string(type)).c_str();
        item->type = type;
        item->level = 1;
        world.items.AddItem(item);
    }
    for (int32_t i = 0; i < 7; ++i)
        world.AddItem(("trinket" + std::to_string(i)).c_str(), MRV_ITEM_RING);

    // Traced: one item on land goes into Sack_02, seven into Box_03, and seven in water into
    // Chest_water_03. A random item alone gives Sack_01. An object already on the hex takes the
    // items itself, so no container is made.
    const struct
    {
        const char* name;
        int32_t carried;
        bool water;
        bool noLoot;
        bool randomLoot;
        bool objectThere;
        const char* container;
        uint32_t items;
    } cases[] = {
        {"one item on land", 1, false, false, false, false, "Sack_02", 1},
        {"seven on land", 7, false, false, false, false, "Box_03", 7},
        {"seven in water", 7, true, false, false, false, "Chest_water_03", 7},
        {"no loot", 3, false, true, false, false, nullptr, 0},
        {"nothing carried", 0, false, false, false, false, nullptr, 0},
        {"only a random item", 0, false, false, true, false, "Sack_01", 1},
        {"an object on the hex", 2, false, false, false, true, nullptr, 2},
    };
    int32_t hex = 16;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        ++hex; // a hex of its own: the map keeps what was left before
        if (c.water)
            map->graph.AddCellFlags(uint32_t(hex), HEXCELL_WATER);
        GMMRVActionClass* well = nullptr;
        if (c.objectThere)
        {
            ASSERT_TRUE(scene().AddMapObjectAt(hex, "well_type", 0));
            well = scene().FindMapObjectAtHex(hex);
            ASSERT_NE(well, nullptr);
        }
        MRVUNIT& fallen = Place("fallen", "neutral", hex);
        fallen.noLoot = c.noLoot;
        for (int32_t i = 0; i < c.carried; ++i)
            ASSERT_TRUE(fallen.AddItem(("trinket" + std::to_string(i)).c_str(), 1, nullptr));
        // The trinkets have different names, so each takes an entry of its own, and the number of
        // entries is the number carried.
        ASSERT_EQ(fallen.inventory.GetCount(), uint32_t(c.carried));
        core().DropLoot(fallen, c.randomLoot);
        GMMRVActionClass* left = scene().FindMapObjectAtHex(hex);
        if (c.container)
            EXPECT_EQ(Records("AddLootContainer"),
                      std::vector<std::string>{std::string(c.container) + " " + std::to_string(hex)});
        else
            EXPECT_TRUE(Records("AddLootContainer").empty());
        if (c.items == 0)
        {
            // With nothing to leave, no empty container may appear on the hex either.
            EXPECT_EQ(left, nullptr);
            continue;
        }
        ASSERT_NE(left, nullptr);
        if (well)
        {
            EXPECT_EQ(left, well) << "no second object";
        }
        EXPECT_EQ(left->GetItemCount(), c.items);
    }
    // The database is local to this test, so the core has to forget it before it goes.
    world.core.mapObjectDatabase = nullptr;
}

// The cells next to the hex on the map's grid.
std::vector<uint32_t> NeighbourCells(const GMMRV_ARENA_SCENE& scene, uint32_t hex)
{
    std::vector<uint32_t> out;
    const HexGraph* graph = scene.GetGraph();
    // Tests the cells one by one in rising order, so the result is sorted and can be compared with
    // ShownRange directly. Without a graph the list is empty.
    for (uint32_t c = 0; graph && c < graph->grid.cellCount; ++c)
        if (c != hex && graph->grid.AreCellsNeighbours(hex, c))
            out.push_back(c);
    return out;
}

std::vector<uint32_t> ShownRange(const GMMRV_ARENA_SCENE& scene)
{
    CDynamicArray<uint32_t> cells;
    scene.GetShownMoveRange(cells);
    std::vector<uint32_t> out(cells.begin(), cells.end());
    // The order in which the range is filled is not part of the check, so the cells are sorted
    // first.
    std::sort(out.begin(), out.end());
    return out;
}

// The range appears when the selected unit belongs to the acting human side, has points left and
// is not walking on an order. Each row after the second breaks one of these conditions.
TEST_F(WorldMapCore, TheSelectedUnitsMoveRangeIsShownOnlyForTheLocalPlayerOnItsTurn)
{
    // Hero on 19 with one point left reaches its six neighbours; a unit on
    // one of them stops the way there.
    const struct
    {
        const char* name;
        const char* heroSide;
        const char* acting;
        bool lastPoint;
        bool ordered;
        bool blocker;
        bool shown;
    } cases[] = {
        {"the empire's hero on the empire's turn", "empire", "empire", true, false, false, true},
        {"a unit standing beside it", "empire", "empire", true, false, true, true},
        {"no points left", "empire", "empire", false, false, false, false},
        {"a walk on an order", "empire", "empire", true, true, false, false},
        {"the computer's side acts", "legions", "legions", true, false, false, false},
        {"another side's unit selected", "neutral", "empire", true, false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        MRVUNIT& hero = Place("hero", c.heroSide, 19);
        const std::vector<uint32_t> around = NeighbourCells(scene(), 19);
        ASSERT_EQ(around.size(), 6u);
        if (c.blocker)
            Place("rock", "empire", int32_t(around[2]));
        scene().CurrentSide = c.acting;
        // Spending all but one point limits the range to the neighbours of the unit's hex, which
        // makes the expected cells easy to list.
        const int32_t full = hero.GetRemainingMovePoints(0);
        ASSERT_GE(full, 0);
        hero.movesSpent[0] = c.lastPoint ? full - 1 : full;
        if (c.ordered)
            hero.PushState(MRV_STATE_GO_TO_TARGET_HEX | MRV_STATE_ORDERED, -1);
        scene().SetActiveUnit(hero.id);
        core().World().UpdateWorldMap();
        std::vector<uint32_t> expected;
        // The occupied neighbour is left out of the range: with around[2] taken, five of the six
        // cells remain.
        if (c.shown)
            for (uint32_t cell : around)
                if (!c.blocker || cell != around[2])
                    expected.push_back(cell);
        EXPECT_EQ(ShownRange(scene()), expected);
    }
}

// Follows one range through its life: shown, moved with the unit, gone with the last point,
// refused for another unit, hidden by another game mode and finally removed with the selection.
TEST_F(WorldMapCore, TheMoveRangeFollowsTheUnitAndGoesWithItsSelection)
{
    MRVUNIT& hero = Place("hero", "empire", 19);
    const int32_t full = hero.GetRemainingMovePoints(0);
    hero.movesSpent[0] = full - 1;
    scene().SetActiveUnit(hero.id);
    core().World().UpdateWorldMap();
    EXPECT_EQ(ShownRange(scene()), NeighbourCells(scene(), 19));
    ASSERT_EQ(map->areas.GetCount(), 1u) << "one area, drawn by the map's overlay";
    EXPECT_EQ(map->areas[0]->name, "Move Area");

    // The walking unit asks for its range as its hex and points change.
    hero.SetHex(12);
    // The range is asked for directly here, as a walking unit does between two world map steps. It
    // has to replace the old cells and not add to them.
    core().ShowMoveRange(hero, hero.GetRemainingMovePoints(0));
    EXPECT_EQ(ShownRange(scene()), NeighbourCells(scene(), 12));
    hero.movesSpent[0] = full;
    core().ShowMoveRange(hero, 0);
    EXPECT_TRUE(ShownRange(scene()).empty()) << "the last point spent";

    // A unit that is not the selection asks in vain; a selection that is
    // gone takes its range along.
    hero.movesSpent[0] = full - 1;
    MRVUNIT& other = Place("other", "empire", 30);
    // The other unit has a point left too, so its request is turned down because it is not the
    // selection.
    other.movesSpent[0] = other.GetRemainingMovePoints(0) - 1;
    core().ShowMoveRange(other, 1);
    EXPECT_TRUE(ShownRange(scene()).empty());
    core().World().UpdateWorldMap();
    EXPECT_EQ(ShownRange(scene()), NeighbourCells(scene(), 12));
    // The start-battle screen shows the map without it; back on the map
    // it is there again.
    core().SetGameMode(MRV_GAME_MODE_START_BATTLE);
    // The range goes with the change of mode itself, before another step has run.
    EXPECT_TRUE(ShownRange(scene()).empty());
    core().World().UpdateWorldMap();
    EXPECT_TRUE(ShownRange(scene()).empty()) << "no world-map step outside the world map";
    core().SetGameMode(MRV_GAME_MODE_WORLD_MAP);
    core().World().UpdateWorldMap();
    EXPECT_EQ(ShownRange(scene()), NeighbourCells(scene(), 12));
    // The selection is cleared before the units are deleted, so the scene does not keep the id of
    // a unit that is gone.
    scene().SetActiveUnit(ZPUID());
    scene().DeleteUnit(&other, true);
    scene().DeleteUnit(&hero, true);
    core().World().UpdateWorldMap();
    EXPECT_TRUE(ShownRange(scene()).empty());
    // The drawn area is taken off the map, not just emptied.
    EXPECT_EQ(map->areas.GetCount(), 0u);
}

// An effect that plays until told to stop.
class HeldFx : public MRVFXOBJECT
{
public:
    // Reports the end when the test says so, which lets a test hold the wait open over as many
    // steps as it likes.
    bool IsDone() override { return done; }
    bool done = false;
};

TEST_F(WorldMapCore, ASpellOnTheMapPlaysItsEffectUnlessTheHexIsHidden)
{
    GMMRVFXMANAGER fxManager;
    TempDir folder;
    folder.Write("sight.effect", "effect Sight { openfog 3 bubleid sight_hint }");
    // The word "debuff" makes this the harmful effect, and its hint comes in another colour than
    // that of the sight effect.
    folder.Write("rot.effect", "effect Rot { debuff openfog 2 bubleid rot_hint }");
    gmMRVEffectManager profiles;
    ScopedGlobal<gmMRVEffectManager> useProfiles{g_effectManager, &profiles};
    profiles.ReadProfiles(folder.Path().c_str());
    // The short scene is played when it is asked for and the spell names one; otherwise the long
    // one is. On a hidden hex nothing is played and no hint is shown, but the spell still works
    // and costs its price.
    const struct
    {
        const char* name;
        bool shortFx;
        const char* crop;
        const char* effect;
        bool hidden;
        const char* played;
        const char* hint;
    } cases[] = {
        {"the normal effect", false, "short.scene", "Sight", false, "long.scene", "FF4040FF sight_hint"},
        {"the short effect when asked", true, "short.scene", "Sight", false, "short.scene", "FF4040FF sight_hint"},
        {"no short effect named", true, "", "Sight", false, "long.scene", "FF4040FF sight_hint"},
        {"a harmful effect's hint", false, "", "Rot", false, "long.scene", "FFFF4040 rot_hint"},
        {"a hidden hex", true, "short.scene", "Sight", true, nullptr, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        fxManager.ClearRecords();
        core().World().spellShortFx = c.shortFx;
        // Ends a wait left by the row before, so that the state checked below comes from this
        // cast.
        core().World().SetSpellFx(ZPUID(), false);
        if (c.hidden)
            scene().hiddenCells.Add(20);
        MRVSPELL spell;
        spell.id = "spell_sight";
        spell.target = 3;
        spell.scene = "long.scene";
        spell.scene_crop = c.crop;
        spell.costs[0][MRV_RESOURCE_GOLD] = 10;
        spell.game_effect = profiles.FindProfile(c.effect);
        ASSERT_NE(spell.game_effect, nullptr);
        MRV_PLAYSIDE* empire = scene().FindPlaySide("empire");
        empire->SetResourceAmount(MRV_RESOURCE_GOLD, 100);
        ASSERT_TRUE(core().World().CastSpellOnMap(20, &spell, nullptr));
        std::vector<std::string> played;
        for (const FxRecord& r : fxManager.GetRecords())
            played.push_back(r.scene + " " + r.fxName);
        EXPECT_EQ(played, c.played ? std::vector<std::string>{std::string(c.played) + " lighting"}
                                   : std::vector<std::string>{});
        if (c.played)
        {
            // The column and row directions are compared with the hex centre; the height is left
            // out.
            const Vector3 centre = scene().GetHexCenter(20);
            EXPECT_EQ(fxManager.GetRecords()[0].position[0], centre.x) << "at the hex";
            EXPECT_EQ(fxManager.GetRecords()[0].position[2], centre.z);
            // The removal of the dead after the cast does not end the wait
            // for its own effect.
            EXPECT_TRUE(core().World().spellFxWait);
            // The wait is tied to the id of the effect just played, which is the newest in the
            // manager's cache.
            EXPECT_EQ(core().World().spellFxUid, fxManager.GetCache().back()->GetId());
        }
        else
            EXPECT_FALSE(core().World().spellFxWait);
        std::vector<std::string> hints;
        // The first word of the record, the font, is cut off, so the colour and the hint's id
        // remain.
        for (const std::string& m : Records("ShowBattleMessage"))
            hints.push_back(m.substr(m.find(' ') + 1));
        EXPECT_EQ(hints, c.hint ? std::vector<std::string>{c.hint} : std::vector<std::string>{});
        // The radius is the effect's openfog value, 3 for Sight and 2 for Rot.
        EXPECT_EQ(Records("OpenFog"), std::vector<std::string>{"20 " + std::to_string(spell.game_effect->openfog)})
            << "the local side sees around the hex, hidden or not";
        EXPECT_EQ(core().World().fogHex, 20) << "the fog stays open around the hex for a while";
        EXPECT_EQ(core().World().fogTimer, 30.0f);
        EXPECT_EQ(empire->GetResourceAmount(MRV_RESOURCE_GOLD), 90) << "charged all the same";
        EXPECT_EQ(empire->castsInTurn, 1) << "counted all the same";
    }
    // Another side's cast opens no fog of the local player.
    Reset();
    scene().FindPlaySide("legions")->playerType = 0;
    scene().CurrentSide = "legions";
    MRVSPELL sight;
    sight.id = "spell_sight";
    sight.target = 3;
    sight.game_effect = profiles.FindProfile("Sight");
    ASSERT_TRUE(core().World().CastSpellOnMap(20, &sight, nullptr));
    // The same spell with the same effect opened the fog for the empire above, so the difference
    // lies in the side that casts.
    EXPECT_TRUE(Records("OpenFog").empty());
}

// Uses the shown move range as a sign of life: it appears when the step runs to its end and is
// absent while the step stops early for the effect.
TEST_F(WorldMapCore, TheWorldMapTakesNoOrdersWhileACastsEffectPlays)
{
    MRVUNIT& hero = Place("hero", "empire", 19);
    // One point left gives the hero a range to show. Without it an empty range would prove
    // nothing.
    hero.movesSpent[0] = hero.GetRemainingMovePoints(0) - 1;
    scene().SetActiveUnit(hero.id);
    HeldFx fx;
    core().World().SetSpellFx(fx.GetId(), true);
    EXPECT_TRUE(core().World().IsSpellFxPlaying());
    core().World().UpdateWorldMap();
    EXPECT_TRUE(ShownRange(scene()).empty()) << "the step stops while the effect plays";
    fx.done = true;
    // The end is found by asking the effect itself, so no message is needed once it is done.
    EXPECT_FALSE(core().World().IsSpellFxPlaying());
    core().World().UpdateWorldMap();
    EXPECT_FALSE(ShownRange(scene()).empty());

    // The units' "UpdateUnitsToMap" ends the wait at once.
    scene().ClearMoveRange();
    fx.done = false;
    core().World().SetSpellFx(fx.GetId(), true);
    // The effect still says that it is not done, so the wait can only have been ended by this
    // message.
    core().OnNotify("UpdateUnitsToMap");
    EXPECT_FALSE(core().World().IsSpellFxPlaying());
    core().World().UpdateWorldMap();
    EXPECT_FALSE(ShownRange(scene()).empty());
    // An effect that is gone is waited for no more.
    auto gone = std::make_unique<HeldFx>();
    // Only the id is kept, not a pointer. When the object is destroyed the id leads nowhere, and
    // the wait ends instead of holding the map for good.
    core().World().SetSpellFx(gone->GetId(), true);
    gone.reset();
    EXPECT_FALSE(core().World().IsSpellFxPlaying());
}

bool SamePoint(const Vector3& a, const float (&b)[3])
{
    // Compares with a small tolerance, because the camera's target is a computed floating-point
    // value.
    return std::fabs(a.x - b[0]) < 1e-4f && std::fabs(a.y - b[1]) < 1e-4f && std::fabs(a.z - b[2]) < 1e-4f;
}

TEST_F(WorldMapCore, TheCameraCentresANewSelectionOnceAndKeepsAWalkingUnitInView)
{
    CameraController* camera = core().World().GetMapCamera();
    ASSERT_NE(camera, nullptr);
    MRVUNIT& hero = Place("hero", "empire", 19);
    MRVUNIT& scout = Place("scout", "empire", 40);
    // The camera must not already look at the hero, or the centring below could not be seen.
    ASSERT_FALSE(SamePoint(camera->target, hero.position));
    scene().SetActiveUnit(hero.id);
    core().World().UpdateWorldMap();
    EXPECT_TRUE(SamePoint(camera->target, hero.position)) << "a new selection is brought into view";

    // The player looks elsewhere: a unit standing still does not pull the
    // camera back, a walking one does.
    camera->ApplyTransform(Vector3(scout.position[0], scout.position[1], scout.position[2]));
    // The selection is the same as in the step before, so it is not centred a second time.
    core().World().UpdateWorldMap();
    EXPECT_TRUE(SamePoint(camera->target, scout.position));
    // A path that is not empty is what makes the unit count as walking; it does not have to move
    // for this check.
    hero.path.Add(20);
    core().World().UpdateWorldMap();
    EXPECT_TRUE(SamePoint(camera->target, hero.position));
    hero.path.RemoveAll();

    // A queued camera move holds the step: no focus, no range.
    scene().SetActiveUnit(scout.id);
    const Vector3 far(1.0f, 0.0f, 1.0f);
    // The new selection has not been centred yet when the move is queued. The step is held back
    // and the centring is not lost: it happens once the queue is empty.
    camera->QueueMove("look", &far, 5.0f, 0.0f, -1.0f, -1.0f);
    core().World().UpdateWorldMap();
    EXPECT_FALSE(SamePoint(camera->target, scout.position));
    EXPECT_TRUE(ShownRange(scene()).empty());
    camera->ClearMoves();
    core().World().UpdateWorldMap();
    EXPECT_TRUE(SamePoint(camera->target, scout.position));
}

// The player setting governs human sides and the opponent setting computer sides. Hidden cells
// matter for the computer's unit alone, so the camera does not give away where it stands in the
// fog.
TEST_F(WorldMapCore, TheCameraFollowsByTheLeaderTrackSettingsAndNeverIntoTheFog)
{
    const struct
    {
        const char* name;
        const char* side;
        bool playerTrack;
        bool opponentTrack;
        bool hidden;
        bool followed;
    } cases[] = {
        {"the player's unit", "empire", true, false, false, true},
        {"the player's unit, tracking off", "empire", false, true, false, false},
        {"the player's unit in the fog", "empire", true, true, true, true},
        {"a computer unit", "legions", false, true, false, true},
        {"a computer unit, tracking off", "legions", true, false, false, false},
        {"a computer unit in the fog", "legions", true, true, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        core().allowPlayerLeaderTrack = c.playerTrack;
        core().allowOpponentLeaderTrack = c.opponentTrack;
        CameraController* camera = core().World().GetMapCamera();
        // Each row starts with the camera at the origin, so a target left by the row before cannot
        // pass for following.
        camera->ApplyTransform(Vector3());
        MRVUNIT& unit = Place("mover", c.side, 27);
        scene().CurrentSide = c.side;
        if (c.hidden)
            scene().hiddenCells.Add(27);
        scene().SetActiveUnit(unit.id);
        core().World().UpdateWorldMap();
        EXPECT_EQ(SamePoint(camera->target, unit.position), c.followed);
        // The hidden cell is taken back, so the next row begins with open cells.
        scene().hiddenCells.RemoveAll();
    }
    core().allowPlayerLeaderTrack = core().allowOpponentLeaderTrack = true;
}

// --- What the world map sends to the other machines

std::vector<std::vector<uint8_t>>* s_sentMessages = nullptr;

void CaptureSentMessage(GMMRVCORE&, const uint8_t* message)
{
    // Copies the message, whose length is the 32-bit little-endian number at byte 4. Nothing is
    // kept while the pointer is null, as it is outside a test that sends.
    if (s_sentMessages)
        s_sentMessages->emplace_back(message, message + LoadU32LE(message + 4));
}

// The fields every game message carries before its own.
bool IsHeaderField(const std::string& line)
{
    // The blank after each name is part of the match, so a field whose name merely begins with one
    // of these words is not taken for a header field.
    for (const char* field : {"sender ", "game_sequence ", "delivery ", "flags "})
        if (line.rfind(field, 0) == 0)
            return true;
    return false;
}

// Adds a hook that collects outgoing messages to the world map fixture. Network has to be called
// by the test itself, so a test can also show what happens outside a network game.
class WorldMapSends : public WorldMapCore
{
protected:
    void SetUp() override
    {
        WorldMapCore::SetUp();
        s_sentMessages = &sent;
        core().Net().netSendGameMessage = &CaptureSentMessage;
    }
    void TearDown() override
    {
        // The hook is removed before the base class clears the scene, so messages caused by the
        // clearing do not land in the list.
        core().Net().netSendGameMessage = nullptr;
        s_sentMessages = nullptr;
        WorldMapCore::TearDown();
    }
    // A network game in which this machine acts.
    void Network()
    {
        core().networkGame = 1;
        core().localTurn = true;
    }
    // The messages sent so far of the type (the catalogue's name), each as
    // its own fields.
    std::vector<std::string> Sent(const std::string& type)
    {
        // Decodes the collected messages in sending order, drops the common header fields and
        // joins the rest with commas. A message that cannot be decoded fails the test even when it
        // is of another type.
        std::vector<std::string> found;
        for (const std::vector<uint8_t>& message : sent)
        {
            std::vector<std::string> lines;
            std::string reason;
            EXPECT_TRUE(ReadNetMessage(message.data(), uint32_t(message.size()), lines, reason)) << reason;
            if (lines.empty() || lines[0] != "type " + type)
                continue;
            std::string fields;
            for (size_t i = 1; i < lines.size(); ++i)
                if (!IsHeaderField(lines[i]))
                    fields += (fields.empty() ? "" : ", ") + lines[i];
            found.push_back(fields);
        }
        return found;
    }
    std::vector<std::vector<uint8_t>> sent;
};

// Makes three units: one outside a network game, one as a summon and one from a map object. Both
// network ones are announced, but only the summon gets the effect that ends it, which has to reach
// the other machines as a second message.
TEST_F(WorldMapSends, AWorldMapSummonIsMadeOnTheOtherMachinesWithTheEffectThatEndsIt)
{
    world.AddDesc("imp");
    ZPUID made;
    const float facing[3] = {0.0f, 0.0f, 0.0f};
    ASSERT_TRUE(core().SummonWorldUnit("imp", "empire", 10, facing, made, true, ZPUID()));
    EXPECT_TRUE(sent.empty()) << "outside a network game nothing leaves";

    Network();
    ASSERT_TRUE(core().SummonWorldUnit("imp", "empire", 11, facing, made, true, ZPUID()));
    const MRVUNIT* imp = MRVUNIT::FromId(made);
    ASSERT_NE(imp, nullptr);
    ASSERT_GE(imp->networkId, 0) << "the unit is one of the network's units";
    const std::string id = std::to_string(imp->networkId);
    const std::vector<std::string> makes = Sent("GMMRV_NM_MAKE_UNIT");
    ASSERT_EQ(makes.size(), 1u);
    // The comma closes the number, so "unit 1," cannot match a longer id such as 12.
    EXPECT_NE(makes[0].find("unit " + id + ","), std::string::npos) << makes[0];
    EXPECT_NE(makes[0].find("placement 803,"), std::string::npos) << makes[0];
    const std::vector<std::string> effects = Sent("GMMRV_NM_UNIT_CMD.ADD_EFFECT");
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_NE(effects[0].find("unit " + id + ","), std::string::npos) << effects[0];
    EXPECT_NE(effects[0].find("effect \"summon_suicide_wm\""), std::string::npos) << effects[0];
    const std::string name = imp->unitId.GetText();
    EXPECT_EQ(Records("Net_SendMakeUnit"), std::vector<std::string>{name + " 803"});
    EXPECT_EQ(Records("Net_SendAddEffect"), std::vector<std::string>{name + " summon_suicide_wm"});

    // A map object's unit is no summon: made once, with no effect.
    sent.clear();
    ASSERT_TRUE(core().SummonMapObjectUnit("imp", "empire", 12, 0.5f));
    const std::vector<std::string> objectMakes = Sent("GMMRV_NM_MAKE_UNIT");
    ASSERT_EQ(objectMakes.size(), 1u);
    EXPECT_NE(objectMakes[0].find("placement 291,"), std::string::npos) << objectMakes[0];
    EXPECT_TRUE(Sent("GMMRV_NM_UNIT_CMD.ADD_EFFECT").empty());
}

// Deletes a leader with one member and follows both on the wire and in the network's unit list.
// The member is reported before its leader.
TEST_F(WorldMapSends, AUnitAScriptDeletesIsDeletedOnTheOtherMachinesWithItsParty)
{
    Network();
    MRVUNIT& leader = Place("boss", "legions", 20);
    MRVUNIT& member = world.Make("grunt", "grunt_a", "legions", 20);
    ASSERT_TRUE(leader.AddPartyMember(&member));
    // Only the leader is named, yet the member gets an id as well; the check below makes sure that
    // the two differ.
    ASSERT_TRUE(core().Net().Net_AddNetUnit(leader.id, true, false));
    const std::string leaderId = std::to_string(leader.networkId);
    const std::string memberId = std::to_string(member.networkId);
    ASSERT_NE(leaderId, memberId);
    // The ids are copied now, because the units cannot be asked any more after the deletion.
    const ZPUID leaderUid = leader.id;
    const ZPUID memberUid = member.id;
    core().Script().DeleteUnit(&leader, nullptr, true);
    EXPECT_EQ(Sent("GMMRV_NM_DELETE_UNIT"), (std::vector<std::string>{"unit " + memberId, "unit " + leaderId}));
    EXPECT_EQ(Records("Net_SendDeleteUnit"), (std::vector<std::string>{"grunt_a", "boss"}));
    // Neither keeps its network id: the network game forgets both.
    EXPECT_LT(core().Net().netUnits.Find(memberUid), 0);
    EXPECT_LT(core().Net().netUnits.Find(leaderUid), 0);

    // Without the network flag the peers are not told.
    sent.clear();
    MRVUNIT& other = Place("other", "legions", 21);
    core().Script().DeleteUnit(&other, nullptr, false);
    EXPECT_TRUE(Sent("GMMRV_NM_DELETE_UNIT").empty());
}

// Opening and closing use the same message and differ in its last field: 0 opens and 1 closes. The
// side is sent as a race index, not as text.
TEST_F(WorldMapSends, TheFogAScriptOpensOrClosesIsOpenedOrClosedOnTheOtherMachines)
{
    Network();
    core().OpenFog(12, 2);
    core().World().CloseFog(12, 2);
    const std::string side = "side " + std::to_string(RaceIndexOfKey("empire"));
    EXPECT_EQ(Sent("GMMRV_NM_LIGHT_HISTORY_AREA"),
              (std::vector<std::string>{side + ", centre 12, radius 2, flag 0", side + ", centre 12, radius 2, flag 1"}));
    EXPECT_EQ(Records("Net_SendLightHistoryArea"), (std::vector<std::string>{"empire 12 2 0", "empire 12 2 1"}));

    // Another machine's turn tells nobody.
    sent.clear();
    // Another machine has the turn, so the fog is still opened here but no message goes out.
    core().localTurn = false;
    core().OpenFog(30, 1);
    EXPECT_TRUE(Sent("GMMRV_NM_LIGHT_HISTORY_AREA").empty());
}

// A unit waiting in the delete queue still has its network id. Releasing the game data destroys it
// and must give the id back, or the list would keep an entry for a unit that is gone.
TEST_F(WorldMapSends, AQueuedUnitLeavesTheNetworksUnitsAsItIsDestroyed)
{
    Network();
    MRVUNIT& unit = world.Make("grunt", "queued", "legions", 20);
    ASSERT_TRUE(core().Net().Net_AddNetUnit(unit.id, false, false));
    // Both ids are saved before the release, since the checks below need them after the unit is
    // destroyed.
    const ZPUID id = unit.id;
    const std::string networkId = std::to_string(unit.networkId);
    ASSERT_GE(IndexOfUid(core().Net().netUnits, id), 0);
    core().deleteQueue.Add(id);
    core().ReleaseGameData();
    EXPECT_EQ(MRVUNIT::FromId(id), nullptr);
    EXPECT_LT(IndexOfUid(core().Net().netUnits, id), 0);
    EXPECT_EQ(Records("Net_RmNetUnit"), std::vector<std::string>{networkId});
}

TEST_F(WorldMapSends, AQuickSaveOrLoadRefusedInANetworkGameShowsWhyInTheStatusLine)
{
    TempDir folder;
    // The file translates the message for saving and leaves out the one for loading, so one run
    // shows both the translated text and the bare id.
    const std::string file = folder.Write("texts.txt", "sid_cantsaverightnow \"Not now\"\n");
    TRANSLATE translate;
    ScopedGlobal<TRANSLATE> useTranslate(g_translate, &translate);
    ASSERT_TRUE(translate.LoadTextFile(file.c_str()));
    Network();
    core().View().Objectives().Clear();
    core().Saves().QuickSave();
    core().Saves().AskQuickLoad();
    // The status text keeps the id of the latest refusal, untranslated, while the lines on the
    // screen go through the texts.
    EXPECT_STREQ(core().Saves().GetSaveStatusText().GetText(), "sid_cantloadrightnow");
    // Translated where the texts have it, the id itself where they do not.
    std::vector<std::string> lines;
    for (const ObjectiveLine& line : core().View().Objectives().GetMainLines())
        lines.push_back(line.text.GetText());
    EXPECT_EQ(lines, (std::vector<std::string>{"Not now", "sid_cantloadrightnow"}));
    EXPECT_EQ(Records("ShowStatusLine"), (std::vector<std::string>{"Not now", "sid_cantloadrightnow"}));
}

} // namespace

namespace {

// The right mouse button pressed (and nothing else) over a given cell.
class RightButtonInput : public ZP_INPUT
{
public:
    // Answers true for each action asked about, but reports those other than the right button as
    // up, so nothing else can react in the step.
    bool GetActionState(int32_t action, InputActionState& out) override
    {
        out = InputActionState();
        out.state = action == rightAction ? rightState : INPUT_STATE_UP;
        return true;
    }
    int32_t rightAction = -1;
    int32_t rightState = INPUT_STATE_UP;
};

// Lets a test choose the cell under the mouse, since there is no camera here that could find one.
class CursorHexmap : public ZPHexmap
{
public:
    bool GetCellUnderCursor(int32_t& cell) override
    {
        cell = cursorCell;
        return true;
    }
    int32_t cursorCell = -1;
};

// Replaces the fixture's map by one with a chosen cursor cell and runs the real step. The card
// opens on the press, for foreign and own units alike; holding the button or pressing over an
// empty hex opens nothing.
TEST_F(WorldMapCore, TheWorldMapStepOpensTheCardOfTheUnitUnderTheRightButton)
{
    CursorHexmap cursorMap;
    cursorMap.SetSize(8, 6);
    cursorMap.SetAllCellFogFlags(0);
    // The raider has to be visible to the player, or its card could depend on the fog instead of
    // the button.
    cursorMap.fogOff = 1;
    cursorMap.playerSide = "empire";
    scene().hexmap = &cursorMap;
    RightButtonInput input;
    ScopedGlobal<ZP_INPUT> useInput{g_input, &input};
    scene().RightClickAction = 5;
    // Has to be the same action number as the scene's, because the input object answers for this
    // one alone.
    input.rightAction = 5;
    MRVUNIT& hero = Place("hero", "empire", 9);
    Place("raider", "legions", 20);
    scene().SetActiveUnit(hero.id);
    scene().PlaceUnitsOnHexes();
    // Returns the screens shown since the last call and clears the record, so each row sees its
    // own step and not those before it.
    const auto shown = [&] {
        std::string text;
        for (const InterfaceCallRecord& call : TraceOf(core()).GetInterfaceCalls())
            if (call.call == "show")
                text += std::string(call.screen.GetText()) + ";";
        TraceOf(core()).ClearInterfaceCalls();
        return text;
    };
    TraceOf(core()).ClearInterfaceCalls();
    const struct
    {
        int32_t cell;
        int32_t state;
        const char* screens;
    } cases[] = {
        {20, INPUT_STATE_PRESSED, "UnitInfoInterface;"}, // the raiders
        {9, INPUT_STATE_PRESSED, "UnitInfoInterface;"},  // the player's own leader
        {20, INPUT_STATE_HELD, ""},                      // held: nothing more opens
        {30, INPUT_STATE_PRESSED, ""},                   // an empty hex
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.cell) + " state " + std::to_string(c.state));
        cursorMap.cursorCell = c.cell;
        input.rightState = c.state;
        core().World().UpdateWorldMap();
        EXPECT_EQ(shown(), c.screens);
    }
    // The map is local to this test. The scene is emptied while that map still exists, and then
    // gets the fixture's map back for TearDown.
    scene().Clear();
    scene().hexmap = map.get();
}

} // namespace
