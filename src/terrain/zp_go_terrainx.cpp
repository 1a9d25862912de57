// Terrain patches: the grid of 16 x 16-cell pieces the tile terrain is drawn
// in, the ground mesh of each (one quad per cell, flat neighbours merged),
// its box and collision mesh, and the patch marks of the cliff builder.
#include "terrain/zp_go_terrain.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "mesh/zp_rc_mesh.h"
#include "sound/zp_sound_ambience.h"
#include "sound/zp_sound_service.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kPatchCellCount = kTerrainPatchCells * kTerrainPatchCells;

// Tries one merge of rects[p] with a later or earlier neighbour that
// continues it; true when one was merged away.
bool TryMerge(std::vector<FlatRect>& rects, size_t p, bool horizontal)
{
    FlatRect& a = rects[p];
    if (!a.mergeable)
        return false;
    for (size_t q = 0; q < rects.size(); ++q)
    {
        if (q == p)
            continue;
        const FlatRect& b = rects[q];
        if (!b.mergeable || b.level != a.level || b.raise != a.raise)
            continue;
        const bool continues = horizontal ? (b.x0 == a.x1 && b.z0 == a.z0 && b.z1 == a.z1)
                                          : (b.z0 == a.z1 && b.x0 == a.x0 && b.x1 == a.x1);
        if (!continues)
            continue;
        if (horizontal)
            a.x1 = b.x1;
        else
            a.z1 = b.z1;
        rects.erase(rects.begin() + std::ptrdiff_t(q));
        return true;
    }
    return false;
}

} // namespace

bool ZPTerrain::CreatePatchGrid(uint32_t pcz, uint32_t pz, uint32_t pcx, uint32_t px, bool keepNodes)
{
    patchCellsX = pcx;
    patchCellsZ = pcz;
    width = pcx * px;
    height = pcz * pz;
    patchesX = px;
    patchesZ = pz;
    PlaceManagerObjects();
    ReleasePatches();
    for (size_t k = 0; k < size_t(px) * pz; ++k)
        patches.push_back(std::make_unique<TerrainPatch>());
    if (!keepNodes)
    {
        InitNodePositions();
        InitNodeNormals();
    }
    for (uint32_t row = 0; row < pz; ++row)
        for (uint32_t col = 0; col < px; ++col)
            BuildPatch(*patches[col + row * px], col, row);
    return true;
}

void ZPTerrain::InitNodePositions()
{
    nodeCount = (width + 1) * (height + 1);
    nodePositions.assign(nodeCount, Vector3());
    const float x0 = GridX0(), z0 = GridZ0();
    for (uint32_t z = 0; z <= height; ++z)
        for (uint32_t x = 0; x <= width; ++x)
            nodePositions[NodeIndex(x, z)] = Vector3(x0 + float(x) * cellSize, 0.0f, z0 + float(z) * cellSize);
    snappedPositions = nodePositions;
    boundsBox.SetMinMax(Vector3(x0, 0.0f, z0), Vector3(x0 + float(width) * cellSize, 0.0f, z0 + float(height) * cellSize));
    boundsBox.SetTransform(worldMatrix);
    boundsBox.UpdateWorldExtents();
}

void ZPTerrain::InitNodeNormals()
{
    nodeNormals.assign(size_t(width + 1) * (height + 1), Vector3(0.0f, 1.0f, 0.0f));
    normalCount = uint32_t(nodeNormals.size());
}

void ZPTerrain::ReleasePatch(TerrainPatch& patch, bool keepTexture)
{
    if (!keepTexture && patch.texture)
    {
        patch.texture->Release();
        patch.texture = nullptr;
    }
    patch.vertices.clear();
    patch.indices.clear();
    patch.triangleCount = patch.vertexCount = 0;
    patch.originX = patch.originY = patch.originZ = 0.0f;
    patch.empty = true;
    patch.cellDrawn.clear();
    patch.cellRaise.clear();
    patch.col = patch.row = 0;
    patch.screenSize = 0.0f;
    patch.detailSlot = -1;
    patch.collision.ReleaseBuffers();
}

