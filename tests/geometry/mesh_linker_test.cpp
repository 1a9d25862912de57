// The mesh linker object: collecting the meshes below it, building a linked
// or merged mesh, drawing it in their place, its editor buttons and its
// text block; and the merged mesh it builds.
#include "geometry/render_test_support.h"

#include "kernel/zp_heap.h"
#include "objects/model/zp_rc_mesh_dlinker.h"
#include "mesh/zp_rc_mesh_linker.h"
#include "objects/model/zp_go_meshlinker.h"
#include "objects/model/zp_go_mesh.h"
#include "platform/d3d9/null/d3d9_null.h"
#include "scene/zp_scene.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

using namespace geometry_test;

namespace {

// Runs a mesh linker in a started renderer and scene, and checks both what it builds and what a
// frame then draws. Most tests load a scene text, read from a sample or put together from box
// blocks, get the linker back by name and look at its resource, its collected ids and the visible
// bit of the meshes. FrameDraws turns a rendered frame into a number of draw calls, which shows
// whether the linker draws in place of its meshes. The renderer starts before the scene, and tests
// that load two scenes clear the first one before the next load.
std::string SampleScene(const char* name)
{
    std::ifstream in(SourceDir() + "/data/Resources/Scenes/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A mesh object block of the built-in box at x.
std::string Box(const char* name, float x, const std::string& inner = "", int flags = 1)
{
    // The inner text lands just before the closing brace, so a Box passed as inner becomes a child
    // of this one. Flags of 0 give a mesh that its own block hides.
    return "\tchild gobj \"" + std::string(name) + "\" \n{\n\tdwflags " + std::to_string(flags) +
           "\n\tmesh_lods 1\n\t\"box\" 0 0.000000\n\tcoords " + std::to_string(x) +
           ",0,0,0,0,0\n" + inner + "}\n";
}

class MeshLinkerTest : public RenderTest
{
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs and shuts the scene down.
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(scene.Start());
        SetCamera(Vector3(0.0f, 5.0f, -12.0f), Vector3(0.0f, 0.0f, 0.0f));
    }
    void TearDown() override { scene.Shutdown(); }

    ZPGoMeshLinker& Load(const std::string& text, const char* linkerName)
    {
        EXPECT_TRUE(scene.LoadSceneText(text.c_str(), int32_t(text.size()), "linker.scene"));
        ZPUID id;
        EXPECT_TRUE(geometry->FindObject(id, 35, linkerName));
        auto* linker = dynamic_cast<ZPGoMeshLinker*>(ZPIGObject::FromUid(id));
        static ZPGoMeshLinker none(nullptr);
        if (!linker)
            ADD_FAILURE() << "no mesh linker " << linkerName;
        return linker ? *linker : none;
    }
    ZPIGObject& Find(const char* name)
    {
        ZPUID id;
        EXPECT_TRUE(geometry->FindObject(id, 3, name)) << name;
        return Obj(id);
    }
    // An id that resolves to nothing gives a shared placeholder without recording a failure; Find
    // has already recorded its own.
    static ZPIGObject& Obj(const ZPUID& id)
    {
        static PlainSceneObject none(nullptr);
        ZPIGObject* object = ZPIGObject::FromUid(id);
        return object ? *object : none;
    }
    static bool Shown(ZPIGObject& object) { return (object.dwflags & GOFLAG_VISIBLE) != 0; }
    // The device counter is a running total, so the draws of one frame are the difference around
    // Frame.
    unsigned FrameDraws()
    {
        const unsigned before = Controls()->DrawCalls();
        Frame();
        return Controls()->DrawCalls() - before;
    }

    // Members are destroyed in reverse order, so this one exists before the scene is built and
    // outlives it.
    WorkingFolder program{SourceDir() + "/data"};
    ZP_SCENE scene;
};

TEST_F(MeshLinkerTest, TheSampleScenesDrawTheirTwentyCratesInOneCall)
{
    struct Case
    {
        const char* file;
        const char* name;
        int32_t kind;
    };
    for (const Case& c : {Case{"linker.scene", "crates merged", 4}, Case{"linked.scene", "crates linked", 3}})
    {
        SCOPED_TRACE(c.file);
        ZPGoMeshLinker& linker = Load(SampleScene(c.file), c.name);
        ASSERT_NE(linker.GetMeshResource(), nullptr);
        EXPECT_EQ(linker.GetMeshResource()->GetKind(), c.kind);
        EXPECT_EQ(linker.GetCollectedMeshes().GetCount(), 20u);
        // Hidden crates and a single draw call belong together: if the crates stayed visible, they
        // would add their own draws to the linker's.
        for (const ZPUID& id : linker.GetCollectedMeshes())
            EXPECT_FALSE(Shown(Obj(id)));
        EXPECT_EQ(FrameDraws(), 1u);
        scene.Clear();
    }
}

TEST_F(MeshLinkerTest, AMergedMeshFollowsAMovedCrateAndALinkedMeshKeepsItsBakedPlace)
{
    struct Case
    {
        const char* file;
        const char* name;
        bool follows;
    };
    for (const Case& c : {Case{"linker.scene", "crates merged", true}, Case{"linked.scene", "crates linked", false}})
    {
        SCOPED_TRACE(c.file);
        ZPGoMeshLinker& linker = Load(SampleScene(c.file), c.name);
        // Draws once before the move, so the next frame has to pick up a change made after the
        // mesh was already in use.
        FrameDraws();
        ZPIGObject& crate = Find("crate 3");
        crate.SetPosition(Vector3(2.0f, 1.0f, 7.0f));
        const Matrix4 identity;
        // Overwrites the slot the first frame may have filled. A match with the crate's matrix
        // below can then come only from the second frame.
        graphics->GetDevice()->SetTransform(D3DTS_WORLDMATRIX(2), reinterpret_cast<const D3DMATRIX*>(identity.m));
        ASSERT_EQ(FrameDraws(), 1u);
        D3DMATRIX drawn{};
        graphics->GetDevice()->GetTransform(D3DTS_WORLDMATRIX(2), &drawn);
        const Matrix4& placed = *crate.GetWorldMatrix();
        // The comparison is byte for byte: the merged mesh must hand the crate's world matrix to
        // the device unchanged.
        EXPECT_EQ(std::memcmp(&drawn, placed.m, sizeof drawn) == 0, c.follows);
        // The cast succeeds only for the linked mesh. Its baked vertices must all stay below z 4
        // although the crate now stands at z 7.
        if (auto* linked = dynamic_cast<RcMeshLinker*>(linker.GetMeshResource()))
        {
            for (const LinkedVertex& v : linked->Vertices())
                EXPECT_LT(v.position[2], 4.0f);
        }
        // The box the draw gives follows the crates the merged mesh draws.
        OrientedBox box;
        ASSERT_TRUE(linker.GetObb(box));
        // Centre plus extent is the far side of the box. A box that includes the moved crate
        // reaches at least its centre at z 7 and passes 6; one around the baked vertices, all
        // below 4, does not.
        EXPECT_EQ(box.worldCentre.z + box.worldExtents.z > 6.0f, c.follows)
            << box.worldCentre.z << " " << box.worldExtents.z;
        scene.Clear();
    }
}

TEST_F(MeshLinkerTest, CollectsEveryMeshBelowItAndUnlinkingShowsThemAll)
{
    // Box c sits inside b and starts hidden, so a count of three shows that the search goes deeper
    // than direct children and ignores the visible bit.
    const std::string text = "goclass \"ZPGoMeshLinker\" \"l\" \n{\n\tmeshtype 0\n" + Box("a", 0.0f) +
                             Box("b", 2.0f, Box("c", 1.0f, "", 0)) + "}\n";
    ZPGoMeshLinker& linker = Load(text, "l");
    ASSERT_EQ(linker.GetCollectedMeshes().GetCount(), 3u);
    auto* linked = dynamic_cast<RcMeshLinker*>(linker.GetMeshResource());
    ASSERT_NE(linked, nullptr);
    const size_t one = linked->Vertices().size() / 3;
    // Without this check an empty mesh would pass the next comparison as 0 equal to 0. That
    // comparison in turn catches a total that does not divide by three.
    ASSERT_GT(one, 0u);
    EXPECT_EQ(linked->Vertices().size(), 3 * one);
    for (const char* name : {"a", "b", "c"})
        EXPECT_FALSE(Shown(Find(name))) << name;
    // Button 1002 switches the type and rebuilds at once, with no reload. The handler returns
    // false even though it did the work, so its result does not tell whether a button was handled.
    EXPECT_FALSE(linker.OnEditorEvent(2, 0, 1002, 0));
    EXPECT_EQ(linker.meshType, 1);
    auto* merged = dynamic_cast<RcMeshDLinker*>(linker.GetMeshResource());
    ASSERT_NE(merged, nullptr);
    // Each object's vertices carry its place in the list.
    ASSERT_EQ(merged->Vertices().size(), 3 * one);
    // Integer division gives the expected place: if a box had 24 vertices, vertices 0 to 23 would
    // carry 0, 24 to 47 would carry 1 and the rest 2.
    for (size_t v = 0; v < 3 * one; ++v)
        EXPECT_EQ(merged->Vertices()[v].blend[0], v / one) << v;
    // The same button number with 3 as the first argument must leave the mesh alone; only with 2
    // does it unlink.
    EXPECT_FALSE(linker.OnEditorEvent(3, 0, 1001, 0));
    EXPECT_NE(linker.GetMeshResource(), nullptr);
    EXPECT_FALSE(linker.OnEditorEvent(2, 0, 1001, 0));
    EXPECT_EQ(linker.GetMeshResource(), nullptr);
    // Unlinking shows every mesh, also the one hidden by its own block.
    for (const char* name : {"a", "b", "c"})
        EXPECT_TRUE(Shown(Find(name))) << name;
    EXPECT_EQ(FrameDraws(), 3u);
    // Button 1000 links again as type 0, which takes the frame from three draws back to one.
    EXPECT_FALSE(linker.OnEditorEvent(2, 0, 1000, 0));
    EXPECT_EQ(linker.meshType, 0);
    EXPECT_EQ(FrameDraws(), 1u);
}

TEST_F(MeshLinkerTest, AMeshWithoutAResourceIsNeitherHiddenNorBuilt)
{
    const std::string text = "goclass \"ZPGoMeshLinker\" \"l\" \n{\n" + Box("a", 0.0f) +
                             "\tchild gobj \"empty\" \n{\n\tdwflags 1\n}\n}\n";
    ZPGoMeshLinker& linker = Load(text, "l");
    // The object without a mesh is still collected; it is left out only when hiding and building.
    EXPECT_EQ(linker.GetCollectedMeshes().GetCount(), 2u);
    EXPECT_FALSE(Shown(Find("a")));
    EXPECT_TRUE(Shown(Find("empty")));
    EXPECT_EQ(Find("a").uid, linker.GetFirstMesh());
    auto* linked = dynamic_cast<RcMeshLinker*>(linker.GetMeshResource());
    ASSERT_NE(linked, nullptr);
    // Loads the box separately to learn the vertex count of one box, the number expected if the
    // empty object adds nothing. The load is paired with ReleaseMesh at the end.
    const int32_t box[2] = {geometry->LoadMesh("box"), 0};
    ASSERT_NE(geometry->GetMeshResource(box), nullptr);
    EXPECT_EQ(linked->Vertices().size(), size_t(geometry->GetMeshResource(box)->GetPartVertexCount(0)));
    geometry->ReleaseMesh(box[0]);
}

TEST_F(MeshLinkerTest, AChildlessBlockBuildsEmptyAndItsBoxIsEmptyBeforeTheFirstDraw)
{
    const std::string text = "goclass \"ZPGoMeshLinker\" \"l\" \n{\n\tuid 7 9\n\tmeshtype 1\n"
                             "\tcoords 1,2,3,0,0.5,0\n\tattr \"k\" \"v\"\n}\n";
    ZPGoMeshLinker& linker = Load(text, "l");
    ASSERT_NE(linker.GetMeshResource(), nullptr);
    EXPECT_EQ(linker.GetMeshResource()->GetKind(), 4);
    EXPECT_EQ(linker.GetCollectedMeshes().GetCount(), 0u);
    EXPECT_FLOAT_EQ(linker.RayHitDistance(Vector3(5, 5, -5), Vector3(5, 5, 5), nullptr), -1.0f);
    ZPUID picked;
    EXPECT_FLOAT_EQ(linker.PickByRay(picked, Vector3(5, 5, -5), Vector3(5, 5, 5), nullptr), -1.0f);
    // The picked id is set to the linker even on a miss, so a caller has to test the distance and
    // not the id.
    EXPECT_EQ(picked, linker.uid);
    EXPECT_EQ(linker.GetEditorScrollCount(), 4);
    EXPECT_STREQ(linker.GetEditorScrollName(3), "system\\tools\\scrollmeshlinker.rs");
    EXPECT_EQ(linker.GetEditorScrollName(4), nullptr);
    char* buffer = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(linker.WriteToScript(buffer, length, nullptr));
    // Copies the text before the buffer is freed, and allows for a null buffer.
    const std::string written(buffer ? buffer : "", length);
    MemFree(buffer);
    EXPECT_NE(written.find("\tgoclass \"ZPGoMeshLinker\" \"l\" \n{\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\tcoords 1.000000,2.000000,3.000000,0.000000,0.500000,0.000000\r\n"), std::string::npos);
    EXPECT_NE(written.find("\tmeshtype 1\r\n"), std::string::npos);
    EXPECT_NE(written.find("\tattr \"k\" \"v\"\r\n"), std::string::npos);
    EXPECT_NE(written.find("}\r\n\r\n"), std::string::npos);
    // An object marked as not saved still reports success but writes no text, so success alone
    // does not mean there is output.
    linker.dwflags |= GOFLAG_NOT_SAVED;
    // The old buffer has been freed, so the pointer and length start afresh for the second call.
    buffer = nullptr;
    length = 0;
    ASSERT_TRUE(linker.WriteToScript(buffer, length, nullptr));
    EXPECT_EQ(length, 0u);
    MemFree(buffer);
}

TEST_F(MeshLinkerTest, AMergedMeshTakesAtMost256ObjectsAndSkipsStaleOnes)
{
    struct Case
    {
        uint32_t objects;
        bool built;
    };
    for (const Case& c : {Case{256, true}, Case{257, false}})
    {
        SCOPED_TRACE(c.objects);
        // Clears the log so that a refusal can only come from the current row.
        log.Clear();
        CDynamicArray<ZPUID> ids;
        for (uint32_t i = 0; i < c.objects; ++i)
            ids.Add(ZPUID(1, i + 1, 77, 3));
        auto merged = RcMeshDLinker::BuildMergedMesh(ids);
        EXPECT_EQ(merged != nullptr, c.built);
        EXPECT_EQ(log.Contains("merged mesh of 257 objects refused"), !c.built);
        if (merged)
        {
            // No id resolves: no vertices, and the draw keeps the empty box.
            EXPECT_TRUE(merged->Vertices().empty());
            OrientedBox box;
            merged->Render(Matrix4(), &box, -1, true, nullptr, nullptr);
            EXPECT_FLOAT_EQ(box.worldCentre.x, 0.0f);
            // The negative extent marks a box that holds nothing yet; it is not a size.
            EXPECT_FLOAT_EQ(box.extents.x, -1000000.0f);
        }
    }
}

} // namespace
