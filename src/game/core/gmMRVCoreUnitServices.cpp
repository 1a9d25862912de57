// What the units ask of the game core: unit making, sides, veterans, the
// battle services and the world map's zones. Each is told to the game's
// listener; the requests that the battle flow, the network game and the
// quests will carry out are only told.

#include "game/core/gmMRVCore.h"
#include "game/ai/gmMRVZoneOfControl.h"
#include "game/scene/gmMRVPathArrows.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVTown.h"
#include "hexmap/zp_go_hexmap.h"

#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitSettings.h"
#include "game/units/zp_screen_notices.h"
#include "base/binary_io.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_chains.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_message.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_script_events.h"
#include "script/zp_global_variables.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <cstdio>
#include <strings.h>

void GMMRVCORE::SendScriptEvent(const char* first, const char* second, const char* eventName, int32_t value)
{
    SendScriptEvent(first, second, eventName, value, nullptr);
}

void GMMRVCORE::SendScriptEvent(const char* first, const char* second, const char* eventName, int32_t value,
                                const ZP_ATTRIBUTES* attributes)
{
    ScriptEventRecord record;
    record.first = first ? first : "";
    record.second = second ? second : "";
    record.eventName = eventName ? eventName : "";
    record.value = value;
    Listener().OnScriptEvent(record);
    // The quests hear it from the world map's queue.
    worldScene.PostEvent(eventName, first, second, value, attributes);
}

void GMMRVCORE::RecordItemInfo(const ZPUID& item)
{
    InterfaceCallRecord record;
    record.call = "item-info";
    record.id = item;
    Listener().OnInterfaceCall(record);
}

namespace {

bool MayShowGetItem(const GMMRVCORE& core, const MRVUNIT* unit)
{
    if (!unit || core.autoGameMode || !core.Net_IsLocalTurnOrOffline() || !core.IsCurrentPlaySideHuman())
        return false;
    return core.IsLocalSide(core.GetPlaysideByRaceName(unit->side.GetText()));
}

} // namespace

void GMMRVCORE::ShowGetItem(const MRVUNIT* unit, const CDynamicArray<CString>& items)
{
    if (items.IsEmpty() || !MayShowGetItem(*this, unit))
        return;
    int32_t keep = 1;
    if (!screenStack.IsInterfaceOpen("GetItemInterface"))
    {
        screenStack.ShowInterface("GetItemInterface", false);
        keep = 0;
    }
    Tell(GetItemShowList{keep, &items});
}

void GMMRVCORE::ShowGetItemForUnit(const MRVUNIT& unit, const char* item)
{
    Listener().OnShowGetItemForUnit(unit, item);
    if (!item || !*item || !MayShowGetItem(*this, &unit))
        return;
    screenStack.ShowInterface("GetItemInterface", false);
    Tell(GetItemShowOne{item, true});
}

void GMMRVCORE::SendDeletedUnit(MRVUNIT& unit)
{
    Listener().OnNetSendDeleteUnit(unit);
    net.Net_SendDeleteUnit(unit);
}

void GMMRVCORE::QueueNetworkSync(const ZPUID& unit)
{
    if (IndexOfUid(netSyncUnits, unit) < 0)
        netSyncUnits.Add(unit);
}

void ShowItemInfo(const ZPUID& item, const ZPUID&, int32_t)
{
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->RecordItemInfo(item);
}

void GMMRVCORE::ShowMoveRange(const MRVUNIT& unit, int32_t /*points*/)
{
    // A walking unit's points shrink: the selected unit's range is redrawn
    // around it (the scene reads the points left itself).
    if (gameMode == MRV_GAME_MODE_WORLD_MAP && unit.id == worldScene.GetActiveUnit())
        worldScene.ShowMoveRange();
}

void GMMRVCORE::ShowPathArrows(const MRVUNIT& unit, const CDynamicArray<uint32_t>& path, int32_t points)
{
    Listener().OnShowPathArrows(unit, path, points);
    // The world map's markers: the steps within the points left, an enemy
    // of the world map's units marked where it stands.
    if (PathArrows* arrows = view.GetPathArrows(0))
    {
        arrows->ShowPath(unit.id, path, worldScene.Units, points > 0 ? uint32_t(points) : 0u, PATH_ARROWS_NO_STOP);
        // The arrows hide themselves while they show no unit: shown again.
        arrows->SetVisible(true);
    }
}

void GMMRVCORE::ClearPathArrows()
{
    Listener().OnClearPathArrows();
    if (PathArrows* arrows = view.GetPathArrows(0))
        arrows->Clear();
}

