// The graphics service on the null back end: start-up, frames, a device loss
// with its reset, a reset that fails, and the zptool commands that run the
// service (with the reference picture of the clear scene).

#include "graphics/graphics_test_support.h"
#include "graphics/png_image.h"

#include "platform/d3d9/null/d3d9_null.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <algorithm>

using namespace graphics_test;

namespace {

class NullDevice : public GraphicsTest
{
protected:
    void SetUp() override { ASSERT_TRUE(SetD3DBackend("null")); }

    NullD3DControls& Controls() { return *GetNullD3DControls(graphics->GetDevice()); }

    size_t TraceCount(const std::string& head)
    {
        std::vector<std::string> lines = Controls().TraceLines();
        return size_t(std::count_if(lines.begin(), lines.end(),
                                    [&](const std::string& line) { return line.compare(0, head.size(), head) == 0; }));
    }
};

const std::vector<std::string> kLossLines = {
    "IDirect3DDevice9::TestCooperativeLevel: D3DERR_DEVICELOST",
    "IDirect3DDevice9::TestCooperativeLevel: D3DERR_DEVICENOTRESET",
    "ZP_GRAPHICS::ResetDevice",
    "event D3D Device Lost",
    "ZP_TEXTURE_MANAGER::Process_DeviceLost",
    "ZP_GRAPHICS::RestoreDeviceState",
    "ZP_TEXTURE_MANAGER::Process_DeviceRestored",
    "event D3D Device Reset",
    "ZP_GRAPHICS::RestoreDeviceState - completed",
    "ZP_GRAPHICS::ResetDevice - completed",
};

} // namespace

TEST_F(NullDevice, InitAndFramesPresent)
{
    // Frames present only to a main window; the null device needs no real one.
    kernel.SetWindow(reinterpret_cast<void*>(uintptr_t(0x1000)));
    ASSERT_TRUE(StartService());
    ASSERT_NE(GetNullD3DControls(graphics->GetDevice()), nullptr);
    Controls().SetTraceEnabled(true);
    graphics->Process(1);
    graphics->Process(2);
    EXPECT_EQ(TraceCount("Clear("), 1u);
    EXPECT_EQ(TraceCount("BeginScene()"), 1u);
    EXPECT_EQ(TraceCount("EndScene()"), 1u);
    EXPECT_EQ(TraceCount("Present() = D3D_OK"), 1u);
    EXPECT_EQ(graphics->GetFrameCount(), 1u);
}

TEST_F(NullDevice, CursorTextureBecomesTheDeviceCursor)
{
    ASSERT_TRUE(StartService());
    Controls().SetTraceEnabled(true);
    graphics->SetCursorTexture("arrow.t");
    EXPECT_EQ(TraceCount("SetCursorProperties(0, 0) = D3D_OK"), 1u);
    EXPECT_EQ(TraceCount("ShowCursor(1)"), 1u);
    graphics->SetCursorTexture("arrow.t");
    EXPECT_EQ(TraceCount("SetCursorProperties("), 1u);
    graphics->SetCursorTexture(nullptr);
    EXPECT_EQ(graphics->GetCursorTexture(), nullptr);
}

TEST_F(NullDevice, LossAndResetLogAndAnnounceInOrder)
{
    ASSERT_TRUE(StartService());
    EventLog events;
    graphics->Process(1);
    Controls().InjectCooperativeLevel(D3DERR_DEVICELOST);
    graphics->Process(2);
    graphics->Process(1);
    graphics->Process(2);
    EXPECT_TRUE(graphics->IsDeviceLost());
    EXPECT_EQ(graphics->GetFrameCount(), 0u);
    Controls().InjectCooperativeLevel(D3DERR_DEVICENOTRESET);
    Controls().SetTraceEnabled(true);
    graphics->Process(1);
    graphics->Process(2);
    EXPECT_FALSE(graphics->IsDeviceLost());
    EXPECT_EQ(events.Matching(kLossLines), kLossLines);
    EXPECT_EQ(TraceCount("Reset("), 1u);
    EXPECT_EQ(graphics->GetFrameCount(), 1u);
}

