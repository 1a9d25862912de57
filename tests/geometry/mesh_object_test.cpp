// The mesh object: its levels of detail, culling, transparency and lists,
// picking, own-bit setters and its "gobj" block.
#include "geometry/geometry_test_support.h"

#include "files/zp_io_service.h"
#include "geometry/zp_mesh_standin.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_heap.h"
#include "objects/model/zp_go_mesh.h"
#include "scene/zp_scene.h"
#include "support/zptool_runner.h"
#include "zpx_shaderclass.h"

#include <cstring>
#include <string>

using namespace geometry_test;

namespace {

// Checks a mesh object through its own methods, without drawing a frame. Objects are created in a
// scene or read from a block of text, given levels of detail, and then asked for their chosen
// level, visibility, pick distance or written block. Several results depend on order: Process runs
// before the chosen level is read, and an attribute edited directly takes effect at
// OnAttributesChanged. Deferred loading is a global switch, so tests turn it on only around a load
// and the destructor turns it off again.
class MeshObject : public GeometryTest
{
protected:
    MeshObject()
    {
        // NewMesh goes through the scene pointer, so the scene is made here, before any test body
        // runs.
        Scene();
        // Objects placed along positive z, such as z 10, lie inside this view. The culling tests
        // depend on that, so that a culled object is due to its alpha or clip distance and not to
        // the view.
        frustum.SetPerspective(1.0f, 1.0f, 0.75f, 1000.0f);
    }
    // An ASSERT that fails while the switch is on leaves the test at once. Resetting it here keeps
    // the next test from loading its meshes deferred.
    ~MeshObject() override { ZP_GEOMETRY::DeferredLoadingSwitch() = false; }

    // Type 3 is what makes the cast to ZPMesh valid. Tests that attach the object or address it by
    // number also ask for its id through out.
    ZPMesh& NewMesh(const char* objectName, ZPUID* out = nullptr)
    {
        ZPUID id;
        EXPECT_TRUE(scene->CreateObjectByType(id, 3, objectName));
        if (out)
            *out = id;
        return *static_cast<ZPMesh*>(ZPIGObject::FromUid(id));
    }
    // A virtual mesh "pivoted" whose box part stands at the pivot and brings
    // the attributes given.
    void AddPivotedMesh(const Vector3& pivot, std::initializer_list<std::pair<const char*, const char*>> attributes)
    {
        auto resource = std::make_unique<BuiltInMeshResource>(MakeBuiltInMesh("box"));
        const float values[3] = {pivot.x, pivot.y, pivot.z};
        for (int i = 0; i < 3; ++i)
        {
            uint32_t bits;
            // Copies the bits of the float instead of converting its value: 1.0 must be stored as
            // 0x3F800000, not as the integer 1. The words lie four bytes apart, x at 20, y at 24
            // and z at 28.
            std::memcpy(&bits, &values[i], sizeof bits);
            resource->record.SetWord(uint32_t(20 + 4 * i), bits);
        }
        for (const auto& [key, value] : attributes)
            resource->attributes.SetString(key, value);
        // The geometry takes over the resource, and a negative id means it was not added. LoadLod
        // then finds the mesh by the name "pivoted".
        ASSERT_GE(geometry.meshes.AddNamedVirtualMesh("pivoted", std::move(resource)), 0);
    }
    // Returns an empty string when nothing was written, which is how the test of an unsaved object
    // recognises it. The text is copied before the buffer is freed.
    static std::string Written(ZPMesh& mesh)
    {
        char* buffer = nullptr;
        uint32_t length = 0;
        mesh.WriteToScript(buffer, length, nullptr);
        std::string text(buffer ? buffer : "", length);
        MemFree(buffer);
        return text;
    }
    // The block must name its object "m", since the lookup uses that name whatever the text says.
    ZPMesh& Read(const std::string& block)
    {
        EXPECT_TRUE(Scene().ParseSceneBuffer(block.c_str(), int32_t(block.size()), "test.scene"));
        ZPUID id;
        EXPECT_TRUE(geometry.FindObject(id, 3, "m"));
        return *static_cast<ZPMesh*>(ZPIGObject::FromUid(id));
    }

