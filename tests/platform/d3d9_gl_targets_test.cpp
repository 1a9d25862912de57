// Render targets of the gl device: texture levels and cube faces as targets,
// StretchRect, read-back, and the copies from system memory.

#include "d3d9_gl_fixture.h"
#include "platform/d3d9/d3d9_formats.h"

namespace {

// Puts known colours into render targets, textures and volumes, moves them by draws, StretchRect,
// UpdateTexture, UpdateSurface or locks, and compares chosen texels of what is read back. Texels
// are picked on both sides of an edge where a rectangle or filter matters, so a shifted or flipped
// copy fails. Pixel treats a read-back as tightly packed rows, top row first; it needs the width
// of the surface that was read and does no bounds check. Most tests share the fixture's device,
// but the multisampled back buffer test replaces it and the last test creates its own.
uint32_t Pixel(const std::vector<uint32_t>& pixels, UINT width, UINT x, UINT y)
{
    return pixels[size_t(y) * width + x];
}

} // namespace

TEST_F(GlDeviceTest, AnyLevelOrCubeFaceTakesDrawingAsATarget)
{
    IDirect3DTexture9* texture = nullptr;
    IDirect3DCubeTexture9* cube = nullptr;
    // A level count of 0 asks for the whole chain: sides 32, 16, 8, 4, 2 and 1 make six levels.
    ASSERT_EQ(device->CreateTexture(32, 32, 0, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                    nullptr),
              D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 6u);
    ASSERT_EQ(device->CreateCubeTexture(16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &cube,
                                        nullptr),
              D3D_OK);
    IDirect3DSurface9* level1 = nullptr;
    IDirect3DSurface9* face3 = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(1, &level1), D3D_OK);
    ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Y, 0, &face3), D3D_OK);

    struct Target
    {
        IDirect3DSurface9* surface;
        UINT side;
        D3DCOLOR color;
    };
    // Level 1 of the texture is 32 >> 1 = 16 texels wide, the same as the cube's edge, so both
    // targets have side 16.
    for (const Target& target : {Target{level1, 16, 0xff20c040}, Target{face3, 16, 0xffc02040}})
    {
        ASSERT_EQ(device->SetRenderTarget(0, target.surface), D3D_OK);
        D3DVIEWPORT9 viewport;
        device->GetViewport(&viewport);
        EXPECT_EQ(viewport.Width, target.side) << "a new target sets the viewport to its size";
        // With no depth surface bound, depth testing is turned off as well and the clear below
        // names the colour target alone.
        device->SetDepthStencilSurface(nullptr);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
        UseQuadPrograms(false, target.side, target.side);
        device->BeginScene();
        // The quad fills x 0 to 7 and y 0 to 3, so (7, 3) is its last pixel and (8, 4) lies just
        // outside. Being wider than high and in the top left corner, it also shows an image that
        // was flipped or transposed.
        ASSERT_EQ(DrawVertices(GlKit::Quad(0, 0, 8, 4, target.color)), D3D_OK);
        device->EndScene();
        std::vector<uint32_t> pixels = ReadTarget(target.surface);
        ASSERT_EQ(pixels.size(), size_t(target.side) * target.side);
        // Setting the alpha bits takes alpha out of the comparison, as the cube's X8R8G8B8 has
        // none to compare.
        EXPECT_EQ(Pixel(pixels, target.side, 0, 0) | 0xff000000u, target.color);
        EXPECT_EQ(Pixel(pixels, target.side, 7, 3) | 0xff000000u, target.color);
        EXPECT_EQ(Pixel(pixels, target.side, 8, 4) | 0xff000000u, 0xff000000u);
    }
    // The back buffer becomes the target again before the level and the face are released.
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    device->SetRenderTarget(0, back);
    back->Release();
    level1->Release();
    face3->Release();
    texture->Release();
    cube->Release();
}

