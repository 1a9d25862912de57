// The scene's services to the core: the map objects' ambient sounds, covers
// of queued moves, experience and skill points before a save, the unit order
// a network peer sends and the target of the computer side's side spell.

#include "game/scene/gmMRVArenaScene.h"

#include "game/scene/gmMRVActionClass.h"
#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_town.h"
#include "hexmap/zp_go_hexmap.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_log.h"
#include "sound/zp_sound_resource.h"
#include "sound/zp_sound_service.h"

#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

// A unit whose flag word carries this bit is no side spell's target.
constexpr uint32_t kNoSideSpellTargetFlag = 0x20;

bool IsSpellCandidate(const MRVUNIT& unit)
{
    return !unit.insideFlag && !unit.IsInside() && !unit.removed && !unit.immortal &&
           (unit.flagWord & kNoSideSpellTargetFlag) == 0;
}

void SpendUnitPoints(MRVUNIT& unit, SceneGame* game)
{
    if (!unit.AutoSpendSkillPoints(false))
        return;
    if (game && game->IsNetworkGame() && game->Net_IsLocalTurn() && MRVUNIT::FromId(unit.id))
        game->QueueNetworkSync(unit.id);
}

// Beyond this distance from the camera's look-at point a map object is not
// heard; the fade is the distance over it.
constexpr float kAmbientHearingRange = 10.0f;
constexpr float kAmbientSilence = 0.00001f;

float AmbientMapObjectCoeff()
{
    bool found = false;
    const float coeff = g_kernel ? g_kernel->GetFloatVar("fAmbientMapObjectCoeff", &found) : 0.0f;
    return found ? coeff : 1.0f;
}

SoundResource* AmbientSoundOf(const ZPUID& objectId, GMMRVActionClass*& object)
{
    object = GMMRVActionClass::FromId(objectId);
    return object ? SoundFromId(object->ambientSound) : nullptr;
}

} // namespace

void GMMRV_ARENA_SCENE::UpdateMapObjectAmbientSounds()
{
    Vector3 eye, target, up;
    if (!g_graphics)
        return;
    g_graphics->GetCameraPosition(&eye, &target, &up);
    UpdateMapObjectAmbientSounds(target, g_soundService ? g_soundService->GetAmbientVolume() : 0.0f);
}

void GMMRV_ARENA_SCENE::UpdateMapObjectAmbientSounds(const Vector3& lookAt, float ambientVolume)
{
    const float coeff = AmbientMapObjectCoeff();
    for (const ZPUID& objectId : MapObjects)
    {
        GMMRVActionClass* object = nullptr;
        SoundResource* sound = AmbientSoundOf(objectId, object);
        if (!sound)
            continue;
        const float dx = lookAt.x - object->position[0];
        const float dy = lookAt.y - object->position[1];
        const float dz = lookAt.z - object->position[2];
        const float fade = std::sqrt(dx * dx + dy * dy + dz * dz) / kAmbientHearingRange;
        if (fade > 1.0f)
        {
            if (!object->ambientSoundStopped)
            {
                sound->Stop();
                object->ambientSoundStopped = true;
            }
            continue;
        }
        if (object->ambientSoundStopped)
        {
            sound->Play(true);
            object->ambientSoundStopped = false;
        }
        const float volume = ambientVolume * coeff * (1.0f - fade);
        if (volume < kAmbientSilence)
        {
            // Silent in range: stopped, but not marked out of hearing.
            sound->Stop();
            continue;
        }
        if (sound->IsStopped())
            sound->Play(true);
        sound->SetVolume(volume);
    }
}

void GMMRV_ARENA_SCENE::StopMapObjectAmbientSounds()
{
    for (const ZPUID& objectId : MapObjects)
    {
        GMMRVActionClass* object = nullptr;
        if (SoundResource* sound = AmbientSoundOf(objectId, object))
        {
            sound->Stop();
            object->ambientSoundStopped = true;
        }
    }
}

void GMMRV_ARENA_SCENE::CheckPendingMoves()
{
    const SceneGame* game = GetSceneGame();
    // On a human side's turn played here every map object is asked whether
    // the unit may enter its hex; a refusal leaves this unit and the later
    // ones for the next call.
    const bool ask = game && game->Net_IsLocalTurnOrOffline() && game->IsSideHuman();
    for (const ZPUID& unitId : Units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit || unit->GetState() != MRV_STATE_WALK || unit->IsOrderedState() || unit->stepGranted ||
            unit->nextHex == -1 || unit->GetRemainingMovePoints() == 0)
            continue;
        // A refusal (a guarded pile starts its battle instead) ends the
        // walk over the units.
        if (ask && !AllMapObjectsAllow(unitId, unit->nextHex))
            return;
        unit->stepGranted = true;
    }
}

