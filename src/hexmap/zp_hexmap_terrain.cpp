/*
 * Builds a hex map's static terrain: per-cell geometry, the vertex and index buffers that hold it,
 * a collision mesh for each block, and the atlas mapping that textures it. RebuildTerrain drives
 * the work. It sorts cells into lists by paint set and block, finds the ground brought by objects,
 * marks the covered cells, then builds each block and finally the borders. The covered marks must
 * be complete before any geometry is made, because a raised cell's shape depends on its
 * neighbours' marks. BuildHexGeometry appends cells to a shared HexGeometry, and the same shapes
 * feed both the drawn mesh and the collision mesh. Buffers are filled while locked, and an empty
 * mesh counts as success with no buffers.
 */
#include "hexmap/zp_hexmap_terrain.h"

#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_settings.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kSqrt3 = 1.7320508f;
// Corner offsets from the cell centre in half steps: x in units of size / 2, z in units of size *
// sqrt(3) / 2. Corner k + 1 follows corner k by 60 degrees, and side k runs between them.
constexpr int32_t kCornerX[6] = {2, 1, -1, -2, -1, 1};
constexpr int32_t kCornerZ[6] = {0, 1, 1, 0, -1, -1};
// The same six corners as unit vectors, for points placed at a fraction of the hex radius.
constexpr float kTerrainCornerDir[6][2] = {{1.0f, 0.0f},  {0.5f, 0.8660254f},   {-0.5f, 0.8660254f},
                                           {-1.0f, 0.0f}, {-0.5f, -0.8660254f}, {0.5f, -0.8660254f}};

