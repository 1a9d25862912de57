// Scripts as the figures of other small interpreters are taken: ordinary
// programs of the language, compiled once, their main run per iteration.
#include "kernel/zp_log.h"
#include "script/zp_compiler.h"
#include "script/zp_global_variables.h"
#include "script/zp_interpreter.h"
#include "script/zp_values.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const char* const kSumLoop = "int total;\n"
                             "void main()\n"
                             "{\n"
                             "    int i;\n"
                             "    total = 0;\n"
                             "    for (i = 1; i <= 10000000; i++)\n"
                             "        total = total + i;\n"
                             "}\n";

const char* const kFibonacci = "int result;\n"
                               "int fib(int n)\n"
                               "{\n"
                               "    if (n < 2)\n"
                               "        return n;\n"
                               "    return fib(n - 1) + fib(n - 2);\n"
                               "}\n"
                               "void main()\n"
                               "{\n"
                               "    result = fib(27);\n"
                               "}\n";

const char* const kStringAppends = "string text;\n"
                                   "int length;\n"
                                   "void main()\n"
                                   "{\n"
                                   "    int i;\n"
                                   "    text = \"\";\n"
                                   "    for (i = 0; i < 100000; i++)\n"
                                   "        text = text + \"x\";\n"
                                   "}\n";

const char* const kNativeCalls = "int total;\n"
                                 "void main()\n"
                                 "{\n"
                                 "    int i;\n"
                                 "    total = 0;\n"
                                 "    for (i = 0; i < 1000000; i++)\n"
                                 "        total = total + Twice(i);\n"
                                 "}\n";

// A bubble sort of 1,000 integers; `before` and `after` stand round the inner
// loop's "if" in the outer loop: the inner loop's bound an expression, or the
// same bound kept in a variable.
std::string BubbleSort(const char* locals, const char* before, const char* after)
{
    return std::string("int result;\n"
                       "int a[1000];\n"
                       "void main()\n"
                       "{\n"
                       "    int ") +
           locals +
           ";\n"
           "    seed = 42;\n"
           "    n = 1000;\n"
           "    for (i = 0; i < n; i++)\n"
           "    {\n"
           "        seed = (seed * 75 + 74) % 65537;\n"
           "        a[i] = seed;\n"
           "    }\n"
           "    for (i = 0; i < n - 1; i++)\n" +
           before +
           "            if (a[j] > a[j + 1])\n"
           "            {\n"
           "                t = a[j];\n"
           "                a[j] = a[j + 1];\n"
           "                a[j + 1] = t;\n"
           "            }\n" +
           after +
           "    result = a[0] + a[500] * 2 + a[999] * 3;\n"
           "}\n";
}

// What both sorts leave in result.
constexpr int32_t kBubbleSortResult = 261731;

int32_t Twice(ZP_SCRIPT_STACK& stack)
{
    int32_t value = stack.Top()->GetInt();
    stack.Pop();
    stack.PushInt(value * 2);
    return 0;
}

// A compiler with one program compiled, from a file in a fresh folder.
class ScriptProgram
{
public:
    explicit ScriptProgram(const char* source)
    {
        char folder[] = "/tmp/zpbench-script-XXXXXX";
        if (!mkdtemp(folder))
            return;
        m_folder = folder;
        std::string file = m_folder + "/bench.s";
        std::ofstream(file, std::ios::binary) << source;
        m_compiler.SetScriptFunction({"Twice", "int", 1, Twice});
        m_compiled = m_compiler.CompileDeclarations(file.c_str());
    }
    ~ScriptProgram()
    {
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }

    bool Run() { return m_compiled && m_compiler.CallFunction("main"); }
    const ZP_SCRIPT_VALUE* Global(const char* name)
    {
        ZP_GLOBAL_VARIABLES& globals = m_compiler.GetGlobals();
        ZP_GLOBAL_VARIABLE* entry = globals.GetEntry(globals.Find(name));
        return entry ? entry->value : nullptr;
    }

private:
    std::string m_folder;
    ZP_COMPILER m_compiler;
    bool m_compiled = false;
};

void RunProgram(benchmark::State& state, const char* source, const char* name, int32_t expected)
{
    LogSetSink(LogSinkStderr, nullptr);
    ScriptProgram program(source);
    for (auto _ : state)
    {
        if (!program.Run())
        {
            state.SkipWithError("script failed");
            break;
        }
    }
    const ZP_SCRIPT_VALUE* value = program.Global(name);
    int32_t got = value ? value->GetInt() : 0;
    if (value && value->Kind() == SVT_STRING)
        got = int32_t(value->ToString().GetLength());
    if (got != expected)
        state.SkipWithError("script computed a wrong result");
    LogSetSink(nullptr, nullptr);
}

} // namespace

static void ScriptSumLoop(benchmark::State& state)
{
    // The sum of 1 to 10,000,000 wraps at 32 bits.
    RunProgram(state, kSumLoop, "total", int32_t(uint32_t(50000005000000ull)));
}
BENCHMARK(ScriptSumLoop)->Name("Script/SumLoop/10000000")->Unit(benchmark::kMillisecond);

static void ScriptFibonacci(benchmark::State& state)
{
    RunProgram(state, kFibonacci, "result", 196418);
}
BENCHMARK(ScriptFibonacci)->Name("Script/Fibonacci/27")->Unit(benchmark::kMillisecond);

static void ScriptStringAppends(benchmark::State& state)
{
    RunProgram(state, kStringAppends, "text", 100000);
}
BENCHMARK(ScriptStringAppends)->Name("Script/StringAppends/100000")->Unit(benchmark::kMillisecond);

// Twice the appends: about twice the time when each append costs the same.
static void ScriptStringAppendsTwice(benchmark::State& state)
{
    static const std::string source = [] {
        std::string text = kStringAppends;
        text.replace(text.find("100000"), 6, "200000");
        return text;
    }();
    RunProgram(state, source.c_str(), "text", 200000);
}
BENCHMARK(ScriptStringAppendsTwice)->Name("Script/StringAppends/200000")->Unit(benchmark::kMillisecond);

static void ScriptNativeCalls(benchmark::State& state)
{
    RunProgram(state, kNativeCalls, "total", int32_t(uint32_t(999999000000ull)));
}
BENCHMARK(ScriptNativeCalls)->Name("Script/NativeCalls/1000000")->Unit(benchmark::kMillisecond);

// The loop bound as an expression beside the same bound in a variable
// (bench/compare.sh prints the pair).
static void ScriptBubbleSortExpressionBound(benchmark::State& state)
{
    static const std::string source =
        BubbleSort("i, j, t, n, seed", "        for (j = 0; j < n - 1 - i; j++)\n", "");
    RunProgram(state, source.c_str(), "result", kBubbleSortResult);
}
BENCHMARK(ScriptBubbleSortExpressionBound)->Name("Script/BubbleSort/1000/engine")->Unit(benchmark::kMillisecond);

static void ScriptBubbleSortVariableBound(benchmark::State& state)
{
    static const std::string source =
        BubbleSort("i, j, t, n, m, seed", "    {\n        m = n - 1 - i;\n        for (j = 0; j < m; j++)\n",
                   "    }\n");
    RunProgram(state, source.c_str(), "result", kBubbleSortResult);
}
BENCHMARK(ScriptBubbleSortVariableBound)->Name("Script/BubbleSort/1000/variable")->Unit(benchmark::kMillisecond);
