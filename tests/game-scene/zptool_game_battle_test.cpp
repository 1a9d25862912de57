// "zptool game run" over a battle: the turn order of an arena's units with
// fixed seeds, morphs and reverts keeping the queue, and capitals destroyed
// on the sample mission with their script events in order.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The printed lines without the log's.
std::vector<std::string> BattleLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("log ", 0) != 0)
            lines.push_back(line);
    return lines;
}

TEST(ZptoolGameBattle, TheTurnOrderFollowsInitiativeCyclesWaitsSummonsAndMorphs)
{
    TempDir folder;
    const std::string script = folder.Write("battle.game", R"(arenanew 8 6 0
unit a empire_melee empire 1
unit b empire_range empire 2
unit c imp legions 3
unit d elves_melee elves 4
unit w wall neutral 5
queue
ini a 60
ini b 50
ini c 50
ini d 30
qcycle a 0
qcycle b 0
qcycle c 0
qcycle d 0
qcycle w 0
sortqueue 11
queue
index w
advance a 10
queue
advance b -1
queue
canwait c
wait c 10
queue
advance c -1
advance a -1
advance d -1
queue
unit s imp legions 6
queue
ini s 55
iniupdate s 0
queue
morph b imp lock
queue
index b
advance _morph_b -1
queue
revert b
queue
revert b
morph c no_such_profile
hp d 0
rebuildqueue
queue
select world
queue
)");
    const ToolResult result = RunZptool("game", "run " + ShellQuote(script) + " --data " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.out << result.err;
    const std::vector<std::string> expected = {
        // Each unit added to the arena joins as a summon would: the first
        // opens cycle 1, the others wait for the cycle after.
        "queue a:10:1 b:10:2 c:10:2 d:10:2 w:10:2",
        // One draw for the run of two 50s; the wall stands last.
        "queue a:60:0 c:50:0 b:50:0 d:30:0 w:10:0",
        "index 4",
        // 60 less the decrement 10 reaches the two 50s: a drawn place among
        // them, the penalty grown by 10.
        "queue a:50:0 c:50:0 b:50:0 d:30:0 w:10:0",
        // 50 less 30 does not reach the 30: the turn ends with a bonus of
        // 20 and b goes behind the cycle's last unit, one cycle on.
        "queue a:50:0 c:50:0 d:30:0 b:70:1 w:10:0",
        "canwait 1",
        // 50 less 10 reaches d at once: the wait leaves c where it was.
        "queue a:50:0 c:50:0 d:30:0 b:70:1 w:10:0",
        // c joins cycle 1 behind b (70 is not below 70), a before b (80),
        // d, the cycle's last unit, at the end.
        "queue a:80:1 b:70:1 c:70:1 d:30:1 w:10:0",
        // One cycle in the queue: the summon waits for the next.
        "queue a:80:1 b:70:1 c:70:1 d:30:1 s:10:2 w:10:0",
        "queue a:80:1 b:70:1 c:70:1 d:30:1 s:55:2 w:10:0",
        // The morph takes b's place, its initiative in proportion; b waits
        // at the end.
        "morph \"_morph_b\"",
        "queue a:80:1 _morph_b:14:1 c:70:1 d:30:1 s:55:2 w:10:0 b:70:1",
        "index 6",
        "queue a:80:1 c:70:1 d:30:1 s:55:2 _morph_b:10:2 w:10:0 b:70:1",
        // b comes back in its morph's place with the morph's state.
        "revert 1",
        "queue a:80:1 c:70:1 d:30:1 s:55:2 b:50:2 w:10:0",
        "revert 0",
        "morph none",
        "queue a:80:1 c:70:1 s:55:2 b:50:2 w:10:0 d:30:1",
        "queue -",
    };
    EXPECT_EQ(BattleLines(result.out), expected) << result.out;
}

// Destroying a town prints nothing: its script events go out through the
// core as the game sends them, so "events" lists them after the mission's
// own, in order, with their value.
TEST(ZptoolGameBattle, DestroyingCapitalsPostsTheEventsInOrder)
{
    TempDir folder;
    const std::string script = folder.Write("raze.game", R"(mission Resources/Maps/mission_vale.scene
townat 62
townat 63
destroytown map_legions_capital202 empire
events
townat 202
destroytown map_empire_capital62 -
events
towns
destroytown no_such_town -
)");
    const ToolResult result = RunZptool("game", "run " + ShellQuote(script) + " --data " + SampleProgram());
    EXPECT_NE(result.code, 0) << "the unknown town fails the last line";
    std::vector<std::string> lines = BattleLines(result.out);
    ASSERT_FALSE(lines.empty());
    lines.erase(lines.begin()); // the scene line
    // The start items the mission hands out.
    const std::vector<std::string> started = {
        "event \"Get Item\" \"aldric\" \"banner_of_empire\" 0",
        "event \"Get Item\" \"aldric\" \"potion_heal\" 0",
        "event \"Get Item\" \"morgath\" \"banner_of_legions\" 0",
        "event \"Get Item\" \"morgath\" \"sword_of_dawn\" 0",
    };
    const std::vector<std::string> legions = {
        "event \"CapitalDestroyed\" \"legions\" \"\" 0",
        "event \"CapitalDestroyed2\" \"legions\" \"empire\" 0",
        // One capital is left.
        "event \"LastCapital\" \"\" \"\" 0",
    };
    std::vector<std::string> expected = {"townat \"map_empire_capital62\"", "townat none"};
    expected.insert(expected.end(), started.begin(), started.end());
    expected.insert(expected.end(), legions.begin(), legions.end());
    expected.push_back("townat none");
    expected.insert(expected.end(), started.begin(), started.end());
    expected.insert(expected.end(), legions.begin(), legions.end());
    expected.push_back("event \"CapitalDestroyed\" \"empire\" \"\" 0");
    expected.push_back(
        "town 0 \"map_neutrals_town1147\" hex 147 side \"neutral\" level 1 capital 0 locked 0 leader \"\" garrison -");
    expected.push_back("line 10: unknown town");
    EXPECT_EQ(lines, expected) << result.out;
}

} // namespace
