// The unit's inventory and equipment: creating and stacking items, taking
// them away, wearing and taking them off, and the stats preview with an item.

#include "game/units/zp_unit_game.h"
#include "game/units/zp_unit_map.h"
#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitItem.h"
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"

#include <cstring>
#include <strings.h>

// Names match regardless of case and the first match wins; an id that no longer resolves is
// skipped but still counts as a position.
int32_t MRVUNIT::FindItemIndex(const char* itemName) const
{
    if (!itemName)
        return -1;
    for (uint32_t i = 0; i < inventory.GetCount(); ++i)
        if (const MRVUNITITEM* item = MRVUNITITEM::FromId(inventory[i]))
            if (strcasecmp(item->name.GetText(), itemName) == 0)
                return int32_t(i);
    return -1;
}

MRVUNITITEM* MRVUNIT::GetItem(uint32_t index) const
{
    return index < inventory.GetCount() ? MRVUNITITEM::FromId(inventory[index]) : nullptr;
}

MRVUNITITEM* MRVUNIT::FindItemByName(const char* itemName) const
{
    const int32_t index = FindItemIndex(itemName);
    return index < 0 ? nullptr : GetItem(uint32_t(index));
}

// Counts stacks, not pieces: a stack of 5 adds 1.
int32_t MRVUNIT::CountItem(const char* itemName) const
{
    if (!itemName)
        return 0;
    int32_t count = 0;
    for (const ZPUID& entry : inventory)
        if (const MRVUNITITEM* item = MRVUNITITEM::FromId(entry))
            if (strcasecmp(item->name.GetText(), itemName) == 0)
                ++count;
    return count;
}

bool MRVUNIT::HasItem(const char* itemName) const
{
    return FindItemIndex(itemName) >= 0;
}

// A count for an item already carried goes onto that stack, 2 and 3 making 5, and the existing
// object is returned. Otherwise the inventory owns the new object through its id, so whoever drops
// that id has to delete the object or move it elsewhere.
MRVUNITITEM* MRVUNIT::NewItem(const char* itemName, int32_t count)
{
    if (!itemName || !items)
        return nullptr;
    const int32_t profileIndex = items->IndexOf(itemName);
    if (profileIndex < 0)
    {
        LogTrace("MRVUNIT::NewItem : item '%s' is not found in items DB", itemName);
        return nullptr;
    }
    if (MRVUNITITEM* carried = FindItemByName(itemName))
    {
        carried->count += count;
        return carried;
    }
    const MRVITEM* profile = items->ItemAt(uint32_t(profileIndex));
    // The unique check guards new stacks only. It has to come before the created mark, which would
    // otherwise make the first one fail.
    if (profile && profile->unique && profile->created)
        return nullptr;
    items->ItemAtMarkCreated(uint32_t(profileIndex));
    auto* item = new MRVUNITITEM();
    item->name = itemName;
    item->count = count;
    item->profile = profileIndex;
    inventory.Add(item->id);
    return item;
}

bool MRVUNIT::AddItem(const char* itemName, int32_t count, MRVUNITITEM** out)
{
    UnitGame* game = GetUnitGame();
    if (!game)
        return false;
    // The name must be known to the game's database, or to the unit's when the game has none;
    // NewItem then looks it up in the unit's own.
    const gmMRVItemDatabase* coreItems = game->GetItems() ? game->GetItems() : items;
    if (!itemName || !coreItems || !coreItems->FindItem(itemName))
    {
        LogWarning("unit '%s' (%d) : unknown item : '%s'", unitId.GetText(), hex, itemName ? itemName : "");
        return false;
    }
    if (count == 0)
        return false;
    MRVUNITITEM* item = NewItem(itemName, count);
    if (!item)
        return false;
    game->SendScriptEvent(unitId.GetText(), itemName, "Get Item", 0);
    if (out)
        *out = item;
    return true;
}

bool MRVUNIT::RemoveItemAt(uint32_t index, bool wholeStack)
{
    MRVUNITITEM* item = GetItem(index);
    if (!item)
        return false;
    --item->count;
    if (item->count <= 0 || wholeStack)
    {
        // Dropping only the id would leave the object registered with nothing holding it, so the
        // object is deleted along with its entry.
        delete item;
        inventory.RemoveAt(index);
    }
    return true;
}

// Unlike in FindItemIndex, the name must match in case, and only the first matching stack is
// reduced. Taking 5 from a stack of 2 gives -3, which deletes the stack and still returns true.
bool MRVUNIT::RemoveItem(const char* itemName, int32_t count)
{
    if (!itemName)
        return false;
    for (uint32_t i = 0; i < inventory.GetCount(); ++i)
    {
        MRVUNITITEM* item = MRVUNITITEM::FromId(inventory[i]);
        if (!item || std::strcmp(item->name.GetText(), itemName) != 0)
            continue;
        item->count -= count;
        if (item->count < 1)
        {
            delete item;
            inventory.RemoveAt(i);
        }
        return true;
    }
    return false;
}

void MRVUNIT::ClearInventory()
{
    for (const ZPUID& entry : inventory)
        delete MRVUNITITEM::FromId(entry);
    inventory.RemoveAll();
}

void MRVUNIT::ClearEquipment()
{
    for (ZPUID& slot : equipment)
    {
        // An empty slot yields null, which delete accepts; the slot is reset so that it keeps no
        // id of a deleted item.
        delete MRVUNITITEM::FromId(slot);
        slot = ZPUID();
    }
}

