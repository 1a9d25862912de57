// Arena loading: a battle's arena file in the "Battleground" group, its
// start places read from the "hexinfo" locators, the field generated, both
// parties prepared and put on their start places and the banners created;
// and a saved battle put back as it was.
#include "game/scene/gmMRVArenaScene.h"

#include "game/scene/gmMRVArenaBanner.h"
#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVBanner.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVPartySlots.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitItem.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexgraph.h"
#include "hexmap/zp_hexmap_arena.h"
#include "kernel/zp_log.h"
#include "platform/window/win_window.h"
#include "scene/zp_scene.h"

#include <cmath>
#include <cstdint>
#include <strings.h>

namespace {

const char kArenaSource[] = "gmMRVArenaScene";
constexpr int32_t kBattlegroundType = 5;
constexpr uint32_t kNotSavedFlag = 0x400000;
constexpr int32_t kStartPlaces = 8;
constexpr float kHalfPi = 1.5707964f;
constexpr int32_t kDeadState = 11;

// "Не найден узел hexmap в сцене!" in Windows-1251.
const char kNoHexmap[] = "\xCD\xE5 \xED\xE0\xE9\xE4\xE5\xED \xF3\xE7\xE5\xEB hexmap \xE2 \xF1\xF6\xE5\xED\xE5!";
// "GMMRV_ARENA_SCENE::CreateBattleArenaEx : арена '%s' не имеет локаторов
// player и npc" in Windows-1251.
const char kNoStartPlaces[] =
    "GMMRV_ARENA_SCENE::CreateBattleArenaEx : \xE0\xF0\xE5\xED\xE0 '%s' \xED\xE5 \xE8\xEC\xE5\xE5\xF2 "
    "\xEB\xEE\xEA\xE0\xF2\xEE\xF0\xEE\xE2 player \xE8 npc";
// "GMMRV_ARENA_SCENE::PlaceUnitsOnArena : арена '%s' имеет недостаточно
// локаторов %s (%d из %d)" in Windows-1251.
const char kFewStartPlaces[] =
    "GMMRV_ARENA_SCENE::PlaceUnitsOnArena : \xE0\xF0\xE5\xED\xE0 '%s' \xE8\xEC\xE5\xE5\xF2 "
    "\xED\xE5\xE4\xEE\xF1\xF2\xE0\xF2\xEE\xF7\xED\xEE \xEB\xEE\xEA\xE0\xF2\xEE\xF0\xEE\xE2 %s (%d \xE8\xE7 %d)";

// The result can still be null when both the argument and g_scene are, so callers test it before
// use.
ZP_SCENE* EngineScene(ZP_SCENE* given) { return given ? given : g_scene; }

// The centre of a cell from the grid metrics alone (the banner defaults
// may name a cell the map has not laid out).
void GridCellCentre(const ZPHexmap& map, int32_t cell, float (&out)[3])
{
    // A map without width puts the cell in column 0 and row 0 instead of dividing by zero.
    const int32_t width = int32_t(map.width);
    const int32_t column = width > 0 ? cell % width : 0;
    const int32_t row = width > 0 ? cell / width : 0;
    const float s = map.hexSize;
    // Columns stand 1.5 sizes apart, rows about 1.732 sizes apart, and odd columns are pushed half
    // a row further. With width 10 and size 2, cell 13 is column 3, row 1, which gives x = 9 and z
    // = 3.4641 + 1.73205, about 5.196.
    out[0] = float(column) * 1.5f * s;
    out[1] = 0.0f;
    out[2] = float(row) * 2.0f * 0.866025f * s + ((column & 1) ? 0.866025f * s : 0.0f);
}

// The value of an attribute that is not the first of the list; false when
// there is none (or it is the first).
bool LaterAttribute(ZP_ATTRIBUTES& attributes, const char* name, int32_t& value)
{
    // On false the value is left untouched, so a caller can chain several names into one variable
    // and keep its own default.
    const int32_t index = attributes.Find(name);
    if (index <= 0)
        return false;
    value = attributes.GetIntAt(index, name);
    return true;
}

// Unlike LaterAttribute, this also accepts an attribute that stands first in the list.
bool HasAttribute(const ZP_ATTRIBUTES& attributes, const char* name) { return attributes.Find(name) >= 0; }

// A battle has no fog of war: the map's fog mask and fog texture are filled
// white (open).
void OpenArenaFog(ZPHexmap& map)
{
    constexpr uint32_t kOpen = 0xFFFFFFFFu;
    map.ClearFogMask(kOpen, false);
    map.ClearFogTexture(kOpen);
}

// The "Battleground" group with the arena file in it, as the scene's root.
bool CreateBattleground(GMMRV_ARENA_SCENE& arena, ZP_SCENE* scene, const char* fileName)
{
    // SceneGroupId is reset first and again when the group cannot be created, so a failed creation
    // leaves no id of an earlier arena behind. A file that fails to load leaves the id of the
    // newly created group in place.
    arena.SceneGroupId = ZPUID();
    if (!scene || !scene->CreateObjectByType(arena.SceneGroupId, kBattlegroundType, "Battleground"))
    {
        arena.SceneGroupId = ZPUID();
        ZP_LOG_CHECK_FAILED(kArenaSource);
        return false;
    }
    if (!scene->LoadIntoGroup(fileName, arena.SceneGroupId, false))
    {
        ZP_LOG_CHECK_FAILED(kArenaSource);
        return false;
    }
    if (ZPIGObject* group = ZPIGObject::FromUid(arena.SceneGroupId))
    {
        group->SetFlags(kNotSavedFlag, false);
        // The group stays at the origin without rotation, so that it adds no offset to the world
        // positions ReadArenaHexInfo later matches against the map's cells.
        group->SetPosition(Vector3(0.0f, 0.0f, 0.0f));
        group->SetRotation(Vector3(0.0f, 0.0f, 0.0f));
    }
    // Units switched to arena mode load their battle scenes into this group
    // (MRVUNIT::SetArenaMode), so that they are drawn and cleared with the
    // battlefield.
    if (SceneGame* game = GetSceneGame())
        game->SetArenaGroup(arena.SceneGroupId);
    return true;
}

// The leader and its party members on the field (the reserve stays out),
// taking the leader's side.
void CollectParty(MRVUNIT* leader, CDynamicArray<ZPUID>& all, CDynamicArray<ZPUID>& side)
{
    if (!leader)
        return;
    // The leader goes in first, so it heads the lists unless it is itself out of battle. Member
    // ids that resolve to no unit are dropped.
    CDynamicArray<MRVUNIT*> party;
    party.Add(leader);
    for (const ZPUID& memberId : leader->partyMembers)
        if (MRVUNIT* member = MRVUNIT::FromId(memberId))
            party.Add(member);
    for (MRVUNIT* unit : party)
    {
        if (unit->outOfBattle)
            continue;
        if (unit != leader)
            unit->SetSide(leader->side.GetText());
        // The caller passes the same "all" list for both parties, so it gathers the whole battle
        // while "side" holds this party alone. Nothing is cleared here, and a null leader leaves
        // both lists as they were.
        all.Add(unit->id);
        side.Add(unit->id);
    }
}

void PrepareUnitForBattle(MRVUNIT& unit)
{
    // A unit with no hit points stays in the battle list but enters the dead state. The pending
    // kill is cancelled before that state is pushed.
    if (unit.hp > 0)
        unit.insideFlag = false;
    else
    {
        unit.killPending = false;
        unit.PushState(kDeadState, -1);
    }
    unit.movesSpent[1] = 0;
    unit.spentCover = 0;
    unit.spentAp = 0;
    // The old penalty is zeroed before ClampIniChange runs, so the call does not see what an
    // earlier battle left. Its result for a change of 0 becomes the starting penalty, and
    // UpdateStats follows so that it works with the reset values.
    unit.iniPenalty = 0;
    unit.iniPenalty = unit.ClampIniChange(0);
    unit.UpdateStats();
    // Only battle skills get their uses refilled; other skills keep what they have left, and
    // entries without a skill profile are passed over.
    for (MRVUNITSKILL& entry : unit.skills.entries)
        if (entry.skill && entry.skill->battle)
            entry.usesLeft = entry.uses;
    unit.statsDirty = true;
    unit.target = ZPUID();
    unit.targetFlags[0] = unit.targetFlags[1] = false;
    unit.arenaTurnDone = false;
}

// The item profile in the leader's banner slot, null without one.
const MRVITEM* BannerItemOf(const MRVUNIT* leader)
{
    // The leader's own item database is preferred and the game's is the fallback. A missing
    // leader, worn item or database gives null, which CreateBanner takes as no banner.
    if (!leader)
        return nullptr;
    const MRVUNITITEM* worn = MRVUNITITEM::FromId(leader->GetEquipSlot(MRV_SLOT_BANNER));
    SceneGame* game = GetSceneGame();
    const gmMRVItemDatabase* items = leader->items ? leader->items : game ? game->GetItems() : nullptr;
    return worn && items ? items->FindItem(worn->name.GetText()) : nullptr;
}

void PlaceUnitAt(MRVUNIT& unit, const MRVARENASTART& record, const ZPHexmap* map)
{
    // The rotation is read back from the unit, so a caller that wants a certain facing has to set
    // it first, as PlaceUnitsOnArena does with SetDirection. Off the map, or without one, the unit
    // still gets the locator's position but its hex is -1.
    const float position[3] = {record.position[0], record.position[1], record.position[2]};
    const Vector3 point(position[0], position[1], position[2]);
    const uint32_t cell = map ? map->GetCellAtPoint(point) : HEX_NO_CELL;
    const float rotation[3] = {unit.rotation[0], unit.rotation[1], unit.rotation[2]};
    unit.SetPosition(position, rotation, cell == HEX_NO_CELL ? -1 : int32_t(cell));
    unit.UpdateScenePosition();
}

} // namespace