void Put(float out[3], const Vector3& v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// An out-of-range paint set yields a shared default set, so callers can read its flags without a
// check of their own.
const ZPHexPaintSet& TerrainPaintSetOf(const ZPHexmap& map, const ZPHexCell& c)
{
    static const ZPHexPaintSet none;
    return c.paintSet >= 0 && uint32_t(c.paintSet) < HEX_PAINT_SET_COUNT ? map.config.paintSets[c.paintSet] : none;
}

const ZPHexObjectType* TypeOf(const ZPHexmap& map, int32_t type)
{
    if (type < 0 || uint32_t(type) >= map.config.objectTypes.GetCount())
        return nullptr;
    return &map.config.objectTypes[uint32_t(type)];
}

// Min/max over a point set; inverted until the first point.
struct Extent
{
    Vector3 min{1e20f, 1e20f, 1e20f};
    Vector3 max{-1e20f, -1e20f, -1e20f};
    bool any = false;
    void Add(const Vector3& p)
    {
        any = true;
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
    void Store(OrientedBox& box) const
    {
        // With no points the box stays at its defaults; the inverted limits would otherwise give
        // negative extents.
        box = OrientedBox();
        if (any)
        {
            box.localCentre = (min + max) * 0.5f;
            box.extents = (max - min) * 0.5f;
        }
        box.Reset();
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Buffers

bool HexMeshBuffers::Create(uint32_t vertices, uint32_t triangles, uint32_t vertexStride, uint32_t size)
{
    Release();
    if (size != 2 && size != 4)
        return false;
    if (vertices == 0 || triangles == 0)
        return true;
    // The byte sizes are worked out in 64 bits, since the 32-bit products passed to the device
    // below could wrap and allocate too little.
    if (!g_graphics || uint64_t(triangles) * 3 * size > 0xFFFFFFFFu ||
        uint64_t(vertices) * vertexStride > 0xFFFFFFFFu)
    {
        ZP_LOG_CHECK_FAILED("zp_go_hexmap");
        return false;
    }
    const uint32_t indexBytes = triangles * 3 * size;
    if (g_graphics->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, size == 4 ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                      D3DPOOL_MANAGED, indexBuffer, __FILE__, __LINE__) < 0 ||
        !indexBuffer)
    {
        ZP_LOG_CHECK_FAILED("zp_go_hexmap");
        Release();
        return false;
    }
    if (g_graphics->CreateVertexBuffer(vertices * vertexStride, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, vertexBuffer,
                                       __FILE__, __LINE__) < 0 ||
        !vertexBuffer)
    {
        ZP_LOG_CHECK_FAILED("zp_go_hexmap");
        Release();
        return false;
    }
    void* ip = nullptr;
    if (indexBuffer->Lock(0, 0, &ip, 0) < 0 || !ip)
    {
        ZP_LOG_CHECK_FAILED("zp_go_hexmap");
        Release();
        return false;
    }
    void* vp = nullptr;
    if (vertexBuffer->Lock(0, 0, &vp, 0) < 0 || !vp)
    {
        // The locked flag is still false here, so Release would not unlock the index buffer; it
        // has to be done by hand.
        indexBuffer->Unlock();
        ZP_LOG_CHECK_FAILED("zp_go_hexmap");
        Release();
        return false;
    }
    indexData = static_cast<uint8_t*>(ip);
    vertexData = static_cast<uint8_t*>(vp);
    vertexCount = vertices;
    triangleCount = triangles;
    stride = vertexStride;
    indexSize = size;
    locked = true;
    return true;
}

bool HexMeshBuffers::CreateAndFill(const void* vertices, const uint32_t* indexes, uint32_t vertices_,
                                   uint32_t triangles)
{
    // The fixed 48 bytes match HexBorderVertex and HexGroundVertex; vertices must point to data of
    // that stride.
    if (!Create(vertices_, triangles, 48, HexIndexSizeFor(vertices_)))
        return false;
    if (!locked)
        return true;
    std::memcpy(vertexData, vertices, size_t(vertices_) * 48);
    for (uint32_t i = 0; i < triangles * 3; ++i)
        SetIndex(i, indexes[i]);
    Unlock();
    return true;
}

void HexMeshBuffers::SetIndex(uint32_t i, uint32_t value)
{
    // Writes outside the lock or past the last index are dropped silently.
    if (!locked || i >= triangleCount * 3)
        return;
    if (indexSize == 4)
    {
        std::memcpy(indexData + size_t(i) * 4, &value, 4);
    }
    else
    {
        // The narrowing loses nothing as long as the index size came from HexIndexSizeFor: 65536
        // vertices still use 16 bits with a highest index of 65535, and 65537 switch to 32.
        const uint16_t v = uint16_t(value);
        std::memcpy(indexData + size_t(i) * 2, &v, 2);
    }
}

void HexMeshBuffers::Unlock()
{
    if (!locked)
        return;
    indexBuffer->Unlock();
    vertexBuffer->Unlock();
    locked = false;
    indexData = vertexData = nullptr;
}

void HexMeshBuffers::Release()
{
    // A buffer must not be released while locked; Unlock does nothing when no lock is held.
    Unlock();
    // Through the service, which counts the bytes; directly once it is gone.
    if (vertexBuffer && g_graphics)
        g_graphics->ReleaseVertexBuffer(vertexBuffer);
    else if (vertexBuffer)
        vertexBuffer->Release();
    if (indexBuffer && g_graphics)
        g_graphics->ReleaseIndexBuffer(indexBuffer);
    else if (indexBuffer)
        indexBuffer->Release();
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    vertexCount = triangleCount = 0;
}

void HexMeshBuffers::Apply() const
{
    IDirect3DDevice9* device = g_graphics ? g_graphics->GetDevice() : nullptr;
    if (!device)
        return;
    device->SetIndices(indexBuffer);
    device->SetStreamSource(0, vertexBuffer, 0, stride);
}

// Gives back the device buffers and the two texture references each ground material holds. Bounds,
// collision and cell list are left as they are.
void HexTerrainBlock::Release()
{
    buffers.Release();
    groundBuffers.Release();
    for (HexGroundMaterial& m : groundMaterials)
    {
        if (m.texture0)
            m.texture0->Release();
        if (m.texture1)
            m.texture1->Release();
    }
    groundMaterials.clear();
    builtVertices = builtTriangles = builtCells = 0;
}

// The offsets must follow the vertex structs field by field; the size asserts there do not catch
// two swapped fields. The corner value travels as texture coordinate 15 and the water height as
// texture coordinate 1. Unknown formats give null.
const D3DVERTEXELEMENT9* HexVertexElements(uint32_t format)
{
    constexpr BYTE F1 = D3DDECLTYPE_FLOAT1, F2 = D3DDECLTYPE_FLOAT2, F3 = D3DDECLTYPE_FLOAT3,
                   C = D3DDECLTYPE_D3DCOLOR;
    constexpr BYTE P = D3DDECLUSAGE_POSITION, N = D3DDECLUSAGE_NORMAL, COL = D3DDECLUSAGE_COLOR,
                   T = D3DDECLUSAGE_TEXCOORD;
    static const D3DVERTEXELEMENT9 terrain[] = {
        {0, 0, F3, 0, P, 0}, {0, 12, F3, 0, N, 0}, {0, 24, C, 0, COL, 0}, {0, 28, F1, 0, T, 15},
        {0, 32, F2, 0, T, 0}, D3DDECL_END()};
    static const D3DVERTEXELEMENT9 border[] = {
        {0, 0, F3, 0, P, 0},  {0, 12, F3, 0, N, 0}, {0, 24, C, 0, COL, 0}, {0, 28, C, 0, COL, 1},
        {0, 32, F2, 0, T, 0}, {0, 40, F2, 0, T, 1}, D3DDECL_END()};
    static const D3DVERTEXELEMENT9 ground[] = {
        {0, 0, F3, 0, P, 0},  {0, 12, F3, 0, N, 0}, {0, 24, C, 0, COL, 0}, {0, 28, F1, 0, T, 15},
        {0, 32, F2, 0, T, 0}, {0, 40, F2, 0, T, 1}, D3DDECL_END()};
    static const D3DVERTEXELEMENT9 water[] = {
        {0, 0, F3, 0, P, 0}, {0, 12, F2, 0, T, 0}, {0, 20, F1, 0, T, 1}, D3DDECL_END()};
    static const D3DVERTEXELEMENT9* const all[] = {terrain, border, ground, water};
    return format < 4 ? all[format] : nullptr;
}

// ---------------------------------------------------------------------------
// Tile mapping and the map box

HexTileMapping GetTileMapping(uint32_t column, uint32_t row, uint32_t rotation, float uvScale)
{
    const double k = double(uvScale) / 1024.0;
    const double theta = (double(rotation) * 60.0 + 90.0) * 3.14159265358979323846 / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    HexTileMapping m;
    m.u = Vector3(float(c * k), 0.0f, float(s * k));
    m.v = Vector3(float(-s * k), 0.0f, float(c * k));
    m.origin = Vector3(float(k - 5.0 / 1024.0 + double(column) / 8.0 + ((row & 1) ? 1.0 / 16.0 : 0.0)), 0.0f,
                       float(k + 5.0 / 1024.0 + double(row) * 55.0 / 512.0));
    return m;
}

void ApplyTileMapping(const HexTileMapping& m, const Vector3& point, const Vector3& centre, float size, float out[2])
{
    // Dividing by the hex size makes the mapping independent of map scale. Both axes have a zero
    // y, so height does not matter and slopes get the texture projected straight down.
    const Vector3 d = (point - centre) * (1.0f / size);
    out[0] = m.origin.x + Vec3Dot(m.u, d);
    out[1] = m.origin.z + Vec3Dot(m.v, d);
}

// The upper x and z limits are the centre lines of the last column and of the last row in odd
// columns, not the outer hex edges. For width 10 and hex size 2, max x is 1.5 * 2 * 9 = 27, while
// the last corners reach 29. The top is y = 0, so points above it count as outside.
HexBox ZPHexmap::GetMapBox() const
{
    HexBox box;
    box.min = Vector3(0.1f, -1e20f, 0.1f);
    box.max = Vector3(1.5f * hexSize * (float(width) - 1.0f), 0.0f,
                      kSqrt3 * hexSize * ((float(height) - 1.0f) + 0.5f));
    return box;
}

// ---------------------------------------------------------------------------
// Cells and hex geometry

bool ZPHexmap::IsPlainGround(uint32_t cell) const
{
    const ZPHexCell& c = cells[cell];
    if (c.plainGround)
        return true;
    if (TerrainPaintSetOf(*this, c).hasMeshes)
        return false;
    for (int32_t t : {c.objectType, c.coveringType})
    {
        const ZPHexObjectType* type = TypeOf(*this, t);
        if (type && !(type->flags & HEXOBJ_KEEP_LAND_NODES))
            return false;
    }
    return true;
}

// Clears the covered mark for cells that show ground in some way: their own hex, ground brought by
// their own object, or ground found at their owner cell. If cell 40 has object ground, a cell 41
// with ownerCell 40 is open too. Needs hasGround filled for the whole map, as an owner may lie in
// another block.
void ZPHexmap::ComputeCoveredBytes(const std::vector<uint8_t>& hasGround)
{
    auto ground = [&](int32_t cell) {
        return cell >= 0 && uint32_t(cell) < hasGround.size() && hasGround[uint32_t(cell)] != 0;
    };
    for (uint32_t i = 0; i < cells.GetCount(); ++i)
    {
        ZPHexCell& c = cells[i];
        const bool open = IsPlainGround(i) || (c.objectType >= 0 && ground(int32_t(i))) ||
                          (c.ownerCell >= 0 && ground(c.ownerCell));
        c.covered = open ? 0 : 1;
    }
}

// Appends one cell to g without clearing it, so indexes start from the vertices already there. A
// flat cell gives 7 vertices and 6 triangles. A raised cell has a lifted top that slopes down to
// base along sides facing the map edge or a covered cell. With one sloping side that makes 11
// vertices and 12 triangles; with all six, 13 and 18. Normals point straight up even on slopes.
void ZPHexmap::BuildHexGeometry(uint32_t cell, float base, HexGeometry& g) const
{
    const ZPHexCell& c = cells[cell];
    const float s = hexSize;
    const float lift = g_hexmapSettings.DwarvesGroundLiftUp;
    const float slope = g_hexmapSettings.DwarvesGroundSlopeFactor;
    const bool raised = TerrainPaintSetOf(*this, c).raisedGround && c.covered == 0;
    const int32_t first = int32_t(g.positions.size());
    const uint32_t col = width ? cell % width : 0;
    const uint32_t row = width ? cell / width : 0;

    auto add = [&](const Vector3& p) {
        g.positions.push_back(p);
        g.normals.push_back(Vector3(0.0f, 1.0f, 0.0f));
        return int32_t(g.positions.size()) - 1;
    };
    auto tri = [&](int32_t a, int32_t b, int32_t d, uint32_t side) {
        g.triangles.push_back({{a, b, d}, int32_t(side)});
    };
    // Corners come from whole-number grid steps rather than from the centre, so cells that share a
    // corner compute exactly the same position. Corner 0 of column 0, row 0 and corner 4 of column
    // 1, row 0 both land on step (2, 0).
    auto cornerAt = [&](uint32_t k, float y) {
        return Vector3(float(int32_t(3 * col) + kCornerX[k]) * s * 0.5f, y,
                       float(int32_t((col & 1) + 2 * row) + kCornerZ[k]) * s * kSqrt3 * 0.5f);
    };

    const int32_t centre = add(Vector3(c.center[0], base + (raised ? lift : 0.0f), c.center[2]));
    if (!raised || lift <= 0.0f)
    {
        for (uint32_t k = 0; k < 6; ++k)
            add(cornerAt(k, base));
        for (uint32_t k = 0; k < 6; ++k)
        {
            // Side p joins corners p and p + 1, which is k; this wedge therefore belongs to side
            // p, and that number is stored with the triangle.
            const uint32_t p = (k + 5) % 6;
            tri(centre, first + 1 + int32_t(k), first + 1 + int32_t(p), p);
        }
        return;
    }

    bool slopeSide[6];
    for (uint32_t k = 0; k < 6; ++k)
    {
        const uint32_t n = graph.grid.GetNeighbour(cell, k);
        // Neighbours are judged by their covered mark alone, so an open neighbour gets no slope
        // even if its own paint set is not raised.
        slopeSide[k] = n == HEX_NO_CELL || n >= cells.GetCount() || cells[n].covered != 0;
    }
    int32_t corner[6], inner[6], edge[6];
    for (uint32_t k = 0; k < 6; ++k)
    {
        // Corner k ends both side k and side k - 1. One sloping side is enough to pull it down to
        // base; otherwise it stays at the top.
        const bool touches = slopeSide[k] || slopeSide[(k + 5) % 6];
        corner[k] = add(cornerAt(k, touches ? base : base + lift));
    }
    for (uint32_t k = 0; k < 6; ++k)
    {
        inner[k] = -1;
        if (slopeSide[k] || slopeSide[(k + 5) % 6])
            inner[k] = add(Vector3(c.center[0] + kTerrainCornerDir[k][0] * s * (1.0f - slope), base + lift,
                                   c.center[2] + kTerrainCornerDir[k][1] * s * (1.0f - slope)));
    }
    for (uint32_t k = 0; k < 6; ++k)
    {
        edge[k] = -1;
        // Where exactly one of the two sides slopes, the level side needs an extra point at full
        // height, since its end corner has dropped. It lies the slope fraction along that level
        // side, measured from the lowered corner. If side k slopes, the level one is k - 1 and
        // runs towards corner k - 1.
        if (slopeSide[k] == slopeSide[(k + 5) % 6])
            continue;
        const Vector3 from = cornerAt(k, base + lift);
        const Vector3 to = cornerAt(slopeSide[k] ? (k + 5) % 6 : (k + 1) % 6, base + lift);
        edge[k] = add(from + (to - from) * (slope));
    }
    auto top = [&](uint32_t k) { return inner[k] >= 0 ? inner[k] : corner[k]; };
    for (uint32_t k = 0; k < 6; ++k)
    {
        const uint32_t p = (k + 5) % 6;
        // The top face fans out over the inner points where they exist and over the lifted corners
        // elsewhere; the next loop fills the strip left between it and the hex outline.
        tri(centre, top(k), top(p), p);
    }
    for (uint32_t k = 0; k < 6; ++k)
    {
        const uint32_t p = (k + 5) % 6;
        const bool ik = inner[k] >= 0, ip = inner[p] >= 0;
        // Corner k is lowered by side k while side p itself is level, so edge[k] exists on side p
        // and splits the strip into a slanted and a level triangle. The next case mirrors this for
        // corner p.
        if (ik && !ip)
        {
            tri(inner[k], corner[k], edge[k], p);
            tri(edge[k], corner[p], inner[k], p);
        }
        else if (!ik && ip)
        {
            tri(corner[k], edge[p], inner[p], p);
            tri(edge[p], corner[p], inner[p], p);
        }
        else if (ik && ip && slopeSide[p])
        {
            tri(inner[k], corner[k], corner[p], p);
            tri(corner[p], inner[p], inner[k], p);
        }
        else if (ik && ip)
        {
            tri(inner[k], edge[k], edge[p], p);
            tri(edge[p], inner[p], inner[k], p);
            tri(inner[k], corner[k], edge[k], p);
            tri(inner[p], edge[p], corner[p], p);
        }
    }
}

// ---------------------------------------------------------------------------
// Terrain blocks

bool ZPHexmap::BuildTerrainBlock(const uint32_t* list, uint32_t count, HexTerrainBlock& block, float base,
                                 const std::vector<HexGroundRecord>* grounds)
{
    block.cellList.assign(count, -1);
    HexGeometry plain;
    std::vector<HexCellRange> ranges;
    uint32_t built = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t cell = list[i];
        if (grounds && !IsPlainGround(cell))
            continue;  // Covered: drawn by its object, or by the object's ground below.
        block.cellList[i] = int32_t(cell);
        BuildHexGeometry(cell, base, plain);
        // Each range stores the exclusive end of its cell's vertices, which is how
        // MakeTerrainVertices finds the cell a vertex belongs to.
        ranges.push_back({int32_t(cell), uint32_t(plain.positions.size())});
        ++built;
    }
    std::vector<Vector3> groundPositions;
    if (grounds)
        BuildTerrainBlockGround(list, count, block, *grounds, groundPositions);
    Extent extent;
    for (const Vector3& p : plain.positions)
        extent.Add(p);
    for (const Vector3& p : groundPositions)
        extent.Add(p);
    extent.Store(block.bounds);
    block.builtCells = built;
    block.builtVertices = uint32_t(plain.positions.size());
    block.builtTriangles = uint32_t(plain.triangles.size());
    FillTerrainBlockBuffers(block, plain, ranges);
    return true;
}

// Ranges must be in vertex order, because the search for the owning cell only moves forward.
// Mapping and centre are recomputed when the owner changes; vertices past the last range get tile
// 0, 0 and a zero centre.
void ZPHexmap::MakeTerrainVertices(const HexGeometry& mesh, const std::vector<HexCellRange>& ranges,
                                   std::vector<HexTerrainVertex>& out) const
{
    const uint32_t vertices = uint32_t(mesh.positions.size());
    out.resize(vertices);
    const HexBox box = GetMapBox();
    size_t range = 0;
    // Neither a cell number nor the -1 for no owner, so the first vertex sets up the mapping in
    // both cases.
    int32_t owner = -2;
    HexTileMapping mapping;
    Vector3 centre;
    for (uint32_t v = 0; v < vertices; ++v)
    {
        while (range < ranges.size() && v >= ranges[range].end)
            ++range;
        const int32_t now = range < ranges.size() ? ranges[range].cell : -1;
        if (now != owner)
        {
            owner = now;
            if (owner >= 0)
            {
                const ZPHexCell& c = cells[uint32_t(owner)];
                mapping = GetTileMapping(uint32_t(c.tileColumn), uint32_t(c.tileRow), uint32_t(c.tileRotation),
                                         secondSize);
                centre = Vector3(c.center[0], c.center[1], c.center[2]);
            }
            else
            {
                mapping = GetTileMapping(0, 0, 0, secondSize);
                centre = Vector3();
            }
        }
        HexTerrainVertex& o = out[v];
        const Vector3& p = mesh.positions[v];
        Put(o.position, p);
        Put(o.normal, v < mesh.normals.size() ? mesh.normals[v] : Vector3());
        // White inside the map box and zero outside it, which includes any vertex above y = 0.
        o.colour = box.Contains(p) ? 0xFFFFFFFFu : 0u;
        o.corner = owner >= 0 && graph.grid.IsCornerOffset(p - centre) ? 1.0f : 0.0f;
        ApplyTileMapping(mapping, p, centre, hexSize, o.uv);
    }
}

bool ZPHexmap::FillTerrainBlockBuffers(HexTerrainBlock& block, const HexGeometry& mesh,
                                       const std::vector<HexCellRange>& ranges)
{
    const uint32_t vertices = uint32_t(mesh.positions.size());
    const uint32_t triangles = uint32_t(mesh.triangles.size());
    if (!block.buffers.Create(vertices, triangles, sizeof(HexTerrainVertex), HexIndexSizeFor(vertices)))
        return false;
    // An empty mesh succeeds without buffers, so there is nothing to write.
    if (!block.buffers.locked)
        return true;
    for (uint32_t t = 0; t < triangles; ++t)
        for (uint32_t k = 0; k < 3; ++k)
            block.buffers.SetIndex(t * 3 + k, uint32_t(mesh.triangles[t].index[k]));
    std::vector<HexTerrainVertex> made;
    MakeTerrainVertices(mesh, ranges, made);
    std::memcpy(block.buffers.vertexData, made.data(), made.size() * sizeof(HexTerrainVertex));
    block.buffers.Unlock();
    return true;
}

// Takes in every listed cell, covered ones too, so the collision surface has no holes where the
// drawn terrain leaves cells out. Covered cells come out flat. An unsuccessful Reserve leaves the
// collision without triangles and still returns true.
bool ZPHexmap::BuildBlockCollision(const uint32_t* list, uint32_t count, HexTerrainBlock& block)
{
    HexGeometry g;
    for (uint32_t i = 0; i < count; ++i)
        BuildHexGeometry(list[i], 0.0f, g);
    block.collision.ReleaseBuffers();
    if (!block.collision.Reserve(uint32_t(g.positions.size()), uint32_t(g.triangles.size())))
        return true;
    for (uint32_t v = 0; v < g.positions.size(); ++v)
        block.collision.SetVertex(v, g.positions[v].x, g.positions[v].y, g.positions[v].z);
    for (uint32_t t = 0; t < g.triangles.size(); ++t)
    {
        const HexGeometryTriangle& tr = g.triangles[t];
        block.collision.SetTriangle(t, uint32_t(tr.index[0]), uint32_t(tr.index[1]), uint32_t(tr.index[2]));
    }
    block.collision.UpdateTrianglePlanes();
    block.collision.ComputeBounds();
    return true;
}

// Empties the blocks and mesh groups but keeps the HexTerrain object; borders and object groups
// are not touched.
void ZPHexmap::ReleaseTerrainBlocks()
{
    if (!terrain)
        return;
    for (auto& set : terrain->blocks)
        for (HexTerrainBlock& b : set)
            b.Release();
    for (auto& set : terrain->meshGroups)
        for (HexObjectGroup& g : set)
            g.Clear();
}

void ZPHexmap::ReleasePaintSetResources()
{
    // Has to come before the reset: ground materials hold plain texture pointers with no
    // destructor to give the references back.
    ReleaseTerrainBlocks();
    terrain.reset();
}

// Can be called repeatedly; it creates the HexTerrain on first use and drops the old blocks before
// building.
void ZPHexmap::RebuildTerrain()
{
    if (!terrain)
        terrain = std::make_unique<HexTerrain>();
    ReleaseTerrainBlocks();
    for (HexObjectGroup& g : terrain->groups)
        for (const auto& b : g.batches)
            for (const auto& inst : b->instances)
                inst->shown = true;
    const uint32_t count = cells.GetCount();
    std::vector<uint32_t> lists[8][kHexBlockSlots];
    for (uint32_t i = 0; i < count; ++i)
    {
        const ZPHexCell& c = cells[i];
        // Cells with a bad block or paint set enter no list, and so get no mesh, no ground record
        // and no collision.
        if (c.block < kHexBlockSlots && c.paintSet >= 0 && uint32_t(c.paintSet) < HEX_PAINT_SET_COUNT)
            lists[c.paintSet][c.block].push_back(i);
    }
    // Both tables are indexed by cell number, not by list position, so lookups work across blocks.
    std::vector<HexGroundRecord> grounds(count);
    std::vector<uint8_t> hasGround(count, 0);
    for (uint32_t kind = 0; kind < HEX_PAINT_SET_COUNT; ++kind)
    {
        for (uint32_t b = 0; b < kHexBlockSlots; ++b)
        {
            for (uint32_t cell : lists[kind][b])
            {
                grounds[cell] = FindObjectGround(cell);
                hasGround[cell] = grounds[cell].IsSet() ? 1 : 0;
            }
        }
    }
    // Runs between the two passes: it needs every ground record, and the block builds below read
    // the marks of neighbours that may belong to other blocks.
    ComputeCoveredBytes(hasGround);
    for (uint32_t kind = 0; kind < HEX_PAINT_SET_COUNT; ++kind)
    {
        for (uint32_t b = 0; b < kHexBlockSlots; ++b)
        {
            const std::vector<uint32_t>& list = lists[kind][b];
            HexTerrainBlock& block = terrain->blocks[kind][b];
            if (config.paintSets[kind].hasMeshes)
                BuildMeshPaintSetBlock(list.data(), uint32_t(list.size()), terrain->meshGroups[kind][b]);
            else
                BuildTerrainBlock(list.data(), uint32_t(list.size()), block, 0.0f, &grounds);
            // Built for mesh paint sets as well, so those cells collide as hexes even though their
            // drawing comes from mesh groups.
            BuildBlockCollision(list.data(), uint32_t(list.size()), block);
        }
    }
    BuildBorderMeshes();
}
