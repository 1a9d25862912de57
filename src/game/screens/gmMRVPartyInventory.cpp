// The party and inventory of a leader screen ("PartyInventory").

#include "game/screens/gmMRVInventoryScreens.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVItemInfo.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/screens/gmMRVScreenSettings.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitItem.h"
#include "game/units/zp_screen_notices.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "gui/zp_wndfield.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_message.h"
#include "script/zp_global_variables.h"

#include <cstdio>

namespace {

constexpr const char* kPartyPartyInventoryLayout = "system\\MRVPartyInventoryInterface.rs";

enum : int32_t
{
    kPartyBackToMap = 4305,
    kPartyLevelText = 4330,
    kPartyLeadershipText = 4331,
    kPartyMovementText = 4332,
    kPartyLeaderIcon = 4338,
    kPartyLeaderName = 4359,
    kPartyPartyGrid = 5000,
    kPartyItemGrid = 5003,
    kPartyItemScrollbar = 5004,
    kPartyStatInventory = 5006,
    kPartyDisabledAtOpen = 5008,
    kPartyDismiss = 5009,
    kPartyFilterFirst = 5010,
    kPartyUnitInfo = 5014,
    kPartyReserveGrid = 5015,
    kPartyHelp = 90310,
};

// Cell notifications of the grids.
constexpr int32_t kPartyCellClicked = 1;
constexpr int32_t kPartyCellInfo = 2;
// A picture of another grid dropped on the grid: onto a cell (5) or beside
// the cells (8).
constexpr int32_t kPartyPlacedOnGrid = 5;
constexpr int32_t kPartyDroppedOnGrid = 8;
constexpr int32_t kPartyDragEnded = 14;
constexpr int32_t kPartyPotionType = 9;
constexpr uint32_t kPartyMsgPicture = 7;

GMMRV_PARTY_INVENTORY_INTERFACE s_partyInventoryScreen;
GMMRV_SCREEN_REGISTRATION s_partyInventoryScreenName(s_partyInventoryScreen, "PartyInventory");

void PartySetWindowText(const ZPUID& window, const char* text)
{
    if (g_gui && !window.IsNull())
        g_gui->SetText(&window, text ? text : "");
}

} // namespace

namespace ScreenSettings {
int32_t InventoryBorder = 1;

ZP_SETTING(InventoryBorder);
} // namespace ScreenSettings

GMMRV_PARTY_INVENTORY_INTERFACE::~GMMRV_PARTY_INVENTORY_INTERFACE() = default;

ZPUID GMMRV_PARTY_INVENTORY_INTERFACE::Control(int32_t controlId) const
{
    ZPUID out;
    if (g_gui)
        g_gui->FindById(&out, &windows, controlId);
    return out;
}

bool GMMRV_PARTY_INVENTORY_INTERFACE::Init()
{
    if (g_input)
    {
        rightButtonAction = g_input->FindOrAddAction("gmMRV_RButton", nullptr, false);
        if (rightButtonAction >= 0)
            g_input->BindKey(rightButtonAction, 2);
    }
    return true;
}