// Banner places and centre are first derived from the map's size and then replaced by locators
// found in the scene, so an arena without such locators still gets usable values from its map. The
// start lists and locatorHexes are only appended to; callers pass them in empty.
void GMMRV_ARENA_SCENE::ReadArenaHexInfo(ZP_SCENE* engineScene, CDynamicArray<uint32_t>& locatorHexes,
                                         CDynamicArray<MRVARENASTART>& secondStarts,
                                         CDynamicArray<MRVARENASTART>& firstStarts, MRVARENASTART& secondBanner,
                                         MRVARENASTART& firstBanner, int32_t& centreHex) const
{
    secondBanner = MRVARENASTART();
    firstBanner = MRVARENASTART();
    centreHex = -1;
    const ZPHexmap* map = GetHexmap();
    if (map)
    {
        const int32_t width = int32_t(map->width);
        const int32_t height = int32_t(map->height);
        // The default banners stand in the last row, one cell in from either end, and the centre
        // is the middle cell. On a map 10 wide and 8 high the second banner gets 78, the first 71
        // and the centre 4 * 10 + 5 = 45.
        secondBanner.hex = width * height - 2;
        firstBanner.hex = (height - 1) * width + 1;
        GridCellCentre(*map, secondBanner.hex, secondBanner.position);
        GridCellCentre(*map, firstBanner.hex, firstBanner.position);
        centreHex = (height / 2) * width + width / 2;
    }
    ZP_SCENE* scene = EngineScene(engineScene);
    if (!scene || !map)
        return;
    CDynamicArray<ZPUID> objects;
    scene->CollectObjects(objects, nullptr, -1, nullptr, nullptr);
    for (const ZPUID& id : objects)
    {
        ZPIGObject* object = ZPIGObject::FromUid(id);
        ZPIGObject* parent = object ? ZPIGObject::FromUid(object->parentUid) : nullptr;
        // Only direct children of an object named "hexinfo", in any letter case, count as
        // locators, and a child whose own name is shorter than two characters is ignored.
        if (!parent || !parent->name.EqualNoCase("hexinfo") || object->name.GetLength() < 2)
            continue;
        // The matrix is brought up to date first because the locator's place is taken from its
        // translation, elements 12 to 14.
        object->UpdateWorldMatrix();
        const Matrix4& world = object->worldMatrix;
        MRVARENASTART record;
        record.position[0] = world.m[12];
        record.position[1] = world.m[13];
        record.position[2] = world.m[14];
        const uint32_t cell = map->GetCellAtPoint(Vector3(record.position[0], record.position[1], record.position[2]));
        const int32_t hex = cell == HEX_NO_CELL ? -1 : int32_t(cell);
        ZP_ATTRIBUTES& attributes = object->attributes;
        int32_t order = 0;
        // "npc" is tried first, so a locator with both attributes belongs to the second side and
        // uses the npc order. When either name stands first in the attribute list it does not
        // count here, and the object goes on to the banner and centre checks below.
        if (LaterAttribute(attributes, "npc", order) || LaterAttribute(attributes, "player", order))
        {
            // A negative order drops the locator entirely: it gives no start place and its cell is
            // not reported in locatorHexes.
            if (order < 0)
                continue;
            record.order = order;
            // The cell is not kept in a start record, since PlaceUnitAt finds it again from the
            // position. It goes to locatorHexes instead, which the field generator receives.
            record.hex = -1;
            (attributes.Find("npc") > 0 ? secondStarts : firstStarts).Add(record);
            // A locator off the map keeps no cell free.
            if (hex >= 0)
                locatorHexes.Add(uint32_t(hex));
            continue;
        }
        // These three checks are independent, so one locator may serve several roles, and among
        // several locators for one role the last one read wins. A locator off the map replaces the
        // default too, with hex -1.
        record.order = 0;
        record.hex = hex;
        if (HasAttribute(attributes, "npc_banner"))
            secondBanner = record;
        if (HasAttribute(attributes, "player_banner"))
            firstBanner = record;
        if (HasAttribute(attributes, "center"))
            centreHex = hex;
    }
}

