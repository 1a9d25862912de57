/*
 * Checks the conversion of rows between 32-bit ARGB colours and Direct3D texel formats, and the
 * half-float conversion. Round trips bound the loss in each format, while fixed byte patterns
 * tested in each direction catch mistakes that a matching encoder and decoder would hide from a
 * round trip. The half-float tests cover rounding at chosen boundaries and then every 16-bit
 * pattern.
 */
#include "platform/d3dx9/d3dx9_color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// Signed ints, so that differences can go below zero and -1 can mark a channel as carried.
struct Channels
{
    int a, r, g, b;
};

// Takes the channels from the top byte down: 0x11223344 gives 17, 34, 51 and 68.
Channels Split(uint32_t argb)
{
    return {int(argb >> 24), int((argb >> 16) & 0xff), int((argb >> 8) & 0xff), int(argb & 0xff)};
}

// Colours that visit every value of every channel.
std::vector<uint32_t> Colours()
{
    std::vector<uint32_t> colours;
    // Multiplying by an odd number modulo 256 reaches each value once, so 7 and 13 cover the full
    // range. The channels follow different sequences, which lets a swap show: v = 1 gives
    // 0x010712fe.
    for (uint32_t v = 0; v < 256; ++v)
        colours.push_back((v << 24) | (((v * 7) & 0xff) << 16) | (((v * 13 + 5) & 0xff) << 8) | ((255 - v) & 0xff));
    return colours;
}

// What a channel the format does not carry reads back as (-1: carried).
struct RoundTrip
{
    D3DFORMAT format;
    // Largest allowed difference, in steps of the 8-bit channel; it is used only where fixed is
    // negative.
    Channels tolerance;
    Channels fixed;
};
}  // namespace

TEST(D3DX9Color, RoundTripThroughEachFormatStaysWithinItsTolerance)
{
    // Tolerances are half a quantisation step, rounded down: 5 bits have steps of 255 / 31, about
    // 8.2, giving 4; 6 bits give 2; 4 bits have steps of 17, giving 8. One-bit alpha switches
    // between 127 and 128, so either neighbour is off by 127.
    const RoundTrip cases[] = {
        {D3DFMT_A8R8G8B8, {0, 0, 0, 0}, {-1, -1, -1, -1}},
        {D3DFMT_X8R8G8B8, {0, 0, 0, 0}, {255, -1, -1, -1}},
        {D3DFMT_R5G6B5, {0, 4, 2, 4}, {255, -1, -1, -1}},
        {D3DFMT_A1R5G5B5, {127, 4, 4, 4}, {-1, -1, -1, -1}},
        {D3DFMT_A4R4G4B4, {8, 8, 8, 8}, {-1, -1, -1, -1}},
        {D3DFMT_A8, {0, 0, 0, 0}, {-1, 0, 0, 0}},
        {D3DFMT_R16F, {0, 0, 0, 0}, {255, -1, 255, 255}},
        {D3DFMT_R32F, {0, 0, 0, 0}, {255, -1, 255, 255}},
    };
    std::vector<uint32_t> colours = Colours();
    for (const RoundTrip& c : cases)
    {
        std::vector<uint8_t> texels(colours.size() * PlainColorBytes(c.format));
        std::vector<uint32_t> back(colours.size());
        ASSERT_TRUE(EncodeColorRow(c.format, colours.data(), uint32_t(colours.size()), texels.data()));
        ASSERT_TRUE(DecodeColorRow(c.format, texels.data(), uint32_t(colours.size()), back.data()));
        for (size_t i = 0; i < colours.size(); ++i)
        {
            Channels in = Split(colours[i]), out = Split(back[i]);
            const int inputs[4] = {in.a, in.r, in.g, in.b}, outputs[4] = {out.a, out.r, out.g, out.b};
            const int tolerance[4] = {c.tolerance.a, c.tolerance.r, c.tolerance.g, c.tolerance.b};
            const int fixed[4] = {c.fixed.a, c.fixed.r, c.fixed.g, c.fixed.b};
            for (int k = 0; k < 4; ++k)
            {
                if (fixed[k] >= 0)
                    EXPECT_EQ(outputs[k], fixed[k]) << c.format << " channel " << k << " of " << std::hex << colours[i];
                else
                    EXPECT_LE(std::abs(outputs[k] - inputs[k]), tolerance[k])
                        << c.format << " channel " << k << " of " << std::hex << colours[i];
            }
        }
    }
}

