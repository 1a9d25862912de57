// The arena frame step: the scene's own frame, the check for a decided
// battle, and the state machine of rounds and turns (the banners at the
// start and end of a round, the active unit's turn, the cover strike), the
// damage of a battle that lasts too long, the unseen-battle switch and the
// tests other parts ask about the arena's state.
#include "game/core/gmMRVCore.h"

#include "game/core/view/gmMRVCoreView.h"
#include "game/core/world/gmMRVCoreWorldMap.h"
#include "game/scene/gmMRVArenaBanner.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_screen_notices.h"
#include "game/units/zp_unit_states.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_settings_store.h"
#include "kernel/zp_translate.h"
#include "scene/zp_arena_camera.h"

#include <Headers/igui.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// A kernel variable wins over the settings store, and the fallback is used only when neither holds
// the name.
int32_t ArenaLoopSetting(const char* name, int32_t fallback)
{
    bool found = false;
    int32_t value = g_kernel ? g_kernel->GetIntVar(name, &found) : 0;
    if (!found && g_settingsStore)
        found = g_settingsStore->ReadInt(name, value);
    return found ? value : fallback;
}

// The states that end a turn by themselves. Both the acting unit and a covering unit are judged by
// this list.
bool IsTurnOverState(int32_t state)
{
    return state == MRV_STATE_FINISHED || state == MRV_STATE_DEAD || state == MRV_STATE_WAITING ||
           state == MRV_STATE_USE_ARENA_ITEM;
}

// Gives the unit's death: at once, or when its running effect ends.
void KillNow(MRVUNIT& unit)
{
    unit.hp = 0;
    if (unit.applyingEffect)
        unit.killPending = true;
    else
        unit.Kill();
}

// The round-limit texts at the screen's centre.
void ShowDurationMessage(GMMRVCORE& core, const char* textId)
{
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    const int32_t colour = ArenaLoopSetting("DamageBattleMessageColor", int32_t(0xffff4040u));
    core.ShowBattleMessage("Linotype_32_border", uint32_t(colour), centre, TranslateText(textId, textId));
}

} // namespace

// Seconds of unscaled frame time after which PlayBannerAction ends a banner that still reports
// itself busy.
constexpr float kBannerActionLimit = 10.0f;

// The share is worked out in 64 bits, so a large maxHp times percent cannot overflow. The result
// is at least 1 and at most the remaining hp: with maxHp 250, hp 30 and 20 percent, 50 is cut to
// 30; with maxHp 3 the share rounds down to 0 and is raised to 1.
int32_t GetBattleDurationDamage(int32_t maxHp, int32_t hp, int32_t percent)
{
    int32_t damage = int32_t(int64_t(maxHp) * percent / 100);
    damage = std::max(damage, 1);
    return std::min(damage, hp);
}

// Any one of these conditions is enough. Spent action points end the turn even if movement is
// left.
bool CoreBattle::IsUnitTurnOver(MRVUNIT& unit)
{
    return IsTurnOverState(unit.GetState()) || unit.hp <= 0 || unit.arenaTurnDone || unit.GetActionPoints() <= 0 ||
           unit.outOfBattle;
}

