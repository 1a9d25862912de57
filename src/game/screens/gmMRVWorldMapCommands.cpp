// The world-map HUD's commands: the clicks of its buttons, the chat key,
// the minimap, the end-turn question, the game menu on escape, the faded
// switches to the town and equipment screens, and its screen messages.

#include "game/screens/gmMRVWorldMapInterface.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVHelp.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_screen_notices.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_message.h"
#include "kernel/zp_translate.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

constexpr int32_t kKeyMessage = 6;
constexpr int32_t kKeyT = 84;
constexpr int32_t kTextSubmitted = 15;
constexpr int32_t kMousePressed = 2000;
constexpr int32_t kMouseMoved = 2003;
constexpr int32_t kChatEditBox = 2011;
// This id also has a row in ClickCommands::kRows. The two must stay equal, or the menu click would
// pass the gate in OnGuiEvent without finding its command.
constexpr int32_t kGameMenuButton = 1551;

// Whether the world map takes the player's commands now.
bool WorldMapTakesCommands(const GMMRVCORE& core)
{
    return core.gameMode == MRV_GAME_MODE_WORLD_MAP && !core.worldScriptSuspended && !core.screensClosing;
}

} // namespace

void GMMRV_WORLD_MAP_INTERFACE::OnEscape()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core || core->screensClosing)
        return;
    const bool busy = core->worldScriptSuspended || core->Screens().IsInterfaceOpen("DialogInterface") ||
                      core->mapScreenDelay > 0.0f;
    const char* menu = core->networkGame ? "GameMenuMplInterface" : "GameMenuInterface";
    // The mode's music starts only when the menu really opened.
    if (core->Screens().OpenInterface(menu, busy))
        core->Sound().PlayModeMusic();
}

// Carries out the switch for the names that the Town, CapitalView and Equipment commands hand to
// SwitchInterfaceFaded. The names are compared without regard to case, and an unknown one does
// nothing.
void GMMRV_WORLD_MAP_INTERFACE::SwitchTo(const char* name)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    if (TextEqualNoCase(name, "ModeTown"))
    {
        Close();
        core->SetGameMode(MRV_GAME_MODE_TOWN_UNITS);
    }
    else if (TextEqualNoCase(name, "ModeTownView"))
    {
        Close();
        core->SetGameMode(MRV_GAME_MODE_TOWN_VIEW);
    }
    else if (TextEqualNoCase(name, "StatInventory"))
    {
        // The test comes before Close, so for a land guardian the HUD stays open and the mode does
        // not change.
        const MRVUNIT* leader = MRVUNIT::FromId(currentLeader);
        if (leader && leader->desc && leader->desc->landguardian)
            return;
        Close();
        // The other interfaces are closed before StatInventory opens; the other way round, the new
        // screen would be closed with them.
        core->CloseAllInterfaces(nullptr);
        core->SetGameMode(MRV_GAME_MODE_INVENTORY);
        core->Screens().OpenInterface("StatInventory", false);
    }
}

int32_t GMMRV_WORLD_MAP_INTERFACE::OnMessage(MESSAGE& message)
{
    // The arguments are optional and read strictly in order: a building target, its name, then a
    // bool. The type is peeked before each read so that a shorter message is accepted; a lone
    // string sets the target and keeps the old name.
    if (message.PeekType() == 's')
    {
        buildingTarget = message.GetString();
        if (message.PeekType() == 's')
            buildingName = message.GetString();
    }
    if (message.PeekType() == 'b')
    {
        // Reads the bool only to take it off the message. Its presence, not its value, asks for
        // the selector to be refreshed.
        message.GetBool();
        UpdateLeaderSelector();
    }
    return 0;
}

