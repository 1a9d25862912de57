// The unit trade screen ("TradeUnits").

#include "game/screens/gmMRVShop.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "gui/zp_wndfield.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_message.h"

#include <Headers/igui.h>

#include <cstdio>

namespace {

// Puts two units side by side, each with its party and reserve grid, and moves members inside one
// panel or across to the other. Build takes the two ids, loads the layout and binds the windows,
// then FillPanel reads each panel from its unit. OnGuiEvent turns grid events into moves, which
// work on copies of the panels' slots. A copy that passes the checks is written to the units by
// Applied; a rejected one is dropped by Refused. Both then refill the two panels, so the grids
// show what the units really hold.
constexpr const char* kTradeUnitsLayout = "system\\MRVTradeUnitsInterface.rs";

enum : int32_t
{
    kUnitsBack = 4305,
    kUnitsItems = 4340,
};

// In these pairs entry 0 is the first trader's window and entry 1 the second's. The same index
// selects traders, partyPanels and the text windows, so the order must match across the arrays.
constexpr int32_t kUnitsNames[2] = {4359, 5006};
constexpr int32_t kUnitsLevels[2] = {4330, 4501};
constexpr int32_t kUnitsLeaderships[2] = {4331, 4502};
constexpr int32_t kUnitsMovements[2] = {4332, 4503};
constexpr int32_t kUnitsPortraits[2] = {4338, 4500};
// Each panel: its party grid and its reserve grid.
constexpr int32_t kUnitsPartyGrids[2] = {5000, 5003};
constexpr int32_t kUnitsReserveGrids[2] = {5007, 5008};

constexpr int32_t kUnitsActivated = 0;
constexpr int32_t kUnitsDropped = 8;
constexpr int32_t kUnitsDragEnded = 14;
constexpr uint32_t kUnitsDropQuery = 10336;

GMMRV_TRADE_UNITS_INTERFACE s_tradeUnitsScreen;
GMMRV_SCREEN_REGISTRATION s_tradeUnitsScreenName(s_tradeUnitsScreen, "TradeUnits");

// Skips a null window, so a layout without one of the text controls still works. A null text is
// written as an empty one.
void UnitsText(const ZPUID& window, const char* text)
{
    if (g_gui && !window.IsNull())
        g_gui->SetText(&window, text ? text : "");
}

} // namespace

GMMRV_TRADE_UNITS_INTERFACE* GetTradeUnitsScreen()
{
    return &s_tradeUnitsScreen;
}

ZPUID GMMRV_TRADE_UNITS_INTERFACE::Control(int32_t controlId) const
{
    ZPUID out;
    if (g_gui)
        g_gui->FindById(&out, &layoutWindows, controlId);
    return out;
}

// Picks a default pair: the active side's first unit and the one that follows it. Another pair can
// come in through OnMessage.
bool GMMRV_TRADE_UNITS_INTERFACE::Open()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return false;
    const char* side = core->GetActiveSideName();
    const ZPUID first = core->worldScene.FindFirstSideUnit(side, true);
    Build(first, core->worldScene.FindNextSideUnit(first, side, true));
    return true;
}

// Shows a given pair, replacing the one on screen. The ids are stored before the checks, so after
// a failure traders holds the new pair while the screen stays closed.
bool GMMRV_TRADE_UNITS_INTERFACE::Build(const ZPUID& first, const ZPUID& second)
{
    traders[0] = first;
    traders[1] = second;
    Close();
    GMMRVCORE* core = GMMRVCORE::Get();
    // Both ids must resolve here, because the loop below uses the unit pointers without testing
    // them again.
    if (!core || !g_gui || !MRVUNIT::FromId(first) || !MRVUNIT::FromId(second))
        return false;
    windowList = &layoutWindows;
    // A layout that loads but yields no windows counts as a failure too. DestroyWindows then
    // clears whatever was created, since Close would skip a screen that isn't marked open.
    if (!g_gui->LoadLayout(&layoutWindows, kTradeUnitsLayout, commandHandler ? InventoryWindowCallback : nullptr,
                           nullptr, 0) ||
        layoutWindows.GetCount() == 0)
    {
        DestroyWindows(layoutWindows);
        return false;
    }
    isOpen = true;
    for (int32_t i = 0; i < 2; ++i)
    {
        const MRVUNIT* unit = MRVUNIT::FromId(traders[i]);
        UnitsText(Control(kUnitsNames[i]), unit->name.GetText());
        const ZPUID portrait = Control(kUnitsPortraits[i]);
        // A unit without a description keeps the picture the layout gave the portrait.
        if (!portrait.IsNull() && unit->desc)
            g_gui->SendMessage(&portrait, kWindowPicture,
                               reinterpret_cast<intptr_t>(unit->desc->leader_icon.GetText()), 0);
        levelTexts[i] = Control(kUnitsLevels[i]);
        leadershipTexts[i] = Control(kUnitsLeaderships[i]);
        movementTexts[i] = Control(kUnitsMovements[i]);
        // Only the second panel is mirrored. The flag is set before the two grids are initialised
        // and filled.
        partyPanels[i].mirror = i == 1;
        partyPanels[i].InitPartyGrid(Control(kUnitsPartyGrids[i]));
        partyPanels[i].InitReserveGrid(Control(kUnitsReserveGrids[i]));
    }
    FillPanel(0);
    FillPanel(1);
    // Taken once everything has succeeded, so the early returns leave the camera alone. Close
    // gives this lock back.
    core->Screens().LockCameraControl();
    return true;
}

