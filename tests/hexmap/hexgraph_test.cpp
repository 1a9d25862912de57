/*
 * Checks the hex graph on small grids: which cells block, which steps are allowed, how a flood
 * fill spreads distances, and how a path is read back from them. Cells are numbered row by row, so
 * column x of row y is x + y * width. The tests set flags and extra costs on nodes, run a fill or
 * a path search, and compare distances, the order of reaching and the flags left behind. The last
 * test compares FindPath with a search assembled from the graph's own fill and step-back calls on
 * reproducible random graphs.
 */
#include "hexmap/zp_hexgraph.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// The grid must be set first, because SizeToGrid takes the number of nodes from it.
void MakeGraph(HexGraph& g, uint32_t w, uint32_t h)
{
    g.grid.Init({w, h, 1.0f});
    g.SizeToGrid();
}

std::vector<uint32_t> ToVector(const CDynamicArray<uint32_t>& a)
{
    return std::vector<uint32_t>(a.begin(), a.end());
}

// Walks from a cell along directions, one step per entry.
uint32_t Walk(const HexGraph& g, uint32_t cell, std::initializer_list<uint32_t> directions)
{
    for (uint32_t k : directions)
        cell = g.grid.GetNeighbour(cell, k);
    return cell;
}

// The state wraps modulo 2^32 and bits 16 to 30 are returned, so results lie in 0 to 32767. The
// same seed repeats the same sequence, which makes a failing round reproducible.
uint32_t NextRandom(uint32_t& state)
{
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
}
} // namespace

TEST(HexGraph, BlockingRules)
{
    struct Case
    {
        uint32_t flags, query;
        bool blocked;
    };
    // Bits 0x1000 and 0x2000 block when cell and query share them: 0x2000 is blocked under 0x2010
    // but not under 0x1000. Bit 0x80 blocks only under query 0x20, and 0x10 on the cell lifts
    // that.
    const Case cases[] = {
        {0x0, 0x0, false},
        {0x1, 0x0, true},
        {0x2, 0x0, true},
        {0x2, 0x10, false},  // occupied cells are entered under 0x10
        {0x1, 0x10, true},
        {0x1, 0x40, false},  // nothing blocks under 0x40
        {0x3 | 0x1000, 0x40 | 0x1000, false},
        {0x80, 0x20, true},
        {0x90, 0x20, false},  // land transfer
        {0x91, 0x20, false},  // land transfer wins even over 0x1
        {0x80, 0x0, false},
        {0x1000, 0x1000, true},
        {0x1000, 0x0, false},
        {0x2000, 0x2010, true},
        {0x2000, 0x1000, false},
    };
    HexGraph g;
    MakeGraph(g, 3, 3);
    for (const Case& c : cases)
    {
        // AddCellFlags leaves the bits already there, so without this clearing a case would
        // inherit the flags of the one before.
        g.ClearCellFlags(4, 0xFFFFFFFFu);
        g.AddCellFlags(4, c.flags);
        EXPECT_EQ(g.IsBlocked(4, c.query), c.blocked) << std::hex << c.flags << " q " << c.query;
    }
    // Cells beyond the grid never block.
    EXPECT_FALSE(g.IsBlocked(9, 0));
}

// IsBlocked answers from the node it reads: while the grid has been set to
// another size and the nodes have not followed yet (SizeToGrid), every node
// there is still answers, and no cell beyond them blocks.
TEST(HexGraph, IsBlockedAnswersForTheNodesThereAre)
{
    HexGraph g;
    MakeGraph(g, 4, 4);
    g.AddCellFlags(12, 0x1);
    g.AddCellFlags(3, 0x1);
    struct Case
    {
        uint32_t width, height, cell;
        bool blocked;
    };
    // The loop changes the grid alone, so there are 16 nodes throughout. Cell 12 therefore still
    // blocks on a 2 x 2 grid, while cell 40 lies inside the 8 x 8 grid but has no node and does
    // not block.
    const Case cases[] = {
        {4, 4, 12, true},  {4, 4, 16, false}, {2, 2, 3, true},   {2, 2, 12, true},
        {2, 2, 16, false}, {8, 8, 12, true},  {8, 8, 40, false}, {1, 1, 3, true},
    };
    for (const Case& c : cases)
    {
        g.grid.Init({c.width, c.height, 1.0f});
        EXPECT_EQ(g.IsBlocked(c.cell, 0), c.blocked) << c.width << " x " << c.height << ", cell " << c.cell;
    }
    // Now the nodes shrink to 4: cell 3 keeps its flag, and cell 12 loses its node and with it the
    // block.
    g.grid.Init({2, 2, 1.0f});
    g.SizeToGrid();
    EXPECT_TRUE(g.IsBlocked(3, 0));
    EXPECT_FALSE(g.IsBlocked(12, 0)) << "the nodes followed the grid";
}

