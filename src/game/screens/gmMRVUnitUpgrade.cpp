// The training screen ("UnitUpgrade"): a unit of the selected leader's
// party buys the experience it lacks for its next level with gold.

#include "game/screens/gmMRVUnitInfo.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVInventoryGrid.h"
#include "game/screens/gmMRVInventoryScreens.h"
#include "game/screens/gmMRVScreenHelpers.h"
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
#include "kernel/zp_translate.h"

#include <Headers/igui.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Sells a party unit the experience it lacks for its next level. Open loads the layout and has
// FillTraining show the leader first, which also builds a temporary preview unit one level higher
// and stores the missing experience. RequestTraining prices that experience, refuses or stores the
// cost, and asks the player; a positive answer returns through OnGuiEvent to Train, which pays,
// raises the unit and fills the screen again. The shown unit, the missing experience and the cost
// are the state carried between these steps. Close undoes what Open set up and goes back to the
// world map.
constexpr const char* kTrainLayout = "system\\MRVUnitUpgrade.rs";
// Used while no factor has been set: 120 missing experience then cost 1200 gold.
constexpr float kTrainDefaultFactor = 10.0f;

// These ids are looked up in the loaded layout, so they must agree with it; the code passes over a
// control that is not found.
enum : int32_t
{
    kTrainClose = 2434234,
    kTrainLeaderLevel = 4435354,
    kTrainLeadership = 4435355,
    kTrainMovement = 4435356,
    kTrainLeaderPicture = 4435358,
    kTrainLockButton = 4435359,
    kTrainPreviewPicture = 4435360,
    kTrainPreviewText = 4435361,
    kTrainButton = 4435366,
    kTrainUnitName = 4435369,
    kTrainGold = 4435370,
    kTrainUnitPicture = 4234456,
    kTrainPreviewIcon = 4763424,
    kTrainFormation = 4435367,
    kTrainReserve = 4435371,
};

// Notifications of the party-slot panel: a unit picked, a unit dropped.
constexpr int32_t kTrainUnitPicked = 1;
constexpr int32_t kTrainUnitDropped = 14;

constexpr int32_t kTrainRightPressed = 2001;

// Must stand before the registration below, which takes a reference to it; objects in one source
// file are constructed in the order they are written.
GMMRV_UNIT_UPGRADE_INTERFACE s_unitUpgradeScreen;
GMMRV_SCREEN_REGISTRATION s_unitUpgradeScreenName(s_unitUpgradeScreen, "UnitUpgrade");

// A format with a single conversion ignores the second number, so such callers pass 0 for it.
CString TrainNumber(const char* format, long long a, long long b)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return CString(text);
}

} // namespace

// Returns -1 for a price that cannot be paid, which RequestTraining treats like a lack of gold.
int64_t CalcTrainingCost(int32_t expToGain, float priceFactor)
{
    const float product = float(expToGain) * priceFactor;
    // A price beyond the 32-bit range would wrap into a small or negative
    // one: no side can pay it.
    if (!std::isfinite(product) || product >= 2147483648.0f || product <= -2147483649.0f)
        return -1;
    // Fractions are dropped, not rounded: 15 experience at a factor of 2.5 is 37.5 and costs 37.
    return int64_t(std::trunc(product));
}

// Needing 500 with 380 gathered gives 120. A unit that already has enough gives 0, never a
// negative amount that would turn the price round.
int32_t CalcExpToGain(const MRVUNIT& unit)
{
    const int32_t need = CalcLevelExp(unit.level, unit.Desc().exp_base);
    const int64_t lack = int64_t(need) - unit.experience;
    return lack < 0 ? 0 : int32_t(lack);
}

GMMRV_UNIT_UPGRADE_INTERFACE::~GMMRV_UNIT_UPGRADE_INTERFACE() = default;

// Looks the window up afresh at each call, so no id outlives the layout. Callers test the result
// with IsNull because a layout may lack the control.
ZPUID GMMRV_UNIT_UPGRADE_INTERFACE::Control(int32_t controlId) const
{
    ZPUID out;
    if (g_gui)
        g_gui->FindById(&out, &layoutWindows, controlId);
    return out;
}

