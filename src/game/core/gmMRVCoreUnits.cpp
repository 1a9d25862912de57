// Units entering trigger zones, dead parties leaving the world map with
// their loot and death effects, and sides left with nothing.

#include "game/core/gmMRVCore.h"

#include "game/scene/gmMRVActionClass.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVPartySlots.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitItem.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_log.h"
#include "game/scene/gmMRVTown.h"
#include "hexmap/zp_go_hexmap.h"

#include "base/crt_rand.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVUnitDescDatabase.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// The effect that ends a unit summoned on the world map.
constexpr const char* kWorldSummonEffect = "summon_suicide_wm";

// The result is a copy, so the name stays usable after the unit is deleted. A null unit, such as
// the killer when none is found, gives an empty string.
std::string LifeUnitName(const MRVUNIT* unit)
{
    return unit ? std::string(unit->unitId.GetText()) : std::string();
}

// Zone names match without regard to case, so "Gate" and "gate" count as the same zone.
bool IsInTriggerList(const CDynamicArray<CString>& list, const CString& name)
{
    for (const CString& entry : list)
        if (entry.EqualNoCase(name.GetText()))
            return true;
    return false;
}

// The moving unit stops for a zone event.
void StopForTrigger(GMMRVCORE& core, MRVUNIT& unit)
{
    // The interaction, the pending spell and the path all go together, so no part of the earlier
    // order is left to carry on after the event.
    unit.interaction = ZPUID();
    unit.ClearPendingSpell();
    unit.ClearPath();
    unit.ResetStates(true);
    core.ClearTargeting();
}

} // namespace

// Events fire on entry only: the zones under the unit are compared with the currentTriggers kept
// from the last check. With {A} kept and {A, B} found, only B fires. Once the unit has been
// checked outside A, coming back fires A again. Outside the world map mode nothing is checked and
// the kept list stays as it was.
void GMMRVCORE::CheckTriggers(const ZPUID& unitId)
{
    MRVUNIT* unit = MRVUNIT::FromId(unitId);
    if (gameMode != MRV_GAME_MODE_WORLD_MAP || !unit)
        return;
    Listener().OnCheckTriggers(*unit);
    worldScene.PlaceUnitsOnHexes(true);
    CDynamicArray<CString> zones;
    worldScene.FindTriggersAtUnit(unit, zones);
    // Name and side are copied once, so every event about the unit itself reports the values it
    // had when the check began.
    const std::string unitName = LifeUnitName(unit);
    const CString sideName = unit->side;
    // One set of values goes with every event of the check; each event sets
    // the values it names over the earlier ones.
    ZP_ATTRIBUTES values;
    const auto activatedBy = [&values](const char* name, const char* side) {
        values.SetString("activator", name);
        values.SetString("activatorside", side);
    };
    for (const CString& zone : zones)
    {
        // The id is looked up again for each zone before the pointer is used, since the unit may
        // have gone while an earlier zone was handled.
        if (!MRVUNIT::FromId(unitId) || IsInTriggerList(unit->currentTriggers, zone))
            continue;
        values.SetString("activatedtrigger", zone.GetText());
        if (worldScene.HasEventListener("Enter Trigger", zone.GetText(), "*", 0, true))
        {
            StopForTrigger(*this, *unit);
            activatedBy(unitName.c_str(), sideName.GetText());
            worldScene.PostEvent("Enter Trigger", zone.GetText(), unitName.c_str(), 0, &values);
            Listener().OnEnterTrigger(zone.GetText(), *unit);
        }
        // Counting starts at 1 because the leader had its own event above; the loops in DropLoot
        // and CleanupDeadUnits start at 0 to include it. With 3 in the party and 2 in reserve, i
        // runs from 1 to 5.
        const uint32_t members = unit->partyMembers.GetCount() + unit->reserve.GetCount();
        for (uint32_t i = 1; i <= members; ++i)
        {
            MRVUNIT* member = unit->GetPartyMember(i);
            if (!member)
                continue;
            const std::string memberName = LifeUnitName(member);
            if (worldScene.HasEventListener("Enter Trigger", zone.GetText(), memberName.c_str(), 0, false))
            {
                StopForTrigger(*this, *unit);
                activatedBy(memberName.c_str(), member->side.GetText());
                worldScene.PostEvent("Enter Trigger", zone.GetText(), memberName.c_str(), 0, &values);
                Listener().OnEnterTrigger(zone.GetText(), *member);
            }
        }
        if (worldScene.HasEventListener("Enter Trigger Side", zone.GetText(), sideName.GetText(), 0, true))
        {
            StopForTrigger(*this, *unit);
            activatedBy(unitName.c_str(), sideName.GetText());
            worldScene.PostEvent("Enter Trigger Side", zone.GetText(), sideName.GetText(), 0, &values);
            Listener().OnEnterTriggerSide(zone.GetText(), sideName.GetText());
        }
        // What the unit wears, slot by slot, then what it carries.
        CDynamicArray<ZPUID> carried;
        // The ids are gathered into a separate list, so the loop below does not depend on
        // equipment and inventory staying unchanged while events go out.
        for (const ZPUID& id : unit->equipment)
            carried.Add(id);
        for (const ZPUID& id : unit->inventory)
            carried.Add(id);
        for (const ZPUID& id : carried)
        {
            // An empty slot or an item that has gone since the ids were gathered gives null and is
            // skipped.
            const MRVUNITITEM* item = MRVUNITITEM::FromId(id);
            if (!item || !worldScene.HasEventListener("Item Trigger", zone.GetText(), item->name.GetText(), 0, true))
                continue;
            const CString itemName = item->name;
            StopForTrigger(*this, *unit);
            activatedBy(unitName.c_str(), sideName.GetText());
            // This value stays in the shared set, so events of later zones in the same check still
            // carry the last item's name.
            values.SetString("item", itemName.GetText());
            worldScene.PostEvent("Item Trigger", zone.GetText(), itemName.GetText(), 0, &values);
        }
    }
    // The whole list is replaced, not added to; that drops the zones the unit has left and lets
    // them fire again on its return.
    if (MRVUNIT::FromId(unitId))
        unit->currentTriggers = zones;
    RefreshTradeButton();
}

