// The core's game modes and window commands: the screens each mode opens and
// closes, the map-object panel's windows, the ignored mission-complete
// request, and the commands that open screens or quit.

#include "core/core_test_support.h"
#include "kit/core_trace.h"

#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace core_test;

// Registers the screens that the modes and commands work on, plus "A", which belongs to no mode
// and stands for any other open screen. Tests set a starting state with Prepare, act once, and
// compare the open screens and the records.
class CoreModes : public CoreTest
{
protected:
    CoreModes()
    {
        for (const char* name : {"MainMenu", "WorldMapInterface", "TownUnitInterface", "TownViewInterface",
                                 "DialogInterface", "MapObjectInfo", "StartBattleInterface", "OptionsInterface",
                                 "MessageBoxInterface", "LoadGameInterface", "A"})
            AddScreen(name);
        Start();
    }

    // The open screens by name, sorted.
    std::string OpenSorted()
    {
        std::vector<std::string> names;
        // Reads each screen's own open flag, not the core's stack. Sorting makes the result
        // independent of the order in which screens were opened.
        for (auto& screen : screens)
            if (screen->isOpen)
                names.push_back(screen->Name());
        std::sort(names.begin(), names.end());
        std::string text;
        for (const std::string& name : names)
            text += (text.empty() ? "" : " ") + name;
        return text;
    }
    // Closes every screen, puts the core in the mode without its steps and
    // opens the screens named (separated by spaces).
    void Prepare(int32_t mode, const char* open)
    {
        // Leftovers of the previous row are closed first, so a table can reuse one core for all
        // its rows.
        core->CloseAllInterfaces(nullptr);
        // Assigned directly: SetGameMode would open and close screens itself and disturb the state
        // being set up.
        core->gameMode = mode;
        std::istringstream names(open);
        // Splits at spaces, so an empty string opens nothing. A failed ASSERT here leaves Prepare
        // only, and the calling test goes on.
        for (std::string name; names >> name;)
            ASSERT_TRUE(core->Screens().OpenInterface(name.c_str(), false)) << name;
        // The names must be given in sorted order: "A MainMenu" passes, "MainMenu A" fails. It
        // also catches a screen that did not close.
        ASSERT_EQ(OpenSorted(), open);
        // Cleared last, so the records that a test reads begin with its own action and not with
        // this preparation.
        Record().clear();
        TraceOf(*core).ClearInterfaceCalls();
        TraceOf(*core).ClearRecords();
    }
};

// Each row starts in one mode with given screens, switches, and compares everything that is open
// afterwards. A screen missing from the last column must have been closed.
TEST_F(CoreModes, EachModeOpensAndClosesItsScreens)
{
    struct Case
    {
        int32_t from;
        int32_t to;
        const char* openBefore; // sorted
        const char* openAfter;  // sorted
    };
    // The main menu closes everything else, even the unrelated "A", while mode 8 closes only the
    // map screen and the arena leaves both open. The town units screen joins the map screen and
    // does not replace it.
    const Case cases[] = {
        {MRV_GAME_MODE_MAIN_MENU, MRV_GAME_MODE_WORLD_MAP, "", "WorldMapInterface"},
        {MRV_GAME_MODE_WORLD_MAP, MRV_GAME_MODE_WORLD_MAP, "", "WorldMapInterface"},
        // A running dialog keeps the map screen back.
        {MRV_GAME_MODE_TOWN_UNITS, MRV_GAME_MODE_WORLD_MAP, "DialogInterface", "DialogInterface"},
        {MRV_GAME_MODE_WORLD_MAP, MRV_GAME_MODE_TOWN_UNITS, "WorldMapInterface",
         "TownUnitInterface WorldMapInterface"},
        {MRV_GAME_MODE_WORLD_MAP, 6, "", "TownViewInterface"},
        {MRV_GAME_MODE_WORLD_MAP, MRV_GAME_MODE_MAIN_MENU, "A DialogInterface WorldMapInterface", "MainMenu"},
        {MRV_GAME_MODE_MAIN_MENU, MRV_GAME_MODE_MAIN_MENU, "A MainMenu", "MainMenu"},
        {MRV_GAME_MODE_WORLD_MAP, 8, "A WorldMapInterface", "A"},
        // Without the parties of a battle the start-battle screen stays shut.
        {MRV_GAME_MODE_WORLD_MAP, MRV_GAME_MODE_START_BATTLE, "A", "A"},
        {MRV_GAME_MODE_WORLD_MAP, MRV_GAME_MODE_ARENA, "A WorldMapInterface", "A WorldMapInterface"},
        {MRV_GAME_MODE_WORLD_MAP, MRV_GAME_MODE_MISSION_VIDEO, "A WorldMapInterface", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to) + " with " + c.openBefore);
        Prepare(c.from, c.openBefore);
        // Prepare does not touch this delay, and the row with the running dialog raises it to 0.5,
        // which would carry over to the rows after it.
        core->mapScreenDelay = -1.0f;
        core->SetGameMode(c.to);
        EXPECT_EQ(core->gameMode, c.to);
        EXPECT_EQ(OpenSorted(), c.openAfter);
    }
}

