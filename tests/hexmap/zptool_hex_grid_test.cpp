// The world grid through zptool: hex run's select, worldgrid and lighting
// lines, and hex minimap's picture of a selection on the sample world map
// (llvmpipe) against its reference image.

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// A block of 7 x 5 cells, two lone cells and the four corners of the 24 x 16
// sample world map.
const char* const kSelection = "0,23,60,126,127,128,129,130,131,132,150,151,152,153,154,155,156,174,175,176,177,178,"
                               "179,180,198,199,200,201,202,203,204,222,223,224,225,226,227,228,300,360,383";

ToolResult Minimap(const TempDir& dir, const std::string& selection, const std::string& out)
{
    return RunZptool("hex", "minimap " + ShellQuote(SourceDir() + "/data/Resources/Maps/world_small.scene") +
                                " --select " + selection + " --out " + ShellQuote(dir.File(out)) + " --program " +
                                SampleProgram());
}

const uint8_t* Pixel(const PngImage& image, uint32_t x, uint32_t y)
{
    return &image.rgba[(size_t(y) * image.width + x) * 4];
}

} // namespace

// The masks are worked out by hand from the neighbour offsets: two
// neighbours hide the sides that face each other, cells on the top edge
// keep the sides facing out of the map; lighting off hides all until on.
TEST(ZptoolHexGrid, RunOutlinesTheSelectedCellsInView)
{
    ToolResult r = RunZptool("hex", "run " + ShellQuote(SourceDir() + "/tests/data/hex/worldgrid.hexrun") +
                                        " --program " + SampleProgram());
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> group = {"instance 4 mask 0x79", "instance 5 mask 0x63", "instance 10 mask 0x1d",
                                            "instance 11 mask 0x4f", "pool 350"};
    std::vector<std::string> expected = {"instance 14 mask 0x7d", "instance 15 mask 0x6f", "pool 350"};
    expected.insert(expected.end(), group.begin(), group.end());
    expected.push_back("pool 350");
    expected.insert(expected.end(), group.begin(), group.end());
    expected.push_back("pool 350");
    EXPECT_EQ(OutputLines(r.out), expected);
}

TEST(ZptoolHexGrid, BadLinesStopTheRunWithTheirReason)
{
    TempDir dir;
    const struct
    {
        const char* script;
        const char* message;
    } rows[] = {
        {"size 6 5\nselect 3,x\nselect 30\n", "bad cell list '3,x'"},
        {"size 6 5\nworldgrid\nselect 30\n", "line 2: worldgrid needs a selection first"},
        {"size 6 5\nselect 30\n", "cell 30 is not on the map (30 cells)"},
    };
    for (const auto& row : rows)
    {
        std::ofstream(dir.File("bad.hexrun")) << row.script;
        ToolResult r = RunZptool("hex", "run " + ShellQuote(dir.File("bad.hexrun")) + " --program " + SampleProgram() +
                                            " --set CreateGridCells=1");
        EXPECT_EQ(r.code, 1) << row.script;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << row.script << r.err;
    }
}

// The selected cells in the area colour (0x80F0FFF0 with its alpha), all
// else transparent black, seen as the game core's minimap camera sees them.
TEST(ZptoolHexGrid, MinimapSelectionMatchesItsReferenceImage)
{
    TempDir dir;
    ToolResult r = Minimap(dir, kSelection, "minimap.png");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(OutputLines(r.out), (std::vector<std::string>{"minimap cells 41"}));
    PngImage shot, reference;
    std::string error;
    ASSERT_TRUE(ReadPngFile(dir.File("minimap.png"), shot, error)) << error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/hexmap/minimap_selection_256.png", reference, error)) << error;
    ASSERT_EQ(shot.width, 256u);
    ASSERT_EQ(shot.height, 256u);
    const int difference = MaxChannelDifference(shot, reference);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 8);
    // Cell 200 (column 8, row 8: x 18, z 20.8) lies at (93, 116) of the view
    // over x -0.5..50.5 and z 38..0; column 17 of that row is not selected.
    const uint8_t* inside = Pixel(shot, 93, 116);
    EXPECT_EQ(std::vector<uint8_t>(inside, inside + 4), (std::vector<uint8_t>{240, 255, 240, 128}));
    const uint8_t* outside = Pixel(shot, 200, 116);
    EXPECT_EQ(std::vector<uint8_t>(outside, outside + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(ZptoolHexGrid, MinimapOfNoCellsIsTransparentAndNeedsItsSelection)
{
    TempDir dir;
    ToolResult none = Minimap(dir, "none", "none.png");
    ASSERT_EQ(none.code, 0) << none.err;
    EXPECT_EQ(OutputLines(none.out), (std::vector<std::string>{"minimap cells 0"}));
    PngImage empty;
    std::string error;
    ASSERT_TRUE(ReadPngFile(dir.File("none.png"), empty, error)) << error;
    bool clear = !empty.rgba.empty();
    for (uint8_t b : empty.rgba)
        clear = clear && b == 0;
    EXPECT_TRUE(clear);

    ToolResult missing = RunZptool("hex", "minimap " + ShellQuote(SourceDir() + "/data/Resources/Maps/world_small.scene") +
                                              " --out " + ShellQuote(dir.File("x.png")));
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("usage: zptool hex"), std::string::npos) << missing.err;
}