// One step runs in a fixed order: exit countdown, scene frame, result check, then the state
// machine. States 0 and 1 are the banners opening the battle, 2 a unit's turn, 3 a cover strike, 4
// and 5 the banners between rounds, and 6 the finish.
void CoreBattle::UpdateArenaBattle()
{
    if (core.gameMode != MRV_GAME_MODE_ARENA)
        return;
    // The machine acting at the step's start speaks for the arena during
    // the step: the battle's end it finds, the next side or unit it hands
    // the arena to.
    struct HandOver
    {
        bool& flag;
        // Clearing in the destructor drops the flag on every way out of the step, the early
        // returns included.
        ~HandOver() { flag = false; }
    } handOver{netArenaHandOver};
    netArenaHandOver = core.networkGame && core.localTurn;
    // 1: the exit countdown of a network battle runs on real time.
    if (core.networkGame && arenaExitCountdown > 0.0f)
    {
        arenaExitCountdown -= core.frameStep;
        if (arenaExitCountdown <= 0.0f)
        {
            ExitArena();
            return;
        }
    }
    // 2: the scene's own frame, the right button's unit card first.
    core.arenaScene.HandleRightClick();
    core.arenaScene.RebuildTurnQueue();
    // A walking unit takes its next step once that step was checked for
    // cover (a cover taken ends the walk).
    if (arenaState == 2)
        core.arenaScene.CheckPendingCovers();
    // Only the scene runs on scaled time; the exit countdown and the banners use the plain frame
    // step.
    core.arenaScene.UpdateArena(core.frameStep * core.arenaTimeScale);
    // The blows of the frame answer with their event skills (the records
    // keep the arena busy until they are worked off).
    {
        // A copy is walked, so changes to the scene's list during the event skills cannot upset
        // the loop.
        const CDynamicArray<ZPUID> units = core.arenaScene.Units;
        for (const ZPUID& id : units)
            if (MRVUNIT* unit = MRVUNIT::FromId(id))
                if (!unit->attackerRecords.empty() && !unit->applyingEffect)
                    unit->ProcessEventSkills();
    }

    // 3: is the battle decided?
    int32_t code = 0;
    CString winner;
    // No result is looked for while banners play, in states 0, 1, 4 and 5.
    if (arenaState >= 2 && arenaState != 4 && arenaState != 5)
    {
        code = core.arenaScene.GetBattleResult(winner);
        if (core.arenaScene.Units.GetCount() == 0)
        {
            LogTrace("Finish battle with no units");
            code = 2;
        }
        // State 6 forces an end even where the scene itself reports no result, for instance when
        // no unit could be picked for the next turn.
        if (arenaState == 6)
        {
            if (core.battleFinishState == 0)
                LogTrace("Finish battle - finish mode");
            code = 2;
        }
    }
    // 4: the end waits for the units to come to rest.
    if (code != 0)
    {
        // Returning here leaves the state as it is, so the result is worked out again next frame
        // until the field is at rest and the network hold is gone.
        if (core.arenaScene.IsAnyUnitBusy() || networkHold)
            return;
        if (!RunBattleEnd(winner))
            return;
    }

    // 5: the states, as many as change within the frame.
    const ZPUID frameUnit = core.arenaScene.GetActiveUnit();
    // Several quick changes, such as a missing banner followed by the next one, pass in one frame.
    // The bound of 16 keeps a ring of states from holding the frame forever.
    for (int32_t guard = 0; guard < 16; ++guard)
    {
        const int32_t before = arenaState;
        // A state change may hand the arena to another machine: who acts
        // is decided again for every state.
        if (core.networkGame)
            core.Net().Net_RefreshLocalTurn();
        netArenaHandOver = core.networkGame && core.localTurn;
        switch (arenaState)
        {
        case 0:
        case 4:
            // arenaPhaseDone remembers that the banner has finished. A machine that does not hold
            // the turn can then wait here without starting the banner again.
            if (!arenaPhaseDone && !PlayBannerAction(core.arenaScene.PlayerBanner.get(), arenaState == 0))
                arenaPhaseDone = true;
            if (arenaPhaseDone && core.Net_IsLocalTurnOrOffline())
            {
                arenaPhaseDone = false;
                arenaState = arenaState + 1;
                core.Net().Net_SendUnitDataCheck(arenaState);
            }
            break;
        case 1:
        case 5:
        {
            const bool start = arenaState == 1;
            if (!arenaPhaseDone && !PlayBannerAction(core.arenaScene.EnemyBanner.get(), start))
            {
                arenaPhaseDone = true;
                if (!start)
                {
                    // The round is counted when the second closing banner ends. arenaPhaseDone is
                    // already set by then, so a machine waiting for the turn does not count the
                    // round or deal its damage twice.
                    ++battleRound;
                    ApplyBattleDurationDamage();
                }
            }
            if (arenaPhaseDone && core.Net_IsLocalTurnOrOffline())
            {
                arenaPhaseDone = false;
                // With no unit able to act there is no turn to begin, and the battle goes to its
                // finish.
                if (!StartFirstUnitTurn())
                    arenaState = 6;
                else
                {
                    // After a round change the picked unit gets the full start of a turn. At the
                    // opening of the battle StartFirstUnitTurn alone makes it active.
                    if (!start)
                        BeginUnitTurn();
                    arenaState = 2;
                }
            }
            break;
        }
        case 2: arenaState = UpdateActiveUnitTurn(); break;
        case 3:
            // The acting unit's turn ends only after the cover strike is over, and only the
            // machine holding the turn ends it.
            if (UpdateCoverAction())
                break;
            ClearCoverState();
            if (core.Net_IsLocalTurnOrOffline())
                arenaState = EndUnitTurn();
            break;
        default: break;
        }
        if (arenaState == before || arenaState == 6)
            break;
        // Once the turn has passed to another unit the loop stops, so that unit first acts in the
        // next frame.
        if (arenaState == 2 && core.arenaScene.GetActiveUnit() != frameUnit)
            break;
    }
    if (core.networkGame)
        core.Net().Net_RefreshLocalTurn();
    // 6
    if (arenaExitCountdown < 0.0f && code == 1)
        battleDecided = true;
    // 7
    RefreshArenaMarkers();
    LogPlayerWait();
}

