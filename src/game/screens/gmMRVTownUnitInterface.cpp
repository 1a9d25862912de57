// The town's units screen ("TownUnitInterface", game mode 7): the town
// leader's party and the garrison side by side, the selected unit in front
// of the race's capital background, healing and raising for gold,
// dismissals, moves between the two, hiring into them, the shop and the
// steps to the side's other towns.

#include "game/screens/gmMRVTownScreens.h"

#include "game/core/gmMRVCore.h"
#include "game/core/world/gmMRVWorldMapHud.h"
#include "game/scene/gmMRVTown.h"
#include "game/screens/gmMRVInventoryGrid.h"
#include "game/screens/gmMRVInventoryScreens.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/screens/gmMRVScreenSettings.h"
#include "game/screens/gmMRVShop.h"
#include "game/units/gmMRVPartySlots.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVResources.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_screen_notices.h"
#include "graphics/zp_graphics.h"
#include "gui/zp_wndfield.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_message.h"
#include "kernel/zp_text_params.h"
#include "kernel/zp_translate.h"
#include "script/zp_global_variables.h"
#include "sound/zp_sound_service.h"

#include <Headers/igui.h>

#include <cctype>
#include <memory>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr const char* kUnitsLayout = "system\\MRVTown_Units.rs";

enum : int32_t
{
    kUnitsPartyGrid = 19003,
    kUnitsPartyReserve = 19004,
    kUnitsGarrisonGrid = 19005,
    kUnitsBackToView = 4300,
    kUnitsBackToView2 = 4303,
    kUnitsNeutralHidden = 4304,
    kUnitsShop = 3334,
    kUnitsLeave = 4305,
    kUnitsHire = 4326,
    kUnitsHeal = 4337,
    kUnitsPreviousTown = 4372,
    kUnitsNextTown = 4373,
    kUnitsDismiss = 19000,
    kUnitsHelp = 90310,
    kUnitsTownName = 4333,
    kUnitsTownIcon = 4371,
    kUnitsRaceSign = 4382,
    kUnitsGold = 4374,
    kUnitsTownLevel = 4501,
    kUnitsGarrisonSize = 4502,
    kUnitsLeaderName = 4359,
    kUnitsLeaderLevel = 4330,
    kUnitsLeadership = 4331,
    kUnitsMovement = 4332,
    kUnitsPortrait = 4338,
    kUnitsLeaderFrame = 4403,
    kUnitsLeaderFrame2 = 4360,
};

constexpr int32_t kUnitsAmbientSlot = 2;
constexpr float kUnitsSoundFadeSeconds = 3.0f;
constexpr int32_t kPendingHeal = 1;
constexpr int32_t kPendingDismiss = 2;
constexpr int32_t kCellPicked = 1;
constexpr int32_t kCellDoubled = 0;
constexpr int32_t kCellDropped = 8;
constexpr int32_t kCellDropped2 = 14;

GMMRV_TOWN_UNIT_INTERFACE s_townUnitInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_townUnitInterfaceScreenName(s_townUnitInterfaceScreen, "TownUnitInterface");

CString UnitsNumber(const char* format, long long a, long long b)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return CString(text);
}

void UnitsSetText(const ZPUID& window, const char* text)
{
    if (g_gui && !window.IsNull())
        g_gui->SetText(&window, text ? text : "");
}

void UnitsShow(const ZPUID& window, bool show)
{
    if (g_gui && !window.IsNull())
        g_gui->ShowWindow(&window, show ? kShowWindow : kHideWindow);
}

MRVTOWN* SideCapital(GMMRVCORE& core, const MRV_PLAYSIDE& side)
{
    return core.GetTown(side.raceName.GetText());
}

} // namespace

GMMRV_TOWN_UNIT_INTERFACE::GMMRV_TOWN_UNIT_INTERFACE() = default;
GMMRV_TOWN_UNIT_INTERFACE::~GMMRV_TOWN_UNIT_INTERFACE() = default;

MRVTOWN* GMMRV_TOWN_UNIT_INTERFACE::Town() const
{
    return MRVTOWN::FromId(town);
}

ZPUID GMMRV_TOWN_UNIT_INTERFACE::Control(int32_t controlId) const
{
    ZPUID out;
    if (g_gui)
        g_gui->FindById(&out, &layoutWindows, controlId);
    return out;
}