// Reads the party from the unit again and discards what the panel held. That makes it both the
// first fill and the way to undo a move that was not accepted.
void GMMRV_TRADE_UNITS_INTERFACE::FillPanel(int32_t index)
{
    MRVUNIT* unit = MRVUNIT::FromId(traders[index]);
    PartyGrids& panel = partyPanels[index];
    panel.owner = traders[index];
    // Starts from empty slots, so a trader that no longer exists leaves an empty panel instead of
    // its old party. The refresh runs before the early return for the same reason.
    panel.party = MRVPARTYSLOTS();
    if (unit)
        panel.party.LoadFromUnit(unit);
    panel.Refresh();
    if (!unit || !g_gui)
        return;
    if (!levelTexts[index].IsNull())
        g_gui->SetTextInt(&levelTexts[index], unit->level, 10);
    char text[48];
    // The escaped pair prints one backslash: a cost of 3 with a leadership of 5 reads 3\5.
    std::snprintf(text, sizeof text, "%d\\%d", unit->GetPartyLeadershipCost(), unit->GetLeadership());
    UnitsText(leadershipTexts[index], text);
    int32_t current = 0, maximum = 0;
    TraderMovement(*unit, current, maximum);
    std::snprintf(text, sizeof text, "%d\\%d", current, maximum);
    UnitsText(movementTexts[index], text);
}

// The grid may already show the dragged picture elsewhere, so both panels are restored from the
// units before the reason is shown.
void GMMRV_TRADE_UNITS_INTERFACE::Refused(const CString& reason)
{
    FillPanel(0);
    FillPanel(1);
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->Screens().ShowMessageBoxById("Msg_HLWarning", reason.GetText(), 1, 0);
}

// Writes accepted slots to the units. The slots in first belong to firstPanel; second belongs to
// the other panel and is null when the move stayed inside one party.
void GMMRV_TRADE_UNITS_INTERFACE::Applied(const MRVPARTYSLOTS& first, int32_t firstPanel,
                                          const MRVPARTYSLOTS* second)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVPARTYSLOTS::Apply(traders[firstPanel], first, nullptr);
    if (second)
        MRVPARTYSLOTS::Apply(traders[1 - firstPanel], *second, nullptr);
    if (core)
    {
        // Each holder travels with its whole party in the next sync.
        for (int32_t i = 0; i < 2; ++i)
        {
            // Leaves out the holder that did not change. This test also guards the dereference of
            // second in the loop below.
            if (i != firstPanel && !second)
                continue;
            core->Net_MarkObjectChanged(traders[i]);
            for (const ZPUID& slot : (i == firstPanel ? first : *second).slots)
                if (!slot.IsNull())
                    core->Net_MarkObjectChanged(slot);
        }
        core->Sound().PlayGEISSound(13, 1.0f);
    }
    FillPanel(0);
    FillPanel(1);
}

// Tries the move on a copy of the panel's slots, so the unit stays untouched until Validate
// accepts the result.
bool GMMRV_TRADE_UNITS_INTERFACE::MoveWithinPanel(const ZPUID& unit, int32_t panel, PartySlot slot)
{
    if (panel < 0 || panel > 1 || !MRVUNIT::FromId(unit))
        return false;
    MRVPARTYSLOTS copy = partyPanels[panel].party;
    // Slots are numbered by rows of two columns: column 1 of row 3 is 7, column 0 of row 4 is 8.
    int32_t target = PartyGrids::IsSlotAvailable(slot.column, slot.row, copy) ? slot.column + 2 * slot.row : -1;
    // Rows from 4 on are the reserve, where the exact cell matters less: a drop on an unavailable
    // one goes to a free reserve slot. A party row gets no such substitute and target stays -1.
    if (target == -1 && slot.row >= 4)
        target = copy.FindFreeReserveSlot();
    // No reason text exists at this point, so the panel is just refilled without a message.
    if (!copy.MoveToSlot(target, unit))
    {
        FillPanel(panel);
        return false;
    }
    CString reason;
    if (!MRVPARTYSLOTS::Validate(traders[panel], copy, reason))
    {
        Refused(reason);
        return false;
    }
    Applied(copy, panel, nullptr);
    return true;
}

