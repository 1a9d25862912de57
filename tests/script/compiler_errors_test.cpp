// Programs that do not compile: the message, the line it names, and main
// never runs.
#include "script/script_test_support.h"

#include <gtest/gtest.h>

namespace {

// Feeds small script programs to the compiler through ScriptRunner and checks that each faulty one
// is refused with the right message. A table holds the programs with a single error, and one test
// walks it, checking message, line and error count. The other tests cover what a table row can't
// show well: size and depth limits, declarations that outlive a run, line counting across included
// files, and a file that isn't there. Declarations stay in a runner between runs, so programs that
// must not affect each other each get their own.
struct ErrorCase
{
    const char* source;
    // The complete text of the last error, compared for equality, so a change of wording in the
    // compiler must be made here too.
    const char* message;
    // Counted from 1 within source alone; the test adds the line it puts in front.
    int line;
};

// Some rows pin limits and less obvious rules. An array may have 4096 elements but not 4097. Class
// R is refused for its total: 15 * 4096 = 61440, and pad brings it to 65536, though 4096 is a
// valid size by itself in Q. A negative size fails as a declaration, not as a size. A switch does
// not make continue valid, as a loop would. An unclosed block comment is reported on the line
// where it starts, while a missing brace is reported at the end of the text.
const ErrorCase kCompileErrors[] = {
    // Unbalanced braces.
    {"int x;\nvoid main()\n{\n    x = 1;\n", "missing '}'", 5},
    {"void main() { }\n}\n", "not expected '}'", 2},
    {"int x; void main() { if (x) }", "unexpected '}'", 1},
    {"void main() { /* never closed\n\n }", "missing '}'", 1},
    // Unknown names.
    {"void main()\n{\n    y = 1;\n}", "unrecognized token: y", 3},
    {"int x; void main() { x = z + 1; }", "unrecognized token: z", 1},
    {"void main() { foo(); }", "unrecognized token: foo", 1},
    {"foo x;", "invalid syntax: foo", 1},
    {"int x; void main() { x = p .w; }", "unrecognized token: p", 1},
    // Argument counts.
    {"int f(int a) { return a; }\nvoid main() { f(1, 2); }", "invalid number of arguments for 'f': 2 given, 1 declared",
     2},
    {"void g() { }\nvoid main() { g(1); }", "invalid number of arguments for 'g': 1 given, 0 declared", 2},
    {"int f(int a, int b) { return a; } int x; void main() { x = f(1); }",
     "invalid number of arguments for 'f': 1 given, 2 declared", 1},
    // Declarations.
    {"class P { int x; int x; }", "Duplicate class somponent name: x", 1},
    {"class P { foo x; }", "Invalid class component: foo", 1},
    {"class P { P inner; }", "Invalid class component: P", 1},
    {"class P { int 5; }", "Invalid class component name: 5", 1},
    {"class P { int a[0]; }", "Invalid array size: 0", 1},
    {"class P { int a[2; }", "missing ']'", 1},
    {"class 5 { }", "Invalid class name: 5", 1},
    {"class int { }", "Class already declared: int", 1},
    {"int a[x];", "invalid array declaration: a", 1},
    {"int a[0];", "invalid array 'a' size: 0", 1},
    {"int a[4097];", "invalid array 'a' size: 4097", 1},
    {"class Q { int a[4096]; } class R { Q q[15]; int pad[4096]; }", "Invalid array size: 4096", 1},
    {"int a[-3];", "invalid array declaration: a", 1},
    {"int 5;", "Invalid variable or function name: 5", 1},
    {"int x, float;", "Invalid variable or function name: float", 1},
    {"void x;", "invalid variable type: x", 1},
    {"int f(foo a) { }", "invalid argument type: foo", 1},
    {"int f(int 1) { }", "invalid argument name: 1", 1},
    {"int f(int a, int a) { }", "double argument name: a", 1},
    {"int f(int a { }", "invalid syntax: {", 1},
    {"void f()\nx", "missing '{'", 2},
    {"void f() { }\nvoid f() { }", "duplicate function name: f", 2},
    {"void main() { int 7; }", "Invalid variable name: 7", 1},
    {"void main() { int a; float a; }", "double argument name: a", 1},
    {"void main() { int a = 1; }", "missing ';'", 1},
    // Statements.
    {"void main() { break; }", "invalid break", 1},
    {"void main() { continue; }", "invalid continue", 1},
    {"int x; void main() { switch (x) { case 1: continue; } }", "invalid continue", 1},
    {"int x; void main() { x++ }", "missing ';'", 1},
    {"int x; void main() { x; }", "invalid syntax: ;", 1},
    {"int x; void main() { if x) x = 1; }", "missed '('", 1},
    {"int x; void main() { while (x x--; }", "missed ')'", 1},
    {"int x; void main() { for (x = 0; x < 3; x = x + 1) { } }", "invalid 'for' syntax", 1},
    {"int x; void main() { for (x = 0; x < 3 x++) { } }", "invalid 'for' syntax", 1},
    {"int x; void main() { switch x { } }", "missed '('", 1},
    {"int x; void main() { switch (x) case }", "missed '{'", 1},
    {"int x; void main() { switch (x) { x = 1; } }", "invalid syntax: x", 1},
    {"int x; void main() { switch (x) { case 1 x = 1; } }", "missed ':'", 1},
    {"int x; void main() { else x = 1; }", "invalid syntax: else", 1},
    // Expressions.
    {"int x; void main() { x = ; }", "unrecognized token: ;", 1},
    {"int x; void main() { x = (1 + 2; }", "No matching ')' in expression", 1},
    {"int x; void main() { x = ((1 < 2) && (2 < 3)); }", "No matching ')' in expression", 1},
    {"class P { int u; } P p; int x; void main() { x = p .w; }", "w isnt member of class P", 1},
    {"int x; void main() { x = x .w; }", "w isnt member of class int", 1},
    {"int a[3]; void main() { a[1 = 2; }", "A missing ']'", 1},
    {"int f() { return 1; } void main() { f; }", "missing '('", 1},
    {"int f(int a) { return a; } void main() { f(1; }", "invalid function argument", 1},
    {"void act() { } int x; void main() { x = act(); }", "function 'act' returns no value", 1},
    {"void main() { call t(); }", "'t' isnt variable", 1},
    {"int n; void main() { call n(); }", "invalid dynamic call syntax: 'n' must be string variable", 1},
    {"string s[2]; void main() { call s(); }", "'s' must be string variable", 1},
    {"void main() { call 5(); }", "invalid dynamic call syntax", 1},
    {"#file x\nvoid main() { }", "invalid file name: x", 1},
};

TEST(CompilerErrors, EachProgramFailsWithItsMessageAndLine)
{
    for (const ErrorCase& c : kCompileErrors)
    {
        // A new runner for each row, because names such as x, f and main recur and would be
        // refused as duplicates in a shared one.
        ScriptRunner runner;
        // A first line, so that no line is right by chance.
        std::string source = std::string("int first;\n") + c.source;
        EXPECT_FALSE(runner.Run(source)) << c.source;
        std::string where = "SCRIPT ERROR: file '" + runner.Path("test.s") + "', line: " + std::to_string(c.line + 1);
        EXPECT_TRUE(runner.Log().Contains(where)) << c.source << "\n" << runner.Log().Text();
        EXPECT_EQ(runner.LastError(), c.message) << c.source;
        // One error stops the compilation: nothing is reported after it.
        EXPECT_EQ(runner.Log().Count("SCRIPT ERROR"), 1u) << c.source << "\n" << runner.Log().Text();
    }
}

TEST(CompilerErrors, DeepNestingIsRefusedWithoutExhaustingTheStack)
{
    // The parentheses balance, so depth is the only reason to refuse the expression.
    const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
    // Four ways to nest: parentheses, a chain of unary operators, blocks, and if statements
    // without braces. Each has to reach the depth limit, so a kind of nesting that went uncounted
    // would show up here.
    const std::string cases[] = {
        "int x; void main() { x = " + deep + "; }",
        "int x; void main() { x = " + std::string(5000, '!') + "1; }",
        "void main() " + std::string(5000, '{') + std::string(5000, '}'),
        "int x; void main() { " + [] {
            // Builds 3000 nested ifs, each the body of the one before, with the final assignment
            // as the innermost body.
            std::string nested;
            for (int i = 0; i < 3000; ++i)
                nested += "if (x) ";
            return nested;
        }() + "x = 1; }",
    };
    for (const std::string& source : cases)
    {
        ScriptRunner runner;
        EXPECT_FALSE(runner.Run(source));
        // Prints only the start of the source on failure, as these programs run to thousands of
        // characters.
        EXPECT_EQ(runner.LastError(), "nesting too deep") << source.substr(0, 40);
    }
}

TEST(CompilerErrors, AClassOfMoreThan4096MembersIsRefused)
{
    std::string members;
    // Runs up to and including 4096, which makes 4097 members, m0 to m4096, one over the limit.
    // The names must differ, or the duplicate name error would come first.
    for (int i = 0; i <= 4096; ++i)
        members += "int m" + std::to_string(i) + "; ";
    ScriptRunner runner;
    EXPECT_FALSE(runner.Run("class Wide { " + members + "}"));
    EXPECT_EQ(runner.LastError(), "too many class components: Wide");
}

TEST(CompilerErrors, NamesOf260CharactersAreTooLong)
{
    // 259 characters is the longest name accepted. It is declared, assigned and then looked up,
    // which shows that the whole name works and not just its declaration.
    ScriptRunner accepted;
    std::string longest(259, 'a');
    EXPECT_TRUE(accepted.Run("int " + longest + "; void main() { " + longest + " = 3; }")) << accepted.Log().Text();
    EXPECT_EQ(accepted.Global(longest.c_str()), "3");

    // One character more is refused, and the message repeats the name in full.
    ScriptRunner refused;
    std::string tooLong(260, 'b');
    EXPECT_FALSE(refused.Run("int " + tooLong + ";"));
    EXPECT_EQ(refused.LastError(), "name is too long: " + tooLong);
}

// The failing half is a row of kCompileErrors: x = ((1 < 2) && (2 < 3)) stops with "No matching
// ')' in expression". Here the same test without the outer parentheses compiles, and x holds 1 for
// true.
TEST(CompilerErrors, AndInsideParenthesesFailsButCompilesWithout)
{
    ScriptRunner runner;
    EXPECT_TRUE(runner.Run("int x; void main() { x = (1 < 2) && (2 < 3); }")) << runner.Log().Text();
    EXPECT_EQ(runner.Global("x"), "1");
}

TEST(CompilerErrors, ASecondRunOfTheSameFileFindsItsDeclarations)
{
    ScriptRunner runner;
    const char* source = "class P { int u; } P p; void main() { p .u = 1; }";
    ASSERT_TRUE(runner.Run(source)) << runner.Log().Text();
    // The same text fails the second time because P is still declared from the first run; the
    // class is the first declaration to clash.
    EXPECT_FALSE(runner.Run(source));
    EXPECT_EQ(runner.LastError(), "Class already declared: P");
    // Another file name makes no difference: functions share one set of names across files. The
    // new name other passes, and main clashes with the one from the first run.
    EXPECT_FALSE(runner.Run("void other() { } void main() { }", "other.s"));
    EXPECT_EQ(runner.LastError(), "duplicate function name: main");
}

// Line numbers go on after an included file and after block comments.
TEST(CompilerErrors, LinesCountThroughIncludesAndBlockComments)
{
    {
        ScriptRunner runner;
        runner.Write("int a;\nint b;\nint c;\n", "inc.s");
        EXPECT_FALSE(runner.Run("int x;\n#include \"inc.s\"\nvoid main()\n{\n    q = 1;\n}\n"));
        EXPECT_TRUE(runner.Log().Contains("file '" + runner.Path("test.s") + "', line: 5")) << runner.Log().Text();
    }
    {
        ScriptRunner runner;
        runner.Write("int a;\n\nint 7;\n", "inc.s");
        EXPECT_FALSE(runner.Run("int x;\n#include \"inc.s\"\nvoid main() { }\n"));
        EXPECT_TRUE(runner.Log().Contains("inc.s', line: 3")) << runner.Log().Text();
    }
    {
        ScriptRunner runner;
        EXPECT_FALSE(runner.Run("/* one\n   two\n   three */\nvoid main()\n{\n    q = 1;\n}\n"));
        EXPECT_TRUE(runner.Log().Contains("line: 6")) << runner.Log().Text();
    }
}

TEST(CompilerErrors, AMissingFileIsReportedWithItsName)
{
    ScriptRunner runner;
    // Calls the compiler with a path directly, since Run takes program text. Nothing has written
    // absent.s, so the load itself fails, and the log must give the full path.
    EXPECT_FALSE(runner.Compiler().RunScript(runner.Path("absent.s").c_str()));
    EXPECT_TRUE(runner.Log().Contains("cant load script: " + runner.Path("absent.s"))) << runner.Log().Text();
}

} // namespace