void GMMRVCORE::SetUnitUpgrade(const char* from, const char* to)
{
    m_upgrades.emplace_back(CString(from ? from : ""), CString(to ? to : ""));
}

CString GMMRVCORE::GetUnitUpgradeName(const char* sideName, const MRVUNITDESC* desc) const
{
    return GetUnitUpgradeName(sideName, desc, false);
}

CString GMMRVCORE::GetUnitUpgradeName(const char* sideName, const MRVUNITDESC* desc, bool builtOnly) const
{
    if (!desc)
        return CString();
    gmMRVUnitDescDatabase* descs = GetUnitDescs();
    if (desc->landguardian)
    {
        if (!descs || !descs->Find(desc->next_guardian_id.GetText()))
            return CString();
        return desc->next_guardian_id;
    }
    // The side's capital: the building that provides the description names
    // the buildings it upgrades to; the first usable one that provides a
    // unit gives the upgrade.
    if (MRVTOWN* capital = GetTown(sideName ? sideName : ""))
    {
        TownBuilding* from = capital->FindBuildingProviding(desc->id.GetText(), false);
        if (!from)
            return CString();
        for (const CString& name : from->upgrades)
        {
            TownBuilding* next = capital->FindBuilding(name.GetText(), builtOnly);
            if (!next || next->units.IsEmpty())
                continue;
            MRVBUILDINGLEVEL level;
            level.disabled = next->disabled;
            level.locked = next->locked;
            level.level = next->level;
            if (IsWithinMapLevelLimit(&level))
                return next->units[0];
        }
        return CString();
    }
    // Without a capital on the map, the upgrades set by hand (tools, tests).
    for (const auto& upgrade : m_upgrades)
        if (upgrade.first.EqualNoCase(desc->id.GetText()))
            return descs && descs->Find(upgrade.second.GetText()) ? upgrade.second : CString();
    return CString();
}

bool GMMRVCORE::CreateUnit(const char* profile, ZPUID& out, bool loadScene, bool noVeteran, bool storyVeteransOnly)
{
    if (!profile)
        return false;
    if (!noVeteran)
    {
        ZPUID veteranId;
        if (FindVeteranUnit(veteranId, nullptr, profile))
            if (MRVUNIT* veteran = MRVUNIT::FromId(veteranId))
                if (!storyVeteransOnly || veteran->story)
                {
                    veteran->hidden = false;
                    out = veteranId;
                    TakeVeteranUnit(veteranId);
                    return true;
                }
    }
    auto unit = std::make_unique<MRVUNIT>();
    if (gameMode == MRV_GAME_MODE_ARENA)
        unit->SetArenaMode(1);
    unit->unitDescs = GetUnitDescs();
    unit->items = GetItems();
    unit->UnregisterUnitId();
    unit->unitId = profile;
    unit->random.SetID(profile);
    if (MRVUNIT::IsUnitIdFree(profile))
        unit->RegisterUnitId();
    if (ZPHexmap* map = worldScene.GetHexmap())
        unit->graph = &map->graph;
    if (!unit->SetProfile(profile, loadScene))
    {
        LogTrace("invalid unit id: %s", profile);
        out = ZPUID();
        return false;
    }
    out = unit->id;
    unit.release(); // the caller owns it through its id from here on
    return true;
}

ZPUID GMMRVCORE::FindUnitByName(const char* textId) const
{
    MRVUNIT* unit = MRVUNIT::FindByUnitId(textId);
    return unit ? unit->id : ZPUID();
}

void GMMRVCORE::SetInterfaceTarget(const char* screen, const ZPUID& object)
{
    // The shop screen takes its shop this way, the hire screen its camp.
    if (screen && std::strcmp(screen, "Shop2Interface") == 0)
        SendShopTarget(object, 0, nullptr);
    else if (screen && std::strcmp(screen, "TownHireUnitInterface") == 0)
        Tell(TownHireCamp{object});
    Listener().OnSetInterfaceTarget(screen, object);
}

void GMMRVCORE::SetShopTarget(const ZPUID& shop, int32_t shopType, const MRVUNIT* buyer)
{
    SendShopTarget(shop, shopType, buyer);
    Listener().OnSetShopTarget(shop, shopType, buyer);
}

void GMMRVCORE::SendShopTarget(const ZPUID& shop, int32_t shopType, const MRVUNIT* buyer)
{
    // A shop of the world map's objects, the buyer by its id.
    if (shop.IsNull() || IndexOfUid(worldScene.MapObjects, shop) < 0 || !GMMRVActionClass::FromId(shop))
        return;
    ZPUID unit;
    if (buyer)
        unit = buyer->id;
    Tell(Shop2Open{shop, shopType, unit});
}

