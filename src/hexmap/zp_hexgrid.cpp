/*
 * Numbers the cells of a flat-topped hex grid, converts between cell numbers and ground positions,
 * and searches outward from cells in waves. A cell is column + row * width, and odd columns lie
 * half a row further along z; the position code depends on the steps that Init derives from the
 * size. GetNeighbour is the single step beneath the flood, region and path searches, and it stops
 * them at the grid's edge. Those searches share one set of process-wide buffers, so two must not
 * overlap, and a search that marks the shared visited set clears its marks before it returns.
 * Reading an outline's points from a stream and a self test of the position lookup stand beside
 * this.
 */
#include "hexmap/zp_hexgrid.h"

#include "base/binary_io.h"
#include "base/crt_rand.h"
#include "kernel/math/zp_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Half the square root of 3: the distance from a hexagon's centre to the middle of an edge, as a
// fraction of the distance to a corner.
constexpr float kHalfRoot3 = 0.8660254f;

// (dc, dr) per direction for even and odd columns.
constexpr int kNeighbourStep[2][6][2] = {
    {{1, 0}, {0, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}},
    {{1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {0, -1}, {1, 0}},
};

// Cosine and sine of k * 60 degrees. The centre of neighbour k lies at 30 + 60k degrees from x
// towards z, so entry k is the turn that takes direction 0 to direction k. The order must match
// kNeighbourStep.
constexpr float kDirectionCosSin[6][2] = {
    {1.0f, 0.0f}, {0.5f, kHalfRoot3}, {-0.5f, kHalfRoot3}, {-1.0f, 0.0f}, {-0.5f, -kHalfRoot3}, {0.5f, -kHalfRoot3},
};

// One reached cell of a path search. The parent is an index into the queue, not a cell number, so
// it stays valid when the vector moves its storage; HEX_NO_CELL marks the starting entry.
struct QueueEntry
{
    uint32_t cell;
    uint32_t parent;
};

// The process-wide buffers of the region searches: created empty, only grown.
struct HexScratch
{
    HexBitSet visited;
    std::vector<QueueEntry> queue;
    std::vector<uint32_t> flood;
};

HexScratch& Scratch()
{
    static HexScratch s_scratch;
    return s_scratch;
}

struct DirectionMatrices
{
    Matrix4 m[6];
    DirectionMatrices()
    {
        for (uint32_t k = 0; k < 6; ++k)
            HexGrid::BuildDirectionMatrix(k, m[k]);
    }
};

const DirectionMatrices& Matrices()
{
    // A local static is built on the first call, so another static initialiser that asks earlier
    // still gets finished matrices.
    static const DirectionMatrices s_matrices;
    return s_matrices;
}

// Built during start-up, before any map exists.
const DirectionMatrices& s_matricesAtStart = Matrices();

HexGridSelfTest s_hexGridSelfTest;

// A grid of width 0 gives column 0 rather than a division by zero; RowOf does the same for rows.
uint32_t ColumnOf(const HexGrid& g, uint32_t cell)
{
    return g.width ? cell % g.width : 0;
}

uint32_t RowOf(const HexGrid& g, uint32_t cell)
{
    return g.width ? cell / g.width : 0;
}

bool IsBlockedBy(const HexBitSet* blocked, uint32_t cell)
{
    // A null set means that nothing is blocked.
    return blocked && blocked->IsBlockedIn(cell);
}

} // namespace

// Rounds up to whole 64-bit words, so 176 cells take 3. Bits below both the old and the new size
// keep their values, and added words start clear.
void HexBitSet::Resize(uint32_t size)
{
    m_words.resize((size_t(size) + 63) / 64, 0);
    // Bits past the new end are cleared so that growing again shows them clear.
    if (size & 63)
        m_words.back() &= (uint64_t(1) << (size & 63)) - 1;
    m_size = size;
}

