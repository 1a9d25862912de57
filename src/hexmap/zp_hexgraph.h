#pragma once
// The movement graph over a hex grid: one node per cell with passability
// flags, an extra step cost and a walking point, and the working arrays of a
// distance flood fill. Each search passes query flags that choose which node
// flags block.

#include "hexmap/zp_hexgrid.h"

#include <cstdint>
#include <vector>

// Node flags.
constexpr uint32_t HEXNODE_IMPASSABLE = 0x1;
constexpr uint32_t HEXNODE_OCCUPIED = 0x2;
constexpr uint32_t HEXNODE_LAND_TRANSFER = 0x10;
constexpr uint32_t HEXNODE_WATER = 0x20;
constexpr uint32_t HEXNODE_MOORAGE = 0x40;
constexpr uint32_t HEXNODE_NOT_LAND = 0x80;
constexpr uint32_t HEXNODE_ARENA_MARK = 0x100;
constexpr uint32_t HEXNODE_ZONE_BLOCK = 0x1000;
constexpr uint32_t HEXNODE_SECOND_BLOCK = 0x2000;

// Query flags.
constexpr uint32_t HEXQUERY_FREE_START = 0x1;
constexpr uint32_t HEXQUERY_FREE_TARGET = 0x2;
constexpr uint32_t HEXQUERY_UNOCCUPY_START = 0x4;
constexpr uint32_t HEXQUERY_UNOCCUPY_TARGET = 0x8;
constexpr uint32_t HEXQUERY_IMPASSABLE_ONLY = 0x10;
constexpr uint32_t HEXQUERY_LAND = 0x20;
constexpr uint32_t HEXQUERY_NOTHING_BLOCKS = 0x40;
constexpr uint32_t HEXQUERY_ZONE_BLOCK = 0x1000;
constexpr uint32_t HEXQUERY_SECOND_BLOCK = 0x2000;

constexpr uint32_t HEX_UNREACHED = 0xFFFFFFFFu;
constexpr uint32_t HEX_NO_LIMIT = 0xFFFFFFFFu;

struct HexGraphNode
{
    uint32_t flags;
    uint32_t extraCost;
    float position[3];
};

// The zero node that reads beyond the node array give.
const HexGraphNode& DefaultHexGraphNode();

class HexGraph
{
public:
    HexGrid grid;
    uint32_t largestDistance = 0;
    uint32_t limit = 0;
    uint32_t target = HEX_NO_CELL;
    bool changed = false;
    bool found = false;
    CDynamicArray<uint32_t> distances;
    CDynamicArray<uint32_t> reached;

    // Sizes the node and distance arrays to the grid's cells (new nodes zero).
    void SizeToGrid();

    const CDynamicArray<HexGraphNode>& GetNodes() const { return m_nodes; }
    const HexGraphNode& GetNode(uint32_t cell) const { return m_nodes[cell]; }
    // The distance of the last fill; unreached beyond the array.
    uint32_t GetDistance(uint32_t cell) const { return cell < distances.GetCount() ? distances[cell] : HEX_UNREACHED; }

    bool IsBlocked(uint32_t cell, uint32_t query) const;
    bool CanStep(uint32_t a, uint32_t b) const;

    bool FloodFill(uint32_t start, uint32_t target, uint32_t limit, uint32_t query);
    void ExpandCell(uint32_t cell, uint32_t query);
    void Relax(uint32_t neighbour, uint32_t query, uint32_t from);
    uint32_t GetStepBack(uint32_t cell) const;
    // The path is that of FloodFill and the steps back; where no cell has an
    // extra cost the search settles only the cells that can lie on a shortest
    // way, so the distances and the reached list it leaves describe that
    // search, not a whole fill.
    bool FindPath(CDynamicArray<uint32_t>& path, uint32_t from, uint32_t to, bool keepReversed, uint32_t query);
    bool GetReachableCells(uint32_t query, uint32_t limit, uint32_t start, CDynamicArray<uint32_t>& out);
    void BuildBlockedSet(HexBitSet& set, uint32_t query) const;

    // ORs bits into one node's flags (the map's and the scene's flag rebuilds).
    void AddCellFlags(uint32_t cell, uint32_t bits);
    void ClearCellFlags(uint32_t cell, uint32_t bits);
    void SetCellCost(uint32_t cell, uint32_t cost);
    void SetCellPosition(uint32_t cell, const Vector3& position);
    Vector3 GetCellPosition(uint32_t cell) const;
    void MarkBorder(uint32_t flag, uint32_t n);
    void FreeWork();
    void Free();

private:
    HexGraphNode* FindNode(uint32_t cell) { return cell < m_nodes.GetCount() ? &m_nodes[cell] : nullptr; }
    void StartFill(uint32_t start, uint32_t target, uint32_t limit);
    // The fill of FindPath: the whole fill where cells have extra costs,
    // otherwise UnitStepFill.
    void FillForPath(uint32_t start, uint32_t target, uint32_t query);
    void UnitStepFill(uint32_t start, uint32_t target, uint32_t query);

    // Nodes change only through the calls above, which keep the count of
    // nodes with an extra cost that FindPath's early stop depends on.
    CDynamicArray<HexGraphNode> m_nodes;
    uint32_t m_costlyNodes = 0;
    // The open cells of UnitStepFill by their bound (distance << 32 | cell),
    // for the current bound and the two above it.
    std::vector<uint64_t> m_open[3];
};

// A temporary change of node flags, undone by the destructor (Add) or by
// Restore (AddIfMatching).
class ScopedCellFlags
{
public:
    ScopedCellFlags(uint32_t mask, const CDynamicArray<uint32_t>& cells, HexGraph* graph);
    ~ScopedCellFlags();
    ScopedCellFlags(const ScopedCellFlags&) = delete;
    ScopedCellFlags& operator=(const ScopedCellFlags&) = delete;

    void Add(uint32_t cell);
    void AddIfMatching(uint32_t cell);
    void Restore();

    const CDynamicArray<uint32_t>& GetCells() const { return m_cells; }

private:
    HexGraph* m_graph;
    uint32_t m_mask;
    CDynamicArray<uint32_t> m_cells;
};
