// The linked mesh: placed meshes baked into one world-space buffer, draped,
// recoloured and sorted; and the mesh manager's linked entries.
#include "mesh_part_test_support.h"
#include "mesh/zp_height_grid.h"
#include "mesh/zp_mesh_manager.h"
#include "mesh/zp_rc_mesh_linker.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using namespace mesh_test;

namespace {

// A source mesh of one part: its vertices at (x, y, 0) and a triangle fan.
class FanSource : public ZPMeshResource
{
public:
    // The fan joins point 0 to each neighbouring pair, so n points give n - 2 triangles: ten
    // points make 8 triangles and 24 indices. Fewer than three points make none. The loop reads
    // the member because the parameter has already been moved from.
    FanSource(std::vector<Vector3> points, uint32_t colour) : m_points(std::move(points)), m_colour(colour)
    {
        for (uint32_t i = 1; i + 1 < m_points.size(); ++i)
            m_indices.insert(m_indices.end(), {0, i, i + 1});
    }
    int32_t GetPartCount() const override { return 1; }
    int32_t GetPartVertexCount(int32_t) const override { return int32_t(m_points.size()); }
    int32_t GetPartIndexCount(int32_t) const override { return int32_t(m_indices.size()); }
    int32_t GetPartIndex(int32_t, int32_t i) const override { return int32_t(m_indices[size_t(i)]); }
    void GetVertex(int32_t, int32_t v, Vector3& position, Vector3& normal) override
    {
        position = m_points[size_t(v)];
        normal = Vector3(0.0f, 0.0f, 1.0f);
    }
    uint32_t GetVertexColor(int32_t, int32_t) override { return m_colour; }
    // Encodes the vertex number and the channel in the pair, so a baked uv shows where it came
    // from: vertex 3 in channel 2 reads (3, 2).
    bool GetVertexUv(int32_t, int32_t v, int32_t channel, float& u, float& w) override
    {
        u = float(v);
        w = float(channel);
        return true;
    }

private:
    std::vector<Vector3> m_points;
    std::vector<uint32_t> m_indices;
    uint32_t m_colour;
};

// The points lie on one line, so a fan over them has no area. The tests using it look at
// positions, colours, counts and index order, which do not need any.
std::vector<Vector3> Row(uint32_t count, float y)
{
    std::vector<Vector3> points;
    for (uint32_t i = 0; i < count; ++i)
        points.emplace_back(float(i), y, 0.0f);
    return points;
}

// Vectors are rows here, so the translation sits in row 3. The rest relies on a new Matrix4 being
// the identity.
Matrix4 Translation(float x, float y, float z)
{
    Matrix4 m;
    m.SetRow(3, Vector3(x, y, z));
    return m;
}

class LinkedMeshTest : public MeshPartTest
{
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }
};

