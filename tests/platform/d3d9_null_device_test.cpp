/*
 * Exercises the null Direct3D 9 backend through the ordinary Direct3D interfaces and compares
 * return codes, reference counts, stored pixels and recorded calls with fixed expectations. The
 * fixture makes a Direct3D object, its control interface and a 64x48 windowed device before a test
 * body runs, and on teardown expects the Direct3D object's count to reach zero, so a test has to
 * give back the references it took. Results are seen in three ways: by return values, by reading a
 * surface's memory directly, and through the controls, which inject failures and report draws,
 * stage setups and trace lines. The last tests cover clears put off with D3DClearLater, which are
 * made when a later call would see their effect, and the memory blocks handed out by repeated
 * calls.
 */
#include "platform/d3d9/d3d9_device_state.h"
#include "platform/d3d9/d3d9_memory.h"
#include "platform/d3d9/null/d3d9_null.h"
#include "support/block_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Later tests lean on these choices. The D24S8 surface explains why depth words read back with 24
// bits of depth above 8 bits of stencil, and the X8R8G8B8 back buffer explains why its pixels are
// masked with 0xFFFFFF before they are compared.
D3DPRESENT_PARAMETERS Windowed(UINT width, UINT height)
{
    D3DPRESENT_PARAMETERS parameters;
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.Windowed = TRUE;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    return parameters;
}

class NullDeviceTest : public testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body but still run TearDown, so TearDown
    // has to cope with pointers that were not filled in.
    void SetUp() override
    {
        d3d = CreateNullDirect3D9();
        ASSERT_NE(d3d, nullptr);
        controls = GetNullD3DControls(d3d);
        ASSERT_NE(controls, nullptr);
        D3DPRESENT_PARAMETERS parameters = Windowed(64, 48);
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                    &device),
                  D3D_OK);
    }

    // The device goes first because it holds a reference on the Direct3D object. A resource a test
    // forgot to release keeps its device alive, so the leak shows up as a nonzero count in the
    // last check.
    void TearDown() override
    {
        if (device != nullptr)
            device->Release();
        if (d3d != nullptr)
        {
            EXPECT_EQ(d3d->Release(), 0u);
        }
    }

    // Reference count of the Direct3D object: every live device holds one.
    ULONG D3DRefs()
    {
        // Release returns the count left afterwards, which after a matching AddRef is the count
        // from before the pair. The fixture's own pointer accounts for one, so the answer is 2
        // with one live device and 1 once that is gone.
        d3d->AddRef();
        return d3d->Release();
    }

    // The caller owns the returned reference. The target is made not lockable, which matters for
    // put-off clears: a lockable one is cleared at once. A failed creation is reported without
    // ending the test, and whatever the call left in the pointer is returned.
    IDirect3DSurface9* MakeTarget(UINT width, UINT height, D3DFORMAT format = D3DFMT_A8R8G8B8)
    {
        IDirect3DSurface9* target = nullptr;
        EXPECT_EQ(device->CreateRenderTarget(width, height, format, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr),
                  D3D_OK);
        return target;
    }

    // Goes to the surface's memory without a lock or a device call, so targets that cannot be
    // locked can be read, and looking at a surface does not set off a clear that is still waiting.
    static const MemoryImage& ImageOf(IDirect3DSurface9* surface)
    {
        return dynamic_cast<MemorySurface*>(surface)->Image();
    }

    // Copies four bytes, so it suits the 32-bit formats alone; tests of narrower formats copy
    // their own byte count. Coordinates are pixels and must lie inside the surface.
    static DWORD Pixel32(IDirect3DSurface9* surface, UINT x, UINT y)
    {
        DWORD value = 0;
        std::memcpy(&value, const_cast<MemoryImage&>(ImageOf(surface)).At(x, y), 4);
        return value;
    }

    IDirect3D9* d3d = nullptr;
    // Obtained from d3d and not released by the fixture.
    NullD3DControls* controls = nullptr;
    // A test that releases the device itself sets this to null, or TearDown would release it a
    // second time.
    IDirect3DDevice9* device = nullptr;
};

// Works without the fixture, since the fixture calls CreateNullDirect3D9 directly. Direct3DCreate9
// takes no backend name, so the choice has to be made before it is called.
TEST(NullBackend, RegistersItselfAsNull)
{
    ASSERT_TRUE(IsD3DBackendRegistered("null"));
    ASSERT_TRUE(SetD3DBackend("null"));
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    EXPECT_NE(GetNullD3DControls(d3d), nullptr);
    EXPECT_EQ(d3d->Release(), 0u);
}

// Guards against a reference cycle: if a bound texture counted as an owner of the device while the
// device owned the texture, neither count could reach zero.
TEST_F(NullDeviceTest, BoundResourcesDoNotKeepAReleasedDeviceAlive)
{
    // One reference from the fixture and one from the device.
    EXPECT_EQ(D3DRefs(), 2u);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    device->SetTexture(0, texture);
    device->SetStreamSource(0, buffer, 0, 16);
    // From here the bindings alone keep the texture and the buffer.
    texture->Release();
    buffer->Release();
    // Bound only: the device's last release frees them and then itself.
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
    EXPECT_EQ(D3DRefs(), 1u);
}

// The counterpart of the test before: a resource the program still holds, unlike one that is
// merely bound, does keep the device's object in being.
TEST_F(NullDeviceTest, AReleasedDeviceLastsUntilItsLastResourceGoes)
{
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
    // The count handed back covers the program's references, not the resources, so it is 0
    // although the object stays. The next check shows this: the Direct3D object still has 2
    // references, one of them the device's.
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
    EXPECT_EQ(D3DRefs(), 2u);
    IDirect3DDevice9* owner = nullptr;
    // GetDevice adds a reference even to a device whose own count had dropped to 0. It has to be
    // given back, or the index buffer's release below would not end the device.
    ASSERT_EQ(indices->GetDevice(&owner), D3D_OK);
    EXPECT_NE(owner, nullptr);
    owner->Release();
    // The last resource takes the device with it, and the device in turn gives up its reference on
    // the Direct3D object, which drops from 2 to 1.
    EXPECT_EQ(indices->Release(), 0u);
    EXPECT_EQ(D3DRefs(), 1u);
}

