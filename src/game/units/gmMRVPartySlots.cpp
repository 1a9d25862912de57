// The formation rules of a party or a garrison.

#include "game/units/gmMRVPartySlots.h"

#include "game/units/zp_unit_game.h"
#include "game/units/zp_unit_map.h"
#include "game/units/zp_unit_town.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"

#include <initializer_list>
#include <vector>

namespace {

// Copies a holder's units into a grid of twelve slots that can be rearranged and checked before
// the real party or garrison is changed. Load, Validate and Apply each resolve the holder id as a
// unit first and as a town second, then hand over to the variant for that holder. Fill seats units
// by their stored row and column, and Apply writes those positions back along with the membership.
// CheckSlot, InsertUnit and MoveBetweenHolders try a change on a copy, so a refusal leaves the
// caller's slots as they were. Apply does no checking of its own, so Validate has to come before
// it.
const ZPUID kEmpty;

// A unit without a description still costs one point of leadership.
int32_t CostOf(const MRVUNIT& unit)
{
    return unit.desc ? unit.desc->leadership_cost : 1;
}

// The stored place of a unit, or -1 when it is none (rows and columns compare
// unsigned, so -1 is never a place).
int32_t StoredSlot(const MRVUNIT& unit)
{
    const uint32_t row = uint32_t(unit.stackPosition[0]);
    const uint32_t column = uint32_t(unit.stackPosition[1]);
    if (row >= 2 || column >= 6)
        return -1;
    // Row 1, column 3 gives 7, the last formation slot; row 0, column 4 gives 8, the first reserve
    // slot.
    return int32_t(row + 2 * column);
}

} // namespace

bool MRVPARTYSLOTS::SetSlot(uint32_t index, const ZPUID& unitId)
{
    // The bound is the array size, not GetUsableCount, so a reserve slot past reserveSize can be
    // written, but FindSlotOf and Apply do not look at it.
    if (index >= uint32_t(MRV_PARTY_SLOT_COUNT))
        return false;
    slots[index] = unitId;
    return true;
}

// The reference points into this object and follows later changes to the slot; an index out of
// range yields the shared null id.
const ZPUID& MRVPARTYSLOTS::GetSlot(uint32_t index) const
{
    return index < uint32_t(MRV_PARTY_SLOT_COUNT) ? slots[index] : kEmpty;
}

const ZPUID& MRVPARTYSLOTS::GetCell(int32_t row, int32_t column) const
{
    if (uint32_t(row) >= 2 || uint32_t(column) >= 6)
        return kEmpty;
    return slots[row + 2 * column];
}

void MRVPARTYSLOTS::InitFromHolder(const ZPUID& holder)
{
    // Load leaves the slots alone when the holder is neither a unit nor a town, so they are
    // emptied here first.
    for (ZPUID& slot : slots)
        slot = ZPUID();
    Load(holder);
}

void MRVPARTYSLOTS::Load(const ZPUID& holder)
{
    if (MRVUNIT* unit = MRVUNIT::FromId(holder))
        LoadFromUnit(unit);
    else if (const UnitTown* town = UnitTown::FromId(holder))
        LoadFromTown(town);
}

void MRVPARTYSLOTS::LoadFromUnit(MRVUNIT* partyLeader)
{
    if (!partyLeader)
        return;
    // The reserve size is read from the stats, so they are brought up to date before that.
    partyLeader->UpdateStats();
    const int32_t derived = partyLeader->stats.GetReserve();
    // Held to 0..4 because slots 8..11 are all the reserve there is: 6 gives 4 and -1 gives 0. It
    // must be set before Fill, which takes its usable range from it.
    reserveSize = derived < 4 ? (derived < 0 ? 0 : derived) : 4;
    Fill(partyLeader->partyMembers, &partyLeader->id, &partyLeader->reserve);
}

