// zptool objects and zptool spline.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string Fixture(const char* name)
{
    return SourceDir() + "/tests/data/geometry/" + name;
}

} // namespace

TEST(ZptoolObjects, RoundTripReproducesTheNestedFixture)
{
    std::string fixture = Fixture("nested.scene");
    ToolResult r = RunZptool("objects", "roundtrip " + ShellQuote(fixture));
    ASSERT_EQ(r.code, 0) << r.err;
    std::string expected = ReadWholeFile(fixture);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(r.out, expected);
    EXPECT_NE(expected.find("\tattr "), std::string::npos);
    EXPECT_NE(expected.find("\tchild \tgoclass"), std::string::npos);
    EXPECT_NE(expected.find("\tisrotate 1, 0, 1;"), std::string::npos);
}

TEST(ZptoolObjects, ShowListsTheTreeDepthFirst)
{
    ToolResult r = RunZptool("objects", "show " + ShellQuote(Fixture("nested.scene")));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "ZPToolObject \"alpha\" kind=-1 dwflags=0x00000001 plvl=3 pos=1.500000,2.000000,3.000000 "
              "rot=0.000000,0.000000,0.716815 children=1\n"
              "  ZPToolObject \"beta\" kind=-1 dwflags=0x00000001 plvl=512 pos=1.000000,0.000000,0.000000 "
              "rot=0.000000,1.500000,0.000000 children=0\n");
}

TEST(ZptoolObjects, BadInputFailsWithAMessage)
{
    TempDir dir;
    std::string junk = dir.Write("junk.scene", "goclass \"Nobody\" \"x\" { @ \x7f\x7f");
    ToolResult r = RunZptool("objects", "roundtrip " + ShellQuote(junk));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("no scene block could be read"), std::string::npos) << r.err;
    r = RunZptool("objects", "show " + ShellQuote(dir.File("missing.scene")));
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(r.err.empty());
}

TEST(ZptoolObjects, ClassesAndCreationByType)
{
    ToolResult r = RunZptool("objects", "classes");
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.out.substr(0, 13), "ZPToolObject\n");
    r = RunZptool("objects", "create-type 54 mine");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "created kind=54 name=\"mine\"\n");
    r = RunZptool("objects", "create-type 20");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("[EE] ERROR: zp_geometry, 2977"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[EE] unsupported type"), std::string::npos);
    EXPECT_EQ(RunZptool("objects", "create-type x").code, 1);
}

// A level linked to model n of a model file is named by that model and its
// index in the file; a number the file lacks leaves the level its mesh.
TEST(ZptoolObjects, LodLinkNamesTheLevelByTheModel)
{
    const std::string program = " --program " + ShellQuote(SourceDir() + "/data");
    struct Case
    {
        const char* number;
        const char* out;
    };
    const Case cases[] = {
        {"0", "lod 0 \"box\" part 0\nlod 1 \"marker\" part 0\n"},
        {"1", "lod 0 \"box\" part 0\nlod 1 \"sphere\" part 0\n"},
    };
    for (const Case& c : cases)
    {
        ToolResult r = RunZptool("objects", std::string("lod-link 'Resources\\Test\\with_model.g' ") + c.number +
                                                program);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << c.number;
    }
    ToolResult r = RunZptool("objects", "lod-link 'Resources\\Test\\nothing.g' 0" + program);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("no model in"), std::string::npos) << r.err;
}

TEST(ZptoolObjects, SplineSamplesEvaluatesAndValidates)
{
    std::string line = "ps_spline_track \"size\",0,1,2;0,0,1,1;1,1,1,1;";
    ToolResult r = RunZptool("spline", ShellQuote(line) + " --resample 5 --eval 0.5 --eval 1 --validate");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "samples 0.000000 0.250000 0.500000 0.750000 1.000000\n"
                     "range 0.000000 1.000000\n"
                     "eval 0.500000 0.500000\n"
                     "eval 1.000000 1.000000\n"
                     "valid 1\n");
    r = RunZptool("spline", ShellQuote("ps_spline_track \"s\",0,1,1;0.5,2,0,0;") + " --resample 1 --validate");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "samples 2.000000\nrange 2.000000 2.000000\nvalid 1\n");
    EXPECT_EQ(RunZptool("spline", ShellQuote("coords 1,2,3")).code, 1);
    EXPECT_EQ(RunZptool("spline", ShellQuote(line) + " --resample 0").code, 1);
}

