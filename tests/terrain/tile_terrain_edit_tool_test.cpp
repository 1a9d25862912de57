// The tile terrain edited in place through zptool terrain run: frames of
// input driving the height tool, the terrain brush and the cliff tool on the
// sample, the edited scene saved, read back and saved again unchanged and
// drawn by gfx shot, and the editor panel answering from the shell.
#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kEditScene = "Resources/Maps/Terrain/tile_small.scene";

ToolResult EditShell(const std::vector<std::string>& commands, bool loadSample = true)
{
    std::string args = ShellQuote("program " + SourceDir() + "/data");
    if (loadSample)
        args += " " + ShellQuote("load " + SourceDir() + "/data/" + kEditScene);
    for (const std::string& c : commands)
        args += " " + ShellQuote(c);
    return RunZptool("terrain run", args);
}

// The lines of the output that start with the word.
std::vector<std::string> LinesStarting(const std::string& out, const std::string& word)
{
    std::vector<std::string> kept;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(word + " ", 0) == 0)
            kept.push_back(line);
    return kept;
}

// The reals after the first word of a line.
std::vector<float> RealsOf(const std::string& line)
{
    std::istringstream in(line);
    std::string word;
    in >> word;
    std::vector<float> values;
    for (float v = 0.0f; in >> v;)
        values.push_back(v);
    return values;
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A height stroke over two nodes, a terrain brush dab and a cliff at one
// group node, each by frames of input; the nodes of the stroke's row are
// printed before and after.
std::vector<std::string> StrokeScript(const std::string& saveTo)
{
    return {
        "nodeheights 800 801 802 803",
        // Height: raise (mode 1) with radius 4 and strength 1; the button
        // goes down at (-16, 16) (node 800) and moves to (-14, 16) (801).
        "toolradius 4", "strength 1", "toolmode 1", "heightmode on", "ray -16,50,16 -16,0,16", "press lbutton",
        "frame", "hold lbutton", "frame", "frame", "ray -14,50,16 -14,0,16", "frame", "release lbutton", "frame",
        "heightmode off", "nodeheights 800 801 802 803",
        // Terrain brush 1 around the node at (16, -16).
        "panel event 1023 2824 1", "paintmode on", "ray 16,50,-16 16,0,-16", "press lbutton", "frame",
        "release lbutton", "frame", "paintmode off",
        // Cliff brush 0 at the group node at (0, 0).
        "panel event 1023 2904 0", "cliffpaint on", "toolradius 0", "ray 0,50,0 0,0,0", "press lbutton", "frame",
        "release lbutton", "frame", "cliffpaint off", "group 5", "group 6", "group 9", "group 10",
        "save " + saveTo};
}

} // namespace

TEST(ZptoolTerrainEdit, StrokesByFramesSaveAndReadBackByteForByte)
{
    TempDir dir;
    const std::string edited = dir.File("edited.scene"), again = dir.File("again.scene");
    const ToolResult r = EditShell(StrokeScript(edited));
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> heights = LinesStarting(r.out, "nodeheights");
    ASSERT_EQ(heights.size(), 2u) << r.out;
    const std::vector<float> before = RealsOf(heights[0]), after = RealsOf(heights[1]);
    ASSERT_EQ(before.size(), 4u);
    ASSERT_EQ(after.size(), 4u);
    // Each node entered is raised once by 1 at its centre and by
    // cos(4 / 16 x pi / 2) two units away; four units away adds nothing.
    const float f = 0.9238795f;
    const float expected[4] = {1.0f + f, f + 1.0f, f, 0.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(after[size_t(i)] - before[size_t(i)], expected[i], 1e-4f) << i;
    // The four groups around the group node each got the corner that
    // touches it, of cliff brush 0.
    EXPECT_EQ(LinesStarting(r.out, "group"),
              (std::vector<std::string>{"group 5 case 1 part 1 brush 0 corners 0 0 0 1",
                                        "group 6 case 3 part 3 brush 0 corners 0 0 1 0",
                                        "group 9 case 7 part 7 brush 0 corners 0 1 0 0",
                                        "group 10 case 5 part 5 brush 0 corners 1 0 0 0"}))
        << r.out;
    // Read back and saved again: the same bytes.
    const ToolResult back = EditShell({"load " + edited, "save " + again}, false);
    ASSERT_EQ(back.code, 0) << back.err;
    const std::string a = FileBytes(edited), b = FileBytes(again);
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == b);
    // The saved listing carries the stroke, the brush marks and the cliff.
    const ToolResult original = RunZptool("terrain", "dump " + ShellQuote(SourceDir() + "/data/" + kEditScene));
    const ToolResult dumped = RunZptool("terrain", "dump " + ShellQuote(edited));
    ASSERT_EQ(dumped.code, 0) << dumped.err;
    EXPECT_NE(dumped.out, original.out);
    for (const char* line : {"mark 24 8 1", "group 10 5 "})
        EXPECT_NE(dumped.out.find(line), std::string::npos) << line;
}

