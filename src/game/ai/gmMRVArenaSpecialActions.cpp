// The special actions the battle driver considers before a unit task:
// leaving the battle, a healing item from the leader, a skill; and carrying
// out the chosen one.

#include "game/ai/gmMRVArenaTasks.h"

#include "base/crt_rand.h"

#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_unit_states.h"

#include <strings.h>

int32_t RetreatThreshold(int32_t maxHp, int32_t hp, uint32_t livingOfSide)
{
    if (livingOfSide != 1)
        return -1;
    const int32_t half = maxHp / 2;
    if (half <= 0 || hp > half)
        return -1;
    return int32_t(int64_t(half - hp) * 13107 / half + 3276);
}

bool IsSideAllHealers(const GMMRV_ARENA_SCENE& arena, const char* side)
{
    for (const ZPUID& id : arena.GetUnits())
    {
        const MRVUNIT* other = MRVUNIT::FromId(id);
        if (!other || !IsFieldUnit(*other) || strcasecmp(other->side.GetText(), side ? side : "") != 0)
            continue;
        if (!other->desc || !other->desc->healer)
            return false;
    }
    return true;
}

bool ShouldRetreat(MRVUNIT& unit, bool justReset)
{
    ArenaOpponentCore* core = GetArenaOpponentCore();
    GMMRV_ARENA_SCENE* arena = core ? core->GetArena() : nullptr;
    if (!arena)
        return false;
    MRVUNIT* leader = arena->GetBattleUnitOfSide(unit.side.GetText());
    if (!leader)
        leader = &unit;
    unit.UpdateStats();
    if (ArenaMoveLeft(unit) <= 0 && ArenaFullMove(unit) <= 0)
        return false;
    if (strcasecmp(leader->side.GetText(), "neutral") == 0)
        return false;
    if (unit.IsHealer() && IsSideAllHealers(*arena, unit.side.GetText()))
        return true;
    if (!justReset)
        return false;
    CDynamicArray<ZPUID> living;
    arena->GetUnits(living, unit.side.GetText(), true, false);
    const int32_t threshold = RetreatThreshold(unit.GetMaxHp(), unit.hp, living.GetCount());
    if (threshold < 0)
        return false;
    return crt_rand() <= threshold;
}

// Healing items are not chosen yet: the item profiles do not tell their
// healing amounts to the opponent.
bool ChooseHealingPotion(MRVLOGICNODE_PROCESS_UNITS_ARENA& node, MRVUNIT& unit)
{
    (void)node, (void)unit;
    return false;
}

// Skills are not chosen yet: the units fight with their attacks only.
bool ChooseSkill(MRVLOGICNODE_PROCESS_UNITS_ARENA& node, MRVUNIT& unit, int32_t plannedHex)
{
    (void)unit, (void)plannedHex;
    node.chosenSkill = nullptr;
    node.skillTargets.RemoveAll();
    node.skillTargetHex = -1;
    return false;
}

bool ExecutePendingAction(MRVLOGICNODE_PROCESS_UNITS_ARENA& node, MRVUNIT& unit)
{
    switch (node.pendingAction)
    {
    case 1:
        ArenaDecision(unit, "retreat");
        unit.EndOutBattle();
        return true;
    case 2:
    {
        MRVUNIT* owner = MRVUNIT::FromId(node.itemOwnerId);
        if (!owner || !owner->HasItem(node.itemName.GetText()))
            return false;
        if (!owner->UseItemByName(node.itemName.GetText(), &unit, owner, owner, true))
            return false;
        ArenaDecision(unit, "item %s from %s", node.itemName.GetText(), owner->unitId.GetText());
        unit.SpendActionPoints(1);
        return true;
    }
    default:
        return false;
    }
}
