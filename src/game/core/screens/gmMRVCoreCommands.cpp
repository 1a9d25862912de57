// The core's window commands, its key bindings with the screens' hot keys,
// and the named notifications.

#include "game/core/screens/gmMRVCoreScreens.h"

#include "game/core/gmMRVCore.h"

#include "game/units/gmMRVUnit.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_log.h"
#include "scene/zp_scene.h"

#include <Headers/igui.h>

#include <cstring>
#include <strings.h>

namespace {

// The screens that let a command through while the map's control is locked.
constexpr const char* kUnlockedScreens[] = {"DialogInterface",      "TradeUnits",          "TradeItems",
                                            "GameMenuInterface",    "GameMenuMplInterface", "SkillGridInterface",
                                            "SaveGameInterface",    "LoadGameInterface"};

// One action name with up to three keys. ReadKeyBindings skips the zeros, so "GUI_HotKey_Left"
// binds 37 and 65, and "GUI_HotKey_Ok" uses all three places.
struct HotKey
{
    const char* action;
    int32_t keys[3];
};

// The screens' hot keys with their default keys (0 ends a list).
constexpr HotKey kHotKeys[] = {
    {"GUI_HotKey_Yes", {13, 0, 0}},
    {"GUI_HotKey_No", {27, 0, 0}},
    {"GUI_HotKey_InGameMenu", {27, 0, 0}},
    {"GUI_HotKey_Accept", {13, 0, 0}},
    {"GUI_HotKey_Close", {27, 0, 0}},
    {"GUI_HotKey_Help", {112, 0, 0}},
    {"GUI_HotKey_Ok", {27, 13, 32}},
    {"GUI_HotKey_Left", {37, 65, 0}},
    {"GUI_HotKey_Right", {39, 68, 0}},
    {"GUI_HotKey_1", {49, 0, 0}},
    {"GUI_HotKey_2", {50, 0, 0}},
    {"GUI_HotKey_3", {51, 0, 0}},
    {"GUI_HotKey_4", {52, 0, 0}},
    {"GUI_HotKey_5", {53, 0, 0}},
    {"GUI_HotKey_6", {54, 0, 0}},
    {"GUI_HotKey_7", {55, 0, 0}},
    {"GUI_HotKey_8", {56, 0, 0}},
    {"GUI_HotKey_9", {57, 0, 0}},
    {"GUI_HotKey_0", {48, 0, 0}},
    {"GUI_HotKey_F2", {113, 0, 0}},
    {"GUI_HotKey_F3", {114, 0, 0}},
    {"GUI_HotKey_F4", {115, 0, 0}},
    {"GUI_HotKey_F5", {116, 0, 0}},
    {"GUI_HotKey_F6", {117, 0, 0}},
    {"GUI_HotKey_F7", {118, 0, 0}},
    {"GUI_HotKey_F8", {119, 0, 0}},
    {"GUI_HotKey_F9", {120, 0, 0}},
    {"GUI_HotKey_F10", {121, 0, 0}},
    {"GUI_HotKey_F11", {122, 0, 0}},
    {"GUI_HotKey_Defend", {32, 0, 0}},
    {"GUI_HotKey_Wait", {9, 0, 0}},
    {"GUI_HotKey_ToggleDeadAlive", {8, 0, 0}},
    {"GUI_HotKey_PrevTown", {189, 0, 0}},
    {"GUI_HotKey_NextTown", {187, 0, 0}},
    {"GUI_HotKey_EnterTown", {8, 0, 0}},
    {"GUI_HotKey_Journal", {74, 0, 0}},
    {"GUI_HotKey_PrevUnit", {192, 0, 0}},
    {"GUI_HotKey_NextUnit", {9, 0, 0}},
    {"GUI_HotKey_ContinueMove", {78, 103, 0}},
    {"GUI_HotKey_Equipment", {67, 104, 0}},
    {"GUI_HotKey_MapSkill", {105, 0, 0}},
    {"GUI_HotKey_CastSpell", {66, 100, 0}},
    {"GUI_HotKey_Build", {72, 101, 0}},
    {"GUI_HotKey_Trade", {102, 0, 0}},
    {"GUI_HotKey_LearnSpell", {77, 97, 0}},
    {"GUI_HotKey_Party", {80, 98, 0}},
    {"GUI_HotKey_EndTurn", {32, 99, 0}},
    {"GUI_HotKey_ArenaInventory", {73, 0, 0}},
    {"GUI_HotKey_ArenaGrid", {71, 0, 0}},
};

// Finds or creates the action by name and binds one key to it. The result is the action's index,
// or 0 without an input system; a key of 0 or less registers the action without binding it.
int32_t BindAction(const char* name, int32_t key, bool gated)
{
    if (!g_input)
        return 0;
    const int32_t index = g_input->FindOrAddAction(name, nullptr, gated);
    // A negative index means there is no action to bind, and it is passed back to the caller as it
    // is.
    if (index >= 0 && key > 0)
        g_input->BindKey(index, key);
    return index;
}

} // namespace