TEST(ZptoolTerrainEdit, TheEditedSceneDrawsItsCliffPieces)
{
    TempDir dir;
    const std::string edited = dir.File("edited.scene"), out = dir.File("edited.png");
    ASSERT_EQ(EditShell(StrokeScript(edited)).code, 0);
    const ToolResult r = RunZptool("gfx", "shot " + ShellQuote(edited) +
                                              " --size 160x120 --backend gl --light 0.3,-1,0.4 --program " +
                                              ShellQuote(SourceDir() + "/data") + " --out " + ShellQuote(out) +
                                              " --camera 30,40,-50,0,0,0 --frames 1");
    ASSERT_EQ(r.code, 0) << r.err;
    // Four ground patches, then merged cliff pieces on the painted patches.
    EXPECT_NE(r.out.find("draws 8 "), std::string::npos) << r.out;
    PngImage shot, reference;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/gfx/tile_edited.png", reference, error)) << error;
    const int difference = MaxChannelDifference(shot, reference);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 8);
}

// Reddish pixels: where the markers are.
size_t RedPixels(const PngImage& image)
{
    size_t n = 0;
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4)
        n += image.rgba[i] > 150 && image.rgba[i + 1] < 80 && image.rgba[i + 2] < 80;
    return n;
}

// Pixels darker than unlit ground: where nothing lit was drawn.
size_t BlackPixels(const PngImage& image)
{
    size_t n = 0;
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4)
        n += image.rgba[i] < 16 && image.rgba[i + 1] < 16 && image.rgba[i + 2] < 16;
    return n;
}

TEST(ZptoolTerrainEdit, TheBrushToolDrawsItsNodeMarkers)
{
    TempDir dir;
    // The terrain brush reaches 13 nodes around the corner node at (16, -16)
    // with radius 4; without a tool nothing is marked.
    const struct
    {
        std::string tool, file, printed;
    } cases[] = {{"paintmode on", "markers.png", "shot 160x120 markers 13"},
                 {"paintmode off", "plain.png", "shot 160x120 markers 0"}};
    size_t red[2] = {};
    for (size_t k = 0; k < 2; ++k)
    {
        const std::string out = dir.File(cases[k].file);
        std::string args = ShellQuote("backend gl 160x120") + " " + ShellQuote("program " + SourceDir() + "/data") +
                           " " + ShellQuote("load " + SourceDir() + "/data/" + kEditScene);
        for (const std::string& c : {std::string("camera 12,20,-32 14,0,-14"), std::string("toolradius 4"),
                                    std::string("ray 16,50,-16 16,-50,-16"), cases[k].tool, "shot " + out})
            args += " " + ShellQuote(c);
        const ToolResult r = RunZptool("terrain run", args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find(cases[k].printed), std::string::npos) << r.out;
        PngImage shot;
        std::string error;
        ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
        red[k] = RedPixels(shot);
        // The ground is textured and lit, not black (a few dark texels of
        // the rock patch aside).
        EXPECT_LT(BlackPixels(shot), shot.rgba.size() / 4 / 100) << cases[k].file;
        if (k == 0)
        {
            PngImage reference;
            ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/gfx/tile_markers.png", reference, error)) << error;
            const int difference = MaxChannelDifference(shot, reference);
            EXPECT_GE(difference, 0);
            EXPECT_LE(difference, 8);
        }
    }
    EXPECT_GE(red[0], 13u);
    EXPECT_EQ(red[1], 0u);
}

