// zptool hex run drawing the fog of war on llvmpipe: texels of the mask and
// the fog texture read back while a stamp fades in, after it and after a
// device loss; closing stamps, the settings that open or darken the fog, the
// fog picture against its reference image, and bad lines.

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

ToolResult RunScript(const TempDir& dir, const std::string& text, const std::string& extra = " --backend gl")
{
    const std::string path = dir.Path() + "/fog.hexrun";
    std::ofstream(path) << text;
    return RunZptool("hex", "run " + ShellQuote(path) + " --program " + SampleProgram() + extra);
}

// A 40 x 30 map (fog textures 128 x 64) with its textures and a first frame.
const char* const kMap = "device\nsize 40 30\nrebuild\nfogtextures\nview 45,60,10 45,0,39\nframes 1 0\n";

// Cell 620 (column 20, row 15) lies at x 45, z 38.97; the map spans 87 x 75
// whole units, so its centre is texel (66, 33) and 4 hex sizes are 8 texels.
struct Texel
{
    int x, y;
};
const Texel kProbes[] = {{66, 33}, {70, 33}, {72, 33}, {76, 33}};

std::string Probes()
{
    std::string s;
    for (const Texel& t : kProbes)
        s += "fogmask " + std::to_string(t.x) + " " + std::to_string(t.y) + "\n";
    return s + "fogtex 66 33\n";
}

uint32_t Texel(const std::string& line)
{
    EXPECT_EQ(line.compare(0, 8, "texel 0x"), 0) << line;
    return uint32_t(std::stoul(line.substr(8), nullptr, 16));
}

// The probes of one moment: four mask texels and one of the fog texture.
std::vector<uint32_t> Moment(const std::vector<std::string>& lines, size_t first)
{
    std::vector<uint32_t> out;
    for (size_t i = first; i < first + 5 && i < lines.size(); ++i)
        out.push_back(Texel(lines[i]));
    return out;
}

int Grey(uint32_t argb)
{
    EXPECT_EQ(argb >> 24, 0xFFu) << std::hex << argb;
    EXPECT_EQ((argb >> 16) & 0xFF, argb & 0xFF) << std::hex << argb;
    EXPECT_EQ((argb >> 8) & 0xFF, argb & 0xFF) << std::hex << argb;
    return int(argb & 0xFF);
}

} // namespace

TEST(ZptoolHexFogDevice, AStampOpensTheMaskOverTwoSecondsAndSurvivesADeviceLoss)
{
    TempDir dir;
    const std::string probes = Probes();
    ToolResult r = RunScript(dir, std::string(kMap) + probes + "stamp 620 4\nframes 8 0.125\n" + probes +
                                      "frames 8 0.125\n" + probes + "frames 4 0.125\n" + probes + "lose\n" + probes);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    ASSERT_EQ(lines.size(), 27u) << r.out;
    EXPECT_EQ(lines[0], "fogtextures 1");
    EXPECT_EQ(lines[6], "stamp 1");
    const std::vector<uint32_t> before = Moment(lines, 1), second = Moment(lines, 7), done = Moment(lines, 12),
                                later = Moment(lines, 17), restored = Moment(lines, 22);
    // Before: everything fogged, in the mask and the fog texture.
    for (uint32_t t : before)
        EXPECT_EQ(t, 0xFF000000u) << std::hex << t;
    // After one second (eight of sixteen draws) the centre is nearly white,
    // the ring part way; the texel past the radius stays fogged.
    EXPECT_GE(Grey(second[0]), 0xE0);
    for (int i = 1; i <= 2; ++i)
    {
        EXPECT_GT(Grey(second[i]), 0) << i;
        EXPECT_LT(Grey(second[i]), Grey(done[i])) << i;
    }
    EXPECT_EQ(second[3], 0xFF000000u);
    // After two seconds the centre is open white; the fog texture shows it
    // under the darkening layer of alpha 128.
    EXPECT_EQ(done[0], 0xFFFFFFFFu);
    EXPECT_GT(Grey(done[1]), Grey(done[2]));
    EXPECT_EQ(done[3], 0xFF000000u);
    EXPECT_NEAR(Grey(done[4]), 127, 1);
    // The reveal is over: later frames draw no more of it.
    EXPECT_EQ(later, done);
    // After the loss the mask is drawn again from the history, the same.
    EXPECT_EQ(restored, done);
}

TEST(ZptoolHexFogDevice, ClosingStampsDarkenTheMaskInTheirOrderAlsoAfterALoss)
{
    TempDir dir;
    // Open radius 4, then close radius 2 over the same centre: the centre is
    // fogged again, the ring between stays open.
    const std::string probe = "fogmask 66 33\nfogmask 72 33\nfogmask 64 40\n";
    ToolResult r = RunScript(dir, std::string(kMap) + "stamp 620 4 instant\nframes 1 0\nstamp 620 1 close instant\n"
                                                      "frames 1 0\n" + probe + "lose\n" + probe);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    ASSERT_EQ(lines.size(), 9u) << r.out;
    EXPECT_EQ(Texel(lines[3]), 0xFF000000u);
    EXPECT_GT(Grey(Texel(lines[4])), 0x80);
    EXPECT_GT(Grey(Texel(lines[5])), 0);
    for (size_t i = 3; i < 6; ++i)
        EXPECT_EQ(lines[i + 3], lines[i]) << i;
}

