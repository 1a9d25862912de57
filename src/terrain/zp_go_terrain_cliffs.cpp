// The tile terrain's cliffs: painting corner flags on group nodes, the case
// of each group and the tile part it shows, the merged cliff pieces per
// patch, the water cliff map, draping of terrain-following cliffs and the
// two mouse paint tools.
#include "terrain/zp_go_terrain.h"
#include "terrain/zp_terrain_water_link.h"

#include "base/crt_rand.h"
#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "mesh/zp_height_grid.h"
#include "mesh/zp_rc_mesh.h"

#include <array>
#include <cmath>

namespace {

constexpr int32_t kVirtualKeyControl = 17;

// Case by the corner flags as bits c0 c1 c2 c3 (c0 highest).
constexpr int8_t kCliffCases[16] = {-1, 1, 3, 2, 7, 8, 14, 11, 5, 13, 4, 12, 6, 10, 9, 0};

uint8_t RandomPercent()
{
    return uint8_t(crt_rand() * 100 / 32767);
}

TerrainWaterLink* ResolveWaterObject(const ZPUID& water)
{
    ZPIGObject* object = ZPIGObject::FromUid(water);
    return object ? static_cast<TerrainWaterLink*>(object->GetInterface("TerrainWaterLink")) : nullptr;
}

// The placement of a group's tile: scaled to the group, turned about y,
// moved to the centre (row vectors: scale, turn, then move).
Matrix4 CliffPlacement(float cellSize, float angle, const Vector3& centre)
{
    Matrix4 m;
    const float c = std::cos(angle), s = std::sin(angle), h = 4.0f * cellSize;
    m(0, 0) = h * c;
    m(0, 1) = 0.0f;
    m(0, 2) = -h * s;
    m(1, 0) = 0.0f;
    m(1, 1) = 4.0f;
    m(1, 2) = 0.0f;
    m(2, 0) = h * s;
    m(2, 1) = 0.0f;
    m(2, 2) = h * c;
    m(3, 0) = centre.x;
    m(3, 1) = centre.y;
    m(3, 2) = centre.z;
    return m;
}

// The model of a cliff brush and its tile catalog, loaded when the brush
// still lacks them: a part is chosen from the catalog, so painting before the
// first build (a fresh brush, a restored device) must not find it empty.
void EnsureCliffModel(CliffBrush& brush)
{
    if (brush.modelLoaded)
        return;
    brush.SetModel(true, brush.modelFile.GetText());
    CollectGeometryTiles(brush.modelHandle, brush.tiles, brush.tileWeights, brush.stubs);
}

} // namespace

TerrainWaterLinkResolver& TerrainWaterLinkLookup()
{
    static TerrainWaterLinkResolver resolver = ResolveWaterObject;
    return resolver;
}

int32_t CliffCaseOfCorners(const uint8_t corners[4])
{
    const uint32_t bits = (corners[0] ? 8u : 0u) | (corners[1] ? 4u : 0u) | (corners[2] ? 2u : 0u) |
                          (corners[3] ? 1u : 0u);
    return kCliffCases[bits];
}

