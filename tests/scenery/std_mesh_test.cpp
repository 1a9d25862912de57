// The procedural box: its unit template, its sizes, colours and scaling,
// device loss and drawing with culling and statistics, on the null device.
#include "geometry/render_test_support.h"

#include "objects/scenery/zp_go_std.h"

#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

using namespace geometry_test;

namespace {

class StdMesh : public RenderTest
{
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }

    ZPGoStdMesh* Make()
    {
        ZPUID id;
        if (!geometry->CreateObjectByType(id, 8, nullptr, nullptr))
            return nullptr;
        return dynamic_cast<ZPGoStdMesh*>(ZPIGObject::FromUid(id));
    }

    static std::array<StdMeshVertex, STDMESH_BOX_VERTICES> Vertices(ZPGoStdMesh& mesh)
    {
        std::array<StdMeshVertex, STDMESH_BOX_VERTICES> out{};
        EXPECT_TRUE(mesh.ReadVertices(out));
        return out;
    }
};

Vector3 At(const StdMeshVertex& v)
{
    return Vector3(v.x, v.y, v.z);
}

TEST_F(StdMesh, TheFactoryMakesAnEmptyBoxObject)
{
    ZPGoStdMesh* mesh = Make();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->uid.kind, 8u);
    EXPECT_STREQ(mesh->name.GetText(), "stdmesh");
    EXPECT_EQ(mesh->GetShapeKind(), STDMESH_NONE);
    EXPECT_FALSE(mesh->HasBuffers());
    EXPECT_EQ(mesh->GetInterface("STDMESH"), static_cast<ZPIStdMesh*>(mesh));
    EXPECT_EQ(mesh->GetInterface("xmesh"), nullptr);
    EXPECT_EQ(mesh->GetTechniqueId(), graphics->FindTechnique("model_diffuse"));
    EXPECT_GE(mesh->GetTechniqueId(), 0);
}

TEST_F(StdMesh, OnlyTheBoxKindIsMade)
{
    ZPGoStdMesh* mesh = Make();
    ASSERT_NE(mesh, nullptr);
    for (int32_t kind : {1, -1, 7})
    {
        EXPECT_FALSE(mesh->Create(kind)) << kind;
        EXPECT_EQ(mesh->GetShapeKind(), STDMESH_NONE) << kind;
        EXPECT_FALSE(mesh->HasBuffers()) << kind;
    }
    ASSERT_TRUE(mesh->Create(STDMESH_BOX));
    EXPECT_EQ(mesh->GetShapeKind(), STDMESH_BOX);
    EXPECT_EQ(mesh->GetVertexCount(), 36);
    EXPECT_EQ(mesh->GetTriangleCount(), 12);
    EXPECT_NEAR(mesh->GetBoundingRadius(), std::sqrt(3.0f) * 0.5f, 1e-5f);
}

// Each face: its six corners lie on the face's plane, cover its four
// corners, every triangle turns the same way round its normal and the
// vertices are white.
TEST_F(StdMesh, TheUnitBoxHasSixClosedFacesTurnedOutwards)
{
    ZPGoStdMesh* mesh = Make();
    ASSERT_NE(mesh, nullptr);
    ASSERT_TRUE(mesh->Create(STDMESH_BOX));
    const auto v = Vertices(*mesh);
    std::set<std::vector<float>> normals;
    for (int face = 0; face < 6; ++face)
    {
        const Vector3 n(v[face * 6].nx, v[face * 6].ny, v[face * 6].nz);
        normals.insert({n.x, n.y, n.z});
        std::set<std::vector<float>> corners;
        for (int i = face * 6; i < face * 6 + 6; ++i)
        {
            EXPECT_EQ(v[i].colour, 0xFFFFFFFFu) << i;
            EXPECT_EQ(Vector3(v[i].nx, v[i].ny, v[i].nz), n) << i;
            EXPECT_FLOAT_EQ(Vec3Dot(At(v[i]), n), 0.5f) << i;
            for (float c : {v[i].x, v[i].y, v[i].z})
                EXPECT_FLOAT_EQ(std::fabs(c), 0.5f) << i;
            corners.insert({v[i].x, v[i].y, v[i].z});
        }
        EXPECT_EQ(corners.size(), 4u) << face;
        for (int t = face * 6; t < face * 6 + 6; t += 3)
        {
            const Vector3 turn = Vec3Cross(At(v[t + 1]) - At(v[t]), At(v[t + 2]) - At(v[t]));
            EXPECT_GT(Vec3Dot(turn, n), 0.0f) << "triangle at " << t;
        }
    }
    EXPECT_EQ(normals.size(), 6u);
}

