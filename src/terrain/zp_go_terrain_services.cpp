// The tile terrain's grid services: zones and dirty zones, node heights and
// the refresh after edits, the cell and height under a point, path finding,
// cell attribute lists, walls switch, flag forwarding and collision items.
#include "terrain/zp_go_terrain.h"

#include "Headers/igui.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <algorithm>
#include <cmath>

namespace {

// Length of a cell's diagonal when a straight step costs 1, the square root of 2.
constexpr float kDiagonalCost = 1.4142135f;
// Both markers are negative while real distances start at 0, so a test for less than zero catches
// either one. They are stored and compared as exact values, never computed.
constexpr float kUnvisited = -1.0f;
constexpr float kBlocked = -2.0f;

// A float that truncates into [0, limit), or -1; NaN and values far outside
// never reach an integer conversion.
int64_t TruncatedIndex(float value, uint32_t limit)
{
    // The comparisons are negated so that NaN fails them as well. A limit of 0 lets nothing
    // through.
    if (!(value >= 0.0f) || !(value < float(limit)))
        return -1;
    return int64_t(value);
}

} // namespace

// Edges are inclusive, so rectangles that only touch still intersect. With x ranges 0 to 4 and 4
// to 8 the result has x0 = x1 = 4. On false, out is left as it was, and it may be null when only
// the answer matters.
bool IntersectRects(const TerrainRect& a, const TerrainRect& b, TerrainRect* out)
{
    if (b.x0 > a.x1 || a.x0 > b.x1 || b.z0 > a.z1 || a.z0 > b.z1)
        return false;
    if (out)
        *out = {std::max(a.x0, b.x0), std::max(a.z0, b.z0), std::min(a.x1, b.x1), std::min(a.z1, b.z1)};
    return true;
}

// ---------------------------------------------------------------------------
// Zones

void ZPTerrain::BuildZones()
{
    // A zero size would divide by zero below. Returning here leaves the existing zones untouched.
    if (zoneCellsX == 0 || zoneCellsZ == 0)
    {
        ShowMessage("Invalid Zone Size", "Error");
        return;
    }
    // Rounds up so that leftover cells get a zone of their own: 10 cells in zones of 4 give 3
    // zones.
    zonesX = width / zoneCellsX + (width % zoneCellsX ? 1 : 0);
    zonesZ = height / zoneCellsZ + (height % zoneCellsZ ? 1 : 0);
    // Zone objects are reused across rebuilds, so each one drops its old buffers and its index
    // before the list is resized.
    for (auto& zone : zones)
    {
        zone->cellMesh.ReleaseBuffers();
        zone->fullMesh.ReleaseBuffers();
        zone->index = -1;
        zone->cellsX = zone->cellsZ = 0;
        zone->ReleaseWire();
    }
    const size_t count = size_t(zonesX) * zonesZ;
    while (zones.size() > count)
        zones.pop_back();
    while (zones.size() < count)
        zones.push_back(std::make_unique<TerrainZone>());
    const float x0 = GridX0(), z0 = GridZ0();
    for (size_t k = 0; k < count; ++k)
    {
        TerrainZone& z = *zones[k];
        z.zoneX = uint32_t(k % zonesX);
        z.zoneZ = uint32_t(k / zonesX);
        // The last zone in a row is cut to the cells that remain. With width 10 and zones of 4,
        // zone 2 would end at cell 12, so it gets 10 - 8 = 2 cells.
        z.cellsX = (z.zoneX + 1) * zoneCellsX >= width ? width - z.zoneX * zoneCellsX : zoneCellsX;
        z.cellsZ = (z.zoneZ + 1) * zoneCellsZ >= height ? height - z.zoneZ * zoneCellsZ : zoneCellsZ;
        z.index = int32_t(k);
        const Vector3 lo(x0 + float(z.zoneX * zoneCellsX) * cellSize, 0.0f,
                         z0 + float(z.zoneZ * zoneCellsZ) * cellSize);
        z.box.Reset();
        z.box.SetMinMax(lo, lo + Vector3(float(zoneCellsX) * cellSize, 0.0f, float(zoneCellsZ) * cellSize));
        PlaceZone(z);
        z.cellMesh.ReleaseBuffers();
        z.fullMesh.ReleaseBuffers();
        z.ReleaseWire();
        // Read only after the box has been set, then flattened so that the centre lies at height
        // 0.
        z.centre = z.box.localCentre;
        z.centre.y = 0.0f;
    }
}

bool ZPTerrain::IsDirtyZone(int32_t zone) const
{
    return std::find(dirtyZones.begin(), dirtyZones.end(), zone) != dirtyZones.end();
}

