/*
 * Loads TGA files into blocks from the engine allocator, scales such blocks, and cuts a picture
 * into a grid of textures. Loading and scaling build their result in a local vector and hand it
 * over as the last step, so a failed call leaves the caller's old block in place. The tile cutter
 * starts from the loader's output and copies each cell through one scratch buffer into a texture
 * of its own.
 */
#include "graphics/zp_image_tools.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_texture_file.h"
#include "graphics/zp_tga.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"

#include <cstring>
#include <vector>

// Subtracting 1 clears the lowest set bit and sets the bits below it, so 64 & 63 is 0 while 96 &
// 95 leaves 64. The first test is needed for 0, which would pass the AND.
bool IsPowerOfTwo(uint32_t value) { return value > 1 && (value & (value - 1)) == 0; }

namespace
{

void StoreImage(uint8_t** out, const uint8_t* bytes, size_t size)
{
    // The caller's pointer must be null or a block from the engine allocator, because a non-null
    // one is freed here before it is replaced.
    if (*out)
        MemFree(*out);
    *out = static_cast<uint8_t*>(MemAlloc(uint32_t(size ? size : 1)));
    if (size)
        std::memcpy(*out, bytes, size);
}

bool RefuseShortTga(const TgaHeader& header, const char* name)
{
    LogError("tga file ends before its %u x %u pixels : %s", unsigned(header.width), unsigned(header.height), name);
    return false;
}

} // namespace

bool ZP_GRAPHICS::LoadTgaFile(const char* name, uint8_t** image, int32_t* width, int32_t* height, int32_t* bpp,
                              bool flip)
{
    if (!name || !image)
        return false;
    TextureResource file(name);
    TgaHeader header;
    if (!OpenTga(file, name, header))
        return false;
    if (!IsPowerOfTwo(header.width) || !IsPowerOfTwo(header.height))
    {
        LogError("tga side isnt power of 2 : %s", name);
        return false;
    }
    if (header.imageType != 2 && header.imageType != 10)
    {
        LogError("unsupported tga format file: %s  (only uncompressed true color images supported)", name);
        return false;
    }
    // Bit 0x20 of a TGA descriptor marks rows stored from the top down. It is inverted in the
    // local header, so it must happen before that header reaches ReadTgaPixels.
    if (flip)
        header.descriptor ^= 0x20;
    if (bpp)
        *bpp = header.bitsPerPixel;
    if (header.bitsPerPixel != 24 && header.bitsPerPixel != 32)
    {
        LogError("tga files with bpp %d cant be loaded : %s", int(header.bitsPerPixel), name);
        return false;
    }
    if (width)
        *width = header.width;
    if (height)
        *height = header.height;
    // A memory image is made whole or not at all: data shorter than the
    // header claims is refused, before the picture is allocated.
    if (!TgaDataCanFill(header, file.Remaining()))
        return RefuseShortTga(header, name);
    std::vector<uint8_t> pixels;
    bool complete = false;
    if (!ReadTgaPixels(header, file, name, true, pixels, &complete))
    {
        LogError("Error read rle compressed tga file %s", name);
        return false;
    }
    // A read can succeed and still leave the picture unfilled. That is refused here, before
    // StoreImage replaces the caller's image.
    if (!complete)
        return RefuseShortTga(header, name);
    StoreImage(image, pixels.data(), pixels.size());
    return true;
}

