// zptool gfx loading-layout: the loading screen's layout on the command line.

#include "support/zptool_runner.h"

#include <gtest/gtest.h>

TEST(ZptoolLoadingLayout, PrintsTheLayoutForTheScreenAndPicture)
{
    struct Case
    {
        const char* args;
        const char* out;
    };
    const Case cases[] = {
        {"1024 768", "k 1.0000 s 0.7500 m 75 b 0 f 0.6035 left 203 right 821\n"},
        {"1920 1080", "k 1.1111 s 1.0547 m 57 b 48 f 0.9434 left 477 right 1443\n"},
        {"1280 1024 1024 512", "k 1.0000 s 1.0000 m 100 b 0 f 1.6094 left -184 right 1464\n"},
    };
    for (const Case& c : cases)
    {
        ToolResult result = RunZptool("gfx", std::string("loading-layout ") + c.args);
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, c.out) << c.args;
    }
}

TEST(ZptoolLoadingLayout, RefusesMissingOrBadSizes)
{
    for (const char* args : {"", "1024", "1024 768 512", "0 768", "1024 -1", "1024 768 64 x", "1e3 768"})
    {
        ToolResult result = RunZptool("gfx", std::string("loading-layout ") + args);
        EXPECT_EQ(result.code, 1) << args;
        EXPECT_NE(result.err.find("usage"), std::string::npos) << args;
    }
}

TEST(ZptoolLoadingLayout, SampleTextsHoldTheLoadingText)
{
    ToolResult result = RunZptool("translate", "--texts " + ShellQuote(SourceDir() + "/data/System/Texts") +
                                                   " --lang English str_splash_screen_text");
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "L  o  a  d  i  n  g  .  .  .\n");
}