// A step is refused when just one of the two cells has 0x20, unless either of them has 0x40.
// Blocking plays no part here: a cell with 0x1 can still be stepped to. Both directions must give
// the same answer.
TEST(HexGraph, WaterStepsNeedAMoorage)
{
    struct Case
    {
        uint32_t a, b;
        bool can;
    };
    const Case cases[] = {
        {0x20, 0x0, false}, {0x0, 0x20, false}, {0x20, 0x20, true}, {0x0, 0x0, true},
        {0x60, 0x0, true},  {0x20, 0x40, true}, {0x1, 0x0, true},
    };
    HexGraph g;
    MakeGraph(g, 2, 1);
    for (const Case& c : cases)
    {
        g.ClearCellFlags(0, 0xFFFFFFFFu);
        g.ClearCellFlags(1, 0xFFFFFFFFu);
        g.AddCellFlags(0, c.a);
        g.AddCellFlags(1, c.b);
        EXPECT_EQ(g.CanStep(0, 1), c.can) << std::hex << c.a << " " << c.b;
        EXPECT_EQ(g.CanStep(1, 0), c.can);
    }
}

// Reads past the end return one shared default node, checked by its address. A write that landed
// in it would show up in every later read beyond the array, so such writes must be dropped.
TEST(HexGraph, NodesBeyondTheArrayReadZeroAndIgnoreWrites)
{
    HexGraph g;
    MakeGraph(g, 2, 2);
    EXPECT_EQ(g.GetNodes().GetCount(), 4u);
    g.AddCellFlags(7, 0x1);
    g.SetCellCost(7, 9);
    g.SetCellPosition(7, {1, 2, 3});
    const HexGraphNode& n = g.GetNode(7);
    EXPECT_EQ(&n, &DefaultHexGraphNode());
    EXPECT_EQ(n.flags, 0u);
    EXPECT_EQ(n.extraCost, 0u);
    EXPECT_TRUE(g.GetCellPosition(7) == Vector3(0, 0, 0));
    g.SetCellPosition(3, {1, 2, 3});
    EXPECT_TRUE(g.GetCellPosition(3) == Vector3(1, 2, 3));
}

TEST(HexGraph, FindPathEdgeCases)
{
    HexGraph g;
    MakeGraph(g, 4, 4);
    CDynamicArray<uint32_t> path;
    // The leftover entry shows that the path is emptied even when start and target are the same,
    // which counts as success with no steps.
    path.Add(3);
    EXPECT_TRUE(g.FindPath(path, 5, 5, false, 0));
    EXPECT_TRUE(path.IsEmpty());
    EXPECT_FALSE(g.FindPath(path, 5, 16, false, 0));
    EXPECT_FALSE(g.FindPath(path, 16, 5, false, 0));
    ASSERT_TRUE(g.FindPath(path, 5, 6, false, 0));
    EXPECT_EQ(ToVector(path), std::vector<uint32_t>{6});
    // With the fourth argument true the path runs from the target back and includes the start;
    // with false it runs forward and leaves the start out, as in the {6} above.
    ASSERT_TRUE(g.FindPath(path, 5, 7, true, 0));
    EXPECT_EQ(path[0], 7u);
    EXPECT_EQ(path[path.GetCount() - 1], 5u);
}

