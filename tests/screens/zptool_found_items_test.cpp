// Items found on the world map named in the found-items box, reached as a
// player reaches them on the sample mission: a unit of the empire walks
// onto the item pile by the road, and the box shows each item in turn (the
// close-all button while more wait) until its last OK closes it.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

TEST(ZptoolFoundItems, ThePilesItemsShowOneByOneAndTheLastOkClosesTheBox)
{
    TempDir dir;
    const std::string script = dir.Write("pile.txt",
                                         "unit finder empire_melee side empire hex 167\nselect finder\n"
                                         "echo walk\ngoto 168\nwait-open GetItemInterface 300\n"
                                         "text 24434134\nquery 65445009\npress 65445005\n"
                                         "text 24434134\nquery 65445009\npress 65445005\nframes 2\n");
    const ToolResult r = RunZptool("screens", "run " + ShellQuote(script) + " --mission --program " + SampleProgram());
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    const std::vector<std::string> wanted = {
        "walk",
        "open GetItemInterface",
        "text 24434134 \"Banner of the Empire\"",
        "query 65445009 shown 1 enabled 1",
        "text 24434134 \"Healing Potion\"",
        "query 65445009 shown 0 enabled 0",
        "close GetItemInterface",
    };
    auto at = lines.begin();
    for (const std::string& want : wanted)
    {
        at = std::find(at, lines.end(), want);
        ASSERT_NE(at, lines.end()) << "missing, or out of order: " << want << "\n" << r.out;
    }
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "open GetItemInterface"), 1) << r.out;
}
