// Behaviours where the machine departs from a literal reading of its
// description, each to mend a fault: flat stacks when break or continue
// leave an "if" or a "switch", a default return at a function's closing
// brace, a real power operator, and returned values that survive the call.
#include "script/script_test_support.h"

#include <gtest/gtest.h>

namespace {

// Pushes the size the stack had when it was called.
int32_t StackSize(ZP_SCRIPT_STACK& stack)
{
    // The size is read before the push, so the result does not count itself.
    stack.PushInt(int32_t(stack.GetSize()));
    // Zero reports success to the machine; another value would make the call fail.
    return 0;
}

// Has to run before the script is compiled, as the scripts call StackSize by name. A failed
// assertion in here only leaves this helper; the calling test goes on and then fails when its
// script does not compile.
void AddStackSize(ScriptRunner& runner)
{
    ASSERT_TRUE(runner.Compiler().SetScriptFunction({"StackSize", "int", 0, StackSize}));
}

// With c set to 1 each of the million rounds leaves through the continue. A single value left
// behind per round would make `after` larger than `before` by 1000000.
TEST(InterpreterFaults, AMillionContinuesOutOfAnIfKeepTheStackFlat)
{
    ScriptRunner runner;
    AddStackSize(runner);
    ASSERT_TRUE(runner.Run("int before, after, c, n;\n"
                           "void main()\n"
                           "{\n"
                           "    int i;\n"
                           "    c = 1;\n"
                           "    before = StackSize();\n"
                           "    for (i = 0; i < 1000000; i++)\n"
                           "    {\n"
                           "        if (c) continue;\n"
                           "        n++;\n"
                           "    }\n"
                           "    after = StackSize();\n"
                           "}\n"))
        << runner.Log().Text();
    // Shows that the continue was taken every time; otherwise n++ would have run and the stack
    // check would prove little.
    EXPECT_EQ(runner.Global("n"), "0");
    EXPECT_EQ(runner.Global("after"), runner.Global("before"));
}

TEST(InterpreterFaults, JumpsOutOfNestedIfsAndSwitchesKeepTheStackFlat)
{
    // Each loop leaves through a different nesting: continue out of two ifs, break out of two ifs,
    // continue out of a switch and out of an "if" within it, break out of an "if" that ends only
    // the switch, and continue out of an "if" inside two switches. Several also take the ordinary
    // way in some rounds: in the first, i = 1 fails the inner test and the rounds with i from 2 to
    // 50 continue.
    const char* loops[] = {
        "while (i < 50) { i++; if (i > 0) { if (i > 1) continue; } }",
        "while (1) { i++; if (i > 40) { if (i > 45) break; } }",
        "for (i = 0; i < 50; i++) { switch (i % 3) { case 0: continue; case 1: if (i > 0) continue; } }",
        "for (i = 0; i < 50; i++) { switch (i % 2) { case 0: if (i >= 0) break; case 1: break; } }",
        "while (i < 60) { i++; switch (1) { case 1: switch (2) { case 2: if (1) continue; } } }",
    };
    for (const char* loop : loops)
    {
        ScriptRunner runner;
        AddStackSize(runner);
        // Both measurements are plain statements of main at the same nesting, so any difference
        // between them comes from the loop.
        std::string source = std::string("int before, after;\nvoid main()\n{\n    int i;\n    before = StackSize();\n") +
                             loop + "\n    after = StackSize();\n}\n";
        ASSERT_TRUE(runner.Run(source)) << loop << "\n" << runner.Log().Text();
        EXPECT_EQ(runner.Global("after"), runner.Global("before")) << loop;
    }
}

// When noInt returns properly, calls is 1 and i is 0. Had it run on into spoilInt, calls would be
// 101 and i would be 7. noString tests calls > 5 with calls at 1, so it too reaches its closing
// brace although it contains a return.
TEST(InterpreterFaults, AFunctionReachingItsClosingBraceReturnsTheDefaultOfItsClass)
{
    ScriptRunner runner;
    // Each function without a return lies right before one that would change
    // `calls` if the code ran on into it.
    ASSERT_TRUE(runner.Run("int calls; int i; float f; string s;\n"
                           "int noInt() { calls = calls + 1; }\n"
                           "int spoilInt() { calls = calls + 100; return 7; }\n"
                           "float noFloat() { }\n"
                           "float spoilFloat() { calls = calls + 100; return 2.5; }\n"
                           "string noString() { if (calls > 5) return \"many\"; }\n"
                           "string spoilString() { calls = calls + 100; return \"spoilt\"; }\n"
                           "void main() { i = noInt(); f = noFloat(); s = noString(); }\n"))
        << runner.Log().Text();
    EXPECT_EQ(runner.Globals("i;f;s;calls"), "i=0;f=0.000000;s=;calls=1;");
}

// A class such as P gets no default value, so reaching the brace is an error, the same one an int
// function gives for a bare return. The stop must come before spoil, which lies next in the code
// and would set calls to 100.
TEST(InterpreterFaults, ARecordFunctionReachingItsEndStopsWithAnError)
{
    ScriptRunner runner;
    EXPECT_FALSE(runner.Run("class P { int u; } int calls;\n"
                            "P make() { }\n"
                            "int spoil() { calls = 100; return 1; }\n"
                            "void main() { make(); }\n"));
    EXPECT_EQ(runner.LastError(), "function must return value");
    EXPECT_EQ(runner.Global("calls"), "0");
}

TEST(InterpreterFaults, PowerComputesAPowerOfIntegersAndFloats)
{
    // Two integers give an integer: 2 ^ -1 is 0.5 cut to 0, 2 ^ 31 wraps to the lowest int, and 0
    // ^ -1 is defined as 0. One float operand is enough for a float result. "-1 ^ -4" giving 1
    // also shows that the minus sign binds before the power, since -(1 ^ -4) would be -1.
    const struct
    {
        const char* expression;
        const char* value;
    } cases[] = {
        {"2 ^ 10", "1024"},       {"3 ^ 0", "1"},        {"-2 ^ 3", "-8"},      {"7 ^ 1", "7"},
        {"2 ^ -1", "0"},          {"1 ^ -5", "1"},       {"-1 ^ -3", "-1"},     {"-1 ^ -4", "1"},
        {"2 ^ 31", "-2147483648"}, {"0 ^ -1", "0"},      {"2.0 ^ 0.5", "1.414214"}, {"2 ^ 0.5", "1.414214"},
        {"9.0 ^ 2", "81.000000"}, {"4 ^ -0.5", "0.500000"},
    };
    for (const auto& c : cases)
    {
        ScriptRunner runner;
        // The expected text decides the class of r, so a float result must be written with its
        // decimal point. Otherwise r would be declared int and the assignment would meet
        // "different types".
        bool isFloat = std::string(c.value).find('.') != std::string::npos;
        std::string source = std::string(isFloat ? "float r;" : "int r;") + " void main() { r = " + c.expression + "; }";
        ASSERT_TRUE(runner.Run(source)) << c.expression << "\n" << runner.Log().Text();
        EXPECT_EQ(runner.Global("r"), c.value) << c.expression;
    }
}

// The values must outlive the frame they were computed in; add has an unused local so that its
// frame holds more than the arguments. For b the inner calls give 3 and 7, the outer one 10, and
// the doubling 20, which also needs one result to stay intact while the next call runs.
TEST(InterpreterFaults, ReturnedValuesReachTheCaller)
{
    ScriptRunner runner;
    ASSERT_TRUE(runner.Run("int a, b; string s; float f;\n"
                           "int add(int x, int y) { int unused; return x + y; }\n"
                           "string greet(string who) { return \"hi \" + who; }\n"
                           "float half(float v) { return v / 2; }\n"
                           "void main() { a = add(2, 3); b = add(add(1, 2), add(3, 4)) * 2; s = greet(\"you\");\n"
                           "f = half(5.0); }\n"))
        << runner.Log().Text();
    EXPECT_EQ(runner.Globals("a;b;s;f"), "a=5;b=20;s=hi you;f=2.500000;");
}

TEST(InterpreterFaults, AFailedCallLeavesNothingOfItsFrame)
{
    ScriptRunner runner;
    // The local makes sure the frame holds something besides the two arguments when the assignment
    // fails.
    ASSERT_TRUE(runner.Compile("int a[2];\nint poke(int i, int v) { int local; a[i] = v; return v; }\n"));
    ZP_SCRIPT_STACK& stack = runner.Machine().GetStack();
    // Lies below the arguments and stands for whatever a caller already has on the stack. The call
    // may take only the two values above it, pushed in the order i, v.
    stack.PushString("below");
    stack.PushInt(5);
    stack.PushInt(1);
    EXPECT_FALSE(runner.Compiler().CallFunction("poke", true, 2));
    EXPECT_EQ(runner.LastError(), "faile to access element: 5");
    // Arguments and local are gone and no result has taken their place. The size is asserted first
    // because Top is read next.
    ASSERT_EQ(stack.GetSize(), 1u);
    EXPECT_STREQ(GetScriptText(*stack.Top()), "below");

    // The same machine must be usable after the failure: i = 1 is in range, so the call takes both
    // arguments and leaves 9 above "below", two values in all.
    stack.PushInt(1);
    stack.PushInt(9);
    ASSERT_TRUE(runner.Compiler().CallFunction("poke", true, 2)) << runner.Log().Text();
    ASSERT_EQ(stack.GetSize(), 2u);
    EXPECT_EQ(stack.Top()->GetInt(), 9);
    EXPECT_EQ(runner.Global("a"), "{0, 9}");
}

} // namespace
