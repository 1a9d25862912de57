/*
 * Runs the D3DX texture and surface calls against a null Direct3D 9 device and checks what they
 * made or wrote. The fixture makes the Direct3D object and its controls at once but leaves the
 * device to the first Device() call, so a test can first change the caps or refuse a format.
 * Created textures are summed up as a Made value. Pixels are read back through a system-memory
 * copy, or straight from the null device's own storage where the test needs the level as it is
 * held.
 */
#include "platform/d3d9/d3d9_memory.h"
#include "platform/d3d9/null/d3d9_null.h"
#include "platform/d3dx9/d3dx9.h"
#include "platform/d3dx9/d3dx9_color.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
class D3DX9Device : public testing::Test
{
protected:
    void SetUp() override
    {
        d3d = CreateNullDirect3D9();
        ASSERT_NE(d3d, nullptr);
        controls = GetNullD3DControls(d3d);
        ASSERT_NE(controls, nullptr);
    }

    void TearDown() override
    {
        // The device goes first because it was made from d3d. gtest calls TearDown even after a
        // failed ASSERT in SetUp, so both pointers can still be null here.
        if (device != nullptr)
            device->Release();
        if (d3d != nullptr)
            d3d->Release();
    }

    // The device, made once the adapter's answers are set.
    IDirect3DDevice9* Device()
    {
        if (device == nullptr)
        {
            D3DPRESENT_PARAMETERS parameters;
            parameters.BackBufferWidth = 64;
            parameters.BackBufferHeight = 64;
            parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
            parameters.Windowed = TRUE;
            // EXPECT rather than ASSERT, since ASSERT returns without a value and this function
            // must return a pointer. On failure the caller gets whatever CreateDevice left in
            // device.
            EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                        &device),
                      D3D_OK);
        }
        return device;
    }

    // Replaces the TextureCaps field alone; the other caps keep the values the controls report.
    void SetTextureCaps(DWORD textureCaps)
    {
        D3DCAPS9 caps = controls->Caps();
        caps.TextureCaps = textureCaps;
        controls->SetCaps(caps);
    }

    IDirect3D9* d3d = nullptr;
    NullD3DControls* controls = nullptr;
    IDirect3DDevice9* device = nullptr;
};

struct Made
{
    UINT width, height, levels;
    D3DFORMAT format;
    D3DPOOL pool;
};

// Level 0 has the full size, so its description gives the corrected sides of the texture.
Made Describe(IDirect3DTexture9* texture)
{
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(0, &desc);
    return Made{desc.Width, desc.Height, texture->GetLevelCount(), desc.Format, desc.Pool};
}

// Reads a surface that may not lock: through a system-memory copy.
uint32_t ReadTexel(IDirect3DDevice9* device, IDirect3DSurface9* surface, UINT x, UINT y)
{
    D3DSURFACE_DESC desc;
    surface->GetDesc(&desc);
    IDirect3DSurface9* copy = nullptr;
    if (FAILED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                   nullptr)))
        return 0xdeadbeef;
    // The marker stays if the copy or the lock fails. The tests expect other values, so a failed
    // read shows up as a mismatch.
    uint32_t argb = 0xdeadbeef;
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(D3DXLoadSurfaceFromSurface(copy, nullptr, nullptr, surface, nullptr, nullptr, D3DX_FILTER_NONE, 0)) &&
        SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
    {
        // The offset takes four bytes a texel, so the surface must have a 32-bit format. Rows are
        // stepped by Pitch, which may be wider than the texels need.
        DecodeColorRow(desc.Format, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 1, &argb);
        copy->UnlockRect();
    }
    copy->Release();
    return argb;
}
}  // namespace

TEST_F(D3DX9Device, CreateTextureCorrectsSidesAndMakesTheFullChain)
{
    const DWORD mips = D3DPTEXTURECAPS_MIPMAP;
    struct Case
    {
        DWORD textureCaps;
        UINT width, height, levels;
        D3DFORMAT format;
        Made made;
    };
    // Level count 0 or D3DX_DEFAULT asks for the full chain. 300 x 200 goes 300, 150, 75, 37, 18,
    // 9, 4, 2, 1, which is 9 levels. With the POW2 cap the sides rise to 512 x 256 and the chain
    // to 10. Default sides become 256. A DXT texture gets sides in whole 4-texel blocks, so 10 x 6
    // becomes 12 x 8, with 4 levels: 12, 6, 3, 1.
    const Case cases[] = {
        {mips, 300, 200, 0, D3DFMT_A8R8G8B8, {300, 200, 9, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED}},
        {mips | D3DPTEXTURECAPS_POW2, 300, 200, 0, D3DFMT_X8R8G8B8, {512, 256, 10, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED}},
        {mips, D3DX_DEFAULT, D3DX_DEFAULT, 3, D3DFMT_DXT5, {256, 256, 3, D3DFMT_DXT5, D3DPOOL_MANAGED}},
        {mips, 10, 6, D3DX_DEFAULT, D3DFMT_DXT1, {12, 8, 4, D3DFMT_DXT1, D3DPOOL_MANAGED}},
    };
    for (const Case& c : cases)
    {
        SetTextureCaps(c.textureCaps);
        // Dropping the last case's device makes the next Device() call create one under the caps
        // just set.
        if (device != nullptr)
        {
            device->Release();
            device = nullptr;
        }
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(D3DXCreateTexture(Device(), c.width, c.height, c.levels, 0, c.format, D3DPOOL_MANAGED, &texture),
                  D3D_OK);
        Made made = Describe(texture);
        EXPECT_EQ(made.width, c.made.width);
        EXPECT_EQ(made.height, c.made.height);
        EXPECT_EQ(made.levels, c.made.levels);
        EXPECT_EQ(made.format, c.made.format);
        EXPECT_EQ(made.pool, c.made.pool);
        texture->Release();
    }
}

