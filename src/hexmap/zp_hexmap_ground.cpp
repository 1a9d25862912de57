// Object ground on dwarf land: a placed object's flat, planar-mapped "hex"
// part gives the hex its texture. Its triangles over the hex become texture
// mappings applied to the hex's own raised geometry, written into the second
// buffer pair of the terrain block, grouped by texture.
#include "hexmap/zp_hexmap_terrain.h"

#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexgrid.h"
#include "geometry/zp_geometry.h"
#include "mesh/zp_rc_mesh.h"
#include "kernel/math/zp_edgemesh.h"
#include "kernel/math/zp_plane.h"
#include "platform/d3d9/d3d9.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The largest difference between two texture coordinates that still counts as equal, used both to
// check a solved mapping and to compare two pieces. It is a thousandth of the texture's width or
// height.
constexpr double kUvTolerance = 0.001;

Vector3 Transform(const Matrix4& m, const Vector3& p)
{
    // The point is a row vector multiplied from the left, so the translation sits in row 3, the
    // row that FindObjectGround fills with the hex centre.
    return Vector3(p.x * m(0, 0) + p.y * m(1, 0) + p.z * m(2, 0) + m(3, 0),
                   p.x * m(0, 1) + p.y * m(1, 1) + p.z * m(2, 1) + m(3, 1),
                   p.x * m(0, 2) + p.y * m(1, 2) + p.z * m(2, 2) + m(3, 2));
}

bool Has(ZP_ATTRIBUTES& a, const char* name)
{
    return a.Find(name) >= 0;
}

// Mapping index -> the piece whose two mappings it uses.
void PutMapped(HexGroundVertex& out, const HexGroundPiece& piece, const Vector3& world, const Vector3& centre,
               const HexGrid& grid)
{
    // The mappings are solved for positions relative to the hex centre, so they must be evaluated
    // with the offset, while the vertex keeps its world position. SolveUvPlane leaves the y factor
    // at 0, so a raised vertex gets the texture point of the flat ground straight below it.
    const Vector3 local = world - centre;
    out.position[0] = world.x;
    out.position[1] = world.y;
    out.position[2] = world.z;
    out.normal[0] = 0.0f;
    out.normal[1] = 1.0f;
    out.normal[2] = 0.0f;
    out.colour = 0xFFFFFFFFu;
    out.corner = grid.IsCornerOffset(local) ? 1.0f : 0.0f;
    out.uv0[0] = float(EvaluateUvPlane(piece.u0, local));
    out.uv0[1] = float(EvaluateUvPlane(piece.v0, local));
    out.uv1[0] = float(EvaluateUvPlane(piece.u1, local));
    out.uv1[1] = float(EvaluateUvPlane(piece.v1, local));
}

// The signed area of a triangle in the x/z plane.
double AreaXZ(const Vector3& a, const Vector3& b, const Vector3& c)
{
    // The sign gives the winding: (0, 0), (1, 0), (0, 1) in x and z gives 0.5, and the reverse
    // order gives -0.5. Height plays no part.
    return 0.5 * ((double(b.x) - a.x) * (double(c.z) - a.z) - (double(c.x) - a.x) * (double(b.z) - a.z));
}

} // namespace

double EvaluateUvPlane(const double plane[4], const Vector3& p)
{
    return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
}

bool SolveUvPlane(const Vector3 p[3], const float uv[3][2], double u[4], double v[4])
{
    // Solves u and v separately, each as a linear function of x and z through the three corners.
    // For corners (0, 0), (2, 0), (0, 2) with u values 0, 1, 0 the result is 0.5 * x. On failure
    // the output arrays may be partly written, so they must not be used then.
    for (int axis = 0; axis < 2; ++axis)
    {
        // a x + c z + d = value, as three planes in (a, c, d).
        Plane planes[3];
        for (int i = 0; i < 3; ++i)
            planes[i] = {p[i].x, p[i].z, 1.0f, uv[i][axis]};
        Vector3 solved;
        if (!IntersectThreePlanes(planes[0], planes[1], planes[2], solved))
            return false;
        double* out = axis == 0 ? u : v;
        out[0] = solved.x;
        out[1] = 0.0;
        out[2] = solved.y;
        out[3] = solved.z;
        // Puts the corners back in, which rejects a very thin triangle whose solution has lost too
        // much precision.
        for (int i = 0; i < 3; ++i)
            if (std::fabs(EvaluateUvPlane(out, p[i]) - uv[i][axis]) > kUvTolerance)
                return false;
    }
    return true;
}

