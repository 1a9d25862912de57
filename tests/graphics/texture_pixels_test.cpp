/*
 * Runs texture operations on the null Direct3D device and compares the resulting pixels with
 * values worked out by hand. A typical test makes a small texture with Procedural, sets known
 * texels with WriteLevel or FillLevel, calls an operation and reads the main texture back with
 * ReadLevel. The expected values are exact, so they pin truncation, sample order and clipping as
 * well as the general result. Formats appear as plain numbers: 5 carries alpha, while 1 serves
 * where an operation has to refuse or convert. The test that predicts random pixels depends on
 * seeding the generator right before each fill.
 */
#include "graphics/texture_test_support.h"
#include "base/crt_rand.h"
#include "support/log_capture.h"

using namespace texture_test;

namespace {

class TexturePixels : public TextureTest
{
};

// The classic generator, written out so the test does not trust the one
// under test.
struct Generator
{
    // Holds the seed at first, then the running value. It is unsigned so that the multiplication
    // wraps modulo 2^32; signed overflow would be undefined.
    uint32_t state;
    int Next()
    {
        state = state * 214013u + 2531011u;
        // Only bits 16 to 30 leave the generator, giving 0 to 32767. Seed 77 steps to 19010012,
        // whose upper half is 290, so 290 is the first number drawn.
        return int((state >> 16) & 0x7fffu);
    }
};

TEST_F(TexturePixels, CheckerQuartersAndMips)
{
    GENERAL_TEXTURE* checker = manager->LoadTexture("checker", nullptr, false, false);
    std::vector<uint32_t> level0 = ReadLevel(checker, 0);
    ASSERT_EQ(level0.size(), 256u * 256u);
    struct Probe
    {
        uint32_t x, y, value;
    };
    // The probes at 128 fix the border: column 128 and row 128 still belong to the left and top
    // quarters, so (128, 10) and (10, 128) are white, and black shows at column 129.
    const Probe probes[] = {{0, 0, 0xffffffffu},   {200, 10, 0xff000000u}, {10, 200, 0xff000000u},
                            {200, 200, 0xffffffffu}, {128, 10, 0xffffffffu}, {10, 128, 0xffffffffu},
                            {129, 127, 0xff000000u}};
    for (const Probe& p : probes)
        EXPECT_EQ(level0[p.y * 256 + p.x], p.value) << p.x << "," << p.y;
    // Level 4 is 16 x 16: its pixel (15, 0) is the average of black quarter pixels.
    std::vector<uint32_t> level4 = ReadLevel(checker, 4);
    // Both probes average a 16 x 16 block that lies inside one quarter, so no grey from a border
    // can reach them.
    ASSERT_EQ(level4.size(), 256u);
    EXPECT_EQ(level4[15], 0xff000000u);
    EXPECT_EQ(level4[0], 0xffffffffu);
}

TEST_F(TexturePixels, MipLevelIsTheTruncatedBoxAverage)
{
    GENERAL_TEXTURE* texture = Procedural(5, 2, 2, 2);
    // The four texels average to (0 + 1 + 2 + 3) / 4 = 1.5 in each channel; the expected 1 shows
    // that the fraction is dropped, not rounded up.
    WriteLevel(texture, 0, {0x00000000u, 0x01010101u, 0x02020202u, 0x03030303u});
    ASSERT_TRUE(texture->GenerateMipmaps(texture->MainHandle()));
    EXPECT_EQ(ReadLevel(texture, 1), std::vector<uint32_t>{0x01010101u});
    // Format 1 has no mip generation, and the call must report that by returning false.
    GENERAL_TEXTURE* other = Procedural(1, 2, 2, 2);
    EXPECT_FALSE(other->GenerateMipmaps(other->MainHandle()));
}

TEST_F(TexturePixels, FilterOnAUniformImage)
{
    struct Case
    {
        uint32_t size, type, value;
    };
    // The fill is 100 in each channel, so the results show the scaling alone. Type 1 gives twice
    // type 2: 200 against 100 at size 4. Size 3 gives 44 and 88, which is 4 samples over a divisor
    // of 9: trunc(400 / 9) and trunc(800 / 9). Size 1 leaves black.
    const Case cases[] = {
        {4, 1, 0xc8c8c8c8u}, {4, 2, 0x64646464u}, {4, 0, 0x64646464u}, {3, 2, 0x2c2c2c2cu},
        {3, 1, 0x58585858u}, {20, 1, 0xc8c8c8c8u}, {16, 2, 0x64646464u}, {1, 2, 0x00000000u},
    };
    for (const Case& c : cases)
    {
        GENERAL_TEXTURE* texture = Procedural(5, 8, 8, 2);
        FillLevel(texture, 0, 0x64646464u);
        FillLevel(texture, 1, 0x64646464u);
        texture->Filter(c.size, c.type);
        // Levels 0 and 1 are 8 x 8 and 4 x 4, hence 64 and 16 texels. Checking both shows that the
        // filter treats each level, not just the top one.
        EXPECT_EQ(ReadLevel(texture, 0), std::vector<uint32_t>(64, c.value)) << c.size << " " << c.type;
        EXPECT_EQ(ReadLevel(texture, 1), std::vector<uint32_t>(16, c.value)) << c.size << " " << c.type;
        manager->ReleaseTexture(texture);
    }
}

TEST_F(TexturePixels, FilterSamplesOutsideTakeTheCentre)
{
    // One bright column at x = 0 of a 4 x 1 image; size 2 averages x - 1 and x.
    GENERAL_TEXTURE* texture = Procedural(4, 4, 1, 1);
    WriteLevel(texture, 0, {0x000000c8u, 0, 0, 0});
    // Type 2 must read the unfiltered neighbours: x = 2 stays 0, whereas reading the new 100 at x
    // = 1 would give 50.
    texture->Filter(2, 2);
    // x = 0: samples -1 (outside: the centre, 200) and 0 -> 200; x = 1: 200 and 0 -> 100.
    EXPECT_EQ(ReadLevel(texture, 0), (std::vector<uint32_t>{0xc8u, 0x64u, 0, 0}));
}

TEST_F(TexturePixels, BoxFilterSeesAlreadyFilteredNeighbours)
{
    GENERAL_TEXTURE* texture = Procedural(4, 4, 1, 1);
    WriteLevel(texture, 0, {0x00000080u, 0, 0, 0});
    // Type 3 works in place from left to right, which makes the bright texel trail off along the
    // row. Filtering from an untouched copy would give 128, 64, 0, 0 instead.
    texture->Filter(2, 3);
    // Rows -1 and 0 of a one-row image are both row 0: four samples, divisor 4.
    // x = 0: (128 + 128 + 128 + 128) / 4 = 128; x = 1: (128 + 0) x 2 / 4 = 64;
    // x = 2: (64 + 0) x 2 / 4 = 32 (the new value of x = 1); x = 3: 16.
    EXPECT_EQ(ReadLevel(texture, 0), (std::vector<uint32_t>{0x80u, 0x40u, 0x20u, 0x10u}));
}

TEST_F(TexturePixels, UnsupportedFormatsLogTheirLines)
{
    // The log lines carry names numbered in order of creation, so making another texture before
    // these two would change the expected text.
    GENERAL_TEXTURE* texture = Procedural(1, 4, 4, 1);
    LogCapture log;
    texture->Filter(4, 1);
    texture->FillRGB(0x123456u);
    texture->FillAlpha(7);
    EXPECT_TRUE(log.Contains("[EE] Filter - operation not supported for : procedure_0"));
    EXPECT_TRUE(log.Contains("[EE] FillRGB() operation not supported for : procedure_0"));
    EXPECT_TRUE(log.Contains("[EE] FillAlpha - operation not supported for : procedure_0"));
    // Format 4 refuses FillAlpha as well, although Filter accepts it in the tests above.
    GENERAL_TEXTURE* opaque = Procedural(4, 4, 4, 1);
    log.Clear();
    opaque->FillAlpha(7);
    EXPECT_TRUE(log.Contains("[EE] FillAlpha - operation not supported for : procedure_1"));
}

TEST_F(TexturePixels, FillsKeepWhatTheyShould)
{
    GENERAL_TEXTURE* texture = Procedural(5, 4, 4, 2);
    // The two levels get different alpha values, so the check can tell alpha kept per level from
    // alpha copied down from level 0.
    FillLevel(texture, 0, 0x7f000000u);
    FillLevel(texture, 1, 0x3f000000u);
    // The top byte 0xff of the argument must be ignored: FillRGB replaces the colour and leaves
    // the stored alpha, 0x7f and 0x3f.
    texture->FillRGB(0xff123456u);
    EXPECT_TRUE(texture->IsModified());
    EXPECT_EQ(ReadLevel(texture, 0), std::vector<uint32_t>(16, 0x7f123456u));
    EXPECT_EQ(ReadLevel(texture, 1), std::vector<uint32_t>(4, 0x3f123456u));
    texture->FillAlpha(0x20);
    EXPECT_EQ(ReadLevel(texture, 1), std::vector<uint32_t>(4, 0x20123456u));
    // The rectangle is clipped to the texture, and its right edge is exclusive: -5 to 3 covers
    // columns 0 to 2, and 1 to 100 covers rows 1 to 3. So index 6, which is (2, 1), turns white,
    // while index 7, which is (3, 1), keeps its value.
    texture->FillRectWhite(-5, 1, 3, 100);
    std::vector<uint32_t> level = ReadLevel(texture, 0);
    EXPECT_EQ(level[0], 0x20123456u);
    EXPECT_EQ(level[4], 0xffffffffu);
    EXPECT_EQ(level[4 + 2], 0xffffffffu);
    EXPECT_EQ(level[4 + 3], 0x20123456u);
    EXPECT_EQ(level[15], 0x20123456u);
    EXPECT_EQ(level[12], 0xffffffffu);
}

TEST_F(TexturePixels, NoiseWithAmountZeroIsTheColourWithoutAlpha)
{
    GENERAL_TEXTURE* texture = Procedural(5, 4, 4, 1);
    // At amount zero neither the random term nor the 128 subtracted at amount one may shift the
    // colour. The alpha 0xff of the argument is written as 0.
    texture->FillNoise(0xff808080u, 0.0f);
    EXPECT_EQ(ReadLevel(texture, 0), std::vector<uint32_t>(16, 0x00808080u));
}

TEST_F(TexturePixels, NoiseAndRandomUseThePlatformGenerator)
{
    GENERAL_TEXTURE* texture = Procedural(4, 2, 2, 1);
    crt_srand(77);
    texture->FillNoise(0x00804020u, 1.0f);
    Generator g{77};
    std::vector<uint32_t> expected;
    for (int i = 0; i < 4; ++i)
    {
        // One number is drawn per pixel and shared by its three channels, so the noise changes
        // brightness by -128 to about +128. The first draw, 290, gives n of about -125.7: red 128
        // becomes 2, green and blue clamp to 0, and the pixel is 0x00020000.
        float n = float(g.Next()) * 1.0f * 0.007812738f - 128.0f;
        uint32_t pixel = 0;
        for (int shift = 16; shift >= 0; shift -= 8)
        {
            float v = float((0x00804020u >> shift) & 0xff) + n;
            // The clamp has to come before the cast, because converting a negative float to an
            // unsigned integer is undefined.
            v = v < 0 ? 0 : (v > 255 ? 255 : v);
            pixel |= uint32_t(v) << shift;
        }
        expected.push_back(pixel);
    }
    EXPECT_EQ(ReadLevel(texture, 0), expected);

    // Seeding again restarts the sequence, so the numbers used up by the noise fill do not matter
    // here.
    crt_srand(5);
    texture->FillRandom();
    Generator r{5};
    expected.clear();
    for (int i = 0; i < 4; ++i)
    {
        // Three draws per pixel, in the order red, green, blue. Separate initialisers run from
        // left to right; three calls inside one expression would have no fixed order. Multiplying
        // before dividing keeps the full range, and 32767 x 255 still fits in 32 bits.
        uint32_t a = uint32_t(r.Next()) * 255 / 32767, b = uint32_t(r.Next()) * 255 / 32767,
                 c = uint32_t(r.Next()) * 255 / 32767;
        expected.push_back(a << 16 | b << 8 | c);
    }
    EXPECT_EQ(ReadLevel(texture, 0), expected);
}

TEST_F(TexturePixels, ChannelOperations)
{
    GENERAL_TEXTURE* texture = Procedural(5, 2, 1, 1);
    // The two texels differ in alpha, 0x80 and 0x01, so the checks below also show that these
    // operations leave alpha alone.
    WriteLevel(texture, 0, {0x80102030u, 0x01020304u});
    texture->SwapBlueGreen();
    EXPECT_EQ(ReadLevel(texture, 0), (std::vector<uint32_t>{0x80103020u, 0x01020403u}));
    EXPECT_TRUE(texture->ToGrayscale());
    // (0x10 + 0x30 + 0x20) / 3 = 32; (2 + 4 + 3) / 3 = 3.
    EXPECT_EQ(ReadLevel(texture, 0), (std::vector<uint32_t>{0x80202020u, 0x01030303u}));
    // Pure red and pure green isolate one weight each. Rounding instead of truncating would turn
    // the 76.5 of red into 77.
    WriteLevel(texture, 0, {0x80ff0000u, 0x0000ff00u});
    EXPECT_TRUE(texture->ToGrayscaleWeighted());
    // trunc(0.3 x 255) = 76; trunc(0.59 x 255) = 150.
    EXPECT_EQ(ReadLevel(texture, 0), (std::vector<uint32_t>{0x804c4c4cu, 0x00969696u}));
}

TEST_F(TexturePixels, GrayscaleOfAnotherFormatConvertsThereAndBack)
{
    // The round trip through another format may replace the texture object, so what counts
    // afterwards is that the old format is back and the main handle still refers to a live object.
    GENERAL_TEXTURE* texture = Procedural(1, 4, 4, 1);
    EXPECT_TRUE(texture->ToGrayscale());
    EXPECT_EQ(texture->GetFormat(), 1u);
    EXPECT_TRUE(texture->IsMainHandleLive());
}

TEST_F(TexturePixels, RadialAlphaWithEqualRadiiKeepsTheOutside)
{
    GENERAL_TEXTURE* texture = Procedural(5, 4, 4, 1);
    FillLevel(texture, 0, 0x11000000u);
    // With equal radii there is no ramp between them. Centre pixels lie about 0.18 away, inside
    // 0.3, and get 0xee; corners lie about 0.53 away and keep 0x11 instead of taking the outer
    // alpha 0.
    texture->RadialAlpha(0.5f, 0.5f, 0.3f, 0.3f, 0xee, 0x00);
    std::vector<uint32_t> level = ReadLevel(texture, 0);
    // Centre pixels (1..2, 1..2) are 0.125 from the centre on each axis; corners 0.375.
    EXPECT_EQ(level[1 * 4 + 1] >> 24, 0xeeu);
    EXPECT_EQ(level[2 * 4 + 2] >> 24, 0xeeu);
    EXPECT_EQ(level[0] >> 24, 0x11u);
    EXPECT_EQ(level[15] >> 24, 0x11u);
}

TEST_F(TexturePixels, RadialAlphaRampsBetweenTheRadii)
{
    GENERAL_TEXTURE* texture = Procedural(5, 4, 1, 1);
    FillLevel(texture, 0, 0x00ffffffu);
    // v = 0.5 - 0 = 0.5 for the one row: centre y 0.5 makes v 0.
    texture->RadialAlpha(0.0f, 0.5f, 0.0f, 1.0f, 0, 200);
    std::vector<uint32_t> level = ReadLevel(texture, 0);
    // u = 0.125, 0.375, 0.625, 0.875: alpha = trunc(200 x u^2).
    EXPECT_EQ(level[0] >> 24, 3u);
    EXPECT_EQ(level[1] >> 24, 28u);
    EXPECT_EQ(level[2] >> 24, 78u);
    EXPECT_EQ(level[3] >> 24, 153u);
}

TEST_F(TexturePixels, AlphaFromBytesAndPixelRoundTrip)
{
    GENERAL_TEXTURE* texture = Procedural(5, 2, 2, 2);
    const uint32_t pixels[4] = {0x01020304u, 0x05060708u, 0x090a0b0cu, 0x0d0e0f10u};
    // A size other than that of the texture, or a null source, is refused.
    EXPECT_FALSE(texture->SetPixels(pixels, 2, 1, false));
    EXPECT_FALSE(texture->SetPixels(nullptr, 2, 2, false));
    // The last argument asks for the lower levels to be rebuilt: the top bytes 1, 5, 9 and 13
    // average to 7, the first byte of level 1.
    ASSERT_TRUE(texture->SetPixels(pixels, 2, 2, true));
    EXPECT_TRUE(texture->IsModified());
    EXPECT_EQ(ReadLevel(texture, 1), std::vector<uint32_t>{0x0708090au});
    uint32_t out[4] = {};
    ASSERT_TRUE(texture->ReadPixels(out, 2, 2));
    EXPECT_EQ(std::vector<uint32_t>(out, out + 4), std::vector<uint32_t>(pixels, pixels + 4));
    EXPECT_FALSE(texture->ReadPixels(out, 1, 2));
    const uint8_t alpha[4] = {0xff, 0x00, 0x80, 0x40};
    // One byte per texel of level 0 replaces the alpha and keeps the colour. Level 1 follows: (255
    // + 0 + 128 + 64) / 4 = 111.75, truncated to 0x6f.
    texture->SetAlphaFromBytes(alpha);
    EXPECT_EQ(ReadLevel(texture, 0), (std::vector<uint32_t>{0xff020304u, 0x00060708u, 0x800a0b0cu, 0x400e0f10u}));
    EXPECT_EQ(ReadLevel(texture, 1)[0] >> 24, 0x6fu);
}

TEST_F(TexturePixels, WriteRectClipsToTheTexture)
{
    GENERAL_TEXTURE* texture = Procedural(4, 64, 64, 1);
    // Each source pixel holds its own index, y x 100 + x, so a wrong value tells where it was read
    // from.
    std::vector<uint32_t> image(100 * 100);
    for (uint32_t i = 0; i < image.size(); ++i)
        image[i] = i;
    // Right and bottom edges are inclusive here, unlike in FillRectWhite: 0 to 99 is 100 pixels,
    // cut down to the 64 that exist.
    ASSERT_TRUE(texture->WriteRect(image.data(), 100, 100, 0, 0, 99, 99, 0, 0, 99, 99, false));
    std::vector<uint32_t> level = ReadLevel(texture, 0);
    for (uint32_t y = 0; y < 64; y += 9)
        for (uint32_t x = 0; x < 64; x += 7)
            EXPECT_EQ(level[y * 64 + x], y * 100 + x);
    EXPECT_EQ(level[63 * 64 + 63], 63u * 100u + 63u);
    // Clipping needs at least one pixel inside: a left or top edge at 64 is already past the last
    // column or row and fails.
    EXPECT_FALSE(texture->WriteRect(image.data(), 100, 100, 64, 0, 99, 99, 0, 0, 99, 99, false));
    EXPECT_FALSE(texture->WriteRect(image.data(), 100, 100, 0, 64, 99, 99, 0, 0, 99, 99, false));
    // A source right at the image width fails.
    EXPECT_FALSE(texture->WriteRect(image.data(), 100, 100, 0, 0, 10, 10, 90, 0, 100, 10, false));
    // An offset copy.
    ASSERT_TRUE(texture->WriteRect(image.data(), 100, 100, 10, 20, 11, 21, 50, 60, 51, 61, false));
    level = ReadLevel(texture, 0);
    EXPECT_EQ(level[20 * 64 + 10], 60u * 100u + 50u);
    EXPECT_EQ(level[21 * 64 + 11], 61u * 100u + 51u);
    EXPECT_FALSE(texture->WriteRect(nullptr, 100, 100, 0, 0, 1, 1, 0, 0, 1, 1, false));
}

// A destination too large for the texture is clipped, but a source too small for the destination
// is refused outright.
TEST_F(TexturePixels, WriteRectRefusesASourceSmallerThanTheDestination)
{
    GENERAL_TEXTURE* texture = Procedural(4, 8, 8, 1);
    std::vector<uint32_t> image(2 * 2, 1u);
    // Destination 8 wide, source 2 wide: would read past the image.
    EXPECT_FALSE(texture->WriteRect(image.data(), 2, 2, 0, 0, 7, 7, 0, 0, 1, 1, false));
}

TEST_F(TexturePixels, MirrorConversionAndCopies)
{
    GENERAL_TEXTURE* texture = Procedural(5, 4, 4, 3);
    // Only level 0 is filled, so the red and green found below in mirror levels 1 and 2 must come
    // from FillMipsWithColorDepth.
    FillLevel(texture, 0, 0x80ff0000u);
    ASSERT_TRUE(texture->MakeMirror(5));
    texture->FillMipsWithColorDepth();
    texture->SetMirrorActive(true);
    IDirect3DTexture9* mirror =
        static_cast<IDirect3DTexture9*>(static_cast<IDirect3DBaseTexture9*>(texture->MirrorHandle().GetObject()));
    ASSERT_NE(mirror, nullptr);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(mirror->LockRect(1, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(*static_cast<uint32_t*>(locked.pBits) & 0x00ffffffu, 0x00ff0000u);
    mirror->UnlockRect(1);
    ASSERT_EQ(mirror->LockRect(2, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(*static_cast<uint32_t*>(locked.pBits) & 0x00ffffffu, 0x0000ff00u);
    mirror->UnlockRect(2);
    ASSERT_EQ(mirror->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Level 0 of the mirror keeps the converted picture, alpha included; only the levels below it
    // receive the marker colours.
    EXPECT_EQ(*static_cast<uint32_t*>(locked.pBits), 0x80ff0000u);
    mirror->UnlockRect(0);
    texture->SetMirrorActive(false);

    ASSERT_TRUE(texture->ConvertFormat(4));
    EXPECT_EQ(texture->GetFormat(), 4u);
    EXPECT_EQ(ReadLevel(texture, 0)[0] & 0x00ffffffu, 0x00ff0000u);

    // The copy matches the converted texture in format, size and level count; the 2 x 2 texture
    // below does not and is refused.
    GENERAL_TEXTURE* copy = Procedural(4, 4, 4, 3);
    ASSERT_TRUE(copy->CopyFrom(texture));
    EXPECT_EQ(ReadLevel(copy, 0)[5] & 0x00ffffffu, 0x00ff0000u);
    GENERAL_TEXTURE* smaller = Procedural(4, 2, 2, 1);
    EXPECT_FALSE(copy->CopyFrom(smaller));
    EXPECT_FALSE(copy->CopyFrom(nullptr));
}

TEST_F(TexturePixels, MirrorOfATextureWithoutMainFails)
{
    GENERAL_TEXTURE* texture = Procedural(5, 4, 4, 1);
    // This drops the Direct3D texture but leaves the GENERAL_TEXTURE object usable, so MakeMirror
    // runs and finds nothing to convert.
    manager->ReleaseAllPooledTextures();
    LogCapture log;
    EXPECT_FALSE(texture->MakeMirror(4));
    EXPECT_TRUE(log.Contains("[EE] ERROR: zp_general_texture, "));
}

} // namespace
