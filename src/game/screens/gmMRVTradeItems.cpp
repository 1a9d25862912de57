// The item trade screen ("TradeItems") and what both trade screens share.

#include "game/screens/gmMRVShop.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVInventoryScreens.h"
#include "game/screens/gmMRVItemInfo.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitItem.h"
#include "gui/zp_wndfield.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_message.h"

#include <Headers/igui.h>

#include <algorithm>
#include <cstdio>
#include <strings.h>
#include <vector>

namespace {

// Moves items one piece at a time between two units shown side by side. The pair comes from Open,
// from a message or from a direct call, and each way ends in Build, which loads the windows, sorts
// both inventories and fills the grids. OnGuiEvent turns events in a grid cell into TransferItem,
// which changes the inventories and has both grids redrawn from them. The traders are kept as ids
// and looked up at each use. Reading movement points and returning to the map are free functions,
// open to the unit trade screen too.
constexpr const char* kTradeItemsLayout = "system\\MRVTradeItemsInterface.rs";

enum : int32_t
{
    kTradeBack = 4305,
    kTradeUnits = 4451,
    // The filter buttons follow one another from here: button i has the id 5008 + i.
    kTradeFilterFirst = 5008,
};

// Per trader: name, level, leadership, movement, portrait, grid, scroll bar.
constexpr int32_t kTradeNames[2] = {4359, 5012};
constexpr int32_t kTradeLevels[2] = {4330, 4501};
constexpr int32_t kTradeLeaderships[2] = {4331, 4502};
constexpr int32_t kTradeMovements[2] = {4332, 4503};
constexpr int32_t kTradePortraits[2] = {4338, 4500};
// Index 0 is the first trader and 1 the second, the same as in traders and itemPanels, so one
// number picks the unit, its panel and its controls.
constexpr int32_t kTradeGrids[2] = {5000, 5006};
constexpr int32_t kTradeScrolls[2] = {5001, 5007};

constexpr int32_t kTradeCellActivated = 0;
constexpr int32_t kTradeCellInfo = 2;
constexpr int32_t kTradeCellInfoEnd = 3;
// Handled exactly like a dropped cell: both bring an item in from the other trader.
constexpr int32_t kTradeCellPlaced = 5;
constexpr int32_t kTradeCellDropped = 8;

GMMRV_TRADE_ITEMS_INTERFACE s_tradeItemsScreen;
GMMRV_SCREEN_REGISTRATION s_tradeItemsScreenName(s_tradeItemsScreen, "TradeItems");

// Finds the database item behind an inventory entry. A negative profile is turned away before the
// cast, which would make 4294967295 of -1. A result that is not null also proves that the entry
// exists, and callers read its count without another test.
const MRVITEM* TradeProfile(const ZPUID& entryId)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    const MRVUNITITEM* entry = MRVUNITITEM::FromId(entryId);
    const gmMRVItemDatabase* items = core ? core->GetItems() : nullptr;
    return entry && entry->profile >= 0 && items ? items->ItemAt(uint32_t(entry->profile)) : nullptr;
}

// Compares addresses, so the item has to come from the same database. An entry with a count of
// zero does not count as carried.
bool CarriesItem(const MRVUNIT& unit, const MRVITEM& item)
{
    for (const ZPUID& entryId : unit.inventory)
        if (TradeProfile(entryId) == &item && MRVUNITITEM::FromId(entryId)->count > 0)
            return true;
    return false;
}

} // namespace

GMMRV_TRADE_ITEMS_INTERFACE* GetTradeItemsScreen()
{
    return &s_tradeItemsScreen;
}

// Uses the party inventory's own calculation, so both screens show the same numbers.
void TraderMovement(MRVUNIT& unit, int32_t& current, int32_t& maximum)
{
    GMMRV_PARTY_INVENTORY_INTERFACE::MovementPoints(unit, current, maximum);
}

// The mode changes even while the screens are closing; only opening the map is skipped then.
void TradeBackToWorldMap()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    core->SetGameMode(MRV_GAME_MODE_WORLD_MAP);
    if (core->screensClosing)
        return;
    // One reason is enough: a suspended world script, an open dialog or a map delay still running.
    const bool popupOnly =
        core->worldScriptSuspended || core->Screens().IsInterfaceOpen("DialogInterface") || core->mapScreenDelay > 0.0f;
    // The music starts only if the map really opened.
    if (core->Screens().OpenInterface("WorldMapInterface", popupOnly))
        core->Sound().PlayModeMusic();
}

ZPUID GMMRV_TRADE_ITEMS_INTERFACE::Control(int32_t controlId) const
{
    ZPUID out;
    if (g_gui)
        g_gui->FindById(&out, &layoutWindows, controlId);
    return out;
}

// Takes the first two units found for the active side. If either id leads to no unit, Build puts
// up nothing.
bool GMMRV_TRADE_ITEMS_INTERFACE::Open()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return false;
    const char* side = core->GetActiveSideName();
    const ZPUID first = core->worldScene.FindFirstSideUnit(side, true);
    const ZPUID second = core->worldScene.FindNextSideUnit(first, side, true);
    Build(first, second);
    return true;
}