void MRVPARTYSLOTS::LoadFromTown(const UnitTown* town)
{
    // With no reserve the usable count is 8, the formation alone.
    reserveSize = 0;
    if (town)
        Fill(town->garrison, nullptr, nullptr);
}

void MRVPARTYSLOTS::LoadFromArray(const CDynamicArray<ZPUID>& ids)
{
    reserveSize = 0;
    Fill(ids, nullptr, nullptr);
}

// Seats units by priority: the leader, members whose stored place is free, the other members, then
// the reserve in the same two steps. A unit that finds no free slot at all is left out of the
// grid.
void MRVPARTYSLOTS::Fill(const CDynamicArray<ZPUID>& units, const ZPUID* partyLeader,
                         const CDynamicArray<ZPUID>* reserveList)
{
    for (ZPUID& slot : slots)
        slot = ZPUID();
    const int32_t usable = GetUsableCount();
    if (partyLeader)
        if (MRVUNIT* unit = MRVUNIT::FromId(*partyLeader))
        {
            const int32_t stored = StoredSlot(*unit);
            // A leader without a stored place, or with one in the reserve, goes to slot 3 (row 1,
            // column 1). It is seated before the members so that none of them can take its place.
            slots[stored >= 0 && stored < 8 && stored < usable ? stored : 3] = unit->id;
        }
    std::vector<MRVUNIT*> scratch;
    for (const ZPUID& unitId : units)
        if (MRVUNIT* unit = MRVUNIT::FromId(unitId))
        {
            const int32_t stored = StoredSlot(*unit);
            // When two members store the same place, the first in the list keeps it and the other
            // waits until all stored places are settled.
            if (stored >= 0 && stored < usable && stored < 8 && slots[stored].IsNull())
                slots[stored] = unit->id;
            else
                scratch.push_back(unit);
        }
    for (MRVUNIT* unit : scratch)
    {
        const int32_t row = unit->stackPosition[0] == 0 ? 0 : 1;
        const uint32_t column = uint32_t(unit->stackPosition[1]);
        // Keeps the unit near its stored place but inside the formation. A position of -1, -1
        // counts as row 1, and its column, huge as an unsigned number, is cut to 3, so slot 7 is
        // preferred.
        const int32_t preferred = row + 2 * int32_t(column > 3 ? 3 : column);
        // FindFirstFree runs on into the usable reserve, so a member can land there when the
        // formation is full.
        int32_t slot = slots[preferred].IsNull() ? preferred : FindFirstFree();
        if (slot >= 0)
            slots[slot] = unit->id;
    }
    scratch.clear();
    if (reserveList)
    {
        for (const ZPUID& unitId : *reserveList)
            if (MRVUNIT* unit = MRVUNIT::FromId(unitId))
            {
                const int32_t stored = StoredSlot(*unit);
                if (stored >= 8 && stored < usable && slots[stored].IsNull())
                    slots[stored] = unit->id;
                else
                    scratch.push_back(unit);
            }
        for (MRVUNIT* unit : scratch)
        {
            const int32_t row = unit->stackPosition[0] == 0 ? 0 : 1;
            const uint32_t column = uint32_t(unit->stackPosition[1]);
            // The column is forced into 4..5, the reserve's columns: row 1, column 2 prefers slot
            // 9. If reserveSize is 1, slot 9 is not usable and the search below tries slot 8.
            const int32_t preferred = row + 2 * int32_t(column < 4 ? 4 : column > 5 ? 5 : column);
            int32_t slot = preferred < usable && slots[preferred].IsNull() ? preferred : FindFreeReserveSlot();
            // A reserve unit that no longer fits the reserve moves into the formation if there is
            // room.
            if (slot < 0)
                slot = FindFreeSlot();
            if (slot >= 0)
                slots[slot] = unit->id;
        }
    }
}

int32_t MRVPARTYSLOTS::FindSlotOf(const ZPUID& unitId) const
{
    for (int32_t i = 0; i < GetUsableCount(); ++i)
        if (slots[i] == unitId)
            return i;
    return -1;
}

