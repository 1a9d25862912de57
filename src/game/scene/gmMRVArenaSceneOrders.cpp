// The orders quest scripts, the computer opponent and effects give the
// scene's units by unique name: walking, attacking, acting on a unit,
// stepping onto a hex or into an object, switching off and on, leaving the
// party, dialogs; and the list operations around them.

#include "game/scene/gmMRVArenaScene.h"

#include "files/zp_io_service.h"
#include "game/scene/gmMRVTown.h"
#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVFXManager.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_unit_town.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_globals.h"

#include <cstring>
#include <string>
#include <strings.h>

namespace {

// The ordered attack or action: the path cleared, the states reset, the
// target set, the order and the approach pushed; an attacker already next to
// its target stops its approach at once.
bool OrderUnitOnTarget(MRVUNIT& actor, MRVUNIT& target, int32_t hex, bool value1, bool value2, int32_t order)
{
    // The old path and states are dropped first, so the new order does not run on top of an
    // earlier one.
    actor.path.RemoveAll();
    actor.ResetStates(true);
    actor.SetTarget(&target, value1, value2);
    actor.PushState(uint32_t(order), -1);
    // The approach is pushed last and so lies above the order. The single PopState for a
    // neighbouring actor removes just the approach and leaves the attack or action to be carried
    // out.
    actor.PushState(MRV_STATE_ORDERED | MRV_STATE_GO_TO_TARGET_UNIT, -1);
    actor.targetHex = hex;
    SceneGame* game = GetSceneGame();
    if (game)
        game->SelectUnit(actor.id, true);
    if (actor.IsNextTo(&target))
    {
        actor.FireUnitStop();
        actor.PopState();
        if (game)
            game->SelectUnit(actor.id, false);
    }
    return true;
}

} // namespace

// Compares the placed units and then their party members, ignoring case, and returns the first
// match. Members are numbered on from 1 until GetPartyMember gives null. An empty name finds
// nothing, so the orders below that look units up through here fail cleanly on it.
MRVUNIT* GMMRV_ARENA_SCENE::FindUnitByUnicName(const char* name) const
{
    if (!name || !*name)
        return nullptr;
    for (const ZPUID& id : Units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(id);
        if (!unit)
            continue;
        if (unit->unitId.EqualNoCase(name))
            return unit;
        for (uint32_t i = 1; MRVUNIT* member = unit->GetPartyMember(i); ++i)
            if (member->unitId.EqualNoCase(name))
                return member;
    }
    return nullptr;
}

bool GMMRV_ARENA_SCENE::WalkUnit(const char* name, int32_t hex, bool createPath)
{
    MRVUNIT* unit = FindUnitByUnicName(name);
    return unit && MoveUnitToHex(createPath, unit->id, hex);
}

// The target comes first and the attacker second, the reverse of OrderUnitAction. The hex is
// passed on as given, so the caller decides where the attacker should head.
bool GMMRV_ARENA_SCENE::OrderUnitAttack(const ZPUID& targetId, const ZPUID& attackerId, int32_t hex, bool value1,
                                        bool value2)
{
    MRVUNIT* target = MRVUNIT::FromId(targetId);
    MRVUNIT* attacker = MRVUNIT::FromId(attackerId);
    if (!target || !attacker)
        return false;
    return OrderUnitOnTarget(*attacker, *target, hex, value1, value2, MRV_STATE_ORDERED_ATTACK);
}

// Takes the target's hex at the time of the order; the value is copied and does not change here if
// the target moves later.
bool GMMRV_ARENA_SCENE::OrderUnitAction(const ZPUID& actorId, const ZPUID& targetId, bool value1, bool value2)
{
    MRVUNIT* actor = MRVUNIT::FromId(actorId);
    MRVUNIT* target = MRVUNIT::FromId(targetId);
    if (!actor || !target)
        return false;
    return OrderUnitOnTarget(*actor, *target, target->hex, value1, value2, MRV_STATE_ORDERED_ACTION);
}

// The target is chosen by name if one is given, otherwise by the unit covering the hex. With a
// name, the target's own hex replaces the one passed in: a call with hex 40 for a unit standing on
// 57 attacks toward 57. A name that finds no unit fails and does not fall back to the hex.
bool GMMRV_ARENA_SCENE::UnitAttackByName(const char* targetName, const char* attackerName, int32_t hex, bool value1,
                                         bool value2)
{
    MRVUNIT* attacker = FindUnitByUnicName(attackerName);
    if (!attacker)
        return false;
    MRVUNIT* target = nullptr;
    if (targetName && *targetName)
    {
        target = FindUnitByUnicName(targetName);
        if (target)
            hex = target->hex;
    }
    else
        target = GetUnitCoveringHex(hex);
    if (!target)
        return false;
    return OrderUnitAttack(target->id, attacker->id, hex, value1, value2);
}

