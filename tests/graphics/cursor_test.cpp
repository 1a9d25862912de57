// The cursor: device cursor choice, cursor textures, the wanted visibility
// applied at the end of the scene, and the window layer's cursor calls.

#include "graphics/graphics_test_support.h"

#include "gui/gui_manager.h"
#include "platform/window/win_window.h"

#include <stdexcept>

using namespace graphics_test;

namespace {

class Cursor : public GraphicsTest
{
};

// Counts the call before throwing, so the test can tell a frame that reached the GUI from one that
// failed earlier.
class ThrowingGui : public GuiManager
{
public:
    int updates = 0;
    void Update() override
    {
        ++updates;
        throw std::runtime_error("draw failed");
    }
};

} // namespace

TEST_F(Cursor, WindowsCursorWhileHardwareCursorIsOn)
{
    ASSERT_TRUE(StartService());
    EXPECT_FALSE(graphics->UsesDeviceCursor());
    EXPECT_EQ(graphics->GetCursorTexture(), nullptr);
}

TEST_F(Cursor, DeviceCursorFromMouseTextureWithHardwareCursorOff)
{
    // Set before the start, since the service has already chosen its cursor when StartService
    // returns.
    SetInt("gHardwareCursor", 0);
    ASSERT_TRUE(StartService());
    EXPECT_TRUE(graphics->UsesDeviceCursor());
    ASSERT_NE(graphics->GetCursorTexture(), nullptr);
    EXPECT_STREQ(graphics->GetCursorTexture()->GetName(), "system\\resources\\mouse.t");
}

TEST_F(Cursor, DeviceWithoutColourCursorsUsesTheWindowsCursor)
{
    SetInt("gHardwareCursor", 0);
    // Without cursor capabilities the device cannot show a colour cursor, so the setting alone
    // does not turn the device cursor on.
    device->caps.CursorCaps = 0;
    ASSERT_TRUE(StartService());
    EXPECT_FALSE(graphics->UsesDeviceCursor());
}

TEST_F(Cursor, CursorTextureByName)
{
    ASSERT_TRUE(StartService());
    // Drops the loads made during start-up, so the list below holds just those of this test.
    graphics->loads.clear();
    graphics->SetCursorTexture("arrow.t");
    // Asking for the name already in use must not load the texture a second time.
    graphics->SetCursorTexture("arrow.t");
    EXPECT_EQ(graphics->loads, (std::vector<std::string>{"arrow.t"}));
    ASSERT_NE(graphics->GetCursorTexture(), nullptr);
    graphics->SetCursorTexture(nullptr);
    EXPECT_EQ(graphics->GetCursorTexture(), nullptr);
    graphics->SetCursorTexture("hand.t");
    EXPECT_STREQ(graphics->GetCursorTexture()->GetName(), "hand.t");
}

TEST_F(Cursor, WantedVisibilityIsAppliedWhenTheSceneEnds)
{
    ASSERT_TRUE(StartService());
    graphics->BeginScene();
    // Cleared after the scene has begun, so the first recorded call can be the cursor's. It must
    // come ahead of the device's own EndScene.
    device->calls.clear();
    // Inside the scene the wish is merely stored; EndScene passes it to the device.
    graphics->ShowCursor(true);
    EXPECT_EQ(device->Count("ShowCursor"), 0u);
    graphics->EndScene();
    ASSERT_EQ(device->Count("ShowCursor"), 1u);
    EXPECT_EQ(device->calls[0].name, "ShowCursor");
    EXPECT_EQ(device->calls[0].a, 1u);
    // A second scene with an unchanged wish sends no further cursor call.
    graphics->BeginScene();
    graphics->EndScene();
    EXPECT_EQ(device->Count("ShowCursor"), 1u);
}

TEST_F(Cursor, ShowCursorMovesTheDisplayCountAcrossZero)
{
    ASSERT_TRUE(StartService());
    EXPECT_LT(graphics->ShowCursor(false), 0);
    // Goes past the service and lowers the Windows display count to -2 or less. One step up would
    // leave it negative and the cursor hidden, so the next call must keep raising the count until
    // it reaches 0.
    EXPECT_LT(::ShowCursor(FALSE), -1);
    EXPECT_GE(graphics->ShowCursor(true), 0);
    EXPECT_LT(graphics->ShowCursor(false), 0);
    EXPECT_GE(graphics->ShowCursor(true), 0);
}

