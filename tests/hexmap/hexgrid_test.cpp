/*
 * Checks a grid of flat-topped hexagons in the xz plane, whose cells are numbered column plus row
 * times width and whose odd columns sit half a row further along z. The tests build grids with
 * MakeGrid and go from metrics, neighbours and point lookup to radius tests, region floods and
 * path searches, then to reading point arrays and the self-test registry. Small converters carry
 * the engine's arrays and bit sets to and from standard containers, so that results compare in
 * order. Region and path searches share one process-wide scratch set, which the tests inspect
 * after searching.
 */
#include "hexmap/zp_hexgrid.h"

#include "base/binary_io.h"
#include "kernel/math/zp_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {
// Half the square root of three: the distance from the centre of a hexagon of size 1 to its flat
// edge. Rows are therefore 2 * kH * size apart.
constexpr float kH = 0.8660254f;

HexGrid MakeGrid(uint32_t w, uint32_t h, float s = 1.0f)
{
    HexGrid g;
    g.Init({w, h, s});
    return g;
}

// The comparison is order-sensitive on purpose: the order in which cells are collected is part of
// what the tests pin down.
std::vector<uint32_t> ArrayToVector(const CDynamicArray<uint32_t>& a)
{
    return std::vector<uint32_t>(a.begin(), a.end());
}

// Turns the steps into pairs, which compare member by member, so one assertion covers both the
// order of the cells and the step at which each was reached.
std::vector<std::pair<uint32_t, uint32_t>> ToPairs(const CDynamicArray<HexCellStep>& a)
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const HexCellStep& e : a)
        out.emplace_back(e.cell, e.step);
    return out;
}

CDynamicArray<uint32_t> Cells(std::initializer_list<uint32_t> cells)
{
    CDynamicArray<uint32_t> a;
    for (uint32_t c : cells)
        a.Add(c);
    return a;
}

// The size matters as much as the bits: a set shorter than the grid is a case of its own for the
// searches, so tests pass sizes below the cell count deliberately.
HexBitSet Bits(uint32_t size, std::initializer_list<uint32_t> set = {})
{
    HexBitSet b;
    b.Resize(size);
    for (uint32_t c : set)
        b.Set(c);
    return b;
}

// Every region search must leave the process-wide scratch set clear.
void ExpectScratchClear()
{
    // The set outlives a single test, so a bit left behind by one search would still be there when
    // a later one starts, even on another grid.
    EXPECT_FALSE(HexScratchBitSetForTest().AnySet());
}
} // namespace

// For size 2 the columns are 1.5 * 2 = 3 apart and the rows 2 * kH * 2, about 3.46; half of that
// is the shift of the odd columns.
TEST(HexGrid, InitComputesTheSevenMetrics)
{
    HexGrid g = MakeGrid(7, 5, 2.0f);
    EXPECT_EQ(g.cellCount, 35u);
    EXPECT_FLOAT_EQ(g.columnStep, 3.0f);
    EXPECT_FLOAT_EQ(g.rowStep, 2.0f * kH * 2.0f);
    EXPECT_FLOAT_EQ(g.halfRowStep, 2.0f * kH);
}

TEST(HexGrid, CellCentreAndNeighboursOfAnOddColumn)
{
    HexGrid g = MakeGrid(3, 3, 2.0f);
    Vector3 c = HexCellCenter(g, 1);
    EXPECT_FLOAT_EQ(c.x, 3.0f);
    EXPECT_FLOAT_EQ(c.y, 0.0f);
    EXPECT_FLOAT_EQ(c.z, 2.0f * kH);
    // Cell 1 is in odd column 1, so its neighbour at direction 0 is one column right and one row
    // up: column 2, row 1. Direction 3 goes to the left column on the same row.
    EXPECT_EQ(g.GetNeighbour(1, 0), 2u + 1u * 3u);
    EXPECT_EQ(g.GetNeighbour(1, 3), 0u);
    EXPECT_EQ(g.GetNeighbour(1, 6), HEX_NO_CELL);
    // Cell 9 is the first index past a 3 x 3 grid, and direction 6 above is the first past the six
    // directions. Both must give HEX_NO_CELL.
    EXPECT_EQ(g.GetNeighbour(9, 0), HEX_NO_CELL);
}

