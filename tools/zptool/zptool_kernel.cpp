// Kernel subcommands: expand, which expands "$(Name)" references as the
// kernel does, against the user folder variables and the given ones.

#include "kernel/zp_cpu.h"
#include "kernel/zp_log.h"
#include "script/zp_compiler.h"
#include "script/zp_global_variables.h"
#include "script/zp_script_types.h"
#include "script/zp_values.h"
#include "zptool.h"

#include <cstdio>
#include <string>

namespace {

// Expands the references in one text against the global variables of a script compiler made for
// this call. ExpandCommand first sets the folder variables, then the --var pairs, and expands
// args[0] last, since the expansion needs the variables in place. SetTextVariable registers a
// string variable, looks it up by name and gives it its text.
void SetTextVariable(ZP_COMPILER& compiler, const std::string& name, const char* value)
{
    ZP_GLOBAL_VARIABLES& globals = compiler.GetGlobals();
    RegisterGlobalVariable(&globals, name.c_str(), SCRIPT_CLASS_STRING, nullptr, 1, 0, 0);
    if (ZP_SCRIPT_VALUE* variable = GetGlobalVariable(&globals, name.c_str()))
        variable->SetFromText(value);
}

int ExpandCommand(const ZpToolArgs& args)
{
    if (args.empty())
        return ToolUsage("expand");
    // Set before the compiler is made; log messages go to stderr, so stdout carries just the
    // expanded text.
    LogSetSink(LogSinkStderr, nullptr);
    // The kernel's folder variables, named but not made.
    ZP_COMPILER compiler;
    CString documents, myGames, user;
    // Without the folder names these four variables stay unset and the command goes on.
    if (GetUserFolderNames(documents, myGames, user))
    {
        SetTextVariable(compiler, "UserDocumentsFolder", documents.GetText());
        SetTextVariable(compiler, "MyGamesFolder", myGames.GetText());
        SetTextVariable(compiler, "UserFolder", user.GetText());
        SetTextVariable(compiler, "DebugFolder", (std::string(user.GetText()) + "\\Debug").c_str());
    }
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (args[i] != "--var" || i + 1 >= args.size())
            return ToolUsage("expand");
        const std::string& pair = args[++i];
        size_t equal = pair.find('=');
        // The first '=' splits the pair, so "A=b=c" sets A to "b=c" and "A=" sets an empty text; a
        // pair without a name is refused.
        if (equal == std::string::npos || equal == 0)
            return ToolUsage("expand");
        SetTextVariable(compiler, pair.substr(0, equal), pair.c_str() + equal + 1);
    }
    CString out;
    ExpandVariablesIn(compiler, out, args[0].c_str());
    std::printf("%s\n", out.GetText());
    return 0;
}

} // namespace

namespace {
const ZpToolVerb kExpandVerbs[] = {
    {"", "TEXT [--var NAME=VALUE]...", "a text with its variables expanded", ExpandCommand,
     "variables are texts; warnings go to stderr"},
};
} // namespace

ZPTOOL_GROUP("expand", "the kernel's variable expansion of a text", kExpandVerbs, nullptr);
