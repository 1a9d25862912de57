// zptool hex on arenas: a scheme file written and counted on, the sample
// arena furnished the same for a seed, its settings and scheme, and the
// overlay's pieces loaded by a run.

#include "hexmap/arena_scheme_support.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using hexmap_test::ExampleText;
using hexmap_test::MakeProfilesFolder;
using hexmap_test::SchemeFolder;

// Drives the zptool hex commands through RunZptool and judges them by exit code, output text and
// the scheme files they leave behind. Tests that read scheme files back make their own temporary
// folder and call MakeProfilesFolder before the tool runs, and runs sharing a folder see the files
// of earlier ones. Each exit code is asserted ahead of the output, so later checks never index
// into the lines of a failed run. Arena output is split into lines whose position carries meaning:
// ratio, power node, two passes, then the placements.
TEST(ZptoolHexArena, SchemeWritesTheExampleFileAndCountsOn)
{
    TempDir dir;
    MakeProfilesFolder(dir);
    ToolResult first = RunZptool("hex", "scheme arena_back_land_elves_01_noon --layout 57:stone,112:stump", dir.Path());
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.out, "scheme arena_elves_01_1.as\n");
    EXPECT_EQ(ReadWholeFile(SchemeFolder(dir) + "/arena_elves_01_1.as"), ExampleText());

    // Same folder and arena as the first run, so the number moves from 1 to 2. Run in another
    // folder, or before the first, this would not show the counting.
    ToolResult second = RunZptool("hex", "scheme arena_back_land_elves_01_noon", dir.Path());
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(second.out, "scheme arena_elves_01_2.as\n");
    const std::string empty = ReadWholeFile(SchemeFolder(dir) + "/arena_elves_01_2.as");
    // Without --layout the closing brace follows the arenacode line directly, with CRLF between
    // them, so the scheme holds no item entries.
    EXPECT_NE(empty.find("arenacode \"01\"; \r\n}"), std::string::npos);
    EXPECT_EQ(empty.find("item"), std::string::npos);

    // A name that gives no arena scheme is not an error: the exit code stays 0 and the output says
    // none, even with a layout passed.
    ToolResult none = RunZptool("hex", "scheme dungeon_crypt_noon --layout 3:stone", dir.Path());
    ASSERT_EQ(none.code, 0) << none.err;
    EXPECT_EQ(none.out, "scheme none\n");

    // The entry 57 lacks the colon and object name that 57:stone has, and the tool must fail on
    // it.
    ToolResult bad = RunZptool("hex", "scheme arena_back_land_elves_01_noon --layout 57", dir.Path());
    EXPECT_NE(bad.code, 0);
}

