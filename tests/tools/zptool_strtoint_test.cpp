/*
 * Checks the number the strtoint command prints for a text, and its usage message.
 */
#include "support/zptool_runner.h"

#include <gtest/gtest.h>


TEST(ZpToolStrToInt, PrintsTheSignedValue)
{
    struct Case
    {
        const char* argument; // as the shell sees it
        const char* printed;
    };
    // Values wrap to signed 32 bits, so 0xFFFFFFFF prints -1. Reading stops at the first character
    // that does not fit, as in -12abc.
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
        ToolResult r = RunZptool("strtoint", c.argument);
        EXPECT_EQ(r.code, 0) << c.argument << ": " << r.err;
        EXPECT_EQ(r.out, c.printed) << c.argument;
    }
}

TEST(ZpToolStrToInt, WrongArgumentCountPrintsUsage)
{
    // The leading space parts the arguments from the command name.
    for (const char* arguments : {"", " 1 2"})
    {
        ToolResult r = RunZptool(std::string("strtoint") + arguments);
        EXPECT_EQ(r.code, 1) << arguments;
        EXPECT_NE(r.err.find("usage: zptool strtoint TEXT"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}
