// Pictures of the shock-wave, sphere and glow samples drawn on llvmpipe at
// three times, with and without the difract pass: each matches its
// reference, the times differ from one another, the distorting wall bends
// the floor behind it only in the difract pass, and the glow's scene, which
// holds nothing that distorts, is the same with the pass.

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* const kWaveTimes[] = {"0.5", "1.5", "2.5"};

bool WaveShot(const TempDir& dir, const std::string& scene, const std::string& time, bool difract, PngImage& out)
{
    const std::string path = dir.File(scene + "_" + time + (difract ? "_dif" : "") + ".png");
    const ToolResult result = RunZptool(
        "gfx", "shot " + ShellQuote(SourceDir() + "/data/Resources/FX/Waves/" + scene + ".scene") +
                   " --size 160x120 --backend gl --camera 0,4,-8,0,0.8,0 --time " + time +
                   (difract ? " --postfx 8" : "") + " --out " + ShellQuote(path) + " --program " +
                   ShellQuote(SourceDir() + "/data"));
    EXPECT_EQ(result.code, 0) << scene << " " << time << result.err;
    std::string error;
    const bool read = result.code == 0 && ReadPngFile(path, out, error);
    EXPECT_TRUE(read) << error;
    return read;
}

void ExpectWaveReference(const PngImage& shot, const std::string& name)
{
    PngImage reference;
    std::string error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/vfx/waves_" + name + "_160x120.png", reference, error))
        << error;
    const int difference = MaxChannelDifference(shot, reference);
    EXPECT_GE(difference, 0) << name;
    EXPECT_LE(difference, 8) << name;
}

} // namespace

TEST(WavesPicture, SamplesExpandTurnAndFadeBetweenTimes)
{
    struct Case
    {
        const char* scene;
        bool difract;
    };
    for (const Case c : {Case{"shockwave", false}, Case{"shockwave", true}, Case{"sphere", false},
                         Case{"sphere", true}, Case{"poly", false}})
    {
        TempDir dir;
        PngImage shots[3];
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_TRUE(WaveShot(dir, c.scene, kWaveTimes[i], c.difract, shots[i]));
            ExpectWaveReference(shots[i], std::string(c.scene) + "_" + kWaveTimes[i] + (c.difract ? "_dif" : ""));
        }
        EXPECT_GT(MaxChannelDifference(shots[0], shots[1]), 32) << c.scene;
        EXPECT_GT(MaxChannelDifference(shots[1], shots[2]), 32) << c.scene;
    }
}

TEST(WavesPicture, TheDistortingWallBendsThePictureOnlyInTheDifractPass)
{
    TempDir dir;
    PngImage plain, difract, glowPlain, glowDifract;
    ASSERT_TRUE(WaveShot(dir, "shockwave", "1.5", false, plain));
    ASSERT_TRUE(WaveShot(dir, "shockwave", "1.5", true, difract));
    // The wall draws nothing of its own: what differs is the floor bent
    // behind it.
    EXPECT_GT(MaxChannelDifference(plain, difract), 64);
    ASSERT_TRUE(WaveShot(dir, "poly", "1.5", false, glowPlain));
    ASSERT_TRUE(WaveShot(dir, "poly", "1.5", true, glowDifract));
    EXPECT_LE(MaxChannelDifference(glowPlain, glowDifract), 2);
}