// Tries the formation first and then the usable reserve, while the next two searches each cover
// just one of these parts.
int32_t MRVPARTYSLOTS::FindFirstFree() const
{
    for (int32_t i = 0; i < GetUsableCount(); ++i)
        if (slots[i].IsNull())
            return i;
    return -1;
}

int32_t MRVPARTYSLOTS::FindFreeSlot() const
{
    for (int32_t i = 0; i < 8; ++i)
        if (slots[i].IsNull())
            return i;
    return -1;
}

int32_t MRVPARTYSLOTS::FindFreeReserveSlot() const
{
    for (int32_t i = 8; i < GetUsableCount(); ++i)
        if (slots[i].IsNull())
            return i;
    return -1;
}

bool MRVPARTYSLOTS::MoveToSlot(int32_t target, const ZPUID& unitId)
{
    if (target < 0 || target >= MRV_PARTY_SLOT_COUNT || slots[target] == unitId)
        return false;
    // A unit already in the grid swaps with the target: moving from 2 to 5 puts the occupant of 5
    // into 2. A unit from outside pushes the occupant to a free formation slot, or failing that to
    // a free reserve slot.
    const int32_t from = FindSlotOf(unitId);
    if (from < 0)
    {
        if (!slots[target].IsNull())
        {
            int32_t free = FindFreeSlot();
            if (free < 0)
                free = FindFreeReserveSlot();
            // Refused before anything is written, so the grid stays unchanged.
            if (free < 0)
                return false;
            slots[free] = slots[target];
        }
    }
    else
        slots[from] = slots[target];
    slots[target] = unitId;
    return true;
}

// Rebuilds the eight formation slots by unit type and leaves the reserve alone. Row 1 takes the
// big, melee and rogue units in that order, row 0 the guardians and healers, and the rest fill the
// gaps.
bool MRVPARTYSLOTS::AutoArrange()
{
    std::vector<ZPUID> leftovers, guardians, big, melee, rogues, healers;
    for (int32_t i = 0; i < 8; ++i)
    {
        const MRVUNIT* unit = MRVUNIT::FromId(slots[i]);
        if (!unit)
            continue;
        // The order of the tests decides the group: a guardian costing 2 counts as a guardian, not
        // as big, and a healer of the melee class goes with the melee units.
        const MRVUNITDESC* desc = unit->desc;
        if (!desc)
            leftovers.push_back(unit->id);
        else if (desc->landguardian)
            guardians.push_back(unit->id);
        else if (desc->leadership_cost >= 2)
            big.push_back(unit->id);
        else if (desc->unit_class == MRV_UNIT_CLASS_MELEE)
            melee.push_back(unit->id);
        else if (desc->unit_class == MRV_UNIT_CLASS_ROGUE)
            rogues.push_back(unit->id);
        else if (desc->healer)
            healers.push_back(unit->id);
        else
            leftovers.push_back(unit->id);
    }
    for (int32_t i = 0; i < 8; ++i)
        slots[i] = ZPUID();
    // Columns are filled from the middle outwards, so row 1 receives slots 3, 5, 1 and 7 in turn.
    // A fifth unit for the same row joins the leftovers.
    static const int32_t kColumns[4] = {1, 2, 0, 3};
    auto fillRow = [&](int32_t row, std::initializer_list<const std::vector<ZPUID>*> groups) {
        uint32_t placed = 0;
        for (const std::vector<ZPUID>* group : groups)
            for (const ZPUID& unitId : *group)
                if (placed < 4)
                    slots[row + 2 * kColumns[placed++]] = unitId;
                else
                    leftovers.push_back(unitId);
    };
    fillRow(1, {&big, &melee, &rogues});
    fillRow(0, {&guardians, &healers});
    // Leftovers take the free slots of the two middle columns (3, 4, 5, 2) before those of the
    // outer ones. At most eight units were collected, so each of them finds a slot.
    static const int32_t kOrder[8] = {3, 4, 5, 2, 1, 6, 7, 0};
    uint32_t at = 0;
    for (const ZPUID& unitId : leftovers)
    {
        while (at < 8 && !slots[kOrder[at]].IsNull())
            ++at;
        if (at >= 8)
            break;
        slots[kOrder[at++]] = unitId;
    }
    return true;
}

