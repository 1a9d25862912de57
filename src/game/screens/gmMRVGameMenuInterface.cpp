// The in-game menus ("GameMenuInterface", "GameMenuMplInterface").

#include "game/screens/gmMRVGameMenu.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "kernel/zp_globals.h"

#include <Headers/igui.h>

#include <strings.h>

namespace {

// Runs the in-game menu for both kinds of game; the network flag picks the layout and turns off
// loading and restarting. Button clicks arrive in OnGuiEvent and go to Click, which closes the
// menu, opens another screen or asks a question in a message box. The answer to a question comes
// back through OnGuiEvent as well, under the id of the button that asked, and Answer carries it
// out. Open locks the camera control and Close gives it back.
constexpr int32_t kGameMenuBack = 6757575;
constexpr int32_t kGameMenuSave = 6046566;
constexpr int32_t kGameMenuOptions = 6132550;
constexpr int32_t kGameMenuLoad = 6135577;
constexpr int32_t kGameMenuExit = 6224588;
constexpr int32_t kGameMenuRestart = 6224589;
constexpr int32_t kGameMenuInvite = 6224590;

} // namespace

bool GMMRV_GAME_MENU_BASE::Open()
{
    if (isOpen || !g_gui)
        return false;
    const char* layout = network ? "system\\MRVGameMenuMplInterface.rs" : "system\\MRVGameMenuInterface.rs";
    if (!g_gui->LoadLayout(&windows, layout, ScreenWindowCallback(*this), nullptr, 0))
    {
        DestroyWindows(windows);
        return false;
    }
    GMMRVCORE* core = GMMRVCORE::Get();
    if (core)
    {
        core->SetCursor(0);
        // An unseen battle becomes visible with the menu: it waits for the
        // arena's switch, which comes with the battle's turn loop.
        core->Screens().LockCameraControl();
        // Remembers that the lock was taken, so that Close releases it exactly once and only if
        // there was a core to take it.
        cameraHeld = true;
    }
    if (windows.GetCount() > 0)
    {
        // Centres the layout's first window, which is taken to be the frame around the rest. On a
        // virtual screen of 1024 by 768, a frame of 400 by 300 goes to (1024 - 400) / 2 = 312 and
        // (768 - 300) / 2 = 234.
        RECT screen{}, frame{};
        g_gui->GetVirtualScreenRect(&screen);
        g_gui->GetWindowRect(&windows[0], &frame);
        const int32_t width = int32_t(frame.right - frame.left);
        const int32_t height = int32_t(frame.bottom - frame.top);
        g_gui->MoveWindow(&windows[0], int32_t(screen.right - screen.left - width) / 2,
                          int32_t(screen.bottom - screen.top - height) / 2);
    }
    // No lobby exists until the network layer's lobby manager does.
    if (network)
        g_gui->EnableWindowById(&windows, kGameMenuInvite, 0);
    isOpen = true;
    return true;
}

void GMMRV_GAME_MENU_BASE::Close()
{
    if (!isOpen)
        return;
    DestroyWindows(windows);
    isOpen = false;
    if (cameraHeld)
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->Screens().UnlockCameraControl();
    cameraHeld = false;
}

void GMMRV_GAME_MENU_BASE::CloseMenu()
{
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->Screens().CloseInterface(GetName().GetText());
    else
        Close();
}

void GMMRV_GAME_MENU_BASE::Click(int32_t window, int32_t control)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    switch (control)
    {
    case kGameMenuBack: CloseMenu(); break;
    case kGameMenuSave:
        // Saving and loading close the menu before the next screen comes up, while the options
        // open with the menu still there.
        CloseMenu();
        if (core->CanSaveGame())
            core->ShowInterface("SaveGameInterface", false);
        else
            core->Screens().ShowMessageBoxById("Msg_HLWarning", "sid_cantsaverightnow", 1, window);
        break;
    case kGameMenuOptions: core->ShowInterface("OptionsInterface", false); break;
    case kGameMenuLoad:
        if (!network)
        {
            CloseMenu();
            core->ShowInterface("LoadGameInterface", false);
        }
        break;
    // Nothing is left yet: the window index goes along as the asker, and Answer acts when the
    // reply reaches that button.
    case kGameMenuExit: core->Screens().ShowMessageBoxById("Msg_HLQuit", "Msg_ExitMenu", 2, window); break;
    case kGameMenuRestart:
        if (!network)
            core->Screens().ShowMessageBoxById("str_Warning", "sid_restart_map_request", 2, window);
        break;
    // The invite dialog belongs to the lobby, which does not exist yet.
    case kGameMenuInvite: break;
    default: break;
    }
}

void GMMRV_GAME_MENU_BASE::Answer(int32_t control, intptr_t answer)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    if (control == kGameMenuExit)
    {
        // Only the answer 1 leaves the game; any other just closes the menu. The target name is
        // the one SwitchTo accepts.
        if (answer == 1)
            core->Screens().SwitchInterfaceFadedImage("fade_screen_texture", "MainMenu", id);
        CloseMenu();
    }
    else if (control == kGameMenuRestart && !network)
    {
        if (answer == 1)
            core->Screens().RestartMap();
        CloseMenu();
    }
}

int32_t GMMRV_GAME_MENU_BASE::OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t)
{
    if (code == kWindowClicked)
        Click(window, control);
    else if (code == int32_t(GMMRV_MSGBOX_ANSWER) && g_gui)
        // The answer (the message's first value) comes to the button that
        // asked: its id tells which question it was.
        Answer(g_gui->GetWindowIdByIndex(window), control);
    return 0;
}

void GMMRV_GAME_MENU_BASE::SwitchTo(const char* name)
{
    // Case is ignored and null counts as an empty name; any target but the main menu leaves the
    // game mode and the menu alone.
    if (strcasecmp(name ? name : "", "MainMenu") != 0)
        return;
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->SetGameMode(MRV_GAME_MODE_MAIN_MENU);
    CloseMenu();
}

namespace {

GMMRV_GAME_MENU_INTERFACE s_gameMenuInterfaceScreen;
// Takes the screen defined just above, which is constructed first because statics of one file are
// set up in order.
GMMRV_SCREEN_REGISTRATION s_gameMenuInterfaceScreenName(s_gameMenuInterfaceScreen, "GameMenuInterface");

} // namespace
