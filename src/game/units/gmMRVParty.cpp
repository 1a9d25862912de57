// The leader's party and reserve: membership and its limits, hiring,
// removals, side and battle propagation, the refusal texts and the party's
// aggregate queries.

#include "game/units/zp_unit_game.h"
#include "game/units/zp_unit_map.h"
#include "game/units/zp_unit_town.h"
#include "game/units/gmMRVPartySlots.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_log.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <cstdlib>
#include <cstring>

namespace {

// Counts the members besides the leader, so a full party is eight units. The reserve has its own
// limit and does not use up these places.
constexpr uint32_t kPartyLimit = 7;
constexpr uint32_t kReserveLimit = 4;

} // namespace

// Ids that no longer resolve to a unit are skipped, as are units with no hit points left.
uint32_t CountAliveUnits(const CDynamicArray<ZPUID>& ids)
{
    uint32_t alive = 0;
    for (const ZPUID& unitId : ids)
        if (const MRVUNIT* unit = MRVUNIT::FromId(unitId))
            if (unit->hp > 0)
                ++alive;
    return alive;
}

// One index runs over the leader at 0, then the members, then the reserve. With 3 members and 2 in
// reserve, 4 and 5 are the reserve units and 6 gives null. An id that no longer resolves also
// gives null, so callers must check the result.
MRVUNIT* MRVUNIT::GetPartyMember(uint32_t index) const
{
    if (index == 0)
        return const_cast<MRVUNIT*>(this);
    --index;
    if (index < partyMembers.GetCount())
        return FromId(partyMembers[index]);
    index -= partyMembers.GetCount();
    return index < reserve.GetCount() ? FromId(reserve[index]) : nullptr;
}

// The leader counts as part of its own party, and so do the reserve units.
bool MRVUNIT::IsInParty(const ZPUID& unitId) const
{
    return unitId == id || partyMembers.Find(unitId) >= 0 || reserve.Find(unitId) >= 0;
}

bool MRVUNIT::IsInReserve(const ZPUID& unitId) const
{
    return reserve.Find(unitId) >= 0;
}

// Refuses null, the leader itself, a unit already in party or reserve, and a full party: with 6
// members the test is 7 >= 8 and the unit is taken, with 7 it is 8 >= 8 and it is refused. The
// previous holder's list is not touched, so a unit held elsewhere has to leave there first.
bool MRVUNIT::AddPartyMember(MRVUNIT* unit)
{
    if (!unit || unit == this || partyMembers.GetCount() + 1 >= kPartyLimit + 1 || IsInParty(unit->id))
        return false;
    partyMembers.Add(unit->id);
    unit->side = side;
    unit->holder = id;
    // The holder's town and map flags count in the member's stats.
    unit->statsDirty = true;
    return true;
}

// Works as AddPartyMember does, but against the reserve's limit: the fourth unit is taken and the
// fifth refused.
bool MRVUNIT::AddToReserve(MRVUNIT* unit)
{
    if (!unit || unit == this || reserve.GetCount() >= kReserveLimit || IsInParty(unit->id) ||
        reserve.GetCount() >= kReserveLimit)
        return false;
    reserve.Add(unit->id);
    unit->side = side;
    unit->holder = id;
    // The holder's town and map flags count in the member's stats.
    unit->statsDirty = true;
    return true;
}

MRVUNIT* MRVUNIT::NewPartyMember(const char* profile)
{
    UnitGame* game = GetUnitGame();
    // Checked before creation, so that a full party does not cause a unit to be made and deleted
    // again.
    if (!game || partyMembers.GetCount() + 1 >= kPartyLimit + 1)
        return nullptr;
    ZPUID made;
    if (!game->CreateUnit(profile, made))
        return nullptr;
    MRVUNIT* unit = FromId(made);
    if (!unit)
        return nullptr;
    // Until it is added the new unit belongs to nobody, so it must be deleted when the party
    // refuses it.
    if (!AddPartyMember(unit))
    {
        delete unit;
        return nullptr;
    }
    return unit;
}

