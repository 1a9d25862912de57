// The battle HUD's skill bar and the actions of the acting unit: skill
// buttons with their hot keys, pass, end of activity, retreat, item use,
// clicks on unit panels and the mouse cursor over the battle.

#include "game/screens/gmMRVArenaHud.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVArenaActionLink.h"
#include "game/screens/gmMRVArenaInventory.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitSkills.h"
#include "game/units/zp_screen_notices.h"
#include "game/units/zp_unit_states.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_translate.h"

#include <Headers/igui.h>

#include <cstdio>

namespace {

// Builds a column of skill buttons for one unit, turns clicks and keys into orders for the acting
// unit, and picks the cursor that tells the player what a click would do. BuildSkillBar records
// the unit, its skill revision and the skill index behind each button; OnSkillButton and
// ShowSkillInfo go back through that record from a button number to a skill. UpdateActionButtons
// refreshes the bar and the fixed buttons together. Item use and skills share the target mode held
// behind ArenaActionLink, which decides how a panel click is read. UpdateCursor gathers the state
// and leaves the choice to ChooseCursor, which touches no window.
constexpr const char* kSkillButtonLayout = "system\\MRVArenaInterfaceNew_SkillButton.rs";
constexpr int32_t kSkillButtonWindow = 6000;
constexpr int32_t kSkillPictureWindow = 6001;
constexpr int32_t kSkillCostWindow = 6002;
constexpr int32_t kBarLeft = 32;
constexpr int32_t kBarBottom = 705;
// One button step above the normal bottom: 705 - 64 = 641.
constexpr int32_t kBarBottomRaised = 641;
constexpr int32_t kBarStep = 64;
constexpr int32_t kBarColumn = 8;
constexpr int32_t kBarInventory = 1009;
constexpr int32_t kBarRetreat = 1011;
constexpr int32_t kBarCancelItem = 1018;
constexpr int32_t kBarArea = 1019;
constexpr int32_t kBarAccept = 1020;
constexpr int32_t kBarDecline = 1021;
constexpr int32_t kBarPass = 1042;
constexpr int32_t kBarActionFrame = 1043;
constexpr int32_t kBarEndActivity = 1044;
constexpr uint32_t kBarDim = 4100;
constexpr uint32_t kBarDimmed = 0xFFA0A0A0u;
constexpr uint32_t kBarBright = 0xFFFFFFFFu;
constexpr uint32_t kBarCoverHeld = 0x20;
constexpr uint32_t kBarAutoBattle = 0x01;
constexpr int32_t kStateWalk = 9;
constexpr int32_t kStateAttack = 5;
constexpr int32_t kStateSkillAttack = 6;
constexpr int32_t kStateGoTo = 3;
constexpr int32_t kStateUseItem = 4;
constexpr int32_t kStateEndActivity = 26;
constexpr int32_t kRefusalVoiceEvent = 13;
constexpr const char* kBattleMessageFont = "Linotype_32_border";
constexpr uint32_t kBattleMessageColour = 0xFFEFEFE0u;

// Ordered by button number, so the tenth button (n = 9) gets the 0 key.
const char* const kSkillHotKeys[10] = {"GUI_HotKey_1", "GUI_HotKey_2", "GUI_HotKey_3", "GUI_HotKey_4",
                                       "GUI_HotKey_5", "GUI_HotKey_6", "GUI_HotKey_7", "GUI_HotKey_8",
                                       "GUI_HotKey_9", "GUI_HotKey_0"};

// Searches one loaded layout only: each skill button's layout brings the same window ids, so the
// id alone would not tell the buttons apart. Without a GUI the result is a null id.
ZPUID FindIn(CDynamicArray<ZPUID>& windows, int32_t id)
{
    ZPUID out;
    if (g_gui)
        g_gui->FindById(&out, &windows, id);
    return out;
}

} // namespace

// --- Rules free of windows ---

