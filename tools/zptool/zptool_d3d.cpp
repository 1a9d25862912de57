// zptool d3d: the Direct3D 9 layer's tables and size rules.
#include "zptool_d3d.h"

#include "platform/d3d9/d3d9_formats.h"
#include "platform/d3d9/d3d9_states.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {
// Dispatches the "d3d" command. States, formats and level-size are answered here from the layer's
// tables; other names are looked up in a list that ZpToolD3DSubcommand objects in other files fill
// as they are constructed. The list is a function-local static, so it exists whichever file's
// registrar runs first. A name found nowhere is offered to the sibling program, and the usage line
// follows if that call returns.
std::vector<std::pair<std::string, ZpToolD3DHandler>>& D3DSubcommands()
{
    static std::vector<std::pair<std::string, ZpToolD3DHandler>> subcommands;
    return subcommands;
}

int PrintStates()
{
    size_t count = 0;
    const D3DRenderStateInfo* states = D3DRenderStates(count);
    for (size_t i = 0; i < count; ++i)
        std::printf("%u %s %u\n", unsigned(states[i].state), states[i].name, unsigned(states[i].defaultValue));
    return 0;
}

int PrintFormats()
{
    size_t count = 0;
    const D3DFormatInfo* formats = D3DFormats(count);
    for (size_t i = 0; i < count; ++i)
        std::printf("%u %s %u %u\n", unsigned(formats[i].format), formats[i].name, formats[i].bitsPerPixel,
                    formats[i].blockBytes);
    return 0;
}

int PrintLevelSize(const ZpToolArgs& args)
{
    if (args.size() != 4)
        return ToolUsage("d3d");
    const D3DFormatInfo* format = FindD3DFormatByName(args[1].c_str());
    if (format == nullptr)
        return ToolFail("unknown format '%s'", args[1].c_str());
    uint32_t width = 0;
    uint32_t height = 0;
    // Sides run from 1 to 2147483648, so 0 is refused here; a size that parses can still be too
    // large for the format, which D3DLockedLevelSize decides below.
    if (!ToolParseDecimal(args[2], 1, 1u << 31, width) || !ToolParseDecimal(args[3], 1, 1u << 31, height))
        return ToolFail("'%s x %s' is not a level size (sides 1 to 2147483648)", args[2].c_str(), args[3].c_str());
    D3DLevelSize size;
    if (!D3DLockedLevelSize(format->format, width, height, size))
        return ToolFail("a %u x %u level of %s is too large", width, height, format->name);
    std::printf("pitch %u rows %u bytes %llu\n", size.pitch, size.rows, (unsigned long long)size.bytes);
    return 0;
}

int RunD3D(const ZpToolArgs& args)
{
    if (args.empty())
        return ToolUsage("d3d");
    const std::string& command = args[0];
    // The exact count matters: "states x" does not match, and goes on to the registered names and
    // then to the usage line.
    if (command == "states" && args.size() == 1)
        return PrintStates();
    if (command == "formats" && args.size() == 1)
        return PrintFormats();
    // Matched with any number of arguments, since PrintLevelSize checks the count itself.
    if (command == "level-size")
        return PrintLevelSize(args);
    if (ZpToolD3DHandler handler = FindD3DSubcommand(command))
        return handler(args);
    // Does not return when the sibling takes over, so the usage line is for a name that no program
    // here can run.
    ToolHandOver();
    return ToolUsage("d3d");
}
}  // namespace

// The name is copied into a std::string; a handler becomes reachable once its registrar has been
// constructed.
ZpToolD3DSubcommand::ZpToolD3DSubcommand(const char* name, ZpToolD3DHandler run)
{
    D3DSubcommands().emplace_back(name, run);
}

ZpToolD3DHandler FindD3DSubcommand(const std::string& name)
{
    // A linear search in order of registration: with two handlers under one name, the first
    // registered answers.
    for (const auto& subcommand : D3DSubcommands())
        if (subcommand.first == name)
            return subcommand.second;
    return nullptr;
}

namespace {
// The handlers are null because the group has its own, RunD3D. These rows only feed the help text,
// so a new subcommand needs a row here as well as its registration.
const ZpToolVerb kD3DVerbs[] = {
    {"states", "", "the render states: number, name, default value", nullptr},
    {"formats", "", "the surface formats: number, name, bits per pixel, block bytes", nullptr},
    {"level-size", "FORMAT W H", "the pitch, rows and bytes of a locked level", nullptr},
    {"selftest", "--backend null|gl", "the layer's checks against one back end", nullptr},
    {"info", "", "the gl back end's renderer, caps and modes", nullptr},
    {"draw", "SCENE [--size WxH] --out FILE.png [--probe X,Y]...", "one of the layer's scenes drawn headless",
     nullptr,
     "SCENE: clear formats texel states targets buffers hlsl ffp-stages ffp-light ffp-texgen ffp-blend\n"
     "       ffp-fog clip mixed (the ffp-*, clip and mixed ones by the fixed-function pipeline)\n"
     "--probe X,Y: print the pixel there (repeatable)\n"
     "the tests compare the pictures with tests/data/gfx/"},
    {"ffp-pixel", "[--diffuse ARGB] [--stage N ...]... [OPTIONS]",
     "one pixel of the gl back end's fixed-function stages, as AARRGGBB or discarded", nullptr,
     "--diffuse ARGB, --specular ARGB, --tfactor ARGB, --texture ARGB: the inputs\n"
     "--stage N colorop|alphaop OP ARG1 ARG2: one operation of stage N (repeatable)\n"
     "--alphatest FUNC REF: the alpha test"},
};
} // namespace

ZPTOOL_GROUP("d3d", "the Direct3D 9 layer: states, formats, self-tests and headless draws", kD3DVerbs, RunD3D);
