// The main menu screen ("MainMenu").

#include "game/screens/gmMRVMainMenu.h"

#include "game/core/profiles/gmMRVCampaigns.h"
#include "game/core/gmMRVCore.h"
#include "game/core/saves/gmMRVSaveLists.h"
#include "game/screens/gmMRVMenuNetwork.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "files/zp_io_service.h"
#include "game/units/zp_screen_notices.h"
#include "geometry/zp_camera_track_base.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_message.h"
#include "kernel/zp_translate.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_lobby_manager.h"

#include <Headers/igui.h>

#include <cstdio>
#include <vector>

namespace {

constexpr const char* kMainMenuPages[] = {
    "system\\MRVMainMenuInterface.rs",
    "system\\MRVMainMenuInterface_new_game.rs",
    "system\\MRVMainMenuInterface_multiplayer.rs",
};
constexpr const char* kMainMenuBorder = "system\\MRVMainMenuInterface_border.rs";

constexpr int32_t kMenuNewGame = 1000;
constexpr int32_t kMenuLoadGame = 1001;
constexpr int32_t kMenuOptions = 1002;
constexpr int32_t kMenuCredits = 1003;
constexpr int32_t kMenuQuit = 1004;
constexpr int32_t kMenuVersion = 1008;
constexpr int32_t kMenuBack = 1009;
constexpr int32_t kMenuCampaign = 1010;
constexpr int32_t kMenuHotseat = 1013;
constexpr int32_t kMenuUserName = 1014;
constexpr int32_t kMenuNetwork = 1016;
constexpr int32_t kMenuSearchLobby = 1017;
constexpr int32_t kMenuCreateLobby = 1018;
constexpr int32_t kMenuReturnToLobby = 1020;
constexpr int32_t kMenuLoadNetworkGame = 1021;

} // namespace

const char* MainMenuPageLayout(uint32_t page)
{
    return page <= 2 ? kMainMenuPages[page] : nullptr;
}

bool SFMainMenuLoad(GMMRV_MAIN_MENU_INTERFACE* screen, IGUI* gui, uint32_t page)
{
    if (!screen || !gui || page > 2)
        return false;
    GMMRV_INTERFACE::DestroyWindows(screen->pageWindows);
    if (!gui->LoadLayout(&screen->pageWindows, kMainMenuPages[page], ScreenWindowCallback(*screen), nullptr, 0))
    {
        GMMRV_INTERFACE::DestroyWindows(screen->pageWindows);
        return false;
    }
    if (screen->pageWindows.GetCount() > 0)
        gui->SetActiveWindow(&screen->pageWindows[0], 0);
    screen->isOpen = true;
    screen->currentPage = page;
    gui->EnableWindowById(&screen->pageWindows, kMenuLoadGame, screen->hasSaves ? 1 : 0);
    gui->EnableWindowById(&screen->pageWindows, kMenuLoadNetworkGame, screen->hasNetworkSaves ? 1 : 0);
    ZPUID returnButton;
    if (gui->FindById(&returnButton, &screen->pageWindows, kMenuReturnToLobby) && !returnButton.IsNull())
    {
        if (screen->lobbyReturnState == GMMRV_MAIN_MENU_INTERFACE::LOBBY_RETURN_ASKED ||
            screen->lobbyReturnState == GMMRV_MAIN_MENU_INTERFACE::LOBBY_RETURN_READY)
        {
            gui->ShowWindow(&returnButton, kShowWindow);
            gui->SendMessage(&returnButton, kWindowSetBusy,
                             screen->lobbyReturnState == GMMRV_MAIN_MENU_INTERFACE::LOBBY_RETURN_ASKED ? 1 : 0, 0);
        }
        else
            gui->ShowWindow(&returnButton, kHideWindow);
    }
    if (screen->pageWindows.GetCount() > 0)
    {
        ZPUID version;
        gui->GetChildUidById(&version, &screen->pageWindows[0], kMenuVersion);
        char text[64];
        std::snprintf(text, sizeof text, "Version: %d.%02d", 1, int(g_gameMinorVersion));
        if (!version.IsNull())
            gui->SetText(&version, text);
    }
    return true;
}

