// A gl device whose back buffer has its window's size draws straight into the
// window's framebuffer and presents with a swap; every other case (another
// size, a target or copy beside the swap surfaces, a read-back, a reset)
// must show the same pixels as a device drawing into framebuffer objects.

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_gl_probe.h"
#include "platform/offscreen_window.h"
#include "platform/window/win_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr UINT kWidth = 64;
constexpr UINT kHeight = 32;

struct Vertex
{
    float x, y, z, rhw;
    D3DCOLOR colour;
};

void Quad(IDirect3DDevice9* device, float left, float top, float right, float bottom, float z, D3DCOLOR colour)
{
    const Vertex quad[4] = {{left, top, z, 1.0f, colour},
                            {right, top, z, 1.0f, colour},
                            {left, bottom, z, 1.0f, colour},
                            {right, bottom, z, 1.0f, colour}};
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
}

// A frame that shows a turned-over row, a lost depth test, a misplaced
// viewport, scissor or clear rectangle and a culling that flipped.
void DrawFrame(IDirect3DDevice9* device, D3DCOLOR background)
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, background, 1.0f, 0);
    D3DRECT band{3, 2, 21, 7};
    device->Clear(1, &band, D3DCLEAR_TARGET, 0xffff0000, 1.0f, 0);
    device->BeginScene();
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    Quad(device, 5.0f, 9.0f, 29.0f, 27.0f, 0.3f, 0xff0000ff);
    Quad(device, 17.0f, 13.0f, 45.0f, 30.0f, 0.6f, 0xffffff00); // behind the blue one where they meet
    // Counter-clockwise on the screen: culled.
    const Vertex culled[3] = {{40, 2, 0.1f, 1, 0xffffffff}, {40, 12, 0.1f, 1, 0xffffffff}, {60, 2, 0.1f, 1, 0xffffffff}};
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, culled, sizeof(Vertex));
    D3DVIEWPORT9 viewport{33, 3, 27, 11, 0.0f, 1.0f};
    device->SetViewport(&viewport);
    Quad(device, 0.0f, 0.0f, 64.0f, 32.0f, 0.2f, 0xff00ffff); // cut to the viewport
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    RECT scissor{50, 5, 57, 13};
    device->SetScissorRect(&scissor);
    Quad(device, 0.0f, 0.0f, 64.0f, 32.0f, 0.1f, 0xffff00ff);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    D3DVIEWPORT9 whole{0, 0, kWidth, kHeight, 0.0f, 1.0f};
    device->SetViewport(&whole);
    device->EndScene();
}

// The frame last shown, rows top first, bytes B, G, R, A.
std::vector<uint8_t> FrontBuffer(IDirect3DDevice9* device)
{
    std::vector<uint8_t> pixels;
    IDirect3DSurface9* copy = nullptr;
    if (FAILED(device->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                   nullptr)))
        return pixels;
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(device->GetFrontBufferData(0, copy)) && SUCCEEDED(copy->LockRect(&locked, nullptr, 0)))
    {
        for (UINT row = 0; row < kHeight; ++row)
        {
            const auto* bytes = static_cast<const uint8_t*>(locked.pBits) + size_t(row) * size_t(locked.Pitch);
            pixels.insert(pixels.end(), bytes, bytes + kWidth * 4);
        }
        copy->UnlockRect();
    }
    copy->Release();
    return pixels;
}

// The back buffer as a screenshot reads it.
std::vector<uint8_t> BackBuffer(IDirect3DDevice9* device)
{
    std::vector<uint8_t> pixels;
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* copy = nullptr;
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) &&
        SUCCEEDED(device->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                      nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(back, copy)) && SUCCEEDED(copy->LockRect(&locked, nullptr, 0)))
    {
        for (UINT row = 0; row < kHeight; ++row)
        {
            const auto* bytes = static_cast<const uint8_t*>(locked.pBits) + size_t(row) * size_t(locked.Pitch);
            for (UINT x = 0; x < kWidth; ++x)
                pixels.insert(pixels.end(), {bytes[x * 4], bytes[x * 4 + 1], bytes[x * 4 + 2], 0xff});
        }
        copy->UnlockRect();
    }
    if (copy)
        copy->Release();
    if (back)
        back->Release();
    return pixels;
}

