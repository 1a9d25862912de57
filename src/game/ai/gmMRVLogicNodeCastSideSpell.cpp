/*
 * Casts one of the acting side's spells on a unit once its cost has been paid. Init stores the
 * spell and target and reserves the cost through child nodes. Process lets those children run
 * until they are finished, then looks up the side, spell list and target and begins the cast. The
 * task ends after that one attempt, whether or not a cast was begun.
 */
#include "game/ai/gmMRVLogicClasses.h"
#include "game/ai/gmMRVMovementTasks.h"
#include "game/ai/gmMRVPurchaseTasks.h"
#include "game/ai/gmMRVWorldPlanner.h"

#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSpellDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "kernel/zp_globals.h"

namespace {
const LogicNodeClassRecordOf<MRVLOGICNODE_CAST_SIDE_SPELL> s_castSideSpellRegistrar("MRVLOGICNODE_CAST_SIDE_SPELL",
                                                                                LOGIC_RANK_CAST_SIDE_SPELL);
} // namespace

bool MRVLOGICNODE_CAST_SIDE_SPELL::Init(const char* spell, const ZPUID& target)
{
    if (!spell || !IsLogicObjectValid(target))
        return false;
    targetId = target;
    const gmMRVSpellDatabase* spells = g_logicWorldGame ? g_logicWorldGame->GetSpellDatabase() : nullptr;
    if (!GetLogicActingSide() || !spells)
        return false;
    spellName = spell;
    const MRVSPELL* record = spells->FindSpell(spell);
    if (!record)
        return false;
    // A resource the side cannot pay yet does not fail Init; the reservation stays open and the
    // task waits for it.
    ReserveSpellCost(*this, *record);
    return true;
}

int32_t MRVLOGICNODE_CAST_SIDE_SPELL::Process()
{
    if (!IsAlive())
        return GetState();
    if (!IsLogicObjectValid(targetId))
    {
        RemoveLogicNodeDeferred(*this);
        return state;
    }
    if (!AreChildrenFinished())
    {
        MRVLOGICNODE::Process();
        return state;
    }
    // The payment stands even when the spell is not cast.
    Reset();
    MRV_PLAYSIDE* side = GetLogicActingSide();
    const gmMRVSpellDatabase* spells = g_logicWorldGame ? g_logicWorldGame->GetSpellDatabase() : nullptr;
    MRVUNIT* target = MRVUNIT::FromId(targetId);
    bool known = false;
    // Init checks that the spell exists in the database; whether the side has it is decided here.
    if (side)
        for (const MRVSIDESPELL& entry : side->spells)
            known = known || LogicNamesEqual(entry.id.GetText(), spellName.GetText());
    if (side && spells && known && target)
    {
        // The decision is reported before the cast begins, while the spell has not yet acted on
        // the target.
        if (g_logicDecisions)
            g_logicDecisions->OnCast(spellName.GetText(), *target);
        // The game pointer is known to be set here, since spells is null without it.
        g_logicWorldGame->BeginSpellCast(spellName.GetText(), *target);
    }
    RemoveLogicNodeDeferred(*this);
    Finish();
    return GetState();
}

void MRVLOGICNODE_CAST_SIDE_SPELL::DebugRender(LogicDebugPos& pos)
{
    DebugRenderNamedTask(*this, pos, spellName);
}
