// The built-in meshes of the mesh stand-in, and the ZPMesh and ZPLight
// classes read from scene text.

#include "objects/model/zp_go_mesh.h"
#include "geometry/geometry_test_support.h"
#include "geometry/zp_light_manager.h"
#include "geometry/zp_mesh_standin.h"
#include "graphics/zp_graphics.h"

#include <cmath>

using namespace geometry_test;

namespace {

// The index is not range-checked here; ShapesTable compares each index with the vertex count
// before it runs the winding test on a shape.
Vector3 Position(const BuiltInMeshPart& part, uint16_t i)
{
    const BuiltInVertex& v = part.vertices[i];
    return {v.x, v.y, v.z};
}

// Every triangle faces away from the point (its winding front-facing from
// outside under the default culling).
bool FacesOutward(const BuiltInMeshPart& part, const Vector3& inside)
{
    // Adding to t keeps an empty index list harmless: the size is unsigned, so size() - 2 would
    // wrap to a huge bound. A part without a full triangle returns true.
    for (size_t t = 0; t + 2 < part.indices.size(); t += 3)
    {
        const Vector3 a = Position(part, part.indices[t]), b = Position(part, part.indices[t + 1]),
                      c = Position(part, part.indices[t + 2]);
        // The order of the corners sets the sign. With a = (0,0,0), b = (0,0,1) and c = (1,0,0)
        // the product is (0,1,0), facing up; swapping b and c turns it down.
        const Vector3 n = Vec3Cross(b - a, c - a);
        // Compares the normal with the direction from the inside point to the triangle's centroid.
        // Zero counts as a failure, so a triangle without area is rejected, and so is one whose
        // plane contains the point.
        if (Vec3Dot(n, (a + b + c) * (1.0f / 3.0f) - inside) <= 0.0f)
            return false;
    }
    return true;
}

using SceneText = GeometryTest;

} // namespace

TEST(BuiltInMesh, ShapesTable)
{
    // The names mix upper and lower case because the lookup ignores it. The box needs 36 indices
    // for its 12 triangles but has only 8 vertices, so its faces share corners.
    struct Case
    {
        const char* name;
        size_t vertices;
        size_t triangles;
        Vector3 boxMin;
        Vector3 boxMax;
        uint32_t bones;
    } cases[] = {
        {"box", 8, 12, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 0},
        {"PLANE", 4, 2, {-5.0f, 0.0f, -5.0f}, {5.0f, 0.0f, 5.0f}, 0},
        {"sphere", 117, 168, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 0},
        {"skin2", 10, 8, {-1.0f, 0.0f, -0.25f}, {1.0f, 0.0f, 0.25f}, 2},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<BuiltInMeshPart> part = MakeBuiltInMesh(c.name);
        ASSERT_NE(part, nullptr) << c.name;
        EXPECT_EQ(part->vertices.size(), c.vertices) << c.name;
        EXPECT_EQ(part->indices.size(), 3 * c.triangles) << c.name;
        // The box is held as a centre and half extents, so the corners are their difference and
        // sum: centre 0 and extent 5 give -5 to 5 for the plane.
        const Vector3 lo = part->box.worldCentre - part->box.worldExtents,
                      hi = part->box.worldCentre + part->box.worldExtents;
        EXPECT_TRUE(Near(lo.x, c.boxMin.x) && Near(lo.y, c.boxMin.y) && Near(lo.z, c.boxMin.z)) << c.name;
        EXPECT_TRUE(Near(hi.x, c.boxMax.x) && Near(hi.y, c.boxMax.y) && Near(hi.z, c.boxMax.z)) << c.name;
        EXPECT_EQ(part->GetBonePaletteSize(), c.bones) << c.name;
        for (uint16_t index : part->indices)
            EXPECT_LT(index, part->vertices.size()) << c.name;
    }
    // Closed shapes face outward; the flat ones face up.
    EXPECT_TRUE(FacesOutward(*MakeBuiltInMesh("box"), Vector3()));
    EXPECT_TRUE(FacesOutward(*MakeBuiltInMesh("sphere"), Vector3()));
    // A flat shape in y = 0 needs a point below it: from the origin the dot product would be 0 and
    // the test would fail.
    EXPECT_TRUE(FacesOutward(*MakeBuiltInMesh("plane"), Vector3(0.0f, -1.0f, 0.0f)));
    EXPECT_TRUE(FacesOutward(*MakeBuiltInMesh("skin2"), Vector3(0.0f, -1.0f, 0.0f)));
    const auto sphere = MakeBuiltInMesh("sphere");
    ASSERT_NE(sphere, nullptr);
    for (const BuiltInVertex& v : sphere->vertices)
        EXPECT_TRUE(Near(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 0.5f));
    EXPECT_EQ(MakeBuiltInMesh("cube"), nullptr);
    EXPECT_EQ(MakeBuiltInMesh(nullptr), nullptr);
}