SkillButtonPlace GMMRV_ARENA_INTERFACE::PlaceSkillButton(int32_t n, bool nextUnitActs)
{
    SkillButtonPlace place;
    const int32_t bottom = nextUnitActs ? kBarBottomRaised : kBarBottom;
    // With the normal bottom, n = 0 lands at (32, 705), n = 7 at (32, 257) and n = 8 starts the
    // next column at (96, 705). Raised, n = 0 lands at (32, 641).
    place.x = kBarLeft + (n / kBarColumn) * kBarStep;
    place.y = bottom - (n % kBarColumn) * kBarStep;
    place.hotKey = n >= 0 && n < 10 ? kSkillHotKeys[n] : nullptr;
    return place;
}

uint32_t GMMRV_ARENA_INTERFACE::SkillFilter(bool allBattleSkills)
{
    // The ready flag narrows the list to fewer skills; asking for all battle skills leaves it out.
    return allBattleSkills ? MRV_SKILL_FILTER_BATTLE : MRV_SKILL_FILTER_BATTLE | MRV_SKILL_FILTER_READY;
}

// Walking counts only while action states are still queued; both attack states count by
// themselves. Pass, EndActivity and OnSkillButton refuse with a message while this holds.
bool GMMRV_ARENA_INTERFACE::IsInMotion(const MRVUNIT& unit)
{
    const int32_t state = unit.GetState();
    return (state == kStateWalk && unit.actionStates.GetCount() > 0) || state == kStateAttack ||
           state == kStateSkillAttack;
}

// The target mode is looked at first: in modes 1 to 5 the answer is 2 where the click would be
// accepted and 1 where it wouldn't. In any other mode the cursor follows the acting unit, and
// later tests override earlier ones.
int32_t GMMRV_ARENA_INTERFACE::ChooseCursor(const ArenaCursorQuery& q)
{
    if (!q.human)
        return 0;
    switch (q.targetMode)
    {
    case 1: return q.unitUnder && q.canTarget ? 2 : 1;
    case 2:
        if (q.unitUnder)
            return q.canTarget ? 2 : 1;
        return q.selectKey && q.targetsAtHex ? 2 : 1;
    case 3:
    case 4:
    case 5:
        // The whole chain of tests picks between 2 and 1. Modes 3 to 5 want a free hex with no
        // unit and no window over it; mode 4 also wants canActAtHex.
        return !q.overGui && !q.unitUnder && q.hexFree && (q.targetMode != 4 || q.canActAtHex) ? 2 : 1;
    default: break;
    }
    int32_t cursor = 0;
    if (!q.hasActive)
        return cursor;
    // A unit that is idle but out of movement gives 6 anywhere on the field; a busy one gives 6
    // only off the hexes, where hex is -1. This is just a starting value for the branches below.
    if ((q.activeBusy || q.noMovement) && !q.overGui && (!q.activeBusy || q.hex == -1))
        cursor = 6;
    // With the select key held, reach alone decides and the unit under the cursor is ignored. An
    // unreachable hex keeps the value set above.
    if (q.selectKey)
    {
        if (q.canReach)
            cursor = q.healer ? 2 : 5;
    }
    else if (!q.unitUnder)
    {
        if (q.bannerUnder)
            cursor = 4;
    }
    else if (q.underAlive && q.healer == q.underSameSide)
        cursor = q.healer ? 2 : 5;
    else
        cursor = 6;
    return cursor;
}

// --- Tests of what may be done ---

bool GMMRV_ARENA_INTERFACE::IsLocalTurnUnit(const MRVUNIT* unit) const
{
    const GMMRVCORE* core = GMMRVCORE::Get();
    return core && unit && core->IsLocalUnit(unit);
}

bool GMMRV_ARENA_INTERFACE::IsSkillUseAllowed() const
{
    const GMMRVCORE* core = GMMRVCORE::Get();
    // IsActionByHandAllowed is false without a core, so it has to stay on the left: it guards the
    // use of the pointer on the right.
    return IsActionByHandAllowed() && core->arenaScene.AreActiveSkillsAllowed();
}

bool GMMRV_ARENA_INTERFACE::IsActionByHandAllowed() const
{
    const GMMRVCORE* core = GMMRVCORE::Get();
    const MRVUNIT* active = core ? MRVUNIT::FromId(core->arenaScene.GetActiveUnit()) : nullptr;
    // By hand means that the acting unit is local, auto battle is off and the battle is being
    // shown.
    return active && IsLocalTurnUnit(active) && (core->coreFlags & kBarAutoBattle) == 0 && !core->Battle().battleUnseen;
}

