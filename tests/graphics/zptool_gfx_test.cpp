// zptool gfx: the camera's conversions and the automatic configuration on the
// command line.

#include "support/zptool_runner.h"

#include <gtest/gtest.h>

namespace {

// Checks the gfx camera and autoconfig commands through their exact output, and bad arguments
// through exit code 1. The camera tests append a subcommand to this shared prefix, so its trailing
// space has to stay. It places the eye at the origin looking along +z, which makes the expected
// numbers easy to work out by hand.
const std::string kCamera = "camera --size 1024x768 --fov 1 --eye 0,0,0 --target 0,0,10 ";

} // namespace

TEST(ZptoolGfx, CameraAspectProjectAndUnproject)
{
    ToolResult aspect = RunZptool("gfx", kCamera + "aspect");
    ASSERT_EQ(aspect.code, 0) << aspect.err;
    // The aspect is height over width, 768 / 1024. With fov in radians, m11 is 1 / tan(0.5) =
    // 1.83049, and m00 is that times 0.75.
    EXPECT_EQ(aspect.out, "aspect 0.75 m00 1.37287 m11 1.83049\n");
    ToolResult middle = RunZptool("gfx", kCamera + "project 0,0,10");
    ASSERT_EQ(middle.code, 0) << middle.err;
    // A point on the view axis lands at the centre of the screen; the eight characters compared
    // leave out whatever follows the two coordinates.
    EXPECT_EQ(middle.out.substr(0, 8), "512 384 ");
    EXPECT_NE(middle.out.find("offscreen=0"), std::string::npos);
    EXPECT_NE(RunZptool("gfx", kCamera + "project 100,0,10").out.find("offscreen=1"), std::string::npos);
    EXPECT_EQ(RunZptool("gfx", kCamera + "project 0,0,-1").out, "behind\n");
    // Columns run from 0 to 1023, so x = 1024 is the first one outside.
    EXPECT_EQ(RunZptool("gfx", kCamera + "unproject 1024 0").out, "outside\n");
    ToolResult corner = RunZptool("gfx", kCamera + "unproject 512 384");
    EXPECT_EQ(corner.out, "0 0 4000\n");
}

TEST(ZptoolGfx, CameraRefusesBadArguments)
{
    EXPECT_EQ(RunZptool("gfx", "camera --size 0x768 --fov 1 --eye 0,0,0 --target 0,0,1 aspect").code, 1);
    EXPECT_EQ(RunZptool("gfx", "camera --size 1024x768 --fov 1 --eye 0,0 --target 0,0,1 aspect").code, 1);
    // With eye and target equal there is no view direction to build a camera from.
    EXPECT_EQ(RunZptool("gfx", "camera --size 1024x768 --fov 1 --eye 1,1,1 --target 1,1,1 aspect").code, 1);
    EXPECT_EQ(RunZptool("gfx", kCamera + "project").code, 1);
    EXPECT_EQ(RunZptool("gfx", "shot clear --backend vulkan --out x.png").code, 1);
}

TEST(ZptoolGfx, AutoconfigWritesTheLevelsSettingsInOrder)
{
    const std::string program = ShellQuote(SourceDir() + "/data");
    ToolResult strong =
        RunZptool("gfx", "autoconfig --video '512.0 MB' --physical-mb 4096 --desktop 1920x1080 --program " + program);
    ASSERT_EQ(strong.code, 0) << strong.err;
    EXPECT_EQ(strong.out, "level 0\ngFullScreen 0\ngScreenSizeX 1920\ngScreenSizeY 1080\ngGlobalQuality 1\n"
                          "bPostProcessGlow 1\nTXShadowMapFrame_X 2048\nTXShadowMapFrame_Y 2048\ndwStartMip 0\n"
                          "MRVTextureMipUnits 0\nMRVTextureMipTerrain 0\n");
    // Without --desktop the two gScreenSize lines are left out, and the other settings keep their
    // order.
    ToolResult weak = RunZptool("gfx", "autoconfig --video '256 MB' --physical-mb 768 --program " + program);
    ASSERT_EQ(weak.code, 0) << weak.err;
    EXPECT_EQ(weak.out, "level 2\ngFullScreen 0\ngGlobalQuality 3\nbPostProcessGlow 0\nTXShadowMapFrame_X 1024\n"
                        "TXShadowMapFrame_Y 1024\ndwStartMip 2\nMRVTextureMipUnits 2\nMRVTextureMipTerrain 2\n");
    // An unreadable video size gives level 3, below the weak machine's level 2 despite more
    // physical memory.
    EXPECT_EQ(RunZptool("gfx", "autoconfig --video x --physical-mb 2048 --program " + program).out.substr(0, 8),
              "level 3\n");
}