TEST_F(GlDeviceTest, StretchRectScalesWithPointAndLinearFilters)
{
    IDirect3DSurface9* source = nullptr;
    IDirect3DSurface9* destination = nullptr;
    // Two texels stretched over eight columns: each source texel covers four columns of the
    // destination.
    ASSERT_EQ(device->CreateRenderTarget(2, 1, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &source, nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreateRenderTarget(8, 2, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &destination, nullptr),
              D3D_OK);
    RECT left{0, 0, 1, 1};
    RECT right{1, 0, 2, 1};
    ASSERT_EQ(device->ColorFill(source, &left, 0xff000000), D3D_OK);
    ASSERT_EQ(device->ColorFill(source, &right, 0xffffffff), D3D_OK);

    ASSERT_EQ(device->StretchRect(source, nullptr, destination, nullptr, D3DTEXF_POINT), D3D_OK);
    std::vector<uint32_t> point = ReadTarget(destination);
    // Column 3 has its centre at 3.5 / 4 = 0.875, still in the black texel, while column 4 at 4.5
    // / 4 = 1.125 is in the white one.
    EXPECT_EQ(Pixel(point, 8, 3, 0), 0xff000000u);
    EXPECT_EQ(Pixel(point, 8, 4, 1), 0xffffffffu);

    ASSERT_EQ(device->StretchRect(source, nullptr, destination, nullptr, D3DTEXF_LINEAR), D3D_OK);
    std::vector<uint32_t> linear = ReadTarget(destination);
    // The outer columns lie beyond the centres of the source texels, so they keep pure black and
    // white only if the filter clamps at the edge.
    EXPECT_EQ(Pixel(linear, 8, 0, 0), 0xff000000u);
    EXPECT_EQ(Pixel(linear, 8, 7, 1), 0xffffffffu);
    // Column 3 lies 0.875 - 0.5 = 0.375 of the way from the black centre to the white one, so
    // about 96 of 255 is expected. The wide limits leave room for differences in filter precision.
    uint32_t middle = Pixel(linear, 8, 3, 0) & 0xFF;
    EXPECT_GT(middle, 0x10u) << "the middle blends both sides";
    EXPECT_LT(middle, 0xF0u);

    // Three texels wide on a source of two, so the call must be refused, not clipped.
    RECT outside{0, 0, 3, 1};
    EXPECT_EQ(device->StretchRect(source, &outside, destination, nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->StretchRect(source, nullptr, destination, nullptr, D3DTEXF_ANISOTROPIC), D3DERR_INVALIDCALL);
    source->Release();
    destination->Release();
}

TEST_F(GlDeviceTest, MultisampledTargetResolvesIntoATextureLevelOfEitherEightBitFormat)
{
    DWORD quality = 0;
    // Asked before any surface is created, so a skip leaves nothing to release.
    if (d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE, D3DMULTISAMPLE_4_SAMPLES,
                                        &quality) != D3D_OK)
        GTEST_SKIP() << "GL offers no 4-sample colour buffers here";
    // Games resolve a multisampled scene into a texture to sample it, with
    // either eight-bit format on either side.
    for (D3DFORMAT targetFormat : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8})
        for (D3DFORMAT textureFormat : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8})
        {
            IDirect3DSurface9* target = nullptr;
            ASSERT_EQ(device->CreateRenderTarget(8, 8, targetFormat, D3DMULTISAMPLE_4_SAMPLES, 0, FALSE, &target,
                                                 nullptr),
                      D3D_OK);
            IDirect3DTexture9* texture = nullptr;
            ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, textureFormat, D3DPOOL_DEFAULT, &texture,
                                            nullptr),
                      D3D_OK);
            IDirect3DSurface9* level = nullptr;
            ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
            // Every sample gets the same colour, so their average is exactly that colour and the
            // result needs no tolerance.
            ASSERT_EQ(device->ColorFill(target, nullptr, 0xff3366cc), D3D_OK);
            EXPECT_EQ(device->StretchRect(target, nullptr, level, nullptr, D3DTEXF_NONE), D3D_OK);
            std::vector<uint32_t> pixels = ReadTarget(level);
            ASSERT_EQ(pixels.size(), 64u);
            // Alpha is masked off because the four pairs differ in which side stores it.
            EXPECT_EQ(Pixel(pixels, 8, 5, 6) & 0xffffffu, 0x3366ccu)
                << "target " << FindD3DFormat(targetFormat)->name << ", texture "
                << FindD3DFormat(textureFormat)->name;
            level->Release();
            texture->Release();
            target->Release();
        }
}

