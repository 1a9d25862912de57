// The loading a saved game screen ("LoadGameInterface").

#include "game/screens/gmMRVSaveScreens.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "kernel/zp_globals.h"

#include <Headers/igui.h>

#include <string>

namespace {

constexpr uint32_t kLoadListSelectedIndex = 1002;
constexpr uint32_t kLoadListSelectedText = 1003;
constexpr uint32_t kLoadListBlock = 1015;
constexpr uint32_t kLoadListSelectionChanged = 1023;
constexpr uint32_t kLoadListDoubleClick = 2005;
constexpr int32_t kLoadSoundOpen = 25;
constexpr int32_t kLoadSoundLoaded = 26;

} // namespace

bool GMMRV_LOAD_GAME_INTERFACE::Open()
{
    if (isOpen || !g_gui)
        return false;
    if (!g_gui->LoadLayout(&windows, "system\\MRVLoadGameInterface.rs", ScreenWindowCallback(*this), nullptr, 0))
    {
        DestroyWindows(windows);
        return false;
    }
    isOpen = true;
    if (!FillList(kLoadList, true))
        g_gui->EnableWindowById(&windows, kLoadButton, 0);
    CenterFirstWindow();
    const ZPUID list = FindWindowById(kLoadList);
    if (!list.IsNull())
        g_gui->SetActiveWindow(&list, 1);
    ShowSelected(0);
    if (GMMRVCORE* core = GMMRVCORE::Get())
    {
        core->Screens().LockCameraControl();
        cameraHeld = true;
        core->Sound().PlayGEISSound(kLoadSoundOpen, 1.0f);
    }
    return true;
}

void GMMRV_LOAD_GAME_INTERFACE::Close()
{
    if (!isOpen)
        return;
    if (cameraHeld)
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->Screens().UnlockCameraControl();
    cameraHeld = false;
    isOpen = false;
    GMMRV_SAVE_LIST_INTERFACE::Close();
}

void GMMRV_LOAD_GAME_INTERFACE::ShowSelected(int32_t line)
{
    const CString path = LinePath(kLoadList, line);
    if (path.IsEmpty())
        return;
    ReadSaveInfo(path.GetText(), selected);
    ShowSaveInfo(kLoadPicture, kLoadText, kLoadEmblem, selected);
    g_gui->EnableWindowById(&windows, kLoadButton, selected.gameKind == SAVEINFO_KIND_NETWORK ? 0 : 1);
}

bool GMMRV_LOAD_GAME_INTERFACE::Load(const ZPUID& list)
{
    if (!g_gui)
        return false;
    const int32_t line = int32_t(g_gui->SendMessage(&list, kLoadListSelectedIndex, 0, 0));
    const char* block = line < 0 ? nullptr : reinterpret_cast<const char*>(g_gui->SendMessage(&list, kLoadListBlock, line, 0));
    if (!block || !*block)
        return false;
    const std::string path = block;
    ReadSaveInfo(path.c_str(), selected);
    if (selected.gameKind == SAVEINFO_KIND_NETWORK)
        return false;
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
    {
        Close();
        return false;
    }
    core->Screens().CloseInterface(GetName().GetText());
    Close();
    core->Screens().CloseInterface("MainMenu");
    core->CloseAllInterfaces(nullptr);
    core->Missions().ResetGame();
    if (!core->Saves().StartLoadGame(path.c_str()))
    {
        core->Screens().ShowMessageBoxById("str_error", "msg_GameLoadFailed", 1, -1);
        return false;
    }
    core->Sound().PlayGEISSound(kLoadSoundLoaded, 1.0f);
    return true;
}

int32_t GMMRV_LOAD_GAME_INTERFACE::OnGuiEvent(int32_t, int32_t code, int32_t control, intptr_t)
{
    if (!isOpen || !g_gui)
        return 0;
    if (code == kWindowClicked && control == kLoadCancelButton)
        Dismiss();
    else if (code == kWindowClicked && control == kLoadButton)
    {
        if (selected.gameKind != SAVEINFO_KIND_NETWORK)
        {
            Load(FindWindowById(kLoadList));
            Dismiss();
        }
    }
    else if (code == int32_t(kLoadListSelectionChanged) && control == kLoadList)
    {
        if (g_gui->SendMessageById(&windows, kLoadList, kLoadListSelectedText, 0, 0) != 0)
            ShowSelected(int32_t(g_gui->SendMessageById(&windows, kLoadList, kLoadListSelectedIndex, 0, 0)));
    }
    else if (code == int32_t(kLoadListDoubleClick) && control == kLoadList)
        Load(FindWindowById(kLoadList));
    return 0;
}

namespace {

GMMRV_LOAD_GAME_INTERFACE s_loadGameInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_loadGameInterfaceScreenName(s_loadGameInterfaceScreen, "LoadGameInterface");

} // namespace