ZPUID GMMRV_TOWN_UNIT_INTERFACE::PanelHolder(int32_t panel) const
{
    MRVTOWN* shown = Town();
    if (panel == 0)
    {
        MRVUNIT* leader = shown ? shown->GetLeader() : nullptr;
        return leader ? leader->id : ZPUID();
    }
    return shown ? shown->id : ZPUID();
}

bool GMMRV_TOWN_UNIT_INTERFACE::Open()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core || !g_gui)
        return false;
    core->ResetCursor();
    if (!core->GetOpenTownId(town) || !Town())
    {
        town = ZPUID();
        return false;
    }
    selectInitial = true;
    cameraFirst = true;
    selectedUnit = ZPUID();
    pendingAction = 0;
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->GetRenderParams(savedRenderParams);
    // The grids report their events through the inventory screens' callback,
    // which hands over the event record whole.
    if (!g_gui->LoadLayout(&layoutWindows, kUnitsLayout, commandHandler ? InventoryWindowCallback : nullptr, nullptr,
                           0))
    {
        DestroyWindows(layoutWindows);
        return false;
    }
    windowList = &layoutWindows;
    isOpen = true;
    MRVTOWN* shown = Town();
    if (MRVUNIT* leader = shown->GetLeader())
        ShowUnitOnFoot(*leader);
    partyPanels[0].mirror = false;
    partyPanels[1].mirror = true;
    partyPanels[0].InitPartyGrid(Control(kUnitsPartyGrid));
    partyPanels[0].InitReserveGrid(Control(kUnitsPartyReserve));
    partyPanels[1].InitPartyGrid(Control(kUnitsGarrisonGrid));
    FillTownTexts();
    FillPanel(0);
    FillPanel(1);
    RefreshGold();
    DeleteSceneGroup(backScene);
    ShowCapitalBackground(backScene, shown->owner.GetText());
    // The town's own ambient sound plays in the ambient slot 2.
    if (g_soundService)
    {
        // The map's sounds fade out under the town's own; the music plays on.
        g_soundService->FadeEffects(0.0f, kUnitsSoundFadeSeconds);
        g_soundService->SetAmbientLayerPlaying(kUnitsAmbientSlot, false);
        if (!shown->ambient.IsEmpty())
        {
            ambientSound = g_soundService->CreateSound(shown->ambient.GetText(), false);
            g_soundService->SetAmbientLayerSound(kUnitsAmbientSlot, ambientSound);
            g_soundService->SetAmbientLayerPlaying(kUnitsAmbientSlot, true);
        }
    }
    unitCamera.Init(layoutWindows.GetCount() > 0 ? g_gui->GetWindowIndex(&layoutWindows[0]) : -1);
    if (layoutWindows.GetCount() > 0)
        g_gui->SetActiveWindow(&layoutWindows[0], 0);
    core->SetSceneHidden(true);
    isOpen = true;
    core->Screens().LockCameraControl();
    return true;
}

void GMMRV_TOWN_UNIT_INTERFACE::Close()
{
    if (!isOpen)
        return;
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVTOWN* shown = Town();
    MRVUNIT* leader = shown ? shown->GetLeader() : nullptr;
    if (core)
    {
        // Back on the map the camera looks at the town.
        if (WorldMapHudServices* map = GetWorldMapHudServices(); map && shown)
            map->CentreOnTown(shown->id);
        if (leader)
            core->SetSceneSelection(leader->id, true);
        core->Screens().UnlockCameraControl();
    }
    if (shown)
        for (uint32_t i = 0; i < MRV_PARTY_SLOT_COUNT; ++i)
        {
            MRVPARTYSLOTS garrison;
            garrison.LoadFromTown(shown);
            if (MRVUNIT* unit = MRVUNIT::FromId(garrison.GetSlot(i)); unit && !unit->sceneReleased)
            {
                unit->ReleaseScene();
                unit->sceneReleased = true;
            }
        }
    DeleteSceneGroup(unitView);
    DeleteSceneGroup(backScene);
    DestroyWindows(layoutWindows);
    selectedUnit = ZPUID();
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->SetRenderParams(savedRenderParams, true);
    if (core)
        core->SetSceneHidden(false);
    isOpen = false;
}