// A null and an empty picture name are both sent as null, so callers can pass a description's
// field without testing it.
void GMMRV_UNIT_UPGRADE_INTERFACE::SetWindowPicture(int32_t controlId, const char* picture)
{
    const ZPUID window = Control(controlId);
    if (g_gui && !window.IsNull())
        g_gui->SendMessage(&window, kWindowPicture, reinterpret_cast<intptr_t>(picture && *picture ? picture : nullptr),
                           0);
}

// The first window of the layout is the one RequestTraining names as the message box's owner.
// Indexes are compared because that is what events carry.
bool GMMRV_UNIT_UPGRADE_INTERFACE::IsOwnerWindow(int32_t window) const
{
    return layoutWindows.GetCount() > 0 && g_gui && g_gui->GetWindowIndex(&layoutWindows[0]) == window;
}

// The screen owns the preview unit. Going through the id rather than a kept pointer means a unit
// that has already gone is simply not found, and calling this twice does no harm.
void GMMRV_UNIT_UPGRADE_INTERFACE::DestroyPreview()
{
    if (MRVUNIT* preview = MRVUNIT::FromId(previewUnit))
        delete preview;
    previewUnit = ZPUID();
}

int32_t GMMRV_UNIT_UPGRADE_INTERFACE::OnMessage(MESSAGE& message)
{
    // A new factor does not change a cost already stored for an open question; it takes effect at
    // the next RequestTraining.
    if (UnitUpgradeSetPriceFactor price; ReadNotice(message, price))
    {
        priceFactor = price.factor;
        return 0;
    }
    if (message.PeekType() == 'l')
        FillLeaderPanel();
    return 0;
}

bool GMMRV_UNIT_UPGRADE_INTERFACE::Open()
{
    if (isOpen)
        return false;
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core || !g_gui)
        return false;
    // The world map gives way to this screen and is opened again by Close.
    core->Screens().CloseInterface("WorldMapInterface");
    if (!g_gui->LoadLayout(&layoutWindows, kTrainLayout, commandHandler ? InventoryWindowCallback : nullptr, nullptr,
                           0))
    {
        // Windows made before the load failed are destroyed directly, since Close does nothing
        // while isOpen is still false.
        DestroyWindows(layoutWindows);
        return false;
    }
    // Set before the remaining checks so that their failure paths can use Close.
    isOpen = true;
    if (!core->GetActiveUnitId(leader) || !MRVUNIT::FromId(leader))
    {
        Close();
        return false;
    }
    core->SetCursor(0);
    // Kept so that Close can put the rendering settings back.
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->GetRenderParams(renderParams);
    shownUnit = ZPUID();
    partyPanel.mirror = false;
    partyPanel.InitPartyGrid(Control(kTrainFormation));
    partyPanel.InitReserveGrid(Control(kTrainReserve));
    if (const ZPUID sign = Control(4435368); !sign.IsNull())
    {
        if (core->IsCurrentPlaySideHuman())
        {
            // The texture name is held in a local so that the pointer sent below stays valid for
            // the call.
            const CString texture = GetRaceSignTexture(GetRaceIdByName(core->GetActiveSideName()));
            g_gui->SendMessage(&sign, kWindowPicture, reinterpret_cast<intptr_t>(texture.GetText()), 0);
        }
        else
            g_gui->SendMessage(&sign, 18, 0, 0);
    }
    // Has to come before FillTraining, which refuses to work without a valid town.
    core->GetOpenTownId(town);
    core->SetSceneHidden(true);
    if (!FillTraining(leader))
    {
        Close();
        return false;
    }
    // Remembered because Update writes the gold at each step; the other controls are looked up
    // when needed.
    goldLabel = Control(kTrainGold);
    FillLeaderPanel();
    unitCamera.Init(layoutWindows.GetCount() > 0 ? g_gui->GetWindowIndex(&layoutWindows[0]) : -1);
    if (layoutWindows.GetCount() > 0)
        g_gui->SetActiveWindow(&layoutWindows[0], 0);
    return true;
}

