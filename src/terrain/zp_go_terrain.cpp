// The tile terrain object: registration, construction and release, the fixed
// transform, and the grid geometry (nodes, normals, grid lines, collision
// meshes, octree and height sampling, index questions).
#include "terrain/zp_go_terrain.h"
#include "terrain/zp_terrain_water_link.h"

#include "Headers/igui.h"
#include "base/crt_rand.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "platform/win32/path_resolver.h"
#include "platform/win32/win_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <strings.h>

// The factory type 14 builds a tile terrain.
ZP_GO_REGISTER_TYPE(ZPTerrain, "ZPTerrain", kTerrainType);

namespace {

const char* const kTerrainPages[] = {
    "system\\tools\\scrollterrain.rs",          "system\\tools\\scrollterrainbrushset.rs",
    "system\\tools\\scrollterraincliffset.rs",  "system\\tools\\scrollterrainlightmap.rs",
    "system\\tools\\scrollterraingeometry.rs",  "system\\tools\\scrollterrainclipping.rs",
};

constexpr float kTwoPi = 6.28318530717958647692f;

// Without a registry every id counts as invalid, so callers need no check of their own for it.
bool UidValid(const ZPUID& id)
{
    return g_objectRegistry && g_objectRegistry->IsValid(id);
}

// The cross product is brought to unit length so that ComputeNodeNormal weighs its four faces
// equally, whatever their area.
Vector3 UnitCross(const Vector3& a, const Vector3& b)
{
    Vector3 c = Vec3Cross(a, b);
    Vec3Normalize(c);
    return c;
}

} // namespace

ZPTerrain::ZPTerrain(ZP_GEOMETRY* owner) : geometry(owner)
{
    uid.kind = kTerrainType;
    int32_t hiSize = 0;
    // The brush map size must be in hilowParams before Rebuild runs, because AllocPaintMaps takes
    // the high resolution map's dimensions from there.
    if (g_kernel && g_kernel->QueryIntVar("dwTerrainBrushSizeHI", hiSize))
    {
        hilowParams[2] = uint32_t(hiSize);
        hilowParams[3] = uint32_t(hiSize);
    }
    fuzzyEdge = 1;
    name = "";
    dwflags = kTerrainFlags;
    graphics = g_graphics;
    Rebuild(true);
    CreateInputActions();
    CreateCompanions();
}

ZPTerrain::~ZPTerrain()
{
    // The companions are deleted and the object leaves the scene here, while its members still
    // exist.
    ReleaseAll();
    zones.clear();
}

void ZPTerrain::CreateInputActions()
{
    if (!g_input)
        return;
    struct Binding
    {
        const char* name;
        int32_t key;
        int32_t* field;
    };
    const Binding bindings[] = {
        {"sceneshortcut_shift", 0x10, &shiftAction}, {"lbutton", 1, &leftButtonAction},
        {"]", 221, &growToolAction},                 {"[", 219, &shrinkToolAction},
        {"alpha_plus", 0x30, nullptr},               {"alpha_minus", 0x39, nullptr},
    };
    for (const Binding& b : bindings)
    {
        const int32_t action = g_input->FindOrAddAction(b.name, nullptr, false);
        g_input->BindKey(action, b.key);
        // A binding without a field still registers its action and key; its action number is just
        // not kept here.
        if (b.field)
            *b.field = action;
    }
}

// Creates the water object and one sky mesh and ties them together through the water link. The
// terrain keeps both ids and deletes the objects in ReleaseAll.
void ZPTerrain::CreateCompanions()
{
    // Without a water class the terrain goes on alone.
    if (!geometry)
        return;
    if (!geometry->CreateObject("ZPGoWater", waterUid, "TerrainWater") || !UidValid(waterUid))
        return;
    ZPUID sky;
    if (geometry->CreateObject("ZPMesh", sky, nullptr) && UidValid(sky))
    {
        if (ZPIGObject* mesh = ZPIGObject::FromUid(sky))
        {
            mesh->SetDwFlagBit6(false, false);
            mesh->SetDwFlagBit10(false, false);
        }
    }
    // The id is kept even if the mesh could not be made; ReleaseAll checks each id before it
    // deletes anything.
    skyMeshUids.push_back(sky);
    if (ZPIGObject* water = ZPIGObject::FromUid(waterUid))
        water->AddToScene();
    if (TerrainWaterLink* link = TerrainWaterLinkOf(waterUid))
        link->SetLinkedObjects(skyMeshUids);
}