// Sets the hex directly, without a path, states or move cost, unlike WalkUnit. The range check
// keeps a bad hex from a script off the unit.
bool GMMRV_ARENA_SCENE::MoveUnitToPoint(const char* name, int32_t hex)
{
    MRVUNIT* unit = FindUnitByUnicName(name);
    const ZPHexmap* map = GetHexmap();
    if (!unit || !map || hex < 0 || uint32_t(hex) >= map->GetCellCount())
        return false;
    unit->SetHex(hex);
    return true;
}

// Takes the unit off the field and hands it to the object on the hex. All checks come before the
// first change, so a false return leaves the unit as it was.
bool GMMRV_ARENA_SCENE::MoveUnitIntoObject(const char* name, int32_t hex)
{
    MRVUNIT* unit = FindUnitByUnicName(name);
    ZPHexmap* map = GetHexmap();
    if (!unit || !map || hex < 0 || uint32_t(hex) >= map->GetCellCount())
        return false;
    // Reads the id from this very cell and does not go through the owner cell, so the hex has to
    // be the one that stores the object's id.
    const ZPUID objectId = map->GetCell(uint32_t(hex)).mapObject;
    if (!objectId.GetObject())
        return false;
    unit->SetHex(hex);
    unit->UnloadScene();
    unit->SavePrevPosition();
    unit->removed = true;
    if (UnitTown* town = UnitTown::FromId(objectId))
    {
        // For a town the unit leaves the scene's list before it joins the garrison. For other
        // objects it stays listed and only records where it is.
        RemoveUnit(unit->id);
        town->AddToGarrison(unit->id);
    }
    else
    {
        unit->insideObject = objectId;
        // The recalculation is requested because the unit's place has changed.
        unit->statsDirty = true;
    }
    return true;
}

// Switching off hides the unit without deleting it: it keeps its entry in the scene and can be
// switched on again, which loads its visuals anew.
bool GMMRV_ARENA_SCENE::SetUnitOnOff(const char* name, bool off)
{
    MRVUNIT* unit = FindUnitByUnicName(name);
    if (!unit)
        return false;
    if (off)
    {
        unit->removed = true;
        // The check keeps the scene from being released twice when the unit is already set aside.
        if (!unit->sceneReleased)
            unit->ReleaseScene();
    }
    else
    {
        unit->removed = false;
        unit->LoadScene(SceneGroupId, false, false);
    }
    SceneGame* game = GetSceneGame();
    // Only the side whose turn it is locally reports the change, and it sends the sync at once
    // instead of leaving it marked.
    if (game && game->Net_IsLocalTurn())
    {
        game->Net_MarkObjectChanged(unit->id);
        game->Net_SendObjectsSync();
    }
    return true;
}

bool GMMRV_ARENA_SCENE::UnlinkUnit(const char* name, const char* sideName, int32_t hex, int32_t mode)
{
    MRVUNIT* unit = FindUnitByUnicName(name);
    return unit && UnlinkUnit(*unit, sideName, hex, mode);
}

// A null or empty dialog clears the current one. The result tells whether the unit was found, not
// whether the dialog exists: a missing file also returns true, with the dialog left empty.
bool GMMRV_ARENA_SCENE::SetUnitDialog(const char* name, const char* dialog)
{
    MRVUNIT* unit = FindUnitByUnicName(name);
    if (!unit)
        return false;
    unit->dialog = dialog ? dialog : "";
    if (unit->dialog.IsEmpty())
        return true;
    // The name is stored without folder or ending, so "intro" is looked for as
    // resources/Dialogs/intro.dlg. The file is opened just to see that it exists and is closed
    // again unread.
    const std::string resource = std::string("resources/Dialogs/") + unit->dialog.GetText() + ".dlg";
    const ZP_IO_HANDLE handle = g_ioService ? g_ioService->OpenResource(resource.c_str()) : ZP_IO_HANDLE();
    if (handle.value == -1)
        unit->dialog = "";
    else
        g_ioService->CloseResource(handle.value, handle.kind);
    return true;
}

// Makes the unit and gives it an id, but does not add it to Units or place it; that is left to the
// caller.
MRVUNIT* GMMRV_ARENA_SCENE::CreateUnitFromProfile(const char* profile, bool loadScene, bool noVeteran,
                                                  bool storyVeteransOnly)
{
    SceneGame* game = GetSceneGame();
    ZPUID made;
    if (!game || !game->CreateUnit(profile, made, loadScene, noVeteran, storyVeteransOnly))
        return nullptr;
    MRVUNIT* unit = MRVUNIT::FromId(made);
    if (unit)
        unit->AssignUnitId(false);
    return unit;
}