bool HexBitSet::AnySet() const
{
    for (uint64_t w : m_words)
        if (w)
            return true;
    return false;
}

// The size is the distance from centre to corner. Neighbouring columns overlap by half a size,
// which makes the column step 1.5 sizes, while rows in a column touch edge to edge at 1.732 sizes.
void HexGrid::Init(const HexGridSource& source)
{
    width = source.width;
    height = source.height;
    cellCount = width * height;
    size = source.size;
    columnStep = 1.5f * size;
    rowStep = size * kHalfRoot3 * 2.0f;
    halfRowStep = size * kHalfRoot3;
}

Vector3 HexCellCenter(const HexGrid& grid, uint32_t cell)
{
    uint32_t column = ColumnOf(grid, cell), row = RowOf(grid, cell);
    float z = float(row) * grid.rowStep;
    if (column & 1)
        z += grid.halfRowStep;
    return {float(column) * grid.columnStep, 0.0f, z};
}

uint32_t HexNeighbourCell(const HexGrid& grid, uint32_t column, uint32_t row, uint32_t direction)
{
    if (direction > 5)
        return HEX_NO_CELL;
    const int* step = kNeighbourStep[column & 1][direction];
    // Signed 64-bit sums let a step off column or row 0 show as -1 instead of wrapping to a large
    // cell number.
    int64_t c = int64_t(column) + step[0], r = int64_t(row) + step[1];
    if (c < 0 || r < 0 || c >= grid.width || r >= grid.height)
        return HEX_NO_CELL;
    return uint32_t(c) + uint32_t(r) * grid.width;
}

uint32_t HexGrid::GetNeighbour(uint32_t cell, uint32_t direction) const
{
    // This check also protects the division below, since a grid of width 0 has no cells and
    // returns here.
    if (cell >= cellCount)
        return HEX_NO_CELL;
    return HexNeighbourCell(*this, cell % width, cell / width, direction);
}

// Appends to the list without emptying it, so entries already there also make the result true.
bool HexGrid::GetNeighbours(uint32_t cell, CDynamicArray<uint32_t>& list) const
{
    if (cell >= cellCount)
        return false;
    for (uint32_t k = 0; k < 6; ++k)
    {
        uint32_t n = GetNeighbour(cell, k);
        if (n != HEX_NO_CELL)
            list.Add(n);
    }
    return !list.IsEmpty();
}

bool HexGrid::AreCellsNeighbours(uint32_t a, uint32_t b) const
{
    int64_t ca = ColumnOf(*this, a), ra = RowOf(*this, a);
    int64_t cb = ColumnOf(*this, b), rb = RowOf(*this, b);
    if (ca == cb)
        return ra - rb == 1 || rb - ra == 1;
    if (ca - cb != 1 && cb - ca != 1)
        return false;
    if (ra == rb)
        return true;
    // Here the columns differ by one and the rows differ too. An even column touches its own row
    // and the one before in an odd column, so with b odd, a must be one row further; with a odd, b
    // must be.
    return (cb & 1) ? ra == rb + 1 : rb == ra + 1;
}

int32_t HexGrid::GetDirectionBetween(uint32_t a, uint32_t b) const
{
    // Without this test a missing b would match the HEX_NO_CELL that GetNeighbour gives at the
    // grid's edge, and a direction would be reported for it.
    if (a == HEX_NO_CELL || b == HEX_NO_CELL)
        return -1;
    for (uint32_t k = 0; k < 6; ++k)
        if (GetNeighbour(a, k) == b)
            return int32_t(k);
    return -1;
}

// Leaves direction untouched when it returns false.
bool HexGrid::FindDirection(uint32_t a, uint32_t b, int32_t& direction) const
{
    if (a >= cellCount)
        return false;
    for (uint32_t k = 0; k < 6; ++k)
        if (GetNeighbour(a, k) == b)
        {
            direction = int32_t(k);
            return true;
        }
    return false;
}