void ZPTerrain::ReleaseAll()
{
    ClearStamps();
    ReleaseDetailTextures();
    ReleasePatchTextures();
    ReleaseShaders();
    hiResMap.clear();
    loResMap.clear();
    for (const ZPUID& sky : skyMeshUids)
        if (geometry && UidValid(sky))
            geometry->DeleteObject(sky);
    skyMeshUids.clear();
    ClearCliffBrushes();
    RemoveFromScene();
    nodePositions.clear();
    snappedPositions.clear();
    nodeMarks.clear();
    nodeHeights.clear();
    nodeBytes.clear();
    nodeNormals.clear();
    wallVertices.clear();
    wallIndices.clear();
    wallVertexCount = 0;
    wallTriangleCount = 0;
    cellMap.clear();
    cellRecords.clear();
    groupRecords.clear();
    nodeAttributes.clear();
    if (geometry && UidValid(waterUid))
        geometry->DeleteObject(waterUid);
    // With the id reset and the mesh list emptied, a second call finds no companions left to
    // delete.
    waterUid = ZPUID();
}

void* ZPTerrain::GetInterface(const char* interfaceName)
{
    // The pointer is handed out as void*, so the caller must cast it back to ZPTerrain* and not to
    // one of its base classes.
    return interfaceName && strcasecmp(interfaceName, "TERRAIN") == 0 ? this : nullptr;
}

void ZPTerrain::PlaceZone(TerrainZone& zone)
{
    zone.box.SetTransform(worldMatrix);
    zone.box.UpdateWorldExtents();
    zone.fullMesh.worldMatrix = worldMatrix;
}

void ZPTerrain::PlaceWorld()
{
    // The terrain lies at the origin, unturned: only the parent places it.
    worldMatrix = parentMatrix;
    boundsBox.SetTransform(worldMatrix);
    boundsBox.UpdateWorldExtents();
    for (auto& zone : zones)
        PlaceZone(*zone);
}

void ZPTerrain::SetPosition(const Vector3& p)
{
    // The given position has no lasting effect, since the next line puts the origin back.
    position = p;
    position = Vector3();
    PlaceWorld();
}

void ZPTerrain::SetRotation(const Vector3& r)
{
    rotation = r;
    // As with the position, the given angles are replaced by zero at once. The wrap below into the
    // range from 0 to two pi then leaves them at zero.
    rotation = Vector3();
    for (int i = 0; i < 3; ++i)
    {
        rotation[i] = std::fmod(rotation[i], kTwoPi);
        if (rotation[i] < 0.0f)
            rotation[i] += kTwoPi;
    }
    PlaceWorld();
}

void ZPTerrain::SyncFromMatrix(const Matrix4& m)
{
    // The matrix is taken over as the world matrix without touching parentMatrix. The next
    // PlaceWorld, for example from SetPosition, therefore replaces it with the parent's.
    worldMatrix = m;
    boundsBox.SetTransform(worldMatrix);
    boundsBox.UpdateWorldExtents();
    for (auto& zone : zones)
        PlaceZone(*zone);
}

void ZPTerrain::UpdateWorldMatrix()
{
    PlaceWorld();
}

void ZPTerrain::AddToScene()
{
    if (geometry)
        geometry->AddObjectToScene(this, -1);
}

void ZPTerrain::RemoveFromScene()
{
    if (geometry)
        geometry->RemoveObjectFromScene(this, -1);
}

bool ZPTerrain::GetObb(OrientedBox& out)
{
    out = terrainBox;
    return true;
}

float ZPTerrain::GetBoundingRadius()
{
    const float w = float(width), h = float(height);
    return std::sqrt(cellSize * (w * w + h * h));
}

const char* ZPTerrain::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kTerrainPages);
}

void ZPTerrain::ShowMessage(const char* text, const char* title)
{
    // Title and text are stored first, so the message can still be read when there is no GUI to
    // show it.
    lastMessageTitle = title;
    lastMessageText = text;
    if (g_gui)
        g_gui->RequestMessageBox(text, title, 0, 0, 0);
}

void ZPTerrain::ToggleCellDiagonal(int32_t cell)
{
    if (cell < 0 || uint64_t(cell) >= uint64_t(width) * height || cellMap.size() < (uint64_t(cell) + 1) * 3)
        return;
    uint8_t& flip = cellMap[size_t(cell) * kCellMapBytes + 1];
    // This byte of the cell's record picks the diagonal: BuildZoneMesh splits the cell from corner
    // 0 to corner 3 when it is set and from corner 1 to corner 2 when it is 0. Any nonzero value
    // turns back to 0.
    flip = flip == 0 ? 1 : 0;
    OnCellMapChanged();
}

void ZPTerrain::SetCurrentTerrainBrush(int32_t index)
{
    // An index out of range is ignored and the present brush stays selected.
    if (index >= 0 && index < GetTerrainBrushCount())
        currentTerrainBrush = index;
}

void ZPTerrain::SetCurrentCliffBrush(int32_t index)
{
    if (index >= 0 && index < GetCliffBrushCount())
        currentCliffBrush = index;
}