// A trial hire: after the cheap checks it creates a temporary unit, tries to place it in a local
// copy of the slots and deletes it again. The slots are not applied, so the party's arrangement
// stays as it was.
bool MRVUNIT::CanHireUnit(const char* profile)
{
    UnitGame* game = GetUnitGame();
    const gmMRVUnitDescDatabase* descs = game ? game->GetUnitDescs() : nullptr;
    const MRVUNITDESC* hired = descs ? descs->Find(profile) : nullptr;
    if (!hired || partyMembers.GetCount() >= kPartyLimit)
        return false;
    // Added in 64 bits so that large costs cannot overflow. With leadership 10 and a party cost of
    // 7, a unit costing 3 passes and one costing 4 is refused.
    if (int64_t(GetLeadership()) < int64_t(hired->leadership_cost) + GetPartyLeadershipCost())
        return false;
    ZPUID made;
    if (!game->CreateUnit(profile, made, false, true, false))
        return false;
    MRVUNIT* temporary = FromId(made);
    if (!temporary)
        return false;
    MRVPARTYSLOTS slots;
    slots.LoadFromUnit(this);
    CString reason;
    const int32_t slot = MRVPARTYSLOTS::InsertUnit(id, temporary->id, slots, reason);
    // The result is already in slot, and the trial unit must not outlive the test whatever the
    // outcome.
    delete temporary;
    return slot >= 0;
}

// Looks in the members first and then in the reserve. The unit is released, not deleted, so the
// caller decides what becomes of it.
bool MRVUNIT::RemovePartyMember(MRVUNIT* unit)
{
    if (!unit)
        return false;
    CDynamicArray<ZPUID>* lists[] = {&partyMembers, &reserve};
    for (CDynamicArray<ZPUID>* list : lists)
    {
        const int at = list->Find(unit->id);
        if (at >= 0)
        {
            unit->holder = ZPUID();
            unit->statsDirty = true;
            list->RemoveAt(uint32_t(at));
            return true;
        }
    }
    return false;
}

// Uses the numbering of GetPartyMember. Index 0 is the leader, who cannot be removed from its own
// party.
bool MRVUNIT::RemovePartyMemberAt(uint32_t index)
{
    if (index == 0)
        return false;
    --index;
    CDynamicArray<ZPUID>* list = &partyMembers;
    if (index >= partyMembers.GetCount())
    {
        index -= partyMembers.GetCount();
        list = &reserve;
        if (index >= reserve.GetCount())
            return false;
    }
    // The entry is removed below even when its id no longer resolves, so stale ids can be cleared
    // out too.
    if (MRVUNIT* unit = FromId((*list)[index]))
    {
        unit->holder = ZPUID();
        unit->statsDirty = true;
    }
    list->RemoveAt(index);
    return true;
}

// Both lists are copied and emptied first, so the loop walks lists that nothing done to a member
// can change, and the leader no longer names units that are about to be deleted.
void MRVUNIT::DisbandParty(bool deleteMembers)
{
    const CDynamicArray<ZPUID> members = partyMembers;
    const CDynamicArray<ZPUID> kept = reserve;
    partyMembers.RemoveAll();
    reserve.RemoveAll();
    for (const CDynamicArray<ZPUID>* list : {&members, &kept})
        for (const ZPUID& memberId : *list)
            if (MRVUNIT* unit = FromId(memberId))
            {
                // A list that names the leader itself must not lead to its deletion.
                if (unit == this)
                    continue;
                unit->holder = ZPUID();
                unit->statsDirty = true;
                if (deleteMembers)
                    delete unit;
            }
}

// The holder is either another unit or a town, and each keeps its own list of ids that must drop
// this one.
bool MRVUNIT::LeaveHolder()
{
    if (holder.kind == MRV_UNIT_KIND)
    {
        if (MRVUNIT* holderUnit = FromId(holder))
            holderUnit->RemovePartyMember(this);
    }
    else if (holder.kind == MRV_TOWN_KIND)
    {
        if (UnitTown* town = UnitTown::FromId(holder))
            town->RemoveFromGarrison(id);
    }
    // Cleared here as well, for a holder that no longer resolves or whose list did not contain the
    // unit.
    holder = ZPUID();
    statsDirty = true;
    return true;
}

// Goes through members and reserve and recurses, so a member that leads units of its own passes
// the battle on to them.
void MRVUNIT::SetBattleRef(const ZPUID& battle)
{
    battleRef = battle;
    const uint32_t count = partyMembers.GetCount() + reserve.GetCount();
    // Index 0 is this unit, already set above. The last reserve unit sits at index count, hence
    // the inclusive bound.
    for (uint32_t i = 1; i <= count; ++i)
        if (MRVUNIT* member = GetPartyMember(i))
            if (member != this)
                member->SetBattleRef(battle);
}

