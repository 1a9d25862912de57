// Calls between script functions: the limit that stops deep recursion, the
// exact count of the step budget across calls, errors met in a callee (the
// message, its file and line, and what the failed call leaves), and a
// callee whose stack is wrong.
#include "script/script_test_support.h"

#include "kernel/zp_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// "int d(int n)" recursing that many levels below main.
std::string Recursion(int levels)
{
    return "int x;\n"
           "int d(int n)\n"
           "{\n"
           "    if (n == 0)\n"
           "        return 0;\n"
           "    return d(n - 1) + 1;\n"
           "}\n"
           "void main()\n"
           "{\n"
           "    x = d(" +
           std::to_string(levels) + ");\n}\n";
}

TEST(InterpreterCalls, RecursionStopsAtTheCallDepthLimit)
{
    // main is the first level: d may go 999 levels deep.
    for (int levels : {998, 999})
    {
        ScriptRunner runner;
        bool runs = levels == 998;
        EXPECT_EQ(runner.Run(Recursion(levels)), runs) << levels << "\n" << runner.Log().Text();
        if (runs)
        {
            EXPECT_EQ(runner.Global("x"), "998");
            continue;
        }
        EXPECT_EQ(runner.LastError(), "call stack overflow in 'd'");
        // Reported at the call that goes one level too deep.
        EXPECT_TRUE(runner.Log().Contains("test.s', line: 6")) << runner.Log().Text();
        EXPECT_EQ(runner.Machine().GetStack().GetSize(), 0u);
    }
}

TEST(InterpreterCalls, TheStepBudgetCountsCallsExactly)
{
    // A recursion, a loop of calls and a function with locals of each kind.
    const std::string source = "int x;\n"
                               "int fib(int n)\n"
                               "{\n"
                               "    if (n < 2)\n"
                               "        return n;\n"
                               "    return fib(n - 1) + fib(n - 2);\n"
                               "}\n"
                               "int mix(int v)\n"
                               "{\n"
                               "    string s;\n"
                               "    float f;\n"
                               "    int a[3];\n"
                               "    a[1] = v;\n"
                               "    return a[1] * 2;\n"
                               "}\n"
                               "void main()\n"
                               "{\n"
                               "    int i;\n"
                               "    x = fib(12);\n"
                               "    for (i = 0; i < 50; i++)\n"
                               "        x = x + mix(i);\n"
                               "}\n";
    // The commands the run takes, as the command loop counts them.
    constexpr uint64_t kSteps = 12251;
    const struct
    {
        uint64_t limit;
        bool runs;
    } cases[] = {{kSteps, true}, {kSteps - 1, false}, {kSteps / 2, false}};
    for (const auto& c : cases)
    {
        ScriptRunner runner;
        runner.Machine().SetStepLimit(c.limit);
        EXPECT_EQ(runner.Run(source), c.runs) << c.limit << "\n" << runner.Log().Text();
        if (c.runs)
            EXPECT_EQ(runner.Global("x"), "2594");
        else
            EXPECT_EQ(runner.LastError(), "script stopped after " + std::to_string(c.limit) + " commands in '" +
                                              (c.limit == kSteps - 1 ? "main" : "fib") + "'");
    }
}

