// The lobby screens and boxes drawn by zptool over the sample hub session
// (tests/data/lobby/sample_session.txt), each against its reference picture,
// and the lobby screens' rules as zptool prints them.

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ZptoolLobbyScreens, EachScreenOverTheSampleSessionDrawsAsItsReference)
{
    const struct
    {
        const char* screen;
        const char* extra;
    } cases[] = {
        {"NetMissionLobbyInterface", ""},   {"HotseatLobbyInterface", ""},      {"NetLoadMissionLobbyInterface", ""},
        {"StartingGameBoxInterface", ""},   {"DownloadingModBoxInterface", ""}, {"WaitPlayerBoxInterface", " --wait 42"},
    };
    const std::string data = SourceDir() + "/tests/data/lobby/";
    for (const auto& c : cases)
    {
        TempDir dir;
        const std::string out = dir.File("shot.png");
        const ToolResult r = RunZptool("screens", std::string("shot ") + c.screen + " --program " + SampleProgram() +
                                                      " --session " + ShellQuote(data + "sample_session.txt") +
                                                      c.extra + " --out " + ShellQuote(out));
        ASSERT_EQ(r.code, 0) << c.screen << r.out << r.err;
        EXPECT_NE(r.out.find(std::string("top ") + c.screen), std::string::npos) << r.out;
        PngImage shot, expected;
        std::string error;
        ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
        ASSERT_TRUE(ReadPngFile(data + c.screen + ".png", expected, error)) << error;
        const int difference = MaxChannelDifference(shot, expected);
        EXPECT_GE(difference, 0) << c.screen;
        EXPECT_LE(difference, 8) << c.screen;
    }
}

TEST(ZptoolLobbyScreens, OptionRowsAndScrollRanges)
{
    const struct
    {
        const char* args;
        const char* out;
    } cases[] = {
        {"lobby-option 1007 200", "row 1 str_3_min\n"},
        {"lobby-option 1007 240", "row 1 str_3_min\n"},
        {"lobby-option 1007 -1 --unlimited", "row 5 str_unlimited_rounds\n"},
        {"lobby-option 1009 -1 --unlimited", "row 4 str_unlimited_rounds\n"},
        {"lobby-option 1008 -1 --unlimited", "row 0 str_10_sec\n"},
        {"lobby-option 1017 25", "row 5 str_unlimited_rounds\n"},
        {"lobby-option 1017 40", "row 3 str_40_rounds\n"},
        {"lobby-rows 4", "range 0\n"},
        {"lobby-rows 6", "range 1\n"},
        {"lobby-rows 10", "range 5\n"},
    };
    for (const auto& c : cases)
    {
        const ToolResult r = RunZptool("screens", c.args);
        EXPECT_EQ(r.code, 0) << c.args << r.err;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
    for (const char* bad : {"lobby-option 1011 0", "lobby-option 1007 x", "lobby-rows -1"})
        EXPECT_NE(RunZptool("screens", bad).code, 0) << bad;
}

} // namespace
