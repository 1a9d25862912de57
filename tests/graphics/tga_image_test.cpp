/*
 * Checks how ZP_GRAPHICS loads TGA files into memory, resizes such images and cuts them into tile
 * textures. The tests write small files, built by the Tga and TgaHeaderBytes helpers, into the
 * fixture's temporary folder and load them by name. Successful loads are compared texel by texel
 * with the source pattern; refused files must leave the image pointer null and log a particular
 * line. Images handed out belong to the caller, who frees them with MemFree, and tile textures are
 * given back with Release.
 */
#include "graphics/texture_test_support.h"
#include "graphics/tga_test_support.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_image_tools.h"
#include "kernel/zp_heap.h"
#include "support/log_capture.h"

#include <cstring>

using namespace texture_test;
using namespace tga_test;

namespace
{

// The graphics service's memory-image operations, on a service that is not
// started and whose texture manager uses the fixture's null device.
class TgaImage : public TextureTest
{
protected:
    TgaImage()
    {
        // The base constructor has already run, so the null device exists and can be handed to the
        // service's own texture manager.
        graphics = std::make_unique<ZP_GRAPHICS>();
        graphics->GetTextureManager()->SetDevice(device);
    }
    ~TgaImage() override
    {
        // This destructor runs before that of the base, which releases the device, so the service
        // gives up its textures while the device is still there.
        graphics->GetTextureManager()->Shutdown();
        graphics.reset();
    }
    // The image as 0xAARRGGBB values; empty when the load fails.
    std::vector<uint32_t> Read(const std::string& name, bool flip, int32_t* bpp = nullptr)
    {
        uint8_t* image = nullptr;
        int32_t width = 0, height = 0;
        if (!graphics->LoadTgaFile(name.c_str(), &image, &width, &height, bpp, flip))
            return {};
        // The image has 4 bytes per pixel whatever the depth of the file, so the size does not
        // depend on bpp.
        std::vector<uint32_t> texels(size_t(width) * size_t(height));
        std::memcpy(texels.data(), image, texels.size() * 4);
        MemFree(image);
        return texels;
    }
    std::unique_ptr<ZP_GRAPHICS> graphics;
};

// The value 1 is refused although it is 2^0. Loading relies on this rule: the 1 x 256 picture
// below is turned away for its width.
TEST(PowerOfTwo, OneIsNotAccepted)
{
    struct Case
    {
        uint32_t value;
        bool power;
    };
    for (Case c : {Case{0, false}, Case{1, false}, Case{2, true}, Case{3, false}, Case{256, true}, Case{384, false},
                   Case{0x80000000u, true}})
        EXPECT_EQ(IsPowerOfTwo(c.value), c.power) << c.value;
}

TEST_F(TgaImage, MemoryImageIsTopDownWithAlphaZeroFor24Bits)
{
    Picture picture = Pattern(8, 4);
    dir.Write("bottom24.tga", Tga(picture, {24, false, false}));
    dir.Write("top32.tga", Tga(picture, {32, true, false}));
    dir.Write("rle24.tga", Tga(picture, {24, false, true}));
    struct Case
    {
        const char* name;
        bool flip;
        bool reversed;
        uint32_t mask;
        int32_t bpp;
    };
    // Without flip the rows run from the top down whether the file stores them bottom-up or
    // top-down; flip reverses them in both cases. The mask removes the pattern's alpha for 24-bit
    // files, where the image must hold zero.
    const Case cases[] = {
        {"bottom24.tga", false, false, 0x00ffffffu, 24}, {"bottom24.tga", true, true, 0x00ffffffu, 24},
        {"top32.tga", false, false, 0xffffffffu, 32},    {"top32.tga", true, true, 0xffffffffu, 32},
        {"rle24.tga", false, false, 0x00ffffffu, 24},    {"rle24.tga", true, true, 0x00ffffffu, 24},
    };
    for (const Case& c : cases)
    {
        int32_t bpp = 0;
        std::vector<uint32_t> texels = Read(c.name, c.flip, &bpp);
        // A failed load returns an empty vector, so the size has to be settled before the loop
        // indexes it.
        ASSERT_EQ(texels.size(), 32u) << c.name;
        EXPECT_EQ(bpp, c.bpp);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                ASSERT_EQ(texels[y * 8 + x], picture.At(x, c.reversed ? 3 - y : y) & c.mask)
                    << c.name << (c.flip ? " flipped " : " ") << x << "," << y;
    }
}

TEST_F(TgaImage, RefusedFilesLogTheirLine)
{
    dir.Write("tall.tga", Tga(Pattern(1, 256), {32, false, false}));
    dir.Write("square24.tga", Tga(Pattern(24, 24), {32, false, false}));
    // The pixel data is complete, 8 x 8 x 2 = 128 bytes, so the refusal can only be about the
    // depth.
    dir.Write("deep16.tga", TgaHeaderBytes(8, 8, 16, 2, 0) + std::string(128, '\0'));
    dir.Write("mapped.tga", TgaHeaderBytes(8, 8, 8, 1, 0) + std::string(64, '\0'));
    dir.Write("cut.tga", std::string(10, '\0'));
    struct Case
    {
        const char* name;
        const char* line;
        int32_t bpp; // what the bpp output holds afterwards
    };
    // The bpp output starts at -1 and shows how far the loader got: only the 16-bit file has its
    // depth stored before it is refused.
    const Case cases[] = {
        {"tall.tga", "[EE] tga side isnt power of 2 : tall.tga", -1},
        {"square24.tga", "[EE] tga side isnt power of 2 : square24.tga", -1},
        {"deep16.tga", "[EE] tga files with bpp 16 cant be loaded : deep16.tga", 16},
        {"mapped.tga", "[EE] unsupported tga format file: mapped.tga  (only uncompressed true color images supported)",
         -1},
        {"cut.tga", "[EE] cant read tga file header : ", -1},
        {"gone.tga", "[EE] tga file not found : gone.tga", -1},
    };
    for (const Case& c : cases)
    {
        // A fresh capture per case keeps a line logged for one file from satisfying the check of
        // the next.
        LogCapture log;
        uint8_t* image = nullptr;
        int32_t width = 0, height = 0, bpp = -1;
        EXPECT_FALSE(graphics->LoadTgaFile(c.name, &image, &width, &height, &bpp, false)) << c.name;
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(bpp, c.bpp) << c.name;
        EXPECT_TRUE(log.Contains(c.line)) << log.Text();
    }
}

TEST_F(TgaImage, DataShorterThanTheHeaderClaimsIsRefused)
{
    std::string uncut = Tga(Pattern(8, 8), {32, false, false});
    std::string rleCut = Tga(Pattern(8, 8), {24, false, true});
    rleCut.resize(rleCut.size() / 2);
    // An 18-byte file claiming 8192 x 8192 is refused before its picture is
    // allocated, as is run-length data whose densest packets cannot fill it.
    dir.Write("claim.tga", TgaHeaderBytes(8192, 8192, 32, 2, 0));
    // A packet byte of 0xff stands for a run of 128 pixels and takes 4 bytes with its colour. So
    // 4096 bytes describe at most 131072 pixels, far fewer than the 67108864 claimed.
    dir.Write("claim_rle.tga", TgaHeaderBytes(8192, 8192, 24, 10, 0) + std::string(4096, '\xff'));
    // One missing byte is enough to refuse an uncompressed file.
    dir.Write("cut.tga", uncut.substr(0, uncut.size() - 1));
    dir.Write("cut_rle.tga", rleCut);
    // The side 65535 is no power of two either, but the line expected names the size limit.
    dir.Write("huge.tga", TgaHeaderBytes(65535, 65535, 32, 2, 0));
    struct Case
    {
        const char* name;
        const char* line;
    };
    const Case cases[] = {
        {"claim.tga", "[EE] tga file ends before its 8192 x 8192 pixels : claim.tga"},
        {"claim_rle.tga", "[EE] tga file ends before its 8192 x 8192 pixels : claim_rle.tga"},
        {"cut.tga", "[EE] tga file ends before its 8 x 8 pixels : cut.tga"},
        {"cut_rle.tga", "[EE] tga file ends before its 8 x 8 pixels : cut_rle.tga"},
        {"huge.tga", "[EE] tga picture 65535 x 65535 is larger than 8192 x 8192 : huge.tga"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        uint8_t* image = nullptr;
        int32_t width = 0, height = 0;
        EXPECT_FALSE(graphics->LoadTgaFile(c.name, &image, &width, &height, nullptr, false)) << c.name;
        EXPECT_EQ(image, nullptr) << c.name;
        EXPECT_TRUE(log.Contains(c.line)) << log.Text();
        // The headers are complete in these files, so the message for a short header would point
        // to the wrong cause.
        EXPECT_FALSE(log.Contains("cant read tga file header")) << log.Text();
    }
}

TEST_F(TgaImage, PixelsStartAfterTheImageId)
{
    Picture picture = Pattern(4, 4);
    std::string bytes = Tga(picture, {32, true, false});
    // The first header byte gives the length of the id that follows the 18-byte header. A loader
    // that ignored it would read the pixels shifted by three bytes.
    bytes[0] = 3;
    bytes.insert(18, "id!");
    dir.Write("named.tga", bytes);
    std::vector<uint32_t> texels = Read("named.tga", false);
    EXPECT_EQ(texels, picture.texels);
}

TEST_F(TgaImage, ResizeSamplesOrAveragesBlocks)
{
    // Blue channel 1..16 over a 4 x 4 picture.
    std::vector<uint32_t> source;
    for (uint32_t i = 1; i <= 16; ++i)
        source.push_back(0xff000000u | i);
    struct Case
    {
        bool filter;
        std::vector<uint32_t> expected;
    };
    // Sampling takes the upper left pixel of each 2 x 2 block: 1, 3, 9 and 11. Averaging truncates
    // at each step; the second block gives 3 and 7, then 5.
    const Case cases[] = {
        {false, {0xff000001u, 0xff000003u, 0xff000009u, 0xff00000bu}},
        // (1 + 2) / 2 = 1 and (5 + 6) / 2 = 5, then (1 + 5) / 2 = 3 ...
        {true, {0xff000003u, 0xff000005u, 0xff00000bu, 0xff00000du}},
    };
    for (const Case& c : cases)
    {
        uint8_t* out = static_cast<uint8_t*>(MemAlloc(4)); // an image already held is freed first
        ASSERT_TRUE(graphics->ResizeImage(&out, 2, 2, reinterpret_cast<const uint8_t*>(source.data()), 4, 4, c.filter));
        std::vector<uint32_t> result(4);
        std::memcpy(result.data(), out, 16);
        MemFree(out);
        EXPECT_EQ(result, c.expected) << (c.filter ? "filtered" : "sampled");
    }
    uint8_t* out = nullptr;
    // A target side of 3, a null source and a source side of 1 are each refused, and the output
    // pointer stays null.
    EXPECT_FALSE(graphics->ResizeImage(&out, 3, 2, reinterpret_cast<const uint8_t*>(source.data()), 4, 4, false));
    EXPECT_FALSE(graphics->ResizeImage(&out, 2, 2, nullptr, 4, 4, false));
    EXPECT_FALSE(graphics->ResizeImage(&out, 2, 2, reinterpret_cast<const uint8_t*>(source.data()), 1, 4, false));
    EXPECT_EQ(out, nullptr);
}

TEST_F(TgaImage, TilesComeRowByRowFromTheTop)
{
    Picture picture = Pattern(512, 256);
    dir.Write("sheet.tga", Tga(picture, {32, false, false}));
    CDynamicArray<ZPUID> tiles;
    int32_t columns = 2, rows = 2;
    ASSERT_TRUE(graphics->LoadTextureTiles(tiles, "sheet.tga", 0, columns, rows, false));
    ASSERT_EQ(tiles.GetCount(), 4u);
    // Each tile is 512 / 2 by 256 / 2 pixels. Its first and last texels are compared with the
    // pattern, which catches a wrong origin or a swapped tile order.
    const uint32_t origins[4][2] = {{0, 0}, {256, 0}, {0, 128}, {256, 128}};
    for (uint32_t i = 0; i < 4; ++i)
    {
        auto* tile = static_cast<GENERAL_TEXTURE*>(tiles[i].GetObject());
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->GetWidth(), 256u);
        EXPECT_EQ(tile->GetHeight(), 128u);
        EXPECT_EQ(tile->GetFormat(), 5u);
        std::vector<uint32_t> level = ReadLevel(tile, 0);
        EXPECT_EQ(level[0], picture.At(origins[i][0], origins[i][1])) << "tile " << i;
        EXPECT_EQ(level[128 * 256 - 1], picture.At(origins[i][0] + 255, origins[i][1] + 127)) << "tile " << i;
        tile->Release();
    }
    // One tile is the whole file, loaded as a texture of its name.
    columns = rows = 1;
    ASSERT_TRUE(graphics->LoadTextureTiles(tiles, "sheet.tga", 0, columns, rows, false));
    // The array held four tiles before, so a count of 1 shows that a call replaces the old entries
    // rather than adding to them.
    ASSERT_EQ(tiles.GetCount(), 1u);
    auto* whole = static_cast<GENERAL_TEXTURE*>(tiles[0].GetObject());
    ASSERT_TRUE(whole);
    EXPECT_STREQ(whole->GetName(), "sheet.tga");
    whole->Release();
    // 24-bit files are refused.
    dir.Write("rgb.tga", Tga(Pattern(8, 8), {24, false, false}));
    columns = rows = 2;
    EXPECT_FALSE(graphics->LoadTextureTiles(tiles, "rgb.tga", 0, columns, rows, false));
    // A refused file also empties the array; the entry of the previous call must not remain.
    EXPECT_EQ(tiles.GetCount(), 0u);
}

} // namespace