void GMMRVCORE::SelectUnit(const ZPUID& unit, bool flag)
{
    Listener().OnSelectUnit(MRVUNIT::FromId(unit), flag);
    // A battle keeps its own acting unit: the focus is the world map's.
    if (gameMode == MRV_GAME_MODE_ARENA)
    {
        activeUnit = unit;
        return;
    }
    const bool wasFocused = focusFlag;
    if (!focusFlag)
        parkedSelection = worldScene.GetActiveUnit();
    else if (!unit.IsNull())
        worldScene.SetActiveUnit(unit, false);
    focusFlag = flag;
    if (flag)
    {
        if (!unit.IsNull())
        {
            worldScene.SetActiveUnit(unit, false);
            if (MRVUNIT* focused = MRVUNIT::FromId(unit))
                focused->cameraFollow = false;
        }
        activeUnit = worldScene.GetActiveUnit();
        return;
    }
    // The focus ends: the player's selection comes back (the map camera
    // takes control again by itself once the focus flag is clear).
    const ZPUID remembered = worldScene.GetActiveUnit();
    worldScene.SetActiveUnit(parkedSelection, false);
    activeUnit = worldScene.GetActiveUnit();
    MRVUNIT* was = MRVUNIT::FromId(remembered);
    if (!was)
        return;
    if (remembered == parkedSelection)
        was->cameraFollow = was->mapRefresh = true;
    // A walk cut short by the end of its focus stops on its next hex; a walk
    // that ran out has fired its own stop already.
    if (wasFocused && was->IsOrderedState() && was->path.GetCount() > 0)
    {
        was->SetHex(int32_t(was->path[0]));
        was->FireUnitStop();
        was->PlayAnimation("Idle", 1, 1.0f);
    }
    if (was->GetState() == MRV_STATE_WALK)
        was->PopState();
    const int32_t top = was->GetState();
    MRVUNIT* target = MRVUNIT::FromId(was->target);
    if ((top != MRV_STATE_ORDERED_ATTACK && top != MRV_STATE_ORDERED_ACTION) || !target)
        return;
    const bool flag1 = was->targetFlags[0];
    const bool flag2 = was->targetFlags[1];
    was->ResetStates(true);
    was->ClearPath();
    if (top == MRV_STATE_ORDERED_ATTACK)
        combat.TryAttack(*target, *was, flag1, flag2);
    else
        combat.TryAttack(*was, *target, flag1, flag2);
}

void GMMRVCORE::ShowActionHint(const char* text)
{
    arena.ShowActionHint(text ? text : "", nullptr, false);
}

void GMMRVCORE::Net_SendSpentSkill(const MRVUNIT* unit, int32_t skill, int32_t flag)
{
    Listener().OnNetSendSpentSkill(unit, skill, flag);
}

void GMMRVCORE::Net_SendUnitPath(const MRVUNIT* unit, const CDynamicArray<uint32_t>& cells)
{
    Listener().OnNetSendUnitPath(unit, cells);
    // In a battle the cells a unit enters go to the other machines, which
    // walk the unit along them in turn (the world map sends its moves).
    if (!networkGame || gameMode != MRV_GAME_MODE_ARENA || !unit || unit->networkId < 0 || cells.GetCount() == 0)
        return;
    constexpr uint32_t kFixed = 64;
    std::vector<uint8_t> message(kFixed + 4 * cells.GetCount(), 0);
    uint8_t* m = message.data();
    StoreU32LE(m, GMMRV_NM_UNIT_CMD);
    StoreU32LE(m + 4, uint32_t(message.size()));
    StoreU32LE(m + 40, UNIT_CMD_PROCESSPATH);
    StoreU32LE(m + 44, uint32_t(unit->networkId));
    const float noTime = -1.0f;
    uint32_t timeBits = 0;
    std::memcpy(&timeBits, &noTime, sizeof timeBits);
    StoreU32LE(m + 48, timeBits);
    // The path: its count, then the distance from that field to the cells.
    StoreU32LE(m + 56, cells.GetCount());
    StoreU32LE(m + 60, kFixed - 56);
    for (uint32_t i = 0; i < cells.GetCount(); ++i)
        StoreU32LE(m + kFixed + 4 * i, cells[i]);
    net.SendNetworkMessage(0, m);
}