    Frustum frustum;
};

TEST_F(MeshObject, ANewObjectHasOneEmptyLevelAndIsCulled)
{
    ZPMesh& mesh = NewMesh("fresh");
    ASSERT_EQ(mesh.GetLodCount(), 1);
    int32_t ref[2];
    mesh.GetLodMesh(ref, 0);
    // A reference is a pair of mesh id and part; an id of -1 means the level holds no mesh.
    EXPECT_EQ(ref[0], -1);
    EXPECT_FLOAT_EQ(mesh.GetLodDistance(0), 0.0f);
    // 0x1441 sets bits 0, 6, 10 and 12. It is the same number as the 5185 in the dwflags line of a
    // written block.
    EXPECT_EQ(mesh.dwflags, 0x1441u);
    mesh.Process();
    EXPECT_EQ(mesh.GetChosenLevel(), 0);
    // The object has no mesh, so it is culled although its visible bit is set.
    EXPECT_FALSE(mesh.IsInFrustum(frustum));
    // Past the table: the default record, and setters do nothing.
    EXPECT_EQ(mesh.GetLodRecord(3), nullptr);
    EXPECT_EQ(mesh.GetLodFileName(3), nullptr);
    mesh.SetLodDistance(3, 7.0f);
    EXPECT_FLOAT_EQ(mesh.GetLodDistance(3), 0.0f);
}

TEST_F(MeshObject, TheFirstLevelFartherThanTheCameraIsChosenAndTheLastIsNeverCompared)
{
    ZPMesh& mesh = NewMesh("lods");
    mesh.SetLodCount(3);
    const char* files[3] = {"box", "sphere", "plane"};
    // The last distance is 0 on purpose: if it were compared like the others, no camera distance
    // could ever reach the plane.
    const float distances[3] = {10.0f, 30.0f, 0.0f};
    for (int32_t i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(mesh.LoadLod(i, files[i], 0, 0));
        mesh.SetLodDistance(i, distances[i]);
    }
    struct Case
    {
        float distance;
        int32_t level;
        const char* file;
    };
    const Case cases[] = {{5.0f, 0, "box"}, {9.99f, 0, "box"}, {10.0f, 1, "sphere"}, {20.0f, 1, "sphere"},
                          {100.0f, 2, "plane"}};
    // A level is taken when its distance is greater than the camera's. At 10 the first level
    // fails, as 10 is not greater than 10, and 30 wins, giving level 1. At 100 neither 10 nor 30
    // is enough, so the last level is used.
    for (const Case& c : cases)
    {
        // Without a graphics service the camera stands at the origin.
        mesh.SetPosition(Vector3(0.0f, 0.0f, c.distance));
        mesh.Process();
        EXPECT_EQ(mesh.GetChosenLevel(), c.level) << c.distance;
        int32_t ref[2];
        mesh.GetMeshRef(ref);
        EXPECT_STREQ(geometry.meshes.GetMeshName(ref[0]), c.file) << c.distance;
    }
    // Sorting is ascending and moves each mesh with its distance. The plane with 0 comes first,
    // which leaves the sphere in the last place, the one that is never compared.
    mesh.SortLods();
    EXPECT_FLOAT_EQ(mesh.GetLodDistance(0), 0.0f);
    EXPECT_FLOAT_EQ(mesh.GetLodDistance(1), 10.0f);
    EXPECT_FLOAT_EQ(mesh.GetLodDistance(2), 30.0f);
    EXPECT_STREQ(mesh.GetLodFileName(0), "plane");
}

TEST_F(MeshObject, InsertedLevelsGoAfterEqualDistancesAndHoldNoMesh)
{
    ZPMesh& mesh = NewMesh("insert");
    mesh.SetLodCount(2);
    ASSERT_TRUE(mesh.LoadLod(0, "box", 0, 0));
    ASSERT_TRUE(mesh.LoadLod(1, "sphere", 0, 0));
    mesh.SetLodDistance(0, 10.0f);
    mesh.SetLodDistance(1, 30.0f);
    struct Case
    {
        float distance;
        int32_t at;
    };
    // Each row inserts into the table the rows before it left.
    const Case cases[] = {{10.0f, 1}, {5.0f, 0}, {40.0f, 4}, {30.0f, 4}};
    for (const Case& c : cases)
    {
        // The pointer leads into the level table, so it is used only until the next insertion
        // shifts the records.
        MeshLodRecord* record = mesh.InsertLod(c.distance);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record, mesh.GetLodRecord(c.at)) << c.distance;
        // The new slot must be emptied, or it would keep the mesh of the record that was shifted
        // out of it.
        EXPECT_EQ(record->mesh[0], -1) << c.distance;
        EXPECT_FLOAT_EQ(record->distance, c.distance);
    }
    EXPECT_EQ(mesh.GetLodCount(), 6);
    // The meshes moved with their records.
    int32_t ref[2];
    // The box moved from 0 to 1 when 5 was put in front. The sphere moved twice, from 1 to 2 and
    // then to 3; the last two insertions came behind it.
    mesh.GetLodMesh(ref, 1);
    EXPECT_STREQ(geometry.meshes.GetMeshName(ref[0]), "box");
    mesh.GetLodMesh(ref, 3);
    EXPECT_STREQ(geometry.meshes.GetMeshName(ref[0]), "sphere");
    const float order[6] = {5.0f, 10.0f, 10.0f, 30.0f, 30.0f, 40.0f};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(mesh.GetLodDistance(i), order[i]) << i;
}