void MRVUNIT::ClearArenaCounters()
{
    arenaCounters[0] = arenaCounters[1] = 0;
    const uint32_t count = partyMembers.GetCount() + reserve.GetCount();
    for (uint32_t i = 1; i <= count; ++i)
        if (MRVUNIT* member = GetPartyMember(i))
            if (member != this)
                member->ClearArenaCounters();
}

// On refusal message receives a text key, and it is empty otherwise. An id that resolves to no
// unit is not refused.
bool MRVUNIT::CanMoveInParty(const ZPUID& unitId, const MRVUNIT* partyLeader, CString& message)
{
    message = "";
    const MRVUNIT* unit = FromId(unitId);
    if (unit && unit->desc && unit->desc->landguardian)
        return message = "Msg_GuardianMove", false;
    if (unit && unit == partyLeader)
        return message = "Msg_LeaderNoMove", false;
    return true;
}

bool MRVUNIT::GetDismissMessage(const ZPUID& unitId, CString& message)
{
    message = "";
    const MRVUNIT* unit = FromId(unitId);
    if (!unit)
        return true;
    // The story test comes first, so a story unit that is also a guardian gets the story message.
    if (unit->story)
        return message = "Msg_StoryDismiss", false;
    if (unit->desc && unit->desc->landguardian)
        return message = "Msg_GuardDismiss", false;
    return true;
}

// Reads the leader's party into slots and applies them back. The units that Apply reports as
// removed are deleted, so pointers to members taken before the call may no longer be valid.
void MRVUNIT::FixupPartyUnitsStackPos(MRVUNIT* partyLeader)
{
    if (!partyLeader)
        return;
    MRVPARTYSLOTS slots;
    slots.InitFromHolder(partyLeader->id);
    CDynamicArray<ZPUID> removed;
    MRVPARTYSLOTS::Apply(partyLeader->id, slots, &removed);
    for (const ZPUID& removedId : removed)
        if (MRVUNIT* unit = FromId(removedId))
        {
            LogTrace("MRVUNIT::FixupPartyUnitsStackPos : out-of-party unit '%s' deleted from leader '%s'",
                     unit->unitId.GetText(), partyLeader->unitId.GetText());
            delete unit;
        }
}

// Raises units at exactly 0 to 1 hit point and leaves the others as they are. The reserve is not
// visited.
bool MRVUNIT::ReviveAll(bool withParty)
{
    if (hp == 0)
        SetHp(1);
    if (withParty)
        for (const ZPUID& memberId : partyMembers)
            if (MRVUNIT* unit = FromId(memberId))
                if (unit != this)
                    unit->ReviveAll(true);
    return true;
}

void MRVUNIT::AddPendingExperience(int32_t amount, bool withParty)
{
    // Added as unsigned, because signed overflow is undefined in C++.
    pendingExperience = int32_t(uint32_t(pendingExperience) + uint32_t(amount));
    // Members receive the full amount, not a share of it.
    if (withParty)
        for (const ZPUID& memberId : partyMembers)
            if (MRVUNIT* unit = FromId(memberId))
                if (unit != this)
                    unit->AddPendingExperience(amount, true);
}

void MRVUNIT::ApplyPendingExperience(bool withParty)
{
    if (pendingExperience != 0)
    {
        const int32_t gain = pendingExperience;
        // Cleared before the experience is granted, so that the same amount cannot be applied
        // twice if the grant leads back here.
        pendingExperience = 0;
        AddExperience(gain, true, false, false);
    }
    if (withParty)
        for (const ZPUID& memberId : partyMembers)
            if (MRVUNIT* unit = FromId(memberId))
                if (unit != this)
                    unit->ApplyPendingExperience(true);
}

// Sums this unit and its direct members, without the reserve. Negative hit points count as 0, and
// the 64-bit total is capped at INT32_MAX.
int32_t MRVUNIT::GetPartyHpTotal() const
{
    int64_t total = hp > 0 ? hp : 0;
    for (const ZPUID& memberId : partyMembers)
        if (const MRVUNIT* unit = FromId(memberId))
            total += unit->hp > 0 ? unit->hp : 0;
    return total > INT32_MAX ? INT32_MAX : int32_t(total);
}