// The end cells' flags are lifted for the search as the query says and are
// the same afterwards, whether or not a path was found.
TEST(HexGraph, FindPathQueryFlagsOnTheEndsAndRestore)
{
    struct Case
    {
        uint32_t fromFlags, toFlags, query;
        bool found;
    };
    // Query bits 0x4 and 0x8 lift occupancy from the start and the target, 0x1 and 0x2 lift their
    // 0x1. In the last case 0x100F strips 0x1003 down to 0x1000, which the query's own 0x1000
    // still blocks.
    const Case cases[] = {
        {0x0, 0x2, 0x0, false},
        {0x0, 0x2, 0x8, true},
        {0x0, 0x3, 0x8, true},   // an occupied cell's 0x1 goes with its 0x2
        {0x0, 0x1, 0x8, false},  // 0x1 alone stays
        {0x0, 0x1, 0x2, true},
        {0x0, 0x1, 0x1, false},
        {0x3, 0x0, 0x0, true},   // the start is never entered
        {0x0, 0x2, 0x10, true},
        {0x0, 0x1, 0x40, true},
        {0x0, 0x1000, 0x1000, false},
        {0x0, 0x1003, 0x100F, false},
    };
    for (const Case& c : cases)
    {
        HexGraph g;
        // In a single row there is no way round, so the result depends on the two end cells alone.
        MakeGraph(g, 5, 1);
        g.AddCellFlags(0, c.fromFlags);
        g.AddCellFlags(4, c.toFlags);
        CDynamicArray<uint32_t> path;
        EXPECT_EQ(g.FindPath(path, 0, 4, false, c.query), c.found)
            << std::hex << c.fromFlags << " " << c.toFlags << " q " << c.query;
        EXPECT_EQ(path.IsEmpty(), !c.found);
        EXPECT_EQ(g.GetNode(0).flags, c.fromFlags);
        EXPECT_EQ(g.GetNode(4).flags, c.toFlags);
    }
}

TEST(HexGraph, FloodFillLimits)
{
    HexGraph g;
    MakeGraph(g, 9, 9);
    // Cell 40 is the centre, far enough from the edges that two rings fit whole: 1 + 6 + 12 = 19
    // cells. The limit is exclusive, so limit 3 gives distances 0 to 2 and limit 0 still reaches
    // the start.
    const uint32_t start = 4 + 4 * 9;
    ASSERT_TRUE(g.FloodFill(start, HEX_NO_CELL, 0, 0));
    EXPECT_EQ(ToVector(g.reached), std::vector<uint32_t>{start});
    EXPECT_EQ(g.largestDistance, 0u);

    ASSERT_TRUE(g.FloodFill(start, HEX_NO_CELL, 3, 0));
    // Distance below the limit: exactly the cells at most two steps away.
    CDynamicArray<HexCellStep> within;
    g.grid.CollectConnectedCells(within, nullptr, start, 2);
    EXPECT_EQ(g.reached.GetCount(), within.GetCount());
    EXPECT_EQ(g.reached.GetCount(), 19u);
    for (const HexCellStep& e : within)
        EXPECT_EQ(g.GetDistance(e.cell), e.step);
    EXPECT_EQ(g.largestDistance, 2u);
    EXPECT_EQ(g.limit, 3u);

    // Cell 81 is the first one past the 9 x 9 grid; as start or as target it makes the fill fail.
    EXPECT_FALSE(g.FloodFill(81, HEX_NO_CELL, 3, 0));
    EXPECT_FALSE(g.FloodFill(start, 81, 3, 0));
}

TEST(HexGraph, ExtraCostAddsToTheStepIntoACell)
{
    HexGraph g;
    // The cells form a column, so there is one route: entering cell 1 costs 1 + 5 = 6, then 7 and
    // 8 follow.
    MakeGraph(g, 1, 4);
    g.SetCellCost(1, 5);
    ASSERT_TRUE(g.FloodFill(0, HEX_NO_CELL, HEX_NO_LIMIT, 0));
    EXPECT_EQ(g.GetDistance(1), 6u);
    EXPECT_EQ(g.GetDistance(2), 7u);
    EXPECT_EQ(g.largestDistance, 8u);
}