TEST_F(MeshObject, DeferredLevelsLoadAtShowTreeAndUnloadAtHideTree)
{
    ZPMesh& mesh = NewMesh("deferred");
    ZP_GEOMETRY::DeferredLoadingSwitch() = true;
    // With the switch on, the load succeeds by only noting the name. The lookups below show that
    // neither the level nor the mesh registry holds the box yet.
    ASSERT_TRUE(mesh.LoadLod(0, "box", 0, 0));
    ZP_GEOMETRY::DeferredLoadingSwitch() = false;
    int32_t ref[2];
    mesh.GetMeshRef(ref);
    EXPECT_EQ(ref[0], -1);
    EXPECT_TRUE(mesh.LodNamesPending());
    EXPECT_EQ(geometry.meshes.FindByName("box"), -1);

    mesh.ShowTree(false);
    EXPECT_FALSE(mesh.LodNamesPending());
    mesh.GetLodMesh(ref, 0);
    const int32_t id = geometry.meshes.FindByName("box");
    ASSERT_GE(id, 0);
    // The level must hold the very id under which the registry knows the box.
    EXPECT_EQ(ref[0], id);

    // Hiding gives up the mesh but keeps its name as pending, and that name is what lets the next
    // ShowTree load it again.
    mesh.HideTree(false);
    EXPECT_TRUE(mesh.LodNamesPending());
    mesh.GetLodMesh(ref, 0);
    EXPECT_EQ(ref[0], -1);
    // The next ShowTree loads it again.
    mesh.ShowTree(false);
    mesh.GetLodMesh(ref, 0);
    EXPECT_GE(ref[0], 0);
}

TEST_F(MeshObject, ASetupIsCopiedToTheMeshTheKeyNames)
{
    ZPMesh& source = NewMesh("source");
    source.SetLodCount(2);
    ASSERT_TRUE(source.LoadLod(0, "box", 0, 0));
    ASSERT_TRUE(source.LoadLod(1, "sphere", 0, 0));
    source.SetLodDistance(0, 10.0f);
    source.SetLodDistance(1, 30.0f);
    source.SetMainXShader("system\\xshader\\glass.xshader");
    ZPUID targetId;
    ZPMesh& target = NewMesh("target", &targetId);
    // The target starts with more levels and a different mesh, so anything left over from its old
    // table would show after the copy.
    target.SetLodCount(3);
    ASSERT_TRUE(target.LoadLod(2, "plane", 0, 0));

    ZPUID nothing = targetId;
    // Builds an id that no object has. The key must then be refused and the target left as it was.
    nothing.object += 1000;
    EXPECT_FALSE(source.HandleEditorKey(int32_t(nothing.object), 0));
    EXPECT_EQ(target.GetLodCount(), 3);

    // The key value is the object number of the target, and the source is the object the call is
    // made on. The copy replaces the whole table, so the target goes from three levels to two.
    EXPECT_TRUE(source.HandleEditorKey(int32_t(targetId.object), 0));
    ASSERT_EQ(target.GetLodCount(), 2);
    const char* files[2] = {"box", "sphere"};
    const float distances[2] = {10.0f, 30.0f};
    for (int32_t i = 0; i < 2; ++i)
    {
        EXPECT_STREQ(target.GetLodFileName(i), files[i]) << i;
        EXPECT_FLOAT_EQ(target.GetLodDistance(i), distances[i]) << i;
    }
    EXPECT_STREQ(target.GetMainXShader(), "system\\xshader\\glass.xshader");
    // The source keeps its own levels.
    EXPECT_STREQ(source.GetLodFileName(1), "sphere");
    // Only the target's third level used the plane, so replacing the table must also release that
    // mesh.
    EXPECT_EQ(geometry.meshes.FindByName("plane"), -1);
}