// The order of the tests is the priority: a finished battle hides any wait, and an open cover
// question comes before the unit's own turn. A unit counts as waiting only when it is local, alive
// and idle, its turn is not over and nothing on the field is busy.
CoreBattle::PlayerWait CoreBattle::WaitsForLocalPlayer() const
{
    if (core.gameMode != MRV_GAME_MODE_ARENA || arenaState == 6 || battleDecided || core.battleFinishState != 0)
        return PlayerWait::over;
    if (core.coreFlags & 0x20u)
        return PlayerWait::cover;
    MRVUNIT* active = MRVUNIT::FromId(core.arenaScene.GetActiveUnit());
    if (arenaState == 2 && active && core.IsLocalUnit(active) && active->hp > 0 &&
        active->GetState() == MRV_STATE_IDLE && !core.arenaScene.IsAnyUnitBusy() && !IsUnitTurnOver(*active))
        return PlayerWait::unit;
    return PlayerWait::none;
}

// Describes the current wait as one line and writes it to the trace only when it differs from the
// last one kept, so a long wait does not fill the trace.
void CoreBattle::LogPlayerWait()
{
    // Under the automatic battle the computer answers for the player.
    const PlayerWait wait = core.gameMode == MRV_GAME_MODE_ARENA && !(core.coreFlags & 0x01u) && !observerMode
                                ? WaitsForLocalPlayer()
                                : PlayerWait::none;
    auto name = [](const MRVUNIT* unit) { return unit && unit->unitId.GetText() ? unit->unitId.GetText() : "-"; };
    std::string line;
    if (wait == PlayerWait::cover)
        line = std::string("Arena waits for the cover answer of '") + name(MRVUNIT::FromId(core.coverUnit)) + "'";
    else if (wait == PlayerWait::unit)
    {
        MRVUNIT* active = MRVUNIT::FromId(core.arenaScene.GetActiveUnit());
        char head[160];
        std::snprintf(head, sizeof head, "Arena waits for '%s' at hex %d with %d action points, %d move points; field",
                      name(active), int(active->hex), int(active->GetActionPoints()),
                      int(active->GetRemainingMovePoints()));
        line = head;
        for (const ZPUID& id : core.arenaScene.Units)
        {
            MRVUNIT* unit = MRVUNIT::FromId(id);
            if (!unit)
                continue;
            char entry[160];
            // Each entry reads name, side, hex and hp of maximum: a unit on hex 12 with 30 of 40
            // points ends in ":12:30/40".
            std::snprintf(entry, sizeof entry, " %s:%s:%d:%d/%d", name(unit),
                          unit->side.GetText() ? unit->side.GetText() : "-", int(unit->hex), int(unit->hp),
                          int(unit->GetMaxHp()));
            line += entry;
        }
    }
    if (line == loggedWait)
        return;
    // The empty line is kept as well. A wait that ends and later returns with the same text is
    // therefore logged again.
    loggedWait = line;
    if (!line.empty())
        LogTrace("%s", line.c_str());
}