// Gives each of the eight formation slots the index of a start record, or -1 when none fits. Slots
// are served in rising order and a record is handed out once, so an early slot can take a record
// that a later one would have matched exactly.
void GMMRV_ARENA_SCENE::AssignStartSlots(const CDynamicArray<MRVARENASTART>& starts, int32_t (&slotRecords)[8])
{
    const uint32_t count = starts.GetCount();
    std::vector<uint8_t> taken(count, 0);
    for (int32_t slot = 0; slot < kStartPlaces; ++slot)
    {
        slotRecords[slot] = -1;
        // Even slots want orders 0 to 3 and odd slots 4 to 7: slots 0, 1, 2, 3 want 0, 4, 1, 5.
        // The nearest free order at or above the wanted one is taken. With orders 0, 5 and 6, slot
        // 0 gets 0, slot 1 gets 5, slot 2 gets 6 and slot 3 gets nothing.
        const int64_t wanted = int64_t(slot / 2) + 4 * int64_t(slot % 2);
        int64_t best = INT64_MAX;
        for (uint32_t r = 0; r < count; ++r)
        {
            // Orders come from the scene file: compared in 64 bits, any
            // order an attribute can hold keeps its place in the search.
            const int64_t distance = int64_t(starts[r].order) - wanted;
            // Refusing an equal distance lets the earlier record win when two share an order.
            if (taken[r] || distance < 0 || distance >= best)
                continue;
            best = distance;
            slotRecords[slot] = int32_t(r);
            if (distance == 0)
                break;
        }
        if (slotRecords[slot] >= 0)
            taken[uint32_t(slotRecords[slot])] = 1;
    }
}

