/*
 * Keeps a map of hexagonal cells and derives from it the path graph's flags, the object links, the
 * mesh variants and the inputs of terrain, water, wake and grass. Edits change a cell's object or
 * paint set, then RebuildCellLinks works out flags, owners and forced paint sets, and Rebuild
 * turns the resulting paint sets into meshes and block lists. SetSize has to lay out the cells
 * first, using the current hexSize. Both rebuilds finish one pass over all cells before starting
 * the next, because a cell's result depends on other cells. Process advances the time-driven
 * parts, and ClearContent gives back what the map holds in the scene, sound and graphics services.
 */
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_water.h"
#include "hexmap/zp_go_hexmaparea.h"
#include "hexmap/zp_hexmap_grass.h"

#include "hexmap/zp_hexmap_settings.h"
#include "hexmap/zp_hexmap_shaders.h"
#include "hexmap/zp_hexmap_terrain.h"
#include "hexmap/zp_hexmap_worldgrid.h"
#include "hexmap/zp_hexmap_wake.h"
#include "hexmap/zp_hexmap_obstacles.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_go_reference.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "scene/zp_scene.h"
#include "sound/zp_sound_service.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

// One switch shared by all maps; a change shows in a map's flags at its next RebuildCellLinks.
// When it is off, edge cells are blocked by their ground or objects alone.
bool ZPHexmap::s_markBorder = true;

namespace {


// Distance between neighbouring column centres, 1.5 times the size: size 1.5 gives 2.25.
float ColumnStep(float s)
{
    return (1.0f + std::sin(3.14159265f / 6.0f)) * s;
}

// Distance between neighbouring row centres, the square root of 3 times the size: size 1.5 gives
// about 2.598.
float RowStep(float s)
{
    return 2.0f * std::cos(3.14159265f / 6.0f) * s;
}

} // namespace

// Turns a six-bit edge mask into a mesh and its turn. One to four set bits that form a single run,
// counted around the ring, give variant 5 - n; no bits, five or six bits, or a split run leave
// both results 0. Mask 000110 has n = 2 and starts at b = 1, so the variant is 3 and the rotation
// 13 % 6 = 1.
void MeshVariantFromMask(uint32_t mask, uint32_t& variant, uint32_t& rotation)
{
    mask &= 63u;
    variant = 0;
    rotation = 0;
    uint32_t n = 0;
    for (uint32_t i = 0; i < 6; ++i)
        n += (mask >> i) & 1u;
    if (n < 1 || n > 4)
        return;
    // The run's first bit: a set bit whose cyclic predecessor is clear.
    for (uint32_t b = 0; b < 6; ++b)
    {
        // The run is built modulo 6, so it may wrap: mask 100001 matches at b = 5 with bits 5 and
        // 0.
        uint32_t run = 0;
        for (uint32_t k = 0; k < n; ++k)
            run |= 1u << ((b + k) % 6);
        if (run == mask)
        {
            variant = 5 - n;
            // The 6 * 2 keeps the unsigned sum positive: with n at most 4 and b at most 5 it is
            // never below 7.
            rotation = (4 + 6 * 2 - n - b) % 6;
            return;
        }
    }
}

// Lays out a new grid from w, h and the current hexSize, so hexSize has to be set before the call.
// It resets the cells and places their centres, but doesn't run RebuildCellLinks or Rebuild;
// flags, links and meshes follow when those run.
bool ZPHexmap::SetSize(uint32_t w, uint32_t h)
{
    width = w;
    height = h;
    cells.RemoveAll();
    cells.SetSize(w * h);
    // A new grid: the minimap starts hidden and every layer anew.
    minimapRedraws.clear();
    minimapDueCells.RemoveAll();
    minimapBlockLand.clear();
    minimapLandValid = 0;
    captionsAllFlagged = 1;
    graph.grid.Init({w, h, hexSize});
    graph.SizeToGrid();
    UpdateFogTextureSize();
    // Cells per block along one axis, w / 8 rounded up, so a map spans at most 8 blocks each way.
    // With 20 columns a block is 3 cells wide and the block columns run from 0 to 6.
    const uint32_t blockColumns = ((w - 1) >> 3) + 1;
    const uint32_t blockRows = ((h - 1) >> 3) + 1;
    const float b = 1.5f * hexSize;
    const float a = std::sqrt(3.0f) * hexSize;
    for (uint32_t row = 0; row < h; ++row)
    {
        for (uint32_t col = 0; col < w; ++col)
        {
            uint32_t i = col + row * w;
            ZPHexCell& c = cells[i];
            c.block = col / blockColumns + (row / blockRows) * 8;
            c.center[0] = b * float(col);
            c.center[1] = 0.0f;
            // Odd columns sit half a row further along z; GetCellAtPoint and the neighbour tables
            // of ComputeEdgeMask rely on this same shift.
            c.center[2] = a * float(row) + ((col & 1) ? a * 0.5f : 0.0f);
            graph.SetCellPosition(i, Vector3(c.center[0], c.center[1], c.center[2]));
        }
    }
    // The camera's target stays inside the map.
    HexRect bounds;
    GetCameraBounds(bounds);
    camera.minX = bounds.minX;
    camera.minZ = bounds.minZ;
    camera.maxX = bounds.maxX;
    camera.maxZ = bounds.maxZ;
    return true;
}

