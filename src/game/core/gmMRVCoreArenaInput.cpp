// The local acting unit's input in battle: a left click on the field turns
// into an order by the targeting mode and what stands on the clicked hex
// (move, strike a unit or a hex, heal, use the chosen item, cast the
// selected skill, place a summon, a resurrection or a teleport), the right
// button cancels targeting, and the computer plays the unit while the
// automatic battle or the automatic game is on. The calls into the battle
// HUD are kept together at the end.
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

void GMMRVCORE::UpdateLocalUnitInput(MRVUNIT* unit)
{
    // The acting unit is the selected one: the orders of the selected unit
    // are the ones its state machine carries out.
    if (unit && activeUnit != unit->id)
        SelectUnit(unit->id, false);
    HandleArenaClick(unit);
    if (!unit)
        return;
    if (!autoGameMode && !((coreFlags & 1u) && !battleDecided))
        return;
    if (aiDebug)
        Listener().OnArenaAiDebugView(*unit);
    RunComputerUnit(unit);
}

void GMMRVCORE::HandleArenaClick(MRVUNIT* unit)
{
    const ArenaClick click = pendingArenaClick;
    pendingArenaClick = ArenaClick();
    if (!Net_IsLocalTurnOrOffline() || !unit)
        return;
    const bool pressed = click.left || ReadArenaActionState(keys.action) == INPUT_STATE_PRESSED;
    const bool overGui = !click.left && IsMouseOverInterface();
    const bool rightPressed = click.right || ReadArenaActionState(keys.altAction) == INPUT_STATE_PRESSED;
    const int32_t hex = click.left ? click.hex : arenaScene.GetHexUnderCursor();
    const bool selectKey = click.left ? click.selectKey : arenaScene.IsSelectTargetKeyDown();

    // 2: a click on the field while the fallen units are shown only brings
    // the living ones back (a resurrection point is placed instead).
    if (targetingKind != 4 && pressed && !overGui && ArenaHudShowsFallen())
    {
        ArenaHudFlipBottomPane();
        return;
    }
    // 3: a busy unit takes no input, not even the cancel.
    if (unit->GetState() != MRV_STATE_IDLE)
        return;
    const HexGraph* graph = arenaScene.GetGraph();
    if (pressed && !overGui && hex >= 0 && graph && uint32_t(hex) < graph->grid.cellCount)
    {
        MRVUNIT* onHex = arenaScene.GetUnitAtHex(hex);
        MRVUNIT* living = onHex && onHex->hp > 0 ? onHex : nullptr;
        Listener().OnArenaClick(*unit, hex, targetingKind, selectKey);
        switch (targetingKind)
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
        Listener().OnArenaCancel(*unit);
        ClearTargeting();
        SetUsedItem(nullptr);
    }
}