int32_t GMMRV_WORLD_MAP_INTERFACE::OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return 0;
    // The all-sides flag does not open the gate: the acting side itself
    // must be played here.
    MRV_PLAYSIDE* side = core->GetActivePlayside();
    const bool sideLocal = side && core->IsLocalSide(side);
    if (sideLocal && !core->worldScriptSuspended)
    {
        TurnTimerHud& timer = core->View().TurnTimer();
        // A click in the pause id range starts a pause but never ends one here, and the event
        // still runs on through the checks below.
        if (code == kWindowClicked && control >= kTurnTimerPauseFirstId && control <= kTurnTimerPauseLastId &&
            !timer.IsPaused())
            timer.SetPause(true);
    }
    else
    {
        // When the acting side is not played here or the world script is suspended, only a click
        // on the game menu and submitted chat text get past this point.
        const bool menuClick = code == kWindowClicked && control == kGameMenuButton;
        const bool chatText = code == kTextSubmitted && control == kChatEditBox;
        if (!menuClick && !chatText)
            return 0;
    }
    // The key only sets a request flag, and only while the HUD is the top interface. Every key
    // message ends here, so none reaches the click handling.
    if (code == kKeyMessage)
    {
        // The key's code comes as the event's first value.
        if (control == kKeyT && WorldMapTakesCommands(*core) && !core->Screens().IsInterfaceOpen("GetItemInterface") &&
            core->Screens().IsTopInterface(id))
            focusChatRequest = true;
        return 0;
    }
    // In a network game this handler sees the event before the minimap and the buttons do, and
    // whatever it takes goes no further.
    if (core->networkGame && HandleNetworkEvent(code, control, value))
        return 0;
    // Minimap presses and moves are handled ahead of the top-interface test further down, so the
    // item screen needs its own check here. That check stops presses only.
    if ((code == kMousePressed || code == kMouseMoved) && IsMinimapWindow(window))
    {
        if (code == kMousePressed && core->Screens().IsInterfaceOpen("GetItemInterface"))
            return 0;
        // A move over the minimap drags the view only with the button held.
        if (code == kMouseMoved && !(g_input && g_input->IsKeyDown(1, false, true)))
            return 0;
        POINT cursor{};
        if (g_gui)
            g_gui->GetCursorPos(&cursor);
        MoveCameraToMinimapPoint(cursor.x, cursor.y);
        return 0;
    }
    if (code == int32_t(GMMRV_MSGBOX_ANSWER))
    {
        // The answer (1 for yes) comes as the event's first value, to the
        // window that asked.
        if (control == 1 && windows.GetCount() > 0 && g_gui && g_gui->GetWindowIndex(&windows[0]) == window)
            core->Turns().RequestEndTurn();
        else if (AnswerKick(window, control))
            return 0;
        return 0;
    }
    if (code != kWindowClicked || !WorldMapTakesCommands(*core))
        return 0;
    // While the item screen is open it gets the HUD's clicks, and the HUD does not act on them
    // itself.
    if (core->Screens().IsInterfaceOpen("GetItemInterface"))
    {
        if (GMMRV_INTERFACE* getItem = core->Screens().GetInterfaceByName("GetItemInterface"))
            getItem->OnGuiEvent(window, code, control, value);
        return 0;
    }
    if (!core->Screens().IsTopInterface(id))
        return 0;
    // The question is asked in the name of the clicked button, so the answer comes back with that
    // button's window and AnswerKick can use it. The click then goes on to Click, where these ids
    // have no row; 2230 would be town 1029 or leader 929, beyond any ordinary list.
    if (core->networkGame && control >= 2230 && control <= 2234)
    {
        ZPUID button;
        if (g_gui && g_gui->FindById(&button, &windows, control) && !button.IsNull())
            core->Screens().ShowMessageBoxFor("str_query", "net_ask_to_kick", 2, button);
    }
    Click(control);
    return 0;
}

// The HUD's click commands, one row a control id, sorted by id for the
// lookup; ids that share a command share a handler.
struct GMMRV_WORLD_MAP_INTERFACE::ClickCommands
{
    using Handler = void (*)(GMMRV_WORLD_MAP_INTERFACE& hud, GMMRVCORE* core, int32_t control);
    struct Row
    {
        int32_t control;
        Handler handler;
    };

    // The minimap's press has moved the camera before the click gets here.
    static void Minimap(GMMRV_WORLD_MAP_INTERFACE&, GMMRVCORE*, int32_t) {}

    static void Skills(GMMRV_WORLD_MAP_INTERFACE& hud, GMMRVCORE* core, int32_t)
    {
        // The pending command is dropped even when the unit has no skill to show.
        hud.CancelPendingCommand();
        if (hud.HasUsableSkill())
            core->ShowInterface("SkillInterface", true);
    }

    // Two buttons share this handler: 1111 sends mode 0 and 1134 sends mode 1. The mode is sent
    // after the screen is shown. When the magic tower check fails, its text becomes the warning.
    static void Spells(GMMRV_WORLD_MAP_INTERFACE& hud, GMMRVCORE* core, int32_t control)
    {
        hud.CancelPendingCommand();
        CString text;
        if (hud.CheckMagicTower(text))
        {
            core->ShowInterface("SpellCastInterface", true);
            core->Tell(SpellCastSetMode{control == 1111 ? 0 : 1});
        }
        else
            core->Screens().ShowMessageBox(TranslateText("Msg_HLWarning", "Warning"), text.GetText(), 1, -1);
    }