bool ZPHexmap::GetCellCenter(uint32_t cell, Vector3& out) const
{
    if (!IsInside(cell))
        return false;
    const ZPHexCell& c = cells[cell];
    out = Vector3(c.center[0], c.center[1], c.center[2]);
    return true;
}

// Looks the cell up in rectangular bands, one column step by one row step around each centre, not
// by the slanted hexagon edges. With size 1.5, the point (2.0, 3.0) has u = 3.125, which is column
// 1, and as that column is odd the row is 3.0 / 2.598, so 1. A point outside the bands gives
// HEX_NO_CELL.
uint32_t ZPHexmap::GetCellAtPoint(const Vector3& point) const
{
    const float b = ColumnStep(hexSize);
    const float a = RowStep(hexSize);
    // Half a step is added so that a column's band is centred on its cells; x = 0 is the middle of
    // column 0, not its edge.
    const float u = point.x + 0.5f * b;
    if (u < 0.0f)
        return HEX_NO_CELL;
    const float v = point.z + 0.5f * a;
    if (v < 0.0f)
        return HEX_NO_CELL;
    const float columnF = u / b;
    if (columnF >= float(width))
        return HEX_NO_CELL;
    const uint32_t column = uint32_t(columnF);
    float rowF;
    if ((column & 1u) == 0)
        rowF = v / a;
    else
    {
        // An odd column's first band starts at z = 0, because its centres are already shifted by
        // half a row. Without this test a small negative z would be truncated to row 0.
        if (point.z < 0.0f)
            return HEX_NO_CELL;
        rowF = point.z / a;
    }
    if (rowF >= float(height))
        return HEX_NO_CELL;
    const uint32_t row = uint32_t(rowF);
    // Worked out in 64 bits so that a large map can't wrap the index into a valid one.
    const uint64_t index = uint64_t(column) + uint64_t(row) * width;
    if (index >= uint64_t(width) * height)
        return HEX_NO_CELL;
    return uint32_t(index);
}

// Spans the cell centres, not their outlines, and leaves out the half-row shift of odd columns. A
// 10 x 10 map of size 1.5 gives maxX = 20.25.
void ZPHexmap::GetMapExtent(HexRect& out) const
{
    out.minX = 0.0f;
    out.minZ = 0.0f;
    out.maxX = 1.5f * hexSize * (width > 0 ? float(width - 1) : 0.0f);
    out.maxZ = std::sqrt(3.0f) * hexSize * (height > 0 ? float(height - 1) : 0.0f);
}

// Pulls the limits in by a border counted in cell steps. With size 1.5, 10 columns and a border of
// 2, x runs from 4.5 to 15.75.
void ZPHexmap::GetCameraBounds(HexRect& out) const
{
    const float b = ColumnStep(hexSize);
    const float a = RowStep(hexSize);
    const float mx = g_hexmapSettings.ArenaCameraAreaBorderX * b;
    out.minX = mx;
    out.maxX = (float(width) - 1.0f) * b - mx;
    // On a map too small for the border the two limits would cross, so both become the middle: 4
    // columns with a border of 2 give 4.5 against 2.25, and x is fixed at 4.5.
    if (mx > out.maxX)
        out.minX = out.maxX = float(width) * b / 2.0f;
    const float mz = g_hexmapSettings.ArenaCameraAreaBorderY * a;
    out.minZ = mz;
    // The last row reaches half a step beyond height - 1 because of the shifted odd columns.
    out.maxZ = (float(height) - 0.5f) * a - mz;
    if (mz > out.maxZ)
        out.minZ = out.maxZ = float(height) * a / 2.0f;
}

uint32_t ZPHexmap::CollectCellsInRadius(CDynamicArray<uint32_t>& out, uint32_t centre, uint32_t radius) const
{
    return graph.grid.CollectCellsInRadius(radius, centre, out);
}

bool ZPHexmap::IsWaterCell(uint32_t cell) const
{
    return cell < graph.GetNodes().GetCount() && (graph.GetNode(cell).flags & HEXCELL_WATER) != 0;
}

int32_t ZPHexmap::FindObjectType(const char* name) const
{
    return FindHexObjectType(config, name ? name : "");
}

// Puts an object of a named type on a cell and brings the derived data up to date. An unknown type
// or a cell outside the map returns false before anything changes.
bool ZPHexmap::SetCellObject(uint32_t cell, const char* typeName, int32_t angle)
{
    const int32_t t = FindObjectType(typeName);
    if (t < 0 || !IsInside(cell))
        return false;
    ZPHexCell& c = cells[cell];
    // The same type again counts as success and stops here, so a new angle or a forced paint set
    // isn't applied by this call.
    if (c.objectType == t)
        return true;
    c.objectType = t;
    // An angle of -1 keeps the cell's present angle.
    if (angle != -1)
        c.objectAngle = angle;
    ZPHexObjectType& type = config.objectTypes[uint32_t(t)];
    if (type.forcedPaintSet != -1)
        c.paintSet = type.forcedPaintSet;
    // The mask has one bit per paint set, so sets from 32 up aren't recorded. The bit is set
    // before the type's group is rebuilt.
    if (c.paintSet >= 0 && c.paintSet < 32)
        type.paintSetMask |= 1u << c.paintSet;
    RebuildObjectTypeGroup(t);
    RebuildHexObjects(cell);
    // The links come before Rebuild further down, since they can change the paint sets of covered
    // cells, and Rebuild chooses mesh markers by paint set.
    RebuildCellLinks();
    RebuildAllCellObjects();
    UpdateObjectTileClasses();
    // The water, the foam and the block's object group are rebuilt here once
    // the map draws them.
    Rebuild();
    return true;
}

