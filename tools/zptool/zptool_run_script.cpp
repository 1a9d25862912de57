// script: compile a script file, run its "main" and print globals.
#include "kernel/zp_log.h"
#include "script/zp_compiler.h"
#include "script/zp_global_variables.h"
#include "script/zp_value_text.h"
#include "script/zp_values.h"
#include "zptool.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage = "FILE [--print NAME]...   run main of the script FILE, then print the globals named";

int ScriptCommand(const ZpToolArgs& args)
{
    std::string file;
    std::vector<std::string> names;
    for (size_t i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--print" && i + 1 < args.size())
            names.push_back(args[++i]);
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
    if (!compiler->RunScript(file.c_str()))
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

ZPTOOL_COMMAND("script", kUsage, ScriptCommand);