// Places one party in two passes: first each living unit goes to the record of its own slot, then
// units whose slot has no record take places left over by empty slots or dead units. Having fewer
// than eight start places is logged but does not stop the placing.
void GMMRV_ARENA_SCENE::PlaceUnitsOnArena(ZP_SCENE* /*engineScene*/, bool secondSide,
                                          const CDynamicArray<MRVARENASTART>& starts,
                                          const CDynamicArray<ZPUID>& unitIds)
{
    const int32_t count = int32_t(starts.GetCount());
    if (count < kStartPlaces)
        LogError(kFewStartPlaces, ArenaName.GetText(), secondSide ? "npc" : "player", count, kStartPlaces);
    int32_t slotRecords[8];
    AssignStartSlots(starts, slotRecords);
    std::vector<uint8_t> used(starts.GetCount(), 0);
    MRVPARTYSLOTS formation;
    formation.LoadFromArray(unitIds);
    const ZPHexmap* map = GetHexmap();
    // The two sides get opposite headings, a quarter turn either way.
    const float facing = secondSide ? kHalfPi : -kHalfPi;
    bool placed[8] = {};
    for (int32_t slot = 0; slot < kStartPlaces; ++slot)
    {
        MRVUNIT* unit = MRVUNIT::FromId(formation.GetSlot(uint32_t(slot)));
        if (!unit)
            continue;
        // A dead unit is taken off the grid and marked as placed, so the second pass ignores it.
        // Its slot's record stays unused and can go to a living unit.
        if (unit->hp <= 0)
        {
            unit->hex = -1;
            placed[slot] = true;
            continue;
        }
        const float rotation[3] = {0.0f, facing, 0.0f};
        unit->SetDirection(rotation);
        const int32_t record = slotRecords[slot];
        // The unit is already turned but remains unplaced, which leaves it for the second pass.
        if (record < 0)
            continue;
        PlaceUnitAt(*unit, starts[uint32_t(record)], map);
        used[uint32_t(record)] = 1;
        placed[slot] = true;
    }
    // This has to wait until the first pass is over; otherwise a unit without a record could take
    // the place of a later slot's own unit.
    for (int32_t slot = 0; slot < kStartPlaces; ++slot)
    {
        MRVUNIT* unit = MRVUNIT::FromId(formation.GetSlot(uint32_t(slot)));
        if (!unit || placed[slot] || unit->hp <= 0)
            continue;
        // Leftovers are searched in slot order and only among records assigned to slots. With
        // orders 0, 1, 2 and units in slots 0 and 1, slot 1 wants order 4, finds none and moves to
        // slot 2's record, order 1.
        int32_t free = -1;
        for (int32_t k = 0; k < kStartPlaces && free < 0; ++k)
        {
            const int32_t record = slotRecords[k];
            if (record >= 0 && !used[uint32_t(record)])
                free = record;
        }
        if (free < 0)
        {
            // With no place left the unit is marked out of battle, the same flag that makes
            // CollectParty skip a unit.
            unit->outOfBattle = true;
            unit->ResetStates(false);
            continue;
        }
        PlaceUnitAt(*unit, starts[uint32_t(free)], map);
        used[uint32_t(free)] = 1;
    }
}