TEST_F(StdMesh, ShapeParametersResizeABoxAgainAndAgain)
{
    ZPGoStdMesh* mesh = Make();
    ASSERT_NE(mesh, nullptr);
    // Before the box exists nothing changes.
    mesh->SetShapeParam(1, 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(mesh->GetShapeKind(), STDMESH_NONE);
    EXPECT_FALSE(mesh->HasBuffers());
    ASSERT_TRUE(mesh->Create(STDMESH_BOX));
    const struct
    {
        int32_t id;
        float x, y, z;
        float sizeX, sizeY, sizeZ;
    } cases[] = {
        {1, 2.0f, 3.0f, 4.0f, 2.0f, 3.0f, 4.0f},
        {2, 9.0f, 9.0f, 9.0f, 2.0f, 3.0f, 4.0f},
        {0, 9.0f, 9.0f, 9.0f, 2.0f, 3.0f, 4.0f},
        {1, 1.0f, 0.5f, 6.0f, 1.0f, 0.5f, 6.0f},
        {1, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f},
    };
    for (const auto& c : cases)
    {
        mesh->SetShapeParam(c.id, c.x, c.y, c.z);
        EXPECT_EQ(mesh->GetShapeKind(), STDMESH_BOX) << c.id;
        const float radius = std::sqrt(c.sizeX * c.sizeX + c.sizeY * c.sizeY + c.sizeZ * c.sizeZ) * 0.5f;
        EXPECT_NEAR(mesh->GetBoundingRadius(), radius, 1e-4f) << c.id << " " << c.x;
        const auto v = Vertices(*mesh);
        for (const StdMeshVertex& vertex : v)
        {
            EXPECT_FLOAT_EQ(std::fabs(vertex.x), c.sizeX * 0.5f);
            EXPECT_FLOAT_EQ(std::fabs(vertex.y), c.sizeY * 0.5f);
            EXPECT_FLOAT_EQ(std::fabs(vertex.z), c.sizeZ * 0.5f);
            EXPECT_EQ(vertex.colour, 0xFFFFFFFFu);
        }
        const OrientedBox& box = mesh->GetBox();
        EXPECT_NEAR(box.GetCorner(6).x - box.GetCorner(0).x, c.sizeX, 1e-4f);
        EXPECT_NEAR(box.GetCorner(6).y - box.GetCorner(0).y, c.sizeY, 1e-4f);
        EXPECT_NEAR(box.GetCorner(6).z - box.GetCorner(0).z, c.sizeZ, 1e-4f);
    }
    EXPECT_NEAR(mesh->GetBoundingRadius(), std::sqrt(12.0f) * 0.5f, 1e-4f);
}

TEST_F(StdMesh, ColourAndScaleRewriteTheVerticesFromTheTemplate)
{
    ZPGoStdMesh* mesh = Make();
    ASSERT_NE(mesh, nullptr);
    ASSERT_TRUE(mesh->Create(STDMESH_BOX));
    mesh->SetShapeParam(1, 4.0f, 4.0f, 4.0f);
    mesh->SetColour(0x80FF2000u);
    for (const StdMeshVertex& vertex : Vertices(*mesh))
    {
        EXPECT_EQ(vertex.colour, 0x80FF2000u);
        EXPECT_FLOAT_EQ(std::fabs(vertex.x), 2.0f);
    }
    // Scaling starts from the unit template, not from the size set.
    mesh->Scale(3.0f, 0xFF00FF00u);
    for (const StdMeshVertex& vertex : Vertices(*mesh))
    {
        EXPECT_EQ(vertex.colour, 0xFF00FF00u);
        EXPECT_FLOAT_EQ(std::fabs(vertex.y), 1.5f);
    }
    const OrientedBox& box = mesh->GetBox();
    EXPECT_NEAR(box.GetCorner(6).x - box.GetCorner(0).x, 3.0f, 1e-4f);
}

TEST_F(StdMesh, ADeviceLossBlocksEveryShapeOperationUntilTheRestore)
{
    ZPGoStdMesh* mesh = Make();
    ASSERT_NE(mesh, nullptr);
    ASSERT_TRUE(mesh->Create(STDMESH_BOX));
    mesh->SetShapeParam(1, 2.0f, 3.0f, 4.0f);
    const int32_t technique = mesh->GetTechniqueId();
    geometry->Process_DeviceLost();
    EXPECT_TRUE(mesh->IsDeviceLost());
    EXPECT_FALSE(mesh->HasBuffers());
    EXPECT_FALSE(mesh->Create(STDMESH_BOX));
    EXPECT_FALSE(mesh->CreateBox(5.0f, 5.0f, 5.0f, false));
    mesh->SetShapeParam(1, 5.0f, 5.0f, 5.0f);
    mesh->SetColour(0xFF0000FFu);
    mesh->Scale(7.0f, 0xFF0000FFu);
    mesh->SetTechnique("lighting");
    EXPECT_EQ(mesh->GetTechniqueId(), technique);
    geometry->Process_DeviceRestored();
    EXPECT_FALSE(mesh->IsDeviceLost());
    ASSERT_TRUE(mesh->HasBuffers());
    EXPECT_EQ(mesh->GetShapeKind(), STDMESH_BOX);
    // The kept vertex buffer holds the box at its size and colour.
    for (const StdMeshVertex& vertex : Vertices(*mesh))
    {
        EXPECT_FLOAT_EQ(std::fabs(vertex.z), 2.0f);
        EXPECT_EQ(vertex.colour, 0xFFFFFFFFu);
    }
    EXPECT_NEAR(mesh->GetBoundingRadius(), std::sqrt(29.0f) * 0.5f, 1e-4f);
    // And it can still be resized.
    mesh->SetShapeParam(1, 1.0f, 1.0f, 1.0f);
    EXPECT_NEAR(mesh->GetBoundingRadius(), std::sqrt(3.0f) * 0.5f, 1e-4f);
}

TEST_F(StdMesh, ABoxIsDrawnAndCountedOnlyInView)
{
    ZPGoStdMesh* mesh = Make();
    ASSERT_NE(mesh, nullptr);
    ASSERT_TRUE(mesh->Create(STDMESH_BOX));
    SetCamera(Vector3(0.0f, 0.0f, -5.0f), Vector3(0.0f, 0.0f, 0.0f));
    graphics->traceTechniques = true;
    const struct
    {
        Vector3 at;
        bool drawn;
    } cases[] = {
        {Vector3(0.0f, 0.0f, 0.0f), true},
        {Vector3(0.0f, 0.0f, -50.0f), false},
        {Vector3(500.0f, 0.0f, 0.0f), false},
        {Vector3(1.0f, 0.5f, 2.0f), true},
    };
    for (const auto& c : cases)
    {
        RenderTrace().clear();
        mesh->SetPosition(c.at);
        const uint32_t triangles = g_drawCounters[0];
        const uint32_t draws = g_drawCounters[1];
        mesh->Render();
        EXPECT_EQ(g_drawCounters[0] - triangles, c.drawn ? 12u : 0u) << c.at.x << " " << c.at.z;
        EXPECT_EQ(g_drawCounters[1] - draws, c.drawn ? 1u : 0u) << c.at.x << " " << c.at.z;
        const std::vector<std::string> expected =
            c.drawn ? std::vector<std::string>{"begin model_diffuse", "end model_diffuse"} : std::vector<std::string>{};
        EXPECT_EQ(RenderTrace(), expected) << c.at.x << " " << c.at.z;
    }
}

TEST_F(StdMesh, RaysHitTheBoxUnlessItIsNotPickable)
{
    ZPGoStdMesh* mesh = Make();
    ASSERT_NE(mesh, nullptr);
    ASSERT_TRUE(mesh->Create(STDMESH_BOX));
    mesh->SetShapeParam(1, 2.0f, 2.0f, 2.0f);
    mesh->SetPosition(Vector3(0.0f, 0.0f, 5.0f));
    const Vector3 start(0.0f, 0.0f, 0.0f), end(0.0f, 0.0f, 10.0f);
    // The near face at z = 4: four tenths of the segment.
    EXPECT_NEAR(mesh->RayHitDistance(start, end, nullptr), 0.4f, 1e-4f);
    EXPECT_LT(mesh->RayHitDistance(Vector3(5.0f, 0.0f, 0.0f), Vector3(5.0f, 0.0f, 10.0f), nullptr), 0.0f);
    mesh->dwflags |= 1u << 18;
    EXPECT_EQ(mesh->RayHitDistance(start, end, nullptr), -1.0f);
}

TEST_F(StdMesh, AScenePlacesAUnitBoxByItsClassName)
{
    ZPUID id;
    ASSERT_TRUE(geometry->CreateObject("ZPGoStdMesh", id, "crate"));
    auto* mesh = dynamic_cast<ZPGoStdMesh*>(ZPIGObject::FromUid(id));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->uid.kind, 8u);
}

} // namespace
