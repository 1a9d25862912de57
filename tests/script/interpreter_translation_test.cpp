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

// The same function run by the translated operations and by the command
// loop: the command loop runs it when a native called from a translated
// function changes the code and calls it, since the translation in use is
// then out of date.
struct BothWays
{
    bool ran = false;
    std::string globals;
    std::string error; // the first error's line and message
    std::string seen;  // what the natives were given
};

ScriptRunner* g_twoWays = nullptr;
std::string g_seen;

std::string ArgumentText(ZP_SCRIPT_VALUE* value)
{
    return value ? ScriptValueText(*value) : std::string("<none>");
}

// Neg(int) -> int, the negated integer; Pair(int, int) -> int, a * 100 + b;
// Tell(int), nothing; Fail(int) -> int, a failed call; Extra(int) -> int,
// a value too many; Nest(), "probe" through the command loop.
void AddProbeNatives(ScriptRunner& runner)
{
    auto neg = [](ZP_SCRIPT_STACK& stack) -> int32_t {
        g_seen += "Neg(" + ArgumentText(stack.Top()) + ")";
        stack.ReplaceTopInt(int32_t(0u - uint32_t(ScriptIntOf(*stack.Top()))));
        return 0;
    };
    auto pair = [](ZP_SCRIPT_STACK& stack) -> int32_t {
        ZP_SCRIPT_VALUE* a = stack.Argument(2, 0);
        ZP_SCRIPT_VALUE* b = stack.Argument(2, 1);
        g_seen += "Pair(" + ArgumentText(a) + "," + ArgumentText(b) + ")";
        int32_t value = ScriptIntOf(*a) * 100 + ScriptIntOf(*b);
        stack.Pop();
        stack.ReplaceTopInt(value);
        return 0;
    };
    auto tell = [](ZP_SCRIPT_STACK& stack) -> int32_t {
        g_seen += "Tell(" + ArgumentText(stack.Top()) + ")";
        stack.Pop();
        return 0;
    };
    auto fail = [](ZP_SCRIPT_STACK& stack) -> int32_t {
        g_seen += "Fail(" + ArgumentText(stack.Top()) + ")";
        return 1;
    };
    auto extra = [](ZP_SCRIPT_STACK& stack) -> int32_t {
        g_seen += "Extra(" + ArgumentText(stack.Top()) + ")";
        stack.PushInt(1);
        return 0;
    };
    auto nest = [](ZP_SCRIPT_STACK&) -> int32_t {
        ZP_SCRIPT_MACHINE& machine = g_twoWays->Machine();
        machine.GetCode().Emit(OP_END);
        return machine.CallFunction("probe", true, 0) ? 0 : 1;
    };
    ZP_COMPILER& compiler = runner.Compiler();
    ASSERT_TRUE(compiler.SetScriptFunction({"Neg", "int", 1, neg}));
    ASSERT_TRUE(compiler.SetScriptFunction({"Pair", "int", 2, pair}));
    ASSERT_TRUE(compiler.SetScriptFunction({"Tell", nullptr, 1, tell}));
    ASSERT_TRUE(compiler.SetScriptFunction({"Fail", "int", 1, fail}));
    ASSERT_TRUE(compiler.SetScriptFunction({"Extra", "int", 1, extra}));
    ASSERT_TRUE(compiler.SetScriptFunction({"Nest", nullptr, 0, nest}));
}