void ZPTerrain::ReleasePatches()
{
    for (auto& patch : patches)
        ReleasePatch(*patch, false);
    patches.clear();
}

bool ZPTerrain::BuildPatch(TerrainPatch& patch, uint32_t col, uint32_t row)
{
    const size_t nodes = size_t(width + 1) * (height + 1);
    if (cellRecords.size() != size_t(width) * height * kCellRecordBytes || nodePositions.size() != nodes)
        return false;
    ReleasePatch(patch, true);
    patch.originX = GridX0() + cellSize * float(col * patchCellsX);
    patch.originZ = GridZ0() + cellSize * float(row * patchCellsZ);
    patch.col = col;
    patch.row = row;
    patch.cellDrawn.assign(kPatchCellCount, 0);
    patch.cellRaise.assign(kPatchCellCount, 0.0f);
    patch.flatRects.clear();
    patch.flatRects.reserve(kPatchCellCount);
    for (uint32_t r = 0; r < kTerrainPatchCells; ++r)
        for (uint32_t c = 0; c < kTerrainPatchCells; ++c)
        {
            const uint32_t i = c + kTerrainPatchCells * r;
            const uint32_t x = col * kTerrainPatchCells + c, z = row * kTerrainPatchCells + r;
            if (x >= width || z >= height)
                continue;
            float raise = 0.0f;
            const uint8_t* record = &cellRecords[(size_t(x) + size_t(z) * width) * kCellRecordBytes];
            if (record[3] < cliffBrushes.size() && cliffBrushes[record[3]])
            {
                const CliffBrush& brush = *cliffBrushes[record[3]];
                const float h = brush.height * float(groupSize) * 0.5f;
                raise = h;
                const bool full = record[4] == 0;
                const bool drawn = full ? (brush.flags & 1) != 0 : (brush.flags & 2) != 0;
                if (!drawn)
                    continue;
                if ((full && (brush.flags & 8)) || (!full && (brush.flags & 0x2000)))
                    patch.cellRaise[i] = h;
            }
            FlatRect rect;
            rect.x0 = float(x);
            rect.z0 = float(z);
            rect.x1 = float(x + 1);
            rect.z1 = float(z + 1);
            rect.raise = raise;
            const float y0 = nodePositions[NodeIndex(x, z)].y, y1 = nodePositions[NodeIndex(x + 1, z)].y;
            const float y2 = nodePositions[NodeIndex(x, z + 1)].y, y3 = nodePositions[NodeIndex(x + 1, z + 1)].y;
            if (y0 == y1 && y0 == y2 && y0 == y3)
            {
                rect.level = y0;
                rect.mergeable = !(x == 0 || z == 0 || x == width - 1 || z == height - 1);
            }
            patch.flatRects.push_back(rect);
            patch.cellDrawn[i] = 1;
        }
    if (patch.flatRects.empty())
        return true;
    MergeFlatRects(patch);
    const uint32_t n = uint32_t(patch.flatRects.size());
    patch.collision.Reserve(4 * n, 2 * n);
    patch.vertices.assign(size_t(4) * n, TerrainVertex());
    patch.indices.resize(size_t(6) * n);
    for (uint32_t k = 0; k < n; ++k)
    {
        const uint32_t v = 4 * k;
        const uint32_t tri[6] = {v, v + 2, v + 1, v + 1, v + 2, v + 3};
        std::copy(tri, tri + 6, patch.indices.begin() + std::ptrdiff_t(6 * k));
        patch.collision.SetTriangle(2 * k, tri[0], tri[1], tri[2]);
        patch.collision.SetTriangle(2 * k + 1, tri[3], tri[4], tri[5]);
    }
    patch.triangleCount = 2 * n;
    patch.vertexCount = 4 * n;
    patch.empty = false;
    BuildPatchMesh(patch);
    return true;
}

