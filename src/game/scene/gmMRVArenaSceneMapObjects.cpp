// The map objects a mission's hex map places: made at mission start, one
// hex at a time, re-made from a saved game, and the containers and hex
// objects quests add or clear.

#include "game/scene/gmMRVArenaScene.h"

#include "game/scene/gmMRVAcItem.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVTown.h"
#include "game/scene/gmMRVLogicMap.h"
#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"

#include <string>

namespace {

// Turns the object types stored in map cells into live action class objects. A cell's type index
// leads to an object type, that to a profile, and the profile names the class CreateMapObject
// builds and registers. The new object then gets its caption, hex, profile and owner before Init,
// and its description, items and guard after it. InitMapObjects does this for the whole map, and
// AddContainer goes through AddMapObjectAt to do it for one cell. LoadMapObject is the shorter
// path for saved games and takes no owner, items or guard from the cell.
const char kMapObjectsStartSource[] = "gmMRVArenaScene";
// The achievement whose progress counts the item containers quests add.
constexpr int32_t kContainerAchievement = 3;

struct ResourceOwnerRace
{
    const char* profile;
    int32_t race;
};

// A resource source belongs to the race of its mana, whatever its land.
const ResourceOwnerRace kResourceOwnerRaces[] = {
    {"map_Manasource_life", 1},  {"map_Manasource_earth", 2}, {"map_Manasource_hell", 3},
    {"map_Manasource_runes", 4}, {"map_Manasource_death", 5},
};

// Gives -1 for a profile not in the table, which SideOfRace turns into an empty name, so no owner
// is set.
int32_t ResourceOwnerRaceOf(const char* profileName)
{
    for (const ResourceOwnerRace& r : kResourceOwnerRaces)
        if (CString(r.profile).EqualNoCase(profileName))
            return r.race;
    return -1;
}

// The name of the world map's side of the race; empty when none.
CString SideOfRace(GMMRV_ARENA_SCENE& scene, int32_t race)
{
    // Only race ids 0 to 5 are accepted; anything else, including the -1 for no race, yields an
    // empty name.
    if (race < 0 || race >= 6)
        return CString();
    const char* name = RaceNameFromId(race);
    // When a game exists its sides alone are asked; the scene's own sides are not tried even if
    // the game finds none.
    if (const SceneGame* game = GetSceneGame())
    {
        const MRV_PLAYSIDE* side = game->GetPlaysideByRaceName(name);
        return side ? side->raceName : CString();
    }
    const MRV_PLAYSIDE* side = scene.FindPlaySide(name);
    return side ? side->raceName : CString();
}

// Returns null for a hex off the map, a cell without an object (-1) and an index beyond the
// configured types, so callers need just one test.
const ZPHexObjectType* CellObjectType(const ZPHexmap& map, int32_t hex)
{
    if (hex < 0 || !map.IsInside(uint32_t(hex)))
        return nullptr;
    const int32_t type = map.GetCell(uint32_t(hex)).objectType;
    if (type < 0 || uint32_t(type) >= map.config.objectTypes.GetCount())
        return nullptr;
    return &map.config.objectTypes[uint32_t(type)];
}

// The name of the first hex object type made for the profile; the profile
// name itself when no type names it.
const char* HexObjectTypeOfProfile(const ZPHexmap& map, const char* profileName)
{
    for (const ZPHexObjectType& type : map.config.objectTypes)
        if (!type.profile.IsEmpty() && type.profile.EqualNoCase(profileName))
            return type.name.GetText();
    return profileName;
}

// The hex must already be known to lie on the map: the cast is unchecked and the lookup's result
// is not examined.
Vector3 CellCentre(const ZPHexmap& map, int32_t hex)
{
    Vector3 centre;
    map.GetCellCenter(uint32_t(hex), centre);
    return centre;
}

// The kinds whose description the scene reads after their Init.
bool HasSceneDescription(int32_t kind, bool restoring)
{
    // A shop's description is read when it is first created but not when it is restored; the other
    // kinds below read theirs both times.
    if (kind == MRV_ACTION_KIND_SHOP)
        return !restoring;
    return kind == MRV_ACTION_KIND_MERCENARY || kind == MRV_ACTION_KIND_UNITUPGRADE ||
           kind == MRV_ACTION_KIND_DUNGEON;
}

// Description text held in the profile wins over the script file, which is read only when that
// text is empty.
void LoadSceneDescription(GMMRVActionClass& object, const MRVMAPOBJECTPROFILE& profile)
{
    if (!profile.action_class_desc.IsEmpty())
        GMMRVActionClass::LoadDescText(object, profile.action_class_desc.GetText(), profile.id.GetText());
    else
        GMMRVActionClass::LoadDescFile(object, profile.action_class_script.GetText());
}

void AddCellItems(GMMRVActionClass& object, const ZPHexCell& cell, int32_t hex)
{
    const SceneGame* game = GetSceneGame();
    const gmMRVItemDatabase* items = game ? game->GetItems() : nullptr;
    for (const ZPHexContainerItem& item : cell.container)
    {
        // An item the database does not know is logged and skipped while the rest are still added.
        // Without a database each item is treated as unknown.
        if (items && items->FindItem(item.name.GetText()))
            object.AddItems(item.name.GetText(), item.amount);
        else
            LogWarning("unknown item at hex %d : '%s'", hex, item.name.GetText());
    }
}

} // namespace