TEST_F(NullDevice, FailedResetIsNotRetriedUntilAskedAgainWithFocus)
{
    ASSERT_TRUE(StartService());
    // A default-pool buffer that is still alive makes a reset fail.
    IDirect3DVertexBuffer9* held = nullptr;
    ASSERT_EQ(graphics->GetDevice()->CreateVertexBuffer(64, 0, 0, D3DPOOL_DEFAULT, &held, nullptr), D3D_OK);
    EventLog events;
    Controls().SetTraceEnabled(true);
    Controls().InjectCooperativeLevel(D3DERR_DEVICENOTRESET);
    graphics->Process(1);
    EXPECT_TRUE(events.Contains("ZP_GRAPHICS::ResetDevice - 'D3DERR_INVALIDCALL'"));
    EXPECT_TRUE(graphics->IsDeviceLost());
    EXPECT_EQ(TraceCount("Reset("), 1u);
    EXPECT_TRUE(graphics->ResetDevice());
    graphics->focus = false;
    graphics->Process(1);
    graphics->Process(2);
    EXPECT_EQ(TraceCount("Reset("), 1u);
    held->Release();
    graphics->focus = true;
    graphics->Process(1);
    graphics->Process(2);
    EXPECT_EQ(TraceCount("Reset("), 2u);
    EXPECT_FALSE(graphics->IsDeviceLost());
    EXPECT_EQ(events.Matching({"ZP_GRAPHICS::ResetDevice - completed"}).size(), 1u);
    EXPECT_EQ(graphics->GetFrameCount(), 1u);
}

TEST(ZptoolGfxNull, InitPrintsTheScreenAndThePublishedFigures)
{
    ToolResult result = RunZptool("gfx", "init --backend null --program " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out.compare(0, 7, "screen "), 0) << result.out;
    for (const char* name : {"\nVertexShaderVersion ", "\nPixelShaderVersion ", "\nMaxVertexBlendMatrixIndex 20\n",
                             "\nmax_dynamic_lights ", "\ntwosided_stencil "})
        EXPECT_NE(result.out.find(name), std::string::npos) << name << result.out;
    // The service's own textures are in the sample data: start-up logs no error.
    std::string errors;
    for (size_t at = result.out.find("[EE]"); at != std::string::npos; at = result.out.find("[EE]", at + 1))
        errors += result.out.substr(at, result.out.find('\n', at) + 1 - at);
    EXPECT_EQ(errors, "") << result.out;
}

TEST(ZptoolGfxNull, ModesListSizesOnceAndTheMultisampleLevels)
{
    ToolResult result = RunZptool("gfx", "modes --backend null --program " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find(" x "), std::string::npos);
    EXPECT_NE(result.out.find(" @ "), std::string::npos);
    EXPECT_NE(result.out.find("\nmultisample: 0"), std::string::npos) << result.out;
}

TEST(ZptoolGfxNull, LoseDeviceResetsInOrder)
{
    ToolResult result = RunZptool("gfx", "lose-device --backend null --program " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    std::string expected;
    for (const std::string& line : kLossLines)
        expected += (line.compare(0, 6, "event ") == 0 ? "" : "[WW] ") + line + "\n";
    expected += "frames 4 lost 0\n";
    EXPECT_EQ(result.out, expected);
}

namespace {

// gfx shot clear on a back end, two frames, compared with the one reference
// image of the scene; the picture goes to shot.
void ShootClearScene(const char* backend, const TempDir& folder, PngImage& shot)
{
    std::string out = folder.File("clear.png");
    ToolResult result = RunZptool("gfx", std::string("shot clear --size 64x48 --frames 2 --backend ") + backend +
                                             " --out " + ShellQuote(out) + " --program " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    PngImage reference;
    ASSERT_TRUE(ReadPng(out, shot));
    ASSERT_TRUE(ReadPng(SourceDir() + "/tests/data/graphics/clear_64x48.png", reference));
    EXPECT_EQ(MaxChannelDifference(shot, reference), 0);
}

} // namespace

TEST(ZptoolGfxNull, ClearSceneMatchesItsReferenceImage)
{
    TempDir folder;
    PngImage shot;
    ASSERT_NO_FATAL_FAILURE(ShootClearScene("null", folder, shot));
    // The sample data's clear colour.
    EXPECT_EQ(shot.rgba[0], 0);
    EXPECT_EQ(shot.rgba[1], 150);
    EXPECT_EQ(shot.rgba[2], 255);
    EXPECT_EQ(RunZptool("gfx", "shot nothing --size 64x48 --backend null --out " + ShellQuote(folder.File("clear.png")) +
                                   " --program " + SampleProgram())
                  .code,
              1);
}

// The same scene drawn by the OpenGL back end (headless, llvmpipe) gives the
// same picture as the null device's read-back.
TEST(ZptoolGfxGl, ClearSceneMatchesTheSameReferenceImage)
{
    TempDir folder;
    PngImage shot;
    ShootClearScene("gl", folder, shot);
}
