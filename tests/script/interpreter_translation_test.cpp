// What the machine's translated form of the byte code must not change: code
// and values that change between runs, recursion through locals of every
// kind, errors met inside fused sequences, appends to texts held elsewhere,
// and the step budget.
#include "script/script_test_support.h"

#include "script/zp_script_text.h"

#include <gtest/gtest.h>

namespace {

TEST(InterpreterTranslation, CodeCompiledOrMovedBetweenRunsRunsAsItStandsNow)
{
    ScriptRunner runner;
    ASSERT_TRUE(runner.Compile("int g;\nvoid setup()\n{\n    g = 41;\n}\n", "one.s"));
    ASSERT_TRUE(runner.Compiler().CallFunction("setup")) << runner.Log().Text();
    EXPECT_EQ(runner.Global("g"), "41");

    // More code after a run: the new function and the old one both run.
    ASSERT_TRUE(runner.Compiler().CompileDeclarations(
        runner.Write("int h;\nvoid more()\n{\n    h = g + 1;\n    g = 7;\n}\n", "two.s").c_str()))
        << runner.Log().Text();
    ASSERT_TRUE(runner.Compiler().CallFunction("more")) << runner.Log().Text();
    EXPECT_EQ(runner.Globals("g;h"), "g=7;h=42;");
    ASSERT_TRUE(runner.Compiler().CallFunction("setup")) << runner.Log().Text();
    EXPECT_EQ(runner.Global("g"), "41");
    ASSERT_TRUE(runner.Compiler().CallFunction("more")) << runner.Log().Text();

    // A function whose code is replaced runs its new code.
    ZP_SCRIPT_MACHINE& machine = runner.Machine();
    machine.GetFunction(machine.FindFunction("setup"))->codeStart =
        machine.GetFunction(machine.FindFunction("more"))->codeStart;
    ASSERT_TRUE(runner.Compiler().CallFunction("setup")) << runner.Log().Text();
    EXPECT_EQ(runner.Globals("g;h"), "g=7;h=8;");

    // Cleared and compiled anew: the old code is gone, the globals stay.
    runner.Compiler().ClearRunState();
    ASSERT_TRUE(runner.Compiler().CompileDeclarations(
        runner.Write("void third()\n{\n    g = g * h;\n}\n", "three.s").c_str()))
        << runner.Log().Text();
    ASSERT_TRUE(runner.Compiler().CallFunction("third")) << runner.Log().Text();
    EXPECT_EQ(runner.Global("g"), "56");
    EXPECT_FALSE(runner.Compiler().CallFunction("setup"));
    EXPECT_EQ(runner.LastError(), "invalid function code");
}

TEST(InterpreterTranslation, BoundGlobalsAreReadAndWrittenWhereTheyLiveAtEachRun)
{
    ScriptRunner runner;
    int32_t level = 5;
    float scale = 0.5f;
    ZP_GLOBAL_VARIABLES& globals = runner.Compiler().GetGlobals();
    ASSERT_GE(RegisterGlobalVariable(&globals, "iLevel", GLOBAL_CODE_INT_REF, &level, 1, 0, 0), 0);
    ASSERT_GE(RegisterGlobalVariable(&globals, "fScale", GLOBAL_CODE_FLOAT_REF, &scale, 1, 0, 0), 0);
    ASSERT_TRUE(runner.Compile("int seen; float scaled;\n"
                               "void look()\n{\n    seen = iLevel;\n    iLevel = iLevel + 1;\n"
                               "    scaled = fScale * seen;\n    fScale = fScale + 1;\n}\n"));
    ASSERT_TRUE(runner.Compiler().CallFunction("look")) << runner.Log().Text();
    EXPECT_EQ(runner.Globals("seen;scaled"), "seen=5;scaled=2.500000;");
    EXPECT_EQ(level, 6);
    EXPECT_EQ(scale, 1.5f);
    level = 100;
    scale = 0.25f;
    ASSERT_TRUE(runner.Compiler().CallFunction("look")) << runner.Log().Text();
    EXPECT_EQ(runner.Globals("seen;scaled"), "seen=100;scaled=25.000000;");
    EXPECT_EQ(level, 101);
    // Registering the name again keeps the first binding.
    int32_t other = 9;
    RegisterGlobalVariable(&globals, "iLevel", GLOBAL_CODE_INT_REF, &other, 1, 0, 0);
    ASSERT_TRUE(runner.Compiler().CallFunction("look")) << runner.Log().Text();
    EXPECT_EQ(runner.Global("seen"), "101");
    EXPECT_EQ(level, 102);
    EXPECT_EQ(other, 9);
}

TEST(InterpreterTranslation, RecursionKeepsStringAndFloatLocalsOfEachCall)
{
    ScriptRunner runner;
    ASSERT_TRUE(runner.Run("string text; float half; int mixed;\n"
                           "string build(int n, float scale)\n"
                           "{\n"
                           "    string s;\n"
                           "    float f;\n"
                           "    if (n == 0)\n"
                           "        return \"\";\n"
                           "    f = scale * 2.0;\n"
                           "    s = build(n - 1, f);\n"
                           "    return s + n + \":\" + f + \";\";\n"
                           "}\n"
                           "float halve(float v, int n)\n"
                           "{\n"
                           "    float h;\n"
                           "    if (n == 0)\n"
                           "        return v;\n"
                           "    h = v / 2;\n"
                           "    return halve(h, n - 1) + 0.5;\n"
                           "}\n"
                           "int count(int n, float f)\n"
                           "{\n"
                           "    if (n < 1)\n"
                           "        return 0;\n"
                           "    return count(n - 1, f + 0.5) + 1;\n"
                           "}\n"
                           "void main()\n"
                           "{\n"
                           "    text = build(3, 1.0);\n"
                           "    half = halve(16.0, 3);\n"
                           "    mixed = count(40, 1.5);\n"
                           "}\n"))
        << runner.Log().Text();
    EXPECT_EQ(runner.Globals("text;half;mixed"), "text=1:8.000000;2:4.000000;3:2.000000;;half=3.500000;mixed=40;");
}

// "local op constant" on an integer local, each operator at its edges, and
// the same expression on a float local.
TEST(InterpreterTranslation, LocalWithConstantKeepsEveryOperatorsRules)
{
    ScriptRunner runner;
    ASSERT_TRUE(runner.Run("int q, r, zq, zr, m, d, s, p, w, lt, ge, ne, eq, gt, le, nq, nr;\n"
                           "float g;\n"
                           "void main()\n"
                           "{\n"
                           "    int n;\n"
                           "    float f;\n"
                           "    n = -2147483647;\n"
                           "    n = n - 1;\n"
                           "    q = n / -1;\n"
                           "    r = n % -1;\n"
                           "    n = 7;\n"
                           "    zq = n / 0;\n"
                           "    zr = n % 0;\n"
                           "    m = n % 3;\n"
                           "    d = n - 10;\n"
                           "    p = n * 3;\n"
                           "    lt = n < 8;\n"
                           "    ge = n >= 8;\n"
                           "    ne = n != 7;\n"
                           "    eq = n == 7;\n"
                           "    gt = n > 6;\n"
                           "    le = n <= 6;\n"
                           "    n = 2147483647;\n"
                           "    s = n + 1;\n"
                           "    w = n * 3;\n"
                           "    n = -7;\n"
                           "    nq = n / 2;\n"
                           "    nr = n % 2;\n"
                           "    f = 7.5;\n"
                           "    g = f - 1;\n"
                           "}\n"))
        << runner.Log().Text();
    EXPECT_EQ(runner.Globals("q;r;zq;zr;m;d;p;lt;ge;ne;eq;gt;le;s;w;nq;nr;g"),
              "q=-2147483648;r=0;zq=7;zr=7;m=1;d=-3;p=21;lt=1;ge=0;ne=0;eq=1;gt=1;le=0;s=-2147483648;"
              "w=2147483645;nq=-3;nr=-1;g=6.500000;");
}

// Branches on a local and a constant or a second local, each operator, with
// integers and with a float where an integer is compared; "if (...) return"
// with each outcome.
TEST(InterpreterTranslation, BranchesOnLocalsKeepEveryOperatorAndKind)
{
    ScriptRunner runner;
    ASSERT_TRUE(runner.Run("int lt, le, gt, eq, ne, fl, lo;\n"
                           "int pick(int n)\n{\n"
                           "    if (n < 2)\n        return n;\n"
                           "    if (n <= 3)\n        return 10 + n;\n"
                           "    if (n == 5)\n        return 50;\n"
                           "    if (n != 6)\n        return 60 + n;\n"
                           "    if (n > 6)\n        return 70;\n"
                           "    if (n >= 6)\n        return 80;\n"
                           "    return 90;\n}\n"
                           "int fromFloat(float f)\n{\n    if (f < 2)\n        return 1;\n    return 2;\n}\n"
                           "int loops(int n, float m)\n{\n"
                           "    int i, j, k;\n"
                           "    k = 0;\n"
                           "    for (i = 0; i < n; i++)\n"
                           "        for (j = i; j <= n; j++)\n"
                           "            k = k + 1;\n"
                           "    i = 0;\n    while (i < m)\n        i++;\n"
                           "    k = k * 100 + i;\n"
                           "    i = 10;\n    while (i > n)\n        i--;\n"
                           "    k = k * 100 + i;\n"
                           "    i = 0;\n    while (i != n)\n        i++;\n"
                           "    while (i >= 0)\n        i = i - 2;\n"
                           "    return k * 10 - i;\n}\n"
                           "void main()\n{\n"
                           "    lt = pick(0) + pick(1) * 10;\n"
                           "    le = pick(2) + pick(3) * 100;\n"
                           "    eq = pick(5);\n"
                           "    ne = pick(4) + pick(7) * 100;\n"
                           "    gt = pick(6);\n"
                           "    fl = fromFloat(1.5) * 10 + fromFloat(2.5);\n"
                           "    lo = loops(4, 2.5);\n"
                           "}\n"))
        << runner.Log().Text();
    EXPECT_EQ(runner.Globals("lt;le;eq;ne;gt;fl;lo"), "lt=10;le=1312;eq=50;ne=6764;gt=80;fl=12;lo=1403042;");

    // An integer returned by a float function where the condition holds is
    // the command loop's to report, on the return's line.
    ScriptRunner wrong;
    EXPECT_FALSE(wrong.Run("float r;\n"
                           "float half(int n)\n{\n    if (n < 2)\n        return n;\n    return 0.5;\n}\n"
                           "void main()\n{\n    r = half(5);\n    r = half(1);\n}\n"));
    EXPECT_EQ(wrong.LastError(), "incorrect error value 2 : 1");
    EXPECT_EQ(wrong.Global("r"), "0.500000");
    EXPECT_TRUE(wrong.Log().Contains("line: 5")) << wrong.Log().Text();
}

// A returned number takes the place of the frame's first value: of the same
// kind, of another kind (text, float, integer), or no value at all.
TEST(InterpreterTranslation, ReturnedNumbersReplaceFramesOfEveryKind)
{
    ScriptRunner runner;
    ASSERT_TRUE(runner.Run("int whole; float real; string text;\n"
                           "int none()\n{\n    return 7;\n}\n"
                           "int twice(int n)\n{\n    return n * 2;\n}\n"
                           "float keep(float f)\n{\n    return f * 2.0;\n}\n"
                           "int fromFloat(float f, int n)\n{\n    return n + 1;\n}\n"
                           "float fromInt(int n)\n{\n    return n * 0.5;\n}\n"
                           "float fromText(string t, int n)\n{\n    return n * 0.25;\n}\n"
                           "string name(string t, int n)\n{\n    return t + n;\n}\n"
                           "void main()\n"
                           "{\n"
                           "    whole = none() + fromFloat(1.5, 3) + twice(twice(none()));\n"
                           "    real = fromText(\"ab\", 3) + keep(1.25) + fromInt(5);\n"
                           "    text = name(\"x\", twice(2)) + name(\"y\", fromFloat(0.5, 1));\n"
                           "}\n"))
        << runner.Log().Text();
    EXPECT_EQ(runner.Globals("whole;real;text"), "whole=39;real=5.750000;text=x4y2;");
}

// Operations with handlers for integers meet floats and texts: pushed
// variables, two call results combined (returned, assigned, or left for a
// further operator), and a last argument "local + constant" on a float.
TEST(InterpreterTranslation, IntegerHandlersLeaveOtherKindsToTheGeneralPath)
{
    ScriptRunner runner;
    ASSERT_TRUE(runner.Run("float fg; string sg;\n"
                           "float halves, around, widened, scaled, mixed; string text; int whole;\n"
                           "float half(float v)\n{\n    return v / 2;\n}\n"
                           "int twice(int n)\n{\n    return n * 2;\n}\n"
                           "float times(float a, int n)\n{\n    return a * n;\n}\n"
                           "string join(string t, int n)\n{\n    return t + n;\n}\n"
                           "float sumHalves(float x, float y)\n{\n    return half(x) + half(y);\n}\n"
                           "float mixedSum(int n, float y)\n{\n    return twice(n) + half(y);\n}\n"
                           "void main()\n"
                           "{\n"
                           "    float f;\n"
                           "    fg = 1.5;\n"
                           "    sg = \"s\";\n"
                           "    f = 5.0;\n"
                           "    halves = sumHalves(3.0, 5.0);\n"
                           "    around = half(f - 1) + half(f + 1);\n"
                           "    widened = twice(3) + half(3.0) + 1;\n"
                           "    scaled = times(fg, 2) + times(f, 3);\n"
                           "    text = join(sg, twice(2)) + join(sg, 1);\n"
                           "    whole = twice(4) + twice(5);\n"
                           "    mixed = mixedSum(2, 3.0);\n"
                           "}\n"))
        << runner.Log().Text();
    EXPECT_EQ(runner.Globals("halves;around;widened;scaled;text;whole;mixed"),
              "halves=4.000000;around=5.000000;widened=8.500000;scaled=18.000000;text=s4s1;whole=18;"
              "mixed=5.500000;");
}

// Errors met by the operations that stand for several commands: the message,
// the line, and what ran before.
TEST(InterpreterTranslation, ErrorsInsideFusedSequencesNameTheirLine)
{
    const std::string declarations = "int i, x; int a[3]; float f; string s; int done;\n"
                                     "int one(int v)\n{\n    return v;\n}\n";
    constexpr int kDeclarationLines = 5;
    const struct
    {
        const char* body;
        const char* message;
        int line; // in the body; negative: -line of the declarations
        bool goesOn;
        const char* after; // globals a and x afterwards
    } cases[] = {
        {"i = 2;\nx = i * 3;\na[i + 2] = x;", "faile to access element: 4", 3, false, "a={0, 0, 0};x=6;"},
        {"for (i = 0; i < 5; i++)\n    a[i] = i + 10;", "faile to access element: 3", 2, false, "a={10, 11, 12};x=0;"},
        {"i = 2;\nx = a[i + 1] + 1;", "invalid conversation attempt", 2, false, "a={0, 0, 0};x=0;"},
        {"f = 1.5;\nif (a[f] > 0)\n    x = 1;", "ADVANCE_ACCESS_SELECTOR_BYBX: Bx isnt int", 2, false,
         "a={0, 0, 0};x=0;"},
        {"x = 4;\nx = x + s;\nx = x * 2;", "different types", 2, true, "a={0, 0, 0};x=8;"},
        {"x = 3;\nwhile (x > 0)\n{\n    x--;\n    a[x] = f;\n}", "different types", 5, true, "a={0, 0, 0};x=0;"},
        {"x = one(2.5);", "incorrect error value 1 : 2", -4, false, "a={0, 0, 0};x=0;"},
        {"s = \"t\";\nwhile (1)\n    s = s + s;", "string too long", 3, false, "a={0, 0, 0};x=0;"},
        {"x = 1;\ni = 0;\nx = x / i;\nx = x % i;\nx = x + 2;\na[x] = 9;", "faile to access element: 3", 6, false,
         "a={0, 0, 0};x=3;"},
    };
    for (const auto& c : cases)
    {
        ScriptRunner runner;
        ExpectRunError(runner, declarations, kDeclarationLines, c.body, c.message, c.line, c.goesOn);
        EXPECT_EQ(runner.Globals("a;x"), c.after) << c.body;
    }
}

// What the native Hold keeps of the global "s": its text, sharing the
// buffer as the kernel's own holders do.
CString g_held;

TEST(InterpreterTranslation, AnAppendLeavesEveryOtherHolderOfTheTextAsItWas)
{
    ScriptRunner runner;
    static ScriptRunner* s_runner = nullptr;
    s_runner = &runner;
    auto hold = [](ZP_SCRIPT_STACK&) -> int32_t {
        ZP_SCRIPT_VALUE* value = GetGlobalVariable(&s_runner->Compiler().GetGlobals(), "s");
        g_held = value ? value->ToString() : CString("<none>");
        return 0;
    };
    ASSERT_TRUE(runner.Compiler().SetScriptFunction({"Hold", nullptr, 0, hold}));
    ASSERT_TRUE(runner.Run("string s, t, u;\n"
                           "void main()\n"
                           "{\n"
                           "    s = \"abc\";\n"
                           "    Hold();\n"
                           "    t = s;\n"
                           "    s = s + \"def\";\n"
                           "    u = s;\n"
                           "    s = s + s;\n"
                           "    t = t + \"!\";\n"
                           "}\n"))
        << runner.Log().Text();
    EXPECT_STREQ(g_held.GetText(), "abc");
    EXPECT_EQ(runner.Globals("s;t;u"), "s=abcdefabcdef;t=abc!;u=abcdef;");

    // A text bound to the caller's string appends to it; a copy taken before
    // keeps its text.
    CString name("name");
    ASSERT_GE(RegisterGlobalVariable(&runner.Compiler().GetGlobals(), "sName", GLOBAL_CODE_STRING_REF, &name, 1, 0, 0),
              0);
    CString before = name;
    ASSERT_TRUE(runner.Compile("void grow()\n{\n    sName = sName + \"!\";\n}\n", "grow.s"));
    ASSERT_TRUE(runner.Compiler().CallFunction("grow")) << runner.Log().Text();
    EXPECT_STREQ(name.GetText(), "name!");
    EXPECT_STREQ(before.GetText(), "name");
    g_held = CString();
    s_runner = nullptr;
}

TEST(InterpreterTranslation, StepBudgetCountsLoopsAndCallsAndNamesTheFunction)
{
    const struct
    {
        const char* source;
        uint64_t limit;
        const char* message; // "" when the script runs to its end
    } cases[] = {
        {"int x;\nint spin()\n{\n    int n;\n    while (1)\n        n++;\n    return n;\n}\n"
         "void main()\n{\n    x = spin();\n}\n",
         5000, "script stopped after 5000 commands in 'spin'"},
        // Calls without any loop count as well.
        {"int x;\nint deep(int n)\n{\n    if (n == 0)\n        return 0;\n    return deep(n - 1) + 1;\n}\n"
         "void main()\n{\n    x = deep(900);\n}\n",
         2000, "script stopped after 2000 commands in 'deep'"},
        {"int x;\nint deep(int n)\n{\n    if (n == 0)\n        return 0;\n    return deep(n - 1) + 1;\n}\n"
         "void main()\n{\n    x = deep(900);\n}\n",
         0, ""},
        {"int x;\nvoid main()\n{\n    int i;\n    for (i = 0; i < 100000; i++)\n        x = x + 2;\n}\n", 0, ""},
    };
    for (const auto& c : cases)
    {
        ScriptRunner runner;
        runner.Machine().SetStepLimit(c.limit);
        bool ran = runner.Run(c.source);
        EXPECT_EQ(ran, c.message[0] == '\0') << c.source << "\n" << runner.Log().Text();
        if (c.message[0])
            EXPECT_EQ(runner.LastError(), c.message) << c.source;
        else
            EXPECT_NE(runner.Global("x"), "0") << c.source;
    }
}

} // namespace
