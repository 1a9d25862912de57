// zptool image: pictures through the surface loads of the D3DX layer.
#include "zptool.h"
#include "zptool_texture.h"

#include "platform/d3d9/d3d9_formats.h"
#include "platform/d3dx9/d3dx9_image.h"
#include "platform/d3dx9/d3dx9_tga.h"
#include "platform/d3dx9/d3dx9_types.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
// Measures what a colour format does to a picture by converting it there and back. Convert reads a
// TGA file into 32-bit texels, runs LoadPixels once into the format and once back, writes the
// returned picture and prints the largest difference per channel from MaxDiff. ArgbLayout
// describes the texel memory on the 32-bit side of both conversions. RunImage handles "convert"
// here and passes other words to RunImageSubcommand.
PixelLayout ArgbLayout(uint32_t width, uint32_t height)
{
    PixelLayout layout;
    layout.format = D3DFMT_A8R8G8B8;
    layout.width = width;
    layout.height = height;
    layout.pitch = width * 4;
    // The cast comes before the multiplication, so the product is formed in size_t.
    layout.size = size_t(layout.pitch) * height;
    return layout;
}

// The largest difference of each channel (a, r, g, b) between two pictures.
void MaxDiff(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, unsigned out[4])
{
    for (int c = 0; c < 4; ++c)
        out[c] = 0;
    // The loop runs over a, so b must hold at least as many texels. Convert meets this by making
    // the second picture as a copy of the first.
    for (size_t i = 0; i < a.size(); ++i)
        for (int c = 0; c < 4; ++c)
        {
            // Shifts of 24, 16, 8 and 0 pick alpha, red, green and blue. The values are signed so
            // that 10 - 200 gives -190 and abs makes it 190.
            int x = int((a[i] >> (24 - 8 * c)) & 0xff), y = int((b[i] >> (24 - 8 * c)) & 0xff);
            unsigned diff = unsigned(std::abs(x - y));
            if (diff > out[c])
                out[c] = diff;
        }
}

int Convert(const ZpToolArgs& args)
{
    if (args.size() != 4)
        return ToolUsage("image");
    const D3DFormatInfo* format = FindD3DFormatByName(args[2].c_str());
    if (format == nullptr)
        return ToolFail("unknown format '%s'", args[2].c_str());
    if (!IsLoadableFormat(format->format))
        return ToolFail("%s is not a colour format", format->name);
    std::vector<unsigned char> file;
    if (!ToolReadFile(args[1], file))
        return 1;
    TgaPicture picture;
    std::string error;
    if (!ReadTga(file.data(), file.size(), picture, error))
        return ToolFail("%s: %s", args[1].c_str(), error.c_str());

    // Row pitch and byte count depend on the format, so they are asked for here instead of being
    // worked out from the width.
    D3DLevelSize size;
    if (!D3DLockedLevelSize(format->format, picture.width, picture.height, size))
        return ToolFail("a %u x %u level of %s is too large", picture.width, picture.height, format->name);
    std::vector<uint8_t> converted(size_t(size.bytes));
    PixelLayout convertedLayout{format->format, picture.width, picture.height, size.pitch, converted.size()};
    PixelLayout argbLayout = ArgbLayout(picture.width, picture.height);
    const uint8_t* argb = reinterpret_cast<const uint8_t*>(picture.texels.data());
    // Both layouts have the same width and height and no rectangles are given, so no filter is
    // needed and the differences come from the format alone.
    HRESULT hr = LoadPixels(convertedLayout, converted.data(), nullptr, argbLayout, argb, nullptr, D3DX_FILTER_NONE, 0);
    if (FAILED(hr))
        return ToolFail("cannot convert to %s: %s", format->name, DXGetErrorString(hr));

    // The copy supplies the dimensions and the texel storage; the second conversion then writes
    // over the texels.
    TgaPicture back = picture;
    hr = LoadPixels(argbLayout, reinterpret_cast<uint8_t*>(back.texels.data()), nullptr, convertedLayout,
                    converted.data(), nullptr, D3DX_FILTER_NONE, 0);
    if (FAILED(hr))
        return ToolFail("cannot convert from %s: %s", format->name, DXGetErrorString(hr));
    if (!ToolWriteFile(args[3], WriteTga(back)))
        return 1;
    unsigned diff[4];
    MaxDiff(picture.texels, back.texels, diff);
    // MaxDiff stores alpha first, but the line prints red, green, blue, alpha: {3, 8, 4, 8}
    // appears as "8 4 8 3".
    std::printf("%u x %u %s %llu bytes maxdiff %u %u %u %u\n", picture.width, picture.height, format->name,
                (unsigned long long)size.bytes, diff[1], diff[2], diff[3], diff[0]);
    return 0;
}

int RunImage(const ZpToolArgs& args)
{
    if (!args.empty() && args[0] == "convert")
        return Convert(args);
    return RunImageSubcommand(args);
}
}  // namespace

namespace {
// The verbs without a function are listed for their help text, and RunImage, given to the group
// below, passes them on.
const ZpToolVerb kImageVerbs[] = {
    {"convert", "IN.tga FORMAT OUT.tga", "a picture to a colour format and back, with the largest difference per channel",
     Convert},
    {"tga", "FILE [--flip]", "a TGA file read as a memory image", nullptr},
    {"resize", "IN.tga W H [--filter] OUT.tga", "a memory image resized", nullptr},
    {"tiles", "FILE COLS ROWS", "a memory image cut into tiles", nullptr},
};
} // namespace

ZPTOOL_GROUP("image", "pictures through the D3DX surface loads and memory images", kImageVerbs, RunImage);