// The order matters: the unit leaves the scene, and its parties if asked, then the network game
// forgets its id, and only then is it freed. The caller's pointer is invalid afterwards.
void GMMRV_ARENA_SCENE::DeleteUnit(MRVUNIT* unit, bool searchParties)
{
    if (!unit)
        return;
    RemoveUnit(*unit, searchParties);
    if (SceneGame* game = GetSceneGame())
        game->ForgetNetUnit(unit->id);
    delete unit;
}

void GMMRV_ARENA_SCENE::RemoveSummonedUnits(bool keepWorldMapSummons)
{
    // The ids are gathered first because DeleteUnit takes entries out of Units, which must not
    // happen during the walk over it.
    CDynamicArray<ZPUID> summoned;
    for (const ZPUID& id : Units)
        if (const MRVUNIT* unit = MRVUNIT::FromId(id))
            if (unit->summon && !(keepWorldMapSummons && unit->worldMapSummon))
                summoned.Add(id);
    SceneGame* game = GetSceneGame();
    const bool worldMap = game && game->OnWorldMap();
    for (const ZPUID& id : summoned)
    {
        // Resolved again, since deleting an earlier summon may have taken this one with it.
        MRVUNIT* unit = MRVUNIT::FromId(id);
        if (!unit)
            continue;
        // Loot, town and effect are handled and the deletion is sent while the unit still exists,
        // as all of them read from it. Away from the world map the summon is simply deleted.
        if (worldMap && unit->worldMapSummon)
            LeaveWorldMapAsSummon(*unit, *game);
        if (worldMap)
            game->SendDeletedUnit(*unit);
        DeleteUnit(unit, true);
    }
}

// Handles what a summon leaves behind: its loot is dropped, a town holding it lets its leader go,
// and the knock-out effect plays where it stood if its profile names one.
void GMMRV_ARENA_SCENE::LeaveWorldMapAsSummon(MRVUNIT& unit, SceneGame& game)
{
    game.DropLoot(unit, false);
    if (MRVTOWN* town = MRVTOWN::FromId(unit.holder))
        town->ReleaseLeader(&unit, false);
    if (unit.desc && !unit.desc->fxscene_ko.IsEmpty())
        if (GMMRVFXMANAGER* fx = GMMRVFXMANAGER::Get())
            fx->PlayFx(ZPUID(), "lighting", unit.desc->fxscene_ko.GetText(), unit.position);
}

// The side name must match in case here, unlike in UpgradeSideUnits. False means that no side has
// that name.
bool GMMRV_ARENA_SCENE::SetSidePlayerType(const char* name, int32_t playerType)
{
    if (!name)
        return false;
    for (uint32_t i = 0; i < Sides.GetCount(); ++i)
        if (strcmp(Sides.Get(i)->raceName.GetText(), name) == 0)
        {
            Sides.Get(i)->playerType = playerType;
            return true;
        }
    return false;
}

// Upgrades the whole party of units on the named side; a null name is treated as an empty one.
// Both lists are walked as copies, so changes an upgrade makes to Units or to a garrison cannot
// disturb the loop.
void GMMRV_ARENA_SCENE::UpgradeSideUnits(const char* sideName)
{
    const CDynamicArray<ZPUID> placed = Units;
    for (const ZPUID& id : placed)
        if (MRVUNIT* unit = MRVUNIT::FromId(id))
            if (strcasecmp(unit->side.GetText(), sideName ? sideName : "") == 0)
                for (uint32_t i = 0; MRVUNIT* member = unit->GetPartyMember(i); ++i)
                    member->Upgrade(false, false);
    // Every town's garrison tries its upgrade, whatever side holds the town.
    for (const ZPUID& townId : Towns)
        if (const UnitTown* town = UnitTown::FromId(townId))
        {
            const CDynamicArray<ZPUID> garrison = town->garrison;
            for (const ZPUID& id : garrison)
                if (MRVUNIT* unit = MRVUNIT::FromId(id))
                    unit->Upgrade(false, false);
        }
}

// Units listed in the cell, such as those standing inside an object, come before units on the
// field. Only the field search asks for hit points above zero. When nothing is found, out keeps
// its old value, so callers must check the result.
bool GMMRV_ARENA_SCENE::GetObjectIdAtHex(int32_t hex, ZPUID& out) const
{
    const ZPHexmap* map = GetHexmap();
    if (!map || hex < 0 || uint32_t(hex) >= map->GetCellCount())
        return false;
    for (const ZPUID& id : map->GetCell(uint32_t(hex)).units)
        if (MRVUNIT::FromId(id))
        {
            out = id;
            return true;
        }
    for (const ZPUID& id : Units)
        if (const MRVUNIT* unit = MRVUNIT::FromId(id))
            if (unit->hp > 0 && unit->hex == hex)
            {
                out = id;
                return true;
            }
    return false;
}
