// Towns: a unit's arrival, income, the leader, the garrison, the loot, the
// shield and the town's part in the scene (its shop, its destruction).

#include "game/scene/gmMRVTown.h"

#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVPartySlots.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitItem.h"
#include "Headers/zp_igobject.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_resource_strings.h"
#include "scene/zp_scene.h"

#include <cstdio>

namespace {

// A garrison has at most this many units (the formation's places).
constexpr uint32_t kGarrisonPlaces = 8;
// A new garrison unit is taken while the garrison is smaller than this.
constexpr uint32_t kGarrisonAcceptLimit = 7;
constexpr int32_t kReleaseLeaderCheckLine = 647;
// The map's unit flag of a town's leader.
constexpr int32_t kTownLeaderFlag = 8;

bool SameSide(const CString& a, const char* b)
{
    return TextEqualNoCase(a.GetText(), b);
}

// Being inside a town counts in the recovery of the unit and of its party:
// their stats are built again when next read.
void MarkPartyStatsDirty(MRVUNIT& unit)
{
    // The flag goes on the unit first, then on every id of both lists that still resolves to a
    // unit; ids of units already gone are skipped.
    unit.statsDirty = true;
    for (const CDynamicArray<ZPUID>* list : {&unit.partyMembers, &unit.reserve})
        for (const ZPUID& memberId : *list)
            if (MRVUNIT* member = MRVUNIT::FromId(memberId))
                member->statsDirty = true;
}

void MarkPartyForRefresh(MRVUNIT& unit)
{
    unit.mapRefresh = true;
    for (const ZPUID& memberId : unit.partyMembers)
        if (MRVUNIT* member = MRVUNIT::FromId(memberId))
            member->mapRefresh = true;
    for (const ZPUID& memberId : unit.reserve)
        if (MRVUNIT* member = MRVUNIT::FromId(memberId))
            member->mapRefresh = true;
    MarkPartyStatsDirty(unit);
}

// Each link is cleared only when it names this town, so a unit that has meanwhile entered or
// targeted something else keeps that link. The stats need rebuilding only if the unit really was
// inside.
void ClearTownLink(MRVUNIT& unit, const ZPUID& townId)
{
    if (unit.insideObject == townId)
    {
        unit.insideObject = ZPUID();
        MarkPartyStatsDirty(unit);
    }
    if (unit.target == townId)
        unit.target = ZPUID();
}

} // namespace

// --- Arrival ---

bool MRVTOWN::StartAttackBy(MRVUNIT& unit)
{
    if (SceneGame* game = GetSceneGame())
    {
        // The report comes before the start, the order the game's interface expects. The answer of
        // StartTownAttack is not passed on, so the caller gets true even without a registered
        // game.
        game->ReportTownAttack(unit, *this);
        game->StartTownAttack(unit.id, ownId);
    }
    return true;
}

// Decides what a visit means, strongest defence first. For an "empire" unit at an "elves" town: a
// living hostile leader means an attack, then a living garrison means an attack, then an
// undefended capital is destroyed, and any other undefended town changes sides. Only a unit that
// is at home or has just taken the town reaches the second half, which makes it leader or opens
// the screens.
bool MRVTOWN::Use(MRVUNIT* unit)
{
    if (!unit)
        return false;
    // A copy, so that the text passed to SetSide and DestroyTown does not depend on what those
    // calls do to the unit.
    const CString unitSide = unit->side;
    // Owning the town is not enough: if a living leader of another side sits in it, the unit is
    // treated as an enemy at the gate.
    if (!(SameSide(owner, unitSide.GetText()) && !HasHostileLeader(unitSide.GetText())))
    {
        if (HasHostileLeader(unitSide.GetText()))
            return StartAttackBy(*unit);
        if (HasLivingGarrisonUnit())
        {
            // The lock refuses the visit only when the garrison is the defender; a hostile leader
            // was already handled above, locked or not.
            if (locked)
                return false;
            return StartAttackBy(*unit);
        }
        if (capital)
        {
            // The message needs the town itself, so it must go out before DestroyTown frees it.
            if (SceneGame* game = GetSceneGame())
                game->Net_SendTownDestroyed(*this, unitSide.GetText());
            // The scene destroys the town: nothing of it may be touched after.
            if (GMMRV_ARENA_SCENE* scene = TownWorldScene())
                scene->DestroyTown(*this, unitSide.GetText());
            return true;
        }
        SetSide(unitSide.GetText());
        if (neutral && !SameSide(owner, "neutral"))
            SetLevel(1, true);
    }
    SceneGame* game = GetSceneGame();
    if (game && (game->IsAutoGameMode() || game->IsComputerUnit(unit->id)))
    {
        // Nobody looks at screens for an automatic game or a computer's unit, so the unit takes
        // the lead at once.
        SetLeader(unit->id, true);
        return true;
    }
    // A second unit is turned away while another one leads; the leader itself may come again and
    // reopen the screens.
    if (MRVUNIT* current = GetLeader())
        if (current != unit)
            return false;
    // The town screens open; the unit leads the town while they are up.
    if (game)
        game->OpenTownScreens(unit->id, ownId);
    else
        SetLeader(unit->id, true);
    return true;
}

