// The inventory screens through zptool: the item grid's scroll bar, the
// category filter, the party slots and the unit-view camera on their own;
// then, over the sample mission, the party inventory and the stat
// inventory opened from the world map for the selected leader: its party,
// potions given on portraits, refusals, moves, dismissals, and a sword
// taken off and put on again with the stats previewed.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs a script over the sample mission. The scripts select a leader on the world map and open an
// inventory from there, with "frames" after such steps to let the screens change. Where "go"
// stands decides what is compared: LinesAfterGo drops everything before it.
ToolResult RunInventoryScript(const std::string& script)
{
    TempDir dir;
    const std::string file = dir.Write("inventory.txt", script);
    return RunZptool("screens", "run " + ShellQuote(file) + " --program " + SampleProgram() + " --mission");
}

// The lines after "go" that are not script events, warnings or the
// interface sounds of button presses (1).
std::vector<std::string> LinesAfterGo(const std::string& out)
{
    std::vector<std::string> kept;
    bool going = false;
    for (const std::string& line : OutputLines(out))
    {
        // The marker itself is not kept, so the expected lists begin with the first line after it.
        if (line == "go")
        {
            going = true;
            continue;
        }
        // The press sound is compared as a whole line and not as a prefix; otherwise "gsound 10",
        // which the sword's test expects, would be dropped too.
        if (going && line.compare(0, 7, "script ") != 0 && line.compare(0, 5, "warn ") != 0 && line != "gsound 1")
            kept.push_back(line);
    }
    return kept;
}

TEST(ZptoolInventory, TheGridsScrollBarCountsWholeColumns)
{
    // The range is the number of columns that do not fit. 24 items in 3 rows fill 8 columns, of
    // which 4 are visible, so the range ends at 4. 13 items need a fifth column for the last one
    // and give 1; 12 fit exactly, and the bar is disabled, as it is for an empty grid.
    const struct
    {
        const char* args;
        const char* line;
    } cases[] = {
        {"--cols 4 --rows 3 --items 24", "scroll enabled 1 range 0 4"},
        {"--cols 4 --rows 3 --items 12", "scroll enabled 0 range 0 0"},
        {"--cols 4 --rows 3 --items 13", "scroll enabled 1 range 0 1"},
        {"--cols 2 --rows 5 --items 0", "scroll enabled 0 range 0 0"},
    };
    for (const auto& c : cases)
    {
        const ToolResult r = RunZptool("screens", std::string("grid ") + c.args + " --program " + SampleProgram());
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(OutputLines(r.out), std::vector<std::string>{c.line}) << c.args;
    }
}

TEST(ZptoolInventory, FilterClicksFromAll)
{
    // Clicking category n selects the bit 1 << n, so 1 gives 2 and 3 gives 8. A second click on
    // the active category returns to -1, which is everything. Clicking another category replaces
    // the first instead of adding to it: 1 and then 2 gives 4, not 6.
    const struct
    {
        const char* clicks;
        std::vector<std::string> masks;
    } cases[] = {
        {"1 1", {"mask 2", "mask -1"}},
        {"1 2", {"mask 2", "mask 4"}},
        {"3 0 0", {"mask 8", "mask 1", "mask -1"}},
    };
    for (const auto& c : cases)
    {
        const ToolResult r =
            RunZptool("screens", std::string("filter --click ") + c.clicks + " --program " + SampleProgram());
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(OutputLines(r.out), c.masks) << c.clicks;
    }
}