// Runs "probe" (body after the locals k and n) from the top, or (nested)
// through the command loop. A loop that does not end stops at the step
// limit.
BothWays RunProbe(const std::string& body, bool nested)
{
    ScriptRunner runner;
    runner.Machine().SetStepLimit(5000000);
    g_twoWays = &runner;
    g_seen.clear();
    AddProbeNatives(runner);
    BothWays out;
    std::string source = "int r, i, x; float f; string s;\n"
                         "void probe()\n{\n    int k, n;\n" +
                         body + "\n}\nvoid outer()\n{\n    Nest();\n}\n";
    if (!runner.Compile(source))
    {
        out.error = "compile: " + runner.Log().Text();
        return out;
    }
    out.ran = runner.Compiler().CallFunction(nested ? "outer" : "probe");
    out.globals = runner.Globals("r;i;x;f;s");
    // The first error: "SCRIPT ERROR: file '...', line: N" and its message.
    const std::string& log = runner.Log().Text();
    size_t at = log.find("', line: ");
    if (at != std::string::npos)
    {
        size_t end = log.find('\n', log.find('\n', at) + 1);
        out.error = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    out.seen = g_seen;
    g_twoWays = nullptr;
    return out;
}

// Native calls and loops run the same through the translated operations as
// through the command loop: arguments, results, errors and their lines.
TEST(InterpreterTranslation, NativeCallsAndLoopsAgreeWithTheCommandLoop)
{
    const char* bodies[] = {
        // A native's result added to the variable it is assigned to.
        "for (i = -2; i < 3; i++)\n    r = r + Neg(-i);",
        "r = 3;\nr = r * Neg(r - 1) - Neg(r);\nx = x - Neg(r);",
        "r = Pair(i + 4, 7) * 2 + Pair(3, r);\nTell(r);\nTell(-r);\nTell(i - 1);",
        "r = -2147483647 - 1;\nr = r + Neg(r);\nx = Neg(r) + 1;",
        // Other kinds: arguments converted or refused, results assigned to
        // a float or added to a text.
        "f = 1.5;\nr = Neg(f);\nf = f + Neg(3);",
        "s = \"7\";\nr = Neg(s);\ns = s + Neg(2);",
        "f = 2.5;\nfor (i = 0; i < 3; i++)\n    f = f + Neg(i);",
        // Failing natives: the message, its line, and what ran before.
        "r = 5;\nr = r + Fail(r);\nr = 9;",
        "r = 5;\nfor (i = 0; i < 4; i++)\n    r = r + Extra(i);\nr = 9;",
        "for (i = 0; i < 4; i++)\n{\n    x = x + Neg(i);\n    if (i == 2)\n        r = Fail(x);\n}",
        // Loops whose step and test run as one: every comparison, a constant
        // or a local bound, up and down, the bound or the counter changed in
        // the body, the counter wrapping, a float counter.
        "for (i = 0; i < 5; i++)\n    r = r + i;",
        "n = 4;\nfor (k = 0; k <= n; k++)\n    r = r * 2 + k;\ni = k;",
        "for (k = 9; k > 2; k--)\n    r = r + k;\ni = k;",
        "n = -3;\nfor (k = 3; k >= n; k--)\n    r = r * 3 + k;\ni = k;",
        "for (k = 0; k != 6; k++)\n    r = r + Neg(k);\ni = k;",
        "for (k = 0; k == 0; k++)\n    r = r + 7;\ni = k;",
        "n = 8;\nfor (k = 0; k < n; k++)\n{\n    n = n - 1;\n    r = r + k;\n}\ni = n;",
        "for (k = 0; k < 20; k++)\n{\n    k = k + 3;\n    r = r + k;\n}\ni = k;",
        "k = 2147483645;\nfor (; k > 0; k++)\n    r = r + 1;\ni = k;",
        "n = 5;\nfor (k = 0; k < n; k++)\n    for (x = 0; x < k; x++)\n        r = r + Pair(k, x);",
        "k = 0;\nwhile (k < 5)\n{\n    r = r + k;\n    k++;\n}\ni = k;",
        "f = 0.5;\nfor (f = 0; f < 3; f++)\n    r = r + 1;",
        "s = \"4\";\nfor (k = 0; k < s; k++)\n    r = r + 1;\ni = k;",
    };
    for (const char* body : bodies)
    {
        BothWays translated = RunProbe(body, false);
        BothWays loop = RunProbe(body, true);
        EXPECT_EQ(translated.globals, loop.globals) << body;
        EXPECT_EQ(translated.error, loop.error) << body;
        EXPECT_EQ(translated.seen, loop.seen) << body;
        // The command loop's run stops its caller too.
        if (translated.ran)
            EXPECT_TRUE(loop.ran) << body << "\n" << loop.error;
        else
            EXPECT_FALSE(loop.ran) << body;
    }
    // The natives saw their arguments in order, and the comparison ran.
    BothWays pairs = RunProbe("r = Pair(3, 4) + Pair(-1, 2);\nTell(r);", false);
    EXPECT_EQ(pairs.seen, "Pair(3,4)Pair(-1,2)Tell(206)");
    EXPECT_EQ(RunProbe("Tell(7);", true).seen, "Tell(7)");
}

// Conditions and values whose operands are expressions themselves run the
// same through the translated operations as through the command loop.
TEST(InterpreterTranslation, ExpressionOperandsAgreeWithTheCommandLoop)
{
    const char* bodies[] = {
        // A loop bound written as an expression, on either side or both.
        "i = 2;\nn = 10;\nfor (k = 0; k < n - 1 - i; k++)\n    r = r + k;\nx = k;",
        "i = 1;\nn = 7;\nfor (k = 0; n - k > 2 * i - 1; k++)\n    r = r * 3 + k;\nx = k;",
        "n = 9;\nfor (k = 0; k * 2 + 1 <= n * 3 - k; k++)\n    r = r + k * k;\nfor (k = 0; k <= n - k / 2; k++)\n"
        "    x = x + k;",
        "n = 6;\nfor (k = n - 1; k >= n / 3 - 1; k--)\n    r = r * 10 + k;\nx = k;",
        "n = 5;\nfor (k = 0; k != n * 2 - 4; k++)\n    r = r + 1;\nfor (k = 3; k == 6 - n + 2; k++)\n    x = x + 1;",
        "i = 3;\nn = 9;\nx = 2;\nfor (k = 0; k < i * i - n / 2 + x; k++)\n    r = r + k;",
        "n = 6;\nfor (k = 0; k < n; k++)\n    if (k * 2 - 3 > n - k)\n        r = r + k;\n    else\n        x = x - k;",
        // Integers and floats mixed: a float bound for an integer counter,
        // a float counter, a float compared with an integer expression.
        "f = 2.5;\nfor (k = 0; k < f * 3 - 1; k++)\n    r = r + k;\nf = f * k - 0.5;\nx = k - f < 1 + f / 4;",
        "f = 0.25;\nn = 4;\nwhile (f * 2 < n - 1 - -f)\n    f = f + 0.75;\nr = n * 2 - f > 1;",
        "f = 1.5;\nfor (k = 0; k <= f * 2; k++)\n    r = r + 1;\nx = k * 2 == f * 4 - 2;",
        "f = 0.5;\nfor (k = 0; f < n * 2 - k + 3; k++)\n{\n    f = f * 2;\n    n = n + 1;\n}\nr = k;",
        "float g;\ng = 2.5;\nn = 8;\nfor (k = 0; k < n - 1 - g; k++)\n    r = r + k;\nf = g + 1 - k;",
        "float g;\ng = 6.5;\nfor (k = 0; k < g - 1 - k; k++)\n    r = r + k;\nx = k;",
        // "(local + constant) op local" with every operator, a zero divisor
        // included.
        "n = 7;\nfor (k = 0; k < 6; k++)\n    r = r * 7 + (n + 3) / k + (n - 2) % k * 3 + ((n + 1) > k) + ((n - 9) == k) -"
        "\n        ((n + 0) != k) * 5 + ((n - 4) <= k) * 11 + ((n - 6) < k) * 13 + ((n - 3) >= k) * 17 + (n + -1) * k;",
        // The counter or the bound changed in the body.
        "n = 20;\nfor (k = 0; k < n - 2 * i; k++)\n{\n    i++;\n    r = r + k * 10 + i;\n}\nx = k;",
        "n = 12;\nfor (k = 0; k < n - k; k++)\n    n--;\nr = n;\nx = k;",
        "n = 30;\nfor (k = 0; k < n / 2 - 3; k++)\n{\n    k = k + 2;\n    r = r + k;\n}\nx = k;",
        // Nested loops: a sort whose inner bound is an expression of the
        // outer counter, elements at expression indexes.
        "int a[7], j, t;\na[0] = 5;\na[1] = -3;\na[2] = 9;\na[3] = 0;\na[4] = -7;\na[5] = 2;\na[6] = 9;\nn = 7;\n"
        "for (k = 0; k < n - 1; k++)\n    for (j = 0; j < n - 1 - k; j++)\n        if (a[j] > a[j + 1])\n        {\n"
        "            t = a[j];\n            a[j] = a[j + 1];\n            a[j + 1] = t;\n        }\n"
        "for (k = 0; k < n; k++)\n    r = r * 3 + a[n - 1 - k] + 7;\nx = a[n - 1 - 3] * 100 + a[(n - 1) / 2 + 1];",
        "i = 3;\nn = 4;\nfor (k = 0; k < n + i - 2; k++)\n    for (x = k; x > -(k - i) - 1; x--)\n        r = r + x * 10 - k;",
        "int a[4];\na[0] = 3;\na[1] = 2;\nfor (k = 0; k < a[0] * a[1] - a[k % 2]; k++)\n    r = r + k;\nx = a[k - 3 - 1];",
        // Short-circuit && and ||: the natives run only where the command
        // loop runs them; a division guarded by the first condition.
        "n = 9;\nfor (k = 0; k < n - 3 || Neg(k) > 2 - n; k++)\n    r = r + k;\nx = k;",
        "n = 8;\nfor (k = 0; k < n * 2 && Neg(k) + n > 3 - k / 2; k++)\n    r = r + Pair(k, n - k);\nx = k;",
        "n = 4;\nwhile (k - 1 < 0 || x / (k - 1) < n - 2)\n{\n    k++;\n    x = x + k;\n}\nr = k;",
        "for (k = -2; k < 4; k++)\n    if (k > 0 && n - k * 2 >= -3 || k == -1)\n        r = r * 2 + k + 5;",
        // Negative numbers, negated expressions, the integer range's edges.
        "n = -5;\nfor (k = 10; k > n * 2 - -3; k--)\n    r = r - k;\nx = k;",
        "k = -2147483647 - 1;\nx = k / -1 - 1;\nr = -(k + 1) - -n;\ni = -(-(k - 1));",
        "n = 3;\nfor (k = -n * 2; -k > -(n - 1) * 2 + 1; k++)\n    r = r * 2 - -k;\nx = k;",
        // Division and modulo of integers and floats, by zero included.
        "n = 7;\nfor (k = 1; k < 100 / (k + 1) - n / 2; k++)\n    r = r + k % 3 - 1;\nx = 10 / (k - k) + -7 % 2 * 100;",
        "f = 7.5;\nwhile (f / 2 - 1 > k % 4 - 0.5)\n{\n    f = f - 0.5;\n    k++;\n}\nr = k;\nf = f % 2 + f / (k - k);",
        // Comparisons as operands.
        "n = 5;\nfor (k = 0; k < 8; k++)\n    r = r * 4 + (k < n) + (k > n - 3) * 2;\nx = (r > 100) == (n != 4);",
        // Chains longer and deeper than one operation holds.
        "k = 1;\nr = k + 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10 + 11 + 12 + 13 + 14 + 15 + 16 + 17 + 18 + 19 + 20 - k * 2;\n"
        "for (n = 0; n < k + 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10 + 11 + 12 + 13 + 14 + 15 + 16 + 17 + 18; n++)\n"
        "    x = x + 1;",
        "k = 2;\nr = 1 - (2 - (3 - (4 - (5 - (6 - (7 - (8 - (9 - (10 - k)))))))));\n"
        "for (n = 0; n < 1 + (2 * (3 + (4 * (k - (1 + (1 - (1 + (1 - k)))))))); n++)\n    x = x + 2;",
        // Texts in expressions, and errors met inside them: the message,
        // its line, and what ran before.
        "n = 3;\ns = \"v\" + (n * 2 - 1) + \":\" + -n;",
        "s = \"x\";\nfor (k = 0; k < n - 1 - s; k++)\n    r = r + 1;",
        "n = 3;\nfor (k = 0; k < n * 2 - 1; k++)\n    r = r + Fail(n - k);",
        "int a[3];\nfor (k = 0; k < a[k + 2] + 5 - k; k++)\n    a[k] = k + 1;\nr = 9;",
        "int a[3];\nf = 1.5;\nfor (k = 0; k < 3 - a[f * 2 - 1]; k++)\n    r = r + 1;",
    };
    for (const char* body : bodies)
    {
        BothWays translated = RunProbe(body, false);
        BothWays loop = RunProbe(body, true);
        EXPECT_EQ(translated.error.rfind("compile: ", 0), std::string::npos) << body << "\n" << translated.error;
        EXPECT_EQ(translated.globals, loop.globals) << body;
        EXPECT_EQ(translated.error, loop.error) << body;
        EXPECT_EQ(translated.seen, loop.seen) << body;
        EXPECT_EQ(translated.ran, loop.ran) << body << "\n" << loop.error;
    }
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