// Keeps each zone in the list once, in the order of first marking, at the price of a linear search
// per call.
void ZPTerrain::AddDirtyZone(int32_t zone)
{
    if (!IsDirtyZone(zone))
        dirtyZones.push_back(zone);
}

// Marks the zones of all cells in a square around the given cell, skipping cells off the grid. It
// needs zonesX from BuildZones. With width 10 and zones of 4 by 4, cell 23 is column 3, row 2;
// radius 1 covers columns 2 to 4 and rows 1 to 3, which marks zones 0 and 1.
void ZPTerrain::MarkZonesAround(int32_t radius, int32_t cell)
{
    if (width == 0 || cell < 0 || zoneCellsX == 0 || zoneCellsZ == 0)
        return;
    const int32_t cx = cell % int32_t(width), cz = cell / int32_t(width);
    for (int32_t z = cz - radius; z <= cz + radius; ++z)
        for (int32_t x = cx - radius; x <= cx + radius; ++x)
            if (x >= 0 && z >= 0 && x < int32_t(width) && z < int32_t(height))
                AddDirtyZone(int32_t(uint32_t(x) / zoneCellsX + uint32_t(z) / zoneCellsZ * zonesX));
}

// ---------------------------------------------------------------------------
// Node heights

void ZPTerrain::ApplyNodeHeights()
{
    // The shorter array sets the range, so differing sizes never cause a read or write past the
    // end.
    const size_t count = std::min(nodePositions.size(), nodeHeights.size());
    for (size_t n = 0; n < count; ++n)
        nodePositions[n].y = nodeHeights[n];
    for (size_t k = 0; k < zones.size(); ++k)
        BuildZoneWireBuffer(int32_t(k));
    // Normals follow once every height has been copied, since a node's slope depends on its
    // neighbours too.
    ComputeNormals();
    if (!useOctreeHeights)
        for (size_t k = 0; k < zones.size(); ++k)
        {
            BuildZoneCellMesh(int32_t(k));
            BuildZoneFullMesh(int32_t(k));
        }
}

// The result only says whether the zone exists: mismatched node arrays copy nothing and still
// return true.
bool ZPTerrain::ApplyZoneNodeHeights(int32_t zone)
{
    if (zone < 0 || size_t(zone) >= zones.size())
        return false;
    const size_t nodes = size_t(width + 1) * (height + 1);
    if (nodePositions.size() != nodes || nodeHeights.size() != nodes)
        return true;
    const TerrainZone& z = *zones[size_t(zone)];
    const int32_t cx = int32_t(z.zoneX * zoneCellsX), cz = int32_t(z.zoneZ * zoneCellsZ);
    // Covers one ring of cells beyond the zone, because nodes on the border are shared with its
    // neighbours. A zone with columns 4 to 7 visits cells 3 to 8 and so writes nodes 3 to 9. Inner
    // nodes are written up to four times with the same value.
    for (int32_t j = cz - 1; j <= cz + int32_t(z.cellsZ); ++j)
        for (int32_t i = cx - 1; i <= cx + int32_t(z.cellsX); ++i)
        {
            if (i < 0 || j < 0 || i >= int32_t(width) || j >= int32_t(height))
                continue;
            for (uint32_t dz = 0; dz < 2; ++dz)
                for (uint32_t dx = 0; dx < 2; ++dx)
                {
                    const uint32_t n = NodeIndex(uint32_t(i) + dx, uint32_t(j) + dz);
                    nodePositions[n].y = nodeHeights[n];
                }
        }
    return true;
}

void ZPTerrain::RefreshTerrain()
{
    // Only the height copy is limited to the dirty zones; wire buffers and normals are redone for
    // the whole terrain. The dirty list is not emptied here.
    if (dirtyZonesOnly)
    {
        for (int32_t k : dirtyZones)
            ApplyZoneNodeHeights(k);
        for (size_t k = 0; k < zones.size(); ++k)
            BuildZoneWireBuffer(int32_t(k));
        ComputeNormals();
    }
    else
        ApplyNodeHeights();
    RebuildPatches();
    // Takes the bounds from the patches, so it has to come after they are rebuilt.
    UpdateBoundsFromPatches();
    if (!useOctreeHeights)
        for (size_t k = 0; k < zones.size(); ++k)
        {
            BuildZoneCellMesh(int32_t(k));
            BuildZoneFullMesh(int32_t(k));
        }
}

// ---------------------------------------------------------------------------
// Queries