// Returns false before changing shownUnit when the town or the unit is missing, so the earlier
// unit stays current. A preview that cannot be made is no failure: its controls are blanked and
// the rest is filled.
bool GMMRV_UNIT_UPGRADE_INTERFACE::FillTraining(const ZPUID& unitId)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVUNIT* unit = MRVUNIT::FromId(unitId);
    if (!core)
        return false;
    // Tested before the unit, so the missing town is reported even when there is no unit. The
    // message then goes to the objective lines, as there is no position to show it at.
    if (town.IsNull() || !g_kernel || !g_kernel->IsObjectValid(town))
    {
        if (unit)
            core->ShowBattleMessage("Antiqua_32", 0xFFFF0000u, unit->position, "No Town");
        else
            core->Script().AddObjectiveLine("No Town", "");
        return false;
    }
    if (!unit)
        return false;
    PlaceUnitScene(unit, unit->desc);
    shownUnit = unitId;
    if (const ZPUID name = Control(kTrainUnitName); !name.IsNull() && g_gui)
        g_gui->SetText(&name, unit->name.GetText());
    // The old preview must go before previewUnit is overwritten, or nothing would be left to
    // delete it by.
    DestroyPreview();
    SetWindowPicture(kTrainUnitPicture, unit->Desc().subicon.GetText());
    // Kept until the next fill. RequestTraining prices this number and Train grants it, so the
    // amount named in the question is the amount bought.
    expToGain = CalcExpToGain(*unit);
    if (priceFactor == 0.0f)
        priceFactor = kTrainDefaultFactor;
    ZPUID made;
    MRVUNIT* preview = core->CreateUnit(unit->profileName.GetText(), made, false, false, true) ? MRVUNIT::FromId(made)
                                                                                                : nullptr;
    if (preview)
    {
        previewUnit = made;
        preview->SetSide(unit->side.GetText());
        // A unit at level 3 is previewed at level 4. This comes before the description is read, as
        // the pictures and text below should be those of the raised unit.
        preview->RaiseLevel(unit->level + 1, preview->level, false, false, false);
        // The flag records that the scene part has been given up, so that it is not released a
        // second time.
        if (!preview->sceneReleased)
        {
            preview->ReleaseScene();
            preview->sceneReleased = true;
        }
        // The preview stands on no map: it is made here and never placed.
        const MRVUNITDESC& desc = preview->Desc();
        if (const ZPUID text = Control(kTrainPreviewText); !text.IsNull() && g_gui)
            g_gui->SetText(&text, desc.minidesc.IsEmpty() ? "" : TranslateText(desc.minidesc.GetText(), ""));
        SetWindowPicture(kTrainPreviewIcon, desc.subicon.GetText());
        SetWindowPicture(kTrainPreviewPicture, desc.dialog_icon.GetText());
    }
    else
    {
        // Blanked so that the preview of the unit shown earlier does not remain.
        if (const ZPUID text = Control(kTrainPreviewText); !text.IsNull() && g_gui)
            g_gui->SetText(&text, "");
        SetWindowPicture(kTrainPreviewIcon, nullptr);
        SetWindowPicture(kTrainPreviewPicture, nullptr);
    }
    return true;
}

void GMMRV_UNIT_UPGRADE_INTERFACE::PlaceUnitScene(MRVUNIT* unit, const MRVUNITDESC* desc)
{
    // Cleared before the unit is tested, so passing null empties the view.
    DeleteSceneGroup(unitView);
    if (!unit)
        return;
    ShowCapitalBackground(backScene, UnitRaceName(*unit));
    unit->ShowInSceneGroup(unitView);
    unit->UpdateAliveAlpha();
    // Comes after the unit is put in the scene, because the camera measures what stands in the
    // group. It snaps, so a newly picked unit is framed at once.
    if (desc)
        unitCamera.Focus(unitView, desc->centerbone.GetText(), true);
}

