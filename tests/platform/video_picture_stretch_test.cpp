// The picture stretch: worked values of its filter, and every pixel of
// stretches of all kinds against the filter written out one pixel at a time.
#include "platform/video/picture_stretch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

struct StretchPicture
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    std::vector<uint8_t> bytes;

    StretchPicture(int32_t w, int32_t h, int32_t padding = 0) : width(w), height(h), pitch(w * 4 + padding)
    {
        bytes.assign(size_t(pitch) * size_t(h), 0xEE);
    }
    uint8_t* At(int32_t x, int32_t y) { return &bytes[size_t(y) * size_t(pitch) + size_t(x) * 4]; }
    const uint8_t* At(int32_t x, int32_t y) const { return &bytes[size_t(y) * size_t(pitch) + size_t(x) * 4]; }
};

// Bytes that change in every direction and jump now and then.
StretchPicture Pattern(int32_t width, int32_t height, uint32_t seed)
{
    StretchPicture picture(width, height, 12);
    uint32_t state = seed;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
            {
                state = state * 1664525u + 1013904223u;
                picture.At(x, y)[c] = (state >> 24) < 40 ? uint8_t(state >> 16) : uint8_t(x * 7 + y * 13 + c * 50);
            }
    return picture;
}

// The filter one target pixel at a time: the sample point in 1/256 texels,
// its two texels on each axis (clamped to the texture, black past the
// picture), rows blended first.
void Reference(const StretchPicture& source, int32_t textureW, int32_t textureH, StretchPicture& target)
{
    struct Axis
    {
        int32_t first, second;
        int32_t weight;
    };
    auto axis = [](int32_t i, int32_t picture, int32_t texture, int32_t size) {
        int64_t point = int64_t(i) * picture * 256 / size - 128;
        int64_t whole = point >= 0 ? point / 256 : -((-point + 255) / 256);
        int32_t fraction = int32_t(point - whole * 256);
        auto texel = [&](int64_t at) {
            at = std::clamp<int64_t>(at, 0, texture - 1);
            return at < picture ? int32_t(at) : -1;
        };
        return Axis{texel(whole), texel(whole + 1), fraction + (fraction >= 128 ? 1 : 0)};
    };
    auto channel = [&](int32_t x, int32_t y, int c) -> int32_t {
        if (x < 0 || y < 0)
            return c == 3 ? 255 : 0;
        return source.At(x, y)[c];
    };
    auto blend = [](int32_t a, int32_t b, int32_t w) {
        int32_t product = w * (b - a);
        int32_t down = product >= 0 ? product / 256 : -((-product + 255) / 256);
        return a + down;
    };
    for (int32_t j = 0; j < target.height; ++j)
    {
        Axis row = axis(j, source.height, textureH, target.height);
        for (int32_t i = 0; i < target.width; ++i)
        {
            Axis column = axis(i, source.width, textureW, target.width);
            for (int c = 0; c < 4; ++c)
            {
                int32_t top = blend(channel(column.first, row.first, c), channel(column.second, row.first, c),
                                    column.weight);
                int32_t bottom = blend(channel(column.first, row.second, c), channel(column.second, row.second, c),
                                       column.weight);
                target.At(i, j)[c] = uint8_t(blend(top, bottom, row.weight));
            }
        }
    }
}

TEST(PictureStretch, WorkedValuesOfOneRow)
{
    // 0 and 200 stretched to four: the first two pixels sample at or before
    // the first texel's centre, the third halfway (weight 128 stretched to
    // 129: 200 * 129 / 256 = 100.78, rounded down; from 200 to 0 it is
    // 200 - 100.78, so 99), the last the second texel's centre. Ten and 250
    // stretched to five: the last samples a tenth of the way past the
    // picture, into black in a texture of four and into the clamped edge in
    // a texture of two.
    struct Case
    {
        std::vector<uint8_t> row;
        int32_t texture;
        std::vector<uint8_t> want;
    };
    const Case cases[] = {
        {{0, 200}, 2, {0, 0, 100, 200}},
        {{0, 200}, 4, {0, 0, 100, 200}},
        {{200, 0}, 2, {200, 200, 99, 0}},
        {{10, 20, 30, 250}, 8, {10, 12, 20, 29, 184}},
        {{10, 250}, 4, {10, 10, 81, 178, 225}},
        {{10, 250}, 2, {10, 10, 81, 178, 250}},
    };
    for (const Case& c : cases)
    {
        int32_t width = int32_t(c.row.size());
        StretchPicture source(width, 1);
        for (int32_t x = 0; x < width; ++x)
            for (int k = 0; k < 4; ++k)
                source.At(x, 0)[k] = c.row[size_t(x)];
        StretchPicture target(int32_t(c.want.size()), 1);
        PictureStretch stretch;
        ASSERT_TRUE(stretch.Prepare(width, 1, c.texture, 1, target.width, 1));
        stretch.Run(source.bytes.data(), source.pitch, target.bytes.data(), target.pitch);
        for (int32_t x = 0; x < target.width; ++x)
            EXPECT_EQ(target.At(x, 0)[0], c.want[size_t(x)]) << "texture " << c.texture << " pixel " << x;
    }
}