bool MRVPARTYSLOTS::Validate(const ZPUID& holder, const MRVPARTYSLOTS& slots, CString& reason)
{
    // A false result with the reason still empty means that the holder is neither a unit nor a
    // town.
    reason = "";
    if (MRVUNIT* unit = MRVUNIT::FromId(holder))
        return ValidateUnitParty(slots, unit, reason);
    if (const UnitTown* town = UnitTown::FromId(holder))
        return ValidateTownParty(slots, town, reason);
    return false;
}

bool MRVPARTYSLOTS::ValidateUnitParty(const MRVPARTYSLOTS& slots, MRVUNIT* partyLeader, CString& reason)
{
    reason = "";
    if (!partyLeader)
        return false;
    uint32_t units = 0;
    uint32_t alive = 0;
    bool leaderFound = false;
    int64_t cost = 0;
    for (int32_t j = 0; j < slots.GetUsableCount(); ++j)
    {
        MRVUNIT* unit = MRVUNIT::FromId(slots.slots[j]);
        if (!unit)
            continue;
        ++units;
        if (unit == partyLeader)
            leaderFound = true;
        else
        {
            // Only formation members cost leadership; the leader and the reserve are free.
            if (j < 8)
                cost += CostOf(*unit);
            // A unit flagged as a leader, or one with members of its own, may not join another
            // party, not even its reserve.
            if (unit->leader || unit->partyMembers.GetCount())
                return reason = "msg_TwoLeadersInParty", false;
        }
        if (unit == partyLeader && j > 7)
            return reason = "msg_CantReserveUnit", false;
        // Living units in the reserve do not count, so a party whose formation is all dead is
        // refused.
        if (j < 8 && unit->hp != 0)
            ++alive;
    }
    // The comma expression stores the text id and then returns false.
    if (units == 0)
        return reason = "msg_NoUnitsInParty", false;
    if (alive == 0)
        return reason = "msg_NoAliveInParty", false;
    if (!leaderFound)
        return reason = "msg_NoLeadersInParty", false;
    const uint32_t leadership = uint32_t(partyLeader->GetLeadership());
    const uint32_t present = uint32_t(partyLeader->GetPartyLeadershipCost());
    // A party that already costs more than its leader's leadership may be rearranged but not made
    // dearer: with leadership 3 and a present cost of 5, a cost of 5 passes and 6 is refused.
    const uint32_t capacity = leadership > present ? leadership : present;
    if (cost > int64_t(capacity))
        return reason = "msg_LeaderNoLeadership", false;
    return true;
}

bool MRVPARTYSLOTS::ValidateTownParty(const MRVPARTYSLOTS& slots, const UnitTown* town, CString& reason)
{
    reason = "";
    if (!town)
        return false;
    int64_t cost = 0;
    uint32_t units = 0;
    uint32_t alive = 0;
    for (int32_t j = 0; j < 8; ++j)
        if (const MRVUNIT* unit = MRVUNIT::FromId(slots.slots[j]))
        {
            cost += CostOf(*unit);
            ++units;
            if (unit->hp != 0)
                ++alive;
        }
    // An empty garrison is valid, unlike an empty party; one made up of dead units alone is not.
    if (units && !alive)
        return reason = "msg_NoAliveInParty", false;
    const int32_t present = town->GetGarrisonSize();
    // The present garrison size can raise the limit: leadership 2 with a size of 4 allows a cost
    // of 4.
    const int64_t capacity = town->leadership > present ? town->leadership : present;
    if (cost > capacity)
        return reason = "msg_LeaderNoLeadership", false;
    return true;
}

