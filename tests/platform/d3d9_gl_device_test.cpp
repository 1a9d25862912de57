// The gl device drawn headless on llvmpipe: targets, read-back, winding,
// formats, buffers, programs, reset.

#include "d3d9_gl_fixture.h"

#include <algorithm>
#include <cmath>
#include <random>

TEST_F(GlDeviceTest, ClearFillsTheViewportAndReadBackStartsWithTheTopRow)
{
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xff0096ff, 1.0f, 0),
              D3D_OK);
    D3DRECT topRow{0, 0, LONG(kWidth), 1};
    ASSERT_EQ(device->Clear(1, &topRow, D3DCLEAR_TARGET, 0x80112233, 1.0f, 0), D3D_OK);
    std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_EQ(pixels[0], 0x80112233u);
    EXPECT_EQ(pixels[kWidth - 1], 0x80112233u);
    EXPECT_EQ(pixels[kWidth], 0xff0096ffu) << "row 1";
    EXPECT_EQ(pixels.back(), 0xff0096ffu) << "bottom row";
}

TEST_F(GlDeviceTest, ClearKeepsToTheViewportAndIgnoresTheScissorRectangle)
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
    D3DVIEWPORT9 viewport{8, 4, 16, 8, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
    RECT scissor{0, 0, 1, 1};
    device->SetScissorRect(&scissor);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xffffffff, 1.0f, 0);
    std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_EQ(pixels[4 * kWidth + 8], 0xffffffffu);
    EXPECT_EQ(pixels[11 * kWidth + 23], 0xffffffffu);
    EXPECT_EQ(pixels[3 * kWidth + 8], 0xff000000u);
    EXPECT_EQ(pixels[4 * kWidth + 24], 0xff000000u);
    EXPECT_EQ(pixels[0], 0xff000000u);
}

TEST_F(GlDeviceTest, CullModesFollowDirect3DWinding)
{
    struct Case
    {
        DWORD cull;
        bool clockwise;
        bool drawn;
    };
    // Direct3D culls the winding it names, as seen on screen.
    const Case cases[] = {
        {D3DCULL_NONE, true, true},  {D3DCULL_NONE, false, true}, {D3DCULL_CW, true, false},
        {D3DCULL_CW, false, true},   {D3DCULL_CCW, true, true},   {D3DCULL_CCW, false, false},
    };
    UseQuadPrograms(false);
    for (const Case& c : cases)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
        device->SetRenderState(D3DRS_CULLMODE, c.cull);
        // Screen y grows downwards: top-left, top-right, bottom-left runs clockwise.
        GlTestVertex a{4, 4, 0.5f, 1, 0xff00ff00, 0, 0};
        GlTestVertex b{40, 4, 0.5f, 1, 0xff00ff00, 0, 0};
        GlTestVertex d{4, 40, 0.5f, 1, 0xff00ff00, 0, 0};
        std::vector<GlTestVertex> triangle = c.clockwise ? std::vector<GlTestVertex>{a, b, d}
                                                         : std::vector<GlTestVertex>{a, d, b};
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(DrawVertices(triangle), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        uint32_t inside = ReadBackBuffer()[10 * kWidth + 10];
        EXPECT_EQ(inside == 0xff00ff00u, c.drawn)
            << "cull " << c.cull << (c.clockwise ? " clockwise" : " counter-clockwise");
    }
}

TEST_F(GlDeviceTest, TextureDrawnOneToOneMatchesItsTexelsExactly)
{
    constexpr UINT kSide = 16;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(kSide, kSide, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    std::mt19937 random(7);
    std::vector<uint32_t> texels(kSide * kSide);
    for (uint32_t& texel : texels)
        texel = random() | 0xff000000u;
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < kSide; ++y)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &texels[y * kSide], kSide * 4);
    texture->UnlockRect(0);

    for (DWORD filter : {DWORD(D3DTEXF_POINT), DWORD(D3DTEXF_LINEAR)})
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        UseQuadPrograms(true);
        device->SetTexture(0, texture);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
        device->BeginScene();
        ASSERT_EQ(DrawVertices(QuadVertices(8, 4, 8 + kSide, 4 + kSide, 0)), D3D_OK);
        device->EndScene();
        std::vector<uint32_t> pixels = ReadBackBuffer();
        int most = 0;
        for (UINT y = 0; y < kSide; ++y)
            for (UINT x = 0; x < kSide; ++x)
                most = std::max(most, ChannelDifference(pixels[(4 + y) * kWidth + 8 + x], texels[y * kSide + x]));
        EXPECT_EQ(most, 0) << "filter " << filter;
        EXPECT_EQ(pixels[3 * kWidth + 8], 0u) << "nothing above the quad";
        EXPECT_EQ(pixels[4 * kWidth + 7], 0u) << "nothing left of the quad";
    }
    device->SetTexture(0, nullptr);
    texture->Release();
}
