#pragma once
// MRV_RESOURCE_ID: the eight resources of a player side, their names, tip
// texts and icons.

#include "kernel/zp_string.h"

#include <cstdint>

enum MRV_RESOURCE_ID : int32_t
{
    MRV_RESOURCE_GOLD = 0,
    MRV_RESOURCE_STONE,
    MRV_RESOURCE_MIRA,
    MRV_RESOURCE_LIFE_MANA,
    MRV_RESOURCE_INFERNAL_MANA,
    MRV_RESOURCE_GROVE_MANA,
    MRV_RESOURCE_RUNSTONE_MANA,
    MRV_RESOURCE_DEATH_MANA,
    MRV_RESOURCE_COUNT,
};

struct MRVRESOURCEINFO
{
    const char* name;
    const char* displayName;
    const char* tipTextId;
    // Null where a resource has none.
    const char* icon;
    const char* smallIcon;
};

// The row of 0..7, null otherwise.
const MRVRESOURCEINFO* GetResourceInfo(int32_t id);
const char* GetResourceName(int32_t id);
// The resource whose name or display name is the whole word (any case),
// rows in order, the name before the display name; -1 when none.
int32_t GetResourceId(TextSlice word);
int32_t GetResourceIdByName(const char* name);
