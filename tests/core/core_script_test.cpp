// The core as the target of the quest scripts' commands: the scripted
// camera and its errors, unit changes and deletions, objectives and the
// dialog for computer sides, units added to parties; and the core's small
// services: the time of day, status lines, the camera lock count, kill
// statistics, interface sounds and the battle log.
#include "game/scene/gmMRVAcShop.h"
#include "game/scene/gmMRVQuest.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game-scene/scene_test_support.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_translate.h"
#include "scene/zp_camera_controller.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "kit/core_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// The message of the script error the call raises, "" for none.
std::string ScriptErrorOf(const std::function<void()>& call)
{
    // Catches the script exception type alone, so an exception of another type passes through and
    // fails the test by itself. A script error with an empty message would read as no error.
    try
    {
        call();
    }
    catch (const GMMRV_SCRIPT_EXCEPTION& error)
    {
        return error.message.GetText();
    }
    return "";
}

// Common fixture: a world map of 8 by 6 cells, so 48 cells numbered 0 to 47, on which the empire
// is human and the legions are a computer side. The core is reached through world.core and the
// camera through the map.
class CoreScript : public WorldMapSceneTest
{
protected:
    CoreScript() : WorldMapSceneTest(8, 6) {}
    void SetUp() override
    {
        // The base set-up has to run first: the lines below dereference the sides it provides
        // without a null check.
        WorldMapSceneTest::SetUp();
        // Player type 1 is a human side and 0 a computer side. Many cases below depend on which of
        // the two is the acting side.
        scene().FindPlaySide("empire")->playerType = 1;
        scene().FindPlaySide("legions")->playerType = 0;
        scene().CurrentSide = "empire";
        // Drops whatever the set-up itself recorded, so a test that reads the trace sees its own
        // calls.
        TraceOf(core()).ClearRecords();
    }
    GMMRVCORE& core() { return world.core; }
    CameraController& camera() { return map->camera; }
    // Needs a queue with at least one move: on an empty one the unsigned count minus 1 would wrap
    // to a huge index. The tests assert the count before they call it.
    const CameraMove& LastMove() { return *camera().moves[camera().moves.GetCount() - 1]; }
    // Gathers the events of one name, compared without regard to case, as "param1 param2" in
    // posting order. A kill of boss by slayer reads "boss slayer".
    std::vector<std::string> Events(const char* name)
    {
        std::vector<std::string> out;
        for (const MRVSCRIPTEVENT& e : scene().Events)
            if (e.name.EqualNoCase(name))
                out.push_back(std::string(e.param1.GetText()) + " " + e.param2.GetText());
        return out;
    }

    // Captures for the whole life of the fixture, so it sums up the lines of all rows of a table.
    // Tests that need the lines of one row open a capture of their own inside the loop.
    LogCapture log;
};

