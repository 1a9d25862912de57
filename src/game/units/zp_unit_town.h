#pragma once
// A town as the units see it: its garrison (units held by the town), its side,
// the largest garrison cost it takes and its network id. The game's towns
// implement the garrison rules; each registers its UnitTown part under the
// town kind, so that FromId resolves any of them.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class UnitTown
{
public:
    virtual ~UnitTown() = default;

    // The town registered under the id (town kind only), else null.
    static UnitTown* FromId(const ZPUID& townId);

    // The leadership cost of the present garrison.
    virtual int32_t GetGarrisonSize() const = 0;
    // Whether the unit may leave the garrison; message says why not.
    virtual bool CanMoveUnit(const ZPUID& unitId, CString& message) const = 0;
    // The unit joins the garrison and the town becomes its holder.
    virtual bool AddToGarrison(const ZPUID& unitId) = 0;
    virtual bool RemoveFromGarrison(const ZPUID& unitId) = 0;
    virtual bool IsFriendlyTo(const char* sideName) const = 0;
    // Empties the garrison list, leaving the units as they are.
    void ForgetGarrison() { garrison.RemoveAll(); }

    ZPUID id;
    CString side = "neutral";
    int32_t leadership = 0;
    int32_t networkId = -1;
    CDynamicArray<ZPUID> garrison;
    // The capital of its side, locked (closed to the sides that do not
    // hold it), and the unit leading it from inside.
    bool capital = false;
    bool locked = false;
    ZPUID leader;
};
