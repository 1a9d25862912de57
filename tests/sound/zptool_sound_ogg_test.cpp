// zptool sound ogginfo, alias, ambience, and mixes of the sample music,
// aliases, ambience and emitters on the loopback device.
#include "base/crt_rand.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string GameFolder()
{
    return SourceDir() + "/data";
}

std::string Sample(const std::string& relative)
{
    return GameFolder() + "/" + relative;
}

// Writes the script next to the output, under its name with .txt added, and mixes it with the
// sample folder as program folder. Script lines begin with their time in seconds; the finished
// wave is at dir.File(out).
ToolResult Mix(const TempDir& dir, const std::string& out, double seconds, const std::string& script)
{
    std::string scriptFile = dir.Write(out + ".txt", script);
    return RunZptool("sound", "mix " + ShellQuote(dir.File(out)) + " --seconds " + std::to_string(seconds) +
                                  " --program " + ShellQuote(GameFolder()) + " --settings " +
                                  ShellQuote(Sample("System/user.ini")) + " " + ShellQuote(scriptFile));
}

// Measures a span of a mixed file, in seconds, through the tool's own stat command and returns the
// louder of the two channels.
double PeakOf(const std::string& file, double from, double to)
{
    ToolResult r = RunZptool("sound", "stat " + ShellQuote(file) + " --from " + std::to_string(from) + " --to " +
                                          std::to_string(to));
    EXPECT_EQ(r.code, 0) << r.err;
    double left = -1, right = -1;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        std::sscanf(line.c_str(), "peak %lf %lf", &left, &right);
    return std::max(left, right);
}

} // namespace

TEST(ZpToolSoundOgg, OggInfoPrintsTheStreamOrTheLoadError)
{
    ToolResult r = RunZptool("sound", "ogginfo " + ShellQuote(Sample("Resources/Sounds/Music/theme.ogg")));
    ASSERT_EQ(r.code, 0) << r.err;
    // 4410000 bytes at 176400 per second of 16-bit stereo are 25 s, the length the mixing tests
    // below rely on. The mono voice line is 3 s long.
    EXPECT_EQ(r.out, "channels 2 rate 44100 pcm-bytes 4410000\n");
    r = RunZptool("sound", "ogginfo " + ShellQuote(Sample("Resources/Sounds/Voice/line.ogg")));
    EXPECT_EQ(r.out, "channels 1 rate 44100 pcm-bytes 264600\n");
    r = RunZptool("sound", "ogginfo " + ShellQuote(Sample("Resources/Sounds/Test/beep.wav")));
    EXPECT_EQ(r.code, 1);
    // The load error is printed as the normal output, with the file name stripped of its folder.
    EXPECT_EQ(r.out, "OGG ERROR: Bitstream is not Vorbis data, file: 'beep.wav'\n");
}

TEST(ZpToolSoundOgg, AliasParsePrintsTraceLinesAndTheAliasesAsWritten)
{
    TempDir dir;
    // The first line stands outside an alias block and is dropped with an error. The chance of 150
    // in the second is cut to 100, which the printed alias shows, while $(Sounds) is left
    // unexpanded.
    dir.Write("Resources/Units/orc.alias", "sound 1, \"x.wav\", 5, 3;\n"
                                           "alias \"orc\" { sound 3, \"$(Sounds)\\a.wav\", 150, 3; }\n");
    ToolResult r = RunZptool("sound", "alias parse Resources/Units/orc.alias", dir.Path());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "*** ERROR (orc.alias): out of block tag; need alias \"<name>\" {};\n"
                     "* WARNING (orc.alias): chance must be in range of 0..100; cropped to 100\n"
                     "key orc file orc.alias\n"
                     "alias \"orc\" {\n\tsound 3, \"$(Sounds)\\a.wav\", 100, 3;\n}\n");
}

// The two directions are not exact inverses. A key joins the folders below Resources and the file
// name with underscores, and turning it back makes each underscore a slash, so orc_hit returns as
// orc/hit.
TEST(ZpToolSoundOgg, AliasKeyAndPath)
{
    ToolResult r = RunZptool("sound", "alias key " + ShellQuote("data\\Resources\\Sounds\\Units\\orc_hit.alias"));
    EXPECT_EQ(r.out, "Sounds_Units_orc_hit\n");
    r = RunZptool("sound", "alias path Sounds_Units_orc_hit");
    EXPECT_EQ(r.out, "Resources/Sounds/Units/orc/hit\n");
}