// A locked town pays nothing. A capital pays from its own table of eight resources, and an index
// outside 0 to 7 gives 0. Any other town pays only resource 0, looked up by level: level 2 reads
// the setting "NeutralTownGoldIncome2", with 0 as the default.
int32_t MRVTOWN::GetIncome(int32_t resource)
{
    if (locked)
        return 0;
    if (capital)
        return resource >= 0 && resource < 8 ? income[resource] : 0;
    if (resource != 0)
        return 0;
    char setting[40];
    std::snprintf(setting, sizeof setting, "NeutralTownGoldIncome%u", level);
    return TownIntSetting(setting, 0);
}

// --- Leader ---

MRVUNIT* MRVTOWN::GetLeader() const { return MRVUNIT::FromId(leader); }

// A leader at zero hit points still counts while a member of its party lives.
bool MRVTOWN::HasLivingLeader() const
{
    const MRVUNIT* unit = GetLeader();
    return unit && unit->HasHitPointsOrAliveMembers();
}

// The leader is judged by its own side, not by the town's owner. A leader whose whole party is
// dead is not hostile, so it does not stop a capture.
bool MRVTOWN::HasHostileLeader(const char* sideName) const
{
    const MRVUNIT* unit = GetLeader();
    return unit && unit->HasHitPointsOrAliveMembers() && !SameSide(unit->side, sideName);
}

bool MRVTOWN::IsDefendedAgainst(const char* sideName) const
{
    return HasHostileLeader(sideName) || (!SameSide(owner, sideName) && HasLivingGarrisonUnit());
}

// Succeeds for a free town or for the unit that already leads it; the latter is only placed on the
// town's hex again. A leader id that no longer resolves counts as free, so a vanished leader does
// not block the town.
bool MRVTOWN::SetLeader(const ZPUID& unitId, bool network)
{
    MRVUNIT* unit = MRVUNIT::FromId(unitId);
    if (!unit)
        return false;
    MRVUNIT* current = GetLeader();
    if (current && current != unit)
        return false;
    if (!current)
    {
        leader = unitId;
        SetSide(unit->side.GetText());
    }
    // The unit keeps its rotation and takes the town's place. Saving this as the previous position
    // lets RestorePrevPosition in ReleaseLeader bring the unit back here, unless another position
    // is saved in between.
    if (hex >= 0)
    {
        const float rotation[3] = {unit->rotation[0], unit->rotation[1], unit->rotation[2]};
        unit->SetPosition(position, rotation, hex);
        unit->SavePrevPosition();
    }
    if (current)
        return true;
    // Both links hold the same id that ReleaseLeader and ClearTown later hand to ClearTownLink;
    // with a different value there, the links would never be cleared.
    unit->insideObject = id;
    unit->target = id;
    if (!unit->visibleScene.IsNull() || !unit->model.IsNull())
        unit->ReleaseScene();
    MarkPartyForRefresh(*unit);
    if (network)
    {
        TownMarkChanged(ownId);
        TownMarkChanged(unitId);
    }
    return true;
}

bool MRVTOWN::ReleaseLeader(MRVUNIT* unit, bool show)
{
    if (!unit)
        return false;
    // Only the current leader can be released. Any other unit is logged as an error and nothing
    // changes.
    if (unit->id != leader)
    {
        LogError("ERROR: %s, %d", "gmMRVTown", kReleaseLeaderCheckLine);
        return false;
    }
    if (!show)
        leader = ZPUID();
    SceneGame* game = GetSceneGame();
    if (!game)
    {
        if (!show)
            ClearTownLink(*unit, id);
        return true;
    }
    if (show)
    {
        // What the unit still has in the scene is released before it is loaded anew, and the saved
        // position is restored only once the new scene objects exist.
        unit->ReleaseScene();
        unit->LoadScene(game->GetWorldMapGroup(), false, false);
        unit->RestorePrevPosition();
    }
    unit->UpdateScenePosition();
    MarkPartyForRefresh(*unit);
    ClearTownLink(*unit, id);
    return true;
}