bool GMMRV_MAIN_MENU_INTERFACE::ParseLobbyId(const char* text, uint64_t& out)
{
    out = 0;
    if (!text || !*text)
        return false;
    uint64_t value = 0;
    for (const char* p = text; *p; ++p)
    {
        if (*p < '0' || *p > '9')
            return false;
        const uint64_t digit = uint64_t(*p - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

void GMMRV_MAIN_MENU_INTERFACE::ScanSaves()
{
    std::vector<SaveInfo> saves;
    ScanSaveFolder(saves);
    // The map catalogue has no loader yet: network saves pair with none.
    std::vector<MapListEntry> catalogue;
    std::vector<SaveInfo> networkSaves;
    std::vector<MapListEntry> maps;
    BuildMapList(saves, catalogue, networkSaves, maps);
    hasSaves = !saves.empty();
    hasNetworkSaves = !networkSaves.empty();
}

void GMMRV_MAIN_MENU_INTERFACE::StartMenuCamera()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    const ZPUID scene = core->Screens().LoadMenuScene();
    CampaignList& campaigns = core->Kept().Campaigns();
    if (scene.IsNull() || campaigns.GetCount() == 0)
        return;
    const MRVCAMPAIGN* campaign = campaigns.Find(core->Kept().CampaignRecord().profileCampaign.GetText());
    if (!campaign)
        campaign = campaigns.Get(0);
    char name[256];
    std::snprintf(name, sizeof name, "mainmenu_camera_%s", campaign->camera.GetText());
    menuCamera = FindSceneObject(name, scene);
    if (ZPCameraTrackBase* track = CameraTrackOf(menuCamera))
        track->Play(true, true);
}

bool GMMRV_MAIN_MENU_INTERFACE::Open()
{
    if (isOpen)
        return false;
    GMMRVCORE* core = GMMRVCORE::Get();
    if (g_ioService)
        g_ioService->LoadMarker("OPEN MAINMENU");
    if (g_kernel)
    {
        g_kernel->SetTimeScale(1.0f);
        g_kernel->DeclareEvent("ClearMessages", "");
    }
    isOpen = true;
    if (pendingPage == 0 && core)
    {
        if (!core->Sound().musicUid.IsNull())
            core->Sound().StopMusic();
        core->Sound().PlayModeMusic();
        core->Screens().HoldDaytimeLighting(true);
    }
    StartMenuCamera();
    if (g_gui)
        g_gui->LoadLayout(&borderWindows, kMainMenuBorder, ScreenWindowCallback(*this), nullptr, 0);
    ScanSaves();
    SFMainMenuLoad(this, g_gui, pendingPage);
    pendingPage = 0;
    CheckLobbyToReturn();
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->ShowCursor(true);
    if (g_ioService)
        g_ioService->LoadMarker("MAINMENU LOADED");
    return true;
}

void GMMRV_MAIN_MENU_INTERFACE::CheckLobbyToReturn()
{
    lobbyReturnState = LOBBY_RETURN_NONE;
    char text[101] = {};
    if (!g_kernel || !g_kernel->ReadRegistryString("LobbyToReturn", text, sizeof text))
        return;
    // A value that is not a whole number counts as none, like "0".
    ParseLobbyId(text, lobbyToReturn);
    if (lobbyToReturn == 0)
        return;
    MenuNetwork* network = GetMenuNetwork();
    if (!network)
        return;
    if (!network->IsLoggedOn())
        network->IsNetworkAvailable();
    if (network->IsLoggedOn() && network->RequestLobbyData(lobbyToReturn))
        lobbyReturnState = LOBBY_RETURN_ASKED;
}

int32_t GMMRV_MAIN_MENU_INTERFACE::OnNetworkMessage(int32_t type, intptr_t record)
{
    if (type != kMenuLobbyDataMessage || !record || lobbyReturnState != LOBBY_RETURN_ASKED)
        return 0;
    MenuLobbyDataRecord answer;
    if (!ReadMenuLobbyData(reinterpret_cast<const uint8_t*>(record), answer) || answer.lobby != lobbyToReturn)
        return 0;
    if (!answer.exists)
    {
        lobbyReturnState = LOBBY_RETURN_NONE;
        if (g_gui)
            g_gui->EnableWindowById(&pageWindows, kMenuReturnToLobby, 0);
        if (g_kernel)
            g_kernel->WriteRegistryString("LobbyToReturn", "");
        return 0;
    }
    lobbyReturnState = LOBBY_RETURN_READY;
    if (g_gui)
        g_gui->EnableWindowById(&pageWindows, kMenuReturnToLobby, 1);
    return 0;
}

void GMMRV_MAIN_MENU_INTERFACE::Click(int32_t control)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    switch (control)
    {
    case kMenuNewGame: SFMainMenuLoad(this, g_gui, MENU_NEW_GAME); break;
    case kMenuLoadGame: core->ShowInterface("LoadGameInterface", false); break;
    case kMenuOptions: core->ShowInterface("OptionsInterface", false); break;
    case kMenuCredits: core->Screens().SwitchInterfaceFaded("Credits", id); break;
    case kMenuQuit:
        if (pageWindows.GetCount() > 0 && g_gui)
            core->Screens().ShowMessageBoxById("Msg_HLQuit", "Msg_Quit", 2, g_gui->GetWindowIndex(&pageWindows[0]));
        break;
    case kMenuBack:
        SFMainMenuLoad(this, g_gui, MENU_MAIN);
        CheckLobbyToReturn();
        break;
    case kMenuCampaign: core->Screens().SwitchInterfaceFaded("SelectCompany", id); break;
    case kMenuNetwork:
    {
        MenuNetwork* network = GetMenuNetwork();
        if (network && !network->IsLoggedOn())
            network->IsNetworkAvailable();
        if (network && network->IsLoggedOn())
            SFMainMenuLoad(this, g_gui, MENU_MULTIPLAYER);
        else
            core->Screens().ShowMessageBox(TranslateText("str_error", nullptr), NoNetworkReason().GetText(), 1, -1);
        break;
    }
    case kMenuReturnToLobby:
        if (lobbyReturnState == LOBBY_RETURN_READY)
            if (MenuNetwork* network = GetMenuNetwork(); network && network->IsValidNetId(lobbyToReturn))
            {
                network->JoinLobby(lobbyToReturn);
                CheckLobbyToReturn();
            }
        break;
    case kMenuSearchLobby:
    case kMenuCreateLobby:
    case kMenuLoadNetworkGame:
        // A lobby already there is shown again; else the lobby manager
        // searches for one or creates one (of a loaded game for 1021).
        if (!core->Net().lobbyManager)
            core->Screens().ShowMessageBox(TranslateText("str_error", nullptr), NoNetworkReason().GetText(), 1, -1);
        else if (LobbyInterface* lobby = core->Net().lobbyManager->GetSession())
            lobby->OpenLobbyScreen();
        else if (control == kMenuSearchLobby)
            core->Net().lobbyManager->SearchLobby(1);
        else
            core->Net().lobbyManager->CreateLobby(control == kMenuCreateLobby ? 1 : 4);
        break;
    case kMenuHotseat:
        // The hot-seat lobby does not start a game yet.
        core->Screens().ShowMessageBox(TranslateText("str_error", nullptr), NoNetworkReason().GetText(), 1, -1);
        break;
    default: break;
    }
}

int32_t GMMRV_MAIN_MENU_INTERFACE::OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return 0;
    if (code == kWindowClicked)
    {
        if (core->Screens().IsTopInterface(id))
            Click(control);
        return 0;
    }
    if (code == int32_t(GMMRV_MSGBOX_ANSWER) && pageWindows.GetCount() > 0 && g_gui)
    {
        const int32_t first = g_gui->GetWindowIndex(&pageWindows[0]);
        // The answer is the message's first value.
        if (control == 1 && window == first && g_kernel)
            g_kernel->Quit();
        g_gui->SetActiveWindow(&pageWindows[0], 0);
    }
    return 0;
}