TEST_F(GlDeviceTest, UpdateTextureCopiesOnlyTheDirtyRectangle)
{
    IDirect3DTexture9* staging = nullptr;
    IDirect3DTexture9* shown = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8, D3DPOOL_SYSTEMMEM, &staging, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8, D3DPOOL_DEFAULT, &shown, nullptr), D3D_OK);
    // A failed ASSERT in here leaves only the lambda; the test itself goes on.
    auto fill = [&](uint8_t value) {
        D3DLOCKED_RECT locked;
        // An ordinary lock for writing marks the level dirty. D3DLOCK_NO_DIRTY_UPDATE keeps the
        // dirty region as it was, so that the later copies depend on AddDirtyRect alone.
        ASSERT_EQ(staging->LockRect(0, &locked, nullptr, D3DLOCK_NO_DIRTY_UPDATE), D3D_OK);
        for (UINT y = 0; y < 8; ++y)
            std::memset(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, value, 8);
        staging->UnlockRect(0);
    };
    fill(0x40);
    // A new system-memory texture is dirty all over: the first copy takes it whole.
    ASSERT_EQ(device->UpdateTexture(staging, shown), D3D_OK);
    // The staging texture now differs from the shown one with nothing marked dirty, so the next
    // copy must leave 0x40 in place.
    fill(0xC0);
    ASSERT_EQ(device->UpdateTexture(staging, shown), D3D_OK) << "nothing dirty: nothing copied";
    // Right and bottom are exclusive: this is the upper right quarter, x 4 to 7 and y 0 to 3. Of
    // the pixels checked below, (5, 1) is inside, (1, 1) is left of it and (5, 5) is below it.
    RECT dirty{4, 0, 8, 4};
    staging->AddDirtyRect(&dirty);
    ASSERT_EQ(device->UpdateTexture(staging, shown), D3D_OK);

    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xffffffff, 1.0f, 0);
    UseQuadPrograms(true);
    device->SetTexture(0, shown);
    device->BeginScene();
    // The 8x8 quad shows the 8x8 texture one texel to a pixel, so back buffer coordinates are
    // texel coordinates. An A8 texel samples with black colour, which leaves its value in the top
    // byte.
    ASSERT_EQ(DrawVertices(GlKit::Quad(0, 0, 8, 8, 0)), D3D_OK);
    device->EndScene();
    std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_EQ(Pixel(pixels, kWidth, 1, 1), 0x40000000u) << "outside the dirty rectangle";
    EXPECT_EQ(Pixel(pixels, kWidth, 5, 1), 0xC0000000u) << "inside it";
    EXPECT_EQ(Pixel(pixels, kWidth, 5, 5), 0x40000000u);
    device->SetTexture(0, nullptr);
    staging->Release();
    shown->Release();
}

TEST_F(GlDeviceTest, UpdateSurfaceCopiesARectangleToAPoint)
{
    IDirect3DSurface9* source = nullptr;
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &source, nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                    nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    target->GetSurfaceLevel(0, &level);
    // A black level lets texels the copy must not touch be told from copied ones.
    device->ColorFill(level, nullptr, 0xff000000);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(source->LockRect(&locked, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x)
        {
            // Red grows with x and blue with y, so each texel has its own colour: (1, 1) is
            // 0xff400040 and (2, 2) is 0xff800080.
            uint32_t value = 0xff000000u | (x * 0x40) << 16 | (y * 0x40);
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &value, 4);
        }
    source->UnlockRect();
    // The area is two texels square, as its right and bottom edges are exclusive. Placed at (5,
    // 6), its texel (1, 1) lands on (5, 6) and (2, 2) on (6, 7), the last row; (4, 6) is just left
    // of it.
    RECT area{1, 1, 3, 3};
    POINT at{5, 6};
    ASSERT_EQ(device->UpdateSurface(source, &area, level, &at), D3D_OK);
    std::vector<uint32_t> pixels = ReadTarget(level);
    EXPECT_EQ(Pixel(pixels, 8, 5, 6), 0xff400040u);
    EXPECT_EQ(Pixel(pixels, 8, 6, 7), 0xff800080u);
    EXPECT_EQ(Pixel(pixels, 8, 4, 6), 0xff000000u);
    // Two texels from 7 would end at 9, past the level's side of 8.
    POINT tooFar{7, 7};
    EXPECT_EQ(device->UpdateSurface(source, &area, level, &tooFar), D3DERR_INVALIDCALL);
    level->Release();
    target->Release();
    source->Release();
}