void GMMRV_TOWN_UNIT_INTERFACE::RefreshGold()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVTOWN* shown = Town();
    const MRV_PLAYSIDE* side =
        core && shown ? core->FindPlaysideByName(shown->owner.GetText()) : nullptr;
    if (side)
        UnitsSetText(Control(kUnitsGold), UnitsNumber("%llu", uint32_t(side->GetResourceAmount(MRV_RESOURCE_GOLD)), 0).GetText());
}

void GMMRV_TOWN_UNIT_INTERFACE::FillTownTexts()
{
    MRVTOWN* shown = Town();
    if (!shown || !g_gui)
        return;
    UnitsSetText(Control(kUnitsTownName), shown->uniqueName.IsEmpty() ? shown->name.GetText() : shown->name.GetText());
    if (const ZPUID icon = Control(kUnitsTownIcon); !icon.IsNull())
        g_gui->SendMessage(&icon, kWindowPicture, reinterpret_cast<intptr_t>(shown->iconName.GetText()), 0);
    if (const ZPUID sign = Control(kUnitsRaceSign); !sign.IsNull())
    {
        const CString texture = GetRaceSignTexture(GetRaceIdByName(shown->owner.GetText()));
        g_gui->SendMessage(&sign, kWindowPicture, reinterpret_cast<intptr_t>(texture.GetText()), 0);
    }
    if (shown->neutral)
        for (int32_t idOf : {kUnitsNeutralHidden, kUnitsBackToView2})
            if (const ZPUID window = Control(idOf); !window.IsNull())
            {
                g_gui->SendMessage(&window, kWindowDisable, 1, 0);
                g_gui->ShowWindow(&window, kHideWindow);
            }
    if (const ZPUID back = Control(kUnitsBackToView2); !back.IsNull())
        g_gui->SendMessage(&back, 4002, 0, 0);
}

void GMMRV_TOWN_UNIT_INTERFACE::FillPanel(int32_t panel)
{
    MRVTOWN* shown = Town();
    if (panel == 0)
    {
        MRVUNIT* leader = shown ? shown->GetLeader() : nullptr;
        UnitsShow(Control(kUnitsLeaderFrame), leader != nullptr);
        UnitsShow(Control(kUnitsLeaderFrame2), leader != nullptr);
        UnitsSetText(Control(kUnitsLeaderName), leader ? leader->name.GetText() : "");
        if (leader)
        {
            leader->UpdateStats();
            UnitsSetText(Control(kUnitsLeaderLevel), UnitsNumber("%lld", leader->level, 0).GetText());
            UnitsSetText(Control(kUnitsLeadership),
                         UnitsNumber("%lld\\%lld", leader->GetPartyLeadershipCost(), leader->GetLeadership()).GetText());
            int32_t left = 0;
            int32_t maximum = 0;
            GMMRV_PARTY_INVENTORY_INTERFACE::MovementPoints(*leader, left, maximum);
            UnitsSetText(Control(kUnitsMovement), UnitsNumber("%lld\\%lld", left, maximum).GetText());
            if (const ZPUID portrait = Control(kUnitsPortrait); !portrait.IsNull() && g_gui)
                g_gui->SendMessage(&portrait, kWindowPicture,
                                   reinterpret_cast<intptr_t>(leader->Desc().leader_icon.GetText()), 0);
        }
    }
    else
    {
        UnitsShow(Control(kUnitsTownLevel), shown != nullptr);
        UnitsShow(Control(kUnitsGarrisonSize), shown != nullptr);
        if (shown)
        {
            MRVPARTYSLOTS garrison;
            garrison.LoadFromTown(shown);
            int32_t count = 0;
            for (uint32_t i = 0; i < MRV_PARTY_SLOT_COUNT; ++i)
                if (MRVUNIT::FromId(garrison.GetSlot(i)))
                    ++count;
            UnitsSetText(Control(kUnitsTownLevel), UnitsNumber("%lld", shown->level, 0).GetText());
            UnitsSetText(Control(kUnitsGarrisonSize),
                         UnitsNumber("%lld\\%lld", count, garrison.GetUsableCount()).GetText());
        }
    }
    PartyGrids& grids = partyPanels[panel == 0 ? 0 : 1];
    grids.owner = PanelHolder(panel);
    grids.party = MRVPARTYSLOTS();
    if (!grids.owner.IsNull())
    {
        grids.party.Load(grids.owner);
        grids.Refresh();
        grids.SelectUnit(selectedUnit);
    }
    else
        grids.Clear();
}