// A level linked to a model object is named by that model and its index in
// its file, in the written block too; a model number the file lacks links
// nothing and the level is named by its mesh again.
TEST_F(MeshObject, ALevelLinkedToAModelIsNamedByTheModel)
{
    ZP_IO_SERVICE files((SourceDir() + "/data").c_str());
    // Makes the file service global for this test only. It is declared after the service, so the
    // global is put back before the service is destroyed.
    ScopedGlobal<ZP_IO_SERVICE> useFiles(g_ioService, &files);
    ZPUID model;
    ASSERT_TRUE(geometry.meshes.LoadModelUid("Resources\\Test\\with_model.g", false, 0, model));
    ZPMesh& mesh = NewMesh("linked");
    mesh.SetLodCount(2);
    ASSERT_TRUE(mesh.LoadLod(1, "sphere", 0, 0));
    mesh.SetLodLinkedObject(1, model, 0);
    EXPECT_STREQ(mesh.GetLodFileName(1), "marker");
    EXPECT_EQ(mesh.GetLodPart(1), 0);
    // The written level line uses the model's name as well, so a linked level is saved by its
    // model and not by "sphere".
    EXPECT_NE(Written(mesh).find("\t\"marker\" 0 "), std::string::npos) << Written(mesh);
    // Levels past the table are ignored.
    mesh.SetLodLinkedObject(5, model, 0);
    EXPECT_EQ(mesh.GetLodCount(), 2);

    // Index 1 does not exist in the model's file. The old link is cleared rather than kept, and
    // the level goes by its own mesh again.
    mesh.SetLodLinkedObject(1, model, 1);
    EXPECT_TRUE(mesh.GetLodRecord(1)->linked.IsNull());
    EXPECT_STREQ(mesh.GetLodFileName(1), "sphere");
    // A model that is gone no longer names the level.
    mesh.SetLodLinkedObject(1, model, 0);
    ASSERT_FALSE(mesh.GetLodRecord(1)->linked.IsNull());
    ZPUID gone = model;
    gone.object += 1000;
    // Writes the stale id straight into the record, so the link is not null but leads nowhere. The
    // name must therefore depend on finding the model, not just on a link being set.
    mesh.GetLodRecord(1)->linked = gone;
    EXPECT_STREQ(mesh.GetLodFileName(1), "sphere");
}

TEST_F(MeshObject, AMeshMovesTheObjectToItsPivotAndKeepsTheObjectsOwnAttributes)
{
    AddPivotedMesh(Vector3(1.0f, 2.0f, 3.0f), {{"lighting", "0"}, {"colour", "mesh"}, {"twosided", "1"}});
    ZPMesh& mesh = NewMesh("pivot");
    // The object's colour is set before the load, so the mesh's attributes meet a key that already
    // exists and must not replace it. Keys the object lacks, such as lighting, are taken over.
    mesh.attributes.SetString("colour", "object");
    ASSERT_TRUE(mesh.LoadLod(0, "pivoted", 0, 0));
    Vector3 at;
    mesh.GetPosition(at);
    EXPECT_FLOAT_EQ(at.x, 1.0f);
    EXPECT_FLOAT_EQ(at.y, 2.0f);
    EXPECT_FLOAT_EQ(at.z, 3.0f);
    EXPECT_STREQ(mesh.attributes.GetString("colour"), "object");
    EXPECT_STREQ(mesh.attributes.GetString("lighting"), "0");
    // The mesh's flags reached the object.
    EXPECT_EQ(mesh.dwflags & (1u << 6), 0u);
    EXPECT_NE(mesh.dwflags & (1u << 11), 0u);
    EXPECT_TRUE(mesh.ResetPosition());

    // In a block, coords read after mesh_lods place it again.
    ZPMesh& read = Read("gobj \"m\" \n{\n\tmesh_lods 1\n\t\"pivoted\" 0 0.0\n\tcoords 4,5,6,0,0,0\n}\n");
    read.GetPosition(at);
    // The pivot alone would have left x at 1 and z at 3.
    EXPECT_FLOAT_EQ(at.x, 4.0f);
    EXPECT_FLOAT_EQ(at.z, 6.0f);
}