bool GMMRV_PARTY_INVENTORY_INTERFACE::Open()
{
    if (isOpen)
        return false;
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core || !g_gui)
        return false;
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->GetRenderParams(renderParams);
    Close();
    core->Screens().HoldDaytimeLighting(true);
    if (core->gameMode == MRV_GAME_MODE_WORLD_MAP)
        core->worldScene.SetVisible(true);
    else if (core->gameMode == MRV_GAME_MODE_ARENA)
        core->arenaScene.SetVisible(true);
    core->actionsSuspended = true;
    snap = true;
    if (!g_gui->LoadLayout(&windows, kPartyPartyInventoryLayout, commandHandler ? InventoryWindowCallback : nullptr,
                           nullptr, 0))
    {
        // Nothing is shown: the game goes on as it was.
        DestroyWindows(windows);
        core->Screens().HoldDaytimeLighting(false);
        if (core->gameMode == MRV_GAME_MODE_WORLD_MAP)
            core->worldScene.SetVisible(false);
        else if (core->gameMode == MRV_GAME_MODE_ARENA)
            core->arenaScene.SetVisible(false);
        core->actionsSuspended = false;
        return false;
    }
    core->SetCursor(0);
    isOpen = true;
    pendingDismissal = ZPUID();
    core->GetActiveUnitId(leader);
    MRVUNIT* unit = MRVUNIT::FromId(leader);
    if (!unit)
    {
        Close();
        core->Screens().SwitchInterfaceFaded("WorldMapInterface", id);
        return false;
    }
    ShowUnitOnFoot(*unit);

    levelText = Control(kPartyLevelText);
    leadershipText = Control(kPartyLeadershipText);
    movementText = Control(kPartyMovementText);
    const ZPUID icon = Control(kPartyLeaderIcon);
    if (!icon.IsNull())
        g_gui->SendMessage(&icon, kPartyMsgPicture,
                           reinterpret_cast<intptr_t>(unit->desc ? unit->desc->leader_icon.GetText() : ""), 0);
    PartySetWindowText(Control(kPartyLeaderName), unit->name.GetText());
    grids.mirror = false;
    grids.InitPartyGrid(Control(kPartyPartyGrid));
    grids.InitReserveGrid(Control(kPartyReserveGrid));
    items.Init(Control(kPartyItemGrid));
    for (int32_t i = 0; i < ITEM_FILTER_BUTTONS; ++i)
        filter.SetButton(i, Control(kPartyFilterFirst + i));
    items.SetScrollbar(Control(kPartyItemScrollbar));
    const ZPUID statButton = Control(kPartyStatInventory);
    if (!statButton.IsNull())
        g_gui->EnableWindow(&statButton, unit->desc && unit->desc->landguardian ? 0 : 1);

    filter.mask = 2;
    filter.Refresh();
    RefreshAll();

    g_gui->EnableWindowById(&windows, kPartyDisabledAtOpen, 0);
    camera.Init(windows.GetCount() > 0 ? g_gui->GetWindowIndex(&windows[0]) : -1);
    if (windows.GetCount() > 0)
        g_gui->SetActiveWindow(&windows[0], 0);
    return true;
}

void GMMRV_PARTY_INVENTORY_INTERFACE::Close()
{
    if (!isOpen)
        return;
    GMMRVCORE* core = GMMRVCORE::Get();
    if (core)
        core->Screens().HoldDaytimeLighting(false);
    DeleteSceneGroup(backgroundGroup);
    if (MRVUNIT* unit = MRVUNIT::FromId(leader))
        unit->UpdateShipState();
    shownUnit = ZPUID();
    DeleteSceneGroup(unitGroup);
    DestroyWindows(windows);
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->SetRenderParams(renderParams, true);
    isOpen = false;
    pendingDismissal = ZPUID();
    if (core)
    {
        if (core->gameMode == MRV_GAME_MODE_WORLD_MAP)
            core->worldScene.SetVisible(false);
        else if (core->gameMode == MRV_GAME_MODE_ARENA)
            core->arenaScene.SetVisible(false);
        core->actionsSuspended = false;
    }
}

void GMMRV_PARTY_INVENTORY_INTERFACE::Update()
{
    if (!isOpen)
        return;
    InputActionState state;
    if (g_input && rightButtonAction >= 0 && g_input->GetActionState(rightButtonAction, state) &&
        state.state == INPUT_STATE_RELEASED)
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->Screens().CloseInterface("ItemInfo");
    camera.Update(g_kernel ? g_kernel->GetTimeStep() : 0.0f);
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->SetCameraLookAt(camera.eye, camera.lookAt, Vector3(0.0f, 1.0f, 0.0f));
    if (MRVUNIT* unit = MRVUNIT::FromId(shownUnit))
        unit->UpdateInScreen(g_kernel ? g_kernel->GetTimeStep() : 0.0f);
}

int32_t GMMRV_PARTY_INVENTORY_INTERFACE::OnMessage(MESSAGE& message)
{
    if (PartyInventoryRefresh refresh; ReadNotice(message, refresh))
        RefreshLeaderPanel();
    return 0;
}

