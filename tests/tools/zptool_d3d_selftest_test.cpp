/*
 * Runs the tool's Direct3D self-test on the null and gl back ends and checks its report, which has
 * one line per check. PassedChecks turns a report into check names and fails on a line that
 * doesn't start with "ok "; SharedChecks then drops the names that belong to one back end. What is
 * left must be the same for both, so a check added to one back end needs either its prefix or a
 * partner in the other. The last tests cover an unknown back end and a missing option.
 */
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The check names of a run, every line of which must say "ok".
std::vector<std::string> PassedChecks(const ToolResult& r)
{
    std::vector<std::string> names;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
    {
        // EXPECT rather than ASSERT, so one run reports all the failed checks and not just the
        // first.
        EXPECT_EQ(line.rfind("ok ", 0), 0u) << line;
        names.push_back(line.substr(3));
    }
    return names;
}

// The checks a back end makes alone carry its name as a prefix.
std::vector<std::string> SharedChecks(const std::vector<std::string>& names)
{
    std::vector<std::string> shared;
    for (const std::string& name : names)
        if (name.rfind("null-", 0) != 0 && name.rfind("gl-", 0) != 0)
            shared.push_back(name);
    return shared;
}

TEST(ZpToolD3DSelftest, NullBackendPassesEveryCheck)
{
    ToolResult r = RunZptool("d3d", "selftest --backend null");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    std::vector<std::string> names = PassedChecks(r);
    EXPECT_FALSE(SharedChecks(names).empty());
    // The null-only checks ran too.
    EXPECT_NE(r.out.find("ok null-device-loss\n"), std::string::npos);
    // This name has no prefix, so SharedChecks keeps it and the comparison of the two back ends
    // below expects it from gl as well.
    EXPECT_NE(r.out.find("ok reset-refusal\n"), std::string::npos);
    EXPECT_EQ(r.out.find("ok gl-"), std::string::npos);
}

TEST(ZpToolD3DSelftest, BothBackendsPassTheSameSharedChecks)
{
    ToolResult null = RunZptool("d3d", "selftest --backend null");
    ToolResult gl = RunZptool("d3d", "selftest --backend gl");
    EXPECT_EQ(null.code, 0) << null.out << null.err;
    EXPECT_EQ(gl.code, 0) << gl.out << gl.err;
    std::vector<std::string> nullShared = SharedChecks(PassedChecks(null));
    std::vector<std::string> glShared = SharedChecks(PassedChecks(gl));
    // Vectors compare in order, so both back ends must also run the shared checks in the same
    // sequence.
    EXPECT_EQ(nullShared, glShared);
    // Equal lists would still pass if a rule were gone from both, so these are asked for by name.
    // Looking in the gl list is enough once the two are equal.
    for (const char* rule :
         {"programs", "viewport-depth-range", "caps-table", "lock-rules", "reference-counts", "buffer-nested-locks",
          "priorities-and-autogen-filters", "multiply-transform-order", "scissor-rect-bounds", "texture-binding-rules",
          "lights-beyond-active-count", "user-pointer-draw-unbinding", "clear-arguments", "draw-arguments",
          "declaration-rules", "fvf-declaration", "indexed-draw-ranges", "stream-reach"})
        EXPECT_NE(std::find(glShared.begin(), glShared.end(), rule), glShared.end()) << rule;
    // The gl-only checks ran on gl alone.
    EXPECT_NE(gl.out.find("ok gl-winding\n"), std::string::npos);
    EXPECT_EQ(gl.out.find("ok null-"), std::string::npos);
}

TEST(ZpToolD3DSelftest, AnUnavailableBackendFails)
{
    ToolResult r = RunZptool("d3d", "selftest --backend nosuch");
    EXPECT_EQ(r.code, 1);
    // The failure goes to the standard output in the form of the report, with FAIL in place of
    // "ok".
    EXPECT_EQ(r.out, "FAIL backend: nosuch not available\n");
}

TEST(ZpToolD3DSelftest, NeedsTheBackendOption)
{
    EXPECT_EQ(RunZptool("d3d", "selftest").code, 1);
    // A back end named without --backend doesn't count.
    EXPECT_EQ(RunZptool("d3d", "selftest null").code, 1);
}

}  // namespace
