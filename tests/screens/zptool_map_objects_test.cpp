// The sample mission's camp as a player meets it: the leader sent to the
// sell-swords' camp by the old shrine opens the hire screen, which offers
// the units the camp lists for this map and not those of another map's
// section.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ZptoolMapObjects, TheValesCampOffersTheUnitsItListsForTheVale)
{
    TempDir dir;
    const std::string script =
        dir.Write("camp.txt", "frames 30\nclickat unit:aldric\nframes 5\nclickat hex:42\nframes 5\nclickat hex:42\n"
                              "frames 300\nclickat hex:21\nframes 5\nclickat hex:21\n"
                              "wait-open TownHireUnitInterface 300\nframes 10\ntext 2300\ntext 2301\ntext 2302\n");
    const ToolResult r = RunZptool("screens", "run " + ShellQuote(script) + " --mission --size 1280x1024 --program " +
                                                  SampleProgram());
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::vector<std::string> rows;
    for (const std::string& line : OutputLines(r.out))
        if (line.compare(0, 5, "text ") == 0)
            rows.push_back(line);
    const std::vector<std::string> want = {"text 2300 \"Empire Warrior\"", "text 2301 \"Wolf\"", "text 2302 \"\""};
    EXPECT_EQ(rows, want) << r.out;
}
