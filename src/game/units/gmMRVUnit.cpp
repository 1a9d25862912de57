// The unit record: construction and destruction, holders, side and mode, the
// unique text ids, the action-state stack and the movement points.

#include "game/units/gmMRVUnit.h"

#include "hexmap/zp_hexmap_wake.h"
#include "Headers/zp_igobject.h"
#include "scene/zp_scene.h"
#include "game/units/gmMRVEffectManager.h"

#include "game/units/zp_unit_game.h"
#include "game/units/zp_unit_map.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitItem.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <cstdio>
#include <map>
#include <string>
#include <strings.h>

namespace {

// Keys that differ only in case count as one, so "Hero" and "hero" cannot both be registered.
// Lookups depend on the same ordering, so it must not change while the map holds entries.
struct NoCaseLess
{
    bool operator()(const std::string& a, const std::string& b) const { return TextCompareNoCase(a.c_str(), b.c_str()) < 0; }
};

// Unit text id -> unit, compared without regard to case.
std::map<std::string, MRVUNIT*, NoCaseLess>& UnitIdRegistry()
{
    // A function-local static is built on first use, so the registry exists even for a unit that
    // registers during static start-up.
    static std::map<std::string, MRVUNIT*, NoCaseLess> s_registry;
    return s_registry;
}

// The serial of the last pushed state, shared by all units. PushState increases it before use and
// skips 0, which it returns for a refused push.
uint32_t s_stateSerial = 0;
uint32_t s_uniqueIdCounter = 0;

} // namespace

MRVUNIT::MRVUNIT()
{
    skills.InitFromGrid(nullptr);
    // Without an object registry the id stays null, and FromId can then never find this unit.
    if (g_objectRegistry)
        id = g_objectRegistry->Add(this, MRV_UNIT_KIND);
}

// The order matters: the text id and the object id are withdrawn first, so nothing called during
// the teardown can look this unit up again. The unit owns its reserve and party members and
// deletes them here, and each member's own destructor does the same for the lists it carries.
MRVUNIT::~MRVUNIT()
{
    UnregisterUnitId();
    Unregister();
    if (waterWake)
        waterWake->Release();
    waterWake = nullptr;
    ReleaseScene();
    // The model is deleted only if its id still resolves after ReleaseScene.
    if (g_scene && ZPIGObject::FromUid(model))
        g_scene->DeleteObject(model);
    model = ZPUID();
    // The instances on the unit go with it (their target no longer resolves).
    if (g_effectManager)
        for (const ZPUID& effectId : effects)
            g_effectManager->DeleteEffect(effectId);
    effects.RemoveAll();
    for (const ZPUID& member : reserve)
        delete FromId(member);
    reserve.RemoveAll();
    ClearInventory();
    ClearEquipment();
    if (iconTexture)
        iconTexture->Release();
    iconTexture = nullptr;
    // Each id is resolved right before its delete, so a member that is already gone is skipped.
    // The comparison with this keeps a unit listed in its own party from being deleted twice.
    for (const ZPUID& member : partyMembers)
        if (MRVUNIT* unit = FromId(member))
            if (unit != this)
                delete unit;
    partyMembers.RemoveAll();
}

MRVUNIT* MRVUNIT::FromId(const ZPUID& unitId)
{
    // The kind test has to come before the cast, since an id of another kind, such as a town's 78,
    // resolves to an object that is not a MRVUNIT.
    if (unitId.IsNull() || unitId.kind != MRV_UNIT_KIND)
        return nullptr;
    return static_cast<MRVUNIT*>(unitId.GetObject());
}

void MRVUNIT::Unregister()
{
    if (g_objectRegistry && !id.IsNull())
        g_objectRegistry->Remove(id);
    id = ZPUID();
}

// Drops the reference to the old texture before loading, so it can be called again after iconName
// changes. Without graphics the pointer becomes null rather than keeping the released texture.
void MRVUNIT::LoadIcon()
{
    if (iconTexture)
        iconTexture->Release();
    iconTexture = g_graphics ? g_graphics->LoadTexture(iconName.GetText(), nullptr, false, false) : nullptr;
}

// Falls back to the shared default description, so callers can read fields without testing desc
// for null.
const MRVUNITDESC& MRVUNIT::Desc() const
{
    return desc ? *desc : DefaultUnitDesc();
}

// ---------------------------------------------------------------------------
// Holders, side, mode