void GMMRV_TOWN_UNIT_INTERFACE::SelectUnit(const ZPUID& unitId)
{
    if (unitId == selectedUnit)
        return;
    DeleteSceneGroup(unitView);
    selectedUnit = unitId;
    partyPanels[0].SelectUnit(unitId);
    partyPanels[1].SelectUnit(unitId);
    if (MRVUNIT* unit = MRVUNIT::FromId(unitId))
    {
        unit->hidden = false;
        unit->ShowInSceneGroup(unitView);
        unit->UpdateAliveAlpha();
        if (unit->desc)
            unitCamera.Focus(unitView, unit->desc->centerbone.GetText(), cameraFirst);
    }
}

void GMMRV_TOWN_UNIT_INTERFACE::Update()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!isOpen || !core)
        return;
    if (selectInitial)
    {
        MRVTOWN* shown = Town();
        if (MRVUNIT* leader = shown ? shown->GetLeader() : nullptr)
            SelectUnit(leader->id);
        else if (shown)
        {
            MRVPARTYSLOTS garrison;
            garrison.LoadFromTown(shown);
            for (uint32_t i = 0; i < MRV_PARTY_SLOT_COUNT; ++i)
                if (MRVUNIT::FromId(garrison.GetSlot(i)))
                {
                    SelectUnit(garrison.GetSlot(i));
                    break;
                }
        }
        selectInitial = false;
    }
    // A leader named in the leader name dialog shows the new name at once.
    if (MRVTOWN* shown = Town())
        if (MRVUNIT* leader = shown->GetLeader())
        {
            CString shownName;
            if (const ZPUID text = Control(kUnitsLeaderName); !text.IsNull() && g_gui)
            {
                g_gui->GetText(&text, &shownName);
                if (std::strcmp(shownName.GetText(), leader->name.GetText()) != 0)
                    FillPanel(0);
            }
        }
    unitCamera.Update(g_kernel ? g_kernel->GetTimeStep() : 0.0f);
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->SetCameraLookAt(unitCamera.eye, unitCamera.lookAt, Vector3(0.0f, 1.0f, 0.0f));
    RefreshGold();
}

bool GMMRV_TOWN_UNIT_INTERFACE::RequestHeal(const ZPUID& unitId)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return false;
    core->SetCursor(0);
    MRVUNIT* unit = MRVUNIT::FromId(unitId);
    if (!unit)
    {
        core->Screens().ShowMessageBoxById("str_warning", "str_no_unit_selected", 1, 0);
        return false;
    }
    CString caption = TranslateText("Msg_HLInfo", "Msg_HLInfo");
    MRVTOWN* shown = Town();
    if (shown && !shown->neutral)
    {
        const MRV_PLAYSIDE* active = core->GetActivePlayside();
        MRVTOWN* capital = active ? SideCapital(*core, *active) : nullptr;
        TownBuilding* temple = capital ? capital->FindBuilding("temple", false) : nullptr;
        if (temple && temple->built)
            caption = temple->displayName;
        else
        {
            CString text = TranslateText("msg_TownHealNoTemple", "msg_TownHealNoTemple");
            if (temple)
            {
                text += " ";
                text += temple->displayName;
            }
            core->Screens().ShowMessageBox(TranslateText("Msg_HLWarning", "Msg_HLWarning"), text.GetText(), 1, 0);
            return false;
        }
    }
    const MRV_PLAYSIDE* player = core->GetPlayerPlayside();
    const int64_t gold = player ? player->GetResourceAmount(MRV_RESOURCE_GOLD) : 0;
    MRVUNIT* leader = shown ? shown->GetLeader() : nullptr;
    int32_t discount = 0;
    if (leader)
    {
        leader->UpdateStats();
        discount = leader->stats.GetDiscount();
    }
    CString text;
    if (unit->hp > 0)
    {
        const int32_t maximum = unit->GetMaxHp();
        if (unit->hp >= maximum)
        {
            core->Screens().ShowMessageBoxById("Msg_HLInfo", "msg_NoHealRequired", 1, 0);
            return false;
        }
        const TownHealOffer offer =
            TownHealPrice(maximum - unit->hp, gold, ScreenSettings::HealCost, discount, leader != nullptr);
        if (offer.amount == 0)
        {
            core->Screens().ShowMessageBoxById("Msg_HLWarning", "str_goldneed", 1, 0);
            return false;
        }
        TEXT_PARAMS values;
        values.AddInt("cost", int32_t(offer.cost));
        values.AddInt("hp", int32_t(offer.amount));
        ExpandTextTemplate(text, CString(TranslateText("msg_heal_need", "msg_heal_need")), &values);
        pendingAmount = offer.amount;
        pendingCost = offer.cost;
    }
    else
    {
        const int64_t cost = TownResurrectPrice(unit->level, unit->Desc().leadership_cost, discount, leader != nullptr,
                                                ScreenSettings::ResurrectBaseCost, ScreenSettings::ResurrectCostFactor,
                                                ScreenSettings::ResurrectLeadershipFactor);
        if (gold < cost)
        {
            core->Screens().ShowMessageBoxById("Msg_HLWarning", "str_goldneed", 1, 0);
            return false;
        }
        TEXT_PARAMS values;
        values.AddInt("cost", int32_t(cost));
        ExpandTextTemplate(text, CString(TranslateText("msg_revive_need", "msg_revive_need")), &values);
        pendingAmount = 1;
        pendingCost = uint32_t(cost);
    }
    core->Screens().ShowMessageBox(
        caption.GetText(), text.GetText(), 2,
        layoutWindows.GetCount() > 0 && g_gui ? g_gui->GetWindowIndex(&layoutWindows[0]) : 0);
    pendingUnit = unitId;
    pendingAction = kPendingHeal;
    return true;
}

