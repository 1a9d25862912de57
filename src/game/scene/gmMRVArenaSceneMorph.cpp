// Morphs: a unit of another profile takes a unit's place, state and turn
// while the unit waits off the field; reverting brings the unit back with
// the state its morph reached. And the town found on a hex.

#include "game/scene/gmMRVArenaScene.h"

#include "game/scene/gmMRVActionClass.h"
#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVEffectObject.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_screen_notices.h"
#include "hexmap/zp_go_hexmap.h"

#include <string>

namespace {

// Learning stops at the first refusal; the bound only guards a skill grid
// that never refuses.
constexpr int32_t kMorphSkillLimit = 1024;

void CopyBattleValues(const MRVUNIT& from, MRVUNIT& to)
{
    to.arenaCounters[0] = from.arenaCounters[0];
    for (uint32_t i = 0; i < 8; ++i)
        to.battleParameters[i] = from.battleParameters[i];
}

void CopyBattleOrigin(const MRVUNIT& from, MRVUNIT& to)
{
    RANDOM::Copy(from.random, to.random);
    to.summon = from.summon;
    to.summoner = from.summoner;
    to.arenaFlag = from.arenaFlag;
}

// The unit leaves the field: no pending actions and no scene.
void SetUnitAside(MRVUNIT& unit)
{
    unit.outOfBattle = true;
    unit.actionStates.RemoveAll();
    if (!unit.sceneReleased)
    {
        unit.ReleaseScene();
        unit.sceneReleased = true;
    }
}

// What the game and the network game hold of the old unit moves to the new.
void MoveGameReferences(const MRVUNIT& from, const MRVUNIT& to)
{
    SceneGame* game = GetSceneGame();
    if (!game)
        return;
    game->ReplaceMarkedUnit(from.id, to.id);
    game->ReplaceUnitId(from.id, to.id);
    game->Net_ReplaceUnitReferences(from, to);
}

} // namespace

bool GMMRV_ARENA_SCENE::MorphUnit(ZPUID& out, const ZPUID& baseId, const char* profile, bool lockProfile)
{
    out = ZPUID();
    MRVUNIT* base = MRVUNIT::FromId(baseId);
    SceneGame* game = GetSceneGame();
    ZPUID made;
    // Never a kept veteran: the copy is thrown away when the morph ends.
    if (!base || !game || !profile || !game->CreateUnit(profile, made, true, true, false))
        return false;
    MRVUNIT* morph = MRVUNIT::FromId(made);
    if (!morph)
        return false;
    morph->AssignUnitId(false);

    morph->SetArenaMode(base->mode);
    morph->SetSide(base->side.GetText());
    for (int i = 0; i < 3; ++i)
    {
        morph->position[i] = base->position[i];
        morph->rotation[i] = base->rotation[i];
    }
    morph->hex = base->hex;
    morph->UpdateScenePosition();
    morph->arenaCounters[0] = base->arenaCounters[0];
    morph->SetProfile(profile, true);
    morph->SetMap(base->graph);
    morph->UpdateCharBar(true);
    morph->SetArenaMode(base->mode);
    for (uint32_t i = 0; i < 8; ++i)
        morph->battleParameters[i] = base->battleParameters[i];
    morph->FadeTo(false, 0, 1.0f, false);

    CopyBattleOrigin(*base, *morph);
    if (lockProfile)
        morph->lockedProfile = true;

    morph->RaiseLevel(base->level, morph->level, false, false, false);
    RANDOM skillStream("morph_skills");
    skillStream.Sync(uint32_t(base->hex));
    for (int32_t i = 0; i < kMorphSkillLimit && morph->LearnRandomSkill(skillStream); ++i)
    {
    }

    base->CopyStateTo(*morph);
    morph->morphedFrom = base->id;
    SetUnitAside(*base);
    base->morphReplacement = morph->id;

    for (uint32_t i = 0; i < base->effects.GetCount(); ++i)
    {
        const MRVSTATSEFFECT* source = base->GetEffect(i);
        if (!source || !source->profile)
            continue;
        if (MRVSTATSEFFECT* added = morph->AddEffectInstance(source->profile->name.GetText()))
        {
            added->caster = source->caster;
            added->sourceSide = source->sourceSide;
            added->remaining = source->remaining;
        }
    }

    // Two copies of one unit share the name; only the first registers it.
    const CString morphName = CString("_morph_") + base->unitId;
    morph->UnregisterUnitId();
    morph->unitId = morphName;
    morph->random.SetID(morphName.GetText());
    if (MRVUNIT::IsUnitIdFree(morphName.GetText()))
        morph->RegisterUnitId();

    MoveGameReferences(*base, *morph);
    ReplaceUnitReferences(base->id, morph->id);

    const int32_t at = IndexOfUid(Units, base->id);
    if (at >= 0)
    {
        Units[uint32_t(at)] = morph->id;
        Units.Add(base->id);
    }
    else
        Units.Add(morph->id);
    out = morph->id;
    return true;
}