namespace {

std::string DataProgramOption()
{
    return " --program " + ShellQuote(SourceDir() + "/data");
}

} // namespace

TEST(ZptoolObjects, CullPrintsHowEachFrameWasCulled)
{
    ToolResult r = RunZptool("objects", "cull " + ShellQuote(Fixture("cull_row.scene")) + DataProgramOption() +
                                            " --camera 0,0,-10,0,0,0 --move 0.5,0,0 --move 0.4,0,0 "
                                            "--move 30,0,0 --move 0,0,0");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    ASSERT_EQ(lines.size(), 5u) << r.out;
    // Moves under 1.0 from the last rebuild keep the set; the long one
    // rebuilds it and leaves the row behind.
    const char* kinds[] = {"rebuild", "incremental", "incremental", "rebuild", "incremental"};
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].rfind("frame " + std::to_string(i) + " " + kinds[i] + " members ", 0), 0u) << lines[i];
    EXPECT_EQ(lines[0].substr(lines[0].find("members")), lines[2].substr(lines[2].find("members")));
    // The sample settings' 1280 x 720 screen sees seven boxes of the row
    // from 10 units away (a 1024 wide one five).
    EXPECT_NE(lines[0].find("members 7 visible 7"), std::string::npos) << lines[0];
    EXPECT_NE(lines[3].find("members 0 visible 0"), std::string::npos) << lines[3];
    EXPECT_NE(RunZptool("objects", "cull " + ShellQuote(Fixture("cull_row.scene")) + " --move 1,0,0").code, 0);
    EXPECT_NE(RunZptool("objects", "cull " + ShellQuote(Fixture("cull_row.scene")) + " --camera 1,2,3").code, 0);
}

TEST(ZptoolObjects, PostFxCreatesTheKnownIdsAndRefusesOthers)
{
    for (const char* id : {"1", "16", "0"})
    {
        ToolResult r = RunZptool("objects", std::string("postfx create ") + id + DataProgramOption());
        EXPECT_EQ(r.code, 1) << id;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("[EE] post process effect not found, id:") + id + "\r\n");
    }
    const std::pair<const char*, const char*> made[] = {
        {"2", "blur"}, {"4", "glow2"}, {"8", "difract"}, {"32", "ZFail"}, {"64", "glowzone"}};
    for (const auto& [id, name] : made)
    {
        ToolResult r = RunZptool("objects", std::string("postfx create ") + id + DataProgramOption());
        EXPECT_EQ(r.code, 0) << id << r.err;
        EXPECT_EQ(r.out, std::string("created ") + name + "\n");
    }
    EXPECT_NE(RunZptool("objects", "postfx create x").code, 0);
}

TEST(ZptoolObjects, PostFxKernelAndStrengthFollowTheGlowRules)
{
    const std::pair<const char*, const char*> cases[] = {
        {"kernel --blur-size 1", "0.208333 0.291667 0.291667 0.208333\n"},
        {"kernel --blur-size 0", "\n"},
        {"strength 0.5 1.0", "strength 0.125000 k 1.414214\n"},
        {"strength 0.5 0.25", "strength 0.062500 k 1.000000\n"},
        {"strength 0.999 1", "skip\n"},
        {"strength 0.5 0", "skip\n"},
    };
    for (const auto& [args, out] : cases)
    {
        ToolResult r = RunZptool("objects", std::string("postfx ") + args);
        EXPECT_EQ(r.code, 0) << args << r.err;
        EXPECT_EQ(r.out, out) << args;
    }
    // The default size is the setting's 3: twelve weights.
    ToolResult r = RunZptool("objects", "postfx kernel");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "0.060185 0.069444 0.078704 0.087963 0.097222 0.106481 0.106481 0.097222 0.087963 0.078704 "
                     "0.069444 0.060185\n");
    for (const char* bad : {"kernel --blur-size x", "kernel --blur-size -1", "strength 1", "strength a b"})
        EXPECT_NE(RunZptool("objects", std::string("postfx ") + bad).code, 0) << bad;
}

