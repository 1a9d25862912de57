/*
 * Gives device tests a ready gl device together with a vertex declaration, a vertex program and
 * two pixel programs, all built anew for each test. A test binds them through UseQuadPrograms,
 * draws with DrawVertices between its own BeginScene and EndScene, and then fetches the pixels to
 * compare them. The vertex constants set while binding must fit the size of the target being drawn
 * to. The fixture owns the interfaces and releases them after the test.
 */
#pragma once
// A gl device on a headless context and the small programs the device tests
// draw with, written in the layer's compiled form.

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_gl_probe.h"
#include "platform/d3d9/d3d9_program_record.h"

#include "kit/gl_kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using GlTestVertex = GlKit::Vertex;

// The texture's texel as it is.
constexpr char kTexturePixelGlsl[] = R"(
in vec4 v_color;
in vec2 v_uv;
uniform sampler2D ps_s0;
layout(location = 0) out vec4 ps_color;
void main() { ps_color = texture(ps_s0, v_uv); }
)";

// A pixel program of GLSL without constants, with sampler 0 when sampler.
inline std::vector<uint8_t> PixelRecord(const char* glsl, bool sampler)
{
    return GlKit::ProgramBytes(ProgramStage::Pixel, glsl, false, {}, sampler);
}

class GlDeviceTest : public ::testing::Test
{
protected:
    static constexpr UINT kWidth = 64;
    static constexpr UINT kHeight = 48;

    // A failed ASSERT leaves this function at once, and the members not yet created stay null.
    // TearDown still runs afterwards and copes with that.
    void SetUp() override
    {
        d3d = Direct3DCreate9Backend("gl");
        ASSERT_NE(d3d, nullptr);
        ASSERT_EQ(GlKit::CreateDevice(d3d, kWidth, kHeight, &device), D3D_OK);
        ASSERT_EQ(device->CreateVertexDeclaration(GlKit::VertexElements(), &declaration), D3D_OK);
        std::vector<uint8_t> vs = GlKit::ScreenVertexBytes();
        ASSERT_EQ(device->CreateVertexShader(reinterpret_cast<const DWORD*>(vs.data()), &vertexShader), D3D_OK);
        std::vector<uint8_t> colour = PixelRecord(GlKit::kColourPixelGlsl, false);
        ASSERT_EQ(device->CreatePixelShader(reinterpret_cast<const DWORD*>(colour.data()), &colorShader), D3D_OK);
        std::vector<uint8_t> texture = PixelRecord(kTexturePixelGlsl, true);
        ASSERT_EQ(device->CreatePixelShader(reinterpret_cast<const DWORD*>(texture.data()), &textureShader), D3D_OK);
    }

    void TearDown() override
    {
        // The objects made by the device go before the device, and the Direct3D interface goes
        // last. Null entries are skipped, which is what makes a half-finished SetUp harmless.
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
        // Scale in the first two values, offset in the last two, turning pixels into clip space.
        // For 64 x 48, pixel position (0, 0) maps to (-1, 1) and (32, 24) to (0, 0). Pass the real
        // size when drawing to a target of other dimensions.
        const float screen[4] = {2.0f / float(width), -2.0f / float(height), -1.0f, 1.0f};
        device->SetVertexShaderConstantF(0, screen, 1);
    }

    HRESULT DrawVertices(const std::vector<GlTestVertex>& vertices, D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST)
    {
        // Every type but the triangle list is counted as a strip or fan, where four vertices make
        // two triangles. Such a draw needs at least three vertices, since the subtraction is
        // unsigned, and line or point types would be counted wrongly.
        UINT primitives = type == D3DPT_TRIANGLELIST ? UINT(vertices.size() / 3) : UINT(vertices.size() - 2);
        return device->DrawPrimitiveUP(type, primitives, vertices.data(), sizeof(GlTestVertex));
    }

    // A render target's pixels as 0xAARRGGBB, rows top first.
    std::vector<uint32_t> ReadTarget(IDirect3DSurface9* target)
    {
        std::vector<uint32_t> pixels;
        UINT width = 0;
        UINT height = 0;
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed read is
        // recorded and the test goes on. Check the size of the result before indexing if that
        // matters.
        EXPECT_TRUE(GlKit::ReadTarget(device, target, pixels, width, height));
        return pixels;
    }

    std::vector<uint32_t> ReadBackBuffer()
    {
        std::vector<uint32_t> pixels;
        UINT width = 0;
        UINT height = 0;
        EXPECT_TRUE(GlKit::ReadBackBuffer(device, pixels, width, height));
        return pixels;
    }

    // Null until SetUp has filled them, which TearDown relies on.
    IDirect3D9* d3d = nullptr;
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
        // Both channels become signed before the subtraction, so 0x10 against 0x20 gives -16 and
        // counts as 16 instead of wrapping.
        int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        most = std::max(most, d < 0 ? -d : d);
    }
    return most;
}