// Goes through one live object at a time. The outcome depends on where the object's memory lives:
// default-pool objects block a reset, managed and system-memory ones survive it.
TEST_F(NullDeviceTest, ResetRefusesWhileAnyDefaultPoolResourceLives)
{
    enum Kind
    {
        kVertexBuffer,
        kRenderTarget,
        kDepthSurface,
        kDefaultTexture,
        kHeldBackBuffer,
        kManagedTexture,
        kSystemSurface,
    };
    struct Case
    {
        Kind kind;
        // Whether Reset must fail while an object of this kind is held.
        bool blocks;
    };
    const Case cases[] = {{kVertexBuffer, true},   {kRenderTarget, true},    {kDepthSurface, true},
                          {kDefaultTexture, true}, {kHeldBackBuffer, true},  {kManagedTexture, false},
                          {kSystemSurface, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        // A single IUnknown pointer takes whichever interface the switch creates, so one Release
        // call below serves the whole table.
        IUnknown* held = nullptr;
        HRESULT made = D3D_OK;
        switch (c.kind)
        {
        case kVertexBuffer:
            made = device->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                              reinterpret_cast<IDirect3DVertexBuffer9**>(&held), nullptr);
            break;
        case kRenderTarget:
            made = device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                              reinterpret_cast<IDirect3DSurface9**>(&held), nullptr);
            break;
        case kDepthSurface:
            made = device->CreateDepthStencilSurface(8, 8, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                     reinterpret_cast<IDirect3DSurface9**>(&held), nullptr);
            break;
        case kDefaultTexture:
            made = device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                         reinterpret_cast<IDirect3DTexture9**>(&held), nullptr);
            break;
        case kHeldBackBuffer:
            // Creates nothing: it adds a reference to a surface the device already owns. The
            // outstanding reference is what blocks the reset.
            made = device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, reinterpret_cast<IDirect3DSurface9**>(&held));
            break;
        case kManagedTexture:
            made = device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                         reinterpret_cast<IDirect3DTexture9**>(&held), nullptr);
            break;
        case kSystemSurface:
            made = device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                      reinterpret_cast<IDirect3DSurface9**>(&held), nullptr);
            break;
        }
        ASSERT_EQ(made, D3D_OK);
        D3DPRESENT_PARAMETERS parameters = Windowed(32, 32);
        EXPECT_EQ(device->Reset(&parameters), c.blocks ? D3DERR_INVALIDCALL : D3D_OK);
        // A refused reset leaves a mark: the device reports that it needs a reset until one
        // succeeds, even though it was working before the attempt.
        EXPECT_EQ(device->TestCooperativeLevel(), c.blocks ? D3DERR_DEVICENOTRESET : D3D_OK);
        held->Release();
        // The same parameters must work once the object is gone, which shows that the object was
        // the reason for the refusal. It also leaves a working device for the next case.
        EXPECT_EQ(device->Reset(&parameters), D3D_OK);
        EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    }
}

// Changes one value in each of several state groups, resets, and expects the defaults back. The
// new size and the missing depth surface show that the new parameters were used as well.
TEST_F(NullDeviceTest, ResetBringsBackANewDevicesState)
{
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetSamplerState(3, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    D3DMATRIX scaled = D3DIdentityMatrix();
    scaled._11 = 3.0f;
    device->SetTransform(D3DTS_VIEW, &scaled);
    device->LightEnable(0, TRUE);
    D3DPRESENT_PARAMETERS parameters = Windowed(40, 30);
    // Also decides a default: ZENABLE starts as 1 with an automatic depth surface and as 0 without
    // one.
    parameters.EnableAutoDepthStencil = FALSE;
    ASSERT_EQ(device->Reset(&parameters), D3D_OK);
    DWORD value = 0;
    device->GetRenderState(D3DRS_LIGHTING, &value);
    EXPECT_EQ(value, 1u);
    device->GetRenderState(D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, 0u);  // no automatic depth-stencil surface any more
    device->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_MODULATE));
    device->GetSamplerState(3, D3DSAMP_MINFILTER, &value);
    EXPECT_EQ(value, DWORD(D3DTEXF_POINT));
    D3DMATRIX view;
    device->GetTransform(D3DTS_VIEW, &view);
    EXPECT_EQ(view._11, 1.0f);
    BOOL enabled = TRUE;
    // After the reset light 0 is unknown again, so the query is refused instead of answering
    // FALSE.
    EXPECT_EQ(device->GetLightEnable(0, &enabled), D3DERR_INVALIDCALL);
    IDirect3DSurface9* depth = nullptr;
    EXPECT_EQ(device->GetDepthStencilSurface(&depth), D3DERR_NOTFOUND);
    IDirect3DSurface9* back = nullptr;
    // Render target 0 is the back buffer again, now at the 40x30 size passed to Reset.
    ASSERT_EQ(device->GetRenderTarget(0, &back), D3D_OK);
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 40u);
    EXPECT_EQ(desc.Height, 30u);
    back->Release();
}

// An injected level stands in for a device loss. The table says how it shows in
// TestCooperativeLevel, in Present and in Reset, and whether a reset ends it.
TEST_F(NullDeviceTest, InjectedCooperativeLevelsReachPresentAndReset)
{
    struct Case
    {
        HRESULT injected;
        HRESULT present;
        HRESULT reset;
        HRESULT after;  // TestCooperativeLevel after the reset
    };
    // Present and TestCooperativeLevel differ in the third row: a device that can be reset still
    // reports itself as lost when presenting. That row is also the one failure a reset cures; with
    // the second and fourth the reset fails with the injected code and the level stays.
    const Case cases[] = {
        {D3D_OK, D3D_OK, D3D_OK, D3D_OK},
        {D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICELOST},
        {D3DERR_DEVICENOTRESET, D3DERR_DEVICELOST, D3D_OK, D3D_OK},
        {D3DERR_DRIVERINTERNALERROR, D3DERR_DRIVERINTERNALERROR, D3DERR_DRIVERINTERNALERROR,
         D3DERR_DRIVERINTERNALERROR},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(DXGetErrorString(c.injected));
        controls->InjectCooperativeLevel(c.injected);
        EXPECT_EQ(device->TestCooperativeLevel(), c.injected);
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), c.present);
        D3DPRESENT_PARAMETERS parameters = Windowed(64, 48);
        EXPECT_EQ(device->Reset(&parameters), c.reset);
        EXPECT_EQ(device->TestCooperativeLevel(), c.after);
        // The levels a reset does not cure would otherwise carry over into the next case.
        controls->InjectCooperativeLevel(D3D_OK);
    }
}

// A program may keep drawing until it notices the loss, so the call succeeds, but the counters
// must not move.
TEST_F(NullDeviceTest, ALostDeviceAcceptsDrawsWithoutCountingThem)
{
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    // Five floats make 20 bytes, the stride passed below: 16 for the transformed position and 4
    // for the diffuse colour.
    const float vertices[3][5] = {};
    device->BeginScene();
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 20), D3D_OK);
    controls->InjectCooperativeLevel(D3DERR_DEVICELOST);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 20), D3D_OK);
    controls->InjectCooperativeLevel(D3D_OK);
    device->EndScene();
    // Two draws returned D3D_OK, but just the one made before the loss is counted.
    EXPECT_EQ(controls->DrawCalls(), 1u);
    EXPECT_EQ(controls->PrimitivesDrawn(), 1u);
}

// The pitch is the width of the level times the pixel size, or for the DXT formats the number of
// 4-pixel blocks across times the block size, with no padding of rows.
TEST_F(NullDeviceTest, LockedPitchesFollowFormatAndLevel)
{
    struct Case
    {
        D3DFORMAT format;
        UINT width, height, level;
        INT pitch;
    };
    // Examples: A4R4G4B4 30 wide at level 2 is 30 >> 2 = 7 pixels, so 14 bytes. A8 17 wide stays
    // at 17 bytes, not rounded up to 20. DXT1 64 wide at level 6 is 1 pixel, which still takes a
    // whole 8-byte block; DXT3 64 wide at level 3 is 8 pixels, two blocks of 16 bytes, so 32.
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 256, 256, 0, 1024}, {D3DFMT_A8R8G8B8, 256, 256, 4, 64}, {D3DFMT_X8R8G8B8, 100, 10, 1, 200},
        {D3DFMT_R5G6B5, 30, 30, 0, 60},       {D3DFMT_A4R4G4B4, 30, 30, 2, 14},   {D3DFMT_A8, 17, 5, 0, 17},
        {D3DFMT_DXT1, 64, 64, 0, 128},        {D3DFMT_DXT1, 64, 64, 4, 8},        {D3DFMT_DXT1, 64, 64, 6, 8},
        {D3DFMT_DXT3, 64, 16, 3, 32},         {D3DFMT_DXT5, 256, 256, 0, 1024},   {D3DFMT_DXT5, 256, 256, 8, 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " " << c.width << "x" << c.height << " level "
                                        << c.level);
        IDirect3DTexture9* texture = nullptr;
        // A level count of 0 asks for the full mip chain, which the deeper rows need: 256 pixels
        // reach level 8 at 1 pixel.
        ASSERT_EQ(device->CreateTexture(c.width, c.height, 0, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr),
                  D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(c.level, &locked, nullptr, 0), D3D_OK);
        EXPECT_EQ(locked.Pitch, c.pitch);
        texture->UnlockRect(c.level);
        texture->Release();
    }
}

