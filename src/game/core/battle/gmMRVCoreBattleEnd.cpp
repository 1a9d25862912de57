// The end of a battle: the two phases that the arena frame step runs once a
// winner is known (experience, upgrades, the winners' healing, the victory
// or defeat screen, then the end screen or the way back to the world map),
// the per-side battle experience table and its save lines.
#include "game/core/battle/gmMRVCoreBattle.h"

#include "game/core/gmMRVCore.h"

#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_settings_store.h"

#include <algorithm>
#include <string>

namespace {

// The kernel's variable wins over the settings store, and the fallback counts only when neither
// knows the name. Without a kernel the store is asked directly.
int32_t BattleEndSetting(const char* name, int32_t fallback)
{
    bool found = false;
    int32_t value = g_kernel ? g_kernel->GetIntVar(name, &found) : 0;
    if (!found && g_settingsStore)
        found = g_settingsStore->ReadInt(name, value);
    return found ? value : fallback;
}

// Null and empty names are the same side; others compare without case.
bool SameExpSide(const CString& a, const char* b)
{
    return TextEqualNoCase(a.GetText(), b);
}

// Whole percent, rounded down, so 1 of 300 hit points gives 0. The product is taken in 64 bits so
// that large hit points cannot overflow it. A unit without maximum hit points also gives 0 and so
// sorts among the worst wounded.
int32_t HpPercent(MRVUNIT& unit)
{
    const int32_t maxHp = unit.GetMaxHp();
    return maxHp > 0 ? int32_t(int64_t(unit.hp) * 100 / maxHp) : 0;
}

// The dead leave the field: their hexes are free again.
void TakeDeadOffField(GMMRV_ARENA_SCENE& scene)
{
    scene.PlaceUnitsOnHexes();
}

// The side whose turn it is on the world map is played by a human here.
bool IsWorldActingSideHuman(const GMMRVCORE& core)
{
    const MRV_PLAYSIDE* side = core.GetControllingSide(core.worldScene.FindPlaySide(core.worldScene.CurrentSide.GetText()));
    return side && side->playerType == 1;
}

} // namespace

// Example: pool 100, weights 100 and 25, rooms 30 and 1000. Round one offers 80 and 20, the first
// is cut to 30, and 50 stay in the pool. The total keeps the full member's weight, so round two
// gives the second member only 50 x 25 / 125 = 10. It goes on like this until 4 are left, where
// the share rounds down to 0; the members end with 30 and 66, and 4 is returned.
int32_t DistributeBattleExp(int32_t pool, std::vector<BattleExpShare>& shares)
{
    int64_t total = 0;
    for (BattleExpShare& share : shares)
    {
        share.given = 0;
        share.bonus = 0;
        total += share.weight;
    }
    // Only reserve members with both weights at 0: nobody can be given
    // anything, and there is nothing to divide by.
    if (total > 0)
        while (pool > 0)
        {
            int64_t round = 0;
            for (BattleExpShare& share : shares)
            {
                // The pool stays unchanged during a round, so a member's share does not depend on
                // its place in the list.
                int64_t amount = share.weight * int64_t(pool) / total;
                amount = std::min<int64_t>(amount, std::max(0, share.room - share.given));
                share.given += int32_t(amount);
                round += amount;
            }
            // Full rooms or shares rounded down to 0 leave the pool as it is; without this exit
            // the loop would never end.
            if (round == 0)
                break;
            pool -= int32_t(round);
        }
    for (BattleExpShare& share : shares)
    {
        // The bonus comes on top and is not taken from the pool. With 40 given and a room of 50, a
        // 50 percent bonus of 20 is cut to 10; at -150 percent the -60 is raised to -40. Given
        // plus bonus thus stays between 0 and the room.
        int64_t bonus = int64_t(share.given) * share.bonusPercent / 100;
        bonus = std::max<int64_t>(bonus, -int64_t(share.given));
        bonus = std::min<int64_t>(bonus, int64_t(share.room) - share.given);
        share.bonus = int32_t(bonus);
    }
    return pool;
}

void CoreBattle::ClearBattleExp()
{
    battleExp.RemoveAll();
}

void CoreBattle::AddBattleExp(const char* sideName, int32_t amount)
{
    for (BattleExpEntry& entry : battleExp)
        if (SameExpSide(entry.side, sideName))
        {
            entry.experience += amount;
            return;
        }
    // The first amount for a side makes its entry; a null name is stored as empty, which later
    // lookups treat as the same side.
    BattleExpEntry entry;
    entry.side = sideName ? sideName : "";
    entry.experience = amount;
    battleExp.Add(entry);
}

int32_t CoreBattle::GetBattleExp(const char* sideName) const
{
    for (const BattleExpEntry& entry : battleExp)
        if (SameExpSide(entry.side, sideName))
            return entry.experience;
    return 0;
}