// A step into a cell whose extra cost would carry the sum past 32 bits is
// refused instead of wrapping round to the cheapest distance.
TEST(HexGraph, HugeExtraCostDoesNotWrapToCheap)
{
    HexGraph g;
    MakeGraph(g, 5, 5);
    const uint32_t s = 12, dear = Walk(g, s, {0}), cheap = Walk(g, s, {1}), t = Walk(g, s, {0, 1});
    ASSERT_TRUE(g.grid.AreCellsNeighbours(t, dear));
    ASSERT_TRUE(g.grid.AreCellsNeighbours(t, cheap));
    // Closing the other cells leaves two routes from s to t, one through dear and one through
    // cheap.
    for (uint32_t c = 0; c < g.grid.cellCount; ++c)
        if (c != s && c != dear && c != cheap && c != t)
            g.AddCellFlags(c, 0x1);
    // 1 + 0xFFFFFFFF would wrap to 0 and make dear look closer than cheap, whose distance is 1 + 5
    // = 6.
    g.SetCellCost(dear, 0xFFFFFFFFu);
    g.SetCellCost(cheap, 5);
    ASSERT_TRUE(g.FloodFill(s, HEX_NO_CELL, HEX_NO_LIMIT, 0));
    EXPECT_EQ(g.GetDistance(dear), HEX_UNREACHED);
    EXPECT_EQ(g.GetDistance(cheap), 6u);
    CDynamicArray<uint32_t> path;
    ASSERT_TRUE(g.FindPath(path, s, t, false, 0));
    EXPECT_EQ(ToVector(path), (std::vector<uint32_t>{cheap, t}));
    // One below the top still fits when no limit is set.
    g.SetCellCost(dear, 0xFFFFFFFDu);
    ASSERT_TRUE(g.FloodFill(s, HEX_NO_CELL, HEX_NO_LIMIT, 0));
    EXPECT_EQ(g.GetDistance(dear), 0xFFFFFFFEu);
    // The sum is now 0xFFFFFFFF, which fits 32 bits but is refused too, so 0xFFFFFFFE is the
    // largest distance a cell can get.
    g.SetCellCost(dear, 0xFFFFFFFEu);
    ASSERT_TRUE(g.FloodFill(s, HEX_NO_CELL, HEX_NO_LIMIT, 0));
    EXPECT_EQ(g.GetDistance(dear), HEX_UNREACHED);
}

// The fill for a target ends after the pass that first reached it: a cell
// improved after its expansion in that pass does not pass the improvement
// on, so the target keeps the pass's distance.
TEST(HexGraph, FloodFillEndsAfterThePassThatFoundTheTarget)
{
    HexGraph g;
    MakeGraph(g, 7, 7);
    const uint32_t s = 1 + 3 * 7;
    // Two routes lead to x: through dear at 1 + 50 + 1 = 52, and through y1 and y2 at 3. Both take
    // few enough steps that x is already waiting to be expanded when the cheaper value arrives.
    const uint32_t dear = Walk(g, s, {0}), x = Walk(g, s, {0, 0}), t = Walk(g, s, {0, 0, 0});
    const uint32_t y1 = Walk(g, s, {5}), y2 = Walk(g, s, {5, 0});
    ASSERT_TRUE(g.grid.AreCellsNeighbours(y2, x));
    const uint32_t open[] = {s, dear, x, t, y1, y2};
    for (uint32_t c = 0; c < g.grid.cellCount; ++c)
        g.AddCellFlags(c, 0x1);
    for (uint32_t c : open)
        g.ClearCellFlags(c, 0x1);
    g.SetCellCost(dear, 50);

    // In the last pass x is expanded at 52 and gives t 53; then y2, at 2, lowers x to 3. The fill
    // stops there, so t never gets 3 + 1 = 4. Without a target another pass follows and t settles
    // at 4.
    ASSERT_TRUE(g.FloodFill(s, t, HEX_NO_LIMIT, 0));
    EXPECT_TRUE(g.found);
    EXPECT_EQ(g.GetDistance(t), 53u);
    EXPECT_EQ(g.GetDistance(x), 3u);
    ASSERT_TRUE(g.FloodFill(s, HEX_NO_CELL, HEX_NO_LIMIT, 0));
    EXPECT_FALSE(g.found);
    EXPECT_EQ(g.GetDistance(t), 4u);
    // Stepping back follows the settled neighbours all the same.
    CDynamicArray<uint32_t> path;
    ASSERT_TRUE(g.FindPath(path, s, t, false, 0));
    EXPECT_EQ(ToVector(path), (std::vector<uint32_t>{y1, y2, x, t}));
}

