// The game modes: the switch with each mode's steps, the questions about the
// side whose turn it is, and entering and leaving towns.

#include "game/core/gmMRVCore.h"

#include "game/core/gmMRVInterface.h"
#include "game/units/gmMRVUnit.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_log.h"
#include "scene/zp_scene.h"

#include <Headers/igui.h>

namespace {

} // namespace

// ---------------------------------------------------------------------------
// Helpers of the mode steps

void GMMRVCORE::ShowStatusWindow(bool show)
{
    if (statusWindow >= 0 && g_gui)
        g_gui->ShowWindowByIndex(statusWindow, show ? 1 : 0);
}

void GMMRVCORE::ClearFloatingTexts()
{
    // The floating battle texts live with the battle log; nothing is shown
    // until it exists.
}

bool GMMRVCORE::IsWorldScriptBusy() const
{
    // The world map's quest scripts suspend it, or the dialog screen runs.
    return worldScriptSuspended || worldScene.IsScriptSuspended() || screenStack.IsInterfaceOpen("DialogInterface");
}

// ---------------------------------------------------------------------------
// The mode switch

void GMMRVCORE::SetGameMode(int32_t mode)
{
    if (mode == MRV_GAME_MODE_MAP_COMPLETE && gameMode == MRV_GAME_MODE_MISSION_END)
        return;
    const int32_t old = gameMode;
    const bool changed = mode != gameMode;
    gameMode = mode;
    LogTrace("game mode %d -> %d", old, mode);
    if (m_listener)
    {
        InterfaceCallRecord record;
        record.call = "mode";
        record.mode = mode;
        Listener().OnInterfaceCall(record);
    }

    if (g_gui)
        g_gui->HideTooltip();
    view.SetPathArrowsVisible(false);
    // Like the arrows, the move range is drawn again by the world map's
    // next step; no other mode shows it.
    worldScene.ClearMoveRange();
    view.ShowCursor(true);
    // The objectives' notice lines show over the world map and the arena only.
    view.Objectives().SetVisible(false);
    view.Objectives().SetVisible(mode == MRV_GAME_MODE_WORLD_MAP || mode == MRV_GAME_MODE_ARENA);

    switch (mode)
    {
    case MRV_GAME_MODE_MAIN_MENU:
        ShowStatusWindow(false);
        missions.ResetGame();
        CloseAllInterfaces(nullptr);
        ShowMainMenu(true);
        ClearFloatingTexts();
        ResetCursor();
        break;
    case MRV_GAME_MODE_WORLD_MAP:
        ResetCursor();
        view.SetPathArrowsVisible(true);
        neutralsController = nullptr;
        if (!gameLoading)
        {
            if (!IsWorldScriptBusy())
                ShowInterface("WorldMapInterface", false);
            else
                mapScreenDelay = 0.5f;
            if (g_kernel)
                g_kernel->DeclareEvent("ClearMessages", "");
        }
        // Who holds which towns, for the scripts.
        turns.SendOwnershipEvents(true);
        worldScene.SetVisible(false);
        worldScene.PlaceUnitsOnHexes(true);
        screenStack.NotifyInterface("WorldMapInterface", 0);
        audio.PlayModeMusic();
        ClearFloatingTexts();
        break;
    case MRV_GAME_MODE_ARENA:
        ResetCursor();
        break;
    case MRV_GAME_MODE_TOWN_VIEW:
        ResetCursor();
        worldScene.SetVisible(false);
        ShowInterface("TownViewInterface", false);
        ClearFloatingTexts();
        break;
    case MRV_GAME_MODE_TOWN_UNITS:
        ShowStatusWindow(false);
        ResetCursor();
        worldScene.SetVisible(false);
        ShowInterface("TownUnitInterface", false);
        break;
    case MRV_GAME_MODE_PARTY_INVENTORY:
        ResetCursor();
        worldScene.SetVisible(false);
        screenStack.CloseInterface("WorldMapInterface");
        ClearFloatingTexts();
        break;
    case MRV_GAME_MODE_START_BATTLE:
        combat.startBattleTimer = combat.battleStartTimeLimit;
        if (MRVUNIT::FromId(combat.battleAttacker) && MRVUNIT::FromId(combat.battleDefender))
        {
            CloseAllInterfaces(nullptr);
            ClearFloatingTexts();
            ShowStatusWindow(false);
            ShowInterface("StartBattleInterface", false);
        }
        break;
    case MRV_GAME_MODE_INVENTORY:
        ShowStatusWindow(false);
        ResetCursor();
        worldScene.SetVisible(false);
        break;
    case MRV_GAME_MODE_MISSION_VIDEO:
        audio.PlayModeMusic();
        CloseAllInterfaces(nullptr);
        ClearFloatingTexts();
        break;
    default: break;
    }

    // The map-object panel keeps its windows only on the world map; it
    // builds them when it opens there.
    if (changed && mode != MRV_GAME_MODE_WORLD_MAP)
        if (GMMRV_INTERFACE* panel = screenStack.GetInterfaceByName("MapObjectInfo"))
            panel->ReleaseWindows();
    audio.PlayModeMusic();
}