// Creation and CheckDeviceFormat must agree on what is refused, though with different codes:
// D3DERR_INVALIDCALL from the first and D3DERR_NOTAVAILABLE from the second.
TEST_F(NullDeviceTest, TexturesBeyondTheCapsAreRefused)
{
    IDirect3DTexture9* texture = nullptr;
    // The height is small, so the width of 8192 by itself causes the refusal.
    EXPECT_EQ(device->CreateTexture(8192, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_INVALIDCALL);
    // A block-compressed format cannot serve as a render target.
    EXPECT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_DXT1, D3DPOOL_DEFAULT, &texture, nullptr),
              D3DERR_INVALIDCALL);
    // Withdraws a format the device otherwise offers, so that a program's fallback for a missing
    // format can be run.
    controls->RefuseFormat(D3DFMT_A4R4G4B4, true);
    EXPECT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                     D3DFMT_A8R8G8B8),
              D3D_OK);
    // A8R8G8B8 passed as a render target just above; asked for as a depth-stencil surface, the
    // same format is refused.
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                     D3DFMT_A8R8G8B8),
              D3DERR_NOTAVAILABLE);
}

// Clear writes where the viewport, the scissor rectangle and at least one of the given rectangles
// overlap.
TEST_F(NullDeviceTest, ClearStaysInsideViewportScissorAndRectangles)
{
    IDirect3DSurface9* target = MakeTarget(16, 16);
    ASSERT_EQ(device->SetRenderTarget(0, target), D3D_OK);
    // Paints the whole target black while the viewport still covers it, so the later white clear
    // stands out.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    D3DVIEWPORT9 viewport{4, 4, 8, 8, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
    const RECT scissor{0, 0, 10, 16};
    device->SetScissorRect(&scissor);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    // Right and bottom edges are exclusive. The viewport spans columns and rows 4 to 11, and the
    // scissor cuts the columns down to 4 to 9. The first rectangle then leaves rows 4 and 5, and
    // the second leaves column 9 from row 9 down.
    const D3DRECT rects[] = {{0, 0, 16, 6}, {9, 9, 16, 16}};
    ASSERT_EQ(device->Clear(2, rects, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
    // Inside viewport, scissor and a rectangle: rows 4-5 of columns 4-9, and 9,9.
    EXPECT_EQ(Pixel32(target, 4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel32(target, 9, 5), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel32(target, 9, 9), 0xFFFFFFFFu);
    // Each of these four black pixels fails one limit: column 3 is left of the viewport, column 10
    // is past the scissor, row 6 is below the first rectangle, and 10,10 lies in the second
    // rectangle but past the scissor.
    EXPECT_EQ(Pixel32(target, 3, 4), 0xFF000000u);
    EXPECT_EQ(Pixel32(target, 10, 4), 0xFF000000u);
    EXPECT_EQ(Pixel32(target, 4, 6), 0xFF000000u);
    EXPECT_EQ(Pixel32(target, 10, 10), 0xFF000000u);
    // Three refusals: a rectangle count without an array, no flags saying what to clear, and a
    // depth above 1.
    EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Clear(0, nullptr, 0, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.5f, 0), D3DERR_INVALIDCALL);
    // The target is still bound, so this drops the test's reference and the device frees the
    // surface when it goes.
    target->Release();
}

TEST_F(NullDeviceTest, ClearWritesDepthAndStencilBits)
{
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 0.5f, 0x5A), D3D_OK);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    // The last pixel of the 64x48 surface, which shows that the clear reached the far corner.
    DWORD word = Pixel32(depth, 63, 47);
    EXPECT_EQ(word & 0xFF, 0x5Au);
    // 0.5 times the largest 24-bit depth, 0xFFFFFF, is 8388607.5, which is rounded up to 0x800000.
    EXPECT_EQ(word >> 8, 0x800000u);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    word = Pixel32(depth, 0, 0);
    // Clearing depth alone must leave the stencil byte: 0xFFFFFF in the upper 24 bits and the 0x5A
    // of the earlier clear below them.
    EXPECT_EQ(word, 0xFFFFFF5Au);
    depth->Release();
    IDirect3DSurface9* d16 = nullptr;
    // D16 has no stencil bits, so a stencil clear is refused while this surface is bound.
    ASSERT_EQ(device->CreateDepthStencilSurface(64, 48, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, FALSE, &d16, nullptr),
              D3D_OK);
    device->SetDepthStencilSurface(d16);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 1), D3DERR_INVALIDCALL);
    // With no depth surface bound, a depth clear has nothing to write and is refused too.
    device->SetDepthStencilSurface(nullptr);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    d16->Release();
}

TEST_F(NullDeviceTest, ColorFillConvertsToTheSurfaceFormat)
{
    struct Case
    {
        D3DFORMAT format;
        D3DCOLOR color;
        // The pixel as a number, with its bytes in the low end of the DWORD.
        DWORD stored;
        UINT bytes;
    };
    // Channels keep their top bits. Full red in R5G6B5 is five bits at the top, 0xF800. 0x800000FF
    // in A1R5G5B5 becomes the alpha bit 0x8000 plus blue 0x1F, so 0x801F. X8R8G8B8 stores 0xFF in
    // its unused byte whatever the colour's alpha, and A8 drops the colour and keeps the alpha
    // 0x7F.
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 0x80402010, 0x80402010, 4}, {D3DFMT_X8R8G8B8, 0x00402010, 0xFF402010, 4},
        {D3DFMT_R5G6B5, 0xFFFF0000, 0xF800, 2},       {D3DFMT_R5G6B5, 0xFF00FF00, 0x07E0, 2},
        {D3DFMT_A1R5G5B5, 0x800000FF, 0x801F, 2},     {D3DFMT_A4R4G4B4, 0xFF00FF00, 0xF0F0, 2},
        {D3DFMT_A8, 0x7F123456, 0x7F, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " colour " << std::hex << c.color);
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 4, c.format, D3DPOOL_DEFAULT, &surface, nullptr), D3D_OK);
        ASSERT_EQ(device->ColorFill(surface, nullptr, c.color), D3D_OK);
        // Must start at zero: for the one- and two-byte formats the copy below leaves the upper
        // bytes as they are.
        DWORD stored = 0;
        std::memcpy(&stored, const_cast<MemoryImage&>(ImageOf(surface)).At(3, 3), c.bytes);
        EXPECT_EQ(stored, c.stored);
        surface->Release();
    }
}

