// The lobby of a loaded network game ("NetLoadMissionLobbyInterface"): the
// owner chooses a saved game instead of a map, and a panel shows that save.

#include "game/screens/gmMRVLobbyScreens.h"

#include "game/screens/gmMRVScreenHelpers.h"

namespace {

constexpr int32_t kLoadMapPicture = 1000;
constexpr int32_t kLoadSavePanel = 1018;
constexpr int32_t kLoadSavePicture = 1019;
constexpr int32_t kLoadSaveTexts[4] = {43533535, 43533536, 43533537, 43533538};

NetLoadMissionLobbyInterface s_netLoadMissionLobbyInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_netLoadMissionLobbyInterfaceScreenName(s_netLoadMissionLobbyInterfaceScreen,
                                                                   "NetLoadMissionLobbyInterface");

} // namespace

void NetLoadMissionLobbyInterface::FillMapList()
{
    MissionLobby* lobby = GetScreensMissionLobby();
    if (lobby && lobby->IsOwner())
        owner = true;
    saveMaps.clear();
    saves.clear();
    // The save folder's network games come from the lobby manager's save
    // list when one is installed; none is, so the owner sees an empty list.
    NetMissionLobbyInterface::FillMapList();
}

const MapCatalogueList& NetLoadMissionLobbyInterface::GetMapList()
{
    return owner ? saveMaps : NetMissionLobbyInterface::GetMapList();
}

void NetLoadMissionLobbyInterface::SelectMap(int32_t index)
{
    chosen = index;
    NetMissionLobbyInterface::SelectMap(index);
}

void NetLoadMissionLobbyInterface::OnMapRequestAcknowledged(int32_t index)
{
    MissionLobby* lobby = GetScreensMissionLobby();
    if (!owner || !lobby)
        return;
    const bool inside = index >= 0 && index < int32_t(saves.size()) && saves.size() == saveMaps.size();
    lobby->SetLoadedGame(inside ? &saves[size_t(index)] : nullptr);
}

void NetLoadMissionLobbyInterface::UpdateMapPicture()
{
    if (!owner)
    {
        NetMissionLobbyInterface::UpdateMapPicture();
        return;
    }
    if (!g_gui)
        return;
    if (Control(kLoadMapPicture))
        g_gui->ShowWindowByIndex(Control(kLoadMapPicture), kHideWindow);
    if (Control(kLoadSavePanel))
        g_gui->ShowWindowByIndex(Control(kLoadSavePanel), kShowWindow);
    if (chosen < 0 || chosen >= int32_t(saves.size()))
    {
        if (Control(kLoadSavePicture))
            g_gui->SendMessageByIndex(Control(kLoadSavePicture), kWindowPicture, reinterpret_cast<intptr_t>(""), 0);
        for (int32_t id : kLoadSaveTexts)
            g_gui->SetTextById(&windows, id, "");
        return;
    }
    const LobbySavedGame& save = saves[size_t(chosen)];
    for (const auto& setting : save.settings)
    {
        if (setting.first == "turn")
            g_gui->SetTextById(&windows, kLoadSaveTexts[0], setting.second.c_str());
        else if (setting.first == "mission")
            g_gui->SetTextById(&windows, kLoadSaveTexts[2], setting.second.c_str());
    }
}