void GMMRV_TOWN_UNIT_INTERFACE::ExecuteHeal(MRVUNIT& unit)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRV_PLAYSIDE* side = core ? core->GetPlayerPlayside() : nullptr;
    if (!side)
        return;
    const bool wasAlive = unit.hp > 0;
    unit.Heal(int32_t(pendingAmount), nullptr, false);
    if (!wasAlive && unit.hp > 0)
    {
        unit.AddExperience(0, true, true, true);
        unit.Upgrade(true, true);
        unit.UpdateAliveAlpha();
    }
    side->AddResource(GetResourceName(MRV_RESOURCE_GOLD), -int32_t(pendingCost));
    core->Net_MarkObjectChanged(unit.id);
    core->Net_MarkObjectChanged(side->id);
    core->Sound().PlayGEISSound(11, 1.0f);
    FillPanel(0);
    FillPanel(1);
}

bool GMMRV_TOWN_UNIT_INTERFACE::RequestDismiss(const ZPUID& unitId)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVTOWN* shown = Town();
    if (!core)
        return false;
    core->SetCursor(0);
    MRVUNIT* unit = MRVUNIT::FromId(unitId);
    if (!unit)
    {
        core->Screens().ShowMessageBoxById("Msg_HLWarning", "str_no_unit_selected", 1, 0);
        return false;
    }
    const char* question = "Msg_UnitDismiss";
    if (shown && shown->IsInGarrison(unitId))
    {
        CString refusal;
        if (!shown->CanDismissUnit(unitId, refusal))
        {
            core->Screens().ShowMessageBoxById("Msg_HLWarning", refusal.GetText(), 1, 0);
            return false;
        }
    }
    else
    {
        MRVUNIT* leader = shown ? shown->GetLeader() : nullptr;
        if (!leader || (unit != leader && !leader->IsInParty(unitId)))
            return false;
        CString refusal;
        if (!MRVUNIT::GetDismissMessage(unitId, refusal))
        {
            core->Screens().ShowMessageBoxById("Msg_HLWarning", refusal.GetText(), 1, 0);
            return false;
        }
        MRVPARTYSLOTS party;
        party.LoadFromUnit(unit);
        for (uint32_t i = 0; i < MRV_PARTY_SLOT_COUNT; ++i)
            if (const ZPUID& member = party.GetSlot(i); MRVUNIT::FromId(member) && !(member == unitId))
                question = "Msg_LeaderDismiss";
    }
    core->Screens().ShowMessageBoxById(
        "Msg_HLWarning", question, 2,
        layoutWindows.GetCount() > 0 && g_gui ? g_gui->GetWindowIndex(&layoutWindows[0]) : 0);
    pendingUnit = unitId;
    pendingAction = kPendingDismiss;
    return true;
}