void GMMRV_ARENA_SCENE::InitMapObjects()
{
    // Old objects go first, even when there is no map, so a second start does not leave two
    // objects on a hex.
    DeleteMapObjects();
    ZPHexmap* map = GetHexmap();
    if (!map)
        return;
    const int32_t cells = int32_t(map->width * map->height);
    for (int32_t hex = 0; hex < cells; ++hex)
        CreateMapObjects(hex);
}

// Registers the id at creation, before any setup. A resource is entered in both lists; a failed
// creation enters neither.
GMMRVActionClass* GMMRV_ARENA_SCENE::CreateMapObject(const char* typeName)
{
    GMMRVActionClass* object = CreateActionClass(typeName);
    if (!object)
        return nullptr;
    MapObjects.Add(object->ownId);
    if (object->GetKind() == MRV_ACTION_KIND_RESOURCE)
        ResourceObjects.Add(object->ownId);
    return object;
}

void GMMRV_ARENA_SCENE::CreateMapObjects(int32_t hex)
{
    ZPHexmap* map = GetHexmap();
    const ZPHexObjectType* type = map ? CellObjectType(*map, hex) : nullptr;
    if (!type)
        return;
    ZPHexCell& cell = map->cells[uint32_t(hex)];
    // An object type without a profile is the item pile case, which is built here in full and
    // returns early.
    if (type->profile.IsEmpty())
    {
        // A plain item pile: only when it holds something.
        if (cell.container.IsEmpty())
            return;
        GMMRVActionClass* pile = CreateMapObject("object");
        if (!pile)
            return;
        // The cell's name serves both as the key to translate and as the text to fall back on.
        if (!cell.objectName.IsEmpty())
            pile->caption = TranslateText(cell.objectName.GetText(), cell.objectName.GetText());
        pile->SetHex(hex);
        pile->profile = nullptr;
        if (auto* plain = dynamic_cast<MRVAC_OBJECT*>(pile))
            plain->plainPile = true;
        pile->Init("interactive", CellCentre(*map, hex));
        // Only the first unit of the cell becomes the guard; further ones are not used for a pile.
        if (!cell.units.IsEmpty())
            pile->guard = cell.units[0];
        AddCellItems(*pile, cell, hex);
        return;
    }
    const MRVMAPOBJECTPROFILE* profile = FindMapObjectProfile(type->profile.GetText());
    if (!profile)
        return;
    GMMRVActionClass* object = CreateMapObject(profile->action_class.GetText());
    // The marker is set before the null check on purpose of order: a "resp" cell is marked and its
    // mesh rebuilt even if no object was created for it.
    if (profile->action_class.EqualNoCase("resp"))
    {
        cell.respawnMarker = 1;
        map->RebuildPaintSetMesh(cell.block);
    }
    if (!object)
        return;
    if (!cell.objectName.IsEmpty())
        object->caption = TranslateText(cell.objectName.GetText(), cell.objectName.GetText());
    object->SetHex(hex);
    object->profile = profile;
    // A resource takes its race from its profile, so "map_Manasource_hell" gives 3 on any ground.
    // Other objects take the race of the cell's paint layer.
    const int32_t race = profile->action_class.EqualNoCase("resource")
                             ? ResourceOwnerRaceOf(type->profile.GetText())
                             : GMMRV_LOGIC_MAP::LandLayerToRace(cell.paintSet);
    const CString side = SideOfRace(*this, race);
    if (!side.IsEmpty())
        object->SetOwner(side.GetText());
    object->Init(type->profile.GetText(), CellCentre(*map, hex));
    // Init has to come first, since these kinds have their description read after it.
    if (HasSceneDescription(object->GetKind(), false))
        LoadSceneDescription(*object, *profile);
    AddCellItems(*object, cell, hex);
    // A town takes the units inside it as its garrison and leader; any
    // other object is guarded by the first of them.
    if (object->GetKind() == MRV_ACTION_KIND_TOWN)
    {
        if (auto* town = dynamic_cast<MRVTOWN*>(object))
            TakeTownUnits(*town, cell.units);
    }
    else if (!cell.units.IsEmpty())
        object->guard = cell.units[0];
}

