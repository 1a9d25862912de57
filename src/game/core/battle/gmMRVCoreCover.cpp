// Cover in battle: the enemies entitled to strike the active unit when it
// leaves their attack range or attacks within it, offered one after the
// other to their owners (at once for the computer and automatic battles,
// through the HUD for the local player, by a network request for a peer),
// the accepted cover, the declined one and the strike at the turn's end.
#include "game/core/battle/gmMRVCoreBattle.h"

#include "game/core/gmMRVCore.h"

#include "game/units/gmMRVStats.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_unit_states.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_translate.h"

#include <strings.h>

namespace {

// Whether the unit can strike a unit standing on the hex from where it
// stands: the hex within its attack range (at least the next hex).
bool CanStrikeHex(MRVUNIT& unit, int32_t hex, const HexGraph* graph)
{
    if (!graph || unit.hex < 0 || hex < 0 || uint32_t(unit.hex) >= graph->grid.cellCount ||
        uint32_t(hex) >= graph->grid.cellCount)
        return false;
    unit.UpdateStats();
    const int32_t range = unit.stats.GetAtckRange();
    return graph->grid.AreCellsConnected(uint32_t(unit.hex), uint32_t(hex), uint32_t(range > 1 ? range : 1));
}

} // namespace

bool GMMRVCORE::RequestCover(MRVUNIT& attacker, int32_t hex)
{
    // The units ask with the hex a move is about to enter, or from the
    // attack step with the struck hex: an attack draws cover where the unit
    // stands.
    const bool attack = attacker.GetState() == MRV_STATE_ATTACK_AT_HEX;
    return combat.RequestCover(attacker, attack ? -1 : hex, attack);
}

void GMMRVCORE::ChooseCoverUnit(MRVUNIT& attacker, int32_t)
{
    combat.ChooseCoverUnit(&attacker);
}

void GMMRVCORE::ResetCoverForActivation()
{
    combat.coveredThisTurn.RemoveAll();
    combat.ClearCoverState();
}

bool CoreBattle::RequestCover(MRVUNIT& unit, int32_t hexLeft, bool attack)
{
    if (coverPending)
        return false;
    ClearCoverCandidates();
    if (!core.Net_IsLocalTurnOrOffline() || core.arenaScene.GetActiveUnit() != unit.id || !unit.IsAliveAndActive())
        return false;
    unit.UpdateStats();
    if (unit.stats.Paralize)
        return false;
    if (!CollectCoverCandidates(coverCandidates, unit, unit.hex, hexLeft, attack))
        return false;
    for (const ZPUID& id : coverCandidates)
        if (MRVUNIT* candidate = MRVUNIT::FromId(id))
        {
            candidate->ResetStates(false);
            candidate->PushState(MRV_STATE_COVER, -1);
        }
    unit.PushState(MRV_STATE_COVER, -1);
    core.Listener().OnRequestCover(unit, hexLeft, attack, coverCandidates);
    return true;
}

bool CoreBattle::CollectCoverCandidates(CDynamicArray<ZPUID>& out, MRVUNIT& unit, int32_t hex, int32_t hexLeft,
                                        bool attack) const
{
    out.RemoveAll();
    if (hexLeft == -1 && !attack)
        return false;
    const HexGraph* graph = core.arenaScene.GetGraph();
    for (const ZPUID& id : core.arenaScene.GetUnits())
    {
        MRVUNIT* other = MRVUNIT::FromId(id);
        if (!other || other == &unit ||
            strcasecmp(other->side.GetText() ? other->side.GetText() : "", unit.side.GetText() ? unit.side.GetText() : "") == 0 ||
            other->hp <= 0 || other->GetCoverPoints() <= 0 || !other->desc || other->outOfBattle ||
            IndexOfUid(coveredThisTurn, other->id) >= 0 || !CanStrikeHex(*other, hex, graph))
            continue;
        if (hexLeft != -1 && CanStrikeHex(*other, hexLeft, graph))
            continue;
        out.Add(other->id);
    }
    return out.GetCount() > 0;
}

