/*
 * Runs zptool's cubic and quadratic commands on fixed coefficients and compares the printed line,
 * which is the number of distinct real roots followed by the roots in rising order. Having no root
 * is a valid answer with exit code 0; only malformed arguments fail.
 */
#include "support/zptool_runner.h"

#include <gtest/gtest.h>


TEST(ZpToolMath, SolversPrintCountThenAscendingRoots)
{
    struct Case
    {
        const char* args;
        const char* out;
    };
    // The middle argument of quadratic is half the linear coefficient: "0 2 3" means 4x + 3 = 0
    // and gives -0.75. The arguments of cubic are the plain coefficients. Repeated roots are
    // printed once, and a leading zero lowers the degree.
    const Case cases[] = {
        {"cubic 1 -6 11 -6", "3 1 2 3\n"},
        {"cubic 2 -4 -22 24", "3 -3 1 4\n"},
        {"cubic 1 -3 3 -1", "1 1\n"},
        {"cubic 1 0 0 -8", "1 2\n"},
        {"cubic 0 1 0 -4", "2 -2 2\n"},
        {"cubic 0 0 0 5", "0\n"},
        {"quadratic 1 0 -4", "2 -2 2\n"},
        {"quadratic 1 0 -2", "2 -1.41421 1.41421\n"},  // %g: six significant digits
        {"quadratic 0 2 3", "1 -0.75\n"},
        {"quadratic 1 -1 1", "1 1\n"},
        {"quadratic 1 0 1", "0\n"},
        {"quadratic 0 0 3", "0\n"},
        {"quadratic 4 0.5 -0.5", "2 -0.5 0.25\n"},  // 4x^2 + x - 0.5
    };
    for (const Case& c : cases)
    {
        ToolResult r = RunZptool(c.args);
        EXPECT_EQ(r.code, 0) << c.args << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
}

TEST(ZpToolMath, BadArgumentsFailWithAMessage)
{
    // Besides wrong counts, this covers trailing letters, an empty word, nan, and 1e999, which is
    // too large for a double.
    const char* cases[] = {
        "cubic 1 2 3",        "cubic 1 2 3 4 5", "cubic 1 2 x 4", "cubic 1 2 3 4z",
        "quadratic 1 nan 2",  "quadratic 1 2",   "quadratic 1 2 1e999", "quadratic '' 1 2",
    };
    for (const char* args : cases)
    {
        ToolResult r = RunZptool(args);
        EXPECT_EQ(r.code, 1) << args;
        EXPECT_TRUE(r.out.empty()) << args;
        EXPECT_FALSE(r.err.empty()) << args;
    }
}