TEST_F(LinkedMeshTest, SourcesAreBakedIntoWorldSpaceWithRaisedIndices)
{
    FanSource ten(Row(10, 0.0f), 0xFF112233u), twenty(Row(20, 1.0f), 0xFF445566u);
    Matrix4 turned;
    MatrixFromEuler(turned, 0.0f, 1.5707964f, 0.0f, 5.0f, 0.0f, 0.0f);
    // A third source has no matrix: it stays where it is.
    FanSource three(Row(3, 2.0f), 0xFF000000u);
    // Matrices pair with sources by place in the list, and the null source keeps its place: twenty
    // is entry 2 and takes turned, while three is entry 3, past the end of the matrices. The null
    // adds no vertices, so the totals are 10 + 20 + 3 = 33 vertices and 8 + 18 + 1 = 27 triangles.
    auto linked = RcMeshLinker::Build({&ten, nullptr, &twenty, &three}, {Translation(0, 0, 4), Matrix4(), turned}, true);
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->GetKind(), 3);
    ASSERT_EQ(linked->Vertices().size(), 33u);
    ASSERT_EQ(linked->Indices().size(), 3u * (8 + 18 + 1));
    // The second object's first triangle starts at its first vertex, 10.
    EXPECT_EQ(linked->Indices()[24], 10u);
    EXPECT_EQ(linked->Indices()[25], 11u);
    const LinkedVertex& moved = linked->Vertices()[3];
    EXPECT_FLOAT_EQ(moved.position[0], 3.0f);
    EXPECT_FLOAT_EQ(moved.position[2], 4.0f);
    EXPECT_EQ(moved.colour, 0xFF112233u);
    EXPECT_FLOAT_EQ(moved.uv[2][0], 3.0f);
    EXPECT_FLOAT_EQ(moved.uv[2][1], 2.0f);
    // The fourth coordinate: the object's z axis and the x of its position.
    EXPECT_FLOAT_EQ(moved.axis[2], 1.0f);
    EXPECT_FLOAT_EQ(moved.axis[3], 0.0f);
    // Vertex 2 of the second baked object, after the ten of the first; its source position is (2,
    // 1, 0).
    const LinkedVertex& turnedVertex = linked->Vertices()[10 + 2];
    Vector3 expected = Vec3TransformPoint(Vector3(2.0f, 1.0f, 0.0f), turned);
    EXPECT_NEAR(turnedVertex.position[0], expected.x, 1e-5f);
    EXPECT_NEAR(turnedVertex.position[2], expected.z, 1e-5f);
    // The normal turns with the object but does not move.
    Vector3 normal = Vec3TransformDirection(Vector3(0, 0, 1), turned);
    EXPECT_NEAR(turnedVertex.normal[0], normal.x, 1e-5f);
    EXPECT_NEAR(turnedVertex.axis[3], 5.0f, 1e-6f);
    EXPECT_FLOAT_EQ(linked->Vertices()[31].position[1], 2.0f);
    EXPECT_EQ(linked->KeptPositions().size(), 33u);
    EXPECT_NE(linked->VertexBuffer(), nullptr);
    // The box must enclose the moved vertices, so its z range is worked out from the baked buffer:
    // half the range is the extent and the middle is the centre. The starting values lie outside
    // any position used here, so the first vertex replaces both.
    float low = 1e9f, high = -1e9f;
    for (const LinkedVertex& v : linked->Vertices())
    {
        low = std::min(low, v.position[2]);
        high = std::max(high, v.position[2]);
    }
    EXPECT_FLOAT_EQ(linked->box.extents.z, (high - low) / 2.0f);
    EXPECT_FLOAT_EQ(linked->box.worldCentre.z, (high + low) / 2.0f);
}

// The higher row is passed first and owns indices 0 to 2. After sorting, the triangles have
// swapped places while the order of corners inside each is kept.
TEST_F(LinkedMeshTest, SortingPutsTheLowerTriangleFirst)
{
    FanSource high(Row(3, 2.0f), 0u), low(Row(3, 1.0f), 0u);
    auto linked = RcMeshLinker::Build({&high, &low}, {}, false);
    ASSERT_TRUE(linked->SortTrianglesByHeight());
    EXPECT_EQ(linked->Indices(), (std::vector<uint32_t>{3, 4, 5, 0, 1, 2}));
}

// The rectangle spans x from 1 to 3 with its edges included: the vertices at x = 1, 2 and 3 keep
// their colour, and those at 0 and 4 are repainted.
TEST_F(LinkedMeshTest, RecolouringLeavesTheRectangleAlone)
{
    FanSource row(Row(5, 0.0f), 0xFF0000FFu);
    auto linked = RcMeshLinker::Build({&row}, {}, false);
    const float rect[4] = {1.0f, -1.0f, 3.0f, 1.0f};
    linked->RecolourOutsideRect(rect, 0xFFFF0000u);
    const uint32_t expected[5] = {0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFFFF0000u};
    for (uint32_t v = 0; v < 5; ++v)
        EXPECT_EQ(linked->Vertices()[v].colour, expected[v]) << v;
}

