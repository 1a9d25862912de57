// The gl device leaves out the depth and stencil part of a clear when the
// surface still holds the values of an earlier clear of its whole. Whatever
// may have written it since must make the next clear happen: each case writes
// the depth-stencil surface one way between two clears, then a probe quad
// shows what the surface holds.

#include "d3d9_gl_fixture.h"

#include <functional>

namespace {

class GlDepthClear : public GlDeviceTest
{
protected:
    // Where the probe looks: outside the small target of the cases below.
    static constexpr UINT kProbeX = 40;
    static constexpr UINT kProbeY = 30;

    void SetUp() override
    {
        GlDeviceTest::SetUp();
        ASSERT_EQ(device->GetRenderTarget(0, &backBuffer), D3D_OK);
        ASSERT_EQ(device->GetDepthStencilSurface(&autoDepth), D3D_OK);
    }
    void TearDown() override
    {
        for (IUnknown* object : std::initializer_list<IUnknown*>{backBuffer, autoDepth})
            if (object)
                object->Release();
        GlDeviceTest::TearDown();
    }

    // The swap surfaces, the whole viewport, depth test and writes on, stencil off.
    void Defaults()
    {
        device->SetRenderTarget(0, backBuffer);
        device->SetDepthStencilSurface(autoDepth);
        D3DVIEWPORT9 whole{0, 0, kWidth, kHeight, 0.0f, 1.0f};
        device->SetViewport(&whole);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
        device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        device->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFF);
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    }

    void ClearDepth(DWORD flags, float z, DWORD stencil)
    {
        ASSERT_EQ(device->Clear(0, nullptr, flags, 0xff000000, z, stencil), D3D_OK);
    }

    // A quad over the whole target at depth z with the current states.
    void DrawAt(float z, D3DCOLOR colour)
    {
        std::vector<GlTestVertex> vertices = GlKit::Quad(0, 0, float(kWidth), float(kHeight), colour);
        for (GlTestVertex& v : vertices)
            v.z = z;
        UseQuadPrograms(false);
        device->BeginScene();
        EXPECT_EQ(DrawVertices(vertices), D3D_OK);
        device->EndScene();
    }

    // Whether a quad at depth z passes a LESS test and a stencil test EQUAL
    // to stencil at the probe's pixel; it writes neither depth nor stencil.
    bool ProbeShows(float z, DWORD stencil)
    {
        device->SetRenderTarget(0, backBuffer);
        device->SetDepthStencilSurface(autoDepth);
        D3DVIEWPORT9 whole{0, 0, kWidth, kHeight, 0.0f, 1.0f};
        device->SetViewport(&whole);
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0), D3D_OK);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
        device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
        device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        device->SetRenderState(D3DRS_STENCILREF, stencil);
        device->SetRenderState(D3DRS_STENCILMASK, 0xFF);
        device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        device->SetRenderState(D3DRS_STENCILWRITEMASK, 0);
        DrawAt(z, 0xff00ff00);
        return ReadBackBuffer()[kProbeY * kWidth + kProbeX] == 0xff00ff00u;
    }

    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DSurface9* autoDepth = nullptr;
};

// A depth-stencil surface of the back buffer's size holding depth z.
IDirect3DSurface9* DepthSurfaceHolding(IDirect3DDevice9* device, UINT width, UINT height, float z)
{
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(device->CreateDepthStencilSurface(width, height, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                 &surface, nullptr)))
        return nullptr;
    IDirect3DSurface9* old = nullptr;
    device->GetDepthStencilSurface(&old);
    device->SetDepthStencilSurface(surface);
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, z, 0);
    device->SetDepthStencilSurface(old);
    if (old)
        old->Release();
    return surface;
}

} // namespace

