/*
 * Passes the cameras' requests on to the core, its view, the GUI and the graphics service, and
 * keeps no state beyond the reference to the core. The services are looked up at each call;
 * without one, queries give a fixed fallback and commands do nothing. Cursor and screen size come
 * in two pairs, one from the GUI and one from the graphics service, and a position should be
 * compared only with the size from its own source.
 */
#include "game/core/view/gmMRVCameraHost.h"

#include "Headers/igui.h"
#include "game/core/gmMRVCore.h"
#include "game/core/view/gmMRVCoreView.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"

namespace {

constexpr const char* kRotateCursor = "Resources\\Interface\\cursors\\cursor_rotate_camera.t";
// The software cursor's picture is 32 pixels square.
constexpr int32_t kRotateCursorSize = 32;

} // namespace

void CoreCameraHost::Notify(const char* name)
{
    m_core.OnNotify(name);
}

void CoreCameraHost::RaiseScriptEvent(const char* name, const char* argument)
{
    // The core takes the argument first and the event's name third, the reverse of this method's
    // order.
    m_core.SendScriptEvent(argument, "", name, 0);
}

void CoreCameraHost::SetCursor(int32_t number)
{
    m_core.SetCursor(number);
}

int32_t CoreCameraHost::GetCursor()
{
    return m_core.View().GetCurrentCursor();
}

bool CoreCameraHost::IsWorldMapMode()
{
    return m_core.gameMode == MRV_GAME_MODE_WORLD_MAP;
}

bool CoreCameraHost::IsMouseOverGameScreen()
{
    return m_core.IsMouseOverInterface();
}

bool CoreCameraHost::IsWindowUnderCursor()
{
    // Index 0 stands for no window.
    return g_gui && g_gui->GetWindowUnderCursorByIndex() != 0;
}

bool CoreCameraHost::FocusClaimsKeyboard()
{
    return g_gui && g_gui->IsFocusedWindowFlagSet();
}

void CoreCameraHost::GetGuiCursor(int32_t& x, int32_t& y)
{
    // Until the mouse has come over the window its position is the resting
    // 0, 0 of the input layer: read as the top-left edge zone it would
    // scroll a map nobody touched.
    x = y = -1;
    if (!g_gui || !g_input || !g_input->IsCursorInWindow())
        return;
    POINT cursor{0, 0};
    g_gui->GetCursorPos(&cursor);
    x = int32_t(cursor.x);
    y = int32_t(cursor.y);
}

void CoreCameraHost::GetGuiScreen(int32_t& width, int32_t& height)
{
    // Stays as the answer when there is no GUI, so callers do not get an empty screen.
    RECT screen{0, 0, 1280, 1024};
    if (g_gui)
        g_gui->GetVirtualScreenRect(&screen);
    width = int32_t(screen.right - screen.left);
    height = int32_t(screen.bottom - screen.top);
}

void CoreCameraHost::GetCursorPos(int32_t& x, int32_t& y)
{
    x = y = 0;
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->GetCursorPos(&x, &y);
}

void CoreCameraHost::SetCursorPos(int32_t x, int32_t y)
{
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->SetCursorPos(x, y);
}

void CoreCameraHost::ShowSystemCursor(bool on)
{
    m_core.View().ShowCursor(on);
}

void CoreCameraHost::ShowRotateCursor(bool on, int32_t x, int32_t y)
{
    ZP_GRAPHICS* graphics = CoreGraphics();
    if (!graphics)
        return;
    // The given point becomes the picture's top-left corner: 100, 50 fills the rectangle up to
    // 132, 82. Switching off ignores x and y.
    if (on)
        graphics->SetSoftwareCursor(RECT{x, y, x + kRotateCursorSize, y + kRotateCursorSize}, kRotateCursor);
    else
        graphics->ClearSoftwareCursor();
}

void CoreCameraHost::GetScreenSize(int32_t& width, int32_t& height)
{
    RECT screen{0, 0, 1280, 1024};
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->GetScreenRect(screen);
    width = int32_t(screen.right - screen.left);
    height = int32_t(screen.bottom - screen.top);
}
