/*
 * Runs the steps common to the purchase tasks: find a town, start the walk, pay, wait, then apply
 * the effect. Init sets up the walk and the payment, and Process holds the effect back until the
 * children are finished. Derived classes supply only the price, the effect and whether a shorter
 * walk will do.
 */
#include "game/ai/gmMRVMovementTasks.h"
#include "game/ai/gmMRVPurchaseTasks.h"
#include "game/ai/gmMRVTargetSearch.h"

#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVUnit.h"

bool MRVLOGICNODE_PURCHASE::Init(const ZPUID& unit)
{
    MRVUNIT* buyer = MRVUNIT::FromId(unit);
    if (!buyer)
        return false;
    unitId = unit;
    GMMRV_ARENA_SCENE* scene = GetLogicWorldScene();
    int32_t length = 0;
    MRVTOWN* town = scene ? FindNearestOwnTown(*scene, *buyer, length) : nullptr;
    if (!town)
    {
        RemoveLogicNodeDeferred(*this);
        return false;
    }
    townId = town->ownId;
    ZPUID walkId;
    if (owner && owner->AddNode(id, walkId, "MRVLOGICNODE_GOTO"))
    {
        auto* walk = static_cast<MRVLOGICNODE_GOTO*>(MRVLOGICNODE::FromId(walkId));
        bool planned = walk && walk->Init(unitId, townId, false, -1);
        // The second try reuses the same walk node, this time allowed to stop short of the
        // entrance.
        if (!planned && walk && RetriesShort())
            planned = walk->Init(unitId, townId, true, -1);
        if (!planned)
        {
            RemoveLogicNodeDeferred(*this);
            return false;
        }
    }
    // Payment comes after the walk is planned, so no gold is reserved for a town that cannot be
    // reached.
    if (!Pay(*buyer))
    {
        RemoveLogicNodeDeferred(*this);
        return false;
    }
    buyer->aiTaskId = id;
    return true;
}

bool MRVLOGICNODE_PURCHASE::ReserveGold(int32_t price)
{
    ZPUID reservationId;
    // Without an owner the child cannot be made: nothing is reserved.
    if (!owner || !owner->AddNode(id, reservationId, "MRVLOGICNODE_ALLOCRESOURCE"))
        return true;
    auto* reservation = static_cast<MRVLOGICNODE_ALLOCRESOURCE*>(MRVLOGICNODE::FromId(reservationId));
    // The reservation stays a child of this task, so Process waits for it as well as for the walk.
    return reservation && reservation->Request("gold", price);
}

int32_t MRVLOGICNODE_PURCHASE::Process()
{
    // A removed node lives on until its owner's next step; without this check the effect could be
    // applied twice.
    if (!IsAlive())
        return state;
    MRVUNIT* buyer = MRVUNIT::FromId(unitId);
    // Losing the buyer or the town on the way drops the task without its effect.
    if (!buyer || !IsLogicObjectValid(townId))
    {
        RemoveLogicNodeDeferred(*this);
        return state;
    }
    if (AreChildrenFinished())
    {
        // The payment becomes final before the effect.
        Reset();
        TakeEffect(*buyer);
        RemoveLogicNodeDeferred(*this);
        Finish();
        return state;
    }
    MRVLOGICNODE::Process();
    return state;
}

void MRVLOGICNODE_PURCHASE::DebugRender(LogicDebugPos& pos)
{
    DebugRenderObjectTask(*this, pos, townId);
}

bool MRVLOGICNODE_PURCHASE::GetUnit(ZPUID& outId) const
{
    if (!MRVUNIT::FromId(unitId))
        return false;
    outId = unitId;
    return true;
}