TEST(ZptoolInventory, ReserveSlotsOpenOneByOneAndTheMirrorSwapsTheColumns)
{
    // The order of this list is the order in which the slots open: across the first reserve row,
    // then across the second.
    const char* reserve[] = {"0,4", "1,4", "0,5", "1,5"};
    // Runs from no open slot to all four, so both ends are covered.
    for (int32_t unlocked = 0; unlocked <= 4; ++unlocked)
    {
        const ToolResult r = RunZptool("screens", "slots --unlocked " + std::to_string(unlocked) +
                                                      " --test 0,4 1,4 0,5 1,5 1,3");
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        const std::vector<std::string> lines = OutputLines(r.out);
        // Each of the five tested positions prints two lines, one for the slot and one for the
        // cell it maps to. The size is checked first because the lines are read by index below.
        ASSERT_EQ(lines.size(), 10u) << r.out;
        for (int32_t i = 0; i < 4; ++i)
        {
            std::string slot = reserve[i];
            // The tool takes "0,4" but prints "0 4".
            slot[1] = ' ';
            // The slot lines have the even indexes. With two unlocked, "0 4" and "1 4" answer yes
            // while "0 5" and "1 5" answer no.
            EXPECT_EQ(lines[size_t(2 * i)], "slot " + slot + (i < unlocked ? " yes" : " no"))
                << unlocked << " unlocked";
        }
        // A party position is open however many reserve slots are unlocked.
        EXPECT_EQ(lines[8], "slot 1 3 yes");
        // Rows 4 and 5 of the slots are rows 0 and 1 of the reserve. The mapping holds for locked
        // slots as well, since these lines are expected in every round.
        EXPECT_EQ(lines[1], "cell reserve 0 0");
        EXPECT_EQ(lines[7], "cell reserve 1 1");
    }
    // The mirror changes only the column of the cell: 0,0 becomes party column 1, and 1,5 becomes
    // reserve column 0 in row 1. Row 6 lies below the reserve and belongs to no cell.
    const ToolResult r = RunZptool("screens", "slots --unlocked 2 --mirror --test 0,0 1,5 0,6");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> want = {"slot 0 0 yes", "cell party 1 0",  "slot 1 5 no",
                                           "cell reserve 0 1", "slot 0 6 no", "cell none 0 0"};
    EXPECT_EQ(OutputLines(r.out), want);
}

TEST(ZptoolInventory, TheCameraWrapsZoomsClampsAndFocuses)
{
    // Yaw wraps into one full turn: 7 - 6.283185 = 0.716814, and -7 plus two turns is 5.566372.
    // Pitch stops at 0.523599, which is 30 degrees, so at distance 4 the eye is 4 * 0.5 = 2 above
    // the target and 3.464102 behind it. The wheel is held between 1.75 and 5.9. Without a step
    // the eye keeps its starting place, which is why it stands at -3 although the distance is
    // already 4.
    const struct
    {
        const char* args;
        const char* line;
    } cases[] = {
        {"", "eye 0.000000 1.000000 -3.000000 target 0.000000 1.000000 0.000000 dist 4.000000 pitch 0.000000 yaw "
             "0.000000"},
        {"--angles 0 7", "eye 0.000000 1.000000 -3.000000 target 0.000000 1.000000 0.000000 dist 4.000000 pitch "
                         "0.000000 yaw 0.716814"},
        {"--angles 0 -7", "eye 0.000000 1.000000 -3.000000 target 0.000000 1.000000 0.000000 dist 4.000000 pitch "
                          "0.000000 yaw 5.566372"},
        {"--angles 2 0 --steps 1 --dt 1",
         "eye 0.000000 3.000000 -3.464102 target 0.000000 1.000000 0.000000 dist 4.000000 pitch 0.523599 yaw "
         "0.000000"},
        {"--wheel 100000 --steps 1 --dt 1", "eye 0.000000 1.000000 -5.900000 target 0.000000 1.000000 0.000000 dist "
                                            "5.900000 pitch 0.000000 yaw 0.000000"},
        {"--wheel -100000 --steps 2 --dt 0.5", "eye 0.000000 1.000000 -1.750000 target 0.000000 1.000000 0.000000 "
                                               "dist 1.750000 pitch 0.000000 yaw 0.000000"},
        {"--focus none", "eye 0.000000 0.000000 -4.000000 target 0.000000 0.000000 0.000000 dist 4.000000 pitch "
                         "0.000000 yaw 0.000000"},
    };
    for (const auto& c : cases)
    {
        const ToolResult r =
            RunZptool("screens", std::string("viewcam ") + c.args + " --program " + SampleProgram());
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(OutputLines(r.out), std::vector<std::string>{c.line}) << c.args;
    }
}

