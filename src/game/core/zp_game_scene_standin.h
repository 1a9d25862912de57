#pragma once
// Stand-in for the world map's towns until the town objects are built: a
// town (kind 78) with its garrison of units in the eight formation places,
// its side, the largest garrison cost it takes, its network id and its
// leader. Units of the garrison are held by the town (their holder); the
// leader stands inside it.

#include "game/units/zp_unit_town.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class MRVTOWN final : public UnitTown
{
public:
    MRVTOWN();
    ~MRVTOWN() override;
    MRVTOWN(const MRVTOWN&) = delete;
    MRVTOWN& operator=(const MRVTOWN&) = delete;

    static MRVTOWN* FromId(const ZPUID& townId);
    // The leadership cost of the present garrison (1 for a unit without
    // description).
    int32_t GetGarrisonSize() const override;
    // Whether the unit may leave the garrison; a land guardian may not.
    bool CanMoveUnit(const ZPUID& unitId, CString& message) const override;
    // The unit joins the garrison and the town becomes its holder.
    bool AddToGarrison(const ZPUID& unitId) override;
    bool RemoveFromGarrison(const ZPUID& unitId) override;
    bool IsFriendlyTo(const char* sideName) const override;

    // The leader: the unit enters the town and targets it. False for no
    // unit, a locked town or a town led by another unit.
    bool SetLeader(const ZPUID& unitId, bool network);
    // The leader leaves (not kept: it stands outside again); false without
    // a leader.
    bool ReleaseLeader(bool keep);
    const ZPUID& GetLeader() const { return leader; }
};