void MRVPARTYSLOTS::Apply(const ZPUID& holder, const MRVPARTYSLOTS& slots, CDynamicArray<ZPUID>* removed)
{
    if (MRVUNIT* unit = MRVUNIT::FromId(holder))
        ApplyToUnit(slots, unit, removed);
    else if (UnitTown* town = UnitTown::FromId(holder))
        ApplyToTown(slots, town, removed);
}

// Takes the whole party apart and rebuilds it from the slots. The removed list first collects the
// former members and then loses each one that is added back, so it ends as those who were left
// out.
void MRVPARTYSLOTS::ApplyToUnit(const MRVPARTYSLOTS& slots, MRVUNIT* partyLeader, CDynamicArray<ZPUID>* removed)
{
    if (removed)
        removed->RemoveAll();
    if (!partyLeader)
        return;
    while (partyLeader->partyMembers.GetCount() || partyLeader->reserve.GetCount())
    {
        // Read before the removal, which changes the lists.
        const ZPUID memberId =
            partyLeader->partyMembers.GetCount() ? partyLeader->partyMembers[0] : partyLeader->reserve[0];
        // Without this exit a refused removal would repeat forever.
        if (!partyLeader->RemovePartyMemberAt(1))
            break;
        if (removed && MRVUNIT::FromId(memberId))
            removed->Add(memberId);
    }
    for (int32_t i = 0; i < slots.GetUsableCount(); ++i)
    {
        MRVUNIT* unit = MRVUNIT::FromId(slots.slots[i]);
        if (!unit)
            continue;
        // The reverse of the slot formula: slot 5 becomes row 1, column 2.
        unit->stackPosition[0] = i % 2;
        unit->stackPosition[1] = i / 2;
        // The leader gets its position but is not added to its own party.
        if (unit == partyLeader)
            continue;
        unit->LeaveHolder();
        const bool added = i >= 8 ? partyLeader->AddToReserve(unit) : partyLeader->AddPartyMember(unit);
        // A unit that the party did not accept stays in the removed list.
        if (added && removed)
        {
            const int at = removed->Find(unit->id);
            if (at >= 0)
                removed->RemoveAt(uint32_t(at));
        }
    }
}

void MRVPARTYSLOTS::ApplyToTown(const MRVPARTYSLOTS& slots, UnitTown* town, CDynamicArray<ZPUID>* removed)
{
    if (!town)
        return;
    // Copied before the garrison is forgotten, to tell afterwards which units lost their place.
    CDynamicArray<ZPUID> left = town->garrison;
    town->ForgetGarrison();
    for (int32_t i = 0; i < 8; ++i)
    {
        MRVUNIT* unit = MRVUNIT::FromId(slots.slots[i]);
        if (!unit)
            continue;
        unit->stackPosition[0] = i % 2;
        unit->stackPosition[1] = i / 2;
        // Only a unit coming from elsewhere has to leave its holder; the town's own units are
        // simply added again.
        if (unit->holder != town->id)
            unit->LeaveHolder();
        town->AddToGarrison(unit->id);
        unit->SetSide(town->side.GetText());
        const int at = left.Find(unit->id);
        if (at >= 0)
            left.RemoveAt(uint32_t(at));
    }
    // Clears the holder of those left without a slot, but only where it is still this town.
    for (const ZPUID& unitId : left)
        if (MRVUNIT* unit = MRVUNIT::FromId(unitId))
            if (unit->holder == town->id)
                unit->holder = ZPUID();
    if (removed)
        *removed = left;
}