bool ZPTerrain::WriteTerrainBrushSetHeader(const char* filePath)
{
    if (!filePath || !filePath[0])
        return false;
    // The whole file is replaced by this one header line, so entries it held before are gone.
    return ReplaceFileContents(ResolvePath(filePath).c_str(), std::string("// TERRAIN BRUSH SET\r\n"));
}


// ---------------------------------------------------------------------------
// Sizes

void ZPTerrain::ResizePatchFlags()
{
    // One flag is kept per patch, and a patch spans groupsPerPatch groups each way. A 64 by 64
    // terrain with groups of 4 cells and 4 groups per patch has 16 * 16 = 256 groups, hence 256 /
    // 16 = 16 flags. A zero group or patch size gives an empty list instead of a division by zero,
    // and assign clears old flags.
    const uint32_t gpp = groupsPerPatch * groupsPerPatch;
    const uint32_t groups = groupSize ? (width / groupSize) * (height / groupSize) : 0;
    patchFlags.assign(gpp ? groups / gpp : 0, 0);
}

void ZPTerrain::SetSize(uint32_t w, uint32_t h)
{
    // Sizes are rounded up to whole groups, since group counts come from plain integer division.
    // With groups of 4 cells, 30 becomes 33 / 4 * 4 = 32, while 32 stays as it is.
    auto roundUp = [this](uint32_t v) { return groupSize ? (v + groupSize - 1) / groupSize * groupSize : v; };
    width = roundUp(w);
    height = roundUp(h);
    ResizePatchFlags();
    BuildZones();
    Rebuild(true);
}

void ZPTerrain::SetWidth(uint32_t w)
{
    SetSize(w, height);
}

void ZPTerrain::SetHeight(uint32_t h)
{
    SetSize(width, h);
}

// Unlike SetSize, this takes width and height as they come, without rounding them to whole groups.
void ZPTerrain::SetGrid(float size, uint32_t w, uint32_t h)
{
    cellSize = size;
    width = w;
    height = h;
    BuildZones();
    Rebuild(true);
}

void ZPTerrain::SetCellSize(float size)
{
    cellSize = size;
    // The number of cells is unchanged, so the cell data is kept and only what depends on
    // positions is rebuilt.
    Rebuild(false);
}

bool ZPTerrain::SetSizeParams(uint32_t w, uint32_t h, float size, uint32_t loW, uint32_t loH, uint32_t hiW,
                              uint32_t hiH)
{
    cellSize = size;
    // The map sizes go in before SetSize, whose Rebuild allocates the paint maps from them. The
    // octree comes last, so that it is built from the finished terrain.
    hilowParams[0] = loW;
    hilowParams[1] = loH;
    hilowParams[2] = hiW;
    hilowParams[3] = hiH;
    loResWidth = loW;
    loResHeight = loH;
    AllocCellData();
    SetSize(w, h);
    BuildOctree(false);
    return true;
}

void ZPTerrain::AllocPaintMaps()
{
    hiResWidth = hilowParams[2];
    hiResHeight = hilowParams[3];
    detailTexelsPerCell = hiResWidth / 16;
    loResWidth = hilowParams[0];
    loResHeight = hilowParams[1];
    patchTexelsPerCell = loResWidth / 16;
    // The painting fills the maps; a size the heap cannot give leaves none.
    const uint64_t hi = uint64_t(hiResWidth) * hiResHeight, lo = uint64_t(loResWidth) * loResHeight;
    hiResMap.clear();
    loResMap.clear();
    if (hi <= (1u << 26))
        hiResMap.resize(size_t(hi));
    if (lo <= (1u << 26))
        loResMap.resize(size_t(lo));
}

// Later steps use what earlier ones made: the bounds are gathered from the patches, and the
// collision meshes and grid lines need the zones from BuildZones. Patch counts are whole
// divisions, so cells beyond the last full patch get none.
void ZPTerrain::Rebuild(bool recreateCellData)
{
    AllocPaintMaps();
    zoneCellsX = zoneCellsZ = kTerrainPatchCells;
    CreatePatchGrid(kTerrainPatchCells, height / kTerrainPatchCells, kTerrainPatchCells, width / kTerrainPatchCells,
                    false);
    AllocNodeHeights();
    if (recreateCellData)
        AllocCellData();
    RebuildAllPatches();
    ResetDetailSlots();
    BuildZones();
    UpdateBoundsFromPatches();
    BuildCollisionMeshes();
    for (size_t k = 0; k < zones.size(); ++k)
        BuildZoneWireBuffer(int32_t(k));
}

// ---------------------------------------------------------------------------
// Nodes

