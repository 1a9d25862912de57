// The towns' stand-in: the garrison rules and the leader.

#include "game/core/zp_game_scene_standin.h"

#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

// Keeps a town's garrison and leader as unit ids and looks each id up when it is needed, so an id
// whose unit is gone is skipped or refused. Garrison membership is recorded twice, in the list
// here and in the unit's holder, and adding, removing and destroying update both. The leader is
// tied separately through insideObject and target, without entering the list.
MRVTOWN::MRVTOWN()
{
    if (g_objectRegistry)
        id = g_objectRegistry->Add(static_cast<UnitTown*>(this), MRV_TOWN_KIND);
}

MRVTOWN::~MRVTOWN()
{
    // A holder is cleared only while it still names this town, so a unit taken over by another
    // holder keeps the new one.
    for (const ZPUID& unitId : garrison)
        if (MRVUNIT* unit = MRVUNIT::FromId(unitId))
            if (unit->holder == id)
                unit->holder = ZPUID();
    if (g_objectRegistry && !id.IsNull())
        g_objectRegistry->Remove(id);
}

MRVTOWN* MRVTOWN::FromId(const ZPUID& townId)
{
    return dynamic_cast<MRVTOWN*>(UnitTown::FromId(townId));
}

int32_t MRVTOWN::GetGarrisonSize() const
{
    int32_t cost = 0;
    // Units costing 3 and 2 plus one without a description give 3 + 2 + 1 = 6; an id without a
    // unit adds nothing.
    for (const ZPUID& unitId : garrison)
        if (const MRVUNIT* unit = MRVUNIT::FromId(unitId))
            cost += unit->desc ? unit->desc->leadership_cost : 1;
    return cost;
}

bool MRVTOWN::CanMoveUnit(const ZPUID& unitId, CString& message) const
{
    message = "";
    const MRVUNIT* unit = MRVUNIT::FromId(unitId);
    // The comma operator fills message first, then false is returned. An unknown unit passes as
    // movable.
    if (unit && unit->desc && unit->desc->landguardian)
        return message = "Msg_GuardianMove", false;
    return true;
}

bool MRVTOWN::AddToGarrison(const ZPUID& unitId)
{
    MRVUNIT* unit = MRVUNIT::FromId(unitId);
    // The limit counts list entries, not leadership cost, and an id already listed is refused, so
    // the list holds no duplicates.
    if (!unit || garrison.Find(unitId) >= 0 || garrison.GetCount() >= 8)
        return false;
    garrison.Add(unitId);
    unit->holder = id;
    return true;
}

bool MRVTOWN::RemoveFromGarrison(const ZPUID& unitId)
{
    const int at = garrison.Find(unitId);
    if (at < 0)
        return false;
    garrison.RemoveAt(uint32_t(at));
    if (MRVUNIT* unit = MRVUNIT::FromId(unitId))
        if (unit->holder == id)
            unit->holder = ZPUID();
    return true;
}

bool MRVTOWN::IsFriendlyTo(const char* sideName) const
{
    return side.EqualNoCase(sideName ? sideName : "");
}

bool MRVTOWN::SetLeader(const ZPUID& unitId, bool)
{
    MRVUNIT* unit = MRVUNIT::FromId(unitId);
    // A stored leader blocks only while its unit still exists; naming the same leader again
    // succeeds.
    if (!unit || locked || (!leader.IsNull() && leader != unitId && MRVUNIT::FromId(leader)))
        return false;
    leader = unitId;
    unit->insideObject = id;
    unit->target = id;
    return true;
}

bool MRVTOWN::ReleaseLeader(bool)
{
    MRVUNIT* unit = MRVUNIT::FromId(leader);
    if (!unit)
        return false;
    // Each link is cleared only if it still points here, so a target the unit has since chosen
    // elsewhere survives.
    if (unit->insideObject == id)
        unit->insideObject = ZPUID();
    if (unit->target == id)
        unit->target = ZPUID();
    leader = ZPUID();
    return true;
}