TEST(ZpToolSoundOgg, AliasChooseCountsFollowTheClassicGenerator)
{
    ToolResult r = RunZptool("sound", "alias choose " +
                                          ShellQuote(Sample("Resources/Characters/Figure/figure_hit.alias")) +
                                          " figure_hit --draws 3000 --seed 1234");
    ASSERT_EQ(r.code, 0) << r.err;
    // The sample's weights 1, 2 and 5 against the classic generator's draws.
    long long counts[3] = {0, 0, 0};
    // The same seed as given to the tool, so the counts must agree exactly and not just in
    // proportion.
    crt_srand(1234);
    for (int i = 0; i < 3000; ++i)
    {
        // Scales a draw to 0..7, the sum of the weights being 8: 0 picks the first sound, 1 and 2
        // the second, and the rest the third. A draw of 32767 gives 8, which still falls to the
        // third.
        unsigned r8 = unsigned(crt_rand()) * 8u / 32767u;
        counts[r8 < 1 ? 0 : r8 < 3 ? 1 : 2]++;
    }
    char expected[256];
    std::snprintf(expected, sizeof expected,
                  "$(Sounds)\\Test\\beep.wav %lld\n$(Sounds)\\Test\\chord.wav %lld\n$(Sounds)\\Test\\click.wav %lld\n",
                  counts[0], counts[1], counts[2]);
    EXPECT_EQ(r.out, expected);
    // A key that the file does not define must end in an error code, not in an empty count.
    EXPECT_NE(RunZptool("sound", "alias choose " + ShellQuote(Sample("Resources/Characters/Figure/figure_hit.alias")) +
                                     " nobody --draws 3 --seed 1")
                  .code,
              0);
}

TEST(ZpToolSoundOgg, AmbienceTargetsOfTheSampleConfiguration)
{
    // The weights go to the shell unquoted, so the '' of the last row arrives as an empty
    // argument: with no weights at all, each target is 0.
    const struct
    {
        const char* weights;
        const char* out;
    } cases[] = {
        {"0:0.0,0:0.5,1:1.0", "wind 1.000000\nbirds 0.200000\nwater 0.000000\n"},
        {"2:0.25", "wind 0.000000\nbirds 0.000000\nwater 1.000000\n"},
        {"''", "wind 0.000000\nbirds 0.000000\nwater 0.000000\n"},
    };
    for (const auto& c : cases)
    {
        ToolResult r = RunZptool("sound", "ambience Resources/Sounds/Ambient/world.ambience --program " +
                                              ShellQuote(GameFolder()) + " --weights " + c.weights);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << c.weights;
    }
    ToolResult r = RunZptool("sound", "ambience none.ambience --weights 0:1");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("Ambient Sound config not found none.ambience"), std::string::npos) << r.out;
    EXPECT_NE(RunZptool("sound", "ambience x --weights 0:abc").code, 0);
}

TEST(ZpToolSoundOgg, ThemeDecodedAndStreamedMixToTheSameSamples)
{
    TempDir dir;
    for (const char* mode : {"1", "0"})
    {
        ToolResult r = Mix(dir, std::string("theme") + mode + ".wav", 20,
                           std::string("0 musicmode ") + mode +
                               "\n0 create m $(Sounds)\\Music\\theme.ogg\n0 play m\n");
        ASSERT_EQ(r.code, 0) << r.err;
    }
    std::string decoded = ReadWholeFile(dir.File("theme1.wav"));
    std::string streamed = ReadWholeFile(dir.File("theme0.wav"));
    // The 44-byte header and 20 s of 16-bit stereo at 44100 frames, 176400 bytes a second.
    ASSERT_EQ(decoded.size(), 44u + 20 * 176400u);
    // Compared as one truth value, so that a mismatch does not print megabytes of samples.
    EXPECT_TRUE(decoded == streamed);
    // Two silent files would be equal too; this makes sure that there was music to compare, up to
    // the last second.
    EXPECT_GT(PeakOf(dir.File("theme0.wav"), 19, 20), 0.3);
}

TEST(ZpToolSoundOgg, LoopingStreamedThemeStillPlaysAfterFortySeconds)
{
    TempDir dir;
    ToolResult r = Mix(dir, "loop.wav", 42, "0 musicmode 0\n0 create m $(Sounds)\\Music\\theme.ogg\n0 play m loop\n");
    ASSERT_EQ(r.code, 0) << r.err;
    // The theme lasts 25 s, so this span lies in its second round and is heard only if the stream
    // went back to the start.
    EXPECT_GT(PeakOf(dir.File("loop.wav"), 40, 42), 0.3);
    // Played once, it ends with its 25 s.
    r = Mix(dir, "once.wav", 30, "0 musicmode 0\n0 create m $(Sounds)\\Music\\theme.ogg\n0 play m\n");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_GT(PeakOf(dir.File("once.wav"), 24, 24.9), 0.3);
    EXPECT_LT(PeakOf(dir.File("once.wav"), 25.1, 30), 0.001);
}

