// Run-time errors: the message and line, and whether the script stops there
// (most errors) or goes on with the next command (a few).
#include "script/script_test_support.h"

#include <gtest/gtest.h>

namespace {

struct RunErrorCase
{
    const char* body; // of main, after the declarations below
    const char* message;
    int line;       // in the body, 1 for its first line; negative: -line of the declarations
    bool goesOn;    // the script runs to its end
};

// Each declaration keeps to one line, because the negative line numbers in the table count these
// lines. Adding or moving one means changing those numbers and kDeclarationLines.
const std::string kDeclarations = "class P { int u; }\n"
                                  "P p; int x; int a[3]; float f; string s; int done;\n"
                                  "int noValue() { return; }\n"
                                  "void hasNoValue() { return 1; }\n"
                                  "int wrongValue() { return 1.5; }\n"
                                  "int down(int n) { return down(n + 1); }\n"
                                  "int one(int v) { return v; }\n";
// Must equal the number of lines in kDeclarations, since the helper is given it to place the
// body's lines.
constexpr int kDeclarationLines = 7;

// The first fifteen rows stop the script and the last five, all "different types", let it go on.
// Writing outside an array stops, as in a[5] = 2, but reading outside one, as in x = a[7], only
// fails at the assignment and the script continues. The string row doubles "x" until the length
// limit ends an otherwise endless loop.
const RunErrorCase kRunErrors[] = {
    {"x = 1;\na[5] = 2;", "faile to access element: 5", 2, false},
    {"a[-1] = 2;", "faile to access element: -1", 1, false},
    {"a[1.5] = 2;", "invalid ALOIIEX argument type", 1, false},
    {"x[0] = 1;", "invalid ALOIIEX command", 1, false},
    {"s++;", "INC operation on non int value", 1, false},
    {"\n\nf--;", "DEC operation on non int value", 3, false},
    {"noValue();", "function must return value", -3, false},
    {"hasNoValue();", "void function return value", -4, false},
    {"x = wrongValue();", "incorrect error value 1 : 2", -5, false},
    {"x = down(0);", "call stack overflow in 'down'", -6, false},
    {"s = \"x\";\nwhile (1) s = s + s;", "string too long", 2, false},
    {"x = p + 1;", "invalid conversation attempt", 1, false},
    {"call s();", "function not found: ", 1, false},
    {"s = \"nowhere\"; call s();", "function not found: nowhere", 1, false},
    {"s = \"one\";\ncall s();", "invalid number of arguments for 'one': 0 given, 1 declared", 2, false},
    {"x = a[7];", "different types", 1, true},
    {"x = \"text\";", "different types", 1, true},
    {"f = 1;", "different types", 1, true},
    {"x = p;", "different types", 1, true},
    {"a = 5;", "different types", 1, true},
};

TEST(InterpreterErrors, EachErrorIsReportedWithItsLineAndStopsOrGoesOn)
{
    for (const RunErrorCase& c : kRunErrors)
    {
        // A new runner per row keeps the log and the globals of one failure out of the next.
        ScriptRunner runner;
        ExpectRunError(runner, kDeclarations, kDeclarationLines, c.body, c.message, c.line, c.goesOn);
    }
}

TEST(InterpreterErrors, AnErrorInAnIncludedFunctionNamesItsFileAndLine)
{
    ScriptRunner runner;
    // The file has to exist before Run, which compiles the include.
    runner.Write("int a[2];\nvoid poke(int i)\n{\n    a[i] = 1;\n}\n", "lib.s");
    EXPECT_FALSE(runner.Run("#include \"lib.s\"\nvoid main()\n{\n    poke(9);\n}\n"));
    EXPECT_EQ(runner.LastError(), "faile to access element: 9");
    EXPECT_TRUE(runner.Log().Contains("lib.s', line: 4")) << runner.Log().Text();
}

TEST(InterpreterErrors, TheFileAndLineOfTheCallerComeBackAfterACall)
{
    ScriptRunner runner;
    runner.Write("int twice(int v)\n{\n    return v * 2;\n}\n", "lib.s");
    EXPECT_FALSE(runner.Run("#include \"lib.s\"\nint a[2];\nvoid main()\n{\n    a[twice(3)] = 1;\n}\n"));
    EXPECT_EQ(runner.LastError(), "faile to access element: 6");
    EXPECT_TRUE(runner.Log().Contains("test.s', line: 5")) << runner.Log().Text();
}

TEST(InterpreterErrors, AStepLimitStopsAnEndlessLoop)
{
    ScriptRunner runner;
    // Nothing in the script ends its loop, so without a limit set before Run this test would not
    // return.
    runner.Machine().SetStepLimit(10000);
    EXPECT_FALSE(runner.Run("int x; void main() { while (1) x++; }"));
    EXPECT_EQ(runner.LastError(), "script stopped after 10000 commands in 'main'");
}

TEST(InterpreterErrors, AStepLimitCountsTheCopiesOfLargeValues)
{
    ScriptRunner runner;
    // The two assignments of main take only a few dozen commands, far below 1000. Only by counting
    // the 4096 copied elements as well does the run pass the limit.
    runner.Machine().SetStepLimit(1000);
    EXPECT_FALSE(runner.Run("int a[4096], b[4096]; int done; void main() { b = a; done = 1; }"));
    EXPECT_EQ(runner.LastError(), "script stopped after 1000 commands in 'main'");
    // Still 0, so the script stopped at the copy and did not reach the next assignment.
    EXPECT_EQ(runner.Global("done"), "0");
}

} // namespace