// Walks on from `from` in a straight line away from `other`, which must be its neighbour. `from`
// itself is not listed, and the walk ends early at the grid's edge, so the list can hold fewer
// than count cells.
bool HexGrid::CollectCellsInDirection(CDynamicArray<uint32_t>& list, uint32_t from, uint32_t other,
                                      uint32_t count) const
{
    list.RemoveAll();
    int32_t k = GetDirectionBetween(other, from);
    if (k < 0)
        return false;
    uint32_t cell = from;
    for (uint32_t i = 0; i < count; ++i)
    {
        cell = GetNeighbour(cell, uint32_t(k));
        if (cell == HEX_NO_CELL)
            break;
        list.Add(cell);
    }
    return !list.IsEmpty();
}

// Treats a cell as a rectangle of one column step by one row step around its centre, not as a
// hexagon. Near slanted edges it can therefore name a different cell than CellIndexFromPosition.
uint32_t HexGrid::CellFromPoint(const Vector3& point) const
{
    // Every comparison is written so that a NaN fails it, and the quotients
    // are range-checked before they become integers.
    float u = point.x + 0.5f * columnStep;
    float v = point.z + 0.5f * rowStep;
    if (!(u >= 0.0f) || !(v >= 0.0f))
        return HEX_NO_CELL;
    float columnF = u / columnStep;
    if (!(columnF < float(width)))
        return HEX_NO_CELL;
    uint32_t column = uint32_t(columnF);
    float rowF;
    if (column & 1)
    {
        if (!(point.z >= 0.0f))
            return HEX_NO_CELL;
        // Odd columns are centred half a row further, which cancels the half-row shift in v. With
        // size 1, the point x 1.5, z 0.9 gives column 1 and 0.9 / 1.732 = 0.52, so row 0.
        rowF = point.z / rowStep;
    }
    else
        rowF = v / rowStep;
    if (!(rowF < float(height)))
        return HEX_NO_CELL;
    uint32_t row = uint32_t(rowF);
    // The float comparisons can round a count past 2^24 upwards, so the row is tested again as an
    // integer.
    if (row >= height || uint64_t(column) + uint64_t(row) * width >= cellCount)
        return HEX_NO_CELL;
    return column + row * width;
}

// Finds the true hexagon. The plane is cut into strips half a size wide and half a row high,
// counted from the lower corner of cell 0's bounding box. Six strips span one even and one odd
// column, so g / 6 picks the pair and g % 6 the place within it. For size 1, x 1.5 and z 1 give g
// 5 and h 2; strip 5 moves to column 1 and the even h drops the row to 0, so the answer is cell 1.
uint32_t HexGrid::CellIndexFromPosition(float x, float z) const
{
    float c = x / (0.5f * size) + 2.0f;
    float d = z / halfRowStep + 1.0f;
    // Negative, NaN or beyond what an unsigned 32-bit value holds: no cell.
    constexpr float kLimit = 4294967296.0f;
    if (!(c >= 0.0f) || !(d >= 0.0f) || !(c < kLimit) || !(d < kLimit))
        return HEX_NO_CELL;
    uint32_t g = uint32_t(std::floor(c)), h = uint32_t(std::floor(d));
    float u = c - float(g), v = d - float(h);
    uint32_t m = h >> 1, o = (g / 6) * 2;
    bool oddRow = (h & 1) != 0;
    switch (g % 6)
    {
    // The left slanted edge of the even column. A point beyond the diagonal belongs to the odd
    // column before it, whose rows start half a row later, so in an even half-row the row drops as
    // well.
    case 0:
        if (oddRow)
        {
            if (u < v)
                --o;
        }
        else if (u + v < 1.0f)
        {
            --m;
            --o;
        }
        break;
    // The right slanted edge of the even column, the mirror of case 0: beyond the diagonal lies
    // the next, odd column.
    case 3:
        if (oddRow)
        {
            if (u + v > 1.0f)
                ++o;
        }
        else if (u > v)
        {
            --m;
            ++o;
        }
        break;
    // These strips lie wholly in the odd column. Strips 1 and 2 lie wholly in the even one and
    // need no change.
    case 4:
    case 5:
        ++o;
        if (!oddRow)
            --m;
        break;
    default:
        break;
    }
    // Stepping below column or row 0 wraps the unsigned value to the top of its range, so these
    // two comparisons refuse that side as well.
    if (o < width && m < height)
        return o + m * width;
    return HEX_NO_CELL;
}