// --- The panel, the items and the unit view ---

void GMMRV_PARTY_INVENTORY_INTERFACE::RefreshAll()
{
    RefreshLeaderPanel();
    RefillItems();
    MRVUNIT* unit = MRVUNIT::FromId(leader);
    ShowUnit(unit, unit ? unit->desc : nullptr);
}

void GMMRV_PARTY_INVENTORY_INTERFACE::MovementPoints(MRVUNIT& unit, int32_t& left, int32_t& maximum)
{
    unit.UpdateStats();
    maximum = unit.mode == 0 || unit.mode == 1 ? unit.GetModeMovePoints(unit.mode) : 0;
    if (unit.IsOrderedState())
        left = 10000;
    else
        left = unit.mode == 0 || unit.mode == 1 ? unit.GetRemainingMovePoints(unit.mode) : 0;
    if (left < 0)
        left = 0;
}

void GMMRV_PARTY_INVENTORY_INTERFACE::RefreshLeaderPanel()
{
    MRVUNIT* unit = MRVUNIT::FromId(leader);
    if (!unit)
    {
        PartySetWindowText(levelText, "");
        PartySetWindowText(leadershipText, "");
        PartySetWindowText(movementText, "");
        return;
    }
    grids.owner = unit->id;
    grids.party = MRVPARTYSLOTS();
    grids.party.LoadFromUnit(unit);
    grids.Refresh();
    grids.SelectUnit(shownUnit);
    if (g_gui && !levelText.IsNull())
        g_gui->SetTextInt(&levelText, unit->level, 10);
    char text[48];
    std::snprintf(text, sizeof text, "%d\\%d", unit->GetPartyLeadershipCost(), unit->GetLeadership());
    PartySetWindowText(leadershipText, text);
    int32_t left = 0, maximum = 0;
    MovementPoints(*unit, left, maximum);
    std::snprintf(text, sizeof text, "%d\\%d", left, maximum);
    PartySetWindowText(movementText, text);
}

void GMMRV_PARTY_INVENTORY_INTERFACE::RefillItems()
{
    items.Clear();
    GMMRVCORE* core = GMMRVCORE::Get();
    const MRVUNIT* unit = MRVUNIT::FromId(leader);
    if (unit && core && core->itemDatabase)
        for (const ZPUID& entry : unit->inventory)
        {
            const MRVUNITITEM* item = MRVUNITITEM::FromId(entry);
            if (!item || item->profile < 0)
                continue;
            const MRVITEM* profile = core->itemDatabase->ItemAt(uint32_t(item->profile));
            if (profile && filter.Accepts(profile->type))
                items.AddItem(profile, item->count, false);
        }
    items.UpdateScrollbar();
}

void GMMRV_PARTY_INVENTORY_INTERFACE::ShowUnit(MRVUNIT* unit, const MRVUNITDESC* desc)
{
    if (unit && unit->id == shownUnit)
        return;
    DeleteSceneGroup(unitGroup);
    shownUnit = ZPUID();
    if (!unit)
        return;
    shownUnit = unit->id;
    ShowCapitalBackground(backgroundGroup, UnitRaceName(*unit));
    unit->ShowInSceneGroup(unitGroup);
    unit->UpdateAliveAlpha();
    if (desc)
        camera.Focus(unitGroup, desc->centerbone.GetText(), snap);
    // The visibility kept from the last frames knows nothing of the new model.
    if (g_geometry)
        g_geometry->InvalidateVisibility(0);
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->Sound().PlayGEISSound(1, 1.0f);
}

// --- Moves, potions and dismissals ---