void ZPHexmap::RemoveCellObject(uint32_t cell)
{
    if (!IsInside(cell) || cells[cell].objectType == -1)
        return;
    ClearOwnerLinks(cell);
    ClearCellObject(cell);
}

// Empties the cell's object record and rebuilds. Only HEX_NO_CELL is refused; the paint set stays
// as the object left it, because nothing here restores it.
bool ZPHexmap::ClearCellObject(uint32_t cell)
{
    if (cell == HEX_NO_CELL)
        return false;
    // A cell outside the map has no record to clear; the rebuild still runs.
    if (IsInside(cell))
    {
        ReleaseCellModel(cell);
        ZPHexCell& c = cells[cell];
        c.mapObject = ZPUID();
        c.objectType = -1;
        c.container.RemoveAll();
        c.uniqueName = CString();
        c.objectName = CString();
        c.modelObject = ZPUID();
    }
    UpdateObjectTileClasses();
    RebuildCellLinks();
    Rebuild();
    return true;
}

void ZPHexmap::ClearOwnerLinks(uint32_t cell)
{
    if (!IsInside(cell))
        return;
    // Links run from a covered cell to its owner and not back, so finding the covered cells takes
    // a pass over the whole map.
    for (ZPHexCell& c : cells)
    {
        if (c.ownerCell == int32_t(cell))
        {
            c.ownerCell = -1;
            c.coveringType = -1;
        }
    }
}

void ZPHexmap::DeleteCellSceneObject(uint32_t cell)
{
    ReleaseCellModel(cell);
}

// Answers the cell itself when it carries an object, otherwise the cell whose object covers it, or
// -1 when there is neither.
int32_t ZPHexmap::GetOwnerCell(uint32_t cell) const
{
    if (!IsInside(cell))
        return -1;
    const ZPHexCell& c = cells[cell];
    if (c.objectType != -1)
        return int32_t(cell);
    return c.ownerCell;
}

void ZPHexmap::SetCellObjectUid(uint32_t cell, const ZPUID& id)
{
    if (IsInside(cell))
        cells[cell].mapObject = id;
}

// Works out links and path flags anew: ground first, then the map's border, then the objects. The
// objects come last because they override the ground, for example a bridge removes the water flag
// and a passable marker opens a blocked border cell.
void ZPHexmap::RebuildCellLinks()
{
    const uint32_t count = cells.GetCount();
    // This reset has to finish for the whole map before any object is applied: an object also
    // writes to cells around it, and a reset in the same loop would wipe those marks.
    for (uint32_t i = 0; i < count; ++i)
    {
        ZPHexCell& c = cells[i];
        c.coveringType = -1;
        c.ownerCell = -1;
        c.markerHeight = 0.0f;
        c.pass = 0;
        // Flags in HEXCELL_KEPT survive the rebuild; the others are derived again below.
        graph.ClearCellFlags(i, ~HEXCELL_KEPT);
        const HexLandKind& kind = GetLandKind(uint32_t(c.paintSet));
        // Each bit stands for one mesh variant, so a cell with variant 3 is blocked when bit 3 is
        // set.
        if ((kind.shoreBlockMask >> ((c.meshVariant & 0xFFu) % 32u)) & 1u)
            graph.AddCellFlags(i, HEXCELL_BLOCKED);
        if (kind.water)
            graph.AddCellFlags(i, HEXCELL_WATER);
        if (!kind.land)
            graph.AddCellFlags(i, HEXCELL_NOT_LAND);
    }
    if (s_markBorder && count > 0)
        graph.MarkBorder(HEXCELL_BLOCKED, 1);
    // Runs in ascending cell order. Where two objects cover the same cell, the later one's type
    // and owner replace the earlier one's.
    for (uint32_t i = 0; i < count; ++i)
        ApplyCellObjectNodes(i);
    ApplyObjectPaintSets();
    // The heights of the objects' outlines over their cells.
    ComputeCellObjectHeights(MakeObstacleHeightPoints(owner).get());
}