TEST_F(CoreScript, CameraCommandsQueueMovesAndRaiseTheirErrors)
{
    Place("hero", "empire", 9);
    // With 48 cells the last valid index is 47, so passing the count itself is the smallest index
    // past the end.
    const int32_t cells = int32_t(map->GetCellCount());
    const struct
    {
        const char* name;
        std::function<void(GMMRVCORE&)> call;
        const char* error;
        // Moves in the queue after the call. A command that raises an error must leave it at 0, so
        // a bad target can't leave a half-made move behind.
        uint32_t queued;
    } cases[] = {
        {"MoveCamera to a cell", [](GMMRVCORE& c) { c.Script().MoveCamera(5, 1.0f, 2.0f, -1.0f, -1.0f); }, "", 1},
        {"MoveCamera one past the last cell",
         [&](GMMRVCORE& c) { c.Script().MoveCamera(cells, 1.0f, 0.0f, -1.0f, -1.0f); }, "wrong target hex number '48'",
         0},
        {"MoveCamera -1 only ends a hold", [](GMMRVCORE& c) { c.Script().MoveCamera(-1, 1.0f, 0.0f, -1.0f, -1.0f); },
         "", 0},
        {"SetCamera past the last cell does nothing",
         [&](GMMRVCORE& c) { c.Script().SetCamera(cells + 3, 1.0f, -1.0f, -1.0f); }, "", 0},
        {"SetCamera on a cell", [](GMMRVCORE& c) { c.Script().SetCamera(7, 1.0f, -1.0f, -1.0f); }, "", 1},
        {"Camera on an unknown unit",
         [](GMMRVCORE& c) { c.Script().Camera("intro", "", 1.0f, "ghost", -1, -1.0f, -1.0f, 0.0f); },
         "unknown unit 'ghost'", 0},
        {"Camera on a hex off the map",
         [](GMMRVCORE& c) { c.Script().Camera("intro", "", 1.0f, "", -2, -1.0f, -1.0f, 0.0f); },
         "wrong target hex number '-2'", 0},
        {"Camera with a negative lock time and no lock camera",
         [](GMMRVCORE& c) { c.Script().Camera("intro", "", -1.0f, "", 3, -1.0f, -1.0f, 0.0f); },
         "wrong lock time value '-1.000000'", 0},
        {"Camera on a unit",
         [](GMMRVCORE& c) { c.Script().Camera("intro", "", 1.0f, "hero", -1, -1.0f, -1.0f, 0.0f); }, "", 1},
        {"MoveCameraOnUnit of an unknown unit logs",
         [](GMMRVCORE& c) { c.Script().MoveCameraOnUnit("ghost", 1.0f, 0.0f, -1.0f, -1.0f); }, "", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Emptying the queue also releases a named camera. Without it the row that queues "intro"
        // on the hero would make the following MoveCameraOnUnit raise the error for a held camera
        // instead of logging the unknown unit.
        camera().ClearMoves();
        EXPECT_EQ(ScriptErrorOf([&] { c.call(core()); }), c.error);
        EXPECT_EQ(camera().moves.GetCount(), c.queued);
    }
    // This command reports an unknown unit in the log and raises nothing, unlike Camera, which
    // raises "unknown unit 'ghost'" for the same name.
    EXPECT_TRUE(log.Contains("GMMRVCORE::MoveCameraOnUnit : unit 'ghost' not found"));
}

TEST_F(CoreScript, ANamedCameraHoldsTheViewUntilReleased)
{
    // The first argument is the camera's own id, the second the camera it is locked to (none here)
    // and the third the lock time. The target is hex 3, as no unit is named.
    core().Script().Camera("intro", "", 5.0f, "", 3, -1.0f, -1.0f, 0.0f);
    ASSERT_EQ(camera().moves.GetCount(), 1u);
    EXPECT_STREQ(core().Script().GetScriptCameraId().GetText(), "intro");
    const struct
    {
        const char* command;
        std::function<void()> call;
    } refused[] = {
        {"SetCamera", [&] { core().Script().SetCamera(4, 0.0f, -1.0f, -1.0f); }},
        {"MoveCamera", [&] { core().Script().MoveCamera(4, 1.0f, 0.0f, -1.0f, -1.0f); }},
        {"MoveCameraBack", [&] { core().Script().MoveCameraBack(1.0f); }},
        {"SetCameraOnUnit", [&] { core().Script().SetCameraOnUnit("hero", 0.0f, -1.0f, -1.0f); }},
        {"MoveCameraOnUnit", [&] { core().Script().MoveCameraOnUnit("hero", 1.0f, 0.0f, -1.0f, -1.0f); }},
    };
    // No unit "hero" is placed in this test, yet the two unit commands raise the same error as the
    // others: the held camera is checked before the unit is looked up.
    for (const auto& r : refused)
    {
        SCOPED_TRACE(r.command);
        EXPECT_EQ(ScriptErrorOf(r.call), std::string("expect Camera('intro') instead ") + r.command);
    }
    // A second Camera command is refused too if its id differs from the one that holds the view.
    EXPECT_EQ(ScriptErrorOf([&] { core().Script().Camera("outro", "", 1.0f, "", 3, -1.0f, -1.0f, 0.0f); }),
              "expect camera id 'intro' instead 'outro'");
    // The id compares without regard to case.
    EXPECT_EQ(ScriptErrorOf([&] { core().Script().Camera("INTRO", "", 1.0f, "", 4, -1.0f, -1.0f, 0.0f); }), "");
    // One move from the first "intro" and one from "INTRO"; the six refused calls between them
    // queued nothing.
    EXPECT_EQ(camera().moves.GetCount(), 2u);
    // Released: the queue has played out.
    camera().ClearMoves();
    // The same command with the same arguments was refused above, so the emptied queue alone makes
    // the difference.
    EXPECT_EQ(ScriptErrorOf([&] { core().Script().SetCamera(4, 0.0f, -1.0f, -1.0f); }), "");
}

TEST_F(CoreScript, ACameraLockedToAnotherWithoutTargetKeepsItsPlace)
{
    // A target away from the origin, so that keeping the place can be told from falling back to
    // zero.
    camera().target = Vector3(1.0f, 0.0f, 2.0f);
    // An empty unit name together with hex -1 means no target. This differs from hex -2, which is
    // refused as a wrong hex number.
    core().Script().Camera("follow", "intro", 0.0f, "", -1, -1.0f, -1.0f, 0.5f);
    ASSERT_EQ(camera().moves.GetCount(), 1u);
    const CameraMove& move = LastMove();
    // The queued move carries the id of the camera it is locked to, not its own id "follow".
    EXPECT_STREQ(move.cameraId.GetText(), "intro");
    EXPECT_LT(move.hold, 0.0f) << "held until the other camera lets go";
    // Start and end are compared with each other, so the camera has no way to travel in the plane
    // of the map while it is held.
    EXPECT_FLOAT_EQ(move.endTarget.x, move.startTarget.x);
    EXPECT_FLOAT_EQ(move.endTarget.z, move.startTarget.z);
}

TEST_F(CoreScript, MoveCameraMinusOneEndsTheHoldOfTheLastMove)
{
    // The third argument is the hold. A negative one has no end of its own, so the view stays
    // until something ends it.
    core().Script().MoveCamera(5, 1.0f, -1.0f, -1.0f, -1.0f);
    ASSERT_LT(LastMove().hold, 0.0f);
    // Cell -1 is not a target here: the command changes the last queued move, setting its hold to
    // 0, and adds no move.
    core().Script().MoveCamera(-1, 0.0f, 0.0f, -1.0f, -1.0f);
    EXPECT_EQ(camera().moves.GetCount(), 1u);
    EXPECT_EQ(LastMove().hold, 0.0f);
}

TEST_F(CoreScript, SetPartyHpTakesAPercentageOfTheMaximumAndZeroStartsTheFade)
{
    // A maximum of 75 makes the rounding visible: 50 percent is 37.5 and gives 37, 1 percent is
    // 0.75 and gives 0, which kills the unit just as 0 percent does. 250 percent would be 187 and
    // is held at the maximum of 75.
    world.AddDesc("sturdy", 75);
    const struct
    {
        int32_t percentage;
        int32_t hp;
        bool dying;
    } cases[] = {{50, 37, false}, {100, 75, false}, {250, 75, false}, {1, 0, true}, {0, 0, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.percentage);
        // Every row makes a new unit with the id "tank". The scene is emptied first so that
        // SetPartyHP, which searches by name, finds the one of this row.
        scene().Clear();
        MRVUNIT& unit = world.Make("sturdy", "tank", "empire", 4);
        ASSERT_TRUE(scene().AddUnit(unit.id, 0, "empire", 4, false));
        ASSERT_EQ(unit.GetMaxHp(), 75);
        EXPECT_TRUE(core().Script().SetPartyHP("tank", c.percentage));
        EXPECT_EQ(unit.hp, c.hp);
        EXPECT_EQ(unit.deathStarted, c.dying);
        // Fade mode 2 has to appear exactly when the hit points reach 0. A living unit in that
        // mode fails as well as a dying one without it.
        EXPECT_EQ(unit.fadeMode == 2, c.dying);
    }
    EXPECT_FALSE(core().Script().SetPartyHP("nobody", 50));
}

TEST_F(CoreScript, DeletingALeaderDestroysItsPartyAndReserveAndPostsOneKillUnit)
{
    MRVUNIT& leader = Place("boss", "legions", 20);
    MRVUNIT& slayer = Place("slayer", "empire", 21);
    // Writes the attacker record by hand in place of a fight; it names the other unit by id, not
    // by pointer.
    MRVATTACKERRECORD hit;
    hit.other = slayer.id;
    leader.attackerRecords.push_back(hit);
    MRVUNIT& first = world.Make("grunt", "grunt_a", "legions", 20);
    MRVUNIT& second = world.Make("grunt", "grunt_b", "legions", 20);
    MRVUNIT& spare = world.Make("grunt", "grunt_c", "legions", 20);
    ASSERT_TRUE(leader.AddPartyMember(&first));
    ASSERT_TRUE(leader.AddPartyMember(&second));
    // The reserve holds ids, while the party takes the unit itself. The deletion has to clear both
    // kinds.
    leader.reserve.Add(spare.id);
    // The ids are copied before the deletion, because the references to these units dangle after
    // it and must not be used to ask for an id.
    const ZPUID ids[] = {leader.id, first.id, second.id, spare.id};
    // Removes the events of the set-up, so what is left afterwards comes from the deletion.
    scene().Events.RemoveAll();
    // The null second argument names no unit, so the killer in the event has to come from the
    // attacker record.
    core().Script().DeleteUnit(&leader, nullptr, false);
    for (const ZPUID& id : ids)
        EXPECT_EQ(MRVUNIT::FromId(id), nullptr);
    // The last unit that hit the leader is its killer, for the quests by
    // name and by the event's "killer" attribute.
    EXPECT_EQ(Events("Kill Unit"), std::vector<std::string>{"boss slayer"});
    for (const MRVSCRIPTEVENT& e : scene().Events)
        if (e.name.EqualNoCase("Kill Unit"))
        {
            // Asserted because the next line reads through the pointer; param2 alone would not
            // show that the attributes were filled.
            ASSERT_NE(e.attributes, nullptr);
            const char* killer = e.attributes->GetString("killer");
            EXPECT_STREQ(killer ? killer : "", "slayer");
        }
    // Besides the lookup by id, the map's own unit list must have let go of the leader, or it
    // would keep an id that leads nowhere.
    EXPECT_EQ(IndexOfUid(scene().Units, ids[0]), -1);
}

TEST_F(CoreScript, ObjectivesAndDialogsWaitForAHumanSide)
{
    const struct
    {
        const char* acting;
        bool added;
    } cases[] = {{"empire", true}, {"legions", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.acting);
        // Objectives and events are emptied for every row, since both are counted below and the
        // empire's objective would otherwise still be there for the legions.
        core().View().Objectives().Clear();
        scene().Events.RemoveAll();
        scene().CurrentSide = c.acting;
        EXPECT_EQ(core().Script().AddObjectiveID("obj_ford", "Objective_Hold_Ford", 0, 0), c.added);
        EXPECT_EQ(core().View().Objectives().GetObjectives().size(), c.added ? 1u : 0u);
        // The answer is true for both sides, so a script can't tell from it whether a dialog was
        // really shown. The difference lies in the event below.
        EXPECT_TRUE(core().Script().OpenDialog("vale_elder"));
        // A computer side hears the dialog's end at once.
        EXPECT_EQ(Events("Dialog Complete").size(), c.added ? 0u : 1u);
    }
    // The loop ended with the legions acting, and a computer side would be refused the objectives
    // that follow.
    scene().CurrentSide = "empire";
    core().View().Objectives().Clear();
    ASSERT_TRUE(core().Script().AddObjectiveID("obj_ford", "Objective_Hold_Ford", 1, 0));
    // The panel keeps a second objective of the same id; ids compare without
    // case and the earlier one is the one found.
    EXPECT_TRUE(core().Script().AddObjectiveID("OBJ_FORD", "Objective_Other", 0, 0));
    ASSERT_EQ(core().View().Objectives().GetObjectives().size(), 2u);
    // Index 0 is the objective added first. The third argument of the command was 1, which makes
    // it secondary.
    const Objective& added = *core().View().Objectives().GetObjectives()[0];
    EXPECT_FALSE(added.main) << "secondary 1 is not a main objective";
    EXPECT_EQ(added.colour, 0xFFDDDDDDu);
    EXPECT_STREQ(added.font.GetText(), "Bookman_22");
    EXPECT_TRUE(core().Script().CompleteObjective("obj_ford", true, true));
    // Both entries match the id "obj_ford" without regard to case, but completing it changes the
    // first one alone; the second stays at state 0.
    EXPECT_EQ(core().View().Objectives().GetObjectives()[0]->state, 1);
    EXPECT_EQ(core().View().Objectives().GetObjectives()[1]->state, 0);
    EXPECT_FALSE(core().Script().CompleteObjective("unknown", false, true));
    // A null name answers false and is logged, where the computer side above got true for a dialog
    // it did not see.
    EXPECT_FALSE(core().Script().OpenDialog(nullptr));
    EXPECT_TRUE(log.Contains("Invalid Dialog File Name: null"));
}

TEST_F(CoreScript, AddUnitMovesAPlacedUnitOfThatNameIntoTheParty)
{
    MRVUNIT& leader = Place("captain", "empire", 10);
    MRVUNIT& scout = Place("scout", "empire", 11);
    // Taken before the command to show a move and not a copy: a scout that was made anew would
    // leave the count as it is.
    const uint32_t placed = scene().Units.GetCount();
    ASSERT_TRUE(core().Script().AddUnit("captain", "scout", 3));
    EXPECT_TRUE(leader.IsInParty(scout.id));
    EXPECT_EQ(scene().Units.GetCount(), placed - 1) << "the scout left the map's list, nobody was made";

    // There is a description "recruit" but no placed unit of that name, so this time the command
    // has to make the unit. The party then holds the scout and the recruit.
    world.AddDesc("recruit");
    ASSERT_TRUE(core().Script().AddUnit("captain", "recruit", 1));
    EXPECT_EQ(leader.partyMembers.GetCount(), 2u);
    EXPECT_FALSE(core().Script().AddUnit("nobody", "recruit", 1));
}

TEST_F(CoreScript, UnknownUnitsAndHexesChangeNothing)
{
    const struct
    {
        const char* name;
        std::function<bool(GMMRVCORE&)> call;
    } cases[] = {
        {"MoveUnit", [](GMMRVCORE& c) { return c.Script().MoveUnit("ghost", 3); }},
        {"MoveUnitAt", [](GMMRVCORE& c) { return c.Script().MoveUnitAt(3, 4); }},
        {"MoveUnitAt off the map", [](GMMRVCORE& c) { return c.Script().MoveUnitAt(-5, 4000); }},
        {"AddItem", [](GMMRVCORE& c) { return c.Script().AddItem("ghost", "potion"); }},
        {"RemoveItem", [](GMMRVCORE& c) { return c.Script().RemoveItem("ghost", "potion"); }},
        {"AddItemToUnitAt", [](GMMRVCORE& c) { return c.Script().AddItemToUnitAt(4000, "potion"); }},
        {"PlayAnimation", [](GMMRVCORE& c) { return c.Script().PlayAnimation("ghost", "idle"); }},
        {"FadeUnit", [](GMMRVCORE& c) { return c.Script().FadeUnit("ghost", 500, true, true); }},
        {"RotateUnit", [](GMMRVCORE& c) { return c.Script().RotateUnit("ghost", 3); }},
        {"AddObjectItem", [](GMMRVCORE& c) { return c.Script().AddObjectItem(4000, "potion"); }},
        {"PlayFX off the map", [](GMMRVCORE& c) { return c.Script().PlayFX("", 4000); }},
        {"PlayFXOnUnit", [](GMMRVCORE& c) { return c.Script().PlayFXOnUnit("", "ghost"); }},
        {"AddShopItem", [](GMMRVCORE& c) { return c.Script().AddShopItem(-1, "potion"); }},
        {"MoveToGarrison", [](GMMRVCORE& c) { return c.Script().MoveToGarrison("ghost", 3); }},
        {"MoveToGuest", [](GMMRVCORE& c) { return c.Script().MoveToGuest(3, "ghost"); }},
        {"AddUnitToMercenary", [](GMMRVCORE& c) { return c.Script().AddUnitToMercenary(3, "ghost", 10, 1); }},
    };
    // The one unit on the map, on hex 9. Hexes 3 and 4 in the table are valid but empty, while -5
    // and 4000 lie outside the 48 cells.
    Place("hero", "empire", 9);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Two checks in one: the inner one wants the answer false, the outer one wants no script
        // error. If the call raises, the inner check is skipped and the outer one reports the
        // message.
        EXPECT_EQ(ScriptErrorOf([&] { EXPECT_FALSE(c.call(core())); }), "");
    }
    // The hero must still be first in the unit list and on its own hex, since none of the failed
    // commands named it.
    EXPECT_EQ(MRVUNIT::FromId(scene().Units[0])->hex, 9);
}