// The offset is taken from a cell's centre. Corners lie at (±size, 0) and (±size / 2,
// ±halfRowStep) in x and z; the tolerance is a fixed 0.1 whatever the size.
bool HexGrid::IsCornerOffset(const Vector3& offset) const
{
    float ax = std::fabs(offset.x), az = std::fabs(offset.z);
    if (!(std::fabs(offset.y) < 0.1f))
        return false;
    if (az < 0.1f && std::fabs(ax - size) < 0.1f)
        return true;
    return std::fabs(az - halfRowStep) < 0.1f && std::fabs(ax - 0.5f * size) < 0.1f;
}

// Accepts the same offsets as IsCornerOffset and replaces them with the exact corner at height 0,
// the signs choosing which one. A refused offset is left as it was.
bool HexGrid::SnapToCorner(Vector3& offset) const
{
    float ax = std::fabs(offset.x), az = std::fabs(offset.z);
    if (!(std::fabs(offset.y) < 0.1f))
        return false;
    if (az < 0.1f && std::fabs(ax - size) < 0.1f)
    {
        offset = {std::copysign(size, offset.x), 0.0f, 0.0f};
        return true;
    }
    if (std::fabs(az - halfRowStep) < 0.1f && std::fabs(ax - 0.5f * size) < 0.1f)
    {
        offset = {std::copysign(0.5f * size, offset.x), 0.0f, std::copysign(halfRowStep, offset.z)};
        return true;
    }
    return false;
}

void HexGrid::GetBounds(Vector3& min, Vector3& max) const
{
    float h = kHalfRoot3 * size;
    min = HexCellCenter(*this, 0) - Vector3(size, 0.0f, h);
    max = HexCellCenter(*this, cellCount - 1) + Vector3(size, 0.0f, h);
    // The last column is then even; the odd columns reach half a row further.
    if (width > 1 && (width & 1))
        max.z += h;
}

void HexGrid::BuildHexFan(HexFan& mesh, float radius)
{
    mesh.points[0] = {0.0f, 0.0f, 0.0f};
    for (uint32_t k = 1; k <= 6; ++k)
    {
        // Steps of 60 degrees in radians put the points on the corners that IsCornerOffset accepts
        // when the radius is the grid's size.
        float angle = float(k) * 1.0471976f;
        mesh.points[k] = {radius * std::cos(angle), 0.0f, radius * std::sin(angle)};
    }
    for (uint32_t k = 1; k <= 6; ++k)
    {
        mesh.triangles[k - 1][0] = 0;
        // The last triangle closes the ring by going back to point 1. Naming k + 1 before k fixes
        // the winding, which is against the order in which the points are laid out.
        mesh.triangles[k - 1][1] = k == 6 ? 1 : k + 1;
        mesh.triangles[k - 1][2] = k;
    }
}

bool HexGrid::BuildDirectionMatrix(uint32_t direction, Matrix4& out)
{
    if (direction > 5)
        return false;
    float c = kDirectionCosSin[direction][0], s = kDirectionCosSin[direction][1];
    out.SetIdentity();
    out(0, 0) = c;
    out(0, 2) = -s;
    out(2, 0) = s;
    out(2, 2) = c;
    return true;
}