// Copies the battle's state into the scene's marker inputs, then has the scene work out the move
// and target markers and apply them to the hexes. The inputs must be filled first, because the
// marker updates come straight after.
void CoreBattle::RefreshArenaMarkers()
{
    MRVARENAMARKERINPUTS& in = core.arenaScene.MarkerInputs;
    in.gridDisplayMode = gridMode;
    in.coreFlags = core.coreFlags;
    in.debugToggle = core.debugToggle;
    // Choosing a covering unit: one is offered here or to a peer, or a
    // cover is pending.
    in.choosingCover = coverPending || (core.coreFlags & (0x20u | 0x100u)) != 0;
    in.targetingMode = core.targetingKind;
    in.skillTargetKind = core.chosenSkill ? core.chosenSkill->cast_target : 0;
    in.mouseOverInterface = core.World().IsMouseOverGui();
    in.cameraRotating = core.arenaCamera && core.arenaCamera->rotating;
    in.pathArrows = core.View().GetPathArrows(1);
    // The callbacks are bound once, with the first one standing for all four. They hold this
    // object's pointer, so they must not be called after it is gone.
    if (!in.isControlledSide)
    {
        in.isControlledSide = [this](const MRVUNIT& unit)
        { return core.IsControlledSide(core.GetPlaysideByRaceName(unit.side.GetText() ? unit.side.GetText() : ""), true); };
        in.collectSkillTargets = [this](int32_t hex, CDynamicArray<ZPUID>& out)
        { core.Actions().CollectSkillTargets(hex, nullptr, &out); };
        in.canUseSkillOn = [this](const MRVUNIT& unit) { return core.Actions().CanUseSkillOn(&unit); };
        in.collectCoveringUnits = [this](MRVUNIT& mover, int32_t hex, CDynamicArray<ZPUID>& out)
        { CollectCoverCandidates(out, mover, hex, -1, true); };
    }
    core.arenaScene.UpdateMoveMarkers();
    core.arenaScene.UpdateTargetMarkers();
    core.arenaScene.ApplyHexMarkers();
}

// Returns true while the banner is still playing. False means that it has ended, could not start
// or does not exist, and the caller treats all three as a finished phase.
bool CoreBattle::PlayBannerAction(ArenaBanner* banner, bool roundStart)
{
    if (!banner)
        return false;
    // The acting flag makes the start happen once; later frames only advance the animation and its
    // clock.
    if (!banner->acting)
    {
        if (!banner->StartTurnAction(roundStart ? 1 : 0))
            return false;
        bannerActionTime = 0.0f;
    }
    banner->Update(core.frameStep);
    bannerActionTime += core.frameStep;
    // An animation whose end never comes (no skeleton drawn, a broken
    // model) must not hold the battle: it is ended after a while.
    if (banner->IsBusy() && bannerActionTime < kBannerActionLimit)
        return true;
    if (banner->IsBusy())
        LogWarning("banner action of '%s' ended after %.0f s", banner->side.GetText(), double(bannerActionTime));
    banner->acting = false;
    core.arenaScene.PlaceUnitsOnHexes(false);
    return false;
}

// Picks and activates a unit without resetting its states. False tells the caller that nobody can
// act.
bool CoreBattle::StartFirstUnitTurn()
{
    MRVUNIT* unit = PickNextUnit();
    if (!unit)
        return false;
    core.arenaScene.SetActiveUnit(unit->id);
    ++battleActivations;
    core.Net().Net_SendUnitDataCheck(2);
    return true;
}