TEST_F(MeshObject, AlphaMovesTheObjectBetweenTheListsAndIsClamped)
{
    ZPMesh& mesh = NewMesh("alpha");
    ASSERT_TRUE(mesh.LoadLod(0, "box", 0, 0));
    mesh.SetPosition(Vector3(0.0f, 0.0f, 10.0f));
    // The object has to be in the scene's lists before a change of list can be seen; group 0 is
    // the opaque list and group 1 the transparent one.
    mesh.AddToScene();
    ASSERT_EQ(mesh.renderGroup, 0u);
    struct Case
    {
        float value;
        float stored;
        bool transparent;
        bool visible;
    };
    // Values are clamped to the range 0 to 1, so 2 is stored as 1 and counts as opaque. At 0 the
    // object is transparent and culled too, and the last row checks that it comes back from there.
    const Case cases[] = {{0.5f, 0.5f, true, true},   {1.0f, 1.0f, false, true}, {2.0f, 1.0f, false, true},
                          {-1.0f, 0.0f, true, false}, {0.0f, 0.0f, true, false}, {1.0f, 1.0f, false, true}};
    for (const Case& c : cases)
    {
        mesh.SetAlpha(c.value, false);
        EXPECT_FLOAT_EQ(mesh.GetAlpha(), c.stored) << c.value;
        EXPECT_EQ(mesh.IsTransparent(), c.transparent) << c.value;
        EXPECT_EQ(mesh.renderGroup, c.transparent ? 1u : 0u) << c.value;
        EXPECT_EQ(mesh.IsInFrustum(frustum), c.visible) << c.value;
    }
    // Forced transparency also moves it, and alpha 1 then keeps it there.
    mesh.SetForceTransparent(true);
    // Alpha is still 1 from the last row, so the move is due to the forced flag alone.
    EXPECT_EQ(mesh.renderGroup, 1u);
}

TEST_F(MeshObject, TheClipDistanceCullsAtItsLengthAndFallsBackToTheMeshs)
{
    ZPMesh& mesh = NewMesh("clip");
    ASSERT_TRUE(mesh.LoadLod(0, "box", 0, 0));
    mesh.attributes.SetString("clipdistance", "50");
    // Editing the attribute changes only its text; this call turns the text into the limit that
    // culling uses.
    mesh.OnAttributesChanged();
    struct Case
    {
        float distance;
        bool visible;
    };
    // The limit itself is already too far. The distance is taken to the object's position and not
    // to its nearest face: at 50 the near face of the box lies at 49.5, yet the box is culled.
    for (const Case& c : {Case{49.9f, true}, Case{50.0f, false}, Case{80.0f, false}})
    {
        mesh.SetPosition(Vector3(0.0f, 0.0f, c.distance));
        EXPECT_EQ(mesh.IsInFrustum(frustum), c.visible) << c.distance;
    }
    // Without the attribute the limit is gone (a built-in mesh has none).
    mesh.attributes.RemoveAt(mesh.attributes.Find("clipdistance"));
    mesh.OnAttributesChanged();
    // A limit of -1 means there is none. The object still stands at 80, where the last row culled
    // it, so it is visible again only because the limit has gone.
    EXPECT_FLOAT_EQ(mesh.GetClipDistance(), -1.0f);
    EXPECT_TRUE(mesh.IsInFrustum(frustum));
}

