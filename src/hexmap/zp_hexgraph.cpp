#include "hexmap/zp_hexgraph.h"

#include <algorithm>
#include <cstring>

namespace {
// (dc, dr) per direction for even and odd columns, as the grid's table.
constexpr int kStep[2][6][2] = {
    {{1, 0}, {0, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}},
    {{1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {0, -1}, {1, 0}},
};

// The blocking rule on a node's flags, for a cell inside the grid.
inline bool BlockedByFlags(uint32_t n, uint32_t q)
{
    if (q & HEXQUERY_NOTHING_BLOCKS)
        return false;
    if (q & HEXQUERY_LAND)
    {
        if (n & HEXNODE_LAND_TRANSFER)
            return false;
        if (n & HEXNODE_NOT_LAND)
            return true;
    }
    if ((q & n & HEXQUERY_ZONE_BLOCK) || (q & n & HEXQUERY_SECOND_BLOCK))
        return true;
    if (q & HEXQUERY_IMPASSABLE_ONLY)
        return (n & HEXNODE_IMPASSABLE) != 0;
    return (n & (HEXNODE_IMPASSABLE | HEXNODE_OCCUPIED)) != 0;
}

inline bool CanStepFlags(uint32_t a, uint32_t b)
{
    if (((a ^ b) & HEXNODE_WATER) == 0)
        return true;
    return ((a | b) & HEXNODE_MOORAGE) != 0;
}
} // namespace

const HexGraphNode& DefaultHexGraphNode()
{
    return CDynamicArray<HexGraphNode>::DefaultElement();
}

void HexGraph::SizeToGrid()
{
    uint32_t old = m_nodes.GetCount();
    for (uint32_t i = grid.cellCount; i < old; ++i)
        if (m_nodes[i].extraCost)
            --m_costlyNodes;
    m_nodes.SetSize(grid.cellCount);
    if (grid.cellCount > old)
        std::memset(static_cast<void*>(m_nodes.GetData() + old), 0, size_t(grid.cellCount - old) * sizeof(HexGraphNode));
    distances.SetSize(grid.cellCount);
}

bool HexGraph::IsBlocked(uint32_t cell, uint32_t query) const
{
    if (cell >= m_nodes.GetCount())
        return false;
    return BlockedByFlags(GetNode(cell).flags, query);
}

bool HexGraph::CanStep(uint32_t a, uint32_t b) const
{
    return CanStepFlags(GetNode(a).flags, GetNode(b).flags);
}

void HexGraph::StartFill(uint32_t start, uint32_t fillTarget, uint32_t fillLimit)
{
    if (distances.GetCount() != grid.cellCount)
        distances.SetSize(grid.cellCount);
    std::memset(distances.GetData(), 0xFF, size_t(grid.cellCount) * sizeof(uint32_t));
    distances[start] = 0;
    reached.Reserve(512);
    reached.SetSize(1);
    reached[0] = start;
    largestDistance = 0;
    limit = fillLimit;
    target = fillTarget;
    changed = true;
    found = false;
}

bool HexGraph::FloodFill(uint32_t start, uint32_t fillTarget, uint32_t fillLimit, uint32_t query)
{
    if (start >= grid.cellCount || (fillTarget != HEX_NO_CELL && fillTarget >= grid.cellCount))
        return false;
    StartFill(start, fillTarget, fillLimit);
    ExpandCell(start, query);
    while (!found && changed)
    {
        changed = false;
        // Entries appended during the pass are expanded in the same pass.
        for (uint32_t i = 0; i < reached.GetCount(); ++i)
        {
            ExpandCell(reached[i], query);
            if (fillLimit != HEX_NO_LIMIT && largestDistance >= fillLimit)
            {
                changed = false;
                break;
            }
        }
    }
    return true;
}

void HexGraph::ExpandCell(uint32_t cell, uint32_t query)
{
    for (uint32_t k = 0; k < 6; ++k)
    {
        uint32_t n = grid.GetNeighbour(cell, k);
        if (n != HEX_NO_CELL)
            Relax(n, query, cell);
    }
}

void HexGraph::Relax(uint32_t neighbour, uint32_t query, uint32_t from)
{
    if (IsBlocked(neighbour, query) || !CanStep(from, neighbour))
        return;
    // A sum past 32 bits is held at the top, where it passes no limit, rather
    // than wrapping round to a small distance.
    uint64_t sum = uint64_t(GetDistance(from)) + 1 + GetNode(neighbour).extraCost;
    uint32_t c = sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(sum);
    if (c >= limit)
        return;
    uint32_t& d = distances[neighbour];
    if (d == HEX_UNREACHED)
    {
        changed = true;
        if (neighbour == target)
            found = true;
        reached.Add(neighbour);
        d = c;
        if (c > largestDistance)
            largestDistance = c;
    }
    else if (c < d)
    {
        d = c;
        changed = true;
    }
}

void HexGraph::FillForPath(uint32_t start, uint32_t fillTarget, uint32_t query)
{
    if (m_costlyNodes != 0 || m_nodes.GetCount() < grid.cellCount)
        FloodFill(start, fillTarget, HEX_NO_LIMIT, query);
    else
        UnitStepFill(start, fillTarget, query);
}

namespace {
// Steps between two cells on an open grid: odd columns lie half a row
// further, so a column's rows shift by half its number in cube terms.
inline uint32_t HexSteps(int64_t ca, int64_t ra, int64_t cb, int64_t rb)
{
    int64_t dx = ca - cb;
    int64_t dz = (ra - (ca - (ca & 1)) / 2) - (rb - (cb - (cb & 1)) / 2);
    int64_t dy = -dx - dz;
    dx = dx < 0 ? -dx : dx;
    dy = dy < 0 ? -dy : dy;
    dz = dz < 0 ? -dz : dz;
    return uint32_t(std::max(dx, std::max(dy, dz)));
}
} // namespace

// With unit steps the whole fill gives every cell its step count from the
// start, and stepping back from the target at distance D goes, at each cell,
// to the first neighbour one step nearer the start. Such a neighbour lies on
// a shortest way to the target, so only cells with steps from the start plus
// the open-grid steps to the target at most D matter: these are settled
// exactly by a best-first search on that sum, run until every cell with a
// sum up to D is done. Every other cell keeps a distance no smaller than its
// true one, and one equal to a step back's only on such a way, so the steps
// back, and with them the path, are those of the whole fill.
void HexGraph::UnitStepFill(uint32_t start, uint32_t fillTarget, uint32_t query)
{
    StartFill(start, fillTarget, HEX_NO_LIMIT);
    const HexGraphNode* node = m_nodes.GetData();
    uint32_t* dist = distances.GetData();
    const uint32_t width = grid.width, height = grid.height;
    const int64_t tc = fillTarget % width, tr = fillTarget / width;
    for (std::vector<uint64_t>& open : m_open)
        open.clear();
    uint32_t bound = HexSteps(start % width, start / width, tc, tr);
    uint32_t found = HEX_UNREACHED;  // the target's distance once it is settled
    uint32_t current = 0;            // the bucket of `bound`
    m_open[current].push_back(uint64_t(start));
    uint32_t expanded = 0;
    while (bound <= found)
    {
        std::vector<uint64_t>& open = m_open[current];
        if (open.empty())
        {
            if (m_open[(current + 1) % 3].empty() && m_open[(current + 2) % 3].empty())
                break;
            current = (current + 1) % 3;
            ++bound;
            continue;
        }
        uint64_t entry = open.back();
        open.pop_back();
        uint32_t cell = uint32_t(entry), d = uint32_t(entry >> 32);
        if (dist[cell] != d)
            continue;  // improved since it was queued
        if (expanded++)
            reached.Add(cell);
        if (cell == fillTarget)
        {
            found = d;
            continue;
        }
        uint32_t column = cell % width, row = cell / width;
        uint32_t from = node[cell].flags;
        uint32_t next = d + 1;
        for (uint32_t k = 0; k < 6; ++k)
        {
            const int* step = kStep[column & 1][k];
            uint32_t c = column + uint32_t(step[0]), r = row + uint32_t(step[1]);
            if (c >= width || r >= height)
                continue;
            uint32_t n = c + r * width;
            if (dist[n] <= next)
                continue;
            uint32_t flags = node[n].flags;
            if (BlockedByFlags(flags, query) || !CanStepFlags(from, flags))
                continue;
            dist[n] = next;
            // The sum rises by 0, 1 or 2 from this cell's.
            uint32_t sum = next + HexSteps(c, r, tc, tr);
            m_open[(current + (sum - bound)) % 3].push_back(uint64_t(next) << 32 | n);
        }
    }
    this->found = found != HEX_UNREACHED;
    largestDistance = this->found ? found : 0;
    changed = false;
}

uint32_t HexGraph::GetStepBack(uint32_t cell) const
{
    if (cell >= grid.cellCount)
        return HEX_NO_CELL;
    uint32_t best = HEX_NO_CELL, bestDistance = HEX_UNREACHED;
    for (uint32_t k = 0; k < 6; ++k)
    {
        uint32_t n = grid.GetNeighbour(cell, k);
        if (n == HEX_NO_CELL || !CanStep(cell, n))
            continue;
        uint32_t d = GetDistance(n);
        if (d < bestDistance)
        {
            best = n;
            bestDistance = d;
        }
    }
    return best;
}

bool HexGraph::FindPath(CDynamicArray<uint32_t>& path, uint32_t from, uint32_t to, bool keepReversed, uint32_t query)
{
    path.RemoveAll();
    if (from == to)
        return true;
    if (from >= grid.cellCount || to >= grid.cellCount)
        return false;
    const uint32_t savedFrom = GetNode(from).flags, savedTo = GetNode(to).flags;
    auto unoccupy = [this](uint32_t cell) {
        if (GetNode(cell).flags & HEXNODE_OCCUPIED)
            ClearCellFlags(cell, HEXNODE_IMPASSABLE);
        ClearCellFlags(cell, HEXNODE_OCCUPIED);
    };
    if (query & HEXQUERY_UNOCCUPY_START)
        unoccupy(from);
    if (query & HEXQUERY_UNOCCUPY_TARGET)
        unoccupy(to);
    if (query & HEXQUERY_FREE_START)
        ClearCellFlags(from, HEXNODE_IMPASSABLE);
    if (query & HEXQUERY_FREE_TARGET)
        ClearCellFlags(to, HEXNODE_IMPASSABLE);

    bool result = false;
    if (!IsBlocked(to, query))
    {
        FillForPath(from, to, query);
        if (found)
        {
            path.Reserve(32);
            path.Add(to);
            result = true;
            // Each step back lowers the distance, so the walk holds at most
            // every cell once; a longer one is a failed search.
            while (path[path.GetCount() - 1] != from)
            {
                uint32_t back = GetStepBack(path[path.GetCount() - 1]);
                if (back == HEX_NO_CELL || path.GetCount() >= grid.cellCount)
                {
                    result = false;
                    break;
                }
                path.Add(back);
            }
            if (!result)
                path.RemoveAll();
            else if (!keepReversed)
            {
                std::reverse(path.begin(), path.end());
                path.RemoveAt(0);
            }
        }
    }
    if (HexGraphNode* n = FindNode(from))
        n->flags = savedFrom;
    if (HexGraphNode* n = FindNode(to))
        n->flags = savedTo;
    return result;
}

bool HexGraph::GetReachableCells(uint32_t query, uint32_t fillLimit, uint32_t start, CDynamicArray<uint32_t>& out)
{
    if (FloodFill(start, HEX_NO_CELL, fillLimit, query))
        out = reached;
    else
        out.RemoveAll();
    return true;
}

void HexGraph::BuildBlockedSet(HexBitSet& set, uint32_t query) const
{
    for (uint32_t i = 0; i < set.GetSize(); ++i)
        if (IsBlocked(i, query))
            set.Set(i);
}

void HexGraph::AddCellFlags(uint32_t cell, uint32_t bits)
{
    if (HexGraphNode* n = FindNode(cell))
        n->flags |= bits;
}

void HexGraph::ClearCellFlags(uint32_t cell, uint32_t bits)
{
    if (HexGraphNode* n = FindNode(cell))
        n->flags &= ~bits;
}

void HexGraph::SetCellCost(uint32_t cell, uint32_t cost)
{
    HexGraphNode* n = FindNode(cell);
    if (!n)
        return;
    m_costlyNodes += (cost != 0) - (n->extraCost != 0);
    n->extraCost = cost;
}

void HexGraph::SetCellPosition(uint32_t cell, const Vector3& position)
{
    if (HexGraphNode* n = FindNode(cell))
    {
        n->position[0] = position.x;
        n->position[1] = position.y;
        n->position[2] = position.z;
    }
}

Vector3 HexGraph::GetCellPosition(uint32_t cell) const
{
    const HexGraphNode& n = GetNode(cell);
    return {n.position[0], n.position[1], n.position[2]};
}

void HexGraph::MarkBorder(uint32_t flag, uint32_t n)
{
    const uint32_t w = grid.width, h = grid.height;
    auto markRows = [&](uint32_t first, uint32_t last) {
        for (uint32_t r = first; r < last; ++r)
            for (uint32_t c = 0; c < w; ++c)
                AddCellFlags(c + r * w, flag);
    };
    auto markColumns = [&](uint32_t first, uint32_t last) {
        for (uint32_t c = first; c < last; ++c)
            for (uint32_t r = 0; r < h; ++r)
                AddCellFlags(c + r * w, flag);
    };
    markRows(0, std::min(n, h));
    if (n < h)
        markRows(h - n, h);
    markColumns(0, std::min(n, w));
    if (n < w)
        markColumns(w - n, w);
}

void HexGraph::FreeWork()
{
    m_nodes.RemoveAll();
    m_costlyNodes = 0;
    distances.RemoveAll();
    reached.RemoveAll();
    largestDistance = 0;
    limit = 0;
    target = HEX_NO_CELL;
    changed = false;
    found = false;
}

void HexGraph::Free()
{
    FreeWork();
}

ScopedCellFlags::ScopedCellFlags(uint32_t mask, const CDynamicArray<uint32_t>& cells, HexGraph* graph)
    : m_graph(graph), m_mask(mask)
{
    for (uint32_t cell : cells)
        Add(cell);
}

ScopedCellFlags::~ScopedCellFlags()
{
    for (uint32_t cell : m_cells)
        m_graph->ClearCellFlags(cell, m_mask);
}

void ScopedCellFlags::Add(uint32_t cell)
{
    if (m_graph->GetNode(cell).flags & m_mask)
        return;
    m_graph->AddCellFlags(cell, m_mask);
    m_cells.Add(cell);
}

void ScopedCellFlags::AddIfMatching(uint32_t cell)
{
    if (!(m_graph->GetNode(cell).flags & m_mask))
        return;
    m_graph->ClearCellFlags(cell, m_mask);
    m_cells.Add(cell);
}

void ScopedCellFlags::Restore()
{
    for (uint32_t cell : m_cells)
        m_graph->AddCellFlags(cell, m_mask);
    m_cells.RemoveAll();
}