const Matrix4& HexDirectionMatrix(uint32_t direction)
{
    // Wraps the direction, so 6 is 0 again, where BuildDirectionMatrix refuses it.
    return Matrices().m[direction % 6];
}

// Compares the straight distance between centres with r row steps, not a count of steps. From
// column 0 to column 8 in one row is 8 steps, yet it lies within radius 7: 24 * 24 = 576 against
// 12 * 49 = 588.
bool HexGrid::IsCellWithinRadius(uint32_t a, uint32_t b, uint32_t r) const
{
    if (a >= cellCount || b >= cellCount)
        return false;
    int64_t ca = a % width, ra = a / width, cb = b % width, rb = b / width;
    // Distances are kept as whole numbers, e in half rows and d in half sizes, so that equality is
    // exact. Cells 0 and 1 give e -1 and d -3, and 3 + 9 = 12 just meets the bound for r = 1.
    int64_t e = 2 * (ra - rb) + (ca & 1) - (cb & 1);
    int64_t d = 3 * (ca - cb);
    // The sums of grids near the 32-bit cell limit reach past 64 bits.
    __int128 e2 = __int128(e) * e, d2 = __int128(d) * d;
    unsigned __int128 lhs = 3 * static_cast<unsigned __int128>(e2) + static_cast<unsigned __int128>(d2);
    unsigned __int128 rhs = 12 * static_cast<unsigned __int128>(uint64_t(r) * r);
    return lhs <= rhs;
}

uint32_t HexGrid::CollectCellsInRadius(uint32_t r, uint32_t centre, CDynamicArray<uint32_t>& list) const
{
    if (centre >= cellCount)
        return 0;
    int64_t cc = centre % width, rc = centre / width;
    int64_t rowLo = std::max<int64_t>(rc - r, 0), rowHi = std::min<int64_t>(rc + r, int64_t(height) - 1);
    int64_t colLo = std::max<int64_t>(cc - r, 0), colHi = std::min<int64_t>(cc + r, int64_t(width) - 1);
    uint32_t appended = 0;
    for (int64_t row = rowLo; row <= rowHi; ++row)
        for (int64_t column = colLo; column <= colHi; ++column)
        {
            uint32_t cell = uint32_t(column + row * width);
            // Cells already in the list are neither added again nor counted. Find runs for each
            // cell within the radius, so a long list makes this slow.
            if (IsCellWithinRadius(centre, cell, r) && list.Find(cell) < 0)
            {
                list.Add(cell);
                ++appended;
            }
        }
    return appended;
}

// Grows the shared set to this grid but does not clear it. The searches here rely on finding it
// clear, so whoever sets bits must clear them again.
HexBitSet& HexGrid::GetScratchBitSet() const
{
    HexBitSet& set = Scratch().visited;
    if (set.GetSize() < cellCount)
        set.Resize(cellCount);
    return set;
}

const HexBitSet& HexScratchBitSetForTest()
{
    return Scratch().visited;
}

bool HexGrid::FloodCollectLimited(uint32_t a, uint32_t b, uint32_t r) const
{
    HexBitSet& visited = GetScratchBitSet();
    std::vector<uint32_t>& list = Scratch().flood;
    list.clear();
    list.push_back(a);
    visited.Set(a);
    bool met = false;
    size_t begin = 0;
    for (uint32_t wave = 0; wave < r && !met; ++wave)
    {
        // The end is fixed before the wave runs, so cells appended now wait for the next one and
        // the wave count equals the number of steps.
        size_t end = list.size();
        if (begin == end)
            break;
        for (size_t i = begin; i < end && !met; ++i)
            for (uint32_t k = 0; k < 6; ++k)
            {
                uint32_t n = GetNeighbour(list[i], k);
                if (n == HEX_NO_CELL || visited.Test(n))
                    continue;
                // b is recognised before it is marked or listed, so the list names exactly the
                // cells whose bits must be cleared below.
                if (n == b)
                {
                    met = true;
                    break;
                }
                list.push_back(n);
                visited.Set(n);
            }
        begin = end;
    }
    for (uint32_t cell : list)
        visited.Clear(cell);
    return met;
}

