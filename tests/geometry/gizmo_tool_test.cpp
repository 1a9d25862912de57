// zptool objects gizmo: the handle a ray through the screen centre meets,
// and the arguments it refuses.

#include "support/zptool_runner.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Runs the tool's gizmo command as a separate program and compares its printed handle and exit
// code. Each row goes through RunZptool with the data directory appended, and refused arguments
// need only a nonzero code.
TEST(ZptoolObjectsGizmo, PrintsTheHandleOnTheRayThroughTheScreenCentre)
{
    const std::string program = " --program " + ShellQuote(SourceDir() + "/data");
    struct
    {
        const char* args;
        // In the two ring rows, 0.1677051 is sqrt(0.225² - 0.15²), the ring's z at x = 0.15. Its
        // sign alone picks the far or the near half.
        const char* expected;
    } cases[] = {
        {"--tool 1 --eye 0,0,-2 --object 0,0,5 --through 0.1,0.1,0", "handle 4\n"},
        {"--tool 0 --eye 0,0,-2 --object 0,0,5 --through 0.1,0.1,0", "handle 0\n"},
        {"--tool 1 --local 1 --eye 0,0,-2 --object 0,0,5 --through 0.15,0,0", "handle 1\n"},
        {"--tool 3 --eye 0.15,0.3,-2 --object -0.3,-0.6,4 --through 0.15,0,0.1677051", "handle 0\n"},
        {"--tool 3 --eye 0.15,0.3,-2 --object -0.3,-0.6,4 --through 0.15,0,-0.1677051", "handle 8\n"},
    };
    for (const auto& c : cases)
    {
        ToolResult r = RunZptool("objects", std::string("gizmo ") + c.args + program);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.expected) << c.args;
    }
    // The eye equals the through point here, so the ray would have no direction.
    EXPECT_NE(RunZptool("objects", "gizmo --tool 1 --eye 0,0,0 --object 0,0,5 --through 0,0,0" + program).code, 0);
    EXPECT_NE(RunZptool("objects", "gizmo --tool 1 --eye 0,0 --object 0,0,5 --through 1,0,0" + program).code, 0);
    EXPECT_NE(RunZptool("objects", "gizmo --tool 1 --local 2 --eye 0,0,-2 --object 0,0,5 --through 1,0,0" + program)
                  .code,
              0);
}

} // namespace