void GMMRVCORE::RefreshTradeButton()
{
    if (IsCurrentPlaySideHuman())
        screenStack.NotifyInterface("WorldMapInterface", kNotifyRefreshTradeButton);
}

namespace {

struct LootEntry
{
    // Names and counts are copied, so an entry does not depend on the item object. The same item
    // carried and worn makes two entries, which are not merged.
    std::string name;
    int32_t count;
};

// The unit's carried items, then the ones it wears.
void CollectUnitItems(const MRVUNIT& unit, std::vector<LootEntry>& out)
{
    for (const ZPUID& id : unit.inventory)
        if (const MRVUNITITEM* item = MRVUNITITEM::FromId(id))
            out.push_back({item->name.GetText(), item->count});
    for (const ZPUID& id : unit.equipment)
        if (const MRVUNITITEM* item = MRVUNITITEM::FromId(id))
            out.push_back({item->name.GetText(), item->count});
}

// The container left on the hex: a chest in water, else a sack or a box
// growing with the items carried.
const char* LootContainerModel(bool water, uint32_t carried)
{
    // The index is the number carried, capped at the last model: on water 0 gives Chest_water_01
    // and 2 or more Chest_water_03; on land 3 gives Box_01 and 5 or more Box_03.
    static const char* const kWater[] = {"Chest_water_01", "Chest_water_02", "Chest_water_03"};
    static const char* const kLand[] = {"Sack_01", "Sack_02", "Sack_03", "Box_01", "Box_02", "Box_03"};
    return water ? kWater[carried < 2 ? carried : 2] : kLand[carried < 5 ? carried : 5];
}

} // namespace

// Levels rise in steps of the weight and are clamped at both ends. A weight of 20 gives l = 19:
// rune 19 / 8 + 1 = 3, potion 19 / 15 + 1 = 2, gem 19 / 11 + 1 = 2. A weight of 0 still gives
// level 1, and runes reach their cap of 5 at weight 33.
int32_t GetRandomLootLevel(int32_t itemType, int32_t partyWeight)
{
    const int32_t l = partyWeight - 1;
    switch (itemType)
    {
    case MRV_ITEM_RUNE: return std::clamp(l / 8 + 1, 1, 5);
    case MRV_ITEM_POTION: return std::clamp(l / 15 + 1, 1, 3);
    case MRV_ITEM_GEM: return std::clamp(l / 11 + 1, 1, 4);
    default: return 1;
    }
}

