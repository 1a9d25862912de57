// Border strips: every triangle of a hex that faces a neighbour of another
// land kind is laid again with blend coordinates and a case colour, once into
// the block's main list and once into the list of each land kind that bleeds
// in; all nine lists share one buffer pair per block.
#include "hexmap/zp_hexmap_terrain.h"

#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_log.h"

#include <algorithm>
#include <cstring>

namespace {

// Unit directions in the x, z plane, 60 degrees apart and starting at +x. Directions k and k + 1
// bound the sector of edge k, so this order has to agree with the edge numbers on the geometry's
// triangles and with the neighbour numbers of the grid.
constexpr float kCornerDir[6][2] = {{1.0f, 0.0f},  {0.5f, 0.8660254f},   {-0.5f, 0.8660254f},
                                    {-1.0f, 0.0f}, {-0.5f, -0.8660254f}, {0.5f, -0.8660254f}};

// Looks in the mask of the receiving land for the bit of the incoming one. The range test comes
// first because a shift by 32 or more is undefined, and a negative paint set cast to unsigned ends
// up there.
bool Blends(uint32_t into, uint32_t from)
{
    return from < 32 && (GetLandKind(into).blendMask >> from & 1u) != 0;
}

// What the main list writes for one combination of blends; s and t are the shares of the edge's
// two corner directions, solved for in BuildBorderLists.
struct BlendCase
{
    uint32_t colour;
    bool swap;      // (t, s) instead of (s, t)
    bool combined;  // (s + t, 0)
};

// Indexed by the flags of BuildBorderLists: 1 for the land across the edge, 2 for the one before
// it, 4 for the one after it. Flags 5 (1 + 4), for example, takes 0x00FF0000 with (t, s). Entry 0
// only holds its place, since an edge without flags is skipped.
const BlendCase kCases[8] = {
    {0u, false, false},         {0x000000FFu, false, true},  {0x000000FFu, false, false},
    {0x00FF0000u, false, false}, {0x000000FFu, true, false},  {0x00FF0000u, true, false},
    {0x0000FF00u, false, false}, {0xFF000000u, false, false},
};

} // namespace

// Inside one cell the position, normal, colour0 and uv0 follow from the geometry vertex alone, so
// equal colour1 and uv1 are enough to share a vertex. This holds only while the chains are reset
// for each cell, because the geometry numbers then start again from 0.
uint32_t AddBorderVertex(HexBorderList& list, uint32_t geometryVertex, const HexBorderVertex& v)
{
    if (geometryVertex >= list.chains.size())
        list.chains.resize(geometryVertex + 1);
    std::vector<uint32_t>& chain = list.chains[geometryVertex];
    for (uint32_t at : chain)
    {
        const HexBorderVertex& e = list.vertices[at];
        if (e.colour1 == v.colour1 && e.uv1[0] == v.uv1[0] && e.uv1[1] == v.uv1[1])
            return at;
    }
    list.vertices.push_back(v);
    chain.push_back(uint32_t(list.vertices.size() - 1));
    return chain.back();
}

// Indexes in a list count from its own first vertex, so base shifts them to the shared buffer:
// after a main list of 30 vertices, index 4 of the next list is written as 34. Without a lock
// nothing is written and no counter moves.
void AppendMeshList(HexMeshBuffers& buffers, uint32_t& vertexAt, uint32_t& indexAt, const HexBorderList& list,
                    uint32_t& base)
{
    if (!buffers.locked)
        return;
    if (!list.vertices.empty())
        std::memcpy(buffers.vertexData + size_t(vertexAt) * sizeof(HexBorderVertex), list.vertices.data(),
                    list.vertices.size() * sizeof(HexBorderVertex));
    for (uint32_t i : list.indexes)
        buffers.SetIndex(indexAt++, i + base);
    vertexAt += uint32_t(list.vertices.size());
    base += uint32_t(list.vertices.size());
}

void ZPHexmap::CollectBorderCells(std::vector<uint32_t> (&out)[kHexBlockSlots]) const
{
    const uint32_t count = cells.GetCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        if (cells[i].block >= kHexBlockSlots)
            continue;
        for (uint32_t k = 0; k < 6; ++k)
        {
            const uint32_t n = graph.grid.GetNeighbour(i, k);
            if (n == HEX_NO_CELL || n >= count)
                continue;
            // Any difference of paint set is enough here; whether the two lands really blend is
            // decided later from the masks. The break keeps a cell from being listed twice.
            if (cells[n].paintSet != cells[i].paintSet)
            {
                out[cells[i].block].push_back(i);
                break;
            }
        }
    }
}

