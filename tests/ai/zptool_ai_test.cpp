// zptool ai: the registered node classes, logic trees driven by scripts,
// the zone chains of small scenarios, the scenario reader's refusals and the
// AI debug view over the headless game.

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

namespace {

// The path comes back unquoted. Callers that put it on a command line wrap it in ShellQuote, while
// the debug view test hands it straight to ReadPngFile, where quotes would become part of the file
// name.
std::string AiData(const std::string& name)
{
    return SourceDir() + "/tests/data/ai/" + name;
}

// The lines of the output that begin with one of the prefixes.
std::vector<std::string> LinesStartingWith(const std::string& out, const std::vector<std::string>& prefixes)
{
    // Lines stay in output order, whatever the order of the prefixes. The break keeps a line that
    // fits two prefixes from being added twice, and a line shorter than a prefix simply fails the
    // comparison.
    std::vector<std::string> kept;
    for (const std::string& line : OutputLines(out))
        for (const std::string& prefix : prefixes)
            if (line.compare(0, prefix.size(), prefix) == 0)
            {
                kept.push_back(line);
                break;
            }
    return kept;
}

// Writes the script to a scratch directory and runs it as a logic tree. The directory is a local
// that lives until the result has been built, so the script file is there for the whole run.
ToolResult RunTree(const std::string& script)
{
    TempDir dir;
    return RunZptool("ai", "tree " + ShellQuote(dir.Write("tree.txt", script)));
}

TEST(ZptoolAi, ClassesListsTheTwentyTwoClassesInRegistrationOrder)
{
    const ToolResult r = RunZptool("ai", "classes");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    // The 22 class names plus the closing count line make 23. This has to be an ASSERT, because
    // the fixed indexes below would read past the end of a shorter list.
    ASSERT_EQ(lines.size(), 23u) << r.out;
    // The positions count from 0, so index 21 is the twenty-second and last class and back() is
    // the count line at index 22. A class inserted, dropped or moved ahead of one of these spots
    // shifts the name found there and fails the check.
    EXPECT_EQ(lines.front(), "MRVLOGICNODE_ALLOCRESOURCE");
    EXPECT_EQ(lines[7], "MRVLOGICNODE_GOTO");
    EXPECT_EQ(lines[16], "MRVLOGICNODE_UPGRADECAPITAL");
    EXPECT_EQ(lines[17], "MRVLOGICNODE_GOTONODE");
    EXPECT_EQ(lines[21], "MRVLOGICNODE_WAIT_FOR_AP_CHANGE");
    EXPECT_EQ(lines.back(), "count 22");
}

TEST(ZptoolAi, TreeScriptsShowTheFrameworksEdgeCases)
{
    struct Case
    {
        const char* name;
        const char* script;
        // The complete output of the script, in order. The add, finish and step commands print
        // nothing, so the first expected line belongs to the first command that reports. In the
        // render cases each tree level moves x by 16 and each line moves y by 20: the root at 116
        // 120, its child at 132 140, the grandchild at 148 160.
        std::vector<std::string> wanted;
    };
    // In the first case both children reach state 2, so the root counts as finished. The deferred
    // removal then marks b dead but leaves it listed (children 2), and that alone turns the answer
    // to 0. The step drops b and flags a, which leaves one dead child and again 0. In the
    // NoSuchTask case hasstate root 2 changes from 0 to 1 when the child x is finished, so the
    // question looks below the root.
    const Case cases[] = {
        {"a deferred removal stays counted until the owner's next step",
         "add a root MRVLOGICNODE_WAIT_FOR_AP_CHANGE\nfinish a\nadd b root MRVLOGICNODE_PROCESS_UNITS_ARENA\nfinish b\nfinished root\n"
         "remove b deferred\nfinished root\nshow\nstep\nfinished root\nshow\n",
         {"finished root 1", "remove 1", "finished root 0",
          "node root name default type base node state 0 dead 0 children 2",
          "node a name MRVLOGICNODE_WAIT_FOR_AP_CHANGE type MRVLOGICNODE_WAIT_FOR_AP_CHANGE state 2 dead 0 children 0",
          "node b name MRVLOGICNODE_PROCESS_UNITS_ARENA type MRVLOGICNODE_PROCESS_UNITS_ARENA state 2 dead 1 children 0",
          // The step also runs the wait, which has no unit and so removes
          // itself (deferred): the root is not finished while it is listed.
          "finished root 0", "node root name default type base node state 0 dead 0 children 1",
          "node a name MRVLOGICNODE_WAIT_FOR_AP_CHANGE type MRVLOGICNODE_WAIT_FOR_AP_CHANGE state 2 dead 1 children 0"}},
        {"a grandchild removed at once through its parent; the root only flags itself",
         "add a root MRVLOGICNODE_GOTO\nadd b a MRVLOGICNODE_GOTOUNIT\nremove b now\nremove root now\nshow\n",
         {"remove 1", "remove 1", "node root name default type base node state 0 dead 1 children 1",
          "node a name MRVLOGICNODE_GOTO type MRVLOGICNODE_GOTO state 0 dead 0 children 0"}},
        {"find sees live direct children only",
         "add a root MRVLOGICNODE_GOTO\nadd b a MRVLOGICNODE_HEAL\nadd c root MRVLOGICNODE_TAKE\n"
         "remove c deferred\nfind root mrvlogicnode_goto\nfind root MRVLOGICNODE_HEAL\nfind root MRVLOGICNODE_TAKE\n"
         "find a MRVLOGICNODE_HEAL\n",
         {"remove 1", "found a", "found none", "found none", "found b"}},
        {"an added child already listed is kept once; no children count as finished",
         "add a root MRVLOGICNODE_RECRUIT\naddchild root a\nfinished a\nshow\n",
         {"addchild 1", "finished a 1", "node root name default type base node state 0 dead 0 children 1",
          "node a name MRVLOGICNODE_RECRUIT type MRVLOGICNODE_RECRUIT state 0 dead 0 children 0"}},
        {"an unknown class makes a plain node typed as asked",
         "add x root NoSuchTask\nshow\nhasstate root 2\nfinish x\nhasstate root 2\n",
         {"node root name default type base node state 0 dead 0 children 1",
          "node x name default type NoSuchTask state 0 dead 0 children 0", "hasstate root 0", "hasstate root 1"}},
        {"the debug view: a line per node, indented by level",
         "add a root MRVLOGICNODE_GOTO\nadd b a MRVLOGICNODE_WAIT_FOR_AP_CHANGE\nadd c root MRVLOGICNODE_PROCESS_UNITS_ARENA\nrender\n",
         {"text 100 100 GMMRVLOGIC Debug Render - ''", "text 116 120 base node",
          "text 132 140 MRVLOGICNODE_GOTO - Internal Class",
          "text 148 160 MRVLOGICNODE_WAIT_FOR_AP_CHANGE",
          "text 132 180 MRVLOGICNODE_PROCESS_UNITS_ARENA - Internal Class"}},
        {"a walk without a target names none in the debug view",
         "add a root MRVLOGICNODE_GOTO\nadd b root MRVLOGICNODE_GOTOUNIT\nadd c root MRVLOGICNODE_GOTONODE\nrender\n",
         {"text 100 100 GMMRVLOGIC Debug Render - ''", "text 116 120 base node",
          "text 132 140 MRVLOGICNODE_GOTO - Internal Class", "text 132 160 MRVLOGICNODE_GOTOUNIT - Internal Class",
          "text 132 180 MRVLOGICNODE_GOTONODE"}},
    };
    for (const Case& c : cases)
    {
        // The cases share the assertions below, so the trace is what tells a failure report which
        // script it came from.
        SCOPED_TRACE(c.name);
        const ToolResult r = RunTree(c.script);
        // A failed ASSERT leaves the whole test, so the cases after it are not run; a mismatch in
        // the EXPECT below lets the loop go on.
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(OutputLines(r.out), c.wanted);
    }
}

TEST(ZptoolAi, TreeScriptsRefuseBadLinesWithTheirNumber)
{
    // Each expected text starts with the colon and line number that follow the file name in the
    // message. Blank and comment lines count: in the third script the bad word stands after one of
    // each and is reported at 3. The last script names a label that was never added, yet its
    // unknown removal mode makes the line itself the error.
    const std::pair<const char*, const char*> cases[] = {
        {"add a nowhere MRVLOGICNODE_GOTO\n", ":1: unknown parent"},
        {"add a root MRVLOGICNODE_GOTO\nadd a root MRVLOGICNODE_GOTO\n", ":2: label in use"},
        {"\n# comment\njump\n", ":3: unknown line"},
        {"remove a sometime\n", ":1: unknown line"},
    };
    for (const auto& [script, wanted] : cases)
    {
        SCOPED_TRACE(script);
        const ToolResult r = RunTree(script);
        // An EXPECT, so that the message is still compared when the exit code is wrong.
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(wanted), std::string::npos) << r.err;
    }
}