// source may be the very block *out points to: it is read completely into local vectors before
// StoreImage frees the old block. Both images hold four bytes per pixel.
bool ZP_GRAPHICS::ResizeImage(uint8_t** out, int32_t dw, int32_t dh, const uint8_t* source, int32_t sw, int32_t sh,
                              bool filter)
{
    if (!source || !out)
        return false;
    if (!IsPowerOfTwo(uint32_t(dw)) || !IsPowerOfTwo(uint32_t(dh)) || !IsPowerOfTwo(uint32_t(sw)) ||
        !IsPowerOfTwo(uint32_t(sh)))
        return false;
    if (uint32_t(dw) > TEXTURE_MAX_SIDE || uint32_t(dh) > TEXTURE_MAX_SIDE)
        return false;
    float rx = float(sw) / float(dw);
    float ry = float(sh) / float(dh);
    // Source pixels per output pixel, truncated: 256 to 64 gives 4, while 64 to 256 gives 0.25 and
    // so 0. These counts are divisors in the averages below, which is why one enlarged axis sends
    // both axes down the unfiltered path.
    uint32_t nx = uint32_t(rx);
    uint32_t ny = uint32_t(ry);
    std::vector<uint8_t> result(size_t(dw) * size_t(dh) * 4);
    auto at = [](const uint8_t* image, int32_t width, uint32_t x, uint32_t y)
    { return image + (size_t(y) * size_t(width) + x) * 4; };
    if (!filter || nx < 1 || ny < 1)
    {
        // Enlargement has no filter: it samples like the unfiltered path.
        for (int32_t y = 0; y < dh; ++y)
            for (int32_t x = 0; x < dw; ++x)
                std::memcpy(&result[(size_t(y) * size_t(dw) + size_t(x)) * 4],
                            at(source, sw, uint32_t(float(x) * rx), uint32_t(float(y) * ry)), 4);
    }
    else
    {
        // Columns are averaged first, into an image dw wide but still sh high; the second pass
        // then averages its rows.
        std::vector<uint8_t> temp(size_t(dw) * size_t(sh) * 4);
        for (int32_t row = 0; row < sh; ++row)
            for (int32_t x = 0; x < dw; ++x)
            {
                uint32_t first = uint32_t(float(x) * rx);
                for (int c = 0; c < 4; ++c)
                {
                    uint32_t sum = 0;
                    for (uint32_t k = 0; k < nx; ++k)
                        sum += at(source, sw, first + k, uint32_t(row))[c];
                    // The division truncates: 10, 11, 11 and 11 sum to 43 and give 10.
                    temp[(size_t(row) * size_t(dw) + size_t(x)) * 4 + size_t(c)] = uint8_t(sum / nx);
                }
            }
        for (int32_t y = 0; y < dh; ++y)
            for (int32_t x = 0; x < dw; ++x)
            {
                uint32_t first = uint32_t(float(y) * ry);
                for (int c = 0; c < 4; ++c)
                {
                    uint32_t sum = 0;
                    for (uint32_t k = 0; k < ny; ++k)
                        sum += at(temp.data(), dw, uint32_t(x), first + k)[c];
                    result[(size_t(y) * size_t(dw) + size_t(x)) * 4 + size_t(c)] = uint8_t(sum / ny);
                }
            }
    }
    StoreImage(out, result.data(), result.size());
    return true;
}

bool ZP_GRAPHICS::LoadTextureTiles(CDynamicArray<ZPUID>& tiles, const char* name, int32_t, int32_t& columns,
                                   int32_t& rows, bool flip)
{
    tiles.RemoveAll();
    uint8_t* image = nullptr;
    int32_t width = 0, height = 0, bpp = 0;
    if (!LoadTgaFile(name, &image, &width, &height, &bpp, flip))
        return false;
    if (bpp != 32)
    {
        MemFree(image);
        return false;
    }
    // A 1 x 1 grid is served by loading the file as an ordinary texture. If that fails, control
    // goes on and the single cell is cut like those of a larger grid.
    if (columns == 1 && rows == 1)
    {
        if (GENERAL_TEXTURE* whole = LoadTexture(name, nullptr, false, false))
        {
            tiles.Add(whole->GetId());
            MemFree(image);
            return true;
        }
    }
    if (columns < 1 || rows < 1 || columns > width || rows > height)
    {
        MemFree(image);
        return false;
    }
    // Whole-number division drops the remainder: 256 pixels in 3 columns give tiles 85 wide, and
    // the last pixel column lands in no tile. The limits checked above keep both tile sides at 1
    // or more.
    uint32_t tileWidth = uint32_t(width / columns);
    uint32_t tileHeight = uint32_t(height / rows);
    std::vector<uint32_t> tile(size_t(tileWidth) * tileHeight);
    const auto* pixels = reinterpret_cast<const uint8_t*>(image);
    for (int32_t row = 0; row < rows; ++row)
        for (int32_t column = 0; column < columns; ++column)
        {
            for (uint32_t y = 0; y < tileHeight; ++y)
                std::memcpy(&tile[size_t(y) * tileWidth],
                            pixels + ((size_t(row) * tileHeight + y) * size_t(width) + size_t(column) * tileWidth) * 4,
                            size_t(tileWidth) * 4);
            GENERAL_TEXTURE* texture =
                CreateTexture(5, int32_t(tileWidth), int32_t(tileHeight), 8, false, false, false, false);
            if (!texture)
            {
                // The list holds ids, so each texture made so far is looked up and released before
                // the ids are dropped, or nothing here would let it go.
                for (uint32_t i = 0; i < tiles.GetCount(); ++i)
                    if (auto* made = static_cast<GENERAL_TEXTURE*>(tiles[i].GetObject()))
                        made->Release();
                tiles.RemoveAll();
                MemFree(image);
                return false;
            }
            texture->SetPixels(tile.data(), tileWidth, tileHeight, true);
            tiles.Add(texture->GetId());
        }
    MemFree(image);
    return true;
}