CString CoreBattle::SaveArenaBattleExp() const
{
    // One line for each side, in the order the sides first got experience, such as
    // arena_battle_exp "" 120; for a side without a name.
    std::string out;
    for (const BattleExpEntry& entry : battleExp)
        out += std::string("arena_battle_exp \"") + (entry.side.GetText() ? entry.side.GetText() : "") + "\" " +
               std::to_string(entry.experience) + ";\n";
    return CString(out.c_str());
}

// Gathers the members who may share, lets DistributeBattleExp split the side's pool, then pays
// out. The two lists run in parallel: shares[i] belongs to members[i], so both must grow together.
void CoreBattle::AwardBattleExperience(const char* winner)
{
    MRV_PLAYSIDE* side = core.GetPlaysideByRaceName(winner);
    MRVUNIT* leader = core.arenaScene.GetBattleUnitOfSide(winner);
    if (!side || !leader)
        return;
    // Both weights are relative to the 100 of a fighting member. At the default of 25, one fighter
    // and one reserve unit split a pool of 100 into 80 and 20.
    const int64_t reserveWeight = BattleEndSetting("ExpDistributionReserve", 25);
    const int64_t retreatWeight = BattleEndSetting("ExpDistributionRetreated", 25);
    std::vector<MRVUNIT*> members;
    std::vector<BattleExpShare> shares;
    const uint32_t count = 1 + leader->partyMembers.GetCount() + leader->reserve.GetCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        MRVUNIT* unit = leader->GetPartyMember(i);
        if (!unit)
            continue;
        // Out of battle but alive means retreated, which still earns a share. Out of battle and
        // dead is passed over, except in a duel.
        const bool retreated = unit->outOfBattle && unit->hp > 0;
        if (unit->outOfBattle && !battleDuel && !retreated)
            continue;
        if (unit->level >= unit->GetLevelCap())
            continue;
        // A fallen unit shares only if it had a turn in this battle.
        if (unit->hp <= 0 && IndexOfUid(battleActedUnits, unit->id) < 0)
            continue;
        MRVUPGRADEINFO info;
        BattleExpShare share;
        // A member with no room stays in the list with 0, and its weight still counts in the
        // total.
        share.room = std::max(0, unit->GetUpgradeInfo(0x7fffffff, info));
        // Being in the reserve is tested first, so a retreated unit that is also in the reserve
        // gets the reserve weight.
        share.weight = leader->IsInReserve(unit->id) ? reserveWeight : retreated ? retreatWeight : 100;
        unit->UpdateStats();
        share.bonusPercent = unit->stats.GetBonusExp();
        members.push_back(unit);
        shares.push_back(share);
    }
    // A side with 250 experience at 120 percent shares out 300. What DistributeBattleExp could not
    // place goes to nobody.
    const int32_t pool = int32_t(int64_t(GetBattleExp(winner)) * side->experiencePercent / 100);
    DistributeBattleExp(pool, shares);
    for (size_t i = 0; i < members.size(); ++i)
    {
        MRVUNIT* unit = members[i];
        const BattleExpShare& share = shares[i];
        const int32_t gained = unit->AddExperience(share.given + share.bonus, !unit->hidden, false, false);
        // The end screens read these counters: 6 the share, 7 the bonus
        // (signed, kept in its two's complement), 3 what was really gained.
        unit->battleParameters[6] += uint32_t(share.given);
        unit->battleParameters[7] += uint32_t(share.bonus);
        unit->battleParameters[3] += uint32_t(gained);
        core.Listener().OnBattleExperience(*unit, share.given, share.bonus, gained);
        // Only leaders add to the side's statistics, and with what was really gained, not with the
        // share. A leader without a side name counts for the active side.
        if (unit->leader)
        {
            MRV_PLAYSIDE* counted =
                unit->side.IsEmpty() ? core.GetActivePlayside() : core.GetPlaysideByRaceName(unit->side.GetText());
            if (counted)
                counted->AddStatistic(unit->story ? 4 : 5, gained);
        }
    }
}

// Starts at most one healing strike per healer and notes its serial in pendingBattleActions, which
// RunBattleEnd waits on. The list is emptied first, so an early return leaves nothing to wait for.
void CoreBattle::StartPostBattleHealing(const char* winner)
{
    pendingBattleActions.RemoveAll();
    std::vector<MRVUNIT*> healers, wounded;
    for (const ZPUID& id : core.arenaScene.Units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(id);
        if (!unit || unit->hp <= 0 || unit->outOfBattle || unit->removed || unit->summon ||
            (unit->desc && unit->desc->wall) || MRVUNIT::FromId(unit->morphReplacement) ||
            !SameExpSide(unit->side, winner))
            continue;
        // A wounded healer lands in both lists, so it can be a patient too, even its own.
        if (unit->desc && unit->desc->healer)
            healers.push_back(unit);
        if (unit->hp < unit->GetMaxHp())
            wounded.push_back(unit);
    }
    if (healers.empty() || wounded.empty())
        return;
    for (MRVUNIT* healer : healers)
        healer->UpdateStats();
    // The strongest healer meets the worst wounded. GetDmg reads the stats updated just above, and
    // the stable sorts keep the scene's order among equals.
    std::stable_sort(healers.begin(), healers.end(),
                     [](MRVUNIT* a, MRVUNIT* b) { return a->stats.GetDmg() > b->stats.GetDmg(); });
    std::stable_sort(wounded.begin(), wounded.end(),
                     [](MRVUNIT* a, MRVUNIT* b) { return HpPercent(*a) < HpPercent(*b); });
    for (size_t i = 0; i < healers.size(); ++i)
    {
        // With three healers and two wounded, the third healer turns to the first patient again;
        // with more wounded than healers, the last ones get none.
        MRVUNIT* patient = wounded[i % wounded.size()];
        healers[i]->ResetStates(false);
        const uint32_t serial = healers[i]->StartAttack(patient->hex, false);
        core.Listener().OnPostBattleHealing(*healers[i], *patient);
        pendingBattleActions.Add({healers[i]->id, serial});
    }
}