bool ComputePieceMapping(const Vector3 p[3], const float uv0[3][2], const float uv1[3][2], HexGroundPiece& out)
{
    for (int i = 0; i < 3; ++i)
    {
        // Height is measured from 0, so the caller has to pass positions in a space where the
        // ground lies at y = 0. A single corner more than 0.01 off rejects the triangle.
        if (std::fabs(p[i].y) > 0.01f)
            return false;
        out.positions[i] = p[i];
    }
    static const float zero[3][2] = {{0, 0}, {0, 0}, {0, 0}};
    // Without a second set the zero coordinates are solved instead, so u1 and v1 become 0
    // everywhere and never make two such pieces differ.
    return SolveUvPlane(p, uv0, out.u0, out.v0) && SolveUvPlane(p, uv1 ? uv1 : zero, out.u1, out.v1);
}

bool HexGroundPiece::SameMapping(const HexGroundPiece& other) const
{
    // Mappings are linear in x and z, so two that agree at three corners of a real triangle agree
    // over all of it. The comparison is made at this piece's corners, not at those of the other.
    for (const Vector3& p : positions)
    {
        const double* mine[4] = {u0, v0, u1, v1};
        const double* theirs[4] = {other.u0, other.v0, other.u1, other.v1};
        for (int k = 0; k < 4; ++k)
            if (std::fabs(EvaluateUvPlane(mine[k], p) - EvaluateUvPlane(theirs[k], p)) > kUvTolerance)
                return false;
    }
    return true;
}

uint32_t HexTerrainBlock::AddGroundMaterial(IDirect3DTexture9* texture0, IDirect3DTexture9* texture1)
{
    // An existing pair is reused without a new reference; the block takes references only when it
    // adds an entry. The triangle count starts at 0 and is filled in at the end of
    // BuildTerrainBlockGround.
    for (uint32_t i = 0; i < groundMaterials.size(); ++i)
        if (groundMaterials[i].texture0 == texture0 && groundMaterials[i].texture1 == texture1)
            return i;
    if (texture0)
        texture0->AddRef();
    if (texture1)
        texture1->AddRef();
    groundMaterials.push_back({texture0, texture1, 0});
    return uint32_t(groundMaterials.size() - 1);
}

uint32_t AddGroundVertexVariant(std::vector<HexGroundVariant>& table, int32_t vertex, uint32_t newIndex,
                                int32_t mapping, bool& added)
{
    // One vertex can need several copies, one per mapping, so that the texture may jump along a
    // seam: vertex 5 used with mappings 0 and 2 gives two entries. When added comes back true, the
    // caller must append the vertex at newIndex at once, or the index points at nothing.
    for (const HexGroundVariant& v : table)
    {
        if (v.vertex == vertex && v.mapping == mapping)
        {
            added = false;
            return v.index;
        }
    }
    table.push_back({vertex, mapping, newIndex});
    added = true;
    return newIndex;
}

// ---------------------------------------------------------------------------
// Finding and checking the ground

bool ZPHexmap::IsFlatGroundMesh(const Matrix4& matrix, const int32_t uid[2])
{
    int32_t ref[2] = {uid[0], uid[1]};
    ZPMeshResource* model = owner && uid[0] >= 0 ? owner->GetMeshResource(ref) : nullptr;
    if (!model || model->GetKind() != 1)
        return false;
    // Stays false when no part has vertices, so an empty mesh does not pass as flat ground.
    // Otherwise one bad index, one part without textures or one triangle without a mapping rejects
    // the whole mesh.
    bool any = false;
    const bool second = model->GetTextureCount() > 1;
    for (int32_t part = 0; part < model->GetPartCount(); ++part)
    {
        if (!model->GetFirstTextureSet())
            return false;
        const int32_t vertices = model->GetPartVertexCount(part);
        if (vertices <= 0)
            continue;
        any = true;
        const int32_t indexes = model->GetPartIndexCount(part);
        for (int32_t t = 0; t + 2 < indexes; t += 3)
        {
            Vector3 p[3];
            float uv0[3][2] = {}, uv1[3][2] = {};
            bool haveSecond = second;
            for (int k = 0; k < 3; ++k)
            {
                const int32_t v = model->GetPartIndex(part, t + k);
                if (v < 0 || v >= vertices)
                    return false;
                Vector3 normal;
                model->GetVertex(part, v, p[k], normal);
                p[k] = Transform(matrix, p[k]);
                model->GetVertexUv(part, v, 0, uv0[k][0], uv0[k][1]);
                // Once a corner has no second coordinate, haveSecond stays false for the rest of
                // the triangle, so a half-read set is never solved.
                haveSecond = haveSecond && model->GetVertexUv(part, v, 1, uv1[k][0], uv1[k][1]);
            }
            HexGroundPiece piece;
            if (!ComputePieceMapping(p, uv0, haveSecond ? uv1 : nullptr, piece))
                return false;
        }
    }
    return any;
}