void GMMRV_UNIT_UPGRADE_INTERFACE::FillLeaderPanel()
{
    MRVUNIT* unit = MRVUNIT::FromId(leader);
    if (!unit || !g_gui)
        return;
    partyPanel.owner = unit->id;
    // Starts from empty slots so that nothing of the former party is left when the leader's is
    // loaded.
    partyPanel.party = MRVPARTYSLOTS();
    partyPanel.party.LoadFromUnit(unit);
    partyPanel.Refresh();
    partyPanel.SelectUnit(shownUnit);
    // Leadership and movement are read below, so the leader's stats are brought up to date first.
    unit->UpdateStats();
    auto set = [this](int32_t controlId, const CString& text) {
        if (const ZPUID window = Control(controlId); !window.IsNull())
            g_gui->SetText(&window, text.GetText());
    };
    set(kTrainLeaderLevel, TrainNumber("%lld", unit->level, 0));
    set(kTrainLeadership, TrainNumber("%lld\\%lld", unit->GetPartyLeadershipCost(), unit->GetLeadership()));
    int32_t left = 0;
    int32_t maximum = 0;
    // Fills both numbers by reference. Like leadership, they are shown with a backslash between
    // them: 7 of 10 reads "7\10".
    GMMRV_PARTY_INVENTORY_INTERFACE::MovementPoints(*unit, left, maximum);
    set(kTrainMovement, TrainNumber("%lld\\%lld", left, maximum));
    SetWindowPicture(kTrainLeaderPicture, unit->Desc().leader_icon.GetText());
}

// Returns "none" without a unit or side, the refusal's text id when training is refused, and an
// empty string otherwise. Nothing is paid here.
const char* GMMRV_UNIT_UPGRADE_INTERFACE::RequestTraining()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVUNIT* unit = MRVUNIT::FromId(shownUnit);
    MRV_PLAYSIDE* side = core ? core->GetPlayerPlayside() : nullptr;
    if (!unit || !side)
        return "none";
    const char* refusal = nullptr;
    const int64_t cost = CalcTrainingCost(expToGain, priceFactor);
    // The first reason that applies is the one shown: a dead unit at its level cap is told it is
    // dead, and gold is looked at last.
    if (unit->hp == 0)
        refusal = "sid_cant_up_dead";
    else if (unit->level >= unit->GetLevelCap())
        refusal = "sid_unit_level_cap";
    else if (cost < 0 || side->GetResourceAmount(MRV_RESOURCE_GOLD) < cost)
        refusal = "str_goldneed";
    if (refusal)
    {
        core->Screens().ShowMessageBoxById("str_Warning", refusal, 1, 0);
        return refusal;
    }
    // Train charges this stored number, so it is the price that was checked. It fits, because
    // CalcTrainingCost returns nothing at or above 2147483648.
    trainingCost = int32_t(cost);
    const char* format = TranslateText("msg_TrainGolgEhough", "");
    char text[512];
    // The translated text is copied as plain text and not used as a format. If it holds "%d", the
    // next step replaces the first one by hand: "Gain %d now" with 120 becomes "Gain 120 now".
    // Other percent signs stay as written, and the result is cut at the buffer's size.
    std::snprintf(text, sizeof text, "%s", format ? format : "");
    if (const char* mark = format ? std::strstr(format, "%d") : nullptr)
        std::snprintf(text, sizeof text, "%.*s%d%s", int(mark - format), format, expToGain, mark + 2);
    if (layoutWindows.GetCount() > 0)
        core->Screens().ShowMessageBoxText(TranslateText("Msg_wanttotrain", ""), text, 2,
                                           g_gui ? g_gui->GetWindowIndex(&layoutWindows[0]) : 0, nullptr, nullptr);
    return "";
}

namespace {

void CountTrainedLevels(GMMRVCORE& core, const MRVUNIT& unit, int32_t levels)
{
    // As in battle: a leader's levels count for its side, a story leader's
    // apart; the side of its race name, else the acting side.
    if (!unit.leader || levels == 0)
        return;
    MRV_PLAYSIDE* side =
        unit.side.IsEmpty() ? core.GetActivePlayside() : core.GetPlaysideByRaceName(unit.side.GetText());
    if (side)
        side->AddStatistic(unit.story ? 4 : 5, levels);
}

} // namespace

