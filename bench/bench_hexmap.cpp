// Hex graph searches on a 128 x 128 map: FindPath beside a plain A* over the
// same nodes and rules, the movement-area fill and the radius collection.
#include "hexmap/zp_hexgraph.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {
constexpr uint32_t kGridSide = 128;
constexpr uint32_t kPairs = 256;

// Advances the caller's state and returns 15 bits, 0 to 32767. The multiplication is meant to wrap
// at 32 bits.
uint32_t NextRandom(uint32_t& state)
{
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
}

// Three water bands of four rows with a moorage every 16 columns on both
// shores, then blocked clusters of radius 1 to 3 until a quarter of the cells
// is blocked; no extra costs. Pairs join two open cells.
struct BenchMap
{
    HexGraph graph;
    std::vector<std::pair<uint32_t, uint32_t>> pairs;

    BenchMap()
    {
        graph.grid.Init({kGridSide, kGridSide, 1.0f});
        graph.SizeToGrid();
        // The bands cover rows 30 to 33, 64 to 67 and 98 to 101. A cell's index is column + row *
        // 128.
        for (uint32_t band : {30u, 64u, 98u})
            for (uint32_t row = band; row < band + 4; ++row)
                for (uint32_t column = 0; column < kGridSide; ++column)
                    graph.AddCellFlags(column + row * kGridSide, HEXNODE_WATER);
        // The moorages lie on the rows just outside each band, 29 and 34 for the first, at columns
        // 5, 21 and so on up to 117: eight on each shore.
        for (uint32_t band : {30u, 64u, 98u})
            for (uint32_t column = 5; column < kGridSide; column += 16)
            {
                graph.AddCellFlags(column + (band - 1) * kGridSide, HEXNODE_MOORAGE);
                graph.AddCellFlags(column + (band + 4) * kGridSide, HEXNODE_MOORAGE);
            }
        // The fixed seed repeats the same map and pairs from run to run, which keeps timings
        // comparable.
        uint32_t state = 20240611;
        uint32_t blocked = 0;
        CDynamicArray<uint32_t> cluster;
        // A quarter of 16384 cells is 4096. The test comes between clusters, so the last cluster
        // may take the count somewhat past it.
        while (blocked < graph.grid.cellCount / 4)
        {
            // Two 15-bit draws are joined into a 30-bit number before the remainder picks a cell.
            uint32_t centre = (NextRandom(state) << 15 | NextRandom(state)) % graph.grid.cellCount;
            cluster.RemoveAll();
            graph.grid.CollectCellsInRadius(1 + NextRandom(state) % 3, centre, cluster);
            // Clusters can overlap, so a cell already blocked is not counted twice. Moorages are
            // left open, while water cells may be blocked.
            for (uint32_t cell : cluster)
                if (!(graph.GetNode(cell).flags & (HEXNODE_IMPASSABLE | HEXNODE_MOORAGE)))
                {
                    graph.AddCellFlags(cell, HEXNODE_IMPASSABLE);
                    ++blocked;
                }
        }
        // Both ends are open and differ, but clusters or water may still part them, so a pair need
        // not have a path.
        while (pairs.size() < kPairs)
        {
            uint32_t a = (NextRandom(state) << 15 | NextRandom(state)) % graph.grid.cellCount;
            uint32_t b = (NextRandom(state) << 15 | NextRandom(state)) % graph.grid.cellCount;
            if (!graph.IsBlocked(a, 0) && !graph.IsBlocked(b, 0) && a != b)
                pairs.emplace_back(a, b);
        }
    }
};

// Built on the first call and then shared by the benchmarks below. They call it before their timed
// loops, so building the map is not measured.
BenchMap& Map()
{
    static BenchMap s_map;
    return s_map;
}