void ZPTerrain::BuildGrid(float amplitude)
{
    // Nodes are cell corners, one more each way than there are cells: 64 by 64 cells have 65 * 65
    // = 4225 nodes.
    const size_t count = size_t(width + 1) * (height + 1);
    nodePositions.assign(count, Vector3());
    snappedPositions.assign(count, Vector3());
    nodeNormals.assign(count, Vector3());
    normalCount = uint32_t(count);
    nodeMarks.assign(count, 0);
    nodeCount = uint32_t(count);
    const float x0 = GridX0(), z0 = GridZ0();
    // Both limits start at 0, so the box includes height 0 even if every random height lies above
    // it.
    float lo = 0.0f, hi = 0.0f;
    for (uint32_t j = 0; j <= height; ++j)
        for (uint32_t i = 0; i <= width; ++i)
        {
            // With a positive amplitude the heights spread from 0 up to it. An amplitude of 0
            // gives flat ground and does not call crt_rand, so the random sequence is not
            // advanced.
            const float y = amplitude != 0.0f ? float(crt_rand()) * amplitude * (1.0f / 32767.0f) : 0.0f;
            const Vector3 p(x0 + cellSize * float(i), y, z0 + cellSize * float(j));
            nodePositions[NodeIndex(i, j)] = p;
            snappedPositions[NodeIndex(i, j)] = p;
            lo = std::min(lo, y);
            hi = std::max(hi, y);
        }
    boundsBox.SetMinMax(Vector3(x0, lo, z0), Vector3(x0 + cellSize * float(width), hi, z0 + cellSize * float(height)));
    boundsBox.SetTransform(worldMatrix);
    boundsBox.UpdateWorldExtents();
    for (auto& zone : zones)
        PlaceZone(*zone);
}

void ZPTerrain::AllocNodeHeights()
{
    const size_t count = size_t(width + 1) * (height + 1);
    nodeHeights.assign(count, 0.0f);
    nodeHeightCount = uint32_t(count);
}

void ZPTerrain::AllocNodeBytes()
{
    const size_t count = size_t(width + 1) * (height + 1);
    nodeBytes.assign(count, 255);
    nodeByteCount = uint32_t(count);
}

void ZPTerrain::EnsureNormalArray()
{
    const size_t count = size_t(width + 1) * (height + 1);
    // The array is reset only if its size is wrong. ComputeZoneNormals depends on this, since it
    // refreshes one zone and must keep the normals of the others.
    if (normalCount != count || nodeNormals.size() != count)
    {
        nodeNormals.assign(count, Vector3());
        normalCount = uint32_t(count);
    }
}

void ZPTerrain::ComputeNodeNormal(uint32_t x, uint32_t z)
{
    Vector3& out = nodeNormals[NodeIndex(x, z)];
    // Nodes on the outer edge lack at least one of the four neighbours read below, so they get a
    // normal pointing straight up.
    if (x == 0 || z == 0 || x == width || z == height)
    {
        out = Vector3(0.0f, 1.0f, 0.0f);
        return;
    }
    const Vector3 p = nodePositions[NodeIndex(x, z)];
    const Vector3 r = nodePositions[NodeIndex(x + 1, z)] - p;
    const Vector3 d = nodePositions[NodeIndex(x, z + 1)] - p;
    const Vector3 l = nodePositions[NodeIndex(x - 1, z)] - p;
    const Vector3 u = nodePositions[NodeIndex(x, z - 1)] - p;
    // The order of each pair makes the normal point up. On flat ground d is (0, 0, 1) and r is (1,
    // 0, 0) for cells of size 1, and d cross r gives (0, 1, 0).
    Vector3 sum = UnitCross(d, r) + UnitCross(l, d) + UnitCross(u, l) + UnitCross(r, u);
    Vec3Normalize(sum);
    out = sum;
}

void ZPTerrain::ComputeNormals()
{
    // In dirty mode just the listed zones are refreshed; normals elsewhere keep their last values.
    if (dirtyZonesOnly)
    {
        for (int32_t k : dirtyZones)
            ComputeZoneNormals(k);
        return;
    }
    EnsureNormalArray();
    if (nodePositions.size() != nodeNormals.size())
        return;
    for (uint32_t z = 0; z <= height; ++z)
        for (uint32_t x = 0; x <= width; ++x)
            ComputeNodeNormal(x, z);
}

void ZPTerrain::ComputeZoneNormals(int32_t zone)
{
    if (zone < 0 || size_t(zone) >= zones.size() || (dirtyZonesOnly && !IsDirtyZone(zone)))
        return;
    EnsureNormalArray();
    if (nodePositions.size() != nodeNormals.size())
        return;
    const TerrainZone& z = *zones[size_t(zone)];
    const uint32_t cx = z.zoneX * zoneCellsX, cz = z.zoneZ * zoneCellsZ;
    // The loop includes the zone's far border, whose nodes it shares with the next zone, so both
    // sides see the same normal there. The second test stops at the terrain's own edge.
    for (uint32_t j = cz; j <= cz + z.cellsZ && j <= height; ++j)
        for (uint32_t i = cx; i <= cx + z.cellsX && i <= width; ++i)
            ComputeNodeNormal(i, j);
}