void GMMRV_ARENA_SCENE::CreateBanner(ZP_SCENE* /*engineScene*/, bool firstSide, const MRVITEM* item,
                                     const MRVARENASTART& record, int32_t hex)
{
    // Without a banner item the side's banner pointer is left as it is.
    if (!item || !item->banner)
        return;
    // The cell is marked occupied only when it lies in the graph. A banner with hex -1 is still
    // created and stands at the record's position.
    if (HexGraph* graph = GetGraph(); graph && hex >= 0 && uint32_t(hex) < graph->GetNodes().GetCount())
        graph->AddCellFlags(uint32_t(hex), HEXNODE_OCCUPIED);
    // The side text is read from the scene, so PlayerBannerSide and EnemyBannerSide must be set
    // before this call. A banner the side already holds is replaced and destroyed.
    const CString& side = firstSide ? PlayerBannerSide : EnemyBannerSide;
    auto banner = std::make_unique<ArenaBanner>(this, item, hex, Vector3(record.position[0], record.position[1],
                                                                          record.position[2]),
                                                SceneGroupId, side.GetText());
    (firstSide ? PlayerBanner : EnemyBanner) = std::move(banner);
}

// Builds a new battle from an arena file. False can come back after the previous arena has already
// been cleared, so a failed call does not bring the old one back.
bool GMMRV_ARENA_SCENE::CreateBattleArenaEx(const char* arenaFile, ZP_SCENE* engineScene, RANDOM& battleRandom,
                                            int32_t landKind, MRVUNIT* firstLeader, MRVUNIT* secondLeader,
                                            bool extraFlag, CDynamicArray<HexArenaPlacement>& fieldObjects)
{
    const char* fileName = arenaFile ? arenaFile : "";
    LogTrace("Loading arena : '%s'", fileName);
    hexmap = nullptr;
    Clear();
    ArenaName = fileName;
    ZP_SCENE* scene = EngineScene(engineScene);
    if (!CreateBattleground(*this, scene, fileName))
        return false;
    ZPHexmap* map = GetHexmap();
    if (!map)
    {
        LogError("%s", kNoHexmap);
        return false;
    }
    map->showBorder = 0;

    CDynamicArray<uint32_t> locatorHexes;
    CDynamicArray<MRVARENASTART> secondStarts, firstStarts;
    MRVARENASTART secondBanner, firstBanner;
    ReadArenaHexInfo(scene, locatorHexes, secondStarts, firstStarts, secondBanner, firstBanner, ArenaCenterHex);
    // Each side needs at least one start locator. The message box holds the thread until it is
    // closed, and only then does the call return false.
    if (secondStarts.IsEmpty() || firstStarts.IsEmpty())
    {
        LogError(kNoStartPlaces, fileName);
        MessageBoxA(nullptr, "Arena under construction!", "Arena Error", MB_OK | MB_ICONERROR);
        return false;
    }
    // Both banner cells are passed to the generator even when no leader wears a banner. Cells
    // outside the map are left out, since the defaults or locators may name one.
    ArenaBannerHexes.RemoveAll();
    for (int32_t hex : {firstBanner.hex, secondBanner.hex})
        if (hex >= 0 && uint32_t(hex) < map->GetCellCount())
            ArenaBannerHexes.Add(uint32_t(hex));
    OpenArenaFog(*map);

    CDynamicArray<ZPUID> all, firstUnits, secondUnits;
    CollectParty(firstLeader, all, firstUnits);
    CollectParty(secondLeader, all, secondUnits);
    // The units are registered before the preparation loop below, which walks Units.
    SetUnits(all, false);
    RebuildTurnQueue();

    map->arenaFileName = ArenaName;
    // The paint sets are saved before the generator runs, while the cells still hold what the
    // arena file gave them.
    map->SaveCellPaintSets();
    // The generator takes the land's paint set; the extra flag asks for
    // the arena's own paint sets whatever the land.
    map->GenerateArenaField(battleRandom, fieldObjects, locatorHexes, ArenaBannerHexes, extraFlag ? -1 : landKind);

    for (const ZPUID& id : Units)
        if (MRVUNIT* unit = MRVUNIT::FromId(id))
            PrepareUnitForBattle(*unit);
    for (MRVUNIT* leader : {firstLeader, secondLeader})
    {
        if (!leader)
            continue;
        // The counters are cleared for the whole party, including the reserve and members out of
        // battle, whom the loop over Units above does not reach.
        CDynamicArray<ZPUID> everyone;
        everyone.Add(leader->id);
        for (const ZPUID& id : leader->partyMembers)
            everyone.Add(id);
        for (const ZPUID& id : leader->reserve)
            everyone.Add(id);
        for (const ZPUID& id : everyone)
            if (MRVUNIT* unit = MRVUNIT::FromId(id))
                unit->arenaCounters[0] = unit->arenaCounters[1] = 0;
    }

    PlaceUnitsOnArena(scene, false, firstStarts, firstUnits);
    PlaceUnitsOnArena(scene, true, secondStarts, secondUnits);
    PlayerBannerSide = firstLeader ? firstLeader->side : CString();
    EnemyBannerSide = secondLeader ? secondLeader->side : CString();

    CreateBanner(scene, true, BannerItemOf(firstLeader), firstBanner, firstBanner.hex);
    CreateBanner(scene, false, BannerItemOf(secondLeader), secondBanner, secondBanner.hex);
    // Each check looks only at the other banner's profile and not at its disabled flag, so two
    // banners that both block end up both disabled.
    if (PlayerBanner && EnemyBanner)
    {
        if (EnemyBanner->desc && EnemyBanner->desc->block_enemy_banner)
            PlayerBanner->disabled = true;
        if (PlayerBanner->desc && PlayerBanner->desc->block_enemy_banner)
            EnemyBanner->disabled = true;
    }

    ZPUID octree;
    // The search is limited to this arena's group, so an object of the same name elsewhere in the
    // scene is not taken.
    if (scene && scene->FindObject(octree, "arena_octree", &SceneGroupId))
        ArenaOctreeId = octree;
    BuildArenaGrid();
    PlaceUnitsOnHexes();
    // Field effects come last, when units are on their hexes and the disabled flags are settled.
    for (ArenaBanner* banner : {PlayerBanner.get(), EnemyBanner.get()})
        if (banner)
            banner->PrepareFieldEffects(1);
    return true;
}