// Sorts a copy of the ids and writes it back into the same places, so the inventory's size never
// changes. The order is by type, then by item id without regard to case.
void GMMRV_TRADE_ITEMS_INTERFACE::SortInventory(MRVUNIT& unit)
{
    std::vector<ZPUID> entries(unit.inventory.begin(), unit.inventory.end());
    std::stable_sort(entries.begin(), entries.end(), [](const ZPUID& a, const ZPUID& b) {
        const MRVITEM* x = TradeProfile(a);
        const MRVITEM* y = TradeProfile(b);
        // Entries without a database item go last. Two of them compare as equal both ways, which
        // the sort needs for a consistent order, and they keep their places: types 2, none, 1
        // become 1, 2, none.
        if (!x || !y)
            return x != nullptr && y == nullptr;
        if (x->type != y->type)
            return x->type < y->type;
        return strcasecmp(x->id.GetText(), y->id.GetText()) < 0;
    });
    for (uint32_t i = 0; i < entries.size(); ++i)
        unit.inventory[i] = entries[i];
}

// Closes a running trade first, so it can be called again with another pair. On failure isOpen
// stays false and later window events are ignored, though the new ids are already stored.
bool GMMRV_TRADE_ITEMS_INTERFACE::Build(const ZPUID& first, const ZPUID& second)
{
    Close();
    traders[0] = first;
    traders[1] = second;
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVUNIT* units[2] = {MRVUNIT::FromId(first), MRVUNIT::FromId(second)};
    if (!core || !g_gui || !units[0] || !units[1])
        return false;
    windowList = &layoutWindows;
    // A layout that loads but brings no windows counts as a failure as well, and whatever was
    // loaded is destroyed.
    if (!g_gui->LoadLayout(&layoutWindows, kTradeItemsLayout, commandHandler ? InventoryWindowCallback : nullptr,
                           nullptr, 0) ||
        layoutWindows.GetCount() == 0)
    {
        DestroyWindows(layoutWindows);
        return false;
    }
    core->SetCursor(0);
    isOpen = true;
    // Each panel needs its grid and scroll bar before RefreshPanels can fill it.
    for (int32_t i = 0; i < 2; ++i)
    {
        FillTraderTexts(i);
        itemPanels[i].Init(Control(kTradeGrids[i]));
        itemPanels[i].SetScrollbar(Control(kTradeScrolls[i]));
    }
    // The buttons keep showing the last mask until the first click.
    for (int32_t i = 0; i < ITEM_FILTER_BUTTONS; ++i)
        categoryFilter.SetButton(i, Control(kTradeFilterFirst + i));
    categoryFilter.mask = -1;
    // Sorted before the panels are filled, as these show the inventory in its stored order.
    SortInventory(*units[0]);
    SortInventory(*units[1]);
    RefreshPanels();
    // Reached only on success and undone in Close, so each lock has its unlock.
    core->Screens().LockCameraControl();
    return true;
}

// A control absent from the layout is skipped, and the others are still filled.
void GMMRV_TRADE_ITEMS_INTERFACE::FillTraderTexts(int32_t index)
{
    MRVUNIT* unit = MRVUNIT::FromId(traders[index]);
    if (!unit || !g_gui)
        return;
    const ZPUID name = Control(kTradeNames[index]);
    if (!name.IsNull())
        g_gui->SetText(&name, unit->name.GetText());
    const ZPUID levelText = Control(kTradeLevels[index]);
    if (!levelText.IsNull())
        g_gui->SetTextInt(&levelText, unit->level, 10);
    char text[48];
    // Shows the used and the full amount with a backslash between them: a cost of 7 and a
    // leadership of 10 read 7\10. Two numbers of full length still fit the buffer.
    std::snprintf(text, sizeof text, "%d\\%d", unit->GetPartyLeadershipCost(), unit->GetLeadership());
    const ZPUID leadership = Control(kTradeLeaderships[index]);
    if (!leadership.IsNull())
        g_gui->SetText(&leadership, text);
    int32_t current = 0, maximum = 0;
    TraderMovement(*unit, current, maximum);
    std::snprintf(text, sizeof text, "%d\\%d", current, maximum);
    const ZPUID movement = Control(kTradeMovements[index]);
    if (!movement.IsNull())
        g_gui->SetText(&movement, text);
    const ZPUID portrait = Control(kTradePortraits[index]);
    if (!portrait.IsNull() && unit->desc)
        g_gui->SendMessage(&portrait, kWindowPicture, reinterpret_cast<intptr_t>(unit->desc->leader_icon.GetText()),
                           0);
}

// Rebuilds both grids from the inventories, so call it after a change to either inventory or to
// the filter. A trader who no longer exists leaves an empty grid.
void GMMRV_TRADE_ITEMS_INTERFACE::RefreshPanels()
{
    for (int32_t i = 0; i < 2; ++i)
    {
        itemPanels[i].Clear();
        if (const MRVUNIT* unit = MRVUNIT::FromId(traders[i]))
            for (const ZPUID& entryId : unit->inventory)
            {
                const MRVITEM* item = TradeProfile(entryId);
                if (item && categoryFilter.Accepts(item->type))
                    itemPanels[i].AddItem(item, MRVUNITITEM::FromId(entryId)->count, false);
            }
        itemPanels[i].UpdateScrollbar();
    }
}

