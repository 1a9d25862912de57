/*
 * Checks LoadPixels, which copies a rectangle of one picture into another while converting format,
 * scaling by a filter and applying a colour key, and PixelBytesNeeded, which gives the memory a
 * picture takes. Tests build a Picture, write texels with Set, run Load and read the result back
 * with Argb or Blues. DXT results are first loaded into A8R8G8B8, because Argb and Set address
 * single texels and not blocks. Expected values are worked out by hand from the filter's weights,
 * and destinations are often prefilled with a marker byte so that a stray or missing write shows.
 */
#include "platform/d3dx9/d3dx9_color.h"
#include "platform/d3dx9/d3dx9_dxt.h"
#include "platform/d3dx9/d3dx9_image.h"
#include "platform/d3dx9/d3dx9_types.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// A picture in memory with its layout.
struct Picture
{
    PixelLayout layout;
    std::vector<uint8_t> bytes;

    // Padding is added to each row's pitch, and fill sets every byte, padding included, so a test
    // can tell written bytes from untouched ones.
    Picture(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t padding = 0, uint8_t fill = 0)
    {
        layout.format = format;
        layout.width = width;
        layout.height = height;
        // With a height of 1 the pitch does not enter the result, so the largest pitch passes the
        // check against the row length and leaves just the bytes of one row, or of one row of
        // blocks for DXT.
        uint64_t rowBytes = PixelBytesNeeded(format, 0xffffffffu, width, 1);
        layout.pitch = uint32_t(rowBytes) + padding;
        // The last row counts without its padding: a 3 x 2 R32F picture with 8 bytes of padding
        // has a pitch of 20 and a size of 20 + 12 = 32. Code that walks the padding must therefore
        // stop at the end of the vector.
        layout.size = size_t(PixelBytesNeeded(format, layout.pitch, width, height));
        bytes.assign(layout.size, fill);
    }
    // Decodes one texel to 8-bit ARGB. The address is x times a fixed number of bytes, so it does
    // not fit formats stored in 4 x 4 blocks.
    uint32_t Argb(uint32_t x, uint32_t y) const
    {
        uint32_t argb = 0;
        DecodeColorRow(layout.format, &bytes[size_t(y) * layout.pitch + x * PlainColorBytes(layout.format)], 1, &argb);
        return argb;
    }
    // The reverse of Argb, with the same limit to formats of whole texels. A format with fewer
    // bits keeps only what it can hold.
    void Set(uint32_t x, uint32_t y, uint32_t argb)
    {
        EncodeColorRow(layout.format, &argb, 1, &bytes[size_t(y) * layout.pitch + x * PlainColorBytes(layout.format)]);
    }
};

HRESULT Load(Picture& dst, const PixelRect* dstRect, const Picture& src, const PixelRect* srcRect, DWORD filter,
             uint32_t key = 0)
{
    return LoadPixels(dst.layout, dst.bytes.data(), dstRect, src.layout, src.bytes.data(), srcRect, filter, key);
}

// A row of grey levels, one texel each, opaque.
Picture GreyRow(std::initializer_list<uint32_t> levels, D3DFORMAT format = D3DFMT_A8R8G8B8)
{
    Picture p(format, uint32_t(levels.size()), 1);
    uint32_t x = 0;
    // Multiplying by 0x010101 copies the level into red, green and blue: 90, or 0x5a, becomes
    // 0x5a5a5a. Levels must stay within 255 or they spill into the next channel.
    for (uint32_t v : levels)
        p.Set(x++, 0, 0xff000000u | v * 0x010101u);
    return p;
}

// Lists the blue bytes row by row. For the grey pictures here blue stands for all three colour
// channels.
std::vector<uint32_t> Blues(const Picture& p)
{
    std::vector<uint32_t> out;
    for (uint32_t y = 0; y < p.layout.height; ++y)
        for (uint32_t x = 0; x < p.layout.width; ++x)
            out.push_back(p.Argb(x, y) & 0xff);
    return out;
}