// Covers both ways into the world map: with a dialog the opening is put off by a delay, without
// one it happens at once. The map screen is notified in either case.
TEST_F(CoreModes, TheWorldMapWaitsForARunningDialogAndTellsItsScreenOfTheStart)
{
    Prepare(MRV_GAME_MODE_TOWN_UNITS, "DialogInterface");
    core->SetGameMode(MRV_GAME_MODE_WORLD_MAP);
    // The delay of 0.5 replaces the opening of the map screen. The notice below is sent all the
    // same, although that screen is still closed.
    EXPECT_FLOAT_EQ(core->mapScreenDelay, 0.5f);
    EXPECT_TRUE(Called("notify WorldMapInterface 0"));

    Prepare(MRV_GAME_MODE_TOWN_UNITS, "");
    // Reset because the first half left 0.5. An unchanged -1 below then shows that no delay was
    // started.
    core->mapScreenDelay = -1.0f;
    core->SetGameMode(MRV_GAME_MODE_WORLD_MAP);
    EXPECT_FLOAT_EQ(core->mapScreenDelay, -1.0f);
    // Shown first, then told.
    EXPECT_EQ(Joined(), "open WorldMapInterface notify WorldMapInterface 0");
}

TEST_F(CoreModes, TheStartBattleModeStoresItsTimer)
{
    Prepare(MRV_GAME_MODE_WORLD_MAP, "");
    core->Battle().battleStartTimeLimit = 45.0f;
    // Starts at a value other than the limit, so the 45 found afterwards must have been copied by
    // the mode change.
    core->Battle().startBattleTimer = 0.0f;
    core->SetGameMode(MRV_GAME_MODE_START_BATTLE);
    EXPECT_FLOAT_EQ(core->Battle().startBattleTimer, 45.0f);
    // The timer is stored even though the screen stays shut for want of battle parties.
    EXPECT_FALSE(Called("open StartBattleInterface"));
}

// A refused mode change must leave no trace at all, so the mode, the interface calls, the
// operation records and the screen record are each checked.
TEST_F(CoreModes, MissionCompleteWhileTheMissionEndsIsIgnoredEntirely)
{
    Prepare(MRV_GAME_MODE_MISSION_END, "A");
    core->SetGameMode(MRV_GAME_MODE_MAP_COMPLETE);
    EXPECT_EQ(core->gameMode, MRV_GAME_MODE_MISSION_END);
    EXPECT_EQ(TraceOf(*core).GetInterfaceCalls().GetCount(), 0u);
    EXPECT_TRUE(TraceOf(*core).GetRecords().empty());
    EXPECT_EQ(Joined(), "");

    // From any other mode it is taken.
    Prepare(MRV_GAME_MODE_WORLD_MAP, "A");
    core->SetGameMode(MRV_GAME_MODE_MAP_COMPLETE);
    EXPECT_EQ(core->gameMode, MRV_GAME_MODE_MAP_COMPLETE);
    // ASSERT, because the next line reads the first entry. Exactly one call is expected, the one
    // that announces the mode.
    ASSERT_EQ(TraceOf(*core).GetInterfaceCalls().GetCount(), 1u);
    EXPECT_EQ(TraceOf(*core).GetInterfaceCalls()[0].call, "mode");
}

