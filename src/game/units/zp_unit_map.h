#pragma once
// A game scene as the units see it (the world map or the battle arena): the
// units placed in it, its movement graph and hex map, the cells hidden from
// the current side, and the move order. The game's scenes implement it.

#include "kernel/zp_array.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class HexGraph;
class MRVUNIT;
class ZPHexmap;

class UnitMap
{
public:
    virtual ~UnitMap() = default;

    // The movement graph and the hex map, null when the scene has none.
    virtual HexGraph* GetGraph() const = 0;
    virtual ZPHexmap* GetHexmap() const = 0;
    // Whether the scene's hex map takes grass trails.
    virtual bool HasGrass() const = 0;
    virtual const CDynamicArray<ZPUID>& GetUnits() const = 0;
    // The map's flags of a cell (0x20 water), 0 outside it.
    virtual uint32_t GetCellFlags(int32_t hex) const = 0;
    virtual bool IsHexHidden(int32_t hex) const = 0;
    // A living unit standing on (or covering) the hex, else null.
    virtual MRVUNIT* GetUnitCoveringHex(int32_t hex) const = 0;
    virtual uint32_t CountUnitsAtHex(int32_t hex) const = 0;
    // The living units on the cells: enemies of the side, or its own units.
    virtual void GetUnitsOnHexes(const CDynamicArray<uint32_t>& cells, const char* sideName, bool ownSide,
                                 CDynamicArray<ZPUID>& out) const = 0;
    // Marks the cells of the living units as occupied in the graph.
    virtual void PlaceUnitsOnHexes() = 0;
    // The cells within the fill distance of the hex, without the hex itself;
    // false when none.
    virtual bool GetHexesInRadius(int32_t hex, int32_t limit, CDynamicArray<uint32_t>& out) const = 0;
    // The move order of a unit to a hex.
    virtual void MoveUnitToHex(MRVUNIT& unit, int32_t hex) = 0;
};