HexGroundRecord ZPHexmap::FindObjectGround(uint32_t cell)
{
    HexGroundRecord none;
    // More than a search: it also hides the instance whose ground is taken over, as the terrain
    // will draw that surface itself. Hidden instances are not skipped, so a repeated call finds
    // the same ground again. Any condition that is not met returns an unset record.
    const ZPHexCell& c = cells[cell];
    if (c.paintSet < 0 || uint32_t(c.paintSet) >= HEX_PAINT_SET_COUNT ||
        !config.paintSets[uint32_t(c.paintSet)].raisedGround || !owner)
        return none;
    // A placed scene object brings its ground through its own meshes, which
    // the scene side hides or keeps; only type meshes are looked at here.
    if (ZPIGObject::FromUid(c.modelObject))
        return none;
    if (c.objectType < 0 || uint32_t(c.objectType) >= config.objectTypes.GetCount())
        return none;
    const int32_t mesh = config.objectTypes[uint32_t(c.objectType)].meshes[uint32_t(c.paintSet)].meshId;
    if (mesh < 0)
        return none;
    // A negative angle counts as direction 0. The matrix is built from the cell alone and later
    // compared with the placed instance, so both have to use the same hex centre.
    Matrix4 matrix = HexDirectionMatrix(uint32_t(std::max(c.objectAngle, 0)));
    matrix.SetRow(3, Vector3(c.center[0], c.center[1], c.center[2]));
    HexObjectGroup* group = GetObjectGroup(c.block);
    for (int32_t part = 0; part < owner->GetMeshPartCount(mesh); ++part)
    {
        int32_t uid[2] = {mesh, part};
        ZPMeshResource* model = owner->GetMeshResource(uid);
        if (!model || !Has(model->attributes, "hex") || !IsFlatGroundMesh(matrix, uid))
            continue;
        if (!group)
            continue;
        for (const auto& batch : group->batches)
        {
            for (const auto& inst : batch->instances)
            {
                if (inst->uid[0] != mesh || inst->uid[1] != part)
                    continue;
                // The instance must stand at this hex. The limit applies to the squared distance,
                // so 0.001 allows an offset of about 0.03.
                const Vector3 d = inst->matrix.GetRow(3) - matrix.GetRow(3);
                if (Vec3Dot(d, d) > 0.001f)
                    continue;
                inst->shown = false;
                HexGroundRecord record;
                record.mesh[0] = mesh;
                record.mesh[1] = part;
                record.lightmap = Has(model->attributes, "lightmap");
                record.matrix = matrix;
                return record;
            }
        }
    }
    return none;
}

