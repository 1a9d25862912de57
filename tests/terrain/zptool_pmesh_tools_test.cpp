// zptool terrain run with the sculpted terrain's tools: edits made by script
// survive a save and a reload byte for byte, the tool calls are traced, and
// the draw batches answer for their cells, and the sample draws as its
// reference pictures.
#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The leading slash joins it to SourceDir(), which the tests put in front of it.
const char kSculptSample[] = "/data/Resources/Maps/Terrain/sculpt_small.scene";

// Writes the script into dir, runs it with SampleProgram() as the program and hands dir.Path() to
// the runner as well. The caller picks the script's name so that one directory can hold several,
// as edit.run and again.run do below.
ToolResult RunPmeshScript(const TempDir& dir, const std::string& name, const std::string& script)
{
    const std::string path = dir.Write(name, script);
    return RunZptool("terrain", "run " + ShellQuote(path) + " --program " + SampleProgram(), dir.Path());
}

} // namespace

// The first run edits the sample and saves a.scene; a second run loads that and saves b.scene. The
// second run is a process of its own, so whatever it writes must have come from a.scene and not
// from state left in memory. A value that is written but not read back, or the reverse, shows up
// as differing bytes.
TEST(ZptoolPmeshTools, ScriptedEditsSurviveSaveAndReload)
{
    // The macro case records two strokes near (8, 8) and then replays number 1 at (24, 20). The
    // finer level case relies on the sample having two levels, 0 and 1: setlevel 1 needs a level
    // to go to.
    const struct
    {
        const char* what;
        // Has to end with a newline, because the save line is appended straight after it.
        const char* lines;
    } cases[] = {
        {"sculpt", "sculpt 16 16 0 1 0 5 2 1\nsculpt 16 16 0 1 0 5 1 2\nsculpt 18 14 0 1 0 2 1 4\n"},
        {"paint", "painttex 2 10 10 4\npaintmask 0x7f00ff00 20 20 3\n"},
        {"macro", "record on\nsculpt 8 8 0 1 0 3 1 1\npainttex 0 9 8 2\nrecord off\nplay 1 24 20\n"},
        {"finer level", "setlevel 1\nsculpt 20 10 0 1 0 4 1 1\npainttex 2 20 10 3\n"},
    };
    const std::string sample = SourceDir() + kSculptSample;
    const std::string original = ReadWholeFile(sample);
    // An empty original would make the later "edited differs from original" check hold for any
    // saved scene.
    ASSERT_FALSE(original.empty());
    for (const auto& c : cases)
    {
        // A new directory for each case, so that a.scene or b.scene of an earlier case can't stand
        // in for a save that did not happen.
        TempDir dir;
        const ToolResult edit = RunPmeshScript(dir, "edit.run",
                                               "load " + sample + "\n" + c.lines + "save " + dir.File("a.scene") + "\n");
        ASSERT_EQ(edit.code, 0) << c.what << edit.err;
        const std::string edited = ReadWholeFile(dir.File("a.scene"));
        ASSERT_FALSE(edited.empty()) << c.what;
        // Without this a script whose edits did nothing would still pass, since an unchanged scene
        // also survives the round trip.
        EXPECT_NE(edited, original) << c.what;
        const ToolResult again = RunPmeshScript(dir, "again.run",
                                                "load " + dir.File("a.scene") + "\nsave " + dir.File("b.scene") + "\n");
        ASSERT_EQ(again.code, 0) << c.what << again.err;
        // The comparison sits inside EXPECT_TRUE so that a mismatch prints the case's name and not
        // two whole scenes.
        EXPECT_TRUE(ReadWholeFile(dir.File("b.scene")) == edited) << c.what;
    }
}