MRVUNIT* MRVUNIT::GetLeaderUnit() const
{
    // A holder can be a unit or a town; FromId gives null for a town, so a garrison unit has no
    // leader here.
    return FromId(holder);
}

void* MRVUNIT::GetHolderTown() const
{
    // Towns come with the game scene; a kind-78 holder resolves to its object.
    if (holder.IsNull() || holder.kind != MRV_TOWN_KIND)
        return nullptr;
    return holder.GetObject();
}

MRV_PLAYSIDE* MRVUNIT::GetPlayside() const
{
    UnitGame* game = GetUnitGame();
    return game ? game->GetPlaysideByRaceName(side.GetText()) : nullptr;
}

// Stores the side in lower case and passes it down through party and reserve, each member doing
// the same for its own lists. A null name becomes an empty side. The recursion ends only if no two
// units list each other; a unit listing itself is skipped.
void MRVUNIT::SetSide(const char* sideName)
{
    side = sideName ? sideName : "";
    side.MakeLower();
    // The side's lord counts in the stats.
    statsDirty = true;
    for (const ZPUID& member : partyMembers)
        if (MRVUNIT* unit = FromId(member))
            if (unit != this)
                unit->SetSide(side.GetText());
    for (const ZPUID& member : reserve)
        if (MRVUNIT* unit = FromId(member))
            if (unit != this)
                unit->SetSide(side.GetText());
}

// Moves the unit between world map (0) and arena (1). The scene is reloaded only when the
// description has a separate arena scene and a scene is loaded; otherwise the same scene serves
// both modes.
void MRVUNIT::SetArenaMode(int32_t newMode)
{
    if (newMode == mode)
        return;
    // The wake belongs to the map of the mode the unit leaves.
    if (waterWake)
        waterWake->Release();
    waterWake = nullptr;
    // The new mode must be stored before the reload below, because GetSceneParentGroup and the
    // scene list depend on the current mode.
    mode = newMode;
    if (desc && !desc->unit_scene_arena.IsEmpty() && !sceneReleased)
    {
        ZPUID parent = GetSceneParentGroup();
        UnloadScene();
        LoadScene(parent, false, false);
    }
    // The model is looked up after the reload, since the scene may have a new one by then.
    if (ZPIGObject* object = ZPIGObject::FromUid(model))
    {
        if (mode == 1)
            object->SetFlags(0x4000, true);
        else
            object->ClearFlags(0x4000, true);
    }
}

const ZPUID& MRVUNIT::GetEquipSlot(uint32_t slot) const
{
    // The result is a reference, so an out-of-range slot needs a null id that outlives the call.
    static const ZPUID s_empty;
    return slot < MRV_EQUIP_SLOT_COUNT ? equipment[slot] : s_empty;
}

// Makes the battle records and the killer follow a unit whose id is replaced, so that FindKiller
// resolves to the new unit.
void MRVUNIT::ReplaceAttackerRecord(const ZPUID& oldId, const ZPUID& newId)
{
    for (MRVATTACKERRECORD& record : attackerRecords)
        if (record.other == oldId)
            record.other = newId;
    if (killer == oldId)
        killer = newId;
}

MRVUNIT* MRVUNIT::FindKiller() const
{
    if (!killer.IsNull())
        return FromId(killer);
    for (auto record = attackerRecords.rbegin(); record != attackerRecords.rend(); ++record)
        if (MRVUNIT* unit = FromId(record->other))
            return unit;
    return nullptr;
}

// Orders by item type first and by profile id, ignoring case, within a type. Equal items give
// false in both directions, as a sort predicate requires.
bool MRVUNIT::CompareItems(const MRVUNITITEM* a, const MRVUNITITEM* b, const gmMRVItemDatabase* itemsDb)
{
    const MRVITEM* pa = a && itemsDb ? itemsDb->ItemAt(uint32_t(a->profile)) : nullptr;
    const MRVITEM* pb = b && itemsDb ? itemsDb->ItemAt(uint32_t(b->profile)) : nullptr;
    if (!pa || !pb)
        return false;
    if (pa->type != pb->type)
        return pa->type < pb->type;
    return strcasecmp(pa->id.GetText(), pb->id.GetText()) < 0;
}

bool MRVUNIT::IsInside() const
{
    return !insideObject.IsNull() && insideObject.GetObject() != nullptr ? true : IsInTown();
}

bool MRVUNIT::IsLocked() const
{
    return lockedProfile;
}