bool ZPHexmap::CollectGroundPieces(uint32_t cell, const HexGroundRecord& record, IDirect3DTexture9*& texture0,
                                   IDirect3DTexture9*& texture1, std::vector<HexGroundPiece>& pieces)
{
    // The outputs are cleared first, so each failing return leaves both textures null and no
    // pieces.
    texture0 = texture1 = nullptr;
    pieces.clear();
    int32_t ref[2] = {record.mesh[0], record.mesh[1]};
    ZPMeshResource* model = owner && ref[0] >= 0 ? owner->GetMeshResource(ref) : nullptr;
    if (!model || model->GetKind() != 1)
        return false;
    const ZPHexCell& c = cells[cell];
    const Vector3 centre(c.center[0], c.center[1], c.center[2]);
    Plane sides[6];
    // Distance from the centre to a side, hexSize times half the root of 3: size 2 gives about
    // 1.732. The side normals point to 30, 90, 150 degrees and so on, which puts the corners at 0,
    // 60, 120. The planes are relative to the centre, like the points tested against them.
    const float reach = hexSize * 0.8660254f;
    for (int k = 0; k < 6; ++k)
    {
        const float a = (30.0f + 60.0f * float(k)) * 3.14159265f / 180.0f;
        sides[k] = {std::cos(a), 0.0f, std::sin(a), reach};
    }
    bool secondRead = false;
    for (int32_t part = 0; part < model->GetPartCount(); ++part)
    {
        if (!model->GetFirstTextureSet())
            continue;
        const int32_t vertices = model->GetPartVertexCount(part);
        const int32_t indexes = model->GetPartIndexCount(part);
        const bool second = model->GetTextureCount() > 1;
        for (int32_t t = 0; t + 2 < indexes; t += 3)
        {
            Vector3 p[3];
            float uv0[3][2] = {}, uv1[3][2] = {};
            bool haveSecond = second;
            bool bad = false;
            for (int k = 0; k < 3; ++k)
            {
                const int32_t v = model->GetPartIndex(part, t + k);
                if (v < 0 || v >= vertices)
                {
                    bad = true;
                    break;
                }
                Vector3 normal;
                model->GetVertex(part, v, p[k], normal);
                // The record's matrix belongs to the object, while the centre is that of the cell
                // being built. One mesh lying over several hexes can thus be read for each of them
                // in turn. Snapping comes after the subtraction because the grid works with
                // offsets from the centre.
                p[k] = Transform(record.matrix, p[k]) - centre;
                graph.grid.SnapToCorner(p[k]);
                model->GetVertexUv(part, v, 0, uv0[k][0], uv0[k][1]);
                haveSecond = haveSecond && model->GetVertexUv(part, v, 1, uv1[k][0], uv1[k][1]);
            }
            // A triangle with an index out of range is left out and the rest are still read,
            // whereas IsFlatGroundMesh rejects the whole mesh for it.
            if (bad)
                continue;
            // Clipping only decides whether the triangle overlaps the hex.
            Vector3 buffer[2][16];
            // The two buffers take turns as source and target. Cutting a convex polygon by one
            // plane adds at most one corner, so six cuts of a triangle give at most 9, well within
            // 16.
            uint32_t n = 3;
            std::copy(p, p + 3, buffer[0]);
            int from = 0;
            for (int k = 0; k < 6 && n >= 3; ++k)
            {
                n = SplitPolygonByPlane(buffer[from], n, false, 0.001, sides[k], buffer[1 - from]);
                from = 1 - from;
            }
            if (n < 3)
                continue;
            HexGroundPiece piece;
            // The mapping and the stored corners come from the whole triangle, not from the
            // clipped polygon, so a piece can reach beyond the hex. BuildTerrainBlockGround later
            // cuts the hex geometry along the piece's sides.
            if (ComputePieceMapping(p, uv0, haveSecond ? uv1 : nullptr, piece))
            {
                pieces.push_back(piece);
                secondRead = secondRead || haveSecond;
            }
        }
    }
    if (pieces.empty())
        return false;
    texture0 = model->GetTexture(0);
    // The second texture is returned only if at least one accepted piece really had a second set
    // of coordinates.
    texture1 = secondRead ? model->GetTexture(1) : nullptr;
    return true;
}

// ---------------------------------------------------------------------------
// The ground part of a terrain block

