// zptool gui skillgrid: the grid's pieces, notices and cells for an L of
// three cells in the field's corner, bought in turn, and bad arguments.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>

TEST(ZptoolGuiSkillGrid, CornerFieldOutlinesAndPurchases)
{
    // Start (0, 0), skills right of it and below it. The first buy lacks a
    // point; the second spends it; the third hits a taken cell.
    ToolResult r = RunZptool("gui", "skillgrid --start 0,0 --cell 1,0,1 --cell 0,1,2 --points 1 "
                                    "--buy 0,1 --buy 1,0 --buy 1,0");
    ASSERT_EQ(r.code, 0) << r.err;
    // Cells are 76 wide with centres at 38 + 76 * index, and full pieces are 76 squares centred on
    // cell corners. The inner corner of the L at (76, 76) gives 38 to 114 both ways. Once (1, 0)
    // is bought, the taken cells share a straight lower edge there, drawn as two 38 squares above
    // it. Notice 2011 carries the cell's centre after every buy, (38, 114) for cell (0, 1),
    // whether or not the buy worked. 45002 goes with the buy that lacks points and 45001 with the
    // one that succeeds, after which that cell costs 0.
    EXPECT_EQ(r.out, "outline 38 38 114 114 0.2968750 0.0000000 0.4453125 0.2968750\n"
                     "outline 38 114 114 190 0.1484375 0.2968750 0.2968750 0.5937500\n"
                     "outline 114 38 190 114 0.1484375 0.2968750 0.2968750 0.5937500\n"
                     "taken 114 38 190 114 0.4453125 0.2968750 0.5937500 0.5937500\n"
                     "taken 38 38 76 76 0.8164062 0.0000000 0.8906250 0.1484375\n"
                     "taken 76 38 114 76 0.8164062 0.0000000 0.8906250 0.1484375\n"
                     "notify 45002 0 0\n"
                     "notify 2011 38 114\n"
                     "notify 45001 0 0\n"
                     "notify 2011 114 38\n"
                     "notify 2011 114 38\n"
                     "cell 1 0 state 2 cost 0\n"
                     "cell 0 1 state 1 cost 2\n"
                     "cell 0 0 state 2 cost 1\n");
}

TEST(ZptoolGuiSkillGrid, CellsBeyondTheMapStayLockedAndOutsideTheOutline)
{
    // Cell 32 touches the start cell and five points are more than its cost of 1, so neither
    // distance nor price explains why it stays locked.
    ToolResult r = RunZptool("gui", "skillgrid --start 31,3 --cell 32,3,1 --points 5 --buy 32,3");
    // Cell (31, 3) has its centre at (2394, 266), so its left corners are at x 2356 and y 228 and
    // 304. The pieces centred on them start at x 2318 and y 190 and 266. The buy gives only notice
    // 2011 with the centre of cell 32, at 38 + 32 * 76 = 2470; neither 45001 nor 45002 appears,
    // and the cell keeps state 0.
    ASSERT_EQ(r.code, 0) << r.err;
    // Column 31 fills the half-cell map's last two columns: its right-hand
    // corners would lie beyond the map, so only the left ones are traced.
    EXPECT_EQ(r.out, "outline 2318 190 2394 266 0.0000000 0.0000000 0.1484375 0.2968750\n"
                     "outline 2318 266 2394 342 0.0000000 0.2968750 0.1484375 0.5937500\n"
                     "taken 2318 190 2394 266 0.2968750 0.0000000 0.4453125 0.2968750\n"
                     "taken 2318 266 2394 342 0.2968750 0.2968750 0.4453125 0.5937500\n"
                     "notify 2011 2470 266\n"
                     "cell 32 3 state 0 cost 1\n"
                     "cell 31 3 state 2 cost 1\n");
}

TEST(ZptoolGuiSkillGrid, BadArgumentsFail)
{
    // In turn: no start at all, cells without a start, a start with one coordinate, a letter in a
    // cell, an option without its value, and a number too large for 32 bits.
    for (const char* args : {"skillgrid", "skillgrid --cell 1,1,1", "skillgrid --start 1", "skillgrid --start 0,0 --cell 1,x,1",
                             "skillgrid --start 0,0 --buy", "skillgrid --start 0,0 --points 99999999999"})
    {
        SCOPED_TRACE(args);
        ToolResult r = RunZptool("gui", args);
        EXPECT_NE(r.code, 0);
        // Arguments are checked before anything is printed, so a failed run leaves no partial grid
        // behind.
        EXPECT_EQ(r.out, "");
    }
}