bool HexGrid::AreCellsConnected(uint32_t a, uint32_t b, uint32_t r) const
{
    if (a >= cellCount || b >= cellCount)
        return false;
    if (a == b)
        return true;
    // A cheap refusal that loses nothing: one step covers one row step of distance, so a cell
    // further than r of them cannot be reached in r steps.
    if (!IsCellWithinRadius(a, b, r))
        return false;
    return FloodCollectLimited(a, b, r);
}

// Bits already set act as walls, because the fill does not enter them. The caller keeps the
// result, so nothing is cleared here.
void HexGrid::FloodCollect(uint32_t start, HexBitSet& set) const
{
    std::vector<uint32_t>& list = Scratch().flood;
    list.clear();
    list.push_back(start);
    set.Set(start);
    size_t begin = 0;
    while (begin < list.size())
    {
        size_t end = list.size();
        for (size_t i = begin; i < end; ++i)
            for (uint32_t k = 0; k < 6; ++k)
            {
                uint32_t n = GetNeighbour(list[i], k);
                if (n == HEX_NO_CELL || set.Test(n))
                    continue;
                list.push_back(n);
                set.Set(n);
            }
        begin = end;
    }
}

void HexGrid::MarkRegion(uint32_t start, HexBitSet& set) const
{
    // Resizing keeps the bits the caller has set, and those bound the fill. A start outside the
    // grid leaves the set merely resized.
    set.Resize(cellCount);
    if (start < cellCount)
        FloodCollect(start, set);
}

// The list is both the queue and the result: its entries on entry are the seeds, and reached cells
// follow with the number of the wave that found them, their fewest steps. Seeds are not tested
// against the blocked set.
void HexGrid::BuildRegionMask(uint32_t steps, const HexBitSet* blocked, CDynamicArray<HexCellStep>& list) const
{
    HexBitSet& visited = GetScratchBitSet();
    for (const HexCellStep& e : list)
        visited.Set(e.cell);
    uint32_t begin = 0, end = list.GetCount();
    for (uint32_t wave = 1; wave <= steps && begin < end; ++wave)
    {
        for (uint32_t i = begin; i < end; ++i)
        {
            // The cell is copied out because the Add below may move the list's storage.
            uint32_t source = list[i].cell;
            for (uint32_t k = 0; k < 6; ++k)
            {
                uint32_t n = GetNeighbour(source, k);
                if (n == HEX_NO_CELL || visited.Test(n) || IsBlockedBy(blocked, n))
                    continue;
                list.Add({n, wave});
                visited.Set(n);
            }
        }
        begin = end;
        end = list.GetCount();
    }
    for (const HexCellStep& e : list)
        visited.Clear(e.cell);
}

void HexGrid::CollectConnectedCells(CDynamicArray<HexCellStep>& list, const HexBitSet* blocked, uint32_t start,
                                    uint32_t steps) const
{
    list.RemoveAll();
    if (start >= cellCount)
        return;
    list.Add({start, 0});
    BuildRegionMask(steps, blocked, list);
    // A blocked start still spreads to its neighbours but is not part of the result. It can be
    // removed only now, as the search grows from it.
    if (IsBlockedBy(blocked, start))
        list.RemoveAt(0);
}

void HexGrid::CollectConnectedCellsFromList(const CDynamicArray<uint32_t>& starts, CDynamicArray<HexCellStep>& list,
                                            const HexBitSet* blocked, uint32_t steps) const
{
    list.RemoveAll();
    for (uint32_t start : starts)
        if (start < cellCount)
            list.Add({start, 0});
    uint32_t seeds = list.GetCount();
    BuildRegionMask(steps, blocked, list);
    if (!blocked)
        return;
    uint32_t kept = 0;
    // Drops blocked seeds by moving the kept entries forward. Entries from index `seeds` on were
    // tested when they were reached, so they stay without a second test.
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        if (i >= seeds || !blocked->IsBlockedIn(list[i].cell))
            list[kept++] = list[i];
    list.SetSize(kept);
}