// What the fog texture shows at an open centre, one moment after the other:
// under the darkening layer, lit by a highlight, darkened to the full level
// with the highlight gone; and left white by the setting. A fogged texel
// stays black unless the fog is left white; the mask opens in every case.
TEST(ZptoolHexFogDevice, TheFogTextureFollowsItsSettings)
{
    const std::string probe = "fogtex 66 33\nfogtex 66 10\nfogmask 66 33\n";
    const struct
    {
        const char* name;
        std::string lines;
        int low, high;
    } moments[] = {
        {"layer", "", 126, 128},
        {"highlight", "highlight 620,2,1\nframes 1 0\n", 255, 255},
        {"darkened", "highlight\nframes 4 0.125 darken\n", 62, 64},
    };
    std::string script = std::string(kMap) + "stamp 620 4 instant\nframes 1 0\n";
    for (const auto& m : moments)
        script += m.lines + probe;
    for (const bool white : {false, true})
    {
        TempDir dir;
        ToolResult r = RunScript(dir, white ? std::string(kMap) + "stamp 620 4 instant\nframes 1 0\n" + probe : script,
                                 white ? " --backend gl --set NoDynamicMapFogRender=1" : " --backend gl");
        ASSERT_EQ(r.code, 0) << r.err;
        std::vector<std::string> lines = OutputLines(r.out);
        ASSERT_GE(lines.size(), 2u) << r.out;
        lines.erase(lines.begin(), lines.begin() + 2);  // fogtextures, stamp
        ASSERT_EQ(lines.size(), white ? 3u : 9u) << r.out;
        for (size_t i = 0; i < lines.size(); i += 3)
        {
            const char* name = white ? "white" : moments[i / 3].name;
            const int centre = Grey(Texel(lines[i]));
            EXPECT_GE(centre, white ? 255 : moments[i / 3].low) << name;
            EXPECT_LE(centre, white ? 255 : moments[i / 3].high) << name;
            EXPECT_EQ(Texel(lines[i + 1]), white ? 0xFFFFFFFFu : 0xFF000000u) << name;
            EXPECT_EQ(Texel(lines[i + 2]), 0xFFFFFFFFu) << name;
        }
    }
}

TEST(ZptoolHexFogDevice, FogWithStampsAndHighlightsMatchesItsReferenceImage)
{
    TempDir dir;
    const std::string out = dir.Path() + "/fog.png";
    ToolResult r = RunScript(dir, std::string(kMap) +
                                      "stamp 620 4\nstamp 300 2\nstamp 900 6\nstamp 902 2 close\n"
                                      "highlight 620,3,0.6 350,4,1 1150,3,0.5\nframes 16 0.125\nfogshot " + out +
                                      "\n");
    ASSERT_EQ(r.code, 0) << r.err;
    PngImage shot, reference;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/hexmap/fog_stamps_128x64.png", reference, error)) << error;
    const int difference = MaxChannelDifference(shot, reference);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 8);
}

TEST(ZptoolHexFogDevice, BadLinesAndMissingTexturesExitOneWithAMessage)
{
    const struct
    {
        const char* script;
        const char* backend;
        const char* message;
    } cases[] = {
        {"device\nsize 4 4\nfogtex 1 1\n", " --backend null", "has no fog textures"},
        {"device\nsize 4 4\nfogtextures\nfogmask 8 0\n", " --backend null", "outside the fog texture"},
        {"device\nsize 4 4\nfogtextures\nfogmask -1 0\n", " --backend null", "bad line 'fogmask'"},
        {"device\nview 1,2 3,4,5\n", " --backend null", "bad line 'view'"},
        {"device\nview 1,2,3 1,2,3\n", " --backend null", "cannot look"},
        {"highlight 1,2\n", " --backend null", "bad line 'highlight'"},
        {"highlight 1,2,x\n", " --backend null", "bad line 'highlight'"},
        {"fogshot\n", " --backend null", "bad line 'fogshot'"},
        {"device\nsize 4 4\nfogshot a.png fog\n", " --backend null", "bad line 'fogshot'"},
    };
    for (const auto& c : cases)
    {
        TempDir dir;
        ToolResult r = RunScript(dir, c.script, c.backend);
        EXPECT_EQ(r.code, 1) << c.script;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.script << r.err;
    }
    TempDir dir;
    EXPECT_NE(RunScript(dir, "size 4 4\n", " --backend dx").code, 0);
    EXPECT_NE(RunScript(dir, "size 4 4\n", " --backend").code, 0);
}