TEST_F(Cursor, GuiFrameClosesItsSceneWhenTheGuiThrows)
{
    ASSERT_TRUE(StartService());
    ThrowingGui gui;
    // Declared after the GUI object, so the global pointer is put back before that object is
    // destroyed.
    ScopedGlobal<IGUI> useGui(g_gui, &gui);
    device->calls.clear();
    EXPECT_THROW(graphics->RenderGuiFrame(), std::runtime_error);
    EXPECT_EQ(gui.updates, 1);
    // The scene must be closed while the exception passes through. A nesting level left behind
    // would make the next BeginScene look like an inner one, which does not reach the device.
    EXPECT_EQ(graphics->GetSceneNesting(), 0);
    EXPECT_EQ(device->Count("BeginScene"), 1u);
    EXPECT_EQ(device->Count("EndScene"), 1u);
}

TEST(WindowLayer, CursorPositionAndCoordinatesWithoutAWindow)
{
    ASSERT_TRUE(SetCursorPos(40, 30));
    POINT point;
    ASSERT_TRUE(GetCursorPos(&point));
    EXPECT_EQ(point.x, 40);
    EXPECT_EQ(point.y, 30);
    // Calls that need a window report failure for a null handle, while the cursor position above
    // works without one.
    EXPECT_FALSE(ClientToScreen(nullptr, &point));
    EXPECT_FALSE(ScreenToClient(nullptr, &point));
    EXPECT_EQ(SetWindowLongA(nullptr, GWL_STYLE, LONG(WS_POPUP)), 0);
    EXPECT_FALSE(SetWindowPos(nullptr, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE));
}

namespace {

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

void FullScreenWindow(bool& fullScreen, bool& borderless)
{
    fullScreen = true;
    borderless = false;
}

// A real (offscreen) main window; the host's window set-up says full screen.
class CursorInWindow : public GraphicsTest
{
protected:
    void SetUp() override
    {
        // SDL reads the driver name when its video part starts, so this has to come before the
        // platform is initialised.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_TRUE(WinPlatformInit());
        WNDCLASSA windowClass;
        windowClass.lpfnWndProc = PlainProc;
        windowClass.lpszClassName = "Graphics Test";
        RegisterClassA(&windowClass);
        window = CreateWindowExA(0, "Graphics Test", "Test", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100);
        ASSERT_NE(window, nullptr);
        kernel.SetWindow(window);
        const GraphicsHostHooks hooks = {FullScreenWindow, nullptr, nullptr};
        SetGraphicsHostHooks(&hooks);
    }
    void TearDown() override
    {
        // The service goes before the window and platform it runs on, and the pointer is cleared
        // so that no later clean-up deletes it twice.
        delete graphics;
        graphics = nullptr;
        SetGraphicsHostHooks(nullptr);
        DestroyWindow(window);
        WinPlatformShutdown();
    }

    HWND window = nullptr;
};

} // namespace

TEST_F(CursorInWindow, FullScreenCursorIsClampedIntoTheClientArea)
{
    d3d->modes = {{1024, 768, 60, D3DFMT_X8R8G8B8}};
    ASSERT_TRUE(StartService());
    EXPECT_TRUE(graphics->IsFullScreen());
    EXPECT_EQ(GetWindowLongA(window, GWL_STYLE), LONG(WS_POPUP | WS_VISIBLE));
    // The client area is 200 by 100, so valid points run from 0 to 199 and 0 to 99. x = 500
    // becomes 199 and y = -20 becomes 0.
    SetCursorPos(500, -20);
    int32_t x = 0;
    int32_t y = 0;
    graphics->GetCursorPosClamped(&x, &y);
    EXPECT_EQ(x, 199);
    EXPECT_EQ(y, 0);
    // The Windows cursor was moved to the clamped point too.
    POINT point;
    GetCursorPos(&point);
    EXPECT_EQ(point.x, 199);
    EXPECT_EQ(point.y, 0);
    // A point already inside comes back unchanged.
    SetCursorPos(50, 60);
    graphics->GetCursorPosClamped(&x, &y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 60);
    // Frames present to the main window.
    device->calls.clear();
    // Phases 1 and 2 together make one frame, hence a single Present.
    graphics->Process(1);
    graphics->Process(2);
    EXPECT_EQ(device->Count("Present"), 1u);
}
