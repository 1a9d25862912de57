// "zptool game": quests driven by game scripts, the sample mission's quests
// over three rounds of side turns, and the script catalogue.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Drives quests through the tool and checks the printed log, core calls and listings as one
// ordered text. A test runs a script, a "load" with turns or the catalogue, asserts exit code 0,
// splits the output into lines and looks for the wanted ones in sequence. Lines that are not
// wanted may stand in between, so the tests pin the order of events and not the full output. The
// log's event numbers are part of the wanted text, so a mission change that posts one more event
// early on shifts the expected lines after it.
std::vector<std::string> QuestLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines in the order given appear in the output in that order.
void ExpectInOrder(const ToolResult& result, const std::vector<std::string>& wanted)
{
    const std::vector<std::string> lines = QuestLines(result.out);
    // The iterator points into the named copy above, which has to live as long as the loop.
    auto at = lines.begin();
    for (const std::string& line : wanted)
    {
        // Starts behind the last match and compares whole lines, so a wanted line without its "log
        // [  ] " front is not found where the tool prints one.
        at = std::find(at, lines.end(), line);
        // A miss has to stop here, before the step past the end. ASSERT returns from this helper
        // alone, so the calling test goes on with its next statement.
        ASSERT_NE(at, lines.end()) << "missing or out of order: " << line << "\n" << result.out;
        // Stepping on makes a line that is wanted twice need two printed lines, like the two
        // suspends of 'Second Dawn' over the three rounds.
        ++at;
    }
}

// The trigger starts q1, which raises c to 1 and then waits; q2 listens for 6 and stays idle.
// Twenty frames of 0.1 carry q1 past its wait, 1 + 5 makes 6, and that event starts q2. The same
// listings are asked before and after the frames, so they show q1 first on hold and then finished.
TEST(ZptoolGameQuests, ScriptsWaitResumeCountAndReportErrors)
{
    TempDir folder;
    const std::string script = folder.Write("quests.game", R"GAME(new 8 8 empire
quest q1 "Enter Trigger" z1 any 0
link q1 main "IncCounter(\"c\");\nWait(1500);\nIncCounter(\"c\", 5)"
quest q2 Counter c "" 6
link q2 main "MessageBox(\"hi\")"
quest broken Go "" "" 0 0
link broken main "\n\nWait(x)"
listen "Enter Trigger" z1 hero 0
listen "Enter Trigger" z1 hero 0 wild
post "Enter Trigger" z1 hero 0 activator=hero
drain
quests
counter c
suspended
frames 20 0.1
quests
counter c
post Go "" "" 0
drain
zone first 0 5,6 -
zone second 1 6 0,2
unit walker wolf elves 6
triggers walker
aizone second 1
nodeflags 6
nodeflags 5
zonerace Elves 0
zonerace orcs 1
)GAME");
    const ToolResult result = RunZptool("game", "run " + ShellQuote(script) + " --data " + SampleProgram());
    // The script error in 'broken' is printed as a line and leaves the exit code at 0.
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    // The plain listen answers 0 and the one with "wild" answers 1, as q1 listens for "any" and
    // not for hero by name. The message box belongs to q2, yet its core line is expected ahead of
    // the log of q1's resume. The walker stands on hex 6, which both zones list, so it triggers
    // both.
    ExpectInOrder(result, {
                              "listen 0",
                              "listen 1",
                              "log [  ] event [0001] \"Enter Trigger\"( \"z1\", \"hero\", 0 )",
                              "log [  ] 0001 > start script 'q1'",
                              "log [  ] 0001 .    IncCounter(\"c\")",
                              "log [  ] event [0002] \"Counter\"( \"c\", \"\", 1 )",
                              "log [  ] 0001 - suspend script 'q1'",
                              "quest 0 \"q1\" active 1 finished 0 hold 1 index 0 cycle 0 link 0",
                              "quest 1 \"q2\" active 1 finished 0 hold 0 index -1 cycle 0 link 0",
                              "counter \"c\" 1",
                              "suspended 1",
                              "core ShowMessageBoxById \"Msg_HLInfo\" \"hi\" 1 0",
                              "log [  ] 0001 > resume script 'q1'",
                              "log [  ] 0003 > start script 'q2'",
                              "quest 0 \"q1\" active 1 finished 1 hold 0 index 0 cycle 0 link 0",
                              "quest 1 \"q2\" active 1 finished 1 hold 0 index -1 cycle 0 link 0",
                              "counter \"c\" 6",
                              "error \"Error in script 'broken' at 3 : 'x' is not an INTEGER\"",
                              "triggers first,second",
                              "aizone 1",
                              "nodeflags 6 0x1002",  // the walker occupies it
                              "nodeflags 5 0x0",
                              "zonerace 1",
                              "zonerace 0",
                          });
}