// Applies one cell's object to the path graph, first to the cell itself and then to the cells
// under the object's markers. It expects the reset flags and links from RebuildCellLinks and does
// nothing for a cell without a known type.
void ZPHexmap::ApplyCellObjectNodes(uint32_t i)
{
    if (!IsInside(i) || cells[i].objectType < 0 || uint32_t(cells[i].objectType) >= config.objectTypes.GetCount())
        return;
    const int32_t t = cells[i].objectType;
    const ZPHexObjectType& type = config.objectTypes[uint32_t(t)];
    bool passable = (type.flags & HEXOBJ_PASS) != 0;
    if (type.flags & HEXOBJ_MOORAGE)
    {
        graph.AddCellFlags(i, HEXCELL_MOORAGE);
        passable = true;
    }
    else
    {
        if (type.flags & HEXOBJ_BRIDGE)
            graph.ClearCellFlags(i, HEXCELL_WATER);
        // pass is already 1 here when a marker of an object handled earlier opened this cell, and
        // that opening is kept.
        if (!passable && cells[i].pass == 0)
            graph.AddCellFlags(i, HEXCELL_BLOCKED);
    }
    if (type.flags & HEXOBJ_ALLOW_LAND_TRANSFER)
        graph.AddCellFlags(i, HEXCELL_LAND_TRANSFER);
    if (type.forcedPaintSet != -1)
        cells[i].paintSet = type.forcedPaintSet;

    // The list is a member that each call refills, so its contents hold for the object being
    // applied and no longer.
    m_markers.RemoveAll();
    CollectObjectMarkers(i, m_markers);
    for (const HexMarker& m : m_markers)
    {
        const uint32_t u = GetCellAtPoint(m.position);
        if (!IsInside(u))
            continue;
        ZPHexCell& cu = cells[u];
        // An object's own cell isn't recorded as covered by itself; coveringType and ownerCell
        // describe objects standing elsewhere.
        if (u != i)
        {
            cu.coveringType = t;
            cu.ownerCell = int32_t(i);
            if (type.forcedPaintSet != -1)
                cu.paintSet = type.forcedPaintSet;
            else if (type.flags & HEXOBJ_LOCK_PS_BY_OBJECT_NODE)
                cu.paintSet = cells[i].paintSet;
        }
        cu.markerHeight = m.position.y;
        // The graph node takes the marker's height but keeps the cell's centre in x and z, so
        // paths follow the object's surface, such as a bridge's deck.
        graph.SetCellPosition(u, Vector3(cu.center[0], m.position.y, cu.center[2]));
        if (m.attributes & HEX_MARKER_MOORAGE)
        {
            cu.pass = 1;
            graph.AddCellFlags(u, HEXCELL_MOORAGE);
            graph.ClearCellFlags(u, HEXCELL_BLOCKED);
        }
        else
        {
            // The marker's own pass attribute outranks the type's setting. If several markers fall
            // into one cell, the last one decides whether it is blocked.
            if (m.attributes & HEX_MARKER_PASS)
            {
                cu.pass = 1;
                graph.ClearCellFlags(u, HEXCELL_BLOCKED);
            }
            else if (passable)
                graph.ClearCellFlags(u, HEXCELL_BLOCKED);
            else
                graph.AddCellFlags(u, HEXCELL_BLOCKED);
            if (type.flags & HEXOBJ_BRIDGE)
                graph.ClearCellFlags(u, HEXCELL_WATER);
        }
        if (type.flags & HEXOBJ_ALLOW_LAND_TRANSFER)
            graph.AddCellFlags(u, HEXCELL_LAND_TRANSFER);
        cu.plainGround = (m.attributes & HEX_MARKER_KEEP_LAND_NODES) ? 1 : 0;
    }
}

// Settles the paint sets once all links are known. A cell's own object goes before one that covers
// it, and a forced set goes before copying the owner's.
void ZPHexmap::ApplyObjectPaintSets()
{
    const uint32_t typeCount = config.objectTypes.GetCount();
    for (ZPHexCell& c : cells)
    {
        if (c.objectType >= 0 && uint32_t(c.objectType) < typeCount)
        {
            const ZPHexObjectType& t = config.objectTypes[uint32_t(c.objectType)];
            if (t.forcedPaintSet != -1)
                c.paintSet = t.forcedPaintSet;
        }
        else if (c.coveringType >= 0 && uint32_t(c.coveringType) < typeCount)
        {
            const ZPHexObjectType& t = config.objectTypes[uint32_t(c.coveringType)];
            if (t.forcedPaintSet != -1)
                c.paintSet = t.forcedPaintSet;
            else if ((t.flags & HEXOBJ_LOCK_PS_BY_OBJECT_NODE) && IsInside(uint32_t(c.ownerCell)))
                c.paintSet = cells[uint32_t(c.ownerCell)].paintSet;
        }
    }
}

// Chooses the connecting tile of objects with several parts by which neighbours also hold such an
// object. meshMarker is working space shared with Rebuild, which marks meshed paint sets in it, so
// marks and variants must be computed together; callers run this before Rebuild, whose marks then
// remain.
void ZPHexmap::UpdateObjectTileClasses()
{
    const uint32_t typeCount = config.objectTypes.GetCount();
    for (ZPHexCell& c : cells)
    {
        const bool parts = c.objectType >= 0 && uint32_t(c.objectType) < typeCount &&
                           config.objectTypes[uint32_t(c.objectType)].severalParts != 0;
        c.meshMarker = parts ? 1 : -1;
    }
    for (uint32_t i = 0; i < cells.GetCount(); ++i)
    {
        ZPHexCell& c = cells[i];
        if (c.meshMarker != 1)
            continue;
        uint32_t variant = 0;
        uint32_t rotation = 0;
        MeshVariantFromMask(ComputeEdgeMask(i, 1), variant, rotation);
        c.objectVariant = int32_t(variant);
        c.tileRotation = int32_t(rotation);
    }
}

