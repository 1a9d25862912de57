// Object ground on dwarf land: planar texture mappings of a placed object's
// "hex" part, the pieces over the hex, the single-mapping and split paths
// and the ground materials of a terrain block.

#include "hexmap/hex_graphics_fixture.h"
#include "hexmap/zp_hexgrid.h"
#include "hexmap/zp_hexmap_groups.h"
#include "hexmap/zp_hexmap_settings.h"
#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "mesh/zp_rc_mesh.h"

#include <cmath>
#include <set>

namespace {

class ScopedFloat
{
public:
    ScopedFloat(float& variable, float value) : m_variable(variable), m_old(variable) { variable = value; }
    ~ScopedFloat() { m_variable = m_old; }

private:
    float& m_variable;
    float m_old;
};

// A static mesh of one part from positions, two texture sets and triangles.
class GroundModel : public ZPMeshResource
{
public:
    struct Vertex
    {
        Vector3 p;
        float uv[2];
    };
    std::vector<Vertex> vertices;
    std::vector<int32_t> indexes;
    IDirect3DTexture9* texture = nullptr;

    int32_t GetKind() const override { return 1; }
    int32_t GetPartCount() const override { return 1; }
    int32_t GetPartVertexCount(int32_t) const override { return int32_t(vertices.size()); }
    void GetVertex(int32_t, int32_t v, Vector3& position, Vector3& normal) override
    {
        position = vertices[size_t(v)].p;
        normal = Vector3(0.0f, 1.0f, 0.0f);
    }
    bool GetVertexUv(int32_t, int32_t v, int32_t channel, float& u, float& w) override
    {
        if (channel != 0)
            return false;
        u = vertices[size_t(v)].uv[0];
        w = vertices[size_t(v)].uv[1];
        return true;
    }
    int32_t GetPartIndexCount(int32_t) const override { return int32_t(indexes.size()); }
    int32_t GetPartIndex(int32_t, int32_t i) const override { return indexes[size_t(i)]; }
    int32_t GetTextureCount() override { return 1; }
    IDirect3DTexture9* GetTexture(int32_t i) override { return i == 0 ? texture : nullptr; }
    void* GetFirstTextureSet() override { return &vertices; }
};

// The hexagon of size 1.5 around the origin, as a fan, mapped u = x, v = z
// (uScale on the triangles from firstScaled on).
void FanGround(GroundModel& m, float y = 0.0f, int firstScaled = 6, float uScale = 1.0f)
{
    m.vertices.clear();
    m.indexes.clear();
    for (int t = 0; t < 6; ++t)
    {
        const float scale = t >= firstScaled ? uScale : 1.0f;
        const int base = int(m.vertices.size());
        const float a0 = float(t) * 3.14159265f / 3.0f, a1 = float(t + 1) * 3.14159265f / 3.0f;
        const Vector3 p[3] = {{0.0f, y, 0.0f},
                              {1.5f * std::cos(a0), y, 1.5f * std::sin(a0)},
                              {1.5f * std::cos(a1), y, 1.5f * std::sin(a1)}};
        for (const Vector3& q : p)
            m.vertices.push_back({q, {q.x * scale, q.z}});
        m.indexes.insert(m.indexes.end(), {base, base + 1, base + 2});
    }
}

class HexGround : public hexmap_test::HexGraphicsTest
{
protected:
    void SetUp() override
    {
        HexGraphicsTest::SetUp();
        // Made with the service running and gone before it.
        geometryService = std::make_unique<ZP_GEOMETRY>();
        map = std::make_unique<ZPHexmap>(geometryService.get());
        map->config.paintSets[5].raisedGround = 1;
        map->SetSize(3, 3);
        for (ZPHexCell& c : map->cells)
            c.paintSet = 5;
        ZPHexObjectType house;
        house.name = "house";
        map->config.objectTypes.Add(house);
        IDirect3DDevice9* device = graphics->GetDevice();
        for (IDirect3DTexture9*& t : textures)
            device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
    }
    void TearDown() override
    {
        map.reset();
        geometryService.reset();
        for (IDirect3DTexture9*& t : textures)
            if (t)
                t->Release();
    }
    // A ground model with the "hex" attribute as type 0's mesh on dwarf land.
    GroundModel& AddGround(IDirect3DTexture9* texture)
    {
        auto model = std::make_unique<GroundModel>();
        GroundModel& kept = *model;
        kept.attributes.SetInt("hex", 1);
        kept.texture = texture;
        meshes.push_back(geometryService->meshes.AddNamedVirtualMesh(("ground" + std::to_string(meshes.size())).c_str(),
                                                             std::move(model)));
        return kept;
    }
    void Place(uint32_t cell, int32_t mesh)
    {
        ZPHexObjectType type;
        type.name = ("ground_" + std::to_string(cell)).c_str();
        type.meshes[5].meshId = mesh;
        map->config.objectTypes.Add(type);
        map->cells[cell].objectType = int32_t(map->config.objectTypes.GetCount() - 1);
    }
    // As after loading: the terrain, the object groups (the covered cells'
    // objects stand unlifted), then the terrain again, which finds the
    // objects' ground parts among the instances.
    void Rebuild()
    {
        map->Rebuild();
        map->RebuildAllPaintSetMeshes();
        map->Rebuild();
    }
    HexTerrainBlock& Block(uint32_t cell) { return map->terrain->blocks[5][map->GetCell(cell).block]; }