// Returns the arena's next state: 2 to stay in this turn, 3 for a cover strike, 6 when the active
// unit is gone, or whatever EndUnitTurn decides.
int32_t CoreBattle::UpdateActiveUnitTurn()
{
    MRVUNIT* unit = MRVUNIT::FromId(core.arenaScene.GetActiveUnit());
    if (!unit)
        return 6;
    // While a cover is decided (here, or on the machine this one waits for)
    // the active unit does nothing.
    if (core.arenaScene.IsAnyUnitBusy() || (core.coreFlags & (0x20u | 0x100u)))
        return 2;
    // A local unit takes the player's input unless this machine only observes. Other units are
    // played by the computer, and only on the machine that holds the turn.
    const bool local = core.IsLocalUnit(unit);
    if (local && !observerMode)
        core.Actions().UpdateLocalUnitInput(unit);
    else if (core.Net_IsLocalTurnOrOffline())
        RunComputerUnit(unit);
    // Busy units are tested a second time because the input or the computer may just have given an
    // order. The turn must not end before that order has played out.
    if (!core.Net_IsLocalTurnOrOffline() || !core.gameRunning || core.IsNetworkWaiting() ||
        core.arenaScene.IsAnyUnitBusy() || !IsUnitTurnOver(*unit))
        return 2;
    if (coverPending && MRVUNIT::FromId(core.coverUnit) && StartCoverStrike())
        return 3;
    ClearCoverState();
    return EndUnitTurn();
}

// True while the covering unit is still acting. A missing unit counts as finished, so the battle
// cannot hang on it.
bool CoreBattle::UpdateCoverAction()
{
    MRVUNIT* cover = MRVUNIT::FromId(core.coverUnit);
    if (!cover)
        return false;
    if (core.arenaScene.IsAnyUnitBusy())
        return true;
    // A cover that fell during its strike is put into the finished state, which the test below
    // then reads as over.
    if (cover->hp <= 0)
    {
        cover->ResetStates(false);
        cover->PushState(MRV_STATE_FINISHED, -1);
    }
    const int32_t state = cover->GetState();
    return !(IsTurnOverState(state) || state == MRV_STATE_IDLE || cover->arenaTurnDone || cover->outOfBattle);
}

// Closes the active unit's turn and returns the next state: 2 with a new active unit, 4 when the
// round is over, 6 when nobody is left to act.
int32_t CoreBattle::EndUnitTurn()
{
    // A request to show an unseen battle again is carried out here, between two turns.
    EndUnseenBattle();
    core.ClearTargeting();
    if (core.View().GetCursorCount() > 0)
        core.SetCursor(0);
    core.arenaScene.PlaceUnitsOnHexes(false);
    if (MRVUNIT* unit = MRVUNIT::FromId(core.arenaScene.GetActiveUnit()))
    {
        if (unit->GetState() == MRV_STATE_USE_ARENA_ITEM)
        {
            // The unit moves on in the queue first and is then marked out of the battle, so
            // PickNextUnit passes it over from now on.
            core.arenaScene.AdvanceTurnQueue(unit->id, initiativeDecrement);
            unit->ResetStates(false);
            unit->outOfBattle = true;
        }
        else
        {
            core.arenaScene.AdvanceTurnQueue(unit->id, initiativeDecrement);
            // The unit's next turn starts with its movement and action
            // points whole again.
            unit->movesSpent[1] = 0;
            unit->spentAp = 0;
        }
    }
    MRVUNIT* next = PickNextUnit();
    if (!next)
        return 6;
    // A next unit whose counter lies beyond the current round means that this round is used up.
    // With battleRound 3 and a counter of 4, the closing banners play, the round becomes 4 and the
    // unit is picked again.
    if (next->arenaCounters[1] > battleRound)
    {
        core.arenaScene.SetActiveUnitId(ZPUID());
        core.Net().Net_SendUnitDataCheck(4);
        return 4;
    }
    core.arenaScene.SetActiveUnit(next->id);
    core.Net().Net_SendUnitDataCheck(2);
    BeginUnitTurn();
    return 2;
}

// The head of the rebuilt queue is taken if it can act; otherwise the first fit unit in queue
// order is. Null means that nobody can act.
MRVUNIT* CoreBattle::PickNextUnit()
{
    core.arenaScene.RebuildTurnQueue();
    if (core.arenaScene.Units.GetCount() == 0)
        return nullptr;
    MRVUNIT* head = MRVUNIT::FromId(core.arenaScene.Units[0]);
    if (head && head->hp > 0 && !head->outOfBattle && !head->disabled)
        return head;
    const CDynamicArray<ZPUID> units = core.arenaScene.Units;
    for (const ZPUID& id : units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(id);
        if (!unit)
            continue;
        // A summon whose summoner no longer exists dies during the search. Its hp is then 0, so
        // the next test rejects it.
        if (unit->summon && unit->hp > 0 && !MRVUNIT::FromId(unit->summoner))
            KillNow(*unit);
        if (unit->hp > 0 && !(unit->desc && unit->desc->wall) && !unit->disabled && !unit->outOfBattle)
            return unit;
    }
    return nullptr;
}