TEST_F(GlDeviceTest, MultisampledBackBufferReadsBackResolved)
{
    // The fixture's member takes the new device, so the old one is released first; overwriting the
    // pointer would lose that reference.
    device->Release();
    device = nullptr;
    D3DPRESENT_PARAMETERS parameters;
    parameters.BackBufferWidth = 16;
    parameters.BackBufferHeight = 16;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    DWORD quality = 0;
    if (d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_4_SAMPLES,
                                        &quality) != D3D_OK)
        GTEST_SKIP() << "GL offers no 4-sample colour buffers here";
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device),
              D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff336699, 1.0f, 0), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    std::vector<uint32_t> pixels = ReadTarget(back);
    // The clear gives all samples one colour, so the resolved value is exact. X8R8G8B8 has no
    // alpha, so only the colour is compared.
    EXPECT_EQ(pixels[0] & 0xffffff, 0x336699u);
    back->Release();
    // The back buffer must still be presentable after it was resolved for reading.
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // The fixture's programs belong to the device that went away.
    for (IUnknown** object : {reinterpret_cast<IUnknown**>(&declaration), reinterpret_cast<IUnknown**>(&vertexShader),
                              reinterpret_cast<IUnknown**>(&colorShader), reinterpret_cast<IUnknown**>(&textureShader)})
    {
        (*object)->Release();
        *object = nullptr;
    }
}