TEST(HexGraph, FillStopsBeforeAnyPassWhenTheTargetIsANeighbour)
{
    HexGraph g;
    MakeGraph(g, 5, 5);
    // Cell 13 is the first neighbour reached, yet the start's expansion is finished, so all six
    // neighbours are listed. The expected order also fixes the order in which neighbours are
    // visited.
    ASSERT_TRUE(g.FloodFill(12, 13, HEX_NO_LIMIT, 0));
    EXPECT_TRUE(g.found);
    // Only the start's own expansion ran.
    EXPECT_EQ(ToVector(g.reached), (std::vector<uint32_t>{12, 13, 17, 11, 6, 7, 8}));
}

TEST(HexGraph, StepBackPrefersTheFirstDirection)
{
    HexGraph g;
    MakeGraph(g, 5, 5);
    CDynamicArray<uint32_t> path;
    // 13 (direction 2 of 14) and 8 (direction 3) are both one step from 12.
    ASSERT_TRUE(g.FindPath(path, 12, 14, false, 0));
    EXPECT_EQ(ToVector(path), (std::vector<uint32_t>{13, 14}));
    // GetStepBack picks the neighbour with the lowest distance, ties going to the lowest
    // direction. It does not compare with the cell's own distance, so even the start, at 0, gets
    // an answer.
    ASSERT_TRUE(g.FloodFill(12, HEX_NO_CELL, HEX_NO_LIMIT, 0));
    EXPECT_EQ(g.GetStepBack(14), 13u);
    EXPECT_EQ(g.GetStepBack(12), 13u);  // the start's neighbours all have 1
    EXPECT_EQ(g.GetStepBack(25), HEX_NO_CELL);
    // Unreached neighbours never qualify.
    ASSERT_TRUE(g.FloodFill(12, HEX_NO_CELL, 1, 0));
    EXPECT_EQ(g.GetStepBack(0), HEX_NO_CELL);
}

TEST(HexGraph, GetReachableCellsStartsWithTheStart)
{
    HexGraph g;
    MakeGraph(g, 5, 5);
    g.AddCellFlags(13, 0x1);
    CDynamicArray<uint32_t> out;
    // The stale 99 must vanish. Limit 2 then gives the start and its neighbours at distance 1,
    // without the blocked 13. A start beyond the grid still returns true, but with an empty list.
    out.Add(99);
    EXPECT_TRUE(g.GetReachableCells(0, 2, 12, out));
    EXPECT_EQ(ToVector(out), (std::vector<uint32_t>{12, 17, 11, 6, 7, 8}));
    EXPECT_TRUE(g.GetReachableCells(0, 2, 25, out));
    EXPECT_TRUE(out.IsEmpty());
}

TEST(HexGraph, BuildBlockedSetSetsOnlyBlockedBitsBelowItsSize)
{
    HexGraph g;
    MakeGraph(g, 3, 3);
    g.AddCellFlags(1, 0x2);
    g.AddCellFlags(7, 0x1);
    HexBitSet set;
    // The set is smaller than the 9 cells, so blocked cell 7 has no bit and must be skipped. Bit 4
    // is set beforehand although cell 4 is free: it survives because the call only sets bits and
    // never clears them.
    set.Resize(6);
    set.Set(4);
    g.BuildBlockedSet(set, 0);
    std::vector<bool> bits;
    for (uint32_t i = 0; i < 6; ++i)
        bits.push_back(set.Test(i));
    EXPECT_EQ(bits, (std::vector<bool>{false, true, false, false, true, false}));
    HexBitSet occupiedFree;
    occupiedFree.Resize(9);
    g.BuildBlockedSet(occupiedFree, 0x10);
    EXPECT_FALSE(occupiedFree.Test(1));
    EXPECT_TRUE(occupiedFree.Test(7));
}