bool MRVPARTYSLOTS::CheckSlot(const ZPUID& holder, const ZPUID& unitId, int32_t index, const MRVPARTYSLOTS& slots,
                              CString& reason)
{
    reason = "";
    if (index < 0 || index >= slots.GetUsableCount())
        return reason = "Msg_SlotIsNotAvailable", false;
    if (!slots.slots[index].IsNull())
        return reason = "Msg_SlotIsOccupied", false;
    // The party rules are tested on a copy with the unit in place. A unit already in the slots
    // would be counted twice, so it should come from outside them.
    MRVPARTYSLOTS copy = slots;
    copy.slots[index] = unitId;
    return Validate(holder, copy, reason);
}

// Finds where the unit could go and returns that slot or -1; the slots themselves are not changed.
int32_t MRVPARTYSLOTS::InsertUnit(const ZPUID& holder, const ZPUID& unitId, const MRVPARTYSLOTS& slots,
                                  CString& reason)
{
    reason = "";
    MRVUNIT* partyLeader = MRVUNIT::FromId(holder);
    const UnitTown* town = partyLeader ? nullptr : UnitTown::FromId(holder);
    if (!partyLeader && !town)
        return reason = "msg_Impossible", -1;
    const int32_t first = slots.FindFirstFree();
    if (first < 0)
        return reason = "msg_NoPlaceInPaty", -1;
    MRVPARTYSLOTS copy = slots;
    copy.slots[first] = unitId;
    if (town)
        return ValidateTownParty(copy, town, reason) ? first : -1;
    if (ValidateUnitParty(copy, partyLeader, reason))
        return first;
    // The second try is the reserve, where a unit costs no leadership, so one too dear for the
    // formation may still fit.
    copy.slots[first] = ZPUID();
    const int32_t reserveSlot = copy.FindFreeReserveSlot();
    if (reserveSlot < 0)
        return -1;
    copy.slots[reserveSlot] = unitId;
    // The caller keeps the reason of the first try, not that of the reserve.
    CString discarded;
    return ValidateUnitParty(copy, partyLeader, discarded) ? reserveSlot : -1;
}

bool MRVPARTYSLOTS::CanMoveUnit(const ZPUID& holder, const ZPUID& unitId, CString& reason)
{
    reason = "";
    // Lets MoveBetweenHolders pass the content of an empty target slot without a special case.
    if (unitId.IsNull())
        return true;
    if (const MRVUNIT* partyLeader = MRVUNIT::FromId(holder))
        return MRVUNIT::CanMoveInParty(unitId, partyLeader, reason);
    if (const UnitTown* town = UnitTown::FromId(holder))
        return town->CanMoveUnit(unitId, reason);
    return true;
}

bool MRVPARTYSLOTS::MoveBetweenHolders(const ZPUID& unitId, MRVPARTYSLOTS& source, const ZPUID& sourceHolder,
                                       const ZPUID& targetHolder, MRVPARTYSLOTS& target, int32_t targetIndex,
                                       CString& reason)
{
    reason = "";
    if (targetIndex < 0 || targetIndex >= target.GetUsableCount())
        return reason = "msg_NoPlaceInPaty", false;
    // Both units must be free to move, since the occupant of the target slot goes back to the
    // source.
    if (!CanMoveUnit(sourceHolder, unitId, reason))
        return false;
    const ZPUID occupant = target.slots[targetIndex];
    if (!CanMoveUnit(targetHolder, occupant, reason))
        return false;
    const int32_t from = source.FindSlotOf(unitId);
    if (from < 0)
        return false;
    // Both sides are changed as copies and stored only when both pass, so a refusal alters
    // neither. Source and target must be different objects, or the second assignment would
    // overwrite the first.
    MRVPARTYSLOTS targetCopy = target;
    MRVPARTYSLOTS sourceCopy = source;
    targetCopy.slots[targetIndex] = unitId;
    sourceCopy.slots[from] = occupant;
    if (!Validate(targetHolder, targetCopy, reason) || !Validate(sourceHolder, sourceCopy, reason))
        return false;
    target = targetCopy;
    source = sourceCopy;
    return true;
}