// Moves a single piece: from 3 and 0 the traders come to 2 and 1. An empty cell gives a null item
// and moves nothing.
bool GMMRV_TRADE_ITEMS_INTERFACE::TransferItem(int32_t from, int32_t to, const MRVITEM* item)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (from < 0 || from > 1 || to < 0 || to > 1 || from == to)
        return false;
    MRVUNIT* giver = MRVUNIT::FromId(traders[from]);
    MRVUNIT* receiver = MRVUNIT::FromId(traders[to]);
    if (!core || !giver || !receiver)
        return false;
    bool moved = false;
    // Only a piece the giver really carries changes hands: nothing is made
    // out of thin air.
    if (item && CarriesItem(*giver, *item) && receiver->AddItem(item->id.GetText(), 1, nullptr))
    {
        giver->RemoveItem(item->id.GetText(), 1);
        core->Sound().PlayGEISSound(item->GetUseSoundEvent(), 1.0f);
        RefreshPanels();
        moved = true;
    }
    // Both units are marked as changed even when nothing moved.
    core->Net_MarkObjectChanged(giver->id);
    core->Net_MarkObjectChanged(receiver->id);
    return moved;
}

// Returns -1 for a control that is not a grid; test for it before using the result as an index.
int32_t GMMRV_TRADE_ITEMS_INTERFACE::PanelOfControl(int32_t control) const
{
    return control == kTradeGrids[0] ? 0 : control == kTradeGrids[1] ? 1 : -1;
}

int32_t GMMRV_TRADE_ITEMS_INTERFACE::OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!isOpen || !core)
        return 0;
    if (code == kWindowClicked && control == kTradeBack)
        SwitchTo("WorldMapInterface");
    else if (code == kWindowClicked && control == kTradeUnits)
        SwitchTo("TradeUnits");
    // Either button may have closed the screen just now, and the panels' windows are then gone.
    if (!isOpen)
        return 0;
    const int32_t panel = PanelOfControl(control);
    if (code == int32_t(FIELDMSG_EVENT) && value != 0 && panel >= 0)
    {
        // For this code the value is the address of the event, which is why zero is ruled out
        // above.
        const auto& event = *reinterpret_cast<const WindowsFieldEvent*>(value);
        const int32_t other = 1 - panel;
        // Activating a cell gives the item away: in panel 0 it goes from trader 0 to trader 1.
        if (event.kind == kTradeCellActivated)
            TransferItem(panel, other, InventoryGrid::FindItemByCell(itemPanels[panel].grid, event.window));
        else if (event.kind == kTradeCellDropped || event.kind == kTradeCellPlaced)
            TransferItem(other, panel, InventoryGrid::FindItemByCell(itemPanels[other].grid, event.window));
        else if (event.kind == kTradeCellInfo)
        {
            if (const MRVITEM* item = InventoryGrid::FindItemByCell(itemPanels[panel].grid, event.window))
                ShowItemInfo(item->uid, 2, ZPUID());
        }
        else if (event.kind == kTradeCellInfoEnd)
            core->Screens().CloseInterface("ItemInfo");
    }
    if (categoryFilter.OnClick(code, control))
        RefreshPanels();
    // Both panels get the message whatever control it came from, after the transfer and filter
    // have been dealt with.
    itemPanels[0].OnNotify(window, code, control, value);
    itemPanels[1].OnNotify(window, code, control, value);
    return 0;
}

// Expects one or two ids. A message that does not begin with one is refused and leaves the current
// trade alone; otherwise the result is 1 only if the screen was built.
int32_t GMMRV_TRADE_ITEMS_INTERFACE::OnMessage(MESSAGE& message)
{
    if (message.PeekType() != 'n')
        return 0;
    ZPUID first, second;
    message.GetUid(first);
    if (message.PeekType() == 'n')
        message.GetUid(second);
    return Build(first, second) ? 1 : 0;
}

void GMMRV_TRADE_ITEMS_INTERFACE::SwitchTo(const char* name)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    if (TextEqualNoCase(name, "TradeUnits"))
    {
        // Copied so that the pair outlasts closing this screen and showing the next.
        const ZPUID first = traders[0], second = traders[1];
        GMMRV_TRADE_UNITS_INTERFACE* units = GetTradeUnitsScreen();
        Close();
        core->ShowInterface("TradeUnits", false);
        // Comes after ShowInterface, so that the other screen ends up with this pair.
        units->Build(first, second);
    }
    else if (TextEqualNoCase(name, "WorldMapInterface"))
    {
        Close();
        TradeBackToWorldMap();
    }
}

// The early return keeps the camera from being unlocked twice. The traders' ids stay stored.
void GMMRV_TRADE_ITEMS_INTERFACE::Close()
{
    if (!isOpen)
        return;
    isOpen = false;
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->Screens().UnlockCameraControl();
    DestroyWindows(layoutWindows);
}