bool GMMRV_ARENA_SCENE::IsSelectTargetKeyDown() const
{
    InputActionState state;
    if (g_input && SelectTargetAction >= 0 && g_input->GetActionState(SelectTargetAction, state) &&
        state.state == INPUT_STATE_HELD)
        return true;
    // A skill aimed at an enemy picks its target as with the key held.
    const SceneGame* game = GetSceneGame();
    const MRVSKILL* skill = game ? game->GetSkillAwaitingTarget() : nullptr;
    return skill && skill->cast_target == MRV_SKILL_TARGET_ENEMY;
}

void GMMRV_ARENA_SCENE::CheckPendingCovers()
{
    SceneGame* game = GetSceneGame();
    for (const ZPUID& unitId : Units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit || unit->hp <= 0 || unit->removed || (IsWorldMap && (unit->insideFlag || unit->IsInside())))
            continue;
        const int32_t target = unit->GetMoveTarget();
        if (target == -1 || !game)
            continue;
        if (game->RequestCover(*unit, target))
        {
            game->ChooseCoverUnit(*unit, target);
            return;
        }
        unit->stepGranted = true;
    }
}

void GMMRV_ARENA_SCENE::PrepareUnitsForSave()
{
    for (const ZPUID& unitId : Units)
        if (MRVUNIT* unit = MRVUNIT::FromId(unitId))
            unit->ApplyPendingExperience(true);
    AutoSpendAllSkillPoints();
}

void GMMRV_ARENA_SCENE::AutoSpendAllSkillPoints()
{
    SceneGame* game = GetSceneGame();
    for (const ZPUID& unitId : Units)
    {
        const MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit)
            continue;
        const uint32_t last = unit->partyMembers.GetCount() + unit->reserve.GetCount();
        for (uint32_t i = 0; i <= last; ++i)
            if (MRVUNIT* member = unit->GetPartyMember(i))
                SpendUnitPoints(*member, game);
    }
    for (const ZPUID& townId : Towns)
        if (const UnitTown* town = UnitTown::FromId(townId))
            for (const ZPUID& memberId : town->garrison)
                if (MRVUNIT* member = MRVUNIT::FromId(memberId))
                    SpendUnitPoints(*member, game);
}

bool GMMRV_ARENA_SCENE::ReorderUnits(const CDynamicArray<int32_t>& indexes)
{
    // The list comes from a peer: an index past the list would leave a
    // null id that later walks count as a unit, a repeated one a unit
    // listed twice. Only a permutation of the positions is taken.
    const uint32_t count = Units.GetCount();
    bool valid = indexes.GetCount() == count;
    CDynamicArray<uint8_t> used;
    used.SetSize(count);
    for (uint32_t i = 0; i < count; ++i)
        used[i] = 0;
    for (uint32_t i = 0; valid && i < indexes.GetCount(); ++i)
    {
        const int32_t at = indexes[i];
        valid = at >= 0 && uint32_t(at) < count && used[uint32_t(at)] == 0;
        if (valid)
            used[uint32_t(at)] = 1;
    }
    if (!valid)
    {
        LogWarning("ReorderUnits: the order of %u indexes is no order of the %u units; the list stays",
                   indexes.GetCount(), count);
        return false;
    }
    const CDynamicArray<ZPUID> copy = Units;
    for (uint32_t i = 0; i < count; ++i)
        Units[i] = copy[uint32_t(indexes[i])];
    return true;
}

int32_t GMMRV_ARENA_SCENE::ChooseSideSpellTarget(ZPUID& out, const char* sideName) const
{
    for (const ZPUID& unitId : Units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit || !IsSpellCandidate(*unit) || (sideName && strcasecmp(unit->side.GetText(), sideName) != 0))
            continue;
        int32_t dead = 0;
        ZPUID weakest;
        const int32_t percent = unit->GetPartyHpPercent(false, &dead, &weakest);
        if (dead)
        {
            out = weakest;
            return 2;
        }
        if (percent < 100)
        {
            out = weakest;
            return 1;
        }
    }
    const ZPHexmap* map = GetHexmap();
    if (!sideName)
        return 0;
    CDynamicArray<MRVUNIT*> own, enemies;
    for (const ZPUID& unitId : Units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit || !IsSpellCandidate(*unit) || unit->side.EqualNoCase("neutral"))
            continue;
        (strcasecmp(unit->side.GetText(), sideName) == 0 ? own : enemies).Add(unit);
    }
    const float hexSize = map ? map->hexSize : 0.0f;
    for (MRVUNIT* enemy : enemies)
        for (MRVUNIT* unit : own)
        {
            unit->UpdateStats();
            const float r = float(unit->stats.GetViewRadius()) * hexSize;
            float d2 = 0.0f;
            for (int k = 0; k < 3; ++k)
                d2 += (enemy->position[k] - unit->position[k]) * (enemy->position[k] - unit->position[k]);
            if (d2 < r * r)
            {
                out = enemy->id;
                return 5;
            }
        }
    return 0;
}