// 'Wolf Patrol' begins with cycle 3 and ends finished with cycle 0 after its third howl. 'Second
// Dawn' is suspended twice: the first time at its Wait, the second time after MakeUnit, and from
// there it resumes on the legions' side turn. The number in front of a script line is the event
// that started or resumed it, so 0097 can still close after event 0098 was posted.
TEST(ZptoolGameQuests, TheSampleMissionsQuestsStartWaitResumeAndCompleteOverThreeRounds)
{
    // The log lines of a load are expected without the "log [  ] " that a script run puts in
    // front.
    const ToolResult result =
        RunZptool("game", "load Resources/Maps/mission_vale.scene --turns 3 --data " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    // The sides without a town or a living unit (elves, dwarves, undead)
    // hear "Side Destroyed" at every side's clean-up, which moves the
    // events' numbers on.
    ExpectInOrder(result, {
                              "quest 0 \"Chest Glade\" active 1 finished 0 hold 0 index -1 cycle 0 link 0",
                              "quest 2 \"Wolf Patrol\" active 1 finished 0 hold 0 index -1 cycle 3 link 0",
                              "round 1",
                              "0008 > start script 'Wolf Patrol'",
                              "round 2",
                              "0060 > start script 'Second Dawn'",
                              "0060 .    Wait(1500)",
                              "0060 - suspend script 'Second Dawn'",
                              "0060 > resume script 'Second Dawn'",
                              "0060 .    MakeUnit(\"empire_melee\", \"empire\", 65, \"dawn_rider\")",
                              "0060 - suspend script 'Second Dawn'",
                              "event [0075] \"SideTurn\"( \"legions\", \"\", 2 )",
                              "0075 > resume script 'Second Dawn'",
                              "0075 < end script 'Second Dawn'",
                              "event [0076] \"Quest Complete\"( \"Second Dawn\", \"\", 0 )",
                              "round 3",
                              "event [0098] \"Counter\"( \"wolf_howls\", \"\", 3 )",
                              "0097 < end script 'Wolf Patrol'",
                              "0097 > start cycle end script 'Vale Watch'",
                              "quest 1 \"Second Dawn\" active 1 finished 1 hold 0 index 0 cycle 0 link 0",
                              "quest 2 \"Wolf Patrol\" active 1 finished 1 hold 0 index -1 cycle 0 link 0",
                              "quest 3 \"Vale Watch\" active 1 finished 0 hold 0 index -1 cycle 0 link 0",
                          });
    // The ordered check above would accept further starts, so this counts them exactly. The event
    // number is left out of the search because it differs from start to start.
    const std::vector<std::string> lines = QuestLines(result.out);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("> start script 'Wolf Patrol'") != l.npos; }),
              3);
}