// The trace leaves out the three numbers after a sculpt's position (0 1 0 here) and prints the
// mask in hex without its prefix. The mask painted after "record off" is traced but is not part of
// the replay.
TEST(ZptoolPmeshTools, ToolCallsAreTracedAndMacrosReplayAtTheirPoint)
{
    TempDir dir;
    // "play 7" names a macro that does not exist: it prints nothing and does not fail the run. The
    // last sculpt comes after "trace off", so it must leave no line either.
    const ToolResult r = RunPmeshScript(dir, "trace.run",
                                        "new pmesh 2 2 8 8 1\n"
                                        "trace on\n"
                                        "record on\n"
                                        "sculpt 4 4 0 1 0 2 0.5 1\n"
                                        "painttex 0 6 4 1.5\n"
                                        "record off\n"
                                        "paintmask 0x7fff0000 3 3 1\n"
                                        "play 0 10 12\n"
                                        "play 7 1 1\n"
                                        "deletemacro 0\n"
                                        "trace off\n"
                                        "sculpt 1 1 0 1 0 1 1 1\n");
    ASSERT_EQ(r.code, 0) << r.err;
    // The macro has 3 steps for two recorded strokes: the replay shows an image step in front of
    // them. Replaying moves the first stroke to the given point and keeps the offsets between
    // strokes: the sculpt was at (4, 4) and the paint at (6, 4), so playing at (10, 12) sculpts
    // there and paints at (12, 12).
    const std::vector<std::string> expected = {
        "op sculpt 4 4 2 0.5 1",   "op paint 0 6 4 1.5",  "macro 0 \"Macros 0\" steps 3",
        "op mask 7fff0000 3 3 1",  "op image \"\"",       "op sculpt 10 12 2 0.5 1",
        "op paint 0 12 12 1.5",    "macros 0 current -1",
    };
    EXPECT_EQ(OutputLines(r.out), expected);
}

// One block of 4 by 4 cells has 5 by 5 corners, and cells are numbered along the rows, so cell 4
// starts the second row. A cell joins the batch for the set of textures found on its corners; the
// cell counts 3, 12 and 1 add up to the block's 16.
TEST(ZptoolPmeshTools, BatchesFollowThePaint)
{
    TempDir dir;
    // A new mesh already has a texture 0, so grass.tga and rock.tga become 1 and 2, the values
    // painted below. There is no second rebuild after the painting: the batches must follow the
    // paint by themselves.
    const ToolResult r = RunPmeshScript(dir, "batches.run",
                                        "new pmesh 1 1 4 4 1\n"
                                        "addtexture grass.tga\n"
                                        "addtexture rock.tga\n"
                                        "rebuild\n"
                                        "batches 0\n"
                                        "painttex 1 0 0 1\n"
                                        "painttex 2 4 4 0.5\n"
                                        "batches 0\n"
                                        "quad 0 0\n"
                                        "quad 0 15\n"
                                        "quad 0 5\n");
    ASSERT_EQ(r.code, 0) << r.err;
    // A fresh grid is lightmapped: every shader has its "LM" form.
    const std::vector<std::string> expected = {
        "batch 0 layers 0 cells 16 ps system\\shaders\\PMSculptPS1LM.fx",
        // Value 1 on corners (0,0), (1,0), (0,1): cells 0, 1 and 4.
        "batch 0 layers 0,1 cells 3 ps system\\shaders\\PMSculptPS2LM.fx",
        "batch 1 layers 0 cells 12 ps system\\shaders\\PMSculptPS1LM.fx",
        // Value 2 on the last corner only: cell 15.
        "batch 2 layers 0,2 cells 1 ps system\\shaders\\PMSculptPS2LM.fx",
        "quad 0 batch 0 colours 00ff0000 00ff0000 ff000000 00ff0000",
        "quad 15 batch 2 colours ff000000 ff000000 00ff0000 ff000000",
        "quad 5 batch 1 colours ff000000 ff000000 ff000000 ff000000",
    };
    EXPECT_EQ(OutputLines(r.out), expected);
}

