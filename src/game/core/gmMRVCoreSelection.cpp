// The sides, the selection and the targeting state: which unit is selected
// or acting, which side acts, which side is the local player's, which spell
// or skill the player aims, and the trade with an adjacent ally.

#include "game/core/gmMRVCore.h"

#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVSpellDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_screen_notices.h"
#include "kernel/zp_log.h"

namespace {

// Names the modes in which GetActiveUnitId answers from the world scene's selection. The arena has
// its own branch there, and a mode in neither place has no active unit, so a new mode that shows
// the map selection must be added to this list.
bool WorldSelectionMode(int32_t mode)
{
    switch (mode)
    {
    case MRV_GAME_MODE_WORLD_MAP:
    case MRV_GAME_MODE_TOWN_UNITS:
    case MRV_GAME_MODE_PARTY_INVENTORY:
    case MRV_GAME_MODE_START_BATTLE:
    case MRV_GAME_MODE_INVENTORY:
    case MRV_GAME_MODE_VIDEO:
    case MRV_GAME_MODE_MISSION_VIDEO:
    case MRV_GAME_MODE_INTRO_VIDEO:
    case MRV_GAME_MODE_LIKE_INTRO_VIDEO:
    case MRV_GAME_MODE_CREDITS: return true;
    default: return false;
    }
}

} // namespace

MRV_PLAYSIDE* GMMRVCORE::GetPlaysideByRace(int32_t race) const
{
    // A name that resolves to an id outside 0 to MRV_RACE_COUNT - 1 ends here as null, so the
    // lookups by name need no range check of their own.
    if (race < 0 || race >= MRV_RACE_COUNT)
        return nullptr;
    for (uint32_t i = 0; i < worldScene.Sides.GetCount(); ++i)
        if (MRV_PLAYSIDE* side = worldScene.Sides.Get(i); side->race == race)
            return side;
    return nullptr;
}

// Null stands for the player's own race. An empty string does not: it is looked up as it is, which
// is how AddSideStatistic keeps a missing name from counting for the player.
MRV_PLAYSIDE* GMMRVCORE::GetPlaysideByRaceName(const char* name) const
{
    const CString copy = name ? name : playerRaceName.GetText();
    return GetPlaysideByRace(::GetRaceIdByName(copy.GetText()));
}

MRV_PLAYSIDE* GMMRVCORE::FindPlaysideByName(const char* name) const
{
    return GetPlaysideByRace(::GetRaceIdByName(name ? name : playerRaceName.GetText()));
}

bool GMMRVCORE::SetSideStatistic(const char* sideName, int32_t index, int32_t value)
{
    if (index < 0 || index >= int32_t(MRV_PLAYSIDE_STAT_COUNT))
        return false;
    // Null means the side that acts now, unlike in GetPlaysideByRaceName, where it means the
    // player's race. A side that is not found is skipped and the result is still true: it only
    // tells that the index was in range.
    if (MRV_PLAYSIDE* side = sideName ? GetPlaysideByRaceName(sideName) : GetActivePlayside())
        side->SetStatistic(index, value);
    return true;
}

// In the arena the side follows the unit whose turn it is, not the world's CurrentSide, so it is
// null while no unit acts there.
MRV_PLAYSIDE* GMMRVCORE::GetActivePlayside() const
{
    if (gameMode == MRV_GAME_MODE_ARENA)
    {
        const MRVUNIT* unit = MRVUNIT::FromId(arenaScene.GetActiveUnit());
        return unit ? GetPlaysideByRaceName(unit->side.GetText()) : nullptr;
    }
    return worldScene.FindPlaySide(worldScene.CurrentSide.GetText());
}

const char* GMMRVCORE::GetActiveSideName() const
{
    const MRV_PLAYSIDE* side = GetActivePlayside();
    // The text belongs to the side, so a caller that keeps it longer than the side must copy it.
    // Without an active side the result is an empty string, not null.
    return side ? side->raceName.GetText() : "";
}

// The order of the checks matters. A replay's side overrides everything. In game type 2 the player
// is whichever side has the turn, so the result is null during a computer's turn. Otherwise the
// first side with player type 1 is taken, whoever acts.
MRV_PLAYSIDE* GMMRVCORE::GetPlayerPlayside() const
{
    if (replay)
        return replaySide;
    if (gameType == 2)
        return IsCurrentSideComputer() ? nullptr : GetActivePlayside();
    for (uint32_t i = 0; i < worldScene.Sides.GetCount(); ++i)
        if (MRV_PLAYSIDE* side = worldScene.Sides.Get(i); side->playerType == 1)
            return side;
    return nullptr;
}

bool GMMRVCORE::GetActiveUnitId(ZPUID& out) const
{
    ZPUID id;
    if (WorldSelectionMode(gameMode))
        id = worldScene.GetActiveUnit();
    else if (gameMode == MRV_GAME_MODE_ARENA)
        id = arenaScene.GetActiveUnit();
    else
        return false;
    // An id whose unit no longer exists counts as no selection. On failure out keeps the value the
    // caller gave it.
    if (!MRVUNIT::FromId(id))
        return false;
    out = id;
    return true;
}

ZPUID GMMRVCORE::GetActiveUnitId() const
{
    // The units ask for the acting unit: the player's selection on the world
    // map (a walk ordered by clicks goes on while it is selected).
    ZPUID id;
    return GetActiveUnitId(id) ? id : ZPUID();
}

