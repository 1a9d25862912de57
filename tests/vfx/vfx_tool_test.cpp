// zptool vfx: track lines evaluated, trajectory track files built and dumped
// back byte for byte, trajectories sampled, spell-line rebuilds counted and a
// wing's joints after a move.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Sample(const char* name)
{
    return ShellQuote(SourceDir() + "/data/Resources/FX/Lines/" + name) + " --program " +
           ShellQuote(SourceDir() + "/data");
}

} // namespace

TEST(ZptoolVfx, TrackLinesAreReadAtTimes)
{
    const struct
    {
        const char* args;
        const char* out;
    } cases[] = {
        {"'\"Width\",0,1,2;0,0,1,1;1,1,1,1;' --at 0,0.5,1,2",
         "value 0.0000 0.0000\nvalue 0.5000 0.5000\nvalue 1.0000 1.0000\nvalue 2.0000 1.0000\n"},
        {"'\"a\",0,1,1;0,0.25,0,0;' --samples 3 --at 0,0.7", "value 0.0000 0.2500\nvalue 0.7000 0.2500\n"},
        // A negative key count leaves the track with its one key of value 1.
        {"'\"a\",0,1,-5;0,0.25,0,0;' --at 0.5", "value 0.5000 1.0000\n"},
    };
    for (const auto& c : cases)
    {
        const ToolResult result = RunZptool("vfx", std::string("track ") + c.args);
        ASSERT_EQ(result.code, 0) << c.args << result.err;
        EXPECT_EQ(result.out, c.out) << c.args;
    }
}

TEST(ZptoolVfx, TrackFilesAreBuiltFromListingsAndDumpedBack)
{
    TempDir dir;
    for (const char* listing : {"straight.pt.txt", "zigzag.pt.txt"})
    {
        const std::string source = SourceDir() + "/data/Sources/vfx/" + listing;
        const std::string built = dir.File(std::string(listing) + ".pt");
        ToolResult result = RunZptool("vfx", "pt build " + ShellQuote(built) + " " + ShellQuote(source));
        ASSERT_EQ(result.code, 0) << result.err;
        // The listing's file as shipped.
        const std::string shipped = std::string(listing) == "straight.pt.txt"
                                        ? SourceDir() + "/data/Resources/1.pt"
                                        : SourceDir() + "/data/Resources/FX/Lines/zigzag.pt";
        EXPECT_EQ(ReadAll(built), ReadAll(shipped)) << listing;
        result = RunZptool("vfx", "pt dump " + ShellQuote(built));
        ASSERT_EQ(result.code, 0) << result.err;
        const std::string dumped = dir.File(std::string(listing) + ".dump");
        std::ofstream(dumped, std::ios::binary) << result.out;
        const std::string rebuilt = dir.File(std::string(listing) + ".again");
        result = RunZptool("vfx", "pt build " + ShellQuote(rebuilt) + " " + ShellQuote(dumped));
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(ReadAll(rebuilt), ReadAll(built)) << listing;
    }
    const struct
    {
        const char* listing;
        const char* error;
    } bad[] = {
        {"rate 2\npoints 2\ntrajectory\np 0 0 0\n", "trajectory 0 has 1 points"},
        {"rate 2\npoints 1\ntrajectory\np 0 0 0\nrange 0 0\ntrajectory\np 1 1 1\n", "ranges are given for some"},
        {"points 1\ntrajectory\np 0 0 0\n", "needs a rate"},
        {"rate 2\npoints 1\ntrajectory\np 0 0 x\n", "line 4: bad point"},
    };
    for (const auto& c : bad)
    {
        const std::string listing = dir.File("bad.txt");
        std::ofstream(listing, std::ios::binary) << c.listing;
        const ToolResult result = RunZptool("vfx", "pt build " + ShellQuote(dir.File("bad.pt")) + " " + ShellQuote(listing));
        EXPECT_EQ(result.code, 1) << c.listing;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    }
}

TEST(ZptoolVfx, TrajectoriesAreSampledAtTimes)
{
    const struct
    {
        const char* args;
        const char* lines[3];
    } cases[] = {
        {"helix --from 4,0,0 --to 0,0,0 --count 4 --speed 2 --delay 0.5 --at 0.5,3",
         {"duration 4.0000\n", "traj 1 t 0.5000 active 1 point 0.0000 0.0000 -1.0000 progress 0.0000\n",
          "traj 2 t 3.0000 active 1 point 4.0000 -1.0000 0.0000 progress 1.0000\n"}},
        {"file --from 0,0,0 --to 0,0,0 --file data/Resources/FX/Lines/zigzag.pt --at 0.5,1",
         {"duration 1.5000\n", "traj 0 t 0.5000 active 0 point 2.0000 0.0000 0.0000 progress 0.3333\n",
          "traj 1 t 1.0000 active 1 point 4.0000 0.0000 1.0000 progress 0.7500\n"}},
        {"random --from 0,0,0 --to 0,0,0 --count 2 --speed 3 --at 0",
         {"traj 0 t 0.0000 active 1 point 15.0000 3.0000 0.0000 progress 0.0000\n",
          "traj 1 t 0.0000 active 1 point 15.0000 3.0000 0.0000 progress 0.0000\n", "duration "}},
    };
    for (const auto& c : cases)
    {
        std::string args = c.args;
        const size_t file = args.find("data/");
        if (file != std::string::npos)
            args.replace(file, 5, SourceDir() + "/data/");
        const ToolResult result = RunZptool("vfx", "trajectory " + args);
        ASSERT_EQ(result.code, 0) << c.args << result.err;
        for (const char* line : c.lines)
            EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n---\n" << result.out;
    }
    EXPECT_EQ(RunZptool("vfx", "trajectory spiral --from 0,0,0 --to 1,0,0 --at 0").code, 1);
    EXPECT_EQ(RunZptool("vfx", "trajectory helix --from 0,0 --to 1,0,0 --at 0").code, 1);
}

TEST(ZptoolVfx, SpellLinesAndWingsOfTheSamples)
{
    ToolResult result = RunZptool("vfx", "line " + Sample("spiral.scene") + " --name spiral --to 1,1,1");
    ASSERT_EQ(result.code, 0) << result.err;
    // The linked end object at (3, 1, 0) wins over the point sent; the line
    // has not been updated, so its from point is still the origin: 3.16
    // units at 4 a second and 0.1 s per trajectory of three, 100 segments a
    // second; the segments before each trajectory's start are left out.
    EXPECT_EQ(result.out, "line \"spiral\" segments 109 written 474 drawn 472\n");
    result = RunZptool("vfx", "line " + Sample("beam.scene") + " --name nothing");
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("no spell line named \"nothing\""), std::string::npos) << result.err;
    result = RunZptool("vfx", "wing " + Sample("wing.scene") + " --name wing");
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find("joint 0 -2.5000 0.0000 0.0000\njoint 1 -2.0000 0.0000 0.0000\n"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("vwing 0.5000 0.0000 0.0000 1.0000\n"), std::string::npos) << result.out;
    result = RunZptool("vfx", "wing " + Sample("wing.scene") + " --name wing --move 0,2,0 --frames 3 --dt 0.05");
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find("joint 0 -2.5000 2.0000 0.0000\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("joint 9 2.0000 0.0000 0.0000\n"), std::string::npos) << result.out;
}
