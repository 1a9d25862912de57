/*
 * Hires one unit for a party in two steps. Pay draws a random unit type that both side and party
 * may hire, stores its name in unitDescName and reserves the gold; TakeEffect reads that name
 * later, so it depends on a successful Pay.
 */
#include "game/ai/gmMRVLogicClasses.h"
#include "game/ai/gmMRVPurchaseTasks.h"

#include "base/crt_rand.h"

#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_unit_game.h"

#include <vector>

namespace {
const LogicNodeClassRecordOf<MRVLOGICNODE_RECRUIT> s_recruitRegistrar("MRVLOGICNODE_RECRUIT", LOGIC_RANK_RECRUIT);

const MRVUNITDESC* FindRecruitDesc(const char* name)
{
    UnitGame* game = GetUnitGame();
    const gmMRVUnitDescDatabase* descs = game ? game->GetUnitDescs() : nullptr;
    return descs ? descs->Find(name) : nullptr;
}

// The party's units (leader, members, reserve) whose description heals.
int32_t CountPartyHealers(const MRVUNIT& leader)
{
    int32_t healers = 0;
    for (uint32_t i = 0;; ++i)
    {
        const MRVUNIT* unit = leader.GetPartyMember(i);
        if (!unit)
            break;
        // Dead healers count as well, since hp is not looked at.
        if (unit->desc && unit->desc->healer)
            ++healers;
    }
    return healers;
}
} // namespace

bool MRVLOGICNODE_RECRUIT::Pay(MRVUNIT& unit)
{
    UnitGame* game = GetUnitGame();
    MRV_PLAYSIDE* side = game ? game->GetPlaysideByRaceName(unit.side.GetText()) : nullptr;
    if (!side)
        return false;
    const bool hasHealer = CountPartyHealers(unit) > 0;
    // Works on a copy, because the loop below erases refused names and the side's own list must
    // stay whole.
    std::vector<CString> candidates = side->townUnitProfiles;
    bool listed = false;
    for (const CString& name : candidates)
        listed = listed || name.EqualNoCase("neutrals_airelemental");
    if (!listed && FindRecruitDesc("neutrals_airelemental"))
        candidates.push_back(CString("neutrals_airelemental"));
    while (!candidates.empty())
    {
        // Scales a draw from 0 to 32767 onto the list: with 4 candidates, 20000 gives 80000 /
        // 32768 = 2. The product is taken in 64 bits so it cannot overflow.
        const size_t index = size_t(int64_t(crt_rand()) * int64_t(candidates.size()) / 32768);
        const CString candidate = candidates[index < candidates.size() ? index : candidates.size() - 1];
        const MRVUNITDESC* desc = FindRecruitDesc(candidate.GetText());
        int32_t cost = 0;
        if (desc && (!desc->healer || !hasHealer) && side->CanHireUnit(&unit, candidate.GetText(), cost) &&
            unit.CanHireUnit(candidate.GetText()))
        {
            unitDescName = candidate;
            // A free unit needs no reservation. If the gold cannot be reserved, Pay fails without
            // trying a cheaper candidate.
            return cost <= 0 || ReserveGold(cost);
        }
        // Each refusal shortens the list, so the loop ends even when nothing can be hired.
        candidates.erase(candidates.begin() + std::ptrdiff_t(index < candidates.size() ? index : candidates.size() - 1));
    }
    return false;
}

void MRVLOGICNODE_RECRUIT::TakeEffect(MRVUNIT& unit)
{
    // A party that filled up on the way hires nobody.
    if (unit.CanHireUnit(unitDescName.GetText()))
        if (MRVUNIT* made = unit.NewPartyMember(unitDescName.GetText()))
            MarkLogicTreeMade(*made, unit);
}