namespace {

std::string SampleArena()
{
    return SourceDir() + "/data/Resources/Arenas/arena_back_land_elves_01_noon.scene";
}

std::vector<std::string> OutLines(const std::string& out)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    // getline yields no extra empty line after a final line feed, which the checks on lines.back()
    // rely on.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace

TEST(ZptoolHexArena, ArenaFurnishesTheSampleTheSameForASeed)
{
    const std::string args =
        "arena " + ShellQuote(SampleArena()) + " --seed 7 --key 17,30,158 --program " + SampleProgram();
    ToolResult first = RunZptool("hex", args);
    ASSERT_EQ(first.code, 0) << first.err;
    ToolResult second = RunZptool("hex", args);
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(first.out, second.out);

    const std::vector<std::string> lines = OutLines(first.out);
    ASSERT_GE(lines.size(), 5u) << first.out;
    EXPECT_EQ(lines[0], "ratio 10");
    // rfind with position 0 can match only at the very start, so this is a prefix test; the rest
    // of the line is left open.
    EXPECT_EQ(lines[1].rfind("powernode \"power_elves\" bonus \"elves_grove\" ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("pass random count ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("pass powernode count ", 0), 0u) << lines[3];
    EXPECT_EQ(lines.back().rfind("draws ", 0), 0u) << lines.back();
    size_t placed = 0;
    // Starts behind the four heading lines and stops short of the draws line: with 7 lines,
    // indexes 4 and 5 are placements.
    for (size_t i = 4; i + 1 < lines.size(); ++i)
    {
        EXPECT_EQ(lines[i].rfind("placed ", 0), 0u) << lines[i];
        // The hexes given by --key must stay free. The space after each number keeps 17 from
        // matching a placement on 170.
        for (const char* key : {"placed 17 ", "placed 30 ", "placed 158 "})
            EXPECT_NE(lines[i].rfind(key, 0), 0u) << lines[i];
        ++placed;
    }
    // Five lines would pass the size check with no placement at all, leaving the loop above with
    // nothing to prove.
    EXPECT_GT(placed, 0u);

    // Another seed must change the output; otherwise the equal runs above would also pass if the
    // seed were ignored.
    ToolResult other = RunZptool("hex", "arena " + ShellQuote(SampleArena()) + " --seed 8 --key 17,30,158 --program " +
                                            SampleProgram());
    ASSERT_EQ(other.code, 0) << other.err;
    EXPECT_NE(first.out, other.out);
}

TEST(ZptoolHexArena, ArenaSettingsAndScheme)
{
    TempDir dir;
    MakeProfilesFolder(dir);
    ToolResult r = RunZptool("hex", "arena " + ShellQuote(SampleArena()) +
                                        " --seed 3 --set ArenaRandomObjectRatioPerHex=150 --set ArenaTestMaxPowerNodes=5"
                                        " --set ArenaTestNamePowerNode=sn_melee --scheme --program " +
                                        SampleProgram(),
                             dir.Path());
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutLines(r.out);
    ASSERT_GE(lines.size(), 6u) << r.out;
    EXPECT_EQ(lines[0], "ratio 10");
    EXPECT_EQ(lines[1], "powernode \"sn_melee\" bonus \"sn_melee_node\" 0");
    EXPECT_EQ(lines[3], "pass powernode count 5");
    EXPECT_EQ(lines.back(), "scheme arena_elves_01_1.as");
    const std::string scheme = ReadWholeFile(SchemeFolder(dir) + "/arena_elves_01_1.as");
    size_t items = 0;
    // The line break and three spaces tie each hit to the start of an item line, and searching on
    // from at + 1 counts it once. The total must equal the placed lines printed by the same run.
    for (size_t at = scheme.find("\r\n   item \""); at != std::string::npos; at = scheme.find("\r\n   item \"", at + 1))
        ++items;
    size_t placed = 0;
    for (const std::string& l : lines)
        placed += l.rfind("placed ", 0) == 0 ? 1u : 0u;
    EXPECT_EQ(items, placed);
    EXPECT_GT(placed, 0u);

    // --name replaces the name taken from the arena file, so the same scene now finds no power
    // node and writes no scheme.
    ToolResult none = RunZptool("hex", "arena " + ShellQuote(SampleArena()) + " --seed 3 --name dungeon_x --scheme --program " +
                                           SampleProgram(),
                                dir.Path());
    ASSERT_EQ(none.code, 0) << none.err;
    EXPECT_EQ(OutLines(none.out)[1], "powernode \"none\" bonus none 0");
    EXPECT_EQ(OutLines(none.out).back(), "scheme none");
}

TEST(ZptoolHexArena, RunOverlayLoadsItsPiecesAndRendersTheEmptyList)
{
    TempDir dir;
    const std::string script = dir.Write("overlay.txt", "size 8 6\ndevice\noverlay\n");
    ToolResult r = RunZptool("hex", "run " + ShellQuote(script) + " --program " + SampleProgram());
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutLines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    // Five node meshes, the reserve holding the cover node's.
    std::istringstream in(lines[0]);
    std::string word;
    std::vector<std::string> words;
    while (in >> word)
        words.push_back(word);
    // By position: 2, 4, 6 and 7 are success flags, 9 the technique, 11 and 12 the textures, 14 to
    // 18 the meshes and 20 the reserve.
    ASSERT_EQ(words.size(), 21u) << lines[0];
    EXPECT_EQ(lines[0].rfind("overlay init 1 declaration 1 shaders 1 1 technique ", 0), 0u) << lines[0];
    EXPECT_NE(words[9], "-1") << lines[0];
    EXPECT_EQ(words[10], "textures");
    // These are strings, so two flags of "1" join to "11"; nothing is added up.
    EXPECT_EQ(words[11] + words[12], "11");
    EXPECT_EQ(words[13], "meshes");
    for (size_t i = 14; i < 19; ++i)
        EXPECT_NE(words[i], "-1") << lines[0];
    EXPECT_EQ(words[19], "reserve");
    EXPECT_EQ(words[20], words[18]);
    EXPECT_EQ(lines[1], "overlay render areas 0");
}