TEST(ZptoolObjects, SettingsOfTheGeometryServiceAreFoundThroughZptool)
{
    ToolResult r = RunZptool("settings", "--get GhostHasShadow --get ContourAlpha --get DebugGridHexColor");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "GhostHasShadow = 1\nContourAlpha = 0.600000\nDebugGridHexColor = -65281\n");
    ToolResult missing = RunZptool("settings", "--get NoSuchSetting");
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("no settings variable 'NoSuchSetting'"), std::string::npos) << missing.err;
}

TEST(ZptoolObjects, UpdateProcessesTheObjectsOfThePolicy)
{
    const std::string scene = ShellQuote(Fixture("update.scene")) + DataProgramOption() + " --camera 0,0,-10,0,0,0";
    // Seen objects and the always visible one; with --all every shown object,
    // seen or not; the hidden one in neither.
    struct
    {
        const char* extra;
        const char* expected;
    } cases[] = {
        {"", "process front\nprocess always\n"},
        {" --all", "process front\nprocess behind\nprocess always\nprocess side\n"},
    };
    for (const auto& c : cases)
    {
        ToolResult r = RunZptool("objects", "update " + scene + c.extra);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.expected) << c.extra;
    }
    EXPECT_NE(RunZptool("objects", "update " + ShellQuote(Fixture("update.scene"))).code, 0);
    EXPECT_NE(RunZptool("objects", "update " + ShellQuote(Fixture("update.scene")) + " --camera 1,2").code, 0);
    EXPECT_NE(RunZptool("objects", "update " + ShellQuote(Fixture("missing.scene")) + DataProgramOption() +
                                       " --camera 0,0,-10,0,0,0")
                  .code,
              0);
}

TEST(ZptoolObjects, CollideAgainstTheFirstCollisionForm)
{
    const std::string scene = SourceDir() + "/tests/data/collision/floor_crate.scene";
    struct Case
    {
        const char* args;
        const char* out;
    } cases[] = {
        {"ray S 0,5,0 0,-5,0", "hit 5.500000 tri 0 normal 0.000000,1.000000,0.000000\n"},
        {"ray S 0,5,0 0,0,0", "miss last 0\n"},
        {"ray S 1,1,1 1,1,1", "miss last -1\n"},
        {"box S 0,-0.5,0 0.1,0.1,0.1", "intersects 1\n"},
        {"box S 0,3,0 0.1,0.1,0.1", "intersects 0\n"},
    };
    for (const Case& k : cases)
    {
        std::string args = std::string("collide ") + k.args;
        args.replace(args.find(" S "), 3, " " + ShellQuote(scene) + " ");
        ToolResult r = RunZptool("objects", args);
        EXPECT_EQ(r.code, 0) << k.args << r.err;
        EXPECT_EQ(r.out, k.out) << k.args;
    }
}

TEST(ZptoolObjects, OctreeBuildRayCollectDump)
{
    TempDir dir;
    const std::string scene = ShellQuote(SourceDir() + "/tests/data/collision/floor_crate.scene");
    const std::string file = ShellQuote(dir.File("scene.oct"));
    ToolResult r = RunZptool("objects", "octree build " + scene + " " + file + " --conditions 2 --max-depth 2");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "nodes 73 triangles 14 vertices 12\n");
    r = RunZptool("objects", "octree ray " + file + " 3,5,3 3,-5,3");
    EXPECT_EQ(r.out.substr(0, 39), "5.500000 normal 0.000000,1.000000,0.000") << r.err;
    r = RunZptool("objects", "octree ray " + file + " 3,-5,3 3,5,3 --face-test");
    EXPECT_EQ(r.out.substr(0, 10), "-1.000000 ") << r.err;
    r = RunZptool("objects", "octree collect " + file + " 0,0,0 6,1,6");
    EXPECT_EQ(r.out, "14\n") << r.err;
    r = RunZptool("objects", "octree collect " + file + " 0,0,0 6,1,6 --capacity 3");
    EXPECT_EQ(r.out, "3\n") << r.err;
    r = RunZptool("objects", "octree dump " + file);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 25), "triangles 14 vertices 12 ");
    EXPECT_NE(r.out.find("\n2 "), std::string::npos);
    r = RunZptool("objects", "octree build " + scene + " " + file + " --conditions 0");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Please, select at least one Build condition"), std::string::npos) << r.err;
    const std::string junk = ShellQuote(dir.Write("junk.oct", "not an octree"));
    r = RunZptool("objects", "octree dump " + junk);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("header"), std::string::npos) << r.err;
}