void ZPTerrain::MergeFlatRects(TerrainPatch& patch)
{
    std::vector<FlatRect>& rects = patch.flatRects;
    for (bool merged = true; merged;)
    {
        merged = false;
        for (size_t p = 0; p < rects.size(); ++p)
            merged |= TryMerge(rects, p, true);
        for (size_t p = 0; p < rects.size(); ++p)
            merged |= TryMerge(rects, p, false);
    }
}

bool ZPTerrain::BuildPatchMesh(TerrainPatch& patch)
{
    const size_t nodes = size_t(width + 1) * (height + 1);
    if (patch.empty || patch.vertices.size() != patch.flatRects.size() * 4 || nodePositions.size() != nodes ||
        nodeNormals.size() != nodes)
        return false;
    const float x0 = GridX0(), z0 = GridZ0();
    const float x1 = x0 + float(width) * cellSize, z1 = z0 + float(height) * cellSize;
    const float span = cellSize * float(kTerrainPatchCells);
    float lo = 0.0f, hi = 0.0f;
    uint32_t v = 0;
    for (const FlatRect& rect : patch.flatRects)
    {
        const float corners[4][2] = {{rect.x0, rect.z0}, {rect.x1, rect.z0}, {rect.x0, rect.z1}, {rect.x1, rect.z1}};
        for (const auto& corner : corners)
        {
            const uint32_t n = NodeIndex(uint32_t(corner[0]), uint32_t(corner[1]));
            TerrainVertex& out = patch.vertices[v];
            out.position = nodePositions[n];
            out.position.y += rect.raise;
            out.normal = nodeNormals[n];
            const Vector3& p = out.position;
            out.colour = (p.x > x0 && p.x < x1 && p.z > z0 && p.z < z1) ? 0xFFFFFFFFu : 0u;
            out.u = span != 0.0f ? (p.x - patch.originX) / span : 0.0f;
            out.v = span != 0.0f ? (p.z - patch.originZ) / span : 0.0f;
            patch.collision.SetVertex(v, p.x, p.y, p.z);
            lo = std::min(lo, p.y);
            hi = std::max(hi, p.y);
            ++v;
        }
    }
    patch.collision.UpdateTrianglePlanes();
    patch.box.Reset();
    patch.box.SetMinMax(Vector3(patch.originX, lo, patch.originZ),
                        Vector3(patch.originX + span, hi, patch.originZ + span));
    patch.collision.worldMatrix = IdentityMatrixStatic();
    return true;
}

bool ZPTerrain::UpdatePatchBox(TerrainPatch& patch)
{
    const size_t nodes = size_t(width + 1) * (height + 1);
    if (nodePositions.size() != nodes)
        return false;
    // Cliff pieces widen the range once the cliffs are built.
    float lo = 0.0f, hi = 0.0f;
    const float span = cellSize * float(kTerrainPatchCells);
    if (!patch.empty)
        for (uint32_t i = 0; i < patch.cellDrawn.size(); ++i)
        {
            if (!patch.cellDrawn[i])
                continue;
            const uint32_t x = patch.col * kTerrainPatchCells + i % kTerrainPatchCells;
            const uint32_t z = patch.row * kTerrainPatchCells + i / kTerrainPatchCells;
            if (x >= width || z >= height)
                continue;
            for (uint32_t dz = 0; dz < 2; ++dz)
                for (uint32_t dx = 0; dx < 2; ++dx)
                {
                    const float y = nodePositions[NodeIndex(x + dx, z + dz)].y + patch.cellRaise[i];
                    lo = std::min(lo, y);
                    hi = std::max(hi, y);
                }
        }
    patch.box.Reset();
    patch.box.SetMinMax(Vector3(patch.originX, lo, patch.originZ),
                        Vector3(patch.originX + span, hi, patch.originZ + span));
    return true;
}

void ZPTerrain::RebuildAllPatches()
{
    for (uint32_t row = 0; row < patchesZ; ++row)
        for (uint32_t col = 0; col < patchesX; ++col)
            if (size_t(col) + size_t(row) * patchesX < patches.size())
                BuildPatch(*patches[col + row * patchesX], col, row);
}

