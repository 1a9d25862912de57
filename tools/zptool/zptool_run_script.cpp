// script: compile a script file, run its "main" and print globals.
#include "kernel/zp_log.h"
#include "script/zp_compiler.h"
#include "script/zp_global_variables.h"
#include "script/zp_value_text.h"
#include "script/zp_interpreter.h"
#include "script/zp_values.h"
#include "zptool.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

// The kernel's setting of the game's script budget.
extern int32_t lScriptStepLimit;

namespace {

// Abs(int) -> int: the absolute value, wrapping at the smallest integer.
int32_t NativeAbs(ZP_SCRIPT_STACK& stack)
{
    ZP_SCRIPT_VALUE* argument = stack.Top();
    if (!argument)
        return 1;
    int32_t value = ScriptIntOf(*argument);
    stack.ReplaceTopInt(value < 0 ? int32_t(0u - uint32_t(value)) : value);
    return 0;
}

// A count of commands: decimal digits only.
bool ReadSteps(const std::string& text, uint64_t& steps)
{
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    steps = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

int ScriptCommand(const ZpToolArgs& args)
{
    std::string file;
    std::vector<std::string> names;
    // The game's own budget unless told otherwise: a script that never ends
    // stops here as it would in the game.
    uint64_t steps = lScriptStepLimit > 0 ? uint64_t(lScriptStepLimit) : 0;
    bool timed = false;
    for (size_t i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--print" && i + 1 < args.size())
            names.push_back(args[++i]);
        else if (args[i] == "--time")
            timed = true;
        else if (args[i] == "--steps" && i + 1 < args.size())
        {
            if (!ReadSteps(args[++i], steps))
                return ToolUsage("script");
        }
        else if (file.empty() && !args[i].empty() && args[i][0] != '-')
            file = args[i];
        else
            return ToolUsage("script");
    }
    if (file.empty())
        return ToolUsage("script");

    // The script's own error lines ("SCRIPT ERROR: ...") come on stderr.
    LogSetSink(LogSinkStderr, nullptr);
    ZP_COMPILER* compiler = GetScriptCompiler();
    compiler->SetScriptFunction({"Abs", "int", 1, NativeAbs});
    compiler->GetMachine().SetStepLimit(steps);
    // Processor time: other work on the machine changes it little.
    std::clock_t start = std::clock();
    bool ran = compiler->RunScript(file.c_str());
    if (timed)
        std::fprintf(stderr, "time: %.3f ms\n", double(std::clock() - start) * 1000.0 / CLOCKS_PER_SEC);
    if (!ran)
        return 1;
    bool allFound = true;
    for (const std::string& name : names)
    {
        ZP_SCRIPT_VALUE* value = GetGlobalVariable(&compiler->GetGlobals(), name.c_str());
        if (!value)
        {
            allFound = false;
            ToolFail("no global variable '%s'", name.c_str());
            continue;
        }
        std::printf("%s = %s\n", name.c_str(), ScriptValueText(*value).c_str());
    }
    return allFound ? 0 : 1;
}

} // namespace

namespace {
const ZpToolVerb kScriptVerbs[] = {
    {"", "FILE [--steps N] [--time] [--print NAME]...", "run main of a script file, then print the globals named",
     ScriptCommand,
     "--steps N: stop after N commands (by default after the game's lScriptStepLimit, never with 0)\n"
     "--time: the processor time of compiling and running, on stderr\n"
     "--print NAME: print a global after the run (repeatable)\n"
     "scripts may call Abs(int)"},
};
} // namespace

ZPTOOL_GROUP("script", "the script machine: run a script file", kScriptVerbs, nullptr);