int32_t ZPTerrain::GetCellAtPosition(const Vector3& p)
{
    if (cellSize == 0.0f)
        return -1;
    // Moves the point from terrain space, with its origin near the middle, to cell units. The half
    // width is an integer division, so 5 columns shift by 2 cells. With width 10 and cell size 2,
    // x = -9 gives 0.5 and column 0, x = -11 gives -0.5 and also column 0, and x = -12 gives -1
    // and is refused.
    const float fx = (p.x + float(width / 2) * cellSize) / cellSize;
    const float fz = (p.z + float(height / 2) * cellSize) / cellSize;
    // Truncation toward zero: a point less than a cell below the low edge
    // still falls in column or row 0.
    const float tx = std::trunc(fx), tz = std::trunc(fz);
    const int64_t x = tx == 0.0f ? 0 : TruncatedIndex(tx, width);
    const int64_t z = tz == 0.0f ? 0 : TruncatedIndex(tz, height);
    // The zero case above bypasses the limit test, so an empty grid has to be refused here.
    if (x < 0 || z < 0 || width == 0 || height == 0)
        return -1;
    return int32_t(x + z * int64_t(width));
}

float ZPTerrain::GetHeightAt(const Vector3& p)
{
    const size_t nodes = size_t(width + 1) * (height + 1);
    // Without a full node array, a cell map or a cell size there is no surface to sample. The 0
    // returned cannot be told apart from a real height of 0.
    if (nodePositions.size() != nodes || cellMap.empty() || cellSize == 0.0f)
        return 0.0f;
    const float x0 = GridX0(), z0 = GridZ0();
    if (!(p.x >= x0 && p.x <= x0 + float(width) * cellSize && p.z >= z0 && p.z <= z0 + float(height) * cellSize))
        return 0.0f;
    const float gx = (p.x - x0) / cellSize, gz = (p.z - z0) / cellSize;
    const int64_t i = TruncatedIndex(gx, width), j = TruncatedIndex(gz, height);
    if (i < 0 || j < 0)
        return 0.0f;
    const float fx = gx - float(i), fz = gz - float(j);
    const uint32_t x = uint32_t(i), z = uint32_t(j);
    // Bilinear blend of the cell's four corner heights, with weights that add up to 1. For fx =
    // 0.25 and fz = 0.5 they are 0.375, 0.125, 0.375 and 0.125, in the order written.
    return (1 - fx) * (1 - fz) * nodePositions[NodeIndex(x, z)].y + fx * (1 - fz) * nodePositions[NodeIndex(x + 1, z)].y +
           (1 - fx) * fz * nodePositions[NodeIndex(x, z + 1)].y + fx * fz * nodePositions[NodeIndex(x + 1, z + 1)].y;
}

// A cell is blocked when the lowest bit of its third map byte is set. If the map does not fit the
// grid size, no cell counts as blocked. Coordinates are not checked here, so callers must pass a
// cell inside the grid.
bool ZPTerrain::CellBlocked(uint32_t x, uint32_t z) const
{
    const size_t cell = size_t(x) + size_t(z) * width;
    return cellMap.size() == size_t(width) * height * kCellMapBytes && (cellMap[cell * kCellMapBytes + 2] & 1) != 0;
}

bool ZPTerrain::FindPathBetweenCells(std::vector<uint32_t>& out, int32_t from, int32_t to)
{
    if (width == 0 || from < 0 || to < 0)
        return false;
    const int32_t w = int32_t(width);
    // The remainder is the column and the quotient the row; FindPath refuses a row past the end.
    return FindPath(out, from % w, from / w, to % w, to / w);
}

