// The units a mission's map places: leaders with their parties, items and
// equipment, their start levels, the units standing inside towns and other
// map objects, and the map's trigger zones.

#include "game/scene/gmMRVArenaScene.h"

#include "game/scene/gmMRVActionClass.h"
#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "game/units/gmMRVPartySlots.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitItem.h"
#include "game/units/gmMRVUnitSettings.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"

#include <algorithm>
#include <strings.h>

namespace {

// Turns the unit entries stored in a hex map into live units and copies the map's triggers into
// the scene. CreateMapUnits is the entry point: it opens the starting side's turn where that
// applies, hands the entries one by one to CreateMapUnit unless a saved state supplies the units,
// and ends with CopyTriggerZones. CreateMapUnit makes the leader and passes it through the helpers
// for placing, naming, ship state, items and start level. Their order matters, because later
// helpers read what earlier ones wrote: the ship state needs the hex, and party levels need the
// party. The angle here is 60 degrees in radians, one step around a hex.
constexpr float kDirectionAngle = 1.0471976f;
constexpr int32_t kUnitInsideObject = 0x1;
constexpr int32_t kUnitImmortal = 0x2;
constexpr int32_t kUnitStory = 0x4;
constexpr int32_t kUnitNoLoot = 0x40;

// Valid hexes run from 0 to the cell count minus one: with 100 cells, 99 passes while 100 and -1
// fail. Callers rely on this before they cast a hex to unsigned and index the cells.
bool IsInsideMap(const ZPHexmap& map, int32_t hex)
{
    return hex >= 0 && uint32_t(hex) < map.GetCellCount();
}

// Gives the unit its unique name and renames its stream after it.
void NameMapUnit(MRVUNIT& unit, const CString& uniqueName)
{
    // The old name is unregistered while unitId still holds it. If the new name is already taken,
    // the unit still carries it and seeds its random stream from it, but stays out of the
    // registry, so the first holder keeps the entry.
    unit.UnregisterUnitId();
    unit.unitId = uniqueName;
    unit.random.SetID(uniqueName.GetText());
    if (MRVUNIT::IsUnitIdFree(uniqueName.GetText()))
        unit.RegisterUnitId();
}

// Whether the unit starts inside the object covering its hex; the object's
// cell then lists it. A hex whose owner cell lies outside the map has no
// object to stand in.
bool PlaceInsideObject(ZPHexmap& map, const HexmapUnitEntry& entry, MRVUNIT& unit)
{
    // The map's own flag settles the question at once, and on this path the unit is not added to
    // any cell's list.
    if (entry.flags & kUnitInsideObject)
        return true;
    if (!IsInsideMap(map, entry.cell))
        return false;
    // An object can cover several hexes, and its type and unit list are kept on the owner cell, so
    // the entry's hex is translated first.
    const int32_t owner = map.GetOwnerCell(uint32_t(entry.cell));
    if (!IsInsideMap(map, owner))
        return false;
    const int32_t type = map.GetCell(uint32_t(owner)).objectType;
    if (type < 0 || uint32_t(type) >= map.config.objectTypes.GetCount())
        return false;
    const MRVMAPOBJECTPROFILE* profile =
        FindMapObjectProfile(map.config.objectTypes[uint32_t(type)].profile.GetText());
    if (!profile || profile->action_class.IsEmpty())
        return false;
    // A landguardian is taken in only by an object whose action class is "town"; other units enter
    // any object that has an action class.
    if (unit.desc && unit.desc->landguardian && !profile->action_class.EqualNoCase("town"))
        return false;
    map.cells[uint32_t(owner)].units.Add(unit.id);
    return true;
}

// Converts the entry's hex and direction into a scene position. Direction 2, for example, gives a
// turn of about 2.094 radians, or 120 degrees, around the vertical axis.
void PlaceMapUnit(ZPHexmap& map, const HexmapUnitEntry& entry, MRVUNIT& unit)
{
    if (!IsInsideMap(map, entry.cell))
    {
        // A hex outside the map has no centre to ask for, so only the number is stored and the
        // position stays as it was.
        unit.hex = entry.cell;
        return;
    }
    Vector3 centre;
    map.GetCellCenter(uint32_t(entry.cell), centre);
    const float position[3] = {centre.x, centre.y, centre.z};
    const float rotation[3] = {0.0f, float(entry.direction) * kDirectionAngle, 0.0f};
    unit.SetPosition(position, rotation, entry.cell);
}

// Must run after the unit has its hex, since the water flag is read from that hex's graph node. A
// hex without a node counts as land. On water the timer starts at the full morph time, on land at
// zero.
void SetShipState(const ZPHexmap& map, MRVUNIT& unit)
{
    if (!unit.desc || unit.desc->ship.EqualNoCase("none"))
        return;
    const bool water = unit.hex >= 0 && uint32_t(unit.hex) < map.graph.GetNodes().GetCount() &&
                       (map.graph.GetNode(uint32_t(unit.hex)).flags & HEXNODE_WATER) != 0;
    unit.shipFlag = water;
    unit.shipTimer = water ? UnitRules::UnitToShipMorphTime : 0.0f;
    unit.SetShip(water);
}

// Works in two passes: the first fills the inventory and notes one item per equipment slot, the
// second equips the noted ones. Without an item database the items are still added under their
// recorded names, but no slot is known and nothing is equipped.
void AddMapUnitItems(const HexmapUnitEntry& entry, MRVUNIT& unit, SceneGame* game)
{
    const gmMRVItemDatabase* items = game ? game->GetItems() : nullptr;
    CString slots[MRV_EQUIP_SLOT_COUNT];
    for (const HexmapUnitItem& record : entry.items)
    {
        bool replaced = false;
        // A proxy name is resolved before anything else, so the inventory, the slot lookup and the
        // later search all use the same final name.
        const CString name = items ? items->ResolveProxy(record.name.GetText(), replaced) : record.name;
        if (!unit.AddItem(name.GetText(), record.count, nullptr))
            continue;
        const MRVITEM* item = items ? items->FindItem(name.GetText()) : nullptr;
        const int32_t slot = item ? item->GetEquipSlot() : -1;
        // The first item recorded for a slot wins; a second one for that slot stays in the
        // inventory unequipped.
        if (slot >= 0 && uint32_t(slot) < MRV_EQUIP_SLOT_COUNT && slots[slot].IsEmpty())
            slots[slot] = name;
    }
    for (const CString& wanted : slots)
    {
        if (wanted.IsEmpty())
            continue;
        bool equipped = false;
        // The search ends at the first held item of that name, whatever EquipInventoryItem
        // returns, so the warning below means the item was not held at all.
        for (uint32_t i = 0; i < unit.inventory.GetCount() && !equipped; ++i)
            if (const MRVUNITITEM* held = MRVUNITITEM::FromId(unit.inventory[i]))
                if (held->name.EqualNoCase(wanted.GetText()))
                    equipped = unit.EquipInventoryItem(i, false, nullptr) || true;
        if (!equipped)
            LogWarning("MRVUNIT::EquipItem : item '%s' not found in inventory of '%s'", wanted.GetText(),
                       unit.unitId.GetText());
    }
}

} // namespace