// Enlarges a black and a white pixel to four. Black and white make the weights of the linear
// filter readable in the result.
TEST_F(NullDeviceTest, StretchRectScalesWithPointOrLinearFilter)
{
    IDirect3DSurface9* source = MakeTarget(2, 1);
    IDirect3DSurface9* point = MakeTarget(4, 1);
    IDirect3DSurface9* linear = MakeTarget(4, 1);
    const RECT left{0, 0, 1, 1};
    const RECT right{1, 0, 2, 1};
    device->ColorFill(source, &left, 0xFF000000);
    device->ColorFill(source, &right, 0xFFFFFFFF);
    ASSERT_EQ(device->StretchRect(source, nullptr, point, nullptr, D3DTEXF_POINT), D3D_OK);
    ASSERT_EQ(device->StretchRect(source, nullptr, linear, nullptr, D3DTEXF_LINEAR), D3D_OK);
    const DWORD pointWanted[] = {0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF};
    // Pixel centres are mapped back into the source: (x + 0.5) * 2 / 4 - 0.5 gives -0.25, 0.25,
    // 0.75 and 1.25. The outer two are held at the edge pixels; the inner two mix in 25% and 75%
    // white, which is 0x40 and 0xBF.
    const DWORD linearWanted[] = {0xFF000000, 0xFF404040, 0xFFBFBFBF, 0xFFFFFFFF};
    for (UINT x = 0; x < 4; ++x)
    {
        EXPECT_EQ(Pixel32(point, x, 0), pointWanted[x]) << x;
        EXPECT_EQ(Pixel32(linear, x, 0), linearWanted[x]) << x;
    }
    IDirect3DSurface9* system = nullptr;
    device->CreateOffscreenPlainSurface(2, 1, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &system, nullptr);
    // Refused in turn: a source in system memory, a source rectangle 3 wide on a surface 2 wide,
    // and a copy of a surface onto itself.
    EXPECT_EQ(device->StretchRect(system, nullptr, point, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    const RECT outside{0, 0, 3, 1};
    EXPECT_EQ(device->StretchRect(source, &outside, point, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->StretchRect(point, &left, point, &left, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    system->Release();
    source->Release();
    point->Release();
    linear->Release();
}

// A whole depth-stencil surface copies into another of its format and size
// byte for byte: the auto depth surface's clear reaches the other one.
TEST_F(NullDeviceTest, StretchRectCopiesAWholeDepthSurface)
{
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(64, 48, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &copy, nullptr),
              D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 0.5f, 0x5A), D3D_OK);
    EXPECT_EQ(device->StretchRect(depth, nullptr, copy, nullptr, D3DTEXF_NONE), D3D_OK);
    // The four corners stand for the whole surface. 0x8000005A is the depth 0x800000 shifted up by
    // 8 bits with the stencil 0x5A below it.
    for (UINT y : {0u, 47u})
        for (UINT x : {0u, 63u})
            EXPECT_EQ(Pixel32(copy, x, y), 0x8000005Au) << x << ", " << y;
    copy->Release();
    depth->Release();
}

TEST_F(NullDeviceTest, RenderTargetDataNeedsAMatchingSystemMemorySurface)
{
    IDirect3DSurface9* target = MakeTarget(8, 8);
    struct Case
    {
        UINT width;
        D3DFORMAT format;
        D3DPOOL pool;
        HRESULT expected;
    };
    // The first row matches the 8x8 A8R8G8B8 target; each later row changes one property. X8R8G8B8
    // is refused although its pixels have the same size, so formats must be equal, and
    // D3DPOOL_SCRATCH does not pass for system memory.
    const Case cases[] = {
        {8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, D3D_OK},
        {4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, D3DERR_INVALIDCALL},
        {8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, D3DERR_INVALIDCALL},
        {8, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
        {8, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases)
    {
        IDirect3DSurface9* copy = nullptr;
        ASSERT_EQ(device->CreateOffscreenPlainSurface(c.width, 8, c.format, c.pool, &copy, nullptr), D3D_OK);
        EXPECT_EQ(device->GetRenderTargetData(target, copy), c.expected);
        copy->Release();
    }
    target->Release();
}

// A draw states the vertex range its indices may name. The device checks the indices against that
// range, and the range moved by the base index against the vertex buffer.
TEST_F(NullDeviceTest, IndexedDrawsCheckEveryIndexAgainstTheirRange)
{
    IDirect3DVertexBuffer9* vertices = nullptr;
    // Room for ten vertices of 24 bytes: position 12, diffuse colour 4 and one pair of texture
    // coordinates 8.
    ASSERT_EQ(device->CreateVertexBuffer(10 * 24, 0, 0, D3DPOOL_MANAGED, &vertices, nullptr), D3D_OK);
    IDirect3DIndexBuffer9* indices = nullptr;
    // Every pool's indices are read (FrontAnswers.IndexValuesAreCheckedInEveryPool).
    ASSERT_EQ(device->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &indices, nullptr), D3D_OK);
    void* data = nullptr;
    indices->Lock(0, 0, &data, 0);
    // Two triangles whose smallest index is 2 and largest is 5, so the tightest range is four
    // vertices from 2.
    const uint16_t values[6] = {2, 3, 4, 4, 3, 5};
    std::memcpy(data, values, sizeof(values));
    indices->Unlock();
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    device->SetStreamSource(0, vertices, 0, 24);
    device->SetIndices(indices);
    device->BeginScene();
    // The range 2 to 5 fits. In the next two calls it is one vertex too narrow: 3 to 5 misses
    // index 2, and 2 to 4 misses index 5.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 2, 4, 0, 2), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 3, 0, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 2, 3, 0, 2), D3DERR_INVALIDCALL);
    // With base 4 the highest vertex is 4 + 5 = 9, the last of the ten. Base 5 in the next call
    // would reach vertex 10.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 2, 4, 0, 2), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 5, 2, 4, 0, 2), D3DERR_INVALIDCALL);
    // Two triangles from index 3 need indices 3 to 8, but the buffer holds six. The call after it
    // is refused for drawing zero primitives.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 2, 4, 3, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 2, 4, 0, 0), D3DERR_INVALIDCALL);
    device->EndScene();
    // The two accepted draws have two triangles each; refused draws add to neither counter.
    EXPECT_EQ(controls->DrawCalls(), 2u);
    EXPECT_EQ(controls->PrimitivesDrawn(), 4u);
    vertices->Release();
    indices->Release();
}

// The last vertex needs room for the bytes the format reads, not for a full stride; a check of 3 *
// 32 = 96 bytes would refuse buffers that are large enough.
TEST_F(NullDeviceTest, DrawsNeedOnlyTheBytesTheirLastVertexReads)
{
    // Three XYZ vertices (12 bytes) 32 bytes apart: 2 * 32 + 12 bytes hold them.
    IDirect3DVertexBuffer9* exact = nullptr;
    IDirect3DVertexBuffer9* shorter = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(76, 0, 0, D3DPOOL_MANAGED, &exact, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateVertexBuffer(75, 0, 0, D3DPOOL_MANAGED, &shorter, nullptr), D3D_OK);
    device->SetFVF(D3DFVF_XYZ);
    device->BeginScene();
    device->SetStreamSource(0, exact, 0, 32);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    // Starting one vertex later, the last vertex ends at 3 * 32 + 12 = 108 bytes, past the 76.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1), D3DERR_INVALIDCALL);
    device->SetStreamSource(0, shorter, 0, 32);
    // One byte short of what the last vertex reads.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    device->SetStreamSource(0, nullptr, 0, 0);
    // The format reads stream 0, so a draw with nothing bound there is refused.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    device->EndScene();
    exact->Release();
    shorter->Release();
}

// UpdateTexture copies what has been marked dirty in the source since the last update. The source
// is filled with 1 and then with 2, so a byte of the destination tells which fill reached it.
TEST_F(NullDeviceTest, UpdateTextureCopiesOnlyTheDirtyRegion)
{
    IDirect3DTexture9* source = nullptr;
    IDirect3DTexture9* dest = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8, D3DPOOL_SYSTEMMEM, &source, nullptr), D3D_OK);
    // Dynamic usage lets a default-pool texture be locked, which destByte needs.
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8, D3DPOOL_DEFAULT, &dest, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    source->LockRect(0, &locked, nullptr, 0);
    // 64 bytes cover the level: 8 rows of 8 one-byte pixels with no padding between rows.
    std::memset(locked.pBits, 1, 64);
    source->UnlockRect(0);
    ASSERT_EQ(device->UpdateTexture(source, dest), D3D_OK);
    // Unlocks before it returns, so the next UpdateTexture finds the destination unlocked.
    const auto destByte = [&](UINT x, UINT y) {
        D3DLOCKED_RECT read;
        dest->LockRect(0, &read, nullptr, D3DLOCK_READONLY);
        const uint8_t value = static_cast<uint8_t*>(read.pBits)[y * read.Pitch + x];
        dest->UnlockRect(0);
        return value;
    };
    EXPECT_EQ(destByte(7, 7), 1);

    // Changes the source without marking it. The update that follows succeeds but copies nothing,
    // so the destination keeps 1; this also shows that the first update cleared the earlier mark.
    source->LockRect(0, &locked, nullptr, D3DLOCK_NO_DIRTY_UPDATE);
    std::memset(locked.pBits, 2, 64);
    source->UnlockRect(0);
    ASSERT_EQ(device->UpdateTexture(source, dest), D3D_OK);
    EXPECT_EQ(destByte(7, 7), 1);

    const RECT corner{6, 6, 8, 8};
    // Marks the 2x2 corner by hand. The next update brings the 2 to pixel 7,7, while 0,0 keeps its
    // 1 although the source holds 2 there as well.
    source->AddDirtyRect(&corner);
    ASSERT_EQ(device->UpdateTexture(source, dest), D3D_OK);
    EXPECT_EQ(destByte(7, 7), 2);
    EXPECT_EQ(destByte(0, 0), 1);
    source->Release();
    dest->Release();
}

TEST_F(NullDeviceTest, CreateDeviceChecksThePresentationParameters)
{
    struct Case
    {
        const char* name;
        // Applied to valid windowed parameters, so a row describes just its difference from them.
        // The lambdas capture nothing and therefore convert to a plain function pointer.
        void (*change)(D3DPRESENT_PARAMETERS&);
        HRESULT expected;
    };
    // Windowed sizes are free and 0 means a default, while a full-screen size must be a known
    // mode: 1024x768 is one, 1000x48 is not. Four samples are offered and three are not. Two
    // samples with quality 1 are refused because the quality is out of range.
    const Case cases[] = {
        {"windowed default size", [](D3DPRESENT_PARAMETERS& p) { p.BackBufferWidth = p.BackBufferHeight = 0; },
         D3D_OK},
        {"full screen mode",
         [](D3DPRESENT_PARAMETERS& p) { p.Windowed = FALSE, p.BackBufferWidth = 1024, p.BackBufferHeight = 768; },
         D3D_OK},
        {"full screen unknown mode", [](D3DPRESENT_PARAMETERS& p) { p.Windowed = FALSE, p.BackBufferWidth = 1000; },
         D3DERR_INVALIDCALL},
        {"four back buffers", [](D3DPRESENT_PARAMETERS& p) { p.BackBufferCount = 4; }, D3DERR_INVALIDCALL},
        {"depth format not depth", [](D3DPRESENT_PARAMETERS& p) { p.AutoDepthStencilFormat = D3DFMT_A8R8G8B8; },
         D3DERR_INVALIDCALL},
        {"multisample offered", [](D3DPRESENT_PARAMETERS& p) { p.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES; },
         D3D_OK},
        {"multisample refused", [](D3DPRESENT_PARAMETERS& p) { p.MultiSampleType = D3DMULTISAMPLE_3_SAMPLES; },
         D3DERR_INVALIDCALL},
        {"multisample quality too high",
         [](D3DPRESENT_PARAMETERS& p) { p.MultiSampleType = D3DMULTISAMPLE_2_SAMPLES, p.MultiSampleQuality = 1; },
         D3DERR_INVALIDCALL},
        {"display format", [](D3DPRESENT_PARAMETERS& p) { p.BackBufferFormat = D3DFMT_A8; }, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        D3DPRESENT_PARAMETERS parameters = Windowed(64, 48);
        c.change(parameters);
        IDirect3DDevice9* made = nullptr;
        EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters,
                                    &made),
                  c.expected);
        if (made != nullptr)
        {
            // CreateDevice writes the size it chose back into the parameters. This matters for the
            // row that passes 0 for both dimensions.
            EXPECT_NE(parameters.BackBufferWidth, 0u);
            made->Release();
        }
    }
    // Forces the outcome of device creation, so even valid parameters fail; the out pointer must
    // then be null.
    controls->SetCreateDeviceResult(D3DERR_NOTAVAILABLE);
    D3DPRESENT_PARAMETERS parameters = Windowed(64, 48);
    IDirect3DDevice9* made = nullptr;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &made),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(made, nullptr);
}

