// Small programs and the globals they leave.
#include "script/script_test_support.h"

#include <gtest/gtest.h>

namespace {

// Runs small script programs from source text and compares the values their globals hold
// afterwards. One test walks a table of programs, each row giving the source, the globals to read
// and the text they must produce. The other tests build their own runner for what a row can't
// express: a global bound to a C++ variable, an included file, the stack left after main, and a
// function with 600 locals. In each, the program has to run before its globals are read, and the
// runner's log is attached to most failures.
struct ProgramCase
{
    const char* name;
    const char* source;
    // Separated by ';' with none at the end. An array or record is named once and read whole, as
    // in "a;total".
    const char* globals; // names to read
    // Compared as exact text: "name=value;" for each name in the order asked, the last ';'
    // included. Floats carry six decimals, strings no quotes, and arrays and records nest in
    // braces.
    const char* expected;
};

// Several rows pin rules that differ from C++: a matching case does not fall through into the next
// label, string comparison ignores case, dividing by zero yields the left operand, and '^' is a
// power that binds tighter than '*', so 2 * 3 ^ 2 is 18. In the nested loops, i = 0, 2, 3 and 4
// add 1, 3, 4 and 5 pairs, which makes 13.
const ProgramCase kPrograms[] = {
    {"while loop", "int n, sum; void main() { n = 0; sum = 0; while (n < 10) { n++; sum = sum + n; } }", "n;sum",
     "n=10;sum=55;"},
    {"for loop with a local counter",
     "int sum; void main() { int i; sum = 0; for (i = 10; i > 0; i--) sum = sum + i * i; }", "sum", "sum=385;"},
    {"nested loops with break and continue",
     "int pairs;\n"
     "void main()\n"
     "{\n"
     "    int i; int j;\n"
     "    pairs = 0;\n"
     "    for (i = 0; i < 5; i++)\n"
     "    {\n"
     "        if (i == 1) continue;\n"
     "        for (j = 0; j < 5; j++)\n"
     "        {\n"
     "            if (j > i) break;\n"
     "            pairs = pairs + 1;\n"
     "        }\n"
     "    }\n"
     "}\n",
     "pairs", "pairs=13;"},
    {"break and continue in single-statement loop bodies",
     "int a, b; void main() { a = 0; while (a < 100) if (a == 7) break; else a++;\n"
     "b = 0; for (a = 0; a < 10; a++) if (a % 2) continue; else b = b + a; }",
     "a;b", "a=10;b=20;"},
    {"switch without fall-through",
     "int r, hits;\n"
     "void pick(int v) { switch (v) { case 1: r = 10; case 2: r = 20; case 3: r = 30; } }\n"
     "void main() { pick(2); hits = r; pick(4); }",
     "r;hits", "r=20;hits=20;"},
    {"switch: break stops later cases, equal cases all run",
     "int r; void main() { r = 0; switch (3) { case 3: r = r + 1; case 3: r = r + 10; break; case 3: r = r + 100; } }",
     "r", "r=11;"},
    {"switch on a string ignores case",
     "int r; void main() { string k; k = \"Beta\"; switch (k) { case \"alpha\": r = 1; case \"BETA\": r = 2; } }",
     "r", "r=2;"},
    {"nested calls", "int r; int sq(int v) { return v * v; } int add(int a, int b) { return a + b; }\n"
                     "void main() { r = add(sq(3), add(sq(2), 1)); }",
     "r", "r=14;"},
    {"recursion", "int r, f; int fact(int n) { if (n <= 1) return 1; return n * fact(n - 1); }\n"
                  "int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
                  "void main() { r = fact(10); f = fib(15); }",
     "r;f", "r=3628800;f=610;"},
    {"locals are fresh in every call",
     "int r; int count(int n) { int seen; seen = seen + n; return seen; } void main() { count(5); r = count(7); }",
     "r", "r=7;"},
    {"string arithmetic", "string s, t; void main() { s = \"ab\"; s = s + \"cd\" + \"!\"; t = \"x\" + 1 + 2; }",
     "s;t", "s=abcd!;t=x12;"},
    {"float arithmetic", "float a, b, c; void main() { a = 1.5 * 4; b = 7.0 / 2; c = 7.0 % 2; }", "a;b;c",
     "a=6.000000;b=3.500000;c=0.500000;"},
    {"integer division and modulo truncate",
     "int a, b, c, d; void main() { a = 7 / 2; b = -7 / 2; c = 7 % 3; d = -7 % 3; }", "a;b;c;d",
     "a=3;b=-3;c=1;d=-1;"},
    {"division by zero leaves the operand", "int a; float f; void main() { a = 9 / 0; f = 2.5 / 0; }", "a;f",
     "a=9;f=2.500000;"},
    {"conversions: the narrower operand takes the wider type",
     "float a; string s, t;\n"
     "void main() { a = 1 + 0.25; s = \"n=\" + 5; t = 2.5 + \"x\"; }",
     "a;s;t", "a=1.250000;s=n=5;t=2.500000x;"},
    {"precedence", "int a, b, c, d; void main() { a = 2 + 3 * 4; b = (2 + 3) * 4; c = 2 * 3 ^ 2; d = 10 - 4 - 3; }",
     "a;b;c;d", "a=14;b=20;c=18;d=3;"},
    {"comparisons", "int a, b, c, d, e; void main() { a = 2 < 3; b = 2.5 >= 3; c = 2 == 2.0;\n"
                    "d = \"Ab\" == \"aB\"; e = \"abc\" > \"a\"; }",
     "a;b;c;d;e", "a=1;b=0;c=1;d=1;e=0;"},
    {"logic and short circuit",
     "int a, b, c, calls; int mark() { calls++; return 1; }\n"
     "void main() { a = 0 && mark(); b = 1 || mark(); c = 2 && mark(); }",
     "a;b;c;calls", "a=0;b=1;c=1;calls=1;"},
    {"unary operators", "int a, b, c; float f; void main() { a = -5; b = !0; c = - -3; f = -2.5; }", "a;b;c;f",
     "a=-5;b=1;c=3;f=-2.500000;"},
    {"if else chains", "int r; void grade(int v) { if (v > 90) r = 1; else if (v > 50) r = 2; else r = 3; }\n"
                       "int a, b, c; void main() { grade(95); a = r; grade(60); b = r; grade(10); c = r; }",
     "a;b;c", "a=1;b=2;c=3;"},
    {"arrays", "int a[4]; int total; void main() { int i; for (i = 0; i < 4; i++) a[i] = i * i;\n"
               "total = a[1] + a[2] + a[3]; }",
     "a;total", "a={0, 1, 4, 9};total=14;"},
    {"records and arrays of records",
     "class Pt { int x; int y; } class Path { Pt pts[2]; string name; }\n"
     "Path path; Pt p; int sum;\n"
     "void main() { p .x = 3; p .y = 4; path .pts[1] .x = 7; path .name = \"walk\"; sum = p .x * p .y + path .pts[1] "
     ".x; }",
     "p;path;sum", "p={3, 4};path={{{0, 0}, {7, 0}}, walk};sum=19;"},
    {"records copy by assignment", "class Pt { int x; int y; } Pt a, b; void main() { a .x = 1; a .y = 2; b = a; a .x = 9; }",
     "a;b", "a={9, 2};b={1, 2};"},
    {"local arrays and records", "class Pt { int x; int y; } int r;\n"
                                 "void main() { Pt p; int v[3]; v[2] = 5; p .y = v[2] * 2; r = p .y + v[0]; }",
     "r", "r=10;"},
    {"dynamic call by a name in a string",
     "int r; string which; void one() { r = 1; } int two() { return 2; }\n"
     "void main() { which = \"one\"; call which(); which = \"TWO\"; r = r + call which(); }",
     "r", "r=3;"},
    {"missing ';' after an assignment is reported, and the program runs", "int a, b; void main() { a = 1 b = 2; }",
     "a;b", "a=1;b=2;"},
    {"true, false and integer limits",
     "int t, f, big, wrap; void main() { t = true; f = false; big = 2147483647; wrap = big + 1; }", "t;f;big;wrap",
     "t=1;f=0;big=2147483647;wrap=-2147483648;"},
};

TEST(InterpreterPrograms, EachProgramLeavesItsGlobals)
{
    for (const ProgramCase& c : kPrograms)
    {
        // A new runner for each row, because rows declare the same names again with other types:
        // r, a and the class Pt recur.
        ScriptRunner runner;
        // Checked with EXPECT so that one failing row does not hide the rows after it. The row
        // with the missing ';' must also return true here.
        bool ran = runner.Run(c.source);
        EXPECT_TRUE(ran) << c.name << "\n" << runner.Log().Text();
        EXPECT_EQ(runner.Globals(c.globals), c.expected) << c.name << "\n" << runner.Log().Text();
    }
}

TEST(InterpreterPrograms, ScriptsReadAndWriteTheSettingsTable)
{
    ScriptRunner runner;
    int32_t bound = 5;
    // Registered before Run, since the script uses iBound without declaring it. The address of
    // bound is handed over, so the variable has to stay alive while scripts run.
    ASSERT_GE(RegisterGlobalVariable(&runner.Compiler().GetGlobals(), "iBound", GLOBAL_CODE_INT_REF, &bound, 1, 0, 0),
              0);
    // copy takes 5 before the writes; then 5 * 3 = 15, and the increment makes 16.
    ASSERT_TRUE(runner.Run("int copy; void main() { copy = iBound; iBound = iBound * 3; iBound++; }"))
        << runner.Log().Text();
    // Reads the C++ variable itself, which shows that the script wrote through the address.
    EXPECT_EQ(bound, 16);
    EXPECT_EQ(runner.Global("copy"), "5");
}

TEST(InterpreterPrograms, IncludedFilesShareTheirDeclarations)
{
    ScriptRunner runner;
    // Written first so that the #include finds it by name. It carries both a function and a macro,
    // and twice(START) needs both: 21 * 2 = 42.
    runner.Write("int twice(int v) { return v * 2; }\n#define START 21\n", "lib.s");
    ASSERT_TRUE(runner.Run("#include \"lib.s\"\nint r;\nvoid main() { r = twice(START); }\n")) << runner.Log().Text();
    EXPECT_EQ(runner.Global("r"), "42");
}

TEST(InterpreterPrograms, MainReturningAValueLeavesTheStackEmpty)
{
    ScriptRunner runner;
    ASSERT_TRUE(runner.Run("int main() { return 3; }")) << runner.Log().Text();
    // Nothing takes the 3 that main returns, so a value left behind would show up in this size.
    EXPECT_EQ(runner.Machine().GetStack().GetSize(), 0u);
}

} // namespace

