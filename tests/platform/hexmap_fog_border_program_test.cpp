// The hex map's dark quad under the map, drawn on the gl back end with the
// programs the game ships: black wherever it is opaque, whatever earlier
// programs left in the pixel constant registers, and as opaque as the fog
// texture's alpha times the strip's fade.
#include "d3d9_gl_fixture.h"

#include "platform/d3dx9/d3dx9_shader.h"
#include "support/zptool_runner.h"

#include <fstream>
#include <sstream>

namespace {

std::string ShippedShaderText(const char* name)
{
    std::ifstream in(SourceDir() + "/data/System/shaders/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class HexmapFogBorderProgram : public GlDeviceTest
{
protected:
    void SetUp() override
    {
        GlDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        borderVs = CompileShipped<IDirect3DVertexShader9>("HexmapFogBorder.fx", &borderVsTable);
        borderPs = CompileShipped<IDirect3DPixelShader9>("HexmapFogBorderPS.fx", nullptr);
    }

    void TearDown() override
    {
        for (IUnknown* object : std::initializer_list<IUnknown*>{fog, borderVsTable, borderVs, borderPs})
            if (object)
                object->Release();
        GlDeviceTest::TearDown();
    }

    template <class Shader>
    Shader* CompileShipped(const char* name, ID3DXConstantTable** table)
    {
        constexpr bool vertex = std::is_same_v<Shader, IDirect3DVertexShader9>;
        const std::string source = ShippedShaderText(name);
        EXPECT_FALSE(source.empty()) << name;
        ID3DXBuffer* bytes = nullptr;
        ID3DXBuffer* errors = nullptr;
        const HRESULT hr = D3DXCompileShader(source.c_str(), UINT(source.size()), nullptr, nullptr,
                                             vertex ? "vs_main" : "ps_main", vertex ? "vs_2_0" : "ps_2_0", 0, &bytes,
                                             &errors, table);
        EXPECT_EQ(hr, D3D_OK) << name << " " << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        if (errors)
            errors->Release();
        if (!bytes)
            return nullptr;
        Shader* shader = nullptr;
        const DWORD* words = static_cast<const DWORD*>(bytes->GetBufferPointer());
        if constexpr (vertex)
            EXPECT_EQ(device->CreateVertexShader(words, &shader), D3D_OK);
        else
            EXPECT_EQ(device->CreatePixelShader(words, &shader), D3D_OK);
        bytes->Release();
        return shader;
    }

    // A 2 x 2 fog texture of one colour on stage 4, where the map binds it.
    void BindFog(D3DCOLOR colour)
    {
        if (fog)
            fog->Release();
        fog = nullptr;
        ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &fog, nullptr), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(fog->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = colour;
        fog->UnlockRect(0);
        device->SetTexture(4, fog);
        device->SetSamplerState(4, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(4, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    }

    // The quad over the middle of the target, blended as the map's technique
    // blends it, over the clear colour; the colour at the middle.
    uint32_t DrawBorder(D3DCOLOR vertexColour)
    {
        D3DMATRIX screen{};
        screen.m[0][0] = 2.0f / float(kWidth);
        screen.m[1][1] = -2.0f / float(kHeight);
        screen.m[2][2] = 1.0f;
        screen.m[3][0] = -1.0f;
        screen.m[3][1] = 1.0f;
        screen.m[3][3] = 1.0f;
        EXPECT_EQ(borderVsTable->SetMatrix(device, "mViewProjTranspose", &screen), D3D_OK);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->BeginScene();
        device->SetVertexDeclaration(declaration);
        device->SetVertexShader(borderVs);
        device->SetPixelShader(borderPs);
        EXPECT_EQ(DrawVertices(GlKit::Quad(8, 6, 56, 42, vertexColour)), D3D_OK);
        device->EndScene();
        const std::vector<uint32_t> pixels = ReadBackBuffer();
        return pixels.size() == kWidth * kHeight ? pixels[24 * kWidth + 32] : 0u;
    }

    static constexpr D3DCOLOR kClear = 0xff4080c0;
    IDirect3DVertexShader9* borderVs = nullptr;
    ID3DXConstantTable* borderVsTable = nullptr;
    IDirect3DPixelShader9* borderPs = nullptr;
    IDirect3DTexture9* fog = nullptr;
};

// The clear colour with each channel scaled by the part the quad leaves.
uint32_t Darkened(uint32_t colour, float opacity)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const float channel = float((colour >> shift) & 0xFF) * (1.0f - opacity);
        out |= uint32_t(channel + 0.5f) << shift;
    }
    return out;
}

} // namespace

TEST_F(HexmapFogBorderProgram, IsBlackByItsOpacityWhateverThePixelConstantsHold)
{
    ASSERT_TRUE(borderVs && borderVsTable && borderPs);
    const struct
    {
        D3DCOLOR fogTexel;
        D3DCOLOR vertexColour;
        float opacity;
    } cases[] = {
        {0xffffffff, 0xffffffff, 1.0f}, // closed fog, full strip: black
        {0x80ffffff, 0xffffffff, 128.0f / 255.0f},
        {0xff000000, 0x80ffffff, 128.0f / 255.0f}, // the fog's colour does not count, only its alpha
        {0x00ffffff, 0xffffffff, 0.0f},           // open fog: the ground under it shows
        {0xffffffff, 0x00ffffff, 0.0f},           // the strip faded out
    };
    // What earlier programs leave in the registers (a greyed button leaves
    // its factor (1, 0, 0, 0) in the first): in every one, a loud colour.
    const float stale[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    for (UINT reg = 0; reg < 32; ++reg)
        ASSERT_EQ(device->SetPixelShaderConstantF(reg, stale, 1), D3D_OK);
    for (const auto& c : cases)
    {
        BindFog(c.fogTexel);
        const uint32_t got = DrawBorder(c.vertexColour) & 0xffffffu;
        const uint32_t want = Darkened(kClear, c.opacity);
        EXPECT_LE(ChannelDifference(got, want), 2) << std::hex << "fog 0x" << c.fogTexel << " vertex 0x"
                                                   << c.vertexColour << ": got 0x" << got << ", want 0x" << want;
    }
}
