// The scene's map objects: finding them by hex, name and guard, removing and
// destroying them, their turn step and refresh, their owners from the land
// and their income into the sides' counters.

#include "game/scene/gmMRVArenaScene.h"

#include "game/scene/gmMRVActionClass.h"
#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVResources.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_log.h"

#include <cstring>

namespace {

// Keeps the scene's map objects by id in MapObjects, with resource objects also in
// ResourceObjects, and resolves an id to a pointer just before use, because an object's own step
// can destroy it or others. Lookups go either through the hex map's cells or through the list.
// Removal has to undo both: RemoveMapObject clears the cell and then calls DeleteMapObject, which
// clears the lists and frees the object. On a turn update the side counters are zeroed, owners are
// taken from the land, objects run their step, and their income is added to the counters of the
// owning side.
const char kMapObjectsSource[] = "gmMRVArenaScene";
// Resource ids from 0 to 7 have a counter in a side's turnCounters; the income code checks against
// this bound before it indexes.
constexpr uint32_t kIncomeCounters = 8;
constexpr int32_t kGoldResource = 0;
constexpr int32_t kStoneResource = 1;

// Without a game the answer is yes, so the scene acts on its own; in a network game it is yes only
// during the local turn.
bool PlaysHere()
{
    const SceneGame* game = GetSceneGame();
    return !game || game->Net_IsLocalTurnOrOffline();
}

void RemoveFirst(CDynamicArray<ZPUID>& list, const ZPUID& id)
{
    const int at = IndexOfUid(list, id);
    if (at >= 0)
        list.RemoveAt(uint32_t(at));
}

} // namespace

// --- Lookup ---

bool GMMRV_ARENA_SCENE::GetMapObjectIdAtHex(int32_t hex, ZPUID& out) const
{
    // Cleared first, so a false return leaves a null id and not the caller's old value.
    out = ZPUID();
    ZPHexmap* map = GetHexmap();
    if (!map)
        return false;
    if (hex < 0 || uint32_t(hex) >= map->width * map->height || !map->IsInside(uint32_t(hex)))
    {
        ZP_LOG_CHECK_FAILED(kMapObjectsSource);
        return false;
    }
    if (!map->GetCellObject(uint32_t(hex)))
        return false;
    // An object spread over several hexes stores its id on the owner cell. A negative owner means
    // the hex answers for itself.
    const int32_t owner = map->GetOwnerCell(uint32_t(hex));
    out = map->GetCell(uint32_t(owner >= 0 ? owner : hex)).mapObject;
    return true;
}

GMMRVActionClass* GMMRV_ARENA_SCENE::GetMapObjectAtHex(int32_t hex) const
{
    ZPUID id;
    return GetMapObjectIdAtHex(hex, id) ? GMMRVActionClass::FromId(id) : nullptr;
}

// Searches the list, not the cells, so it matches only an object's own hex or its entrance and not
// the other hexes it covers. -1 is refused first, because objects that are off the map carry that
// value and would match.
GMMRVActionClass* GMMRV_ARENA_SCENE::FindMapObjectAtHex(int32_t hex) const
{
    if (hex == -1)
        return nullptr;
    for (const ZPUID& id : MapObjects)
        if (GMMRVActionClass* object = GMMRVActionClass::FromId(id))
            if (object->hex == hex || object->entranceHex == hex)
                return object;
    return nullptr;
}

GMMRVActionClass* GMMRV_ARENA_SCENE::FindMapObjectByName(const char* name) const
{
    for (const ZPUID& id : MapObjects)
        if (GMMRVActionClass* object = GMMRVActionClass::FromId(id))
            if (object->uniqueName.EqualNoCase(name))
                return object;
    return nullptr;
}

// The unit must exist: otherwise a null or stale id could match an object whose guard field holds
// the same value.
GMMRVActionClass* GMMRV_ARENA_SCENE::FindMapObjectByGuard(const ZPUID& unitId) const
{
    if (!MRVUNIT::FromId(unitId))
        return nullptr;
    for (const ZPUID& id : MapObjects)
        if (GMMRVActionClass* object = GMMRVActionClass::FromId(id))
            if (object->guard == unitId)
                return object;
    return nullptr;
}

// --- Removal ---

void GMMRV_ARENA_SCENE::DeleteMapObject(const ZPUID& id)
{
    if (id.IsNull())
        return;
    // The id leaves both lists before the object's own cleanup runs, so code called from there no
    // longer finds it in them.
    RemoveFirst(MapObjects, id);
    RemoveFirst(ResourceObjects, id);
    if (GMMRVActionClass* object = GMMRVActionClass::FromId(id))
    {
        object->RemoveLinkedObject(*this);
        // RemoveLinkedObject may have destroyed it already.
        delete GMMRVActionClass::FromId(id);
    }
}

void GMMRV_ARENA_SCENE::RemoveMapObject(const ZPUID& id)
{
    // Every step resolves the id again: an object whose own step destroyed
    // it (a town razed during its use) is never touched once freed.
    ZPHexmap* map = GetHexmap();
    if (!GMMRVActionClass::FromId(id) || !map)
        return;
    // The network game forgets the object and the cell is cleared while the object can still be
    // resolved, since its hex is needed for the cell.
    if (SceneGame* game = GetSceneGame())
        game->Net_ForgetMapObject(id);
    if (GMMRVActionClass* object = GMMRVActionClass::FromId(id); object && object->hex >= 0)
        map->RemoveCellObject(uint32_t(object->hex));
    map->RefreshCellObjects();
    DeleteMapObject(id);
}