void GMMRVCORE::ClickWithoutTargeting(MRVUNIT& unit, MRVUNIT* living, int32_t hex, bool selectKey)
{
    const bool areaStrike = selectKey && unit.HasAreaAttack();
    if (!living || areaStrike)
    {
        if (areaStrike)
        {
            unit.PushState(MRV_STATE_ATTACK_AT_HEX, hex);
            return;
        }
        PlayUnitVoice(&unit, IsHexBlockedOrTaken(arenaScene, hex) ? 13 : 4, 1.0f);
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
    ShowBattleMessage("Linotype_32_border", uint32_t(BattleMessageSettings::ErrorBattleMessageColor), unit.position,
                      TranslateText(textId, textId));
}

void GMMRVCORE::ClickItemTarget(MRVUNIT& unit, MRVUNIT* living)
{
    if (!living || !CanUseItemOn(living))
        return;
    unit.SetTarget(living, false, false);
    unit.PushState(MRV_STATE_USE_ITEM, -1);
}

void GMMRVCORE::ClickSkillTarget(MRVUNIT* onHex, int32_t hex, bool selectKey)
{
    MRVUNIT* active = MRVUNIT::FromId(arenaScene.GetActiveUnit());
    bool attacked = false;
    if (onHex && CanUseSkillOn(onHex))
    {
        Attack(active, chosenSkill, onHex, -1);
        attacked = true;
    }
    else if (!onHex && selectKey && CollectSkillTargets(hex, nullptr, nullptr))
    {
        Attack(active, chosenSkill, nullptr, hex);
        attacked = true;
    }
    if (!attacked)
        return;
    if (!IsPointTargeting())
        ClearTargeting();
    if (!cursorLock)
        SetCursor(0);
}

void GMMRVCORE::ClickSummonPoint(MRVUNIT& unit, MRVUNIT* living, int32_t hex)
{
    if (living)
    {
        PlayUnitVoice(&unit, 13, 1.0f);
        return;
    }
    if (!SummonUnit(summonRequest.profile.GetText(), summonRequest.side.GetText(), hex))
    {
        PlayUnitVoice(&unit, 13, 1.0f);
        return;
    }
    SpendSkill(unit, chosenSkill);
    SetCursor(0);
    ClearTargeting();
}

void GMMRVCORE::ClickResurrectPoint(MRVUNIT& unit, MRVUNIT* onHex, int32_t hex)
{
    MRVUNIT* fallen = MRVUNIT::FromId(resurrectRequest.unit);
    MRVUNIT* active = MRVUNIT::FromId(arenaScene.GetActiveUnit());
    if (!fallen || !active)
    {
        ClearTargeting();
        return;
    }
    if (onHex || !arenaScene.IsHexFree(hex))
    {
        ShowActionHint(TranslateText("Msg_CantResurrectHere", "Msg_CantResurrectHere"), nullptr, true);
        return;
    }
    if (!arenaScene.IsHexNearActiveUnit(hex))
    {
        ShowActionHint(TranslateText("Msg_SkillFarAway", "Msg_SkillFarAway"), nullptr, true);
        return;
    }
    fallen->SetHex(hex);
    const CString effect = resurrectRequest.effect;
    if (GetUsedItem())
    {
        unit.ResetStates(false);
        unit.SetTarget(fallen, false, false);
        unit.PushState(MRV_STATE_USE_ITEM, -1);
    }
    else
    {
        fallen->EffectAdd(effect.GetText(), true, false, &unit, -1, nullptr, chosenSkill);
        SpendSkill(*active, chosenSkill);
    }
    ClearTargeting();
    // The other machines put the fallen unit on the hex and give it the
    // effect from the clicking unit.
    Listener().OnSendRessurect(unit, *fallen, hex, effect.GetText());
    net.Net_SendRessurect(fallen, &unit, uint32_t(hex), effect.GetText());
}

void GMMRVCORE::ClickTeleportPoint(MRVUNIT& unit, MRVUNIT* living, int32_t hex)
{
    MRVUNIT* moved = MRVUNIT::FromId(teleportRequest.unit);
    if (living || !moved || IsHexBlockedOrTaken(arenaScene, hex))
    {
        PlayUnitVoice(&unit, 13, 1.0f);
        return;
    }
    moved->SetHex(hex);
    arenaScene.PlaceUnitsOnHexes(false);
    Listener().OnTeleportUnit(*moved, hex, teleportRequest.effect.GetText());
    if (networkGame)
    {
        std::vector<uint8_t> page = BuildUnitCommand(kUnitCmdTeleport, moved->networkId);
        SetUnitCommandField(page, 56, hex);
        SendUnitCommand(page);
    }
    SpendSkill(unit, chosenSkill);
    SetCursor(0);
    ClearTargeting();
}

// ---------------------------------------------------------------------------
// The battle HUD: every call the core makes into it. The HUD answers these
// screen messages; without the HUD they are only written to the trace.

void GMMRVCORE::ArenaHudShowHint(const char* text)
{
    Tell(ArenaShowHint{text ? text : ""});
}

bool GMMRVCORE::ArenaHudShowsFallen()
{
    return Tell(ArenaIsFallenPaneShown{}) != 0;
}

void GMMRVCORE::ArenaHudFlipBottomPane()
{
    Tell(ArenaSetBottomPane{});
}

void GMMRVCORE::ArenaHudAskCover(MRVUNIT& candidate)
{
    Listener().OnAskCover(candidate);
    Tell(ArenaAskCover{candidate.id});
}
