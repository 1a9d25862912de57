// The mesh-file object: a model file imported through the scene as one
// object per group, its block read and written, its ray tests and the vertex
// frames it hands its model meshes; and the pass over the objects after a
// scene load.
#include "geometry/geometry_test_support.h"
#include "geometry/render_test_support.h"

#include "mesh/zp_xmesh_manager.h"
#include "objects/model/zp_go_mesh.h"
#include "objects/scenery/zp_go_xmesh.h"
#include "scene/zp_scene.h"

#include <string>

using namespace geometry_test;

namespace {

// Two groups: "posts" (post_a at (1, 0, 2) turned 0.5 about y, parent
// "yard"; post_b at (3, 0, 2), parent "fence") and "flag" (cloth at (0, 2, 0)).
constexpr const char* kTwoGroups = "Resources\\Test\\two_groups.mdl";
constexpr const char* kDefaultMaterial = "system\\material\\default_bones.material";

class XMeshObject : public RenderTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(scene.Start());
    }
    void TearDown() override { scene.Shutdown(); }

    static ZPGoXMesh* AsXMesh(const ZPUID& id) { return dynamic_cast<ZPGoXMesh*>(ZPIGObject::FromUid(id)); }
    static std::string PartName(const XMeshBlock& block)
    {
        const XMeshModel* part = ModelLibrary::ResolveModel(block.part);
        return part ? part->name.GetText() : "";
    }
    static std::string MaterialName(const XMeshBlock& block)
    {
        const MeshEffectDescription* material = ModelLibrary::ResolveDescription(block.material);
        return material ? material->fileName.GetText() : "";
    }
    ZPGoXMesh* LoadOne(const std::string& block)
    {
        const std::string text = "goclass \"ZPGoXMesh\" \"x\" \n{\n" + block + "}\n";
        EXPECT_TRUE(scene.LoadSceneText(text.c_str(), int32_t(text.size()), "x.scene"));
        ZPUID id;
        scene.FindObject(id, "x", ZPUID());
        return AsXMesh(id);
    }

    ZP_SCENE scene;
};

} // namespace

TEST_F(XMeshObject, AModelFileBecomesOneObjectPerGroupUnderTheRoot)
{
    CDynamicArray<ZPUID> made;
    ASSERT_TRUE(scene.CreateModelPartObjects(kTwoGroups, &made, 0));
    ASSERT_EQ(made.GetCount(), 2u);
    ZPUID root;
    scene.GetRoot(root);
    struct
    {
        const char* group;
        Vector3 position, rotation;
        std::vector<std::string> parts;
    } expected[] = {
        {"posts", Vector3(1.0f, 0.0f, 2.0f), Vector3(0.0f, 0.5f, 0.0f), {"post_a", "post_b"}},
        {"flag", Vector3(0.0f, 2.0f, 0.0f), Vector3(), {"cloth"}},
    };
    for (uint32_t i = 0; i < 2; ++i)
    {
        ZPGoXMesh* xmesh = AsXMesh(made[i]);
        ASSERT_NE(xmesh, nullptr) << i;
        EXPECT_EQ(made[i].kind, 46u);
        EXPECT_EQ(std::string(xmesh->name.GetText()), expected[i].group);
        EXPECT_EQ(std::string(xmesh->GetGroupName()), expected[i].group);
        EXPECT_EQ(xmesh->parentUid, root) << i;
        Vector3 p, r;
        xmesh->GetPosition(p);
        xmesh->GetRotation(r);
        EXPECT_TRUE(Near(p.x, expected[i].position.x) && Near(p.y, expected[i].position.y) &&
                    Near(p.z, expected[i].position.z))
            << i;
        EXPECT_TRUE(Near(r.y, expected[i].rotation.y)) << i;
        ASSERT_EQ(xmesh->GetBlocks().size(), expected[i].parts.size()) << i;
        for (size_t b = 0; b < expected[i].parts.size(); ++b)
        {
            const XMeshBlock& block = xmesh->GetBlocks()[b];
            EXPECT_EQ(PartName(block), expected[i].parts[b]);
            EXPECT_EQ(MaterialName(block), kDefaultMaterial);
            EXPECT_EQ(block.items.size(), 1u) << expected[i].parts[b];
        }
    }
    EXPECT_EQ(std::string(AsXMesh(made[0])->GetParentName()), "");
    CDynamicArray<ZPUID> untouched;
    EXPECT_FALSE(scene.CreateModelPartObjects("Resources\\Test\\missing.mdl", &untouched, 0));
    EXPECT_EQ(untouched.GetCount(), 0u);
    EXPECT_FALSE(scene.CreateModelPartObjects(nullptr, nullptr, 0));
}

