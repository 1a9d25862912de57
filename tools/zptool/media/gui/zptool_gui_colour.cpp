// zptool gui colour: the colour widgets' HSV conversions.

#include "zptool_gui.h"

#include "gui/zp_wndcolor.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// Converts a colour between packed 0xAARRGGBB and HSV, each direction printing HsvToRgb's result
// last, so the packed form also shows what the value becomes after a round trip through HSV.
bool ParseColourFloat(const std::string& text, float& out)
{
    char* end = nullptr;
    errno = 0;
    out = std::strtof(text.c_str(), &end);
    return !text.empty() && end && *end == 0 && errno == 0;
}

} // namespace

int RunGuiColour(const ZpToolArgs& args)
{
    if (args.size() == 5 && args[1] == "--hsv")
    {
        HsvColour hsv;
        if (!ParseColourFloat(args[2], hsv.h) || !ParseColourFloat(args[3], hsv.s) || !ParseColourFloat(args[4], hsv.v))
            return ToolFail("H S V must be numbers");
        std::printf("rgb 0x%08X\n", HsvToRgb(hsv));
        return 0;
    }
    if (args.size() != 2)
        return ToolUsage("gui");
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(args[1].c_str(), &end, 16);
    // strtoul in base 16 takes a 0x prefix but would also wrap a leading minus into a large
    // number, hence the separate sign test; the upper bound matters where unsigned long has 64
    // bits.
    if (args[1].empty() || !end || *end != 0 || errno != 0 || value > 0xFFFFFFFFul || args[1][0] == '-')
        return ToolFail("not a colour 0xAARRGGBB: '%s'", args[1].c_str());
    const HsvColour hsv = RgbToHsv(uint32_t(value));
    std::printf("hsv %.3f %.3f %.3f\n", double(hsv.h), double(hsv.s), double(hsv.v));
    std::printf("rgb 0x%08X\n", HsvToRgb(hsv));
    return 0;
}