// Only the leader's own items are dropped; the other members count just towards the weight that
// sets the random item's level. The items are copied by name and stay on the unit, so the caller
// has to remove it afterwards.
void GMMRVCORE::DropLoot(MRVUNIT& unit, bool randomLoot)
{
    Listener().OnDropLoot(unit, randomLoot);
    // This holds back the random item as well as the unit's own.
    if (unit.noLoot)
        return;
    std::vector<LootEntry> loot;
    CollectUnitItems(unit, loot);
    if (randomLoot && itemDatabase)
    {
        // Each member adds its level times 3 if its leadership cost is above 1, else times 2, and
        // the sum is divided by 4. Three members of level 10 with cost 2 give 90 / 4 = 22, which
        // makes a rune of level 3.
        int32_t weight = 0;
        const uint32_t count = 1 + unit.partyMembers.GetCount() + unit.reserve.GetCount();
        for (uint32_t i = 0; i < count; ++i)
            if (const MRVUNIT* member = unit.GetPartyMember(i))
                weight += member->level * (member->desc && member->desc->leadership_cost > 1 ? 3 : 2);
        weight /= 4;
        static const int32_t kTypes[] = {MRV_ITEM_RUNE, MRV_ITEM_POTION, MRV_ITEM_GEM};
        // A roll from 0 to 32767 is scaled to an index from 0 to 2: 10922 still gives 0, 10923
        // gives 1 and 21846 gives 2.
        const int32_t type = kTypes[uint32_t(crt_rand()) * 3u / 32768u % 3u];
        CDynamicArray<int32_t> types;
        types.Add(type);
        if (const MRVITEM* item = itemDatabase->PickRandomItems(types, GetRandomLootLevel(type, weight), nullptr))
            loot.push_back({item->id.GetText(), 1});
    }
    // Leaving here keeps an empty container from being put on the map.
    if (loot.empty())
        return;
    const int32_t hex = unit.hex;
    // An object already on the hex takes the loot; a container is made only when there is none.
    GMMRVActionClass* object = worldScene.FindMapObjectAtHex(hex);
    if (!object)
    {
        const ZPHexmap* map = worldScene.GetHexmap();
        if (!map || hex < 0 || uint32_t(hex) >= map->GetCellCount())
        {
            LogWarning("GMMRVCORE::DropLoot : '%s' has no hex to drop its loot on", unit.unitId.GetText());
            return;
        }
        // Only inventory entries count towards the container's size, not worn items or the random
        // one, and a stack counts once whatever its count.
        uint32_t carried = 0;
        for (const ZPUID& id : unit.inventory)
            if (MRVUNITITEM::FromId(id))
                ++carried;
        const char* model = LootContainerModel(map->IsWaterCell(uint32_t(hex)), carried);
        if (!worldScene.AddContainer(model, hex, nullptr) || !(object = worldScene.FindMapObjectAtHex(hex)))
            return;
        Listener().OnAddLootContainer(model, hex);
    }
    for (const LootEntry& entry : loot)
        object->AddItems(entry.name.c_str(), entry.count);
    Net_MarkObjectChanged(object->GetId());
}

