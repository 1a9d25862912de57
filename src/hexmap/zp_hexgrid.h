#pragma once
// Hex-grid metrics and the pure geometry on them: flat-topped hexes in columns
// along x and rows along z, odd columns half a row further along z, cell index
// = column + row x width. The region searches share process-wide scratch
// buffers and are not re-entrant; each returns them with every bit clear.

#include "kernel/math/zp_vector.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "mesh/zp_grass_obstacle.h"

#include <cstdint>
#include <vector>

class BinaryReader;
class Matrix4;

constexpr uint32_t HEX_NO_CELL = 0xFFFFFFFFu;

// What a grid is built from: the map fills one from itself.
struct HexGridSource
{
    uint32_t width = 0;
    uint32_t height = 0;
    float size = 0.0f;
};

// One bit per cell index. As a blocked set a set bit blocks, and a cell at or
// beyond the size counts as blocked (IsBlockedIn).
class HexBitSet
{
public:
    uint32_t GetSize() const { return m_size; }
    // New bits clear, existing bits kept.
    void Resize(uint32_t size);
    bool Test(uint32_t i) const { return i < m_size && (m_words[i >> 6] >> (i & 63) & 1u) != 0; }
    void Set(uint32_t i)
    {
        if (i < m_size)
            m_words[i >> 6] |= uint64_t(1) << (i & 63);
    }
    void Clear(uint32_t i)
    {
        if (i < m_size)
            m_words[i >> 6] &= ~(uint64_t(1) << (i & 63));
    }
    bool IsBlockedIn(uint32_t i) const { return i >= m_size || (m_words[i >> 6] >> (i & 63) & 1u) != 0; }
    bool AnySet() const;

private:
    std::vector<uint64_t> m_words;
    uint32_t m_size = 0;
};

struct HexCellStep
{
    uint32_t cell;
    uint32_t step;
};

// The seven points and six triangles of one hexagon around the origin.
struct HexFan
{
    Vector3 points[7];
    uint32_t triangles[6][3];
};

// The outline record of the grass obstacles: points and the name they were
// read under.
struct GrassObstacleOutline : GrassObstacle
{
    CDynamicArray<Vector3> points;
    CString name;
};

struct HexGrid
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t cellCount = 0;
    float size = 0.0f;
    float columnStep = 0.0f;
    float rowStep = 0.0f;
    float halfRowStep = 0.0f;

    void Init(const HexGridSource& source);

    uint32_t GetNeighbour(uint32_t cell, uint32_t direction) const;
    bool GetNeighbours(uint32_t cell, CDynamicArray<uint32_t>& list) const;
    bool AreCellsNeighbours(uint32_t a, uint32_t b) const;
    int32_t GetDirectionBetween(uint32_t a, uint32_t b) const;
    bool FindDirection(uint32_t a, uint32_t b, int32_t& direction) const;
    bool CollectCellsInDirection(CDynamicArray<uint32_t>& list, uint32_t from, uint32_t other, uint32_t count) const;

    uint32_t CellFromPoint(const Vector3& point) const;
    uint32_t CellIndexFromPosition(float x, float z) const;
    bool IsCornerOffset(const Vector3& offset) const;
    bool SnapToCorner(Vector3& offset) const;
    void GetBounds(Vector3& min, Vector3& max) const;
    static void BuildHexFan(HexFan& mesh, float radius);
    // False (out left as it is) for a direction outside 0..5.
    static bool BuildDirectionMatrix(uint32_t direction, Matrix4& out);

    bool IsCellWithinRadius(uint32_t a, uint32_t b, uint32_t r) const;
    uint32_t CollectCellsInRadius(uint32_t r, uint32_t centre, CDynamicArray<uint32_t>& list) const;
    bool AreCellsConnected(uint32_t a, uint32_t b, uint32_t r) const;

    void MarkRegion(uint32_t start, HexBitSet& set) const;
    void BuildRegionMask(uint32_t steps, const HexBitSet* blocked, CDynamicArray<HexCellStep>& list) const;
    void CollectConnectedCells(CDynamicArray<HexCellStep>& list, const HexBitSet* blocked, uint32_t start,
                               uint32_t steps) const;
    void CollectConnectedCellsFromList(const CDynamicArray<uint32_t>& starts, CDynamicArray<HexCellStep>& list,
                                       const HexBitSet* blocked, uint32_t steps) const;
    bool FindAreaPath(uint32_t from, uint32_t to, uint32_t steps, const HexBitSet& blocked,
                      CDynamicArray<uint32_t>& path) const;
    bool FindAreaPathAvoiding(const HexBitSet& stop, uint32_t from, uint32_t to, uint32_t steps,
                              const HexBitSet& blocked, const CDynamicArray<uint32_t>& legLengths,
                              CDynamicArray<uint32_t>& path) const;

    // One wave of the area paths: grows from the queue entries [begin, end);
    // a new entry's parent is its source's index, or with parentOfSource its
    // source's own parent. True when `to` was appended (the wave ends there).
    bool GrowRegion(uint32_t begin, uint32_t end, bool parentOfSource, uint32_t to, const HexBitSet& blocked) const;
    // Floods the caller's set from start (set bits are walls) into the flood list.
    void FloodCollect(uint32_t start, HexBitSet& set) const;
    // At most r waves from a over the scratch set; true when b is met.
    bool FloodCollectLimited(uint32_t a, uint32_t b, uint32_t r) const;
    // The process-wide scratch set, grown to the cell count.
    HexBitSet& GetScratchBitSet() const;
};

// World centre of a cell; no range check.
Vector3 HexCellCenter(const HexGrid& grid, uint32_t cell);
uint32_t HexNeighbourCell(const HexGrid& grid, uint32_t column, uint32_t row, uint32_t direction);
// The direction matrices built once at start-up; direction taken modulo 6.
const Matrix4& HexDirectionMatrix(uint32_t direction);
bool ReadPointArray(BinaryReader& stream, GrassObstacleOutline& record, const char* name);

// The process-wide buffers of the region searches, for tests that check that
// every search leaves the scratch set clear.
const HexBitSet& HexScratchBitSetForTest();

#include "kernel/math/zp_selftest.h"

// Builds a 16 x 11 grid of size 1 and maps 1000 random points inside its
// bounds to cells; reports success.
class HexGridSelfTest : public SelfTest
{
public:
    bool Run() override;
};
