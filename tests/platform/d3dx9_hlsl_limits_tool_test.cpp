// zptool d3dx compile on a hostile shader source: brackets nested too deep
// are refused with the file and line.

#include "hlsl_limit_sources.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>

using hlsltest::Repeat;
using hlsltest::Returning;

namespace {

TEST(HlslLimitsTool, ZptoolCompileRefusesDeepNestingWithTheLine)
{
    TempDir dir;
    std::string file = dir.Write("deep.fx", Returning(Repeat("(", 5000) + "1" + Repeat(")", 5000)));
    ToolResult result = RunZptool("d3dx", "compile " + ShellQuote(file) + " --profile ps_2_0 --entry ps_main");
    EXPECT_EQ(result.code, 1);
    EXPECT_NE((result.out + result.err).find("deep.fx(3): error: brackets nested deeper than 128 levels"),
              std::string::npos)
        << result.out << result.err;
}

} // namespace