// Fills pathDistances with walking costs from the start by repeated relaxation. Each pass adds one
// more square ring of cells, then goes over the whole list again, so shorter routes found outside
// can flow back inward around obstacles. The start must lie inside the grid, since the field is
// indexed without a check.
void ZPTerrain::ComputePathDistances(int32_t x0, int32_t z0, int32_t x1, int32_t z1)
{
    const int32_t w = int32_t(width), h = int32_t(height);
    pathDistances.assign(size_t(width) * height, kUnvisited);
    auto at = [&](int32_t x, int32_t z) -> float& { return pathDistances[size_t(x) + size_t(z) * width]; };
    at(x0, z0) = 0.0f;
    std::vector<std::pair<int32_t, int32_t>> list{{x0, z0}};
    auto addCell = [&](int32_t x, int32_t z) {
        if (x >= 0 && z >= 0 && x < w && z < h)
            list.emplace_back(x, z);
    };
    // The four straight steps must stay ahead of the four diagonal ones, because the cost is
    // chosen by s < 4.
    const int32_t steps[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, 1}, {1, -1}, {-1, 1}};
    for (int32_t r = 1; r <= int32_t(kPathMaxRings); ++r)
    {
        for (int32_t x = x0 - r; x <= x0 + r; ++x)
            addCell(x, z0 - r);
        for (int32_t x = x0 - r; x <= x0 + r; ++x)
            addCell(x, z0 + r);
        // The two rows above already include the corners, so the side columns leave them out and
        // no cell is listed twice. Ring 1 adds 3 + 3 + 1 + 1 = 8 cells before clipping to the
        // grid.
        for (int32_t z = z0 - r + 1; z <= z0 + r - 1; ++z)
            addCell(x0 - r, z);
        for (int32_t z = z0 - r + 1; z <= z0 + r - 1; ++z)
            addCell(x0 + r, z);
        bool changed = false;
        for (const auto& [x, z] : list)
        {
            float& d = at(x, z);
            if (CellBlocked(uint32_t(x), uint32_t(z)))
            {
                d = kBlocked;
                continue;
            }
            if (d == kUnvisited)
            {
                // An open cell not yet reached may get its distance from a cell later in the list,
                // so another pass is needed. A sealed-off cell in the list therefore keeps the
                // passes going up to the ring limit, unless the goal is met first.
                changed = true;
                continue;
            }
            if (d < 0.0f)
                continue;
            if (x == x1 && z == z1)
            {
                // The search ends as soon as the goal is visited with a distance. Cells still
                // unreached become blocked so that the walk back cannot choose them for their low
                // marker value.
                for (float& v : pathDistances)
                    if (v == kUnvisited)
                        v = kBlocked;
                return;
            }
            for (int s = 0; s < 8; ++s)
            {
                const int32_t nx = x + steps[s][0], nz = z + steps[s][1];
                // Only the target cell is tested, so a diagonal step may pass between two blocked
                // cells.
                if (nx < 0 || nz < 0 || nx >= w || nz >= h || CellBlocked(uint32_t(nx), uint32_t(nz)))
                    continue;
                const float cost = d + (s < 4 ? 1.0f : kDiagonalCost);
                float& n = at(nx, nz);
                // A cheaper route replaces an earlier one: a cell first reached at 2.83 by two
                // diagonals drops to 2 when two straight steps get there.
                if (n == kUnvisited || n > cost)
                {
                    n = cost;
                    changed = true;
                }
            }
        }
        if (!changed)
            return;
    }
}

// Builds the distance field from the start, then walks from the goal to the lowest neighbour until
// it meets the start. On false, out is unchanged; when start and goal are the same cell, it is
// emptied and the result is true.
bool ZPTerrain::FindPath(std::vector<uint32_t>& out, int32_t x0, int32_t z0, int32_t x1, int32_t z1)
{
    const int32_t w = int32_t(width), h = int32_t(height);
    if (x0 < 0 || x1 < 0 || z0 < 0 || z1 < 0 || x0 >= w || x1 >= w || z0 >= h || z1 >= h)
        return false;
    if (CellBlocked(uint32_t(x0), uint32_t(z0)) || CellBlocked(uint32_t(x1), uint32_t(z1)))
        return false;
    if (x0 == x1 && z0 == z1)
    {
        out.clear();
        return true;
    }
    ComputePathDistances(x0, z0, x1, z1);
    auto at = [&](int32_t x, int32_t z) { return pathDistances[size_t(x) + size_t(z) * width]; };
    // A goal the field never reached has no way back to the start.
    if (at(x1, z1) < 0.0f)
        return false;
    std::vector<uint32_t> walk{uint32_t(x1 + z1 * w)};
    const int32_t steps[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, -1}, {-1, 1}, {-1, -1}, {1, 1}};
    int32_t x = x1, z = z1;
    for (;;)
    {
        int32_t cx = -1, cz = -1;
        float chosen = kBlocked;
        for (const auto& s : steps)
        {
            const int32_t nx = x + s[0], nz = z + s[1];
            if (nx < 0 || nz < 0 || nx >= w || nz >= h)
                continue;
            const float v = at(nx, nz);
            if (v == kBlocked)
                continue;
            if (cx < 0 || chosen < 0.0f || chosen > v)
            {
                cx = nx;
                cz = nz;
                chosen = v;
            }
        }
        // The start is not added to the walk. The size test bounds the loop.
        if (cx < 0 || (cx == x0 && cz == z0) || walk.size() > kPathMaxRings)
            break;
        walk.push_back(uint32_t(cx + cz * w));
        x = cx;
        z = cz;
    }
    // The walk was collected from the goal, so it is reversed. On open ground of width 10, going
    // from cell 0 to cell 2 collects 2, 1 and returns 1, 2.
    out.assign(walk.rbegin(), walk.rend());
    return true;
}

