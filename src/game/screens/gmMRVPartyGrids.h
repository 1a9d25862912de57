#pragma once
// The party of a leader or the garrison of a town shown as two grids of
// "uniticon3" portraits: the party grid (2 x 4) and the reserve grid (2 x 2)
// with a lock picture over every reserve slot the leader has not unlocked.
// Converts between grid cells and the slots of the party record (column
// 0..1, row 0..5, slot = column + 2 x row; rows 4 and 5 the reserve) and
// marks the selected unit. With the mirror flag the two columns swap sides.
// Moving units is the screens' business, checked by the party rules.

#include "game/units/gmMRVPartySlots.h"
#include "kernel/zp_uid.h"

#include <Headers/igui.h>

#include <cstdint>

class MRVUNIT;
struct WindowsFieldCell;

constexpr const char* kUnitSlotLockTexture = "resources\\interface\\icons\\unit_slot_lock.t";

struct PartyGridPos
{
    ZPUID grid;
    int32_t column = 0;
    int32_t row = 0;
};

struct PartySlot
{
    int32_t column = -1;
    int32_t row = -1;
};

class PartyGrids
{
public:
    void InitPartyGrid(const ZPUID& window);
    void InitReserveGrid(const ZPUID& window);
    // By the id's kind: a unit, a town (its garrison, no owner), else empty.
    void SetSource(const ZPUID& source);
    void LoadFromUnit(MRVUNIT* unit);
    void Clear();
    void Refresh();
    bool AddUnitCell(MRVUNIT& unit, const PartyGridPos& position);
    void ConfigureCell(const WindowsFieldCell& cell);
    void UpdateLocks();
    void SelectUnit(const ZPUID& unit);
    void SetLocked(bool locked);
    // 1 the party grid, 2 the reserve grid, 0 neither.
    int32_t FindGridOfWindow(int32_t cellWindow) const;
    int32_t FindGrid(const ZPUID& window) const;
    PartySlot CellToSlot(const PartyGridPos& position) const;
    PartyGridPos SlotToCell(int32_t column, int32_t row) const;
    bool CellUnderPoint(POINT point, PartyGridPos& out) const;
    bool SlotUnderPoint(POINT point, PartySlot& out) const;
    int32_t OnNotify(int32_t window, int32_t message, int32_t control, intptr_t value);
    static bool IsSlotAvailable(int32_t column, int32_t row, const MRVPARTYSLOTS& party);

    // The data, in order.
    ZPUID partyGrid;
    ZPUID reserveGrid;
    bool mirror = false;
    ZPUID owner;
    MRVPARTYSLOTS party;
    ZPUID locks[4];
    bool greyAll = false;

private:
    void InitGrid(const ZPUID& window, int32_t rows);
    void CreateLocks();
};