// Binding target 0 sets the viewport and the scissor rectangle to its full size. Other tests rely
// on this when they clear a new target without setting a viewport.
TEST_F(NullDeviceTest, SettingTargetZeroCoversItWithViewportAndScissor)
{
    IDirect3DSurface9* target = MakeTarget(20, 10);
    ASSERT_EQ(device->SetRenderTarget(0, target), D3D_OK);
    D3DVIEWPORT9 viewport;
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 20u);
    EXPECT_EQ(viewport.Height, 10u);
    RECT scissor;
    device->GetScissorRect(&scissor);
    EXPECT_EQ(scissor.right, 20);
    // Slot 0 cannot be emptied.
    EXPECT_EQ(device->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    IDirect3DSurface9* plain = nullptr;
    device->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &plain, nullptr);
    // A plain offscreen surface was not created as a render target, so it cannot be bound as one.
    EXPECT_EQ(device->SetRenderTarget(1, plain), D3DERR_INVALIDCALL);
    // A value that is not null beforehand shows that the failing call writes null itself. It is
    // compared and not followed.
    IDirect3DSurface9* none = reinterpret_cast<IDirect3DSurface9*>(1);
    EXPECT_EQ(device->GetRenderTarget(1, &none), D3DERR_NOTFOUND);
    EXPECT_EQ(none, nullptr);
    plain->Release();
    target->Release();
}

TEST_F(NullDeviceTest, MultiplyTransformPutsTheGivenMatrixFirst)
{
    D3DMATRIX translate = D3DIdentityMatrix();
    translate._41 = 2.0f;
    D3DMATRIX scale = D3DIdentityMatrix();
    scale._11 = 3.0f;
    device->SetTransform(D3DTS_WORLD, &scale);
    // Stores given * current. With the factors the other way round _41 would stay 2 instead of
    // becoming 3 * 2 = 6.
    ASSERT_EQ(device->MultiplyTransform(D3DTS_WORLD, &translate), D3D_OK);
    D3DMATRIX world;
    device->GetTransform(D3DTS_WORLD, &world);
    // translate * scale: the translation is scaled too.
    EXPECT_EQ(world._41, 6.0f);
    EXPECT_EQ(world._11, 3.0f);
}

