/*
 * Checks the D3DX surface loads and the vertex size helper against values worked out by hand. The
 * load tests fill a source, copy it with a rectangle, filter or colour key, and read the
 * destination back; several also check that no lock is left behind. TestSurface serves as a plain
 * lockable surface, while HeldTexture brings in texture levels with a pool and a mip chain.
 * Refused loads must return D3DERR_INVALIDCALL.
 */
#include "platform/d3d9/d3d9_memory.h"
#include "platform/d3dx9/d3dx9.h"
#include "platform/d3dx9/d3dx9_color.h"
#include "platform/d3dx9/d3dx9_image.h"
#include "platform/d3dx9_test_surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
// Within 8 x 8 texels no two colours are equal, since 3x stays under 31 and 5y under 63, so a
// texel copied from the wrong place shows up. Widening repeats the high bits at the bottom: a
// 5-bit 31 becomes 31 << 3 | 31 >> 2 = 255.
uint32_t Pattern(UINT x, UINT y)
{
    // Kept exactly by 5:6:5: each channel is a 5- or 6-bit value widened.
    UINT r = (x * 3) & 31, g = (y * 5) & 63, b = (x + y) & 31;
    return 0xff000000u | (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}
}  // namespace

TEST(D3DX9Surface, LoadFromMemoryWritesTheRectangleThroughTheLock)
{
    // Source memory: 6 x 4 texels, 32 bytes a row; the rectangle (2,1)-(5,3).
    const UINT pitch = 32;
    // A row is 24 bytes of texels and 8 of padding, so a loader that steps by width instead of
    // pitch reads the wrong rows.
    std::vector<uint8_t> memory(pitch * 4, 0);
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 6; ++x)
        {
            uint32_t argb = Pattern(x, y);
            std::memcpy(&memory[y * pitch + x * 4], &argb, 4);
        }
    TestSurface dest(D3DFMT_R5G6B5, 5, 5, 2);
    RECT from{2, 1, 5, 3}, to{1, 2, 4, 4};
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(&dest, nullptr, &to, memory.data(), D3DFMT_A8R8G8B8, pitch, nullptr, &from,
                                        D3DX_FILTER_NONE, 0),
              D3D_OK);
    EXPECT_FALSE(dest.Locked());
    for (UINT y = 0; y < 5; ++y)
        for (UINT x = 0; x < 5; ++x)
        {
            bool inside = x >= 1 && x < 4 && y >= 2 && y < 4;
            // Source (2,1) lands on destination (1,2), hence x + 1 and y - 1. Outside the
            // rectangle the zeroed texels must be untouched; they decode as opaque black because
            // 5:6:5 has no alpha.
            EXPECT_EQ(dest.Argb(x, y), inside ? Pattern(x + 1, y - 1) : 0xff000000u) << x << "," << y;
        }
}

TEST(D3DX9Surface, LoadFromSurfaceConvertsAndFiltersAsTheMemoryLoadDoes)
{
    TestSurface src(D3DFMT_A8R8G8B8, 8, 8), viaSurface(D3DFMT_DXT5, 4, 4), viaMemory(D3DFMT_DXT5, 4, 4);
    // Subtracting x from the top four bits lowers alpha from 0xff at x = 0 to 0x8f at x = 7 and
    // leaves the colours alone, so the alpha part of DXT5 is compared too.
    for (UINT y = 0; y < 8; ++y)
        for (UINT x = 0; x < 8; ++x)
            src.Set(x, y, Pattern(x, y) - (x << 28));
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(&viaSurface, nullptr, nullptr, &src, nullptr, nullptr, D3DX_FILTER_BOX, 0),
              D3D_OK);
    EXPECT_FALSE(src.Locked());
    EXPECT_EQ(src.LastFlags(), D3DLOCK_READONLY);
    // The memory load refuses a null source rectangle, so the whole 8 x 8 is spelled out here
    // where the surface load passes null.
    RECT whole{0, 0, 8, 8};
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(&viaMemory, nullptr, nullptr, src.Bytes().data(), D3DFMT_A8R8G8B8, src.Pitch(),
                                        nullptr, &whole, D3DX_FILTER_BOX, 0),
              D3D_OK);
    EXPECT_EQ(viaSurface.Bytes(), viaMemory.Bytes());
    // One 4 x 4 DXT5 block is 16 bytes. Two loads that both wrote nothing would also compare
    // equal, so an all-zero block must fail.
    EXPECT_NE(viaSurface.Bytes(), std::vector<uint8_t>(16, 0));
}

