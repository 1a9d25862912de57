// Render targets, clearing and user clip planes of the graphics service on
// the null back end.

#include "graphics/draw2d_support.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics_2d_state.h"
#include "graphics/zp_texture_file.h"
#include "graphics/zp_texture_manager.h"
#include "support/temp_dir.h"

#include <cmath>
#include <memory>

using namespace graphics_test;

namespace {

// Number of the Direct3D 9 render state whose bits switch user clip planes on, one bit per plane:
// the value 3 enables planes 0 and 1.
constexpr uint32_t kClipPlaneEnable = 152;

// Base fixture for the tests here. It keeps the textures made through Texture() and releases them
// in its destructor body, which runs before the base fixture is torn down. A test must therefore
// not release such a texture itself.
class RenderTarget : public NullServiceTest
{
protected:
    ~RenderTarget() override
    {
        for (GENERAL_TEXTURE* texture : textures)
            texture->Release();
    }
    GENERAL_TEXTURE* Texture(uint32_t width, uint32_t height, bool target)
    {
        GENERAL_TEXTURE* texture = graphics->CreateTexture(4, int32_t(width), int32_t(height), 1, target, false,
                                                           false, false);
        // A failed creation is returned but not stored, so the destructor can release without a
        // null check. The caller has to test the result.
        if (texture)
            textures.push_back(texture);
        return texture;
    }
    // GetRenderTarget adds a reference, which is given back at once. The returned pointer serves
    // for identity comparison and must not be released by the caller.
    IDirect3DSurface9* CurrentTarget()
    {
        IDirect3DSurface9* surface = nullptr;
        Device()->GetRenderTarget(0, &surface);
        if (surface)
            surface->Release();
        return surface;
    }
    // With no depth surface bound the device call leaves the pointer null, and tests read that
    // null as "no depth buffer". As in CurrentTarget(), the result carries no reference.
    IDirect3DSurface9* CurrentDepth()
    {
        IDirect3DSurface9* surface = nullptr;
        Device()->GetDepthStencilSurface(&surface);
        if (surface)
            surface->Release();
        return surface;
    }
    D3DVIEWPORT9 DeviceViewport()
    {
        // Zeroed first, so a failed call gives an empty viewport and not stray stack values.
        D3DVIEWPORT9 viewport{};
        Device()->GetViewport(&viewport);
        return viewport;
    }
    std::vector<GENERAL_TEXTURE*> textures;
};

TEST_F(RenderTarget, SaveSetDrawRestoreLeavesTheBackBufferAndNoStageBound)
{
    Start();
    IDirect3DSurface9* back = CurrentTarget();
    IDirect3DSurface9* depth = CurrentDepth();
    ASSERT_NE(back, nullptr);
    ASSERT_NE(depth, nullptr);
    GENERAL_TEXTURE* target = Texture(64, 32, true);
    GENERAL_TEXTURE* picture = Texture(8, 8, false);
    ASSERT_NE(target, nullptr);
    ASSERT_NE(picture, nullptr);
    // A viewport unlike the full screen, so that the restore below has something to prove: left 10
    // and right 500 must come back as X 10 and width 500 - 10 = 490.
    graphics->SetViewport(RECT{10, 20, 500, 400});

    ASSERT_TRUE(graphics->SaveRenderTarget());
    IDirect3DSurface9* level = nullptr;
    // No depth texture is passed, so the depth surface has to be unbound as well. The third
    // argument hands out the bound surface with a reference that the test owns and drops near its
    // end.
    ASSERT_TRUE(graphics->SetRenderTarget(target, nullptr, &level));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(CurrentTarget(), level);
    EXPECT_EQ(CurrentDepth(), nullptr);
    EXPECT_EQ(graphics->GetViewport().right, 64);
    EXPECT_EQ(DeviceViewport().Height, 32u);
    graphics->SetTexture(picture, 0);
    // Stage 3 is bound besides stage 0 so that a restore which unbinds just the first stage would
    // fail the loop below.
    graphics->SetTexture(picture, 3);
    graphics->DrawTexturedRect(RECT{0, 0, 64, 32}, 0xffffffffu, nullptr);
    // Primitive type 5 is a triangle strip: from vertex 0, two triangles make the rectangle.
    EXPECT_EQ(Count("DrawPrimitive(5, 0, 2)"), 1u);

    ASSERT_TRUE(graphics->RestoreRenderTarget());
    EXPECT_EQ(CurrentTarget(), back);
    EXPECT_EQ(CurrentDepth(), depth);
    EXPECT_EQ(graphics->GetViewport().left, 10);
    EXPECT_EQ(graphics->GetViewport().bottom, 400);
    EXPECT_EQ(DeviceViewport().X, 10u);
    EXPECT_EQ(DeviceViewport().Width, 490u);
    for (DWORD stage = 0; stage < 16; ++stage)
    {
        // GetTexture adds a reference to what it returns, so a texture found by mistake is
        // released after the failure is noted.
        IDirect3DBaseTexture9* bound = nullptr;
        Device()->GetTexture(stage, &bound);
        EXPECT_EQ(bound, nullptr) << "stage " << stage;
        if (bound)
            bound->Release();
    }
    level->Release();
    // One save allows one restore. The record was taken off the stack above, so a second restore
    // has nothing to return to.
    EXPECT_FALSE(graphics->RestoreRenderTarget());
}

TEST_F(RenderTarget, EmptyStackRestoreFailsAndResetSucceeds)
{
    Start();
    EXPECT_FALSE(graphics->RestoreRenderTarget());
    // With nothing saved, a reset counts as done and must not touch the device, while a restore
    // under the same condition reports failure.
    EXPECT_TRUE(graphics->ResetRenderTarget());
    EXPECT_EQ(Count("SetRenderTarget("), 0u);
}

TEST_F(RenderTarget, TextureThatIsNoTargetIsRefused)
{
    Start();
    GENERAL_TEXTURE* picture = Texture(8, 8, false);
    ASSERT_NE(picture, nullptr);
    IDirect3DSurface9* back = CurrentTarget();
    // Both refusals, a texture made without the target flag and a null texture, must come before
    // any state changes: the back buffer stays bound and the viewport keeps its width of 1024.
    EXPECT_FALSE(graphics->SetRenderTarget(picture, nullptr, nullptr));
    EXPECT_FALSE(graphics->SetRenderTarget(nullptr, nullptr, nullptr));
    EXPECT_EQ(CurrentTarget(), back);
    EXPECT_EQ(graphics->GetViewport().right, 1024);
}

TEST_F(RenderTarget, ResetBindsTheFirstSavedTargetAndKeepsTheStack)
{
    Start();
    IDirect3DSurface9* back = CurrentTarget();
    GENERAL_TEXTURE* first = Texture(64, 64, true);
    GENERAL_TEXTURE* second = Texture(16, 16, true);
    ASSERT_TRUE(graphics->SaveRenderTarget());
    ASSERT_TRUE(graphics->SetRenderTarget(first, nullptr, nullptr));
    // The stack now holds two records, the back buffer at the bottom and the first texture above
    // it, while the second texture is about to be bound without being saved.
    ASSERT_TRUE(graphics->SaveRenderTarget());
    ASSERT_TRUE(graphics->SetRenderTarget(second, nullptr, nullptr));
    // Reset goes to the bottom record, not the top one. It leaves both records in place, so the
    // count stays 2 and the two restores below still work.
    ASSERT_TRUE(graphics->ResetRenderTarget());
    EXPECT_EQ(CurrentTarget(), back);
    EXPECT_EQ(graphics->GetViewport().right, 1024);
    EXPECT_EQ(graphics->GetViewport().bottom, 768);
    EXPECT_EQ(graphics->Get2DState().targets.GetCount(), 2u);
    // The records still come back in order.
    ASSERT_TRUE(graphics->RestoreRenderTarget());
    // The top record is the first texture, 64 wide. The next restore takes the bottom record and
    // gives the back buffer again.
    EXPECT_EQ(graphics->GetViewport().right, 64);
    ASSERT_TRUE(graphics->RestoreRenderTarget());
    EXPECT_EQ(CurrentTarget(), back);
}

TEST_F(RenderTarget, ClearKeepsThreeFlagBitsAndPassesTheRectangle)
{
    Start();
    // Of 0xff only the low three bits, target, depth and stencil, may reach the device: 0xff & 7 =
    // 7. Without a rectangle the traced rectangle count is 0, with one it is 1.
    graphics->Clear(0xff, 0xff102030u, 1.0f, 0, nullptr);
    const RECT corner{1, 2, 3, 4};
    graphics->Clear(D3DCLEAR_TARGET, 0xff000000u, 1.0f, 0, &corner);
    std::vector<std::string> lines = Lines("Clear(");
    ASSERT_EQ(lines.size(), 2u);
    // Compares only the first 24 characters, up to the end of the colour, so the way the trace
    // prints depth, stencil and rectangle does not matter here.
    EXPECT_EQ(lines[0].compare(0, 24, "Clear(0, 0x7, 0xFF102030"), 0) << lines[0];
    EXPECT_EQ(lines[1].compare(0, 12, "Clear(1, 0x1"), 0) << lines[1];
}

// (p, 1) x m as a four-vector.
void Transform4(const float p[4], const Matrix4& m, float out[4])
{
    // Row vector times matrix: column c of the result takes m[c], m[4 + c], m[8 + c] and m[12 +
    // c], so with p[3] = 1 the last row adds the translation.
    for (int c = 0; c < 4; ++c)
        out[c] = p[0] * m.m[c] + p[1] * m.m[4 + c] + p[2] * m.m[8 + c] + p[3] * m.m[12 + c];
}

// Adds a vertex program, a draw and readers of the device's clip state to the target fixture. The
// tests set planes on the service, draw, and then look at what reached the device, because the
// planes are passed on by the draw and not by SetClipPlanes().
class ClipPlanes : public RenderTarget
{
protected:
    IDirect3DVertexShader9* Program()
    {
        // The smallest token stream for a vertex shader: the version token for 2.0, then the end
        // token. It has no instructions, as the null back end needs just an object to bind. The
        // caller owns the returned reference.
        const DWORD tokens[] = {0xFFFE0200u, 0x0000FFFFu};
        IDirect3DVertexShader9* shader = nullptr;
        EXPECT_EQ(Device()->CreateVertexShader(tokens, &shader), D3D_OK);
        return shader;
    }
    // A draw through the service's wrapper with whatever vertex shader is bound.
    void Draw()
    {
        const float triangle[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        // The stride is one row of the array, three floats or 12 bytes.
        graphics->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof triangle[0]);
    }
    std::vector<float> DevicePlane(DWORD index)
    {
        std::vector<float> plane(4, 0.0f);
        Device()->GetClipPlane(index, plane.data());
        return plane;
    }
    uint32_t EnableMask()
    {
        DWORD value = 0;
        Device()->GetRenderState(D3DRENDERSTATETYPE(kClipPlaneEnable), &value);
        return value;
    }
};

TEST_F(ClipPlanes, ProgramGetsClipSpacePlanesAndTheFixedPipelineWorldPlanes)
{
    Start();
    ASSERT_GE(graphics->GetMaxClipPlanes(), 2u);
    // An oblique camera away from the origin, so that clip space and world space differ and a
    // plane passed on untransformed would fail the comparison.
    graphics->SetCameraLookAt(Vector3(3.0f, 4.0f, -10.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
    // n . p = distance: x = 1 and y + z = -2 (normal not of unit length).
    const float planes[8] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, -2.0f};
    graphics->SetClipPlanes(2, planes);
    graphics->EnableClipPlanes(true);
    IDirect3DVertexShader9* program = Program();
    ASSERT_NE(program, nullptr);
    // A bound program makes Direct3D read clip planes in clip space, so the service has to
    // transform the world planes by the camera before the draw.
    graphics->SetDeviceVertexShader(program);
    Draw();
    EXPECT_EQ(EnableMask(), 3u);
    // A clip-space plane meets a projected point where the world plane meets
    // the point itself.
    Matrix4 viewProjection = MatrixMultiply(graphics->GetViewMatrix(), graphics->GetProjectionMatrix());
    const float points[3][4] = {{1.0f, 2.0f, 3.0f, 1.0f}, {-4.0f, 0.5f, 7.0f, 1.0f}, {0.0f, -3.0f, 20.0f, 1.0f}};
    for (DWORD i = 0; i < 2; ++i)
    {
        std::vector<float> clip = DevicePlane(i);
        const float* n = planes + i * 4;
        for (const auto& p : points)
        {
            float projected[4];
            Transform4(p, viewProjection, projected);
            // The device form is a*x + b*y + c*z + d*w, with the distance already inside d. Both
            // sums must agree in value, not just in sign.
            float onClip = clip[0] * projected[0] + clip[1] * projected[1] + clip[2] * projected[2] +
                           clip[3] * projected[3];
            // World form, normal times point minus distance. For the point (1, 2, 3), plane 0
            // gives 1 - 1 = 0 and plane 1 gives 2 + 3 + 2 = 7.
            float onWorld = n[0] * p[0] + n[1] * p[1] + n[2] * p[2] - n[3];
            EXPECT_NEAR(onClip, onWorld, 1e-3f) << "plane " << i;
        }
    }
    // Taking the program away returns to the fixed pipeline, which reads planes in world space.
    // The same two planes must then be sent again in the other form, and the cleared trace lets
    // the count show just that.
    graphics->SetDeviceVertexShader(nullptr);
    Controls().ClearTrace();
    Draw();
    EXPECT_EQ(Count("SetClipPlane("), 2u);
    for (DWORD i = 0; i < 2; ++i)
    {
        std::vector<float> world = DevicePlane(i);
        EXPECT_FLOAT_EQ(world[0], planes[i * 4]);
        EXPECT_FLOAT_EQ(world[1], planes[i * 4 + 1]);
        EXPECT_FLOAT_EQ(world[2], planes[i * 4 + 2]);
        // The service takes n . p = distance but the device wants n . p + d = 0, so the sign
        // flips: distances 1 and -2 arrive as -1 and 2.
        EXPECT_FLOAT_EQ(world[3], -planes[i * 4 + 3]);
    }
    EXPECT_EQ(EnableMask(), 3u);
    program->Release();
}

TEST_F(ClipPlanes, NoPlanesWhileEnabledClearTheMask)
{
    Start();
    const float planes[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    graphics->SetClipPlanes(1, planes);
    graphics->EnableClipPlanes(true);
    Draw();
    EXPECT_EQ(EnableMask(), 1u);
    // Clipping remains enabled but no plane is left. The next draw must clear bit 0, or the device
    // would go on clipping with the old plane.
    graphics->SetClipPlanes(0, nullptr);
    Draw();
    EXPECT_EQ(EnableMask(), 0u);
}

TEST_F(ClipPlanes, TooManyPlanesKeepThePreviousOnes)
{
    Start();
    const float planes[4] = {0.0f, 1.0f, 0.0f, 5.0f};
    graphics->SetClipPlanes(1, planes);
    // One plane more than the device allows, filled with ones. Had the call been accepted or cut
    // short, plane 0 would end in -1 and not in -5.
    std::vector<float> many(size_t(graphics->GetMaxClipPlanes() + 1) * 4, 1.0f);
    graphics->SetClipPlanes(graphics->GetMaxClipPlanes() + 1, many.data());
    EXPECT_EQ(graphics->Get2DState().worldPlanes.GetCount(), 1u);
    graphics->EnableClipPlanes(true);
    Draw();
    EXPECT_FLOAT_EQ(DevicePlane(0)[3], -5.0f);
}

TEST_F(ClipPlanes, DisabledPlanesStayOffTheDevice)
{
    Start();
    const float planes[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    graphics->SetClipPlanes(1, planes);
    Draw();
    // Planes set while clipping is disabled are kept by the service and cost no device call until
    // they are enabled and something is drawn.
    EXPECT_EQ(Count("SetClipPlane("), 0u);
    graphics->EnableClipPlanes(true);
    Draw();
    EXPECT_EQ(Count("SetClipPlane("), 1u);
    graphics->EnableClipPlanes(false);
    // Read before the next draw: disabling takes effect on the device at once, whereas enabling
    // waits for a draw.
    EXPECT_EQ(EnableMask(), 0u);
    Draw();
    EXPECT_EQ(Count("SetClipPlane("), 1u);
}

// An animated texture whose two frames fade into each other at 10 frames a
// second, its main texture the render target the fade is drawn into.
class CrossFade : public RenderTarget
{
protected:
    // The file service is installed as the global one for the lifetime of the fixture. The fixed
    // step of 0.025 s is a quarter of the 0.1 s that a frame lasts at 10 frames a second, so each
    // BeginFrame() adds 0.25 to the blend factor. The technique files are copied here so that they
    // are in place before a test calls Start().
    CrossFade()
        : files(std::make_unique<ZP_IO_SERVICE>(folder.Path().c_str())),
          useFiles(std::make_unique<ScopedGlobal<ZP_IO_SERVICE>>(g_ioService, files.get()))
    {
        kernel.fixedStepEnabled = true;
        kernel.fixedStep = 0.025f;
        CopyTechniqueFiles(folder.Path());
    }
    ~CrossFade() override
    {
        // Released in the body, while the members such as the file service still exist. It is null
        // if no texture was loaded.
        if (fade)
            fade->Release();
    }
    // Writes a texture file of two frames and loads it into the member that the destructor
    // releases. The member stays null on failure, so the test has to check it.
    void LoadFade()
    {
        TextureFileHeader header;
        header.format = 5;
        header.width = 8;
        header.height = 8;
        header.levels = 2;
        header.hasAlpha = 1;
        header.animation = TEXTURE_FILE_ANIMATED;
        header.frames = 2;
        header.blendFrames = 1;
        header.frameRate = 10.0f;
        std::string bytes(TEXTURE_FILE_HEADER_SIZE, '\0');
        WriteTextureFileHeader(header, reinterpret_cast<uint8_t*>(bytes.data()));
        // A frame holds two levels of 4-byte pixels, 8 x 8 and 4 x 4: 256 + 64 = 320 bytes. Frame
        // 0 is filled with 0x20 and frame 1 with 0x60.
        for (char value : {'\x20', '\x60'})
            bytes += std::string(8 * 8 * 4 + 4 * 4 * 4, value);
        folder.Write("fade.t", bytes);
        fade = graphics->GetTextureManager()->LoadTexture("fade.t", nullptr, false, false);
    }
    // The values the texture factor was given since the last ClearTrace.
    std::vector<std::string> Factors() { return Lines("SetRenderState(60, "); }
    void ExpectNoStageBound()
    {
        // Stages 0 and 1 are the ones the blend draws with.
        for (DWORD stage = 0; stage < 2; ++stage)
        {
            IDirect3DBaseTexture9* bound = nullptr;
            Device()->GetTexture(stage, &bound);
            EXPECT_EQ(bound, nullptr) << stage;
            if (bound)
                bound->Release();
        }
    }
    // The order of these members matters. The folder must exist before the service built on its
    // path, and on destruction the global is put back before the service it points to goes away.
    TempDir folder;
    std::unique_ptr<ZP_IO_SERVICE> files;
    std::unique_ptr<ScopedGlobal<ZP_IO_SERVICE>> useFiles;
    GENERAL_TEXTURE* fade = nullptr;
};

TEST_F(CrossFade, BlendIsDrawnIntoEveryLevelWithTheFactorOnlyWhenUsedThisFrame)
{
    Start();
    LoadFade();
    ASSERT_NE(fade, nullptr);
    ASSERT_TRUE(fade->GetBlendFrames());
    IDirect3DSurface9* back = CurrentTarget();
    IDirect3DSurface9* depth = CurrentDepth();
    // A quarter of the frame period has gone: the current frame weighs 255 - 63.
    graphics->GetTextureManager()->BeginFrame();
    EXPECT_FLOAT_EQ(fade->GetBlendFactor(), 0.25f);
    Controls().ClearTrace();
    // The texture has not been bound yet, so the call succeeds but the blend is skipped and no
    // target is changed.
    EXPECT_TRUE(fade->SetFrame(0));
    EXPECT_EQ(Count("DrawPrimitiveUP("), 0u) << "not used this frame";
    EXPECT_EQ(Count("SetRenderTarget("), 0u);

    // Binding the texture is what marks it as used this frame. The trace is cleared afterwards so
    // that the counts cover the blend alone.
    graphics->SetTexture(fade, 0);
    Controls().ClearTrace();
    EXPECT_TRUE(fade->SetFrame(0));
    EXPECT_EQ(Count("DrawPrimitiveUP(5, 2,"), 2u) << "one quad per level";
    EXPECT_EQ(Count("Clear("), 2u);
    // The alpha of the factor is the weight of the current frame: 0.25 * 255 is cut to 63, and 255
    // - 63 = 192 = 0xC0.
    EXPECT_EQ(Factors(), (std::vector<std::string>{"SetRenderState(60, 0xC0FFFFFF) = D3D_OK"}));
    // Stage 1 mixes the current frame with the next by the factor's alpha.
    EXPECT_EQ(Count("SetTextureStageState(1, 1, 0xE)"), 2u);
    EXPECT_EQ(Count("SetTextureStageState(1, 4, 0xE)"), 2u);
    // One call for each of the two levels and one that puts the back buffer back. The blend must
    // also leave depth, viewport and the stack of saved targets as it found them, since it can run
    // in the middle of other drawing.
    EXPECT_EQ(Count("SetRenderTarget(0,"), 3u);
    EXPECT_EQ(CurrentTarget(), back);
    EXPECT_EQ(CurrentDepth(), depth);
    EXPECT_EQ(graphics->GetViewport().right, 1024);
    EXPECT_EQ(graphics->Get2DState().targets.GetCount(), 0u);
    ExpectNoStageBound();

    // The next frame starts with the blend of a texture used in the last one,
    // at the factor reached; then it is not used again until bound.
    Controls().ClearTrace();
    graphics->GetTextureManager()->BeginFrame();
    EXPECT_FLOAT_EQ(fade->GetBlendFactor(), 0.5f);
    EXPECT_EQ(Count("DrawPrimitiveUP(5, 2,"), 2u);
    // At the factor 0.5, 127.5 is cut to 127, and 255 - 127 = 128 = 0x80.
    EXPECT_EQ(Factors(), (std::vector<std::string>{"SetRenderState(60, 0x80FFFFFF) = D3D_OK"}));
    Controls().ClearTrace();
    // BeginFrame() has used up the mark left by the earlier binding, so changing the frame now
    // draws nothing.
    EXPECT_TRUE(fade->SetFrame(1));
    EXPECT_EQ(Count("DrawPrimitiveUP("), 0u);
}

} // namespace