TEST(PictureStretch, EveryPixelAsTheFilterGivesIt)
{
    struct Case
    {
        int32_t width, height, textureW, textureH, targetW, targetH;
    };
    const Case cases[] = {
        {64, 48, 128, 64, 96, 72},    // up by 1.5 (a video filling a screen)
        {64, 48, 128, 64, 27, 20},    // down
        {15, 9, 16, 16, 103, 61},     // up past 2: the last columns and rows reach the black
        {16, 16, 16, 16, 50, 37},     // a picture the size of its texture: clamped at the edges
        {1, 1, 2, 2, 5, 3},           // one pixel
        {33, 17, 64, 32, 33, 17},     // the same size: half a texel to the left and up
        {40, 30, 64, 32, 81, 30},     // across only
        {200, 120, 256, 128, 333, 200}, // wide enough for many groups of eight
    };
    // With 256-bit lanes where the processor has them, and with 128-bit ones.
    for (bool wide : {true, false})
    {
    PictureStretch::UseWideLanes(wide);
    uint32_t seed = 7;
    for (const Case& c : cases)
    {
        StretchPicture source = Pattern(c.width, c.height, seed++);
        StretchPicture want(c.targetW, c.targetH);
        Reference(source, c.textureW, c.textureH, want);
        StretchPicture got(c.targetW, c.targetH, 20);
        PictureStretch stretch;
        ASSERT_TRUE(stretch.Prepare(c.width, c.height, c.textureW, c.textureH, c.targetW, c.targetH));
        EXPECT_EQ(stretch.TargetWidth(), c.targetW);
        EXPECT_EQ(stretch.TargetHeight(), c.targetH);
        // Twice: nothing of one picture stays for the next.
        for (int round = 0; round < 2; ++round)
        {
            if (round == 1)
                source = Pattern(c.width, c.height, seed++), Reference(source, c.textureW, c.textureH, want);
            stretch.Run(source.bytes.data(), source.pitch, got.bytes.data(), got.pitch);
            int wrong = 0;
            for (int32_t y = 0; y < c.targetH; ++y)
                for (int32_t x = 0; x < c.targetW; ++x)
                    for (int k = 0; k < 4; ++k)
                        if (got.At(x, y)[k] != want.At(x, y)[k] && ++wrong <= 3)
                            ADD_FAILURE() << (wide ? "wide " : "") << c.width << "x" << c.height << " to " << c.targetW << "x" << c.targetH
                                          << " round " << round << " at " << x << "," << y << "," << k << ": "
                                          << int(got.At(x, y)[k]) << " want " << int(want.At(x, y)[k]);
            EXPECT_EQ(wrong, 0);
            // The target's padding is left alone.
            for (int32_t y = 0; y < c.targetH; ++y)
                EXPECT_EQ(got.bytes[size_t(y) * size_t(got.pitch) + size_t(c.targetW) * 4], 0xEE);
        }
    }
    }
    PictureStretch::UseWideLanes(true);
}

TEST(PictureStretch, RefusesSizesItCannotStretch)
{
    struct Case
    {
        int32_t width, height, textureW, textureH, targetW, targetH;
    };
    const Case cases[] = {
        {0, 10, 16, 16, 10, 10}, {10, 10, 16, 16, 0, 10}, {10, 10, 16, 16, 10, -4},
        {20, 10, 16, 16, 10, 10}, {10, 10, 16, 8, 10, 10}, {10, 10, 16, 16, 16385, 10},
    };
    for (const Case& c : cases)
    {
        PictureStretch stretch;
        EXPECT_FALSE(stretch.Prepare(c.width, c.height, c.textureW, c.textureH, c.targetW, c.targetH))
            << c.width << "x" << c.height << " in " << c.textureW << "x" << c.textureH << " to " << c.targetW << "x"
            << c.targetH;
        EXPECT_FALSE(stretch.IsPrepared());
        // Running an unprepared stretch writes nothing.
        uint8_t canary[16] = {};
        const uint8_t source[16] = {1, 2, 3, 4};
        stretch.Run(source, 16, canary, 16);
        EXPECT_EQ(canary[0], 0);
    }
}

} // namespace