// True only while the unit it was morphed from still exists; a stale id counts as no morph.
bool MRVUNIT::IsMorph() const
{
    return FromId(morphedFrom) != nullptr;
}

// Looks at the unit itself and its direct party members; the reserve does not count.
bool MRVUNIT::HasHitPointsOrAliveMembers() const
{
    if (hp > 0)
        return true;
    for (const ZPUID& member : partyMembers)
        if (MRVUNIT* unit = FromId(member))
            if (unit->hp > 0)
                return true;
    return false;
}

bool MRVUNIT::HasBuff(const MRVUNIT* unit)
{
    if (unit)
        for (const MRVEFFECT* effect : unit->GetEffectProfiles())
            if (effect && !effect->icon.IsEmpty() && effect->buff)
                return true;
    return false;
}

bool MRVUNIT::HasDebuff(const MRVUNIT* unit)
{
    if (unit)
        for (const MRVEFFECT* effect : unit->GetEffectProfiles())
            if (effect && !effect->icon.IsEmpty() && effect->debuff)
                return true;
    return false;
}

// ---------------------------------------------------------------------------
// Unique text ids

bool MRVUNIT::IsUnitIdFree(const char* text)
{
    // A null text is looked up as the empty string.
    return UnitIdRegistry().find(text ? text : "") == UnitIdRegistry().end();
}

// Overwrites whatever unit holds the text, so callers in this file test IsUnitIdFree first.
void MRVUNIT::RegisterUnitId()
{
    UnitIdRegistry()[unitId.GetText()] = this;
    idRegistered = true;
}

// Finds the entry through the current unitId, so it must run before that text changes, as
// SetUnitId does.
void MRVUNIT::UnregisterUnitId()
{
    if (!idRegistered)
        return;
    auto& registry = UnitIdRegistry();
    auto it = registry.find(unitId.GetText());
    // The entry may have been taken over by another unit with the same text, and that one must
    // stay registered.
    if (it != registry.end() && it->second == this)
        registry.erase(it);
    idRegistered = false;
}

MRVUNIT* MRVUNIT::FindByUnitId(const char* text)
{
    if (!text)
        return nullptr;
    auto it = UnitIdRegistry().find(text);
    return it == UnitIdRegistry().end() ? nullptr : it->second;
}

// If the text is already taken, the unit keeps it but stays unregistered: FindByUnitId goes on
// returning the other unit, and a later AssignUnitId gives this one a unique text.
void MRVUNIT::SetUnitId(const char* text)
{
    UnregisterUnitId();
    unitId = text ? text : "";
    random.SetID(unitId.GetText());
    if (IsUnitIdFree(unitId.GetText()))
        RegisterUnitId();
}

// Returns the base itself when it is free, else the base with a rising number. The counter is
// shared by all bases, so the first duplicate of "guard" may become "guard_7". A null or empty
// base becomes "name_id".
CString MRVUNIT::MakeUniqueUnitId(const char* base)
{
    std::string stem = base && *base ? base : "name_id";
    if (IsUnitIdFree(stem.c_str()))
        return CString(stem.c_str());
    // Texts are formatted through 512 bytes: the base is cut so that the
    // suffix always fits, else a long base would never become free.
    constexpr size_t kLimit = 511;
    for (;;)
    {
        ++s_uniqueIdCounter;
        const std::string suffix = "_" + std::to_string(s_uniqueIdCounter);
        // With a base of 600 characters and the suffix "_42", the base is cut to 508 so that the
        // whole is 511.
        std::string text = stem.size() + suffix.size() > kLimit ? stem.substr(0, kLimit - suffix.size()) : stem;
        text += suffix;
        if (IsUnitIdFree(text.c_str()))
            return CString(text.c_str());
    }
}

// A registered unit keeps its text; only an unregistered one gets a new unique text. The party is
// handled either way when withParty is set.
void MRVUNIT::AssignUnitId(bool withParty)
{
    if (!idRegistered)
    {
        unitId = MakeUniqueUnitId(unitId.GetText());
        random.SetID(unitId.GetText());
        if (IsUnitIdFree(unitId.GetText()))
            RegisterUnitId();
    }
    if (withParty)
        for (const ZPUID& member : partyMembers)
            if (MRVUNIT* unit = FromId(member))
                if (unit != this)
                    unit->AssignUnitId(true);
}

// ---------------------------------------------------------------------------
// Action states

void MRVUNIT::SetStateSerial(uint32_t serial)
{
    s_stateSerial = serial;
}

