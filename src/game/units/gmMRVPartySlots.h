#pragma once
// MRVPARTYSLOTS: a working copy of a holder's formation (a leader unit or a
// town). Slot = column x 2 + row; slots 0..7 are the formation, 8..11 the
// reserve, of which the first `reserveSize` are usable. Filled from the
// holder, changed slot by slot, checked against the party rules (a text id
// names the reason of a refusal) and written back with Apply.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class MRVUNIT;
class UnitTown;

constexpr int32_t MRV_PARTY_SLOT_COUNT = 12;

class MRVPARTYSLOTS
{
public:
    bool SetSlot(uint32_t index, const ZPUID& unitId);
    const ZPUID& GetSlot(uint32_t index) const;
    const ZPUID& GetCell(int32_t row, int32_t column) const;
    void CopyFrom(const MRVPARTYSLOTS& other) { *this = other; }
    int32_t GetUsableCount() const { return reserveSize + 8; }

    void InitFromHolder(const ZPUID& holder);
    void Load(const ZPUID& holder);
    void LoadFromUnit(MRVUNIT* partyLeader);
    void LoadFromTown(const UnitTown* town);
    void LoadFromArray(const CDynamicArray<ZPUID>& ids);
    void Fill(const CDynamicArray<ZPUID>& units, const ZPUID* partyLeader, const CDynamicArray<ZPUID>* reserveList);

    int32_t FindSlotOf(const ZPUID& unitId) const;
    int32_t FindFirstFree() const;
    int32_t FindFreeSlot() const;
    int32_t FindFreeReserveSlot() const;
    bool MoveToSlot(int32_t target, const ZPUID& unitId);
    bool AutoArrange();

    static bool Validate(const ZPUID& holder, const MRVPARTYSLOTS& slots, CString& reason);
    static bool ValidateUnitParty(const MRVPARTYSLOTS& slots, MRVUNIT* partyLeader, CString& reason);
    static bool ValidateTownParty(const MRVPARTYSLOTS& slots, const UnitTown* town, CString& reason);
    static void Apply(const ZPUID& holder, const MRVPARTYSLOTS& slots, CDynamicArray<ZPUID>* removed);
    static void ApplyToUnit(const MRVPARTYSLOTS& slots, MRVUNIT* partyLeader, CDynamicArray<ZPUID>* removed);
    static void ApplyToTown(const MRVPARTYSLOTS& slots, UnitTown* town, CDynamicArray<ZPUID>* removed);
    static bool CheckSlot(const ZPUID& holder, const ZPUID& unitId, int32_t index, const MRVPARTYSLOTS& slots,
                          CString& reason);
    static int32_t InsertUnit(const ZPUID& holder, const ZPUID& unitId, const MRVPARTYSLOTS& slots, CString& reason);
    static bool CanMoveUnit(const ZPUID& holder, const ZPUID& unitId, CString& reason);
    static bool MoveBetweenHolders(const ZPUID& unitId, MRVPARTYSLOTS& source, const ZPUID& sourceHolder,
                                   const ZPUID& targetHolder, MRVPARTYSLOTS& target, int32_t targetIndex,
                                   CString& reason);

    ZPUID slots[MRV_PARTY_SLOT_COUNT];
    int32_t reserveSize = 0;
};