TEST(D3DX9Surface, OneSurfaceCopiesARectangleOntoItself)
{
    TestSurface surface(D3DFMT_X8R8G8B8, 4, 4);
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x)
            surface.Set(x, y, Pattern(x, y));
    // The rectangles overlap in (1,1)-(3,3): copying in place from the top left would overwrite
    // (1,1) before it is read as the source of (2,2). TestSurface also refuses a second lock, so
    // the load cannot hold source and destination locked at once.
    RECT from{0, 0, 3, 3}, to{1, 1, 4, 4};
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(&surface, nullptr, &to, &surface, nullptr, &from, D3DX_FILTER_POINT, 0),
              D3D_OK);
    EXPECT_FALSE(surface.Locked());
    for (UINT y = 1; y < 4; ++y)
        for (UINT x = 1; x < 4; ++x)
            EXPECT_EQ(surface.Argb(x, y), Pattern(x - 1, y - 1)) << x << "," << y;
    EXPECT_EQ(surface.Argb(0, 0), Pattern(0, 0));
}

TEST(D3DX9Surface, ColourKeyAndFilterReachTheSurface)
{
    TestSurface src(D3DFMT_A8R8G8B8, 2, 2), dest(D3DFMT_A8R8G8B8, 1, 1);
    // The top row equals the key and must become transparent black before the filter runs. Each
    // channel then averages (0 + 0 + 255 + 255) / 4 = 127.5, rounded to 0x80; with the key
    // ignored, alpha would stay 0xff.
    src.Set(0, 0, 0xff000000);
    src.Set(1, 0, 0xff000000);
    src.Set(0, 1, 0xffffffff);
    src.Set(1, 1, 0xffffffff);
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(&dest, nullptr, nullptr, &src, nullptr, nullptr, D3DX_FILTER_TRIANGLE,
                                         0xff000000),
              D3D_OK);
    EXPECT_EQ(dest.Argb(0, 0), 0x80808080u);
}

