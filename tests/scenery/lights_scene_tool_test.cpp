// The sample scene of lights over crates: its picture, and the scene's
// lights as zptool scenery reports them.
#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs zptool on one lights scene and judges it from outside, by exit code, printed text and the
// picture it writes. RunZptool takes a command group and one argument string, so paths go through
// ShellQuote before they are joined in. The picture test allows a small colour difference, the
// light report is searched for fragments, and the fade output has to match to the last character.
std::string LightsScene()
{
    return ShellQuote(SourceDir() + "/data/Resources/Scenes/lights.scene");
}

TEST(LightsScene, PictureMatchesItsReference)
{
    TempDir dir;
    const std::string out = dir.File("lights.png");
    ToolResult result = RunZptool("gfx", "shot " + LightsScene() +
                                             " --size 160x120 --backend gl --camera 0,6,-7,0,0,0 --out " +
                                             ShellQuote(out) + " --program " + ShellQuote(SourceDir() + "/data"));
    ASSERT_EQ(result.code, 0) << result.err;
    PngImage shot, reference;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/scenery/lights_160x120.png", reference, error)) << error;
    // A result below 0 would slip under the upper limit of 8, so the lower bound is checked as
    // well.
    const int difference = MaxChannelDifference(shot, reference);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 8);
}

// Fragments may stand anywhere in the output, so a case proves presence only. The two nearest
// lines and the start of the colour line form one fragment, which also fixes their order and lets
// no third light in between. Intensity 9 shows the cap: 0x2F is 47, and 47 * 9 = 423 is held at
// 255.
TEST(LightsScene, ToolReportsTheScenesLights)
{
    struct
    {
        std::string options;
        std::vector<std::string> lines;
    } cases[] = {
        {"",
         {"main \"sun\"\n", "light \"warm lamp\" type 0 range 5.0000", "light \"spot\" type 1 range 12.0000",
          "light \"sun\" type 2 range 100.0000"}},
        // Nearest first: the warm lamp 1.5 above the point, the cold lamp 4.7
        // away, the spot 4.9.
        {"--nearest -2,0,-1 --max 2", {"nearest \"warm lamp\"\nnearest \"cold lamp\"\ncolour"}},
        {"--nearest 0,0,0 --max 0", {"colour 0x"}},
        // Under the warm lamp (attenuation 0.3 d^2 = 0.675 at 1.5 away: its
        // whole colour) red and green saturate; no light has alpha.
        {"--at -2,0,-1 --normal 0,1,0", {"colour 0x00FFFF"}},
        // The render parameters' ambient (0x2F per channel) doubled.
        {"--intensity 2", {"ambient 0xFF5E5E5E\n"}},
        {"--intensity 9", {"ambient 0xFFFFFFFF\n"}},
    };
    for (const auto& c : cases)
    {
        ToolResult result = RunZptool("scenery", "lights " + LightsScene() + " " + c.options + " --program " +
                                                     ShellQuote(SourceDir() + "/data"));
        ASSERT_EQ(result.code, 0) << c.options << result.err;
        for (const std::string& line : c.lines)
            EXPECT_NE(result.out.find(line), std::string::npos) << c.options << "\n" << result.out;
    }
    // The table cannot show that a text is absent, so the run with a maximum of 0 is repeated here
    // to check that no light is named.
    ToolResult none = RunZptool("scenery", "lights " + LightsScene() + " --nearest 0,0,0 --max 0 --program " +
                                               ShellQuote(SourceDir() + "/data"));
    EXPECT_EQ(none.out.find("nearest"), std::string::npos) << none.out;
}

// Halfway through the first fade the range is 10 + 0.5 * (20 - 10) = 15 and attenuation 0 has gone
// from 1 to 0.5. A step of 3 past a duration of 1 prints the time as 3 but holds the end values.
TEST(LightsScene, ToolStepsAFade)
{
    struct
    {
        std::string options;
        std::string expected;
    } cases[] = {
        {"--from 0,0,0,1,10 --to 1,0.5,0,0,20 --duration 1 --steps 2 --dt 0.5",
         "fade 0.5000 diffuse 0.5000 0.2500 0.0000 att0 0.5000 range 15.0000\n"
         "fade 1.0000 diffuse 1.0000 0.5000 0.0000 att0 0.0000 range 20.0000\n"},
        {"--from 0,0,0,1,10 --to 1,0.5,0,0,20 --duration 0 --steps 1 --dt 0",
         "fade 0.0000 diffuse 1.0000 0.5000 0.0000 att0 0.0000 range 20.0000\n"},
        {"--from 0,0,0,1,10 --to 1,0.5,0,0,20 --duration 1 --steps 1 --dt 3",
         "fade 3.0000 diffuse 1.0000 0.5000 0.0000 att0 0.0000 range 20.0000\n"},
    };
    for (const auto& c : cases)
    {
        ToolResult result = RunZptool("scenery", "fade " + c.options);
        ASSERT_EQ(result.code, 0) << c.options << result.err;
        EXPECT_EQ(result.out, c.expected) << c.options;
    }
}

} // namespace