D3DPRESENT_PARAMETERS Parameters(HWND window, UINT width, UINT height)
{
    D3DPRESENT_PARAMETERS parameters;
    parameters.hDeviceWindow = window;
    parameters.Windowed = TRUE;
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return parameters;
}

class GlWindowFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window = OpenOffscreenWindow("Frame Test", "Frame", int(kWidth), int(kHeight));
        ASSERT_NE(m_window, nullptr);
        m_d3d = Direct3DCreate9Backend("gl");
        // The same frame drawn into framebuffer objects, without a window.
        D3DPRESENT_PARAMETERS parameters = Parameters(nullptr, kWidth, kHeight);
        ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                      &m_reference),
                  D3D_OK);
        EXPECT_FALSE(GlDeviceDrawsIntoWindow(m_reference));
        DrawFrame(m_reference, 0xff203040);
        ASSERT_EQ(m_reference->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        m_expected = FrontBuffer(m_reference);
        ASSERT_EQ(m_expected.size(), size_t(kWidth) * kHeight * 4);
    }
    void TearDown() override
    {
        if (m_device)
            m_device->Release();
        if (m_reference)
            m_reference->Release();
        if (m_d3d)
            m_d3d->Release();
        if (m_window)
            DestroyWindow(m_window);
        WinPlatformShutdown();
    }

    IDirect3DDevice9* Open(UINT width, UINT height)
    {
        D3DPRESENT_PARAMETERS parameters = Parameters(m_window, width, height);
        EXPECT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                      &m_device),
                  D3D_OK);
        return m_device;
    }
    bool InWindow() const { return GlDeviceDrawsIntoWindow(m_device); }

    HWND m_window = nullptr;
    IDirect3D9* m_d3d = nullptr;
    IDirect3DDevice9* m_reference = nullptr;
    IDirect3DDevice9* m_device = nullptr;
    std::vector<uint8_t> m_expected;
};

TEST_F(GlWindowFrame, AFrameDrawnIntoTheWindowIsTheOneOfTheFramebufferObjects)
{
    ASSERT_NE(Open(kWidth, kHeight), nullptr);
    EXPECT_TRUE(InWindow()) << "the back buffer has the window's size and format";
    // Two frames, so the second is drawn after a swap.
    DrawFrame(m_device, 0xff808080);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    DrawFrame(m_device, 0xff203040);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_TRUE(InWindow());
    EXPECT_EQ(FrontBuffer(m_device), m_expected);
    // A screenshot after the present reads the frame shown; from then on the
    // back buffer is a framebuffer object that Present copies.
    EXPECT_EQ(BackBuffer(m_device), m_expected);
    EXPECT_FALSE(InWindow());
    DrawFrame(m_device, 0xff203040);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(FrontBuffer(m_device), m_expected);
    EXPECT_EQ(BackBuffer(m_device), m_expected);
}

TEST_F(GlWindowFrame, ATargetBesideTheSwapSurfacesTakesThemOutOfTheWindowWithTheirPixels)
{
    ASSERT_NE(Open(kWidth, kHeight), nullptr);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                      &texture, nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(m_device->GetRenderTarget(0, &back), D3D_OK);
    // Half the frame in the window, a texture drawn with the window's depth
    // surface, then the rest of the frame on the back buffer again: depth
    // and colour drawn before the move are still there.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xff203040, 1.0f, 0);
    m_device->SetRenderTarget(0, level);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff00ff00, 1.0f, 0);
    EXPECT_FALSE(InWindow());
    m_device->SetRenderTarget(0, back);
    DrawFrame(m_device, 0xff203040);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(FrontBuffer(m_device), m_expected);
    back->Release();
    level->Release();
    texture->Release();
}