TEST(D3DX9Surface, BadArgumentsAreRefusedAndLeaveSurfacesUnlocked)
{
    TestSurface src(D3DFMT_A8R8G8B8, 4, 4), dest(D3DFMT_A8R8G8B8, 4, 4), stuck(D3DFMT_A8R8G8B8, 4, 4, 0, false);
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x)
            src.Set(x, y, Pattern(x, y));
    // Exactly 4 x 4 texels of four bytes. The value differs from the zeroed destination, so a
    // refused call that still wrote something shows in the byte comparison at the end.
    std::vector<uint8_t> memory(64, 0x11);
    RECT whole{0, 0, 4, 4}, past{0, 0, 5, 4}, negative{-1, 0, 2, 2}, empty{1, 1, 1, 3};
    // Taken before the table below, because building the table is what runs the calls.
    const std::vector<uint8_t> before = dest.Bytes();
    struct Case
    {
        const char* what;
        HRESULT result;
    };
    // Each row spoils one argument and keeps the others usable: a pitch of 15 is one byte short of
    // four texels, while the depth row's pitch of 8 is right for D16, so only its format is wrong.
    const Case cases[] = {
        {"no destination", D3DXLoadSurfaceFromMemory(nullptr, nullptr, nullptr, memory.data(), D3DFMT_A8R8G8B8, 16,
                                                     nullptr, &whole, D3DX_FILTER_NONE, 0)},
        {"no memory", D3DXLoadSurfaceFromMemory(&dest, nullptr, nullptr, nullptr, D3DFMT_A8R8G8B8, 16, nullptr, &whole,
                                                D3DX_FILTER_NONE, 0)},
        {"no source rectangle", D3DXLoadSurfaceFromMemory(&dest, nullptr, nullptr, memory.data(), D3DFMT_A8R8G8B8, 16,
                                                          nullptr, nullptr, D3DX_FILTER_NONE, 0)},
        {"negative source rectangle", D3DXLoadSurfaceFromMemory(&dest, nullptr, nullptr, memory.data(),
                                                                D3DFMT_A8R8G8B8, 16, nullptr, &negative,
                                                                D3DX_FILTER_NONE, 0)},
        {"empty source rectangle", D3DXLoadSurfaceFromMemory(&dest, nullptr, nullptr, memory.data(), D3DFMT_A8R8G8B8,
                                                             16, nullptr, &empty, D3DX_FILTER_NONE, 0)},
        {"pitch under a row", D3DXLoadSurfaceFromMemory(&dest, nullptr, nullptr, memory.data(), D3DFMT_A8R8G8B8, 15,
                                                        nullptr, &whole, D3DX_FILTER_NONE, 0)},
        {"depth format", D3DXLoadSurfaceFromMemory(&dest, nullptr, nullptr, memory.data(), D3DFMT_D16, 8, nullptr,
                                                   &whole, D3DX_FILTER_NONE, 0)},
        {"destination rectangle past the edge", D3DXLoadSurfaceFromMemory(&dest, nullptr, &past, memory.data(),
                                                                          D3DFMT_A8R8G8B8, 16, nullptr, &whole,
                                                                          D3DX_FILTER_NONE, 0)},
        {"source rectangle past the surface", D3DXLoadSurfaceFromSurface(&dest, nullptr, nullptr, &src, nullptr,
                                                                         &past, D3DX_FILTER_NONE, 0)},
        {"no source surface", D3DXLoadSurfaceFromSurface(&dest, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                         D3DX_FILTER_NONE, 0)},
        {"bad filter", D3DXLoadSurfaceFromSurface(&dest, nullptr, nullptr, &src, nullptr, nullptr, 9, 0)},
        {"source that neither locks nor has a device",
         D3DXLoadSurfaceFromSurface(&dest, nullptr, nullptr, &stuck, nullptr, nullptr, D3DX_FILTER_NONE, 0)},
        {"destination that neither locks nor has a device",
         D3DXLoadSurfaceFromSurface(&stuck, nullptr, nullptr, &src, nullptr, nullptr, D3DX_FILTER_NONE, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, D3DERR_INVALIDCALL) << c.what;
    EXPECT_EQ(dest.Bytes(), before);
    EXPECT_FALSE(dest.Locked());
    EXPECT_FALSE(src.Locked());
}

namespace {
// A texture held in memory with Direct3D 9's lock rules, without a device.
struct HeldTexture
{
    // Holds the reference from creation until the destructor releases it. Pass the holder by
    // reference, as LevelTexel does: a copy would release the same texture again.
    MemoryTexture* texture;
    HeldTexture(UINT width, UINT height, UINT levels, D3DFORMAT format, D3DPOOL pool = D3DPOOL_MANAGED)
        : texture(new MemoryTexture(nullptr, nullptr, width, height, levels, 0, format, pool))
    {
    }
    ~HeldTexture() { texture->Release(); }
    IDirect3DSurface9* Level(UINT level) const { return texture->Level(level); }
};

// Reads one texel through a read-only lock of its level. The offset counts whole texels, so the
// level must have a plain format; the DXT5 levels are converted back before they are read. A
// failed lock gives 0xdeadbeef, which no test expects as a colour.
uint32_t LevelTexel(const HeldTexture& t, UINT level, UINT x, UINT y)
{
    D3DLOCKED_RECT locked;
    if (FAILED(t.texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY)))
        return 0xdeadbeef;
    D3DSURFACE_DESC desc;
    t.texture->GetLevelDesc(level, &desc);
    uint32_t argb = 0;
    DecodeColorRow(desc.Format, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * PlainColorBytes(desc.Format),
                   1, &argb);
    t.texture->UnlockRect(level);
    return argb;
}
}  // namespace