// ---------------------------------------------------------------------------
// Zone grid lines and collision meshes

bool ZPTerrain::BuildZoneWireBuffer(int32_t zone)
{
    const std::vector<Vector3>& source = GridSource();
    if (uint64_t(width) * height == 0 || source.size() != size_t(width + 1) * (height + 1) || zone < 0 ||
        size_t(zone) >= zones.size() || (dirtyZonesOnly && !IsDirtyZone(zone)))
        return false;
    TerrainZone& z = *zones[size_t(zone)];
    z.ReleaseWire();
    z.wireBytes = (z.cellsX + 1) * (z.cellsZ + 1) * 64;
    const uint32_t cx = z.zoneX * zoneCellsX, cz = z.zoneZ * zoneCellsZ;
    // The lines are raised slightly so that they do not lie exactly in the surface they are drawn
    // over.
    const Vector3 lift(0.0f, 0.01f, 0.0f);
    // The reserve matches the two loops exactly: a zone of 16 by 16 cells has 17 * 16 * 2 = 544
    // segments and so 1088 points.
    z.wire.reserve(size_t(((z.cellsZ + 1) * z.cellsX + (z.cellsX + 1) * z.cellsZ) * 2));
    for (uint32_t j = cz; j <= cz + z.cellsZ; ++j)
        for (uint32_t i = cx; i < cx + z.cellsX; ++i)
        {
            z.wire.push_back(source[NodeIndex(i, j)] + lift);
            z.wire.push_back(source[NodeIndex(i + 1, j)] + lift);
        }
    for (uint32_t i = cx; i <= cx + z.cellsX; ++i)
        for (uint32_t j = cz; j < cz + z.cellsZ; ++j)
        {
            z.wire.push_back(source[NodeIndex(i, j)] + lift);
            z.wire.push_back(source[NodeIndex(i, j + 1)] + lift);
        }
    return true;
}

void ZPTerrain::BuildZoneWireBuffers()
{
    for (size_t k = 0; k < zones.size(); ++k)
        BuildZoneWireBuffer(int32_t(k));
}

void ZPTerrain::ReleaseZoneWireBuffers()
{
    for (auto& zone : zones)
        zone->ReleaseWire();
}

void ZPTerrain::SetShowGrid(bool on)
{
    // Setting the same state again does nothing, which saves rebuilding the lines of all zones.
    if ((showGrid != 0) == on)
        return;
    showGrid = on;
    if (on)
        BuildZoneWireBuffers();
    else
        ReleaseZoneWireBuffers();
}

// Both zone mesh builders ask this first. BuildZoneMesh has no checks of its own and indexes zones
// and nodes directly, so it must not be called for a zone skipped here.
bool ZPTerrain::ZoneSkipped(int32_t zone) const
{
    return (dirtyZonesOnly && !IsDirtyZone(zone)) || nodePositions.size() != size_t(width + 1) * (height + 1) ||
           uint64_t(width) * height == 0 || zonesZ == 0 || zone < 0 || size_t(zone) >= zones.size();
}

// Each cell gets four vertices of its own, shared with no neighbour, so numbers follow straight
// from the cell: cell k owns vertices 4k to 4k + 3 and triangles 2k and 2k + 1. Cell 5 has
// vertices 20 to 23 and triangles 10 and 11, and a triangle number halved leads back to its cell.
void ZPTerrain::BuildZoneMesh(int32_t zone, ZPCollisionObject& mesh, bool diagonals)
{
    TerrainZone& z = *zones[size_t(zone)];
    mesh.ReleaseBuffers();
    const uint32_t cells = z.cellsX * z.cellsZ;
    // If the buffers cannot be reserved, the mesh stays empty, as the old ones have already been
    // released.
    if (!mesh.Reserve(4 * cells, 2 * cells))
        return;
    mesh.worldMatrix = worldMatrix;
    const uint32_t row = uint32_t(zone) / zonesX, col = uint32_t(zone) % zonesX;
    const uint32_t cx = col * zoneCellsX, cz = row * zoneCellsZ;
    uint32_t k = 0;
    for (uint32_t j = 0; j < z.cellsZ; ++j)
        for (uint32_t i = 0; i < z.cellsX; ++i, ++k)
        {
            const uint32_t x = cx + i, y = cz + j;
            const Vector3 corners[4] = {nodePositions[NodeIndex(x, y)], nodePositions[NodeIndex(x + 1, y)],
                                        nodePositions[NodeIndex(x, y + 1)], nodePositions[NodeIndex(x + 1, y + 1)]};
            for (uint32_t c = 0; c < 4; ++c)
                mesh.SetVertex(4 * k + c, corners[c].x, corners[c].y, corners[c].z);
            const uint32_t a = 4 * k, b = a + 1, cc = a + 2, d = a + 3;
            const size_t cell = size_t(x) + size_t(y) * width;
            // The cell map is read only if diagonals is true, and BuildZoneCellMesh checks the
            // map's size before asking for that.
            if (diagonals && cellMap[cell * kCellMapBytes + 1] != 0)
            {
                // The triangles share the edge from a to d here and the edge from b to cc in the
                // other branch. On uneven ground the two splits give different surfaces.
                mesh.SetTriangle(2 * k, a, b, d);
                mesh.SetTriangle(2 * k + 1, a, d, cc);
            }
            else
            {
                mesh.SetTriangle(2 * k, a, b, cc);
                mesh.SetTriangle(2 * k + 1, b, d, cc);
            }
        }
}

