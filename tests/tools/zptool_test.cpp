#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {
const std::string kTool = ZP_BINARY_DIR "/tools/zptool/zptool";
}

TEST(ZpTool, NoCommandOrUnknownCommandPrintsUsageAndFails)
{
    std::string out, err;
    EXPECT_EQ(RunCommand(kTool, &out, &err), 1);
    EXPECT_NE(err.find("usage: zptool"), std::string::npos);
    EXPECT_EQ(RunCommand(kTool + " no-such-command", &out, &err), 1);
    EXPECT_NE(err.find("unknown command 'no-such-command'"), std::string::npos);
    EXPECT_TRUE(out.empty());
}