// A smooth opaque picture, as photographs and painted textures are.
Picture Gradient(uint32_t width, uint32_t height)
{
    // Width and height must both be at least 2, since the ramps below divide by one less than
    // each.
    Picture p(D3DFMT_A8R8G8B8, width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            uint32_t r = x * 255 / (width - 1), g = y * 255 / (height - 1), b = (x + y) * 255 / (width + height - 2);
            // Alpha stays between 192 and 255 and starts again every 64 steps, so it varies
            // independently of the colour ramps.
            uint32_t a = 255 - (x * 3 + y) % 64;
            p.Set(x, y, (a << 24) | (r << 16) | (g << 8) | b);
        }
    return p;
}
}  // namespace

TEST(D3DX9Load, SameFormatCopyKeepsEveryBit)
{
    // Floats outside 0..1 survive only when no conversion runs.
    Picture src(D3DFMT_R32F, 3, 2), dst(D3DFMT_R32F, 3, 2, 8, 0xee);
    // Values such as -4 and 1e20 would be lost by a trip through 8-bit colour, and -0.0 equals 0.0
    // in a float comparison, so the check below compares bytes.
    const float values[6] = {-4.0f, 0.25f, 7.5f, 1e20f, -0.0f, 3.0f};
    for (int i = 0; i < 6; ++i)
        std::memcpy(&src.bytes[size_t(i / 3) * src.layout.pitch + (i % 3) * 4], &values[i], 4);
    // The triangle filter is asked for, yet size and format agree, so nothing needs filtering and
    // the bits must pass through.
    ASSERT_EQ(Load(dst, nullptr, src, nullptr, D3DX_FILTER_TRIANGLE), D3D_OK);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(std::memcmp(&dst.bytes[size_t(i / 3) * dst.layout.pitch + (i % 3) * 4], &values[i], 4), 0) << i;
    // Three texels of 4 bytes fill bytes 0 to 11, so byte 12 is the first of the padding.
    EXPECT_EQ(dst.bytes[12], 0xee) << "the pitch's padding is not written";

    // Whole DXT blocks move unchanged between block-aligned rectangles.
    Picture blocks(D3DFMT_DXT5, 8, 8), target(D3DFMT_DXT5, 12, 8);
    // The factor 37 is odd, so none of the 64 bytes repeats another and a block copied from the
    // wrong place is noticed.
    for (size_t i = 0; i < blocks.bytes.size(); ++i)
        blocks.bytes[i] = uint8_t(i * 37 + 11);
    PixelRect from{4, 0, 8, 8}, to{8, 4, 12, 12};
    // With both bottoms reduced, each rectangle is a single block: from (4,0)-(8,4) to
    // (8,4)-(12,8).
    to.bottom = 8;
    from.bottom = 4;
    ASSERT_EQ(Load(target, &to, blocks, &from, D3DX_FILTER_NONE), D3D_OK);
    // The target is three blocks of 16 bytes wide. Its second row of blocks starts one pitch in
    // and its third block 32 bytes further; the source block is the second of its first row, at
    // byte 16.
    EXPECT_EQ(std::memcmp(&target.bytes[target.layout.pitch + 32], &blocks.bytes[16], 16), 0);
    EXPECT_EQ(target.bytes[0], 0);
}

TEST(D3DX9Load, BoxAndTriangleHalvingAverageTwoByTwo)
{
    Picture src(D3DFMT_A8R8G8B8, 4, 2);
    const uint32_t levels[2][4] = {{0, 1, 10, 20}, {2, 3, 30, 41}};
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            src.Set(x, y, 0x80000000u | levels[y][x] * 0x010101u);
    // All three choices must agree when the size is exactly halved, because each target texel then
    // covers four whole source texels. The equal alpha of 0x80 must come through the averaging
    // unchanged.
    for (DWORD filter : {D3DX_FILTER_BOX, D3DX_FILTER_TRIANGLE, D3DX_DEFAULT})
    {
        Picture dst(D3DFMT_A8R8G8B8, 2, 1);
        ASSERT_EQ(Load(dst, nullptr, src, nullptr, filter), D3D_OK);
        // (0 + 1 + 2 + 3) / 4 = 1.5 and (10 + 20 + 30 + 41) / 4 = 25.25, rounded.
        EXPECT_EQ(dst.Argb(0, 0), 0x80020202u) << filter;
        EXPECT_EQ(dst.Argb(1, 0), 0x80191919u) << filter;
    }
}

