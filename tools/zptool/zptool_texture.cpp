// zptool texture: the engine's texture format numbers and size rules; "make"
// (zptool_gfx_texture.cpp) builds a texture through the texture manager.

#include "zptool_texture.h"

#include "graphics/texture_formats/zp_texture_formats.h"
#include "platform/d3d9/d3d9_formats.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// Prints texture byte counts and power-of-two facts, and routes other texture and image
// subcommands to handlers that register themselves at construction. RunTexture picks by args[0],
// trying its built-in names before the registered list, so a handler registered under a built-in
// name is not reached. Every handler receives the whole argument list with its own name still at
// index 0. Both lists are function-local statics, created on first use, so a global registrar in
// another source file can add to them whatever the order of static initialisation.
std::vector<std::pair<std::string, ZpToolTextureHandler>>& TextureSubcommands()
{
    static std::vector<std::pair<std::string, ZpToolTextureHandler>> subcommands;
    return subcommands;
}

// A level count: decimal, or -1.
bool ParseLevels(const std::string& text, int32_t& out)
{
    if (text == "-1")
    {
        out = -1;
        return true;
    }
    uint32_t value = 0;
    // The upper bound keeps the cast below within int32_t: 2147483647 is accepted, while
    // 2147483648 is refused instead of turning negative. On failure out is left untouched.
    if (!ToolParseDecimal(text, 0, 0xFFFFFFFFu, value) || value > 0x7FFFFFFFu)
        return false;
    out = int32_t(value);
    return true;
}

int RunBytes(const ZpToolArgs& args)
{
    uint32_t number = 0, width = 0, height = 0;
    int32_t levels = 0;
    // The count of 5 includes the subcommand name, and it is tested first so that the
    // short-circuit protects args[1] to args[4].
    if (args.size() != 5 || !ToolParseDecimal(args[1], 0, 0xFFFFFFFFu, number) || !ParseLevels(args[2], levels) ||
        !ToolParseDecimal(args[3], 0, 0xFFFFFFFFu, width) || !ToolParseDecimal(args[4], 0, 0xFFFFFFFFu, height))
        return ToolUsage("texture");
    std::printf("%u\n", TextureLevelsBytes(number, levels, width, height));
    return 0;
}

int RunD3DBytes(const ZpToolArgs& args)
{
    uint32_t width = 0, height = 0;
    int32_t levels = 0;
    // LEVELS comes last here, but straight after the format number in RunBytes.
    if (args.size() != 5 || !ToolParseDecimal(args[2], 0, 0xFFFFFFFFu, width) ||
        !ToolParseDecimal(args[3], 0, 0xFFFFFFFFu, height) || !ParseLevels(args[4], levels))
        return ToolUsage("texture");
    // The name is looked up only after the numbers parse, so a malformed number gives the usage
    // and an unknown name gets its own message.
    const D3DFormatInfo* format = FindD3DFormatByName(args[1].c_str());
    if (!format)
        return ToolFail("unknown Direct3D format '%s'", args[1].c_str());
    std::printf("%u\n", TextureFormatBytes(format->format, width, height, levels));
    return 0;
}

int RunPow2(const ZpToolArgs& args)
{
    if (args.size() < 2)
        return ToolUsage("texture");
    // All values are parsed before any is printed, so "pow2 64 x" shows the usage without a
    // partial result for 64.
    std::vector<uint32_t> values;
    for (size_t i = 1; i < args.size(); ++i)
    {
        uint32_t value = 0;
        if (!ToolParseDecimal(args[i], 0, 0xFFFFFFFFu, value))
            return ToolUsage("texture");
        values.push_back(value);
    }
    for (uint32_t value : values)
        std::printf("%u highest %u ispow2 %d\n", value, HighestPowerOfTwo(value), IsPower2(value) ? 1 : 0);
    return 0;
}

int RunTexture(const ZpToolArgs& args)
{
    if (args.empty())
        return ToolUsage("texture");
    const std::string& command = args[0];
    if (command == "bytes")
        return RunBytes(args);
    if (command == "d3dbytes")
        return RunD3DBytes(args);
    if (command == "pow2")
        return RunPow2(args);
    // The first match wins, so a second registration of the same name has no effect.
    for (const auto& subcommand : TextureSubcommands())
        if (subcommand.first == command)
            return subcommand.second(args);
    // The usage below is reached only if ToolHandOver returns.
    ToolHandOver();
    return ToolUsage("texture");
}

} // namespace

ZpToolTextureSubcommand::ZpToolTextureSubcommand(const char* name, ZpToolTextureHandler run)
{
    // The list stores the name as a std::string, so the caller's buffer need not outlive this
    // call.
    TextureSubcommands().emplace_back(name, run);
}

std::vector<std::pair<std::string, ZpToolTextureHandler>>& ImageSubcommands()
{
    static std::vector<std::pair<std::string, ZpToolTextureHandler>> subcommands;
    return subcommands;
}

ZpToolImageSubcommand::ZpToolImageSubcommand(const char* name, ZpToolTextureHandler run)
{
    ImageSubcommands().emplace_back(name, run);
}

int RunImageSubcommand(const ZpToolArgs& args)
{
    // An empty list skips the search, which would read args[0], and still reaches the hand-over;
    // RunTexture shows the usage at once in that case.
    if (!args.empty())
        for (const auto& subcommand : ImageSubcommands())
            if (subcommand.first == args[0])
                return subcommand.second(args);
    ToolHandOver();
    return ToolUsage("image");
}

namespace {
// These rows carry no handlers, because RunTexture chooses by name. A new row therefore also needs
// a branch there or a registered handler of the same name.
const ZpToolVerb kTextureVerbs[] = {
    {"bytes", "NUMBER LEVELS W H", "the bytes of a texture of an engine format number", nullptr},
    {"d3dbytes", "D3DFMT_NAME W H LEVELS", "the bytes of a texture of a Direct3D format", nullptr},
    {"pow2", "V...", "the highest power of two at most V, and whether V is one", nullptr},
    {"make", "checker | procedural --size WxH --format N [OPTIONS]",
     "a texture built through the texture manager, changed, probed or saved", nullptr,
     "--fill-rgb RRGGBB, --fill-alpha A: fill the colour or the alpha\n"
     "--filter SIZE TYPE, --noise RRGGBB AMOUNT --seed S, --radial CX CY R0 R1 A0 A1: pixel operations\n"
     "--mips: build the mip levels\n"
     "--probe X,Y[,LEVEL]: print a texel (repeatable)\n"
     "--out FILE.png|FILE.tga: save the texture"},
    {"info", "FILE.t", "a .t texture file's header and levels", nullptr},
    {"load", "FILE [--start-mip N] [--no-mips] [--probe X,Y]...", "a .t or TGA file through the texture manager",
     nullptr},
    {"make-t", "OUT.t (IN.tga | --cube SIX.tga... | --frames IN.tga... --fps F [--blend]) [OPTIONS]",
     "a .t texture file written from TGA pictures", nullptr,
     "--cube: six pictures make a cube texture\n"
     "--frames ... --fps F [--blend]: an animated texture\n"
     "--format N: the engine format number\n"
     "--levels N | --no-mips: the mip levels"},
    {"save-tga", "IN OUT.tga", "a texture file saved as TGA", nullptr},
};
} // namespace

ZPTOOL_GROUP("texture", "textures: format sizes, texture files and the texture manager", kTextureVerbs, RunTexture);
