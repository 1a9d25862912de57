#include "game/ai/gmMRVLogicClasses.h"
#include "game/ai/gmMRVMovementTasks.h"

#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_states.h"

namespace {
const LogicNodeClassRecordOf<MRVLOGICNODE_GOTONODE> s_gotoNodeRegistrar("MRVLOGICNODE_GOTONODE", LOGIC_RANK_GOTONODE);
} // namespace

bool MRVLOGICNODE_GOTONODE::Start(MRVUNIT* unit, const CDynamicArray<uint32_t>& path)
{
    if (!unit || path.IsEmpty())
        return false;
    unitId = unit->id;
    return HandLogicWalk(*unit, id, path, finalHex);
}

int32_t MRVLOGICNODE_GOTONODE::Process()
{
    MRVUNIT* walker = MRVUNIT::FromId(unitId);
    if (!walker)
    {
        RemoveLogicNodeDeferred(*this);
        return state;
    }
    if (walker->hex == finalHex)
    {
        Finish();
        return MRV_LOGIC_FINISHED;
    }
    // Movement points left above 0 is the unit's own test of whether it can
    // still move in its mode (an ordered state counts as 10000 points).
    if (GetLogicMovePointsLeft(*walker) > 0)
    {
        if (walker->GetState() == MRV_STATE_WALK || walker->IsAttacking())
            MRVLOGICNODE::Process();
        else
            RemoveLogicNodeDeferred(*this);
        return state;
    }
    Finish();
    return state;
}

bool MRVLOGICNODE_GOTONODE::GetUnit(ZPUID& outId) const
{
    outId = unitId;
    return true;
}