TEST(ZptoolInventory, ThePartyInventoryOpensForTheSelectedLeader)
{
    // The potion line is expected twice because 5003 is listed before and after the click on 5011.
    // The listing of 5015 adds no line at all, which is how an empty reserve looks in the output.
    const ToolResult r = RunInventoryScript("select aldric\nframes 2\necho go\nclick 1114\nframes 3\n"
                                            "text 4359\ntext 4330\ntext 4331\ntext 4332\nquery 5006\nquery 5008\n"
                                            "cells 5000\ncells 5015\ncells 5003\nclick 5011\nframes 1\ncells 5003\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> want = {
        "close WorldMapInterface", "open PartyInventory", "top PartyInventory",
        "text 4359 \"Lord Aldric\"", "text 4330 \"1\"", "text 4331 \"2\\7\"", "text 4332 \"12\\12\"",
        "query 5006 shown 1 enabled 1", "query 5008 shown 1 enabled 0",
        // The leader in the middle, its guard and archer below; no reserve.
        "cell 5000 0 2 \"aldric_archer\"", "cell 5000 1 1 \"aldric\"", "cell 5000 1 2 \"aldric_guard\"",
        // Potions only at first; the potions button shows everything.
        "cell 5003 0 0 \"potion_heal\" 4",
        "cell 5003 0 0 \"potion_heal\" 4", "cell 5003 0 1 \"crown_of_kings\" 1"};
    EXPECT_EQ(LinesAfterGo(r.out), want) << r.out;
}