bool GMMRV_ARENA_INTERFACE::IsItemUseAllowed() const
{
    const GMMRVCORE* core = GMMRVCORE::Get();
    // A battle side's banner may block skills or the inventory.
    return IsActionByHandAllowed() && core->arenaScene.IsInventoryAllowed() &&
           !core->Battle().battle.flags[BATTLE_FLAG_DUEL_B];
}

bool GMMRV_ARENA_INTERFACE::IsRetreatAllowed() const
{
    const GMMRVCORE* core = GMMRVCORE::Get();
    const MRVUNIT* active = core ? MRVUNIT::FromId(core->arenaScene.GetActiveUnit()) : nullptr;
    if (!active || !IsLocalTurnUnit(active))
        return false;
    // A unit without a side may leave; one of the neutral side never.
    return !active->GetPlayside() || GetRaceIdByName(active->side.GetText()) != 0;
}

// --- The bar ---

void GMMRV_ARENA_INTERFACE::DestroySkillButtons()
{
    // The tooltip is hidden along with the buttons, as it may belong to one that has just been
    // destroyed.
    DestroyWindows(skillButtons);
    if (g_gui)
        g_gui->HideTooltip();
}

// Rebuilds only when the unit or its skill revision differs from the recorded one. The other
// inputs, such as the filter, the raised position and the permission to use skills, are not part
// of that test, so a change in them alone leaves the bar as it stands.
void GMMRV_ARENA_INTERFACE::BuildSkillBar(const ZPUID& unitId)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    // A unit removed since the last frame counts as none.
    MRVUNIT* unit = MRVUNIT::FromId(unitId);
    if (unit && unit->removed)
        unit = nullptr;
    const ZPUID shown = unit ? unit->id : ZPUID();
    if (shown == skillBarUnit && (!unit || int32_t(unit->skills.revision) == skillBarVersion))
        return;
    DestroySkillButtons();
    skillIndexes.RemoveAll();
    // The unit is recorded before the exits below, so an empty bar counts as built too and is not
    // tried again on each call.
    skillBarUnit = shown;
    if (!unit || !core || !g_gui)
    {
        skillBarVersion = -1;
        return;
    }
    unit->UpdateStats();
    // Read after UpdateStats, so that a revision raised by the update is already the recorded one
    // and doesn't force another rebuild.
    skillBarVersion = int32_t(unit->skills.revision);
    const bool raised = core->arenaScene.CanWaitInTurnQueue(unit->id);
    if ((core->coreFlags & kBarCoverHeld) != 0 || !IsSkillUseAllowed())
        return;
    MRVUNITSKILLITERATOR it;
    const uint32_t filter = SkillFilter(allBattleSkills);
    for (int32_t n = 0; MRVUNITSKILLS::Next(it, unit->skills, filter); ++n)
    {
        if (!it.skill)
        {
            // Undoes the loop's ++n, so that entries without a skill leave no gap in the column or
            // the hot keys.
            --n;
            continue;
        }
        // Added before the layout is loaded, so skillIndexes[n] still belongs to button n when a
        // load fails. The failed button leaves an empty place, and the numbers after it stay
        // right.
        skillIndexes.Add(it.index);
        CDynamicArray<ZPUID> loaded;
        if (!g_gui->LoadLayout(&loaded, kSkillButtonLayout, ScreenWindowCallback(*this), nullptr, 0))
        {
            DestroyWindows(loaded);
            continue;
        }
        const ZPUID button = FindIn(loaded, kSkillButtonWindow);
        const ZPUID picture = FindIn(loaded, kSkillPictureWindow);
        const ZPUID cost = FindIn(loaded, kSkillCostWindow);
        RECT buttonRect{0, 0, 0, 0};
        RECT costRect{0, 0, 0, 0};
        // Both rectangles are read before anything moves, because the cost is placed by its offset
        // from the button in the layout. With the button at (10, 10) and the cost at (50, 54), a
        // button moved to (32, 705) takes its cost to (72, 749).
        g_gui->GetWindowRect(&button, &buttonRect);
        g_gui->GetWindowRect(&cost, &costRect);
        const SkillButtonPlace place = PlaceSkillButton(n, raised);
        for (const ZPUID& window : {button, picture})
            if (!window.IsNull())
            {
                // Button and picture get the same id, from which OnSkillButton tells the clicked
                // button's windows from the others.
                g_gui->SetWindowId(&window, kSkillButtonBase + n);
                g_gui->MoveWindow(&window, place.x, place.y);
            }
        if (!picture.IsNull())
            g_gui->SendMessage(&picture, kWindowPicture, reinterpret_cast<intptr_t>(it.skill->icon.GetText()), 0);
        if (place.hotKey && !button.IsNull())
        {
            g_gui->SetHotkeyByIndex(g_gui->GetWindowIndex(&button), place.hotKey);
            g_gui->SetTooltip(&button, TranslateText(it.skill->name.GetText(), it.skill->name.GetText()));
        }
        if (!cost.IsNull())
        {
            char text[16];
            std::snprintf(text, sizeof text, "%d", int(it.skill->request_ap));
            g_gui->SetText(&cost, text);
            // A cost of -1 hides the number; a cost of 0 is still shown.
            g_gui->ShowWindow(&cost, it.skill->request_ap == -1 ? kHideWindow : kShowWindow);
            g_gui->MoveWindow(&cost, place.x + int32_t(costRect.left - buttonRect.left),
                              place.y + int32_t(costRect.top - buttonRect.top));
        }
        // All windows of the layout are kept, not just the three looked up, so that
        // DestroySkillButtons leaves none behind.
        for (const ZPUID& window : loaded)
            skillButtons.Add(window);
    }
}