// Level count 0 would otherwise mean 7 levels for 64 x 64. With D3DUSAGE_AUTOGENMIPMAP the
// sublevels are the device's business and the texture reports only the top one.
TEST_F(D3DX9Device, TextureThatMakesItsOwnSublevelsIsAskedForOneLevel)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTexture(Device(), 64, 64, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                &texture),
              D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 1u);
    texture->Release();
}

TEST_F(D3DX9Device, UnknownOrRefusedFormatsFallBackToA8R8G8B8)
{
    // R16F is a format the library knows, so it has to be refused by the adapter to take the
    // fallback path.
    controls->RefuseFormat(D3DFMT_R16F, true);
    for (D3DFORMAT format : {D3DFMT_R16F, static_cast<D3DFORMAT>(24), D3DFMT_UNKNOWN, static_cast<D3DFORMAT>(D3DX_DEFAULT)})
    {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(D3DXCreateTexture(Device(), 16, 16, 1, 0, format, D3DPOOL_MANAGED, &texture), D3D_OK) << format;
        EXPECT_EQ(Describe(texture).format, D3DFMT_A8R8G8B8) << format;
        texture->Release();
    }
    // R32F was not refused and comes back unchanged, so the fallback is not applied to float
    // formats as a group.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTexture(Device(), 16, 16, 1, 0, D3DFMT_R32F, D3DPOOL_MANAGED, &texture), D3D_OK);
    EXPECT_EQ(Describe(texture).format, D3DFMT_R32F);
    texture->Release();
}

TEST_F(D3DX9Device, RenderTargetLoadsGoThroughASystemMemoryCopyAndKeepTheRest)
{
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(Device()->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr),
              D3D_OK);
    ASSERT_EQ(Device()->ColorFill(target, nullptr, 0xff102030), D3D_OK);
    const std::vector<uint32_t> red(4, 0xffff0000);
    // Right and bottom edges are exclusive: the target rectangle covers columns 3 and 4 and rows 4
    // and 5. Both rectangles are 2 x 2, so D3DX_FILTER_NONE has nothing to scale. The source pitch
    // of 8 bytes is two texels of four bytes.
    RECT from{0, 0, 2, 2}, to{3, 4, 5, 6};
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(target, nullptr, &to, red.data(), D3DFMT_A8R8G8B8, 8, nullptr, &from,
                                        D3DX_FILTER_NONE, 0),
              D3D_OK);
    EXPECT_EQ(ReadTexel(Device(), target, 3, 4), 0xffff0000u);
    EXPECT_EQ(ReadTexel(Device(), target, 4, 5), 0xffff0000u);
    // These two texels lie just left and just right of the rectangle and must keep the fill
    // colour.
    EXPECT_EQ(ReadTexel(Device(), target, 2, 4), 0xff102030u);
    EXPECT_EQ(ReadTexel(Device(), target, 5, 5), 0xff102030u);
    target->Release();
}

TEST_F(D3DX9Device, VideoMemoryTextureLevelsLoadThroughTheDevice)
{
    IDirect3DTexture9* managed = nullptr;
    IDirect3DTexture9* video = nullptr;
    ASSERT_EQ(D3DXCreateTexture(Device(), 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed), D3D_OK);
    ASSERT_EQ(D3DXCreateTexture(Device(), 4, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, &video), D3D_OK);
    IDirect3DSurface9* from = nullptr;
    IDirect3DSurface9* to = nullptr;
    ASSERT_EQ(managed->GetSurfaceLevel(0, &from), D3D_OK);
    ASSERT_EQ(video->GetSurfaceLevel(0, &to), D3D_OK);
    std::vector<uint32_t> white(64, 0xffffffff);
    RECT whole{0, 0, 8, 8};
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(from, nullptr, nullptr, white.data(), D3DFMT_A8R8G8B8, 32, nullptr, &whole,
                                        D3DX_FILTER_NONE, 0),
              D3D_OK);
    // The box filter halves 8 x 8 to 4 x 4, and the load also converts to 16 bits. White suits
    // both steps: the average of four white texels is white, and full 5:6:5 channels decode back
    // to 0xff.
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, nullptr, D3DX_FILTER_BOX, 0), D3D_OK);
    D3DLOCKED_RECT locked;
    EXPECT_TRUE(FAILED(to->LockRect(&locked, nullptr, 0))) << "the level does not lock: the load went through the device";
    // The null device keeps the level's bytes where a test can read them.
    MemorySurface* held = dynamic_cast<MemorySurface*>(to);
    // The cast works only with the null device's own surface class. It adds no reference, so the
    // bytes must be read before the level is released below.
    ASSERT_NE(held, nullptr);
    const uint8_t* bits = held->Image().Bits();
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x)
        {
            uint32_t argb = 0;
            // R5G6B5 takes two bytes a texel and has no alpha, so the decoded alpha is expected to
            // be 0xff.
            DecodeColorRow(D3DFMT_R5G6B5, bits + y * held->Image().Pitch() + x * 2, 1, &argb);
            EXPECT_EQ(argb, 0xffffffffu) << x << "," << y;
        }
    // GetSurfaceLevel adds a reference, so the levels are released as well as their textures.
    from->Release();
    to->Release();
    managed->Release();
    video->Release();
}
