/*
 * Sorts a command's arguments into a GfxOptions and opens a session's kernel from it. Parsing
 * accepts any "--name value", so a command calls NamedOnly afterwards to refuse names it does not
 * know. A repeated --program, --backend or --documents keeps its last value, while Get finds the
 * first of a repeated named value. OpenGfxKernel leaves the back end to the caller, who passes it
 * on when opening the service.
 */
#include "zptool_gfx_options.h"

#include "zptool_engine.h"

#include <algorithm>
#include <cstring>

const std::string* GfxOptions::Get(const char* name) const
{
    for (const auto& [key, value] : named)
        if (key == name)
            return &value;
    return nullptr;
}

size_t GfxOptions::Count(const char* name) const
{
    return size_t(std::count(switches.begin(), switches.end(), name));
}

bool GfxOptions::NamedOnly(std::initializer_list<const char*> names) const
{
    return std::all_of(named.begin(), named.end(), [&](const auto& entry) {
        return std::any_of(names.begin(), names.end(), [&](const char* name) { return entry.first == name; });
    });
}

bool ParseGfxOptions(const ZpToolArgs& args, size_t first, GfxOptions& options,
                     std::initializer_list<const char*> switches)
{
    for (size_t i = first; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        if (arg.compare(0, 2, "--") != 0)
        {
            options.words.push_back(arg);
            continue;
        }
        if (std::any_of(switches.begin(), switches.end(), [&](const char* name) { return arg == name; }))
        {
            options.switches.push_back(arg);
            continue;
        }
        // Whatever follows an option is its value, even when it begins with "--": "--set
        // --program" stores "--program" as a setting.
        if (i + 1 >= args.size())
            return false;
        const std::string& value = args[++i];
        if (arg == "--program")
            options.program = value;
        else if (arg == "--documents")
            options.documents = value;
        else if (arg == "--set")
            options.settings.push_back(value);
        else if (arg == "--backend")
        {
            if (value != "gl" && value != "null")
                return false;
            options.backend = value;
        }
        else
            options.named.emplace_back(arg, value);
    }
    return true;
}

bool OpenGfxKernel(ToolEngine& session, const GfxOptions& options)
{
    // Documents and settings go in before OpenKernel, so the session already holds them when the
    // kernel opens.
    session.SetDocuments(options.documents);
    session.SetIntegers(options.settings);
    return session.OpenKernel(options.program);
}