TEST_F(NullDeviceTest, FlexibleFormatAndDeclarationReplaceEachOther)
{
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    device->SetFVF(D3DFVF_XYZ);
    device->SetVertexDeclaration(declaration);
    // Starts nonzero so that the 0 must have been written by GetFVF: once a declaration is set, no
    // flexible format is in force.
    DWORD fvf = 1;
    device->GetFVF(&fvf);
    EXPECT_EQ(fvf, 0u);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    // The format's own declaration replaces the one set.
    IDirect3DVertexDeclaration9* bound = nullptr;
    ASSERT_EQ(device->GetVertexDeclaration(&bound), D3D_OK);
    ASSERT_NE(bound, nullptr);
    EXPECT_NE(bound, declaration);
    D3DVERTEXELEMENT9 read[4] = {};
    // Goes in as the room in the array and comes out as the number of elements, end marker
    // included: position, normal and the marker make 3.
    UINT count = 4;
    ASSERT_EQ(bound->GetDeclaration(read, &count), D3D_OK);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(read[0].Usage, D3DDECLUSAGE_POSITION);
    EXPECT_EQ(read[1].Usage, D3DDECLUSAGE_NORMAL);
    // The normal follows the position's three floats, so it starts at byte 12.
    EXPECT_EQ(read[1].Offset, 12);
    // Stream 0xFF marks the end of a declaration.
    EXPECT_EQ(read[2].Stream, 0xFF);
    // GetVertexDeclaration added a reference.
    bound->Release();
    // A format without a position is refused.
    EXPECT_EQ(device->SetFVF(D3DFVF_NORMAL), D3DERR_INVALIDCALL);
    declaration->Release();
}

// The null device answers an occlusion query with a count of primitives, not of visible pixels.
TEST_F(NullDeviceTest, OcclusionQueriesCountThePrimitivesBetweenTheirMarks)
{
    IDirect3DQuery9* query = nullptr;
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query), D3D_OK);
    device->SetFVF(D3DFVF_XYZRHW);
    const float vertices[6][4] = {};
    device->BeginScene();
    // Drawn before the begin mark, so these two triangles must not be counted. Between the marks
    // come one triangle and five points, which make 6.
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, vertices, 16);
    query->Issue(D3DISSUE_BEGIN);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 16);
    device->DrawPrimitiveUP(D3DPT_POINTLIST, 5, vertices, 16);
    query->Issue(D3DISSUE_END);
    device->EndScene();
    DWORD count = 0;
    ASSERT_EQ(query->GetData(&count, sizeof(count), D3DGETDATA_FLUSH), S_OK);
    EXPECT_EQ(count, 6u);
    // Refused: an Issue that is neither a begin nor an end, and a result buffer of 2 bytes,
    // smaller than the DWORD count.
    EXPECT_EQ(query->Issue(0), D3DERR_INVALIDCALL);
    EXPECT_EQ(query->GetData(&count, 2, 0), D3DERR_INVALIDCALL);
    query->Release();
    // A null out pointer asks just whether the query type is supported.
    EXPECT_EQ(device->CreateQuery(D3DQUERYTYPE_VCACHE, nullptr), D3DERR_NOTAVAILABLE);
}

TEST_F(NullDeviceTest, TraceKeepsEachCallWithItsResult)
{
    // Drops the lines left by the fixture's own setup calls.
    controls->ClearTrace();
    IDirect3DTexture9* texture = nullptr;
    device->CreateTexture(16, 8, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &texture, nullptr);
    device->SetTexture(2, texture);
    device->SetTexture(99, texture);
    device->BeginScene();
    // Usage is written in hexadecimal and the format in decimal: 894720068 is D3DFMT_DXT5. The
    // refused call for stage 99 is kept with its error, and objects appear by kind, not by
    // address, so lines can be compared between runs.
    const std::vector<std::string> wanted = {
        "CreateTexture(16, 8, 1, 0x0, 894720068, 1) = D3D_OK",
        "SetTexture(2, texture) = D3D_OK",
        "SetTexture(99, texture) = D3DERR_INVALIDCALL",
        "BeginScene() = D3D_OK",
    };
    // Read before EndScene, which would add another line.
    EXPECT_EQ(controls->TraceLines(), wanted);
    device->EndScene();
    texture->Release();
}

TEST_F(NullDeviceTest, TraceKeepsOnlyTheLatestLines)
{
    controls->ClearTrace();
    // Two calls more than the trace holds, with the values 0 to kNullTraceLines + 1. The lines for
    // 0 and 1 drop out, so the oldest one left shows 0x2.
    for (size_t i = 0; i < kNullTraceLines + 2; ++i)
        device->SetRenderState(D3DRS_ALPHAREF, DWORD(i));
    const std::vector<std::string> lines = controls->TraceLines();
    ASSERT_EQ(lines.size(), kNullTraceLines);
    EXPECT_EQ(lines.front(), "SetRenderState(24, 0x2) = D3D_OK");
    char last[64];
    std::snprintf(last, sizeof(last), "SetRenderState(24, 0x%zX) = D3D_OK", kNullTraceLines + 1);
    EXPECT_EQ(lines.back(), last);
}

