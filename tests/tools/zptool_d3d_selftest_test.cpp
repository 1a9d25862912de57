#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TEST(ZpToolD3DSelftest, NullBackendPassesEveryCheck)
{
    ToolResult r = RunZptool("d3d", "selftest --backend null");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    std::istringstream in(r.out);
    int checks = 0;
    for (std::string line; std::getline(in, line); ++checks)
        EXPECT_EQ(line.rfind("ok ", 0), 0u) << line;
    EXPECT_GT(checks, 0);
    // The null-only checks ran too.
    EXPECT_NE(r.out.find("ok null-device-loss\n"), std::string::npos);
    EXPECT_NE(r.out.find("ok reset-refusal\n"), std::string::npos);
}

TEST(ZpToolD3DSelftest, AnUnavailableBackendFails)
{
    ToolResult r = RunZptool("d3d", "selftest --backend nosuch");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "FAIL backend: nosuch not available\n");
}

TEST(ZpToolD3DSelftest, NeedsTheBackendOption)
{
    EXPECT_EQ(RunZptool("d3d", "selftest").code, 1);
    EXPECT_EQ(RunZptool("d3d", "selftest null").code, 1);
}

}  // namespace
