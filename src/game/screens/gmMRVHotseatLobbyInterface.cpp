// The hot-seat lobby ("HotseatLobbyInterface"): the network lobby screen with
// its own set-up and map list and no lobby behind it. Changes apply at once;
// the start button starts the mission on this machine.

#include "game/screens/gmMRVLobbyScreens.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "kernel/zp_translate.h"

#include <strings.h>

namespace {

enum : int32_t
{
    kHotseatMapList = 1001,
    kHotseatReady = 1003,
    kHotseatWorldTime = 1007,
    kHotseatBattleTime = 1008,
    kHotseatPause = 1009,
    kHotseatNeutrals = 1010,
    kHotseatAccess = 1011,
    kHotseatSpectators = 1016,
    kHotseatDuration = 1017,
    kHotseatDifficulty = 1020,
    kHotseatSpare = 10008,
    kHotseatKick = 10009,
    kHotseatSide = 10003,
    kHotseatLord = 10004,
    kHotseatRes = 10007,
    kHotseatKind = 10013,
};

HotseatLobbyInterface s_hotseatLobbyInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_hotseatLobbyInterfaceScreenName(s_hotseatLobbyInterfaceScreen, "HotseatLobbyInterface");

} // namespace

void HotseatLobbyInterface::Update()
{
    if (!isOpen)
        return;
    if (refreshNeeded)
    {
        refreshNeeded = false;
        Refresh();
    }
}

void HotseatLobbyInterface::FillMapList()
{
    int32_t level = 0;
    if (!ReadIntSetting("iDifficultyLevel", level) || level < 0 || level > 2)
        level = 0;
    setup.difficultylevel = uint32_t(level);
    maps.clear();
    MapCatalogue::Load(maps);
    NetMissionLobbyInterface::FillMapList();
    if (!maps.empty())
        SelectMap(0);
}

void HotseatLobbyInterface::SelectMap(int32_t index)
{
    setup.map = index >= 0 && index < int32_t(maps.size()) ? maps[size_t(index)] : MapCatalogue::EmptyEntry();
    setup.sides.clear();
    for (size_t i = 0; i < setup.map.races.size(); ++i)
    {
        LobbySide side;
        const int32_t race = setup.map.races[i];
        side.side = race >= 0 && race < 6 ? RaceKeys[race] : "";
        side.playerName = side.side.empty() ? "" : TranslateText(side.side.c_str(), side.side.c_str());
        side.playerId = 0x10000u + i;
        side.kind = setup.map.races.size() == 1 ? 1 : 0;
        setup.sides.push_back(side);
    }
    if (HumanSides() < 2)
        setup.neutralscontrol = 1;
    refreshNeeded = true;
}

int32_t HotseatLobbyInterface::HumanSides() const
{
    int32_t humans = 0;
    for (const LobbySide& side : setup.sides)
        humans += side.kind != 0;
    return humans;
}

bool HotseatLobbyInterface::CanEditControl(int32_t controlId, const LobbyPlayerRow* row)
{
    if (row)
        return controlId != kHotseatKick && controlId != kHotseatSpare;
    const bool severalSides = setup.sides.size() > 1;
    switch (controlId)
    {
    case kHotseatMapList:
    case kHotseatDifficulty: return true;
    case kHotseatWorldTime:
    case kHotseatBattleTime:
    case kHotseatPause:
    case kHotseatDuration: return severalSides;
    case kHotseatSpectators:
    case kHotseatAccess: return false;
    case kHotseatNeutrals:
        if (HumanSides() < 2)
            setup.neutralscontrol = 1;
        return severalSides && HumanSides() >= 2;
    default: return true;
    }
}

void HotseatLobbyInterface::SetTimeOption(int32_t control, float seconds)
{
    if (control == kHotseatWorldTime)
        setup.wturntime = seconds;
    else if (control == kHotseatBattleTime)
        setup.aturntime = seconds;
    else if (control == kHotseatPause)
        setup.pausetime = seconds;
    refreshNeeded = true;
}

void HotseatLobbyInterface::SetBattleDuration(int32_t rounds)
{
    setup.battleduration = uint32_t(rounds);
    refreshNeeded = true;
}

void HotseatLobbyInterface::SetDifficulty(int32_t level)
{
    setup.difficultylevel = uint32_t(level);
    refreshNeeded = true;
}

void HotseatLobbyInterface::SetNeutralsControl(bool on)
{
    setup.neutralscontrol = on ? 1 : 0;
    refreshNeeded = true;
}

void HotseatLobbyInterface::OnRowValueChanged(int32_t row, int32_t control, int32_t value, int32_t)
{
    if (row < 0 || row >= kLobbyRowCount)
        return;
    for (LobbySide& side : setup.sides)
    {
        if (side.playerId != rows[row].member)
            continue;
        if (control == kHotseatKind)
        {
            // Items: "player" (0) and "ai" (1).
            side.kind = value == 1 ? 0 : 1;
            if (HumanSides() < 2)
                setup.neutralscontrol = 1;
            refreshNeeded = true;
        }
        else if (control >= kHotseatLord && control <= kHotseatRes)
        {
            int32_t* values[4] = {&side.lord, &side.cash, &side.exp, &side.res};
            *values[control - kHotseatLord] = value;
        }
        (void)kHotseatSide;
        return;
    }
}

bool HotseatLobbyInterface::IsSideSelectable(const std::string& key, const LobbySide& side)
{
    return strcasecmp(key.c_str(), side.side.c_str()) == 0;
}

void HotseatLobbyInterface::UpdateReadyButton()
{
    const int32_t button = Control(kHotseatReady);
    if (!g_gui || !button)
        return;
    const bool enabled = !setup.map.id.empty() && HumanSides() > 0;
    g_gui->EnableWindowByIndex(button, enabled ? 1 : 0);
    g_gui->SetTextByIndex(button, TranslateText("net_btn_start", "net_btn_start"));
}

void HotseatLobbyInterface::OnReadyClicked()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (setup.map.id.empty() || !core)
        return;
    Close();
    core->CloseAllInterfaces(nullptr);
    core->Missions().ResetGame();
    const int32_t level = setup.difficultylevel <= 3 ? int32_t(setup.difficultylevel) : 3;
    WriteIntSetting("iDifficultyLevel", level);
    int32_t humans = 0;
    int32_t lord = 0;
    for (LobbySide& side : setup.sides)
    {
        side.pauseTime = setup.pausetime;
        if (side.kind != 0)
        {
            ++humans;
            if (side.lord < 3)
                lord = side.lord;
        }
    }
    core->Battle().battleDurationLimit = int32_t(setup.battleduration);
    core->Turns().worldTurnTimeLimit = setup.wturntime;
    core->Battle().battleStartTimeLimit = setup.aturntime;
    core->Missions().RequestStartMission(setup.map.path.c_str(), lord, humans == 1 ? 3 : 2);
}

void HotseatLobbyInterface::OnLeaveClicked()
{
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->Screens().SwitchInterfaceFaded("MainMenu", id);
}