TEST(ZptoolTerrainEdit, InputFramesAnswerFromTheShell)
{
    const struct
    {
        std::vector<std::string> commands;
        std::string expected;
    } cases[] = {
        // Cell size 2: "]" grows by 2, "[" below 2 becomes 0; a held key
        // does nothing.
        {{"toolradius 4", "press ]", "process", "process", "press [", "process", "press [", "process", "press [",
          "process"},
         "toolradius 6\ntoolradius 6\ntoolradius 4\ntoolradius 2\ntoolradius 0\n"},
        {{"toolradius 3", "press [", "process"}, "toolradius 0\n"},
        // Cell (16, 16) under the middle; off the grid nothing.
        {{"ray 1,50,1 1,0,1", "pickcell", "hover"}, "pickcell 528 hover 528\nhover 528\n"},
        {{"ray 40,50,1 40,0,1", "pickcell"}, "pickcell -1 hover -1\n"},
        // A one-shot pick ends with the click.
        {{"ray -31,50,-31 -31,0,-31", "cellpick on", "frame", "press lbutton", "frame", "ray 1,50,1 1,0,1",
          "frame", "hover"},
         "hover 0\n"},
    };
    for (const auto& c : cases)
    {
        const ToolResult r = EditShell(c.commands);
        ASSERT_EQ(r.code, 0) << r.err;
        std::string kept;
        for (const char* word : {"toolradius", "pickcell", "hover"})
            for (const std::string& line : LinesStarting(r.out, word))
                kept += line + "\n";
        EXPECT_EQ(kept, c.expected) << c.commands.front();
    }
}

TEST(ZptoolTerrainEdit, NoStrokeOverAGuiWindowNorWithoutAToolMode)
{
    const std::string setup[] = {"strength 1", "heightmode on", "ray -16,50,16 -16,0,16"};
    for (const char* variant : {"gui", "notool", "none"})
    {
        std::vector<std::string> commands(std::begin(setup), std::end(setup));
        commands.push_back(std::string(variant) == "notool" ? "toolmode -1" : "toolmode 1");
        if (std::string(variant) == "gui")
            commands.push_back("gui over");
        for (const char* c : {"nodeheights 800", "press lbutton", "frame", "hold lbutton", "frame", "nodeheights 800"})
            commands.push_back(c);
        const ToolResult r = EditShell(commands);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::vector<std::string> lines = LinesStarting(r.out, "nodeheights");
        ASSERT_EQ(lines.size(), 2u);
        if (std::string(variant) == "none")
            EXPECT_NE(lines[0], lines[1]);
        else
            EXPECT_EQ(lines[0], lines[1]) << variant;
    }
}