// Relies on RequestTraining having set trainingCost, and does not check the gold or the level cap
// again. It must therefore be reached through the answered question.
void GMMRV_UNIT_UPGRADE_INTERFACE::Train()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRV_PLAYSIDE* side = core ? core->GetPlayerPlayside() : nullptr;
    MRVUNIT* unit = MRVUNIT::FromId(shownUnit);
    if (!side || !unit)
        return;
    // Paying is adding a negative amount. The side is then marked as changed for the network.
    side->AddResource(GetResourceName(MRV_RESOURCE_GOLD), -trainingCost);
    core->Net_MarkObjectChanged(side->id);
    if (!goldLabel.IsNull() && g_gui)
        g_gui->SetText(&goldLabel, TrainNumber("%lld", side->GetResourceAmount(MRV_RESOURCE_GOLD), 0).GetText());
    // Experience is granted before the upgrade, and the levels it returns are what the statistic
    // counts.
    const int32_t levels = unit->AddExperience(expToGain, true, true, true);
    unit->Upgrade(true, true);
    CountTrainedLevels(*core, *unit, levels);
    // Every portrait of the unit builds its pictures again when it next
    // draws it: the upgrade may have given it another look.
    unit->imageRefresh = 1;
    // The unit now has another level, so the missing experience and the preview are worked out
    // anew for the level after it.
    FillTraining(shownUnit);
    FillLeaderPanel();
}

void GMMRV_UNIT_UPGRADE_INTERFACE::MovePartyUnit(const ZPUID& unitId, int32_t column, int32_t row)
{
    // The move is tried on a copy, so a refused one leaves the real party untouched.
    MRVPARTYSLOTS copy = partyPanel.party;
    // Slots are numbered two to a row: column 1 of row 2 is slot 5. If a slot in row 4 or 5 is not
    // available, any free reserve slot is taken instead.
    int32_t target = PartyGrids::IsSlotAvailable(column, row, copy) ? column + 2 * row : -1;
    if (target == -1 && (row == 4 || row == 5))
        target = copy.FindFreeReserveSlot();
    if (!MRVUNIT::FromId(unitId) || !copy.MoveToSlot(target, unitId))
        return;
    CString reason;
    GMMRVCORE* core = GMMRVCORE::Get();
    if (MRVPARTYSLOTS::Validate(leader, copy, reason))
        MRVPARTYSLOTS::Apply(leader, copy, nullptr);
    else if (core)
        core->Screens().ShowMessageBoxById("Msg_HLWarning", reason.GetText(), 1, 0);
    // Runs after a refusal too: the panel is loaded from the leader again and so shows the party
    // as it really is.
    FillLeaderPanel();
}

void GMMRV_UNIT_UPGRADE_INTERFACE::OnPartyEvent(int32_t control, intptr_t record)
{
    if (control != kTrainFormation && control != kTrainReserve)
        return;
    // The record is a pointer passed as an integer. OnGuiEvent calls this with a non-zero one
    // only.
    const auto& event = *reinterpret_cast<const WindowsFieldEvent*>(record);
    if (event.kind == kTrainUnitPicked)
    {
        if (MRVUNIT* unit = MRVUNIT::FromId(event.uid))
        {
            partyPanel.SelectUnit(unit->id);
            // Picking the shown unit again skips the fill, which would rebuild the preview and
            // reset the camera.
            if (!(unit->id == shownUnit))
                FillTraining(unit->id);
            if (GMMRVCORE* core = GMMRVCORE::Get())
                core->Sound().PlayGEISSound(1, 1.0f);
        }
    }
    else if (event.kind == kTrainUnitDropped)
    {
        // The target slot is found from the cursor's position; a drop outside the slots changes
        // nothing.
        POINT cursor{0, 0};
        if (g_gui)
            g_gui->GetCursorPos(&cursor);
        PartySlot slot;
        if (partyPanel.SlotUnderPoint(cursor, slot))
            MovePartyUnit(event.uid, slot.column, slot.row);
    }
}