bool GMMRV_PARTY_INVENTORY_INTERFACE::UseItemOnSlot(int32_t cellWindow, int32_t column, int32_t row)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVUNIT* owner = MRVUNIT::FromId(leader);
    const MRVITEM* item = InventoryGrid::FindItemByCell(items.grid, cellWindow);
    if (!core || !owner || !item)
        return false;
    if (item->type != kPartyPotionType)
    {
        core->Screens().ShowMessageBoxById("str_error", "str_cantuseitemonunit", 1,
                                           windows.GetCount() > 0 && g_gui ? g_gui->GetWindowIndex(&windows[0]) : -1);
        return false;
    }
    MRVUNIT* target = PartyGrids::IsSlotAvailable(column, row, grids.party)
                          ? MRVUNIT::FromId(grids.party.GetSlot(uint32_t(column + 2 * row)))
                          : nullptr;
    if (target)
    {
        grids.SelectUnit(target->id);
        ShowUnit(target, target->desc);
        if (owner->UseItem(item, target, owner, owner, true))
        {
            RefillItems();
            core->Sound().PlayGEISSound(8, 1.0f);
            return true;
        }
    }
    core->Sound().PlayGEISSound(24, 1.0f);
    return false;
}

void GMMRV_PARTY_INVENTORY_INTERFACE::MoveUnitToSlot(const ZPUID& unitId, int32_t column, int32_t row)
{
    MRVPARTYSLOTS copy = grids.party;
    int32_t target = PartyGrids::IsSlotAvailable(column, row, copy) ? column + 2 * row : -1;
    if (target == -1 && row >= 4)
        target = copy.FindFreeReserveSlot();
    if (!MRVUNIT::FromId(unitId) || !copy.MoveToSlot(target, unitId))
        return;
    CString reason;
    GMMRVCORE* core = GMMRVCORE::Get();
    if (MRVPARTYSLOTS::Validate(leader, copy, reason))
    {
        MRVPARTYSLOTS::Apply(leader, copy, nullptr);
        if (core)
        {
            // The leader and every unit of its party travel in the next sync.
            core->Net_MarkObjectChanged(leader);
            for (const ZPUID& slot : copy.slots)
                if (!slot.IsNull())
                    core->Net_MarkObjectChanged(slot);
        }
    }
    else if (core)
        core->Screens().ShowMessageBoxById("Msg_HLWarning", reason.GetText(), 1, 0);
    RefreshLeaderPanel();
}

void GMMRV_PARTY_INVENTORY_INTERFACE::AskDismissal()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    core->SetCursor(0);
    MRVUNIT* owner = MRVUNIT::FromId(leader);
    if (!owner)
        return;
    MRVUNIT* unit = MRVUNIT::FromId(shownUnit);
    if (!unit)
    {
        core->Screens().ShowMessageBoxById("Msg_HLWarning", "str_no_unit_selected", 1, 0);
        return;
    }
    if (unit != owner && !owner->IsInParty(unit->id))
        return;
    const ZPUID asker = windows.GetCount() > 0 ? windows[0] : ZPUID();
    CString refusal;
    if (!MRVUNIT::GetDismissMessage(unit->id, refusal))
    {
        core->Screens().ShowMessageBoxFor("Msg_HLWarning", refusal.GetText(), 1, asker);
        return;
    }
    const int32_t members = int32_t(unit->partyMembers.GetCount() + unit->reserve.GetCount()) + 1;
    core->Screens().ShowMessageBoxFor("Msg_HLWarning", members > 1 ? "Msg_LeaderDismiss" : "Msg_UnitDismiss", 2, asker);
    pendingDismissal = unit->id;
}

void GMMRV_PARTY_INVENTORY_INTERFACE::DismissUnit(const ZPUID& unitId)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVUNIT* unit = MRVUNIT::FromId(unitId);
    if (!core || !MRVUNIT::FromId(leader) || !unit)
        return;
    const bool wasLeader = unit->id == leader;
    if (unit->id == shownUnit)
    {
        DeleteSceneGroup(unitGroup);
        shownUnit = ZPUID();
    }
    (core->gameMode == MRV_GAME_MODE_ARENA ? core->arenaScene : core->worldScene).DeleteUnit(unit, true);
    if (wasLeader)
        OnGuiEvent(windows.GetCount() > 0 && g_gui ? g_gui->GetWindowIndex(&windows[0]) : -1, 2, kPartyBackToMap, 0);
    else
        RefreshAll();
}