TEST(HexGraph, ScopedCellFlagsUndoOnlyWhatTheySet)
{
    HexGraph g;
    MakeGraph(g, 4, 1);
    g.AddCellFlags(1, 0x1);
    {
        CDynamicArray<uint32_t> cells;
        for (uint32_t c : {0u, 1u, 2u, 9u})
            cells.Add(c);
        // Cell 1 already carries 0x1 and is not recorded; otherwise leaving the scope would clear
        // a flag that was there before. Cell 9 is recorded although it has no node, which does no
        // harm as writes to it are ignored.
        ScopedCellFlags scoped(0x1, cells, &g);
        EXPECT_EQ(ToVector(scoped.GetCells()), (std::vector<uint32_t>{0, 2, 9}));
        EXPECT_EQ(g.GetNode(0).flags, 0x1u);
        EXPECT_EQ(g.GetNode(2).flags, 0x1u);
    }
    EXPECT_EQ(g.GetNode(0).flags, 0u);
    EXPECT_EQ(g.GetNode(1).flags, 0x1u);
    EXPECT_EQ(g.GetNode(2).flags, 0u);

    g.AddCellFlags(3, 0x3);
    CDynamicArray<uint32_t> none;
    // Here the object works the other way: AddIfMatching takes 0x1 off a cell that has it and
    // records the cell. Cell 3 goes from 0x3 to 0x2 and back on Restore, while cell 2 lacks the
    // flag and is passed over.
    ScopedCellFlags freed(0x1, none, &g);
    freed.AddIfMatching(3);
    freed.AddIfMatching(2);
    EXPECT_EQ(ToVector(freed.GetCells()), std::vector<uint32_t>{3});
    EXPECT_EQ(g.GetNode(3).flags, 0x2u);
    freed.Restore();
    EXPECT_EQ(g.GetNode(3).flags, 0x3u);
    EXPECT_TRUE(freed.GetCells().IsEmpty());
}

TEST(HexGraph, MarkBorder)
{
    struct Case
    {
        uint32_t w, h, n;
        uint32_t marked;
    };
    // The unmarked part is (w - 2n) * (h - 2n) cells while both factors are positive: 5 x 4 with n
    // 1 leaves 3 * 2, so 14 are marked. Once either factor reaches 0 the whole grid is marked,
    // also for n 9.
    const Case cases[] = {
        {5, 4, 0, 0}, {5, 4, 1, 5 * 4 - 3 * 2}, {5, 4, 2, 20}, {5, 4, 9, 20}, {1, 1, 1, 1}, {6, 7, 2, 42 - 2 * 3},
    };
    for (const Case& c : cases)
    {
        HexGraph g;
        MakeGraph(g, c.w, c.h);
        g.MarkBorder(0x100, c.n);
        uint32_t marked = 0;
        for (uint32_t i = 0; i < g.grid.cellCount; ++i)
        {
            uint32_t column = i % c.w, row = i / c.w;
            // Adding n on the left avoids w - n, which would wrap in unsigned arithmetic for width
            // 5 and n 9.
            bool border = column < c.n || row < c.n || column + c.n >= c.w || row + c.n >= c.h;
            EXPECT_EQ(g.GetNode(i).flags, border ? 0x100u : 0u) << i;
            marked += g.GetNode(i).flags != 0;
        }
        EXPECT_EQ(marked, c.marked);
    }
}

TEST(HexGraph, FreeReleasesTheArraysAndKeepsTheGrid)
{
    HexGraph g;
    MakeGraph(g, 4, 4);
    g.SetCellCost(3, 2);
    // A fill that finds its target first gives the search fields values that Free has to reset.
    ASSERT_TRUE(g.FloodFill(0, 15, HEX_NO_LIMIT, 0));
    g.Free();
    EXPECT_EQ(g.GetNodes().GetCount(), 0u);
    EXPECT_EQ(g.distances.GetCount(), 0u);
    EXPECT_EQ(g.reached.GetCount(), 0u);
    EXPECT_EQ(g.largestDistance, 0u);
    EXPECT_EQ(g.limit, 0u);
    EXPECT_EQ(g.target, HEX_NO_CELL);
    EXPECT_FALSE(g.found);
    EXPECT_FALSE(g.changed);
    EXPECT_EQ(g.grid.cellCount, 16u);
}

