#pragma once
// The zone-of-control map of the world map: for every hex, the units whose
// aggro radius reaches it, nearest first. Built fresh whenever it is needed.

#include "kernel/zp_array.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class GMMRV_ARENA_SCENE;
class MRVUNIT;

struct ZOCENTRY
{
    MRVUNIT* unit = nullptr;
    int32_t distance = 0;
    int32_t next = -1;
};

struct ZOCMAP
{
    // Head values of a hex without entries.
    static constexpr int32_t kImpassable = -2;
    static constexpr int32_t kFree = -1;

    // One per hex: kImpassable, kFree or the index of the hex's first entry.
    CDynamicArray<int32_t> head;
    CDynamicArray<ZOCENTRY> entries;
    // The scene the map was built from (its sight rules answer the queries).
    GMMRV_ARENA_SCENE* scene = nullptr;

    bool IsPassableHex(int32_t hex) const
    {
        return hex >= 0 && uint32_t(hex) < head.GetCount() && head[uint32_t(hex)] != kImpassable;
    }
};

// The zones of one unit, or of every unit on the world map (unit null).
ZOCMAP BuildZoneOfControlMap(GMMRV_ARENA_SCENE& worldScene, MRVUNIT* unit);
class HexBitSet;
void AddUnitZone(ZOCMAP& map, MRVUNIT& unit, const HexBitSet& impassable);
bool GetZoneUnitsAtUnitHex(const ZOCMAP& map, const MRVUNIT& unit, CDynamicArray<ZPUID>* outIds);
bool IsHexInHostileZone(const ZOCMAP& map, int32_t hex, const MRVUNIT& unit);
void GetZoneOfControlHexes(const ZOCMAP& map, const MRVUNIT& mover, const MRVUNIT* excepted,
                           CDynamicArray<uint32_t>& outHexes);

// Appends one pointer-sized value; false (and the array unchanged) when the
// array cannot take one more: the value is never lost into a stand-in slot
// and the heap's size limit never ends the run.
bool AppendPointer(CDynamicArray<uintptr_t>& array, uintptr_t value);
// The slots an append to an array of count values in capacity slots
// allocates: 0 when it has room, kNoPointerRoom when not one more fits the
// heap's block sizes, else the usual growth or, where that would not fit,
// exactly one more.
inline constexpr uint32_t kNoPointerRoom = 0xFFFFFFFFu;
uint32_t PointerAppendSlots(uint32_t count, uint32_t capacity, bool growable);
// The id at an index of the scene's unit list, the null id beyond its end.
ZPUID GetSceneUnitIdAt(const GMMRV_ARENA_SCENE& scene, int32_t index);