// --- Events ---

void GMMRV_PARTY_INVENTORY_INTERFACE::OnFieldEvent(int32_t control, intptr_t record)
{
    const auto& event = *reinterpret_cast<const WindowsFieldEvent*>(record);
    if (control == kPartyPartyGrid || control == kPartyReserveGrid)
    {
        POINT cursor{0, 0};
        if (g_gui)
            g_gui->GetCursorPos(&cursor);
        PartySlot slot;
        switch (event.kind)
        {
        case kPartyCellClicked:
            if (MRVUNIT* unit = MRVUNIT::FromId(event.uid))
            {
                grids.SelectUnit(unit->id);
                ShowUnit(unit, unit->desc);
            }
            break;
        case kPartyPlacedOnGrid:
        case kPartyDroppedOnGrid:
            if (InventoryGrid::HasCell(items.grid, event.window) && grids.SlotUnderPoint(cursor, slot) &&
                !UseItemOnSlot(event.window, slot.column, slot.row))
            {
                // The grid may have taken the picture into an empty slot:
                // both grids show again what is there.
                grids.Refresh();
                grids.SelectUnit(shownUnit);
                RefillItems();
            }
            break;
        case kPartyDragEnded:
            if (grids.SlotUnderPoint(cursor, slot))
                MoveUnitToSlot(event.uid, slot.column, slot.row);
            break;
        default: break;
        }
    }
    else if (control == kPartyItemGrid && event.kind == kPartyCellInfo)
        if (ItemProfileFromId(event.uid))
            ShowItemInfo(event.uid, 2, ZPUID());
}

int32_t GMMRV_PARTY_INVENTORY_INTERFACE::OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!isOpen || !core)
        return 0;
    if (code == kWindowClicked && core->Screens().IsTopInterface(id))
    {
        switch (control)
        {
        case kPartyStatInventory: core->Screens().SwitchInterfaceFaded("StatInventory", id); break;
        case kPartyBackToMap: core->Screens().SwitchInterfaceFaded("WorldMapInterface", id); break;
        case kPartyDismiss: AskDismissal(); break;
        case kPartyUnitInfo:
            if (MRVUNIT* unit = MRVUNIT::FromId(shownUnit))
            {
                unit->ResetStates(true);
                core->Tell(UnitInfoShowUnitPage{2, 100u, shownUnit});
                core->ShowInterface("UnitInfoInterface", false);
            }
            break;
        case kPartyHelp:
            core->Tell(HelpGoto{"goto=PartyInventory"});
            core->ShowInterface("HelpInterface", false);
            break;
        default: break;
        }
    }
    if (code == int32_t(GMMRV_MSGBOX_ANSWER))
    {
        // The pending unit is looked up now: it may be gone since the question.
        const ZPUID pending = pendingDismissal;
        pendingDismissal = ZPUID();
        if (!pending.IsNull() && control == 1)
            DismissUnit(pending);
    }
    if (code == int32_t(FIELDMSG_EVENT) && value != 0)
        OnFieldEvent(control, value);
    if (filter.OnClick(code, control))
        RefillItems();
    items.OnNotify(window, code, control, value);
    grids.OnNotify(window, code, control, value);
    return 0;
}

void GMMRV_PARTY_INVENTORY_INTERFACE::SwitchTo(const char* name)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    if (TextEqualNoCase(name, "WorldMapInterface"))
    {
        Close();
        core->SetGameMode(MRV_GAME_MODE_WORLD_MAP);
        if (!core->screensClosing &&
            core->Screens().OpenInterface("WorldMapInterface",
                                          core->worldScriptSuspended || core->mapScreenDelay > 0.0f))
            core->Sound().PlayModeMusic();
    }
    else if (TextEqualNoCase(name, "StatInventory"))
    {
        Close();
        core->CloseAllInterfaces(nullptr);
        core->SetGameMode(MRV_GAME_MODE_PARTY_INVENTORY);
        core->ShowInterface("StatInventory", false);
    }
}