void GMMRV_UNIT_UPGRADE_INTERFACE::Update()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!isOpen || !core)
        return;
    if (!goldLabel.IsNull() && g_gui)
    {
        const MRV_PLAYSIDE* side = core->GetActivePlayside();
        g_gui->SetText(&goldLabel,
                       side ? TrainNumber("%lld", side->GetResourceAmount(MRV_RESOURCE_GOLD), 0).GetText() : "");
    }
    const float step = g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    // The camera moves first, so the view set below uses this step's eye and target.
    unitCamera.Update(step);
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->SetCameraLookAt(unitCamera.eye, unitCamera.lookAt, Vector3(0.0f, 1.0f, 0.0f));
    if (MRVUNIT* unit = MRVUNIT::FromId(shownUnit))
        unit->UpdateInScreen(step);
}

int32_t GMMRV_UNIT_UPGRADE_INTERFACE::OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!isOpen || !core)
        return 0;
    // Handled clicks return here and do not reach the party panel. When another interface is on
    // top, a click passes this block and cannot close the screen or start training.
    if (code == kWindowClicked && core->Screens().IsTopInterface(id))
    {
        if (control == kTrainClose)
            Close();
        else if (control == kTrainButton)
            RequestTraining();
        else if (control == kTrainLockButton)
            if (MRVUNIT* unit = MRVUNIT::FromId(shownUnit))
            {
                // Turns the lock over from its present state. The fill afterwards builds the
                // preview again with the new choice in place.
                unit->lockedProfile = !GMMRV_UNIT_INFO_INTERFACE::IsUpgradeLocked(*unit);
                FillTraining(shownUnit);
            }
        return 0;
    }
    if (code == kTrainRightPressed)
    {
        ZPUID unit;
        if (control == kTrainLeaderPicture)
            unit = leader;
        else if (control == kTrainPreviewPicture || control == kTrainUnitPicture)
            unit = shownUnit;
        else if (control == kTrainPreviewIcon)
            unit = previewUnit;
        if (!unit.IsNull())
        {
            // The unit is named before the info screen is opened, so that the screen knows whom to
            // show.
            core->Tell(UnitInfoShowUnit{unit});
            core->ShowInterface("UnitInfoInterface", false);
        }
        return 0;
    }
    // The value is a record's address for this code, so zero is kept away from OnPartyEvent, which
    // reads it without a test.
    if (code == int32_t(FIELDMSG_EVENT) && value != 0)
        OnPartyEvent(control, value);
    partyPanel.OnNotify(window, code, control, value);
    // The box's answer comes where a control id would stand; it reaches
    // every window of the layout, and counts once: from the box's owner.
    if (code == int32_t(GMMRV_MSGBOX_ANSWER) && control == 1 && IsOwnerWindow(window))
        Train();
    return 0;
}

void GMMRV_UNIT_UPGRADE_INTERFACE::Close()
{
    if (!isOpen)
        return;
    GMMRVCORE* core = GMMRVCORE::Get();
    DestroyWindows(layoutWindows);
    DeleteSceneGroup(backScene);
    DeleteSceneGroup(unitView);
    isOpen = false;
    // The shown unit leaves its view but lives on, so just its scene part is released; the preview
    // is deleted outright.
    if (MRVUNIT* unit = MRVUNIT::FromId(shownUnit); unit && !unit->sceneReleased)
    {
        unit->ReleaseScene();
        unit->sceneReleased = true;
    }
    DestroyPreview();
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->SetRenderParams(renderParams, true);
    // The window behind the label has been destroyed, so the id is dropped with it.
    goldLabel = ZPUID();
    if (core)
    {
        core->SetSceneHidden(false);
        // The map is not reopened while all screens are closing, and its music starts only if it
        // did open.
        if (!core->screensClosing && core->Screens().OpenInterface("WorldMapInterface", core->Screens().IsPopupOnly()))
            core->Sound().PlayModeMusic();
    }
    shownUnit = ZPUID();
}