void GMMRVCORE::Net_SendUseItem(const MRVUNIT* user, const MRVUNIT* payer, const char* item, const MRVUNIT* target,
                                bool flag)
{
    Listener().OnNetSendUseItem(user, payer, item, target, flag);
    net.Net_SendUseItemCommand(user, payer, item, target, flag);
}

void GMMRVCORE::UpdateTurnQueueForUnit(const ZPUID& unit, int32_t initiativeChange)
{
    Listener().OnUpdateTurnQueueForUnit(MRVUNIT::FromId(unit), initiativeChange);
    // Only a battle has a turn queue.
    if (gameMode == MRV_GAME_MODE_ARENA)
        arenaScene.UpdateTurnQueueForUnit(unit, initiativeChange);
}

void GMMRVCORE::RevertMorph(const ZPUID& replaced)
{
    MRVUNIT* original = MRVUNIT::FromId(replaced);
    Listener().OnRevertMorph(original);
    if (!original)
        return;
    GMMRV_ARENA_SCENE& scene = gameMode == MRV_GAME_MODE_ARENA ? arenaScene : worldScene;
    if (!scene.RevertMorph(replaced))
    {
        // A morph that no longer resolves leaves the unit to come back alone.
        original->morphReplacement = ZPUID();
        original->outOfBattle = false;
    }
}

void GMMRVCORE::KillSummonedUnits(const ZPUID& summoner)
{
    Listener().OnKillSummonedUnits(MRVUNIT::FromId(summoner));
    if (gameMode != MRV_GAME_MODE_ARENA)
        return;
    const CDynamicArray<ZPUID> units = arenaScene.units;
    for (const ZPUID& id : units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(id);
        if (!unit || !unit->summon || unit->summoner != summoner || unit->hp <= 0 || unit->outOfBattle)
            continue;
        unit->hp = 0;
        if (unit->applyingEffect)
            unit->killPending = true;
        else
            unit->Kill();
    }
}

void GMMRVCORE::CountKillStatistics(const char* sideName, const MRVUNIT* victim)
{
    Listener().OnCountKillStatistics(sideName, victim);
    MRV_PLAYSIDE* playside = sideName ? GetPlaysideByRaceName(sideName) : GetActivePlayside();
    if (!playside || !victim)
        return;
    // The beaten unit's worth goes to the experience of the killer's side.
    if (gameMode == MRV_GAME_MODE_ARENA)
        combat.AddBattleExp(playside->raceName.GetText(), int32_t(victim->GetBattleExpValue()));
    static const struct
    {
        const char* name;
        int32_t slot;
    } kProfiles[] = {{"neutrals_wolf", 25},       {"neutrals_wolfgrey", 25},     {"neutrals_wolfsnow", 25},
                     {"neutrals_peasant", 26},    {"neutrals_goblin", 27},       {"neutrals_troll", 28},
                     {"neutrals_dragongreen", 29}, {"neutrals_dragonred", 30},   {"neutrals_dragonblack", 31},
                     {"neutrals_dragonbone", 32}},
      kSides[] = {{"empire", 34}, {"legions", 35}, {"elves", 36}, {"undead", 37}, {"dwarves", 38}};
    // By profile: every unit of a profile counts, whatever its unique name.
    for (const auto& row : kProfiles)
        if (victim->profileName.EqualNoCase(row.name))
            playside->AddStatistic(row.slot, 1);
    for (const auto& row : kSides)
        if (victim->side.EqualNoCase(row.name))
            playside->AddStatistic(row.slot, 1);
}

void GMMRVCORE::AddZone(const char* name, const CDynamicArray<uint32_t>& cells)
{
    m_zones.emplace_back(CString(name ? name : ""), cells);
}

bool GMMRVCORE::IsHexInZone(const char* name, int32_t hex) const
{
    if (!name || hex < 0)
        return false;
    for (const auto& [zone, cells] : m_zones)
        if (strcasecmp(zone.GetText(), name) == 0)
            for (uint32_t cell : cells)
                if (cell == uint32_t(hex))
                    return true;
    // The zones of the object type on the hex.
    return IsHexInZone(hex, name);
}

