// The graphics service on the null back end: start-up, frames, the device
// cursor, a device loss with its reset, and a reset that fails.

#include "graphics/device_loss_lines.h"
#include "graphics/graphics_test_support.h"

#include "platform/d3d9/null/d3d9_null.h"

#include <algorithm>

using namespace graphics_test;

namespace {

// Only the back end is chosen in SetUp. Each test starts the service itself, so it can first
// prepare what start-up or the frames need, such as the window.
class NullDevice : public GraphicsTest
{
protected:
    void SetUp() override { ASSERT_TRUE(SetD3DBackend("null")); }

    // Looked up anew on each call, because the device exists only after StartService. The result
    // is dereferenced, so the service must be running on the null back end.
    NullD3DControls& Controls() { return *GetNullD3DControls(graphics->GetDevice()); }

    // Counts the trace lines that begin with the given text. The trace is not emptied by reading,
    // so the figures are running totals within a test.
    size_t TraceCount(const std::string& head)
    {
        std::vector<std::string> lines = Controls().TraceLines();
        return size_t(std::count_if(lines.begin(), lines.end(),
                                    [&](const std::string& line) { return line.compare(0, head.size(), head) == 0; }));
    }
};

} // namespace

TEST_F(NullDevice, InitAndFramesPresent)
{
    // Frames present only to a main window; the null device needs no real one.
    kernel.SetWindow(reinterpret_cast<void*>(uintptr_t(0x1000)));
    ASSERT_TRUE(StartService());
    ASSERT_NE(GetNullD3DControls(graphics->GetDevice()), nullptr);
    // Tracing starts after start-up, so the counts below cover just the one frame.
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
    // The count is still 1 because setting the same texture again does not reach the device.
    EXPECT_EQ(TraceCount("SetCursorProperties("), 1u);
    graphics->SetCursorTexture(nullptr);
    EXPECT_EQ(graphics->GetCursorTexture(), nullptr);
}

TEST_F(NullDevice, LossAndResetLogAndAnnounceInOrder)
{
    ASSERT_TRUE(StartService());
    EventLog events;
    graphics->Process(1);
    // The device is reported lost between the two phases of the first frame, so that frame is not
    // counted either.
    Controls().InjectCooperativeLevel(D3DERR_DEVICELOST);
    graphics->Process(2);
    graphics->Process(1);
    graphics->Process(2);
    EXPECT_TRUE(graphics->IsDeviceLost());
    EXPECT_EQ(graphics->GetFrameCount(), 0u);
    // This answer means that the device can be reset now. The next first phase resets it, and the
    // same pair of phases then gives a full frame.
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
    // The reset fails while the buffer is held, and the device stays lost.
    EXPECT_TRUE(events.Contains("ZP_GRAPHICS::ResetDevice - 'D3DERR_INVALIDCALL'"));
    EXPECT_TRUE(graphics->IsDeviceLost());
    EXPECT_EQ(TraceCount("Reset("), 1u);
    // The call accepts the request but does not reset at once: the trace still shows one Reset
    // after it. The request waits for a first phase that runs with focus.
    EXPECT_TRUE(graphics->ResetDevice());
    graphics->focus = false;
    graphics->Process(1);
    graphics->Process(2);
    EXPECT_EQ(TraceCount("Reset("), 1u);
    // With the last default-pool buffer gone the next reset can succeed.
    held->Release();
    graphics->focus = true;
    graphics->Process(1);
    graphics->Process(2);
    // One failed and one successful attempt; the pair of phases without focus added none.
    EXPECT_EQ(TraceCount("Reset("), 2u);
    EXPECT_FALSE(graphics->IsDeviceLost());
    EXPECT_EQ(events.Matching({"ZP_GRAPHICS::ResetDevice - completed"}).size(), 1u);
    EXPECT_EQ(graphics->GetFrameCount(), 1u);
}