    static void EndTurn(GMMRV_WORLD_MAP_INTERFACE& hud, GMMRVCORE*, int32_t) { hud.EndTurn(); }

    static void Party(GMMRV_WORLD_MAP_INTERFACE& hud, GMMRVCORE* core, int32_t)
    {
        hud.CancelPendingCommand();
        GMMRV_INTERFACE* party = core->Screens().GetInterfaceByName("PartyInventory");
        // With the party screen registered, the HUD closes before that screen opens; otherwise the
        // core is asked to show it by name.
        if (party)
        {
            hud.Close();
            party->Open();
        }
        else
            core->ShowInterface("PartyInventory", true);
    }

    static void Fog(GMMRV_WORLD_MAP_INTERFACE& hud, GMMRVCORE*, int32_t)
    {
        // The stored setting advances only when the HUD services exist, while the HUD's own fog
        // mode is cycled in either case.
        if (WorldMapHudServices* services = GetWorldMapHudServices())
            services->SetFogSetting(NextFogSetting(services->GetFogSetting()));
        hud.CycleFogMode();
    }

    static void Equipment(GMMRV_WORLD_MAP_INTERFACE& hud, GMMRVCORE* core, int32_t)
    {
        hud.CancelPendingCommand();
        if (core->GetActiveUnit())
            core->Screens().SwitchInterfaceFaded("StatInventory", hud.id);
    }

    static void ContinueMoving(GMMRV_WORLD_MAP_INTERFACE& hud, GMMRVCORE*, int32_t) { hud.ContinueMoving(); }

    static void LeaveTown(GMMRV_WORLD_MAP_INTERFACE& hud, GMMRVCORE* core, int32_t)
    {
        hud.CancelPendingCommand();
        // A unit with no holder has nothing to leave, so the click then only drops the pending
        // command.
        if (MRVUNIT* unit = core->GetActiveUnit(); unit && !unit->holder.IsNull())
            core->LeaveTown(unit->id, true);
    }

    static void CapitalView(GMMRV_WORLD_MAP_INTERFACE& hud, GMMRVCORE* core, int32_t)
    {
        hud.CancelPendingCommand();
        MRVTOWN* capital = core->GetTown(nullptr);
        if (capital)
        {
            // The capital is made the open town before the fade starts, so it is already set when
            // SwitchTo changes to the town view.
            core->SetOpenTownId(capital->id);
            core->Screens().SwitchInterfaceFaded("ModeTownView", hud.id);
        }
        else
            core->Screens().ShowMessageBoxById("Msg_HLWarning", "Msg_NoTown", 1, -1);
    }

    static void Leaders(GMMRV_WORLD_MAP_INTERFACE& hud, GMMRVCORE*, int32_t control)
    {
        hud.CancelPendingCommand();
        // 1510 selects the current leader again, 1511 the next one, and the remaining id, 1512,
        // the previous one.
        hud.SelectLeader(control == 1510 ? hud.currentLeader : control == 1511 ? hud.nextLeader : hud.previousLeader);
    }

    static void Town(GMMRV_WORLD_MAP_INTERFACE& hud, GMMRVCORE* core, int32_t)
    {
        hud.CancelPendingCommand();
        // The id is resolved as well as tested for null, because a town id can be set and yet name
        // no town.
        if (!hud.currentTown.IsNull() && UnitTown::FromId(hud.currentTown))
            core->Screens().SwitchInterfaceFaded("ModeTown", hud.id);
        else
            core->Screens().ShowMessageBoxById("Msg_HLWarning", "Msg_NoTown", 1, -1);
    }

    static void NextTown(GMMRV_WORLD_MAP_INTERFACE& hud, GMMRVCORE*, int32_t) { hud.NextTown(); }
    static void PreviousTown(GMMRV_WORLD_MAP_INTERFACE& hud, GMMRVCORE*, int32_t) { hud.PreviousTown(); }
    static void Slide(GMMRV_WORLD_MAP_INTERFACE& hud, GMMRVCORE*, int32_t) { hud.TogglePanel(); }
    static void GameMenu(GMMRV_WORLD_MAP_INTERFACE& hud, GMMRVCORE*, int32_t) { hud.OnEscape(); }

    static void Trade(GMMRV_WORLD_MAP_INTERFACE&, GMMRVCORE* core, int32_t)
    {
        // StartTrade is tried only after CanTrade agrees, and a refusal by either shows the same
        // message.
        if (!core->World().CanTrade() || !core->World().StartTrade())
            core->Screens().ShowMessageBoxById("Msg_HLTrade", "Msg_TradeNeed", 1, -1);
    }