TEST(ZptoolTerrainEdit, ThePanelAnswersFromTheShell)
{
    const ToolResult r = EditShell({"panel fill", "panel event 1023 2904 0", "panel event 15 2960 0 \"tall\"",
                                    "panel event 15 2960 0 \"1.25\"", "panel event 2 2923 1",
                                    "panel event 2 2911 1", "panel event 2 2908 1", "panel event 15 2907 0 \"crag\"",
                                    "cliffs"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string& out = r.out;
    // Without a current cliff brush: the texts say "file..." and the
    // height "0"; every check box shows its flag or mode.
    const size_t refill = out.find("control 2904 list 2 selected 0");
    ASSERT_NE(refill, std::string::npos) << out;
    const std::string first = out.substr(0, refill), second = out.substr(refill);
    for (const char* line : {"control 2904 list 2 selected -1", "control 2908 text \"file...\"",
                             "control 2922 text \"file...\"", "control 2960 text \"0\"", "control 2927 check 0",
                             "control 2827 check 0", "control 3128 check 0"})
        EXPECT_NE(first.find(std::string(line) + "\n"), std::string::npos) << line;
    EXPECT_EQ(first.find("control 2909 "), std::string::npos);
    // With "rocks" current (flags 0x9000).
    for (const char* line : {"control 2907 text \"rocks\"", "control 2908 text \"cliff_rock.g\"",
                             "control 2922 text \"modelalphatest\"", "control 2959 text \"rockslide\"",
                             "control 2960 text \"0.50000\"", "control 2927 check 1", "control 2930 check 1",
                             "control 2909 check 0"})
        EXPECT_NE(second.find(std::string(line) + "\n"), std::string::npos) << line;
    EXPECT_NE(out.find("file request 2908\n"), std::string::npos);
    // "tall" kept the height; 1.25 was taken; 2923 set 0x100, 2911 nothing;
    // the name followed the text.
    EXPECT_NE(out.find("cliff 0 \"crag\" flags " + std::to_string(0x9000 | 0x100) +
                       " model \"Resources\\Maps\\Terrain\\cliff_rock.g\" tech \"modelalphatest\" height 1.25 "),
              std::string::npos)
        << out;
}

TEST(ZptoolTerrainEdit, PanelModeTogglesReachTheTerrain)
{
    const struct
    {
        int control;
        std::string verb;
    } cases[] = {{2828, "paintmode"}, {2829, "cliffpaint"}, {3128, "heightmode"}};
    TempDir dir;
    const std::string first = dir.File("first.scene"), second = dir.File("second.scene");
    for (const auto& c : cases)
    {
        // Switched on through the panel, a click paints or raises; switched
        // off again it does not.
        for (int on : {1, 0})
        {
            const ToolResult r =
                EditShell({"panel event 2 " + std::to_string(c.control) + " " + std::to_string(on), "toolmode 1",
                           "strength 1", "panel event 1023 2824 3", "panel event 1023 2904 0",
                           "ray 0,50,0 0,0,0", "save " + first, "press lbutton", "frame", "hold lbutton",
                           "frame", "save " + second});
            ASSERT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(FileBytes(first) != FileBytes(second), on == 1) << c.verb << " " << on;
        }
    }
}

TEST(ZptoolTerrainEdit, GeometryBrushesPlacedByScriptSaveAndReadBack)
{
    TempDir dir;
    const std::string first = dir.File("geo.scene"), second = dir.File("geo_again.scene");
    const std::string lib = "geolib add rocks Resources\\Maps\\Terrain\\cliff_rock.g";
    // The set is filled before the sample is read into the same terrain.
    const ToolResult r = EditShell(
        {lib + " yaw scale 0.5,0.5,0.5 jitter 0.1,0.2,0.3", "load " + SourceDir() + "/data/" + kEditScene,
         "geoplace 0 4 0 -6", "geoplace 0 20 0 20", "geolib current 0", "geomode on", "ray -20,50,-20 -20,0,-20",
         "press lbutton", "frame", "hold lbutton", "frame", "release lbutton", "frame", "geomode off", "geonodes 0",
         "geobatches 0", "georadius 3", "geoerase-at 0 21 0 21", "geobatches 0", "save " + first},
        false);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(LinesStarting(r.out, "geolib"), (std::vector<std::string>{"geolib 0 \"rocks\" parts 60"}));
    // Two placed by script and one by the click (pressed once, held after).
    const std::vector<std::string> nodes = LinesStarting(r.out, "geonode");
    ASSERT_EQ(nodes.size(), 3u) << r.out;
    EXPECT_EQ(nodes[0].rfind("geonode 0 part ", 0), 0u);
    EXPECT_NE(nodes[0].find(" pos 4 0 -6 yaw "), std::string::npos);
    EXPECT_NE(nodes[2].find(" pos -20 "), std::string::npos);
    // Batches per patch: 0 (the click), 1 and 3; the erase took patch 3's.
    EXPECT_EQ(LinesStarting(r.out, "geobatch"),
              (std::vector<std::string>{"geobatch 0 patch 0 nodes 1", "geobatch 1 patch 1 nodes 1",
                                        "geobatch 2 patch 3 nodes 1", "geobatch 0 patch 0 nodes 1",
                                        "geobatch 1 patch 1 nodes 1"}));
    const ToolResult back = EditShell({lib, "load " + first, "geonodes 0", "save " + second}, false);
    ASSERT_EQ(back.code, 0) << back.err;
    EXPECT_EQ(LinesStarting(back.out, "geonode").size(), 2u);
    EXPECT_TRUE(FileBytes(first) == FileBytes(second));
    // Without the set the records are not taken, but written back as read.
    const ToolResult bare = EditShell({"load " + first, "geonodes 0", "save " + second}, false);
    EXPECT_NE(bare.code, 0);
    const ToolResult kept = EditShell({"load " + first, "save " + second}, false);
    ASSERT_EQ(kept.code, 0) << kept.err;
    EXPECT_TRUE(FileBytes(first) == FileBytes(second));
}