// Two things decide the release: the mode must really change, and the new mode must not be one
// that uses the map. Each row checks one pair of modes.
TEST_F(CoreModes, TheMapObjectPanelReleasesItsWindowsOnlyWhenTheModeLeavesTheMap)
{
    struct Case
    {
        int32_t from;
        int32_t to;
        bool released;
    };
    const Case cases[] = {
        {MRV_GAME_MODE_WORLD_MAP, MRV_GAME_MODE_TOWN_UNITS, true},
        {MRV_GAME_MODE_WORLD_MAP, MRV_GAME_MODE_ARENA, true},
        {MRV_GAME_MODE_NONE, MRV_GAME_MODE_MAIN_MENU, true},
        // The same mode again runs its steps but keeps the windows.
        {MRV_GAME_MODE_TOWN_UNITS, MRV_GAME_MODE_TOWN_UNITS, false},
        {MRV_GAME_MODE_ARENA, MRV_GAME_MODE_ARENA, false},
        {MRV_GAME_MODE_MAIN_MENU, MRV_GAME_MODE_MAIN_MENU, false},
        // Entering the map builds them.
        {MRV_GAME_MODE_TOWN_UNITS, MRV_GAME_MODE_WORLD_MAP, false},
        {MRV_GAME_MODE_MISSION_END, MRV_GAME_MODE_MAP_COMPLETE, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        Prepare(c.from, "");
        core->SetGameMode(c.to);
        // Prepare emptied the record, so a release found here belongs to this row.
        EXPECT_EQ(Called("release MapObjectInfo"), c.released);
    }
    // The steps of the same mode still ran.
    Prepare(MRV_GAME_MODE_TOWN_UNITS, "");
    // Without this check the rows with equal modes would also pass if SetGameMode returned early.
    // The opened screen shows that it did not.
    core->SetGameMode(MRV_GAME_MODE_TOWN_UNITS);
    EXPECT_TRUE(Screen("TownUnitInterface").isOpen);
}

// The state is chosen so that both commands would have an effect in the core: 4260 opens the
// options, and the answer 1 from window 5 quits.
TEST_F(CoreModes, WithAScreenOpenEveryCommandGoesToThatScreen)
{
    core->cameraControlEnabled = true;
    Prepare(MRV_GAME_MODE_MAIN_MENU, "A");
    core->Screens().exitConfirmWindow = 5;
    EXPECT_EQ(core->Screens().OnInterfaceCommand(5, 2, 4260, 0), 1);
    EXPECT_EQ(core->Screens().OnInterfaceCommand(5, int32_t(GMMRV_MSGBOX_ANSWER), 1, 0), 1);
    // The answer command is recorded under its number, 7012. Both entries name "A" with all four
    // values in the order they were passed.
    EXPECT_EQ(Joined(), "gui A 5 2 4260 0 gui A 5 7012 1 0");
    EXPECT_FALSE(Screen("OptionsInterface").isOpen);
    EXPECT_FALSE(kernel.IsQuitting());
}

// Each command is sent twice from the main menu, once with "A" open and once with nothing open.
// The return value tells the two apart: 1 when a screen took the command, 0 when the core handled
// it.
TEST_F(CoreModes, TheCoresOwnCommandsRunOnlyWithNoScreenOpen)
{
    struct Case
    {
        int32_t control;
        int32_t mode;          // after the command
        const char* open;      // sorted
        const char* operation; // asked of the later game, or ""
    };
    // Some rows change neither mode nor screens, as 4009 and 4024 do. The two flags checked after
    // the loop cover effects that the table has no column for.
    const Case cases[] = {
        {4025, MRV_GAME_MODE_WORLD_MAP, "WorldMapInterface", ""},
        {10000000, MRV_GAME_MODE_MAP_COMPLETE, "", ""},
        {4259, MRV_GAME_MODE_MAIN_MENU, "LoadGameInterface", ""},
        {4260, MRV_GAME_MODE_MAIN_MENU, "OptionsInterface", ""},
        {4261, MRV_GAME_MODE_MAIN_MENU, "", "PlayVideo"},
        {4009, MRV_GAME_MODE_MAIN_MENU, "", ""},
        {4024, MRV_GAME_MODE_MAIN_MENU, "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.control);
        // With a screen open the screen gets the command instead.
        Prepare(MRV_GAME_MODE_MAIN_MENU, "A");
        core->cameraControlEnabled = true;
        EXPECT_EQ(core->Screens().OnInterfaceCommand(3, 2, c.control, 0), 1);
        EXPECT_EQ(Joined(), "gui A 3 2 " + std::to_string(c.control) + " 0");
        EXPECT_EQ(core->gameMode, MRV_GAME_MODE_MAIN_MENU);
        EXPECT_EQ(OpenSorted(), "A");
        // With "A" on top the command must not reach the core's own handling, so not even an
        // operation may be recorded.
        EXPECT_TRUE(TraceOf(*core).GetRecords().empty());

        Prepare(MRV_GAME_MODE_MAIN_MENU, "");
        EXPECT_EQ(core->Screens().OnInterfaceCommand(3, 2, c.control, 0), 0);
        EXPECT_EQ(core->gameMode, c.mode);
        EXPECT_EQ(OpenSorted(), c.open);
        std::string operation;
        // Only a record equal to the expected operation is picked, so other records do not disturb
        // the comparison.
        for (const CoreRecord& record : TraceOf(*core).GetRecords())
            if (record.operation == c.operation)
                operation = record.operation;
        EXPECT_EQ(operation, c.operation);
    }
    EXPECT_TRUE(core->creditsShown);
    EXPECT_TRUE(core->videoSkipped);
}

// Quitting needs five things at once: the main menu, the open gate, the message box answer
// command, the window that asked, and the answer 1.
TEST_F(CoreModes, OnlyAYesToTheQuitQuestionQuits)
{
    core->cameraControlEnabled = true;
    Prepare(MRV_GAME_MODE_MAIN_MENU, "");
    // The quit question from window 5 (no GUI: the window is its own parent);
    // no texts, so no box opens.
    EXPECT_EQ(core->Screens().OnInterfaceCommand(5, 2, 4262, 0), 0);
    // The core remembers the asking window even though no box opened. The rows below depend on
    // this value.
    ASSERT_EQ(core->Screens().exitConfirmWindow, 5);
    struct Case
    {
        int32_t mode;
        bool gateOpen;
        int32_t window;
        int32_t answer;
        bool quits;
    };
    // In order: the last one quits, and quitting stays.
    const Case cases[] = {
        {MRV_GAME_MODE_MAIN_MENU, true, 5, 0, false},  {MRV_GAME_MODE_MAIN_MENU, true, 5, 2, false},
        {MRV_GAME_MODE_MAIN_MENU, true, 6, 1, false},  {MRV_GAME_MODE_MAIN_MENU, false, 5, 1, false},
        {MRV_GAME_MODE_ARENA, true, 5, 1, false},      {MRV_GAME_MODE_MAIN_MENU, true, 5, 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("window " + std::to_string(c.window) + " answer " + std::to_string(c.answer) + " mode " +
                     std::to_string(c.mode) + (c.gateOpen ? "" : " locked"));
        core->gameMode = c.mode;
        core->cameraControlEnabled = c.gateOpen;
        // No screen is open, so the core handles the answer itself and returns 0 whether or not it
        // quits.
        EXPECT_EQ(core->Screens().OnInterfaceCommand(c.window, int32_t(GMMRV_MSGBOX_ANSWER), c.answer, 0), 0);
        EXPECT_EQ(kernel.IsQuitting(), c.quits);
    }
}

TEST_F(CoreModes, TheOptionsCommandOpensTheOptionsOutsideBattleOnly)
{
    struct Case
    {
        int32_t mode;
        bool gateOpen;
        bool opens;
    };
    // The first row is the one that works. The second changes only the mode and the third only the
    // gate, so each condition is tested by itself.
    const Case cases[] = {
        {MRV_GAME_MODE_MAIN_MENU, true, true},
        {MRV_GAME_MODE_ARENA, true, false},
        {MRV_GAME_MODE_MAIN_MENU, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.mode) + (c.gateOpen ? "" : " locked"));
        Prepare(c.mode, "");
        core->cameraControlEnabled = c.gateOpen;
        // The return value is 0 in each row, so only the screen's open flag shows whether the
        // command had an effect.
        EXPECT_EQ(core->Screens().OnInterfaceCommand(1, 2, 4260, 0), 0);
        EXPECT_EQ(Screen("OptionsInterface").isOpen, c.opens);
    }
}

// Walks one town through refusal, quiet entry and entry with screens, leaving again after each
// entry. The steps build on each other, so their order matters.
TEST_F(CoreModes, ATownThatRefusesItsLeaderLeavesTheModeAndTheScreens)
{
    MRVUNIT unit;
    MRVUNIT other;
    MRVTOWN town;
    Prepare(MRV_GAME_MODE_WORLD_MAP, "WorldMapInterface");
    // Led by another unit, the town refuses a new leader.
    ASSERT_TRUE(town.SetLeader(other.id, false));
    // Three separate reasons to refuse: a town led by another unit, a null unit id, and no town.
    // None may leave a partial change, as the next checks confirm.
    EXPECT_FALSE(core->OpenTown(unit.id, &town, true));
    EXPECT_FALSE(core->OpenTown(ZPUID(), &town, true));
    EXPECT_FALSE(core->OpenTown(unit.id, nullptr, true));
    EXPECT_EQ(core->gameMode, MRV_GAME_MODE_WORLD_MAP);
    EXPECT_EQ(OpenSorted(), "WorldMapInterface");
    EXPECT_TRUE(core->worldScene.SelectedTownId.IsNull());

    // Without its screens the town only takes the leader.
    ASSERT_TRUE(town.ReleaseLeader(&other, false));
    EXPECT_TRUE(core->OpenTown(unit.id, &town, false));
    EXPECT_EQ(core->gameMode, MRV_GAME_MODE_WORLD_MAP);
    EXPECT_EQ(unit.insideObject, town.id);
    // Leaving without screens is the counterpart of the quiet entry. The unit must be out before
    // it can enter again below.
    ASSERT_TRUE(core->LeaveTown(unit.id, false));
    EXPECT_EQ(core->gameMode, MRV_GAME_MODE_WORLD_MAP);

    EXPECT_TRUE(core->OpenTown(unit.id, &town, true));
    EXPECT_EQ(core->gameMode, MRV_GAME_MODE_TOWN_UNITS);
    // The mode change alone would keep the map screen open, as the table of mode changes shows, so
    // opening a town closes it in addition.
    EXPECT_EQ(OpenSorted(), "TownUnitInterface");
    EXPECT_EQ(core->worldScene.SelectedTownId, town.id);

    EXPECT_TRUE(core->LeaveTown(unit.id, true));
    EXPECT_EQ(core->gameMode, MRV_GAME_MODE_WORLD_MAP);
    EXPECT_TRUE(Screen("WorldMapInterface").isOpen);
    // Leaving undoes both sides of the link: the town has no leader and the unit is inside
    // nothing.
    EXPECT_EQ(town.GetLeader(), nullptr);
    EXPECT_TRUE(unit.insideObject.IsNull());
    // Outside a town there is nothing to leave.
    core->gameMode = MRV_GAME_MODE_TOWN_UNITS;
    EXPECT_FALSE(core->LeaveTown(unit.id, true));
    EXPECT_EQ(core->gameMode, MRV_GAME_MODE_TOWN_UNITS);
}

// Command 3005 enters the town units mode and 3007 returns to the map. Both need an active unit in
// a town and a side whose player type is 1.
TEST_F(CoreModes, TheTownCommandsActForALocalHumanSideOnly)
{
    MRVUNIT unit;
    MRVTOWN town;
    // The sides are added with capitals and selected below in lower case, so the lookup has to
    // ignore case.
    core->worldScene.GetOrAddPlaySide("Empire")->playerType = 1;
    core->worldScene.GetOrAddPlaySide("Legion")->playerType = 0;
    core->worldScene.SetActiveUnitId(unit.id);
    struct Case
    {
        const char* side;
        bool inside;
        int32_t control;
        int32_t mode;      // after the command
        const char* error; // the log line, or ""
    };
    // The empire rows without a town log an error and change nothing. The legion rows do nothing
    // and log nothing, although their unit is inside.
    const Case cases[] = {
        {"empire", true, 3005, MRV_GAME_MODE_TOWN_UNITS, ""},
        {"empire", false, 3005, MRV_GAME_MODE_WORLD_MAP, "ERROR: gmMRVCore, 4734"},
        {"legion", true, 3005, MRV_GAME_MODE_WORLD_MAP, ""},
        {"empire", true, 3007, MRV_GAME_MODE_WORLD_MAP, ""},
        {"empire", false, 3007, MRV_GAME_MODE_TOWN_UNITS, "ERROR: gmMRVCore, 4741"},
        {"legion", true, 3007, MRV_GAME_MODE_TOWN_UNITS, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.side) + " " + std::to_string(c.control) + (c.inside ? " inside" : ""));
        // Starts in the mode opposite to the command's goal, so a command that works is visible as
        // a change of mode.
        const int32_t from = c.control == 3005 ? MRV_GAME_MODE_WORLD_MAP : MRV_GAME_MODE_TOWN_UNITS;
        Prepare(from, "");
        // The rows share one unit and one town, so the link made by the previous row has to be
        // undone first.
        town.ReleaseLeader(town.GetLeader(), false);
        if (c.inside)
        {
            ASSERT_TRUE(town.SetLeader(unit.id, false));
        }
        core->worldScene.CurrentSide = c.side;
        core->cameraControlEnabled = true;
        log.Clear();
        EXPECT_EQ(core->Screens().OnInterfaceCommand(1, 2, c.control, 0), 0);
        EXPECT_EQ(core->gameMode, c.mode);
        // Works in both directions: a row with an empty error text demands that no such line was
        // logged at all.
        EXPECT_EQ(log.Contains("ERROR: gmMRVCore"), *c.error != 0);
        if (*c.error)
        {
            EXPECT_TRUE(log.Contains(c.error)) << log.Text();
        }
    }
}

// The controller changes who decides for the neutral side, not which side is active, so the active
// side stays neutral in each row.
TEST_F(CoreModes, InBattleTheNeutralsControllerActsForTheNeutralSide)
{
    MRV_PLAYSIDE* neutral = core->worldScene.GetOrAddPlaySide("Neutral");
    MRV_PLAYSIDE* human = core->worldScene.GetOrAddPlaySide("Empire");
    human->playerType = 1;
    core->worldScene.CurrentSide = "neutral";
    // In the arena the acting side is the side of the arena's active unit.
    MRVUNIT acting;
    acting.SetSide("neutral");
    core->arenaScene.SetActiveUnitId(acting.id);
    struct Case
    {
        int32_t mode;
        MRV_PLAYSIDE* controller;
        bool human;
    };
    // The controller counts in the arena and in the start-battle mode. On the map and in the town
    // the same controller is ignored, and the neutral side is played by the computer.
    const Case cases[] = {
        {MRV_GAME_MODE_ARENA, nullptr, false},
        {MRV_GAME_MODE_ARENA, human, true},
        {MRV_GAME_MODE_START_BATTLE, human, true},
        {MRV_GAME_MODE_WORLD_MAP, human, false},
        {MRV_GAME_MODE_TOWN_UNITS, human, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.mode) + (c.controller ? " controlled" : ""));
        core->gameMode = c.mode;
        core->neutralsController = c.controller;
        EXPECT_EQ(core->IsCurrentPlaySideHuman(), c.human);
        EXPECT_EQ(core->IsCurrentSideComputer(), !c.human);
        EXPECT_EQ(core->GetActivePlayside(), neutral);
        // Asks for the side that decides: the human side when the controller counts, otherwise the
        // neutral side itself.
        EXPECT_EQ(core->GetControllingSide(neutral), c.human ? human : neutral);
    }
    core->gameMode = MRV_GAME_MODE_WORLD_MAP;
    // No side has this name. Both questions then answer no, so one is not simply the opposite of
    // the other.
    core->worldScene.CurrentSide = "nobody";
    EXPECT_FALSE(core->IsCurrentPlaySideHuman());
    EXPECT_FALSE(core->IsCurrentSideComputer());
}