// Clears a hex by its number even if no live object is registered there. The object goes first,
// then the cell's scene object, owner links, id and type, so nothing in the cell refers to it
// afterwards.
void GMMRV_ARENA_SCENE::ClearHexObject(int32_t hex)
{
    ZPHexmap* map = GetHexmap();
    if (!map || hex < 0 || uint32_t(hex) >= map->GetCellCount())
        return;
    const ZPUID registered = map->GetCell(uint32_t(hex)).mapObject;
    if (GMMRVActionClass::FromId(registered))
        DeleteMapObject(registered);
    map->DeleteCellSceneObject(uint32_t(hex));
    map->ClearOwnerLinks(uint32_t(hex));
    map->SetCellObjectUid(uint32_t(hex), ZPUID());
    map->cells[uint32_t(hex)].objectType = -1;
}

// Frees the objects directly, without their linked-object step and without touching the map's
// cells. An id whose object is already gone resolves to null, and deleting null does nothing.
void GMMRV_ARENA_SCENE::DeleteMapObjects()
{
    for (const ZPUID& id : MapObjects)
        delete GMMRVActionClass::FromId(id);
    MapObjects.RemoveAll();
    ResourceObjects.RemoveAll();
}

void GMMRV_ARENA_SCENE::RemoveMapObjectsTouchedBy(const ZPUID& unitId)
{
    if (!PlaysHere())
        return;
    // Removal shortens MapObjects, so used objects are collected during the walk and removed after
    // it.
    CDynamicArray<ZPUID> touched;
    for (const ZPUID& id : MapObjects)
    {
        // The unit is resolved anew for each object, because a step may destroy it. The walk then
        // ends, but objects collected so far are still removed.
        MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit)
            break;
        GMMRVActionClass* object = GMMRVActionClass::FromId(id);
        if (object && object->OnUnitStep(unit) && object->IsRemovedAfterUse())
            touched.Add(id);
    }
    for (const ZPUID& id : touched)
        RemoveMapObject(id);
}

// --- Per turn and per frame ---

void GMMRV_ARENA_SCENE::UpdateMapObjectsTurn(bool restoring)
{
    // The counters start from zero on restoring too, so they hold the income of this one pass and
    // not a running total.
    for (uint32_t i = 0; i < Sides.GetCount(); ++i)
        for (int32_t& counter : Sides.Get(i)->turnCounters)
            counter = 0;
    SceneGame* game = GetSceneGame();
    // A copy: an object's turn step may take objects off the list.
    const CDynamicArray<ZPUID> listed = MapObjects;
    for (const ZPUID& id : listed)
    {
        GMMRVActionClass* object = GMMRVActionClass::FromId(id);
        if (!object)
            continue;
        if (object->hex != -1)
        {
            // Ownership follows the land under the object and is settled before the turn step and
            // the income, so both see the current owner. Objects with hex -1 keep the owner they
            // have.
            const char* land = LogicMap.GetHexOwner(object->hex);
            if (!object->owner.EqualNoCase(land))
            {
                object->SetOwner(land);
                if (!restoring && game && PlaysHere())
                    game->Net_MarkObjectChanged(id);
            }
        }
        if (!restoring)
            object->TurnUpdate();
        // Resolved again because TurnUpdate may have destroyed the object; the null that results
        // is ignored by the callee.
        CollectMapObjectIncome(GMMRVActionClass::FromId(id));
    }
}

void GMMRV_ARENA_SCENE::NotifyMapObjectsSideTurn(const char* firstSide, const char* secondSide)
{
    const CDynamicArray<ZPUID> listed = MapObjects;
    for (const ZPUID& id : listed)
        if (GMMRVActionClass* object = GMMRVActionClass::FromId(id))
            object->OnSideChange(firstSide, secondSide);
}

void GMMRV_ARENA_SCENE::RefreshMapObjectViews()
{
    const CDynamicArray<ZPUID> listed = MapObjects;
    for (const ZPUID& id : listed)
        if (GMMRVActionClass* object = GMMRVActionClass::FromId(id))
            object->RefreshView();
}

// One refusal is enough to deny the hex. A missing unit is denied once there is an object to ask,
// while an empty list allows everything.
bool GMMRV_ARENA_SCENE::AllMapObjectsAllow(const ZPUID& unitId, int32_t hex) const
{
    for (const ZPUID& id : MapObjects)
    {
        MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit)
            return false;
        GMMRVActionClass* object = GMMRVActionClass::FromId(id);
        if (object && !object->CanEnterHex(unit, hex))
            return false;
    }
    return true;
}

void GMMRV_ARENA_SCENE::CollectMapObjectIncome(GMMRVActionClass* object)
{
    if (!object)
        return;
    MRV_PLAYSIDE* side = FindPlaySide(object->owner.GetText());
    // Income for an unknown side or for "neutral" is dropped.
    if (!side || side->raceName == "neutral")
        return;
    if (object->GetKind() == MRV_ACTION_KIND_RESOURCE)
    {
        const int32_t amount = object->GetResourceIncome();
        if (object->resourceName.EqualNoCase("GoldStone"))
        {
            // GoldStone pays the full amount into both counters: an income of 5 adds 5 gold and 5
            // stone, not a split.
            side->turnCounters[kGoldResource] += amount;
            side->turnCounters[kStoneResource] += amount;
        }
        else
        {
            const int32_t resource = GetResourceIdByName(object->resourceName.GetText());
            if (resource >= 0 && uint32_t(resource) < kIncomeCounters)
                side->turnCounters[resource] += amount;
        }
    }
    // This comes on top of the resource amount above and applies to all kinds of object. A gold
    // source yielding 5 whose GetIncome for gold is 2 adds 7 in total.
    for (uint32_t r = 0; r < kIncomeCounters; ++r)
        side->turnCounters[r] += object->GetIncome(int32_t(r));
}