    static void Help(GMMRV_WORLD_MAP_INTERFACE&, GMMRVCORE* core, int32_t)
    {
        if (GMMRV_INTERFACE* help = core->Screens().GetInterfaceByName("HelpInterface"))
        {
            // The count goes up before Open, and only when the screen is the video help. A click
            // on control 50030 is then passed in by hand, with -1 as its window.
            if (auto* video = dynamic_cast<GMMRV_HELP_INTERFACE*>(help))
                ++video->openCount;
            help->Open();
            help->OnGuiEvent(-1, kWindowClicked, 50030, 0);
        }
    }

    static void Journal(GMMRV_WORLD_MAP_INTERFACE& hud, GMMRVCORE* core, int32_t)
    {
        hud.CancelPendingCommand();
        core->Screens().OpenInterface("Journal", false);
    }

    static void LandGuardians(GMMRV_WORLD_MAP_INTERFACE& hud, GMMRVCORE*, int32_t) { hud.SwitchLeaderMode(); }

    static void HelpContext(GMMRV_WORLD_MAP_INTERFACE&, GMMRVCORE* core, int32_t)
    {
        // The page is sent before the screen opens here, whereas HelpVideos opens the screen first
        // and then sends its command.
        core->Tell(HelpGoto{"goto=WorldMapInterface"});
        core->Screens().OpenInterface("HelpInterface", false);
    }

    static void DestroyPopups(GMMRV_WORLD_MAP_INTERFACE& hud, GMMRVCORE*, int32_t)
    {
        hud.DestroyWindows(hud.popupWindows);
    }

    static void HelpVideos(GMMRV_WORLD_MAP_INTERFACE&, GMMRVCORE* core, int32_t control)
    {
        core->Screens().OpenInterface("HelpInterface", false);
        if (control == 33242300)
            core->Tell(HelpPlayPrevious{});
        else
            core->Tell(HelpPlayNext{});
    }

    // A new row must go in at its sorted place, and its id should stay clear of those
    // TownOrLeaderButton counts from 1201 and 1301, since a row wins over them.
    static constexpr Row kRows[] = {
        {1101, Minimap},
        {1110, Skills},
        {1111, Spells},
        {1112, EndTurn},
        {1114, Party},
        {1115, Fog},
        {1118, Equipment},
        {1121, ContinueMoving},
        {1132, LeaveTown},
        {1133, CapitalView},
        {1134, Spells},
        {1510, Leaders},
        {1511, Leaders},
        {1512, Leaders},
        {1530, Town},
        {1531, NextTown},
        {1532, PreviousTown},
        {1550, Slide},
        {1551, GameMenu},
        {1602, Trade},
        {1612, Help},
        {1713, Journal},
        {1800, LandGuardians},
        {90310, HelpContext},
        {23423424, DestroyPopups},
        {33242300, HelpVideos},
        {33242323, HelpVideos},
    };

    static const Row* Find(int32_t control)
    {
        // Comparing with greater_equal rejects equal neighbours as well as falling ones, so a
        // second row for 1510 would stop the build just as an unsorted row would.
        static_assert(std::ranges::adjacent_find(kRows, std::ranges::greater_equal{}, &Row::control) ==
                          std::end(kRows),
                      "the rows ascend by control id");
        // The search gives the first row not below the id, which need not be a match: 1113 lands
        // on the row of 1114, so the equality test turns it into null.
        const Row* row = std::lower_bound(std::begin(kRows), std::end(kRows), control,
                                          [](const Row& r, int32_t id) { return r.control < id; });
        return row != std::end(kRows) && row->control == control ? row : nullptr;
    }
};

// The ids come in ascending order, as the table does. The town and leader buttons are missing
// because their number depends on the lists.
std::vector<int32_t> GMMRV_WORLD_MAP_INTERFACE::ClickCommandIds()
{
    std::vector<int32_t> ids;
    for (const ClickCommands::Row& row : ClickCommands::kRows)
        ids.push_back(row.control);
    return ids;
}

// The handlers use the core without testing it, so this must be called with a core present, as
// OnGuiEvent makes sure. An id without a row is tried as a town or leader button.
void GMMRV_WORLD_MAP_INTERFACE::Click(int32_t control)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (const ClickCommands::Row* row = ClickCommands::Find(control))
        row->handler(*this, core, control);
    else
        TownOrLeaderButton(control);
}