// Draws the sample filled and as a wireframe with one fixed size, camera and light. Those values
// belong to the reference pictures: changing any of them means new references.
TEST(ZptoolPmeshTools, SampleDrawsAsItsReference)
{
    TempDir dir;
    const struct
    {
        const char* extra;
        const char* reference;
    } cases[] = {{"", "pmesh_160x120.png"}, {" --wireframe", "pmesh_wire_160x120.png"}};
    for (const auto& c : cases)
    {
        // The shot takes the reference's file name but lies in the temporary directory, so the
        // committed picture is not overwritten.
        const std::string out = dir.File(c.reference);
        const ToolResult r = RunZptool("gfx", "shot " + ShellQuote(SourceDir() + kSculptSample) +
                                                  " --size 160x120 --backend gl --camera 0,24,-30,0,0,0 --light 1,-1,0.5" +
                                                  c.extra + " --out " + ShellQuote(out) + " --program " +
                                                  ShellQuote(SourceDir() + "/data"));
        ASSERT_EQ(r.code, 0) << r.err;
        PngImage shot, reference;
        std::string error;
        ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
        ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/terrain/" + c.reference, reference, error)) << error;
        const int difference = MaxChannelDifference(shot, reference);
        // A negative result would slip under the upper limit of 8, so it is ruled out on its own.
        EXPECT_GE(difference, 0) << c.reference;
        // Small differences in a colour channel are let through, up to 8 steps; one pixel beyond
        // that fails the case.
        EXPECT_LE(difference, 8) << c.reference;
    }
}

// Drives the editor through nine frames of fake input and checks what each one does. A resize
// press acts on a single frame: the radius stays 16.25 through the later ones. The sculpt press
// holds until its release. Stroke strength comes from the cursor's path since the last frame times
// the set strength, so the cursor lines and their order decide the expected numbers.
TEST(ZptoolPmeshTools, FramesSizeTheBrushAndStrokeWithTheCursor)
{
    TempDir dir;
    // Keys are given by virtual key code: 17 is Ctrl and 68 is D. The cursor moves by (3, 4)
    // twice, a length of 5, and then by (0, 1), a length of 1.
    const ToolResult r = RunPmeshScript(dir, "input.run",
                                        "new pmesh\n"
                                        "ray 0.2,10,0.3 0.2,-10,0.3\n"
                                        "radius 0.25\n"
                                        "tool sculpt on\n"
                                        "press shrink\n"
                                        "frame\n"
                                        "radius 16\n"
                                        "addlevel\n"
                                        "addlevel\n"
                                        "setlevel 2\n"
                                        "press grow\n"
                                        "frame\n"
                                        "setlevel 0\n"
                                        "strength 0.5\n"
                                        "trace on\n"
                                        "press sculpt\n"
                                        "cursor 100 100\n"
                                        "frame\n"
                                        "cursor 103 104\n"
                                        "frame\n"
                                        "frame\n"
                                        "key 17 on\n"
                                        "ray 10,10,10 10,-10,10\n"
                                        "cursor 106 108\n"
                                        "frame\n"
                                        "key 17 off\n"
                                        "key 68 on\n"
                                        "cursor 106 109\n"
                                        "frame\n"
                                        "gui over\n"
                                        "cursor 120 120\n"
                                        "frame\n"
                                        "gui clear\n"
                                        "release sculpt\n"
                                        "frame\n");
    ASSERT_EQ(r.code, 0) << r.err;
    // With strength 0.5 a move of 5 gives 2.5 and a move of 1 gives 0.5. The last number of a
    // sculpt line is the mode, which changes from 1 to 4 while D is down. The rays at 0.2 and at
    // 10 pick vertices 32 and 42, so a vertex number is the rounded coordinate plus 32. The radius
    // lines come from the frames that resize, as the radius command itself prints nothing.
    const std::vector<std::string> expected = {
        // Shrinking 0.25 by a step of 1 leaves half a step; growing at
        // level 2 adds a quarter.
        "radius 0.5", "frame idle pick 10", "radius 16.25", "frame idle pick 10",
        // The press strokes with no strength, a move of 3 across and 4 down
        // with 5 x the strength; no move, no step.
        "op sculpt 32 32 16.25 0 1", "frame step pick 10", "op sculpt 32 32 16.25 2.5 1", "frame step pick 10",
        "frame idle pick 10",
        // Ctrl keeps the picked vertex wherever the ray points.
        "op sculpt 32 32 16.25 2.5 1", "frame step pick 10",
        // D resets; the ray's new pick is the vertex at (42, 42) of block 10.
        "op sculpt 42 42 16.25 0.5 4", "frame step pick 10",
        // Over a GUI window, or released, nothing acts.
        "frame idle pick 10", "frame idle pick 10"};
    EXPECT_EQ(OutputLines(r.out), expected);
}

