// Side turns in the scene: setting a side up for the mission, beginning and
// ending its turns with the units' per-turn bookkeeping, and the next side
// that may still play.

#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVPlaySideSetup.h"

#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_town.h"
#include "kernel/zp_log.h"

#include <cstring>

namespace {

// The world-map skills (those marked globalskill) get their uses back at the
// start of each of the side's turns; battle skills wait for the next battle.
void RenewWorldMapSkills(MRVUNIT& unit)
{
    // The revision goes up only if some skill was really renewed, so a unit without world-map
    // skills keeps its number.
    bool renewed = false;
    for (MRVUNITSKILL& entry : unit.skills.entries)
        if (entry.skill && entry.skill->globalskill)
        {
            entry.usesLeft = entry.uses;
            renewed = true;
        }
    if (renewed)
        ++unit.skills.revision;
}

// Runs the start of a turn for one unit; ProcessSideUnitsTurn calls it for party members and for
// garrison units. The stats are recomputed after the effects and the recovery, so they reflect
// both. A unit that dies in here is not removed at once: the caller clears the dead away after its
// loops.
void StartUnitTurn(MRVUNIT& unit)
{
    unit.StartSideTurnEffects();
    unit.ApplyRecovery();
    unit.UpdateStats();
    RenewWorldMapSkills(unit);
    ++unit.turnCounter;
    unit.viewRefresh = true;
}

} // namespace

// Prepares a side before its first turn; an unknown race name changes nothing. The fields taken
// from the setup stay as they were when the race has no setup.
void GMMRV_ARENA_SCENE::InitPlaySide(const char* raceName, uint32_t defaultTeam)
{
    MRV_PLAYSIDE* side = FindPlaySide(raceName);
    if (!side)
        return;
    side->team = defaultTeam;
    if (const PlaySideSetup* setup = FindPlaySideSetup(side->raceName.GetText(), false))
    {
        // Values 0 to 2 are kept and a larger one becomes 1, so a lord_type of 5 is stored as 1.
        side->lordType = setup->lord_type < 3 ? setup->lord_type : 1;
        side->firstTurnIncomePercent = PlaySideSetupPercent(setup->start_bonus);
        side->incomePercent = PlaySideSetupPercent(setup->res_grow);
        side->experiencePercent = PlaySideSetupPercent(setup->exp_grow);
        // A team of -1 in the setup means no choice, and the defaultTeam set above stays.
        if (setup->team != -1)
            side->team = uint32_t(setup->team);
        side->connected = setup->connected;
        side->playerType = setup->playerType;
        side->pauseTime = setup->pause_left;
    }
    for (int32_t& counter : side->turnCounters)
        counter = 0;
    if (const SceneGame* game = GetSceneGame())
    {
        game->GetPlaySideIcon(side->raceName.GetText(), side->iconName);
        // Every side but the neutral one gets its logic owner and tree.
        game->InitSideLogic(*side);
    }
}

// Hands the turn to sideName: first the bookkeeping of the units, then the events of a new turn,
// then the choice of the active unit and town. With skip set, neither the bookkeeping nor the
// events run, but the side still becomes current and its turn is recorded. The result is that of
// SetActiveUnit, which also accepts an empty id, so a side without units can still return true.
bool GMMRV_ARENA_SCENE::BeginSideTurn(const char* sideName, int32_t turn, bool skip)
{
    LogTrace("side: %s, turn: %d\n", sideName ? sideName : "", turn);
    CString previous = CurrentSide;
    // A side that has not played yet has no turn to end, so its name is dropped and its units'
    // end-of-turn effects do not run. The neutral side is exempt from this test.
    if (!previous.EqualNoCase("neutral"))
    {
        const MRV_PLAYSIDE* before = FindPlaySide(previous.GetText());
        if (!before || before->lastPlayedTurn == 0)
            previous = "";
    }
    MRV_PLAYSIDE* side = FindPlaySide(sideName);
    if (!side)
        return false;
    // Set only after the side was found, so a call with an unknown name leaves the current side as
    // it was.
    CurrentSide = sideName;
    SceneGame* game = GetSceneGame();
    if (game)
    {
        if (!side->raceName.EqualNoCase("neutral"))
            game->ForgetCachedPlayerSide();
        // A hot-seat side played at this machine takes the seat.
        if (game->IsHotSeatGame() && game->IsLocalSide(side))
        {
            PlayerSide = side->raceName;
            game->PlayModeMusic();
        }
        game->ShowSideTurnView(*side);
    }
    if (!skip && turn != 0)
        ProcessSideUnitsTurn(previous.GetText(), sideName);
    // Compares with the last turn played, which is overwritten only further down. With
    // lastPlayedTurn 3 and turn 4 the notices go out; a second call with turn 4 finds 4 < 4 false
    // and does not repeat them.
    if (side->lastPlayedTurn < turn && !skip)
    {
        NotifyMapObjectsSideTurn(previous.GetText(), sideName);
        // The first turn has no played turn before it, so playedTurns starts to rise with the
        // second.
        if (side->lastPlayedTurn != 0)
            ++side->playedTurns;
        if (game)
        {
            game->SendScriptEvent(side->raceName.GetText(), "", "SideTurn", turn);
            if (game->IsLocalSide(side))
                game->SendScriptEvent("", "", "PlayerTurn", turn);
        }
    }
    side->lastPlayedTurn = turn;
    side->spellCounter = 0;
    // The remembered unit may be gone by now; then the side's first listed unit takes its place.
    ZPUID first = side->rememberedUnit;
    if (!MRVUNIT::FromId(first))
        first = FindFirstSideUnit(sideName, false);
    const bool selected = SetActiveUnit(first);
    SelectSideTown(sideName);
    return selected;
}

