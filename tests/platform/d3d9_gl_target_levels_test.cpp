// Render-target textures whose levels wait for their first use: whatever
// first reaches them (a read, a sample, a draw into them, a copy) finds them
// as a target made at once would be.

#include "d3d9_gl_fixture.h"

#include <string>
#include <vector>

namespace {

// Checks that a render-target texture holds defined contents whichever operation reaches it first.
// MakeTarget creates the texture and neither clears nor draws it, so the next step of a test is
// its first use. ReadLevel then looks at one level through its surface, while SampledMiddle draws
// the texture over the back buffer and returns a single pixel. SampledMiddle overwrites the back
// buffer, so it has to be called with the back buffer bound as target 0. The tests own each
// texture and surface they obtain and release it themselves.
class GlTargetLevels : public GlDeviceTest
{
protected:
    // The caller owns the returned reference. EXPECT is used because ASSERT cannot leave a
    // function that returns a value, so callers check for null themselves.
    IDirect3DTexture9* MakeTarget(D3DFORMAT format, UINT levels = 1, DWORD usage = D3DUSAGE_RENDERTARGET)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(16, 8, levels, usage, format, D3DPOOL_DEFAULT, &texture, nullptr), D3D_OK);
        return texture;
    }

    // A failed GetSurfaceLevel gives an empty vector, which the caller's size check reports.
    std::vector<uint32_t> ReadLevel(IDirect3DTexture9* texture, UINT level)
    {
        IDirect3DSurface9* surface = nullptr;
        EXPECT_EQ(texture->GetSurfaceLevel(level, &surface), D3D_OK);
        std::vector<uint32_t> pixels;
        if (surface)
        {
            pixels = ReadTarget(surface);
            surface->Release();
        }
        return pixels;
    }

    // The texture sampled over the whole back buffer; the colour in the
    // middle.
    uint32_t SampledMiddle(IDirect3DTexture9* texture)
    {
        // The clear colour differs from every value the tests expect, so a draw that wrote nothing
        // comes back as 0xFF123456 and fails.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF123456, 1.0f, 0);
        UseQuadPrograms(true);
        device->SetTexture(0, texture);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        EXPECT_EQ(DrawVertices(GlKit::Quad(0, 0, float(kWidth), float(kHeight), 0xFFFFFFFF)), D3D_OK);
        device->EndScene();
        device->SetTexture(0, nullptr);
        const std::vector<uint32_t> pixels = ReadBackBuffer();
        // A failed read-back gives a value no test expects instead of indexing an empty vector.
        return pixels.empty() ? 0xDEADBEEFu : pixels[(kHeight / 2) * kWidth + kWidth / 2];
    }
};

} // namespace