TEST(ZpToolSoundOgg, MixedAmbienceMovesItsGroupsTowardTheTargets)
{
    TempDir dir;
    ToolResult r = Mix(dir, "amb.wav", 4,
                       "0 ambience w $(Sounds)\\Ambient\\world.ambience\n0 weights w 0:0.0,0:0.5,1:1.0\n");
    ASSERT_EQ(r.code, 0) << r.err;
    // 0.003 per 20 ms update, 199 updates (the first comes 20 ms after the
    // service starts).
    EXPECT_NE(r.out.find("ambience w wind current 0.597000 target 1.000000\n"), std::string::npos) << r.out;
    // Birds climb 66 steps of 0.003 to 0.198 and stay there, because one more step would reach
    // 0.201 and pass the target of 0.2.
    EXPECT_NE(r.out.find("ambience w birds current 0.198000 target 0.200000\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ambience w water current 0.000000 target 0.000000\n"), std::string::npos) << r.out;
    // Wind has only reached about 0.07 after half a second but is above 0.5 from 3.5 s on, so the
    // end must be clearly louder.
    EXPECT_GT(PeakOf(dir.File("amb.wav"), 3.5, 4), 3 * PeakOf(dir.File("amb.wav"), 0, 0.5));
}

TEST(ZpToolSoundOgg, MixedEmitterRepeatsWithinItsPauseBounds)
{
    TempDir dir;
    ToolResult r = Mix(dir, "emit.wav", 30,
                       "0 emitter e\n0 emitter-add e Test\\click 1\n0 emitter-add e Units\\step1 3\n"
                       "0 emitter-pos e 10 0 0\n0 emitter-repeat e 2 5\n");
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<double> starts, nexts;
    for (const std::string& line : OutputLines(r.out))
    {
        double at = 0, next = 0;
        if (std::sscanf(line.c_str(), "%lf emitter e plays, next at %lf", &at, &next) == 2)
        {
            starts.push_back(at);
            nexts.push_back(next);
        }
    }
    // With pauses of at most 5 s, 30 s leave room for six starts even if each pause is the
    // longest.
    ASSERT_GE(starts.size(), 6u) << r.out;
    for (size_t i = 0; i < starts.size(); ++i)
    {
        // A start can wait for the next 20 ms update after its due time, so the lower bound gives
        // way by one update and a millisecond for rounding.
        EXPECT_GE(nexts[i] - starts[i], 2 - 0.021) << i;
        EXPECT_LE(nexts[i] - starts[i], 5 + 0.001) << i;
        if (i + 1 < starts.size())
        {
            // The announced time must be the one that is kept: the next start follows it within
            // one update. The last start has no successor to check.
            EXPECT_NEAR(starts[i + 1], nexts[i], 0.021) << i;
        }
    }
    // The emitter stands to the right: the mirrored 3-D buffer plays left.
    EXPECT_GT(PeakOf(dir.File("emit.wav"), 0, 1), 0.1);
}

TEST(ZpToolSoundOgg, MixPlaysAliasesByKeyAndFile)
{
    TempDir dir;
    ToolResult r = Mix(dir, "alias.wav", 1,
                       "0 alias characters_Figure_figure_hit 1\n0.5 aliasfile Resources\\Sounds\\Units\\unit_step.alias 1\n"
                       "0.6 alias nothing 1\n");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("0 alias characters_Figure_figure_hit 1 -> 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("unit_step.alias 1 -> 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("alias was not found: nothing"), std::string::npos) << r.out;
    // An unknown alias is logged and answers 0, but the script goes on and the tool still ends
    // with code 0.
    EXPECT_NE(r.out.find("0.6 alias nothing 1 -> 0\n"), std::string::npos) << r.out;
    EXPECT_GT(PeakOf(dir.File("alias.wav"), 0.5, 0.7), 0.1);
}

TEST(ZpToolSoundOgg, MixDrivesTheLayers)
{
    TempDir dir;
    ToolResult r = Mix(dir, "layer.wav", 1,
                       "0 create w $(Sounds)\\Ambient\\wind.wav\n0 layer 0 sound w\n0 layer 0 coeff 0.5\n"
                       "0 layer 0 play 1\n0.5 layer 0 play 0\n0.5 layer 3 play 1\n");
    ASSERT_EQ(r.code, 0) << r.err;
    // Layer 3 was never given a sound, so its play command answers 0.
    EXPECT_NE(r.out.find("0.5 layer 3 play 1 -> 0\n"), std::string::npos) << r.out;
    // Amplitude 0.3 at half volume while the layer plays, then nothing.
    EXPECT_NEAR(PeakOf(dir.File("layer.wav"), 0.1, 0.4), 0.15, 0.01);
    // Begins 0.1 s after the stop at 0.5 s, which keeps the moment of stopping out of the measured
    // span.
    EXPECT_LT(PeakOf(dir.File("layer.wav"), 0.6, 1), 0.001);
}
