// zptool hex run over the fog and the ground: stamps and their counts, the
// fog texture size, picks on the built ground and the huge-object line.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

ToolResult RunFogScript(const TempDir& dir, const std::string& text)
{
    const std::string path = dir.Path() + "/map.hexrun";
    std::ofstream(path) << text;
    return RunZptool("hex", "run " + ShellQuote(path) + " --program " + SampleProgram());
}

} // namespace

TEST(ZptoolHexFog, StampsCountAndSizeTheFog)
{
    TempDir dir;
    ToolResult r = RunFogScript(dir,
                                "size 40 30\nfogsize\nfogcount\nstamp 620 0\nfogcount\nstamp 620 2 instant\n"
                                "fogcount\nstamp 620 2\nstamp 620 0 close\nfogcount\nstamp 5000 3\n");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    ASSERT_EQ(lines.size(), 10u) << r.out;
    // The first stamp opens one cell and the object fog of every cell within
    // 8 hex sizes (hex size 1.5: 12 world units), far more than seven.
    const std::string head = "fog open 1 objopen ";
    ASSERT_EQ(lines[3].compare(0, head.size(), head), 0) << lines[3];
    const std::string objectOpen = lines[3].substr(head.size());
    EXPECT_GT(std::stoi(objectOpen), 7);
    const std::vector<std::string> want = {
        "fogsize 128 64",
        "fog open 0 objopen 0",
        "stamp 1",
        lines[3],
        "stamp 1",
        // Radius 2 opens the six neighbours; the object fog was open already.
        "fog open 7 objopen " + objectOpen,
        "stamp 0",
        "stamp 1",
        // Closing radius 0 fogs the centre and every object within 12 units.
        "fog open 6 objopen 0",
        "stamp 0",
    };
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(lines[i], want[i]) << i;
}

TEST(ZptoolHexFog, PicksHitTheBuiltGround)
{
    TempDir dir;
    // Cell 1 of a 3 x 1 map lies at x 2.25; cell 2 is raised dwarf land.
    ToolResult r = RunFogScript(dir,
                                "size 3 1\npaint 2 5\npick 2.25,4,0.5 2.25,-4,0.5\nrebuild\n"
                                "pick 2.25,4,0.5 2.25,-4,0.5\npick 2.25,4,0.5 2.25,40,0.5\n"
                                "pick 4.5,3,0 4.5,-3,0\nhuge 0 0 4.5 0\n");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    ASSERT_EQ(lines.size(), 5u) << r.out;
    EXPECT_EQ(lines[0], "pick -1.000000");  // nothing built yet
    EXPECT_EQ(lines[1], "pick 4.000000");
    EXPECT_EQ(lines[2], "pick -1.000000");
    EXPECT_EQ(lines[3], "pick 2.800000");   // lifted by 0.2
    EXPECT_EQ(lines[4], "huge 0");
}

TEST(ZptoolHexFog, BadFogAndPickLinesExitOne)
{
    const char* lines[] = {"stamp 1", "stamp 1 -2", "stamp 1 2 open", "pick 1,2 3,4,5", "pick 1,2,3",
                           "pick 1,2,3,4 5,6,7", "huge 1 2 3", "fogcount 1", "fogsize 2"};
    for (const char* line : lines)
    {
        SCOPED_TRACE(line);
        TempDir dir;
        ToolResult r = RunFogScript(dir, std::string("size 4 4\n") + line + "\n");
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("bad line"), std::string::npos) << r.err;
    }
}