void GMMRV_WORLD_MAP_INTERFACE::SelectLeader(const ZPUID& leader)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    core->SetSceneSelection(leader, false);
    core->OnNotify("UpdateMinimapNextFrame");
    // A leader id that names no unit still changes the selection and refreshes the minimap; just
    // the voice is left out.
    if (const MRVUNIT* unit = MRVUNIT::FromId(leader))
        core->PlayUnitVoice(unit, 2, 1.0f);
    UpdateTradeButton();
}

void GMMRV_WORLD_MAP_INTERFACE::EndTurn()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    CancelPendingCommand();
    bool found = false;
    // The found flag is passed on beside the value, so EndTurnAsks can tell a missing setting from
    // one that is 0.
    const int32_t setting = g_kernel ? g_kernel->GetIntVar("bConfirmEndTurn", &found) : 0;
    bool anyNotDone = false;
    for (const ZPUID& leader : leaderList)
        if (MRVUNIT* unit = MRVUNIT::FromId(leader); unit && IsUnitNotDone(*unit))
        {
            anyNotDone = true;
            break;
        }
    // The question needs windows[0] as the asker, since OnGuiEvent knows the answer by that
    // window. Without a window nobody could receive it, so the turn end is requested at once.
    if (EndTurnAsks(found, setting, anyNotDone) && windows.GetCount() > 0)
        core->Screens().ShowMessageBoxFor("str_query", "str_end_turn", 2, windows[0]);
    else
        core->Turns().RequestEndTurn();
}

void GMMRV_WORLD_MAP_INTERFACE::ContinueMoving()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVUNIT* unit = core->GetActiveUnit();
    if (!unit)
        return;
    core->SetSceneSelection(unit->id, true);
    unit->ResetStates(true);
    // In these two targeting modes the unit goes on towards its target and not along with state 9.
    // A target that is gone or has a holder is not followed, and the unit is left with its states
    // reset.
    if (core->mapTargetingMode == 1 || core->mapTargetingMode == 2)
    {
        MRVUNIT* target = MRVUNIT::FromId(unit->target);
        if (target && target->holder.IsNull())
        {
            unit->SetTarget(target, false, false);
            unit->PushState(1, 0);
        }
        return;
    }
    unit->PushState(9, 0);
}

// Looks for the first unit of the acting side that is of the other kind, then flips the mode and
// selects it. With the mode off and the units leader, leader, guardian, the third is selected and
// the mode turns on. If there is no such unit, neither mode nor selection changes.
void GMMRV_WORLD_MAP_INTERFACE::SwitchLeaderMode()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    CDynamicArray<ZPUID> units;
    core->CollectSceneObjects(units, core->GetActiveSideName(), true, false);
    for (const ZPUID& unitId : units)
    {
        const MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit)
            continue;
        // A unit without a description counts as an ordinary leader.
        const bool guardian = unit->desc && unit->desc->landguardian;
        if (guardian == landGuardianMode)
            continue;
        landGuardianMode = !landGuardianMode;
        core->SetSceneSelection(unitId, true);
        return;
    }
}

void GMMRV_WORLD_MAP_INTERFACE::TownOrLeaderButton(int32_t control)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core->GetActivePlayside())
        return;
    CDynamicArray<ZPUID> towns;
    core->worldScene.GetSideTowns(towns, core->GetActiveSideName(), false);
    // Town buttons count from 1201 and show a scrolled part of the list. With three towns and an
    // offset of 1, control 1202 is button 1 and opens towns[2].
    const int32_t town = control - 1201;
    if (town >= 0 && town < int32_t(towns.GetCount()))
    {
        const int32_t at = townButtonOffset + town;
        if (at >= 0 && at < int32_t(towns.GetCount()))
            core->SetOpenTownId(towns[uint32_t(at)]);
        core->SetGameMode(MRV_GAME_MODE_TOWN_UNITS);
        Close();
        return;
    }
    // Leader buttons count from 1301 and are shifted by leaderIndex in the same way: with
    // leaderIndex 3, control 1302 means leaderList[4] if the list reaches that far.
    const int32_t leader = control - 1301;
    if (leader >= 0 && leader < int32_t(leaderList.GetCount()))
    {
        const int32_t at = leaderIndex + leader;
        // Past the end of the list the button selects nothing.
        const ZPUID chosen = at < int32_t(leaderList.GetCount()) ? leaderList[uint32_t(at)] : ZPUID();
        core->SetSceneSelection(chosen, true);
        core->OnNotify("UpdateMinimap");
    }
}
