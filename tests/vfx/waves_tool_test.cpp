// zptool vfx shockwave / sphere / poly over the wave samples: births and
// pass rules of the rings, the shader choice of spheres, the glow's
// rectangle and vertices, and refused arguments.

#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string WaveSample(const char* name)
{
    return ShellQuote(SourceDir() + "/data/Resources/FX/Waves/" + name) + " --program " +
           ShellQuote(SourceDir() + "/data");
}

} // namespace

TEST(ZptoolVfxWaves, ShockWaveRingsAndPasses)
{
    const struct
    {
        const char* args;
        const char* out;
    } cases[] = {
        // The flat ring: a birth whenever the timer reaches the 0.7 s
        // interval divided by its three records.
        {"--name flat --steps 3 --dt 0.4",
         "rings alive 1 born 1 triangles 96 drawn 1\nrings alive 2 born 2 triangles 192 drawn 1\n"
         "rings alive 3 born 3 triangles 288 drawn 1\n"},
        {"--name flat --steps 1 --pass 8", "rings alive 1 born 1 triangles 96 drawn 0\n"},
        // The distorting wall draws in the difract pass only.
        {"--name wall --steps 1 --pass 8", "rings alive 1 born 1 triangles 96 drawn 1\n"},
        {"--name wall --steps 1 --pass 1 --capture 1", "rings alive 1 born 1 triangles 96 drawn 0\n"},
        {"--name wall --steps 1 --pass 1", "rings alive 1 born 1 triangles 96 drawn 0\n"},
    };
    for (const auto& c : cases)
    {
        const ToolResult result = RunZptool("vfx", "shockwave " + WaveSample("shockwave.scene") + " " + c.args);
        EXPECT_EQ(result.code, 0) << c.args << result.err;
        EXPECT_EQ(result.out, c.out) << c.args;
    }
}

TEST(ZptoolVfxWaves, SphereShaderFollowsThePostProcessSwitch)
{
    const struct
    {
        const char* args;
        const char* out;
    } cases[] = {
        {"--name refracting --steps 1 --postfx 1", "spheres alive 1 born 1 shader refract\n"},
        {"--name refracting --steps 1 --postfx 0", "spheres alive 1 born 1 shader plain\n"},
        // Two spheres of two seconds, one a second: the second after the
        // interval divided by the count.
        {"--name plain --steps 3 --dt 0.4",
         "spheres alive 1 born 1 shader plain\nspheres alive 1 born 1 shader plain\n"
         "spheres alive 2 born 2 shader plain\n"},
    };
    for (const auto& c : cases)
    {
        const ToolResult result = RunZptool("vfx", "sphere " + WaveSample("sphere.scene") + " " + c.args);
        EXPECT_EQ(result.code, 0) << c.args << result.err;
        EXPECT_EQ(result.out, c.out) << c.args;
    }
}

TEST(ZptoolVfxWaves, PolyRectangleAndVertices)
{
    const ToolResult result = RunZptool("vfx", "poly " + WaveSample("poly.scene") + " --name glow --time 0");
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "poly rect -1.0000 -1.0000 1.0000 1.0000 y 0.0000 colour 0xFFFFDC78\n"
                          "v -1.0000 0.0000 -1.0000 0.0000 0.0000\nv -1.0000 0.0000 1.0000 0.0000 1.0000\n"
                          "v 1.0000 0.0000 1.0000 1.0000 1.0000\nv 1.0000 0.0000 1.0000 1.0000 1.0000\n"
                          "v 1.0000 0.0000 -1.0000 1.0000 0.0000\nv -1.0000 0.0000 -1.0000 0.0000 0.0000\n");
}

TEST(ZptoolVfxWaves, RefusedArguments)
{
    const char* const bad[] = {
        "shockwave FILE",
        "shockwave FILE --name flat --pass 2",
        "shockwave FILE --name flat --capture 3",
        "sphere FILE --name plain --postfx 2",
        "poly FILE --name glow --time -1",
    };
    for (const char* args : bad)
    {
        std::string line = args;
        line.replace(line.find("FILE"), 4, WaveSample("shockwave.scene"));
        EXPECT_NE(RunZptool("vfx", line).code, 0) << args;
    }
    EXPECT_NE(RunZptool("vfx", "shockwave " + WaveSample("shockwave.scene") + " --name nobody").code, 0);
    EXPECT_NE(RunZptool("vfx", "sphere " + WaveSample("shockwave.scene") + " --name flat").code, 0);
}
