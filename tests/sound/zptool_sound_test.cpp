// zptool sound: tones, headers, levels, the volume law and scripted mixes of
// the sample sounds on the loopback device.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <sstream>
#include <string>

namespace {

std::string SampleDataFolder()
{
    return SourceDir() + "/data";
}

// Peaks are fractions of full scale. A side keeps -1, a level no sound can have, until a parsed
// line gives it a value, so a comparison with an expected level fails when the tool printed no
// peak.
struct Stat
{
    double peakLeft = -1, peakRight = -1;
};

// Tries every output line against the one pattern. sscanf stops at the first letter that differs,
// so the "channels" and "rms" lines leave the result alone, while "peak 0.2500 0.1000" sets left
// to 0.25 and right to 0.1. A line with a single number would set the left side alone.
Stat ParseStat(const std::string& out)
{
    Stat stat;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        std::sscanf(line.c_str(), "peak %lf %lf", &stat.peakLeft, &stat.peakRight);
    return stat;
}

// Measures the stretch from one time to another, in seconds. std::to_string writes six decimals,
// so 0.1 is passed as 0.100000.
Stat StatOf(const std::string& file, double from, double to)
{
    ToolResult r = RunZptool("sound", "stat " + ShellQuote(file) + " --from " + std::to_string(from) + " --to " +
                                          std::to_string(to));
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
    // cannot stand in a function that returns a Stat.
    EXPECT_EQ(r.code, 0) << r.err;
    return ParseStat(r.out);
}

} // namespace

TEST(ZpToolSound, ToneInfoAndStatAgree)
{
    TempDir dir;
    std::string file = dir.File("t.wav");
    ToolResult r = RunZptool("sound", "tone " + ShellQuote(file) + " --freq 1000 --seconds 0.5 --rate 22050 "
                                                                    "--channels 2 --amplitude 0.25");
    ASSERT_EQ(r.code, 0) << r.err;
    r = RunZptool("sound", "info " + ShellQuote(file));
    ASSERT_EQ(r.code, 0) << r.err;
    // Half a second at 22050 is 11025 frames; two channels of 2 bytes each make 44100 data bytes.
    EXPECT_EQ(r.out, "format 1 channels 2 rate 22050 bits 16 data 44100\n");
    r = RunZptool("sound", "stat " + ShellQuote(file));
    ASSERT_EQ(r.code, 0) << r.err;
    // The rms of a sine is its amplitude over the square root of 2: 0.25 / 1.4142 = 0.1768. The
    // tone spans 500 whole periods, so no partial wave shifts it.
    EXPECT_EQ(r.out, "channels 2 rate 22050 frames 11025\npeak 0.2500 0.2500\nrms 0.1768 0.1768\n");
    // Writes over the same file, leaving channels and rate to the tool's defaults. Format 3 is the
    // WAV tag for float samples: 4410 frames of one 4-byte channel give 17640 bytes.
    r = RunZptool("sound", "tone " + ShellQuote(file) + " --float --seconds 0.1");
    ASSERT_EQ(r.code, 0) << r.err;
    r = RunZptool("sound", "info " + ShellQuote(file));
    EXPECT_EQ(r.out, "format 3 channels 1 rate 44100 bits 32 data 17640\n");
}

TEST(ZpToolSound, SampleSoundsHaveTheirFormats)
{
    std::string folder = SampleDataFolder() + "/Resources/Sounds/Test/";
    // Frames are data bytes over channels times 2, so beep and chord last one second (88200 / 2
    // and 176400 / 4 are both 44100) and click 0.05 seconds (2205 frames).
    const struct
    {
        const char* file;
        const char* info;
    } cases[] = {
        {"beep.wav", "format 1 channels 1 rate 44100 bits 16 data 88200\n"},
        {"chord.wav", "format 1 channels 2 rate 44100 bits 16 data 176400\n"},
        {"click.wav", "format 1 channels 1 rate 44100 bits 16 data 4410\n"},
    };
    for (const auto& c : cases)
    {
        ToolResult r = RunZptool("sound", "info " + ShellQuote(folder + c.file));
        ASSERT_EQ(r.code, 0) << c.file << r.err;
        EXPECT_EQ(r.out, c.info);
    }
    // The mix tests below derive their expected levels from this peak of 0.5, so a changed sample
    // has to show up here first.
    EXPECT_NEAR(StatOf(folder + "beep.wav", 0, 1).peakLeft, 0.5, 1e-4);
}

TEST(ZpToolSound, BrokenFilesAreRefused)
{
    TempDir dir;
    // A RIFF size of 5 for a 12-byte file.
    std::string file = dir.Write("bad.wav", std::string("RIFF\x05\x00\x00\x00WAVE", 12));
    // The size field counts what follows the first 8 bytes, which is 4 here. The explicit length
    // of 12 above keeps the zero bytes; without it the string would end after the 5.
    ToolResult r = RunZptool("sound", "info " + ShellQuote(file));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("RIFF size"), std::string::npos) << r.err;
    EXPECT_EQ(RunZptool("sound", "info " + ShellQuote(dir.File("missing.wav"))).code, 1);
}

TEST(ZpToolSound, VolumeLawOneResultPerArgument)
{
    ToolResult r = RunZptool("sound", "attenuation 1.5 1 0.5 0.1 0.01 1e-5 0 -0.1");
    ASSERT_EQ(r.code, 0) << r.err;
    // Hundredths of a decibel, 2000 * log10(factor): 0.5 gives -602.06, printed as -602. Factors
    // of 1 and above stay at 0, and 1e-5, zero and negative factors all end at the floor of
    // -10000.
    EXPECT_EQ(r.out, "0\n0\n-602\n-2000\n-4000\n-10000\n-10000\n-10000\n");
    r = RunZptool("sound", "volume -2000 -602 0");
    ASSERT_EQ(r.code, 0) << r.err;
    // The way back is 10^(v / 2000). Since -602 was already rounded, it returns 0.50003 and not
    // exactly 0.5.
    EXPECT_EQ(r.out, "0.10000\n0.50003\n1.00000\n");
    EXPECT_EQ(RunZptool("sound", "volume x").code, 1);
}