// Stores the indices of the core's own actions in keys, then binds the screens' hot keys, whose
// indices are not kept. One key may serve several actions: 27 stands for "No", "Close" and
// "InGameMenu" among others.
void CoreScreens::ReadKeyBindings()
{
    keys.action = BindAction("gmMRV_Action", 1, false);
    keys.altAction = BindAction("gmMRV_AltAction", 2, false);
    keys.help = BindAction("gmMRV_Help", 112, false);
    keys.quickSave = BindAction("gmMRV_QuickSave", 116, false);
    keys.quickLoad = BindAction("gmMRV_QuickLoad", 119, false);
    keys.autoGameMode = BindAction("gmMRV_AutoGameMode", 117, true);
    keys.godMode = BindAction("gmMRV_GodMode", 118, true);
    keys.aiDebugView = BindAction("gmMRV_AiDebugView", 122, true);
    keys.shift = BindAction("shift", 16, true);
    keys.alt = BindAction("alt", 18, false);
    keys.devmode = BindAction("devmode", 48, true);
    keys.unbound = 0;
    for (const HotKey& hotKey : kHotKeys)
        for (int32_t key : hotKey.keys)
            if (key)
                BindAction(hotKey.action, key, false);
}

// The open screen on top gets the command first, and the core acts only when no screen takes it.
// Returns 1 only for a forwarded command; those the core carries out itself give 0 as well. The
// order of the tests matters, as each one narrows what reaches the switch.
int32_t CoreScreens::OnInterfaceCommand(int32_t window, int32_t code, int32_t control, intptr_t value)
{
    if (ForwardToTopInterface(window, code, control, value))
        return 1;
    if (!IsCameraControlAllowed())
    {
        bool unlocked = false;
        for (const char* name : kUnlockedScreens)
            unlocked = unlocked || IsInterfaceOpen(name);
        if (!unlocked)
            return 0;
    }
    if (IsInterfaceOpen("DialogInterface"))
        return 0;
    // Handled ahead of the arena test, so tooltips work in the arena too. A value other than 0
    // shows the tooltip and 0 hides it.
    if (code == 48 && g_gui)
    {
        if (value != 0)
            g_gui->ShowTooltip(window, 1, nullptr);
        else
            g_gui->HideTooltip();
    }
    // From here on nothing applies to the arena, neither the quit answer nor the buttons.
    if (core.gameMode == MRV_GAME_MODE_ARENA)
        return 0;
    if (code == int32_t(GMMRV_MSGBOX_ANSWER))
    {
        // Only the answer to the quit question ends the program: the window must be the one stored
        // under control 4262. The test against 0 keeps a box without a result window, which
        // reports -1, from matching an unset one.
        if (control == 1 && window == exitConfirmWindow && exitConfirmWindow >= 0 && g_kernel)
        {
            LogTrace("quit confirmed");
            g_kernel->Quit();
        }
        return 0;
    }
    if (code != 2)
        return 0;
    switch (control)
    {
    case 3005:
        if (core.IsCurrentPlaySideHuman())
        {
            const ZPUID active = core.worldScene.GetActiveUnit();
            // Without an active unit the town is null, and OpenTown decides what to do with it;
            // its refusal is logged.
            const MRVUNIT* unit = MRVUNIT::FromId(active);
            if (!core.OpenTown(active, unit ? MRVTOWN::FromId(unit->insideObject) : nullptr, true))
                LogError("ERROR: %s, %d", "gmMRVCore", 4734);
        }
        break;
    case 3007:
        // The call in the condition is the action itself. It runs only on a human side's turn, and
        // the message is logged only when LeaveTown refuses.
        if (core.IsCurrentPlaySideHuman() && !core.LeaveTown(core.worldScene.GetActiveUnit(), true))
            LogError("ERROR: %s, %d", "gmMRVCore", 4741);
        break;
    case 4009:
        // The skip is noted even when no video window is open; the first window, if there is one,
        // is then told by message 3.
        core.videoSkipped = true;
        if (core.Screens().missionVideoWindows.GetCount() > 0 && g_gui)
            g_gui->SendMessageByIndex(core.Screens().missionVideoWindows[0], 3, 0, 0);
        break;
    case 4025: core.SetGameMode(MRV_GAME_MODE_WORLD_MAP); break;
    case 4256: ShowMapItemInfo(false); break;
    case 4259: ShowInterface("LoadGameInterface", false); break;
    case 4260: ShowInterface("OptionsInterface", false); break;
    case 4261:
        // The menu is closed and the scene emptied before the credits video starts.
        CloseInterface("MainMenu");
        if (g_scene)
            g_scene->Clear();
        core.PlayCreditsVideo();
        core.creditsShown = true;
        break;
    case 4262:
        // Remembered before the box opens, since the answer comes back with this window and is
        // compared with it above. Without a GUI the sending window itself is used.
        exitConfirmWindow = g_gui ? g_gui->GetParentByIndex(window) : window;
        ShowMessageBoxById("", "Msg_ExitMenu", 2, exitConfirmWindow);
        break;
    case 4322:
        if (core.IsCurrentPlaySideHuman())
            if (const MRVTOWN* town = MRVTOWN::FromId(core.worldScene.SelectedTownId))
                if (const MRVUNIT* leader = town->GetLeader())
                {
                    // The leader becomes the active unit before leaving the town. The id is copied
                    // out first, so that nothing after the activation reads through the leader
                    // pointer. Without a selected town or a leader nothing happens.
                    const ZPUID leaderId = leader->id;
                    core.worldScene.SetActiveUnit(leaderId);
                    if (!core.LeaveTown(leaderId, true))
                        LogError("ERROR: %s, %d", "gmMRVCore", 4725);
                }
        break;
    case 4400: core.Screens().ShowItemFoundPanel(false); break;
    case 4405: core.CloseWindows(core.Screens().itemFoundWindows); break;
    case 10000000: core.SetGameMode(MRV_GAME_MODE_MAP_COMPLETE); break;
    default: break;
    }
    return 0;
}