bool GMMRV_ARENA_SCENE::RevertMorph(const ZPUID& baseId)
{
    MRVUNIT* base = MRVUNIT::FromId(baseId);
    MRVUNIT* morph = base ? MRVUNIT::FromId(base->morphReplacement) : nullptr;
    if (!base || !morph || morph == base)
        return false;

    base->SetPosition(morph->position, morph->rotation, morph->hex);
    CopyBattleValues(*morph, *base);
    base->outOfBattle = false;
    base->FadeTo(false, 0, 1.0f, false);

    morph->CopyStateTo(*base);
    base->morphReplacement = ZPUID();
    base->LoadScene(SceneGroupId, false, false);
    base->SetActionPointsLeft(0);
    base->movesSpent[base->mode == 1 ? 1 : 0] = 0;
    base->UpdateCharBar(true);

    CopyBattleOrigin(*morph, *base);

    // The morph's place is found once the base unit's own entry is gone. A
    // base unit the list did not hold is not taken into it (its holder
    // keeps it); its morph only leaves the list.
    const int32_t own = IndexOfUid(Units, base->id);
    if (own >= 0)
        Units.RemoveAt(uint32_t(own));
    const int32_t place = IndexOfUid(Units, morph->id);
    if (place >= 0 && own >= 0)
        Units[uint32_t(place)] = base->id;
    else if (place >= 0)
        Units.RemoveAt(uint32_t(place));

    SceneGame* game = GetSceneGame();
    if (game)
        game->ForgetMorphUnit(*morph);
    SetUnitAside(*morph);
    morph->summon = true;
    morph->morphedFrom = ZPUID();

    if (game)
        game->Tell(ArenaRebuildUnitPanels{});
    MoveGameReferences(*morph, *base);
    ReplaceUnitReferences(morph->id, base->id);
    return true;
}

void GMMRV_ARENA_SCENE::RevertAllMorphs()
{
    const CDynamicArray<ZPUID> listed = Units;
    for (const ZPUID& id : listed)
        if (const MRVUNIT* unit = MRVUNIT::FromId(id))
            if (MRVUNIT::FromId(unit->morphedFrom))
                RevertMorph(unit->morphedFrom);
    const CDynamicArray<ZPUID> after = Units;
    for (const ZPUID& id : after)
        if (MRVUNIT* unit = MRVUNIT::FromId(id))
            unit->RemoveFinishedEffects();
}

void GMMRV_ARENA_SCENE::ReplaceUnitReferences(const ZPUID& oldId, const ZPUID& newId)
{
    if (ActiveUnitId == oldId)
        ActiveUnitId = newId;
    for (const ZPUID& id : Units)
        if (MRVUNIT* unit = MRVUNIT::FromId(id))
            unit->ReplaceAttackerRecord(oldId, newId);
}

bool GMMRV_ARENA_SCENE::GetTownIdAtHex(int32_t hex, ZPUID& out) const
{
    out = ZPUID();
    const ZPHexmap* map = GetHexmap();
    if (!map || hex < 0 || uint32_t(hex) >= map->width * map->height || !map->IsInside(uint32_t(hex)))
        return false;
    const GMMRVActionClass* object = GetMapObjectAtHex(hex);
    if (!object || object->GetKind() != MRV_ACTION_KIND_TOWN)
        return false;
    out = object->ownId;
    return true;
}