TEST(D3DX9Color, TexelLayoutsDecodeToTheirColours)
{
    struct Case
    {
        D3DFORMAT format;
        std::vector<uint8_t> bytes;
        uint32_t argb;
    };
    // The float texels are copied from memory, so the expected bytes take the host's own float
    // layout.
    float two = 2.0f, minus = -1.0f;
    std::vector<uint8_t> twoBytes(4), minusBytes(4);
    std::memcpy(twoBytes.data(), &two, 4);
    std::memcpy(minusBytes.data(), &minus, 4);
    // Multi-byte texels are stored low byte first: {0x00, 0xf8} is 0xf800, whose top five bits are
    // full red. Four-bit channels repeat their digit, so 0x1234 becomes 0x11223344.
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, {0x44, 0x33, 0x22, 0x11}, 0x11223344},
        {D3DFMT_X8R8G8B8, {0x56, 0x34, 0x12, 0x00}, 0xff123456},
        {D3DFMT_R5G6B5, {0x00, 0xf8}, 0xffff0000},
        {D3DFMT_R5G6B5, {0xe0, 0x07}, 0xff00ff00},
        {D3DFMT_R5G6B5, {0xff, 0xff}, 0xffffffff},
        {D3DFMT_R5G6B5, {0x00, 0x00}, 0xff000000},
        {D3DFMT_A1R5G5B5, {0x1f, 0x80}, 0xff0000ff},
        {D3DFMT_A1R5G5B5, {0xe0, 0x03}, 0x0000ff00},
        {D3DFMT_A4R4G4B4, {0x34, 0x12}, 0x11223344},
        {D3DFMT_A8, {0x7f}, 0x7f000000},
        {D3DFMT_R16F, {0x00, 0x38}, 0xff80ffff},   // 0.5
        {D3DFMT_R16F, {0x00, 0x3c}, 0xffffffff},   // 1.0
        {D3DFMT_R32F, twoBytes, 0xffffffff},       // above 1 reads as full
        {D3DFMT_R32F, minusBytes, 0xff00ffff},     // below 0 as empty
    };
    for (const Case& c : cases)
    {
        uint32_t argb = 0;
        ASSERT_TRUE(DecodeColorRow(c.format, c.bytes.data(), 1, &argb));
        EXPECT_EQ(argb, c.argb) << c.format;
    }
}

TEST(D3DX9Color, ColoursEncodeToTheFormatsLayout)
{
    struct Case
    {
        D3DFORMAT format;
        uint32_t argb;
        std::vector<uint8_t> bytes;
    };
    // For example 0x00ff8040 in R5G6B5 is 31 << 11 | 32 << 5 | 8 = 0xfc08, stored as 08 fc. The X8
    // byte is written as 0xff even when the source alpha is 0.
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 0x11223344, {0x44, 0x33, 0x22, 0x11}},
        {D3DFMT_X8R8G8B8, 0x00123456, {0x56, 0x34, 0x12, 0xff}},
        // 5 bits: 255 -> 31, 128 -> 16, 64 -> 8; 6 bits: 128 -> 32.
        {D3DFMT_R5G6B5, 0x00ff8040, {0x08, 0xfc}},
        {D3DFMT_A1R5G5B5, 0x80ff8040, {0x08, 0xfe}},
        {D3DFMT_A1R5G5B5, 0x7fff8040, {0x08, 0x7e}},
        {D3DFMT_A4R4G4B4, 0x11223344, {0x34, 0x12}},
        {D3DFMT_A8, 0x9a123456, {0x9a}},
        {D3DFMT_R16F, 0x00ff0000, {0x00, 0x3c}},
        {D3DFMT_R16F, 0x00000000, {0x00, 0x00}},
    };
    for (const Case& c : cases)
    {
        // The filler 0xcd appears in no expected result, so a byte the encoder fails to write
        // makes the comparison fail.
        std::vector<uint8_t> bytes(c.bytes.size(), 0xcd);
        ASSERT_TRUE(EncodeColorRow(c.format, &c.argb, 1, bytes.data()));
        EXPECT_EQ(bytes, c.bytes) << c.format << " " << std::hex << c.argb;
    }
}