void GMMRV_TOWN_UNIT_INTERFACE::ExecuteDismiss(MRVUNIT& unit)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVTOWN* shown = Town();
    if (!core || !shown)
        return;
    const ZPUID unitId = unit.id;
    if (unitId == selectedUnit)
    {
        DeleteSceneGroup(unitView);
        selectedUnit = ZPUID();
        selectInitial = true;
    }
    if (shown->RemoveFromGarrison(unitId))
    {
        FillPanel(0);
        FillPanel(1);
        core->SendDeletedUnit(unit);
        core->Net_MarkObjectChanged(shown->id);
        delete &unit;
        return;
    }
    if (MRVUNIT* leader = shown->GetLeader())
    {
        // The core takes it out of play and tells the peers: the leader
        // leaves the town with his whole party, a member leaves the party.
        core->Script().DeleteUnit(&unit, &unit == leader ? nullptr : leader, true);
        FillTownTexts();
        FillPanel(0);
        FillPanel(1);
        RefreshGold();
    }
}

int32_t GMMRV_TOWN_UNIT_INTERFACE::SlotOfCell(int32_t panel, int32_t column, int32_t row) const
{
    if (column < 0 || column > 1 || row < 0 || row > 5)
        return -1;
    const int32_t slot = column + 2 * row;
    return slot < partyPanels[panel].party.GetUsableCount() ? slot : -1;
}

bool GMMRV_TOWN_UNIT_INTERFACE::MoveWithinPanel(const ZPUID& unitId, int32_t panel, int32_t column, int32_t row)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    PartyGrids& grids = partyPanels[panel];
    MRVPARTYSLOTS copy = grids.party;
    int32_t slot = SlotOfCell(panel, column, row);
    if (slot < 0 && (row == 4 || row == 5))
        slot = copy.FindFreeReserveSlot();
    bool moved = false;
    if (copy.MoveToSlot(slot, unitId))
    {
        CString reason;
        if (MRVPARTYSLOTS::Validate(grids.owner, copy, reason))
        {
            MRVPARTYSLOTS::Apply(grids.owner, copy, nullptr);
            if (core)
            {
                core->Net_MarkObjectChanged(grids.owner);
                core->Sound().PlayGEISSound(13, 1.0f);
            }
            moved = true;
        }
        else if (core)
            core->Screens().ShowMessageBoxById("Msg_HLWarning", reason.GetText(), 1, 0);
    }
    FillPanel(panel);
    return moved;
}

bool GMMRV_TOWN_UNIT_INTERFACE::MoveBetweenPanels(const ZPUID& unitId, int32_t from, int32_t to, int32_t column,
                                                  int32_t row)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVPARTYSLOTS source = partyPanels[from].party;
    MRVPARTYSLOTS target = partyPanels[to].party;
    const ZPUID sourceHolder = partyPanels[from].owner;
    const ZPUID targetHolder = partyPanels[to].owner;
    int32_t slot = SlotOfCell(to, column, row);
    CString reason;
    bool moved = false;
    if (slot >= 0)
        moved = MRVPARTYSLOTS::MoveBetweenHolders(unitId, source, sourceHolder, targetHolder, target, slot, reason);
    else if (row == 4 || row == 5)
        moved = MRVPARTYSLOTS::MoveBetweenHolders(unitId, source, sourceHolder, targetHolder, target,
                                                  target.FindFreeReserveSlot(), reason);
    else
    {
        MRVPARTYSLOTS sourceCopy = source;
        MRVPARTYSLOTS targetCopy = target;
        moved = MRVPARTYSLOTS::MoveBetweenHolders(unitId, source, sourceHolder, targetHolder, target,
                                                  target.FindFreeSlot(), reason);
        if (!moved)
        {
            source = sourceCopy;
            target = targetCopy;
            moved = MRVPARTYSLOTS::MoveBetweenHolders(unitId, source, sourceHolder, targetHolder, target,
                                                      target.FindFreeReserveSlot(), reason);
        }
    }
    if (moved)
    {
        MRVPARTYSLOTS::Apply(sourceHolder, source, nullptr);
        MRVPARTYSLOTS::Apply(targetHolder, target, nullptr);
        if (core)
        {
            core->Net_MarkObjectChanged(sourceHolder);
            core->Net_MarkObjectChanged(targetHolder);
            core->Sound().PlayGEISSound(13, 1.0f);
        }
    }
    else if (core)
        core->Screens().ShowMessageBoxById("Msg_HLWarning", reason.GetText(), 1, 0);
    FillPanel(0);
    FillPanel(1);
    return moved;
}