void ZPHexmap::BuildTerrainBlockGround(const uint32_t* list, uint32_t count, HexTerrainBlock& block,
                                       const std::vector<HexGroundRecord>& grounds, std::vector<Vector3>& positions)
{
    // One cell's run of triangles with its material, counted in triangles from first up to but not
    // including end. Sorting these small runs avoids moving the triangles themselves until the
    // final copy.
    struct Triple
    {
        uint32_t material;
        uint32_t first;
        uint32_t end;
    };
    std::vector<HexGroundVertex> vertices;
    std::vector<uint32_t> triangles;  // three indexes each
    std::vector<Triple> triples;
    // Area of a regular hexagon whose corners lie hexSize from the centre: size 2 gives about
    // 10.392.
    const double hexArea = 1.5 * std::sqrt(3.0) * double(hexSize) * double(hexSize);
    // A cell's own ground comes first, then that of its owner cell. The pointer leads into
    // grounds, so that vector must not change while it is in use.
    auto recordOf = [&](uint32_t cell) -> const HexGroundRecord* {
        const ZPHexCell& c = cells[cell];
        if (c.objectType >= 0 && cell < grounds.size() && grounds[cell].IsSet())
            return &grounds[cell];
        if (c.ownerCell >= 0 && uint32_t(c.ownerCell) < grounds.size() && grounds[uint32_t(c.ownerCell)].IsSet())
            return &grounds[uint32_t(c.ownerCell)];
        return nullptr;
    };
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t cell = list[i];
        if (IsPlainGround(cell))
            continue;
        const HexGroundRecord* record = recordOf(cell);
        if (!record)
            continue;
        IDirect3DTexture9* texture0 = nullptr;
        IDirect3DTexture9* texture1 = nullptr;
        std::vector<HexGroundPiece> pieces;
        if (!CollectGroundPieces(cell, *record, texture0, texture1, pieces))
            continue;
        texture1 = nullptr;  // dwarf land: the second set is not drawn
        const uint32_t firstTriangle = uint32_t(triangles.size() / 3);
        HexGeometry g;
        BuildHexGeometry(cell, 0.0f, g);
        const ZPHexCell& c = cells[cell];
        const Vector3 centre(c.center[0], c.center[1], c.center[2]);
        bool single = true;
        double area = 0.0;
        for (const HexGroundPiece& piece : pieces)
        {
            single = single && piece.SameMapping(pieces[0]);
            area += AreaXZ(piece.positions[0], piece.positions[1], piece.positions[2]);
        }
        // The short way needs one mapping for all pieces and a total area equal to the hex. As
        // pieces are stored uncut, one that reaches over the edge makes the sum too large and
        // leads to the cutting branch. The sum is signed, so the outer fabs accepts either
        // winding.
        single = single && std::fabs(std::fabs(area) - hexArea) <= 0.001;
        if (single)
        {
            // The hex's triangles count from 0 within g, so base shifts them to where this cell's
            // vertices begin. Each vertex's position is also appended to the caller's list, here
            // and in the other branch.
            const uint32_t base = uint32_t(vertices.size());
            for (const Vector3& p : g.positions)
            {
                HexGroundVertex v{};
                PutMapped(v, pieces[0], p, centre, graph.grid);
                vertices.push_back(v);
                positions.push_back(p);
            }
            for (const HexGeometryTriangle& t : g.triangles)
                for (int k = 0; k < 3; ++k)
                    triangles.push_back(base + uint32_t(t.index[k]));
        }
        else
        {
            // Weld the hex triangles, cut them along every piece's sides; a
            // later piece overrides an earlier one, uncovered parts drop.
            std::vector<MeshTriangleRecord> records(g.triangles.size());
            std::vector<uint8_t> flags(g.positions.size());
            for (size_t v = 0; v < g.positions.size(); ++v)
                flags[v] = graph.grid.IsCornerOffset(g.positions[v] - centre) ? 1 : 0;
            for (size_t t = 0; t < g.triangles.size(); ++t)
                for (int k = 0; k < 3; ++k)
                    records[t].vertex[k] = g.triangles[t].index[k];
            EdgeMesh edges;
            // A failure skips the cell before anything of it has been added to the vertices or
            // triangles, so the block's lists stay consistent.
            if (!edges.BuildEdges(g.positions.data(), uint32_t(g.positions.size()), records.data(),
                                  uint32_t(records.size()), flags.data()))
                continue;
            for (uint32_t p = 0; p < pieces.size(); ++p)
            {
                const HexGroundPiece& piece = pieces[p];
                const double winding = AreaXZ(piece.positions[0], piece.positions[1], piece.positions[2]);
                Plane planes[3];
                for (int k = 0; k < 3; ++k)
                {
                    // Piece corners are relative to the centre, the hex geometry is in world
                    // space, so the centre is added back. The planes stand upright, which lets a
                    // flat piece cut raised ground at any height.
                    const Vector3 a = piece.positions[k] + centre, b = piece.positions[(k + 1) % 3] + centre;
                    // The outward normal of the side in the x/z plane.
                    Vector3 n(b.z - a.z, 0.0f, a.x - b.x);
                    // The normal built above points outwards for positive winding: the side from
                    // (0, 0) to (1, 0) with the third corner at (0, 1) gives (0, -1). For negative
                    // winding it would point inwards and the wrong part would be selected.
                    if (winding < 0.0)
                        n = -n;
                    Vec3Normalize(n);
                    planes[k] = {n.x, 0.0f, n.z, Vec3Dot(n, a)};
                }
                for (EdgeMeshTriangle& t : edges.triangles)
                    t.kept = 0;
                CDynamicArray<int32_t> kept;
                edges.CutByPlanes(planes, 3, kept);
                // The mark is the piece number plus one, leaving 0 for triangles that no piece
                // covers. Pieces run in ascending order, so where two overlap the later number
                // replaces the earlier one.
                for (int32_t t : kept)
                    edges.triangles[uint32_t(t)].values[0] = int32_t(p) + 1;
            }
            for (EdgeMeshTriangle& t : edges.triangles)
                t.kept = t.values[0] > 0 ? 1 : 0;
            // Pieces with equal mappings share their vertex copies.
            std::vector<int32_t> canonical(pieces.size());
            for (size_t p = 0; p < pieces.size(); ++p)
            {
                // Each piece is assigned the first earlier piece with an equal mapping, or itself.
                // If pieces 0 and 2 match and 1 differs, the result is 0, 1, 0. The entry of q is
                // already final because q is smaller than p.
                canonical[p] = int32_t(p);
                for (size_t q = 0; q < p; ++q)
                {
                    if (pieces[p].SameMapping(pieces[q]))
                    {
                        canonical[p] = canonical[q];
                        break;
                    }
                }
            }
            CDynamicArray<MeshTriangleRecord> out;
            edges.ExportTriangles(false, out);
            // The table is made anew for each cell, because r.vertex counts within this cell's
            // edge mesh and the same number means another point in the next cell.
            std::vector<HexGroundVariant> variants;
            for (const MeshTriangleRecord& r : out)
            {
                const int32_t piece = r.values[0] - 1;
                if (piece < 0 || uint32_t(piece) >= pieces.size())
                    continue;
                const int32_t mapping = canonical[uint32_t(piece)];
                for (int k = 0; k < 3; ++k)
                {
                    bool added = false;
                    const uint32_t index = AddGroundVertexVariant(variants, r.vertex[k], uint32_t(vertices.size()),
                                                                  mapping, added);
                    if (added)
                    {
                        const Vector3& p = edges.vertices[uint32_t(r.vertex[k])];
                        HexGroundVertex v{};
                        // Uses the first of the equal pieces rather than the triangle's own, so a
                        // shared copy gets the same coordinates whichever triangle asks for it
                        // first.
                        PutMapped(v, pieces[uint32_t(mapping)], p, centre, graph.grid);
                        vertices.push_back(v);
                        positions.push_back(p);
                    }
                    triangles.push_back(index);
                }
            }
        }
        const uint32_t endTriangle = uint32_t(triangles.size() / 3);
        // The material is registered only when the cell produced triangles, so no texture is
        // referenced for ground that draws nothing.
        if (endTriangle > firstTriangle)
            triples.push_back({block.AddGroundMaterial(texture0, texture1), firstTriangle, endTriangle});
    }
    if (triples.empty())
        return;
    // Brings the runs of one material together, so each material ends up as one unbroken range of
    // the index buffer, in the order of groundMaterials. The stable sort keeps cells in list order
    // within a material.
    std::stable_sort(triples.begin(), triples.end(),
                     [](const Triple& a, const Triple& b) { return a.material < b.material; });
    std::vector<uint32_t> indexes;
    for (const Triple& t : triples)
    {
        block.groundMaterials[t.material].triangleCount += t.end - t.first;
        // Runs count triangles and the vector holds three indexes for each, so triangles 4 to 10
        // are copied from entries 12 to 30.
        indexes.insert(indexes.end(), triangles.begin() + t.first * 3, triangles.begin() + t.end * 3);
    }
    // The last argument is the number of triangles, not of indexes. A block without any ground has
    // returned earlier and leaves its ground buffers as they were.
    block.groundBuffers.CreateAndFill(vertices.data(), indexes.data(), uint32_t(vertices.size()),
                                      uint32_t(indexes.size() / 3));
}
