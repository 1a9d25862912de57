// The stand-in for the battle HUD while a battle runs unseen on this machine
// ("ArenaInvisibleInterface").

#include "game/screens/gmMRVArenaEndScreens.h"

#include "game/screens/gmMRVScreenHelpers.h"
#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_message.h"

#include <Headers/igui.h>

namespace {

// Keeps the scene undrawn while a battle runs and shows a status window in its place. Open loads
// the layout and turns scene drawing off, Update redraws the first window, string messages change
// its picture, and Close turns drawing on again.
GMMRV_ARENA_INVISIBLE_INTERFACE s_arenaInvisibleInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_arenaInvisibleInterfaceScreenName(s_arenaInvisibleInterfaceScreen, "ArenaInvisibleInterface");

void SwitchUnseenSceneDrawing(bool on)
{
    if (g_geometry)
        g_geometry->SetSceneDrawing(on);
}

} // namespace

GMMRV_ARENA_INVISIBLE_INTERFACE::~GMMRV_ARENA_INVISIBLE_INTERFACE()
{
    // Drops the ids without closing the windows; that is Close's work.
    windows.RemoveAll();
}

bool GMMRV_ARENA_INVISIBLE_INTERFACE::Open()
{
    if (isOpen)
        return false;
    // Windows report to no one: the screen has nothing to click.
    if (g_gui && g_gui->LoadLayout(&windows, layout.GetText(), nullptr, nullptr, 0))
        statusWindow = windows.GetCount() > 0 ? windows[0] : ZPUID();
    // Reached even without a GUI or layout, so drawing is switched off in those cases too.
    isOpen = true;
    SwitchUnseenSceneDrawing(false);
    return true;
}

void GMMRV_ARENA_INVISIBLE_INTERFACE::Close()
{
    if (!isOpen)
        return;
    if (g_gui)
        for (const ZPUID& window : windows)
            g_gui->SendMessage(&window, kWindowClose, 0, 0);
    windows.RemoveAll();
    isOpen = false;
    SwitchUnseenSceneDrawing(true);
}

void GMMRV_ARENA_INVISIBLE_INTERFACE::Update()
{
    if (g_gui && !statusWindow.IsNull())
        g_gui->SendMessage(&statusWindow, kWindowDraw, 0, 0);
}

int32_t GMMRV_ARENA_INVISIBLE_INTERFACE::OnMessage(MESSAGE& message)
{
    // The type is peeked at first, so a message of another kind is left unread.
    if (message.PeekType() != 's')
        return 0;
    const char* text = message.GetString();
    // A null string is sent as an empty one.
    if (g_gui && !statusWindow.IsNull())
        g_gui->SendMessage(&statusWindow, kWindowPicture, reinterpret_cast<intptr_t>(text ? text : ""), 0);
    return 0;
}