bool GMMRV_TOWN_UNIT_INTERFACE::HireIntoPanel(int32_t column, int32_t row, int32_t panel)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVTOWN* shown = Town();
    if (!core || !shown)
        return false;
    if (shown->locked && !core->IsHotSeatGame())
    {
        core->Screens().ShowMessageBoxById("Msg_HLWarning", "Msg_LockNoBuyUnit", 1, 0);
        return false;
    }
    if (panel != 0 && panel != 1)
        return false;
    const bool intoParty = panel == 0;
    MRVUNIT* leader = shown->GetLeader();
    const bool units = panel == 1 || leader != nullptr;
    int32_t slot = -1;
    if (units)
    {
        const ZPUID holder = PanelHolder(panel);
        // The party rules are asked about the core's empty-slot holder.
        const ZPUID placeholder = core->GetPlaceholderUnitId();
        MRVPARTYSLOTS slots;
        slots.Load(holder);
        CString reason;
        bool ok = true;
        if (column >= 0)
        {
            const int32_t cellSlot = column + 2 * row;
            slot = cellSlot >= 0 && cellSlot < slots.GetUsableCount() ? cellSlot : -1;
            ok = MRVPARTYSLOTS::CheckSlot(holder, placeholder, slot, slots, reason);
        }
        else
            ok = MRVPARTYSLOTS::InsertUnit(holder, placeholder, slots, reason) >= 0;
        if (!ok)
        {
            core->Screens().ShowMessageBoxById("Msg_HLWarning", reason.GetText(), 1, 0);
            return false;
        }
    }
    auto* hire =
        dynamic_cast<GMMRV_TOWN_HIRE_UNIT_INTERFACE*>(core->Screens().GetInterfaceByName("TownHireUnitInterface"));
    if (!hire)
        return false;
    hire->caller = id;
    core->Tell(TownHireOpenForSlot{units ? 1u : 0u, intoParty, uint32_t(slot), true});
    core->ShowInterface("TownHireUnitInterface", false);
    return true;
}

int32_t GMMRV_TOWN_UNIT_INTERFACE::OnMessage(MESSAGE& message)
{
    TownUnitsSelectUnit hired;
    if (!ReadNotice(message, hired) || !MRVUNIT::FromId(hired.unit))
        return 0;
    FillPanel(0);
    FillPanel(1);
    SelectUnit(hired.unit);
    return 0;
}

void GMMRV_TOWN_UNIT_INTERFACE::SwitchToTown(const ZPUID& townId)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    Close();
    core->SetOpenTownId(townId);
    if (MRVTOWN* next = MRVTOWN::FromId(townId))
        if (MRVUNIT* leader = next->GetLeader())
            core->SetSceneSelection(leader->id, true);
    Open();
}

void GMMRV_TOWN_UNIT_INTERFACE::StepTown(int32_t step)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    CDynamicArray<ZPUID> towns;
    core->worldScene.GetSideTowns(towns, core->GetActiveSideName(), false);
    const uint32_t count = towns.GetCount();
    for (uint32_t i = 0; i < count; ++i)
        if (towns[i] == town)
        {
            SwitchToTown(towns[(i + count + uint32_t(step)) % count]);
            return;
        }
}

void GMMRV_TOWN_UNIT_INTERFACE::OnEscape()
{
    OnGuiEvent(-1, kWindowClicked, kUnitsLeave, 0);
}

