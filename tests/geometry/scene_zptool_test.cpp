// zptool scene: trees listed and saved, keywords, searches, edits and the
// child a LOD group shows.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>
#include <string>

namespace {

// Runs the zptool scene subcommands as separate processes and compares their exit codes and
// printed text with literal expectations. Paths are built from the source folder and quoted for
// the shell, then RunScene adds the program folder and starts the tool. Tests that write scenes
// save into a temporary folder and load the saved file in a second run, so a change has to survive
// the file format, not just memory. Most expectations are exact strings, so a change to the tool's
// print format breaks them too.
std::string Sample(const char* relative)
{
    return ShellQuote(SourceDir() + "/data/Resources/" + relative);
}

// A scene subcommand over the sample program folder.
ToolResult RunScene(const std::string& args)
{
    // The keyword lookup is started without a program folder. The test is for a prefix, so
    // "keyword " must open the arguments, trailing space included.
    if (args.rfind("keyword ", 0) == 0)
        return RunZptool("scene", args);
    return RunZptool("scene", args + " --program " + SampleProgram());
}

// One line per node, parents before their children: depth, type number, class name, quoted name.
// "east tower" at depth 3 belongs to the nearest depth 2 line above it, "east keep".
const char* const kGroupsTree = "0 5 ZPGroup \"Scene Root\"\n"
                                "1 5 ZPGroup \"keeps\"\n"
                                "2 5 ZPGroup \"west keep\"\n"
                                "2 5 ZPGroup \"east keep\"\n"
                                "3 5 ZPGroup \"east tower\"\n"
                                "1 5 ZPGroup \"tree\"\n"
                                "2 5 ZPGroup \"tree near\"\n"
                                "2 5 ZPGroup \"tree far\"\n";

TEST(ZptoolScene, TheSampleSceneLoadsSavesAndReloadsToTheSameTree)
{
    TempDir dir;
    std::string saved = dir.File("again.scene");
    ToolResult first = RunScene("load " + Sample("Scenes/groups.scene") + " --save " + ShellQuote(saved));
    // ASSERT leaves the test here on failure, so the second run never tries to load a file that
    // was not saved.
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.out, kGroupsTree);
    ToolResult second = RunScene("load " + ShellQuote(saved));
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(second.out, kGroupsTree);
}

TEST(ZptoolScene, TheLodGroupShowsTheChildOfTheLevelItsDistanceReached)
{
    struct Case
    {
        const char* distance;
        const char* shown;
    };
    // Distances sit on both sides of the switches at 10 and 30. A level starts exactly at its own
    // distance: 9.9 still shows near, 10 already shows mid, and past 30 the last level stays.
    const Case cases[] = {{"0", "shown near\n"},  {"9.9", "shown near\n"}, {"10", "shown mid\n"},
                          {"29.9", "shown mid\n"}, {"30", "shown far\n"},  {"1000", "shown far\n"}};
    for (const Case& c : cases)
    {
        ToolResult r = RunScene("lod " + Sample("Test/lod.scene") + " lods --distance " + c.distance);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.shown) << c.distance;
    }
    EXPECT_NE(RunScene("lod " + Sample("Test/lod.scene") + " nothing --distance 5").code, 0);
}