TEST_F(GlDeviceTest, VolumeTexturesKeepTheirSlicesAndSampleByDepth)
{
    IDirect3DVolumeTexture9* volume = nullptr;
    ASSERT_EQ(device->CreateVolumeTexture(2, 2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume, nullptr), D3D_OK);
    D3DLOCKED_BOX box;
    ASSERT_EQ(volume->LockBox(0, &box, nullptr, 0), D3D_OK);
    // Two texels of four bytes make a row of 8 bytes, and two rows a slice of 16. As the rows have
    // no padding, the loop below can step through a slice's four texels without using RowPitch.
    EXPECT_EQ(box.RowPitch, 8);
    EXPECT_EQ(box.SlicePitch, 16);
    for (int slice = 0; slice < 2; ++slice)
        for (int texel = 0; texel < 4; ++texel)
        {
            // The front slice is red and the back slice blue.
            uint32_t value = slice == 0 ? 0xffff0000u : 0xff0000ffu;
            std::memcpy(static_cast<uint8_t*>(box.pBits) + slice * box.SlicePitch + texel * 4, &value, 4);
        }
    volume->UnlockBox(0);
    // The last two members are front and back, with back exclusive, so this box holds slice 1
    // alone.
    const D3DBOX back{0, 0, 2, 2, 1, 2};
    ASSERT_EQ(volume->LockBox(0, &box, &back, D3DLOCK_READONLY), D3D_OK);
    uint32_t first = 0;
    std::memcpy(&first, box.pBits, 4);
    volume->UnlockBox(0);
    EXPECT_EQ(first, 0xff0000ffu) << "a box lock starts at its front slice";
    // Its back edge of 3 is beyond the volume's depth of 2.
    const D3DBOX outside{0, 0, 2, 2, 1, 3};
    EXPECT_EQ(volume->LockBox(0, &box, &outside, 0), D3DERR_INVALIDCALL);

    ProgramRecord pixel;
    pixel.stage = ProgramStage::Pixel;
    // With two slices the second has its centre at (1 + 0.5) / 2 = 0.75, so even a linear filter
    // takes nothing from the red slice. Each slice has a single colour, so v_uv does not affect
    // the result.
    pixel.glsl = "in vec4 v_color;\nin vec2 v_uv;\nuniform sampler3D ps_s0;\nlayout(location = 0) out vec4 ps_color;\n"
                 "void main() { ps_color = texture(ps_s0, vec3(v_uv, 0.75)); }\n";
    pixel.samplers = {{0, SamplerKind::Volume}};
    std::vector<uint8_t> bytes = WriteProgramRecord(pixel);
    IDirect3DPixelShader9* shader = nullptr;
    ASSERT_EQ(device->CreatePixelShader(reinterpret_cast<const DWORD*>(bytes.data()), &shader), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    UseQuadPrograms(false);
    // Replaces the pixel shader after UseQuadPrograms, so that the draw samples the volume.
    device->SetPixelShader(shader);
    ASSERT_EQ(device->SetTexture(0, volume), D3D_OK);
    device->BeginScene();
    ASSERT_EQ(DrawVertices(GlKit::Quad(0, 0, 8, 8, 0)), D3D_OK);
    device->EndScene();
    EXPECT_EQ(ReadBackBuffer()[4 * kWidth + 4], 0xff0000ffu) << "depth 0.75 is the back slice";
    device->SetTexture(0, nullptr);
    device->SetPixelShader(nullptr);
    shader->Release();
    volume->Release();
}

TEST_F(GlDeviceTest, AFormatWithoutAlphaReadsBackOpaqueWhateverAlphaWasWrittenIntoIt)
{
    // The game's back buffer has the desktop's format, X8R8G8B8: the alpha
    // its blended draws leave there must not reach a screenshot or a copy
    // of the screen, while a target with alpha keeps it.
    struct Case
    {
        D3DFORMAT format;
        // Chooses how the target is read: by locking it directly or through ReadTarget. Both ways
        // must agree on alpha.
        bool lockable;
        // The alpha expected back, already in the top byte so that it can be combined with the
        // colour.
        uint32_t alpha;
    };
    const Case cases[] = {
        {D3DFMT_X8R8G8B8, false, 0xff000000u},
        {D3DFMT_X8R8G8B8, true, 0xff000000u},
        {D3DFMT_A8R8G8B8, false, 0x00000000u},
        {D3DFMT_A8R8G8B8, true, 0x00000000u},
    };
    for (const Case& c : cases)
    {
        const char* name = FindD3DFormat(c.format)->name;
        IDirect3DSurface9* target = nullptr;
        ASSERT_EQ(device->CreateRenderTarget(8, 8, c.format, D3DMULTISAMPLE_NONE, 0, c.lockable ? TRUE : FALSE,
                                             &target, nullptr),
                  D3D_OK);
        // The fill writes alpha 0 for both formats, so an opaque result can only come from how the
        // format is read.
        ASSERT_EQ(device->ColorFill(target, nullptr, 0x00336699), D3D_OK);
        if (c.lockable)
        {
            D3DLOCKED_RECT locked;
            ASSERT_EQ(target->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
            uint32_t texel = 0;
            // Three rows down and five texels of four bytes across: texel (5, 3), the same one the
            // other branch checks.
            std::memcpy(&texel, static_cast<const uint8_t*>(locked.pBits) + 3 * locked.Pitch + 5 * 4, 4);
            target->UnlockRect();
            EXPECT_EQ(texel, c.alpha | 0x336699u) << name << " locked";
        }
        else
        {
            std::vector<uint32_t> pixels = ReadTarget(target);
            ASSERT_EQ(pixels.size(), 64u);
            EXPECT_EQ(Pixel(pixels, 8, 5, 3), c.alpha | 0x336699u) << name;
        }
        target->Release();
    }
}

TEST(GlBackBufferTest, TheDesktopFormatBackBufferReadsBackOpaque)
{
    // A screenshot reads the back buffer as TakeScreenshot does: through a
    // system-memory copy of its own format.
    IDirect3D9* d3d = Direct3DCreate9Backend("gl");
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS parameters = GlKit::PresentParameters(16, 16);
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device),
              D3D_OK);
    // Cleared with alpha 0, so the 0xff expected below has to come from the read-back.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00336699, 1.0f, 0), D3D_OK);
    std::vector<uint32_t> pixels;
    UINT width = 0;
    UINT height = 0;
    ASSERT_TRUE(GlKit::ReadBackBuffer(device, pixels, width, height));
    // 16 x 16 pixels; this also keeps the fixed index below in range.
    ASSERT_EQ(pixels.size(), 256u);
    // The first pixel, one near the middle at column 7 of row 8, and the last.
    for (uint32_t pixel : {pixels.front(), pixels[8 * 16 + 7], pixels.back()})
        EXPECT_EQ(pixel, 0xff336699u);
    device->Release();
    d3d->Release();
}