void GMMRV_MAIN_MENU_INTERFACE::OnEscape()
{
    switch (currentPage)
    {
    case MENU_MAIN: Click(kMenuQuit); break;
    case MENU_NEW_GAME: Click(kMenuBack); break;
    case MENU_MULTIPLAYER: Click(kMenuNewGame); break;
    default: break;
    }
}

int32_t GMMRV_MAIN_MENU_INTERFACE::OnMessage(MESSAGE& message)
{
    MainMenuShowPage shown;
    if (!ReadNotice(message, shown))
        return 0;
    const uint32_t page = shown.page;
    if (isOpen)
        SFMainMenuLoad(this, g_gui, page);
    else
        pendingPage = page;
    return 0;
}

void GMMRV_MAIN_MENU_INTERFACE::SwitchTo(const char* name)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (TextEqualNoCase(name, "SelectCompany"))
    {
        GMMRV_INTERFACE::SwitchTo(name);
        return;
    }
    if (!core)
        return;
    for (const char* above : {"NetMissionLobbyInterface", "NetLoadMissionLobbyInterface", "HotseatLobbyInterface",
                              "Credits"})
        if (TextEqualNoCase(name, above))
        {
            core->ShowInterface(above, false);
            return;
        }
}

void GMMRV_MAIN_MENU_INTERFACE::Update()
{
    MenuNetwork* network = GetMenuNetwork();
    if (!network || !g_gui)
        return;
    const CString name =
        network->IsLoggedOn() ? network->GetLocalPersonaName() : CString(TranslateText("net_no_logged_in", nullptr));
    ZPUID window;
    if (g_gui->FindById(&window, &borderWindows, kMenuUserName) && !window.IsNull())
    {
        CString shown;
        g_gui->GetText(&window, &shown);
        if (shown != name)
            g_gui->SetText(&window, name.GetText());
    }
}

void GMMRV_MAIN_MENU_INTERFACE::Close()
{
    if (!isOpen)
        return;
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->Screens().HoldDaytimeLighting(false);
    DestroyWindows(pageWindows);
    DestroyWindows(borderWindows);
    if (ZPCameraTrackBase* track = CameraTrackOf(menuCamera))
    {
        track->Play(false, false);
        track->Rewind();
    }
    menuCamera = ZPUID();
    isOpen = false;
}

namespace {

GMMRV_MAIN_MENU_INTERFACE s_mainMenuScreen;
GMMRV_SCREEN_REGISTRATION s_mainMenuScreenName(s_mainMenuScreen, "MainMenu");

} // namespace