TEST_F(XMeshObject, SavingAndReadingBackKeepsFileGroupMaterialsFlagsAndPlace)
{
    CDynamicArray<ZPUID> made;
    ASSERT_TRUE(scene.CreateModelPartObjects(kTwoGroups, &made, 0));
    ZPGoXMesh* posts = AsXMesh(made[0]);
    ASSERT_NE(posts, nullptr);
    posts->SetBlockMaterial(1, "Resources\\Test\\static1.mfx");
    posts->RebindBlock(1);
    posts->dwflags |= 1u << 12;
    posts->SetPosition(Vector3(-4.0f, 1.0f, 0.5f));
    char* buffer = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(posts->WriteToScript(buffer, length, nullptr));
    const std::string text(buffer, length);
    MemFree(buffer);
    EXPECT_NE(text.find("\tmeshfile \"Resources\\Test\\two_groups.mdl\"\r\n\tmeshgroup \"posts\"\r\n"
                        "\tblockmaterial 0 \"system\\material\\default_bones.material\"\r\n"
                        "\tblockmaterial 1 \"Resources\\Test\\static1.mfx\"\r\n"),
              std::string::npos)
        << text;
    const uint32_t flags = posts->dwflags;
    scene.DeleteObject(made[0]);
    scene.DeleteObject(made[1]);

    ASSERT_TRUE(scene.LoadSceneText(text.c_str(), int32_t(text.size()), "posts.scene"));
    ZPUID id;
    scene.FindObject(id, "posts", ZPUID());
    ZPGoXMesh* back = AsXMesh(id);
    ASSERT_NE(back, nullptr) << text;
    EXPECT_EQ(back->dwflags, flags);
    Vector3 p;
    back->GetPosition(p);
    EXPECT_TRUE(Near(p.x, -4.0f) && Near(p.y, 1.0f) && Near(p.z, 0.5f));
    EXPECT_EQ(std::string(back->GetMeshFileName()), kTwoGroups);
    ASSERT_EQ(back->GetBlocks().size(), 2u);
    EXPECT_EQ(MaterialName(back->GetBlocks()[0]), kDefaultMaterial);
    EXPECT_EQ(MaterialName(back->GetBlocks()[1]), "Resources\\Test\\static1.mfx");
    // The model meshes are made again at the end of the block.
    EXPECT_EQ(back->GetBlocks()[0].items.size(), 1u);
    EXPECT_EQ(back->GetBlocks()[1].items.size(), 1u);
    // The last valid part's parent names the group's parent.
    EXPECT_EQ(std::string(back->GetParentName()), "fence");
}

TEST_F(XMeshObject, BlockLinesTable)
{
    struct
    {
        const char* what;
        std::string lines;
        size_t blocks;
        std::string material0;
        size_t items0;
    } cases[] = {
        {"a group the file lacks has no parts", "meshfile \"Resources\\Test\\two_groups.mdl\"\nmeshgroup \"none\"\n", 0,
         "", 0},
        {"a material past the blocks is ignored",
         "meshfile \"Resources\\Test\\two_groups.mdl\"\nmeshgroup \"flag\"\nblockmaterial 3 \"x.material\"\n", 1, "", 0},
        {"a block without a material gets no model meshes",
         "meshfile \"Resources\\Test\\two_groups.mdl\"\nmeshgroup \"flag\"\n", 1, "", 0},
        {"a material line makes the block's model meshes at the end",
         "meshfile \"Resources\\Test\\two_groups.mdl\"\nmeshgroup \"flag\"\nblockmaterial 0 "
         "\"Resources\\Test\\static1.mfx\"\n",
         1, "Resources\\Test\\static1.mfx", 1},
        {"a file that cannot be read changes nothing", "meshfile \"Resources\\Test\\missing.mdl\"\nmeshgroup \"flag\"\n",
         0, "", 0},
    };
    for (const auto& c : cases)
    {
        ZPGoXMesh* xmesh = LoadOne(c.lines);
        ASSERT_NE(xmesh, nullptr) << c.what;
        ASSERT_EQ(xmesh->GetBlocks().size(), c.blocks) << c.what;
        if (c.blocks > 0)
        {
            EXPECT_EQ(MaterialName(xmesh->GetBlocks()[0]), c.material0) << c.what;
            EXPECT_EQ(xmesh->GetBlocks()[0].items.size(), c.items0) << c.what;
        }
        scene.DeleteObject(xmesh->uid);
    }
}