void ZPHexmap::BuildBorderLists(const std::vector<uint32_t>& borderCells, HexBorderLists& out) const
{
    const uint32_t count = cells.GetCount();
    const HexBox box = GetMapBox();
    HexGeometry g;
    HexBorderList& main = out.main;
    HexBorderList* lands = out.lands;
    Vector3& lo = out.min;
    Vector3& hi = out.max;
    uint32_t& totalTriangles = out.triangles;
    for (uint32_t cell : borderCells)
    {
        const ZPHexCell& c = cells[cell];
        const uint32_t own = uint32_t(c.paintSet);
        uint32_t n[6];
        bool any = false;
        for (uint32_t k = 0; k < 6; ++k)
        {
            const uint32_t o = graph.grid.GetNeighbour(cell, k);
            // A side without a neighbour counts as the cell's own land, so the rim of the map gets
            // no blend.
            n[k] = o == HEX_NO_CELL || o >= count ? own : uint32_t(cells[o].paintSet);
            any = any || (n[k] != own && Blends(own, n[k]));
        }
        if (!any)
            continue;
        const uint32_t alpha = IsPlainGround(cell) ? 0u : 0xFF000000u;
        const HexTileMapping mapping = GetTileMapping(uint32_t(c.tileColumn), uint32_t(c.tileRow),
                                                      uint32_t(c.tileRotation), secondSize);
        const Vector3 centre(c.center[0], c.center[1], c.center[2]);
        g.Clear();
        BuildHexGeometry(cell, 0.0f, g);
        main.ResetChains(g.positions.size());
        for (uint32_t l = 0; l < 8; ++l)
            lands[l].ResetChains(g.positions.size());
        for (uint32_t k = 0; k < 6; ++k)
        {
            // Neighbour p shares the corner in direction k with this edge, and q the one in
            // direction k + 1. Adding 5 instead of subtracting 1 keeps the unsigned remainder
            // right: for k = 0, p is neighbour 5.
            const uint32_t f = n[k], p = n[(k + 5) % 6], q = n[(k + 1) % 6];
            uint32_t flags = 0;
            if (own != f && Blends(own, f))
                flags |= 1;
            // A corner land counts only if it differs from both the land across the edge and the
            // cell's own, and its mask has the bits of both. If it equals f, the edge blend
            // already stands for it.
            if (p != f && Blends(p, f) && p != own && Blends(p, own))
                flags |= 2;
            if (q != f && Blends(q, f) && q != own && Blends(q, own))
                flags |= 4;
            if (!flags)
                continue;
            const BlendCase& blend = kCases[flags];
            // Corner lands take another colour when the edge land is blended too, which sets the
            // two kinds of strip apart.
            const uint32_t secondary = (flags & 1) ? 0x0000FF00u : 0x000000FFu;
            const float ax = kCornerDir[k][0], az = kCornerDir[k][1];
            const float bx = kCornerDir[(k + 1) % 6][0], bz = kCornerDir[(k + 1) % 6][1];
            // The determinant for writing a point as s * a + t * b. Neighbouring directions are 60
            // degrees apart, so it is about 0.866 for each k and the divisions below cannot hit
            // zero.
            const float det = ax * bz - bx * az;
            const uint32_t target[3] = {f, p, q};
            for (const HexGeometryTriangle& t : g.triangles)
            {
                if (t.edge != int32_t(k))
                    continue;
                HexBorderVertex v[3];
                float st[3][2];
                for (uint32_t e = 0; e < 3; ++e)
                {
                    const Vector3& pos = g.positions[uint32_t(t.index[e])];
                    const float dx = (pos.x - centre.x) / hexSize, dz = (pos.z - centre.z) / hexSize;
                    // The centre gives (0, 0), a point one hexSize out along direction k gives (1,
                    // 0) and one along direction k + 1 gives (0, 1). On the line between those two
                    // points s + t is 1, which the combined case uses as its distance.
                    st[e][0] = (bz * dx - bx * dz) / det;
                    st[e][1] = (ax * dz - az * dx) / det;
                    HexBorderVertex& out = v[e];
                    out.position[0] = pos.x;
                    out.position[1] = pos.y;
                    out.position[2] = pos.z;
                    const Vector3& nr = g.normals[uint32_t(t.index[e])];
                    out.normal[0] = nr.x;
                    out.normal[1] = nr.y;
                    out.normal[2] = nr.z;
                    // The low three bytes are white inside the map box and zero outside it; the
                    // high byte tells plain ground (0) from other ground (FF).
                    out.colour0 = alpha | (box.Contains(pos) ? 0x00FFFFFFu : 0u);
                    ApplyTileMapping(mapping, pos, centre, hexSize, out.uv0);
                    lo = Vector3(std::min(lo.x, pos.x), std::min(lo.y, pos.y), std::min(lo.z, pos.z));
                    hi = Vector3(std::max(hi.x, pos.x), std::max(hi.y, pos.y), std::max(hi.z, pos.z));
                    out.colour1 = blend.colour;
                    if (blend.combined)
                    {
                        out.uv1[0] = st[e][0] + st[e][1];
                        out.uv1[1] = 0.0f;
                    }
                    else
                    {
                        out.uv1[0] = st[e][blend.swap ? 1 : 0];
                        out.uv1[1] = st[e][blend.swap ? 0 : 1];
                    }
                    main.indexes.push_back(AddBorderVertex(main, uint32_t(t.index[e]), out));
                }
                // Main and land triangles are counted together, because this total sizes the one
                // index buffer that receives all the lists.
                ++totalTriangles;
                for (uint32_t j = 0; j < 3; ++j)
                {
                    // Bit j of the flags belongs to target[j]. A land number of 8 or more has no
                    // list, so it shows in the main list only.
                    if (!(flags >> j & 1u) || target[j] >= 8)
                        continue;
                    HexBorderList& l = lands[target[j]];
                    for (uint32_t e = 0; e < 3; ++e)
                    {
                        HexBorderVertex out = v[e];
                        if (j > 0)
                        {
                            // The edge land keeps the main list's colour and coordinates. A corner
                            // land is weighted towards its own corner instead: (s, t) for p and
                            // (t, s) for q, so the first coordinate is 1 at that corner.
                            out.colour1 = secondary;
                            out.uv1[0] = st[e][j == 2 ? 1 : 0];
                            out.uv1[1] = st[e][j == 2 ? 0 : 1];
                        }
                        l.indexes.push_back(AddBorderVertex(l, uint32_t(t.index[e]), out));
                    }
                    ++totalTriangles;
                }
            }
        }
    }
}