// Sets a bit for each neighbour whose marker differs. Neighbours beyond the map leave their bit
// clear, so the map's edge counts as a continuation. On an even column, a differing neighbour at
// row + 1 alone (k = 1) gives mask 1, which MeshVariantFromMask turns into variant 4, rotation 3.
uint32_t ZPHexmap::ComputeEdgeMask(uint32_t cell, int32_t marker) const
{
    if (!IsInside(cell) || width == 0)
        return 0;
    const int32_t col = int32_t(cell % width);
    const int32_t row = int32_t(cell / width);
    const bool odd = (col & 1) != 0;
    // Column and row offsets by column parity: the side neighbours of an even column lie in rows
    // -1 and 0, those of an odd column in rows 0 and +1.
    static const int32_t kEven[6][2] = {{1, 0}, {0, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    static const int32_t kOdd[6][2] = {{1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {0, -1}, {1, 0}};
    uint32_t mask = 0;
    for (uint32_t k = 0; k < 6; ++k)
    {
        const int32_t* d = odd ? kOdd[k] : kEven[k];
        const int32_t c = col + d[0];
        const int32_t r = row + d[1];
        if (c < 0 || r < 0 || c >= int32_t(width) || r >= int32_t(height))
            continue;
        // The tables' direction k goes to bit k - 1 around the ring, so k = 0 sets bit 5.
        if (cells[uint32_t(c) + uint32_t(r) * width].meshMarker != marker)
            mask |= 1u << ((k + 5) % 6);
    }
    return mask;
}

// Takes one paint set per cell in cell order; a list of another length is refused with nothing
// changed. Objects with a forced or locked paint set override the given values again in
// RebuildCellLinks.
bool ZPHexmap::SetPaintSets(const CDynamicArray<uint8_t>& paintSets)
{
    if (paintSets.GetCount() != cells.GetCount())
        return false;
    for (uint32_t i = 0; i < cells.GetCount(); ++i)
        cells[i].paintSet = paintSets[i];
    RecomputeObjectTypeMasks();
    RebuildAllCellObjects();
    RebuildCellLinks();
    Rebuild();
    return true;
}

void ZPHexmap::SaveCellPaintSets()
{
    for (ZPHexCell& c : cells)
        c.savedPaintSet = c.paintSet;
}

void ZPHexmap::ResetCellGrassSets()
{
    for (ZPHexCell& c : cells)
        c.grassSet = defaultGrassSet;
}

// Stores the value and rebuilds nothing, so flags, meshes and type masks stay as they were until
// the caller refreshes them. A bad cell or paint set is ignored.
void ZPHexmap::SetCellPaintSet(uint32_t cell, int32_t paintSet)
{
    if (IsInside(cell) && paintSet >= 0 && uint32_t(paintSet) < HEX_PAINT_SET_COUNT)
        cells[cell].paintSet = paintSet;
}

// Starts from zero because SetCellObject only adds bits; this is how sets no longer in use drop
// out. A cell with paint set 5 adds 0x20 to its object's type.
void ZPHexmap::RecomputeObjectTypeMasks()
{
    for (ZPHexObjectType& t : config.objectTypes)
        t.paintSetMask = 0;
    for (const ZPHexCell& c : cells)
    {
        if (c.objectType >= 0 && uint32_t(c.objectType) < config.objectTypes.GetCount() && c.paintSet >= 0 &&
            c.paintSet < 32)
            config.objectTypes[uint32_t(c.objectType)].paintSetMask |= 1u << c.paintSet;
    }
}

// --- The scene object ---

namespace {

constexpr uint32_t kHexmapFlags = 0x80100001u;
constexpr int32_t kHexmapProcessLevel = 500;
// Limit on the block ids Rebuild will list; SetSize gives ids up to 7 + 7 * 8 = 63.
constexpr uint32_t kHexmapBlocks = 81;

} // namespace

// Made by class name only: 53 is the map's type id, not a row of the
// geometry service's creation by type.
ZP_GO_REGISTER_CLASS(ZPHexmap, "ZPHexmap");

// Without a creator the map has its data members but loads no configuration, textures or
// techniques and makes no area overlay. The grid stays 0 x 0 until SetSize.
ZPHexmap::ZPHexmap(ZP_GEOMETRY* creator) : owner(creator)
{
    uid.kind = kHexmapObjectKind;
    // Techniques are looked up only for a map made by the geometry service.
    if (owner && g_graphics)
    {
        techniqueNoCull = g_graphics->FindTechnique("nocull");
        techniqueShadow = g_graphics->FindTechnique("shadow");
        techniqueAddFog = g_graphics->FindTechnique("AddFogOfWar");
        techniqueHideFog = g_graphics->FindTechnique("HideFogOfWar");
    }
    missionNameId = "Mission_Name_ID";
    mapLevelRange[0] = mapLevelRange[1] = -1;
    waterLevel = g_hexmapSettings.HexmapWaterLevel;
    name = "Hexmap";
    dwflags = kHexmapFlags;
    plvl = kHexmapProcessLevel;
    hexSize = 1.5f;
    secondSize = 71.0f;
    thirdSize = 0.35f;
    fogAllOpen = g_hexmapSettings.NoDynamicMapFogRender != 0 ? 1 : 0;
    if (owner)
    {
        LoadHexmapIni(config);
        camera.BindKeys(0);
    }
    // The camera keeps a plain pointer to this map, which the destructor clears.
    camera.ground = this;
    if (owner && g_graphics)
    {
        LoadTextureSlot(borderTexture, "resources\\hexagons\\maps\\border.t");
        LoadTextureSlot(hexBorderTextures[0], "System\\Resources\\hex_border_multiply.t");
        LoadTextureSlot(hexBorderTextures[1], "System\\Resources\\hex_border_blending.t");
        waterMaterial = g_graphics->FindMaterialClass("xshader_water");
    }
    // The fog and minimap targets are made here once the map's fog drawing
    // exists.
    if (owner && g_graphics)
        CreateDeviceResources();
    width = height = 0;
    minimapSize[0] = minimapSize[1] = 256;
    if (owner && g_graphics)
    {
        LoadTextureSlot(foamTextures[0], "resources\\foam3.t");
        LoadTextureSlot(foamTextures[1], "resources\\foam.t");
    }
    if (owner)
        areaOverlay = std::make_unique<HexmapAreaOverlay>(owner);
    // The wake, with no grid until the first rebuild.
    waterTrace = std::make_unique<WaterTrace>();
    // The grass, bound to the sets the configuration just gave.
    grass = std::make_unique<HexmapGrass>();
    grass->SetGrassSets(&config.grassSets);
    // Made after LoadHexmapIni, since it is built from the object types read there. The map owns
    // the shapes; the grass receives a bare pointer.
    grassShapes = MakeGrassShapes(owner, config.objectTypes);
    grass->SetObstacleSource(grassShapes.get());
}

void ZPHexmap::LoadTextureSlot(GENERAL_TEXTURE*& slot, const char* name)
{
    // The old texture is released before the slot is overwritten, and without graphics the slot
    // ends up null, not stale.
    if (slot)
        slot->Release();
    slot = g_graphics ? g_graphics->LoadTexture(name, nullptr, false, false) : nullptr;
}

void ZPHexmap::ReleaseTextures()
{
    // Slots are set to null after release, so calling this again does no harm.
    for (GENERAL_TEXTURE** slot :
         {&borderTexture, &hexBorderTextures[0], &hexBorderTextures[1], &foamTextures[0], &foamTextures[1]})
    {
        if (*slot)
            (*slot)->Release();
        *slot = nullptr;
    }
    ReleaseRenderTextures();
}

ZPHexmap::~ZPHexmap()
{
    ClearContent();
    // The proxies outlive a map deleted by itself (a scene deletes them
    // first, as its children); they would stay in the scene's lists.
    for (ZPUID& slot : renderProxies)
    {
        // An id that no longer leads to a proxy is skipped, and the deletion goes through the
        // proxy's own owner.
        if (auto* proxy = dynamic_cast<ZPGoRenderProxy*>(ZPIGObject::FromUid(slot)); proxy && proxy->owner)
            proxy->owner->DeleteObject(slot);
        slot = ZPUID();
    }
    DeleteSpotSources();
    camera.ground = nullptr;
}

WaterTraceSource* ZPHexmap::AddWaterTrace()
{
    return waterTrace ? waterTrace->CreateSource() : nullptr;
}

void ZPHexmap::Process()
{
    Step(g_kernel ? g_kernel->GetTimeStep() : 0.0f);
    ExpireExploredCells();
    UpdateSpots();
}

// Moves the map's clocks on by t seconds. The fog darkening rises while it is requested and falls
// back otherwise: with a limit of 2 and steps of 0.5, four requested steps reach 2 and four
// without a request return to 0.
void ZPHexmap::Step(float t)
{
    animationTime += t;
    // The wake ages with the map.
    if (waterTrace)
        waterTrace->Update(t);
    AdvanceReveals(t);
    AdvanceMinimapRedraws(t);
    const float limit = g_hexmapSettings.DynamicFogDarkeningTime;
    if (fogDarkenRequest)
    {
        // A request lasts for one step, so whoever wants the fog to stay dark has to renew it
        // before each one.
        fogDarkenRequest = 0;
        if (fogDarkenLevel < limit)
        {
            fogDarkenLevel = std::min(fogDarkenLevel + t, limit);
            fogDirty = 1;
        }
    }
    else if (fogDarkenLevel > 0.0f)
    {
        fogDarkenLevel = std::max(fogDarkenLevel - t, 0.0f);
        fogDirty = 1;
    }
}

// Keeps the map at the origin without rotation, whatever SetPosition and SetRotation were given.
// Cell centres and GetCellAtPoint use plain grid coordinates with no map offset, so a moved map
// would no longer match them.
void ZPHexmap::SetTransform()
{
    position = Vector3(0.0f, 0.0f, 0.0f);
    rotation = Vector3(0.0f, 0.0f, 0.0f);
    worldMatrix = MatrixMultiply(IdentityMatrixStatic(), parentMatrix);
    UpdateChildTransforms();
}

void ZPHexmap::SetPosition(const Vector3& /*p*/)
{
    SetTransform();
}

void ZPHexmap::SetRotation(const Vector3& /*r*/)
{
    SetTransform();
}

// Refreshes what is drawn or looked up from the cells. Run it after paint sets are settled, since
// mesh markers, edge masks and variants all start from paintSet.
void ZPHexmap::Rebuild()
{
    // A new ground under an unmoved cursor is picked again.
    ClearHover();
    // The minimap selection follows the map's grid.
    if (worldGrid)
        worldGrid->Build(width, height, hexSize, cells);
    // The wake takes the grid and lies just above the water.
    if (waterTrace)
    {
        const HexGrid& g = graph.grid;
        waterTrace->SetGeometry(g.width, g.height, g.cellCount, g.size, g.columnStep, g.rowStep, g.halfRowStep);
        waterTrace->SetHeight(waterLevel + 0.2f);
    }
    // Mesh markers of the cells on meshed paint sets, all of them before any
    // variant: a cell's edge mask reads its neighbours' new markers.
    const uint32_t count = cells.GetCount();
    for (ZPHexCell& c : cells)
    {
        const bool meshed = c.paintSet >= 0 && uint32_t(c.paintSet) < HEX_PAINT_SET_COUNT &&
                            config.paintSets[uint32_t(c.paintSet)].hasMeshes;
        c.meshMarker = meshed ? 1 : -1;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        ZPHexCell& c = cells[i];
        if (c.meshMarker != 1)
            continue;
        uint32_t variant = 0, turn = 0;
        MeshVariantFromMask(ComputeEdgeMask(i, 1), variant, turn);
        c.meshVariant = uint16_t(variant);
        c.meshRotation = uint16_t(turn);
    }
    // The per-block cell lists, in ascending cell order.
    for (CDynamicArray<uint32_t>& list : blockCells)
        list.RemoveAll();
    for (uint32_t i = 0; i < count; ++i)
        if (cells[i].block < kHexmapBlocks)
            blockCells[cells[i].block].Add(i);
    // The variants and block lists above are complete before terrain, water and grass are rebuilt.
    RebuildTerrain();
    // The water surface and the shore foam.
    RebuildWater();
    // The grass follows the cells.
    if (grass)
        grass->SetMap(&config.objectTypes, height, width, hexSize, &cells);
}

// Gives back the resources but keeps the cell array and the configuration. Released ids and
// pointers are reset, so the destructor can call this on a map that was already cleared.
void ZPHexmap::ClearContent()
{
    // The ambient sounds, then the cells' scene groups. The buffers, terrain
    // blocks, block object groups and textures that a loaded map builds join
    // this order where their drawing comes.
    for (auto& byPaintSet : ambientChannels)
    {
        for (HexAmbientChannel& channel : byPaintSet)
        {
            if (g_soundService && !channel.sound.IsNull())
                g_soundService->ReleaseSound(channel.sound);
            channel.sound = ZPUID();
        }
    }
    ClearLandEffects();
    ClearHover();
    for (uint32_t i = 0; i < cells.GetCount(); ++i)
    {
        ReleaseCellModel(i);
        cells[i].units.RemoveAll();
    }
    ReleaseUnitModels();
    ReleaseDeviceObjects();
    if (captionFont && g_graphics)
        g_graphics->ReleaseFont(captionFont);
    captionFont = nullptr;
    lastCaptions.clear();
    DropMinimapRedraws();
    minimapDueCells.RemoveAll();
    minimapBlockLand.clear();
    ReleasePaintSetResources();
    ReleaseTypeMeshes();
    for (CDynamicArray<uint32_t>& list : blockCells)
        list.RemoveAll();
    ReleaseTextures();
    ReleaseAreas();
    // The water and foam records and the meshes of the water lands.
    ReleaseWater();
    ReleaseWaterObjectMeshes();
}

void ZPHexmap::ReleaseUnitModels()
{
    for (HexmapUnitEntry& entry : unitEntries)
    {
        // The model may already be gone with its scene, so it is looked up before deletion; the
        // unit's entry itself stays.
        if (g_scene && ZPIGObject::FromUid(entry.modelObject))
            g_scene->DeleteObject(entry.modelObject);
        entry.modelObject = ZPUID();
    }
}

void ZPHexmap::ReleaseDeviceObjects()
{
    // The fog, minimap and caption targets go with the device; the terrain
    // buffers are managed.
    ReleaseFogTextures();
    ReleaseMinimapTextures();
    ReleaseCaptionTextures();
}

// Answers the distance along the ray, or -1 for a miss or a map that is hidden or not pickable.
// out and hit are written on a hit alone, and hit may be null.
float ZPHexmap::PickByRay(ZPUID& out, const Vector3& start, const Vector3& end, Vector3* hit)
{
    if (dwflags & (HEXGROUP_NO_PICK | HEXGROUP_HIDDEN))
        return -1.0f;
    Vector3 at;
    const float d = GroundRayTest(start, end, &at);
    if (d < 0.0f)
        return -1.0f;
    if (hit)
        *hit = at;
    out = uid;
    return d;
}

// Samples the line in the ground plane every 0.01 units and answers false as soon as a sample
// falls in a cell that holds, or is covered by, an object with the "huge" battle parameter.
// Heights are ignored.
bool ZPHexmap::IsSegmentFreeOfHugeObjects(const Vector3& a, const Vector3& b) const
{
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    const float length = std::sqrt(dx * dx + dz * dz);
    // A line without a finite length crosses nothing.
    if (!std::isfinite(length) || !std::isfinite(a.x) || !std::isfinite(a.z))
        return true;
    // A length of 0.25 gives 25 samples, from 0 to 0.24; the end point isn't one of them. A line
    // shorter than 0.01 has none and counts as free.
    const double count = std::floor(100.0 * double(length));
    if (!(count >= 1.0))
        return true;
    const float ux = dx / length;
    const float uz = dz / length;
    // Only the samples that can lie over the map are looked up: the line is
    // clipped to the area the cell lookup answers (with a margin), so a far
    // or very long line costs no more than one across the map and meets the
    // same cells. Sample positions are worked out in double precision.
    const double column = double(ColumnStep(hexSize));
    const double row = double(RowStep(hexSize));
    const double pad = 2.0;
    const double lo[2] = {-0.5 * column - pad, -0.5 * row - pad};
    const double hi[2] = {(double(width) + 0.5) * column + pad, (double(height) + 0.5) * row + pad};
    const double origin[2] = {double(a.x), double(a.z)};
    const double dir[2] = {double(ux), double(uz)};
    double tMin = 0.0;
    double tMax = count * 0.01;
    for (int k = 0; k < 2; ++k)
    {
        // A line almost parallel to an axis can't be divided by its direction there: it is either
        // outside the area for its whole length or not limited by this axis.
        if (std::fabs(dir[k]) < 1.0e-12)
        {
            if (origin[k] < lo[k] || origin[k] > hi[k])
                return true;
            continue;
        }
        double t0 = (lo[k] - origin[k]) / dir[k];
        double t1 = (hi[k] - origin[k]) / dir[k];
        if (t0 > t1)
            std::swap(t0, t1);
        tMin = std::max(tMin, t0);
        tMax = std::min(tMax, t1);
    }
    if (tMin > tMax)
        return true;
    // One extra sample on each side makes up for rounding in the clip: tMin = 3.456 starts at
    // sample 344, not 345.
    const double first = std::max(0.0, std::floor(tMin * 100.0) - 1.0);
    const double last = std::min(count - 1.0, std::ceil(tMax * 100.0) + 1.0);
    auto huge = [this](int32_t type) {
        if (type < 0 || uint32_t(type) >= config.objectTypes.GetCount())
            return false;
        for (const CString& p : config.objectTypes[uint32_t(type)].battleParams)
            if (strcasecmp(p.GetText(), "huge") == 0)
                return true;
        return false;
    };
    // The clipped span is at most the padded map's diagonal over the larger
    // direction component (at least 0.7), so the count stays small.
    if (!(last >= first))
        return true;
    const uint64_t span = uint64_t(last - first);
    for (uint64_t k = 0; k <= span; ++k)
    {
        const double t = 0.01 * (first + double(k));
        const uint32_t cell =
            GetCellAtPoint(Vector3(float(origin[0] + dir[0] * t), 0.0f, float(origin[1] + dir[1] * t)));
        if (!IsInside(cell))
            continue;
        if (huge(cells[cell].objectType) || huge(cells[cell].coveringType))
            return false;
    }
    return true;
}

void ZPHexmap::ClearFlags(uint32_t mask, bool recursive)
{
    dwflags &= ~mask;
    if (recursive)
    {
        for (uint32_t i = 0; i < children.GetCount(); ++i)
            if (ZPIGObject* child = ZPIGObject::FromUid(children[i]))
                child->ClearFlags(mask, recursive);
    }
    // The cell objects are refreshed even when the flags aren't passed on to the children.
    RefreshCellObjects();
}

int32_t ZPHexmap::CellAt(float x, float z) const
{
    const uint32_t cell = GetCellAtPoint(Vector3(x, 0.0f, z));
    return IsInside(cell) ? int32_t(cell) : -1;
}

float ZPHexmap::CellHeight(int32_t cell) const
{
    return cell >= 0 && IsInside(uint32_t(cell)) ? cells[uint32_t(cell)].objectHeight : 0.0f;
}

// Negative numbers are refused before the cast, which would turn them into huge unsigned indices.
bool ZPHexmap::AreNeighbours(int32_t a, int32_t b) const
{
    if (a < 0 || b < 0 || !IsInside(uint32_t(a)) || !IsInside(uint32_t(b)))
        return false;
    return graph.grid.AreCellsNeighbours(uint32_t(a), uint32_t(b));
}

// Also answers for a cell that an object merely covers, by going to the owner's cell;
// HasCellObject looks at the cell's own object alone.
void* ZPHexmap::GetCellObject(uint32_t cell) const
{
    if (!IsInside(cell))
        return nullptr;
    uint32_t used = cell;
    if (cells[cell].objectType == -1 && cells[cell].ownerCell >= 0 && IsInside(uint32_t(cells[cell].ownerCell)))
        used = uint32_t(cells[cell].ownerCell);
    return HasCellObject(used);
}

// Answers the object itself, not a yes or no. A type number outside the configuration counts as no
// object.
void* ZPHexmap::HasCellObject(uint32_t cell) const
{
    if (!IsInside(cell))
        return nullptr;
    const ZPHexCell& c = cells[cell];
    if (c.objectType < 0 || uint32_t(c.objectType) >= config.objectTypes.GetCount())
        return nullptr;
    return c.mapObject.GetObject();
}

// Replaces the earlier sources with a copy of the list and marks the fog for redrawing.
void ZPHexmap::SetHighlightCells(const CDynamicArray<HexViewSource>& sources)
{
    highlightSources.RemoveAll();
    for (const HexViewSource& s : sources)
        highlightSources.Add(s);
    fogDirty = 1;
}

void ZPHexmap::ReleaseTypeMeshes()
{
    // A type with several parts holds the meshes of its parts, any other one
    // a mesh per paint set; each id is returned once.
    auto give = [this](int32_t& meshId, int32_t& secondId) {
        if (meshId >= 0 && owner)
            owner->ReleaseMesh(meshId);
        // Ids are cleared even without an owner, so a second call finds nothing to release.
        meshId = -1;
        secondId = -1;
    };
    for (ZPHexObjectType& type : config.objectTypes)
    {
        if (type.severalParts)
        {
            for (ZPHexPartMesh& part : type.partMeshes)
                give(part.meshId, part.secondId);
        }
        else
        {
            for (ZPHexTypeMesh& mesh : type.meshes)
                give(mesh.meshId, mesh.secondId);
        }
    }
}

void* ZPHexmap::operator new(size_t size)
{
    // Always a large block of the engine heap, outside its small-block lists.
    const size_t request = std::max<size_t>(size, size_t(ZP_HEAP_MAX_SMALL) + 1);
    return MemAlloc(uint32_t(request));
}

// Pairs with operator new above, whose block comes from MemAlloc and so has to go back through
// MemFree.
void ZPHexmap::operator delete(void* p)
{
    MemFree(p);
}
