// zptool net identity, check-identity, turntimer and timescale.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

std::string Replace(std::string text, const std::string& from, const std::string& to, size_t nth)
{
    size_t at = std::string::npos;
    for (size_t i = 0, start = 0; i <= nth; ++i, start = at + 1)
        if ((at = text.find(from, start)) == std::string::npos)
            return text;
    return text.replace(at + from.size(), to.size(), to);
}

TEST(ZptoolNetGame, CheckIdentityRefusesWhatAJoinWouldRefuse)
{
    const std::string program = "--program " + ShellQuote(BinaryDir() + "/game");
    ToolResult local = RunZptool("net identity", program);
    ASSERT_EQ(local.code, 0) << local.err;
    ASSERT_NE(local.out.find("Name=\"main\""), std::string::npos) << local.out;
    ASSERT_NE(local.out.find("Name=\"module\""), std::string::npos) << local.out;
    // The first Hash1 is the main data's, the second the program's.
    struct Case
    {
        const char* name;
        std::string text;
        const char* out;
    };
    const std::string main = Replace(local.out, "Hash1=\"", "ff", 0);
    const Case cases[] = {
        {"the same text", local.out, "match\n"},
        {"the same digests with a line end less", local.out.substr(0, local.out.size() - 1), "match\n"},
        {"main data differs", main, "error net_main_data_mismatch\n"},
        {"program differs", Replace(local.out, "Hash1=\"", "ff", 1), "error net_exe_mudule_mismatch\n"},
        {"both differ", Replace(main, "Hash1=\"", "ff", 1), "error net_exe_mudule_mismatch\n"},
        {"empty", "", "error net_cant_join_lobby\n"},
        {"garbage", "Name=\"main\",UUID=\"x\"", "error net_unknown_data_mismatch\n"},
    };
    TempDir dir;
    for (const Case& c : cases)
    {
        const std::string file = dir.File("identity.txt");
        std::ofstream(file, std::ios::binary) << c.text;
        ToolResult result = RunZptool("net check-identity", ShellQuote(file) + " " + program);
        EXPECT_EQ(result.code, 0) << c.name << result.err;
        EXPECT_EQ(result.out, c.out) << c.name;
    }
}

TEST(ZptoolNetGame, TurnTimerSyncsOncePerSecondAndEndsTheTurnOnce)
{
    struct Case
    {
        const char* args;
        const char* out;
    };
    const Case cases[] = {
        {"--start 3.5 --dt 0.25 --frames 40", "sync 3.25\nsync 2.25\nsync 1.25\nsync 0.25\nend-turn\n"},
        {"--start 3.5 --dt 0.25 --frames 6", "sync 3.25\nsync 2.25\n"},
        {"--start 1 --dt 2 --frames 5", "end-turn\n"},
        {"--start 2 --dt 0.5 --frames 0", ""},
    };
    for (const Case& c : cases)
    {
        ToolResult result = RunZptool("net turntimer", c.args);
        EXPECT_EQ(result.code, 0) << c.args << result.err;
        EXPECT_EQ(result.out, c.out) << c.args;
    }
    EXPECT_NE(RunZptool("net turntimer", "--start 0 --dt 1 --frames 3").code, 0);
}

TEST(ZptoolNetGame, TimeScaleRisesWhileFarBehindAndFallsOnceCaughtUp)
{
    struct Case
    {
        const char* args;
        const char* out;
    };
    const Case cases[] = {
        {"--lag 12 --seconds 18 --dt 0.25", "scale 12.25 1.5\nscale 17.50 2.25\n"},
        {"--lag 0 --seconds 16 --dt 0.25 --from 3 --base 1.5", "scale 5.25 2\nscale 10.50 1.5\n"},
        {"--lag 5 --seconds 30 --dt 0.25", ""},
    };
    for (const Case& c : cases)
    {
        ToolResult result = RunZptool("net timescale", c.args);
        EXPECT_EQ(result.code, 0) << c.args << result.err;
        EXPECT_EQ(result.out, c.out) << c.args;
    }
}

} // namespace