void CoreBattle::BeginUnitTurn()
{
    MRVUNIT* unit = MRVUNIT::FromId(core.arenaScene.GetActiveUnit());
    if (!unit)
        return;
    if (core.Net_IsLocalTurnOrOffline())
    {
        // Only the machine holding the turn restarts the turn clock.
        core.Turns().turnTimeElapsed = 0.0f;
        core.Turns().turnStartTime = 0;
    }
    ++battleActivations;
    // Each unit is listed once, however many turns it gets.
    if (IndexOfUid(battleActedUnits, unit->id) < 0)
        battleActedUnits.Add(unit->id);
    // A new turn: nobody has covered yet.
    coveredThisTurn.RemoveAll();
    const int32_t state = unit->GetState();
    // Units that are dead, dying or being hit keep their states, so that the reset does not cut
    // those short.
    if (state != MRV_STATE_DEAD && state != MRV_STATE_DYING && state != MRV_STATE_HIT)
        unit->ResetStates(false);
    core.arenaScene.PlaceUnitsOnHexes(false);
}

// A fallen unit, or an idle one that is done or stopped, is put into the finished state, which
// lets IsUnitTurnOver end its turn. Any other unit takes a step of the battle logic.
void CoreBattle::RunComputerUnit(MRVUNIT* unit)
{
    if (battleDecided || !unit)
        return;
    if (unit->hp <= 0 || (unit->GetState() == MRV_STATE_IDLE && (unit->arenaTurnDone || unit->stopped)))
    {
        unit->ResetStates(true);
        unit->PushState(MRV_STATE_FINISHED, -1);
        return;
    }
    StepBattleLogic(*unit);
}

void CoreBattle::KillSummonsOf(const ZPUID& summoner)
{
    if (core.gameMode != MRV_GAME_MODE_ARENA)
        return;
    // The list is copied first, since a death may change the scene's own list.
    const CDynamicArray<ZPUID> units = core.arenaScene.Units;
    for (const ZPUID& id : units)
        if (MRVUNIT* unit = MRVUNIT::FromId(id))
            if (unit->hp > 0 && !unit->outOfBattle && !unit->removed && unit->summon && unit->summoner == summoner)
                KillNow(*unit);
}

// Runs right after the round was counted up. A limit of 0 or -1 turns it off. With a limit of 10,
// nothing happens up to battleRound 8, 9 brings only the warning, and from 10 on every round hurts
// the living units.
void CoreBattle::ApplyBattleDurationDamage()
{
    const int32_t limit = battleDurationLimit;
    if (limit == 0 || limit == -1 || battleRound + 1 < limit)
        return;
    if (battleRound + 1 == limit)
    {
        ShowDurationMessage(core, "str_end_battle_duration");
        core.Listener().OnBattleDurationWarning();
        return;
    }
    ShowDurationMessage(core, "str_damage_battle_duration");
    const int32_t percent = ArenaLoopSetting("DamageAfterBattleDuration", 20);
    const CDynamicArray<ZPUID> units = core.arenaScene.Units;
    for (const ZPUID& id : units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(id);
        if (!unit || unit->outOfBattle || unit->hp <= 0 || unit->removed)
            continue;
        const int32_t damage = GetBattleDurationDamage(unit->GetMaxHp(), unit->hp, percent);
        // The damage never exceeds the unit's hp, so hp stops at exactly 0 and the death below
        // follows.
        unit->hp -= damage;
        LogTrace("finish damage '%s' : %d", unit->unitId.GetText(), damage);
        core.Listener().OnBattleDurationDamage(*unit, damage);
        if (unit->hp <= 0)
        {
            unit->PlayDeathFx();
            KillNow(*unit);
        }
    }
}

