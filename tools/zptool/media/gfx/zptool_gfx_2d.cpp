// zptool gfx quad | sprite | line: the vertices the service's 2D drawing
// writes for a rectangle, a sprite or a screen line, printed without a
// device.

#include "zptool.h"
#include "zptool_gfx_2d.h"

#include "graphics/zp_graphics_clip.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The whole word has to be a number strictly between -1e9 and 1e9: "12.5" passes, "12.5px" stops
// at "p" and fails. out is written only on success.
bool ParseFloatWord(const std::string& text, float& out)
{
    // strtod on an empty string leaves end on the terminating zero, so the check below would
    // accept it as 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(text.c_str(), &end);
    // The range test is negated as a whole so that "nan", for which both comparisons are false, is
    // refused too.
    if (errno != 0 || *end != 0 || !(value > -1e9 && value < 1e9))
        return false;
    out = float(value);
    return true;
}

// The words of one command: four positional numbers, then options each
// followed by their numbers.
struct Words
{
    float rect[4] = {};
    bool hasUv = false;
    // Without --uv these defaults are passed on as they are and span the texture from 0,0 to 1,1.
    float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    bool hasClip = false;
    RECT clip{0, 0, 0, 0};
    bool hasScale = false;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
};

bool ParseFour(const ZpToolArgs& args, size_t at, float out[4])
{
    // Callers pass the index after an option without checking it, so an option that ends the
    // command line is caught here.
    if (at + 4 > args.size())
        return false;
    for (size_t i = 0; i < 4; ++i)
        if (!ParseFloatWord(args[at + i], out[i]))
            return false;
    return true;
}

bool ParseRect(const ZpToolArgs& args, size_t at, RECT& out)
{
    int32_t v[4];
    if (at + 4 > args.size())
        return false;
    for (size_t i = 0; i < 4; ++i)
        if (!ToolParseInt(args[at + i], -1000000000, 1000000000, v[i]))
            return false;
    out = RECT{v[0], v[1], v[2], v[3]};
    return true;
}

// Takes the rectangle from args[1] to args[4] and the options from args[5] on, in any order; a
// repeated option overwrites the earlier one. An option the command doesn't allow, or whose
// numbers don't parse, matches no branch and ends in the final false.
bool ParseWords(const ZpToolArgs& args, bool allowUv, bool allowClip, bool allowScale, Words& words)
{
    if (!ParseFour(args, 1, words.rect))
        return false;
    for (size_t i = 5; i < args.size();)
    {
        const std::string& option = args[i];
        if (option == "--uv" && allowUv && ParseFour(args, i + 1, words.uv))
        {
            words.hasUv = true;
            // One option word and its four numbers.
            i += 5;
        }
        else if (option == "--clip" && allowClip && ParseRect(args, i + 1, words.clip))
        {
            words.hasClip = true;
            i += 5;
        }
        else if (option == "--gui-scale" && allowScale && i + 1 < args.size())
        {
            if (!ToolParsePair(args[i + 1], "x", 1, 1000000000, words.screenWidth, words.screenHeight))
                return false;
            words.hasScale = true;
            i += 2;
        }
        else
            return false;
    }
    return true;
}

void PrintVertices(const ScreenVertex* vertices, int count)
{
    for (int i = 0; i < count; ++i)
        std::printf("%.4f %.4f %.4f %.4f\n", double(vertices[i].x), double(vertices[i].y), double(vertices[i].u),
                    double(vertices[i].v));
}

int RunQuad(const ZpToolArgs& args)
{
    Words words;
    if (!ParseWords(args, true, true, true, words))
        return ToolUsage("gfx");
    QuadPlacement placement;
    // placement only points at the rectangle inside words, so words has to stay alive until the
    // quad is made.
    placement.clip = words.hasClip ? &words.clip : nullptr;
    placement.scale = words.hasScale;
    // Both axes take their factor from the height: --gui-scale 1024x768 gives 0.75 for each.
    // Without the option the height is 0 and so is the factor, with placement.scale left false.
    placement.scaleX = placement.scaleY = float(words.screenHeight) / 1024.0f;
    ScreenVertex vertices[4];
    if (!MakeTexturedQuad(words.rect, words.uv, 0xffffffffu, placement, vertices))
    {
        // A quad that yields no vertices is a valid answer, so it is printed and the exit code
        // stays 0.
        std::printf("nothing drawn\n");
        return 0;
    }
    PrintVertices(vertices, 4);
    return 0;
}

int RunSprite(const ZpToolArgs& args)
{
    Words words;
    if (!ParseWords(args, true, false, false, words))
        return ToolUsage("gfx");
    ScreenVertex vertices[6];
    MakeSpriteVertices(words.rect, words.uv, 0xffffffffu, false, 1.0f, 1.0f, vertices);
    PrintVertices(vertices, 6);
    return 0;
}

int RunLine(const ZpToolArgs& args)
{
    int32_t p[4];
    RECT clip;
    // Ten words: the command, four coordinates, --clip and its four numbers. The clip is mandatory
    // here, unlike for quad.
    if (args.size() != 10 || args[5] != "--clip" || !ParseRect(args, 6, clip))
        return ToolUsage("gfx");
    for (size_t i = 0; i < 4; ++i)
        if (!ToolParseInt(args[1 + i], -1000000000, 1000000000, p[i]))
            return ToolUsage("gfx");
    if (!ClipScreenLine(p[0], p[1], p[2], p[3], clip))
    {
        std::printf("rejected\n");
        return 0;
    }
    // p was handed to the clip call, so these are the end points as that call left them.
    std::printf("%d %d %d %d\n", p[0], p[1], p[2], p[3]);
    return 0;
}

} // namespace

// Reads args[0] unconditionally, so args must hold at least the command word.
int RunGfx2D(const ZpToolArgs& args)
{
    const std::string& command = args[0];
    if (command == "quad")
        return RunQuad(args);
    if (command == "sprite")
        return RunSprite(args);
    if (command == "line")
        return RunLine(args);
    return ToolUsage("gfx");
}

// Has to name the same commands as the dispatch in RunGfx2D; one missing there would end in the
// usage text.
bool IsGfx2DCommand(const std::string& command)
{
    return command == "quad" || command == "sprite" || command == "line";
}
