#pragma once
// The planner's target searches: path lengths on the world-map hex graph
// with the hexes of hostile zones of control made impassable.

#include "kernel/zp_array.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class GMMRV_ARENA_SCENE;
class GMMRVActionClass;
class MRVTOWN;
class MRVUNIT;
struct ZOCMAP;

// A found target and the length of the walk to it; the null id and -1 when
// nothing was found.
struct LogicCandidate
{
    ZPUID target;
    int32_t value = -1;
};

// A path on the world-map hex graph from one hex to another (the start left
// out, the goal last) that enters none of the avoided hexes but may leave the
// start and enter the goal; false when there is none.
bool FindPathAvoidingHexes(GMMRV_ARENA_SCENE& worldScene, int32_t from, int32_t to,
                           const CDynamicArray<uint32_t>& avoided, CDynamicArray<uint32_t>& path);

// The nearest enemy unit the unit can walk to (playersOnly: of human sides
// only; needBalance: only enemies the unit's army beats).
void FindAttackTarget(GMMRV_ARENA_SCENE& worldScene, MRVUNIT& unit, bool playersOnly, bool needBalance,
                      const ZOCMAP& map, LogicCandidate& out);

// The map-object search kinds of FindBestMapObject.
enum LOGIC_OBJECT_SEARCH : int32_t
{
    LOGIC_SEARCH_ENEMY_TOWN = 0,
    LOGIC_SEARCH_DUNGEON = 1,
    LOGIC_SEARCH_PICKUP_ITEM = 2,
    LOGIC_SEARCH_BUFF_OBJECT = 3,
    LOGIC_SEARCH_GUARDIAN_NODE = 4,
    LOGIC_SEARCH_ANY_ITEM = 5,
    LOGIC_SEARCH_RESOURCE_HEAP = 6,
};

// Whether the search kind takes the map object for the unit (a kind above
// 6 takes every object).
bool IsMapObjectCandidate(GMMRV_ARENA_SCENE& worldScene, MRVUNIT& unit, GMMRVActionClass& object, int32_t kind);

// The nearest map object of the search kind by the length of the walk to
// its entrance around hostile zones (the first of equal lengths).
void FindBestMapObject(GMMRV_ARENA_SCENE& worldScene, MRVUNIT& unit, int32_t kind, const ZOCMAP& map,
                       LogicCandidate& out);

// The nearest unlocked town of the unit's side by the walk to its
// entrance; null when there is none. length: the walk's length, 2147483647
// when no own town is reached; untouched when the side owns no town.
MRVTOWN* FindNearestOwnTown(GMMRV_ARENA_SCENE& worldScene, MRVUNIT& unit, int32_t& length);

// The map object of the search kind whose entrance the unit stands on or
// is one step from; null otherwise.
GMMRVActionClass* FindAdjacentMapObject(GMMRV_ARENA_SCENE& worldScene, MRVUNIT& unit, int32_t kind);

// A free hex the unit can step to from a map object's entrance it stands
// on, within its movement left; -1 when it stands on no entrance or finds
// none.
int32_t FindStepOffHex(GMMRV_ARENA_SCENE& worldScene, MRVUNIT& unit, const ZOCMAP& map);