// Three cases, tested in order: the cover option shows accept and decline, a local unit's turn
// shows the turn buttons, and otherwise all five are hidden if the HUD is open. The skill bar and
// the retreat button are brought up to date in each case.
void GMMRV_ARENA_INTERFACE::UpdateActionButtons(uint32_t optionBits)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core || !g_gui)
        return;
    const ZPUID activeId = core->arenaScene.GetActiveUnit();
    const MRVUNIT* active = MRVUNIT::FromId(activeId);
    if ((optionBits & kBarCoverHeld) != 0)
    {
        for (int32_t id : {kBarAccept, kBarDecline})
        {
            ShowControl(id, true);
            const ZPUID window = Control(id);
            if (!window.IsNull())
                g_gui->SendMessage(&window, kButtonChecked, 1, 0);
        }
        for (int32_t id : {kBarPass, kBarActionFrame, kBarEndActivity})
            ShowControl(id, false);
    }
    else if (active && IsLocalTurnUnit(active) && !core->actionsSuspended)
    {
        ShowControl(kBarAccept, false);
        ShowControl(kBarDecline, false);
        ShowControl(kBarPass, true);
        ShowControl(kBarActionFrame, true);
        // The same test raises the skill bar by one step in BuildSkillBar.
        ShowControl(kBarEndActivity, core->arenaScene.CanWaitInTurnQueue(activeId));
    }
    else if (isOpen)
        for (int32_t id : {kBarAccept, kBarDecline, kBarPass, kBarActionFrame, kBarEndActivity})
            ShowControl(id, false);
    // A closed HUD with no options set passes a null unit, which empties the bar.
    BuildSkillBar(optionBits == 0 && !isOpen ? ZPUID() : activeId);
    UpdateRetreatButton();
}

// Only greys the button out. Retreat makes the same test again and has further reasons to refuse,
// so an enabled button may still be answered with a message.
void GMMRV_ARENA_INTERFACE::UpdateRetreatButton()
{
    const ZPUID retreat = Control(kBarRetreat);
    if (!retreat.IsNull())
        g_gui->EnableWindow(&retreat, IsRetreatAllowed() ? 1 : 0);
}

