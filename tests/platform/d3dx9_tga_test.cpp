/*
 * Checks the TGA writer and reader, partly by a round trip and partly against files built byte by
 * byte. Header and Append assemble a file in a vector, and ReadTga must turn it into ARGB texels
 * with the top row first, whatever row order, direction or packing the file uses. Broken files
 * must make it return false with a reason that names the fault.
 */
#include "platform/d3dx9/d3dx9_tga.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Builds the 18-byte header, with the colour map flag in byte 1 and the sizes from byte 12 on, low
// byte first: a width of 300 is stored as 0x2c, 0x01. The id bytes are not added here, so idLength
// only announces them.
std::vector<uint8_t> Header(uint8_t type, uint16_t width, uint16_t height, uint8_t bits, uint8_t descriptor,
                            uint8_t idLength = 0)
{
    return {idLength,
            0,
            type,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            uint8_t(width),
            uint8_t(width >> 8),
            uint8_t(height),
            uint8_t(height >> 8),
            bits,
            descriptor};
}

void Append(std::vector<uint8_t>& file, std::initializer_list<uint8_t> bytes)
{
    file.insert(file.end(), bytes);
}
}  // namespace

TEST(D3DX9Tga, WrittenPicturesReadBackTheSame)
{
    for (unsigned bits : {24u, 32u})
    {
        TgaPicture picture;
        picture.width = 3;
        picture.height = 2;
        picture.bits = bits;
        picture.texels = {0xff102030, 0x80405060, 0x00708090, 0xffa0b0c0, 0x7fd0e0f0, 0xff010203};
        // A 24-bit file holds no alpha and the reader gives 0xff for it, so the input is made
        // opaque to compare equal.
        if (bits == 24)
            for (uint32_t& t : picture.texels)
                t |= 0xff000000u;
        std::vector<uint8_t> file = WriteTga(picture);
        ASSERT_EQ(file.size(), 18u + 6 * bits / 8);
        EXPECT_EQ(file[2], 2);
        EXPECT_EQ(file[16], bits);
        EXPECT_EQ(file[17] & 0x20, 0) << "bottom row first";
        // The first texel in the file is the bottom row's first: (0, 1).
        EXPECT_EQ(file[18], 0xc0);
        TgaPicture back;
        std::string error;
        ASSERT_TRUE(ReadTga(file.data(), file.size(), back, error)) << error;
        EXPECT_EQ(back.width, 3u);
        EXPECT_EQ(back.height, 2u);
        EXPECT_EQ(back.bits, bits);
        EXPECT_EQ(back.texels, picture.texels);
    }
}

TEST(D3DX9Tga, RunLengthTopFirstAndPlainBottomFirstFilesGiveOnePicture)
{
    // 4 x 2, 24 bits: top row blue x3 then red, bottom row green x4.
    std::vector<uint8_t> plain = Header(2, 4, 2, 24, 0);
    for (int i = 0; i < 4; ++i)
        Append(plain, {0x00, 0xff, 0x00});
    for (int i = 0; i < 3; ++i)
        Append(plain, {0xff, 0x00, 0x00});
    Append(plain, {0x00, 0x00, 0xff});
    // Run-length, top row first, with a repeat packet that crosses the row end.
    std::vector<uint8_t> packed = Header(10, 4, 2, 24, 0x20);
    // The top bit of the head byte marks a repeat and the low seven bits hold the count less one:
    // 0x82 gives 2 + 1 = 3 texels, 0x83 gives 4, and 0x00 is a single literal.
    Append(packed, {0x82, 0xff, 0x00, 0x00});                     // blue x3
    Append(packed, {0x00, 0x00, 0x00, 0xff});                     // one literal red
    Append(packed, {0x83, 0x00, 0xff, 0x00});                     // green x4
    // Right-to-left flag mirrors each row.
    std::vector<uint8_t> mirrored = Header(2, 4, 2, 24, 0x30);
    // Red comes first in the file but lands at x = 3 of the top row, since 0x30 asks for top row
    // first and right to left.
    Append(mirrored, {0x00, 0x00, 0xff});
    for (int i = 0; i < 3; ++i)
        Append(mirrored, {0xff, 0x00, 0x00});
    for (int i = 0; i < 4; ++i)
        Append(mirrored, {0x00, 0xff, 0x00});
    const std::vector<uint32_t> expected = {0xff0000ff, 0xff0000ff, 0xff0000ff, 0xffff0000,
                                            0xff00ff00, 0xff00ff00, 0xff00ff00, 0xff00ff00};
    for (const std::vector<uint8_t>* file : {&plain, &packed, &mirrored})
    {
        TgaPicture picture;
        std::string error;
        ASSERT_TRUE(ReadTga(file->data(), file->size(), picture, error)) << error;
        EXPECT_EQ(picture.bits, 24u);
        EXPECT_EQ(picture.texels, expected);
    }
}