MRVUNIT* GMMRVCORE::GetActiveUnit() const
{
    ZPUID id;
    return GetActiveUnitId(id) ? MRVUNIT::FromId(id) : nullptr;
}

bool GMMRVCORE::SetSceneSelection(const ZPUID& id, bool flag)
{
    if (gameMode == MRV_GAME_MODE_WORLD_MAP || gameMode == MRV_GAME_MODE_TOWN_VIEW)
    {
        // The old selection has to be read before it is overwritten. Selecting the same unit again
        // then costs no minimap redraw.
        const ZPUID before = worldScene.GetActiveUnit();
        worldScene.SetActiveUnit(id, flag);
        if (!(before == id))
            view.RequestMinimapRedraw();
    }
    else if (gameMode == MRV_GAME_MODE_ARENA)
        arenaScene.SetActiveUnit(id, flag);
    return true;
}

// Outside the arena this gives the world selection in any mode, without the mode check of
// GetActiveUnitId. In the arena the acting unit only tells the side, and the battle unit of that
// side is returned.
MRVUNIT* GMMRVCORE::GetArenaActiveUnit() const
{
    if (gameMode != MRV_GAME_MODE_ARENA)
        return MRVUNIT::FromId(worldScene.GetActiveUnit());
    MRVUNIT* unit = MRVUNIT::FromId(arenaScene.GetActiveUnit());
    return unit ? arenaScene.GetBattleUnitOfSide(unit->side.GetText()) : nullptr;
}

bool GMMRVCORE::GetOpenTownId(ZPUID& out) const
{
    // The stored id is resolved at each call, so a town that is gone reads as no open town and out
    // stays untouched.
    if (!worldScene.SelectedTownId.GetObject())
        return false;
    out = worldScene.SelectedTownId;
    return true;
}

// A shop needs an open town with a leader in it. The message appears only when the leader is
// missing; without an open town the answer is a silent false.
bool GMMRVCORE::CanOpenShop(int32_t context)
{
    ZPUID townId;
    const MRVTOWN* town = GetOpenTownId(townId) ? MRVTOWN::FromId(townId) : nullptr;
    if (!town)
        return false;
    if (town->GetLeader())
        return true;
    Screens().ShowMessageBoxById("Msg_HLShop", "Msg_ShopNoLeader", 1, context);
    return false;
}

bool GMMRVCORE::SetOpenTownId(const ZPUID& id)
{
    worldScene.SelectedTownId = id;
    return true;
}

void GMMRVCORE::BeginSkillTargeting(const MRVSKILL* skill)
{
    // The kind is set in every mode, the map's targeting mode only outside the arena. The skill is
    // kept as a bare pointer, so it must outlive the targeting.
    targetingKind = 2;
    chosenSkill = skill;
    if (gameMode != MRV_GAME_MODE_ARENA)
        mapTargetingMode = 2;
}

// Drops what was chosen and the pending target but leaves targetingKind and the arena's target
// values. ClearTargeting resets those two and in turn keeps chosenSkill and pendingTarget, so the
// two calls cannot replace each other.
void GMMRVCORE::ResetTargeting()
{
    Listener().OnResetTargeting();
    mapTargetingMode = 0;
    chosenSkill = nullptr;
    chosenSpell = nullptr;
    pendingTarget = ZPUID();
}

void GMMRVCORE::ClearTargeting()
{
    Listener().OnClearTargeting();
    mapTargetingMode = 0;
    chosenSpell = nullptr;
    arena.ClearTargetValues();
    targetingKind = 0;
}

bool GMMRVCORE::CollectSceneObjects(CDynamicArray<ZPUID>& out, const char* sideName, bool aliveOnly,
                                    bool exploredOnly) const
{
    // The list is emptied before the mode is checked, so a caller never reads old ids, even when
    // the result is false.
    out.RemoveAll();
    if (gameMode == MRV_GAME_MODE_WORLD_MAP)
        return worldScene.GetUnits(out, sideName, aliveOnly, exploredOnly);
    if (gameMode == MRV_GAME_MODE_ARENA)
        return arenaScene.GetUnits(out, sideName, aliveOnly, exploredOnly);
    return false;
}

void GMMRVCORE::SetSceneHidden(bool hidden)
{
    if (gameMode == MRV_GAME_MODE_WORLD_MAP)
        worldScene.SetVisible(hidden);
    else if (gameMode == MRV_GAME_MODE_ARENA)
        arenaScene.SetVisible(hidden);
    actionsSuspended = hidden;
}

void GMMRVCORE::ReplaceUnitsOnHexes()
{
    (gameMode == MRV_GAME_MODE_ARENA ? arenaScene : worldScene).PlaceUnitsOnHexes(true);
}

// Returns the setting from before the call, so a caller can put it back later. What is stored is
// the bare request; the listener hears it narrowed by the camera lock and the focus flag. With
// enabled true and a camera lock of 1, true is stored and false is told.
bool GMMRVCORE::SetCameraControl(bool enabled)
{
    const bool before = cameraControlEnabled;
    cameraControlEnabled = enabled;
    const bool controller = enabled && screenStack.cameraLock == 0 && !focusFlag;
    // The map camera follows the allowed state each frame.
    Listener().OnSetCameraControl(controller);
    world.RestoreSavedMapView();
    return before;
}