// Every neighbour lies one centre distance away at the bearing of its
// direction, exists exactly when it is inside the grid, and the neighbour
// relation and the direction queries agree with the table.
TEST(HexGrid, NeighbourTableMatchesBearingsAndRelations)
{
    HexGrid g = MakeGrid(6, 5);
    for (uint32_t cell = 0; cell < g.cellCount; ++cell)
    {
        Vector3 c = HexCellCenter(g, cell);
        for (uint32_t k = 0; k < 6; ++k)
        {
            // Direction 0 points to 30 degrees from x towards z, and each further one adds 60, so
            // direction 1 is straight up the column and direction 4 straight down.
            float angle = (30.0f + 60.0f * float(k)) * 3.14159265f / 180.0f;
            Vector3 expected = c + Vector3(std::cos(angle), 0.0f, std::sin(angle)) * (2.0f * kH);
            uint32_t n = g.GetNeighbour(cell, k);
            // The margin of 0.5 absorbs rounding but is less than half a row (0.866 here), so a
            // neighbour that is one shifted row outside is still told apart.
            bool inside = expected.x > -0.5f && expected.x < 1.5f * 5 + 0.5f && expected.z > -0.5f &&
                          expected.z < g.rowStep * 4 + g.halfRowStep + 0.5f;
            ASSERT_EQ(n != HEX_NO_CELL, inside) << cell << " dir " << k;
            if (n == HEX_NO_CELL)
                continue;
            Vector3 nc = HexCellCenter(g, n);
            EXPECT_NEAR(nc.x, expected.x, 1e-4f);
            EXPECT_NEAR(nc.z, expected.z, 1e-4f);
            EXPECT_EQ(g.GetDirectionBetween(cell, n), int32_t(k));
        }
        // Runs over all pairs, the cell itself included, so the table, the yes-or-no query and
        // both direction queries cannot disagree unnoticed.
        for (uint32_t other = 0; other < g.cellCount; ++other)
        {
            int32_t dir = -1;
            bool isNeighbour = g.FindDirection(cell, other, dir);
            EXPECT_EQ(g.AreCellsNeighbours(cell, other), isNeighbour) << cell << " " << other;
            EXPECT_EQ(g.GetDirectionBetween(cell, other), isNeighbour ? dir : -1);
        }
    }
}

TEST(HexGrid, NeighbourListsInDirectionOrder)
{
    struct Case
    {
        uint32_t cell;
        std::vector<uint32_t> neighbours;
    };
    HexGrid g = MakeGrid(4, 4);
    // The lists skip missing neighbours without leaving gaps. Cell 5 is column 1, row 1:
    // directions 0 to 5 give 10, 9, 8, 4, 1, 6. For cell 6 in an even column, direction 0 stays on
    // the row and gives 7.
    const Case cases[] = {
        {3, {7, 6, 2}},            // corner in an odd column: three neighbours
        {0, {1, 4}},               // corner in an even column
        {5, {10, 9, 8, 4, 1, 6}},  // inside, odd column
        {6, {7, 10, 5, 1, 2, 3}},  // inside, even column
    };
    for (const Case& c : cases)
    {
        CDynamicArray<uint32_t> list;
        EXPECT_TRUE(g.GetNeighbours(c.cell, list));
        EXPECT_EQ(ArrayToVector(list), c.neighbours) << c.cell;
    }
    // An outside cell must fail before the output is touched, so the 99 put in beforehand
    // survives.
    CDynamicArray<uint32_t> kept = Cells({99});
    EXPECT_FALSE(g.GetNeighbours(16, kept));
    EXPECT_EQ(ArrayToVector(kept), std::vector<uint32_t>{99});
}

TEST(HexGrid, CellIsNoNeighbourOfItself)
{
    HexGrid g = MakeGrid(4, 4);
    EXPECT_FALSE(g.AreCellsNeighbours(5, 5));
    EXPECT_EQ(g.GetDirectionBetween(5, 5), -1);
    EXPECT_EQ(g.GetDirectionBetween(HEX_NO_CELL, 5), -1);
    // A value that is no direction, so that a write on failure would show.
    int32_t dir = 7;
    EXPECT_FALSE(g.FindDirection(16, 5, dir));
    EXPECT_EQ(dir, 7);
}

TEST(HexGrid, CollectCellsInDirectionFollowsTheLineToTheEdge)
{
    HexGrid g = MakeGrid(5, 5);
    // The 42 must vanish: the call replaces the list's contents instead of appending to them.
    CDynamicArray<uint32_t> list = Cells({42});
    // From 7 (column 2, row 1) away from 2 (below it): straight up the column.
    EXPECT_TRUE(g.CollectCellsInDirection(list, 7, 2, 10));
    EXPECT_EQ(ArrayToVector(list), (std::vector<uint32_t>{12, 17, 22}));
    // The last argument caps the number of cells, so the same line stops after two.
    EXPECT_TRUE(g.CollectCellsInDirection(list, 7, 2, 2));
    EXPECT_EQ(ArrayToVector(list), (std::vector<uint32_t>{12, 17}));
    // Cell 20 is not next to 7, so there is no direction to follow; the call fails and still
    // empties the list.
    EXPECT_FALSE(g.CollectCellsInDirection(list, 7, 20, 3));
    EXPECT_TRUE(list.IsEmpty());
    // Going from 17 to 22 and on leaves the 5-row grid at once, and a line without a single cell
    // counts as failure.
    EXPECT_FALSE(g.CollectCellsInDirection(list, 22, 17, 3));
}

