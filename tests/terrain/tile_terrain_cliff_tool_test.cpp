// The tile terrain's cliffs through zptool terrain run on the sample: the
// cliff model's catalog, painting from the shell, the merged pieces, the
// device lost and restored, the water cliff map and a saved scene that
// rebuilds the same pieces.
#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kCliffScene = "Resources/Maps/Terrain/tile_cliffs.scene";

ToolResult CliffShell(const std::vector<std::string>& commands, bool loadSample = true)
{
    std::string args = ShellQuote("program " + SourceDir() + "/data");
    if (loadSample)
        args += " " + ShellQuote("load " + SourceDir() + "/data/" + kCliffScene);
    for (const std::string& c : commands)
        args += " " + ShellQuote(c);
    return RunZptool("terrain run", args);
}

// The lines of the output that start with the word.
std::string LinesOf(const std::string& out, const std::string& word)
{
    std::string kept;
    size_t at = 0;
    while (at < out.size())
    {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
        if (line.rfind(word + " ", 0) == 0)
            kept += line;
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return kept;
}

} // namespace

TEST(ZptoolTerrainCliffs, TheSampleModelListsATileForEveryCaseAndItsBorderStubs)
{
    const ToolResult r = CliffShell({"catalog Resources\\Maps\\Terrain\\cliff_rock.g"}, false);
    ASSERT_EQ(r.code, 0) << r.err;
    std::string tiles = "tile 0 0:1 15:0.25\n";
    for (int c = 1; c < 15; ++c)
        tiles += "tile " + std::to_string(c) + " " + std::to_string(c) + ":1\n";
    EXPECT_EQ(LinesOf(r.out, "tile"), tiles);
    // Case 1 (only corner 3 raised) has stubs on sides 1 and 2 only; the
    // full case has none.
    const std::string stubs = LinesOf(r.out, "stub");
    EXPECT_EQ(stubs.rfind("stub 1 1 16\nstub 1 2 17\n", 0), 0u) << stubs;
    EXPECT_EQ(stubs.find("stub 0 "), std::string::npos);
    EXPECT_EQ(stubs.find("stub 1 0 "), std::string::npos);
}

