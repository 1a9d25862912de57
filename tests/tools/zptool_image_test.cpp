/*
 * Converts a generated TGA picture to each listed Direct3D colour format and back by way of zptool
 * image convert, then checks the result twice. The size and the largest channel differences the
 * tool prints must lie within the limits of the format. The written TGA is then read again and the
 * differences are worked out anew, which must give exactly the printed numbers. Unknown formats,
 * broken input and wrong calls have to fail with a message and leave no picture.
 */
#include "platform/d3dx9/d3dx9_tga.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {
// A smooth picture with a soft alpha edge, written as a TGA of the given depth.
TgaPicture Painting(unsigned bits)
{
    // Neither 45 nor 30 is a multiple of 4, so the DXT formats have to deal with partly filled
    // blocks at the right and bottom edges.
    TgaPicture p;
    p.width = 45;
    p.height = 30;
    p.bits = bits;
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x)
        {
            // Each channel runs over the full range: red rises to 255 at x = 44, green falls to 0
            // at y = 29, and blue reaches 255 in the last corner, where x + 2y = 44 + 58 = 102.
            uint32_t r = x * 255 / 44, g = 255 - y * 255 / 29, b = (x + 2 * y) * 255 / 102;
            // A 24-bit TGA has no alpha, so its texels must be opaque to compare equal after
            // reading. With 32 bits alpha runs from 255 down to 224 and starts again.
            uint32_t a = bits == 24 ? 255 : 255 - (x + y) % 32;
            p.texels.push_back((a << 24) | (r << 16) | (g << 8) | b);
        }
    return p;
}

std::string WriteFile(const TempDir& dir, const std::string& name, const TgaPicture& picture)
{
    std::vector<uint8_t> bytes = WriteTga(picture);
    return dir.Write(name, std::string(bytes.begin(), bytes.end()));
}
}  // namespace