TEST(HexGrid, CellIndexFromPositionEdgeCases)
{
    struct Case
    {
        float x, z;
        uint32_t cell;
    };
    const float s = 2.0f, H = s * kH;
    HexGrid g = MakeGrid(4, 3, s);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The slanted edge of cell 0 runs from (s, 0) to (0.5 s, H). At x = 0.55 s it is at 0.9 H, so
    // z = 0.5 H is still cell 0; at x = 0.95 s it is at 0.1 H, so z = 0.95 H has crossed into
    // column 1.
    const Case cases[] = {
        {0.0f, 0.0f, 0},
        {-0.9f * s, 0.0f, 0},
        {-1.01f * s, 0.0f, HEX_NO_CELL},
        {0.0f, -1.01f * H, HEX_NO_CELL},
        // The corner triangle between column 0 and the odd column 1 just
        // above row 0's top edge belongs to column 1.
        {0.95f * s, 0.95f * H, 1},
        {0.55f * s, 0.5f * H, 0},
        {1.5f * s, H, 1},
        {3.0f * s, 2.0f * H, 4 + 2},
        // Not a number, infinities and far coordinates give no cell instead
        // of an undefined conversion.
        {nan, 0.0f, HEX_NO_CELL},
        {0.0f, nan, HEX_NO_CELL},
        {inf, 0.0f, HEX_NO_CELL},
        {0.0f, inf, HEX_NO_CELL},
        {-inf, 0.0f, HEX_NO_CELL},
        {1e30f, 0.0f, HEX_NO_CELL},
        {0.0f, 1e30f, HEX_NO_CELL},
        {1e10f, 1e10f, HEX_NO_CELL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(g.CellIndexFromPosition(c.x, c.z), c.cell) << c.x << ", " << c.z;
}

// A point inside a hexagon of the grid lies nearer its centre than any
// other lattice centre: the exact rule must agree with the nearest centre.
TEST(HexGrid, CellIndexFromPositionMatchesNearestCentre)
{
    HexGrid g = MakeGrid(9, 7, 1.5f);
    // The grid inside a larger one, shifted by 4 columns (keeping the column
    // parity) and 3 rows.
    HexGrid lattice = MakeGrid(17, 13, 1.5f);
    // The shift is an even number of columns because an odd one would swap the raised and unraised
    // columns, and the two grids would no longer line up.
    Vector3 shift = HexCellCenter(lattice, 4 + 3 * 17);
    uint32_t state = 12345;
    int checked = 0;
    for (int i = 0; i < 20000; ++i)
    {
        state = state * 1103515245u + 12345u;
        // The low 8 bits of the state are dropped, and the 24 left fit a float exactly. Samples
        // cover x from -3 to 17, which passes the small grid on both sides but stays well inside
        // the lattice.
        float x = -3.0f + float(state >> 8) / float(1 << 24) * 20.0f;
        state = state * 1103515245u + 12345u;
        float z = -3.0f + float(state >> 8) / float(1 << 24) * 22.0f;
        // The second-best distance is kept as well, because its closeness to the best one shows
        // how near the point is to an edge.
        float best = 1e9f, second = 1e9f;
        uint32_t bestCell = 0;
        for (uint32_t c = 0; c < lattice.cellCount; ++c)
        {
            Vector3 p = HexCellCenter(lattice, c) - shift;
            float d = (p.x - x) * (p.x - x) + (p.z - z) * (p.z - z);
            if (d < best)
            {
                second = best;
                best = d;
                bestCell = c;
            }
            else if (d < second)
                second = d;
        }
        if (second - best < 1e-3f)
            continue;  // too near an edge to tell
        // Signed, because lattice cells left of or below the small grid give negative columns or
        // rows, which must map to HEX_NO_CELL and not wrap.
        int64_t column = int64_t(bestCell % 17) - 4, row = int64_t(bestCell / 17) - 3;
        uint32_t expected = column >= 0 && column < 9 && row >= 0 && row < 7 ? uint32_t(column + row * 9) : HEX_NO_CELL;
        ASSERT_EQ(g.CellIndexFromPosition(x, z), expected) << x << ", " << z;
        ++checked;
    }
    // Keeps the skip above honest: if it discarded too many samples the test could pass while
    // checking little.
    EXPECT_GT(checked, 19000);
}

TEST(HexGrid, CellFromPointRectangleRule)
{
    struct Case
    {
        float x, z;
        uint32_t cell;
    };
    const float s = 1.0f;
    HexGrid g = MakeGrid(4, 3, s);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Here a cell is a rectangle 1.5 s wide and one row high around its centre, not the hexagon.
    // The point (-0.74, -0.86) belongs to cell 0, although the hexagon's edge at that x is already
    // at about z = -0.45.
    const Case cases[] = {
        {0.0f, 0.0f, 0},
        {-0.74f, -0.86f, 0},
        {-0.76f, 0.0f, HEX_NO_CELL},
        {0.0f, -0.87f, HEX_NO_CELL},
        {1.5f, -0.01f, HEX_NO_CELL},  // odd column below z = 0
        {1.5f, 0.0f, 1},
        {0.75f, 0.5f, 1},  // the boundary goes to the larger-x column
        {1.5f, 1.75f, 1 + 4},
        {4.5f, 1.0f, 3},
        {5.3f, 1.0f, HEX_NO_CELL},
        {0.0f, 3.0f * 1.7320508f, HEX_NO_CELL},
        {nan, 0.0f, HEX_NO_CELL},
        {0.0f, nan, HEX_NO_CELL},
        {inf, 0.0f, HEX_NO_CELL},
        {0.0f, inf, HEX_NO_CELL},
        {1e30f, 1e30f, HEX_NO_CELL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(g.CellFromPoint({c.x, 0.0f, c.z}), c.cell) << c.x << ", " << c.z;
}

TEST(HexGrid, CornersMatchWithinATenthAndSnapExactly)
{
    struct Case
    {
        Vector3 offset;
        bool corner;
        Vector3 snapped;
    };
    const float s = 2.0f, H = s * kH;
    HexGrid g = MakeGrid(2, 2, s);
    // The tolerance holds for each axis on its own: being 0.09 off in both x and z passes, though
    // the distance is about 0.127, while 0.11 on one axis fails. A height of 0.2 fails as well.
    const Case cases[] = {
        {{s + 0.05f, 0.05f, 0.05f}, true, {s, 0.0f, 0.0f}},
        {{-s + 0.09f, 0.0f, -0.09f}, true, {-s, 0.0f, 0.0f}},
        {{-0.5f * s - 0.05f, 0.05f, -H + 0.05f}, true, {-0.5f * s, 0.0f, -H}},
        {{0.5f * s, 0.0f, H}, true, {0.5f * s, 0.0f, H}},
        {{0.5f * s, 0.0f, 0.0f}, false, {}},
        {{s, 0.2f, 0.0f}, false, {}},
        {{s + 0.11f, 0.0f, 0.0f}, false, {}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(g.IsCornerOffset(c.offset), c.corner);
        Vector3 v = c.offset;
        EXPECT_EQ(g.SnapToCorner(v), c.corner);
        // A match also sets the height to zero; a miss must leave the vector as it was.
        EXPECT_TRUE(v == (c.corner ? c.snapped : c.offset));
    }
}

TEST(HexGrid, BoundsCoverEveryHexagon)
{
    struct Case
    {
        uint32_t w, h;
        Vector3 min, max;
    };
    const float s = 2.0f, H = s * kH;
    // Only a grid with an odd column gets the extra half row on top. One row of three columns ends
    // at 2 H, a single cell at H. With two rows the odd column's upper centre is at 3 H and its
    // edge at 4 H.
    const Case cases[] = {
        {1, 1, {-s, 0, -H}, {s, 0, H}},
        {3, 1, {-s, 0, -H}, {3 * s + s, 0, 2 * H}},
        {2, 2, {-s, 0, -H}, {1.5f * s + s, 0, 2 * H + H + H}},
        {3, 2, {-s, 0, -H}, {3 * s + s, 0, 2 * H + H + H}},
    };
    for (const Case& c : cases)
    {
        HexGrid g = MakeGrid(c.w, c.h, s);
        Vector3 min, max;
        g.GetBounds(min, max);
        EXPECT_NEAR(min.x, c.min.x, 1e-5f);
        EXPECT_NEAR(min.z, c.min.z, 1e-5f);
        EXPECT_NEAR(max.x, c.max.x, 1e-5f);
        EXPECT_NEAR(max.z, c.max.z, 1e-5f) << c.w << "x" << c.h;
    }
}

TEST(HexGrid, HexFanPointsAndTriangles)
{
    HexFan fan;
    HexGrid::BuildHexFan(fan, 2.0f);
    // Point 0 is the centre; points 1 to 6 are the corners at 60, 120 and so on up to 360 degrees,
    // so point 3 lies on -x and point 6 on +x.
    EXPECT_TRUE(fan.points[0] == Vector3(0, 0, 0));
    EXPECT_NEAR(fan.points[1].x, 1.0f, 1e-5f);
    EXPECT_NEAR(fan.points[1].z, 2.0f * kH, 1e-5f);
    EXPECT_NEAR(fan.points[3].x, -2.0f, 1e-5f);
    EXPECT_NEAR(fan.points[6].x, 2.0f, 1e-5f);
    EXPECT_NEAR(fan.points[6].z, 0.0f, 1e-5f);
    // Each triangle names the later corner before the earlier one, which fixes the winding; the
    // last one wraps round from corner 6 to corner 1.
    const uint32_t expected[6][3] = {{0, 2, 1}, {0, 3, 2}, {0, 4, 3}, {0, 5, 4}, {0, 6, 5}, {0, 1, 6}};
    for (int k = 0; k < 6; ++k)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(fan.triangles[k][i], expected[k][i]);
}

TEST(HexGrid, DirectionMatricesTurnByTheirTable)
{
    // Cosine and sine of 0, 60, 120, 180, 240 and 300 degrees: direction k turns by 60 k, not by
    // the bearing of 30 + 60 k used for neighbours.
    const float cs[6][2] = {{1, 0}, {0.5f, kH}, {-0.5f, kH}, {-1, 0}, {-0.5f, -kH}, {0.5f, -kH}};
    for (uint32_t k = 0; k < 6; ++k)
    {
        Matrix4 m;
        ASSERT_TRUE(HexGrid::BuildDirectionMatrix(k, m));
        // Just the four turning elements are set; the rest comes from the default constructor, so
        // the comparison also checks that the built matrix leaves them at their defaults.
        Matrix4 expected;
        expected(0, 0) = cs[k][0];
        expected(0, 2) = -cs[k][1];
        expected(2, 0) = cs[k][1];
        expected(2, 2) = cs[k][0];
        EXPECT_TRUE(m == expected) << k;
        EXPECT_TRUE(HexDirectionMatrix(k) == expected) << k;
    }
    // The marked element shows that an index past the sixth direction fails without writing to the
    // matrix.
    Matrix4 kept;
    kept(3, 0) = 5.0f;
    EXPECT_FALSE(HexGrid::BuildDirectionMatrix(6, kept));
    EXPECT_EQ(kept(3, 0), 5.0f);
}

TEST(HexGrid, RadiusTest)
{
    struct Case
    {
        uint32_t a, b, r;
        bool within;
    };
    HexGrid g = MakeGrid(6, 6);
    // The radius counts distances between adjacent centres. Cells 14 and 16 are 3 s apart, and 3 /
    // 1.732 is about 1.73, so radius 1 misses and radius 2 reaches.
    const Case cases[] = {
        {14, 14, 0, true},
        {2, 14, 2, true},    // two rows apart in one column
        {2, 14, 1, false},
        {14, 15, 1, true},   // neighbours
        {14, 15, 0, false},
        {14, 16, 1, false},  // two columns apart on one row: sqrt(3) centre distances
        {14, 16, 2, true},
        {14, 36, 5, false},  // outside
        {36, 14, 5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(g.IsCellWithinRadius(c.a, c.b, c.r), c.within) << c.a << " " << c.b << " r " << c.r;
}

// The squares of a grid near the 32-bit cell limit reach past 64 bits.
TEST(HexGrid, RadiusTestOnTheLargestGridDoesNotOverflow)
{
    HexGrid tall = MakeGrid(1, 0xFFFFFFFFu);
    uint32_t last = tall.cellCount - 1;
    // In a single column the last cell is exactly 0xFFFFFFFE rows from the first, so that radius
    // just reaches it and one less must not. A wrapped square could turn either answer round.
    EXPECT_TRUE(tall.IsCellWithinRadius(0, last, 0xFFFFFFFEu));
    EXPECT_FALSE(tall.IsCellWithinRadius(0, last, 0xFFFFFFFDu));
    EXPECT_FALSE(tall.IsCellWithinRadius(0, last, 3));
}

TEST(HexGrid, CollectCellsInRadiusScansRowsThenColumns)
{
    HexGrid g = MakeGrid(5, 5);
    CDynamicArray<uint32_t> list;
    EXPECT_EQ(g.CollectCellsInRadius(0, 12, list), 1u);
    // The list is appended to, and cells already in it are neither added again nor counted, so the
    // second identical call returns 0.
    EXPECT_EQ(g.CollectCellsInRadius(0, 12, list), 0u);
    EXPECT_EQ(ArrayToVector(list), std::vector<uint32_t>{12});
    EXPECT_EQ(g.CollectCellsInRadius(1, 12, list), 6u);
    // Cell 12 stays in front from the earlier call; the six new cells follow by rising index, not
    // in direction order.
    EXPECT_EQ(ArrayToVector(list), (std::vector<uint32_t>{12, 6, 7, 8, 11, 13, 17}));
    CDynamicArray<uint32_t> corner;
    EXPECT_EQ(g.CollectCellsInRadius(1, 0, corner), 3u);
    EXPECT_EQ(ArrayToVector(corner), (std::vector<uint32_t>{0, 1, 5}));
    EXPECT_EQ(g.CollectCellsInRadius(3, 25, corner), 0u);
}

TEST(HexGrid, AreCellsConnectedNeedsBothRadiusAndSteps)
{
    HexGrid g = MakeGrid(20, 20);
    uint32_t a = 2 + 8 * 20, b = a;
    // Eight steps zig-zagging along directions 0 and 5: 4 x sqrt(3) < 7
    // centre distances away, yet eight steps.
    for (int i = 0; i < 8; ++i)
        b = g.GetNeighbour(b, i % 2 ? 5 : 0);
    // The zig-zag must have stayed inside the grid, or the distances below would say nothing.
    ASSERT_NE(b, HEX_NO_CELL);
    EXPECT_TRUE(g.IsCellWithinRadius(a, b, 7));
    EXPECT_FALSE(g.AreCellsConnected(a, b, 7));
    ExpectScratchClear();
    EXPECT_TRUE(g.AreCellsConnected(a, b, 8));
    ExpectScratchClear();
    EXPECT_TRUE(g.AreCellsConnected(a, a, 0));
    EXPECT_TRUE(g.AreCellsConnected(a, g.GetNeighbour(a, 3), 1));
    // Cell 400 is the first index past the 20 x 20 grid, so no number of steps connects it.
    EXPECT_FALSE(g.AreCellsConnected(a, 400, 30));
    ExpectScratchClear();
}

TEST(HexGrid, BuildRegionMaskGrowsInWavesInDirectionOrder)
{
    HexGrid g = MakeGrid(5, 5);
    CDynamicArray<HexCellStep> list;
    // The caller seeds the list, and the search grows it in place: the seed stays in front with
    // step 0.
    list.Add({12, 0});
    HexBitSet blocked = Bits(25, {13, 6});
    // Cell 12 meets its neighbours in direction order 13, 17, 11, 6, 7, 8. With 13 and 6 blocked,
    // 17, 11, 7 and 8 remain.
    g.BuildRegionMask(1, &blocked, list);
    using P = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(ToPairs(list), (P{{12, 0}, {17, 1}, {11, 1}, {7, 1}, {8, 1}}));
    ExpectScratchClear();
    // A blocked set shorter than the grid blocks the cells beyond it.
    CDynamicArray<HexCellStep> shortList;
    shortList.Add({0, 0});
    // No bit is set, yet with size 2 only cells 0 and 1 are open, so the search ends after one
    // step although five are allowed.
    HexBitSet shortSet = Bits(2);
    g.BuildRegionMask(5, &shortSet, shortList);
    EXPECT_EQ(ToPairs(shortList), (P{{0, 0}, {1, 1}}));
    ExpectScratchClear();
}

TEST(HexGrid, CollectConnectedCellsFromABlockedStartLeavesItOut)
{
    HexGrid g = MakeGrid(1, 5);
    CDynamicArray<HexCellStep> list;
    HexBitSet blocked = Bits(5, {2, 3});
    // The blocked start still spreads: 3 is blocked, 1 is reached in one step and 0 in two. Only
    // then is 2 itself left out of the result.
    g.CollectConnectedCells(list, &blocked, 2, 3);
    using P = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(ToPairs(list), (P{{1, 1}, {0, 2}}));
    ExpectScratchClear();
    // Without a blocked set everything is open and the start is kept. The result replaces the
    // previous contents; the cell above comes before the one below.
    g.CollectConnectedCells(list, nullptr, 2, 1);
    EXPECT_EQ(ToPairs(list), (P{{2, 0}, {3, 1}, {1, 1}}));
    // An outside start gives an empty list, not the one from the call before.
    g.CollectConnectedCells(list, &blocked, 5, 3);
    EXPECT_TRUE(list.IsEmpty());
    ExpectScratchClear();
}

TEST(HexGrid, CollectConnectedCellsFromListDropsBlockedSeeds)
{
    HexGrid g = MakeGrid(1, 8);
    CDynamicArray<HexCellStep> list;
    HexBitSet blocked = Bits(8, {5});
    // The order shows that the seeds grow together and the blocked one is removed afterwards: 6
    // and 4, grown from seed 5, come before 2 and 0 from seed 1.
    g.CollectConnectedCellsFromList(Cells({5, 1, 9}), list, &blocked, 1);
    using P = std::vector<std::pair<uint32_t, uint32_t>>;
    // Seed 5 is blocked: it grows but is removed; seed 9 is outside.
    EXPECT_EQ(ToPairs(list), (P{{1, 0}, {6, 1}, {4, 1}, {2, 1}, {0, 1}}));
    ExpectScratchClear();
}

TEST(HexGrid, MarkRegionFloodsBetweenWallsAndKeepsBits)
{
    HexGrid g = MakeGrid(1, 8);
    // Shorter than the grid, but here the missing cells count as open, unlike in the searches that
    // take a blocked set. The set grows to 8 and keeps bit 2, which is the wall that shields 0 and
    // 1.
    HexBitSet set = Bits(3, {2});
    g.MarkRegion(4, set);
    EXPECT_EQ(set.GetSize(), 8u);
    std::vector<bool> bits;
    for (uint32_t i = 0; i < 8; ++i)
        bits.push_back(set.Test(i));
    EXPECT_EQ(bits, (std::vector<bool>{false, false, true, true, true, true, true, true}));
    // The start's own bit was already set: the flood still runs from it.
    HexBitSet walls = Bits(8, {1, 5});
    // From 5 the flood takes 6 and 7 upwards and 4, 3 and 2 downwards, then stops at the bit of 1.
    // Cell 0 behind it stays clear.
    g.MarkRegion(5, walls);
    bits.clear();
    for (uint32_t i = 0; i < 8; ++i)
        bits.push_back(walls.Test(i));
    EXPECT_EQ(bits, (std::vector<bool>{false, true, true, true, true, true, true, true}));
}

TEST(HexGrid, FindAreaPathEdgeCases)
{
    HexGrid g = MakeGrid(5, 5);
    HexBitSet blocked = Bits(25, {13});
    CDynamicArray<uint32_t> path = Cells({7});
    // Start and end being equal is a success with no steps. The path never names the start, so it
    // comes back empty and the old 7 is gone.
    EXPECT_TRUE(g.FindAreaPath(12, 12, 3, blocked, path));
    EXPECT_TRUE(path.IsEmpty());
    EXPECT_TRUE(g.FindAreaPath(12, 13, 1, blocked, path));  // a blocked neighbour is still the end
    EXPECT_EQ(ArrayToVector(path), std::vector<uint32_t>{13});
    // Even an open neighbour needs one step, so a limit of 0 fails.
    EXPECT_FALSE(g.FindAreaPath(12, 17, 0, blocked, path));
    EXPECT_TRUE(path.IsEmpty());
    ExpectScratchClear();
}

TEST(HexGrid, FindAreaPathGoesRoundAWall)
{
    // Column 2 is walled but for its top row.
    HexGrid g = MakeGrid(5, 5);
    HexBitSet blocked = Bits(25, {2, 7, 12, 17});
    CDynamicArray<uint32_t> path;
    // The gap is cell 22 in the top row. Reaching it from 0 takes at least five steps and going
    // down to 4 five more, so 6 cannot do while 12 leaves two spare.
    EXPECT_FALSE(g.FindAreaPath(0, 4, 6, blocked, path));
    ExpectScratchClear();
    ASSERT_TRUE(g.FindAreaPath(0, 4, 12, blocked, path));
    ExpectScratchClear();
    // Starts from the search's start because the path omits it; the first comparison thus checks
    // the step out of cell 0.
    uint32_t previous = 0;
    for (uint32_t cell : path)
    {
        EXPECT_TRUE(g.AreCellsNeighbours(previous, cell));
        EXPECT_TRUE(cell == 4 || !blocked.Test(cell));
        previous = cell;
    }
    EXPECT_EQ(previous, 4u);
    EXPECT_GE(path.Find(22), 0);  // the only way through the wall
    // The path is as short as the waves allow: one step fewer fails.
    CDynamicArray<uint32_t> shorter;
    EXPECT_FALSE(g.FindAreaPath(0, 4, path.GetCount() - 1, blocked, shorter));
    EXPECT_TRUE(g.FindAreaPath(0, 4, path.GetCount(), blocked, shorter));
    EXPECT_EQ(ArrayToVector(shorter), ArrayToVector(path));
    ExpectScratchClear();
}

TEST(HexGrid, FindAreaPathAvoidingLegs)
{
    struct Case
    {
        uint32_t height, to, steps;
        std::vector<uint32_t> legs;
        std::vector<uint32_t> stopCells;
        bool found;
        std::vector<uint32_t> path;
    };
    // The path holds the ends of the legs, not the cells between. Lengths 2 and 3 lead from 0 over
    // 2 and 5 to 8. The last leg may be shorter: after 7 just one step is left. With no lengths at
    // all the search fails.
    const Case cases[] = {
        {5, 4, 10, {2}, {}, true, {2, 4}},
        {5, 4, 10, {}, {}, false, {}},
        {9, 8, 10, {2, 3}, {}, true, {2, 5, 8}},
        {9, 8, 10, {3, 2}, {}, true, {3, 5, 7, 8}},  // the last length repeats
        // Leg end 3 lies in the stop set: it is dropped and reached again
        // by the next leg, which started from 2.
        {9, 8, 10, {3, 2}, {3}, true, {2, 4, 6, 8}},
        {9, 8, 8, {3, 2}, {3}, false, {}},
    };
    for (const Case& c : cases)
    {
        HexGrid g = MakeGrid(1, c.height);
        // Both sets have the full grid size. That matters for the stop set: sized but clear, it
        // drops no leg end, whereas a set of size 0 drops them.
        HexBitSet blocked = Bits(c.height), stop = Bits(c.height);
        for (uint32_t s : c.stopCells)
            stop.Set(s);
        CDynamicArray<uint32_t> legs, path;
        for (uint32_t l : c.legs)
            legs.Add(l);
        EXPECT_EQ(g.FindAreaPathAvoiding(stop, 0, c.to, c.steps, blocked, legs, path), c.found);
        EXPECT_EQ(ArrayToVector(path), c.path);
        ExpectScratchClear();
    }
    // With an empty stop set every leg end is dropped.
    HexGrid g = MakeGrid(1, 5);
    HexBitSet blocked = Bits(5), empty;
    CDynamicArray<uint32_t> path;
    EXPECT_FALSE(g.FindAreaPathAvoiding(empty, 0, 4, 10, blocked, Cells({2}), path));
    ExpectScratchClear();
    // Equal start and end succeed even with no leg lengths and an empty stop set.
    EXPECT_TRUE(g.FindAreaPathAvoiding(empty, 0, 0, 10, blocked, Cells({}), path));
}

TEST(HexGrid, ReadPointArray)
{
    unsigned char bytes[4 + 24];
    BinaryWriter w(bytes, sizeof bytes);
    w.WriteU32(2);
    const float values[6] = {1.0f, 2.0f, 3.0f, -4.0f, 5.5f, 6.25f};
    for (float v : values)
    {
        uint32_t bits;
        // Copies the bit pattern of the float, since the stream stores points as raw 32-bit words
        // after a 32-bit count.
        std::memcpy(&bits, &v, 4);
        w.WriteU32(bits);
    }
    GrassObstacleOutline record;
    BinaryReader r(bytes, sizeof bytes);
    ASSERT_TRUE(ReadPointArray(r, record, "fence"));
    ASSERT_EQ(record.points.GetCount(), 2u);
    EXPECT_TRUE(record.points[1] == Vector3(-4.0f, 5.5f, 6.25f));
    EXPECT_STREQ(record.name.GetText(), "fence");

    // A count of zero leaves the list empty and the name uncopied.
    unsigned char zero[4] = {0, 0, 0, 0};
    GrassObstacleOutline empty;
    BinaryReader rz(zero, sizeof zero);
    EXPECT_TRUE(ReadPointArray(rz, empty, "none"));
    EXPECT_TRUE(empty.points.IsEmpty());
    // The empty name marks the difference from the case above: zero points is still a success, but
    // the record is not filled in.
    EXPECT_EQ(empty.name.GetLength(), 0u);
}

TEST(HexGrid, ReadPointArrayOnACutStreamFailsWithoutReadingPastIt)
{
    struct Case
    {
        uint32_t count;
        size_t pointBytes;
    };
    // A point takes 12 bytes. The cases are one point too few, one byte too few, and two counts
    // whose size in bytes no longer fits 32 bits: 0x20000000 * 12 is 0x180000000.
    const Case cases[] = {{3, 24}, {1, 11}, {0xFFFFFFFFu, 24}, {0x20000000u, 0}};
    for (const Case& c : cases)
    {
        std::vector<unsigned char> bytes(4 + c.pointBytes, 0x40);
        StoreU32LE(bytes.data(), c.count);
        GrassObstacleOutline record;
        // A point already in the record, to show that a failed read does not disturb what was
        // there.
        record.points.Add({7.0f, 8.0f, 9.0f});
        BinaryReader r(bytes.data(), bytes.size());
        EXPECT_FALSE(ReadPointArray(r, record, "cut"));
        EXPECT_TRUE(r.Failed());
        EXPECT_LE(r.GetPosition(), bytes.size());
        ASSERT_EQ(record.points.GetCount(), 1u);
        EXPECT_EQ(record.name.GetLength(), 0u);
    }
    // Too short even for the count itself.
    unsigned char two[2] = {1, 0};
    GrassObstacleOutline record;
    BinaryReader r(two, sizeof two);
    EXPECT_FALSE(ReadPointArray(r, record, "cut"));
}

TEST(HexGrid, SelfTestRunsAndIsRegisteredAtStartUp)
{
    // Constructing the object is what registers it, so this local one is counted along with the
    // two that exist from start-up.
    HexGridSelfTest test;
    EXPECT_TRUE(SelfTest::IsRegistered(&test));
    EXPECT_TRUE(test.Run());
    // The start-up instance and the spline's: every registered test passes.
    EXPECT_GE(SelfTest::RegisteredCount(), 3u);
    EXPECT_EQ(SelfTest::RunAll(), 0u);
}

// Every region search, found or not, leaves the scratch set clear, and the
// area paths step from neighbour to neighbour over open cells.
TEST(HexGrid, RandomSearchesLeaveTheScratchSetClear)
{
    // A fixed seed and a generator written out here make a failing round repeatable.
    uint32_t state = 99;
    auto next = [&state]() {
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 200; ++round)
    {
        HexGrid g = MakeGrid(1 + next() % 20, 1 + next() % 20);
        // Takes up to two cells off the blocked set, so that sets shorter than the grid are
        // covered too; grids of one or two cells are left alone so that the size cannot reach 0.
        HexBitSet blocked = Bits(g.cellCount - next() % 3 * (g.cellCount > 2)), stop = Bits(g.cellCount);
        for (uint32_t c = 0; c < g.cellCount; ++c)
        {
            if (next() % 4 == 0)
                blocked.Set(c);
            if (next() % 3 == 0)
                stop.Set(c);
        }
        // The modulus is two past the cell count, so now and then a start or end lies outside the
        // grid. Step limits run from 0 to 24.
        const uint32_t a = next() % (g.cellCount + 2), b = next() % (g.cellCount + 2), steps = next() % 25;
        CDynamicArray<HexCellStep> region;
        g.CollectConnectedCells(region, &blocked, a, steps);
        // Checked after each single search and fatal at once, so a leftover bit is blamed on the
        // search that left it.
        ASSERT_FALSE(HexScratchBitSetForTest().AnySet());
        g.CollectConnectedCellsFromList(Cells({a, b}), region, &blocked, steps);
        ASSERT_FALSE(HexScratchBitSetForTest().AnySet());
        g.AreCellsConnected(a, b, steps);
        ASSERT_FALSE(HexScratchBitSetForTest().AnySet());
        CDynamicArray<uint32_t> path;
        if (g.FindAreaPath(a, b, steps, blocked, path) && a != b)
        {
            ASSERT_LE(path.GetCount(), steps);
            uint32_t previous = a;
            for (uint32_t cell : path)
            {
                ASSERT_TRUE(g.AreCellsNeighbours(previous, cell));
                // The end may be blocked, the cells on the way may not.
                ASSERT_TRUE(cell == b || !blocked.IsBlockedIn(cell));
                previous = cell;
            }
            ASSERT_EQ(previous, b);
        }
        ASSERT_FALSE(HexScratchBitSetForTest().AnySet());
        // Leg lengths run from 1 to 4. The result is ignored, as either outcome must leave the
        // scratch set clear.
        g.FindAreaPathAvoiding(stop, a, b, steps, blocked, Cells({1 + next() % 4, 1 + next() % 4}), path);
        ASSERT_FALSE(HexScratchBitSetForTest().AnySet());
    }
}