// --- Garrison ---

int32_t MRVTOWN::GetGarrisonSize() const
{
    // The size is a sum of leadership costs, not a head count: a unit costing 2 and one without a
    // description give 3. Ids that no longer resolve cost nothing.
    int32_t cost = 0;
    for (const ZPUID& unitId : garrison)
        if (const MRVUNIT* unit = MRVUNIT::FromId(unitId))
            cost += unit->desc ? unit->desc->leadership_cost : 1;
    return cost;
}

bool MRVTOWN::CanMoveUnit(const ZPUID& unitId, CString& message) const
{
    message = "";
    const MRVUNIT* unit = MRVUNIT::FromId(unitId);
    // The comma sets the message and then returns false. An unknown unit is not held back here,
    // unlike in CanDismissUnit.
    if (unit && unit->desc && unit->desc->landguardian)
        return message = "Msg_GuardianMove", false;
    return true;
}

// Refuses an unknown unit, one already listed, and a ninth unit, leaving everything as it was. A
// caller that has taken the unit from elsewhere must therefore check the result, as TakeTownUnits
// does, or the unit ends up nowhere.
bool MRVTOWN::AddToGarrison(const ZPUID& unitId)
{
    MRVUNIT* unit = MRVUNIT::FromId(unitId);
    if (!unit || garrison.Find(unitId) >= 0 || garrison.GetCount() >= kGarrisonPlaces)
        return false;
    if (!unit->visibleScene.IsNull() || !unit->model.IsNull())
        unit->ReleaseScene();
    garrison.Add(unitId);
    unit->holder = id;
    unit->statsDirty = true;
    return true;
}

bool MRVTOWN::RemoveFromGarrison(const ZPUID& unitId)
{
    // The id leaves the list even when its unit no longer exists. The holder is cleared only if it
    // still names this town, so a unit already handed to another holder keeps the new one.
    const int at = garrison.Find(unitId);
    if (at < 0)
        return false;
    garrison.RemoveAt(uint32_t(at));
    if (MRVUNIT* unit = MRVUNIT::FromId(unitId))
    {
        if (unit->holder == id)
            unit->holder = ZPUID();
        unit->mapRefresh = true;
        unit->statsDirty = true;
    }
    return true;
}

bool MRVTOWN::IsFriendlyTo(const char* sideName) const { return side.EqualNoCase(sideName ? sideName : ""); }

void MRVTOWN::MoveUnitToGarrison(MRVUNIT& unit)
{
    // RemovePartyMember changes the unit's own list, so the loops run over a copy. The party is
    // dissolved first, then the unit and its former members enter one by one, the unit in front.
    CDynamicArray<ZPUID> members = unit.partyMembers;
    for (const ZPUID& memberId : members)
        if (MRVUNIT* member = MRVUNIT::FromId(memberId))
            unit.RemovePartyMember(member);
    AddToGarrison(unit.id);
    for (const ZPUID& memberId : members)
        AddToGarrison(memberId);
}

bool MRVTOWN::ReplaceGarrisonWith(const ZPUID& unitId)
{
    MRVUNIT* unit = MRVUNIT::FromId(unitId);
    if (!unit)
        return false;
    // ClearTown deletes the units in the garrison, so the unit passed in must not be one of them:
    // its pointer would no longer be valid on the next line.
    ClearTown();
    MoveUnitToGarrison(*unit);
    unit->insideFlag = false;
    return true;
}

void MRVTOWN::ClearGarrison(bool deleteUnits)
{
    // The list is copied and emptied first, so code that runs while a unit is deleted finds no
    // garrison left. The units are freed in either mode; deleteUnits only chooses the scene's
    // DeleteUnit, where there is a scene, over a plain delete.
    CDynamicArray<ZPUID> units = garrison;
    garrison.RemoveAll();
    GMMRV_ARENA_SCENE* scene = deleteUnits ? TownWorldScene() : nullptr;
    for (const ZPUID& unitId : units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit)
            continue;
        // Belongings pass to the town's loot before the unit goes: a stack of 3 becomes three loot
        // entries. Units marked noLoot leave nothing.
        if (!unit->noLoot)
            for (const ZPUID& itemId : unit->inventory)
                if (const MRVUNITITEM* item = MRVUNITITEM::FromId(itemId))
                    AddItem(item->name.GetText(), item->count);
        unit->holder = ZPUID();
        if (scene)
            scene->DeleteUnit(unit, true);
        else
            delete unit;
    }
}

