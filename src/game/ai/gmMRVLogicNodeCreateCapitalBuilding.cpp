/*
 * Pays for a town building and then has the town build it. Init reads the price from the town's
 * building record and reserves gold and stone as child nodes; Process waits until the children are
 * finished, builds, and stamps the side with the turn. The helpers here also serve spell casting:
 * they reserve a spell's cost and draw the debug line of a task that carries a name.
 */
#include "game/ai/gmMRVLogicClasses.h"
#include "game/ai/gmMRVMovementTasks.h"
#include "game/ai/gmMRVPurchaseTasks.h"
#include "game/ai/gmMRVWorldPlanner.h"

#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSpellDatabase.h"
#include "game/units/zp_unit_game.h"
#include "kernel/zp_globals.h"

#include <cstdio>

namespace {
const LogicNodeClassRecordOf<MRVLOGICNODE_CREATE_CAPITAL_BUILDING>
    s_createCapitalBuildingRegistrar("MRVLOGICNODE_CREATE_CAPITAL_BUILDING", LOGIC_RANK_CREATE_CAPITAL_BUILDING);

// A reservation of the amount under the node; false when its request
// failed. A child that cannot be made is skipped (true).
bool ReserveUnder(MRVLOGICNODE& node, const char* resource, int32_t amount)
{
    ZPUID childId;
    if (!node.owner || !node.owner->AddNode(node.id, childId, "MRVLOGICNODE_ALLOCRESOURCE"))
        return true;
    auto* reservation = static_cast<MRVLOGICNODE_ALLOCRESOURCE*>(MRVLOGICNODE::FromId(childId));
    // The request succeeds even if the sum cannot be paid yet, so a shortage makes the parent wait
    // instead of failing it.
    return reservation && reservation->Request(resource, amount);
}
} // namespace

// The debug line "<type> - <text>" 16 right and 20 down, then the children.
void DebugRenderNamedTask(MRVLOGICNODE& node, LogicDebugPos& pos, const CString& text)
{
    pos.x += 16;
    pos.y += 20;
    char line[512];
    std::snprintf(line, sizeof line, "%s - %s", node.typeText.GetText(), text.IsEmpty() ? "" : text.GetText());
    LogicDebugPrint(pos.x, pos.y, 0xFFFFFFFFu, line);
    for (const ZPUID& childId : node.children)
        if (MRVLOGICNODE* child = MRVLOGICNODE::FromId(childId))
            child->DebugRender(pos);
    pos.x -= 16;
}

int32_t LogicSpellCost(const MRVSPELL& spell, uint32_t resource)
{
    // Costs come from the first row of the table, and an index past the last resource costs 0.
    return resource < MRV_RESOURCE_COUNT ? spell.costs[0][resource] : 0;
}

void ReserveSpellCost(MRVLOGICNODE& node, const MRVSPELL& spell)
{
    const MRV_PLAYSIDE* side = GetLogicActingSide();
    if (!side)
        return;
    // One index serves both the spell's costs and the side's resources, so the two must keep the
    // same order. Costs of 0 or less get no reservation.
    for (uint32_t r = 0; r < MRV_RESOURCE_COUNT; ++r)
        if (const int32_t cost = LogicSpellCost(spell, r); cost > 0)
            ReserveUnder(node, side->resources[r].name.GetText(), cost);
}

bool MRVLOGICNODE_CREATE_CAPITAL_BUILDING::Init(const char* building, const ZPUID& town)
{
    if (!building || !IsLogicObjectValid(town))
        return false;
    buildingName = building;
    townId = town;
    MRVTOWN* capital = MRVTOWN::FromId(town);
    // A building the town does not find ends Init before anything is reserved.
    const TownBuilding* record = capital ? capital->FindBuilding(building, false) : nullptr;
    if (!record)
        return false;
    const int32_t gold = record->costGold;
    const int32_t stone = record->costStone;
    // A price of 0 needs no child. If the gold request fails, stone is not requested, and the
    // whole task is removed.
    if ((gold != 0 && !ReserveUnder(*this, "gold", gold)) || (stone != 0 && !ReserveUnder(*this, "stone", stone)))
    {
        RemoveLogicNodeDeferred(*this);
        return false;
    }
    return true;
}

int32_t MRVLOGICNODE_CREATE_CAPITAL_BUILDING::Process()
{
    if (!IsAlive())
        return GetState();
    MRVTOWN* town = IsLogicObjectValid(townId) ? MRVTOWN::FromId(townId) : nullptr;
    if (!town)
    {
        RemoveLogicNodeDeferred(*this);
        return GetState();
    }
    // With gold 300 and stone 50, two reservations hang here, and building waits until both are
    // finished.
    if (!AreChildrenFinished())
    {
        MRVLOGICNODE::Process();
        return state;
    }
    Reset();
    // The listener hears of the building when Build succeeds; the marking and the turn stamp below
    // do not depend on that result.
    if (town->Build(buildingName.GetText()) && g_logicDecisions)
        g_logicDecisions->OnBuild(*town, buildingName.GetText());
    MarkLogicObjectChanged(townId);
    if (MRV_PLAYSIDE* side = GetLogicActingSide())
    {
        const UnitGame* game = GetUnitGame();
        // Without a game the stamp is 0.
        side->buildTurn = game ? game->GetTurnNumber() : 0;
        MarkLogicObjectChanged(side->id);
    }
    RemoveLogicNodeDeferred(*this);
    Finish();
    return GetState();
}

void MRVLOGICNODE_CREATE_CAPITAL_BUILDING::DebugRender(LogicDebugPos& pos)
{
    DebugRenderNamedTask(*this, pos, buildingName);
}