TEST(ZpToolSound, BeepPlayedOnceMixesToTheVolumeLawsLevels)
{
    TempDir dir;
    // Each line starts with its time in seconds. The beep lasts one second, so starts 1.2 apart
    // leave 0.2 seconds of silence between them.
    std::string script = dir.Write("s.txt", "0 playonce Resources\\Sounds\\Test\\beep.wav 1\n"
                                            "1.2 playonce Resources\\Sounds\\Test\\beep.wav 0.5\n"
                                            "2.4 playonce Resources\\Sounds\\Test\\beep.wav 0.1\n");
    std::string out = dir.File("mix.wav");
    ToolResult r = RunZptool("sound", "mix " + ShellQuote(out) + " --seconds 3.6 --program " +
                                          ShellQuote(SampleDataFolder()) + " " + ShellQuote(script));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("0 playonce Resources\\Sounds\\Test\\beep.wav 1 -> 1\n"), std::string::npos) << r.out;
    ToolResult info = RunZptool("sound", "info " + ShellQuote(out));
    // 3.6 seconds are 158760 frames of 4 bytes, 635040 in all: the length comes from --seconds,
    // not from where the last beep ends.
    EXPECT_EQ(info.out, "format 1 channels 2 rate 44100 bits 16 data 635040\n");
    // The beep's amplitude 0.5 at the gain of the factor's attenuation:
    // 0 dB, -6.02 dB, -20 dB.
    const struct
    {
        double from;
        double peak;
    } cases[] = {{0.1, 0.5}, {1.3, 0.25}, {2.5, 0.05}};
    for (const auto& c : cases)
    {
        // The window opens 0.1 after a beep's start and closes 0.1 before its end, so neither edge
        // nor a neighbouring beep touches the peak.
        Stat stat = StatOf(out, c.from, c.from + 0.8);
        EXPECT_NEAR(stat.peakLeft, c.peak, 0.002) << c.from;
        EXPECT_NEAR(stat.peakRight, c.peak, 0.002) << c.from;
    }
    // Between the beeps it is quiet.
    EXPECT_LT(StatOf(out, 1.05, 1.15).peakLeft, 0.001);
}

TEST(ZpToolSound, ThreeDBeepSoundsOnTheMirroredSide)
{
    TempDir dir;
    // The loop matters: the beep is one second long, and without it nothing would be left to hear
    // once the position changes at 1.
    std::string script = dir.Write("s.txt", "0 create b Resources\\Sounds\\Test\\beep.wav 3d\n"
                                            "0 mode b 2\n"
                                            "0 pos b 3 0 0\n"
                                            "0 play b loop\n"
                                            "1 pos b -3 0 0\n");
    std::string out = dir.File("mix.wav");
    ToolResult r = RunZptool("sound", "mix " + ShellQuote(out) + " --seconds 2 --program " +
                                          ShellQuote(SampleDataFolder()) + " " + ShellQuote(script));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("0 pos b 3 0 0 -> 1\n"), std::string::npos) << r.out;
    // The engine's +x becomes DirectSound's -x: the left side.
    Stat first = StatOf(out, 0.1, 0.9);
    // At distance 3 the level falls to a third: 0.5 / 3 is about 0.167. The windows keep 0.1 away
    // from the move at 1, so each holds one position.
    EXPECT_NEAR(first.peakLeft, 0.5 / 3, 0.01);
    EXPECT_LT(first.peakRight, 0.01);
    Stat second = StatOf(out, 1.1, 1.9);
    EXPECT_NEAR(second.peakRight, 0.5 / 3, 0.01);
    EXPECT_LT(second.peakLeft, 0.01);
}

TEST(ZpToolSound, MixScriptWithNoSoundSettingPlaysNothing)
{
    TempDir dir;
    std::string settings = dir.Write("user.ini", "int bNoSound = 1;\n");
    std::string script = dir.Write("s.txt", "0 playonce Resources\\Sounds\\Test\\beep.wav 1\n");
    std::string out = dir.File("mix.wav");
    ToolResult r = RunZptool("sound", "mix " + ShellQuote(out) + " --seconds 0.5 --settings " + ShellQuote(settings) +
                                          " --program " + ShellQuote(SampleDataFolder()) + " " + ShellQuote(script));
    // The setting is no error: the tool still succeeds and writes a mix, and the silence shows in
    // playonce answering 0 where it otherwise answers 1.
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("-> 0\n"), std::string::npos) << r.out;
    EXPECT_LT(StatOf(out, 0, 0.5).peakLeft, 0.001);
}

TEST(ZpToolSound, MixRefusesAnUnknownOperation)
{
    TempDir dir;
    std::string script = dir.Write("s.txt", "0 explode now\n");
    ToolResult r = RunZptool("sound", "mix " + ShellQuote(dir.File("m.wav")) + " --seconds 0.1 --program " +
                                          ShellQuote(SampleDataFolder()) + " " + ShellQuote(script));
    EXPECT_EQ(r.code, 1);
    // The message quotes the script line whole, so the failing step can be found.
    EXPECT_NE(r.err.find("cannot run '0 explode now'"), std::string::npos) << r.err;
}