void MRVTOWN::ClearTown()
{
    ClearGarrison(true);
    // The leader is only unlinked, not deleted as the garrison is.
    if (MRVUNIT* unit = GetLeader())
        ClearTownLink(*unit, id);
    leader = ZPUID();
}

void MRVTOWN::ForgetGarrison()
{
    // Unlike ClearGarrison, this leaves the units alive and takes no loot; they merely stop
    // belonging to the town.
    for (const ZPUID& unitId : garrison)
        if (MRVUNIT* unit = MRVUNIT::FromId(unitId))
            if (unit->holder == id)
            {
                unit->holder = ZPUID();
                unit->statsDirty = true;
            }
    garrison.RemoveAll();
}

bool MRVTOWN::IsInGarrison(const ZPUID& unitId) const { return garrison.Find(unitId) >= 0; }

bool MRVTOWN::HasLivingGarrisonUnit() const
{
    for (const ZPUID& unitId : garrison)
        if (const MRVUNIT* unit = MRVUNIT::FromId(unitId))
            if (unit->hp > 0)
                return true;
    return false;
}

bool MRVTOWN::CanGarrisonAccept(const char* descName)
{
    SceneGame* game = GetSceneGame();
    const gmMRVUnitDescDatabase* descs = game ? game->GetUnitDescs() : nullptr;
    if (!descs || !descName || !descs->Find(descName))
        return false;
    // Stricter than AddToGarrison: seven units already refuse another. The cost test looks at the
    // garrison without the newcomer, so with leadership 5 a size of 4 passes and 5 does not; the
    // slot trial below has the last word.
    if (garrison.GetCount() >= kGarrisonAcceptLimit || GetGarrisonSize() >= leadership)
        return false;
    // The slots work with unit ids, so a real unit is made for the trial. It must be deleted
    // whether or not a place was found.
    ZPUID trial;
    if (!game->CreateUnit(descName, trial, false, true, false))
        return false;
    MRVPARTYSLOTS slots;
    slots.LoadFromTown(this);
    CString reason;
    const bool found = MRVPARTYSLOTS::InsertUnit(id, trial, slots, reason) >= 0;
    delete MRVUNIT::FromId(trial);
    return found;
}

// Turns the garrison into a party: the first unit flagged as leader comes out and the others join
// it. Without such a unit the result is null and the garrison stays as it is.
MRVUNIT* MRVTOWN::TakeGarrisonLeader()
{
    MRVUNIT* chosen = nullptr;
    for (const ZPUID& unitId : garrison)
        if (MRVUNIT* unit = MRVUNIT::FromId(unitId))
            if (unit->leader)
            {
                chosen = unit;
                break;
            }
    if (!chosen)
        return nullptr;
    RemoveFromGarrison(chosen->id);
    chosen->offOnArenaOut = true;
    chosen->insideFlag = false;
    // RemoveFromGarrison shortens the list, so the loop needs a copy. Each unit leaves the
    // garrison before it joins the party, which clears its holder first.
    CDynamicArray<ZPUID> rest = garrison;
    for (const ZPUID& unitId : rest)
        if (MRVUNIT* unit = MRVUNIT::FromId(unitId))
        {
            RemoveFromGarrison(unitId);
            chosen->AddPartyMember(unit);
            unit->insideFlag = false;
        }
    return chosen;
}

void MRVTOWN::SetGarrisonSide(const char* sideName)
{
    for (const ZPUID& unitId : garrison)
        if (MRVUNIT* unit = MRVUNIT::FromId(unitId))
            unit->SetSide(sideName ? sideName : "");
}

bool MRVTOWN::CanDismissUnit(const ZPUID& unitId, CString& message) const
{
    message = "";
    const MRVUNIT* unit = MRVUNIT::FromId(unitId);
    // An unknown unit cannot be dismissed, and the message stays empty.
    if (!unit)
        return false;
    if (unit->story)
        return message = "Msg_StoryDismiss", false;
    if (unit->desc && unit->desc->landguardian)
        return message = "Msg_GuardDismiss", false;
    return true;
}

