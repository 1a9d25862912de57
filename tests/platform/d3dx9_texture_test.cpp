/*
 * Checks how a requested texture size and level count are corrected to fit the device caps, and
 * that the public functions refuse to work without a device. The table test calls
 * CorrectTextureShape with caps filled in by hand, so the rules are covered without a device. The
 * second test passes a null device and looks at what happens to the caller's outputs.
 */
#include "platform/d3dx9/d3dx9.h"
#include "platform/d3dx9/d3dx9_texture_rules.h"

#include <gtest/gtest.h>

TEST(D3DX9Texture, RequestsAreCorrectedToWhatTheCapsAllow)
{
    const DWORD mips = D3DPTEXTURECAPS_MIPMAP;
    const DWORD pow2 = mips | D3DPTEXTURECAPS_POW2;
    const DWORD conditional = pow2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
    struct Case
    {
        const char* what;
        DWORD textureCaps;
        DWORD maxSide;
        D3DFORMAT format;
        UINT width, height, levels;
        UINT outWidth, outHeight, outLevels;
    };
    // A full chain has floor(log2(longer side)) + 1 levels, counted on the corrected sides: 300
    // gives 8 + 1 = 9. 3000 x 100 is cut to 1024 and rounded up to 128, which makes 11 levels.
    // DXT1 6 x 9 becomes 8 x 12 in blocks of four, with longer sides 12, 6, 3 and 1. Under the
    // conditional cap 300 x 200 stays as asked with one level but is rounded with two.
    const Case cases[] = {
        {"sides kept, full chain for 0", mips, 4096, D3DFMT_A8R8G8B8, 300, 200, 0, 300, 200, 9},
        {"full chain for D3DX_DEFAULT", mips, 4096, D3DFMT_A8R8G8B8, 256, 64, D3DX_DEFAULT, 256, 64, 9},
        {"levels capped at the chain", mips, 4096, D3DFMT_A8R8G8B8, 16, 16, 12, 16, 16, 5},
        {"levels as asked", mips, 4096, D3DFMT_A8R8G8B8, 16, 16, 3, 16, 16, 3},
        {"both sides default", mips, 4096, D3DFMT_A8R8G8B8, D3DX_DEFAULT, D3DX_DEFAULT, 1, 256, 256, 1},
        {"one side default: square", mips, 4096, D3DFMT_A8R8G8B8, D3DX_DEFAULT, 40, 1, 40, 40, 1},
        {"zero sides are one", mips, 4096, D3DFMT_A8R8G8B8, 0, 0, 0, 1, 1, 1},
        {"power-of-two caps round up", pow2, 4096, D3DFMT_X8R8G8B8, 300, 200, 0, 512, 256, 10},
        {"conditional caps keep one level", conditional, 4096, D3DFMT_X8R8G8B8, 300, 200, 1, 300, 200, 1},
        {"conditional caps round a chain", conditional, 4096, D3DFMT_X8R8G8B8, 300, 200, 2, 512, 256, 2},
        {"square only", mips | D3DPTEXTURECAPS_SQUAREONLY, 4096, D3DFMT_A8R8G8B8, 64, 16, 1, 64, 64, 1},
        {"largest side", pow2, 1024, D3DFMT_A8R8G8B8, 3000, 100, 0, 1024, 128, 11},
        {"DXT sides in whole blocks", mips, 4096, D3DFMT_DXT1, 6, 9, 0, 8, 12, 4},
        {"no mipmaps", 0, 4096, D3DFMT_A8R8G8B8, 64, 64, 0, 64, 64, 1},
    };
    for (const Case& c : cases)
    {
        D3DCAPS9 caps;
        caps.TextureCaps = c.textureCaps;
        caps.MaxTextureWidth = caps.MaxTextureHeight = c.maxSide;
        TextureShape shape = CorrectTextureShape(caps, c.format, c.width, c.height, c.levels);
        EXPECT_EQ(shape.width, c.outWidth) << c.what;
        EXPECT_EQ(shape.height, c.outHeight) << c.what;
        EXPECT_EQ(shape.levels, c.outLevels) << c.what;
    }
}

TEST(D3DX9Texture, NoDeviceOrNoOutputIsRefused)
{
    UINT w = 16, h = 16, levels = 0;
    D3DFORMAT format = D3DFMT_DXT1;
    EXPECT_EQ(D3DXCheckTextureRequirements(nullptr, &w, &h, &levels, 0, &format, D3DPOOL_MANAGED),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(format, D3DFMT_DXT1);
    // A non-null start value, never followed, so that the check below proves the failing call
    // cleared the pointer.
    IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(&w);
    EXPECT_EQ(D3DXCreateTexture(nullptr, 16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(D3DXCreateTexture(nullptr, 16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, nullptr),
              D3DERR_INVALIDCALL);
}