TEST(ZptoolObjects, NodesGridAndBorderCodes)
{
    const std::string scene = ShellQuote(SourceDir() + "/tests/data/collision/nodes_ground.scene");
    ToolResult r = RunZptool("objects", "nodes " + scene + " 3 2 1.0");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "0 0 -1.000000 -0.500000 0 3.000000\n0 1 0.000000 -0.500000 0 3.000000\n"
                     "0 2 1.000000 -0.500000 0 3.000000\n1 0 -1.000000 0.500000 0 3.000000\n"
                     "1 1 0.000000 0.500000 0 3.000000\n1 2 1.000000 0.500000 0 3.000000\n");
    r = RunZptool("objects", "nodes " + scene + " 12 1 1.0");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 35), "0 0 -5.500000 0.000000 1 0.000000\n0");
    r = RunZptool("objects", "nodes border 00000,01110,01110,01110,00000");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "0 0 0 0 0\n0 1 2 3 0\n0 8 0 4 0\n0 7 6 5 0\n0 0 0 0 0\n");
    r = RunZptool("objects", "nodes border 000,010,000");
    EXPECT_EQ(r.out, "0 0 0\n0 15 0\n0 0 0\n");
    r = RunZptool("objects", "nodes border 01,1");
    EXPECT_EQ(r.code, 1);
}

// One frame of picking over the 3 x 2 grid: the node under the point becomes
// the start or end node, a point off the grid takes none, and the marker's
// three lines are drawn either way.
TEST(ZptoolObjects, NodesPickTakesTheNodeUnderThePoint)
{
    const std::string scene = ShellQuote(SourceDir() + "/tests/data/collision/nodes_ground.scene");
    struct Case
    {
        const char* args;
        const char* out;
    };
    const Case cases[] = {
        {"1.0,3,0.5 end", "start -1 end 5 marker draws 3\n"},
        {"-1.0,3,-0.5 start", "start 0 end -1 marker draws 3\n"},
        {"9,3,0.5 start", "start -1 end -1 marker draws 3\n"},
    };
    for (const Case& c : cases)
    {
        ToolResult r = RunZptool("objects", "nodes pick " + scene + " 3 2 1.0 " + c.args + " --program " +
                                                ShellQuote(SourceDir() + "/data"));
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
    EXPECT_EQ(RunZptool("objects", "nodes pick " + scene + " 3 2 1.0 9,3 start").code, 1);
}

TEST(ZptoolObjects, DecalAlphaCutsByDepth)
{
    const std::pair<const char*, const char*> cases[] = {
        {"0 1", "182\n"}, {"0 3.6", "0\n"}, {"2 0.5", "127\n"}, {"2 0.5 --fade-distance 1", "191\n"}, {"-1 0", "0\n"}};
    for (const auto& [args, out] : cases)
    {
        ToolResult r = RunZptool("objects", std::string("decal-alpha ") + args);
        EXPECT_EQ(r.code, 0) << args << r.err;
        EXPECT_EQ(r.out, out) << args;
    }
    for (const char* bad : {"1", "a 1", "1 2 --fade-distance", "1 2 --fade x"})
        EXPECT_NE(RunZptool("objects", std::string("decal-alpha ") + bad).code, 0) << bad;
}