// Puts a state on top of the stack and returns its serial, or 0 when refused. The comparison uses
// the whole value, flags included: with type 9 on top, 9 is refused, but 0x10009 (9 with the
// ordered flag) is pushed.
uint32_t MRVUNIT::PushState(uint32_t value, int32_t parameter)
{
    // Only a value equal to the top entry's type is refused, so an empty
    // stack takes even the idle state.
    if (actionStates.GetCount() && value == uint32_t(GetState()))
        return 0;
    const int32_t type = int32_t(value & 0xFFFFu);
    // Starting a state clears what its predecessor left behind: an attack (5, 6) must start its
    // animation anew, and a walk (9) must choose and be granted its next step again.
    if (type == 5 || type == 6)
        attackAnimationStarted = false;
    else if (type == 8)
        deathStarted = true;
    else if (type == 9)
    {
        nextHex = -1;
        stepGranted = false;
    }
    // After a wrap the serial continues at 1, because 0 means refused.
    if (++s_stateSerial == 0)
        s_stateSerial = 1;
    MRVACTIONSTATE& entry = actionStates.AddNew();
    entry.type = type;
    entry.flags = value & 0xFFFF0000u;
    entry.serial = s_stateSerial;
    entry.parameter = parameter;
    return s_stateSerial;
}

void MRVUNIT::PopState()
{
    if (actionStates.GetCount())
        actionStates.RemoveAt(actionStates.GetCount() - 1);
}

// Lets a caller end its own state only if nothing was pushed or popped meanwhile. With count 2 and
// type 5, a stack that has grown to 3 is left alone even if its top is again of type 5.
bool MRVUNIT::PopStateIfTop(int32_t type, uint32_t count)
{
    if (actionStates.GetCount() != count || GetState() != type || count == 0)
        return false;
    PopState();
    return true;
}

void MRVUNIT::ResetStates(bool fire)
{
    // This has to precede the popping, because both the test and FireUnitStop read the ordered
    // flag from the top entry.
    if (fire && IsOrderedState())
    {
        FireUnitStop();
        if (UnitGame* game = GetUnitGame())
            game->SelectUnit(ZPUID(), false);
    }
    while (actionStates.GetCount())
    {
        // The type is read before the pop, which exposes the entry below. ReportSpentSkill clears
        // its pending value, so several type 6 entries report one skill at most.
        const int32_t type = GetState();
        PopState();
        if (type == 6)
            ReportSpentSkill();
    }
    attackAnimationStarted = false;
}

// An empty stack reads as the idle state 0, the same as an entry of type 0.
int32_t MRVUNIT::GetState() const
{
    return actionStates.GetCount() ? actionStates[actionStates.GetCount() - 1].type : 0;
}

int32_t MRVUNIT::GetStateParam() const
{
    return actionStates.GetCount() ? actionStates[actionStates.GetCount() - 1].parameter : -1;
}

uint32_t MRVUNIT::GetStateFlags() const
{
    return actionStates.GetCount() ? actionStates[actionStates.GetCount() - 1].flags : 0;
}

bool MRVUNIT::FindState(int32_t type) const
{
    for (const MRVACTIONSTATE& entry : actionStates)
        if (entry.type == type)
            return true;
    return false;
}

bool MRVUNIT::HasStateParam(uint32_t serial) const
{
    for (const MRVACTIONSTATE& entry : actionStates)
        if (entry.serial == serial)
            return true;
    return false;
}

void MRVUNIT::RemoveStatesOfType(int32_t type)
{
    for (uint32_t i = 0; i < actionStates.GetCount();)
        if (actionStates[i].type == type)
            actionStates.RemoveAt(i);
        else
            ++i;
}

// Does nothing unless the top state is ordered, so it must be called before that state is popped.
void MRVUNIT::FireUnitStop()
{
    if (!IsOrderedState())
        return;
    mapRefresh = true;
    if (UnitGame* game = GetUnitGame())
        game->SendScriptEvent(unitId.GetText(), unitId.GetText(), "Unit Stop", 0);
}

bool MRVUNIT::IsAttacking() const
{
    return GetState() == MRV_STATE_ATTACK || GetState() == MRV_STATE_SKILL_ATTACK;
}

void MRVUNIT::ReportSpentSkill()
{
    UnitGame* game = GetUnitGame();
    if (game && pendingSkillReport && game->Net_IsLocalTurnOrOffline())
        game->Net_SendSpentSkill(this, pendingSkillReport, 0);
    // Cleared even when nothing was sent, so that a skill from another side's turn is not reported
    // later.
    pendingSkillReport = 0;
}

