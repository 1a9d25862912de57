/*
 * Teaches the acting side one spell. Init looks up the spell and calls for its cost to be
 * reserved; Process then advances the child nodes until they are finished, marks the spell as
 * learned and retires the task.
 */
#include "game/ai/gmMRVLogicClasses.h"
#include "game/ai/gmMRVMovementTasks.h"
#include "game/ai/gmMRVPurchaseTasks.h"
#include "game/ai/gmMRVWorldPlanner.h"

#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSpellDatabase.h"
#include "game/units/zp_unit_game.h"
#include "kernel/zp_globals.h"

namespace {
const LogicNodeClassRecordOf<MRVLOGICNODE_RESEARCH_SPELL> s_researchSpellRegistrar("MRVLOGICNODE_RESEARCH_SPELL",
                                                                               LOGIC_RANK_RESEARCH_SPELL);
} // namespace

bool MRVLOGICNODE_RESEARCH_SPELL::Init(const char* spell)
{
    const gmMRVSpellDatabase* spells = g_logicWorldGame ? g_logicWorldGame->GetSpellDatabase() : nullptr;
    // Fails without a name, an acting side or a spell database, before anything is stored or
    // reserved.
    if (!spell || !GetLogicActingSide() || !spells)
        return false;
    spellName = spell;
    const MRVSPELL* record = spells->FindSpell(spell);
    if (!record)
        return false;
    ReserveSpellCost(*this, *record);
    return true;
}

int32_t MRVLOGICNODE_RESEARCH_SPELL::Process()
{
    if (!IsAlive())
        return GetState();
    if (!AreChildrenFinished())
    {
        MRVLOGICNODE::Process();
        return state;
    }
    Reset();
    if (MRV_PLAYSIDE* side = GetLogicActingSide())
        for (MRVSIDESPELL& entry : side->spells)
            if (LogicNamesEqual(entry.id.GetText(), spellName.GetText()))
            {
                // Only the first entry with a matching name is marked. If the side has no such
                // entry, the task still finishes below.
                entry.learned = 1;
                const UnitGame* game = GetUnitGame();
                side->lastSpellLearnTurn = game ? game->GetTurnNumber() : 0;
                if (g_logicDecisions)
                    g_logicDecisions->OnResearch(spellName.GetText());
                break;
            }
    // The removal is deferred because Finish and GetState still use this node on the next lines.
    RemoveLogicNodeDeferred(*this);
    Finish();
    return GetState();
}

void MRVLOGICNODE_RESEARCH_SPELL::DebugRender(LogicDebugPos& pos)
{
    DebugRenderNamedTask(*this, pos, spellName);
}