void ZPTerrain::BuildZoneFullMesh(int32_t zone)
{
    if (ZoneSkipped(zone))
        return;
    // The full mesh ignores turned diagonals and splits all cells the same way, so it does not
    // need the cell map.
    BuildZoneMesh(zone, zones[size_t(zone)]->fullMesh, false);
}

void ZPTerrain::BuildZoneCellMesh(int32_t zone)
{
    const size_t cells = size_t(width) * height;
    if (ZoneSkipped(zone) || cellMap.size() != cells * kCellMapBytes || cellRecords.size() != cells * kCellRecordBytes)
        return;
    BuildZoneMesh(zone, zones[size_t(zone)]->cellMesh, true);
    zones[size_t(zone)]->cellMesh.worldMatrix = worldMatrix;
}

void ZPTerrain::BuildCollisionMeshes()
{
    // In octree height mode no zone meshes are built here, and any existing ones are left as they
    // are.
    if (useOctreeHeights)
        return;
    for (size_t k = 0; k < zones.size(); ++k)
    {
        BuildZoneCellMesh(int32_t(k));
        BuildZoneFullMesh(int32_t(k));
    }
}

// ---------------------------------------------------------------------------
// Octree and height sampling

void ZPTerrain::BuildOctree(bool sampleHeights)
{
    CDynamicArray<ZPUID> list;
    list.Add(uid);
    octree.Build(list, 2, 100, 3);
    octree.collision.BuildDebugBuffers();
    if (sampleHeights)
    {
        SampleOctreeHeights();
        // Sampling may have moved the snapped nodes, so visible grid lines are built again.
        if (showGrid)
            BuildZoneWireBuffers();
    }
}

// Drops a vertical ray near each node onto the octree's surface and stores the height in
// snappedPositions; nodePositions stays unchanged. The octree must have been built first, as
// BuildOctree does.
void ZPTerrain::SampleOctreeHeights()
{
    if (snappedPositions.size() != size_t(width + 1) * (height + 1))
        return;
    // Rays start a thousandth of a cell beside the node, because a ray exactly through a corner or
    // an edge may slip between triangles.
    const float d = cellSize * 0.001f;
    uint32_t missed = 0;
    for (uint32_t j = 0; j <= height; ++j)
        for (uint32_t i = 0; i <= width; ++i)
        {
            Vector3& p = snappedPositions[NodeIndex(i, j)];
            const float probes[4][2] = {
                {i == width ? p.x - d : p.x + d, j == height ? p.z - d : p.z + d},
                {p.x - d, p.z - d},
                {p.x + d, p.z - d},
                {p.x - d, p.z + d},
            };
            bool hit = false;
            for (const auto& probe : probes)
            {
                const float t = octree.RayTestCached(Vector3(probe[0], 1000.0f, probe[1]),
                                                     Vector3(probe[0], -1000.0f, probe[1]), nullptr, false);
                if (t >= 0.0f)
                {
                    // The ray starts at height 1000 and t is the distance travelled down, so t =
                    // 988 means a height of 12. Ground above 1000 or below -1000 is out of reach,
                    // and a node that no probe hits keeps its former height.
                    p.y = 1000.0f - t;
                    hit = true;
                    break;
                }
            }
            if (!hit)
                ++missed;
        }
    if (missed)
    {
        char text[64];
        std::snprintf(text, sizeof text, "[%d] ray(s) missing surface", int32_t(missed));
        ShowMessage(text, "Done but with Errors");
    }
}

void ZPTerrain::UpdatePatchBoxes()
{
    if (dirtyZonesOnly)
    {
        // Dirty zone numbers are used as patch numbers here, so zones and patches have to be
        // numbered alike.
        for (int32_t k : dirtyZones)
            if (k >= 0 && size_t(k) < patches.size())
                UpdatePatchBox(*patches[size_t(k)]);
        return;
    }
    for (auto& patch : patches)
        UpdatePatchBox(*patch);
}

