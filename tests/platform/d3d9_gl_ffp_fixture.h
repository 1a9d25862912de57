#pragma once
// One headless gl device for a whole test suite of fixed-function draws, and
// Direct3D 9's stage formulas computed on the CPU to check them against.

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_states.h"
#include "platform/d3d9/d3d9_gl_probe.h"

#include "kit/gl_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

// A pre-transformed vertex with both colours and one coordinate pair.
struct FfpScreenVertex
{
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    D3DCOLOR specular;
    float u, v;
};
constexpr DWORD kFfpScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

using FfpColor = std::array<float, 4>; // r, g, b, a

using GlKit::Identity;
using GlKit::Translation;

// View x and y of -8..8 onto the 16 pixels, z of 0..100 onto depth.
inline D3DMATRIX PixelProjection()
{
    D3DMATRIX m = Identity();
    m._11 = 1.0f / 8.0f;
    m._22 = 1.0f / 8.0f;
    m._33 = 1.0f / 100.0f;
    return m;
}

inline FfpColor Unpack(D3DCOLOR c)
{
    return {float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f,
            float(c >> 24) / 255.0f};
}

inline D3DCOLOR Pack(const FfpColor& c)
{
    auto byte = [](float v) { return DWORD(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return (byte(c[3]) << 24) | (byte(c[0]) << 16) | (byte(c[1]) << 8) | byte(c[2]);
}

// Largest difference of the four channels of two 0xAARRGGBB colours.
inline int ArgbDifference(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return most;
}

class GlFfpDeviceTest : public ::testing::Test
{
protected:
    static constexpr UINT kSide = 16;

    static void SetUpTestSuite()
    {
        d3d = Direct3DCreate9Backend("gl");
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS parameters = Parameters();
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                    &device),
                  D3D_OK);
    }

    static void TearDownTestSuite()
    {
        if (device)
            device->Release();
        device = nullptr;
        if (d3d)
            d3d->Release();
        d3d = nullptr;
    }

    static D3DPRESENT_PARAMETERS Parameters() { return GlKit::PresentParameters(kSide, kSide); }

    // Every test starts from a new device's states.
    void SetUp() override
    {
        ASSERT_NE(device, nullptr);
        D3DPRESENT_PARAMETERS parameters = Parameters();
        ASSERT_EQ(device->Reset(&parameters), D3D_OK);
    }

    // The gl device's counts (zero when it cannot tell them).
    static GlDeviceCounts Counts()
    {
        GlDeviceCounts counts;
        EXPECT_TRUE(GetGlDeviceCounts(device, counts));
        return counts;
    }

    // A managed 1 x 1 (or larger) texture of one colour.
    IDirect3DTexture9* SolidTexture(D3DCOLOR color, UINT side = 1)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(side, side, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
                  D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < side; ++y)
            for (UINT x = 0; x < side; ++x)
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &color, 4);
        texture->UnlockRect(0);
        return texture;
    }

    // A pre-transformed quad over the pixel rectangle (Direct3D's corners).
    static std::vector<FfpScreenVertex> ScreenQuad(float left, float top, float right, float bottom, D3DCOLOR diffuse,
                                                   D3DCOLOR specular, float z = 0.5f, float rhw = 1.0f)
    {
        left -= 0.5f;
        top -= 0.5f;
        right -= 0.5f;
        bottom -= 0.5f;
        return {{left, top, z, rhw, diffuse, specular, 0.0f, 0.0f},
                {right, top, z, rhw, diffuse, specular, 1.0f, 0.0f},
                {left, bottom, z, rhw, diffuse, specular, 0.0f, 1.0f},
                {right, bottom, z, rhw, diffuse, specular, 1.0f, 1.0f}};
    }

    HRESULT DrawStrip(const void* vertices, UINT count, UINT stride)
    {
        return device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, count - 2, vertices, stride);
    }

    // The back buffer as 0xAARRGGBB, rows top first.
    std::vector<uint32_t> ReadBack()
    {
        std::vector<uint32_t> pixels;
        UINT width = 0;
        UINT height = 0;
        EXPECT_TRUE(GlKit::ReadBackBuffer(device, pixels, width, height));
        return pixels;
    }

    // The kit's semantic-named screen program (screen pixels through vs_c[0],
    // colour and first coordinate set handed on), bound with the target's
    // placement; null when the device refuses it.
    IDirect3DVertexShader9* BindScreenProgram()
    {
        std::vector<uint8_t> bytes = GlKit::ProgramBytes(ProgramStage::Vertex, GlKit::kSemanticScreenVertexGlsl, true,
                                                         GlKit::VertexInputs());
        IDirect3DVertexShader9* program = nullptr;
        EXPECT_EQ(device->CreateVertexShader(reinterpret_cast<const DWORD*>(bytes.data()), &program), D3D_OK);
        device->SetVertexShader(program);
        const float screen[4] = {2.0f / kSide, -2.0f / kSide, -1.0f, 1.0f};
        device->SetVertexShaderConstantF(0, screen, 1);
        return program;
    }

    // Clears, draws one pre-transformed quad over the whole target with the
    // current states and returns the pixel at (x, y).
    uint32_t DrawScreenPixel(D3DCOLOR diffuse, D3DCOLOR specular, D3DCOLOR clear = 0x00000000, float z = 0.5f,
                             UINT x = 4, UINT y = 4)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
        device->SetFVF(kFfpScreenFvf);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        auto quad = ScreenQuad(0, 0, float(kSide), float(kSide), diffuse, specular, z);
        EXPECT_EQ(DrawStrip(quad.data(), 4, sizeof(FfpScreenVertex)), D3D_OK);
        device->EndScene();
        return ReadBack()[size_t(y) * kSide + x];
    }

    static IDirect3D9* d3d;
    static IDirect3DDevice9* device;
};

inline IDirect3D9* GlFfpDeviceTest::d3d = nullptr;
inline IDirect3DDevice9* GlFfpDeviceTest::device = nullptr;
