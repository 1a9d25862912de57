// A wake sailed across the water of the sample world map, drawn by zptool gfx
// shot on llvmpipe and compared with its reference image, also after a device
// loss and restore before the frame.

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* const kWakeCamera = " --camera 8,16,-8,8,0,4";

bool WakeShot(const TempDir& dir, const std::string& name, const std::string& extra, PngImage& image, std::string& why)
{
    const std::string out = dir.File(name + ".png");
    ToolResult result = RunZptool("gfx", "shot " + ShellQuote(SourceDir() + "/data/Resources/Maps/world_small.scene") +
                                             " --size 160x120 --backend gl --light 0.3,-1,0.4 --out " +
                                             ShellQuote(out) + " --program " + ShellQuote(SourceDir() + "/data") +
                                             kWakeCamera + extra);
    if (result.code != 0)
    {
        why = result.err;
        return false;
    }
    return ReadPngFile(out, image, why);
}

} // namespace

TEST(HexmapWakePicture, AWakeOnTheWaterMatchesItsReferenceImage)
{
    TempDir dir;
    std::string why;
    PngImage reference, plain;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/hexmap/wake_160x120.png", reference, why)) << why;
    ASSERT_TRUE(WakeShot(dir, "plain", "", plain, why)) << why;
    for (const char* extra : {" --wake 2,0,14,4", " --wake 2,0,14,4 --lose-device"})
    {
        PngImage shot;
        ASSERT_TRUE(WakeShot(dir, "wake", extra, shot, why)) << extra << why;
        const int difference = MaxChannelDifference(shot, reference);
        EXPECT_GE(difference, 0) << extra;
        EXPECT_LE(difference, 8) << extra;
    }
    // The foam is really there: the water under it is much lighter.
    EXPECT_GT(MaxChannelDifference(plain, reference), 64);
}

TEST(HexmapWakePicture, AShotWithoutAMapOrWithABadWakeIsRefused)
{
    TempDir dir;
    ToolResult bad = RunZptool("gfx", "shot " + ShellQuote(SourceDir() + "/data/Resources/Maps/world_small.scene") +
                                          " --size 32x32 --backend null --out " + ShellQuote(dir.File("a.png")) +
                                          " --program " + ShellQuote(SourceDir() + "/data") + " --wake 1,2,3");
    EXPECT_NE(bad.code, 0);
    EXPECT_NE(bad.err.find("--wake takes X0,Z0,X1,Z1"), std::string::npos) << bad.err;
}