    std::unique_ptr<ZP_GEOMETRY> geometryService;
    std::unique_ptr<ZPHexmap> map;
    std::vector<int32_t> meshes;
    IDirect3DTexture9* textures[2] = {};
};

} // namespace

TEST(HexGroundMapping, PlanarMappingsAreSolvedAndChecked)
{
    struct Row
    {
        Vector3 p[3];
        float uv[3][2];
        bool ok;
        double u[4];  // expected when ok
    };
    const Row rows[] = {
        {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0.5f, 0}, {1.5f, 0}, {0.5f, 2}}, true, {1, 0, 0, 0.5}},
        {{{1, 0, 1}, {3, 0, 1}, {1, 0, 2}}, {{0, 0}, {1, 0}, {0, 1}}, true, {0.5, 0, 0, -0.5}},
        {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 0}, {1, 0}, {2, 0}}, false, {}},  // collinear
    };
    for (const Row& r : rows)
    {
        double u[4], v[4];
        const bool ok = SolveUvPlane(r.p, r.uv, u, v);
        EXPECT_EQ(ok, r.ok);
        if (!ok)
            continue;
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(u[k], r.u[k], 1e-5) << k;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(EvaluateUvPlane(v, r.p[i]), r.uv[i][1], 1e-5);
    }
    // A corner lifted off the ground plane is refused.
    const Vector3 lifted[3] = {{0, 0, 0}, {1, 0.02f, 0}, {0, 0, 1}};
    const float uv[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    HexGroundPiece piece;
    EXPECT_FALSE(ComputePieceMapping(lifted, uv, nullptr, piece));
    const Vector3 flat[3] = {{0, 0.005f, 0}, {1, 0, 0}, {0, 0, 1}};
    ASSERT_TRUE(ComputePieceMapping(flat, uv, nullptr, piece));
    EXPECT_EQ(piece.u1[0], 0.0);
    HexGroundPiece shifted = piece;
    EXPECT_TRUE(piece.SameMapping(shifted));
    shifted.v0[3] += 0.01;
    EXPECT_FALSE(piece.SameMapping(shifted));
}

TEST(HexGroundMapping, VertexVariantsAreSharedPerMapping)
{
    std::vector<HexGroundVariant> table;
    bool added = false;
    EXPECT_EQ(AddGroundVertexVariant(table, 3, 10, 0, added), 10u);
    EXPECT_TRUE(added);
    EXPECT_EQ(AddGroundVertexVariant(table, 3, 11, 0, added), 10u);
    EXPECT_FALSE(added);
    EXPECT_EQ(AddGroundVertexVariant(table, 3, 11, 1, added), 11u);
    EXPECT_TRUE(added);
}