// FindPath's fill may stop once the target is reached where every extra
// cost is 0; on random graphs it must give the path of the whole fill.
TEST(HexGraph, FindPathMatchesTheLiteralFillOnRandomGraphs)
{
    const uint32_t flagChoices[] = {0x1, 0x2, 0x20, 0x40, 0x80, 0x10, 0x1000, 0x2000, 0x3};
    const uint32_t queries[] = {0x0, 0xC, 0x3, 0x10, 0x20, 0x1000, 0x101F, 0x2030, 0x40};
    // The graphs depend on the number and order of draws from this seed, so adding or moving a
    // draw changes the later rounds and the count checked at the end.
    uint32_t state = 7;
    int found = 0;
    for (int round = 0; round < 160; ++round)
    {
        HexGraph g;
        const uint32_t w = 1 + NextRandom(state) % 30, h = 1 + NextRandom(state) % 30;
        // From open fields to crowded ones.
        const uint32_t density = 2 + round % 7;
        MakeGraph(g, w, h);
        // Even rounds keep every extra cost at 0, the case where FindPath may stop early; odd
        // rounds give about a third of the cells a cost of 0 to 5.
        const bool costs = round % 2 == 1;
        for (uint32_t c = 0; c < g.grid.cellCount; ++c)
        {
            if (NextRandom(state) % density == 0)
                g.AddCellFlags(c, flagChoices[NextRandom(state) % 9]);
            if (costs && NextRandom(state) % 3 == 0)
                g.SetCellCost(c, NextRandom(state) % 6);
        }
        for (int pair = 0; pair < 20; ++pair)
        {
            const uint32_t a = NextRandom(state) % g.grid.cellCount, b = NextRandom(state) % g.grid.cellCount;
            const uint32_t q = queries[NextRandom(state) % 9];
            CDynamicArray<uint32_t> path;
            const bool ok = g.FindPath(path, a, b, false, q);

            // The same search by hand: the whole fill, then the steps back.
            HexGraph literal;
            // The flags are lifted on a copy, so nothing has to be restored and g stays as
            // FindPath left it.
            literal.grid = g.grid;
            literal.SizeToGrid();
            for (uint32_t c = 0; c < g.grid.cellCount; ++c)
            {
                literal.AddCellFlags(c, g.GetNode(c).flags);
                literal.SetCellCost(c, g.GetNode(c).extraCost);
            }
            for (uint32_t end : {a, b})
            {
                const uint32_t lift = end == a ? 0x4 : 0x8, free = end == a ? 0x1 : 0x2;
                if (q & lift)
                {
                    // 0x2 must be tested before it is cleared, since it decides whether 0x1 goes
                    // too: 0x3 becomes 0, but 0x1 alone stays.
                    if (literal.GetNode(end).flags & 0x2)
                        literal.ClearCellFlags(end, 0x1);
                    literal.ClearCellFlags(end, 0x2);
                }
                if (q & free)
                    literal.ClearCellFlags(end, 0x1);
            }
            std::vector<uint32_t> expected;
            bool expectedOk = a == b;
            // The target is tested after the lifting. FloodFill's result only says that the fill
            // ran, so found has to be checked before stepping back.
            if (a != b && !literal.IsBlocked(b, q) && literal.FloodFill(a, b, HEX_NO_LIMIT, q) && literal.found)
            {
                // Inserting at the front turns the steps back into forward order, and stopping at
                // a leaves the start out, as FindPath does with false.
                for (uint32_t c = b; c != a; c = literal.GetStepBack(c))
                    expected.insert(expected.begin(), c);
                expectedOk = true;
            }
            ASSERT_EQ(ok, expectedOk) << "round " << round << " " << a << " -> " << b << " q " << q;
            ASSERT_EQ(ToVector(path), expected) << "round " << round << " " << a << " -> " << b << " q " << q;
            found += ok && a != b;
        }
    }
    // Of the 3200 searches more than 800 must find a real path, so that agreement on failures
    // alone cannot pass the test.
    EXPECT_GT(found, 800);
}
