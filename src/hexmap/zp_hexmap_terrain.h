#pragma once
// The hex map's static meshes: the small vertex/index buffer holder every
// hex-map mesh uses, the vertex formats, the per-cell hex geometry (flat, or
// raised with slope sides on dwarf land), the tile mapping, and the terrain
// and border blocks kept per spatial block (at most 8 x 8 blocks, 81 slots).

#include "mesh/zp_collision_object.h"
#include "hexmap/zp_hexmap_groups.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/math/zp_vector.h"

#include <cstdint>
#include <vector>

class IDirect3DVertexBuffer9;
class IDirect3DIndexBuffer9;
class IDirect3DTexture9;
struct D3DVERTEXELEMENT9;

constexpr uint32_t kHexBlockSlots = 81;

// A static mesh on the device: write-only, managed buffers. Empty (no buffers,
// counts 0), filled (unlocked) or, only inside a builder, locked.
class HexMeshBuffers
{
public:
    HexMeshBuffers() = default;
    ~HexMeshBuffers() { Release(); }
    HexMeshBuffers(const HexMeshBuffers&) = delete;
    HexMeshBuffers& operator=(const HexMeshBuffers&) = delete;

    // Index size 2 or 4; anything else fails. Empty counts make nothing and
    // succeed. Leaves both buffers locked with the two write pointers.
    bool Create(uint32_t vertexCount, uint32_t triangleCount, uint32_t stride, uint32_t indexSize);
    // Stride 48; 16-bit indexes, 32-bit when the vertices do not fit them.
    bool CreateAndFill(const void* vertices, const uint32_t* indexes, uint32_t vertexCount, uint32_t triangleCount);
    void SetIndex(uint32_t i, uint32_t value);
    void Unlock();
    void Release();
    // Index buffer and stream 0 on the device.
    void Apply() const;

    bool IsEmpty() const { return vertexBuffer == nullptr; }

    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    uint32_t vertexCount = 0;
    uint32_t triangleCount = 0;
    uint32_t stride = 0;
    uint32_t indexSize = 0;
    bool locked = false;
    uint8_t* vertexData = nullptr;
    uint8_t* indexData = nullptr;
};

// Smallest index size that addresses every vertex of a mesh.
inline uint32_t HexIndexSizeFor(uint32_t vertexCount)
{
    return vertexCount > 0x10000u ? 4u : 2u;
}

struct HexTerrainVertex
{
    float position[3];
    float normal[3];
    uint32_t colour;
    float corner;
    float uv[2];
};
static_assert(sizeof(HexTerrainVertex) == 40);

struct HexBorderVertex
{
    float position[3];
    float normal[3];
    uint32_t colour0;
    uint32_t colour1;
    float uv0[2];
    float uv1[2];
};
static_assert(sizeof(HexBorderVertex) == 48);

struct HexGroundVertex
{
    float position[3];
    float normal[3];
    uint32_t colour;
    float corner;
    float uv0[2];
    float uv1[2];
};
static_assert(sizeof(HexGroundVertex) == 48);

struct HexWaterVertex
{
    float position[3];
    float uv[2];
    float height;
};
static_assert(sizeof(HexWaterVertex) == 24);

// Declaration elements (ending with the end marker) of the four formats:
// 0 terrain, 1 border, 2 ground, 3 water.
const D3DVERTEXELEMENT9* HexVertexElements(uint32_t format);

struct HexGeometryTriangle
{
    int32_t index[3];
    int32_t edge;  // side 0..5 of the hex
};

// Intermediate geometry of one or more cells.
struct HexGeometry
{
    std::vector<Vector3> positions;
    std::vector<Vector3> normals;
    std::vector<HexGeometryTriangle> triangles;

    void Clear()
    {
        positions.clear();
        normals.clear();
        triangles.clear();
    }
};

struct HexTileMapping
{
    Vector3 origin;
    Vector3 u;
    Vector3 v;
};

// The cell's place in the tile atlas (8 columns, rows 55/512 apart).
HexTileMapping GetTileMapping(uint32_t column, uint32_t row, uint32_t rotation, float uvScale);
// Tile UV of a point of a cell with the given centre and hex size.
void ApplyTileMapping(const HexTileMapping& m, const Vector3& point, const Vector3& centre, float size, float out[2]);