int32_t PickWeighted(const std::vector<float>& weights)
{
    float total = 0.0f;
    for (float w : weights)
        total += w;
    // All weights 0 (or none): the first entry, never a division by zero.
    if (!(total > 0.0f))
        return 0;
    const float t = float(crt_rand()) * total / 32767.0f;
    float running = 0.0f;
    for (size_t i = 0; i < weights.size(); ++i)
    {
        const float before = running;
        running += weights[i];
        if (before <= t && running >= t)
            return int32_t(i);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Painting

bool ZPTerrain::SetCliffCorner(int32_t k, int32_t group, int32_t corner)
{
    const bool brushValid = k >= 0 && k < GetCliffBrushCount();
    if ((!brushValid && !cliffEraseMode) || cellRecords.empty() || groupRecords.empty() || groupSize == 0)
        return false;
    if (group < 0 || uint32_t(group) >= GroupCount() || corner < 0 || corner > 3 ||
        (size_t(group) + 1) * kGroupRecordBytes > groupRecords.size())
        return false;
    uint8_t* record = &groupRecords[size_t(group) * kGroupRecordBytes];
    const int32_t gw = int32_t(width / groupSize);
    const int32_t gx = group % gw, gz = group / gw;
    if (cliffEraseMode)
    {
        if (record[4] != uint8_t(k))
            return false;
    }
    else if (record[4] != uint8_t(k))
    {
        // Another brush held the group: it is erased at the group's corners
        // first, which also clears those corners in its neighbours.
        const int32_t old = record[4];
        cliffEraseMode = 1;
        for (const auto& c : {std::array<int32_t, 2>{gx, gz}, {gx + 1, gz}, {gx, gz + 1}, {gx + 1, gz + 1}})
            PaintCliffAtGroupNode(old, c[0] + c[1] * (gw + 1), false);
        cliffEraseMode = 0;
    }
    record[1] = RandomPercent();
    record[2] = RandomPercent();
    record[3] = RandomPercent();
    record[5 + corner] = cliffEraseMode ? 0 : 1;
    const int32_t cliffCase = CliffCaseOfCorners(record + 5);
    if (cliffCase < 0)
    {
        record[0] = 255;
        record[4] = 255;
    }
    else
    {
        record[0] = uint8_t(cliffCase);
        record[4] = uint8_t(k);
    }
    if (brushValid)
    {
        CliffBrush& brush = *cliffBrushes[size_t(k)];
        EnsureCliffModel(brush);
        if (brush.flags & kCliffRandomPart)
        {
            const int32_t n = brush.GetModelPartCount();
            const int32_t part = n > 0 ? int32_t(int64_t(crt_rand()) * n / 32767) : 0;
            record[2] = uint8_t(part >= n ? 0 : part);
        }
        else if (cliffCase >= 0)
        {
            const std::vector<uint32_t>& parts = brush.tiles[size_t(cliffCase)];
            const int32_t pick = PickWeighted(brush.tileWeights[size_t(cliffCase)]);
            record[2] = pick >= 0 && size_t(pick) < parts.size() ? uint8_t(parts[size_t(pick)]) : 0;
        }
    }
    const uint32_t x0 = uint32_t(gx) * groupSize, z0 = uint32_t(gz) * groupSize;
    for (uint32_t z = z0; z < z0 + groupSize && z < height; ++z)
        for (uint32_t x = x0; x < x0 + groupSize && x < width; ++x)
        {
            const size_t cell = (size_t(x) + size_t(z) * width) * kCellRecordBytes;
            if (cell + kCellRecordBytes > cellRecords.size())
                continue;
            cellRecords[cell + 3] = record[4] == 255 ? 255 : uint8_t(k);
            cellRecords[cell + 4] = record[0];
        }
    return true;
}

void ZPTerrain::PaintCliffAtGroupNode(int32_t k, int32_t node, bool refresh)
{
    if (groupSize == 0)
        groupSize = 1;
    const int32_t gw = int32_t(width / groupSize), gh = int32_t(height / groupSize);
    if (node < 0 || gw <= 0)
        return;
    const int32_t gx = node % (gw + 1), gz = node / (gw + 1);
    auto paint = [&](int32_t x, int32_t z, int32_t corner) {
        if (x >= 0 && z >= 0 && x < gw && z < gh)
            SetCliffCorner(k, x + z * gw, corner);
    };
    const bool ctrl = toolCtrlDown || (g_input && g_input->IsKeyDown(kVirtualKeyControl, false, false) != 0);
    if (cliffSingleGroupMode || ctrl)
        paint(gx, gz, 0);
    else
    {
        paint(gx, gz, 0);
        paint(gx, gz - 1, 2);
        paint(gx - 1, gz, 1);
        paint(gx - 1, gz - 1, 3);
    }
    if (refresh)
        RefreshPatches();
}

bool ZPTerrain::RefreshPatches()
{
    RebuildAllPatches();
    PaintAllPatches();
    ResetDetailSlots();
    return true;
}

void ZPTerrain::SetMarkerAround(const Vector3& centre)
{
    const float d = 0.1f * cellSize;
    markerBox.SetMinMax(Vector3(centre.x - d, centre.y - d, centre.z - d),
                        Vector3(centre.x + d, centre.y + d, centre.z + d));
}

void ZPTerrain::PaintCliffAroundGroupNode(int32_t node)
{
    if (groupSize == 0 || cellSize == 0.0f)
        return;
    const int32_t gw = int32_t(width / groupSize), gh = int32_t(height / groupSize);
    if (node < 0 || node >= (gw + 1) * (gh + 1))
        return;
    const int32_t gx = node % (gw + 1), gz = node / (gw + 1);
    const int32_t m = int32_t(toolRadius / cellSize + 1.0f);
    const uint32_t gridNode = NodeIndex(uint32_t(gx) * groupSize, uint32_t(gz) * groupSize);
    if (gridNode >= nodePositions.size())
        return;
    const Vector3 centre = nodePositions[gridNode];
    SetMarkerAround(centre);
    MarkAllPatches(0);
    const float reach = float(groupSize) * toolRadius;
    for (int32_t z = std::max(gz - m, 0); z <= std::min(gz + m, gh); ++z)
        for (int32_t x = std::max(gx - m, 0); x <= std::min(gx + m, gw); ++x)
        {
            const uint32_t n = NodeIndex(uint32_t(x) * groupSize, uint32_t(z) * groupSize);
            if (n >= nodePositions.size())
                continue;
            const float dx = nodePositions[n].x - centre.x, dz = nodePositions[n].z - centre.z;
            if (dx * dx + dz * dz > reach * reach)
                continue;
            for (int32_t nz = z - 1; nz <= z + 1; ++nz)
                for (int32_t nx = x - 1; nx <= x + 1; ++nx)
                    if (nx >= 0 && nz >= 0 && nx <= gw && nz <= gh)
                        MarkPatchesAroundGroupCorner(nx + nz * (gw + 1));
            PaintCliffAtGroupNode(GetCurrentCliffBrush(), x + z * (gw + 1), false);
        }
    dirtyZonesOnly = 1;
    RebuildAllPatches();
    PaintAllPatches();
    ResetDetailSlots();
    RebuildAllPatches();
    RebuildAllCliffs();
    UpdatePatchBoxes();
    if (hasWalls)
        BuildWalls();
    dirtyZonesOnly = 0;
}

void ZPTerrain::SetNodeMark(int32_t brush, int32_t node)
{
    if ((allowAnyBrushIndex || brush < GetTerrainBrushCount()) && !nodeMarks.empty() && node >= 0 &&
        size_t(node) < nodeMarks.size() && size_t(node) < nodePositions.size())
        nodeMarks[size_t(node)] = uint8_t(brush);
}

void ZPTerrain::PaintBrushAroundNode(int32_t node)
{
    if (node < 0 || size_t(node) >= nodePositions.size() || cellSize == 0.0f)
        return;
    const int32_t m = int32_t(toolRadius / cellSize + 1.0f);
    const Vector3 centre = nodePositions[size_t(node)];
    SetMarkerAround(centre);
    const int32_t cx = node % int32_t(width + 1), cz = node / int32_t(width + 1);
    for (int32_t z = std::max(cz - m, 0); z <= std::min(cz + m, int32_t(height)); ++z)
        for (int32_t x = std::max(cx - m, 0); x <= std::min(cx + m, int32_t(width)); ++x)
        {
            const uint32_t n = NodeIndex(uint32_t(x), uint32_t(z));
            const float dx = nodePositions[n].x - centre.x, dz = nodePositions[n].z - centre.z;
            if (dx * dx + dz * dz <= toolRadius * toolRadius)
                SetNodeMark(GetCurrentTerrainBrush(), int32_t(n));
        }
    dirtyZones.clear();
    MarkZonesAround(m + 2, cx + cz * int32_t(width));
    for (int32_t patch : dirtyZones)
    {
        for (DetailSlot& slot : detailSlots)
            if (slot.patch == patch)
                slot.patch = -1;
        RepaintPatch(patch);
    }
}

void ZPTerrain::RandomizeGroupValues(int32_t k, bool edge)
{
    if (k < 0 || k >= GetCliffBrushCount())
        return;
    const uint32_t flags = cliffBrushes[size_t(k)]->flags;
    for (size_t g = 0; (g + 1) * kGroupRecordBytes <= groupRecords.size(); ++g)
    {
        uint8_t* record = &groupRecords[g * kGroupRecordBytes];
        if (record[4] != uint8_t(k) || (record[0] != 0) != edge)
            continue;
        const bool turns = edge ? (flags & kCliffTurnEdge) != 0 : (flags & kCliffTurnFull) != 0;
        record[1] = turns ? RandomPercent() : 0;
    }
}

void ZPTerrain::RerollCliffParts(int32_t k)
{
    if (k < 0 || k >= GetCliffBrushCount())
        return;
    CliffBrush& brush = *cliffBrushes[size_t(k)];
    for (size_t g = 0; (g + 1) * kGroupRecordBytes <= groupRecords.size(); ++g)
    {
        uint8_t* record = &groupRecords[g * kGroupRecordBytes];
        if (record[4] != uint8_t(k))
            continue;
        EnsureCliffModel(brush);
        if (brush.flags & kCliffRandomPart)
        {
            const int32_t n = brush.GetModelPartCount();
            const int32_t part = n > 0 ? int32_t(int64_t(crt_rand()) * n / 32767) : 0;
            record[2] = uint8_t(part >= n ? 0 : part);
        }
        else if (record[0] != 255 && record[0] < kCliffTileCodes)
        {
            const std::vector<uint32_t>& parts = brush.tiles[record[0]];
            const int32_t pick = PickWeighted(brush.tileWeights[record[0]]);
            record[2] = size_t(pick) < parts.size() ? uint8_t(parts[size_t(pick)]) : 0;
        }
    }
}

// ---------------------------------------------------------------------------
// Pieces

bool ZPTerrain::BuildCliffPieces(int32_t k)
{
    if (k < 0 || k >= GetCliffBrushCount() || groupRecords.empty())
        return false;
    CliffBrush& brush = *cliffBrushes[size_t(k)];
    lastCliffInstances = 0;
    if (!brush.modelLoaded)
    {
        bool used = false;
        for (size_t g = 0; (g + 1) * kGroupRecordBytes <= groupRecords.size() && !used; ++g)
            used = groupRecords[g * kGroupRecordBytes + 4] == uint8_t(k);
        if (!used)
            return true;
        EnsureCliffModel(brush);
    }
    if (groupSize == 0)
        groupSize = 1;
    if (!cliffsEnabled)
        return true;
    ZP_GEOMETRY* service = geometry ? geometry : g_geometry;
    const bool dirtyOnly = dirtyZonesOnly != 0;
    auto marked = [&](int32_t patch) {
        return patch >= 0 && size_t(patch) < patchFlags.size() && patchFlags[size_t(patch)] != 0;
    };
    for (std::vector<CliffPiece>* list : {&brush.pieces, &brush.stubPieces})
    {
        for (CliffPiece& piece : *list)
            if (!dirtyOnly || marked(piece.patch))
            {
                if (service && piece.id >= 0)
                    service->ReleaseMesh(piece.id);
                piece = CliffPiece();
            }
        if (!dirtyOnly)
            list->clear();
    }
    auto store = [&](std::vector<CliffPiece>& list, int32_t id, int32_t patch) {
        const CliffPiece piece{id, 0, patch};
        if (dirtyOnly)
            for (CliffPiece& slot : list)
                if (slot.id < 0)
                {
                    slot = piece;
                    return;
                }
        list.push_back(piece);
    };
    const uint32_t gw = width / groupSize, gh = height / groupSize;
    const uint32_t gpp = groupsPerPatch ? groupsPerPatch : 1;
    const uint32_t pw = gw / gpp, ph = gh / gpp;
    for (uint32_t prow = 0; prow < ph; ++prow)
        for (uint32_t pcol = 0; pcol < pw; ++pcol)
        {
            const int32_t patch = int32_t(pcol + prow * pw);
            if (dirtyOnly && !marked(patch))
                continue;
            CliffInstances tiles, stubs;
            CollectCliffPatchInstances(brush, k, pcol, prow, tiles, stubs);
            lastCliffInstances += uint32_t(tiles.parts.size());
            int32_t id = -1;
            if (service && !tiles.parts.empty() &&
                service->BuildStaticBatch(id, tiles.parts, tiles.matrices, brush.flags & kCliffFollowTerrain))
                store(brush.pieces, id, patch);
            if (service && !stubs.parts.empty() &&
                service->BuildStaticBatch(id, stubs.parts, stubs.matrices, brush.flags & kCliffFollowTerrain))
                store(brush.stubPieces, id, patch);
        }
    // Pieces placed at height 0 follow the ground as soon as they exist, so
    // that a rebuild (a stroke, a restored device) shows them as before.
    DrapeCliffPieces(k);
    return true;
}

void ZPTerrain::CollectCliffPatchInstances(const CliffBrush& brush, int32_t k, uint32_t pcol, uint32_t prow,
                                           CliffInstances& tiles, CliffInstances& stubs)
{
    if (groupSize == 0)
        return;
    const uint32_t gw = width / groupSize, gh = height / groupSize;
    const uint32_t gpp = groupsPerPatch ? groupsPerPatch : 1;
    for (uint32_t gz = prow * gpp; gz < (prow + 1) * gpp; ++gz)
        for (uint32_t gx = pcol * gpp; gx < (pcol + 1) * gpp; ++gx)
        {
            const uint32_t g = gx + gz * gw;
            if ((size_t(g) + 1) * kGroupRecordBytes > groupRecords.size())
                continue;
            const uint8_t* record = &groupRecords[size_t(g) * kGroupRecordBytes];
            if (record[4] != uint8_t(k) || (record[0] == 0 && !(brush.flags & kCliffFullPieces)))
                continue;
            const bool full = record[0] == 0;
            float angle = 0.0f;
            if (brush.flags & kCliffRandomPart)
                angle += float(record[1]);
            if (full && (brush.flags & kCliffTurnFull))
                angle += float(record[1]) * ((brush.flags & kCliffQuarterFull) ? 1.5707964f : 1.0f);
            if (!full && (brush.flags & kCliffTurnEdge))
                angle += float(record[1]) * ((brush.flags & kCliffQuarterEdge) ? 1.5707964f : 1.0f);
            Vector3 centre;
            GetGroupCenter(int32_t(g), centre);
            if (brush.flags & kCliffFollowTerrain)
                centre.y = 0.0f;
            const Matrix4 placement = CliffPlacement(cellSize, angle, centre);
            tiles.parts.push_back({brush.modelHandle[0], int32_t(record[2])});
            tiles.matrices.push_back(placement);
            if (full || record[0] >= kCliffStubCodes)
                continue;
            const bool sides[4] = {gz == 0, gx + 1 == gw, gz + 1 == gh, gx == 0};
            for (uint32_t side = 0; side < kCliffStubSides; ++side)
                if (sides[side] && brush.stubs[record[0]][side] != -1)
                {
                    stubs.parts.push_back({brush.modelHandle[0], brush.stubs[record[0]][side]});
                    stubs.matrices.push_back(placement);
                }
        }
}

void ZPTerrain::CollectCliffInstances(int32_t k, CliffInstances& tiles, CliffInstances& stubs)
{
    if (k < 0 || k >= GetCliffBrushCount() || groupSize == 0)
        return;
    const CliffBrush& brush = *cliffBrushes[size_t(k)];
    const uint32_t gpp = groupsPerPatch ? groupsPerPatch : 1;
    const uint32_t pw = width / groupSize / gpp, ph = height / groupSize / gpp;
    for (uint32_t prow = 0; prow < ph; ++prow)
        for (uint32_t pcol = 0; pcol < pw; ++pcol)
            CollectCliffPatchInstances(brush, k, pcol, prow, tiles, stubs);
}

void ZPTerrain::RebuildAllCliffs()
{
    for (int32_t k = 0; k < GetCliffBrushCount(); ++k)
        BuildCliffPieces(k);
    UpdateWaterCliffMap();
}

bool ZPTerrain::BuildWaterCliffMap(std::vector<uint8_t>& map)
{
    map.clear();
    if (cellRecords.empty() || size_t(width) * height * kCellRecordBytes > cellRecords.size())
        return false;
    map.assign(size_t(width) * height, 255);
    for (uint32_t c = 0; c < width * height; ++c)
    {
        const uint8_t* cell = &cellRecords[size_t(c) * kCellRecordBytes];
        if (cell[3] >= cliffBrushes.size() || !(cliffBrushes[cell[3]]->flags & kCliffWater))
            continue;
        const int32_t g = CellGroup(int32_t(c));
        map[c] = g >= 0 && (size_t(g) + 1) * kGroupRecordBytes <= groupRecords.size()
                     ? groupRecords[size_t(g) * kGroupRecordBytes]
                     : cell[4];
    }
    return true;
}

void ZPTerrain::UpdateWaterCliffMap()
{
    TerrainWaterLink* water = TerrainWaterLinkOf(waterUid);
    std::vector<uint8_t> map;
    if (!water || !BuildWaterCliffMap(map))
        return;
    const float x0 = GridX0() + position.x, z0 = GridZ0() + position.z;
    const float rect[4] = {x0 + cellSize, z0 + cellSize, x0 + float(width - 1) * cellSize,
                           z0 + float(height - 1) * cellSize};
    water->SetCliffMapArea(rect);
    water->SetCliffMap(width, height, map.data(), cellSize);
}

void ZPTerrain::DrapeCliffPieces(int32_t k)
{
    if (k < 0 || k >= GetCliffBrushCount() || !(cliffBrushes[size_t(k)]->flags & kCliffFollowTerrain))
        return;
    ZP_GEOMETRY* service = geometry ? geometry : g_geometry;
    if (!service || nodePositions.size() != size_t(width + 1) * (height + 1))
        return;
    // The grid from its low corner, so that the offsets of half the terrain
    // turn a piece's position into grid coordinates.
    const float dx = -GridX0(), dz = -GridZ0();
    std::vector<float> points;
    points.reserve(nodePositions.size() * 3);
    for (const Vector3& p : nodePositions)
        points.insert(points.end(), {p.x + dx, p.y, p.z + dz});
    HeightGrid grid;
    grid.points = points.data();
    grid.cell = cellSize;
    grid.width = width;
    grid.height = height;
    for (const CliffPiece& piece : cliffBrushes[size_t(k)]->pieces)
    {
        const int32_t ref[2] = {piece.id, 0};
        ZPMeshResource* mesh = piece.id >= 0 ? service->GetMeshResource(ref) : nullptr;
        if (!mesh)
            continue;
        Vector3 lo, hi;
        if (mesh->FitToTerrain(&grid, dx, 0.0f, dz, lo, hi))
            mesh->CommitChanges();
    }
}

void ZPTerrain::ReleaseCliffBrush(CliffBrush& brush)
{
    brush.Release();
}

void ZPTerrain::ReleaseCliffModels()
{
    ZP_GEOMETRY* service = geometry ? geometry : g_geometry;
    for (auto& brush : cliffBrushes)
    {
        if (service && brush->modelHandle[0] >= 0)
            service->ReleaseMesh(brush->modelHandle[0]);
        brush->modelHandle[0] = brush->modelHandle[1] = -1;
        brush->modelLoaded = false;
    }
}