TEST_F(GlWindowFrame, AWindowOfAnotherSizeGetsTheFrameScaled)
{
    // Half the window's size: a copy scaled up twice, so each frame pixel
    // covers a square of four window pixels.
    ASSERT_NE(Open(kWidth / 2, kHeight / 2), nullptr);
    EXPECT_FALSE(InWindow());
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff0000ff, 1.0f, 0);
    D3DRECT topLeft{0, 0, 16, 8};
    m_device->Clear(1, &topLeft, D3DCLEAR_TARGET, 0xffff0000, 1.0f, 0);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    GlContext* context = FindWindowGlContext(m_window);
    ASSERT_NE(context, nullptr);
    uint8_t upper[4] = {};
    uint8_t lower[4] = {};
    ASSERT_TRUE(ReadGlFrontPixel(context, 4, int(kHeight) - 4, upper));
    ASSERT_TRUE(ReadGlFrontPixel(context, 60, 4, lower));
    EXPECT_EQ(upper[0], 255);
    EXPECT_EQ(upper[2], 0);
    EXPECT_EQ(lower[0], 0);
    EXPECT_EQ(lower[2], 255);
}

TEST_F(GlWindowFrame, ADeviceLostAndResetDrawsIntoTheWindowAgain)
{
    ASSERT_NE(Open(kWidth, kHeight), nullptr);
    IDirect3DTexture9* held = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &held,
                                      nullptr),
              D3D_OK);
    // A reset with a default-pool resource alive is refused and loses the
    // device; once it is gone the reset brings the window back.
    D3DPRESENT_PARAMETERS parameters = Parameters(m_window, kWidth, kHeight);
    EXPECT_EQ(m_device->Reset(&parameters), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    held->Release();
    parameters = Parameters(m_window, kWidth, kHeight);
    ASSERT_EQ(m_device->Reset(&parameters), D3D_OK);
    EXPECT_TRUE(InWindow());
    DrawFrame(m_device, 0xff203040);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(FrontBuffer(m_device), m_expected);

    // Reset to another size: the frame goes through a copy, still whole.
    parameters = Parameters(m_window, kWidth / 2, kHeight / 2);
    ASSERT_EQ(m_device->Reset(&parameters), D3D_OK);
    EXPECT_FALSE(InWindow());
    parameters = Parameters(m_window, kWidth, kHeight);
    ASSERT_EQ(m_device->Reset(&parameters), D3D_OK);
    EXPECT_TRUE(InWindow());
    DrawFrame(m_device, 0xff203040);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(FrontBuffer(m_device), m_expected);
}

} // namespace

namespace {

// A picture copied into the back buffer twice, one to one and scaled up
// twice, over a cleared frame; its rows and columns all differ, so a copy
// turned over or shifted shows.
void CopyPictureIntoFrame(IDirect3DDevice9* device)
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xff203040, 1.0f, 0);
    IDirect3DSurface9* picture = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(20, 10, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &picture, nullptr),
              D3D_OK);
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(picture->LockRect(&locked, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < 10; ++y)
        for (UINT x = 0; x < 20; ++x)
        {
            uint8_t* pixel = static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch) + x * 4;
            pixel[0] = uint8_t(x * 12);
            pixel[1] = uint8_t(y * 25);
            pixel[2] = uint8_t(200 - x * 5 - y * 3);
            pixel[3] = 0xff;
        }
    picture->UnlockRect();
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    RECT place{5, 3, 25, 13};
    EXPECT_EQ(device->StretchRect(picture, nullptr, back, &place, D3DTEXF_NONE), D3D_OK);
    RECT part{0, 0, 10, 5};
    RECT twice{30, 14, 50, 24};
    EXPECT_EQ(device->StretchRect(picture, &part, back, &twice, D3DTEXF_POINT), D3D_OK);
    back->Release();
    picture->Release();
}

} // namespace

TEST_F(GlWindowFrame, ACopyIntoTheBackBufferInTheWindowKeepsItThere)
{
    CopyPictureIntoFrame(m_reference);
    ASSERT_EQ(m_reference->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    std::vector<uint8_t> expected = FrontBuffer(m_reference);
    ASSERT_NE(Open(kWidth, kHeight), nullptr);
    ASSERT_TRUE(InWindow());
    CopyPictureIntoFrame(m_device);
    EXPECT_TRUE(InWindow()) << "the copies went into the window";
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(FrontBuffer(m_device), expected);
    // The picture is there, the right way up.
    ASSERT_EQ(expected.size(), size_t(kWidth) * kHeight * 4);
    const uint8_t* corner = &expected[(size_t(12) * kWidth + 24) * 4];
    EXPECT_EQ(corner[0], 19 * 12);
    EXPECT_EQ(corner[1], 9 * 25);
    EXPECT_TRUE(InWindow());
}
