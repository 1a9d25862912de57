#pragma once
// A gl device on a headless context and the small programs the device tests
// draw with, written in the layer's compiled form.

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl/gl_device.h"
#include "platform/d3d9/gl/gl_direct3d.h"
#include "platform/d3d9/gl/gl_program_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// A vertex of the test quads: position in pixels of the target (x, y, z, w),
// colour, one texture coordinate pair.
struct GlTestVertex
{
    float x, y, z, w;
    D3DCOLOR color;
    float u, v;
};

// Screen pixels to clip space: vs_c[0] = (2 / width, -2 / height, -1, 1).
constexpr char kScreenVertexGlsl[] = R"(
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec2 a_uv;
uniform vec4 vs_c[1];
ZP_SHADE out vec4 v_color;
out vec2 v_uv;
void main()
{
    gl_Position = vec4(a_position.x * vs_c[0].x + vs_c[0].z, a_position.y * vs_c[0].y + vs_c[0].w, a_position.z, 1.0);
    v_color = a_color;
    v_uv = a_uv;
}
)";

constexpr char kColorPixelGlsl[] = R"(
ZP_SHADE in vec4 v_color;
in vec2 v_uv;
layout(location = 0) out vec4 ps_color;
void main() { ps_color = v_color; }
)";

constexpr char kTexturePixelGlsl[] = R"(
in vec4 v_color;
in vec2 v_uv;
uniform sampler2D ps_s0;
layout(location = 0) out vec4 ps_color;
void main() { ps_color = texture(ps_s0, v_uv); }
)";

inline std::vector<uint8_t> ScreenVertexRecord()
{
    ProgramRecord record;
    record.stage = ProgramStage::Vertex;
    record.glsl = kScreenVertexGlsl;
    record.floats = {0, 1};
    record.inputs = {{D3DDECLUSAGE_POSITION, 0, 0}, {D3DDECLUSAGE_COLOR, 0, 1}, {D3DDECLUSAGE_TEXCOORD, 0, 2}};
    return WriteProgramRecord(record);
}

inline std::vector<uint8_t> PixelRecord(const char* glsl, bool sampler)
{
    ProgramRecord record;
    record.stage = ProgramStage::Pixel;
    record.glsl = glsl;
    if (sampler)
        record.samplers = {{0, SamplerKind::Texture2D}};
    return WriteProgramRecord(record);
}

inline const D3DVERTEXELEMENT9* TestVertexElements()
{
    static const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 20, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END(),
    };
    return elements;
}

// A quad of two triangles (list) over the pixel rectangle, corners moved by
// -0.5 pixel as Direct3D 9 places a texture 1:1.
inline std::vector<GlTestVertex> QuadVertices(float left, float top, float right, float bottom, D3DCOLOR color)
{
    left -= 0.5f;
    top -= 0.5f;
    right -= 0.5f;
    bottom -= 0.5f;
    GlTestVertex a{left, top, 0.5f, 1.0f, color, 0.0f, 0.0f};
    GlTestVertex b{right, top, 0.5f, 1.0f, color, 1.0f, 0.0f};
    GlTestVertex c{left, bottom, 0.5f, 1.0f, color, 0.0f, 1.0f};
    GlTestVertex d{right, bottom, 0.5f, 1.0f, color, 1.0f, 1.0f};
    return {a, b, c, c, b, d};
}

class GlDeviceTest : public ::testing::Test
{
protected:
    static constexpr UINT kWidth = 64;
    static constexpr UINT kHeight = 48;

    void SetUp() override
    {
        d3d = new GlDirect3D();
        D3DPRESENT_PARAMETERS parameters;
        parameters.BackBufferWidth = kWidth;
        parameters.BackBufferHeight = kHeight;
        parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
        parameters.EnableAutoDepthStencil = TRUE;
        parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                    &device),
                  D3D_OK);
        ASSERT_EQ(device->CreateVertexDeclaration(TestVertexElements(), &declaration), D3D_OK);
        std::vector<uint8_t> vs = ScreenVertexRecord();
        ASSERT_EQ(device->CreateVertexShader(reinterpret_cast<const DWORD*>(vs.data()), &vertexShader), D3D_OK);
        std::vector<uint8_t> colour = PixelRecord(kColorPixelGlsl, false);
        ASSERT_EQ(device->CreatePixelShader(reinterpret_cast<const DWORD*>(colour.data()), &colorShader), D3D_OK);
        std::vector<uint8_t> texture = PixelRecord(kTexturePixelGlsl, true);
        ASSERT_EQ(device->CreatePixelShader(reinterpret_cast<const DWORD*>(texture.data()), &textureShader), D3D_OK);
    }

    void TearDown() override
    {
        for (IUnknown* object : std::initializer_list<IUnknown*>{declaration, vertexShader, colorShader,
                                                                  textureShader, device})
            if (object)
                object->Release();
        if (d3d)
            d3d->Release();
    }

    // Programs and declaration of the test quads, viewport-sized constants.
    void UseQuadPrograms(bool textured, UINT width = kWidth, UINT height = kHeight)
    {
        device->SetVertexDeclaration(declaration);
        device->SetVertexShader(vertexShader);
        device->SetPixelShader(textured ? textureShader : colorShader);
        const float screen[4] = {2.0f / float(width), -2.0f / float(height), -1.0f, 1.0f};
        device->SetVertexShaderConstantF(0, screen, 1);
    }

    HRESULT DrawVertices(const std::vector<GlTestVertex>& vertices, D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST)
    {
        UINT primitives = type == D3DPT_TRIANGLELIST ? UINT(vertices.size() / 3) : UINT(vertices.size() - 2);
        return device->DrawPrimitiveUP(type, primitives, vertices.data(), sizeof(GlTestVertex));
    }

    // A render target's pixels as 0xAARRGGBB, rows top first.
    std::vector<uint32_t> ReadTarget(IDirect3DSurface9* target)
    {
        D3DSURFACE_DESC desc;
        target->GetDesc(&desc);
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                      &copy, nullptr),
                  D3D_OK);
        EXPECT_EQ(device->GetRenderTargetData(target, copy), D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<uint32_t> pixels(size_t(desc.Width) * desc.Height);
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(&pixels[size_t(y) * desc.Width], static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch,
                        desc.Width * 4);
        copy->UnlockRect();
        copy->Release();
        return pixels;
    }

    std::vector<uint32_t> ReadBackBuffer()
    {
        IDirect3DSurface9* back = nullptr;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        std::vector<uint32_t> pixels = ReadTarget(back);
        back->Release();
        return pixels;
    }

    GlDirect3D* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* colorShader = nullptr;
    IDirect3DPixelShader9* textureShader = nullptr;
};

// Largest difference of the four channels of two 0xAARRGGBB colours.
inline int ChannelDifference(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        most = std::max(most, d < 0 ? -d : d);
    }
    return most;
}