// Writes the type into the cell before the profile is looked up, so the cell keeps it even if no
// object can be made.
void GMMRV_ARENA_SCENE::LoadMapObject(int32_t typeIndex, int32_t hex)
{
    ZPHexmap* map = GetHexmap();
    if (!map || typeIndex < 0 || uint32_t(typeIndex) >= map->config.objectTypes.GetCount() || hex < 0 ||
        !map->IsInside(uint32_t(hex)))
        return;
    ZPHexCell& cell = map->cells[uint32_t(hex)];
    ZPHexObjectType& type = map->config.objectTypes[uint32_t(typeIndex)];
    cell.objectType = typeIndex;
    // Marks the cell's paint set in the type's mask. Set 5 sets bit 5; set 37 wraps to the same
    // bit, as 37 % 32 is 5.
    type.paintSetMask |= 1u << (uint32_t(cell.paintSet) % 32u);
    const MRVMAPOBJECTPROFILE* profile = FindMapObjectProfile(type.profile.GetText());
    if (!profile)
        return;
    GMMRVActionClass* object = CreateMapObject(profile->action_class.GetText());
    if (!object)
        return;
    object->SetHex(hex);
    if (!cell.objectName.IsEmpty())
    {
        // The empty fallback makes a missing translation recognisable, and the raw name is used
        // then.
        const char* translated = TranslateText(cell.objectName.GetText(), "");
        object->caption = *translated ? translated : cell.objectName.GetText();
    }
    object->profile = profile;
    object->Init(type.profile.GetText(), CellCentre(*map, hex));
    // Shops come back with their stock from the save.
    if (HasSceneDescription(object->GetKind(), true))
        LoadSceneDescription(*object, *profile);
}

bool GMMRV_ARENA_SCENE::AddContainer(const char* profileName, int32_t hex, const char* itemName)
{
    ZPHexmap* map = GetHexmap();
    if (!map || hex < 0 || uint32_t(hex) >= map->width * map->height || !map->IsInside(uint32_t(hex)))
    {
        ZP_LOG_CHECK_FAILED(kMapObjectsStartSource);
        return false;
    }
    // A cell that already has an object is refused quietly, without the log entry the other
    // failures leave.
    if (map->GetCell(uint32_t(hex)).objectType != -1)
        return false;
    if (!AddMapObjectAt(hex, HexObjectTypeOfProfile(*map, profileName), 0))
    {
        ZP_LOG_CHECK_FAILED(kMapObjectsStartSource);
        return false;
    }
    const bool hasItem = itemName && *itemName;
    if (hasItem)
    {
        // The item is recorded in the cell as well as in the live object below, so both hold the
        // same content.
        ZPHexContainerItem& item = map->cells[uint32_t(hex)].container.AddNew();
        item.name = itemName;
        item.amount = 1;
    }
    const ZPHexObjectType* type = CellObjectType(*map, hex);
    const MRVMAPOBJECTPROFILE* profile = type ? FindMapObjectProfile(type->profile.GetText()) : nullptr;
    if (!profile)
    {
        ZP_LOG_CHECK_FAILED(kMapObjectsStartSource);
        return false;
    }
    // The object was created before the item was put in the cell, so it has to be given the item
    // separately.
    if (GMMRVActionClass* object = FindMapObjectAtHex(hex); object && hasItem)
        object->AddItems(itemName, 1);
    // Only profiles of the "item" class count towards the achievement, and only while a game
    // exists.
    if (profile->action_class.EqualNoCase("item"))
        if (SceneGame* game = GetSceneGame())
            game->CountAchievement(kContainerAchievement, 1);
    return true;
}

// The cell is emptied before the new type is set, so a failure at that step leaves it without an
// object. True means the cell took the type, not that a live object was created.
bool GMMRV_ARENA_SCENE::AddMapObjectAt(int32_t hex, const char* typeName, int32_t angle)
{
    ZPHexmap* map = GetHexmap();
    if (!map || hex < 0 || !map->IsInside(uint32_t(hex)))
        return false;
    map->RemoveCellObject(uint32_t(hex));
    if (!map->SetCellObject(uint32_t(hex), typeName, angle))
        return false;
    CreateMapObjects(hex);
    return true;
}

void GMMRV_ARENA_SCENE::ClearNodeObject(int32_t hex)
{
    ZPHexmap* map = GetHexmap();
    if (!map || hex < 0 || !map->IsInside(uint32_t(hex)))
        return;
    ZPUID id;
    // The live object is deleted while the cell still records it; the cell is then cleared even if
    // there was no live object.
    if (GetMapObjectIdAtHex(hex, id))
        DeleteMapObject(id);
    map->RemoveCellObject(uint32_t(hex));
    map->RefreshCellObjects();
}