TEST(BuiltInMesh, TheManagerCountsReferencesAndAnswersUnknownIdsNeutrally)
{
    ZP_MESH_MANAGER meshes;
    const int32_t box = meshes.LoadAndAcquire("box");
    // A second request in other letter case returns the same id and takes a second reference, so
    // two releases are needed below before the part goes away.
    EXPECT_EQ(meshes.LoadAndAcquire("Box"), box);
    EXPECT_EQ(meshes.GetPartCount(box), 1);
    EXPECT_STREQ(meshes.GetMeshName(box), "box");
    int32_t pair[2] = {-1, -1};
    EXPECT_TRUE(meshes.FindMeshPart("BOX", 0, pair));
    EXPECT_EQ(pair[0], box);
    // The mesh has one part, so part 1 is refused. The pair is used again below, so the failed
    // lookup has to leave it naming a live part.
    EXPECT_FALSE(meshes.FindMeshPart("box", 1, pair));
    meshes.ReleaseMesh(box);
    EXPECT_NE(meshes.GetMeshPart(pair), nullptr);
    meshes.ReleaseMesh(box);
    EXPECT_EQ(meshes.GetMeshPart(pair), nullptr);
    // An id below zero, one already released and one not handed out here must all give null, 0 or
    // an empty name, and releasing them must do no harm.
    for (int32_t id : {-1, box, 7})
    {
        const int32_t stale[2] = {id, 0};
        EXPECT_EQ(meshes.GetMeshPart(stale), nullptr);
        EXPECT_EQ(meshes.GetPartCount(id), 0);
        EXPECT_STREQ(meshes.GetMeshName(id), "");
        meshes.ReleaseMesh(id);
    }
    const int32_t outOfRange[2] = {0, 5};
    EXPECT_EQ(meshes.GetMeshPart(outOfRange), nullptr);
}

TEST_F(SceneText, AMeshBlockNamesItsPartAndItsAttributesReachTheDrawRecord)
{
    const std::string text = "\tgoclass \"ZPMesh\" \"crate\"\n{\n\ttech \"lighting\"\n"
                             "\txshader_attr \"material\" \"wood\"\n\tfile \"box\" 0\n\tdwflags 1\n}\n"
                             "\tgoclass \"ZPMesh\" \"nothing\"\n{\n\tfile \"cube\" 0\n}\n"
                             "\tgoclass \"ZPLight\" \"sun\"\n{\n\tdiffuse 1.0, 0.5, 0.25, 1.0\n"
                             "\tspecular 0.1, 0.2, 0.3, 0.4\n\tambient 0.0, 0.0, 0.125, 1.0\n}\n";
    ASSERT_TRUE(Scene().ParseSceneBuffer(text.c_str(), int32_t(text.size()), "test.scene"));
    ZPUID id;
    // The number goes with the class: 3 finds both ZPMesh objects and 4 the light. The static_cast
    // checks nothing at run time, so it relies on this lookup.
    ASSERT_TRUE(geometry.FindObject(id, 3, "crate"));
    auto* mesh = static_cast<ZPMesh*>(ZPIGObject::FromUid(id));
    int32_t pair[2];
    mesh->GetMeshRef(pair);
    EXPECT_EQ(pair[1], 0);
    ASSERT_NE(geometry.meshes.GetMeshPart(pair), nullptr);
    EXPECT_STREQ(geometry.meshes.GetMeshName(pair[0]), "box");
    EXPECT_NE(mesh->GetBoundingBox(), nullptr);
    GeometryNodeRecord& record = mesh->GetMeshRecord();
    EXPECT_STREQ(record.GetAttributes()->GetString("material"), "wood");
    EXPECT_EQ(record.technique, g_graphics ? g_graphics->FindTechnique("lighting") : -1);
    GeometryNodeRecord copy;
    copy.CopyFrom(record);
    EXPECT_STREQ(copy.GetAttributes()->GetString("material"), "wood");
    EXPECT_EQ(copy.technique, record.technique);
    EXPECT_EQ(copy.passMask, 1u);
    // The record's draw value is the object's alpha.
    EXPECT_FLOAT_EQ(record.GetDrawValue(), 1.0f);
    // An unknown mesh is logged and leaves the object without a part.
    ASSERT_TRUE(geometry.FindObject(id, 3, "nothing"));
    static_cast<ZPMesh*>(ZPIGObject::FromUid(id))->GetMeshRef(pair);
    EXPECT_EQ(pair[0], -1);
    // The expected text includes the number 484, so this check has to change together with the
    // message.
    EXPECT_TRUE(log.Contains("ERROR: zp_go_mesh, 484"));
    ASSERT_TRUE(geometry.FindObject(id, 4, "sun"));
    auto* light = static_cast<ZPLight*>(ZPIGObject::FromUid(id));
    EXPECT_FLOAT_EQ(light->light.Diffuse.g, 0.5f);
    // A colour is three values: a fourth is skipped, the alpha stays 0.
    EXPECT_FLOAT_EQ(light->light.Specular.b, 0.3f);
    EXPECT_FLOAT_EQ(light->light.Specular.a, 0.0f);
    EXPECT_FLOAT_EQ(light->light.Ambient.b, 0.125f);
    EXPECT_TRUE(geometry.lights.Contains(id));
    // Written back, the blocks keep their lines.
    char* buffer = nullptr;
    // The writer sets both variables and leaves the buffer to the caller, so the text is copied
    // into a string before MemFree.
    uint32_t length = 0;
    Scene().WriteSceneText(buffer, length);
    const std::string written(buffer, length);
    MemFree(buffer);
    // The "file" line comes back as a list of one level, and lines end in CR LF although the input
    // had only LF.
    EXPECT_NE(written.find("\tmesh_lods 1\r\n\t\"box\" 0 0.000000\r\n"), std::string::npos) << written;
    // The light was read from a "goclass" block but is written with the short "light" keyword.
    EXPECT_NE(written.find("light \"sun\" \n{\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\tdiffuse 1.000000,0.500000,0.250000\r\n"), std::string::npos) << written;
}