TEST_F(GlTargetLevels, ATargetNotUsedYetReadsAsZeroInEveryLevel)
{
    struct Case
    {
        const char* what;
        D3DFORMAT format;
        UINT levels;
        uint32_t texel; // as read back, 0xAARRGGBB
    };
    const Case cases[] = {
        {"A8R8G8B8, one level", D3DFMT_A8R8G8B8, 1, 0x00000000u},
        {"A8R8G8B8, three levels", D3DFMT_A8R8G8B8, 3, 0x00000000u},
        // A format without alpha reads its unused byte as opaque.
        {"X8R8G8B8", D3DFMT_X8R8G8B8, 2, 0xff000000u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        IDirect3DTexture9* texture = MakeTarget(c.format, c.levels);
        ASSERT_NE(texture, nullptr);
        for (UINT level = 0; level < c.levels; ++level)
        {
            const std::vector<uint32_t> pixels = ReadLevel(texture, level);
            // Each level halves both sides: 16x8, 8x4 and 4x2 hold 128, 32 and 8 pixels. With at
            // most three levels neither shift reaches zero.
            ASSERT_EQ(pixels.size(), size_t(16u >> level) * size_t(8u >> level)) << level;
            for (uint32_t pixel : pixels)
                ASSERT_EQ(pixel, c.texel) << level;
        }
        texture->Release();
    }
}

TEST_F(GlTargetLevels, ATargetNotUsedYetSamplesAsZero)
{
    IDirect3DTexture9* texture = MakeTarget(D3DFMT_A8R8G8B8);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(SampledMiddle(texture), 0x00000000u);
    texture->Release();
}

// A target first reached as the draw's target, then as a texture; a second
// target first reached as a copy's destination.
TEST_F(GlTargetLevels, ATargetFirstDrawnIntoOrCopiedToKeepsWhatReachedIt)
{
    IDirect3DTexture9* texture = MakeTarget(D3DFMT_A8R8G8B8);
    ASSERT_NE(texture, nullptr);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
    IDirect3DSurface9* backBuffer = nullptr;
    // Kept so that the back buffer can be bound again after the draw into the texture.
    ASSERT_EQ(device->GetRenderTarget(0, &backBuffer), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, surface), D3D_OK);
    // Only depth is cleared. With D3DCLEAR_TARGET the clear, not the draw, would be the first to
    // reach the texture's colour.
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    UseQuadPrograms(false, 16, 8);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // The quad covers all 16x8 pixels, so the loop below can expect one colour everywhere.
    EXPECT_EQ(DrawVertices(GlKit::Quad(0, 0, 16, 8, 0xFF20C040)), D3D_OK);
    device->EndScene();
    // The texture must stop being the target before it is sampled, and SampledMiddle clears and
    // draws into whatever target is bound.
    ASSERT_EQ(device->SetRenderTarget(0, backBuffer), D3D_OK);
    for (uint32_t pixel : ReadTarget(surface))
        ASSERT_EQ(pixel, 0xFF20C040u);
    EXPECT_EQ(SampledMiddle(texture), 0xFF20C040u);

    IDirect3DTexture9* copy = MakeTarget(D3DFMT_A8R8G8B8);
    ASSERT_NE(copy, nullptr);
    IDirect3DSurface9* copySurface = nullptr;
    ASSERT_EQ(copy->GetSurfaceLevel(0, &copySurface), D3D_OK);
    // This copy is the first use of the second target, and the null rectangles make it cover the
    // whole level.
    ASSERT_EQ(device->StretchRect(surface, nullptr, copySurface, nullptr, D3DTEXF_NONE), D3D_OK);
    EXPECT_EQ(SampledMiddle(copy), 0xFF20C040u);

    copySurface->Release();
    copy->Release();
    backBuffer->Release();
    surface->Release();
    texture->Release();
}

// A draw sampling a plain texture on stage 0 and a target first reached on
// stage 1: each stage samples its own texture.
TEST_F(GlTargetLevels, ATargetFirstReachedBesideAnotherStageSamplesAsZero)
{
    ProgramRecord record;
    record.stage = ProgramStage::Pixel;
    // Adding the samples tells the stages apart: the plain texel plus zero stays 0xFF3366CC. If
    // both stages sampled the plain texture, red would be 0x33 + 0x33 = 0x66, and if both sampled
    // the target the sum would be zero.
    record.glsl = R"(
in vec2 v_uv;
uniform sampler2D ps_s0;
uniform sampler2D ps_s1;
layout(location = 0) out vec4 ps_color;
void main() { ps_color = texture(ps_s0, v_uv) + texture(ps_s1, v_uv); }
)";
    record.samplers = {{0, SamplerKind::Texture2D}, {1, SamplerKind::Texture2D}};
    const std::vector<uint8_t> bytes = WriteProgramRecord(record);
    IDirect3DPixelShader9* both = nullptr;
    ASSERT_EQ(device->CreatePixelShader(reinterpret_cast<const DWORD*>(bytes.data()), &both), D3D_OK);

    IDirect3DTexture9* plain = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &plain, nullptr), D3D_OK);
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(plain->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = 0xFF3366CCu;
    plain->UnlockRect(0);
    IDirect3DTexture9* target = MakeTarget(D3DFMT_A8R8G8B8);
    ASSERT_NE(target, nullptr);

    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF123456, 1.0f, 0);
    UseQuadPrograms(true);
    // Set after UseQuadPrograms, so that the two-sampler shader is the one bound for the draw.
    device->SetPixelShader(both);
    device->SetTexture(0, plain);
    device->SetTexture(1, target);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(DrawVertices(GlKit::Quad(0, 0, float(kWidth), float(kHeight), 0xFFFFFFFF)), D3D_OK);
    device->EndScene();
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    device->SetPixelShader(nullptr);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(pixels[(kHeight / 2) * kWidth + kWidth / 2], 0xFF3366CCu);
    // Sampled again, now on stage 0 alone.
    EXPECT_EQ(SampledMiddle(target), 0x00000000u);

    target->Release();
    plain->Release();
    both->Release();
}