bool MRVTOWN::AddDefaultUnit(const char* descName)
{
    SceneGame* game = GetSceneGame();
    ZPUID made;
    if (!game || !descName || !game->CreateUnit(descName, made, false, true, false))
        return false;
    MRVUNIT* unit = MRVUNIT::FromId(made);
    if (!unit || !AddToGarrison(made))
    {
        // A unit that found no place has no owner, so it is deleted here; deleting null does
        // nothing.
        delete unit;
        return false;
    }
    unit->SetSide(owner.GetText());
    return true;
}

// --- Loot and the shop ---

bool MRVTOWN::AddItem(const char* itemName, int32_t count)
{
    // One entry per piece; a count of zero or less adds nothing.
    for (int32_t i = 0; i < count; ++i)
        loot.Add(CString(itemName ? itemName : ""));
    return true;
}

bool MRVTOWN::AddItems(const char* itemName, int32_t count)
{
    // These goods go to the shop linked to the town, not to its loot, and fail when the shop does
    // not exist.
    GMMRVActionClass* townShop = GMMRVActionClass::FromId(shop);
    return townShop && townShop->AddItems(itemName, count);
}

bool MRVTOWN::RemoveItem(const char* itemName)
{
    GMMRVActionClass* townShop = GMMRVActionClass::FromId(shop);
    return townShop && townShop->RemoveItem(itemName);
}

void MRVTOWN::RemoveLinkedObject(GMMRV_ARENA_SCENE& scene)
{
    if (!shop.IsNull())
        scene.DeleteMapObject(shop);
}

// --- The shield ---

void MRVTOWN::DeleteShield()
{
    // The scene object is deleted only if it still exists, but the id and race are reset
    // regardless, so RefreshView can build a new shield.
    if (!shield.IsNull() && g_scene && g_objectRegistry && g_objectRegistry->IsValid(shield))
        g_scene->DeleteObject(shield);
    shield = ZPUID();
    shieldRace = -1;
}

// Brings the shield in line with the town and may be called repeatedly: no living leader means no
// shield, a changed race replaces it, and an existing shield of the same race is kept.
void MRVTOWN::RefreshView()
{
    if (!HasLivingLeader())
    {
        DeleteShield();
        return;
    }
    SceneGame* game = GetSceneGame();
    const int32_t race = game ? game->GetRaceIdByName(owner.GetText()) : -1;
    if (race != shieldRace)
        DeleteShield();
    if (!shield.IsNull() || !g_scene || !game)
        return;
    ZPHexmap* map = game->WorldMap().GetHexmap();
    // MakeLower works in place, hence the copy. An owner "Empire" gives
    // "resource_capital_empire_shield".
    CString raceName = owner;
    raceName.MakeLower();
    char resource[64];
    std::snprintf(resource, sizeof resource, "resource_capital_%s_shield", raceName.GetText());
    const char* file = GetResourceString(resource);
    ZPUID made;
    // The object is created last in this chain, so a missing resource, map or valid hex leaves
    // nothing half made in the scene.
    if (!file || !map || hex < 0 || uint32_t(hex) >= map->cells.GetCount() ||
        !g_scene->CreateObjectByType(made, 5, "shield"))
        return;
    shield = made;
    shieldRace = race;
    g_scene->AttachObject(map->uid, shield, false, false);
    g_scene->LoadIntoGroup(file, shield, true);
    if (ZPIGObject* object = static_cast<ZPIGObject*>(g_objectRegistry->Resolve(shield)))
    {
        const float* centre = map->cells[uint32_t(hex)].center;
        object->SetPosition(Vector3(centre[0], centre[1], centre[2]));
        object->ShowTree(true);
    }
}

// --- The scene's towns ---

