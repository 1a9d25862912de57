/*
 * Takes a sum of one resource from the acting side on behalf of a parent task, and holds it as a
 * reservation. Request records the name and amount and tries to pay at once; while payment fails,
 * Process tries again and the node reports itself as working. A payment fills taken and payerId
 * and finishes the node. Destroying a finished node gives the sum back, unless Reset has cleared
 * the record first. The free functions at the top find the acting side, read settings and report
 * changed objects for the other tasks.
 */
#include "game/ai/gmMRVLogicClasses.h"
#include "game/ai/gmMRVMovementTasks.h"
#include "game/ai/gmMRVPurchaseTasks.h"

#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_settings_store.h"

#include <cstdio>

namespace {
const LogicNodeClassRecordOf<MRVLOGICNODE_ALLOCRESOURCE> s_allocResourceRegistrar("MRVLOGICNODE_ALLOCRESOURCE",
                                                                               LOGIC_RANK_ALLOCRESOURCE);
} // namespace

MRV_PLAYSIDE* GetLogicActingSide()
{
    SceneGame* game = GetSceneGame();
    return game ? game->GetActivePlayside() : nullptr;
}

// The fallback is returned when there is no store, the variable is missing or the read fails. The
// found flag, which may be null, tells a stored value equal to the fallback from an absent one.
int32_t LogicIntSetting(const char* name, int32_t fallback, bool* found)
{
    int32_t value = 0;
    const bool defined = g_settingsStore && g_settingsStore->HasVariable(name) && g_settingsStore->ReadInt(name, value);
    if (found)
        *found = defined;
    return defined ? value : fallback;
}

void MarkLogicObjectChanged(const ZPUID& objectId)
{
    if (UnitGame* game = GetUnitGame())
        game->Net_MarkObjectChanged(objectId);
}

void MarkLogicTreeMade(MRVUNIT& made, MRVUNIT& leader)
{
    MarkLogicObjectChanged(made.id);
    MarkLogicObjectChanged(leader.id);
}

void AnnounceLogicParty(MRVUNIT& leader)
{
    // The first index without a member ends the loop.
    for (uint32_t i = 0; MRVUNIT* unit = leader.GetPartyMember(i); ++i)
        MarkLogicObjectChanged(unit->id);
}

MRVLOGICNODE_ALLOCRESOURCE::~MRVLOGICNODE_ALLOCRESOURCE()
{
    // After Reset the amount is 0, so a reset node returns nothing even if it had paid.
    if (!IsFinished() || amount == 0 || taken <= 0 || !IsLogicObjectValid(payerId))
        return;
    // The side that paid gets back only what it gave: a reservation that
    // found less than its amount must not create gold. A side that is itself
    // going away (its id already gone) gets nothing.
    auto* side = static_cast<MRV_PLAYSIDE*>(payerId.GetObject());
    if (side && side->AddResource(resourceName.GetText(), taken))
    {
        LogTrace("MRVLOGICNODE_ALLOCRESOURCE: %d of [%s] given back to '%s'", taken, resourceName.GetText(),
                 side->raceName.GetText());
        MarkLogicObjectChanged(side->id);
        if (g_logicReservations)
            g_logicReservations->OnGiveBack(resourceName.GetText(), taken);
    }
}

bool MRVLOGICNODE_ALLOCRESOURCE::TryTake()
{
    MRV_PLAYSIDE* side = GetLogicActingSide();
    if (!side)
        return false;
    // The node's fields are written after both tests pass, so a refused payment can simply be
    // tried again in a later step.
    const int32_t before = side->GetResource(resourceName.GetText());
    if (before < 0 || !side->AddResource(resourceName.GetText(), -amount))
        return false;
    const int32_t after = side->GetResource(resourceName.GetText());
    // Measured from the stock instead of copied from amount: 100 before and 60 after gives 40, and
    // that is what the destructor returns.
    taken = before - after;
    payerId = side->id;
    MarkLogicObjectChanged(side->id);
    Finish();
    return true;
}

// True means that the request is recorded, not that it is paid; IsFinished tells that. A null name
// also removes the node, while a missing acting side leaves it in place.
bool MRVLOGICNODE_ALLOCRESOURCE::Request(const char* resource, int32_t amountWanted)
{
    if (!resource)
    {
        RemoveLogicNodeDeferred(*this);
        return false;
    }
    if (!GetLogicActingSide())
        return false;
    resourceName = resource;
    amount = amountWanted;
    if (g_logicReservations)
        g_logicReservations->OnReserve(resource, amountWanted);
    TryTake();
    return true;
}

int32_t MRVLOGICNODE_ALLOCRESOURCE::Process()
{
    // The finished test keeps the node from paying a second time.
    if (IsAlive() && !IsFinished())
        TryTake();
    MRVLOGICNODE::Process();
    return state;
}

bool MRVLOGICNODE_ALLOCRESOURCE::HasState(int32_t s) const
{
    // An unpaid node answers yes to working whatever its state field holds.
    return MRVLOGICNODE::HasState(s) || (s == MRV_LOGIC_WORKING && !IsFinished());
}

void MRVLOGICNODE_ALLOCRESOURCE::Reset()
{
    resourceName = "";
    amount = 0;
    taken = 0;
    payerId = ZPUID();
    MRVLOGICNODE::Reset();
}

void MRVLOGICNODE_ALLOCRESOURCE::DebugRender(LogicDebugPos& pos)
{
    pos.x += 16;
    pos.y += 20;
    char line[512];
    std::snprintf(line, sizeof line, "%s - %d of [%s] - %s", typeText.GetText(), amount, resourceName.GetText(),
                  IsFinished() ? "Ready" : "On Hold");
    LogicDebugPrint(pos.x, pos.y, 0xFFFFFFFFu, line);
    for (const ZPUID& childId : children)
        if (MRVLOGICNODE* child = MRVLOGICNODE::FromId(childId))
            child->DebugRender(pos);
    // The indent is undone but y is kept, so the next sibling prints below this subtree at the
    // same depth.
    pos.x -= 16;
}