// A function with more locals than the name index first holds: each name is
// found among them, a local hides the global of its name, and a local
// declared twice is still refused.
TEST(ScriptPrograms, ManyLocalsAreFoundByName)
{
    // The global v7 is there to be hidden by the local v7. The loop below extends the declaration
    // to v599.
    std::string source = "int total; int v7;\nvoid main()\n{\n    int v0";
    for (int i = 1; i < 600; ++i)
        source += ", v" + std::to_string(i);
    source += ";\n";
    // Each local stores its own number, so a lookup that lands on the wrong one changes the total.
    for (int i = 0; i < 600; ++i)
        source += "    v" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    // V599 in upper case must find v599: 599 + 7 + 0 = 606.
    source += "    total = V599 + v7 + v0;\n}\n";
    ScriptRunner runner;
    ASSERT_TRUE(runner.Run(source)) << runner.Log().Text();
    // v7=0 shows that the assignment of 7 went to the local and left the global alone.
    EXPECT_EQ(runner.Globals("total;v7"), "total=606;v7=0;");

    ScriptRunner twice;
    // A repeats a, since names ignore case. The message says "argument" for locals as well.
    EXPECT_FALSE(twice.Run(source + "void f()\n{\n    int a" + std::string(", b") + ", A;\n}\n"));
    EXPECT_NE(twice.Log().Text().find("double argument name: A"), std::string::npos) << twice.Log().Text();
}