TEST_F(MeshObject, PickingSkipsHiddenUnpickableAndInvisibleObjectsWithTheirChildren)
{
    ZPUID parentId, childId;
    ZPMesh& parent = NewMesh("parent", &parentId);
    ZPMesh& child = NewMesh("child", &childId);
    ASSERT_TRUE(parent.LoadLod(0, "box", 0, 0));
    ASSERT_TRUE(child.LoadLod(0, "box", 0, 0));
    parent.SetPosition(Vector3(0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(scene->AttachObject(parentId, childId, false, true));
    child.SetPosition(Vector3(3.0f, 0.0f, 0.0f));
    // The segment misses the parent and meets the child's near face at 2.5.
    const Vector3 from(3.0f, 0.0f, -3.0f), to(3.0f, 0.0f, 3.0f);
    struct Case
    {
        uint32_t set, clear;
        float distance;
    };
    // The rows change the parent's flags only. Bit 24 or bit 18 set, or bit 0 cleared, each takes
    // the child out of the pick as well, although the child's own flags stay as they were.
    const Case cases[] = {{0, 0, 2.5f}, {1u << 24, 0, -1.0f}, {1u << 18, 0, -1.0f}, {0, 1u, -1.0f}};
    const uint32_t flags = parent.dwflags;
    for (const Case& c : cases)
    {
        // Starts from the saved flags each time, so one row's change does not carry over into the
        // next.
        parent.dwflags = (flags | c.set) & ~c.clear;
        ZPUID hit;
        const float d = parent.PickByRay(hit, from, to, nullptr);
        EXPECT_NEAR(d, c.distance, 1e-4f) << c.set << " " << c.clear;
        if (c.distance >= 0.0f)
        {
            EXPECT_EQ(hit, childId);
        }
    }
    parent.dwflags = flags;
    // The object alone: its own box only.
    EXPECT_LT(parent.RayHitDistance(from, to, nullptr), 0.0f);
    EXPECT_NEAR(parent.RayHitDistance(Vector3(0, 0, -3), Vector3(0, 0, 3), nullptr), 2.5f, 1e-4f);
}

TEST_F(MeshObject, OwnBitSettersLeaveTheChildrenAlone)
{
    ZPUID parentId, childId;
    ZPMesh& parent = NewMesh("parent", &parentId);
    ZPMesh& child = NewMesh("child", &childId);
    ASSERT_TRUE(scene->AttachObject(parentId, childId, false, true));
    // The whole flag word is compared later, so a setter that touched a different bit of the child
    // would be noticed too.
    const uint32_t childFlags = child.dwflags;
    using Setter = void (ZPMesh::*)(bool);
    const struct
    {
        Setter set;
        uint32_t bit;
    } setters[] = {{&ZPMesh::SetSelectedFlagLocal, 1u << 9}, {&ZPMesh::SetVisibleLocal, 1u << 0},
                   {&ZPMesh::SetDwFlagBit7Local, 1u << 7},   {&ZPMesh::SetDwFlagBit1Local, 1u << 1},
                   {&ZPMesh::SetDwFlagBit2Local, 1u << 2},   {&ZPMesh::SetFollowCameraLocal, 1u << 3},
                   {&ZPMesh::SetDwFlagBit4Local, 1u << 4},   {&ZPMesh::SetDwFlagBit6Local, 1u << 6}};
    for (const auto& s : setters)
        for (bool on : {true, false})
        {
            (parent.*s.set)(on);
            EXPECT_EQ((parent.dwflags & s.bit) != 0, on) << s.bit;
            EXPECT_EQ(child.dwflags, childFlags) << s.bit;
        }
}

TEST_F(MeshObject, APlainObjectWritesExactlyItsLines)
{
    ZPMesh& mesh = NewMesh("plain");
    ASSERT_TRUE(mesh.LoadLod(0, "box", 0, 0));
    mesh.SetPosition(Vector3(1.0f, 2.0f, 3.0f));
    mesh.plvl = -1;
    mesh.attributes.SetString("k", "v");
    // The comparison is exact, so the uneven layout counts: the header line ends in a bare
    // newline, some lines end in a semicolon, and one key appears twice. The uid is written as two
    // signed numbers, the serial before the object.
    const std::string expected = "gobj \"plain\" \n{\r\n"
                                 "\tisrotate 0, 0, 0;\r\n\trotate 0.000000, 0.000000, 0.000000;\r\n"
                                 "\tapllyfluctuationtochildren 0;\r\n\tisfluctuation 0, 0, 0;\r\n"
                                 "\tfluctuation 0.000000, 0.000000, 0.000000;\r\n"
                                 "\tfluctuationamplitude 0.000000, 0.000000, 0.000000;\r\n"
                                 "\tapllyfluctuationtochildren 0;\r\n\ttransparent_final 0;\r\n"
                                 "\tuid " +
                                 std::to_string(int32_t(mesh.uid.serial)) + " " +
                                 std::to_string(int32_t(mesh.uid.object)) +
                                 "\r\n"
                                 "\tdwflags 5185\r\n"
                                 "\tmesh_lods 1\r\n\t\"box\" 0 0.000000\r\n"
                                 "\tcoords 1.000000,2.000000,3.000000,0.000000,0.000000,0.000000\r\n"
                                 "\tfragmentshader \"system\\fragment\\default.fr\"\r\n"
                                 "\ttransparentshader \"system\\xshader\\transparent.xshader\";\r\n"
                                 "\talphainrendertoshadowmap 0;\r\n"
                                 "\tblockshader \"system\\xshader\\default.xshader\"\r\n"
                                 "\tlights_num 4\r\n"
                                 "\tattr \"k\" \"v\"\r\n"
                                 "}\r\n\r\n";
    EXPECT_EQ(Written(mesh), expected);
    // Not saved: nothing at all.
    mesh.dwflags |= 1u << 22;
    EXPECT_EQ(Written(mesh), "");
}

TEST_F(MeshObject, LevelFileNamesAreWrittenFromTheResourcesFolderOn)
{
    struct Case
    {
        const char* given;
        const char* written;
    };
    // The name is cut at the first "resources" in lower case, so "c:\\game\\" is dropped. The
    // match may begin inside a word, which is why "xresources" loses its x. "resource" is too
    // short to match and "Resources" differs in case, so both stay whole.
    const Case cases[] = {{"c:\\game\\resources\\props\\a.g", "resources\\props\\a.g"},
                          {"resources\\props\\a.g", "resources\\props\\a.g"},
                          {"xresources", "resources"},
                          {"resource", "resource"},
                          {"d:\\Resources\\b.g", "d:\\Resources\\b.g"}};
    ZPMesh& mesh = NewMesh("paths");
    for (const Case& c : cases)
    {
        // These paths need not exist: a deferred load only notes the name, and the name is what
        // gets written.
        ZP_GEOMETRY::DeferredLoadingSwitch() = true;
        ASSERT_TRUE(mesh.LoadLod(0, c.given, 0, 0));
        ZP_GEOMETRY::DeferredLoadingSwitch() = false;
        const std::string line = std::string("\t\"") + c.written + "\" 0 0.000000\r\n";
        EXPECT_NE(Written(mesh).find(line), std::string::npos) << c.given;
    }
}

TEST_F(MeshObject, BlockLinesReachTheObject)
{
    // The values use commas, commas with spaces and plain spaces as separators, and all of them
    // must be read. 513 is 512 plus 1, so it asks for bit 9 as well as bit 0.
    ZPMesh& mesh = Read("gobj \"m\" \n{\n\tdwflags 513\n\tauv 1,0.5, 0.25\n\truvparams 1,0.1 0.2 0.3\n"
                        "\tuvwave 1,1,2,3,4,5,6\n\tshadow_texture \"s.t\",0.5,0.25\n\tlights_num 2\n"
                        "\talphainrendertoshadowmap 1;\n\tattr \"clipdistance\" \"12\"\n}\n");
    // Bit 9 (selected) is never loaded.
    EXPECT_EQ(mesh.dwflags, 1u);
    EXPECT_TRUE(mesh.IsAnimateUV(1));
    float du, dv;
    mesh.GetAnimateUV(du, dv, 1);
    EXPECT_FLOAT_EQ(du, 0.5f);
    EXPECT_FLOAT_EQ(dv, 0.25f);
    // The centre and speed are stored although rotation is off: reading ruvparams does not switch
    // it on.
    EXPECT_FALSE(mesh.IsRotateUV(1));
    EXPECT_FLOAT_EQ(mesh.GetRotateUVCentreU(1), 0.1f);
    EXPECT_FLOAT_EQ(mesh.GetRotateUVCentreV(1), 0.2f);
    EXPECT_FLOAT_EQ(mesh.GetRotateUVSpeed(1), 0.3f);
    float x, y, z;
    mesh.GetUVWaveB(1, x, y, z);
    // The line gives the stage and then six values. GetUVWaveB returns the last three, 4, 5 and 6,
    // so z is 6.
    EXPECT_FLOAT_EQ(z, 6.0f);
    EXPECT_STREQ(mesh.GetShadowTextureName(), "s.t");
    EXPECT_FLOAT_EQ(mesh.GetShadowTextureParamB(), 0.25f);
    EXPECT_EQ(mesh.GetLightsNum(), 2);
    EXPECT_TRUE(mesh.GetAlphaInShadowMap());
    // No call to OnAttributesChanged is needed here, because the steps that close a fully read
    // block apply the attributes.
    EXPECT_FLOAT_EQ(mesh.GetClipDistance(), 12.0f);
    const std::string text = Written(mesh);
    EXPECT_NE(text.find("\tauv 1,0.500000, 0.250000\r\n\tuvwave 1,1.000000,2.000000,3.000000,4.000000,5.000000,"
                        "6.000000\r\n"),
              std::string::npos)
        << text;
    // The rotate flag is off, so no ruvparams line.
    EXPECT_EQ(text.find("ruvparams"), std::string::npos);
}

// A material whose parameters default to "speed" 1.5 and "tint" "red".
class DefaultsMaterial : public ZPXShaderClass
{
public:
    // Sets both keys whether or not they are present, so a value already stored under one of them
    // is replaced.
    void SetParams(ZP_ATTRIBUTES* attributes) override
    {
        attributes->SetString("speed", "1.5");
        attributes->SetString("tint", "red");
    }
};

TEST_F(MeshObject, AMaterialWritesItsDefaultParametersIntoTheRenderRecord)
{
    ZPUID id;
    ZPMesh& mesh = NewMesh("material", &id);
    // A reference to the live record, so what the material writes later can be read through it.
    ZP_ATTRIBUTES& record = mesh.GetMeshRecord().attributes;
    record.SetString("kept", "1");
    DefaultsMaterial material;
    // Assigning the material runs its SetParams on the object's render record. The object keeps
    // the pointer itself, which is why the material is taken away again before it goes out of
    // scope.
    geometry.SetObjectXShaderClass(id, &material, false);
    EXPECT_EQ(mesh.GetXShaderClass(), &material);
    EXPECT_STREQ(record.GetString("speed"), "1.5");
    EXPECT_STREQ(record.GetString("tint"), "red");
    EXPECT_STREQ(record.GetString("kept"), "1");
    // Taking the material away writes nothing.
    record.SetString("speed", "3");
    geometry.SetObjectXShaderClass(id, nullptr, false);
    EXPECT_EQ(mesh.GetXShaderClass(), nullptr);
    EXPECT_STREQ(record.GetString("speed"), "3");
}

TEST_F(MeshObject, AChildLineEndsTheObjectsOwnReading)
{
    // The clip distance stands before the child line, so the attribute itself is read and only its
    // effect is missing.
    ZPMesh& mesh = Read("gobj \"m\" \n{\n\tattr \"clipdistance\" \"12\"\n\tchild gobj \"inner\" \n{\n}\n"
                        "\tattr \"late\" \"1\"\n}\n");
    // The closing steps did not run: the clip distance waits for the next
    // attribute change.
    EXPECT_FLOAT_EQ(mesh.GetClipDistance(), -1.0f);
    EXPECT_EQ(mesh.children.GetCount(), 1u);
    // Applies the stored "12", which shows that the attribute survived the early end of the
    // reading.
    mesh.OnAttributesChanged();
    EXPECT_FLOAT_EQ(mesh.GetClipDistance(), 12.0f);
}

TEST_F(MeshObject, DnFactorIsClampedAndWaterScaleComesAndGoes)
{
    ZPMesh& mesh = NewMesh("dn");
    struct Case
    {
        const char* value;
        float stored;
    };
    // Values outside 0 to 1 are clamped: -0.5 is stored as 0 and 3 as 1, while 0.25 is kept.
    for (const Case& c : {Case{"-0.5", 0.0f}, Case{"3", 1.0f}, Case{"0.25", 0.25f}})
    {
        mesh.attributes.SetString("dnfactor", c.value);
        mesh.OnAttributesChanged();
        EXPECT_FLOAT_EQ(mesh.GetMeshRecord().dnfactor, c.stored) << c.value;
    }
    mesh.attributes.SetString("water_scale", "2.5");
    mesh.OnAttributesChanged();
    // The flag, not the number, tells whether a water scale applies. Removing the attribute must
    // clear the flag.
    EXPECT_TRUE(mesh.GetMeshRecord().hasWaterScale);
    EXPECT_FLOAT_EQ(mesh.GetMeshRecord().waterScale, 2.5f);
    mesh.attributes.RemoveAt(mesh.attributes.Find("water_scale"));
    mesh.OnAttributesChanged();
    EXPECT_FALSE(mesh.GetMeshRecord().hasWaterScale);
}

TEST_F(MeshObject, BrokenBlocksAreReadWithoutHarm)
{
    // The blocks hold a negative and a huge level count, a missing mesh with a cut off level line,
    // stages out of range, blocks that never close, and a keyword with nothing after it.
    const char* const blocks[] = {
        "gobj \"m\" \n{\n\tmesh_lods -5\n}\n",
        "gobj \"m\" \n{\n\tmesh_lods 100000\n}\n",
        "gobj \"m\" \n{\n\tmesh_lods 3\n\t\"nothing.g\" 9\n}\n",
        "gobj \"m\" \n{\n\tauv 9,1,1\n\truvparams -1,1 1 1\n\tuvwave 77\n",
        "gobj \"m\" \n{\n\tfile \"box\" 5\n\tcoords 1,2\n",
        "gobj",
    };
    for (const char* block : blocks)
    {
        const std::string text(block);
        // The result is not checked, as a broken block may be refused or read in part; what
        // matters is that the call returns. The blocks go into one scene, one after another.
        Scene().ParseSceneBuffer(text.c_str(), int32_t(text.size()), "broken.scene");
    }
    ZPUID id;
    // At least one of the broken blocks must still have produced its object.
    ASSERT_TRUE(geometry.FindObject(id, 3, "m"));
}

} // namespace
