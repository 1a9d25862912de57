// Pictures of the spell-line samples drawn on llvmpipe at three times each:
// every picture matches its reference, and the three times of a sample differ
// (the lines grow and move).

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Sample
{
    const char* name;
    const char* camera;
};

const Sample kSamples[] = {
    {"beam", "0,1,-8,0,1,0"},
    {"spiral", "0,1,-8,0,1,0"},
    {"lightning", "7,2,-13,7,1.5,0"},
    {"wing", "0,1,-8,0,1,0"},
};
const char* const kTimes[] = {"0.2", "0.6", "1.3"};

bool Shot(const TempDir& dir, const Sample& sample, const std::string& time, const std::string& extra, PngImage& out)
{
    const std::string path = dir.File(std::string(sample.name) + "_" + time + ".png");
    const ToolResult result =
        RunZptool("gfx", "shot " + ShellQuote(SourceDir() + "/data/Resources/FX/Lines/" + sample.name + ".scene") +
                             " --size 160x90 --backend gl --camera " + sample.camera + " --time " + time + extra +
                             " --out " + ShellQuote(path) + " --program " + ShellQuote(SourceDir() + "/data"));
    EXPECT_EQ(result.code, 0) << sample.name << " " << time << result.err;
    std::string error;
    const bool read = result.code == 0 && ReadPngFile(path, out, error);
    EXPECT_TRUE(read) << error;
    return read;
}

} // namespace

TEST(VfxPicture, SamplesMatchTheirReferencesAndChangeWithTime)
{
    TempDir dir;
    for (const Sample& sample : kSamples)
    {
        PngImage shots[3];
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_TRUE(Shot(dir, sample, kTimes[i], "", shots[i]));
            PngImage reference;
            std::string error;
            ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/vfx/" + sample.name + "_" + kTimes[i] + "_160x90.png",
                                    reference, error))
                << error;
            const int difference = MaxChannelDifference(shots[i], reference);
            EXPECT_GE(difference, 0) << sample.name << " " << kTimes[i];
            EXPECT_LE(difference, 8) << sample.name << " " << kTimes[i];
        }
        EXPECT_GT(MaxChannelDifference(shots[0], shots[1]), 32) << sample.name;
        EXPECT_GT(MaxChannelDifference(shots[1], shots[2]), 32) << sample.name;
    }
}

// The random paths of the lightning come from the runtime generator that
// --seed starts: another seed draws other paths, the default seed is 1.
TEST(VfxPicture, TheSeedChoosesTheRandomPaths)
{
    TempDir dir;
    const Sample& lightning = kSamples[2];
    PngImage plain, one, other;
    ASSERT_TRUE(Shot(dir, lightning, "0.6", "", plain));
    ASSERT_TRUE(Shot(dir, lightning, "0.6", " --seed 1", one));
    ASSERT_TRUE(Shot(dir, lightning, "0.6", " --seed 7", other));
    EXPECT_EQ(MaxChannelDifference(plain, one), 0);
    EXPECT_GT(MaxChannelDifference(plain, other), 32);
}

// The fire bolt mid-play: at 0.5 s its fireball is on its way from the
// caster's hand (x = 0) toward x = 5, at 1.0 s it has burst there.
TEST(VfxPicture, TheFireBoltFliesAndBursts)
{
    TempDir dir;
    PngImage shots[2];
    const char* const times[2] = {"0.5", "1.0"};
    for (int i = 0; i < 2; ++i)
    {
        const std::string path = dir.File(std::string("firebolt_") + times[i] + ".png");
        const ToolResult result =
            RunZptool("gfx", "shot " + ShellQuote(SourceDir() + "/data/Resources/FX/firebolt.scene") +
                                 " --size 160x90 --backend gl --camera 2.5,2,-7,2.5,1,0 --time " + times[i] +
                                 " --out " + ShellQuote(path) + " --program " + ShellQuote(SourceDir() + "/data"));
        ASSERT_EQ(result.code, 0) << times[i] << result.err;
        std::string error;
        ASSERT_TRUE(ReadPngFile(path, shots[i], error)) << error;
        PngImage reference;
        ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/vfx/firebolt_" + times[i] + "_160x90.png", reference,
                                error))
            << error;
        const int difference = MaxChannelDifference(shots[i], reference);
        EXPECT_GE(difference, 0) << times[i];
        EXPECT_LE(difference, 8) << times[i];
    }
    EXPECT_GT(MaxChannelDifference(shots[0], shots[1]), 32);
}

// The spell sample mid-play: its timeline starts with the shot, the way
// object carries copies of the bolt's particles from the caster (x = 0)
// toward the target (x = 6); at 0.4 s they are on the way, at 0.8 s near
// the target.
TEST(VfxPicture, TheSpellCarriesItsBoltAcross)
{
    TempDir dir;
    PngImage shots[2];
    const char* const times[2] = {"0.4", "0.8"};
    for (int i = 0; i < 2; ++i)
    {
        const std::string path = dir.File(std::string("spell_") + times[i] + ".png");
        const ToolResult result = RunZptool(
            "gfx", "shot " + ShellQuote(SourceDir() + "/data/Resources/FX/Arena_FX/Spell/fx_spell_bolt.scene") +
                       " --size 160x90 --backend gl --camera 3,2,-8,3,1,0 --time " + times[i] + " --out " +
                       ShellQuote(path) + " --program " + ShellQuote(SourceDir() + "/data"));
        ASSERT_EQ(result.code, 0) << times[i] << result.err;
        std::string error;
        ASSERT_TRUE(ReadPngFile(path, shots[i], error)) << error;
        PngImage reference;
        ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/vfx/spell_" + times[i] + "_160x90.png", reference, error))
            << error;
        const int difference = MaxChannelDifference(shots[i], reference);
        EXPECT_GE(difference, 0) << times[i];
        EXPECT_LE(difference, 8) << times[i];
    }
    EXPECT_GT(MaxChannelDifference(shots[0], shots[1]), 32);
}
