// The local acting unit's input in battle: a left click on the field turns
// into an order by the targeting mode and what stands on the clicked hex
// (move, strike a unit or a hex, heal, use the chosen item, cast the
// selected skill, place a summon, a resurrection or a teleport), the right
// button cancels targeting, and the computer plays the unit while the
// automatic battle or the automatic game is on. The calls into the battle
// HUD are kept together at the end.
#include "game/core/battle/gmMRVBattleActions.h"

#include "game/core/gmMRVCore.h"

#include "kernel/zp_input.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_screen_notices.h"
#include "game/units/zp_unit_states.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_translate.h"

#include <string>

namespace {

int32_t ReadArenaActionState(int32_t action)
{
    InputActionState state{};
    if (!g_input || action < 0 || !g_input->GetActionState(action, state))
        return 0;
    return state.state;
}

bool IsHexBlockedOrTaken(const GMMRV_ARENA_SCENE& scene, int32_t hex)
{
    const HexGraph* graph = scene.GetGraph();
    if (!graph || hex < 0 || uint32_t(hex) >= graph->grid.cellCount || uint32_t(hex) >= graph->GetNodes().GetCount())
        return false;
    return (graph->GetNode(uint32_t(hex)).flags & (HEXNODE_IMPASSABLE | HEXNODE_OCCUPIED)) != 0;
}

bool SameSideNoCase(const MRVUNIT& a, const MRVUNIT& b)
{
    return TextEqualNoCase(a.side.GetText(), b.side.GetText());
}

} // namespace

void BattleActions::UpdateLocalUnitInput(MRVUNIT* unit)
{
    // The acting unit is the selected one: the orders of the selected unit
    // are the ones its state machine carries out.
    if (unit && core.activeUnit != unit->id)
        core.SelectUnit(unit->id, false);
    HandleArenaClick(unit);
    if (!unit)
        return;
    if (!core.autoGameMode && !((core.coreFlags & 1u) && !core.Battle().battleDecided))
        return;
    if (aiDebug)
        core.Listener().OnArenaAiDebugView(*unit);
    core.Battle().RunComputerUnit(unit);
}

void BattleActions::HandleArenaClick(MRVUNIT* unit)
{
    const ArenaClick click = pendingArenaClick;
    pendingArenaClick = ArenaClick();
    if (!core.Net_IsLocalTurnOrOffline() || !unit)
        return;
    const bool pressed =
        click.left || ReadArenaActionState(core.Screens().GetKeyActions().action) == INPUT_STATE_PRESSED;
    // A press on a window of the HUD (its action bar, the unit panels) or of
    // another screen gives no order on the field under it.
    const bool overGui = !click.left && core.IsMouseOverInterface();
    const bool rightPressed =
        click.right || ReadArenaActionState(core.Screens().GetKeyActions().altAction) == INPUT_STATE_PRESSED;
    const int32_t hex = click.left ? click.hex : core.arenaScene.GetHexUnderCursor();
    const bool selectKey = click.left ? click.selectKey : core.arenaScene.IsSelectTargetKeyDown();

    // 2: a click on the field while the fallen units are shown only brings
    // the living ones back (a resurrection point is placed instead).
    if (core.targetingKind != 4 && pressed && !overGui && ArenaHudShowsFallen())
    {
        ArenaHudFlipBottomPane();
        return;
    }
    // 3: a busy unit takes no input, not even the cancel.
    if (unit->GetState() != MRV_STATE_IDLE)
        return;
    const HexGraph* graph = core.arenaScene.GetGraph();
    if (pressed && !overGui && hex >= 0 && graph && uint32_t(hex) < graph->grid.cellCount)
    {
        MRVUNIT* onHex = core.arenaScene.GetUnitAtHex(hex);
        MRVUNIT* living = onHex && onHex->hp > 0 ? onHex : nullptr;
        core.Listener().OnArenaClick(*unit, hex, core.targetingKind, selectKey);
        switch (core.targetingKind)
        {
        case 1: ClickItemTarget(*unit, living); break;
        case 2: ClickSkillTarget(onHex, hex, selectKey); break;
        case 3: ClickSummonPoint(*unit, living, hex); break;
        case 4: ClickResurrectPoint(*unit, onHex, hex); break;
        case 5: ClickTeleportPoint(*unit, living, hex); break;
        default: ClickWithoutTargeting(*unit, living, hex, selectKey); break;
        }
    }
    // 6: the right button cancels any targeting of an idle unit.
    if (rightPressed)
    {
        core.Listener().OnArenaCancel(*unit);
        core.ClearTargeting();
        core.SetUsedItem(nullptr);
    }
}

void BattleActions::ClickWithoutTargeting(MRVUNIT& unit, MRVUNIT* living, int32_t hex, bool selectKey)
{
    const bool areaStrike = selectKey && unit.HasAreaAttack();
    if (!living || areaStrike)
    {
        if (areaStrike)
        {
            unit.PushState(MRV_STATE_ATTACK_AT_HEX, hex);
            return;
        }
        core.PlayUnitVoice(&unit, IsHexBlockedOrTaken(core.arenaScene, hex) ? 13 : 4, 1.0f);
        unit.PushState(MRV_STATE_BUILD_PATH, -1);
        unit.moveTargetHex = hex;
        unit.SetTarget(nullptr, false, false);
        return;
    }
    if (living == &unit)
    {
        // A healer heals itself; any other unit does nothing.
        if (unit.IsHealer())
            unit.PushState(MRV_STATE_ATTACK_AT_HEX, unit.hex);
        return;
    }
    if (SameSideNoCase(*living, unit) == unit.IsHealer())
    {
        unit.PushState(MRV_STATE_ATTACK_AT_HEX, living->hex);
        return;
    }
    const char* textId = unit.IsHealer() ? "sid_cant_heal_enemy" : "sid_cant_attack_ally";
    core.ShowBattleMessage("Linotype_32_border", uint32_t(BattleMessageSettings::ErrorBattleMessageColor),
                           unit.position, TranslateText(textId, textId));
}

