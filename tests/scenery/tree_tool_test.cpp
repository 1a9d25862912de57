// The sample forest through zptool: its trees as zptool scenery reports
// them, the level of detail at three camera distances, templates, a saved
// and re-read scene, a new tree's block, and pictures at two times and with
// the shadow-map pass.
#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

std::string Data()
{
    return " --program " + ShellQuote(SourceDir() + "/data");
}

std::string Forest()
{
    return ShellQuote(SourceDir() + "/data/Resources/Scenes/forest.scene");
}

// The value after "word " in line, or "".
std::string Field(const std::string& line, const std::string& word)
{
    const std::regex pattern(" " + word + " ([^ \n]+)");
    std::smatch match;
    return std::regex_search(line, match, pattern) ? match[1].str() : std::string();
}

TEST(ZptoolSceneryTrees, ForestHoldsBothKindsOfTree)
{
    ToolResult branching = RunZptool("scenery", "tree " + Forest() + Data());
    ASSERT_EQ(branching.code, 0) << branching.err;
    for (const char* line : {"tree \"birch\" seed 2024 branches ", "tree \"alder\" seed 555 branches "})
        EXPECT_NE(branching.out.find(line), std::string::npos) << branching.out;
    ToolResult shaped = RunZptool("scenery", "tree2 " + Forest() + Data());
    ASSERT_EQ(shaped.code, 0) << shaped.err;
    for (const char* line : {"tree2 \"oak near\" seed 4242 branches 14 twigs 8 leaves 40 lod -1 sides 10 ",
                             "tree2 \"pine near\" seed 777 ", "tree2 \"oak far\" seed 99 ",
                             "tree2 \"pine far\" seed 31337 "})
        EXPECT_NE(shaped.out.find(line), std::string::npos) << shaped.out;
    ToolResult one = RunZptool("scenery", "tree " + Forest() + " --name alder" + Data());
    ASSERT_EQ(one.code, 0) << one.err;
    EXPECT_EQ(one.out.find("birch"), std::string::npos) << one.out;
    ToolResult none = RunZptool("scenery", "tree2 " + Forest() + " --name nothing" + Data());
    EXPECT_NE(none.code, 0);
}

TEST(ZptoolSceneryTrees, LodRowFollowsTheCamera)
{
    // "oak near" stands at (-2.5, 0, 0) with rows at 0 (scale 1) and 14
    // (scale 0.4) and ten ring sides at the trunk.
    struct
    {
        const char* camera;
        const char* lod;
        const char* sides;
    } cases[] = {
        {"", "-1", "10"},
        {" --camera -2.5,1,-5,-2.5,1,0", "0", "10"},
        {" --camera -2.5,1,-20,-2.5,1,0", "1", "4"},
    };
    std::string nearTrunk, farTrunk, nearLeaves, farLeaves;
    for (const auto& c : cases)
    {
        ToolResult result =
            RunZptool("scenery", "tree2 " + Forest() + " --name " + ShellQuote("oak near") + c.camera + Data());
        ASSERT_EQ(result.code, 0) << c.camera << result.err;
        EXPECT_EQ(Field(result.out, "lod"), c.lod) << c.camera << result.out;
        EXPECT_EQ(Field(result.out, "sides"), c.sides) << c.camera << result.out;
        if (std::string(c.lod) == "0")
        {
            nearTrunk = Field(result.out, "trunk");
            nearLeaves = Field(result.out, "leafbuf");
        }
        if (std::string(c.lod) == "1")
        {
            farTrunk = Field(result.out, "trunk");
            farLeaves = Field(result.out, "leafbuf");
        }
    }
    // Flatter tubes, the same tree: the leaves do not move.
    EXPECT_NE(nearTrunk, farTrunk);
    EXPECT_EQ(nearLeaves, farLeaves);
}

TEST(ZptoolSceneryTrees, TemplateHandsOverItsSeedAndShape)
{
    const std::string pine = ShellQuote(SourceDir() + "/data/Resources/TreesTemplate/pine.scene");
    ToolResult own = RunZptool("scenery", "tree2 " + pine + Data());
    ASSERT_EQ(own.code, 0) << own.err;
    ToolResult applied = RunZptool("scenery", "tree2 " + Forest() + " --name " + ShellQuote("oak near") +
                                                  " --template pine" + Data());
    ASSERT_EQ(applied.code, 0) << applied.err;
    EXPECT_EQ(Field(applied.out, "seed"), "777") << applied.out;
    for (const char* word : {"branches", "twigs", "leaves", "trunk", "leafbuf"})
        EXPECT_EQ(Field(applied.out, word), Field(own.out, word)) << word << "\n" << applied.out << own.out;
    EXPECT_NE(applied.out.find("tree2 \"oak near\""), std::string::npos) << applied.out;
    ToolResult missing = RunZptool("scenery", "tree2 " + Forest() + " --template birchwood" + Data());
    EXPECT_NE(missing.code, 0);
}