// ---------------------------------------------------------------------------
// Sides

bool GMMRVCORE::Net_IsForeignBattle() const
{
    if (!networkGame || gameMode != MRV_GAME_MODE_ARENA)
        return false;
    return !IsLocalSide(GetPlaysideByRaceName(arenaScene.PlayerBannerSide.GetText())) &&
           !IsLocalSide(GetPlaysideByRaceName(arenaScene.EnemyBannerSide.GetText()));
}

bool GMMRVCORE::IsCurrentPlaySideHuman() const
{
    const MRV_PLAYSIDE* side = GetControllingSide(GetActivePlayside());
    return side && side->playerType == 1;
}

bool GMMRVCORE::IsCurrentSideComputer() const
{
    const MRV_PLAYSIDE* side = GetControllingSide(GetActivePlayside());
    return side && side->playerType == 0;
}

// ---------------------------------------------------------------------------
// Main menu and towns

bool GMMRVCORE::ShowMainMenu(bool show)
{
    if (!show)
    {
        screenStack.CloseInterface("MainMenu");
        return true;
    }
    if (!screensClosing && screenStack.OpenInterface("MainMenu", screenStack.IsPopupOnly()))
        audio.PlayModeMusic();
    return true;
}

bool GMMRVCORE::OpenTown(const ZPUID& unitId, MRVTOWN* town, bool openScreens)
{
    MRVUNIT* unit = MRVUNIT::FromId(unitId);
    if (!unit || !town)
        return false;
    if (!town->SetLeader(unitId, true) || unit->insideObject != town->id)
        return false;
    if (openScreens)
    {
        view.SaveRenderParams();
        worldScene.SelectedTownId = town->id;
        worldScene.SetVisible(false);
        CloseAllInterfaces(nullptr);
        SetGameMode(MRV_GAME_MODE_TOWN_UNITS);
    }
    return true;
}

bool GMMRVCORE::OpenTownScreens(const ZPUID& unitId, const ZPUID& townId)
{
    return OpenTown(unitId, MRVTOWN::FromId(townId), true);
}

bool GMMRVCORE::OpenTownOfUnit(const ZPUID& unitId, bool openScreens)
{
    const MRVUNIT* unit = MRVUNIT::FromId(unitId);
    if (!unit)
        return false;
    return OpenTown(unitId, MRVTOWN::FromId(unit->insideObject), openScreens);
}

bool GMMRVCORE::LeaveTown(const ZPUID& unitId, bool selectOnMap)
{
    MRVUNIT* unit = MRVUNIT::FromId(unitId);
    if (!unit)
        return false;
    MRVTOWN* town = MRVTOWN::FromId(unit->insideObject);
    if (!town || unit->target != town->id)
        return false;
    if (selectOnMap)
    {
        worldScene.SetActiveUnit(unitId);
        SetGameMode(MRV_GAME_MODE_WORLD_MAP);
        view.RestoreRenderParams();
    }
    if (!town->ReleaseLeader(unit, false))
        return false;
    worldScene.PlaceUnitsOnHexes(true);
    return true;
}