// Moves a unit to the other trader. With a slot the drop position decides; a null slot means no
// position was given, and a free party slot is tried before a free reserve slot.
bool GMMRV_TRADE_UNITS_INTERFACE::MoveBetweenPanels(const ZPUID& unit, int32_t from, int32_t to,
                                                    const PartySlot* slot)
{
    if (from < 0 || from > 1 || to != 1 - from || !MRVUNIT::FromId(unit))
        return false;
    MRVPARTYSLOTS source = partyPanels[from].party;
    MRVPARTYSLOTS target = partyPanels[to].party;
    int32_t index = -1;
    if (slot)
    {
        index = PartyGrids::IsSlotAvailable(slot->column, slot->row, target) ? slot->column + 2 * slot->row : -1;
        if (index == -1 && slot->row >= 4)
            index = target.FindFreeReserveSlot();
    }
    else
    {
        index = target.FindFreeSlot();
        if (index < 0)
            index = target.FindFreeReserveSlot();
    }
    CString reason;
    // Changes both copies together. On a refusal they are simply discarded, so neither trader is
    // left with half a move.
    if (!MRVPARTYSLOTS::MoveBetweenHolders(unit, source, traders[from], traders[to], target, index, reason))
    {
        Refused(reason);
        return false;
    }
    Applied(source, from, &target);
    return true;
}

// Maps either grid of a panel to its index, and other controls to -1, which OnGuiEvent uses to
// ignore events from elsewhere.
int32_t GMMRV_TRADE_UNITS_INTERFACE::PanelOfWindow(int32_t control) const
{
    for (int32_t i = 0; i < 2; ++i)
        if (control == kUnitsPartyGrids[i] || control == kUnitsReserveGrids[i])
            return i;
    return -1;
}

int32_t GMMRV_TRADE_UNITS_INTERFACE::OnGuiEvent(int32_t, int32_t code, int32_t control, intptr_t value)
{
    if (!isOpen)
        return 0;
    if (code == kWindowClicked && control == kUnitsBack)
    {
        SwitchTo("WorldMapInterface");
        return 0;
    }
    if (code == kWindowClicked && control == kUnitsItems)
    {
        SwitchTo("TradeItems");
        return 0;
    }
    if (code == int32_t(kUnitsDropQuery) && value != 0)
    {
        // A picture dropped back where it came from is no exchange.
        auto& query = *reinterpret_cast<WindowsFieldDropQuery*>(value);
        // This can only forbid a drop; for two different fields the answer already in the query
        // stands.
        if (query.sourceField == query.targetField && PanelOfWindow(control) >= 0)
            query.allowed = 0;
        return 0;
    }
    if (code != int32_t(FIELDMSG_EVENT) || value == 0)
        return 0;
    const auto& event = *reinterpret_cast<const WindowsFieldEvent*>(value);
    const int32_t source = PanelOfWindow(control);
    if (source < 0)
        return 0;
    POINT cursor{0, 0};
    if (g_gui)
        g_gui->GetCursorPos(&cursor);
    // Activating a picture sends the unit across without a position. A drop is instead resolved
    // from the cursor.
    if (event.kind == kUnitsActivated)
        MoveBetweenPanels(event.uid, source, 1 - source, nullptr);
    else if (event.kind == kUnitsDropped || event.kind == kUnitsDragEnded)
    {
        PartySlot slot;
        // The panel the unit came from is tested first, then the other one. A drop outside both
        // changes nothing.
        if (partyPanels[source].SlotUnderPoint(cursor, slot))
            MoveWithinPanel(event.uid, source, slot);
        else if (partyPanels[1 - source].SlotUnderPoint(cursor, slot))
            MoveBetweenPanels(event.uid, source, 1 - source, &slot);
    }
    return 0;
}

// A leading 'l' refreshes an open screen. Otherwise one or two ids are expected; if the second is
// missing it stays null and Build refuses the pair.
int32_t GMMRV_TRADE_UNITS_INTERFACE::OnMessage(MESSAGE& message)
{
    if (message.PeekType() == 'l' && isOpen)
    {
        FillPanel(0);
        FillPanel(1);
        return 1;
    }
    if (message.PeekType() != 'n')
        return 0;
    ZPUID first, second;
    message.GetUid(first);
    if (message.PeekType() == 'n')
        message.GetUid(second);
    return Build(first, second) ? 1 : 0;
}

void GMMRV_TRADE_UNITS_INTERFACE::SwitchTo(const char* name)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    if (TextEqualNoCase(name, "TradeItems"))
    {
        const ZPUID first = traders[0], second = traders[1];
        Close();
        if (!core->screensClosing)
        {
            // The flag is set while a world script is suspended, a dialog is open or the map
            // screen delay is still running.
            const bool popupOnly = core->worldScriptSuspended || core->Screens().IsInterfaceOpen("DialogInterface") ||
                                   core->mapScreenDelay > 0.0f;
            if (core->Screens().OpenInterface("TradeItems", popupOnly))
                core->Sound().PlayModeMusic();
        }
        // The pair is handed over by a direct call after the opening step, and also when
        // screensClosing skipped that step.
        GetTradeItemsScreen()->Build(first, second);
    }
    else if (TextEqualNoCase(name, "WorldMapInterface"))
    {
        Close();
        TradeBackToWorldMap();
    }
}

// The isOpen test makes repeated calls harmless and keeps one camera unlock for each lock taken in
// Build. The trader ids are kept.
void GMMRV_TRADE_UNITS_INTERFACE::Close()
{
    if (!isOpen)
        return;
    isOpen = false;
    DestroyWindows(layoutWindows);
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->Screens().UnlockCameraControl();
}