// Expands the queue entries from begin up to end by one step. With parentOfSource, new entries
// take over their source's parent, so the steps between are left out of the path. The caller must
// already have sized the visited set through GetScratchBitSet.
bool HexGrid::GrowRegion(uint32_t begin, uint32_t end, bool parentOfSource, uint32_t to,
                         const HexBitSet& blocked) const
{
    std::vector<QueueEntry>& queue = Scratch().queue;
    HexBitSet& visited = Scratch().visited;
    for (uint32_t i = begin; i < end; ++i)
    {
        uint32_t source = queue[i].cell;
        uint32_t parent = parentOfSource ? queue[i].parent : i;
        for (uint32_t k = 0; k < 6; ++k)
        {
            uint32_t n = GetNeighbour(source, k);
            if (n == HEX_NO_CELL)
                continue;
            // The target is tested before the blocked set, so a blocked target can still be
            // reached. It becomes the last queue entry, which is where FinishAreaPath starts.
            if (n == to)
            {
                queue.push_back({n, parent});
                return true;
            }
            if (visited.Test(n) || blocked.IsBlockedIn(n))
                continue;
            queue.push_back({n, parent});
            visited.Set(n);
        }
    }
    return false;
}

namespace {
// Follows the parents from the last entry back to the first, leaving the
// first out, into path in forward order; then clears every queued cell's bit.
void FinishAreaPath(bool reached, CDynamicArray<uint32_t>& path)
{
    std::vector<QueueEntry>& queue = Scratch().queue;
    if (reached)
    {
        // Counting first allows path to be sized once and filled from its end, which turns the
        // backward walk into forward order.
        uint32_t count = 0;
        for (uint32_t i = uint32_t(queue.size() - 1); queue[i].parent != HEX_NO_CELL; i = queue[i].parent)
            ++count;
        path.SetSize(count);
        uint32_t at = count;
        for (uint32_t i = uint32_t(queue.size() - 1); queue[i].parent != HEX_NO_CELL; i = queue[i].parent)
            path[--at] = queue[i].cell;
    }
    for (const QueueEntry& e : queue)
        Scratch().visited.Clear(e.cell);
}
} // namespace

// The path leaves out the start and ends with the target. It is empty both on failure and when
// from equals to, so the return value must tell these apart.
bool HexGrid::FindAreaPath(uint32_t from, uint32_t to, uint32_t steps, const HexBitSet& blocked,
                           CDynamicArray<uint32_t>& path) const
{
    path.RemoveAll();
    if (from == to)
        return true;
    HexBitSet& visited = GetScratchBitSet();
    std::vector<QueueEntry>& queue = Scratch().queue;
    queue.clear();
    queue.push_back({from, HEX_NO_CELL});
    visited.Set(from);
    bool reached = false;
    uint32_t begin = 0, end = 1;
    for (uint32_t wave = 1; wave <= steps && begin < end && !reached; ++wave)
    {
        reached = GrowRegion(begin, end, false, to, blocked);
        begin = end;
        end = uint32_t(queue.size());
    }
    FinishAreaPath(reached, path);
    return reached;
}