void ZPTerrain::RebuildPatches()
{
    if (!dirtyZonesOnly)
    {
        RebuildAllPatches();
        return;
    }
    // Zones and patches are both 16 x 16 cells: a dirty zone names its patch.
    for (int32_t k : dirtyZones)
        if (k >= 0 && size_t(k) < patches.size() && patchesX)
            BuildPatch(*patches[size_t(k)], uint32_t(k) % patchesX, uint32_t(k) / patchesX);
}

void ZPTerrain::ReleasePatchResources()
{
    for (auto& patch : patches)
    {
        patch->vertices.clear();
        patch->indices.clear();
        patch->needsRestore = true;
    }
}

void ZPTerrain::RestorePatchResources()
{
    for (auto& patch : patches)
    {
        const uint32_t col = patch->col, row = patch->row;
        BuildPatch(*patch, col, row);
        patch->needsRestore = false;
    }
}

void ZPTerrain::MarkAllPatches(uint8_t value)
{
    std::fill(patchFlags.begin(), patchFlags.end(), value);
}

int32_t ZPTerrain::PatchOfGroup(int32_t group)
{
    if (groupSize == 0 || groupsPerPatch == 0 || width / groupSize == 0 || group < 0)
        return -1;
    const int32_t gw = int32_t(width / groupSize), gpp = int32_t(groupsPerPatch);
    const int32_t gx = group % gw, gz = group / gw;
    return gx / gpp + (gw / gpp) * (gz / gpp);
}

void ZPTerrain::MarkPatchOfCell(int32_t cell, uint8_t value)
{
    const int32_t patch = PatchOfGroup(CellGroup(cell));
    if (patch >= 0 && size_t(patch) < patchFlags.size())
        patchFlags[size_t(patch)] = value;
}

void ZPTerrain::MarkPatchesAroundNode(int32_t node)
{
    if (node < 0 || size_t(node) >= size_t(width + 1) * (height + 1))
        return;
    const int32_t x = node % int32_t(width + 1), z = node / int32_t(width + 1);
    const int32_t cells[4][2] = {{x, z}, {x, z - 1}, {x - 1, z}, {x - 1, z - 1}};
    for (const auto& c : cells)
        if (c[0] >= 0 && c[1] >= 0 && c[0] < int32_t(width) && c[1] < int32_t(height))
            MarkPatchOfCell(c[0] + c[1] * int32_t(width), 1);
}

void ZPTerrain::MarkPatchesAroundGroupCorner(int32_t corner)
{
    if (groupSize == 0 || corner < 0)
        return;
    const int32_t gw = int32_t(width / groupSize), gh = int32_t(height / groupSize);
    const int32_t cx = corner % (gw + 1), cz = corner / (gw + 1);
    const int32_t groups[4][2] = {{cx, cz}, {cx, cz - 1}, {cx - 1, cz}, {cx - 1, cz - 1}};
    for (const auto& g : groups)
        if (g[0] >= 0 && g[1] >= 0 && g[0] < gw && g[1] < gh)
        {
            const int32_t patch = PatchOfGroup(g[0] + g[1] * gw);
            if (patch >= 0 && size_t(patch) < patchFlags.size())
                patchFlags[size_t(patch)] = 1;
        }
}

// ---------------------------------------------------------------------------
// The geometry tile catalog of cliff brushes

