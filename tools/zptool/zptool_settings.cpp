// settings: load settings files as the kernel does, save the user's settings
// and print variables.
#include "kernel/zp_log.h"
#include "script/zp_compiler.h"
#include "script/zp_global_variables.h"
#include "script/zp_values.h"
#include "zptool.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// ParseArgs fills this completely before any file is touched, so a usage error loads and saves
// nothing. The command then runs all loads, the save and the gets in that order, however they were
// mixed on the command line. The flag beside the save name tells an empty name from none.
struct SettingsRequest
{
    std::vector<std::pair<std::string, int32_t>> loads;
    std::string save;
    bool hasSave = false;
    std::vector<std::string> gets;
};

// "FILE:FLAGS", split at the last colon; the flags are a decimal number.
bool ParseLoad(const std::string& text, std::pair<std::string, int32_t>& out)
{
    // The last colon is used so that a path may hold others: "C:\a.cfg:3" gives the file
    // "C:\a.cfg" and the flags 3. Both sides must be non-empty.
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
        return false;
    const char* first = text.data() + colon + 1;
    const char* last = text.data() + text.size();
    int32_t flags = 0;
    // from_chars takes no leading space or plus sign and reports overflow as an error. It stops at
    // the first other character, so the end test refuses "3x"; it does accept a minus, hence the
    // test for negative flags.
    auto [end, error] = std::from_chars(first, last, flags);
    if (error != std::errc() || end != last || flags < 0)
        return false;
    out = {text.substr(0, colon), flags};
    return true;
}

bool ParseArgs(const ZpToolArgs& args, SettingsRequest& request)
{
    for (size_t i = 0; i < args.size(); ++i)
    {
        // Options come in pairs with their operand, so an odd number of arguments is refused. The
        // operand is taken as it stands, even if it looks like an option.
        if (i + 1 >= args.size())
            return false;
        const std::string& option = args[i];
        const std::string& operand = args[++i];
        if (option == "--load")
        {
            std::pair<std::string, int32_t> load;
            if (!ParseLoad(operand, load))
                return false;
            request.loads.push_back(load);
        }
        else if (option == "--save" && !request.hasSave)
        {
            request.save = operand;
            request.hasSave = true;
        }
        else if (option == "--get")
            request.gets.push_back(operand);
        else
            return false;
    }
    // The command without any argument is a usage error.
    return !args.empty();
}

// False for a name that is no variable or no int, float or string.
bool PrintVariable(const std::string& name)
{
    ZP_SCRIPT_VALUE* value = GetGlobalVariable(GetScriptGlobals(), name.c_str());
    if (!value)
    {
        ToolFail("no settings variable '%s'", name.c_str());
        return false;
    }
    switch (value->Kind())
    {
    case SVT_INT:
        std::printf("%s = %d\n", name.c_str(), value->GetInt());
        return true;
    case SVT_FLOAT:
        std::printf("%s = %f\n", name.c_str(), double(value->GetFloat()));
        return true;
    case SVT_STRING:
        std::printf("%s = %s\n", name.c_str(), GetScriptText(*value));
        return true;
    default:
        ToolFail("settings variable '%s' is not an int, float or string", name.c_str());
        return false;
    }
}

int SettingsCommand(const ZpToolArgs& args)
{
    SettingsRequest request;
    if (!ParseArgs(args, request))
        return ToolUsage("settings");
    // A setting registered by a library only zptool-media links is found
    // there.
    for (const std::string& name : request.gets)
        if (!GetGlobalVariable(GetScriptGlobals(), name.c_str()))
            ToolHandOver();
    LogSetSink(LogSinkStderr, nullptr);
    ZP_COMPILER* compiler = GetScriptCompiler();
    // Files load in command-line order. The first failure ends the command, so nothing is saved or
    // printed from a partial load.
    for (const auto& [file, flags] : request.loads)
        if (!compiler->LoadVariables(file.c_str(), flags))
            return ToolFail("cannot load '%s'", file.c_str());
    // Saving after the loads lets the written file reflect them.
    if (request.hasSave && !compiler->SaveVariables(request.save.c_str()))
        return ToolFail("cannot save '%s'", request.save.c_str());
    bool allFound = true;
    // The call stands left of && so that it runs for each name; the other way round, the first
    // failure would keep the later variables from being printed.
    for (const std::string& name : request.gets)
        allFound = PrintVariable(name) && allFound;
    return allFound ? 0 : 1;
}

} // namespace

namespace {
// The flags add up: 3 asks for user-settable and saved together.
const ZpToolVerb kSettingsVerbs[] = {
    {"", "[--load FILE:FLAGS]... [--save FILE] [--get NAME]...", "settings files loaded, saved and read",
     SettingsCommand, "load FLAGS: 1 user-settable, 2 saved, 4 strict, 8 log each assignment"},
};
} // namespace

ZPTOOL_GROUP("settings", "the settings manager", kSettingsVerbs, nullptr);