// Only the machine whose turn it is, or an offline game, decides who is dead. The order matters:
// kill events and loot need the units to exist, so both come before UpdateUnitsToMap deletes them,
// and the check for destroyed sides comes last to see the map without them.
void GMMRVCORE::CleanupDeadUnits()
{
    if (!Net_IsLocalTurnOrOffline())
        return;
    CDynamicArray<ZPUID> dead;
    CDynamicArray<ZPUID> randomLoot;
    // Collected first: taking units off the list below must not skip any.
    const CDynamicArray<ZPUID> listed = worldScene.Units;
    for (const ZPUID& id : listed)
    {
        MRVUNIT* leader = MRVUNIT::FromId(id);
        if (!leader)
            continue;
        const uint32_t count = 1 + leader->partyMembers.GetCount() + leader->reserve.GetCount();
        // Immortal members are brought back to 1 hit point before the leader is tested, so an
        // immortal leader never counts as dead here.
        for (uint32_t i = 0; i < count; ++i)
            if (MRVUNIT* member = leader->GetPartyMember(i))
                if (member->hp <= 0 && member->immortal)
                    member->SetHp(1);
        if (leader->hp > 0)
            continue;
        // A dead leader with living members keeps the party on the map, unless battleFlag3 is set;
        // then the whole party goes with its leader.
        if (leader->HasHitPointsOrAliveMembers() && !battleFlag3)
            continue;
        for (uint32_t i = 0; i < count; ++i)
        {
            MRVUNIT* member = leader->GetPartyMember(i);
            if (!member)
                continue;
            const MRVUNIT* killer = member->FindKiller();
            const std::string killerName = LifeUnitName(killer);
            ZP_ATTRIBUTES values;
            values.SetString("killer", killerName.c_str());
            worldScene.PostEvent("Kill Unit", member->unitId.GetText(), killerName.c_str(), 0, &values);
            Listener().OnKillUnit(*member, killer);
        }
        bool mayLoot = true;
        // Leaders held by a town and guards of a map object get no random item, though their own
        // items still drop.
        if (MRVTOWN* town = MRVTOWN::FromId(leader->holder))
        {
            town->ReleaseLeader(leader, false);
            mayLoot = false;
        }
        else if (worldScene.FindMapObjectByGuard(leader->id))
            mayLoot = false;
        dead.Add(leader->id);
        if (mayLoot)
            randomLoot.Add(leader->id);
    }
    // A difficulty outside 0 to 2 uses the first row, which keeps the index inside the chance
    // table.
    const int32_t row = difficulty >= 0 && difficulty < 3 ? difficulty : 0;
    for (const ZPUID& id : dead)
    {
        MRVUNIT* unit = MRVUNIT::FromId(id);
        if (!unit)
            continue;
        bool give = false;
        if (IndexOfUid(randomLoot, id) >= 0)
        {
            MRV_PLAYSIDE* side = GetPlaysideByRaceName(unit->side.GetText());
            // The roll is scaled to 0 to 1 and must be below the chance: at 0.25 a roll of 8000
            // (0.244) gives an item and 8200 (0.2502) does not. A chance of 0 never gives one. No
            // number is drawn for sides that fail the earlier tests.
            give = side && GetRaceIdByName(side->raceName.GetText()) == 0 && randomLootChance[row] > float(crt_rand()) * (1.0f / 32767.0f);
        }
        DropLoot(*unit, give);
    }
    // The other machines take the same units off their maps.
    if (dead.GetCount() > 0)
        net.Net_SendCleanupDeadUnits(dead);
    UpdateUnitsToMap(dead);
    CheckSideDestroyed();
}

void GMMRVCORE::UpdateUnitsToMap(const CDynamicArray<ZPUID>& units)
{
    for (const ZPUID& id : units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(id);
        if (!unit)
            continue;
        // Deaths on hidden hexes play no effect, but the unit is still removed below.
        if (!worldScene.IsHexHidden(unit->hex))
        {
            unit->PlayDeathFx();
            if (!unit->fxList.IsEmpty())
            {
                // The last entry of the list is taken as the effect just started. When several
                // units die in view, only the last one's effect stays tracked.
                deathFxUid = unit->fxList[unit->fxList.GetCount() - 1];
                deathFxDone = false;
            }
        }
        Listener().OnRemoveDeadUnit(*unit);
        worldScene.DeleteUnit(unit, true);
    }
    CDynamicArray<ZPUID> towns;
    worldScene.GetSideTowns(towns, nullptr, true);
    // This follows the deletions, so a town whose last garrison unit has just been removed is
    // caught in the same pass.
    for (const ZPUID& id : towns)
        if (MRVTOWN* town = MRVTOWN::FromId(id))
            if (!town->HasLivingGarrisonUnit())
                town->ForgetGarrison();
    OnNotify("UpdateUnitsToMap");
}

// A side counts as destroyed when it has neither a town nor units. Nothing is remembered here
// between calls, so the event is sent again at each call while the side stays empty.
void GMMRVCORE::CheckSideDestroyed()
{
    Listener().OnCheckSideDestroyed();
    for (uint32_t i = 0; i < worldScene.Sides.GetCount(); ++i)
    {
        MRV_PLAYSIDE* side = worldScene.Sides.Get(i);
        if (!side || side->raceName.IsEmpty())
            continue;
        CDynamicArray<ZPUID> towns;
        worldScene.GetSideTowns(towns, side->raceName.GetText(), true);
        bool hasTown = false;
        for (const ZPUID& town : towns)
            if (MRVTOWN::FromId(town))
                hasTown = true;
        if (hasTown)
            continue;
        if (!worldScene.SideHasUnits(side->raceName.GetText(), true, true, true))
            SendScriptEvent(side->raceName.GetText(), "", "Side Destroyed", 0);
    }
}

