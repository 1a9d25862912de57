/*
 * Moves texels between plain vectors and the main Direct3D texture of a GENERAL_TEXTURE, for
 * 32-bit formats. Reading and writing lock one level, copy it row by row and unlock it; FillLevel
 * builds a uniform vector and hands it to WriteLevel.
 */
#include "graphics/texture_test_support.h"

#include <cstring>

namespace texture_test {

namespace {

IDirect3DTexture9* MainOf(GENERAL_TEXTURE* texture)
{
    return static_cast<IDirect3DTexture9*>(static_cast<IDirect3DBaseTexture9*>(texture->MainHandle().GetObject()));
}

} // namespace

// Returns an empty vector on failure. The lock is tried last, so an early return leaves nothing
// locked.
std::vector<uint32_t> ReadLevel(GENERAL_TEXTURE* texture, uint32_t level)
{
    IDirect3DTexture9* main = MainOf(texture);
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    if (!main || FAILED(main->GetLevelDesc(level, &desc)) || FAILED(main->LockRect(level, &locked, nullptr, 0)))
        return {};
    std::vector<uint32_t> out(size_t(desc.Width) * desc.Height);
    // Rows are copied singly because the pitch may exceed width x 4.
    for (uint32_t y = 0; y < desc.Height; ++y)
        std::memcpy(&out[size_t(y) * desc.Width], static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch,
                    desc.Width * 4);
    main->UnlockRect(level);
    return out;
}

// A failed ASSERT leaves only this function; the calling test goes on. The size check precedes the
// lock, so a mismatch writes nothing.
void WriteLevel(GENERAL_TEXTURE* texture, uint32_t level, const std::vector<uint32_t>& pixels)
{
    IDirect3DTexture9* main = MainOf(texture);
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    ASSERT_TRUE(main);
    ASSERT_EQ(main->GetLevelDesc(level, &desc), D3D_OK);
    ASSERT_EQ(pixels.size(), size_t(desc.Width) * desc.Height);
    ASSERT_EQ(main->LockRect(level, &locked, nullptr, 0), D3D_OK);
    for (uint32_t y = 0; y < desc.Height; ++y)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch, &pixels[size_t(y) * desc.Width],
                    desc.Width * 4);
    main->UnlockRect(level);
}

void FillLevel(GENERAL_TEXTURE* texture, uint32_t level, uint32_t value)
{
    IDirect3DTexture9* main = MainOf(texture);
    D3DSURFACE_DESC desc{};
    ASSERT_TRUE(main);
    ASSERT_EQ(main->GetLevelDesc(level, &desc), D3D_OK);
    WriteLevel(texture, level, std::vector<uint32_t>(size_t(desc.Width) * desc.Height, value));
}

} // namespace texture_test