void GMMRV_ARENA_INTERFACE::ShowSkillInfo(int32_t n)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    // The unit the bar was built for, which need not be the acting one; n means something only
    // together with that unit's recorded skill list.
    const MRVUNIT* unit = MRVUNIT::FromId(skillBarUnit);
    // Buttons built for an older skill list name other skills.
    if (!core || !unit || int32_t(unit->skills.revision) != skillBarVersion || n < 0 ||
        n >= int32_t(skillIndexes.GetCount()))
        return;
    const int32_t index = skillIndexes[uint32_t(n)];
    if (index < 0 || uint32_t(index) >= unit->skills.entries.GetCount() || !unit->skills.entries[uint32_t(index)].skill)
        return;
    core->ShowInterface("SkillInfo", false);
    core->Tell(SkillInfoShow{unit->skills.entries[uint32_t(index)].skill, unit->id});
}

// --- Actions ---

void GMMRV_ARENA_INTERFACE::ShowRefusal(const MRVUNIT& unit, const char* textId, const char* fallback)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core || !core->CanShowBattleMessage())
        return;
    // Without a translator the fallback itself is shown over the unit.
    const char* text = g_translate ? TranslateText(textId, fallback) : fallback;
    int32_t colour = int32_t(kBattleMessageColour);
    ReadIntSetting("DefaultBattleMessageColor", colour);
    core->ShowBattleMessage(kBattleMessageFont, uint32_t(colour), unit.position, text);
}

// Turns a button number into a selected skill; the attack itself comes with a later click on a
// target. A unit in motion gets a message, while a click during any target mode is ignored, so a
// selection under way isn't replaced.
void GMMRV_ARENA_INTERFACE::OnSkillButton(int32_t n)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVUNIT* unit = MRVUNIT::FromId(skillBarUnit);
    if (!core || !unit || unit->removed || !IsLocalTurnUnit(unit))
        return;
    if (IsInMotion(*unit))
    {
        ShowRefusal(*unit, "sid_cant_in_motion", "sid_cant_in_motion");
        return;
    }
    if (ArenaActionLink::TargetMode(*core) != 0 || n < 0 || n >= int32_t(skillIndexes.GetCount()))
        return;
    // The update may change the skill list, so the index is checked against the entries only after
    // it.
    unit->UpdateStats();
    const int32_t index = skillIndexes[uint32_t(n)];
    if (index < 0 || uint32_t(index) >= unit->skills.entries.GetCount())
        return;
    for (const ZPUID& window : skillButtons)
    {
        const bool clicked = g_gui->GetWindowId(&window) == kSkillButtonBase + n;
        g_gui->SendMessage(&window, kBarDim, intptr_t(clicked ? kBarBright : kBarDimmed), 0);
    }
    const MRVSKILL* skill = unit->skills.entries[uint32_t(index)].skill;
    if (!skill || !unit->HasApFor(skill))
        return;
    // SetBottomPane takes no direction, so paneFallen is tested before the call, here and in
    // StartItemUse, where the pane is put back.
    if (!paneFallen && skill->game_effect && !skill->game_effect->followUpEffect.IsEmpty())
        SetBottomPane();
    const CString prompt = skill->GetSelectTargetMessage();
    if (!prompt.IsEmpty())
        ShowHint(prompt.GetText());
    ArenaActionLink::SelectSkill(*core, skill->id.GetText());
}

// Gives up the rest of the turn in defence: the unit is told to defend while it still has its
// points, then all of them are spent. With none left nothing happens, so a second press has no
// effect.
void GMMRV_ARENA_INTERFACE::Pass()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVUNIT* active = core ? MRVUNIT::FromId(core->arenaScene.GetActiveUnit()) : nullptr;
    if (!active || !IsLocalTurnUnit(active))
        return;
    if (IsInMotion(*active))
    {
        ShowRefusal(*active, "sid_cant_in_motion", "sid_cant_in_motion");
        return;
    }
    if (active->GetActionPoints() <= 0)
        return;
    ArenaActionLink::UnitDefend(*core, active);
    active->SpendActionPoints(active->GetActionPoints());
    core->Screens().CloseInterface("ArenaInventoryInterface");
}