TEST(InterpreterCalls, AnErrorDeepInCallsNamesItsPlaceAndLeavesNoLevelBehind)
{
    ScriptRunner runner;
    runner.Write("int a[2];\n"
                 "int dive(int n)\n"
                 "{\n"
                 "    if (n == 0)\n"
                 "        a[n + 5] = 1;\n"
                 "    return dive(n - 1) + 1;\n"
                 "}\n",
                 "lib.s");
    ASSERT_TRUE(runner.Compile("#include \"lib.s\"\n"
                               "int x;\n"
                               "int depth(int n)\n"
                               "{\n"
                               "    string s;\n"
                               "    if (n == 0)\n"
                               "        return 0;\n"
                               "    return depth(n - 1) + 1;\n"
                               "}\n"
                               "void main()\n"
                               "{\n"
                               "    x = dive(600);\n"
                               "}\n"
                               "void again()\n"
                               "{\n"
                               "    x = depth(990);\n"
                               "}\n"))
        << runner.Log().Text();
    EXPECT_FALSE(runner.Compiler().CallFunction("main"));
    EXPECT_EQ(runner.LastError(), "faile to access element: 5");
    EXPECT_TRUE(runner.Log().Contains("lib.s', line: 5")) << runner.Log().Text();
    EXPECT_EQ(runner.Machine().GetStack().GetSize(), 0u);
    EXPECT_STREQ(runner.Machine().GetFileName(), runner.Path("test.s").c_str());
    EXPECT_EQ(runner.Machine().GetLine(), 11);

    // Every level of the failed call is gone: the next call may go as deep
    // as the limit allows.
    runner.ClearLog();
    EXPECT_TRUE(runner.Compiler().CallFunction("again")) << runner.Log().Text();
    EXPECT_EQ(runner.Global("x"), "990");
}

int32_t Nothing(ZP_SCRIPT_STACK&)
{
    return 0;
}

TEST(InterpreterCalls, ACalleeWithAWrongStackIsReportedAtItsOwnLine)
{
    ScriptRunner runner;
    ZP_SCRIPT_MACHINE& machine = runner.Machine();
    ZP_SCRIPT_CODE& code = machine.GetCode();
    auto add = [&](const char* name, const char* file) {
        auto* function = new ZP_SCRIPT_FUNCTION;
        function->name = name;
        function->hash = ElfHashNoCase(name);
        function->returnClass = SCRIPT_CLASS_INT;
        function->codeStart = code.GetSize();
        function->sourceFile = file;
        return machine.AddFunction(function);
    };
    ASSERT_TRUE(runner.Compiler().SetScriptFunction({"Nothing", "int", 0, Nothing}));
    int32_t native = machine.FindFunction("Nothing");
    // extra leaves two values where one is returned.
    int32_t extra = add("extra", "extra.s");
    code.EmitInt(OP_LINE, 2);
    code.Emit(OP_STACK_PUSH);
    code.EmitInt(OP_INT_CONST, 1);
    code.Emit(OP_STACK_PUSH);
    code.EmitInt(OP_INT_CONST, 2);
    code.Emit(OP_END);
    add("outer", "outer.s");
    code.EmitInt(OP_LINE, 6);
    code.EmitInt(OP_CALL, extra);
    code.EmitInt(OP_ARGS_NUM, 0);
    code.Emit(OP_END);
    // The same through a native that leaves no value.
    add("viaNative", "outer.s");
    code.EmitInt(OP_LINE, 9);
    code.EmitInt(OP_CALL, native);
    code.EmitInt(OP_ARGS_NUM, 0);
    code.Emit(OP_END);

    machine.GetStack().PushInt(42);
    EXPECT_FALSE(machine.CallFunction("outer", true, 0));
    EXPECT_EQ(runner.LastError(), "Function 'extra' stack error");
    EXPECT_TRUE(runner.Log().Contains("SCRIPT ERROR: file 'extra.s', line: 3")) << runner.Log().Text();
    ASSERT_EQ(machine.GetStack().GetSize(), 1u);
    EXPECT_EQ(machine.GetStack().Top()->GetInt(), 42);
    EXPECT_EQ(machine.GetLine(), 6);
    EXPECT_STREQ(machine.GetFileName(), "outer.s");

    runner.ClearLog();
    EXPECT_FALSE(machine.CallFunction("viaNative", true, 0));
    EXPECT_EQ(runner.LastError(), "Function 'Nothing' stack error");
    EXPECT_TRUE(runner.Log().Contains("SCRIPT ERROR: file 'outer.s', line: 10")) << runner.Log().Text();
    EXPECT_EQ(machine.GetStack().GetSize(), 1u);
}

} // namespace