TEST(ZptoolTerrainCliffs, PaintedCliffsBuildPiecesAndSurviveADeviceLoss)
{
    const ToolResult r = CliffShell({"group 5", "group 12", "pieces 0", "pieces 1", "lose", "lose", "pieces 0",
                                     "restore", "restore", "pieces 0", "pieces 1", "cliffnode 0 18", "group 15",
                                     "group 14", "group 11", "pieces 0", "pieces 1", "cliffmode erase",
                                     "cliffnode 0 18", "cell 1020", "group 11", "pieces 0"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string expected =
        // The sample's plateau: group 5 is full (the cairn tile), group 12 the
        // water cliff's corner case 2.
        "group 5 case 0 part 15 brush 0 corners 1 1 1 1\n"
        "group 12 case 2 part 2 brush 1 corners 0 0 1 1\n"
        "pieces 0 tiles 4 stubs 2 instances 12\n"
        "pieces 1 tiles 2 stubs 2 instances 4\n"
        // Lost once: the second loss does nothing, nor the second restore.
        "lost\n"
        "pieces 0 tiles 4 stubs 2 instances 12\n"
        "restored\n"
        "pieces 0 tiles 4 stubs 2 instances 12\n"
        "pieces 1 tiles 2 stubs 2 instances 4\n"
        // Node (3, 3) of the rocks takes groups 15 and 14 from the water
        // cliff (which is first erased there) and adds a corner to group 11.
        "group 15 case 5 part 5 brush 0 corners 1 0 0 0\n"
        "group 14 case 7 part 7 brush 0 corners 0 1 0 0\n"
        "group 11 case 14 part 14 brush 0 corners 0 1 1 0\n"
        "pieces 0 tiles 4 stubs 2 instances 14\n"
        "pieces 1 tiles 1 stubs 1 instances 2\n"
        // Erased again: the cells of group 15 name no brush, group 11 is as
        // it was.
        "cell 1020 record 0 0 0 255 255\n"
        "group 11 case 7 part 7 brush 0 corners 0 1 0 0\n"
        "pieces 0 tiles 4 stubs 2 instances 12\n";
    EXPECT_EQ(r.out, expected);
}

TEST(ZptoolTerrainCliffs, TheFirstStrokeOfABrushNotYetBuiltTakesEachCasesOwnTile)
{
    // tile_small names the cliff set but paints no cliff, so the brush's
    // model and catalog are not loaded when the first node is painted: the
    // four groups around it must still get the tile of their case, not part 0.
    const std::string args = ShellQuote("program " + SourceDir() + "/data") + " " +
                             ShellQuote("load " + SourceDir() + "/data/Resources/Maps/Terrain/tile_small.scene") +
                             " " + ShellQuote("cliffnode 0 6") + " " + ShellQuote("group 0") + " " +
                             ShellQuote("group 1") + " " + ShellQuote("group 4") + " " + ShellQuote("group 5");
    const ToolResult r = RunZptool("terrain run", args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(LinesOf(r.out, "group"), "group 0 case 1 part 1 brush 0 corners 0 0 0 1\n"
                                       "group 1 case 3 part 3 brush 0 corners 0 0 1 0\n"
                                       "group 4 case 7 part 7 brush 0 corners 0 1 0 0\n"
                                       "group 5 case 5 part 5 brush 0 corners 1 0 0 0\n");
}

TEST(ZptoolTerrainCliffs, TheWaterCliffMapCoversTheSouthBorder)
{
    const ToolResult r = CliffShell({"watermap", "cell 800", "cell 0"});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(r.out.rfind("watermap\n", 0), 0u) << r.out;
    std::string dots;
    for (int x = 0; x < 32; ++x)
        dots += x ? " ." : ".";
    // Rows 0..23 hold no water cliff, rows 24..31 the groups of the south row.
    size_t at = std::string("watermap\n").size();
    for (int z = 0; z < 32; ++z)
    {
        const size_t end = r.out.find('\n', at);
        ASSERT_NE(end, std::string::npos) << z;
        const std::string row = r.out.substr(at, end - at);
        if (z < 24)
            EXPECT_EQ(row, dots) << z;
        else
            EXPECT_EQ(row.substr(0, 4), "2 2 ") << z;
        at = end + 1;
    }
    // Cell 800 (0, 25) lies in group 12 (water cliff case 2), cell 0 in group 0.
    EXPECT_NE(r.out.find("cell 800 record 0 0 0 1 2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("cell 0 record 0 0 0 0 1\n"), std::string::npos) << r.out;
}

TEST(ZptoolTerrainCliffs, ASavedSceneRebuildsTheSamePieces)
{
    TempDir dir;
    const std::string saved = dir.File("painted.scene");
    const std::vector<std::string> look = {"group 13", "group 15", "cell 1023", "pieces 0", "pieces 1"};
    std::vector<std::string> first = {"cliffnode 0 18", "cliffnode 1 24"};
    first.insert(first.end(), look.begin(), look.end());
    first.push_back("save " + saved);
    const ToolResult a = CliffShell(first);
    ASSERT_EQ(a.code, 0) << a.err;
    std::vector<std::string> second = {"load " + saved};
    second.insert(second.end(), look.begin(), look.end());
    const ToolResult b = CliffShell(second);
    ASSERT_EQ(b.code, 0) << b.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_NE(a.out.find("pieces 0 tiles"), std::string::npos) << a.out;
}

TEST(ZptoolTerrainCliffs, BadCliffCommandsFail)
{
    for (const char* command : {"cliffnode 2 0", "cliffnode 0 25", "cliffnode 0", "cliffmode maybe", "group 16",
                                "group -1", "cell 1024", "pieces 2", "catalog", "catalog none.g", "watermap 1",
                                "lose now", "restore 1", "ambience 2"})
    {
        const ToolResult r = CliffShell({command});
        EXPECT_NE(r.code, 0) << command;
    }
}

TEST(ZptoolTerrainCliffs, TheCliffSampleDrawsAsItsReferenceAlsoAfterADeviceLoss)
{
    TempDir dir;
    for (const char* lose : {"", " --lose-device"})
    {
        const std::string out = dir.File(std::string("cliffs") + (*lose ? "_lose" : "") + ".png");
        const ToolResult r = RunZptool("gfx", "shot " + ShellQuote(SourceDir() + "/data/" + kCliffScene) +
                                                  " --size 160x120 --backend gl --light 0.3,-1,0.4 --program " +
                                                  ShellQuote(SourceDir() + "/data") + " --out " + ShellQuote(out) +
                                                  " --camera 30,30,-40,0,0,0 --frames 1" + lose);
        ASSERT_EQ(r.code, 0) << lose << r.err;
        // Ground patches and merged cliff pieces and stubs, one call each,
        // and the terrain water's surface and wall tiles: the same before
        // and after the loss.
        EXPECT_NE(r.out.find("draws 16 triangles"), std::string::npos) << r.out;
        PngImage shot, reference;
        std::string error;
        ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
        // The terrain builds its water again after the loss, whose foam
        // blocks draw new random phases: that picture has its own reference.
        const std::string name = *lose ? "tile_cliffs_lose.png" : "tile_cliffs.png";
        ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/gfx/" + name, reference, error)) << error;
        const int difference = MaxChannelDifference(shot, reference);
        EXPECT_GE(difference, 0) << lose;
        EXPECT_LE(difference, 8) << lose;
    }
}