// Like Pass it spends all points, but without the defence; the end-of-activity state is pushed
// instead, after the points are gone.
void GMMRV_ARENA_INTERFACE::EndActivity()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVUNIT* active = core ? MRVUNIT::FromId(core->arenaScene.GetActiveUnit()) : nullptr;
    if (!active || !IsLocalTurnUnit(active))
        return;
    if (IsInMotion(*active))
    {
        ShowRefusal(*active, "sid_cant_in_motion", "sid_cant_in_motion");
        return;
    }
    if (active->GetActionPoints() <= 0)
        return;
    active->SpendActionPoints(active->GetActionPoints());
    active->PushState(kStateEndActivity, -1);
    core->Screens().CloseInterface("ArenaInventoryInterface");
}

// A unit that may not retreat at all, or has no points, is ignored silently. The rest get a
// reason: a scripted battle has its own message and is tested first, then come the unit's profile,
// being inside and the duel flag.
void GMMRV_ARENA_INTERFACE::Retreat()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVUNIT* active = core ? MRVUNIT::FromId(core->arenaScene.GetActiveUnit()) : nullptr;
    if (!active || active->GetActionPoints() <= 0 || !IsRetreatAllowed())
        return;
    if (core->Battle().battleScripted)
        ShowRefusal(*active, "msg_CantRetreatStoryBattle", "Cant Retreat");
    else if ((active->desc && active->desc->no_retreat) || active->IsInside() ||
             core->Battle().battle.flags[BATTLE_FLAG_DUEL_B])
        ShowRefusal(*active, "msg_CantRetreat", "Cant Retreat");
    else
        active->EndOutBattle();
}

// Starts or cancels the choice of a target for an item. Cancelling undoes what starting set up:
// the flag, the item name, the target mode and the cursor; it also puts a fallen bottom pane back.
void GMMRV_ARENA_INTERFACE::StartItemUse(bool use, const char* itemName)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    if (!use)
    {
        itemUse = false;
        pendingItem = "";
        ArenaActionLink::ClearTargetingAndItem(*core);
        core->SetCursor(0);
        if (paneFallen)
            SetBottomPane();
        return;
    }
    itemUse = true;
    pendingItem = itemName ? itemName : "";
    ArenaActionLink::EnterTargetMode(*core, 1);
    if (itemName && *itemName)
    {
        const MRVUNIT* active = MRVUNIT::FromId(core->arenaScene.GetActiveUnit());
        MRVUNIT* leader = active ? core->arenaScene.GetBattleUnitOfSide(active->side.GetText()) : nullptr;
        const MRVITEM* profile = core->itemDatabase ? core->itemDatabase->FindItem(itemName) : nullptr;
        // The item is looked for on the battle unit of the acting unit's side, not on the acting
        // unit. Unless it is found there and has a profile, no used item is set, though target
        // mode 1 stays on.
        if (leader && leader->FindItemByName(itemName) && profile)
            core->SetUsedItem(profile);
    }
    core->SetCursor(9);
}

void GMMRV_ARENA_INTERFACE::OpenInventory()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core || !IsItemUseAllowed())
        return;
    // The music call follows only a successful opening.
    if (core->Screens().OpenInterface("ArenaInventoryInterface", core->Screens().IsPopupOnly()))
        core->Sound().PlayModeMusic();
}

