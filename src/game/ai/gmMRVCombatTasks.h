#pragma once
// The combat and capture tasks: a unit led next to an enemy unit to attack
// it (ATTACK), into an enemy town (ATTACKTOWN), to a dungeon, object or
// guardian node to use it (CAPTUREGUARDNODE), or to an item or resource heap
// to take it (TAKE). A walking child does the walk; the task then hands the
// unit the closing action state and removes itself.

#include "game/ai/gmMRVLogicNode.h"

#include "kernel/zp_uid.h"

#include <cstdint>

// The closing action states the tasks push (parameter -1, no flags): attack
// the unit's target unit, and interact with the map object its
// targetObjectId names.
inline constexpr uint32_t kLogicAttackTargetState = 12;
inline constexpr uint32_t kLogicUseObjectState = 19;

class MRVLOGICNODE_ATTACK final : public MRVLOGICNODE
{
public:
    int32_t Process() override;
    void DebugRender(LogicDebugPos& pos) override;
    bool GetUnit(ZPUID& outId) const override;
    virtual bool StartGoToUnit(const ZPUID& unit, const ZPUID& targetUnit);

    ZPUID unitId;
    ZPUID targetUnitId;
};

class MRVLOGICNODE_ATTACKTOWN final : public MRVLOGICNODE
{
public:
    bool Init(const ZPUID& unit, const ZPUID& town);
    int32_t Process() override;
    void DebugRender(LogicDebugPos& pos) override;
    bool GetUnit(ZPUID& outId) const override;

    ZPUID unitId;
    ZPUID townId;
};

class MRVLOGICNODE_CAPTUREGUARDNODE final : public MRVLOGICNODE
{
public:
    bool Init(const ZPUID& unit, const ZPUID& target);
    int32_t Process() override;
    void DebugRender(LogicDebugPos& pos) override;
    bool GetUnit(ZPUID& outId) const override;

    ZPUID unitId;
    ZPUID targetId;
};

class MRVLOGICNODE_TAKE final : public MRVLOGICNODE
{
public:
    bool Init(const ZPUID& unit, const ZPUID& target);
    int32_t Process() override;
    void DebugRender(LogicDebugPos& pos) override;
    bool GetUnit(ZPUID& outId) const override;

    ZPUID unitId;
    ZPUID targetId;
};

// A walking child of the task toward the map object: false when the walk
// cannot be planned (the task then removes itself); true also when the child
// cannot be made (the task goes on without a walk).
bool StartObjectWalk(MRVLOGICNODE& task, const ZPUID& unit, const ZPUID& object, bool stopShort);