// ---------------------------------------------------------------------------
// Cell attribute lists

ZP_ATTRIBUTES* ZPTerrain::GetNodeAttributes(int32_t cell)
{
    // The pointer handed out refers to a separately allocated list, so it survives growth of the
    // vector and lasts until that cell's list is removed.
    for (auto& list : nodeAttributes)
        if (cell >= 0 && list->cell == uint32_t(cell))
            return &list->attributes;
    return nullptr;
}

// With create set, adds an empty list unless the cell already has one, which keeps it to one list
// per cell. Otherwise it removes the cell's list, and does nothing if there is none.
void ZPTerrain::SetNodeAttributes(int32_t cell, bool create)
{
    if (cell < 0 || uint64_t(cell) >= uint64_t(width) * height)
        return;
    if (create)
    {
        if (GetNodeAttributes(cell))
            return;
        auto list = std::make_unique<CellAttributeList>();
        list->cell = uint32_t(cell);
        nodeAttributes.push_back(std::move(list));
        return;
    }
    for (size_t k = 0; k < nodeAttributes.size(); ++k)
        if (nodeAttributes[k]->cell == uint32_t(cell))
        {
            RemoveNodeAttributesAt(int32_t(k));
            return;
        }
}

int32_t ZPTerrain::GetNodeAttributeCell(int32_t index) const
{
    if (index < 0 || size_t(index) >= nodeAttributes.size())
        return -1;
    return int32_t(nodeAttributes[size_t(index)]->cell);
}

// Fills the gap with the last list instead of shifting the rest, so order is not kept. A loop that
// removes while going forward must look at the same index again.
void ZPTerrain::RemoveNodeAttributesAt(int32_t index)
{
    if (index < 0 || size_t(index) >= nodeAttributes.size())
        return;
    nodeAttributes[size_t(index)] = std::move(nodeAttributes.back());
    nodeAttributes.pop_back();
}

// ---------------------------------------------------------------------------
// Switches

void ZPTerrain::SetWalls(bool on)
{
    hasWalls = on;
    if (on)
        BuildWalls();
    else
    {
        // Released buffers hold nothing: their counts go with them.
        wallVertices.clear();
        wallIndices.clear();
        wallVertexCount = wallTriangleCount = 0;
    }
}

// The octree is rebuilt only on the change from on to off; switching on, or repeating the current
// state, just stores the value.
void ZPTerrain::SetHeightEditMode(bool on)
{
    const bool was = heightEditMode != 0;
    heightEditMode = on;
    if (was != on && !on)
        BuildOctree(true);
}

void ZPTerrain::SetFlags(uint32_t mask, bool recursive)
{
    dwflags |= mask;
    // The water object receives the flags even when the call is not recursive; only the children
    // depend on that argument. The registry and the id are checked before the lookup, as either
    // may be missing.
    if (ZPIGObject* water = g_objectRegistry && g_objectRegistry->IsValid(waterUid) ? FromUid(waterUid) : nullptr)
        water->SetFlags(mask, recursive);
    if (recursive)
        for (uint32_t i = 0; i < children.GetCount(); ++i)
            if (ZPIGObject* child = FromUid(children[i]))
                child->SetFlags(mask, recursive);
}

void ZPTerrain::ClearFlags(uint32_t mask, bool recursive)
{
    dwflags &= ~mask;
    if (ZPIGObject* water = g_objectRegistry && g_objectRegistry->IsValid(waterUid) ? FromUid(waterUid) : nullptr)
        water->ClearFlags(mask, recursive);
    if (recursive)
        for (uint32_t i = 0; i < children.GetCount(); ++i)
            if (ZPIGObject* child = FromUid(children[i]))
                child->ClearFlags(mask, recursive);
}

// ---------------------------------------------------------------------------
// Collision items: the ground of every patch that has one. Cliff pieces
// join them once the cliffs are built.

int32_t ZPTerrain::GetCollisionCount()
{
    int32_t count = 0;
    for (auto& patch : patches)
        if (!patch->empty)
            ++count;
    return count;
}

// The index counts only patches that are not empty, matching GetCollisionCount, so valid values
// run from 0 to that count minus 1. The result points into the patch, which keeps ownership.
ZPCollisionObject* ZPTerrain::BuildCollisionData(int32_t index)
{
    if (index < 0)
        return nullptr;
    int32_t n = 0;
    for (auto& patch : patches)
        if (!patch->empty && n++ == index)
            return &patch->collision;
    return nullptr;
}