TEST_F(HexGround, AGroundPartCoveringTheHexTakesTheSingleMapping)
{
    ScopedFloat lift(g_hexmapSettings.DwarvesGroundLiftUp, 0.2f);
    FanGround(AddGround(textures[0]));
    Place(4, meshes.back());
    Rebuild();
    EXPECT_EQ(map->GetCell(4).covered, 0);
    HexTerrainBlock& block = Block(4);
    // No plain terrain on the cell; its own raised hex (7 vertices, the
    // neighbours open) textured by the part's mapping.
    EXPECT_EQ(block.builtCells, 0u);
    ASSERT_EQ(block.groundMaterials.size(), 1u);
    EXPECT_EQ(block.groundMaterials[0].texture0, textures[0]);
    EXPECT_EQ(block.groundMaterials[0].triangleCount, 6u);
    EXPECT_EQ(block.groundBuffers.vertexCount, 7u);
    // The part's instance is hidden: it became terrain.
    const HexObjectGroup& g = *map->GetObjectGroup(map->GetCell(4).block);
    ASSERT_EQ(g.InstanceCount(), 1u);
    EXPECT_FALSE(g.batches[0]->instances[0]->shown);
    // The ground vertices carry u = x - centre.x, v = z - centre.z.
    void* data = nullptr;
    ASSERT_GE(block.groundBuffers.vertexBuffer->Lock(0, 0, &data, 0), 0);
    std::vector<HexGroundVertex> v(7);
    std::memcpy(v.data(), data, 7 * sizeof(HexGroundVertex));
    block.groundBuffers.vertexBuffer->Unlock();
    const ZPHexCell& c = map->GetCell(4);
    for (const HexGroundVertex& g2 : v)
    {
        EXPECT_NEAR(g2.uv0[0], g2.position[0] - c.center[0], 1e-4f);
        EXPECT_NEAR(g2.uv0[1], g2.position[2] - c.center[2], 1e-4f);
        EXPECT_FLOAT_EQ(g2.position[1], 0.2f);
    }
}

TEST_F(HexGround, TwoMappingsSplitTheHexAndDoubleTheBorderVertices)
{
    GroundModel& m = AddGround(textures[0]);
    FanGround(m, 0.0f, 3, 2.0f);  // triangles 3..5 map u at twice the rate
    Place(4, meshes.back());
    Rebuild();
    HexTerrainBlock& block = Block(4);
    ASSERT_EQ(block.groundMaterials.size(), 1u);
    // Every hex triangle lies in one fan triangle: six triangles; the two
    // corners and the centre shared by both halves exist twice.
    EXPECT_EQ(block.groundMaterials[0].triangleCount, 6u);
    EXPECT_EQ(block.groundBuffers.vertexCount, 7u + 3u);
}

TEST_F(HexGround, NoGroundOffDwarfLandOrOutsideTheHex)
{
    GroundModel& m = AddGround(textures[0]);
    FanGround(m);
    Place(4, meshes.back());
    map->cells[4].paintSet = 0;
    map->config.objectTypes[uint32_t(map->cells[4].objectType)].meshes[0].meshId = meshes.back();
    Rebuild();
    EXPECT_FALSE(map->FindObjectGround(4).IsSet());
    EXPECT_EQ(map->GetCell(4).covered, 1);

    // Back on dwarf land but the part lies beside the hex: no piece, no terrain.
    map->cells[4].paintSet = 5;
    for (GroundModel::Vertex& v : m.vertices)
        v.p.x += 10.0f;
    Rebuild();
    HexTerrainBlock& block = Block(4);
    EXPECT_TRUE(block.groundMaterials.empty());
    EXPECT_TRUE(block.groundBuffers.IsEmpty());
}

TEST_F(HexGround, CellsWithTheSameTextureShareAMaterial)
{
    map->SetSize(16, 16);  // blocks of 2 x 2 cells
    for (ZPHexCell& c : map->cells)
        c.paintSet = 5;
    FanGround(AddGround(textures[0]));
    const int32_t first = meshes.back();
    FanGround(AddGround(textures[1]));
    const int32_t second = meshes.back();
    // Cells 34, 35 and 50 share block 9, inside the map.
    Place(34, first);
    Place(35, second);
    Place(50, first);
    Rebuild();
    ASSERT_EQ(map->GetCell(50).block, map->GetCell(34).block);
    HexTerrainBlock& block = Block(34);
    ASSERT_EQ(block.groundMaterials.size(), 2u);
    EXPECT_EQ(block.groundMaterials[0].texture0, textures[0]);
    EXPECT_EQ(block.groundMaterials[0].triangleCount, 12u);
    EXPECT_EQ(block.groundMaterials[1].triangleCount, 6u);
    EXPECT_EQ(block.groundBuffers.triangleCount, 18u);
}
