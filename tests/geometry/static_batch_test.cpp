// Static batches of the geometry service: placed mesh parts merged into one
// mesh of the mesh manager (kept world positions only with flag bit 15),
// and a part's vertex alpha from its height.
#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "mesh/zp_rc_mesh.h"
#include "mesh/zp_rc_mesh_linker.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace {

// One triangle at heights 0, 1 and 2 with colours it keeps.
class BatchTestPart : public ZPMeshResource
{
public:
    std::vector<float> heights = {0.0f, 1.0f, 2.0f};
    std::vector<uint32_t> colours = std::vector<uint32_t>(3, 0x00336699u);
    int32_t GetPartCount() const override { return 1; }
    int32_t GetPartVertexCount(int32_t) const override { return int32_t(heights.size()); }
    void GetVertex(int32_t, int32_t v, Vector3& position, Vector3& normal) override
    {
        position = Vector3(float(v), heights[size_t(v)], 0.0f);
        normal = Vector3(0.0f, 0.0f, -1.0f);
    }
    uint32_t GetVertexColor(int32_t, int32_t v) override { return colours[size_t(v)]; }
    void SetVertexColor(int32_t, int32_t v, uint32_t colour) override { colours[size_t(v)] = colour; }
    int32_t GetPartIndexCount(int32_t) const override { return 3; }
    int32_t GetPartIndex(int32_t, int32_t i) const override { return i; }
};

struct BatchWorld
{
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
    int32_t mesh = geometry.meshes.CreateVirtualMesh();
    BatchWorld() { geometry.meshes.AddResource(mesh, std::make_unique<BatchTestPart>()); }
};

Matrix4 Moved(float x, float z)
{
    Matrix4 m;
    m(3, 0) = x;
    m(3, 2) = z;
    return m;
}

} // namespace

TEST(StaticBatch, PartsArePlacedByTheirMatricesAndKeepPositionsOnlyWithBit15)
{
    const struct
    {
        uint32_t flag;
        bool kept;
    } cases[] = {{0x8000, true}, {0, false}, {1, false}, {0x18000, true}, {0x7FFF, false}};
    for (const auto& c : cases)
    {
        BatchWorld w;
        int32_t batch = -7;
        ASSERT_TRUE(w.geometry.BuildStaticBatch(batch, {{w.mesh, 0}, {w.mesh, 0}}, {Moved(10, 0), Moved(0, 5)}, c.flag));
        ASSERT_GE(batch, 0);
        EXPECT_NE(batch, w.mesh);
        const int32_t ref[2] = {batch, 0};
        auto* linked = dynamic_cast<RcMeshLinker*>(w.geometry.GetMeshResource(ref));
        ASSERT_NE(linked, nullptr);
        ASSERT_EQ(linked->Vertices().size(), 6u);
        EXPECT_EQ(linked->Indices(), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
        // Vertex 2 of the first copy at x 2 + 10; vertex 1 of the second at
        // z 5, height 1.
        EXPECT_FLOAT_EQ(linked->Vertices()[2].position[0], 12.0f);
        EXPECT_FLOAT_EQ(linked->Vertices()[4].position[1], 1.0f);
        EXPECT_FLOAT_EQ(linked->Vertices()[4].position[2], 5.0f);
        EXPECT_EQ(linked->KeptPositions().size(), c.kept ? 6u : 0u) << std::hex << c.flag;
        w.geometry.ReleaseMesh(batch);
        EXPECT_EQ(w.geometry.GetMeshResource(ref), nullptr);
    }
}

TEST(StaticBatch, AnEmptyListBuildsNothing)
{
    BatchWorld w;
    int32_t batch = 3;
    EXPECT_FALSE(w.geometry.BuildStaticBatch(batch, {}, {}, 0x8000));
    EXPECT_EQ(batch, -1);
}

TEST(StaticBatch, VertexAlphaFollowsTheHeightBetweenItsBounds)
{
    const struct
    {
        float low, high;
        std::vector<float> heights;
        std::vector<uint32_t> alphas;
    } cases[] = {
        {0.0f, 2.0f, {0.0f, 1.0f, 2.0f}, {0, 127, 255}},
        {0.0f, 2.0f, {-1.0f, 3.0f, 0.5f}, {0, 255, 63}},
        {1.0f, 1.0f, {0.5f, 1.0f, 4.0f}, {0, 255, 255}},
        {2.0f, 0.0f, {0.0f, 1.0f, 2.0f}, {255, 127, 0}},
    };
    for (const auto& c : cases)
    {
        BatchTestPart part;
        part.heights = c.heights;
        part.SetVertexAlphaByHeight(c.low, c.high);
        for (size_t v = 0; v < 3; ++v)
        {
            EXPECT_EQ(part.colours[v] >> 24, c.alphas[v]) << c.low << ".." << c.high << " vertex " << v;
            EXPECT_EQ(part.colours[v] & 0x00FFFFFFu, 0x00336699u);
        }
    }
}