// Searches in legs and returns only the cells where legs end, then the target. With leg length 2
// and a target 5 steps off on open ground, the path holds a cell at 2 steps, one at 4 and the
// target. The steps limit counts single steps over all legs together.
bool HexGrid::FindAreaPathAvoiding(const HexBitSet& stop, uint32_t from, uint32_t to, uint32_t steps,
                                   const HexBitSet& blocked, const CDynamicArray<uint32_t>& legLengths,
                                   CDynamicArray<uint32_t>& path) const
{
    path.RemoveAll();
    if (from == to)
        return true;
    if (legLengths.IsEmpty())
        return false;
    HexBitSet& visited = GetScratchBitSet();
    std::vector<QueueEntry>& queue = Scratch().queue;
    queue.clear();
    queue.push_back({from, HEX_NO_CELL});
    visited.Set(from);
    uint32_t leg = 0, lastEndWave = 0, legStart = 1;
    uint32_t begin = 0, end = 1;
    bool parentOfSource = false, reached = false;
    for (uint32_t wave = 1; wave <= steps && begin < end; ++wave)
    {
        reached = GrowRegion(begin, end, parentOfSource, to, blocked);
        uint32_t waveEnd = uint32_t(queue.size());
        // The leg is still running: later waves inherit the parent, so entries of one leg point at
        // ends of the leg before and not at each other.
        if (!reached && wave - lastEndWave != legLengths[leg])
        {
            begin = end;
            end = waveEnd;
            parentOfSource = true;
            continue;
        }
        // The last length repeats for further legs. Lengths 3 and 2 end legs after waves 3, 5, 7
        // and so on.
        if (leg + 1 < legLengths.GetCount())
            ++leg;
        // Leg ends inside the stop set are dropped and may be reached again.
        uint32_t kept = legStart;
        for (uint32_t i = legStart; i < waveEnd; ++i)
        {
            const QueueEntry e = queue[i];
            if (e.cell != to && stop.IsBlockedIn(e.cell))
                visited.Clear(e.cell);
            else
                queue[kept++] = e;
        }
        // Closing the gaps breaks no parent index, since entries from legStart on have parents
        // before legStart and those do not move.
        queue.resize(kept);
        if (reached)
            break;
        // The next leg starts from the kept cells of the whole leg, not just those of its last
        // wave.
        begin = legStart;
        end = kept;
        legStart = kept;
        lastEndWave = wave;
        parentOfSource = false;
    }
    FinishAreaPath(reached, path);
    return reached;
}

bool ReadPointArray(BinaryReader& stream, GrassObstacleOutline& record, const char* name)
{
    uint32_t count = 0;
    if (!stream.ReadU32(count))
        return false;
    // An empty array counts as success and leaves the record as it was, its name included.
    if (count == 0)
        return true;
    // The whole array must be there before anything is taken from it.
    if (uint64_t(count) * 12 > stream.GetRemaining())
    {
        // The product in the test above is taken in 64 bits: 357913942 points would wrap to 8
        // bytes in 32 and pass as a tiny array.
        stream.Skip(stream.GetRemaining() + 1);
        return false;
    }
    CDynamicArray<Vector3> points;
    points.SetSize(count);
    for (Vector3& p : points)
    {
        uint32_t x = 0, y = 0, z = 0;
        stream.ReadU32(x);
        stream.ReadU32(y);
        stream.ReadU32(z);
        std::memcpy(&p.x, &x, 4);
        std::memcpy(&p.y, &y, 4);
        std::memcpy(&p.z, &z, 4);
    }
    if (stream.Failed())
        return false;
    // The record changes only after the whole read has succeeded, so a failed one keeps its old
    // points and name.
    record.points = std::move(points);
    record.name = name;
    return true;
}

// Looks up 1000 random positions within the bounds of a 16 by 11 grid. The results are not
// compared with anything, and true is returned once the loop ends.
bool HexGridSelfTest::Run()
{
    HexGrid grid;
    grid.Init({16, 11, 1.0f});
    Vector3 min, max;
    grid.GetBounds(min, max);
    for (int i = 0; i < 1000; ++i)
    {
        float x = min.x + float(crt_rand()) * (max.x - min.x) / 32768.0f;
        float z = min.z + float(crt_rand()) * (max.z - min.z) / 32768.0f;
        grid.CellIndexFromPosition(x, z);
    }
    return true;
}