// The window list doubles as the shown flag, so a second show loads nothing and gives true. False
// comes only from a show without a GUI or with a layout that fails to load.
bool CoreScreens::ShowMapItemInfo(bool show)
{
    if (show)
    {
        if (core.Screens().mapItemInfoWindows.GetCount() > 0)
            return true;
        return g_gui &&
               g_gui->LoadLayoutFile("system\\MRVMapItemInfo.rs",
                                     &core.Screens().mapItemInfoWindows, CoreWindowCallback, -1, 0);
    }
    core.CloseWindows(core.Screens().mapItemInfoWindows);
    return true;
}

// The listener hears every name, including those that HandleNotification then ignores.
void CoreScreens::OnNotify(const char* name)
{
    core.Listener().OnNotification(name);
    HandleNotification(name);
}

void CoreScreens::HandleNotification(const char* name)
{
    // This name is compared without regard to case, the ones below exactly. A name that matches
    // none of them does nothing.
    if (!name || strcasecmp(name, "cam_shake") == 0)
        return;
    if (std::strcmp(name, "UpdateUnitsToMap") == 0)
    {
        // The world map's wait for a cast's effect ends.
        core.World().spellFxWait = false;
        // The units are put back on their hexes only in the arena, while the wait above ends in
        // every mode.
        if (core.gameMode == MRV_GAME_MODE_ARENA)
            core.arenaScene.PlaceUnitsOnHexes(true);
    }
    else if (std::strcmp(name, "UpdateMinimap") == 0)
        core.View().UpdateMinimap(false);
    else if (std::strcmp(name, "UpdateMinimapNextFrame") == 0)
        core.View().RequestMinimapRedraw();
    else if (std::strcmp(name, "UpdateMinimapFon") == 0)
    {
        if (core.gameMode == MRV_GAME_MODE_WORLD_MAP)
        {
            core.View().RefreshMinimapBackground();
        }
    }
}