TEST(ZptoolScene, KeywordsAndSearches)
{
    struct Case
    {
        std::string args;
        int code;
        std::string out;
    };
    const std::string groups = Sample("Scenes/groups.scene");
    // Keyword lookup ignores case, and the printed name may differ from the word asked for. Node
    // names also match without regard to case, but attribute values do not: role tower is found,
    // role Tower is not. An attribute given without a value matches on its presence. The search
    // with --after resumes past the named node in tree order, so after "tree far", the last node,
    // nothing is left. A miss exits with 1 and prints nothing to standard output.
    const Case cases[] = {
        {"keyword lodrange", 0, "63 LODGROUP_RANGE\n"},
        {"keyword RESOURCEFILE", 0, "91 RESOURCE_FILE\n"},
        {"keyword subunits", 0, "165 SUBUNITS\n"},
        {"keyword unit_items", 0, "529 HEX_UNITITEMS\n"},
        {"keyword nosuchword", 1, ""},
        {"find " + groups + " --name \"EAST TOWER\"", 0, "found 3 5 \"east tower\"\n"},
        {"find " + groups + " --name missing", 1, ""},
        {"find " + groups + " --type 5 --after \"west keep\"", 0, "found 2 5 \"east keep\"\n"},
        {"find " + groups + " --type 5 --after \"tree far\"", 1, ""},
        {"find " + groups + " --attr role tower", 0, "found 3 5 \"east tower\"\n"},
        {"find " + groups + " --attr garrison", 0, "found 2 5 \"west keep\"\n"},
        {"find " + groups + " --attr role Tower", 1, ""},
    };
    for (const Case& c : cases)
    {
        ToolResult r = RunScene(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << r.err;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
}

TEST(ZptoolScene, EditsAreSavedAndReadBack)
{
    struct Case
    {
        std::string ops;
        std::string tree;
    };
    // The expected trees leave out the root line, which the comparison below puts back. For attach
    // the new parent comes first: "west keep" becomes the last child of "tree". Detach with up
    // moves a node one level, from depth 3 to 2. Ungroup lifts the children of "keeps" to depth 1,
    // and the delete in the same run takes the children of "tree" with it. Group and clone carry
    // whole subtrees along.
    const Case cases[] = {
        {"attach \"tree\" \"west keep\"",
         "1 5 ZPGroup \"keeps\"\n2 5 ZPGroup \"east keep\"\n3 5 ZPGroup \"east tower\"\n1 5 ZPGroup \"tree\"\n"
         "2 5 ZPGroup \"tree near\"\n2 5 ZPGroup \"tree far\"\n2 5 ZPGroup \"west keep\"\n"},
        {"detach \"east tower\" up",
         "1 5 ZPGroup \"keeps\"\n2 5 ZPGroup \"west keep\"\n2 5 ZPGroup \"east keep\"\n2 5 ZPGroup \"east tower\"\n"
         "1 5 ZPGroup \"tree\"\n2 5 ZPGroup \"tree near\"\n2 5 ZPGroup \"tree far\"\n"},
        {"ungroup keeps delete tree",
         "1 5 ZPGroup \"west keep\"\n1 5 ZPGroup \"east keep\"\n2 5 ZPGroup \"east tower\"\n"},
        {"group \"west keep\" tree",
         "1 5 ZPGroup \"keeps\"\n2 5 ZPGroup \"east keep\"\n3 5 ZPGroup \"east tower\"\n1 5 ZPGroup \"New group\"\n"
         "2 5 ZPGroup \"west keep\"\n2 5 ZPGroup \"tree\"\n3 5 ZPGroup \"tree near\"\n3 5 ZPGroup \"tree far\"\n"},
        {"clone \"east keep\"",
         "1 5 ZPGroup \"keeps\"\n2 5 ZPGroup \"west keep\"\n2 5 ZPGroup \"east keep\"\n3 5 ZPGroup \"east tower\"\n"
         "2 5 ZPGroup \"east keep\"\n3 5 ZPGroup \"east tower\"\n1 5 ZPGroup \"tree\"\n2 5 ZPGroup \"tree near\"\n"
         "2 5 ZPGroup \"tree far\"\n"},
    };
    for (const Case& c : cases)
    {
        // A fresh folder per case, so a scene saved by an earlier case cannot be read back by
        // mistake.
        TempDir dir;
        std::string saved = dir.File("edited.scene");
        ToolResult edit =
            RunScene("edit " + Sample("Scenes/groups.scene") + " " + c.ops + " --save " + ShellQuote(saved));
        ASSERT_EQ(edit.code, 0) << c.ops << edit.err;
        ToolResult reread = RunScene("load " + ShellQuote(saved));
        ASSERT_EQ(reread.code, 0) << reread.err;
        EXPECT_EQ(reread.out, "0 5 ZPGroup \"Scene Root\"\n" + c.tree) << c.ops;
    }
    TempDir dir;
    // "keeps" holds "east keep", which holds "east tower", so this attach would close a loop and
    // must be refused with a nonzero exit code.
    EXPECT_NE(RunScene("edit " + Sample("Scenes/groups.scene") + " attach \"east tower\" keeps --save " +
                                     ShellQuote(dir.File("loop.scene")))
                  .code,
              0)
        << "a group cannot go below its own child";
}

} // namespace

namespace {

TEST(ZptoolScene, TheSettingsHeaderRaisesItsEventsAndIsWrittenBack)
{
    struct Case
    {
        const char* what;
        std::string block;
        std::vector<std::string> lines;
    };
    const std::string longBriefing(400, 'b');
    // Event lines end plainly, while lines of the written header keep a carriage return, which the
    // expected strings must include. Colours are printed as signed 32-bit numbers: -16777216 is
    // 0xFF000000 and -1886417009 is 0x8F8F8F8F.
    const Case cases[] = {
        {"a block of one line keeps the other defaults",
         "globalsettings { fov 0.8; }",
         {"event briefing \"\" \"\"", "\tfov 0.800000;\r", "\tambcolor -1886417009;\r", "\tshadowcolor -16777216;\r",
          "\tload_counter 0;\r"}},
        {"any post-processing value but 0 is on", "globalsettings { postprocess 7; }", {"\tpostprocess 1;\r"}},
        {"the side comes with the counter read so far",
         "globalsettings { attr \"playerside\" \"south\" attr \"mission_name\" \"M\" }",
         {"event briefing \"\" \"M\"", "event playerside \"playerside\" 0 \"south\"", "\tattr \"playerside\" \"south\"\r"}},
        {"a counter line raises its event", "globalsettings { load_counter 7; }",
         {"event LoadCounter 7", "\tload_counter 7;\r"}},
        {"a long briefing is written whole",
         "globalsettings { attr \"briefing\" \"" + longBriefing + "\" }",
         {"\tattr \"briefing\" \"" + longBriefing + "\"\r"}},
        {"fog and glow lines", "globalsettings { fogparams 1,255,0.5,20,300; glow_color 0.5,0.25,1; }",
         {"\tfogparams 1,255,0.500000,20.000000,300.000000;\r", "\tglow_color 0.500000,0.250000,1.000000;\r"}},
    };
    for (const Case& c : cases)
    {
        TempDir dir;
        std::string file = dir.Write("header.scene", c.block + "\r\ngroup \"Scene Root\" { }\r\n");
        ToolResult r = RunScene("settings " + ShellQuote(file));
        ASSERT_EQ(r.code, 0) << c.what << r.err;
        std::vector<std::string> lines = OutputLines(r.out);
        // Lines are looked up one by one, in no order, and extra output is allowed. A match must
        // be a whole line, so a shortened briefing would fail.
        for (const std::string& line : c.lines)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << c.what << ": " << line << "\n"
                                                                                 << r.out;
    }
}

} // namespace

// A model file imported as one mesh-file object per group, saved, and the
// saved scene read back with the same objects.
TEST(ZptoolScene, ImportModelMakesAMeshFileObjectPerGroup)
{
    TempDir dir;
    const std::string saved = dir.File("imported.scene");
    const ToolResult result = RunScene("import-model \"Resources\\Test\\two_groups.mdl\" --save " + ShellQuote(saved));
    ASSERT_EQ(result.code, 0) << result.err;
    // The box is the placed one, turn included. For "posts" a local half width of 1.5 turned by
    // 0.5 radians about y gives 1.5 cos 0.5 = 1.3164 in x and 1.5 sin 0.5 = 0.7191 in z.
    EXPECT_EQ(result.out,
              "objects 2\n"
              "object 46 \"posts\" group \"posts\" at 1.0000 0.0000 2.0000 turn 0.0000 0.5000 0.0000 blocks 2\n"
              "  part \"post_a\" parent \"yard\" material \"system\\material\\default_bones.material\" meshes 1\n"
              "  part \"post_b\" parent \"fence\" material \"system\\material\\default_bones.material\" meshes 1\n"
              "  box 0.5612 1.0000 2.2397 half 1.3164 1.0000 0.7191\n"
              "object 46 \"flag\" group \"flag\" at 0.0000 2.0000 0.0000 turn 0.0000 0.0000 0.0000 blocks 1\n"
              "  part \"cloth\" parent \"\" material \"system\\material\\default_bones.material\" meshes 1\n"
              "  box 0.2500 2.2500 0.0000 half 0.2500 0.2500 0.0000\n");
    const ToolResult back = RunScene("load " + ShellQuote(saved));
    ASSERT_EQ(back.code, 0) << back.err;
    // The saved file has a root group above the imported objects, which therefore reload at depth
    // 1 in their import order.
    EXPECT_EQ(back.out, "0 5 ZPGroup \"Scene Root\"\n1 46 ZPGoXMesh \"posts\"\n1 46 ZPGoXMesh \"flag\"\n");
    EXPECT_NE(RunScene("import-model \"Resources\\Test\\missing.mdl\"").code, 0);
}

// A mesh read after the light of its file holds that light once the file is
// read.
TEST(ZptoolScene, MeshLightsAfterTheLoad)
{
    // This scene lies under tests/data, so Sample, which points into data/Resources, cannot name
    // it.
    const ToolResult result =
        RunScene("mesh-lights " + ShellQuote(SourceDir() + "/tests/data/geometry/lit_after_load.scene"));
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "mesh \"crate\" lights \"sun\"\n");
}
