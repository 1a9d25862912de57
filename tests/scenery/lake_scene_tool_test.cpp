// The lake sample scene: its water with foam, walls and reflection and the
// cloud shadows at two times; zptool scenery water, clouds and cubemap.
#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string LakeData()
{
    return ShellQuote(SourceDir() + "/data");
}

std::string LakeScene()
{
    return ShellQuote(SourceDir() + "/data/Resources/Scenes/lake.scene");
}

std::string LakeShot(TempDir& dir, const std::string& time)
{
    const std::string out = dir.File("lake_" + time + ".png");
    ToolResult result = RunZptool("gfx", "shot " + LakeScene() +
                                             " --size 160x120 --backend gl --camera 0,7,-11,0,0,0"
                                             " --water-map lake,Resources/Scenes/lake_shore.map,16,16,1,0 --time " +
                                             time + " --out " + ShellQuote(out) + " --program " + LakeData());
    EXPECT_EQ(result.code, 0) << result.err;
    return out;
}

PngImage LakeReadPicture(const std::string& path)
{
    PngImage picture;
    std::string error;
    EXPECT_TRUE(ReadPngFile(path, picture, error)) << error;
    return picture;
}

TEST(LakeScene, PicturesAtTwoTimesMatchTheirReferencesAndTheCloudsMove)
{
    TempDir dir;
    std::vector<PngImage> shots;
    for (const char* time : {"0", "2"})
    {
        shots.push_back(LakeReadPicture(LakeShot(dir, time)));
        const PngImage reference = LakeReadPicture(SourceDir() + "/tests/data/scenery/lake_t" + time + "_160x120.png");
        const int difference = MaxChannelDifference(shots.back(), reference);
        EXPECT_GE(difference, 0) << time;
        EXPECT_LE(difference, 8) << time;
    }
    // The cloud shadows drifted between the two times.
    EXPECT_GT(MaxChannelDifference(shots[0], shots[1]), 24);
}

TEST(LakeScene, ADeviceLossLeavesThePictureAsItWas)
{
    // The water's reflection target and the probe's cube and depth targets
    // go with the loss and come back: the device resets and the frame after
    // it is the same picture.
    TempDir dir;
    const std::string out = dir.File("lost.png");
    ToolResult result = RunZptool("gfx", "shot " + LakeScene() +
                                             " --size 160x120 --backend gl --camera 0,7,-11,0,0,0"
                                             " --water-map lake,Resources/Scenes/lake_shore.map,16,16,1,0 --time 0"
                                             " --lose-device --out " + ShellQuote(out) + " --program " + LakeData());
    ASSERT_EQ(result.code, 0) << result.err;
    const int difference = MaxChannelDifference(LakeReadPicture(out),
                                                LakeReadPicture(SourceDir() + "/tests/data/scenery/lake_t0_160x120.png"));
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 8);
}

TEST(LakeScene, ShoreMapBuildsFoamForEveryCodeAndWallsAllRound)
{
    ToolResult result = RunZptool("scenery", "water build 16 16 1 --map " +
                                                 ShellQuote(SourceDir() + "/data/Resources/Scenes/lake_shore.map"));
    ASSERT_EQ(result.code, 0) << result.err;
    // Codes 2, 4, 6, 8 once each (32 triangles), the eight corner codes once
    // each (24): 320 foam triangles; the bank's 16 dry cells; every border
    // cell wet: 16 wall quads a side.
    uint32_t tiles = 0, foam = 0, surface = 0, walls = 0;
    std::istringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line))
    {
        unsigned i, x0, x1, z0, z1, sv, st, fv, ft, wv, wt;
        if (std::sscanf(line.c_str(), "tile %u x %u %u z %u %u surface %u %u foam %u %u walls %u %u", &i, &x0, &x1,
                        &z0, &z1, &sv, &st, &fv, &ft, &wv, &wt) == 11)
        {
            ++tiles;
            foam += ft;
            surface += st;
            walls += wt;
            EXPECT_EQ(sv, 81u) << line;
        }
    }
    EXPECT_EQ(result.out.rfind("tiles 4\n", 0), 0u) << result.out;
    EXPECT_EQ(tiles, 4u);
    EXPECT_EQ(foam, 4u * 32u + 8u * 24u);
    EXPECT_EQ(surface, 2u * (256u - 16u));
    EXPECT_EQ(walls, 2u * 4u * 16u);
}