bool CollectGeometryTiles(const int32_t model[2], std::vector<uint32_t> tiles[kCliffTileCodes],
                          std::vector<float> tileWeights[kCliffTileCodes], int32_t (*stubs)[kCliffStubSides])
{
    ZP_GEOMETRY* service = g_geometry;
    int32_t n = service && model[0] >= 0 ? service->GetMeshPartCount(model[0]) : 0;
    if (n >= int32_t(kCliffTileCodes))
    {
        LogError("ERROR: %s, %d", "zp_go_terrainx", __LINE__);
        n = int32_t(kCliffTileCodes);
    }
    for (uint32_t code = 0; code < kCliffTileCodes; ++code)
    {
        std::vector<uint32_t>().swap(tiles[code]);
        std::vector<float>().swap(tileWeights[code]);
    }
    if (stubs)
        for (uint32_t code = 0; code < kCliffStubCodes; ++code)
            for (uint32_t side = 0; side < kCliffStubSides; ++side)
                stubs[code][side] = -1;
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t ref[2] = {model[0], i};
        ZPMeshResource* part = service->GetMeshResource(ref);
        if (!part)
            continue;
        ZP_ATTRIBUTES& attributes = part->attributes;
        if (attributes.Find("gtile") >= 0)
        {
            const int32_t code = attributes.GetInt("gtile");
            // A code past the table (or below it) leaves the whole part out.
            if (code < 0 || code >= int32_t(kCliffTileCodes))
            {
                LogError("ERROR: %s, %d", "zp_go_terrainx", __LINE__);
                continue;
            }
            tiles[code].push_back(uint32_t(i));
            tileWeights[code].push_back(attributes.Find("random") >= 0 ? attributes.GetFloat("random") : 1.0f);
        }
        if (stubs && attributes.Find("stub") >= 0 && attributes.Find("side") >= 0)
        {
            const int32_t code = attributes.GetInt("stub"), side = attributes.GetInt("side");
            if (code < 0 || code >= int32_t(kCliffStubCodes) || side < 0 || side >= int32_t(kCliffStubSides))
            {
                LogError("Cliff model part %d: stub %d side %d lies outside the stub table", i, code, side);
                continue;
            }
            stubs[code][side] = i;
        }
    }
    return true;
}

bool ZPTerrain::CollectTerrainAmbience(std::vector<TerrainAmbienceEntry>& out)
{
    out.clear();
    ZP_GRAPHICS* service = graphics ? graphics : g_graphics;
    if (groupRecords.empty() || !service || groupSize == 0)
        return false;
    RECT screen{};
    service->GetScreenRect(screen);
    const int32_t hx = (screen.right - screen.left) / 2, hy = (screen.bottom - screen.top) / 2;
    const int32_t cx = screen.left + hx, cy = screen.top + hy;
    float norm = float(hx) * float(hx) + float(hy) * float(hy);
    if (norm == 0.0f)
    {
        LogError("ERROR: %s, %d", "zp_go_terrainx", __LINE__);
        norm = 1.0f;
    }
    out.reserve(128);
    const uint32_t groups = (width / groupSize) * (height / groupSize);
    for (uint32_t g = 0; g < groups && (size_t(g) + 1) * kGroupRecordBytes <= groupRecords.size(); ++g)
    {
        Vector3 centre;
        POINT at{};
        bool offscreen = false;
        if (!GetGroupCenter(int32_t(g), centre) || !service->ProjectToScreenInt(centre, &at, &offscreen))
            continue;
        if (at.x < screen.left || at.x > screen.right || at.y < screen.top || at.y > screen.bottom)
            continue;
        const uint8_t brush = groupRecords[size_t(g) * kGroupRecordBytes + 4];
        const int32_t sound = brush < cliffBrushes.size() ? cliffBrushes[brush]->ambienceValue : 0;
        const float dx = float(at.x - cx), dy = float(at.y - cy);
        out.push_back({sound, (dx * dx + dy * dy) / norm});
    }
    return true;
}

void ZPTerrain::UpdateTerrainAmbience()
{
    std::vector<TerrainAmbienceEntry> entries;
    if (!CollectTerrainAmbience(entries) || !g_soundService)
        return;
    // The sound service mixes the groups of the terrain's ambience by the
    // entries (a sound index as group, the distance as weight); it ignores
    // the list while no ambience is bound to the terrain.
    std::vector<AmbienceWeight> weights(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        weights[i] = {entries[i].sound, entries[i].distance};
    g_soundService->SetAmbienceWeights(ambienceId, weights.data(), int32_t(weights.size()));
}