// Starts from the profile's level and lets the map only raise it: a profile level of 5 with a map
// level of 3 stays 5, and -1 means the map sets none. Computer units outside the story may then
// get a difficulty bonus.
void GMMRV_ARENA_SCENE::SetStartLevel(MRVUNIT& unit, int32_t mapLevel)
{
    int32_t target = unit.desc ? unit.desc->level : unit.level;
    if (mapLevel != -1 && mapLevel > target)
        target = mapLevel;
    SceneGame* game = GetSceneGame();
    if (game && game->GetSceneStartKind() == 0 && !unit.story && game->IsComputerUnit(unit.id))
    {
        int32_t bonus = 0;
        if (game->GetDifficulty() == 1)
            bonus = target * UnitRules::MobStartLevel1 / 100;
        else if (game->GetDifficulty() >= 2)
            bonus = target * UnitRules::MobStartLevel2 / 100;
        // The percentage uses integer division, so low levels could gain nothing; the clamp gives
        // at least 1 and at most 12. If the percentage were 20, level 3 would yield 0 and be
        // raised to 1, while level 80 would yield 16 and be cut to 12.
        if (game->GetDifficulty() != 0)
            target += std::clamp(bonus, 1, 12);
    }
    unit.RaiseLevel(target, unit.level, false, false, true);
}