// A stage without texture whose operation reads the texture passes its input
// on, colour and alpha alike; the null device runs the stages the front reads.
TEST_F(NullDeviceTest, StagesWithoutTextureThatReadItPassTheirInputOn)
{
    struct Case
    {
        const char* what;
        DWORD op;
        DWORD args[3]; // ARG0, ARG1, ARG2
        bool textured;
        // True when the stage is expected to run as SELECTARG1 of CURRENT instead of the operation
        // that was set.
        bool passes;
    };
    // What counts is whether the operation reads the texture, not whether an argument names it.
    // ADD ignores ARG0, so a texture there changes nothing, while LERP reads all three.
    // BLENDTEXTUREALPHA reads the texture's alpha without naming it, and D3DTA_COMPLEMENT on an
    // argument must not hide the texture beneath.
    const Case cases[] = {
        {"default MODULATE", D3DTOP_MODULATE, {D3DTA_CURRENT, D3DTA_TEXTURE, D3DTA_CURRENT}, false, true},
        {"default SELECTARG1", D3DTOP_SELECTARG1, {D3DTA_CURRENT, D3DTA_TEXTURE, D3DTA_CURRENT}, false, true},
        {"textured", D3DTOP_SELECTARG1, {D3DTA_CURRENT, D3DTA_TEXTURE, D3DTA_CURRENT}, true, false},
        {"texture not read", D3DTOP_SELECTARG2, {D3DTA_CURRENT, D3DTA_TEXTURE, D3DTA_DIFFUSE}, false, false},
        {"second argument", D3DTOP_ADD, {D3DTA_CURRENT, D3DTA_DIFFUSE, D3DTA_TEXTURE | D3DTA_COMPLEMENT}, false, true},
        {"third argument of LERP", D3DTOP_LERP, {D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TFACTOR}, false, true},
        {"third argument unread", D3DTOP_ADD, {D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TFACTOR}, false, false},
        {"texture alpha blend", D3DTOP_BLENDTEXTUREALPHA, {D3DTA_CURRENT, D3DTA_DIFFUSE, D3DTA_TFACTOR}, false, true},
        {"no texture argument", D3DTOP_MODULATE, {D3DTA_CURRENT, D3DTA_DIFFUSE, D3DTA_TFACTOR}, false, false},
    };
    // In the managed pool, so it lives through the resets in the loop without blocking them.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    const float vertices[3][4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    ASSERT_EQ(device->SetFVF(D3DFVF_XYZRHW), D3D_OK);
    // The table runs once against the colour states and once against the alpha states of stage 0.
    for (bool alpha : {false, true})
        for (const Case& c : cases)
        {
            D3DPRESENT_PARAMETERS parameters = Windowed(64, 48);
            // Returns the stage states to their defaults so a case does not inherit the last
            // one's. The vertex format goes with them and is set again.
            ASSERT_EQ(device->Reset(&parameters), D3D_OK);
            device->SetFVF(D3DFVF_XYZRHW);
            const DWORD opState = alpha ? D3DTSS_ALPHAOP : D3DTSS_COLOROP;
            const DWORD argStates[3] = {alpha ? DWORD(D3DTSS_ALPHAARG0) : DWORD(D3DTSS_COLORARG0),
                                        alpha ? DWORD(D3DTSS_ALPHAARG1) : DWORD(D3DTSS_COLORARG1),
                                        alpha ? DWORD(D3DTSS_ALPHAARG2) : DWORD(D3DTSS_COLORARG2)};
            device->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(opState), c.op);
            for (int a = 0; a < 3; ++a)
                device->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(argStates[a]), c.args[a]);
            device->SetTexture(0, c.textured ? texture : nullptr);
            ASSERT_EQ(device->BeginScene(), D3D_OK);
            ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, sizeof(vertices[0])), D3D_OK);
            device->EndScene();
            device->SetTexture(0, nullptr);
            const std::vector<D3DStageRun> stages = controls->DrawnStages();
            // Just stage 0 is reported: stage 1 is disabled by default, and that ends the chain.
            ASSERT_EQ(stages.size(), 1u) << c.what;
            const DWORD op = alpha ? stages[0].alphaOp : stages[0].colorOp;
            const DWORD* args = alpha ? stages[0].alphaArgs : stages[0].colorArgs;
            // The half this pass did not set. With a texture it runs its default, MODULATE for
            // colour or SELECTARG1 for alpha; without one both defaults read the texture and
            // become SELECTARG1 of the input.
            const DWORD other = alpha ? stages[0].colorOp : stages[0].alphaOp;
            if (c.passes)
            {
                EXPECT_EQ(op, DWORD(D3DTOP_SELECTARG1)) << c.what << (alpha ? " (alpha)" : " (colour)");
                EXPECT_EQ(args[1], D3DTA_CURRENT) << c.what << (alpha ? " (alpha)" : " (colour)");
            }
            else
            {
                EXPECT_EQ(op, c.op) << c.what << (alpha ? " (alpha)" : " (colour)");
                for (int a = 0; a < 3; ++a)
                    EXPECT_EQ(args[a], c.args[a]) << c.what << " argument " << a;
            }
            // The other half keeps its default: untextured, it passes on too.
            EXPECT_EQ(other, c.textured ? DWORD(alpha ? D3DTOP_MODULATE : D3DTOP_SELECTARG1)
                                        : DWORD(D3DTOP_SELECTARG1))
                << c.what;
        }
    texture->Release();
}

// With the default states and no texture, the alpha a draw reaches the alpha
// test with is the vertex alpha (stage 0's input), as the colour is.
TEST_F(NullDeviceTest, DefaultStagesWithoutTextureRunTheVertexColourAndAlpha)
{
    const float vertices[3][4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    device->SetFVF(D3DFVF_XYZRHW);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // There is nothing to report before the first draw, even inside a scene.
    EXPECT_TRUE(controls->DrawnStages().empty());
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, sizeof(vertices[0])), D3D_OK);
    device->EndScene();
    const std::vector<D3DStageRun> stages = controls->DrawnStages();
    ASSERT_EQ(stages.size(), 1u);
    EXPECT_EQ(stages[0].colorOp, DWORD(D3DTOP_SELECTARG1));
    // At stage 0 there is no earlier result, so CURRENT means the vertex's diffuse colour.
    EXPECT_EQ(stages[0].colorArgs[1], D3DTA_CURRENT);
    EXPECT_EQ(stages[0].alphaOp, DWORD(D3DTOP_SELECTARG1));
    EXPECT_EQ(stages[0].alphaArgs[1], D3DTA_CURRENT);
}

}  // namespace

TEST_F(NullDeviceTest, AWaitingClearIsMadeBeforeAnythingThatWouldSeeIt)
{
    // Each call that draws, copies, reads, presents or moves the viewport
    // finds the frame cleared as a clear at once would have left it; until
    // then the surfaces are untouched.
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    // Same size and format as the back buffer, so it can replace the whole of it; the
    // system-memory copy matches too, as GetRenderTargetData demands.
    IDirect3DSurface9* source = MakeTarget(64, 48, D3DFMT_X8R8G8B8);
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(64, 48, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
    ASSERT_EQ(device->ColorFill(source, nullptr, 0xFF00FF00), D3D_OK);
    // The partial fill and the partial copy stay inside this corner, which leaves pixel 20,20 to
    // show the clear.
    const RECT corner{0, 0, 8, 8};
    const float vertices[3][5] = {};
    struct Case
    {
        const char* name;
        std::function<void()> act;
        bool red20; // pixel 20,20 shows the clear afterwards
    };
    // All but the last row leave part of the target showing the clear, so it has to be made first.
    // The last overwrites the whole colour surface, so the colour part of the clear can be
    // dropped.
    const Case cases[] = {
        {"draw",
         [&] {
             device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
             device->BeginScene();
             EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 20), D3D_OK);
             device->EndScene();
         },
         true},
        {"fill of a part", [&] { EXPECT_EQ(device->ColorFill(back, &corner, 0xFF0000FF), D3D_OK); }, true},
        {"copy of a part",
         [&] { EXPECT_EQ(device->StretchRect(source, &corner, back, &corner, D3DTEXF_NONE), D3D_OK); }, true},
        {"read back", [&] { EXPECT_EQ(device->GetRenderTargetData(back, copy), D3D_OK); }, true},
        {"present", [&] { EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK); }, true},
        {"another viewport",
         [&] {
             D3DVIEWPORT9 viewport{0, 0, 4, 4, 0.0f, 1.0f};
             EXPECT_EQ(device->SetViewport(&viewport), D3D_OK);
         },
         true},
        {"whole copy from another surface",
         [&] { EXPECT_EQ(device->StretchRect(source, nullptr, back, nullptr, D3DTEXF_NONE), D3D_OK); }, false},
    };
    controls->SetTraceEnabled(true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The viewport row leaves a 4x4 viewport behind, and the clear has to cover the target to
        // be put off.
        D3DVIEWPORT9 whole{0, 0, 64, 48, 0.0f, 1.0f};
        ASSERT_EQ(device->SetViewport(&whole), D3D_OK);
        // Sets a known start of black, depth 1 and stencil 0. It comes before ClearTrace so that
        // its own line is not mistaken for the put-off clear.
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f,
                                0),
                  D3D_OK);
        controls->ClearTrace();
        ASSERT_EQ(D3DClearLater(device, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFFFF0000, 0.5f,
                                0x5A),
                  D3D_OK);
        EXPECT_TRUE(D3DClearWaitsFor(device, back));
        // Not the bound target, so the clear does not concern it.
        EXPECT_FALSE(D3DClearWaitsFor(device, source));
        EXPECT_EQ(Pixel32(back, 20, 20) & 0xFFFFFFu, 0u) << "not cleared yet";
        EXPECT_EQ(Pixel32(depth, 20, 20), 0xFFFFFF00u);
        c.act();
        EXPECT_FALSE(D3DClearWaitsFor(device, back));
        EXPECT_EQ(Pixel32(back, 20, 20) & 0xFFFFFFu, c.red20 ? 0xFF0000u : 0x00FF00u);
        const std::vector<std::string> lines = controls->TraceLines();
        // rfind with position 0 can match just at the start of the line, which makes it a prefix
        // test.
        const auto clear = std::find_if(lines.begin(), lines.end(),
                                        [](const std::string& line) { return line.rfind("Clear(", 0) == 0; });
        if (c.red20)
        {
            // Made once, before the call, with the viewport of its time.
            ASSERT_NE(clear, lines.end());
            // 0x7 joins the target, depth and stencil flags, and 90 is the stencil value 0x5A in
            // decimal.
            EXPECT_EQ(*clear, "Clear(0, 0x7, 0xFFFF0000, 0.5, 90) = D3D_OK");
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [](const std::string& line) { return line.rfind("Clear(", 0) == 0; }),
                      1);
            // In the viewport case this pixel lies outside the new 4x4 viewport, so it is red only
            // if the clear ran before the change.
            EXPECT_EQ(Pixel32(back, 63, 47) & 0xFFFFFFu, 0xFF0000u);
            EXPECT_EQ(Pixel32(depth, 20, 20), 0x8000005Au);
        }
        else
        {
            // The copy took the place of the colour; depth and stencil wait
            // for the next draw.
            EXPECT_EQ(clear, lines.end());
            EXPECT_EQ(Pixel32(depth, 20, 20), 0xFFFFFF00u);
            device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
            device->BeginScene();
            EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 20), D3D_OK);
            device->EndScene();
            // The draw makes what was left of the clear, depth and stencil. The copied green
            // staying in the back buffer shows that the colour part was dropped.
            EXPECT_EQ(Pixel32(depth, 20, 20), 0x8000005Au);
            EXPECT_EQ(Pixel32(back, 20, 20) & 0xFFFFFFu, 0x00FF00u);
        }
    }
    controls->SetTraceEnabled(false);
    copy->Release();
    source->Release();
    depth->Release();
    back->Release();
}