TEST_F(XMeshObject, RaysMeetThePartsWhereTheObjectStandsUnlessHiddenOrUnpickable)
{
    CDynamicArray<ZPUID> made;
    ASSERT_TRUE(scene.CreateModelPartObjects(kTwoGroups, &made, 0));
    ZPGoXMesh* flag = AsXMesh(made[1]);
    ASSERT_NE(flag, nullptr);
    // The cloth's triangle (0,0)-(0.5,0)-(0,0.5) in z = 0, moved to (0, 2, 0).
    const Vector3 from(0.1f, 2.1f, -5.0f), to(0.1f, 2.1f, 5.0f);
    Vector3 hit;
    EXPECT_NEAR(flag->RayHitDistance(from, to, &hit), 5.0f, 1e-4f);
    EXPECT_NEAR(hit.z, 0.0f, 1e-4f);
    ZPUID picked;
    EXPECT_NEAR(flag->PickByRay(picked, from, to, nullptr), 5.0f, 1e-4f);
    EXPECT_EQ(picked, made[1]);
    // Beside the triangle, though inside the box's corner region.
    EXPECT_LT(flag->RayHitDistance(Vector3(0.45f, 2.45f, -5.0f), Vector3(0.45f, 2.45f, 5.0f), nullptr), 0.0f);
    // Where the part stood before the object moved: no longer there.
    EXPECT_LT(flag->RayHitDistance(Vector3(0.1f, 0.1f, -5.0f), Vector3(0.1f, 0.1f, 5.0f), nullptr), 0.0f);
    for (uint32_t bit : {18u, 24u})
    {
        flag->dwflags |= 1u << bit;
        EXPECT_LT(flag->RayHitDistance(from, to, nullptr), 0.0f) << bit;
        ZPUID none;
        EXPECT_LT(flag->PickByRay(none, from, to, nullptr), 0.0f) << bit;
        flag->dwflags &= ~(1u << bit);
    }
}

TEST_F(XMeshObject, TheMorphAnimationReachesTheObjectsModelMeshes)
{
    CDynamicArray<ZPUID> made;
    ASSERT_TRUE(scene.CreateModelPartObjects(kTwoGroups, &made, 0));
    ZPIGObject* object = ZPIGObject::FromUid(made[0]);
    auto* target = object ? static_cast<XMeshMorphTarget*>(object->GetInterface(XMESH_MORPH_INTERFACE)) : nullptr;
    ASSERT_EQ(target, static_cast<XMeshMorphTarget*>(AsXMesh(made[0])));
    // The default material's model meshes carry no morph targets: the calls
    // reach them and change nothing, on every block.
    target->AttachVertexFrames(0, ZPUID());
    target->SetMorphFrames(0, 1, 2, 0.5f);
    target->UpdateMorphFrames();
    EXPECT_EQ(AsXMesh(made[0])->GetBlocks().size(), 2u);
}

// A mesh read after the scene's light keeps no light unless the objects are
// asked again once the whole file is read.
TEST_F(XMeshObject, AfterALoadEveryMeshHoldsTheLightsTheFilePlaced)
{
    const std::string text = "light \"sun\" { coords 0,0,0,0.5,0.5,0 }\n"
                             "gobj \"crate\" { dwflags 1 mesh_lods 1 \"box\" 0 0.000000 }\n";
    ASSERT_TRUE(scene.LoadSceneText(text.c_str(), int32_t(text.size()), "lit.scene"));
    ZPUID crate, sun;
    scene.FindObject(crate, "crate", ZPUID());
    scene.FindObject(sun, "sun", ZPUID());
    auto* mesh = dynamic_cast<ZPMesh*>(ZPIGObject::FromUid(crate));
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(ZPIGObject::FromUid(sun), nullptr);
    ASSERT_GE(mesh->GetMeshRecord().lights.GetCount(), 1u);
    EXPECT_EQ(mesh->GetMeshRecord().lights[0], sun);
}