// Returns null when there is no game or the profile yields no unit. From the moment the id is
// added to Units the unit belongs to the scene, and the remaining steps do not back out.
MRVUNIT* GMMRV_ARENA_SCENE::CreateMapUnit(ZPHexmap& map, const HexmapUnitEntry& entry)
{
    SceneGame* game = GetSceneGame();
    if (!game)
        return nullptr;
    // A veteran kept from an earlier mission keeps its party's levels.
    ZPUID kept;
    const bool veteran = game->FindVeteranUnit(kept, nullptr, entry.profile.GetText());
    ZPUID made;
    if (!game->CreateUnit(entry.profile.GetText(), made, false, false, false))
        return nullptr;
    MRVUNIT* unit = MRVUNIT::FromId(made);
    if (!unit)
        return nullptr;
    unit->AssignUnitId(false);
    Units.Add(made);
    const bool inside = PlaceInsideObject(map, entry, *unit);
    PlaceMapUnit(map, entry, *unit);
    unit->leader = true;
    unit->SetSide(entry.side.GetText());
    NameMapUnit(*unit, entry.uniqueId);
    if (!entry.displayName.IsEmpty())
        unit->name = TranslateText(entry.displayName.GetText(), entry.displayName.GetText());
    unit->SavePrevPosition();
    unit->SetMap(&map.graph);
    unit->dialog = entry.dialog;
    unit->insideFlag = inside;
    unit->movwmLimit = entry.movePoints;
    unit->aggroRadius = entry.aggroRadius;
    // Placed after PlaceMapUnit because it reads the unit's hex.
    SetShipState(map, *unit);
    SetStartLevel(*unit, entry.level);
    unit->hexmapFlag = entry.flags;
    unit->immortal = (entry.flags & kUnitImmortal) != 0;
    unit->story = (entry.flags & kUnitStory) != 0;
    unit->noLoot = (entry.flags & kUnitNoLoot) != 0;
    // The move limit, the map flags and the inside flag count in the stats.
    unit->statsDirty = true;
    if (unit->desc && unit->desc->landguardian)
        LogicMap.AddLandSource(unit->id);
    const int32_t difficulty = game->GetDifficulty();
    for (const HexmapPartyMember& member : entry.party)
    {
        // Difficulties 0 to 2 have a presence entry per member, and zero leaves that member out.
        // Any other difficulty skips the table and takes the whole party.
        if (difficulty < 3 && difficulty >= 0 && member.presence[difficulty] == 0)
            continue;
        if (MRVUNIT* joined = unit->NewPartyMember(member.profile.GetText()))
            NameMapUnit(*joined, member.uniqueId);
    }
    AddMapUnitItems(entry, *unit, game);
    if (!veteran)
        for (uint32_t i = 0; i < entry.party.GetCount(); ++i)
            if (MRVUNIT* member = unit->GetPartyMember(i + 1))
                SetStartLevel(*member, entry.party[i].level);
    unit->movesSpent[0] = 0;
    MRVPARTYSLOTS slots;
    slots.LoadFromUnit(unit);
    slots.AutoArrange();
    MRVPARTYSLOTS::ApplyToUnit(slots, unit, nullptr);
    return unit;
}

// When restoring, or while the MRVGameLoading variable is set, no units are made from the entries,
// but the trigger zones are still copied from the map.
void GMMRV_ARENA_SCENE::CreateMapUnits(bool restoring)
{
    ZPHexmap* map = GetHexmap();
    if (!map)
        return;
    SceneGame* game = GetSceneGame();
    if (game && !game->IsNetworkGame() && game->GetSceneStartKind() != 2)
    {
        const CString start = map->playerSide;
        CurrentSide = start;
        // The turn opens before the loop below, so the map's units are not yet in the scene at
        // this point.
        BeginSideTurn(start.GetText(), game->GetTurnNumber(), false);
        if (MRV_PLAYSIDE* side = FindPlaySide(start.GetText()))
            side->playerType = 1;
    }
    if (!restoring && !ZPHexmap::GameVariableIsOne("MRVGameLoading"))
        for (const HexmapUnitEntry& entry : map->unitEntries)
            CreateMapUnit(*map, entry);
    CopyTriggerZones(*map);
}

void GMMRV_ARENA_SCENE::CopyTriggerZones(const ZPHexmap& map)
{
    // Emptying the list first makes a repeated call replace the zones instead of doubling them.
    TriggerZones.RemoveAll();
    for (const HexmapTrigger& trigger : map.triggers)
    {
        MRVTRIGGERZONE zone;
        zone.name = trigger.name;
        zone.kind = trigger.kind;
        zone.parameter = trigger.parameter;
        zone.hexes = trigger.cells;
        zone.races = trigger.sides;
        TriggerZones.Add(zone);
    }
}