TEST(LakeScene, WaterBuildToolEdgeCases)
{
    TempDir dir;
    const std::string dry = dir.File("dry.map"), shortMap = dir.File("short.map");
    std::ofstream(dry, std::ios::binary) << std::string(4, '\xff');
    std::ofstream(shortMap, std::ios::binary) << std::string(3, '\0');
    struct Case
    {
        std::string args;
        int code;
        std::string out;
    } cases[] = {
        {"water build 2 2 1 --map " + ShellQuote(dry), 0, "tiles 0\n"},
        {"water build 1 4 1", 0,
         "tiles 2\ntile 0 x 0 1 z 0 2 surface 6 4 foam 0 0 walls 20 10\n"
         "tile 1 x 0 1 z 2 4 surface 6 4 foam 0 0 walls 20 10\n"},
        {"water build 2 2 1 --map " + ShellQuote(shortMap), 1, ""},
        {"water build 0 3 1", 1, ""},
    };
    for (const Case& c : cases)
    {
        ToolResult result = RunZptool("scenery", c.args);
        EXPECT_EQ(result.code, c.code) << c.args << result.err;
        EXPECT_EQ(result.out, c.out) << c.args;
    }
}

TEST(LakeScene, CloudToolDriftsAndPublishesTheShadowRows)
{
    TempDir dir;
    const std::string scene = dir.File("clouds.scene");
    std::ofstream(scene) << "\tgoclass \"ZPGoClouds\" \"layer\" \n{\n\tspeed 3.0\n\tdirection 0.0\n\tscale 10.0\n"
                            "\theight 50.0\n}\n";
    struct Case
    {
        std::string options;
        std::string lines;
    } cases[] = {
        // Ten frames of 0.1 s at 3 units a second over a 10-unit repeat:
        // 0.3 along -x, wrapped. No light: the sun (-1, 1, -1).
        {"--frames 10 --dt 0.1",
         "clouds \"layer\" vertices 33 triangles 48 scroll 0.700000 0.000000\n"
         "shadow 0.100000 -0.100000 0.000000 -5.700000 0.000000 -0.100000 0.100000 -5.000000\n"},
        {"--frames 0",
         "clouds \"layer\" vertices 33 triangles 48 scroll 0.000000 0.000000\n"
         "shadow 0.100000 -0.100000 0.000000 -5.000000 0.000000 -0.100000 0.100000 -5.000000\n"},
    };
    for (const Case& c : cases)
    {
        ToolResult result = RunZptool("scenery", "clouds " + ShellQuote(scene) + " " + c.options + " --program " + LakeData());
        ASSERT_EQ(result.code, 0) << c.options << result.err;
        EXPECT_EQ(result.out, c.lines) << c.options;
    }
    // The lake's sun lights from above: its rows carry a slant, and the
    // layer is found by name.
    ToolResult lake = RunZptool("scenery", "clouds " + LakeScene() + " --program " + LakeData());
    ASSERT_EQ(lake.code, 0) << lake.err;
    EXPECT_EQ(lake.out.rfind("clouds \"clouds\" vertices 33 triangles 48 scroll ", 0), 0u) << lake.out;
    EXPECT_EQ(lake.out.find("shadow 0.083333 -0.100000"), std::string::npos) << lake.out;
}

TEST(LakeScene, ProbeFacesSaveAndLoadBack)
{
    TempDir dir;
    const std::string program = dir.File("program");
    ASSERT_EQ(std::system(("mkdir -p " + ShellQuote(program) + " && ln -s " + LakeData() + "/System " +
                           ShellQuote(program + "/System") + " && ln -s " + LakeData() + "/Resources " +
                           ShellQuote(program + "/Resources"))
                              .c_str()),
              0);
    const std::string face = dir.File("face5.png");
    ToolResult result = RunZptool("scenery", "cubemap " + LakeScene() + " --name probe --save probe.t --face-out 5," +
                                                 ShellQuote(face) + " --program " + ShellQuote(program));
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "face 0 target 1.000000 1.500000 3.000000 up 0.000000 1.000000 0.000000\n"
                          "face 1 target -1.000000 1.500000 3.000000 up 0.000000 1.000000 0.000000\n"
                          "face 2 target 0.000000 2.500000 3.000000 up 0.000000 0.000000 -1.000000\n"
                          "face 3 target 0.000000 0.500000 3.000000 up 0.000000 0.000000 1.000000\n"
                          "face 4 target 0.000000 1.500000 4.000000 up 0.000000 1.000000 0.000000\n"
                          "face 5 target 0.000000 1.500000 2.000000 up 0.000000 1.000000 0.000000\n"
                          "ready 1\n"
                          "saved \"probe.t\" size 64\n"
                          "loaded size 64 cube 1\n");
    const PngImage shot = LakeReadPicture(face);
    const PngImage reference = LakeReadPicture(SourceDir() + "/tests/data/scenery/lake_probe_face5.png");
    const int difference = MaxChannelDifference(shot, reference);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 8);
    ToolResult missing = RunZptool("scenery", "cubemap " + LakeScene() + " --name nowhere --program " + LakeData());
    EXPECT_NE(missing.code, 0);
}

} // namespace