int32_t GMMRV_TOWN_UNIT_INTERFACE::OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVTOWN* shown = Town();
    if (!isOpen || !core || !shown)
        return 0;
    if (code == 2000 && (control == 4335 || control == 4336))
        return OnGuiEvent(window, kWindowClicked, control, value);
    if (code == kWindowClicked && core->Screens().IsTopInterface(id))
    {
        if ((control == kUnitsBackToView || control == kUnitsBackToView2) && !shown->locked)
        {
            CString picture("fade_screen_texture_");
            for (const char* c = core->GetActiveSideName(); *c; ++c)
            {
                const char lower[2] = {char(std::tolower(static_cast<unsigned char>(*c))), 0};
                picture += lower;
            }
            core->Screens().SwitchInterfaceFadedImage(picture.GetText(), "TownViewInterface", id);
        }
        else if (control == kUnitsShop && core->CanOpenShop(0))
            OpenTownShop(*core, *shown, id);
        else if (control == kUnitsLeave)
        {
            shown->ReleaseLeader(shown->GetLeader(), true);
            core->Screens().SwitchInterfaceFaded("WorldMapInterface", id);
        }
        else if (control == kUnitsHire)
            HireIntoPanel(-1, -1, 0);
        else if (control == kUnitsHeal)
            RequestHeal(selectedUnit);
        else if (control == kUnitsPreviousTown)
            StepTown(-1);
        else if (control == kUnitsNextTown)
            StepTown(1);
        else if (control == kUnitsDismiss)
            RequestDismiss(selectedUnit);
        else if (control == kUnitsHelp)
        {
            core->Tell(HelpGoto{"goto=TownUnitInterface"});
            core->ShowInterface("HelpInterface", false);
        }
    }
    else if (code == 131 && layoutWindows.GetCount() > 0 && g_gui)
        g_gui->SetActiveWindow(&layoutWindows[0], 0);
    else if (code == int32_t(GMMRV_MSGBOX_ANSWER) && layoutWindows.GetCount() > 0 && g_gui &&
             g_gui->GetWindowIndex(&layoutWindows[0]) == window)
    {
        if (control == 1)
            if (MRVUNIT* unit = MRVUNIT::FromId(pendingUnit))
            {
                if (pendingAction == kPendingHeal)
                    ExecuteHeal(*unit);
                else if (pendingAction == kPendingDismiss)
                    ExecuteDismiss(*unit);
            }
        pendingUnit = ZPUID();
        pendingAction = 0;
    }
    else if (code == int32_t(FIELDMSG_EVENT) && value != 0 &&
             (control == kUnitsPartyGrid || control == kUnitsPartyReserve || control == kUnitsGarrisonGrid))
    {
        const auto& event = *reinterpret_cast<const WindowsFieldEvent*>(value);
        POINT cursor{0, 0};
        if (g_gui)
            g_gui->GetCursorPos(&cursor);
        const int32_t from = control == kUnitsGarrisonGrid ? 1 : 0;
        if (event.kind == kCellPicked)
        {
            if (MRVUNIT::FromId(event.uid))
            {
                SelectUnit(event.uid);
                core->Sound().PlayGEISSound(1, 1.0f);
            }
            else
                for (int32_t panel = 0; panel < 2; ++panel)
                {
                    PartySlot cell;
                    if (partyPanels[panel].SlotUnderPoint(cursor, cell))
                    {
                        HireIntoPanel(cell.column, cell.row, panel);
                        break;
                    }
                }
        }
        else if (event.kind == kCellDoubled)
            MoveBetweenPanels(event.uid, from, 1 - from, -1, -1);
        else if (event.kind == kCellDropped || event.kind == kCellDropped2)
        {
            PartySlot cell;
            if (partyPanels[from].SlotUnderPoint(cursor, cell))
                MoveWithinPanel(event.uid, from, cell.column, cell.row);
            else if (partyPanels[1 - from].SlotUnderPoint(cursor, cell))
                MoveBetweenPanels(event.uid, from, 1 - from, cell.column, cell.row);
        }
    }
    partyPanels[0].OnNotify(window, code, control, value);
    partyPanels[1].OnNotify(window, code, control, value);
    return 0;
}

void GMMRV_TOWN_UNIT_INTERFACE::SwitchTo(const char* name)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!name || !core)
        return;
    if (strcasecmp(name, "TownViewInterface") == 0)
    {
        Close();
        core->ShowInterface("TownViewInterface", false);
    }
    else if (strcasecmp(name, "WorldMapInterface") == 0)
    {
        Close();
        core->SetGameMode(MRV_GAME_MODE_WORLD_MAP);
        core->ShowInterface("WorldMapInterface", false);
    }
}

namespace ScreenSettings {
int32_t HealCost = 1;
int32_t ResurrectBaseCost = 200;
int32_t ResurrectCostFactor = 6;
int32_t ResurrectLeadershipFactor = 50;

ZP_SETTING(HealCost);
ZP_SETTING(ResurrectBaseCost);
ZP_SETTING(ResurrectCostFactor);
ZP_SETTING(ResurrectLeadershipFactor);
} // namespace ScreenSettings