TEST(ZptoolPmeshTools, CellMaskAndToolMarkersDrawAsTheirReferences)
{
    TempDir dir;
    // The tool has to be switched on in the script for its overlay to be drawn. In the second case
    // the ray goes straight down at (2.2, -3.1) to pick the vertex that gets the marker.
    const struct
    {
        const char* lines;
        const char* reference;
    } cases[] = {
        {"paintmask 0x7f00ff00 16 16 6\ntool mask on\n", "pmesh_mask_160x120.png"},
        // The picked vertex in red, the rim of a brush of radius 3 in yellow.
        {"tool sculpt on\nradius 3\nray 2.2,10,-3.1 2.2,-10,-3.1\n", "pmesh_markers_160x120.png"},
    };
    for (const auto& c : cases)
    {
        const std::string script = "load " + SourceDir() + kSculptSample + "\n" + c.lines +
                                   "shot shot.png 160x120 0,24,-30 0,0,0\n";
        const std::string path = dir.Write("shot.run", script);
        // Calls the runner directly because the run needs a backend and a screen size on top of
        // what RunPmeshScript passes. The two settings must match the 160x120 in the shot line, as
        // the end of this test shows.
        const ToolResult r = RunZptool("terrain",
                                       "run " + ShellQuote(path) + " --program " + SampleProgram() +
                                           " --backend gl --set gScreenSizeX=160 --set gScreenSizeY=120",
                                       dir.Path());
        // Stops the test on a failed run; the directory is shared by the cases, and shot.png of
        // the case before would otherwise be compared.
        ASSERT_EQ(r.code, 0) << c.reference << r.err;
        EXPECT_EQ(OutputLines(r.out), std::vector<std::string>{"shot 160x120"});
        PngImage shot, reference;
        std::string error;
        ASSERT_TRUE(ReadPngFile(dir.File("shot.png"), shot, error)) << error;
        ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/terrain/" + c.reference, reference, error)) << error;
        const int difference = MaxChannelDifference(shot, reference);
        EXPECT_GE(difference, 0) << c.reference;
        EXPECT_LE(difference, 8) << c.reference;
    }
    // A shot of another size than the screen's is refused, naming the size.
    const std::string wrong = dir.Write("wrong.run", "new pmesh\nshot w.png 64x64 0,24,-30 0,0,0\n");
    const ToolResult refused = RunZptool("terrain",
                                         "run " + ShellQuote(wrong) + " --program " + SampleProgram() +
                                             " --backend gl --set gScreenSizeX=160 --set gScreenSizeY=120",
                                         dir.Path());
    EXPECT_NE(refused.code, 0);
    EXPECT_NE(refused.err.find("the screen is 160x120"), std::string::npos) << refused.err;
}

// An empty name clears the brush image, which then measures 0x0. The two brush lines make a macro
// of 3 steps, one more than was called, as in the tracing test above.
TEST(ZptoolPmeshTools, BrushImagesAreReadOrClearedAndRecorded)
{
    TempDir dir;
    const ToolResult r = RunPmeshScript(dir, "brush.run",
                                        "new pmesh\n"
                                        "trace on\n"
                                        "record on\n"
                                        "brush \"Resources\\Textures\\Terrain\\rock.tga\"\n"
                                        "brush \"\"\n"
                                        "record off\n"
                                        "brush missing.tga\n");
    // The missing file fails its line, after the two that worked.
    EXPECT_NE(r.code, 0);
    // The trace line is printed before the file is loaded, so missing.tga appears here too, but
    // without a size line after it.
    const std::vector<std::string> expected = {
        "op image \"Resources\\Textures\\Terrain\\rock.tga\"", "brush 64x64", "op image \"\"", "brush 0x0",
        "macro 0 \"Macros 0\" steps 3", "op image \"missing.tga\""};
    EXPECT_EQ(OutputLines(r.out), expected);
    EXPECT_NE(r.err.find("brush image not loaded"), std::string::npos) << r.err;
}
