#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {
const std::string kTool = ZP_BINARY_DIR "/tools/zptool/zptool";
}

TEST(ZpToolStrToInt, PrintsTheSignedValue)
{
    struct Case
    {
        const char* argument; // as the shell sees it
        const char* printed;
    };
    const Case cases[] = {
        {"42", "42\n"},
        {"'  #ff'", "255\n"},
        {"0x", "0\n"},
        {"-12abc", "-12\n"},
        {"0X12", "0\n"},
        {"0xFFFFFFFF", "-1\n"},
        {"2147483648", "-2147483648\n"},
        {"''", "0\n"},
    };
    for (const Case& c : cases)
    {
        std::string out, err;
        EXPECT_EQ(RunCommand(kTool + " strtoint " + c.argument, &out, &err), 0) << c.argument << ": " << err;
        EXPECT_EQ(out, c.printed) << c.argument;
    }
}

TEST(ZpToolStrToInt, WrongArgumentCountPrintsUsage)
{
    for (const char* arguments : {"", " 1 2"})
    {
        std::string out, err;
        EXPECT_EQ(RunCommand(kTool + " strtoint" + arguments, &out, &err), 1) << arguments;
        EXPECT_NE(err.find("usage: zptool strtoint TEXT"), std::string::npos) << err;
        EXPECT_TRUE(out.empty());
    }
}
