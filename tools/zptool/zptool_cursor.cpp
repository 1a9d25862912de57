// zptool cursor: cursor files (".cur", ".ico", ".ani") read and made.
#include "zptool.h"

#include "platform/d3dx9/d3dx9_tga.h"
#include "platform/win32/win_cursor_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
// Reads cursor files and builds them from TGA pictures. Info parses one file and prints its first
// frame's size and hotspot, the frame count and the animation steps. Make gathers the options and
// names, checks and converts each picture into a CursorImage, then writes a still cursor for one
// picture or an animation for several. Nothing is written until all pictures have passed, and each
// failure ends the command with exit code 1.
constexpr uint32_t kDefaultRate = 10;

int Info(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("cursor");
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(args[1], bytes))
        return 1;
    CursorFile file;
    std::string error;
    if (!ParseCursorFile(bytes.data(), bytes.size(), file, error))
        return ToolFail("%s: %s", args[1].c_str(), error.c_str());
    // The size and hotspot printed are those of the first frame alone; an animation's other frames
    // show only in the count.
    const CursorImage& first = file.frames[0];
    std::printf("%u x %u hotspot %u,%u frames %zu\n", first.width, first.height, first.hotX, first.hotY,
                file.frames.size());
    for (size_t i = 0; i < file.steps.size(); ++i)
        std::printf("step %zu frame %u jiffies %u\n", i, file.steps[i].frame, file.steps[i].jiffies);
    return 0;
}

int Make(const ZpToolArgs& args)
{
    std::string output;
    std::vector<std::string> inputs;
    uint32_t hotX = 0, hotY = 0, rate = kDefaultRate;
    bool rateGiven = false;
    // The first plain word is the output and the rest are pictures, in frame order; options may
    // stand anywhere between them.
    for (size_t i = 1; i < args.size(); ++i)
    {
        // An option that comes last, with no value after it, fails this test and ends in the usage
        // line through the "--" branch below.
        if (args[i] == "--hotspot" && i + 1 < args.size())
        {
            const std::string& value = args[++i];
            size_t comma = value.find(',');
            // Both numbers must be plain decimals: "3,4" passes, while "3, 4" and "-1,4" do not.
            // The upper bound is only a first limit; each picture's own size is checked later.
            if (comma == std::string::npos || !ToolParseDecimal(value.substr(0, comma), 0, CURSOR_MAX_SIDE, hotX) ||
                !ToolParseDecimal(value.substr(comma + 1), 0, CURSOR_MAX_SIDE, hotY))
                return ToolFail("bad hot spot '%s' (X,Y)", value.c_str());
        }
        else if (args[i] == "--rate" && i + 1 < args.size())
        {
            // The range starts at 0, so "0" parses and needs the extra test to be refused.
            if (!ToolParseDecimal(args[++i], 0, 0x7FFFFFFF, rate) || rate == 0)
                return ToolFail("bad rate '%s' (jiffies, 1 or more)", args[i].c_str());
            rateGiven = true;
        }
        else if (args[i].rfind("--", 0) == 0)
            return ToolUsage("cursor");
        else if (output.empty())
            output = args[i];
        else
            inputs.push_back(args[i]);
    }
    if (output.empty() || inputs.empty())
        return ToolUsage("cursor");
    // A lone picture becomes a .cur, to which the rate is never passed.
    if (rateGiven && inputs.size() == 1)
        return ToolFail("--rate needs several pictures");
    if (inputs.size() > CURSOR_MAX_FRAMES)
        return ToolFail("more than %u pictures", CURSOR_MAX_FRAMES);
    std::vector<CursorImage> frames;
    for (const std::string& input : inputs)
    {
        std::vector<unsigned char> bytes;
        if (!ToolReadFile(input, bytes))
            return 1;
        TgaPicture picture;
        std::string error;
        if (!ReadTga(bytes.data(), bytes.size(), picture, error))
            return ToolFail("%s: %s", input.c_str(), error.c_str());
        if (picture.width > CURSOR_MAX_SIDE || picture.height > CURSOR_MAX_SIDE)
            return ToolFail("%s: %u x %u is larger than %u", input.c_str(), picture.width, picture.height,
                            CURSOR_MAX_SIDE);
        // The one hotspot must lie inside each picture: with a width of 32, X may be 0 to 31.
        if (hotX >= picture.width || hotY >= picture.height)
            return ToolFail("%s: hot spot %u,%u outside the %u x %u picture", input.c_str(), hotX, hotY,
                            picture.width, picture.height);
        CursorImage image;
        image.width = picture.width;
        image.height = picture.height;
        image.hotX = hotX;
        image.hotY = hotY;
        // Moved rather than copied; picture is not used again.
        image.pixels = std::move(picture.texels);
        frames.push_back(std::move(image));
    }
    // An empty result from either writer is the sign of failure, tested before the output file is
    // touched.
    std::vector<uint8_t> file = frames.size() == 1 ? WriteCurFile(frames[0]) : WriteAniFile(frames, rate);
    if (file.empty())
        return ToolFail("cannot make a cursor of these pictures");
    if (!ToolWriteFile(output, file))
        return 1;
    std::printf("%s: %zu frame%s, %zu bytes\n", output.c_str(), frames.size(), frames.size() == 1 ? "" : "s",
                file.size());
    return 0;
}

}  // namespace

namespace {
const ZpToolVerb kCursorVerbs[] = {
    {"info", "FILE", "a .cur, .ico or .ani file: size, hotspot, frames and the animation steps", Info},
    {"make", "OUT IN.tga... [--hotspot X,Y] [--rate JIFFIES]",
     "one picture makes a .cur, several an animated .ani", Make,
     "--hotspot X,Y: the hotspot of every frame\n--rate JIFFIES: the time each frame of an .ani shows"},
};
} // namespace

ZPTOOL_GROUP("cursor", "cursor files: read one, or make one from TGA pictures", kCursorVerbs, nullptr);