// The value is masked with 3, not limited to the range: 5 is binary 101 and gives 1, 6 is 110 and
// gives 2, and -1 has all bits set and gives 3.
TEST_F(CoreScript, TheTimeOfDayKeepsTheLowTwoBits)
{
    const struct
    {
        int32_t value;
        int32_t stored;
        const char* name;
    } cases[] = {{0, 0, "morning"}, {5, 1, "noon"}, {2, 2, "evening"}, {3, 3, "night"}, {-1, 3, "night"}, {6, 2, "evening"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        // The answer is the value as stored, not as passed in.
        EXPECT_EQ(core().Script().SetDaytime(c.value, false), c.stored);
        EXPECT_STREQ(core().Script().GetDaytimeName().GetText(), c.name);
    }
    // The second argument asks for a blend. The factor then starts at 0, while a change without
    // blend sets it to 1 at once, even though the blend before it had not run on.
    core().Script().SetDaytime(1, true);
    EXPECT_EQ(core().Turns().GetDaytimeBlendFactor(), 0.0f) << "a blend starts from the old lighting";
    core().Script().SetDaytime(2, false);
    EXPECT_EQ(core().Turns().GetDaytimeBlendFactor(), 1.0f) << "without blend the lighting is whole at once";
}

TEST_F(CoreScript, StatusLinesGoToALocalHumanOrTheNeutralsController)
{
    // Creates the neutral side if it is missing, because the rows below dereference it.
    scene().GetOrAddPlaySide("neutral");
    const struct
    {
        const char* name;
        int32_t mode;
        const char* acting;
        // Uses the player types of the set-up, 1 for human and 0 for computer. Where a controller
        // is set in battle it outweighs this value: type 1 with the legions as controller shows
        // nothing, type 0 with the empire shows the line.
        int32_t neutralType;
        const char* controller;
        bool shown;
    } cases[] = {
        {"human on the map", MRV_GAME_MODE_WORLD_MAP, "empire", 0, nullptr, true},
        {"computer on the map", MRV_GAME_MODE_WORLD_MAP, "legions", 0, nullptr, false},
        {"neutrals played for by a human in battle set-up", MRV_GAME_MODE_START_BATTLE, "neutral", 0, "empire", true},
        {"neutrals played for by the computer", MRV_GAME_MODE_START_BATTLE, "neutral", 1, "legions", false},
        {"no controller: the neutral side's own type", MRV_GAME_MODE_START_BATTLE, "neutral", 1, nullptr, true},
        {"the controller counts only in battle", MRV_GAME_MODE_WORLD_MAP, "neutral", 0, "empire", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        core().View().Objectives().Clear();
        core().gameMode = c.mode;
        scene().CurrentSide = c.acting;
        scene().FindPlaySide("neutral")->playerType = c.neutralType;
        // A null controller leaves the decision to the neutral side's own type, as the fifth row
        // shows.
        core().neutralsController = c.controller ? scene().FindPlaySide(c.controller) : nullptr;
        EXPECT_EQ(core().Script().ShowStatusLine("All quiet"), c.shown);
        // Asserted, since the lines below read entry 0, which exists only if the count is 1.
        ASSERT_EQ(core().View().Objectives().GetMainLines().GetCount(), c.shown ? 1u : 0u);
        EXPECT_EQ(core().View().Objectives().GetSecondaryLines().GetCount(), 0u) << "a status line is a main line";
        if (c.shown)
        {
            const ObjectiveLine& line = core().View().Objectives().GetMainLines()[0];
            EXPECT_STREQ(line.text.GetText(), "All quiet");
            // The mask drops the top byte, so the check holds whatever that byte is and compares
            // the lower three.
            EXPECT_EQ(line.colour & 0xFFFFFFu, 0xDDDDDDu);
            EXPECT_STREQ(line.font.GetText(), "Bookman_22");
        }
    }
    // Both are members of the core that the rows set directly; they go back to the plain state
    // before the tear-down.
    core().neutralsController = nullptr;
    core().gameMode = MRV_GAME_MODE_WORLD_MAP;
}

TEST_F(CoreScript, CameraLockCountsNeverGoBelowZero)
{
    // With control enabled, the expected answer in every row follows from the count alone: allowed
    // at 0, refused at 1.
    core().cameraControlEnabled = true;
    const struct
    {
        const char* steps;
        int32_t count;
        bool allowed;
        bool complaint;
    } cases[] = {
        {"u", 0, true, true},
        {"l", 1, false, false},
        {"llu", 1, false, false},
        {"llUu", 0, true, false},
        {"uul", 1, false, true},
        {"uulu", 0, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.steps);
        // Starts each row from 0. An unlock at 0 logs a complaint and leaves the count there, so
        // "uul" ends at 1 and not at -1, and a later lock still takes effect.
        core().Screens().cameraLock = 0;
        // A capture for this row alone, or the complaint of the first row would be found in the
        // rows that expect none.
        LogCapture steps;
        // The letter l locks and any other letter unlocks, so the capital U in "llUu" is an unlock
        // like the small one.
        for (const char* s = c.steps; *s; ++s)
            if (*s == 'l')
                core().Screens().LockCameraControl();
            else
                core().Screens().UnlockCameraControl();
        EXPECT_EQ(core().Screens().cameraLock, c.count);
        EXPECT_EQ(core().Screens().IsCameraControlAllowed(), c.allowed);
        EXPECT_EQ(steps.Contains("UnlockCameraControl without LockCameraControl"), c.complaint);
    }
}

// The names are compared without regard to case, as the capital rows show. One kill can count
// twice: the dragonbone of the undead side raises slots 32 and 37, while a neutral bear raises
// none.
TEST_F(CoreScript, KillsCountByTheVictimsProfileAndSide)
{
    const struct
    {
        const char* profile;
        const char* side;
        std::vector<int32_t> slots;
    } cases[] = {
        {"neutrals_wolfsnow", "neutral", {25}},
        {"NEUTRALS_TROLL", "neutral", {28}},
        {"neutrals_dragonbone", "undead", {32, 37}},
        {"elves_ranger", "elves", {36}},
        {"empire_melee", "Empire", {34}},
        {"demons_melee", "legions", {35}},
        {"neutrals_bear", "neutral", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.profile);
        MRV_PLAYSIDE* killer = scene().FindPlaySide("empire");
        // The killer is the same side in all rows, so its counters are set to 0 before each of
        // them and can be compared with exactly 1.
        for (int32_t& value : killer->statistics)
            value = 0;
        MRVUNIT& victim = world.Make(c.profile, c.profile, c.side, 3);
        core().CountKillStatistics("empire", &victim);
        // Goes through all slots and not just the expected ones, so a kill that lands in a wrong
        // slot fails too.
        for (int32_t slot = 0; slot < int32_t(MRV_PLAYSIDE_STAT_COUNT); ++slot)
        {
            const bool counted = std::find(c.slots.begin(), c.slots.end(), slot) != c.slots.end();
            EXPECT_EQ(killer->statistics[slot], counted ? 1 : 0) << "slot " << slot;
        }
        // The victim was made but not put into the scene, so the test disposes of it itself.
        delete &victim;
    }
}

TEST_F(CoreScript, AnUnseenBattleIsSilentAndAnEventWithoutAliasIsReported)
{
    const struct
    {
        const char* name;
        int32_t mode;
        bool unseen;
        bool hidden;
        bool heard;
    } cases[] = {
        {"world map", MRV_GAME_MODE_WORLD_MAP, false, false, true},
        {"seen battle", MRV_GAME_MODE_ARENA, false, false, true},
        {"unseen battle", MRV_GAME_MODE_ARENA, true, false, false},
        {"hidden battle", MRV_GAME_MODE_ARENA, false, true, false},
        {"unseen flag outside the arena", MRV_GAME_MODE_WORLD_MAP, true, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TraceOf(core()).ClearInterfaceSounds();
        // The two battle flags silence a sound only together with the arena mode: the last row has
        // the unseen flag set on the world map and is still heard.
        core().gameMode = c.mode;
        core().Battle().battleUnseen = c.unseen;
        core().Battle().battleHidden = c.hidden;
        LogCapture heard;
        core().Sound().PlayGEISSound(26, 1.0f);
        // A heard sound is recorded once even though no alias is found for it; a silent one must
        // not reach the trace at all.
        EXPECT_EQ(TraceOf(core()).GetInterfaceSounds().GetCount(), c.heard ? 1u : 0u);
        // The test's databases hold no interface sounds: a heard event has no alias.
        EXPECT_EQ(heard.Contains("alias"), c.heard);
    }
    // The flags and the mode are set directly on the core, so they are put back for the tear-down.
    core().Battle().battleUnseen = false;
    core().Battle().battleHidden = false;
    core().gameMode = MRV_GAME_MODE_WORLD_MAP;
}

// Adds a small translation table, so the expected lines depend on the templates written here and
// on no game data.
class BattleLog : public CoreScript
{
protected:
    void SetUp() override
    {
        CoreScript::SetUp();
        // One entry per line: a key, then the quoted template. The $(...) marks are filled in by
        // the battle log, and the "_anon" forms serve when nobody is named as the source.
        const std::string file = m_folder.Write("log.txt", R"T(
sid_log_damage_for_enemy "$(attacker) hits $(target) for $(dmg)$(crit)"
sid_log_damage_for_enemy_anon "$(target) takes $(dmg)$(crit) [$(attacker)]"
sid_log_crit " (critical)"
sid_log_heal "$(attacker) heals $(target) by $(heal)"
sid_log_heal_anon "$(target) regains $(heal)"
buble_hit "-$(dmg)!"
buble_hit_heal "+$(heal)"
)T");
        ASSERT_TRUE(m_translate.LoadTextFile(file.c_str()));
    }

    TempDir m_folder;
    TRANSLATE m_translate;
    // Points the global translator at the table of this fixture. Declared after the table, it is
    // destroyed before it, so the global is restored while the table still exists.
    ScopedGlobal<TRANSLATE> m_use{g_translate, &m_translate};
};

TEST_F(BattleLog, LinesComeFromTheTranslatedTemplates)
{
    MRVUNIT& knight = Place("knight", "empire", 3);
    MRVUNIT& brute = Place("brute", "legions", 4);
    // Gives the unit a name that differs from its id "brute" in the capital, which shows that the
    // lines print the name.
    brute.name = "Brute";
    // Hides the fixture's log capture of the same name: in this test, log is the core's battle
    // part.
    CoreBattle& log = core().Battle();
    const struct
    {
        const char* name;
        std::function<void(CString&)> build;
        const char* line;
    } cases[] = {
        {"damage", [&](CString& out) { log.LogDamage(&knight, &brute, 12, false, out); }, "knight hits Brute for 12"},
        {"critical damage", [&](CString& out) { log.LogDamage(&knight, &brute, 30, true, out); },
         "knight hits Brute for 30 (critical)"},
        {"damage without attacker", [&](CString& out) { log.LogDamage(nullptr, &brute, 4, false, out); },
         "Brute takes 4 []"},
        {"damage without target", [&](CString& out) { log.LogDamage(&knight, nullptr, 4, true, out); }, ""},
        {"heal", [&](CString& out) { log.LogHeal(&knight, &brute, 7, out); }, "knight heals Brute by 7"},
        {"heal without healer", [&](CString& out) { log.LogHeal(nullptr, &knight, 9, out); }, "knight regains 9"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts with old text, so the case without a target proves that the output is emptied and
        // not just left alone. In the case without an attacker the template still has its
        // $(attacker) mark, which becomes nothing and leaves "[]".
        CString line("stale");
        c.build(line);
        EXPECT_STREQ(line.GetText(), c.line);
    }
    // The bubbles use their own templates, and the sign comes from the template: the number passed
    // in is positive in both.
    EXPECT_STREQ(core().Battle().ShowHitBubble(14).GetText(), "-14!");
    EXPECT_STREQ(core().Battle().ShowHealBubble(6).GetText(), "+6");
}

TEST_F(BattleLog, ALongLineIsCutAt1020Characters)
{
    // Longer than the limit by itself. The template without attacker begins with the target, so
    // the first 1020 characters of the line are all from the name and the rest of the template is
    // cut off.
    const std::string name(1500, 'n');
    MRVUNIT& giant = Place("giant", "legions", 4);
    giant.name = name.c_str();
    TraceOf(core()).ClearRecords();
    core().LogDamage(nullptr, &giant, 5, false);
    const std::vector<CoreRecord>& records = TraceOf(core()).GetRecords();
    std::string printed;
    // Keeps the last record of this operation, as other operations may be in the trace too.
    for (const CoreRecord& r : records)
        if (r.operation == "ArenaPrintf")
            printed = r.args;
    EXPECT_EQ(printed.size(), 1020u);
    EXPECT_EQ(printed, name.substr(0, 1020));
    // The stored last line is cut in the same way as the printed one, so the two can't differ.
    EXPECT_EQ(std::string(core().Battle().LastLogLine()), printed);
}

// An empty or null font gives way to the default font and a colour of 0 to FFEFEFE0; given values
// are kept. The switch for messages counts in the arena alone, as the second row has it on and
// still shows its text.
TEST_F(BattleLog, FloatingTextsTakeTheModesFontAndTheDefaultColour)
{
    const float at[3] = {1.0f, 2.0f, 3.0f};
    const struct
    {
        int32_t mode;
        const char* font;
        uint32_t colour;
        bool messagesOff;
        const char* record;
    } cases[] = {
        {MRV_GAME_MODE_WORLD_MAP, "", 0, false, "Linotype_32_border FFEFEFE0 hit"},
        {MRV_GAME_MODE_WORLD_MAP, "Bookman_22", 0xFF112233u, true, "Bookman_22 FF112233 hit"},
        {MRV_GAME_MODE_ARENA, nullptr, 0, false, "Linotype_32_border FFEFEFE0 hit"},
        {MRV_GAME_MODE_ARENA, "", 0, true, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.record ? c.record : "switched off");
        TraceOf(core()).ClearRecords();
        core().gameMode = c.mode;
        core().Battle().arenaMessagesOff = c.messagesOff;
        // The position is passed along but is not part of the recorded text, which holds font,
        // colour and message.
        core().ShowBattleMessage(c.font, c.colour, at, "hit");
        std::vector<std::string> shown;
        for (const CoreRecord& r : TraceOf(core()).GetRecords())
            if (r.operation == "ShowBattleMessage")
                shown.push_back(r.args);
        // A null record stands for no message, so the list must then be empty.
        EXPECT_EQ(shown, c.record ? std::vector<std::string>{c.record} : std::vector<std::string>{});
    }
    // With the arena's messages off the log still reaches the arena screen.
    TraceOf(core()).ClearRecords();
    // The switch is still on from the last row, which showed no floating text in the arena.
    core().Battle().ArenaPrintf(0, "%s", "still logged");
    EXPECT_EQ(TraceOf(core()).GetRecords().back().args, "still logged");
    core().Battle().arenaMessagesOff = false;
    core().gameMode = MRV_GAME_MODE_WORLD_MAP;
}

} // namespace

namespace {

// Puts two map objects on the map, a shop on hex 12 and an object of another kind on hex 20, so
// that the shop commands can be tried on the right and on the wrong target. The stock is drawn
// from two weapons and a potion, all of level 2.
class CoreShopCommands : public CoreScript
{
protected:
    void SetUp() override
    {
        CoreScript::SetUp();
        // The core gets a plain pointer to a member of this fixture, which the tear-down has to
        // take back before the member is destroyed.
        world.core.mapObjectDatabase = &m_profiles;
        for (const char* line : {"id market\naction_class shop\n", "id well\naction_class item\n"})
        {
            ZP_PARSER parser;
            // The parser has to know the database's keywords before ReadStatements runs on the
            // text; every entry gets a new parser.
            gmMRVMapObjectDatabase::RegisterKeywords(parser);
            parser.SetText(line, -1);
            parser.SetLineMode(true);
            m_profiles.ReadStatements(parser);
        }
        for (const char* model : {"market", "well"})
        {
            ZPHexObjectType& type = map->config.objectTypes.AddNew();
            type.name = (std::string(model) + "_type").c_str();
            // Links the two names: a map object is added by its type name, such as "market_type",
            // and its type leads to the profile "market", whose action class makes it a shop.
            type.profile = model;
        }
        ASSERT_TRUE(scene().AddMapObjectAt(kShopHex, "market_type", 0));
        ASSERT_TRUE(scene().AddMapObjectAt(kWellHex, "well_type", 0));
        for (const char* id : {"blade", "axe", "salve"})
            world.AddItem(id, std::string(id) == "salve" ? MRV_ITEM_POTION : MRV_ITEM_WEAPON).level = 2;
    }
    void TearDown() override
    {
        // The map objects are removed while the core still has the profiles they were made from,
        // and the pointer is cleared after that.
        scene().Clear();
        world.core.mapObjectDatabase = nullptr;
        CoreScript::TearDown();
    }
    // The cast gives null for an object that is not a shop, and the result is dereferenced
    // unchecked, so the first test asserts the cast before it goes on.
    MRVAC_SHOP& Shop() { return *dynamic_cast<MRVAC_SHOP*>(scene().GetMapObjectAtHex(kShopHex)); }
    std::vector<std::string> Stock()
    {
        std::vector<std::string> out;
        for (const MRVSHOPSTOCK& s : Shop().stock)
            out.push_back(std::string(s.name.GetText()) + ":" + std::to_string(s.count));
        return out;
    }

    static constexpr int32_t kShopHex = 12;
    static constexpr int32_t kWellHex = 20;
    gmMRVMapObjectDatabase m_profiles;
};

TEST_F(CoreShopCommands, ShopsTakeUnlimitedItemsAndTownCommandsAnswerTheKind)
{
    // Confirms that the profile really led to a shop object, on which the Shop helper relies.
    ASSERT_NE(dynamic_cast<MRVAC_SHOP*>(scene().GetMapObjectAtHex(kShopHex)), nullptr);
    EXPECT_TRUE(core().Script().AddShopItem(kShopHex, "salve"));
    // Unlimited stock is stored as the largest 32-bit signed number, 2147483647, and not as a
    // flag.
    EXPECT_EQ(Stock(), std::vector<std::string>{"salve:2147483647"});
    EXPECT_FALSE(core().Script().AddShopItem(kWellHex, "salve")) << "not a shop";
    // A town command on a shop changes nothing and answers the shop's kind.
    EXPECT_EQ(core().Script().TownLock(kShopHex, false), 6);
    // The name command answers false on a shop, whereas the lock command answers its kind, 6. The
    // empty hex 21 gives 0.
    EXPECT_FALSE(core().Script().TownName(kShopHex, "Name_X"));
    EXPECT_EQ(core().Script().TownLock(kWellHex + 1, true), 0) << "no object";
}

TEST_F(CoreShopCommands, ALevelItemOfAMissingClassIsStillAddedWithAWarning)
{
    const struct
    {
        const char* name;
        int32_t level;
        const char* className;
        bool answer;
        size_t added;
        const char* logged;
    } cases[] = {
        {"class found", 2, "weapon", true, 1, nullptr},
        {"class missing at the level", 2, "ring", false, 1, "ShopAddLevelItem item: ring level 2 not found"},
        {"unknown class", 2, "nonsense", false, 1, "ShopAddLevelItem item: nonsense level 2 not found"},
        {"level without items", 7, "weapon", false, 0, "ShopAddLevelItem items level 7 not found"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every row counts from an empty stock, so the added number is what this one call put in.
        Shop().stock.RemoveAll();
        LogCapture lines;
        EXPECT_EQ(core().Script().ShopAddLevelItem(kShopHex, c.level, c.className), c.answer);
        // The answer and the effect are separate: for a class missing at level 2 the command
        // answers false and yet one item is added. Only a level with no items, such as 7, adds
        // nothing.
        EXPECT_EQ(Stock().size(), c.added);
        if (c.logged)
            EXPECT_TRUE(lines.Contains(c.logged)) << c.logged;
        else
            EXPECT_FALSE(lines.HasErrorOrWarning());
        if (std::string(c.name) == "class found")
        {
            // Blade and axe are both weapons of level 2, so either may be chosen and the check
            // accepts both.
            ASSERT_EQ(Stock().size(), 1u);
            EXPECT_TRUE(Stock()[0] == "blade:2147483647" || Stock()[0] == "axe:2147483647") << Stock()[0];
        }
    }
    EXPECT_FALSE(core().Script().ShopAddLevelItem(kWellHex, 2, "weapon"));
}

// The quest commands through the game core: each operation's method gets the
// command's arguments in its own order and form.
class CoreScriptCommands : public CoreScript
{
protected:
    // Runs script text as quest "s", which is created on the first call and used again later. The
    // answer is that of the script run, not of the single operations.
    bool Run(const char* script)
    {
        if (!scene().FindQuest("s"))
        {
            HexmapQuest& quest = map->quests.AddNew();
            quest.name = "s";
        }
        return scene().ExecuteQuestScript(script, scene().FindQuest("s"));
    }
};

TEST_F(CoreScriptCommands, OperationsTakeTheCommandsArgumentsInTheirOrder)
{
    MRVUNIT& attacker = Place("attacker", "empire", 0);
    MRVUNIT& far = Place("far", "legions", 30);
    MRVUNIT& walker = Place("walker", "empire", 9);
    Place("doomed", "legions", 40);

    ASSERT_TRUE(Run("UnitAttack(\"attacker\", \"far\")"));
    ASSERT_FALSE(attacker.actionStates.IsEmpty()) << "the first name attacks";
    EXPECT_EQ(attacker.actionStates[0].type, MRV_STATE_ORDERED_ATTACK);
    EXPECT_EQ(attacker.targetHex, 30);
    // The target must get no state of its own; with the two names swapped, this unit would be the
    // one with the order.
    EXPECT_TRUE(far.actionStates.IsEmpty());

    // The first number is the hex where the walking unit stands and the second the hex it is sent
    // to; the last is create_path.
    ASSERT_TRUE(Run("WalkAt(9, 14, 1, 0)"));
    EXPECT_EQ(walker.targetHex, 14);
    EXPECT_TRUE(walker.keepPath) << "create_path 0 keeps the path";

    // Given a number, DeleteUnit takes it as a hex and removes the unit found there.
    ASSERT_TRUE(Run("DeleteUnit(40)"));
    EXPECT_EQ(MRVUNIT::FindByUnitId("doomed"), nullptr) << "the unit on the hex";

    // Operations that answer false only log it.
    ASSERT_TRUE(Run("MoveUnitAt(3, 4) AddItemToUnitAt(44, \"potion\")"));
    // Hexes 3 and 44 hold no unit, so both operations fail. The second message shows that the
    // script went on after the first failure.
    EXPECT_TRUE(log.Contains("[DBG] MoveUnitAt failed"));
    EXPECT_TRUE(log.Contains("[DBG] AddItemToUnitAt failed"));
}

} // namespace