// ---------------------------------------------------------------------------
// Movement points

int32_t MRVUNIT::GetModeMovePoints(int32_t moveMode)
{
    UpdateStats();
    if (moveMode == 0)
        return stats.GetMovWM();
    if (moveMode == 1)
        return stats.GetMov();
    return 0;
}

int32_t MRVUNIT::GetRemainingMovePoints(int32_t moveMode)
{
    // An ordered walk is not limited by points; ClampMoveSpend and SpendMovePoints match this by
    // booking 0 in that state.
    if (IsOrderedState())
        return 10000;
    if (moveMode == -1)
        moveMode = mode;
    if (moveMode == 0)
    {
        const int32_t left = GetModeMovePoints(0) - movesSpent[0];
        // Stats may drop after points were spent: 12 points with 15 spent give 0, not -3.
        return left > 0 ? left : 0;
    }
    if (moveMode == 1)
    {
        // The paralysis byte is read before GetModeMovePoints would refresh the stats, so they are
        // updated here. Paralysis blocks movement in the arena but not on the world map.
        UpdateStats();
        if (stats.Paralize)
            return 0;
        const int32_t left = GetModeMovePoints(1) - movesSpent[1];
        return left > 0 ? left : 0;
    }
    return 0;
}

// Returns how much of the amount can be booked, without booking it. With 20 points and 15 spent,
// an amount of 8 gives 5.
int32_t MRVUNIT::ClampMoveSpend(int32_t moveMode, int32_t amount)
{
    if (IsOrderedState() || moveMode < 0 || moveMode > 1)
        return 0;
    const int32_t spent = movesSpent[moveMode];
    int32_t limit = GetModeMovePoints(moveMode) - spent;
    if (limit < 0)
        limit = 0;
    const int32_t low = -spent > 0 ? -spent : 0;
    if (amount < low)
        return low;
    return amount < limit ? amount : limit;
}

int32_t MRVUNIT::SpendMovePoints(int32_t moveMode, int32_t amount)
{
    if (IsOrderedState() || moveMode < 0 || moveMode > 1)
        return 0;
    const int32_t spend = ClampMoveSpend(moveMode, amount);
    movesSpent[moveMode] += spend;
    // This can be less than the requested amount, so callers should count with the result.
    return spend;
}

void MRVUNIT::SpendBattleMoveCost()
{
    if (IsOrderedState())
        return;
    const MRV_PLAYSIDE* playside = GetPlayside();
    const int32_t points = GetModeMovePoints(0);
    // The cost is a share of the full points, not of those left; a unit without a playside pays
    // half. With 21 points it is 5 or 10, and if 15 are already spent the clamp reduces the 10 to
    // 6.
    const int32_t cost = playside && playside->playerType == 1 ? points / 4 : points / 2;
    movesSpent[0] += ClampMoveSpend(0, cost);
}

// ---------------------------------------------------------------------------
// The skill grid screen's queries

void MRVUNIT::SetSkillGrid(const MRVSKILLGRID* grid)
{
    skills.InitFromGrid(grid);
}

uint32_t MRVUNIT::GetGridSkillCount() const
{
    return skills.grid ? skills.grid->cells.GetCount() : 0;
}

int32_t MRVUNIT::GetGridColumn(uint32_t i) const
{
    // An index past the cells, or no grid at all, gives -1, whereas the start cell queries below
    // fall back to 0.
    return skills.grid && i < skills.grid->cells.GetCount() ? skills.grid->cells[i].x : -1;
}

int32_t MRVUNIT::GetGridRow(uint32_t i) const
{
    return skills.grid && i < skills.grid->cells.GetCount() ? skills.grid->cells[i].y : -1;
}

int32_t MRVUNIT::GetGridStartColumn() const
{
    return skills.grid ? skills.grid->start_x : 0;
}

int32_t MRVUNIT::GetGridStartRow() const
{
    return skills.grid ? skills.grid->start_y : 0;
}

// Reads the stored display value rather than the derived stat. A null unit counts as 10, and a
// stored 130 is shown as 100.
int32_t MRVUNIT::GetInitiative(const MRVUNIT* unit, int32_t)
{
    const int32_t value = unit ? unit->initiative : 10;
    return value < 10 ? 10 : value > 100 ? 100 : value;
}