// Switches the kernel to fixed steps of 1 and later restores its former stepping. The early return
// for an unchanged state matters: a second switch on would otherwise save the unseen values over
// the real ones.
void CoreBattle::SetKernelUnseen(bool on)
{
    KernelStep& kept = kernelStepBeforeUnseen;
    if (!g_kernel || on == kept.set)
        return;
    if (on)
    {
        kept.fixed = g_kernel->fixedStepEnabled;
        kept.step = g_kernel->fixedStep;
        g_kernel->fixedStepEnabled = true;
        g_kernel->fixedStep = 1.0f;
    }
    else
    {
        g_kernel->fixedStepEnabled = kept.fixed;
        g_kernel->fixedStep = kept.step;
    }
    kept.set = on;
    g_kernel->unseenSimulation = on;
}

// Going unseen happens at once, while coming back is only noted and waits for EndUnseenBattle at
// the end of a unit's turn.
void CoreBattle::SetArenaInvisible(bool unseen)
{
    if (unseen == battleUnseen)
        return;
    if (!unseen)
    {
        battleVisiblePending = true;
        return;
    }
    if (battleVisiblePending)
        return;
    SetKernelUnseen(true);
    // This bit hands the local units to the computer, as no player can give orders while the
    // battle is unseen.
    core.coreFlags |= 1u;
    // A cover decision held for the player is taken as accepted.
    if (core.coreFlags & 0x20)
        FinishCover(true);
    battleUnseen = true;
    // The stand-in screen takes the HUD's place and stops the scene's
    // drawing until the battle is shown again.
    core.Screens().CloseInterface("ArenaInterface");
    core.ShowInterface("ArenaInvisibleInterface", false);
}

void CoreBattle::EndUnseenBattle()
{
    if (!battleVisiblePending)
        return;
    if (!battleHidden)
    {
        SetKernelUnseen(false);
        core.Screens().CloseInterface("ArenaInvisibleInterface");
    }
    core.coreFlags &= ~1u;
    battleVisiblePending = false;
    battleUnseen = false;
    // In state 6 the battle is finishing, so its HUD is not opened again.
    if (!battleHidden && core.gameMode == MRV_GAME_MODE_ARENA && arenaState != 6)
        core.ShowInterface("ArenaInterface", false);
    core.Tell(ArenaRebuildUnitPanels{});
}

void CoreBattle::OpenBattleScreen()
{
    battleHidden = core.Net().Net_IsBattleHidden();
    if (battleHidden)
    {
        SetKernelUnseen(true);
        core.ShowInterface("ArenaInvisibleInterface", false);
        return;
    }
    core.ShowInterface("ArenaInterface", false);
}

bool CoreBattle::IsArenaBannerPhase() const
{
    return arenaState == 0 || arenaState == 1 || arenaState == 4 || arenaState == 5;
}

// Packs the state into bits: 1 for busy or a pending cover, 2 for unseen, 4 for hidden. An unseen
// battle with a busy unit gives 3; outside the arena the answer is 0.
int32_t CoreBattle::GetArenaStateFlags() const
{
    if (core.gameMode != MRV_GAME_MODE_ARENA)
        return 0;
    int32_t flags = 0;
    if (coverPending || core.arenaScene.IsAnyUnitBusy())
        flags |= 1;
    if (battleUnseen)
        flags |= 2;
    if (battleHidden)
        flags |= 4;
    return flags;
}

// A battle can be saved only during a unit's turn, with the field at rest, no cover pending and a
// result that counts. Game modes not named here refuse saving.
bool GMMRVCORE::CanSaveGame() const
{
    switch (gameMode)
    {
    case MRV_GAME_MODE_WORLD_MAP: return !worldScriptSuspended && !saveBlocked && !worldScene.IsAnyUnitBusy();
    case MRV_GAME_MODE_ARENA:
        return !combat.coverPending && combat.battleResultCounts && combat.arenaState == 2 &&
               !arenaScene.IsAnyUnitBusy();
    case MRV_GAME_MODE_TOWN_VIEW:
    case MRV_GAME_MODE_TOWN_UNITS:
    case MRV_GAME_MODE_PARTY_INVENTORY:
    case MRV_GAME_MODE_INVENTORY: return !worldScriptSuspended;
    default: return false;
    }
}