struct HexBox
{
    Vector3 min;
    Vector3 max;
    bool Contains(const Vector3& p) const
    {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
    }
};

// The ground a placed object brings for its cell (none: mesh -1).
struct HexGroundRecord
{
    int32_t mesh[2] = {-1, -1};
    bool lightmap = false;
    Matrix4 matrix;

    bool IsSet() const { return mesh[0] >= 0; }
};

// One triangle of an object's ground part over the hex, with the planar
// mappings of its two texture sets: u = a x + b y + c z + d (b = 0), x, y, z
// relative to the cell centre.
struct HexGroundPiece
{
    Vector3 positions[3];
    double u0[4] = {0, 0, 0, 0};
    double v0[4] = {0, 0, 0, 0};
    double u1[4] = {0, 0, 0, 0};
    double v1[4] = {0, 0, 0, 0};

    // At each corner of this piece all four mapped values agree within 0.001.
    bool SameMapping(const HexGroundPiece& other) const;
};

// The planar mappings (u and v) through three points; false when no single
// plane pair reproduces the coordinates within 0.001.
bool SolveUvPlane(const Vector3 p[3], const float uv[3][2], double u[4], double v[4]);
// False when a corner is more than 0.01 off the ground plane or a set is not
// planar-mapped. uv1 may be null (no second set).
bool ComputePieceMapping(const Vector3 p[3], const float uv0[3][2], const float uv1[3][2], HexGroundPiece& out);
double EvaluateUvPlane(const double plane[4], const Vector3& p);

struct HexGroundMaterial
{
    IDirect3DTexture9* texture0 = nullptr;  // reference held
    IDirect3DTexture9* texture1 = nullptr;  // reference held
    uint32_t triangleCount = 0;
};

// One vertex copy per (vertex, mapping 0, mapping 1) combination.
struct HexGroundVariant
{
    int32_t vertex;
    int32_t mapping;
    uint32_t index;
};
uint32_t AddGroundVertexVariant(std::vector<HexGroundVariant>& table, int32_t vertex, uint32_t newIndex,
                                int32_t mapping, bool& added);

struct HexTerrainBlock
{
    HexMeshBuffers buffers;
    OrientedBox bounds;
    ZPCollisionObject collision;
    std::vector<int32_t> cellList;
    HexMeshBuffers groundBuffers;
    std::vector<HexGroundMaterial> groundMaterials;
    uint32_t AddGroundMaterial(IDirect3DTexture9* texture0, IDirect3DTexture9* texture1);
    // What was built, also when the buffers could not be made.
    uint32_t builtVertices = 0;
    uint32_t builtTriangles = 0;
    uint32_t builtCells = 0;

    void Release();
};

struct HexBorderBlock
{
    HexMeshBuffers buffers;
    OrientedBox bounds;
    uint32_t mainTriangles = 0;
    uint32_t landTriangles[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

// The meshes of one map: terrain blocks and mesh groups per paint set,
// border blocks and the object groups of the blocks.
struct HexTerrain
{
    HexTerrainBlock blocks[8][kHexBlockSlots];
    HexObjectGroup meshGroups[8][kHexBlockSlots];
    HexBorderBlock borders[kHexBlockSlots];
    HexObjectGroup groups[kHexBlockSlots];
};

// One list of border vertices with its indexes and the per-vertex chains that
// merge equal blend vertices of one cell.
struct HexBorderList
{
    std::vector<HexBorderVertex> vertices;
    std::vector<uint32_t> indexes;
    std::vector<std::vector<uint32_t>> chains;

    void ResetChains(size_t geometryVertices)
    {
        chains.assign(geometryVertices, {});
    }
};

// The nine lists of one border block, with the triangle total and bounds.
struct HexBorderLists
{
    HexBorderList main;
    HexBorderList lands[8];
    uint32_t triangles = 0;
    Vector3 min{1e20f, 1e20f, 1e20f};
    Vector3 max{-1e20f, -1e20f, -1e20f};
};

uint32_t AddBorderVertex(HexBorderList& list, uint32_t geometryVertex, const HexBorderVertex& v);
// Copies a list's vertices and its indexes plus the running base, then
// advances the base by the list's vertex count.
void AppendMeshList(HexMeshBuffers& buffers, uint32_t& vertexAt, uint32_t& indexAt, const HexBorderList& list,
                    uint32_t& base);