TEST(ZptoolSceneryTrees, SavedForestGrowsTheSameTrees)
{
    TempDir dir;
    const std::string saved = dir.File("forest.scene");
    ToolResult save = RunZptool("scene", "load " + Forest() + " --save " + ShellQuote(saved) + Data());
    ASSERT_EQ(save.code, 0) << save.err;
    for (const char* verb : {"tree ", "tree2 "})
    {
        ToolResult before = RunZptool("scenery", verb + Forest() + Data());
        ToolResult after = RunZptool("scenery", verb + ShellQuote(saved) + Data());
        ASSERT_EQ(before.code, 0) << before.err;
        ASSERT_EQ(after.code, 0) << after.err;
        EXPECT_EQ(after.out, before.out) << verb;
    }
}

TEST(ZptoolSceneryTrees, NewTreeBlockAsWritten)
{
    ToolResult result = RunZptool("objects", "create-type 42 birch --write");
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find("created kind=42 name=\"birch\"\n\tgoclass \"ZPGoTree2\" \"birch\" \n{\r\n\tuid "),
              std::string::npos)
        << result.out;
    for (const char* line : {"\tleveltrunks 3\r\n", "\ttreelod 0.000000, 1.000000;\r\n",
                             "\tps_spline_track \"Segment\",0.000000,3.000000,1;0.000000,3.000000,0.000000,0.000000;"
                             "\r\n}\r\n\r\n"})
        EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
}

TEST(ZptoolSceneryTrees, ForestPicturesMatchTheirReferences)
{
    TempDir dir;
    struct
    {
        const char* name;
        const char* options;
    } cases[] = {
        {"t0", " --time 0"},
        {"t2", " --time 2"},
        {"shadow", " --time 0 --shadow 2,12,-4,0,0,0"},
    };
    std::vector<PngImage> shots;
    for (const auto& c : cases)
    {
        const std::string out = dir.File(std::string(c.name) + ".png");
        ToolResult result = RunZptool("gfx", "shot " + Forest() + " --size 160x120 --backend gl " +
                                                 "--camera 1,3.5,-8,1,2,4" + c.options + " --out " +
                                                 ShellQuote(out) + Data());
        ASSERT_EQ(result.code, 0) << c.name << result.err;
        PngImage shot, reference;
        std::string error;
        ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
        ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/scenery/forest_" + c.name + "_160x120.png", reference,
                                error))
            << error;
        const int difference = MaxChannelDifference(shot, reference);
        EXPECT_GE(difference, 0) << c.name;
        EXPECT_LE(difference, 8) << c.name;
        shots.push_back(shot);
    }
    // The leaves sway with the time.
    EXPECT_GT(MaxChannelDifference(shots[0], shots[1]), 64);
}

TEST(ZptoolSceneryTrees, ShadowMapPassDrawsTheTrees)
{
    TempDir dir;
    ToolResult result = RunZptool("gfx", "shot " + Forest() + " --size 64x48 --backend null --camera 1,3.5,-8,1,2,4 "
                                                              "--shadow 2,12,-4,0,0,0 --trace --out " +
                                             ShellQuote(dir.File("s.png")) + Data());
    ASSERT_EQ(result.code, 0) << result.err;
    // The draws between the shadow map's target and the frame's.
    const size_t from = result.out.find("SetRenderTarget(");
    const size_t to = result.out.find("SetRenderTarget(", from + 1);
    ASSERT_NE(to, std::string::npos) << result.out;
    const std::string pass = result.out.substr(from, to - from);
    size_t draws = 0;
    for (size_t at = pass.find("DrawIndexedPrimitive("); at != std::string::npos;
         at = pass.find("DrawIndexedPrimitive(", at + 1))
        ++draws;
    EXPECT_GE(draws, 3u) << pass;
}

TEST(ZptoolSceneryTrees, ClonedTreeGrowsAsItsSource)
{
    TempDir dir;
    const std::string saved = dir.File("cloned.scene");
    ToolResult edit = RunZptool("scene", "edit " + Forest() + " clone " + ShellQuote("pine far") + " --save " +
                                             ShellQuote(saved) + Data());
    ASSERT_EQ(edit.code, 0) << edit.err;
    ToolResult result = RunZptool("scenery", "tree2 " + ShellQuote(saved) + " --name " + ShellQuote("pine far") + Data());
    ASSERT_EQ(result.code, 0) << result.err;
    const size_t first = result.out.find("tree2 \"pine far\"");
    const size_t second = result.out.find("tree2 \"pine far\"", first + 1);
    ASSERT_NE(second, std::string::npos) << result.out;
    const std::string a = result.out.substr(first, second - first);
    const std::string b = result.out.substr(second);
    for (const char* word : {"seed", "branches", "leaves", "trunk", "leafbuf"})
        EXPECT_EQ(Field(a, word), Field(b, word)) << word << "\n" << result.out;
}

} // namespace