// A plain A*: unit steps, the hex distance as heuristic, a binary heap and
// arrays sized once; the graph's own blocking and step rules.
class PlainAStar
{
public:
    // Keeps a reference, so the graph must outlive the search, and its cell count must not grow
    // afterwards: the arrays are sized here and Find indexes them by cell.
    explicit PlainAStar(const HexGraph& graph)
        : m_graph(graph), m_g(graph.grid.cellCount), m_parent(graph.grid.cellCount), m_closed(graph.grid.cellCount)
    {
        // A starting capacity, not a limit: a cell reached again by a shorter way is pushed again
        // while its old entry stays in the heap.
        m_heap.reserve(graph.grid.cellCount);
    }

    // On success path holds the cells after from, up to and including to, so its size is the
    // number of steps. It is empty when from equals to, and also when the search fails. The start
    // itself is not tested for being blocked.
    bool Find(uint32_t from, uint32_t to, uint32_t query, std::vector<uint32_t>& path)
    {
        path.clear();
        if (from == to)
            return true;
        if (m_graph.IsBlocked(to, query))
            return false;
        // m_parent needs no reset, because it is read just for cells this search has reached and
        // so written.
        std::fill(m_g.begin(), m_g.end(), HEX_UNREACHED);
        std::fill(m_closed.begin(), m_closed.end(), 0);
        m_heap.clear();
        m_g[from] = 0;
        Push({Heuristic(from, to), from});
        const HexGrid& grid = m_graph.grid;
        while (!m_heap.empty())
        {
            Entry top = Pop();
            uint32_t cell = top.cell;
            // An outdated entry of a cell that was already expanded through a better one.
            if (m_closed[cell])
                continue;
            // The goal is tested when it leaves the heap, not when it is pushed: at that point no
            // remaining entry can promise a shorter way.
            if (cell == to)
            {
                for (uint32_t c = to; c != from; c = m_parent[c])
                    path.push_back(c);
                std::reverse(path.begin(), path.end());
                return true;
            }
            m_closed[cell] = 1;
            uint32_t next = m_g[cell] + 1;
            for (uint32_t k = 0; k < 6; ++k)
            {
                uint32_t n = grid.GetNeighbour(cell, k);
                // HEX_UNREACHED has to compare above any real step count, or a cell seen for the
                // first time would be rejected here.
                if (n == HEX_NO_CELL || m_closed[n] || next >= m_g[n])
                    continue;
                // The first test concerns the cell entered, the second the step between the two
                // cells, so both are needed.
                if (m_graph.IsBlocked(n, query) || !m_graph.CanStep(cell, n))
                    continue;
                m_g[n] = next;
                m_parent[n] = cell;
                Push({next + Heuristic(n, to), n});
            }
        }
        return false;
    }

private:
    struct Entry
    {
        uint32_t f;
        uint32_t cell;
    };

    // Hex distance with obstacles ignored, so it never exceeds the real number of unit steps,
    // which the shortest path depends on. Columns are turned into cube coordinates, whose largest
    // absolute difference is the distance. From column 3, row 2 to column 0, row 0: za = 2 - 1 =
    // 1, dx = 3, dz = 1, dy = -4, giving 4.
    uint32_t Heuristic(uint32_t a, uint32_t b) const
    {
        const uint32_t w = m_graph.grid.width;
        int32_t ca = int32_t(a % w), ra = int32_t(a / w), cb = int32_t(b % w), rb = int32_t(b / w);
        int32_t za = ra - (ca - (ca & 1)) / 2, zb = rb - (cb - (cb & 1)) / 2;
        int32_t dx = ca - cb, dz = za - zb, dy = -dx - dz;
        return uint32_t(std::max({std::abs(dx), std::abs(dy), std::abs(dz)}));
    }

    // Moves larger parents down and writes the entry once, into the gap that remains. The smallest
    // f stays at index 0, and the children of i are at 2i + 1 and 2i + 2.
    void Push(Entry e)
    {
        m_heap.push_back(e);
        size_t i = m_heap.size() - 1;
        while (i > 0)
        {
            size_t parent = (i - 1) / 2;
            if (m_heap[parent].f <= e.f)
                break;
            m_heap[i] = m_heap[parent];
            i = parent;
        }
        m_heap[i] = e;
    }

