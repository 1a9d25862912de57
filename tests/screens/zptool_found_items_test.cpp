// Items found on the world map named in the found-items box, reached as a
// player reaches them on the sample mission: a unit of the empire walks
// onto the item pile by the road, and the box shows each item in turn (the
// close-all button while more wait) until its last OK closes it; the
// emptied pile is gone, with no warning box on the way.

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
                                         "text 24434134\nquery 65445009\npress 65445005\nframes 2\n"
                                         "echo after\nmapobject 168\n");
    const ToolResult r = RunZptool("screens", "run " + ShellQuote(script) + " --mission --program " + SampleProgram());
    // The script's last line finds no object left on the pile's hex.
    ASSERT_NE(r.out.find("no map object at 168"), std::string::npos) << r.out << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    const std::vector<std::string> wanted = {
        "walk",
        "open GetItemInterface",
        "text 24434134 \"Banner of the Empire\"",
        "query 65445009 shown 1 enabled 1",
        "text 24434134 \"Healing Potion\"",
        "query 65445009 shown 0 enabled 0",
        "close GetItemInterface",
        "after",
    };
    auto at = lines.begin();
    for (const std::string& want : wanted)
    {
        at = std::find(at, lines.end(), want);
        ASSERT_NE(at, lines.end()) << "missing, or out of order: " << want << "\n" << r.out;
    }
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "open GetItemInterface"), 1) << r.out;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "open MessageBoxInterface"), 0) << r.out;
}

// The leader walked to the shrine north of the capital (the road's notice
// stops him on the way; one more click on the same hex walks on), then sent
// by two clicks to the bag of items beside it, takes it: the box names its
// potion.
TEST(ZptoolFoundItems, TheLeaderClickedOntoABagOutOfReachWalksUpAndTakesIt)
{
    TempDir dir;
    const std::string script = dir.Write("bag.txt", "frames 30\nclickat unit:aldric\nframes 5\nclickat hex:42\nframes 5\n"
                                                    "clickat hex:42\nframes 300\nclickat hex:42\nframes 300\n"
                                                    "clickat hex:23\nframes 5\n"
                                                    "clickat hex:23\nwait-open GetItemInterface 600\ntext 24434134\n"
                                                    "press 65445005\nframes 2\nmapobject 23\n");
    const ToolResult r = RunZptool("screens", "run " + ShellQuote(script) + " --mission --size 1280x1024 --program " +
                                                  SampleProgram());
    const std::vector<std::string> lines = OutputLines(r.out);
    const std::vector<std::string> wanted = {"open GetItemInterface", "text 24434134 \"Healing Potion\"",
                                             "close GetItemInterface"};
    auto at = lines.begin();
    for (const std::string& want : wanted)
    {
        at = std::find(at, lines.end(), want);
        ASSERT_NE(at, lines.end()) << "missing, or out of order: " << want << "\n" << r.out << r.err;
    }
    // The bag is gone from the map.
    EXPECT_NE(r.out.find("no map object at 23"), std::string::npos) << r.out;
}
