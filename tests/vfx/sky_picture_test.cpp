// Pictures of the sky sample drawn on llvmpipe: three times of the looping
// dimmer, the sun at the screen centre and the sun behind a crate each match
// their references; the times differ from one another, and the hidden sun
// fades out over frames.

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* const kSkySide = "0,2,-7,3,2.5,10";
const char* const kSkyCentre = "3,1,-4,0,6,12";
const char* const kSkyHidden = "3,0.75,0,1,5,12";

bool SkyShot(const TempDir& dir, const std::string& name, const std::string& camera, const std::string& extra,
             PngImage& out)
{
    const std::string path = dir.File(name + ".png");
    const ToolResult result =
        RunZptool("gfx", "shot " + ShellQuote(SourceDir() + "/data/Resources/Scenes/sky.scene") +
                             " --size 160x120 --backend gl --camera " + camera + " " + extra + " --out " +
                             ShellQuote(path) + " --program " + ShellQuote(SourceDir() + "/data"));
    EXPECT_EQ(result.code, 0) << name << result.err;
    std::string error;
    const bool read = result.code == 0 && ReadPngFile(path, out, error);
    EXPECT_TRUE(read) << error;
    return read;
}

void ExpectReference(const PngImage& shot, const std::string& name)
{
    PngImage reference;
    std::string error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/vfx/sky_" + name + "_160x120.png", reference, error)) << error;
    const int difference = MaxChannelDifference(shot, reference);
    EXPECT_GE(difference, 0) << name;
    EXPECT_LE(difference, 8) << name;
}

} // namespace

TEST(SkyPicture, TimesOfTheDimmerMatchTheirReferencesAndDiffer)
{
    TempDir dir;
    const char* const times[] = {"0.5", "2", "3.5"};
    PngImage shots[3];
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(SkyShot(dir, times[i], kSkySide, std::string("--time ") + times[i], shots[i]));
        ExpectReference(shots[i], times[i]);
    }
    EXPECT_GT(MaxChannelDifference(shots[0], shots[1]), 32);
    EXPECT_GT(MaxChannelDifference(shots[1], shots[2]), 32);
}

TEST(SkyPicture, SunAtTheCentreAndBehindACrate)
{
    TempDir dir;
    PngImage centre, hidden, firstFrame;
    ASSERT_TRUE(SkyShot(dir, "centre", kSkyCentre, "--time 1 --frames 20 --dt 0.05", centre));
    ExpectReference(centre, "centre");
    ASSERT_TRUE(SkyShot(dir, "hidden", kSkyHidden, "--time 1 --frames 20 --dt 0.05", hidden));
    ExpectReference(hidden, "hidden");
    // In the first frame the sun has not faded yet and shows over the crate.
    ASSERT_TRUE(SkyShot(dir, "first", kSkyHidden, "--time 1", firstFrame));
    EXPECT_GT(MaxChannelDifference(hidden, firstFrame), 32);
}