// A click on a panel stands for a click on its unit. A used item takes the click first and ends
// the handling; after that mode 2 attacks with the selected skill and mode 0 gives a plain order.
// Other modes do nothing here.
void GMMRV_ARENA_INTERFACE::OnUnitPanelClick(int32_t panel)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core || panel < 0 || panel >= int32_t(panels.GetCount()))
        return;
    MRVUNIT* target = MRVUNIT::FromId(panels[uint32_t(panel)].unit);
    MRVUNIT* active = MRVUNIT::FromId(core->arenaScene.GetActiveUnit());
    if (!target || !active || !IsLocalTurnUnit(active))
        return;
    if (const MRVITEM* item = core->GetUsedItem())
    {
        const MRVEFFECT* effect = item->game_effect;
        // Resurrection is tested before summoning, so an item that can do both asks for a
        // resurrection point. A refusal shows its reason and cancels the item use.
        if (item->CanResurrect())
        {
            MRVUNIT* leader = core->arenaScene.GetBattleUnitOfSide(active->side.GetText());
            CString reason;
            if (!leader || !active->CanUseItem(active, leader, item, target, &reason))
            {
                ShowHint(reason.GetText());
                StartItemUse(false, nullptr);
            }
            else
                ArenaActionLink::SelectResurrectPoint(*core, target, effect ? effect->name.GetText() : "");
        }
        else if (effect && !effect->summon.IsEmpty())
            ShowHint(TranslateText("Msg_SelectArea", "Msg_SelectArea"));
        else
        {
            // Old states are reset and the target is set before the state is pushed, so the item
            // use starts with its target in place.
            active->ResetStates(false);
            active->SetTarget(target, false, false);
            active->PushState(kStateUseItem, -1);
        }
        return;
    }
    const int32_t mode = ArenaActionLink::TargetMode(*core);
    if (mode == 2)
    {
        ArenaActionLink::Attack(*core, active, ArenaActionLink::SelectedSkill(*core), target);
        core->SetCursor(0);
    }
    else if (mode == 0)
    {
        const bool sameSide = target->side.EqualNoCase(active->side.GetText());
        // The acting unit must be idle and the target alive. The side rule matches ChooseCursor: a
        // healer goes to its own side, the others to the enemy. If any test fails, the unit
        // answers with its refusal voice.
        if (active->GetState() <= 0 && active->actionStates.GetCount() == 0 && active->desc &&
            sameSide == active->IsHealer() && target->hp > 0)
            active->PushState(kStateGoTo, target->hex);
        else
            core->PlayUnitVoice(active, kRefusalVoiceEvent, 1.0f);
    }
}

void GMMRV_ARENA_INTERFACE::UpdateCursor()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core || !g_gui || core->View().GetCursorCount() == 0)
        return;
    ArenaCursorQuery q;
    const MRV_PLAYSIDE* viewer = core->GetActivePlayside();
    q.human = viewer && viewer->playerType == 1;
    q.targetMode = ArenaActionLink::TargetMode(*core);
    MRVUNIT* active = MRVUNIT::FromId(core->arenaScene.GetActiveUnit());
    ZPUID over;
    q.overGui = g_gui->GetWindowUnderCursor(&over) && !over.IsNull();
    // Over a window the hex is -1, so the field behind the GUI gives no hex to act on.
    q.hex = q.overGui ? -1 : core->arenaScene.GetHexUnderCursor();
    const MRVUNIT* under = MRVUNIT::FromId(unitUnderCursor);
    q.unitUnder = under != nullptr;
    q.selectKey = core->arenaScene.IsSelectTargetKeyDown();
    if (active)
    {
        q.hasActive = true;
        q.activeBusy = (active->GetStateFlags() & MRV_STATE_ORDERED) != 0;
        q.noMovement = active->GetRemainingMovePoints() <= 0;
        q.healer = active->IsHealer();
        // The path is searched only while the select key is held, since ChooseCursor reads
        // canReach in that case alone. The arrays just receive the path's results and are dropped.
        if (q.selectKey && q.hex >= 0)
        {
            CDynamicArray<uint32_t> path, cells;
            CDynamicArray<ZPUID> units;
            q.canReach = active->FindPath(q.hex, path, cells, units);
        }
    }
    if (under)
    {
        q.underAlive = under->IsAliveAndActive();
        q.underSameSide = active && under->side.EqualNoCase(active->side.GetText());
        q.canTarget = q.targetMode == 1   ? ArenaActionLink::CanUseItemOn(*core, under)
                      : q.targetMode == 2 ? ArenaActionLink::CanUseSkillOn(*core, under)
                                          : false;
    }
    if (q.targetMode == 2 && !under && q.selectKey)
        q.targetsAtHex = ArenaActionLink::SkillHasTargetsAt(*core, q.hex);
    if (q.targetMode >= 3 && q.hex >= 0)
        q.hexFree = core->arenaScene.IsHexFree(q.hex);
    // Uses hexFree, so it must come after the line that sets it.
    q.canActAtHex = q.targetMode == 4 && q.hexFree && core->arenaScene.IsHexNearActiveUnit(q.hex);
    const int32_t cursor = ChooseCursor(q);
    // The cursor is set only when it differs from the current one, so a steady state causes no
    // repeated calls.
    if (cursor != core->View().GetCurrentCursor())
        core->SetCursor(cursor);
}