TEST_F(NullDeviceTest, ARefusedWholeCopyLeavesTheClearWaiting)
{
    // A copy the device refuses does not take the clear's place; a later
    // clear that covers it replaces it; a lockable target is cleared at once.
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    IDirect3DSurface9* source = MakeTarget(64, 48, D3DFMT_X8R8G8B8);
    ASSERT_EQ(device->ColorFill(source, nullptr, 0xFF00FF00), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(D3DClearLater(device, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    // StretchRect does not take the anisotropic filter. Had the clear been dropped before the copy
    // was checked, its colour would be lost.
    EXPECT_EQ(device->StretchRect(source, nullptr, back, nullptr, D3DTEXF_ANISOTROPIC), D3DERR_INVALIDCALL);
    EXPECT_TRUE(D3DClearWaitsFor(device, back));
    // Covers the same target and so takes the red clear's place. The pixel stays black until
    // Present, and then turns blue without red being written.
    ASSERT_EQ(D3DClearLater(device, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0), D3D_OK);
    EXPECT_EQ(Pixel32(back, 5, 5) & 0xFFFFFFu, 0u) << "neither clear made yet";
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(Pixel32(back, 5, 5) & 0xFFFFFFu, 0x0000FFu);
    // A target a lock can look into is cleared at once.
    IDirect3DSurface9* lockable = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(64, 48, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &lockable, nullptr),
              D3D_OK);
    // Binding the target also widens the viewport to it, so the lockable flag is what makes the
    // next clear run at once.
    ASSERT_EQ(device->SetRenderTarget(0, lockable), D3D_OK);
    ASSERT_EQ(D3DClearLater(device, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    EXPECT_FALSE(D3DClearWaitsFor(device, lockable));
    EXPECT_EQ(Pixel32(lockable, 5, 5) & 0xFFFFFFu, 0xFF0000u);
    ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
    // The depth is checked at the call, so the error comes back here and not at some later draw.
    EXPECT_EQ(D3DClearLater(device, D3DCLEAR_ZBUFFER, 0, 1.5f, 0), D3DERR_INVALIDCALL);
    // Target 0 set again widens the viewport: the clear waiting inside the
    // narrow one is made first, inside it.
    D3DVIEWPORT9 narrow{0, 0, 8, 8, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&narrow), D3D_OK);
    ASSERT_EQ(D3DClearLater(device, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    EXPECT_FALSE(D3DClearWaitsFor(device, back)) << "it does not cover the target";
    // Still blue: the narrow clear is waiting although D3DClearWaitsFor answers false, because
    // that asks about a clear covering the whole target.
    EXPECT_EQ(Pixel32(back, 5, 5) & 0xFFFFFFu, 0x0000FFu);
    ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
    EXPECT_EQ(Pixel32(back, 5, 5) & 0xFFFFFFu, 0x00FF00u);
    // Outside the 8x8 viewport, so still blue. The present below checks that the clear is not made
    // again with the wider viewport.
    EXPECT_EQ(Pixel32(back, 20, 20) & 0xFFFFFFu, 0x0000FFu);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(Pixel32(back, 20, 20) & 0xFFFFFFu, 0x0000FFu);
    lockable->Release();
    source->Release();
    back->Release();
}

TEST_F(NullDeviceTest, WarmDrawsAndClearsHandOutNoBlocks)
{
    // What a frame asks of the device, each call made once to warm up and
    // then counted; the trace, which keeps lines of its own, is off.
    controls->SetTraceEnabled(false);
    // Its 20 bytes match D3DFVF_XYZRHW | D3DFVF_DIFFUSE, the format the draws set.
    struct Vertex
    {
        float x, y, z, rhw;
        DWORD colour;
    };
    const Vertex vertices[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF},
                                {20, 0, 0.5f, 1, 0xFFFFFFFF},
                                {20, 20, 0.5f, 1, 0xFFFFFFFF},
                                {0, 20, 0.5f, 1, 0xFFFFFFFF}};
    const WORD indices[6] = {0, 1, 2, 0, 2, 3};
    const D3DRECT rects[] = {{0, 0, 16, 6}, {9, 9, 16, 16}};
    struct Case
    {
        const char* name;
        std::function<void()> act;
    };
    // The rows share one device and run in order, so the draws set their own vertex format after
    // the row that switches to another one.
    const Case cases[] = {
        {"flexible format", [&] { EXPECT_EQ(device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), D3D_OK); }},
        {"another flexible format", [&] { EXPECT_EQ(device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2), D3D_OK); }},
        {"user-pointer draw",
         [&] {
             device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
             device->BeginScene();
             EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, vertices, sizeof(Vertex)), D3D_OK);
             device->EndScene();
         }},
        {"indexed user-pointer draw",
         [&] {
             device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
             device->BeginScene();
             EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, vertices,
                                                      sizeof(Vertex)),
                       D3D_OK);
             device->EndScene();
         }},
        {"whole clear",
         [&] {
             EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
         }},
        {"clear of rectangles",
         [&] { EXPECT_EQ(device->Clear(2, rects, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0), D3D_OK); }},
        {"present", [&] { EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The first run may allocate, for instance for storage that is kept afterwards; the second
        // must manage with what is there.
        c.act();
        uint64_t blocks = 0;
        {
            // Lives just around the repeated call, and the count is taken inside the scope. The
            // comparison stays outside, so a failure message cannot add to the count.
            BlockCounter counter;
            c.act();
            blocks = counter.Count();
        }
        EXPECT_EQ(blocks, 0u);
    }
}