// A side without any town leaves SelectedTownId as it was.
void GMMRV_ARENA_SCENE::SelectSideTown(const char* sideName)
{
    // The capital first; without one the side's first town.
    for (const ZPUID& townId : Towns)
        if (const UnitTown* town = UnitTown::FromId(townId))
            if (town->capital && TextEqualNoCase(town->side.GetText(), sideName))
            {
                SelectedTownId = townId;
                return;
            }
    for (const ZPUID& townId : Towns)
        if (const UnitTown* town = UnitTown::FromId(townId))
            if (TextEqualNoCase(town->side.GetText(), sideName))
            {
                SelectedTownId = townId;
                return;
            }
}

// The neutral side follows every ended turn: it becomes current and its units start their turn,
// while those of the side that just finished end theirs. The next BeginSideTurn then finds neutral
// as the previous side.
void GMMRV_ARENA_SCENE::EndSideTurn()
{
    const CString previous = CurrentSide;
    CurrentSide = "neutral";
    ProcessSideUnitsTurn(previous.GetText(), "neutral");
}

// Ends the turn for units of one side and starts it for those of the other, in a single pass over
// the map and one over the garrisons. If the starting side is unknown, nothing happens at all, not
// even the ending side's effects. A unit's own side decides for its whole party.
void GMMRV_ARENA_SCENE::ProcessSideUnitsTurn(const char* ending, const char* starting)
{
    if (!FindPlaySide(starting))
        return;
    // A copy, because effects run inside the loop and may add units to the scene or take them
    // away. An id that stops resolving meanwhile is skipped.
    const CDynamicArray<ZPUID> placed = Units;
    for (const ZPUID& unitId : placed)
    {
        MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit)
            continue;
        // End effects come before start effects, which matters when both names are the same side.
        if (TextEqualNoCase(unit->side.GetText(), ending))
            for (uint32_t i = 0; MRVUNIT* member = unit->GetPartyMember(i); ++i)
                member->EndSideTurnEffects();
        if (!TextEqualNoCase(unit->side.GetText(), starting))
        {
            unit->ResetStates(true);
            continue;
        }
        for (uint32_t i = 0; MRVUNIT* member = unit->GetPartyMember(i); ++i)
            StartUnitTurn(*member);
        // There are two counters of spent moves: mode 1 uses the second and any other mode the
        // first. Only the one for the unit's present mode is cleared.
        unit->movesSpent[unit->mode == 1 ? 1 : 0] = 0;
        unit->ResetStates(true);
    }
    for (const ZPUID& townId : Towns)
    {
        const UnitTown* town = UnitTown::FromId(townId);
        if (!town)
            continue;
        // Garrison units get the same effects but no reset of states or spent moves.
        for (const ZPUID& garrisonId : town->garrison)
            if (MRVUNIT* unit = MRVUNIT::FromId(garrisonId))
            {
                if (TextEqualNoCase(unit->side.GetText(), ending))
                    unit->EndSideTurnEffects();
                if (TextEqualNoCase(unit->side.GetText(), starting))
                    StartUnitTurn(*unit);
            }
    }
    // Recovery and effects may have killed: the dead leave the map.
    if (SceneGame* game = GetSceneGame())
        game->CleanupDeadUnitsOfSideTurn();
}

// Goes through Sides in order and returns the first that has not played this turn and still has a
// unit with hit points or a town. With turn 4, a side whose lastPlayedTurn is 4 is passed over and
// one with 3 qualifies. An empty name means that nobody is left to play.
CString GMMRV_ARENA_SCENE::FindLivingRivalSide(int32_t turn, bool skipPlayer) const
{
    for (uint32_t i = 0; i < Sides.GetCount(); ++i)
    {
        const MRV_PLAYSIDE* side = Sides.Get(i);
        const char* name = side->raceName.GetText();
        if (strcmp(name, "neutral") == 0 || side->lastPlayedTurn == turn)
            continue;
        if (skipPlayer && strcmp(name, PlayerSide.GetText()) == 0)
            continue;
        bool living = false;
        for (const ZPUID& unitId : Units)
            if (const MRVUNIT* unit = MRVUNIT::FromId(unitId))
                if (unit->hp > 0 && TextEqualNoCase(unit->side.GetText(), name))
                    living = true;
        // A town alone keeps a side in the game, even with no unit on the map.
        for (const ZPUID& townId : Towns)
            if (const UnitTown* town = UnitTown::FromId(townId))
                if (TextEqualNoCase(town->side.GetText(), name))
                    living = true;
        if (living)
            return side->raceName;
    }
    return CString();
}