bool GMMRVCORE::SummonUnit(const char* profile, const char* sideName, int32_t hex)
{
    Listener().OnSummonUnit(profile, sideName, hex);
    if (gameMode != MRV_GAME_MODE_ARENA && gameMode != MRV_GAME_MODE_START_BATTLE)
    {
        ZPUID made;
        const float facing[3] = {0.0f, 0.0f, 0.0f};
        return SummonWorldUnit(profile, sideName, hex, facing, made, true, ZPUID());
    }
    // The arena's summons: the cell is taken until the battle places the
    // unit.
    HexGraph* graph = arenaScene.GetGraph();
    if (!graph || hex < 0 || uint32_t(hex) >= graph->grid.cellCount || uint32_t(hex) >= graph->GetNodes().GetCount() ||
        (graph->GetNode(uint32_t(hex)).flags & (HEXNODE_IMPASSABLE | HEXNODE_OCCUPIED)) != 0)
        return false;
    graph->AddCellFlags(uint32_t(hex), HEXNODE_OCCUPIED);
    return true;
}

bool GMMRVCORE::SummonMapObjectUnit(const char* profile, const char* sideName, int32_t hex, float angle)
{
    Listener().OnSummonFacing(angle);
    if (gameMode == MRV_GAME_MODE_ARENA || gameMode == MRV_GAME_MODE_START_BATTLE)
        return SummonUnit(profile, sideName, hex);
    Listener().OnSummonUnit(profile, sideName, hex);
    // The world map's summon sends the unit to the other machines.
    ZPUID made;
    const float facing[3] = {0.0f, angle, 0.0f};
    return SummonWorldUnit(profile, sideName, hex, facing, made, false, ZPUID());
}

void GMMRVCORE::Net_SendOnEventSkills(uint32_t index, const MRVUNIT* unit, int32_t ownHex, int32_t otherHex,
                                      bool removeMode, const MRVUNIT* other)
{
    if (networkGame)
        Listener().OnNetSendOnEventSkills(index, unit, ownHex, otherHex, removeMode, other);
    net.Net_SendOnEventSkillsCommand(index, unit, ownHex, otherHex, removeMode, other);
}

void GMMRVCORE::AddResource(MRV_PLAYSIDE* playside, int32_t resource, int32_t amount)
{
    Listener().OnAddResource(playside, resource, amount);
    if (playside)
        playside->ChangeResource(GetResourceName(resource), amount, false);
}

MRVUNIT* GMMRVCORE::ReplaceByMorph(MRVUNIT& replaced, const char* profile)
{
    GMMRV_ARENA_SCENE& scene = gameMode == MRV_GAME_MODE_ARENA ? arenaScene : worldScene;
    ZPUID made;
    if (!scene.MorphUnit(made, replaced.id, profile, false))
        return nullptr;
    MRVUNIT* morph = MRVUNIT::FromId(made);
    // The game keeps the copy: the base unit's holder owns the base unit.
    if (morph)
        m_morphs.push_back(morph->id);
    Listener().OnReplaceByMorph(replaced, profile, morph);
    return morph;
}

void GMMRVCORE::DeleteEndedMorphs()
{
    std::vector<ZPUID> kept;
    for (const ZPUID& id : m_morphs)
    {
        MRVUNIT* morph = MRVUNIT::FromId(id);
        if (!morph)
            continue;
        if (MRVUNIT::FromId(morph->morphedFrom))
        {
            kept.push_back(id);
            continue;
        }
        net.Net_RmNetUnit(id);
        delete morph;
    }
    m_morphs.swap(kept);
}

// ---------------------------------------------------------------------------
// Cover, item use, unit events and the world map's zones of
// control

void GMMRVCORE::SetUsedItem(const MRVITEM* item)
{
    usedItem = item;
    Listener().OnSetUsedItem(item);
}

void GMMRVCORE::OnUnitEvent(const MRVUNIT& unit, const char* eventName, MESSAGE& message)
{
    if (!eventName)
        return;
    if (strcasecmp(eventName, "SetCasterBones") == 0)
    {
        // Sent before every step's events: kept, not recorded.
        if (message.PeekType() == 'n')
            message.GetUid(casterBones);
        return;
    }
    Listener().OnUnitEvent(unit, eventName);
}

int32_t GMMRVCORE::FindFirstHexInHostileZone(const CDynamicArray<uint32_t>& hexes, const MRVUNIT& unit)
{
    const ZOCMAP map = BuildZoneOfControlMap(worldScene, nullptr);
    for (uint32_t i = 0; i < hexes.GetCount(); ++i)
        if (IsHexInHostileZone(map, int32_t(hexes[i]), unit))
            return int32_t(i);
    return -1;
}

void GMMRVCORE::AddGrassTrail(const float (&end)[3], const float (&start)[3], float halfWidth, float strength,
                              float speed)
{
    Listener().OnGrassTrail(end, start, halfWidth, strength, speed);
}
