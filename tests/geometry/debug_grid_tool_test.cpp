// zptool objects grid: the debug grid's lines counted by colour, and its
// extent.

#include "support/zptool_runner.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Runs the tool's grid command and compares its exit code and the start of its output with known
// counts and extents, then checks that incomplete or out-of-range arguments fail.
TEST(ZptoolObjectsGrid, CountsTheLinesByColourAndTheirExtent)
{
    struct
    {
        const char* args;
        const char* expected;
    } cases[] = {
        {"--hex 1 --size 1 --angle 0", "crosses 1 axis 2 square 0 hex 6\nextent -1.500000 1.500000 -1.299038 1.299038\n"},
        {"--hex 1 --size 32", "crosses 1024 axis 2 square 2046 hex 3199\n"},
        {"--hex 0 --size 32", "crosses 0 axis 2 square 64 hex 0\nextent -16.000000 16.000000 -16.000000 16.000000\n"},
        {"--hex 0 --size 5 --step 2", "crosses 0 axis 2 square 10 hex 0\nextent -5.000000 6.000000 -5.000000 6.000000\n"},
    };
    for (const auto& c : cases)
    {
        ToolResult r = RunZptool("objects", std::string("grid ") + c.args);
        ASSERT_EQ(r.code, 0) << r.err;
        // Only as many characters as expected are compared, so a case may leave out the extent
        // line.
        EXPECT_EQ(r.out.substr(0, std::string(c.expected).size()), c.expected) << c.args;
    }
    // Here --hex is absent, --hex is 2, the size is 0, and --step has no value.
    for (const char* bad : {"--size 4", "--hex 2 --size 4", "--hex 1 --size 0", "--hex 1 --size 4 --step"})
        EXPECT_NE(RunZptool("objects", std::string("grid ") + bad).code, 0) << bad;
}

} // namespace