TEST_F(LinkedMeshTest, DrapingNeedsKeptPositionsAndLiftsUpToTheFarEdge)
{
    // Two cells of size 1 in x, one in z; the ground is the plane y = 3.
    std::vector<float> points;
    // Two cells by one need 3 * 2 corner points, stored with x running fastest.
    for (int k = 0; k <= 1; ++k)
        for (int i = 0; i <= 2; ++i)
            points.insert(points.end(), {float(i), 3.0f, float(k)});
    HeightGrid grid;
    // The grid only borrows the array, so its address is taken after the last insert, which could
    // have moved it, and points must outlive the grid.
    grid.points = points.data();
    grid.cell = 1.0f;
    grid.width = 2;
    grid.height = 1;
    FanSource row({Vector3(0.5f, 0, 0.5f), Vector3(1.5f, 0, 0.5f), Vector3(2.0f, 0, 0.5f), Vector3(1.0f, 1, 0.25f)},
                  0u);
    Vector3 minimum, maximum;
    // The last argument of Build decides whether the original positions are kept. Without them
    // draping returns false and leaves the vertices alone.
    auto unkept = RcMeshLinker::Build({&row}, {}, false);
    EXPECT_FALSE(unkept->ConformToHeightGrid(&grid, 0, 0, 0, minimum, maximum));
    EXPECT_FLOAT_EQ(unkept->Vertices()[0].position[1], 0.0f);
    auto kept = RcMeshLinker::Build({&row}, {}, true);
    ASSERT_TRUE(kept->ConformToHeightGrid(&grid, 0, 0, 0, minimum, maximum));
    // The linked mesh lifts in the last cell too, but not on the grid's far edge.
    const float lifted[4] = {3.0f, 3.0f, 0.0f, 4.0f};
    for (uint32_t v = 0; v < 4; ++v)
        EXPECT_FLOAT_EQ(kept->Vertices()[v].position[1], lifted[v]) << v;
    EXPECT_FLOAT_EQ(minimum.y, 0.0f);
    EXPECT_FLOAT_EQ(maximum.y, 4.0f);
}

TEST_F(LinkedMeshTest, TheManagerBakesReferencesIntoAVirtualEntry)
{
    ZP_MESH_MANAGER meshes;
    // With nothing to link, no entry is made and the id is -1.
    EXPECT_EQ(meshes.BuildLinkedMesh({}, {}, true), -1);
    const int32_t crate = meshes.LoadMeshFile("Resources\\Props\\crate.g", nullptr, false);
    ASSERT_GE(crate, 0);
    // The same part is referenced twice, each time with its own matrix, so the two copies differ
    // only by 10 in x.
    const int32_t linkedId =
        meshes.BuildLinkedMesh({{crate, 0}, {crate, 0}}, {Translation(0, 0, 0), Translation(10, 0, 0)}, true);
    ASSERT_GE(linkedId, 0);
    const MeshEntry* entry = meshes.GetEntry(linkedId);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isVirtual);
    ASSERT_EQ(entry->parts.size(), 1u);
    auto* linked = dynamic_cast<RcMeshLinker*>(entry->parts[0].get());
    ASSERT_NE(linked, nullptr);
    const int32_t ref[2] = {crate, 0};
    // The crate's vertices are spread over two parts, so one copy takes the sum of both counts.
    // That makes index one the first vertex of the second copy, matching vertex 0 of the first.
    const size_t one = size_t(meshes.GetMeshPart(ref)->GetPartVertexCount(0) + meshes.GetMeshPart(ref)->GetPartVertexCount(1));
    ASSERT_EQ(linked->Vertices().size(), 2 * one);
    EXPECT_FLOAT_EQ(linked->Vertices()[one].position[0] - linked->Vertices()[0].position[0], 10.0f);
    EXPECT_EQ(linked->KeptPositions().size(), 2 * one);
    meshes.ReleaseMesh(linkedId);
    meshes.ReleaseMesh(crate);
}

} // namespace