TEST(D3DX9Load, TriangleWeighsByCoverAndBoxEqually)
{
    // Three texels onto two: the first covers texel 0 and half of texel 1.
    Picture src = GreyRow({0, 90, 180});
    Picture triangle(D3DFMT_A8R8G8B8, 2, 1), box(D3DFMT_A8R8G8B8, 2, 1);
    ASSERT_EQ(Load(triangle, nullptr, src, nullptr, D3DX_FILTER_TRIANGLE), D3D_OK);
    ASSERT_EQ(Load(box, nullptr, src, nullptr, D3DX_FILTER_BOX), D3D_OK);
    // Each target texel covers 1.5 source texels: (0 x 1 + 90 x 0.5) / 1.5 = 30 and (90 x 0.5 +
    // 180 x 1) / 1.5 = 150.
    EXPECT_EQ(Blues(triangle), (std::vector<uint32_t>{30, 150}));
    // The box filter gives each texel it touches the same weight, however little is covered: (0 +
    // 90) / 2 = 45 and (90 + 180) / 2 = 135.
    EXPECT_EQ(Blues(box), (std::vector<uint32_t>{45, 135}));
}

TEST(D3DX9Load, PointTakesTheTexelUnderEachCentre)
{
    Picture src = GreyRow({10, 20, 30, 40});
    Picture half(D3DFMT_A8R8G8B8, 2, 1), twice(D3DFMT_A8R8G8B8, 8, 1);
    ASSERT_EQ(Load(half, nullptr, src, nullptr, D3DX_FILTER_POINT), D3D_OK);
    ASSERT_EQ(Load(twice, nullptr, src, nullptr, D3DX_FILTER_POINT), D3D_OK);
    // Target centres 0.5 and 1.5 scale to 1.0 and 3.0 in the source. Each lies on a border between
    // texels, and the texel to the right is taken: 1 and 3.
    EXPECT_EQ(Blues(half), (std::vector<uint32_t>{20, 40}));
    EXPECT_EQ(Blues(twice), (std::vector<uint32_t>{10, 10, 20, 20, 30, 30, 40, 40}));
}

TEST(D3DX9Load, NoneCropsAndFillsBeyondTheSourceWithTransparentBlack)
{
    Picture src = GreyRow({10, 20, 30});
    // The large picture is prefilled with 0x77, so a zero beyond the source proves that the texel
    // was written and not skipped.
    Picture small(D3DFMT_A8R8G8B8, 2, 1), large(D3DFMT_A8R8G8B8, 4, 2, 0, 0x77);
    ASSERT_EQ(Load(small, nullptr, src, nullptr, D3DX_FILTER_NONE), D3D_OK);
    ASSERT_EQ(Load(large, nullptr, src, nullptr, D3DX_FILTER_NONE), D3D_OK);
    EXPECT_EQ(Blues(small), (std::vector<uint32_t>{10, 20}));
    EXPECT_EQ(large.Argb(2, 0), 0xff1e1e1eu);
    EXPECT_EQ(large.Argb(3, 0), 0u);
    EXPECT_EQ(large.Argb(0, 1), 0u);
}

TEST(D3DX9Load, LinearWrapsAtTheEdgesUnlessMirrored)
{
    // Two texels doubled: the outer samples reach a quarter texel past the edge.
    Picture src = GreyRow({0, 200});
    Picture wrap(D3DFMT_A8R8G8B8, 4, 1), mirror(D3DFMT_A8R8G8B8, 4, 1);
    ASSERT_EQ(Load(wrap, nullptr, src, nullptr, D3DX_FILTER_LINEAR), D3D_OK);
    ASSERT_EQ(Load(mirror, nullptr, src, nullptr, D3DX_FILTER_LINEAR | D3DX_FILTER_MIRROR), D3D_OK);
    // The samples fall at 0.25, 0.75, 1.25 and 1.75, with texel centres at 0.5 and 1.5. The first
    // lies a quarter before texel 0 and takes a quarter of its wrapped neighbour: 0.75 x 0 + 0.25
    // x 200 = 50. The last gives 0.75 x 200 + 0.25 x 0 = 150.
    EXPECT_EQ(Blues(wrap), (std::vector<uint32_t>{50, 50, 150, 150}));
    // Mirrored, the neighbour past the edge is the edge texel itself, so the outer samples keep 0
    // and 200 while the inner ones are unchanged.
    EXPECT_EQ(Blues(mirror), (std::vector<uint32_t>{0, 50, 150, 200}));
}