TEST(ZpToolImage, ConvertsATgaToEveryColourFormatAndBackWithinTolerance)
{
    // Per format: the bytes of 45 x 30 texels and the tolerance of r, g, b, a
    // (-1: the format does not keep the channel).
    struct Case
    {
        const char* format;
        const char* name;
        unsigned bytes;
        int tolerance[4];
    };
    // The sizes come from 45 * 30 = 1350 texels of 4, 2 or 1 bytes; DXT has 12 * 8 = 96 blocks of
    // 8 or 16 bytes. The limits of the packed formats are half a step: 5 bits have steps of 255 /
    // 31, about 8.2, so at most 4 off, 6 bits give 2 and 4 bits give 8. The R32F row passes the
    // name with its prefix, which must work as well.
    const Case cases[] = {
        {"A8R8G8B8", "D3DFMT_A8R8G8B8", 5400, {0, 0, 0, 0}},
        {"X8R8G8B8", "D3DFMT_X8R8G8B8", 5400, {0, 0, 0, -1}},
        {"R5G6B5", "D3DFMT_R5G6B5", 2700, {4, 2, 4, -1}},
        {"A1R5G5B5", "D3DFMT_A1R5G5B5", 2700, {4, 4, 4, -1}},
        {"A4R4G4B4", "D3DFMT_A4R4G4B4", 2700, {8, 8, 8, 8}},
        {"A8", "D3DFMT_A8", 1350, {-1, -1, -1, 0}},
        {"R16F", "D3DFMT_R16F", 2700, {0, -1, -1, -1}},
        {"D3DFMT_R32F", "D3DFMT_R32F", 5400, {0, -1, -1, -1}},
        {"DXT1", "D3DFMT_DXT1", 96 * 8, {16, 16, 16, -1}},
        {"DXT3", "D3DFMT_DXT3", 96 * 16, {16, 16, 16, 8}},
        {"DXT5", "D3DFMT_DXT5", 96 * 16, {16, 16, 16, 4}},
    };
    TempDir dir;
    for (unsigned bits : {24u, 32u})
    {
        TgaPicture original = Painting(bits);
        std::string in = WriteFile(dir, "in" + std::to_string(bits) + ".tga", original);
        for (const Case& c : cases)
        {
            std::string out = dir.File(std::string("out_") + c.format + ".tga");
            ToolResult r = RunZptool("image", "convert " + ShellQuote(in) + " " + c.format + " " + ShellQuote(out));
            ASSERT_EQ(r.code, 0) << c.format << ": " << r.err;
            char name[32] = {};
            unsigned w = 0, h = 0, bytes = 0;
            int diff[4] = {-1, -1, -1, -1};
            // The field width of 31 leaves room for the terminating zero in name. Eight
            // conversions means that the whole line was understood.
            ASSERT_EQ(std::sscanf(r.out.c_str(), "%u x %u %31s %u bytes maxdiff %d %d %d %d", &w, &h, name, &bytes,
                                  &diff[0], &diff[1], &diff[2], &diff[3]),
                      8)
                << r.out;
            EXPECT_EQ(w, 45u);
            EXPECT_EQ(h, 30u);
            EXPECT_STREQ(name, c.name);
            EXPECT_EQ(bytes, c.bytes) << c.format;
            for (int k = 0; k < 4; ++k)
            {
                if (c.tolerance[k] >= 0)
                {
                    EXPECT_LE(diff[k], c.tolerance[k]) << c.format << " from " << bits << " bits, channel " << k;
                }
            }

            // The written picture is the one the differences were taken of.
            std::string file = ReadWholeFile(out);
            TgaPicture back;
            std::string error;
            ASSERT_TRUE(ReadTga(reinterpret_cast<const uint8_t*>(file.data()), file.size(), back, error)) << error;
            ASSERT_EQ(back.texels.size(), original.texels.size());
            // The output keeps the depth of the input file, whatever format lay between.
            EXPECT_EQ(back.bits, bits);
            int worst[4] = {0, 0, 0, 0};
            for (size_t i = 0; i < back.texels.size(); ++i)
                for (int k = 0; k < 4; ++k)
                {
                    // Texels are packed as ARGB, while k counts r, g, b, a: the shifts are 16, 8,
                    // 0 and, for alpha, 24.
                    int shift = k == 3 ? 24 : 16 - 8 * k;
                    int d = std::abs(int((back.texels[i] >> shift) & 0xff) - int((original.texels[i] >> shift) & 0xff));
                    worst[k] = std::max(worst[k], d);
                }
            // This asks for equality, also in channels the format drops, where the table sets no
            // limit.
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(worst[k], diff[k]) << c.format << " channel " << k;
        }
    }
}

TEST(ZpToolImage, RefusesUnknownFormatsAndBrokenFiles)
{
    TempDir dir;
    std::string good = WriteFile(dir, "good.tga", Painting(24));
    // Thirty bytes hold more than the 18 bytes of a TGA header, so the refusal has to come from
    // the contents of the header and not from its length.
    std::string broken = dir.Write("broken.tga", std::string(30, '\x02'));
    std::string out = dir.File("out.tga");
    struct Case
    {
        std::string args;
        const char* message;
    };
    // D16 differs from DXT2 in its message: the tool knows the name but refuses it as a depth
    // format.
    const Case cases[] = {
        {"convert " + ShellQuote(good) + " DXT2 " + ShellQuote(out), "unknown format 'DXT2'"},
        {"convert " + ShellQuote(good) + " D16 " + ShellQuote(out), "D3DFMT_D16 is not a colour format"},
        {"convert " + ShellQuote(broken) + " DXT1 " + ShellQuote(out), "not a true-colour TGA"},
        {"convert " + ShellQuote(dir.File("missing.tga")) + " DXT1 " + ShellQuote(out), "missing.tga"},
        {"convert " + ShellQuote(good) + " DXT1", "usage"},
        {"flip " + ShellQuote(good), "usage"},
    };
    for (const Case& c : cases)
    {
        ToolResult r = RunZptool("image", c.args);
        EXPECT_NE(r.code, 0) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
    // The cases share one output path, so a single look after the loop covers them together.
    EXPECT_TRUE(ReadWholeFile(out).empty()) << "nothing is written on failure";
}