TEST(D3DX9Tga, ImageIdIsSkipped)
{
    std::vector<uint8_t> file = Header(2, 1, 1, 32, 8, 3);
    // If the three id bytes were not skipped, the texel would read 0x01636261.
    Append(file, {'a', 'b', 'c', 0x01, 0x02, 0x03, 0x04});
    TgaPicture picture;
    std::string error;
    ASSERT_TRUE(ReadTga(file.data(), file.size(), picture, error)) << error;
    EXPECT_EQ(picture.texels, std::vector<uint32_t>{0x04030201});
}

TEST(D3DX9Tga, BrokenFilesAreRefusedWithAReason)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> file;
        const char* reason;
    };
    std::vector<uint8_t> truncated = Header(2, 2, 2, 32, 0);
    // One byte short of the 16 that 2 x 2 texels of 32 bits need.
    truncated.resize(18 + 15);
    std::vector<uint8_t> shortRun = Header(10, 4, 4, 24, 0);
    // 0x8f announces 16 texels, enough for the whole picture, but only two of the three colour
    // bytes follow.
    Append(shortRun, {0x8f, 0x01, 0x02});                        // a repeat packet without its pixel
    std::vector<uint8_t> fewRuns = Header(10, 16, 16, 32, 0);
    Append(fewRuns, {0xff, 1, 2, 3, 4});                         // 128 of 256 texels
    std::vector<uint8_t> mapped = Header(2, 1, 1, 24, 0);
    mapped[1] = 1;
    std::vector<uint8_t> huge = Header(10, 65535, 65535, 32, 0);
    // The header claims 65535 x 65535 texels, about 17 GB at four bytes each, with one packet of
    // 128 texels behind it.
    Append(huge, {0xff, 1, 2, 3, 4});
    // Several rows are a bare header, so faults in the header must be reported ahead of missing
    // pixels: the 16-bit file has no pixels either, yet the reason names its depth.
    const Case cases[] = {
        {"empty", {}, "shorter than a TGA header"},
        {"header cut", std::vector<uint8_t>(17, 0), "shorter than a TGA header"},
        {"colour-mapped", Header(1, 1, 1, 8, 0), "not a true-colour TGA"},
        {"grey", Header(3, 1, 1, 8, 0), "not a true-colour TGA"},
        {"colour map beside true colour", mapped, "not a true-colour TGA"},
        {"16 bits", Header(2, 1, 1, 16, 0), "16 bits per pixel"},
        {"no pixels", Header(2, 0, 5, 24, 0), "without pixels"},
        {"image id past the end", Header(2, 1, 1, 24, 0, 40), "inside its image id"},
        {"pixels cut", truncated, "ends before its 2 x 2 pixels"},
        {"run cut", shortRun, "ends before its 4 x 4 pixels"},
        {"runs too few", fewRuns, "ends before its 16 x 16 pixels"},
        {"huge for its bytes", huge, "ends before its 65535 x 65535 pixels"},
    };
    for (const Case& c : cases)
    {
        TgaPicture picture;
        std::string error;
        EXPECT_FALSE(ReadTga(c.file.data(), c.file.size(), picture, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}
