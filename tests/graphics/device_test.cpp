// Device creation, the frame with its nested scenes, device loss and reset
// with their log lines and events in order, on the fake back end.

#include "graphics/graphics_test_support.h"

#include "support/log_capture.h"

using namespace graphics_test;

namespace {

class Device : public GraphicsTest
{
};

// Compared as an ordered list: the lost event has to come before the state is restored, and the
// reset event before the restore reports completion.
const std::vector<std::string> kResetLines = {
    "IDirect3DDevice9::TestCooperativeLevel: D3DERR_DEVICENOTRESET",
    "ZP_GRAPHICS::ResetDevice",
    "event D3D Device Lost",
    "ZP_GRAPHICS::RestoreDeviceState",
    "event D3D Device Reset",
    "ZP_GRAPHICS::RestoreDeviceState - completed",
    "ZP_GRAPHICS::ResetDevice - completed",
};

} // namespace

TEST_F(Device, InitCreatesTheDeviceAndItsBuffers)
{
    // Opened before the start so that start-up errors are caught; those the shared helper does not
    // recognise fail the test.
    LogCapture log;
    ASSERT_TRUE(StartService());
    for (const std::string& line : log.Lines())
        if (line.find("[EE]") != std::string::npos)
        {
            EXPECT_TRUE(ExpectedStartUpError(line)) << line;
        }
    EXPECT_EQ(g_graphics, graphics);
    ASSERT_EQ(d3d->creations.size(), 1u);
    const D3DPRESENT_PARAMETERS& present = d3d->creations[0];
    EXPECT_EQ(present.BackBufferWidth, 1024u);
    EXPECT_EQ(present.BackBufferHeight, 768u);
    EXPECT_EQ(present.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(present.AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(present.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_TRUE(present.Windowed);
    // Collects buffer sizes in order of creation: three vertex buffers, then the index stream.
    // 0x30000 is 196608 bytes, room for 16384 triangles of three 4-byte indices.
    std::vector<uint32_t> sizes;
    for (const DeviceCall& call : device->calls)
        if (call.name == "CreateVertexBuffer" || call.name == "CreateIndexBuffer")
            sizes.push_back(call.a);
    EXPECT_EQ(sizes, (std::vector<uint32_t>{112, 144, 96, 0x30000}));
    EXPECT_EQ(device->viewport.Width, 1024u);
    EXPECT_EQ(attributes.GetInt("MaxVertexBlendMatrixIndex"), 20);
    EXPECT_EQ(attributes.GetInt("max_dynamic_lights"), 8);
    EXPECT_EQ(attributes.GetInt("twosided_stencil"), 0x100);
    // The version value has its top bit set and reads as negative through GetInt, so it is
    // compared unsigned.
    EXPECT_EQ(uint32_t(attributes.GetInt("VertexShaderVersion")), D3DVS_VERSION(2, 0));
    EXPECT_EQ(graphics->GetTechniqueDepth(), 1u); // "default", begun by Init
    EXPECT_EQ(device->renderStates[D3DRS_AMBIENT], 0xff2f2f2fu);
}

TEST_F(Device, MissingScreenSizeGivesTheDefaultSize)
{
    ZP_COMPILER bare;
    ZP_CPU other(&bare);
    // Swaps in a kernel without the fixture's settings for the length of the test, so the service
    // has to fall back on its own defaults.
    ScopedGlobal<ZP_CPU> useOther(g_kernel, &other);
    ASSERT_TRUE(StartService());
    EXPECT_EQ(graphics->GetScreenWidth(), 1024);
    EXPECT_EQ(graphics->GetScreenHeight(), 768);
    EXPECT_EQ(graphics->GetRenderParamsRef().farPlane, 4000.0f);
    EXPECT_EQ(graphics->GetRenderParamsRef().nearPlane, 0.1f);
}

TEST_F(Device, FailedFullScreenDeviceFallsBackToAWindow)
{
    SetInt("gFullScreen", 1);
    d3d->desktop = D3DDISPLAYMODE{1024, 768, 60, D3DFMT_X8R8G8B8};
    // Makes just the first creation fail: the full-screen attempt is refused and the windowed one
    // that follows succeeds.
    d3d->failCreations = 1;
    LogCapture log;
    ASSERT_TRUE(StartService());
    ASSERT_EQ(d3d->creations.size(), 2u);
    EXPECT_FALSE(d3d->creations[0].Windowed);
    EXPECT_TRUE(d3d->creations[1].Windowed);
    // The fallback is written back to the setting, so later readers see that the game runs in a
    // window.
    EXPECT_EQ(kernel.GetIntVar("gFullScreen", nullptr), 0);
    EXPECT_TRUE(log.Contains("IDirect3D9::CreateDevice failed: can't create D3D Device"));
    EXPECT_TRUE(log.Contains("Params: adapter=0 device=1 wnd=0 flags=40"));
    // Formats are printed in hexadecimal and sizes in decimal: 4b is D24S8 and 16 is X8R8G8B8. The
    // interval is the immediate flag 0x80000000 shown as a signed number.
    EXPECT_TRUE(log.Contains("dpp: depth=4b(1) bbf=16 bbc=1 h=768 w=1024 flags=0 hz=0 wnd=0(0) ms=0(0) i=-2147483648 swap=1"));
    EXPECT_TRUE(log.Contains("Result: 2289436778 - D3DERR_NOTAVAILABLE"));
}

TEST_F(Device, CreateDeviceFailureNamesTheWindowByItsLow32Bits)
{
    // A handle above 4 GiB, as 64-bit builds have them; no real window.
    kernel.SetWindow(reinterpret_cast<void*>(uintptr_t(0x7f12345678abULL)));
    // The log keeps the low 32 bits of the handle: 7f12345678ab is printed as 345678ab. The start
    // fails because a refused windowed device has no further fallback.
    d3d->failCreations = 1;
    LogCapture log;
    EXPECT_FALSE(StartService());
    EXPECT_TRUE(log.Contains("Params: adapter=0 device=1 wnd=345678ab flags=40")) << log.Text();
    EXPECT_TRUE(log.Contains(" wnd=345678ab(1) ")) << log.Text();
}

TEST_F(Device, FailedWindowedDeviceFailsInit)
{
    d3d->failCreations = 1;
    LogCapture log;
    EXPECT_FALSE(StartService());
    // One creation and no second attempt: falling back to a window helps only when full screen was
    // asked for.
    EXPECT_EQ(d3d->creations.size(), 1u);
}

TEST_F(Device, MultisampleChoice)
{
    struct Case
    {
        int32_t mode;
        uint32_t accepted;
        D3DMULTISAMPLE_TYPE chosen;
    };
    // Setting, highest count the device accepts, expected choice. 1 is raised to 2 samples, 20 is
    // capped at 16, and 8 on a device that accepts 4 ends at 4. In the last row 1 becomes 2, which
    // the device refuses, so none is chosen.
    const Case cases[] = {
        {0, 16, D3DMULTISAMPLE_NONE}, {1, 16, D3DMULTISAMPLE_2_SAMPLES}, {20, 16, D3DMULTISAMPLE_16_SAMPLES},
        {8, 4, D3DMULTISAMPLE_4_SAMPLES}, {3, 0, D3DMULTISAMPLE_NONE}, {1, 1, D3DMULTISAMPLE_NONE},
    };
    ASSERT_TRUE(StartService());
    for (const Case& c : cases)
    {
        // Changed after the start on purpose: the choice reads the setting at the time of the
        // call.
        SetInt("AntialiasingMode", c.mode);
        d3d->maxSamples = c.accepted;
        EXPECT_EQ(graphics->ChooseMultisample(true), c.chosen) << c.mode << " " << c.accepted;
    }
}

TEST_F(Device, DisplayModesAndMultisampleLevels)
{
    d3d->modes = {{640, 480, 60, D3DFMT_X8R8G8B8},
                  {800, 600, 75, D3DFMT_X8R8G8B8},
                  {800, 600, 60, D3DFMT_X8R8G8B8},
                  {1280, 720, 60, D3DFMT_X8R8G8B8}};
    d3d->maxSamples = 4;
    ASSERT_TRUE(StartService());
    CDynamicArray<ZP_DISPLAY_MODE> modes;
    ASSERT_TRUE(graphics->GetDisplayModes(modes));
    // Four modes give two entries: 640 by 480 is left out, and the two 800 by 600 modes are merged
    // into one that keeps 75 Hz.
    ASSERT_EQ(modes.GetCount(), 2u);
    EXPECT_EQ(modes[0].width, 800u);
    EXPECT_EQ(modes[0].refreshRate, 75u);
    EXPECT_EQ(modes[1].width, 1280u);
    CDynamicArray<int32_t> levels;
    ASSERT_TRUE(graphics->GetMultisampleTypes(levels));
    // Levels start with 0 for no multisampling and go on from 2 up to the device's limit of 4; 1
    // is not offered.
    ASSERT_EQ(levels.GetCount(), 4u);
    EXPECT_EQ(levels[0], 0);
    EXPECT_EQ(levels[1], 2);
    EXPECT_EQ(levels[3], 4);
    // A service that was not started has no device to ask, so both queries must return false.
    ZP_GRAPHICS without;
    EXPECT_FALSE(without.GetDisplayModes(modes));
    EXPECT_FALSE(without.GetMultisampleTypes(levels));
}

TEST_F(Device, FullScreenSizeMovesToASupportedMode)
{
    d3d->modes = {{800, 600, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}, {1280, 720, 60, D3DFMT_X8R8G8B8}};
    ASSERT_TRUE(StartService());
    struct Case
    {
        int32_t width, height, wantWidth, wantHeight;
    };
    // A size close to a supported mode moves to it: 1100 by 800 becomes 1024 by 768. One with no
    // mode near it stays as it is, such as 700 by 500, which is 100 short of 800 by 600 both ways.
    const Case cases[] = {{1024, 768, 1024, 768}, {1100, 800, 1024, 768}, {1920, 1080, 1920, 1080},
                          {700, 500, 700, 500}, {1300, 740, 1280, 720}};
    for (const Case& c : cases)
    {
        int32_t width = c.width;
        int32_t height = c.height;
        // Both arguments are changed in place, so the case's own values are copied first.
        graphics->MoveToSupportedMode(width, height);
        EXPECT_EQ(width, c.wantWidth) << c.width;
        EXPECT_EQ(height, c.wantHeight) << c.width;
    }
}

TEST_F(Device, NestedScenesTouchTheDeviceOnlyAtTheOutside)
{
    ASSERT_TRUE(StartService());
    device->calls.clear();
    // Ending a scene that was not begun returns 0 and must neither reach the device nor push the
    // nesting below zero.
    EXPECT_EQ(graphics->EndScene(), 0);
    EXPECT_EQ(device->Count("EndScene"), 0u);
    graphics->BeginScene();
    // The second level merely raises the nesting count, so the device sees a single BeginScene.
    graphics->BeginScene();
    EXPECT_EQ(device->Count("BeginScene"), 1u);
    graphics->EndScene();
    EXPECT_EQ(device->Count("EndScene"), 0u);
    graphics->PresentFrame();
    // Presenting inside an open scene closes, presents and reopens it; with
    // no main window there is nothing to present to.
    EXPECT_EQ(device->Count("EndScene"), 1u);
    EXPECT_EQ(device->Count("BeginScene"), 2u);
    // One level is still open after presenting, so this call is the outermost and closes the scene
    // on the device.
    graphics->EndScene();
    EXPECT_EQ(device->Count("EndScene"), 2u);
    EXPECT_FALSE(graphics->IsInScene());
}

TEST_F(Device, FrameClearsWithTheBackColourAndCounts)
{
    ASSERT_TRUE(StartService());
    // Red is too large for a byte on purpose. Its low byte is kept, 0x112 to 0x12, so it cannot
    // spill into the alpha byte and the clear colour is 0xff123456.
    graphics->SetBackColorRGB(0x112, 0x34, 0x56);
    device->calls.clear();
    // Phase 1 opens the frame's scene and clears; phase 2 closes it and raises the frame count.
    graphics->Process(1);
    EXPECT_TRUE(graphics->IsSceneOpenThisFrame());
    ASSERT_EQ(device->Count("Clear"), 1u);
    for (const DeviceCall& call : device->calls)
        if (call.name == "Clear")
        {
            EXPECT_EQ(call.a, uint32_t(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL));
            EXPECT_EQ(call.b, 0xff123456u);
        }
    graphics->Process(2);
    EXPECT_FALSE(graphics->IsSceneOpenThisFrame());
    EXPECT_EQ(graphics->GetSceneNesting(), 0);
    EXPECT_EQ(graphics->GetFrameCount(), 1u);
    // Phase 2 without an open scene does not count.
    graphics->Process(2);
    EXPECT_EQ(graphics->GetFrameCount(), 1u);
}

TEST_F(Device, LossAndResetLogAndAnnounceInOrder)
{
    ASSERT_TRUE(StartService());
    graphics->Process(1);
    EventLog events;
    // The device is lost while a frame is open, so phase 2 must still bring the scene nesting back
    // to 0.
    device->cooperative = D3DERR_DEVICELOST;
    graphics->Process(2);
    graphics->Process(1);
    EXPECT_TRUE(graphics->IsDeviceLost());
    EXPECT_EQ(graphics->GetSceneNesting(), 0);
    // Two frame phases ran on the lost device, yet the loss is logged once.
    EXPECT_EQ(events.Matching({"TestCooperativeLevel: D3DERR_DEVICELOST"}).size(), 1u);
    events.Clear();
    device->cooperative = D3D_OK;
    // The queued answer is used up first and D3D_OK follows, so the device asks for a reset
    // exactly once.
    device->cooperativeQueue = {D3DERR_DEVICENOTRESET};
    // Behind the service's back the device lost its states.
    device->renderStates[D3DRS_STENCILREF] = 9;
    graphics->Process(1);
    EXPECT_FALSE(graphics->IsDeviceLost());
    EXPECT_EQ(events.Matching(kResetLines), kResetLines);
    EXPECT_EQ(device->Count("Reset"), 1u);
    // The call that performs the reset also goes on to open the frame, so no extra frame is
    // skipped.
    EXPECT_TRUE(graphics->IsSceneOpenThisFrame());
    uint32_t reference = 0;
    // The cached value was read back from the device after the reset. A stale 0 in the cache would
    // make the service drop the SetRenderState below as unchanged, leaving the device at 9.
    graphics->GetRenderStateCached(D3DRS_STENCILREF, reference);
    EXPECT_EQ(reference, 9u);
    // The cache matches the device: asking for the old value reaches it.
    graphics->SetRenderState(D3DRS_STENCILREF, 0);
    EXPECT_EQ(device->renderStates[D3DRS_STENCILREF], 0u);
}

TEST_F(Device, FailedResetIsNotRetriedUntilTheDeviceAsksAgainWithFocus)
{
    ASSERT_TRUE(StartService());
    EventLog events;
    device->resetResult = D3DERR_INVALIDCALL;
    device->cooperative = D3DERR_DEVICENOTRESET;
    graphics->Process(1);
    EXPECT_TRUE(events.Contains("ZP_GRAPHICS::ResetDevice - 'D3DERR_INVALIDCALL'"));
    EXPECT_TRUE(graphics->IsDeviceLost());
    EXPECT_EQ(device->Count("Reset"), 1u);
    // A direct call after the failure does not try again.
    EXPECT_TRUE(graphics->ResetDevice());
    EXPECT_EQ(device->Count("Reset"), 1u);
    // Without the focus the device waits.
    graphics->focus = false;
    // The device still asks for a reset here; the missing focus alone holds it back.
    graphics->Process(1);
    EXPECT_EQ(device->Count("Reset"), 1u);
    graphics->focus = true;
    device->resetResult = D3D_OK;
    device->cooperativeQueue = {D3DERR_DEVICENOTRESET};
    device->cooperative = D3D_OK;
    graphics->Process(1);
    EXPECT_EQ(device->Count("Reset"), 2u);
    EXPECT_FALSE(graphics->IsDeviceLost());
    // Two resets were tried, but the completion line belongs to the successful one.
    EXPECT_EQ(events.Matching({"ZP_GRAPHICS::ResetDevice - completed"}).size(), 1u);
}

TEST_F(Device, ForcedResolutionChangeResetsAtTheEndOfTheFrame)
{
    ASSERT_TRUE(StartService());
    EventLog events;
    // The request comes before the new size is set. This works because the size is read when the
    // reset happens, at the end of phase 2.
    graphics->RequestResolutionChange();
    SetInt("gScreenSizeX", 800);
    SetInt("gScreenSizeY", 600);
    graphics->Process(1);
    graphics->Process(2);
    EXPECT_TRUE(events.Contains("Force Change Resolution"));
    EXPECT_EQ(device->Count("Reset"), 1u);
    EXPECT_EQ(device->lastReset.BackBufferWidth, 800u);
    EXPECT_EQ(graphics->GetScreenWidth(), 800);
    // The request is used up by the first reset, so a further frame must not reset again.
    graphics->Process(1);
    graphics->Process(2);
    EXPECT_EQ(device->Count("Reset"), 1u);
}

TEST_F(Device, BufferThatCannotBeMadeAgainFailsTheRestoreButNotTheRest)
{
    ASSERT_TRUE(StartService());
    device->failVertexBuffers = true;
    device->calls.clear();
    EventLog events;
    EXPECT_FALSE(graphics->RestoreDeviceState());
    // Three attempts for three vertex buffers: the first failure does not stop the others, and the
    // index stream is still made.
    EXPECT_EQ(device->Count("CreateVertexBuffer"), 3u);
    EXPECT_EQ(device->Count("CreateIndexBuffer"), 1u);
    EXPECT_TRUE(events.Contains("event D3D Device Reset"));
    // The completion line appears although the call returned false, so the log line alone is no
    // proof of a full restore.
    EXPECT_TRUE(events.Contains("ZP_GRAPHICS::RestoreDeviceState - completed"));
}

TEST_F(Device, InitFailsWhenAServiceBufferCannotBeMade)
{
    device->failVertexBuffers = true;
    LogCapture log;
    // At start-up a missing service buffer is fatal, whereas RestoreDeviceState carries on with
    // the remaining work.
    EXPECT_FALSE(StartService());
    EXPECT_TRUE(log.Contains("[EE] Can't create vertex buffer"));
}

TEST_F(Device, ResetRestoresStageStatesAndTechniques)
{
    ASSERT_TRUE(StartService());
    // Moves one sampler state off its default and leaves an extra technique open, giving the reset
    // something to undo.
    graphics->SetSamplerState(2, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
    graphics->BeginTechnique("font", -1);
    device->cooperativeQueue = {D3DERR_DEVICENOTRESET};
    graphics->Process(1);
    EXPECT_EQ(graphics->GetStageRecords()[2].values[SamplerSlot(D3DSAMP_ADDRESSU)], uint32_t(D3DTADDRESS_WRAP));
    // Record and device have to agree after the reset, or a later change could be compared with
    // the wrong old value.
    EXPECT_EQ(device->samplers[2][D3DSAMP_ADDRESSU], uint32_t(D3DTADDRESS_WRAP));
    // The technique stacks were emptied; the frame began "default" again.
    EXPECT_EQ(graphics->GetTechniqueDepth(), 1u);
}

TEST_F(Device, InternalDriverErrorEndsTheProcessAtOnce)
{
    ASSERT_TRUE(StartService());
    device->cooperative = D3DERR_DRIVERINTERNALERROR;
    // The statement runs in a child process, so the exit does not end the test program. The empty
    // pattern accepts whatever is printed.
    EXPECT_EXIT(graphics->Process(1), ::testing::ExitedWithCode(255), "");
}

TEST_F(Device, RestoreScalesTheGuiUnlessTheScreenIs1280By1024)
{
    ASSERT_TRUE(StartService());
    EXPECT_FALSE(graphics->IsGuiScalingEnabled());
    // Scaling is off after Init; restoring the device state is what turns it on.
    EXPECT_TRUE(graphics->RestoreDeviceState());
    EXPECT_TRUE(graphics->IsGuiScalingEnabled());
    // The factor is 768 / 1024 = 0.75, from the heights. Width would give 1024 / 1280 = 0.8, so x
    // does not use its own ratio.
    EXPECT_EQ(graphics->GetRenderParamsRef().guiScaleX, 0.75f);
    EXPECT_EQ(graphics->GetRenderParamsRef().guiScaleY, 0.75f);
    SetInt("gScreenSizeX", 1280);
    SetInt("gScreenSizeY", 1024);
    // New settings take effect through a reset, so a forced change and one full frame are needed
    // before the size can be checked.
    graphics->RequestResolutionChange();
    graphics->Process(1);
    graphics->Process(2);
    EXPECT_EQ(graphics->GetScreenHeight(), 1024);
    EXPECT_FALSE(graphics->IsGuiScalingEnabled());
}

TEST_F(Device, MipLodBiasIsTheSettingLessOne)
{
    SetFloat("MipMapLodBias", 1.5f);
    ASSERT_TRUE(StartService());
    float bias = 0.0f;
    // Direct3D passes this float as the raw bits of a 32-bit state value, so the bits are copied
    // back; a numeric conversion would give a huge number. 1.5 - 1 = 0.5, read here from sampler
    // 15.
    std::memcpy(&bias, &device->samplers[15][D3DSAMP_MIPMAPLODBIAS], sizeof bias);
    EXPECT_EQ(bias, 0.5f);
}