TEST(ZptoolInventory, PartyMovesPotionsAndDismissals)
{
    // The number after a colon is an index into the order in which "cells" lists the window:
    // 5000:0 is the archer, 5000:1 the leader and 5000:2 the guard. A drop without an index on
    // 5003 takes the first item, the potion. The guard's health is lowered first so that there is
    // something to heal, and the count then falls from 4 to 3.
    const struct
    {
        const char* name;
        const char* script;
        std::vector<std::string> want;
    } cases[] = {
        {"a potion heals the guard and is spent",
         "hp aldric_guard 5\ndrop 5003 5000:2\ncells 5003\n",
         {"gsound 8", "cell 5003 0 0 \"potion_heal\" 3"}},
        {"the crown is no potion",
         "click 5011\nframes 1\ndrop 5003:1 5000:1\ncells 5003\n",
         {"open MessageBoxInterface", "top MessageBoxInterface",
          "box 1 \"Error\" \"Only potions can be given to a unit.\"", "gsound 24",
          "cell 5003 0 0 \"potion_heal\" 4", "cell 5003 0 1 \"crown_of_kings\" 1"}},
        {"the leader and the archer change places",
         "drop 5000:1 5000:0\ncells 5000\ntext 4331\n",
         {"cell 5000 0 2 \"aldric\"", "cell 5000 1 1 \"aldric_archer\"", "cell 5000 1 2 \"aldric_guard\"",
          "text 4331 \"2\\7\""}},
        {"without unlocked reserve slots a portrait stays in the party",
         "drop 5000:0 5015\ncells 5000\n",
         {"cell 5000 0 2 \"aldric_archer\"", "cell 5000 1 1 \"aldric\"", "cell 5000 1 2 \"aldric_guard\""}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // "go" comes after the inventory has opened, so only the effects of the case's own steps
        // are compared.
        const ToolResult r = RunInventoryScript(std::string("select aldric\nframes 2\nclick 1114\nframes 3\necho go\n") +
                                                c.script);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(LinesAfterGo(r.out), c.want) << r.out;
    }
}

TEST(ZptoolInventory, DismissalsAskAndRefuse)
{
    // Who is dismissed depends on the unit shown. At first that is the leader, and the question
    // covers the whole party; giving the guard a potion makes the guard the shown unit, and only
    // it goes. The guardian gets a plain message of kind 1 instead of a question of kind 2, so its
    // script has no answer. In the potion case "go" stands after the drop, which keeps the
    // potion's own lines out of the comparison.
    const struct
    {
        const char* name;
        const char* script;
        std::vector<std::string> want;
    } cases[] = {
        {"the leader with a party: the whole party goes, back to the world map",
         "select aldric\nframes 2\nclick 1114\nframes 3\necho go\nclick 5009\nanswer 1\nframes 40\n",
         {"open MessageBoxInterface", "top MessageBoxInterface",
          "box 2 \"Warning\" \"Dismiss the leader and the whole party?\"", "gsound 24", "close MessageBoxInterface",
          "top PartyInventory", "boxanswer 1", "close PartyInventory", "open WorldMapInterface",
          "top WorldMapInterface"}},
        {"no: nothing happens",
         "select aldric\nframes 2\nclick 1114\nframes 3\necho go\nclick 5009\nanswer 0\nframes 3\ncells 5000\n",
         {"open MessageBoxInterface", "top MessageBoxInterface",
          "box 2 \"Warning\" \"Dismiss the leader and the whole party?\"", "gsound 24", "close MessageBoxInterface",
          "top PartyInventory", "boxanswer 0", "cell 5000 0 2 \"aldric_archer\"", "cell 5000 1 1 \"aldric\"",
          "cell 5000 1 2 \"aldric_guard\""}},
        {"a party member shown after its potion",
         "select aldric\nframes 2\nclick 1114\nframes 3\nhp aldric_guard 5\ndrop 5003 5000:2\necho go\n"
         "click 5009\nanswer 1\nframes 3\ncells 5000\n",
         {"open MessageBoxInterface", "top MessageBoxInterface", "box 2 \"Warning\" \"Dismiss this unit?\"",
          "gsound 24", "close MessageBoxInterface", "top PartyInventory", "boxanswer 1",
          "cell 5000 0 2 \"aldric_archer\"", "cell 5000 1 1 \"aldric\""}},
        {"a land guardian",
         "select empire_guardian\nframes 2\nclick 1114\nframes 3\necho go\nquery 5006\nclick 5009\n",
         {"query 5006 shown 1 enabled 0", "open MessageBoxInterface", "top MessageBoxInterface",
          "box 1 \"Warning\" \"A land guardian cannot be dismissed.\"", "gsound 24"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case brings its whole script, as the selected leader and the place of "go" differ
        // between them.
        const ToolResult r = RunInventoryScript(c.script);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(LinesAfterGo(r.out), c.want) << r.out;
    }
}

TEST(ZptoolInventory, TheStatInventoryEquipsASwordWithThePreview)
{
    // The sword adds 3: damage is 9 with it and 6 without. Its index in the bag depends on the
    // filter. With everything shown it is third, after the crown and the potions; once 1006 leaves
    // only equipment it is second, so the hover and the drop use 1000:1 and would miss it without
    // that click.
    const ToolResult r = RunInventoryScript(
        "select aldric\nframes 2\necho go\nclick 1118\nframes 30\nstat dmg\nstat str\nstat up\n"
        // Dragged off the equipment panel: the sword goes back to the bag.
        "drag 1200 1010\nframes 2\nquery 1200\nstat dmg\ncells 1000\n"
        // Equipment only; hovering the sword previews it.
        "click 1006\nframes 1\nhover 1000:1\nstat dmg\n"
        // Dropped on the equipment: worn again.
        "drop 1000:1 1004\nframes 2\nquery 1200\nstat dmg\ncells 1000\n"
        // A double click takes it off; back to the party inventory.
        "dblclick 1200\nframes 2\nstat dmg\nclick 1002\nframes 30\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // While the sword is only hovered, the damage reads "9 (+3)", the value it would give and the
    // gain; once it is worn the plain 9 is back. The last listing of 1000 holds just the crown,
    // because the filter is still on and the sword has left the bag. The mode changes with the
    // screen, 10 for the stat inventory and 8 for the party inventory.
    const std::vector<std::string> want = {
        "close WorldMapInterface", "open StatInventory", "top StatInventory", "mode 10",
        "stat dmg \"9\"", "stat str \"12\"", "stat up none",
        "query 1200 shown 0 enabled 1", "stat dmg \"6\"",
        "cell 1000 0 0 \"crown_of_kings\" 1", "cell 1000 0 1 \"potion_heal\" 4", "cell 1000 0 2 \"sword_of_dawn\" 1",
        "stat dmg \"9 (+3)\"",
        "gsound 10", "query 1200 shown 1 enabled 1", "stat dmg \"9\"", "cell 1000 0 0 \"crown_of_kings\" 1",
        "stat dmg \"6\"",
        "close StatInventory", "open PartyInventory", "top PartyInventory", "mode 8"};
    EXPECT_EQ(LinesAfterGo(r.out), want) << r.out;
}

} // namespace