void BattleActions::ClickItemTarget(MRVUNIT& unit, MRVUNIT* living)
{
    if (!living || !CanUseItemOn(living))
        return;
    unit.SetTarget(living, false, false);
    unit.PushState(MRV_STATE_USE_ITEM, -1);
}

void BattleActions::ClickSkillTarget(MRVUNIT* onHex, int32_t hex, bool selectKey)
{
    MRVUNIT* active = MRVUNIT::FromId(core.arenaScene.GetActiveUnit());
    bool attacked = false;
    if (onHex && CanUseSkillOn(onHex))
    {
        Attack(active, core.chosenSkill, onHex, -1);
        attacked = true;
    }
    else if (!onHex && selectKey && CollectSkillTargets(hex, nullptr, nullptr))
    {
        Attack(active, core.chosenSkill, nullptr, hex);
        attacked = true;
    }
    if (!attacked)
        return;
    if (!IsPointTargeting())
        core.ClearTargeting();
    if (!cursorLock)
        core.SetCursor(0);
}

void BattleActions::ClickSummonPoint(MRVUNIT& unit, MRVUNIT* living, int32_t hex)
{
    if (living)
    {
        core.PlayUnitVoice(&unit, 13, 1.0f);
        return;
    }
    if (!core.SummonUnit(summonRequest.profile.GetText(), summonRequest.side.GetText(), hex))
    {
        core.PlayUnitVoice(&unit, 13, 1.0f);
        return;
    }
    SpendSkill(unit, core.chosenSkill);
    core.SetCursor(0);
    core.ClearTargeting();
}

void BattleActions::ClickResurrectPoint(MRVUNIT& unit, MRVUNIT* onHex, int32_t hex)
{
    MRVUNIT* fallen = MRVUNIT::FromId(resurrectRequest.unit);
    MRVUNIT* active = MRVUNIT::FromId(core.arenaScene.GetActiveUnit());
    if (!fallen || !active)
    {
        core.ClearTargeting();
        return;
    }
    if (onHex || !core.arenaScene.IsHexFree(hex))
    {
        ShowActionHint(TranslateText("Msg_CantResurrectHere", "Msg_CantResurrectHere"), nullptr, true);
        return;
    }
    if (!core.arenaScene.IsHexNearActiveUnit(hex))
    {
        ShowActionHint(TranslateText("Msg_SkillFarAway", "Msg_SkillFarAway"), nullptr, true);
        return;
    }
    fallen->SetHex(hex);
    const CString effect = resurrectRequest.effect;
    if (core.GetUsedItem())
    {
        unit.ResetStates(false);
        unit.SetTarget(fallen, false, false);
        unit.PushState(MRV_STATE_USE_ITEM, -1);
    }
    else
    {
        fallen->EffectAdd(effect.GetText(), true, false, &unit, -1, nullptr, core.chosenSkill);
        SpendSkill(*active, core.chosenSkill);
    }
    core.ClearTargeting();
    // The other machines put the fallen unit on the hex and give it the
    // effect from the clicking unit.
    core.Listener().OnSendRessurect(unit, *fallen, hex, effect.GetText());
    core.Net().Net_SendRessurect(fallen, &unit, uint32_t(hex), effect.GetText());
}

void BattleActions::ClickTeleportPoint(MRVUNIT& unit, MRVUNIT* living, int32_t hex)
{
    MRVUNIT* moved = MRVUNIT::FromId(teleportRequest.unit);
    if (living || !moved || IsHexBlockedOrTaken(core.arenaScene, hex))
    {
        core.PlayUnitVoice(&unit, 13, 1.0f);
        return;
    }
    moved->SetHex(hex);
    core.arenaScene.PlaceUnitsOnHexes(false);
    core.Listener().OnTeleportUnit(*moved, hex, teleportRequest.effect.GetText());
    if (core.networkGame)
    {
        std::vector<uint8_t> page = BuildUnitCommand(kUnitCmdTeleport, moved->networkId);
        SetUnitCommandField(page, 56, hex);
        SendUnitCommand(page);
    }
    SpendSkill(unit, core.chosenSkill);
    core.SetCursor(0);
    core.ClearTargeting();
}

// ---------------------------------------------------------------------------
// The battle HUD: every call the core makes into it. The HUD answers these
// screen messages; without the HUD they are only written to the trace.

void BattleActions::ArenaHudShowHint(const char* text)
{
    core.Tell(ArenaShowHint{text ? text : ""});
}

bool BattleActions::ArenaHudShowsFallen()
{
    return core.Tell(ArenaIsFallenPaneShown{}) != 0;
}

void BattleActions::ArenaHudFlipBottomPane()
{
    core.Tell(ArenaSetBottomPane{});
}

void BattleActions::ArenaHudAskCover(MRVUNIT& candidate)
{
    core.Listener().OnAskCover(candidate);
    core.Tell(ArenaAskCover{candidate.id});
}