TEST(D3DX9Load, ColourKeyMakesMatchingTexelsTransparentBlack)
{
    Picture src(D3DFMT_X8R8G8B8, 2, 2);
    src.Set(0, 0, 0xff000000);
    // One step of red away from the key, so it must be kept: the match is exact.
    src.Set(1, 0, 0xff010000);
    src.Set(0, 1, 0x00000000);   // X8 reads alpha 255: black again
    src.Set(1, 1, 0xff123456);
    Picture keyed(D3DFMT_A8R8G8B8, 2, 2), plain(D3DFMT_A8R8G8B8, 2, 2);
    ASSERT_EQ(Load(keyed, nullptr, src, nullptr, D3DX_FILTER_TRIANGLE, 0xff000000), D3D_OK);
    // A key of 0 turns keying off, so opaque black stays opaque in this picture.
    ASSERT_EQ(Load(plain, nullptr, src, nullptr, D3DX_FILTER_TRIANGLE, 0), D3D_OK);
    EXPECT_EQ(keyed.Argb(0, 0), 0u);
    EXPECT_EQ(keyed.Argb(1, 0), 0xff010000u);
    EXPECT_EQ(keyed.Argb(0, 1), 0u);
    EXPECT_EQ(keyed.Argb(1, 1), 0xff123456u);
    EXPECT_EQ(plain.Argb(0, 0), 0xff000000u);

    // The key applies to a copy within one format too, before filtering.
    Picture argb(D3DFMT_A8R8G8B8, 2, 1), half(D3DFMT_A8R8G8B8, 1, 1);
    argb.Set(0, 0, 0xff00ff00);
    argb.Set(1, 0, 0xff808080);
    ASSERT_EQ(Load(half, nullptr, argb, nullptr, D3DX_FILTER_BOX, 0xff00ff00), D3D_OK);
    // The green texel becomes 0 before averaging: alpha 255 / 2 rounds to 0x80 and each colour is
    // 0x80 / 2 = 0x40. Keyed after filtering, the blend would no longer equal the key and green
    // would show.
    EXPECT_EQ(half.Argb(0, 0), 0x80404040u);
}

TEST(D3DX9Load, RectanglesAndPitchesPlaceTexelsAndTouchNothingElse)
{
    Picture src(D3DFMT_A8R8G8B8, 4, 4);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            src.Set(x, y, 0xff000000u | (y * 4 << 8) | x * 8);   // kept exactly by 5:6:5
    Picture dst(D3DFMT_R5G6B5, 5, 4, 6, 0xab);
    std::vector<uint8_t> before = dst.bytes;
    // A 2 x 2 piece moves one to the right and one up, which is why the check reads the source at
    // x - 1, y + 1.
    PixelRect from{1, 2, 3, 4}, to{2, 1, 4, 3};
    ASSERT_EQ(Load(dst, &to, src, &from, D3DX_FILTER_NONE), D3D_OK);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 5; ++x)
        {
            size_t at = size_t(y) * dst.layout.pitch + x * 2;
            bool inside = x >= 2 && x < 4 && y >= 1 && y < 3;
            if (inside)
                EXPECT_EQ(dst.Argb(x, y), src.Argb(x - 1, y + 1)) << x << "," << y;
            else
                EXPECT_TRUE(dst.bytes[at] == before[at] && dst.bytes[at + 1] == before[at + 1]) << x << "," << y;
        }
    // Five texels of 2 bytes end at byte 10, and the padding runs on to the pitch of 16. The last
    // row has no padding in memory, hence the second bound.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t i = 10; i < dst.layout.pitch && size_t(y) * dst.layout.pitch + i < dst.bytes.size(); ++i)
            EXPECT_EQ(dst.bytes[size_t(y) * dst.layout.pitch + i], 0xab) << "padding of row " << y;
}

