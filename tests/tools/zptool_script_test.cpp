/*
 * Writes small scripts into a temporary folder, runs the script command of zptool on them and
 * compares exit code, standard output and standard error. The runs cover the printed form of
 * globals, the reports for broken scripts and wrong arguments, the command budget that stops a
 * loop without an end, and one native function. The folder object must outlive the runs that read
 * from it, so it is made first in a test.
 */
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>
#include <string>

namespace {
} // namespace

TEST(ZpToolScript, RunsMainAndPrintsTheGlobalsAsked)
{
    TempDir dir;
    // The first loop adds 1 + 2 + 3 + 4 = 10, so mean is 10 / 4.0 = 2.5, which prints with six
    // decimals.
    std::string file = dir.Write("sum.s", "int total; float mean; string text; int squares[3];\n"
                                          "class Pair { int a; string b; } Pair pair;\n"
                                          "void main()\n"
                                          "{\n"
                                          "    int i;\n"
                                          "    for (i = 1; i <= 4; i++) total = total + i;\n"
                                          "    mean = total / 4.0;\n"
                                          "    text = \"sum \" + total;\n"
                                          "    for (i = 0; i < 3; i++) squares[i] = i * i;\n"
                                          "    pair .a = 7; pair .b = \"seven\";\n"
                                          "}\n");
    // TEXT finds the global declared as text, and the output repeats the name as it was asked for.
    // Arrays and objects print their elements in braces.
    ToolResult r = RunZptool("script", file + " --print total --print mean --print TEXT --print squares --print pair");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "total = 10\nmean = 2.500000\nTEXT = sum 10\nsquares = {0, 1, 4}\npair = {7, seven}\n");
    EXPECT_EQ(r.err, "");
}

TEST(ZpToolScript, ErrorsPrintTheScriptErrorLineAndExitWithOne)
{
    TempDir dir;
    const struct
    {
        const char* source;
        const char* message;
        int line;
    } cases[] = {
        {"int x;\nvoid main()\n{\n    x = y;\n}\n", "unrecognized token: y", 4},
        {"int a[2];\nvoid main()\n{\n\n    a[2] = 1;\n}\n", "faile to access element: 2", 5},
        {"void main()\n{\n", "missing '}'", 3},
    };
    for (const auto& c : cases)
    {
        std::string file = dir.Write("bad.s", c.source);
        ToolResult r = RunZptool("script", file + " --print x");
        EXPECT_EQ(r.code, 1) << c.source;
        // The first source does declare x, yet a script that fails prints no globals at all.
        EXPECT_EQ(r.out, "") << c.source;
        std::string where = "SCRIPT ERROR: file '" + file + "', line: " + std::to_string(c.line);
        EXPECT_NE(r.err.find(where), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(ZpToolScript, BadArgumentsAndUnknownNamesFail)
{
    TempDir dir;
    std::string file = dir.Write("ok.s", "int x; void main() { x = 1; }\n");
    ToolResult r = RunZptool("script", file + " --print x --print nothing");
    EXPECT_EQ(r.code, 1);
    // The names are handled in order, so x is already on standard output when the unknown name
    // fails the run.
    EXPECT_EQ(r.out, "x = 1\n");
    EXPECT_NE(r.err.find("no global variable 'nothing'"), std::string::npos) << r.err;

    // In turn: no arguments, an option without its value, two script files, and no script file.
    for (const std::string& args : {std::string(""), file + " --print", file + " " + file, std::string("--print x")})
    {
        r = RunZptool("script", args);
        EXPECT_EQ(r.code, 1) << args;
        EXPECT_NE(r.err.find("usage: zptool script"), std::string::npos) << args << "\n" << r.err;
    }

    r = RunZptool("script", dir.File("absent.s"));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cant load script: " + dir.File("absent.s")), std::string::npos) << r.err;
}

TEST(ZpToolScript, StepsStopsAnEndlessScriptNamingItsFunction)
{
    TempDir dir;
    std::string file = dir.Write("spin.s", "int x;\nvoid spin()\n{\n    while (1)\n        x++;\n}\nvoid main()\n{\n"
                                           "    spin();\n}\n");
    // The loop runs in spin, called from main, and the report must name the inner function where
    // the budget ran out.
    ToolResult r = RunZptool("script", file + " --steps 5000 --print x");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("script stopped after 5000 commands in 'spin'"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");

    // A finite script runs to its end under a budget large enough.
    std::string count = dir.Write("count.s", "int x;\nvoid main()\n{\n    while (x < 100)\n        x++;\n}\n");
    r = RunZptool("script", count + " --steps 5000 --print x");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "x = 100\n");
    // Zero is accepted as a budget and the hundred rounds still finish, while a negative number or
    // a word is refused.
    EXPECT_EQ(RunZptool("script", count + " --steps 0 --print x").out, "x = 100\n");
    EXPECT_EQ(RunZptool("script", count + " --steps -3 --print x").code, 1);
    EXPECT_EQ(RunZptool("script", count + " --steps many --print x").code, 1);
}

// Without --steps the game's own budget (lScriptStepLimit) stops a script
// that never ends.
TEST(ZpToolScript, EndlessScriptStopsAtTheGamesBudgetByDefault)
{
    TempDir dir;
    std::string file = dir.Write("spin.s", "void main()\n{\n    while (1)\n        ;\n}\n");
    ToolResult r = RunZptool("script", file);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("script stopped after 100000000 commands in 'main'"), std::string::npos) << r.err;
}

TEST(ZpToolScript, ScriptsCallTheToolsNativeAbs)
{
    TempDir dir;
    // The smallest int is written as a subtraction because 2147483648 does not fit a signed 32-bit
    // int. Its positive counterpart does not fit either, so Abs gives the same negative value
    // back.
    std::string file = dir.Write("abs.s", "int a, b, c;\nvoid main()\n{\n    a = Abs(-7);\n    b = Abs(7);\n"
                                          "    c = Abs(-2147483647 - 1);\n}\n");
    ToolResult r = RunZptool("script", file + " --print a --print b --print c");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "a = 7\nb = 7\nc = -2147483648\n");
}