void ZPTerrain::UpdateBoundsFromPatches()
{
    UpdatePatchBoxes();
    Vector3 lo, hi;
    bool first = true;
    for (auto& patch : patches)
    {
        const OrientedBox& b = patch->box;
        const Vector3 c = b.localCentre;
        for (int k = 0; k < 8; ++k)
        {
            // GetCornerLocal is taken relative to the box centre, hence the sum.
            const Vector3 corner = c + b.GetCornerLocal(k);
            if (first)
            {
                // The first corner seeds both limits, so the box does not include the origin
                // unless the patches reach it.
                lo = hi = corner;
                first = false;
            }
            for (int a = 0; a < 3; ++a)
            {
                lo[a] = std::min(lo[a], corner[a]);
                hi[a] = std::max(hi[a], corner[a]);
            }
        }
    }
    // Without patches the present bounds are kept.
    if (first)
        return;
    boundsBox.SetMinMax(lo, hi);
    boundsBox.SetTransform(worldMatrix);
    boundsBox.UpdateWorldExtents();
}

// ---------------------------------------------------------------------------
// Index questions

bool ZPTerrain::GetCellCorner(int32_t cell, int32_t corner, Vector3& out)
{
    // The result tells whether the cell exists. For a valid cell with a corner outside 0 to 3 it
    // is still true, and out is not written.
    const int32_t node = CellCornerNode(cell, 0);
    if (node < 0)
        return false;
    const int32_t n = CellCornerNode(cell, corner);
    if (n >= 0 && size_t(n) < nodePositions.size())
        out = nodePositions[size_t(n)];
    return true;
}

// Corners are numbered along x first, then z. With a width of 64, cell 70 lies at x 6, z 1, so its
// corner 3 is the node at x 7, z 2. Other corner numbers and cells off the grid give -1.
int32_t ZPTerrain::CellCornerNode(int32_t cell, int32_t corner)
{
    if (cell < 0 || uint64_t(cell) >= uint64_t(width) * height)
        return -1;
    const uint32_t x = uint32_t(cell) % width, z = uint32_t(cell) / width;
    switch (corner)
    {
    case 0: return int32_t(NodeIndex(x, z));
    case 1: return int32_t(NodeIndex(x + 1, z));
    case 2: return int32_t(NodeIndex(x, z + 1));
    case 3: return int32_t(NodeIndex(x + 1, z + 1));
    default: return -1;
    }
}

int32_t ZPTerrain::GroupCornerIndex(int32_t group, int32_t corner)
{
    if (group < 0 || uint32_t(group) >= GroupCount())
        return -1;
    const int32_t g = width / groupSize == 0 ? 1 : int32_t(width / groupSize);
    // Group corners form a grid of their own, with g + 1 corners to a row of g groups. With g =
    // 16, group 18 is column 2 of row 1, so its corners are 19 and 20 and, one row further, 36 and
    // 37. GroupCornerToNode turns these numbers into nodes.
    const int32_t first = group % g + (group / g) * (g + 1);
    const int32_t below = group % g + (g + 1) * (group / g + 1);
    switch (corner)
    {
    case 0: return first;
    case 1: return first + 1;
    case 2: return below;
    case 3: return below + 1;
    default: return -1;
    }
}

int32_t ZPTerrain::CellGroup(int32_t cell)
{
    if (cell < 0 || uint64_t(cell) >= uint64_t(width) * height || groupSize == 0)
        return -1;
    const uint32_t x = uint32_t(cell) % width, z = uint32_t(cell) / width;
    // With a width of 64 and groups of 4 cells, cell 70 at x 6, z 1 falls in group 1 + 16 * 0 = 1.
    return int32_t(x / groupSize + (width / groupSize) * (z / groupSize));
}

int32_t ZPTerrain::GroupCornerToNode(int32_t corner)
{
    if (groupSize == 0)
        return -1;
    const uint32_t g = width / groupSize;
    if (corner < 0 || uint64_t(corner) >= uint64_t(height / groupSize + 1) * (g + 1))
        return -1;
    // This undoes the numbering of GroupCornerIndex: with 16 groups of 4 cells to a row, corner 19
    // is column 2, row 1, which is the node at x 8, z 4.
    const uint32_t col = uint32_t(corner) % (g + 1), row = uint32_t(corner) / (g + 1);
    return int32_t(NodeIndex(groupSize * col, groupSize * row));
}

bool ZPTerrain::GetCellCenter(int32_t cell, Vector3& out)
{
    const std::vector<Vector3>& source = GridSource();
    const int32_t a = CellCornerNode(cell, 0), d = CellCornerNode(cell, 3);
    if (a < 0 || source.size() != size_t(width + 1) * (height + 1))
        return false;
    const Vector3 p = source[size_t(a)];
    // The height is the mean of corners 0 and 3, so it lies on the line between them; the other
    // two corners have no influence.
    out = Vector3(p.x + cellSize / 2, (p.y + source[size_t(d)].y) * 0.5f, p.z + cellSize / 2);
    return true;
}

