#pragma once
// The walking tasks: a unit led to a hex or a map object's entrance
// (GOTO), next to another unit (GOTOUNIT), or along a path the battle
// opponent chose (GOTONODE). They plan the path, hand it to the unit with
// the walking action state and watch the unit until it arrives, runs out
// of movement, stops or cannot go on.

#include "game/ai/gmMRVLogicNode.h"

#include "kernel/zp_array.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class GMMRV_ARENA_SCENE;
class MRVUNIT;

// The running game's world-map scene, or null.
GMMRV_ARENA_SCENE* GetLogicWorldScene();

// The unit's movement points left in the game's mode: 10000 under an
// ordered action state; on the world map its world-map points less those
// spent; in the arena 0 when it may not move, else its arena points less
// those spent; 0 in any other mode; never below 0.
int32_t GetLogicMovePointsLeft(MRVUNIT& unit);

// The debug view's line of a task that leads a unit to a map object:
// "<type> - <unique name>" ("unknown" for an empty name) while the object
// lives, "<type> - Internal Class" after; then the children.
void DebugRenderObjectTask(MRVLOGICNODE& node, LogicDebugPos& pos, const ZPUID& objectId);

// Hands the unit a computer walk along path (not empty) for the task:
// its destination, path, computer-walk flag and the walking action state;
// finalHex receives the path's last hex. False for an empty path.
bool HandLogicWalk(MRVUNIT& unit, const ZPUID& taskId, const CDynamicArray<uint32_t>& path, int32_t& finalHex);

// Flags the node dead through its owner (or directly without one): it is
// deleted at the owner's next step.
void RemoveLogicNodeDeferred(MRVLOGICNODE& node);

class MRVLOGICNODE_GOTO : public MRVLOGICNODE
{
public:
    // targetHex -1: the entrance of the target object, which must be used
    // from its entrance or act on units stepping onto it.
    bool Init(const ZPUID& unit, const ZPUID& target, bool shortOfGoal, int32_t goalHex);
    int32_t Process() override;
    void DebugRender(LogicDebugPos& pos) override;
    bool GetUnit(ZPUID& outId) const override;

    ZPUID unitId;
    ZPUID targetId;
    uint8_t stopShort = 0;
    int32_t targetHex = -1;
    int32_t finalHex = -1;
};

class MRVLOGICNODE_GOTOUNIT : public MRVLOGICNODE
{
public:
    bool Init(const ZPUID& unit, const ZPUID& targetUnit);
    int32_t Process() override;
    void DebugRender(LogicDebugPos& pos) override;
    bool GetUnit(ZPUID& outId) const override;

    ZPUID unitId;
    ZPUID targetUnitId;
    int32_t finalHex = -1;
};

class MRVLOGICNODE_GOTONODE : public MRVLOGICNODE
{
public:
    bool Start(MRVUNIT* unit, const CDynamicArray<uint32_t>& path);
    int32_t Process() override;
    bool GetUnit(ZPUID& outId) const override;

    ZPUID unitId;
    int32_t finalHex = -1;
};
