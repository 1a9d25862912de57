#pragma once
// The planner's target searches: path lengths on the world-map hex graph
// with the hexes of hostile zones of control made impassable.

#include "kernel/zp_array.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class GMMRV_ARENA_SCENE;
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
