// zptool scenery stdmesh: the procedural box's shape after each option.
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ZptoolSceneryStdMesh, EachOptionPrintsTheShapeItLeaves)
{
    const std::string unit = "stdmesh kind 0 vertices 36 triangles 12 radius 0.866 box -0.500 -0.500 -0.500 0.500 "
                             "0.500 0.500\n";
    const std::string sized = "stdmesh kind 0 vertices 36 triangles 12 radius 2.693 box -1.000 -1.500 -2.000 1.000 "
                              "1.500 2.000\n";
    const std::string none = "stdmesh kind -1 vertices 0 triangles 0 radius 0.000 box 0.000 0.000 0.000 0.000 "
                             "0.000 0.000\n";
    const struct
    {
        std::string args, out;
    } cases[] = {
        {"--create 0", unit},
        {"--create 1", none},
        {"--param 1,2,3,4 --create 0", none + unit},
        {"--create 0 --param 1,2,3,4", unit + sized},
        // Resized twice, and the size kept through a device loss.
        {"--create 0 --param 1,2,3,4 --param 1,1,1,1 --param 1,2,3,4 --lose-device", unit + sized + unit + sized + sized},
        {"--create 0 --param 2,9,9,9", unit + unit},
        {"--create 0 --lose-device --param 1,2,3,4", unit + unit + sized},
    };
    const std::string program = " --program " + ShellQuote(SourceDir() + "/data");
    for (const auto& c : cases)
    {
        const ToolResult r = RunZptool("scenery", "stdmesh " + c.args + program);
        ASSERT_EQ(r.code, 0) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
    for (const char* bad : {"--create", "--create x", "--param 1,2,3", "--size 2", "extra"})
        EXPECT_NE(RunZptool("scenery", std::string("stdmesh ") + bad + program).code, 0) << bad;
}

} // namespace