TEST_F(GlDepthClear, AClearAfterAnythingThatMayHaveWrittenTheSurfaceHappens)
{
    // After a whole clear to depth 1 and stencil 0, each case writes the
    // surface one way, then clears it whole to z and stencil: the probe's
    // pixel must hold those.
    struct Case
    {
        const char* name;
        std::function<void()> write;
        float z;
        DWORD stencil;
    };
    IDirect3DSurface9* small = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &small, nullptr),
              D3D_OK);
    const D3DRECT overProbe{32, 24, 64, 48};
    const D3DRECT corner{0, 0, 16, 16};
    const Case cases[] = {
        {"a draw with depth writes", [&] { DrawAt(0.25f, 0xffff0000); }, 1.0f, 0},
        {"a draw with depth writes after a clear of the depth alone",
         [&] {
             ClearDepth(D3DCLEAR_ZBUFFER, 1.0f, 0);
             DrawAt(0.25f, 0xffff0000);
         },
         1.0f, 0},
        {"a draw writing stencil without a depth test",
         [&] {
             device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
             device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
             device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
             device->SetRenderState(D3DRS_STENCILREF, 7);
             DrawAt(0.9f, 0xffff0000);
         },
         1.0f, 0},
        {"a clear to other values", [&] { ClearDepth(D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0.25f, 7); }, 1.0f, 0},
        {"a clear of the depth to another value", [&] { ClearDepth(D3DCLEAR_ZBUFFER, 0.25f, 0); }, 1.0f, 0},
        {"a clear of the stencil to another value", [&] { ClearDepth(D3DCLEAR_STENCIL, 1.0f, 7); }, 1.0f, 0},
        {"a clear of the depth alone, then of both",
         [&] { ClearDepth(D3DCLEAR_ZBUFFER, 0.25f, 7); }, 0.25f, 7},
        {"a clear of a rectangle over the probe",
         [&] { ASSERT_EQ(device->Clear(1, &overProbe, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 0.25f, 7), D3D_OK); },
         1.0f, 0},
        {"a clear of a rectangle away from the probe",
         [&] { ASSERT_EQ(device->Clear(1, &corner, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 0.25f, 7), D3D_OK); },
         0.25f, 7},
        {"a clear inside a viewport over the probe",
         [&] {
             D3DVIEWPORT9 part{32, 24, 32, 24, 0.0f, 1.0f};
             device->SetViewport(&part);
             ClearDepth(D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0.25f, 7);
         },
         1.0f, 0},
        {"a clear inside a viewport away from the probe",
         [&] {
             D3DVIEWPORT9 part{0, 0, 16, 16, 0.0f, 1.0f};
             device->SetViewport(&part);
             ClearDepth(D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0.25f, 7);
         },
         0.25f, 7},
        {"a clear inside a scissor rectangle over the probe",
         [&] {
             RECT scissor{32, 24, 64, 48};
             device->SetScissorRect(&scissor);
             device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
             ClearDepth(D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0.25f, 7);
         },
         1.0f, 0},
        {"a clear inside a scissor rectangle away from the probe",
         [&] {
             RECT scissor{0, 0, 16, 16};
             device->SetScissorRect(&scissor);
             device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
             ClearDepth(D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0.25f, 7);
         },
         0.25f, 7},
        // The depth surface outlives the 16 x 16 target: a clear through it
        // reaches its corner only.
        {"a clear through a smaller target",
         [&] {
             device->SetRenderTarget(0, small);
             ClearDepth(D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0.25f, 7);
         },
         0.25f, 7},
        {"a copy from another depth surface",
         [&] {
             IDirect3DSurface9* other = DepthSurfaceHolding(device, kWidth, kHeight, 0.25f);
             ASSERT_NE(other, nullptr);
             EXPECT_EQ(device->StretchRect(other, nullptr, autoDepth, nullptr, D3DTEXF_NONE), D3D_OK);
             other->Release();
         },
         1.0f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Defaults();
        ClearDepth(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 1.0f, 0);
        c.write();
        Defaults();
        ClearDepth(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, c.z, c.stencil);
        EXPECT_TRUE(ProbeShows(c.z - 0.0625f, c.stencil)) << "depth or stencil of the write stayed";
        EXPECT_FALSE(ProbeShows(c.z + 0.0625f, c.stencil)) << "depth of the write stayed";
    }
    small->Release();
}

TEST_F(GlDepthClear, ADrawThatWritesNeitherDepthNorStencilKeepsTheClearedValues)
{
    // Depth test on without writes, then a repeated clear: the values hold.
    Defaults();
    ClearDepth(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0.75f, 3);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    DrawAt(0.25f, 0xffff0000);
    Defaults();
    ClearDepth(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0.75f, 3);
    EXPECT_TRUE(ProbeShows(0.5f, 3));
    EXPECT_FALSE(ProbeShows(0.8f, 3));
    EXPECT_FALSE(ProbeShows(0.5f, 0));
}

TEST_F(GlDepthClear, AResetSurfaceIsClearedAgain)
{
    Defaults();
    ClearDepth(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 1.0f, 0);
    DrawAt(0.25f, 0xffff0000);
    ClearDepth(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 1.0f, 0);
    backBuffer->Release();
    backBuffer = nullptr;
    autoDepth->Release();
    autoDepth = nullptr;
    D3DPRESENT_PARAMETERS parameters = GlKit::PresentParameters(kWidth, kHeight);
    ASSERT_EQ(device->Reset(&parameters), D3D_OK);
    ASSERT_EQ(device->GetRenderTarget(0, &backBuffer), D3D_OK);
    ASSERT_EQ(device->GetDepthStencilSurface(&autoDepth), D3D_OK);
    // The new surfaces hold whatever the driver gave them (zeros on
    // llvmpipe), never the values cleared into the old ones.
    Defaults();
    ClearDepth(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 1.0f, 0);
    EXPECT_TRUE(ProbeShows(0.5f, 0));
}