void ZPHexmap::BuildBorderMeshes()
{
    if (!terrain)
        terrain = std::make_unique<HexTerrain>();
    std::vector<uint32_t> borderCells[kHexBlockSlots];
    CollectBorderCells(borderCells);
    // All blocks are released before the loop, since a block without border cells is passed over
    // below and would otherwise keep its old strips.
    for (HexBorderBlock& b : terrain->borders)
        b.buffers.Release();
    for (uint32_t b = 0; b < kHexBlockSlots; ++b)
    {
        if (borderCells[b].empty())
            continue;
        HexBorderLists lists;
        BuildBorderLists(borderCells[b], lists);
        const HexBorderList& main = lists.main;
        if (main.vertices.empty())
            continue;
        HexBorderBlock& block = terrain->borders[b];
        block.bounds = OrientedBox();
        block.bounds.localCentre = (lists.min + lists.max) * 0.5f;
        block.bounds.extents = (lists.max - lists.min) * 0.5f;
        block.bounds.Reset();
        uint32_t vertices = uint32_t(main.vertices.size());
        for (const HexBorderList& l : lists.lands)
            vertices += uint32_t(l.vertices.size());
        // The index size follows from the vertex count of all nine lists, as base pushes the
        // indexes up to that total. A block that fails here is logged and left without buffers
        // while the others go on.
        if (!block.buffers.Create(vertices, lists.triangles, sizeof(HexBorderVertex), HexIndexSizeFor(vertices)))
        {
            ZP_LOG_CHECK_FAILED("zp_go_hexmap");
            block.buffers.Release();
            continue;
        }
        uint32_t vertexAt = 0, indexAt = 0, base = 0;
        block.mainTriangles = uint32_t(main.indexes.size() / 3);
        AppendMeshList(block.buffers, vertexAt, indexAt, main, base);
        for (uint32_t k = 0; k < 8; ++k)
        {
            // Lists are laid down as main, then land 0 to 7, so the range of land k starts after
            // the main triangles and those of the lands before it.
            block.landTriangles[k] = uint32_t(lists.lands[k].indexes.size() / 3);
            AppendMeshList(block.buffers, vertexAt, indexAt, lists.lands[k], base);
        }
        block.buffers.Unlock();
    }
}