// gui events --units: the stand-ins reach the widgets as @NAME, &@NAME and
// &ref:NAME, the "core" lines set the game core's answers and the screens'
// calls print as "core ..." lines.
TEST(ZptoolGuiUnits, StandInsAndTheCoresScreenCalls)
{
    TempDir dir;
    // The point (610, 110) lies inside e. The same message is sent to it before and after the
    // core's answer is set to 1, with the echo between them as a marker. The reference r1 is
    // defined before e is given it.
    const std::string script = dir.Write("units.txt", "create g kvgrid 100 100 300 300\n"
                                                      "send g 45000 @archer 0\n"
                                                      "send g 45001 2 0\n"
                                                      "create p uniticon3 500 100 64 128\n"
                                                      "send p 10203 &@archer 0\n"
                                                      "ref r1 kind=1 skill=fire owner=archer\n"
                                                      "create e zpwndkveffect 600 100 40 40\n"
                                                      "send e 46000 &ref:r1 0\n"
                                                      "send e 2001 610 110\n"
                                                      "echo @ refused\n"
                                                      "core answer UnitInfoInterface 1\n"
                                                      "send e 2001 610 110\n"
                                                      "core mode 2\n"
                                                      "core active archer\n"
                                                      "send p 2005 0 0\n"
                                                      "core human 0\n"
                                                      "send p 2005 0 0\n");
    ToolResult r = RunZptool("gui", "events " + ShellQuote(script) + " --program " + ShellQuote(SourceDir() + "/data") +
                                        " --units " + ShellQuote(SourceDir() + "/tests/data/gui/units.txt"));
    ASSERT_EQ(r.code, 0) << r.err;
    std::string core;
    // Keeps the core calls and the echoed marker, in order; everything else the events print is
    // left out of the comparison.
    for (const std::string& line : OutputLines(r.out))
        if (line.rfind("core ", 0) == 0 || line.rfind("@", 0) == 0)
            core += line + "\n";
    // Before the marker the question to UnitInfoInterface goes unanswered and nothing follows.
    // After it the same question leads to SkillInfo being shown and told the skill and owner from
    // r1. The two 2005 messages to p together give only one run of close-all, mode 10 and
    // StatInventory.
    EXPECT_EQ(core, "core msg UnitInfoInterface bs 1 \"\"\n"
                    "@ refused\n"
                    "core msg UnitInfoInterface bs 1 \"\"\n"
                    "core show SkillInfo\n"
                    "core msg SkillInfo pn skill:fire unit:archer\n"
                    "core close-all\n"
                    "core mode 10\n"
                    "core show StatInventory\n");
}

TEST(ZptoolGuiUnits, BrokenUnitsFilesFailWithTheirReason)
{
    TempDir dir;
    // The script is harmless on its own, so a failure has to come from the units file.
    const std::string script = dir.Write("s.txt", "echo hi\n");
    // The cases cover a value of the wrong kind, names that refer to nothing, a block that never
    // closes, and unknown words at both the outer and the inner level.
    const struct
    {
        const char* text;
        const char* reason;
    } cases[] = {
        {"unit a { hp x; }", "a number expected"},
        {"unit a { skill nothing, 1; }", "unknown skill: nothing"},
        {"unit a { member b; }", "unknown member: b"},
        {"unit a { hp 1;", "'}' missing"},
        {"thing a { }", "unknown block"},
        {"unit a { colour 3; }", "unexpected"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const std::string units = dir.Write("u.txt", c.text);
        ToolResult r = RunZptool("gui", "events " + ShellQuote(script) + " --program " +
                                            ShellQuote(SourceDir() + "/data") + " --units " + ShellQuote(units));
        EXPECT_NE(r.code, 0);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
}

// Notices that carry units name them: the party panel's clicks skip the
// member whose id is gone, and the portrait's hover names its unit.
TEST(ZptoolGuiUnits, NoticesNameTheirUnits)
{
    TempDir dir;
    // The first click comes before the panel has a unit, so its notice carries 0. After 30200
    // hands it the archer, four clicks follow along the row.
    const std::string script = dir.Write("party.txt", "create q wndmrvparty 100 100 300 200\n"
                                                      "callback q\n"
                                                      "send q 2000 110 110\n"
                                                      "send q 30200 @archer 0\n"
                                                      "send q 2000 110 110\n"
                                                      "send q 2000 175 110\n"
                                                      "send q 2000 225 110\n"
                                                      "send q 2000 275 110\n"
                                                      "create p uniticon3 500 100 64 128\n"
                                                      "send p 10203 &@archer 0\n"
                                                      "callback p\n"
                                                      "send p 2003 510 110\n");
    ToolResult r = RunZptool("gui", "events " + ShellQuote(script) + " --program " + ShellQuote(SourceDir() + "/data") +
                                        " --units " + ShellQuote(SourceDir() + "/tests/data/gui/units.txt"));
    ASSERT_EQ(r.code, 0) << r.err;
    std::string notices;
    // The spaces around the numbers match them as whole words, so longer numbers containing the
    // same digits are not picked up.
    for (const std::string& line : OutputLines(r.out))
        if (line.find(" 30201 ") != std::string::npos || line.find(" 9623 ") != std::string::npos)
            notices += line + "\n";
    // Four clicks after the archer is set give three named notices, because the member whose id is
    // gone sends none, not even one with 0. The last line comes from p, whose callback was set
    // before the hover at (510, 110).
    EXPECT_EQ(notices, "cb q 30201 0 0\n"
                       "cb q 30201 unit:archer 0\n"
                       "cb q 30201 unit:knight 0\n"
                       "cb q 30201 unit:scout 0\n"
                       "cb p 9623 unit:archer 0\n");
}