void GMMRV_ARENA_SCENE::DestroyTown(MRVTOWN& town, const char* destroyingSide)
{
    ZPHexmap* map = GetHexmap();
    if (!map)
        return;
    // The town may be destroyed from its own Use: everything needed is
    // copied now, and nothing of it is touched once it is removed.
    const ZPUID townId = town.ownId;
    // The id must resolve to this very town; otherwise the removal below would hit a different
    // object.
    if (UnitTown::FromId(townId) != &town)
    {
        ZP_LOG_CHECK_FAILED("gmMRVArenaScene");
        return;
    }
    SceneGame* game = GetSceneGame();
    const CString townOwner = town.owner;
    const CString destroyObject = town.destroyObject;
    const int32_t townHex = town.hex;
    town.leaderNames.RemoveAll();
    town.unitNames.RemoveAll();
    if (game)
    {
        game->SendScriptEvent(townOwner.GetText(), nullptr, "CapitalDestroyed", 0);
        if (destroyingSide && *destroyingSide)
            game->SendScriptEvent(townOwner.GetText(), destroyingSide, "CapitalDestroyed2", 0);
    }
    // The id leaves Towns before the object is freed, so the list does not name a freed town and
    // the count of capitals below leaves it out.
    const int at = Towns.Find(townId);
    if (at >= 0)
        Towns.RemoveAt(uint32_t(at));
    // The town is freed here.
    RemoveMapObject(townId);
    if (townHex >= 0 && uint32_t(townHex) < map->cells.GetCount())
    {
        // The cell is emptied, given the ruin object if one is named, and only then are the map,
        // meshes and links rebuilt, so they reflect the final content.
        map->ClearCellObject(uint32_t(townHex));
        if (!destroyObject.IsEmpty())
            map->SetCellObject(uint32_t(townHex), destroyObject.GetText(), -1);
        map->Rebuild();
        map->RebuildAllPaintSetMeshes();
        map->RebuildCellLinks();
    }
    // Counts what is left: going from three capitals to two sends nothing, from two to one sends
    // "LastCapital".
    uint32_t capitals = 0;
    for (const ZPUID& id : Towns)
        if (const UnitTown* left = UnitTown::FromId(id))
            capitals += left->capital ? 1u : 0u;
    if (capitals == 1 && game)
        game->SendScriptEvent(nullptr, nullptr, "LastCapital", 0);
}

void GMMRV_ARENA_SCENE::TakeTownUnits(MRVTOWN& town, const CDynamicArray<ZPUID>& cellUnits)
{
    bool garrisonCleared = false;
    // Units are taken off the map inside the loop, which could change the caller's list, so a copy
    // is walked.
    const CDynamicArray<ZPUID> inside = cellUnits;
    for (const ZPUID& unitId : inside)
    {
        MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit)
            continue;
        // Bit 8 separates the two roles: a flag of 9 marks a leader, a flag of 1 a garrison unit.
        if (!(unit->hexmapFlag & kTownLeaderFlag))
        {
            // Only the first garrison unit empties the old garrison; clearing again for the next
            // one would delete those just added.
            if (!garrisonCleared)
            {
                town.ClearGarrison(false);
                garrisonCleared = true;
            }
            RemoveUnit(unitId);
            CDynamicArray<ZPUID> moving;
            moving.Add(unitId);
            for (const ZPUID& memberId : unit->partyMembers)
                moving.Add(memberId);
            // Index 0 is the unit itself, so its members start at 1. They are collected beforehand
            // because RemovePartyMember changes the party list.
            for (uint32_t i = 1; i < moving.GetCount(); ++i)
                if (MRVUNIT* member = MRVUNIT::FromId(moving[i]))
                    unit->RemovePartyMember(member);
            town.SetSide(unit->side.GetText());
            for (const ZPUID& movingId : moving)
            {
                MRVUNIT* added = MRVUNIT::FromId(movingId);
                if (!added)
                    continue;
                if (!town.AddToGarrison(movingId))
                {
                    // A full garrison: the unit stays on the map, not lost.
                    LogWarning("town at hex %d : the garrison is full, unit '%s' stays on the map", town.hex,
                               added->unitId.GetText());
                    Units.Add(movingId);
                    continue;
                }
                added->pathTarget = -1;
                added->moveTargetHex = -1;
                added->SavePrevPosition();
                added->insideFlag = false;
            }
            continue;
        }
        // A leader keeps its party, unlike a garrison unit. All of them drop their orders and
        // their scene objects, since they now stand inside the town.
        CDynamicArray<ZPUID> leading = unit->partyMembers;
        leading.Add(unitId);
        for (const ZPUID& memberId : leading)
            if (MRVUNIT* member = MRVUNIT::FromId(memberId))
            {
                member->pathTarget = -1;
                member->moveTargetHex = -1;
                if (!member->visibleScene.IsNull() || !member->model.IsNull())
                    member->ReleaseScene();
                member->insideFlag = false;
            }
        town.SetLeader(unitId, false);
        MRVPARTYSLOTS slots;
        slots.LoadFromTown(&town);
        slots.AutoArrange();
        MRVPARTYSLOTS::ApplyToTown(slots, &town, nullptr);
    }
}