// Gives the average or the lowest percentage, with members judged by their own parties in turn.
// dead is a 0 or 1 flag, not a count. weakest stays this unit's id in average mode.
int32_t MRVUNIT::GetPartyHpPercent(bool average, int32_t* dead, ZPUID* weakest)
{
    if (dead)
        *dead = hp == 0 ? 1 : 0;
    if (weakest)
        *weakest = id;
    const int32_t own = GetHpPercent();
    if (partyMembers.GetCount() == 0)
        return own;
    if (average)
    {
        int64_t sum = own;
        for (const ZPUID& memberId : partyMembers)
            if (MRVUNIT* unit = FromId(memberId))
                if (unit != this)
                {
                    int32_t memberDead = 0;
                    sum += unit->GetPartyHpPercent(true, &memberDead, nullptr);
                    if (dead && memberDead)
                        *dead = 1;
                }
        // The leader counts too: 100 for itself with members at 50 and 0 gives 150 / 3 = 50.
        return int32_t(sum / int64_t(partyMembers.GetCount() + 1));
    }
    int32_t lowest = own;
    for (const ZPUID& memberId : partyMembers)
        if (MRVUNIT* unit = FromId(memberId))
            if (unit != this)
            {
                int32_t memberDead = 0;
                const int32_t value = unit->GetPartyHpPercent(false, &memberDead, nullptr);
                if (dead && memberDead)
                    *dead = 1;
                // On equal values the earlier unit stays the weakest, starting with the leader.
                if (value < lowest)
                {
                    lowest = value;
                    if (weakest)
                        *weakest = unit->id;
                }
            }
    return lowest;
}

float MRVUNIT::GetLevelProgress() const
{
    const int32_t needed = CalcLevelExp(level, Desc().exp_base);
    // A level that needs no experience gives 0 instead of a division by zero.
    return needed ? float(experience) / float(needed) : 0.0f;
}

// Carries hit points over as a share of the maximum: 50 of 200 becomes 20 of 80.
void MRVUNIT::CopyStateTo(MRVUNIT& other)
{
    const int64_t ownMax = GetMaxHp();
    const int64_t otherMax = other.GetMaxHp();
    int64_t scaled = ownMax ? int64_t(hp) * otherMax / ownMax : 0;
    // Integer division can round a living unit down to 0, as with 1 of 300 scaled to 100, so it
    // keeps at least 1.
    if (scaled == 0 && hp > 0 && otherMax > 0)
        scaled = 1;
    if (scaled > otherMax)
        scaled = otherMax;
    other.hp = int32_t(scaled);
    const int64_t ownIni = GetMaxInitiative();
    const int64_t otherIni = other.GetMaxInitiative();
    if (ownIni)
        other.SetInitiative(int32_t(int64_t(GetInitiative()) * otherIni / ownIni));
    other.arenaCounters[1] = arenaCounters[1];
    const int32_t otherAp = other.GetMaxActionPoints();
    const int32_t otherCover = other.stats.GetCover();
    // The spent values are the largest of three, so they end no lower than the other unit's own
    // maximum.
    other.spentAp = std::max({other.spentAp, otherAp, spentAp});
    other.spentCover = std::max({other.spentCover, otherCover, spentCover});
}

// Writes eight numbers separated by spaces, the form that ParseBattleParameters reads.
CString MRVUNIT::GetBattleParametersText() const
{
    CString text;
    text.Format("%u %u %u %u %u %u %u %u", battleParameters[0], battleParameters[1], battleParameters[2],
                battleParameters[3], battleParameters[4], battleParameters[5], battleParameters[6],
                battleParameters[7]);
    return text;
}

// Needs exactly eight items. They are gathered in a local array first, so a text with too few or
// too many leaves the unit unchanged.
bool ParseBattleParameters(const char* text, MRVUNIT* unit)
{
    if (!text || !unit)
        return false;
    uint32_t values[8] = {};
    uint32_t count = 0;
    const char* p = text;
    while (*p)
    {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        const char* start = p;
        while (*p && *p != ' ')
            ++p;
        if (count >= 8)
            return false;
        const std::string item(start, p);
        char* end = nullptr;
        errno = 0;
        const unsigned long long value = std::strtoull(item.c_str(), &end, 10);
        // An item that is no plain number becomes 0 without failing the whole text. The minus sign
        // is tested separately because strtoull accepts it and would wrap the value.
        values[count++] = (errno || !end || *end || item[0] == '-') ? 0u : uint32_t(value);
    }
    if (count != 8)
        return false;
    for (uint32_t i = 0; i < 8; ++i)
        unit->battleParameters[i] = values[i];
    return true;
}