TEST(D3DX9Load, DxtRectangleOffTheBlockGridKeepsTheRestOfItsBlocks)
{
    Picture red(D3DFMT_A8R8G8B8, 8, 8);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            red.Set(x, y, 0xffff0000);
    Picture blue(D3DFMT_A8R8G8B8, 3, 3);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            blue.Set(x, y, 0xff0000ff);
    Picture dxt(D3DFMT_DXT1, 8, 8), back(D3DFMT_A8R8G8B8, 8, 8);
    ASSERT_EQ(Load(dxt, nullptr, red, nullptr, D3DX_FILTER_NONE), D3D_OK);
    // This rectangle crosses the middle of the picture and so touches all four blocks, none of
    // them entirely. Their remaining texels must still read red afterwards.
    PixelRect to{3, 2, 6, 5};
    ASSERT_EQ(Load(dxt, &to, blue, nullptr, D3DX_FILTER_NONE), D3D_OK);
    ASSERT_EQ(Load(back, nullptr, dxt, nullptr, D3DX_FILTER_NONE), D3D_OK);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
        {
            // Pure red and pure blue are exact in 5:6:5 and can be the two end colours of a block,
            // so the comparison needs no tolerance.
            bool inside = x >= 3 && x < 6 && y >= 2 && y < 5;
            EXPECT_EQ(back.Argb(x, y), inside ? 0xff0000ffu : 0xffff0000u) << x << "," << y;
        }
}

TEST(D3DX9Load, RoundTripThroughEachFormatStaysWithinItsTolerance)
{
    // An odd size, so DXT edge blocks are partial; a tolerance of -1 marks a
    // channel the format does not keep.
    struct Case
    {
        D3DFORMAT format;
        int tolerance[4];   // a, r, g, b
    };
    // The tolerances for plain formats are about half a step of the channel: 5 bits step by 255 /
    // 31, about 8, so 4; 6 bits step by about 4, so 2; 4 bits step by 17, so 8. The DXT rows allow
    // more for colour, since a block shares its end colours among 16 texels.
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, {0, 0, 0, 0}},   {D3DFMT_X8R8G8B8, {-1, 0, 0, 0}}, {D3DFMT_R5G6B5, {-1, 4, 2, 4}},
        {D3DFMT_A1R5G5B5, {-1, 4, 4, 4}},  {D3DFMT_A4R4G4B4, {8, 8, 8, 8}},  {D3DFMT_A8, {0, -1, -1, -1}},
        {D3DFMT_R16F, {-1, 0, -1, -1}},    {D3DFMT_R32F, {-1, 0, -1, -1}},   {D3DFMT_DXT1, {-1, 16, 16, 16}},
        {D3DFMT_DXT3, {8, 16, 16, 16}},    {D3DFMT_DXT5, {4, 16, 16, 16}},
    };
    Picture src = Gradient(37, 19);
    for (const Case& c : cases)
    {
        Picture mid(c.format, 37, 19), back(D3DFMT_A8R8G8B8, 37, 19);
        ASSERT_EQ(Load(mid, nullptr, src, nullptr, D3DX_FILTER_NONE), D3D_OK) << c.format;
        ASSERT_EQ(Load(back, nullptr, mid, nullptr, D3DX_FILTER_NONE), D3D_OK) << c.format;
        int worst[4] = {0, 0, 0, 0};
        for (uint32_t y = 0; y < 19; ++y)
            for (uint32_t x = 0; x < 37; ++x)
                for (int k = 0; k < 4; ++k)
                {
                    int shift = 24 - 8 * k;
                    // Both channels become int before the subtraction, because an unsigned
                    // difference below zero would wrap to a huge number.
                    int diff = std::abs(int((src.Argb(x, y) >> shift) & 0xff) - int((back.Argb(x, y) >> shift) & 0xff));
                    worst[k] = std::max(worst[k], diff);
                }
        for (int k = 0; k < 4; ++k)
        {
            if (c.tolerance[k] >= 0)
            {
                EXPECT_LE(worst[k], c.tolerance[k]) << c.format << " channel " << k;
            }
        }
    }
}