bool ZPTerrain::GetGroupCenter(int32_t group, Vector3& out)
{
    if (nodePositions.empty() || group < 0 || uint32_t(group) >= GroupCount())
        return false;
    out = Vector3();
    const uint32_t g = width / groupSize;
    const uint32_t col = (uint32_t(group) % g) * groupSize + groupSize / 2;
    const uint32_t row = (uint32_t(group) / g) * groupSize + groupSize / 2;
    // With an even group size the middle falls on a node: for size 4, a group in column 2, row 1
    // has its centre at node (10, 6). With an odd size it falls inside the middle cell, so that
    // cell's centre is used.
    if (groupSize % 2 == 0)
        out = nodePositions[NodeIndex(col, row)];
    else
        GetCellCenter(int32_t(col + row * width), out);
    return true;
}

float ZPTerrain::GetCellHeightRange(int32_t cell)
{
    // An unknown cell or missing snapped nodes give 0, the same answer as a level cell.
    if (CellCornerNode(cell, 0) < 0 || snappedPositions.size() != size_t(width + 1) * (height + 1))
        return 0.0f;
    float lo = 0.0f, hi = 0.0f;
    for (int32_t c = 0; c < 4; ++c)
    {
        const float y = snappedPositions[size_t(CellCornerNode(cell, c))].y;
        // Corner 0 seeds both limits, so ground far above or below zero does not widen the range.
        lo = c == 0 ? y : std::min(lo, y);
        hi = c == 0 ? y : std::max(hi, y);
    }
    return hi - lo;
}

// The answer is a corner number from 0 to 3, not a node. For an invalid group the four corners
// stay equal, the strict comparison below finds none closer, and the result is 0.
int32_t ZPTerrain::NearestGroupCorner(int32_t group, const Vector3& point)
{
    Vector3 corners[4];
    if (group >= 0 && uint32_t(group) < GroupCount())
        for (int32_t c = 0; c < 4; ++c)
        {
            const int32_t node = GroupCornerToNode(GroupCornerIndex(group, c));
            if (node >= 0 && size_t(node) < nodePositions.size())
                corners[c] = nodePositions[size_t(node)];
        }
    int32_t best = 0;
    float bestDistance = 0.0f;
    for (int32_t c = 0; c < 4; ++c)
    {
        const Vector3 d = corners[c] - point;
        // Squared distance is enough for comparing and saves the root.
        const float distance = Vec3Dot(d, d);
        if (c == 0 || distance < bestDistance)
        {
            best = c;
            bestDistance = distance;
        }
    }
    return best;
}

// The caller's array must hold six points per cell for the whole square: radius 1 covers up to 9
// cells, so 54 points and 18 triangles. Around a corner cell of the terrain just 4 cells remain,
// and 8 is returned.
int32_t ZPTerrain::GetTrianglesAroundCell(Vector3* out, int32_t cell, int32_t radius)
{
    if (!out || nodePositions.size() != size_t(width + 1) * (height + 1) || CellCornerNode(cell, 0) < 0)
        return 0;
    const int32_t cx = cell % int32_t(width), cz = cell / int32_t(width);
    int32_t triangles = 0;
    for (int32_t r = cz - radius; r <= cz + radius; ++r)
        for (int32_t c = cx - radius; c <= cx + radius; ++c)
        {
            if (c < 0 || r < 0 || c >= int32_t(width) || r >= int32_t(height))
                continue;
            const uint32_t x = uint32_t(c), z = uint32_t(r);
            // Both triangles share the edge from (x, z + 1) to (x + 1, z), whatever diagonal the
            // cell map holds.
            const Vector3 v[6] = {nodePositions[NodeIndex(x, z)],         nodePositions[NodeIndex(x, z + 1)],
                                  nodePositions[NodeIndex(x + 1, z)],     nodePositions[NodeIndex(x, z + 1)],
                                  nodePositions[NodeIndex(x + 1, z + 1)], nodePositions[NodeIndex(x + 1, z)]};
            for (const Vector3& p : v)
                *out++ = p;
            triangles += 2;
        }
    return triangles;
}

void ZPTerrain::GetGridDescription(TerrainGridDescription& out)
{
    out = TerrainGridDescription();
    const std::vector<Vector3>& nodes = !snappedPositions.empty() ? snappedPositions : nodePositions;
    // The description points into the terrain's own arrays without copying them. It goes stale as
    // soon as those are resized or cleared, for example by BuildGrid or ReleaseAll, so it should
    // be fetched anew after a rebuild.
    out.nodes = nodes.empty() ? nullptr : nodes.data();
    out.cellSize = cellSize;
    out.width = width;
    out.height = height;
    out.uvOffsetX = uvOffsetX;
    out.uvOffsetZ = uvOffsetZ;
    out.normals = nodeNormals.empty() ? nullptr : nodeNormals.data();
}