bool GMMRVCORE::SummonWorldUnit(const char* profile, const char* sideName, int32_t hex, const float (&rotation)[3],
                                ZPUID& out, bool summonFlag, const ZPUID&)
{
    if (!profile || !sideName)
        return false;
    // Only summons need a free hex; with summonFlag off the unit is placed without this test. A
    // refused summon is answered by the voice of the active unit, if there is one.
    if (summonFlag && !worldScene.IsHexFree(hex))
    {
        if (MRVUNIT* selected = MRVUNIT::FromId(worldScene.GetActiveUnit()))
            PlayUnitVoice(selected, 13, 1.0f);
        return false;
    }
    // Without a hexmap there is nothing to hide the hex, so the unit counts as visible.
    bool visible = true;
    if (worldScene.GetHexmap())
        visible = !worldScene.IsHexHidden(hex);
    if (!CreateUnit(profile, out, false, false, true))
        return false;
    if (!worldScene.AddUnit(out, 0, sideName, hex, visible))
        return false;
    MRVUNIT* unit = MRVUNIT::FromId(out);
    if (!unit)
        return false;
    unit->SetDirection(rotation);
    unit->summon = summonFlag;
    unit->worldMapSummon = summonFlag;
    if (unit->desc && unit->desc->landguardian)
        AddLandGuardian(*unit);
    if (visible)
        FadeInUnit(out, 3.0f);
    worldScene.UpdateUnitsInFog();
    RefreshTradeButton();
    // The other machines make the same unit on the same hex, and a summon
    // the effect that ends it.
    if (networkGame)
    {
        // A plain unit is sent with 0x123, a summon with 0x323.
        const uint32_t flags = 0x123u | (summonFlag ? 0x200u : 0u);
        Listener().OnNetSendMakeUnit(*unit, flags);
        net.Net_SendMakeUnit(*unit, flags, ZPUID(), nullptr);
    }
    if (summonFlag)
    {
        // The effect goes on after the unit has been sent, so its own message follows the one that
        // makes the unit on the other machines.
        unit->EffectAdd(kWorldSummonEffect, false, false, nullptr, -1, nullptr, nullptr);
        if (networkGame)
        {
            Listener().OnNetSendAddEffect(*unit, kWorldSummonEffect);
            net.Net_SendAddEffect(unit, nullptr, -1, nullptr, kWorldSummonEffect, false, 0, 0);
        }
    }
    return true;
}

void GMMRVCORE::FadeInUnit(const ZPUID& unitId, float seconds)
{
    if (MRVUNIT* unit = MRVUNIT::FromId(unitId))
        unit->FadeTo(false, 0, seconds, false);
}

void GMMRVCORE::AddLandGuardian(MRVUNIT& unit)
{
    Listener().OnAddLandGuardian(unit);
    // Without a hexmap, or with the unit on no hex (a negative index), no cell is marked.
    if (ZPHexmap* map = worldScene.GetHexmap())
        if (unit.hex >= 0)
            map->MarkCellExplored(unit.id, unit.hex);
}

// A free cell of the list for a summon placed by chance: rand() x count /
// 32768 over the free cells; -1 when none is free.
int32_t ChooseFreeSummonHex(const GMMRV_ARENA_SCENE& scene, const CDynamicArray<uint32_t>& cells)
{
    CDynamicArray<uint32_t> free;
    for (uint32_t cell : cells)
        if (scene.IsHexFree(int32_t(cell)))
            free.Add(cell);
    // Leaving here also keeps GetCount() - 1 below from wrapping round on an empty list.
    if (free.GetCount() == 0)
        return -1;
    // With 5 free cells a roll of 20000 gives 100000 / 32768 = 3, the fourth cell. The product is
    // taken in 64 bits so that a long list cannot overflow it.
    const uint32_t index = uint32_t(uint64_t(uint32_t(crt_rand())) * free.GetCount() / 32768u);
    return int32_t(free[index < free.GetCount() ? index : free.GetCount() - 1]);
}