// Restores a saved battle from its records: the arena file is loaded afresh, units go to their
// saved hexes and cell objects are written back instead of being generated. Hit points, skills and
// penalties are not reset here, and no banner is created.
bool GMMRV_ARENA_SCENE::LoadBattleground(ZP_SCENE* engineScene, const char* arenaFile,
                                         const CDynamicArray<MRVARENAOBJECTRECORD>& objects,
                                         const CDynamicArray<MRVARENAUNITRECORD>& units)
{
    const char* fileName = arenaFile ? arenaFile : "";
    hexmap = nullptr;
    Clear();
    ArenaName = fileName;
    ZP_SCENE* scene = EngineScene(engineScene);
    if (!CreateBattleground(*this, scene, fileName))
        return false;
    ZPHexmap* map = GetHexmap();
    if (!map)
    {
        LogError("%s", kNoHexmap);
        return false;
    }
    CDynamicArray<uint32_t> locatorHexes;
    CDynamicArray<MRVARENASTART> secondStarts, firstStarts;
    MRVARENASTART secondBanner, firstBanner;
    // Only ArenaCenterHex is used from this reading; unit places come from the saved records, so
    // empty start lists are no error here.
    ReadArenaHexInfo(scene, locatorHexes, secondStarts, firstStarts, secondBanner, firstBanner, ArenaCenterHex);
    map->showBorder = 0;
    OpenArenaFog(*map);
    // The grid is built before the unit loop, which gives each unit the scene's graph.
    BuildArenaGrid();

    CDynamicArray<ZPUID> listed;
    for (const MRVARENAUNITRECORD& record : units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(record.unit);
        if (!unit)
            continue;
        unit->SetMap(GetGraph());
        // A saved hex off this arena's map leaves the unit off the field.
        Vector3 centre(0.0f, 0.0f, 0.0f);
        // For a negative hex GetCellCenter is not called, so the centre stays at the origin and
        // the unit gets hex -1.
        const int32_t hex = record.hex >= 0 && map->GetCellCenter(uint32_t(record.hex), centre) ? record.hex : -1;
        const float position[3] = {centre.x, centre.y, centre.z};
        const float rotation[3] = {0.0f, record.facing, 0.0f};
        unit->SetPosition(position, rotation, hex);
        unit->UpdateScenePosition();
        listed.Add(unit->id);
    }
    // Records whose unit no longer exists drop out, and the rest keep the order of the records.
    Units = listed;
    map->arenaFileName = ArenaName;
    map->SaveCellPaintSets();

    for (const MRVARENAOBJECTRECORD& record : objects)
    {
        // Signs are tested before the casts, since a negative number would turn into a huge
        // unsigned one. The paint set limit also guards the shift below.
        if (record.hex < 0 || uint32_t(record.hex) >= map->GetCellCount() || record.type < 0 ||
            uint32_t(record.type) >= map->config.objectTypes.GetCount() || record.paintSet < 0 ||
            uint32_t(record.paintSet) >= HEX_PAINT_SET_COUNT)
            continue;
        ZPHexCell& cell = map->cells[uint32_t(record.hex)];
        cell.objectType = record.type;
        cell.objectAngle = record.angle;
        cell.paintSet = record.paintSet;
        // The type's mask is narrowed to this record's paint set, for example 3 gives 8, while its
        // group is rebuilt. A later record of the same type overwrites the mask, so the masks are
        // recomputed once all records are in.
        map->config.objectTypes[uint32_t(record.type)].paintSetMask = 1u << uint32_t(record.paintSet);
        map->RebuildObjectTypeGroup(record.type);
        map->ApplyCellObjectNodes(uint32_t(record.hex));
    }
    // Links and meshes are rebuilt once, after all cell objects are back, rather than for each
    // record.
    map->RebuildCellLinks();
    map->RebuildAllPaintSetMeshes();
    map->RecomputeObjectTypeMasks();

    for (const ZPUID& id : Units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(id);
        if (!unit)
        {
            ZP_LOG_CHECK_FAILED(kArenaSource);
            continue;
        }
        // The graph is handed over again now that the cell objects and links are restored. Units
        // out of battle get it too, but load no scene into the arena group.
        unit->SetMap(GetGraph());
        unit->target = ZPUID();
        unit->attackAnimationStarted = false;
        if (!unit->outOfBattle)
            unit->LoadScene(SceneGroupId, false, false);
    }
    ZPUID octree;
    if (scene && scene->FindObject(octree, "arena_octree", &SceneGroupId))
        ArenaOctreeId = octree;
    PlaceUnitsOnHexes();
    return true;
}