bool MRVUNIT::HasLearnedSkill(const MRVSKILL* skill)
{
    for (const MRVUNITSKILL& entry : skills.entries)
        if (entry.skill == skill && entry.cost == 0)
            return true;
    return false;
}

// message may be null and is written only when the check fails. The stats are refreshed before the
// skill list is searched.
bool MRVUNIT::CheckEquipRequirement(const MRVITEM* profile, CString* message)
{
    if (!profile || profile->type < 0 || profile->type >= 9 || profile->GetEquipSlot() < 0)
    {
        if (message)
            *message = TranslateText("str_NotEquipment", "str_NotEquipment");
        return false;
    }
    if (profile->require_skill)
    {
        UpdateStats();
        if (!HasLearnedSkill(profile->require_skill))
        {
            if (message)
            {
                const char* skillName = TranslateText(profile->require_skill->name.GetText(),
                                                      profile->require_skill->name.GetText());
                message->Format(TranslateText("str_EquipmentRequire", "str_EquipmentRequire %s"), skillName);
            }
            return false;
        }
    }
    return true;
}

// Wearing an item first takes off whatever fills its slot. If the same item is worn and one more
// is carried, taking it off makes the stack 2; one then stays behind and a copy goes into the
// slot. item stays valid through this because UnequipSlot deletes only the worn object. The scene
// is rebuilt at most once, after the swap is complete.
bool MRVUNIT::EquipInventoryItem(uint32_t index, bool rebuildScene, CString* message)
{
    MRVUNITITEM* item = GetItem(index);
    const MRVITEM* profile = items && item && item->profile >= 0 ? items->ItemAt(uint32_t(item->profile)) : nullptr;
    if (!profile || !CheckEquipRequirement(profile, message))
        return false;
    const uint32_t slot = uint32_t(profile->GetEquipSlot());
    if (MRVUNITITEM::FromId(equipment[slot]))
        UnequipSlot(slot, false);
    // Taking off may have merged into this very stack: find it again.
    index = uint32_t(FindItemIndex(item->name.GetText()));
    item = GetItem(index);
    if (!item)
        return false;
    // The last piece moves as the same object and keeps its id; a piece of a larger stack becomes
    // a copy with an id of its own.
    if (item->count <= 1)
    {
        equipment[slot] = item->id;
        inventory.RemoveAt(index);
        item->count = 1;
    }
    else
    {
        --item->count;
        auto* worn = new MRVUNITITEM(*item);
        worn->count = 1;
        equipment[slot] = worn->id;
    }
    sceneReleased = true;
    statsDirty = true;
    if (rebuildScene)
        ReloadSceneKeepingAnimation();
    return true;
}

bool MRVUNIT::EquipItem(const char* itemName, bool rebuildScene, CString* message)
{
    const int32_t index = FindItemIndex(itemName);
    if (index < 0)
    {
        LogTrace("MRVUNIT::EquipItem : item '%s' not found in inventory of '%s'", itemName ? itemName : "",
                 unitId.GetText());
        return false;
    }
    return EquipInventoryItem(uint32_t(index), rebuildScene, message);
}

// A worn piece joins a carried stack of the same name and its object is deleted, so pointers to it
// must not be used afterwards. Without such a stack the object itself moves to the inventory.
bool MRVUNIT::UnequipSlot(uint32_t slot, bool rebuildScene)
{
    MRVUNITITEM* worn = slot < MRV_EQUIP_SLOT_COUNT ? MRVUNITITEM::FromId(equipment[slot]) : nullptr;
    if (!worn)
        return false;
    if (MRVUNITITEM* stack = FindItemByName(worn->name.GetText()))
    {
        ++stack->count;
        delete worn;
    }
    else
    {
        worn->count = 1;
        inventory.Add(worn->id);
    }
    equipment[slot] = ZPUID();
    statsDirty = true;
    if (rebuildScene)
        ReloadSceneKeepingAnimation();
    return true;
}

bool MRVUNIT::CalcEquipPreview(const char* itemName, MRVSTATS& out)
{
    if (!items || !itemName)
        return false;
    const int32_t profileIndex = items->IndexOf(itemName);
    const MRVITEM* profile = profileIndex >= 0 ? items->ItemAt(uint32_t(profileIndex)) : nullptr;
    if (!profile || !CheckEquipRequirement(profile, nullptr) || profile->GetEquipSlot() < 0)
        return false;
    ZPUID saved[MRV_EQUIP_SLOT_COUNT];
    CopyEquipmentSlots(saved, equipment);
    // The constructor registers the temporary, so its id works in the slot like a real item's. The
    // slots are restored before it is destroyed at return; otherwise equipment would hold an id
    // without an item.
    MRVUNITITEM temporary;
    temporary.name = itemName;
    temporary.count = 1;
    temporary.profile = profileIndex;
    equipment[profile->GetEquipSlot()] = temporary.id;
    CalcStatsPreview(nullptr, out);
    CopyEquipmentSlots(equipment, saved);
    return true;
}

void MRVUNIT::CopyEquipmentSlots(ZPUID (&destination)[MRV_EQUIP_SLOT_COUNT], const ZPUID (&source)[MRV_EQUIP_SLOT_COUNT])
{
    for (uint32_t i = 0; i < MRV_EQUIP_SLOT_COUNT; ++i)
        destination[i] = source[i];
}