bool CoreBattle::IsBattleWonLocally() const
{
    MRV_PLAYSIDE* side = core.FindPlaysideByName(battleWinner.GetText());
    if (!side)
        return false;
    side = core.GetControllingSide(side);
    if (core.IsLocalSide(side))
        return true;
    CString loserName;
    core.arenaScene.GetOpponentSide(battleWinner.GetText(), loserName);
    MRV_PLAYSIDE* loser = core.FindPlaysideByName(loserName.GetText());
    if (loser)
        loser = core.GetControllingSide(loser);
    // An onlooker's case: a remote winner over a side not played here also counts as won. A winner
    // neither local nor remote counts as lost.
    return core.IsRemoteSide(side) && !core.IsLocalSide(loser);
}

// Called again each frame until the end is through. The first call does the work of state 0 and
// falls through to the wait of state 1; the winner passed in later calls is not read. False comes
// only after ExitArena.
bool CoreBattle::RunBattleEnd(const CString& winner)
{
    if (core.battleFinishState == 0)
    {
        core.battleFinishState = 1;
        battleWinner = winner;
        core.Listener().OnBattleEnd(winner.GetText());
        core.arenaScene.SetActiveUnitId(ZPUID());
        coverPending = false;
        core.coverUnit = ZPUID();
        TakeDeadOffField(core.arenaScene);
        // Without a winner there is no experience, upgrade or healing. The order matters: upgrades
        // follow the experience just given, and the healing measures wounds against the maximum
        // hit points after them.
        if (!winner.IsEmpty())
        {
            AwardBattleExperience(winner.GetText());
            if (MRVUNIT* leader = core.arenaScene.GetBattleUnitOfSide(winner.GetText()))
            {
                const uint32_t count = 1 + leader->partyMembers.GetCount() + leader->reserve.GetCount();
                for (uint32_t i = 0; i < count; ++i)
                    if (MRVUNIT* unit = leader->GetPartyMember(i))
                        if (unit->CanUpgrade(unit->level))
                            unit->Upgrade(!unit->hidden, false);
            }
            StartPostBattleHealing(winner.GetText());
        }
        if (battleUnseen)
        {
            battleVisiblePending = true;
            EndUnseenBattle();
        }
        SumBattleStatistics();
        // Closed before the end screen opens, which would otherwise be closed along with the rest.
        core.CloseAllInterfaces(nullptr);
        if (!noEndScreens && !observerMode)
            core.ShowInterface(IsBattleWonLocally() ? "ArenaVictoryInterface" : "ArenaDefeatInterface", false);
    }
    if (core.battleFinishState != 1)
        return true;
    // From the end, so that a removal never moves an entry not yet read.
    for (uint32_t i = pendingBattleActions.GetCount(); i-- > 0;)
    {
        const PendingBattleAction entry = pendingBattleActions[i];
        MRVUNIT* unit = MRVUNIT::FromId(entry.unit);
        // A strike is over when its unit is gone or no longer carries the state with that serial.
        if (!unit || !unit->HasStateParam(entry.serial))
            pendingBattleActions.RemoveAt(i);
    }
    if (pendingBattleActions.GetCount() > 0)
        return true;
    core.battleFinishState = 2;
    TakeDeadOffField(core.arenaScene);
    if (core.networkGame && core.Net_IsLocalTurnOrOffline())
    {
        core.Net().Net_SendBattleEnd();
    }
    // Under auto-play (alone) nobody would leave the end screen: the arena
    // is left at once.
    const bool autoLeave = core.autoGameMode && !core.networkGame;
    if (!noEndScreens && !autoLeave && IsWorldActingSideHuman(core) && !observerMode && !battleHidden)
    {
        core.ShowInterface("ArenaEndInterface", false);
        if (core.networkGame)
            arenaExitCountdown = 30.0f;
    }
    else
    {
        ExitArena();
        return false;
    }
    // Reached only while the end screen is up; after ExitArena the state must not be touched here.
    arenaState = 6;
    return true;
}