TEST(D3DX9Load, BadCallsAreRefusedAndTouchNothing)
{
    Picture src = Gradient(8, 8);
    Picture dst(D3DFMT_A8R8G8B8, 8, 8, 0, 0x5a);
    const std::vector<uint8_t> before = dst.bytes;
    PixelRect empty{2, 2, 2, 4}, outside{0, 0, 9, 8}, upsideDown{0, 5, 8, 2};
    struct Case
    {
        const char* what;
        PixelLayout dst, src;
        const PixelRect* dstRect;
        const PixelRect* srcRect;
        DWORD filter;
    };
    // Each layout is a valid one spoiled in a single respect. A row of 8 texels takes 32 bytes, so
    // a pitch of 31 is one short, and the memory is one byte under what the picture needs.
    PixelLayout depth = src.layout, shortPitch = src.layout, shortMemory = dst.layout, index = dst.layout;
    depth.format = D3DFMT_D16;
    index.format = D3DFMT_INDEX32;
    shortPitch.pitch = 31;
    shortMemory.size -= 1;
    const Case cases[] = {
        {"depth source", dst.layout, depth, nullptr, nullptr, D3DX_FILTER_NONE},
        {"index destination", index, src.layout, nullptr, nullptr, D3DX_FILTER_NONE},
        {"filter 0", dst.layout, src.layout, nullptr, nullptr, 0},
        {"filter 6", dst.layout, src.layout, nullptr, nullptr, 6},
        {"unknown flag", dst.layout, src.layout, nullptr, nullptr, D3DX_FILTER_POINT | 0x1000},
        {"sRGB", dst.layout, src.layout, nullptr, nullptr, D3DX_FILTER_POINT | D3DX_FILTER_SRGB},
        {"empty rectangle", dst.layout, src.layout, &empty, nullptr, D3DX_FILTER_NONE},
        {"rectangle past the edge", dst.layout, src.layout, nullptr, &outside, D3DX_FILTER_NONE},
        {"upside-down rectangle", dst.layout, src.layout, &upsideDown, nullptr, D3DX_FILTER_NONE},
        {"pitch under a row", dst.layout, shortPitch, nullptr, nullptr, D3DX_FILTER_NONE},
        {"memory under the picture", shortMemory, src.layout, nullptr, nullptr, D3DX_FILTER_NONE},
    };
    for (const Case& c : cases)
    {
        // Calls LoadPixels directly, because Load would pass each Picture's own, correct layout.
        EXPECT_EQ(LoadPixels(c.dst, dst.bytes.data(), c.dstRect, c.src, src.bytes.data(), c.srcRect, c.filter, 0),
                  D3DERR_INVALIDCALL)
            << c.what;
        // Compares the whole buffer after every refusal, so a call that writes some rows before it
        // fails is caught as well.
        EXPECT_EQ(dst.bytes, before) << c.what;
    }
    EXPECT_EQ(LoadPixels(dst.layout, nullptr, nullptr, src.layout, src.bytes.data(), nullptr, D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(LoadPixels(dst.layout, dst.bytes.data(), nullptr, src.layout, nullptr, nullptr, D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
}

TEST(D3DX9Load, BytesNeededCountWholeBlocksAndTheLastRowOnly)
{
    // Rows before the last count a full pitch and the last only its texels: 2 x 40 + 8 x 4 = 112.
    EXPECT_EQ(PixelBytesNeeded(D3DFMT_A8R8G8B8, 40, 8, 3), 40u * 2 + 32);
    EXPECT_EQ(PixelBytesNeeded(D3DFMT_A8, 5, 5, 1), 5u);
    EXPECT_EQ(PixelBytesNeeded(D3DFMT_DXT1, 16, 5, 5), 32u);
    // Nine texels of height need three rows of blocks: 2 x 100 + 16 = 216.
    EXPECT_EQ(PixelBytesNeeded(D3DFMT_DXT5, 100, 2, 9), 216u);
    // Zero is the answer for a layout that cannot be: a pitch shorter than one row (15 under a
    // 16-byte block, 3 under two 2-byte texels), a depth format, or an empty width.
    EXPECT_EQ(PixelBytesNeeded(D3DFMT_DXT5, 15, 2, 2), 0u);
    EXPECT_EQ(PixelBytesNeeded(D3DFMT_R16F, 3, 2, 2), 0u);
    EXPECT_EQ(PixelBytesNeeded(D3DFMT_D16, 16, 2, 2), 0u);
    EXPECT_EQ(PixelBytesNeeded(D3DFMT_A8R8G8B8, 16, 0, 2), 0u);
}