// On the null back end the frames are drawn too, hidden or shown: the
// targets are cleared, the sprites leave no pixels, so the mask stays black
// and the fog texture keeps the grey it was made with (80).
TEST(ZptoolHexFogDevice, TheNullBackEndDrawsFramesWithoutPixels)
{
    TempDir dir;
    ToolResult r = RunScript(dir, std::string(kMap) + "stamp 620 4\nhide\nframes 20 0.125\nshow\nframes 1 0\n"
                                                      "fogcount\nfogmask 66 33\nfogtex 66 33\n",
                             " --backend null");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    ASSERT_EQ(lines.size(), 5u) << r.out;
    EXPECT_EQ(lines[0], "fogtextures 1");
    EXPECT_EQ(lines[1], "stamp 1");
    EXPECT_EQ(lines[2].compare(0, 9, "fog open "), 0) << lines[2];
    EXPECT_EQ(lines[3], "texel 0xff000000");
    EXPECT_EQ(lines[4], "texel 0xff505050");
}

// The cursor in the middle of a 160 x 120 screen finds the cell the camera
// looks at (the cell at that point), and none when the camera looks at the
// sky.
TEST(ZptoolHexFogDevice, TheCursorFindsTheCellUnderIt)
{
    const struct
    {
        float x, z;
    } targets[] = {{16.0f, 14.0f}, {3.0f, 3.0f}, {30.0f, 25.0f}};
    std::string script = "device\nsize 16 12\nrebuild\n";
    for (const auto& t : targets)
    {
        const std::string x = std::to_string(t.x), z = std::to_string(t.z);
        script += "at " + x + " " + z + "\nview " + x + ",30," + std::to_string(t.z - 12.0f) + " " + x + ",0," + z +
                  "\ncursor 80 60\n";
    }
    script += "view 16,5,-2 16,40,-60\ncursor 80 60\n";
    TempDir dir;
    ToolResult r = RunScript(dir, script, " --backend null --set gScreenSizeX=160 --set gScreenSizeY=120");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    ASSERT_EQ(lines.size(), 7u) << r.out;
    for (size_t i = 0; i < 3; ++i)
    {
        ASSERT_EQ(lines[2 * i].compare(0, 3, "at "), 0) << lines[2 * i];
        EXPECT_NE(lines[2 * i], "at -1");
        EXPECT_EQ(lines[2 * i + 1], "cursor 1 " + lines[2 * i].substr(3)) << i;
    }
    EXPECT_EQ(lines[6], "cursor 0 -1");
}

// A loaded map makes its fog textures: "ptoff" in the map block or the
// setting bNoMapFog leaves the fog texture white, else it is composed from
// the black mask; the mask stays black either way.
TEST(ZptoolHexFogDevice, LoadedMapsTurnTheirFogOffAsTheyAsk)
{
    const struct
    {
        const char* scene;
        const char* extra;
        const char* fog;
    } cases[] = {
        {"Maps/world_small.scene", "", "texel 0xffffffff"},
        {"Arenas/arena_back_land_elves_01_noon.scene", "", "texel 0xff000000"},
        {"Arenas/arena_back_land_elves_01_noon.scene", " --set bNoMapFog=1", "texel 0xffffffff"},
    };
    for (const auto& c : cases)
    {
        TempDir dir;
        ToolResult r = RunScript(dir,
                                 "load " + SourceDir() + "/data/Resources/" + c.scene +
                                     "\nframes 1 0\nfogtex 5 5\nfogmask 5 5\n",
                                 std::string(" --backend gl") + c.extra);
        ASSERT_EQ(r.code, 0) << c.scene << r.err;
        EXPECT_EQ(OutputLines(r.out), (std::vector<std::string>{c.fog, "texel 0xff000000"})) << c.scene << c.extra;
    }
}

// A map loaded after the run's own map was made takes its place: the run's
// map goes with its default-pool buffers, so the device can be reset (twice)
// and the loaded map's fog textures are made again, on either back end.
TEST(ZptoolHexFogDevice, ALoadedMapSurvivesADeviceReset)
{
    for (const char* backend : {"gl", "null"})
    {
        TempDir dir;
        ToolResult r = RunScript(dir,
                                 "device\nload " + SourceDir() +
                                     "/data/Resources/Maps/mission_vale.scene\nframes 1 0\nlose\nfogtextures\n"
                                     "frames 1 0\nlose\nfogtextures\n",
                                 std::string(" --backend ") + backend);
        EXPECT_EQ(r.code, 0) << backend << "\n" << r.err;
        EXPECT_EQ(r.err.find("the device was not reset"), std::string::npos) << backend << "\n" << r.err;
        EXPECT_EQ(OutputLines(r.out), (std::vector<std::string>{"fogtextures 1", "fogtextures 1"})) << backend;
    }
}