TEST(ZptoolAi, ZoneChainsFollowTheRules)
{
    struct Case
    {
        const char* name;
        const char* scenario;
        const char* args;
        // A hex line lists units as name@distance, nearest first, and a lone dash stands for a hex
        // that no zone reaches. The controlled line appears in the cases that name a mover and
        // lists the hexes closed to that mover in rising order.
        std::vector<std::string> wanted;
    };
    // The two target cases differ by seven hexes: 21, 22, 23, 30, 31, 32 and 40, the target's own
    // hex 31 and the six around it. Hex 23 is freed although the brute is just as near, because
    // the target comes first in its chain. In the neutral case the wolf still heads the chain of
    // hex 22, but the controlled hexes are just the bear's 42 and its six neighbours.
    const Case cases[] = {
        {"radius 0 holds its own hex alone; nearer units first", "zones.txt", "--hex 44 --hex 43 --hex 28 --hex 20",
         {"hex 44 wolf@0 imp@1", "hex 43 imp@2", "hex 28 knight@1 imp@2", "hex 20 -2"}},
        {"equal distances keep the unit list's order; an impassable own hex is left out", "zones_wall.txt",
         "--hex 17 --hex 24 --hex 23 --hex 26", {"hex 17 guard@1 knight@1", "hex 24 -2", "hex 23 guard@1",
                                                 "hex 26 guard@2"}},
        {"one unit's zone alone", "zones_wall.txt", "--unit knight --hex 17 --hex 10 --hex 23",
         {"hex 17 knight@1", "hex 10 knight@0", "hex 23 -"}},
        {"dialog units and neutral story units hold no zone", "zones_target.txt", "--hex 60 --hex 70 --hex 61",
         {"hex 60 brute@3", "hex 70 -", "hex 61 -"}},
        {"the attack's target frees the hexes it is nearest to", "zones_target.txt",
         "--hex 23 --mover knight --except target",
         {"hex 23 target@1 brute@1",
          "controlled 5,6,7,12,13,14,15,16,17,24,25,26,33,34,35,39,41,42,43,44,49,50,51,52,53,60"}},
        {"without an excepted unit the target's hexes are controlled", "zones_target.txt",
         "--hex 31 --mover knight",
         {"hex 31 target@0 brute@2",
          "controlled 5,6,7,12,13,14,15,16,17,21,22,23,24,25,26,30,31,32,33,34,35,39,40,41,42,43,44,49,50,51,52,53,"
          "60"}},
        {"a neutral that fought the computer mover's side and stands unseen blocks nothing", "zones_neutral.txt",
         "--hex 22 --hex 42 --mover imp", {"hex 22 wolf@0", "hex 42 bear@0", "controlled 32,33,34,41,42,43,51"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ToolResult r = RunZptool("ai", "zoc " + ShellQuote(AiData(c.scenario)) + " " + c.args + " --data " + SampleProgram());
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        // The full output is compared, so an extra line, such as a controlled list in a case
        // without a mover, fails as well.
        EXPECT_EQ(OutputLines(r.out), c.wanted);
    }
}

// Two searches run for the same raider, and they can disagree: with the wolf beside it the first
// returns the wolf at length 0, while the second passes over the wolf and walks 10 to the scout.
TEST(ZptoolAi, TheAttackSearchMeasuresWalksAroundHostileZones)
{
    struct Case
    {
        const char* scenario;
        std::vector<std::string> wanted;
    };
    // A length of 0 means the target can be attacked from where the raider stands, and -1 comes
    // with the name none when nothing is reached. The scout is 5 away in the first scene and 10 in
    // the second, where the wolf's zone forces a detour.
    const Case cases[] = {
        // The wolf beside the raider has fought the demons unseen: skipped.
        {"search.txt", {"attack scout length 5", "attack-players scout length 5"}},
        // Beside the raider, inside its own zone: length 0; its zone now
        // lengthens the walk to the scout.
        {"search_near.txt", {"attack wolf length 0", "attack-players scout length 10"}},
        {"search_walled.txt", {"attack none length -1", "attack-players none length -1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scenario);
        const ToolResult r =
            RunZptool("ai", "search " + ShellQuote(AiData(c.scenario)) + " --unit raider --data " + SampleProgram());
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        // The prefix has no trailing space, so it keeps both the attack and the attack-players
        // line and drops the rest of the search report.
        EXPECT_EQ(LinesStartingWith(r.out, {"attack"}), c.wanted);
    }
}

TEST(ZptoolAi, TheMapObjectSearchesFollowTheirKinds)
{
    struct Case
    {
        const char* name;
        const char* scenario;
        const char* unit;
        // The number after object and adjacent is the kind searched for, followed by the nearest
        // match and its walking length. The count of lines matters too: a list of one line makes
        // the loop below compare the town line alone.
        std::vector<std::string> wanted;
    };
    // Kinds 2 and 5 both find the bag for the lord, but for the cub kind 2 passes over the loose
    // item under its feet and walks 3 to the bag, while kind 5 returns the loose one at length 0.
    // The last two cases separate two failures: 2147483647, the largest 32-bit int, when an own
    // town exists but cannot be reached, and -1 when the side has no town.
    const Case cases[] = {
        {"beside a pick-up item and a node's entrance; the empire town's knight is too strong, the empty "
         "neutral town and the open dungeon are not; a wolf blocks the other dungeon",
         "search_objects.txt", "lord",
         {"object 0 ruin length 5", "object 1 den length 7", "object 2 bag length 1", "object 3 spring length 4",
          "object 4 node length 1", "object 5 bag length 1", "object 6 heap length 6", "town hold length 5",
          "adjacent 2 bag", "adjacent 4 node", "stepoff -1"}},
        {"on the spring's entrance: length 0 and a hex to step off to; the walled town is not reached",
         "search_objects.txt", "runner",
         {"object 0 ruin length 7", "object 1 den length 8", "object 2 bag length 5", "object 3 spring length 0",
          "object 4 node length 3", "object 5 bag length 5", "object 6 heap length 8", "town hold length 9",
          "adjacent 2 none", "adjacent 4 none", "stepoff 16"}},
        {"on an item without pick-up: kind 5 only; without movement left no step off", "search_objects.txt", "cub",
         {"object 0 ruin length 7", "object 1 den length 9", "object 2 bag length 3", "object 3 spring length 5",
          "object 4 node length 3", "object 5 loose length 0", "object 6 heap length 8", "town hold length 5",
          "adjacent 2 none", "adjacent 4 none", "stepoff -1"}},
        {"a knight in its own town steps off its entrance; the demons' walled town is not reached",
         "search_objects.txt", "knight",
         {"object 0 ruin length 5", "object 1 den length 5", "object 2 bag length 4", "object 3 spring length 3",
          "object 4 node length 3", "object 5 bag length 4", "object 6 heap length 5", "town keep length 0",
          "adjacent 2 none", "adjacent 4 none", "stepoff 37"}},
        {"the only own town walled in", "town_walled.txt", "imp", {"town none length 2147483647"}},
        {"a side without towns leaves the length as it was", "town_walled.txt", "scout", {"town none length -1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ToolResult r = RunZptool("ai", "search " + ShellQuote(AiData(c.scenario)) + " --unit " + c.unit +
                                                 " --data " + SampleProgram());
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        // A case with one expected line is taken to be about towns, so the other searches of that
        // run are ignored. A new case with a single line of another kind would need this choice
        // changed.
        const std::vector<std::string> prefixes =
            c.wanted.size() == 1 ? std::vector<std::string>{"town"}
                                 : std::vector<std::string>{"object", "town", "adjacent", "stepoff"};
        EXPECT_EQ(LinesStartingWith(r.out, prefixes), c.wanted);
    }
}

TEST(ZptoolAi, WalksPlanWaitForTheNextTurnAndArrive)
{
    struct Case
    {
        const char* name;
        const char* scenario;
        const char* args;
        // The path line gives the planned hexes: a dash is an empty path, with nothing to walk,
        // and none means no path was found, after which no turn is played. Then come the state
        // changes with the hex the unit stands on, and a summary line for each turn.
        std::vector<std::string> wanted;
    };
    // In the first case the raider gets two hexes along its path, to 33, and waits there in state
    // 1. The second turn plans from 33 and reaches 37 in state 2, which ends the run although
    // three turns were allowed. A chosen path does not wait: cut short at 23 on the way to 25, it
    // goes to state 2 in the same turn.
    const Case cases[] = {
        {"out of movement on the way, then planned again from where it waits", "goto_walk.txt",
         "--unit raider --object node --turns 3",
         {"path 32,33,44,45,46,37", "state 0 hex 33", "state 1 hex 33", "turn 1 state 1 hex 33", "state 0 hex 37",
          "state 2 hex 37", "turn 2 state 2 hex 37"}},
        {"an object neither used from its entrance nor stepped on is no goal", "goto_walk.txt",
         "--unit raider --object power", {"path none"}},
        {"a resource heap acts on the unit stepping onto it", "goto_walk.txt", "--unit raider --object heap --turns 2",
         {"path 22,13,3,4,5,6", "state 0 hex 13", "state 1 hex 13", "turn 1 state 1 hex 13", "state 0 hex 6",
          "state 2 hex 6", "turn 2 state 2 hex 6"}},
        {"stopping short of an adjacent goal leaves nothing to walk", "goto_unit.txt",
         "--unit hunter --hex 10 --stop-short", {"path -", "turn 1 state removed hex 9"}},
        {"next to the unit it walks to: removed without a walk", "goto_unit.txt", "--unit hunter --to-unit squire",
         {"path -", "turn 1 state removed hex 9"}},
        {"the target's own zone does not block the walk to it", "goto_unit.txt", "--unit hunter --to-unit knight",
         {"path 18,19,28,29", "state 0 hex 29", "state removed hex 29", "turn 1 state removed hex 29"}},
        {"a walk onto a hex inside a hostile zone has no way in", "goto_unit.txt", "--unit hunter --hex 38",
         {"path none"}},
        {"a chosen path walked to its end finishes", "goto_unit.txt", "--unit hunter --path 18,19,28",
         {"path 18,19,28", "state 0 hex 28", "state 2 hex 28", "turn 1 state 2 hex 28"}},
        {"a chosen path cut short by the end of movement finishes where the unit stands", "goto_walk.txt",
         "--unit raider --path 22,23,24,25", {"path 22,23,24,25", "state 0 hex 23", "state 2 hex 23",
                                              "turn 1 state 2 hex 23"}},
        {"a chosen path stopped by a unit in the way is dropped", "goto_unit.txt", "--unit hunter --path 10,11,12",
         {"path 10,11,12", "state removed hex 9", "turn 1 state removed hex 9"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ToolResult r =
            RunZptool("ai", "goto " + ShellQuote(AiData(c.scenario)) + " " + c.args + " --data " + SampleProgram());
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(OutputLines(r.out), c.wanted);
    }
}

// One row for RunTaskCases. The scenario and the line prefixes are passed once for the whole
// table, so wanted must hold exactly the lines that pass those prefixes, in output order.
struct TaskCase
{
    const char* name;
    const char* args;
    std::vector<std::string> wanted;
};

// Runs each row as its own process on the same scenario file, so nothing a task pays or moves
// carries over to the next row. A failed ASSERT in here returns from this helper and not from the
// calling test, which is harmless while the callers do nothing after it.
void RunTaskCases(const char* scenario, const std::vector<TaskCase>& cases, const std::vector<std::string>& prefixes)
{
    for (const TaskCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ToolResult r =
            RunZptool("ai", "task " + ShellQuote(AiData(scenario)) + " " + c.args + " --data " + SampleProgram());
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        // Not const, because the unit lines are shortened in place: "unit knight hp 35/40 items
        // potion_heal=2 ..." becomes "unit knight hp 35/40". The tables therefore say nothing
        // about goods or party members, which have a test of their own.
        std::vector<std::string> lines = LinesStartingWith(r.out, prefixes);
        // A unit line up to its hit points.
        for (std::string& line : lines)
            if (line.compare(0, 5, "unit ") == 0 && line.find(" items ") != std::string::npos)
                line.erase(line.find(" items "));
        EXPECT_EQ(lines, c.wanted);
    }
}

TEST(ZptoolAi, PurchaseTasksPayAtTheNearestOwnTown)
{
    // Healing the lord from 10 to 40 at 3 a point would cost 90, but the reservation is capped at
    // the 50 gold held and he is still healed in full. At 1 a point it is 30, and dropping the
    // task returns those 30. The knight's purchases each reserve 57 and leave 443 of 500. A task
    // closes with ended 2 when it went through and ended 0 when it was dropped or could not start.
    const std::vector<TaskCase> cases = {
        {"30 missing points at 3 gold a point cost the 50 the side holds",
         "--task heal --unit lord --set MRVHealCost=3",
         {"reserve gold 50", "init 1", "frame 0 push lord 9", "frame 4 ended 2", "side demons gold 0",
          "unit lord hp 40/40", "unit knight hp 35/40"}},
        {"without a heal cost healing is free", "--task heal --unit lord",
         {"init 1", "frame 0 push lord 9", "frame 4 ended 2", "side demons gold 50", "unit lord hp 40/40", "unit knight hp 35/40"}},
        {"a revival costs 200 when no setting names its price", "--task revive --unit lord",
         {"reserve gold 200", "init 1", "frame 0 push lord 9", "frame 4 ended 2", "side demons gold 0",
          "unit lord hp 10/40", "unit knight hp 35/40"}},
        {"a revival price of 0 reserves nothing", "--task revive --unit lord --set MRVReviveCost=0",
         {"init 1", "frame 0 push lord 9", "frame 4 ended 2", "side demons gold 50", "unit lord hp 10/40", "unit knight hp 35/40"}},
        {"a dropped revival gives back only the 50 the side had, not the 200 it asked",
         "--task revive --unit lord --drop 2",
         {"reserve gold 200", "init 1", "frame 0 push lord 9", "frame 2 drop", "giveback gold 50",
          "frame 2 ended 0",
          "side demons gold 50", "unit lord hp 10/40", "unit knight hp 35/40"}},
        {"a dropped healing gives its reservation back", "--task heal --unit lord --set MRVHealCost=1 --drop 3",
         {"reserve gold 30", "init 1", "frame 0 push lord 9", "frame 3 drop", "giveback gold 30",
          "frame 3 ended 0",
          "side demons gold 50", "unit lord hp 10/40", "unit knight hp 35/40"}},
        {"two healing and five revival potions carried: one healing potion bought", "--task resupply --unit knight",
         {"reserve gold 57", "init 1", "frame 0 push knight 9", "frame 4 ended 2", "side empire gold 443", "unit lord hp 10/40",
          "unit knight hp 35/40"}},
        {"potions the side cannot pay: no start", "--task resupply --unit lord",
         {"init 0", "frame 0 push lord 9", "frame 0 ended 0", "side demons gold 50", "unit lord hp 10/40",
          "unit knight hp 35/40"}},
        // The archers' building is not built in the capital: the draw
        // passes them over.
        {"a recruit drawn from the side's hire list joins the party", "--task recruit --unit knight --seed 3000",
         {"reserve gold 57", "init 1", "frame 0 push knight 9", "frame 4 ended 2", "side empire gold 443", "unit lord hp 10/40",
          "unit knight hp 35/40"}},
    };
    // The side line shows the gold after the task has closed, so a reservation that was neither
    // spent nor given back would show up there.
    RunTaskCases("purchase.txt", cases, {"reserve", "giveback", "init", "frame", "side", "unit lord", "unit knight"});
}

// Covers what the purchase table cuts away: the same resupply and recruit runs, compared on the
// knight's whole line with items and party.
TEST(ZptoolAi, PurchasedGoodsReachTheUnit)
{
    struct Case
    {
        const char* args;
        const char* wanted;
    };
    // Resupplying raises potion_heal_medium from 2 to 3 and leaves the party empty. Recruiting
    // leaves the potions at 2 and adds one empire_melee, with either seed.
    const Case cases[] = {
        {"--task resupply --unit knight",
         "unit knight hp 35/40 items potion_heal=2,crown_of_kings=1,potion_heal_medium=3,potion_resurrect_small=5 "
         "party -"},
        {"--task recruit --unit knight --seed 3000",
         "unit knight hp 35/40 items potion_heal=2,crown_of_kings=1,potion_heal_medium=2,potion_resurrect_small=5 "
         "party empire_melee"},
        {"--task recruit --unit knight --seed 100",
         "unit knight hp 35/40 items potion_heal=2,crown_of_kings=1,potion_heal_medium=2,potion_resurrect_small=5 "
         "party empire_melee"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args);
        const ToolResult r =
            RunZptool("ai", "task " + ShellQuote(AiData("purchase.txt")) + " " + c.args + " --data " + SampleProgram());
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        // The expected vector has one element, so the run must also print the knight's line
        // exactly once.
        EXPECT_EQ(LinesStartingWith(r.out, {"unit knight"}), std::vector<std::string>{c.wanted});
    }
}

TEST(ZptoolAi, CombatAndCaptureTasksHandOverTheirClosingState)
{
    // The number after a push is the state put on the unit: 9 when it has to walk first, 12 for
    // the attack and 19 for using a town, node or item. Beside its target the raider gets the
    // closing state in frame 1 and the task ends in frame 2; with a walk before it, 19 follows in
    // frame 2 and the end in frame 3. A dropped task has no closing push, and init 0 marks a
    // target refused before any walk.
    const std::vector<TaskCase> cases = {
        {"beside its target the attack state is pushed at once", "--task attack --unit raider --target scout",
         {"init 1", "frame 1 push raider 12", "frame 2 ended 2"}},
        {"an attack state already there gets no second one", "--task attack --unit raider --target scout --state 12",
         {"init 1", "frame 2 ended 2"}},
        {"an unseen enemy that fought the side already is left alone", "--task attack --unit raider --target knight",
         {"init 1", "frame 0 push raider 9", "frame 2 ended 0"}},
        {"an attack whose walk runs out of movement is dropped", "--task attack --unit imp --target scout",
         {"init 1", "frame 0 push imp 9", "frame 4 ended 0"}},
        {"an enemy town is walked onto and entered", "--task attacktown --unit raider --target keep",
         {"init 1", "frame 0 push raider 9", "frame 2 push raider 19", "frame 3 ended 2"}},
        {"the side's own town is no town to attack", "--task attacktown --unit raider --target lair",
         {"init 1", "frame 0 push raider 9", "frame 2 ended 0"}},
        {"a free guardian node is used from the hex before its entrance",
         "--task capture --unit raider --target free",
         {"init 1", "frame 0 push raider 9", "frame 2 push raider 19", "frame 3 ended 2"}},
        {"a node whose entrance a unit holds is dropped", "--task capture --unit raider --target held",
         {"init 1", "frame 0 push raider 9", "frame 2 ended 0"}},
        {"a power node is not used from an entrance", "--task capture --unit raider --target power",
         {"init 0", "frame 0 ended 0"}},
        {"an item beside the unit is taken at once", "--task take --unit raider --target bag",
         {"init 1", "frame 1 push raider 19", "frame 2 ended 2"}},
        {"a resource heap ends with the interaction too", "--task take --unit raider --target heap",
         {"init 1", "frame 0 push raider 9", "frame 2 push raider 19", "frame 3 ended 2"}},
        {"a power node is neither used nor stepped on", "--task take --unit raider --target power",
         {"init 0", "frame 0 ended 0"}},
    };
    // Gold and unit lines are left out here, since these cases are about the order of states and
    // the frame in which each comes.
    RunTaskCases("combat.txt", cases, {"init", "frame"});
}

// Every team of a run: at most one healer, between the settings' sizes, and
// together never more than the gold the side started with.
TEST(ZptoolAi, TeamsKeepTheirSizeOneHealerAndTheGoldTheyStartWith)
{
    // The seed decides who joins a team, so the rows give bounds for the member count instead of
    // exact lines.
    struct Case
    {
        const char* args;
        int least;
        int most;
    };
    // The rows without settings rely on sizes of 2 to 4. The last two pin minimum and maximum to
    // one value, and with 0 a team line is still expected, with no members in it.
    const Case cases[] = {
        {"--seed 1", 2, 4},
        {"--seed 3000", 2, 4},
        {"--seed 5000", 2, 4},
        {"--seed 20000 --role 1", 2, 4},
        {"--seed 9000 --set AIBuildTeamSizeMin=1 --set AIBuildTeamSizeMax=1", 1, 1},
        {"--seed 9000 --set AIBuildTeamSizeMin=0 --set AIBuildTeamSizeMax=0 --frames 3", 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args);
        const ToolResult r = RunZptool("ai", "task " + ShellQuote(AiData("team.txt")) +
                                                 " --unit knight --task build-team " + c.args + " --data " +
                                                 SampleProgram());
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        // The -1 stands for a side line that never came; it then fails the check for a negative
        // balance at the end.
        int teams = 0, paid = 0, gold = -1;
        for (const std::string& line : OutputLines(r.out))
        {
            unsigned members = 0;
            int cost = 0;
            // The width 63 in the format below leaves one byte of this buffer for the terminating
            // zero.
            char leader[64] = {};
            // sscanf returns 3 just for a line that matches the whole pattern, so other lines fall
            // through without touching the sums.
            if (std::sscanf(line.c_str(), "team %63s members %u paid %d", leader, &members, &cost) == 3)
            {
                ++teams;
                paid += cost;
                EXPECT_GE(int(members), c.least) << line;
                EXPECT_LE(int(members), c.most) << line;
                EXPECT_GE(cost, 0) << line;
            }
            // The result is not checked because a line that does not match leaves gold as it was.
            // With several such lines the last one counts, which is the balance to compare with
            // the payments.
            std::sscanf(line.c_str(), "side empire gold %d", &gold);
            if (line.find(" party ") != std::string::npos)
            {
                // Counts the healers by searching again from one character past each hit. A member
                // list repeats the name for each healer, so two of them would give 2 and fail.
                size_t healers = 0;
                for (size_t at = line.find("empire_healer"); at != std::string::npos;
                     at = line.find("empire_healer", at + 1))
                    ++healers;
                EXPECT_LE(healers, 1u) << line;
            }
        }
        // Without this a run that formed no team would pass, since the size checks above would
        // never be reached.
        EXPECT_GE(teams, 1) << r.out;
        // What the teams paid is exactly what the side lost.
        EXPECT_EQ(gold, 1000 - paid) << r.out;
        // Together with the equality above this caps the spending: paid can be at most the 1000
        // gold the side began with.
        EXPECT_GE(gold, 0);
    }
}

TEST(ZptoolAi, TeamBuildingNeedsALeaderlessTown)
{
    const std::vector<TaskCase> cases = {
        {"the only town has a leader", "--task build-team --unit knight",
         {"init 1", "frame 2 ended 0", "side empire gold 1000"}},
    };
    // The team prefix is in the filter although no row expects such a line, so a team formed in
    // spite of the leader would fail the comparison. The unchanged 1000 gold shows that nothing
    // was paid either.
    RunTaskCases("team_led.txt", cases, {"init", "frame", "side", "team"});
}

TEST(ZptoolAi, TaskRefusesUnknownTasksUnitsAndTargets)
{
    // The last row uses a name that exists: the scout is a valid target for an attack in this same
    // scenario, but taking looks among other things than units and does not find it.
    const std::pair<const char*, const char*> cases[] = {
        {"--task dance --unit raider", "unknown task 'dance'"},
        {"--task attack --unit nobody --target scout", "no unit 'nobody'"},
        {"--task attack --unit raider --target nobody", "no target 'nobody'"},
        {"--task take --unit raider --target scout", "no target 'scout'"},
    };
    for (const auto& [args, wanted] : cases)
    {
        SCOPED_TRACE(args);
        const ToolResult r =
            RunZptool("ai", "task " + ShellQuote(AiData("combat.txt")) + " " + args + " --data " + SampleProgram());
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(wanted), std::string::npos) << r.err;
    }
}

// Each bad text is read through the zoc command without any hex to ask about, since the refusal
// has to come from reading the file.
TEST(ZptoolAi, TheScenarioReaderRefusesBadLinesWithFileAndLine)
{
    // An 8 by 8 grid has the hexes 0 to 63, so 64 is the first one refused and -1 is refused at
    // the other end. A bad value inside an option is reported by the option's name, as with leader
    // and entrance, and a bad side type rejects the whole line as unknown. Towns and objects share
    // one set of names, which is why the object t clashes with the town t.
    const std::pair<const char*, const char*> cases[] = {
        {"grid 8 8\nforest 3\n", ":2: unknown line 'forest'"},
        {"grid 8 8\nblock 3 64\n", ":2: bad hex '64'"},
        {"grid 8 8\nunit a empire -1\n", ":2: bad hex '-1'"},
        {"grid 8 8\nunit a empire 9 desc no_such_desc\n", ":2: unknown description 'no_such_desc'"},
        {"grid 8 8\nunit a martians 9\n", ":2: unknown side 'martians'"},
        {"grid 8 8\nunit a empire 9 speed 3\n", ":2: bad unit option 'speed'"},
        {"grid 8 8\nside empire robot\n", ":2: unknown line 'side'"},
        {"block 3\n", ":1: grid W H comes first"},
        {"grid 8 8\ngrid 8 8\n", ":2: grid W H comes once, first"},
        {"# nothing\n", ":1: no grid line"},
        {"grid 8 8\nitem a potion 1\n", ":2: unknown unit 'a'"},
        {"grid 8 8\nunit a empire 9\nitem a potion_heal_medium 0\n", ":3: bad item count '0'"},
        {"grid 8 8\nunit a empire 9\nitem a no_such_item 1\n", ":3: unknown item 'no_such_item'"},
        {"grid 8 8\ntown t empire 64\n", ":2: bad hex '64'"},
        {"grid 8 8\ntown t empire 9 leader nobody\n", ":2: bad town option 'leader'"},
        {"grid 8 8\ntown t empire 9 desc no_such_town\n", ":2: unknown description 'no_such_town'"},
        {"grid 8 8\ntown t empire 9\nobject item_bag t 10\n", ":3: object 't' given twice"},
        {"grid 8 8\nobject no_such_object o 10\n", ":2: unknown description 'no_such_object'"},
        {"grid 8 8\nobject item_bag o 10 entrance 99\n", ":2: bad object option 'entrance'"},
    };
    for (const auto& [text, wanted] : cases)
    {
        SCOPED_TRACE(text);
        // A fresh directory for each text, so no file of an earlier case can be read by mistake.
        TempDir dir;
        const std::string file = dir.Write("bad.txt", text);
        const ToolResult r = RunZptool("ai", "zoc " + ShellQuote(file) + " --data " + SampleProgram());
        EXPECT_EQ(r.code, 1);
        // Joining the path and the expected text checks that the message names the file directly
        // before the line number. The plain path is used here, not the quoted one from the command
        // line.
        EXPECT_NE(r.err.find(file + wanted), std::string::npos) << r.err;
    }
}

TEST(ZptoolAi, TheDebugViewShowsAComputerSidesTreeOverTheWorldMap)
{
    TempDir dir;
    // The side is given to the computer before the view is switched on, and the three frames run
    // after both, so there is a tree to draw when the shot is taken.
    const std::string script = dir.Write("aidebug.txt", "sidetype empire computer\naidebug 1\nframes 3\n");
    const std::string out = dir.File("aidebug.png");
    const ToolResult r = RunZptool("screens", "shot WorldMapInterface --mission --program " + SampleProgram() +
                                                  " --script " + ShellQuote(script) + " --out " + ShellQuote(out));
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    PngImage shot, expected;
    std::string error;
    // Both reads are ASSERTs because comparing an image that was not loaded would say nothing
    // about the view.
    ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
    // The stored picture covers the whole screen, not just the debug text, so a visible change to
    // the map or its interface also calls for a new reference image.
    ASSERT_TRUE(ReadPngFile(AiData("ai_debug_view_1280x1024.png"), expected, error)) << error;
    // The largest difference found in a colour channel. Up to 8 steps are tolerated, and the lower
    // bound is needed because a negative result would otherwise pass as a small difference.
    const int difference = MaxChannelDifference(shot, expected);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 8);
}

} // namespace