bool CoreBattle::ChooseCoverUnit(MRVUNIT* active)
{
    if (coverCandidates.GetCount() == 0 || !active)
        return false;
    MRVUNIT* candidate = MRVUNIT::FromId(coverCandidates[0]);
    coverCandidates.RemoveAt(0);
    coverPending = true;
    core.coverUnit = candidate ? candidate->id : ZPUID();
    core.Listener().OnChooseCoverUnit(*active, candidate);
    active->UpdateStats();
    if (active->stats.flags[MRV_FLAG_IMMUNE_COVER])
    {
        core.ShowBattleMessage("Linotype_32_border", uint32_t(BattleMessageSettings::ErrorBattleMessageColor),
                               active->position, TranslateText("msg_Immune_Cover", "msg_Immune_Cover"));
        ApplyCover(false);
        return true;
    }
    if (candidate)
        candidate->ShowCover();
    if (core.networkGame && candidate && core.IsRemoteUnit(candidate))
    {
        // The machine of the covering unit's side decides; this one waits
        // for its answer and acts for nobody meanwhile (the request itself
        // still goes out as the acting machine's).
        core.Listener().OnSendCoverReq(candidate);
        core.Net().Net_SendCoverReq();
        core.coreFlags |= 0x100u;
        core.Net().netCoverWait = 0.0f;
        core.Net().Net_RefreshLocalTurn();
        return true;
    }
    if (!core.autoGameMode && candidate && core.IsLocalUnit(candidate) && !(core.coreFlags & 1u) &&
        !(core.coreFlags & 8u))
    {
        core.coreFlags |= 0x20u;
        core.Actions().ArenaHudAskCover(*candidate);
        return true;
    }
    ApplyCover(true);
    return true;
}

void CoreBattle::FinishCover(bool accept)
{
    core.coreFlags &= ~0x20u;
    core.Listener().OnFinishCover(accept);
    if (core.networkGame && (core.coreFlags & 0x200u))
    {
        core.Net().Net_SendArenaUnitState(accept);
        return;
    }
    ApplyCover(accept);
}

void CoreBattle::ClearCoverCandidates()
{
    for (const ZPUID& id : coverCandidates)
        if (MRVUNIT* candidate = MRVUNIT::FromId(id))
            candidate->ResetStates(false);
    coverCandidates.RemoveAll();
    coverCursor = 0;
}

void CoreBattle::ApplyCover(bool accept)
{
    MRVUNIT* active = MRVUNIT::FromId(core.arenaScene.GetActiveUnit());
    if (!active)
    {
        ClearCoverState();
        return;
    }
    MRVUNIT* cover = MRVUNIT::FromId(core.coverUnit);
    if (cover && accept)
    {
        core.Listener().OnApplyCover(*active, *cover);
        active->ResetStates(false);
        active->PushState(MRV_STATE_ATTACK_AT_HEX, active->IsHealer() ? active->hex : cover->hex);
        cover->spentCover += cover->ClampCoverPoints(1);
        cover->AddAttackerRecord(active, 8, cover->hex);
        if (IndexOfUid(coveredThisTurn, cover->id) < 0)
            coveredThisTurn.Add(cover->id);
        ClearCoverCandidates();
    }
    else
    {
        core.Listener().OnDeclineCover(*active, cover);
        declinedCoverUnit = core.coverUnit;
        if (cover)
        {
            cover->ResetStates(false);
            if (IndexOfUid(coveredThisTurn, cover->id) < 0)
                coveredThisTurn.Add(cover->id);
        }
        if (!ChooseCoverUnit(active))
        {
            ClearCoverState();
            // Only the cover wait itself is taken off the unit.
            if (active->GetState() == MRV_STATE_COVER)
                active->PopState();
        }
    }
    core.arenaScene.PlaceUnitsOnHexes(false);
}

bool CoreBattle::StartCoverStrike()
{
    MRVUNIT* cover = MRVUNIT::FromId(core.coverUnit);
    MRVUNIT* active = MRVUNIT::FromId(core.arenaScene.GetActiveUnit());
    if (!cover || !active || cover->hp <= 0 || active->hp <= 0 || cover->outOfBattle || active->outOfBattle)
        return false;
    cover->ResetStates(false);
    CDynamicArray<uint32_t> path, cells;
    CDynamicArray<ZPUID> units;
    if (!cover->FindPath(active->hex, path, cells, units))
        return false;
    // The other machines follow into the cover strike before its commands.
    if (core.networkGame)
        core.Net().Net_SendArenaCoverUnit();
    cover->SetActionPointsLeft(1);
    cover->StartAttack(active->hex, true);
    core.ShowBattleMessage("Linotype_32_border", uint32_t(BattleMessageSettings::DebuffBattleMessageColor),
                           cover->position, TranslateText("str_Cover", "str_Cover"));
    core.PlayUnitVoice(cover, 9, 1.0f);
    active->AddAttackerRecord(cover, 4, active->hex);
    core.Listener().OnStartCoverStrike(*cover, *active);
    return true;
}

void CoreBattle::ClearCoverState()
{
    coverPending = false;
    if (MRVUNIT* cover = MRVUNIT::FromId(core.coverUnit))
        cover->ResetStates(false);
    core.coverUnit = ZPUID();
    ClearCoverCandidates();
}