    // The heap must not be empty. The last entry is taken out and sinks from the root, with the
    // smaller child moving up at each level; if it was the sole entry, nothing is left to reorder.
    Entry Pop()
    {
        Entry top = m_heap[0];
        Entry last = m_heap.back();
        m_heap.pop_back();
        size_t n = m_heap.size(), i = 0;
        while (n > 0)
        {
            size_t child = 2 * i + 1;
            if (child >= n)
                break;
            if (child + 1 < n && m_heap[child + 1].f < m_heap[child].f)
                ++child;
            if (last.f <= m_heap[child].f)
                break;
            m_heap[i] = m_heap[child];
            i = child;
        }
        if (n > 0)
            m_heap[i] = last;
        return top;
    }

    const HexGraph& m_graph;
    std::vector<uint32_t> m_g;
    // Meaningful just where m_g holds a step count from the current search.
    std::vector<uint32_t> m_parent;
    std::vector<uint8_t> m_closed;
    std::vector<Entry> m_heap;
};

void FindPath128(benchmark::State& state)
{
    BenchMap& map = Map();
    CDynamicArray<uint32_t> path;
    // Both searches must agree on which pairs join and how long the way is.
    PlainAStar check(map.graph);
    std::vector<uint32_t> other;
    uint32_t joined = 0;
    for (auto [a, b] : map.pairs)
    {
        // Comparing sizes works because both paths leave out the start cell. The check runs before
        // the timed loop, and a mismatch ends the benchmark with an error.
        bool ok = map.graph.FindPath(path, a, b, false, 0);
        if (ok != check.Find(a, b, 0, other) || (ok && path.GetCount() != other.size()))
        {
            state.SkipWithError("FindPath and the A* disagree");
            return;
        }
        joined += ok;
    }
    for (auto _ : state)
        for (auto [a, b] : map.pairs)
        {
            map.graph.FindPath(path, a, b, false, 0);
            benchmark::DoNotOptimize(path.GetData());
        }
    // How many of the 256 pairs have a path; the others time failed searches.
    state.counters["joined"] = joined;
    state.SetItemsProcessed(int64_t(state.iterations()) * kPairs);
}

void AStar128(benchmark::State& state)
{
    BenchMap& map = Map();
    // Made outside the loop, so the timing covers refilling the arrays but not allocating them.
    PlainAStar search(map.graph);
    std::vector<uint32_t> path;
    for (auto _ : state)
        for (auto [a, b] : map.pairs)
        {
            search.Find(a, b, 0, path);
            benchmark::DoNotOptimize(path.data());
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPairs);
}

void FloodFillLimit10(benchmark::State& state)
{
    BenchMap& map = Map();
    for (auto _ : state)
        for (auto [a, b] : map.pairs)
        {
            // No target cell is given, so the fill is bounded by the limit of 10. The second cell
            // of the pair is not used.
            map.graph.FloodFill(a, HEX_NO_CELL, 10, 0);
            benchmark::DoNotOptimize(map.graph.reached.GetData());
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPairs);
}

void CollectCellsInRadius5(benchmark::State& state)
{
    BenchMap& map = Map();
    CDynamicArray<uint32_t> list;
    for (auto _ : state)
        for (auto [a, b] : map.pairs)
        {
            // Clearing is part of the timed work. A full disc of radius 5 has 1 + 3 * 5 * 6 = 91
            // hexes, fewer at the map's edge.
            list.RemoveAll();
            map.graph.grid.CollectCellsInRadius(5, a, list);
            benchmark::DoNotOptimize(list.GetData());
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPairs);
}
} // namespace

BENCHMARK(FindPath128)->Name("HexGraph/FindPath128/engine")->Unit(benchmark::kMicrosecond);
BENCHMARK(AStar128)->Name("HexGraph/FindPath128/astar")->Unit(benchmark::kMicrosecond);
BENCHMARK(FloodFillLimit10)->Name("HexGraph/FloodFillLimit10")->Unit(benchmark::kMicrosecond);
BENCHMARK(CollectCellsInRadius5)->Name("HexGrid/CollectCellsInRadius5")->Unit(benchmark::kMicrosecond);