TEST(D3DX9Surface, TextureLevelsLoadFromEachOtherAcrossFormatsAndSizes)
{
    HeldTexture argb(8, 8, 4, D3DFMT_A8R8G8B8), dxt(8, 8, 4, D3DFMT_DXT5), back(8, 8, 4, D3DFMT_A8R8G8B8);
    const uint32_t quarters[4] = {0xffff0000, 0x8000ff00, 0x400000ff, 0xffffffff};
    std::vector<uint32_t> texels(64);
    // Each quarter is 4 x 4 texels, the size of one DXT block: texel (5,2) takes quarters[0 * 2 +
    // 1].
    for (UINT y = 0; y < 8; ++y)
        for (UINT x = 0; x < 8; ++x)
            texels[y * 8 + x] = quarters[(y / 4) * 2 + x / 4];
    RECT whole{0, 0, 8, 8};
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(argb.Level(0), nullptr, nullptr, texels.data(), D3DFMT_A8R8G8B8, 32, nullptr,
                                        &whole, D3DX_FILTER_NONE, 0),
              D3D_OK);
    // Each level of the chain from the one above it, as a mip builder does.
    for (UINT level = 1; level < 4; ++level)
        ASSERT_EQ(D3DXLoadSurfaceFromSurface(argb.Level(level), nullptr, nullptr, argb.Level(level - 1), nullptr,
                                             nullptr, D3DX_FILTER_BOX, 0),
                  D3D_OK)
            << level;
    // The last two levels, 2 x 2 and 1 x 1, are smaller than a DXT block and must still load both
    // ways.
    for (UINT level = 0; level < 4; ++level)
    {
        ASSERT_EQ(D3DXLoadSurfaceFromSurface(dxt.Level(level), nullptr, nullptr, argb.Level(level), nullptr, nullptr,
                                             D3DX_FILTER_TRIANGLE, 0),
                  D3D_OK)
            << level;
        ASSERT_EQ(D3DXLoadSurfaceFromSurface(back.Level(level), nullptr, nullptr, dxt.Level(level), nullptr, nullptr,
                                             D3DX_FILTER_TRIANGLE, 0),
                  D3D_OK)
            << level;
    }
    // Blocks of one colour come back exactly from DXT5; the box keeps the
    // quarters and the 1 x 1 level is their average.
    for (UINT i = 0; i < 4; ++i)
        EXPECT_EQ(LevelTexel(back, 0, 1 + (i % 2) * 4, 2 + (i / 2) * 4), quarters[i]) << i;
    // Halving keeps the quarters on texel borders: (3,0) of the 4 x 4 level lies in the top right
    // one, and (0,1) of the 2 x 2 level is the bottom left one.
    EXPECT_EQ(LevelTexel(argb, 1, 3, 0), 0x8000ff00u);
    EXPECT_EQ(LevelTexel(argb, 2, 0, 1), 0x400000ffu);
    // Alpha is (255 + 128 + 64 + 255) / 4 = 175.5, rounded up to 0xb0. Each colour channel is full
    // in two of the four quarters, so 510 / 4 = 127.5 gives 0x80; the average is not weighted by
    // alpha.
    EXPECT_EQ(LevelTexel(argb, 3, 0, 0), 0xb0808080u);
    EXPECT_FALSE(argb.texture->Level(0)->Image().IsLocked());
    EXPECT_FALSE(dxt.texture->Level(3)->Image().IsLocked());
}

TEST(D3DX9Surface, VideoMemoryLevelWithoutADeviceIsRefused)
{
    // The default-pool level is tried as destination and then as source; the managed level on the
    // other side must end up unlocked after both refusals.
    HeldTexture target(4, 4, 1, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT), source(4, 4, 1, D3DFMT_A8R8G8B8);
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(target.Level(0), nullptr, nullptr, source.Level(0), nullptr, nullptr,
                                         D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(source.Level(0), nullptr, nullptr, target.Level(0), nullptr, nullptr,
                                         D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
    EXPECT_FALSE(source.texture->Level(0)->Image().IsLocked());
}

TEST(D3DX9Decl, VertexSizeIsTheFurthestElementEndOfTheStream)
{
    const D3DVERTEXELEMENT9 decl[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 28, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {1, 0, D3DDECLTYPE_SHORT4N, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
        {1, 8, D3DDECLTYPE_FLOAT16_2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
        {2, 16, D3DDECLTYPE_UBYTE4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0},
        {2, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDWEIGHT, 0},
        D3DDECL_END(),
        {3, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    };
    // In stream 0 the FLOAT2 at 28 ends at 28 + 8 = 36, and in stream 1 the FLOAT16_2 at 8 ends at
    // 8 + 4 = 12. Stream 2 gives max(16 + 4, 0 + 16) = 20, though its last element ends at 16.
    EXPECT_EQ(D3DXGetDeclVertexSize(decl, 0), 36u);
    EXPECT_EQ(D3DXGetDeclVertexSize(decl, 1), 12u);
    EXPECT_EQ(D3DXGetDeclVertexSize(decl, 2), 20u) << "out of order: the furthest end counts";
    EXPECT_EQ(D3DXGetDeclVertexSize(decl, 3), 0u) << "elements after the end are not read";
    EXPECT_EQ(D3DXGetDeclVertexSize(nullptr, 0), 0u);

    // The 32-byte vertex of a transformed quad with two coordinate pairs.
    const D3DVERTEXELEMENT9 quad[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
        {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
        D3DDECL_END(),
    };
    EXPECT_EQ(D3DXGetDeclVertexSize(quad, 0), 32u);
}
