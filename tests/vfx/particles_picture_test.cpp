// Pictures of the particle samples drawn on llvmpipe at three times each:
// every picture matches its reference (the same seed gives the same
// particles), and the three times of a sample differ (the fire burns, the
// sparks fly, the smoke rises, the dust drifts).

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* const kParticleSamples[] = {"fire", "sparks", "smoke", "dust"};
const char* const kParticleTimes[] = {"0.2", "0.6", "1.3"};

bool ParticleShot(const TempDir& dir, const std::string& sample, const std::string& time, const std::string& extra,
                  PngImage& out)
{
    const std::string path = dir.File(sample + "_" + time + ".png");
    const ToolResult result = RunZptool(
        "gfx", "shot " + ShellQuote(SourceDir() + "/data/Resources/FX/Particles/" + sample + ".scene") +
                   " --size 160x90 --backend gl --camera 0,1.5,-6,0,1,0 --time " + time + extra + " --out " +
                   ShellQuote(path) + " --program " + ShellQuote(SourceDir() + "/data"));
    EXPECT_EQ(result.code, 0) << sample << " " << time << result.err;
    std::string error;
    const bool read = result.code == 0 && ReadPngFile(path, out, error);
    EXPECT_TRUE(read) << error;
    return read;
}

} // namespace

TEST(ParticlesPicture, SamplesMatchTheirReferencesAndChangeWithTime)
{
    TempDir dir;
    for (const char* sample : kParticleSamples)
    {
        PngImage shots[3];
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_TRUE(ParticleShot(dir, sample, kParticleTimes[i], "", shots[i]));
            PngImage reference;
            std::string error;
            ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/vfx/particles_" + sample + "_" + kParticleTimes[i] +
                                        "_160x90.png",
                                    reference, error))
                << error;
            const int difference = MaxChannelDifference(shots[i], reference);
            EXPECT_GE(difference, 0) << sample << " " << kParticleTimes[i];
            EXPECT_LE(difference, 8) << sample << " " << kParticleTimes[i];
        }
        EXPECT_GT(MaxChannelDifference(shots[0], shots[1]), 32) << sample;
        EXPECT_GT(MaxChannelDifference(shots[1], shots[2]), 32) << sample;
    }
}

// The particles' generator starts from --seed: the default is 1, another
// seed scatters the sparks elsewhere.
TEST(ParticlesPicture, TheSeedChoosesWhereParticlesGo)
{
    TempDir dir;
    PngImage plain, one, other;
    ASSERT_TRUE(ParticleShot(dir, "sparks", "0.6", "", plain));
    ASSERT_TRUE(ParticleShot(dir, "sparks", "0.6", " --seed 1", one));
    ASSERT_TRUE(ParticleShot(dir, "sparks", "0.6", " --seed 7", other));
    EXPECT_EQ(MaxChannelDifference(plain, one), 0);
    EXPECT_GT(MaxChannelDifference(plain, other), 32);
}