// One use posts two events, for the unit and for its side, and the quest starts on the side's,
// 0006. The first is 0005 because the mission's start has already used four numbers. The drain has
// to come before the counter and the second use, so that the quest has run by then; the final "use
// 0" can match only after "use 1".
TEST(ZptoolGameQuests, TheSampleMissionsStandingStoneRunsItsQuestOnce)
{
    TempDir folder;
    const std::string script = folder.Write("stone.game", R"GAME(mission Resources/Maps/mission_vale.scene
use quest_stone22 aldric
drain
counter stone_rites
use quest_stone22 aldric
)GAME");
    const ToolResult result = RunZptool("game", "run " + ShellQuote(script) + " --data " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    ExpectInOrder(result, {
                              "use 1",
                              "log [  ] event [0005] \"On Interact\"( \"aldric\", \"\", 22 )",
                              "log [  ] event [0006] \"On Interact\"( \"empire\", \"\", 22 )",
                              "core AddObjectiveID \"obj_stone_rite\" \"Objective_Stone_Rite\" 1 0",
                              "log [  ] 0006 > start script 'Standing Stone'",
                              "log [  ] 0006 .    IncCounter(\"stone_rites\")",
                              "log [  ] 0006 < end script 'Standing Stone'",
                              "counter \"stone_rites\" 1",
                              // The rite is done: nobody listens at the stone any more.
                              "use 0",
                          });
}

// The old ruins in the vale's south: entering them starts a chain of quests
// (each started by the counter the one before raises) that between them
// use most of the quest commands; what they did shows in the game.
TEST(ZptoolGameQuests, TheSampleMissionsRuinsQuestsActOnTheGame)
{
    TempDir folder;
    // The listings stand behind both drains and the frames, so they show the game after the whole
    // chain has run and not halfway through it.
    const std::string script = folder.Write("ruins.game", R"GAME(mission Resources/Maps/mission_vale.scene
post "Enter Trigger" old_ruins aldric 0 activator=aldric
drain
frames 30 0.1
drain
quests
counter ruins_steps
sideresources empire
towns
objects
stockline shop48
offers mercenary_camp21
find ruins_scout rec
)GAME");
    const ToolResult result = RunZptool("game", "run " + ShellQuote(script) + " --data " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    // A script error does not change the exit code, so the output is searched for one as well.
    EXPECT_EQ(result.out.find("error \""), std::string::npos) << result.out;
    ExpectInOrder(result, {
                              "core ScreenFade 1 0.500",
                              "core CameraShake 0.125 0.250 0.125 1.000",
                              "core PlayMusic \"Resources/Sounds/Music/theme.ogg\" 0 0",
                              "core ShowMessageBoxById \"Msg_HLRuins\" \"Msg_Ruins_Found\" 1 0",
                              "core AddObjectiveID \"obj_ruins\" \"Objective_Ruins\" 1 0",
                              "core UnitStory \"ruins_keeper\" 1",
                              "core UnitImmortal \"ruins_keeper\" 1",
                              "core FetchVeteran 242",
                              "core AddResource \"empire\" \"gold\" 250",
                              "core Camera \"ruins_view\" \"\" 2.000 \"\" 261 -1.000 -1.000 0.000",
                              "quest 8 \"Old Ruins\" active 1 finished 1 hold 0 index 0 cycle 0 link 0",
                              "quest 11 \"Ruins Council\" active 1 finished 1 hold 0 index -1 cycle 0 link 0",
                              // Switched on, to its second link, for two rounds.
                              "quest 12 \"Ruins Watch\" active 1 finished 0 hold 0 index -1 cycle 2 link 1",
                              "counter \"ruins_steps\" 3",
                              "resources \"empire\" 250 0 0 0 0 0 0 0",
                              // The keeper leads the neutral town for the empire, the guard holds it.
                              "town 1 \"map_neutrals_town1147\" hex 147 side \"empire\" level 1 capital 0 locked 0 "
                              "leader \"ruins_keeper\" garrison ruins_guard",
                              // The old cache took the gem and gave up its potion; a chest stands by the ruins.
                              "object 5 \"item_bag23\" kind 2 type \"item\" hex 23 entrance 23 owner \"empire\" guard \"\" "
                              "items 1",
                              "object 26 \"chest262\" kind 1 type \"object\" hex 262 entrance 262 owner \"legions\" "
                              "guard \"\" items 1",
                              // The scripts' wares take the place of the shop's own.
                              "stock \"elven_bow\" 2147483647 \"potion_great_heal\" 2147483647 \"potion_heal\" "
                              "2147483647",
                              "offers \"empire_melee\" \"wolf\" \"empire_range\"",
                              // The scout sent ahead was deleted.
                              "found none",
                          });
}

// The ruins' battles, the steward's call to the town and the memories'
// video: each ends the world map's turn for its screen.
TEST(ZptoolGameQuests, TheSampleMissionsBattleTownAndVideoQuestsSwitchTheGameMode)
{
    struct Case
    {
        // Appended as they are to the mission line, so each verb needs its own line break.
        const char* lines;
        // The core call that the quest's script makes; it is expected before the mode line.
        const char* asked;
        const char* mode;
    };
    // Both kinds of battle call lead from mode 2 to 9, the town to 7 and the video to 11. The
    // posted Turn value selects the quest: 20 for the attack, 10 for the steward and 15 for the
    // video.
    const Case cases[] = {
        {"turn empire 1\npost \"On Unit Interact\" aldric grey_wolf 0 activator=aldric\ndrain\n",
         "core TryAttack aldric grey_wolf 64 0 0", "log [  ] game mode 2 -> 9"},
        {"turn empire 1\npost \"On Unit Interact\" aldric bag_wolf 0 activator=aldric\ndrain\n",
         "core StartBattle aldric bag_wolf 64 \"arena_back_land_elves_01_noon.scene\"", "log [  ] game mode 2 -> 9"},
        {"post Turn \"\" \"\" 20\ndrain\n", "core TryAttack morgath aldric 204 0 0", "log [  ] game mode 2 -> 9"},
        {"post Turn \"\" \"\" 10\ndrain\n", "core ShowMessageBoxById \"Msg_HLInfo\" \"Msg_Steward_Call\" 1 0",
         "log [  ] game mode 2 -> 7"},
        {"post Turn \"\" \"\" 15\ndrain\n", "core PlayVideo 11 \"$(Video)\\Intro.wmv\" 0 0", "log [  ] game mode 2 -> 11"},
    };
    for (const Case& c : cases)
    {
        // Adds the case's verbs to a failure message, also to one raised inside the ordered check.
        // A failed ASSERT in this body ends the test and skips the later cases, while a miss in
        // the ordered check lets the loop go on.
        SCOPED_TRACE(c.lines);
        TempDir folder;
        const std::string script =
            folder.Write("mode.game", std::string("mission Resources/Maps/mission_vale.scene\n") + c.lines);
        const ToolResult result = RunZptool("game", "run " + ShellQuote(script) + " --data " + SampleProgram());
        ASSERT_EQ(result.code, 0) << result.err << result.out;
        EXPECT_EQ(result.out.find("error \""), std::string::npos) << result.out;
        ExpectInOrder(result, {c.asked, c.mode});
    }
}

TEST(ZptoolGameQuests, TheCatalogueListsCommandsThenEventsSorted)
{
    const ToolResult result = RunZptool("game", "catalogue");
    ASSERT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> lines = QuestLines(result.out);
    // Commands fill indexes 0 to 78 and events begin at 79. A new command or event changes these
    // sums, and a new command also moves both indexes used below. The size is asserted first
    // because they would otherwise read past the end.
    ASSERT_EQ(lines.size(), 79u + 31u);
    EXPECT_EQ(lines.front(), "command 51 \"ActiveStartBattle\" \"me_cmd_ActiveStartBattle\" required 1 params unit_id");
    EXPECT_EQ(lines[78].rfind("command 121 \"WalkAt\" ", 0), 0u) << lines[78];
    EXPECT_EQ(lines[79], "event 130 \"Briefing Complete\" \"me_evnt_Briefing_Complete\" required 0 params - vars -");
    EXPECT_EQ(lines.back(), "event 157 \"Video Complete\" \"me_evnt_Video_Complete\" required 1 params video_file "
                            "vars $param1");
    ExpectInOrder(result, {"event 138 \"Kill Unit\" \"me_evnt_Kill_Unit\" required 1 params unit_id unit_id vars "
                           "$param1 $param2 $killer"});
}

} // namespace
