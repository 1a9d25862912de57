/*
 * Checks that zptool without a command, or with an unknown one, exits with 1 and explains itself
 * on stderr.
 */
#include "support/zptool_runner.h"

#include <gtest/gtest.h>


TEST(ZpTool, NoCommandOrUnknownCommandPrintsUsageAndFails)
{
    ToolResult r = RunZptool("");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("usage: zptool"), std::string::npos);
    r = RunZptool("no-such-command");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("unknown command 'no-such-command'"), std::string::npos);
    EXPECT_TRUE(r.out.empty());
}