TEST(D3DX9Color, OnlyPlainColourFormatsConvertTexelByTexel)
{
    uint8_t bytes[4] = {};
    uint32_t argb = 0x12345678;
    for (D3DFORMAT format : {D3DFMT_UNKNOWN, D3DFMT_DXT1, D3DFMT_DXT5, D3DFMT_D16, D3DFMT_D24S8, D3DFMT_INDEX16,
                             D3DFMT_INDEX32})
    {
        EXPECT_FALSE(IsPlainColorFormat(format)) << format;
        EXPECT_FALSE(DecodeColorRow(format, bytes, 1, &argb)) << format;
        EXPECT_FALSE(EncodeColorRow(format, &argb, 1, bytes)) << format;
    }
    // The refused decodes must leave the output untouched, not merely return false.
    EXPECT_EQ(argb, 0x12345678u);
}

TEST(D3DX9Color, HalfFloatRoundsToNearestEven)
{
    struct Case
    {
        float value;
        uint16_t half;
    };
    // Near 1.0 a half moves in steps of 2^-10, so adding 2^-11 is a tie and goes back to 0x3c00,
    // while adding 3 * 2^-11 lies between 0x3c01 and 0x3c02 and takes the even one. Below the
    // normal range, 1023.5 steps round to 1024, which is 0x0400, the first normal value.
    const Case cases[] = {
        {1.0f, 0x3c00},
        {0.5f, 0x3800},
        {-2.0f, 0xc000},
        {65504.0f, 0x7bff},
        {65520.0f, 0x7c00},                             // rounds up past the largest half
        {1e9f, 0x7c00},
        {std::ldexp(1.0f, -24), 0x0001},                // smallest subnormal
        {std::ldexp(1.0f, -25), 0x0000},                // half of it: a tie, to even
        {std::ldexp(3.0f, -25), 0x0002},                // 1.5 steps: a tie, to even
        {1.0f + std::ldexp(1.0f, -11), 0x3c00},         // tie to even
        {1.0f + std::ldexp(3.0f, -11), 0x3c02},         // tie to even, upward
        {std::ldexp(1023.0f, -24) + std::ldexp(1.0f, -25), 0x0400},   // subnormal carries into normal
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;
    // NaN compares unequal even to itself, so it is tested with isnan and its exact half pattern
    // is left open.
    EXPECT_TRUE(std::isnan(HalfToFloat(FloatToHalf(NAN))));
    EXPECT_EQ(FloatToHalf(-INFINITY), 0xfc00);
}

TEST(D3DX9Color, EveryHalfValueSurvivesAFloatRoundTrip)
{
    for (uint32_t h = 0; h < 0x10000; ++h)
    {
        float value = HalfToFloat(uint16_t(h));
        if (std::isnan(value))
        {
            // NaN patterns are not required to come back bit for bit; the check is only that their
            // exponent bits are all set. Infinities are not NaN and go through the exact
            // comparison.
            EXPECT_EQ(h & 0x7c00, 0x7c00u);
            continue;
        }
        ASSERT_EQ(FloatToHalf(value), h) << std::hex << h;
    }
    EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
    // 0x3555 has exponent 13 and fraction 341, so its value is (1 + 341 / 1024) / 4, the half
    // nearest to one third.
    EXPECT_EQ(HalfToFloat(0x3555), 0.333251953125f);
}
