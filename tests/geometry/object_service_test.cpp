// The geometry service's object management: deletion, lookup, suspension,
// commands and models.
#include "geometry/geometry_test_support.h"

#include "zp_model_source.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_heap.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

using namespace geometry_test;

namespace {

using ObjectService = GeometryTest;

// A mesh object that records how its part was bound.
class FakeMesh : public PlainSceneObject, public MeshPartBinding
{
public:
    explicit FakeMesh(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "FakeMesh") {}
    // The cast to the binding base is needed because the class has two bases: the caller receives
    // a void pointer and must get the address of the MeshPartBinding part. The null check comes
    // before the std::string, which may not be built from null.
    void* GetInterface(const char* name) override
    {
        return name && std::string(name) == MESH_INTERFACE ? static_cast<MeshPartBinding*>(this)
                                                           : PlainSceneObject::GetInterface(name);
    }
    bool SetMeshPart(int32_t slot, const char* file, int32_t part, int32_t flag) override
    {
        // Joins the arguments as slot:file:part:flag, for instance "0:ship.mdl:1:5", so a test
        // checks all four with one comparison.
        binding = std::to_string(slot) + ":" + file + ":" + std::to_string(part) + ":" + std::to_string(flag);
        return true;
    }
    std::string binding;
};

// Groups, locators and tracks that record what the model gave them.
class FakeNode : public PlainSceneObject, public ModelLoadTarget
{
public:
    // One class serves several kinds: the tests register it for kinds 5, 7 and 17 and read back
    // the member that suits the kind.
    explicit FakeNode(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "FakeNode") {}
    void* GetInterface(const char* name) override
    {
        return name && std::string(name) == MODEL_TARGET_INTERFACE ? static_cast<ModelLoadTarget*>(this)
                                                                   : PlainSceneObject::GetInterface(name);
    }
    void TakeModelNode(const ModelRecord&, int32_t index) override { node = index; }
    bool ReadModelData(const char* file, int32_t index) override
    {
        data = std::string(file) + ":" + std::to_string(index);
        return true;
    }
    // Starts at -1, which no list index can be, so a node that was never given its index does not
    // pass for index 0.
    int32_t node = -1;
    std::string data;
};

// A model source with one fixed model: two mesh parts, two nodes and a camera track. It counts
// acquires against releases, so a test can see whether the service gave back what it took.
class FakeModels : public ModelSource
{
public:
    FakeModels()
    {
        AddItem(model.meshParts, "hull", {1, 0, 0}, {"dwNode", "1", "dwParent", "-1"});
        // The parent is given as a dwNode value and not as a list position: 1 names the hull,
        // which stands at index 0.
        AddItem(model.meshParts, "mast", {0, 2, 0}, {"dwNode", "2", "dwParent", "1"});
        // This node and the next carry the same two keys in opposite order and different case,
        // because the position of "group" decides what kind of object comes out.
        AddItem(model.nodes, "anchor", {0, 0, 5}, {"GROUP", "x", "lod", "1"});
        AddItem(model.nodes, "rig", {3, 0, 0}, {"lod", "1", "group", "x"});
        // The item has no name of its own but a "name" attribute, from which the track object gets
        // its name.
        AddItem(model.cameraTracks, "", {}, {"name", "fly"});
    }
    const ModelRecord* AcquireModel(const char* file, int32_t) override
    {
        // Any other file name yields null and leaves the count alone, so a failed acquire must not
        // be followed by a release.
        if (std::string(file) != "ship.mdl")
            return nullptr;
        ++references;
        return &model;
    }
    void ReleaseModel(const ModelRecord*) override { --references; }

    ModelRecord model;
    int references = 0;

private:
    // Fills one item and keeps its attributes alive. The pairs alternate between key and value.
    void AddItem(CDynamicArray<ModelItem>& items, const char* name, Vector3 at, std::vector<const char*> pairs)
    {
        auto attributes = std::make_unique<ZP_ATTRIBUTES>();
        // The bound i + 1 keeps the read of the value inside the vector; with three entries the
        // first two form a pair and the lone third is ignored.
        for (size_t i = 0; i + 1 < pairs.size(); i += 2)
            attributes->AddString(pairs[i], pairs[i + 1]);
        ModelItem& item = items.AddNew();
        item.name = name;
        item.position = at;
        item.rotation = Vector3(0.0f, 0.5f, 0.0f);
        // The item receives a bare pointer while m_attributes owns the object. Moving the
        // unique_ptr leaves the object at its address, so the pointer stays good even when the
        // vector grows.
        item.attributes = attributes.get();
        m_attributes.push_back(std::move(attributes));
    }
    std::vector<std::unique_ptr<ZP_ATTRIBUTES>> m_attributes;
};

class ModelTest : public GeometryTest
{
protected:
    // Runs after the members are built, so models exists by the time the service learns of it.
    ModelTest() { geometry.SetModelSource(&models); }
    // The body runs before the members are destroyed, and the base with its geometry goes last;
    // without this the service would keep a pointer to a destroyed source.
    ~ModelTest() override { geometry.SetModelSource(nullptr); }

    // Counts the ids in allObjects that still lead to an object, so an entry left behind by a
    // deleted object is not taken for a live one.
    uint32_t LiveObjects()
    {
        uint32_t n = 0;
        ZPUID id;
        for (bool more = geometry.allObjects.First(id); more; more = geometry.allObjects.Next(id))
            n += ZPIGObject::FromUid(id) ? 1 : 0;
        return n;
    }

    FakeModels models;
    // Kinds 3, 5 and 7 are set up for all model tests. Kind 17 is left to each test, because one
    // of them needs it to fail.
    ScopedTypeConstructor mesh{3, &Construct<FakeMesh>};
    ScopedTypeConstructor group{5, &Construct<FakeNode>};
    ScopedTypeConstructor locator{7, &Construct<FakeNode>};
};

} // namespace

TEST_F(ObjectService, DeletingACallersObjectOnlyRevokesItsId)
{
    // Lives on the stack and is handed to the service as a ready object, so deletion may not free
    // it.
    PlainSceneObject own(&geometry);
    ZPUID id;
    ASSERT_TRUE(geometry.CreateObjectByType(id, 54, nullptr, &own));
    // No name was passed, so the object was given this one.
    EXPECT_EQ(own.name, "custom class");
    geometry.DeleteObject(id);
    EXPECT_EQ(ZPIGObject::FromUid(id), nullptr);
    EXPECT_FALSE(geometry.allObjects.Contains(id));
    // Using the object after the deletion shows that it is still intact; what ended is the link
    // from the id to it.
    own.SetVisible(false, false);
    EXPECT_EQ(own.dwflags, 0u);
}

TEST_F(ObjectService, DeletingRemovesTheObjectFromItsKindList)
{
    ZPUID locator = Make("l", "GeoTestLocator");
    EXPECT_TRUE(geometry.locators.Contains(locator));
    // A round trip through suspension takes the locator out of its kind list and puts it back, so
    // the deletion has to work on the restored entry.
    geometry.SuspendObject(locator, true);
    geometry.SuspendObject(locator, false);
    geometry.DeleteObject(locator);
    EXPECT_FALSE(geometry.locators.Contains(locator));
    EXPECT_FALSE(geometry.allObjects.Contains(locator));
    EXPECT_EQ(ZPIGObject::FromUid(locator), nullptr);
    // A stale id is only taken off the suspended list.
    geometry.suspended.Add(locator, false);
    geometry.DeleteObject(locator);
    EXPECT_TRUE(geometry.suspended.IsEmpty());
}

// Objects made one after another by class name carry that name as one
// shared text, and keep it right past the most shares a text can count,
// whatever other classes are made between them.
TEST_F(ObjectService, ObjectsMadeByClassNameShareTheNameText)
{
    std::vector<ZPUID> ids;
    // Makes 707 objects: 700 of the main class, and a locator at 0, 100 and so on up to 600, seven
    // in total.
    for (int i = 0; i < 700; ++i)
    {
        ids.push_back(Make(nullptr, "GeoTestObject"));
        if (i % 100 == 0)
            ids.push_back(Make("l", "GeoTestLocator"));
    }
    size_t shared = 0;
    const char* previous = nullptr;
    for (const ZPUID& id : ids)
    {
        const ZPIGObject& object = Obj(id);
        // Locators are told apart by their name and skipped before previous is updated, so the
        // objects on both sides of one are still compared with each other.
        if (object.name == "l")
        {
            EXPECT_EQ(object.className, "GeoTestLocator");
            continue;
        }
        ASSERT_EQ(object.className, "GeoTestObject");
        ASSERT_EQ(object.name, "GeoTestObject") << "an object made without a name takes its class's";
        // Compares addresses, not characters: equal pointers mean one shared text, where two equal
        // copies would not count.
        shared += object.className.GetPointer() == previous ? 1 : 0;
        previous = object.className.GetPointer();
        EXPECT_GE(object.className.GetShareCount(), 2u);
    }
    // The first object has no predecessor, so 699 is the highest possible count. The limit of 690
    // leaves room for the places where a full text is given up and a new one begun.
    EXPECT_GE(shared, 690u) << "all but a few objects share their neighbour's text";
}

TEST_F(ObjectService, LookupByNameIsExactAndSkipsSuspendedObjects)
{
    ZPUID a = Make("Alpha", "GeoTestLocator"), b = Make("Beta", "GeoTestLocator");
    ZPUID out;
    // The first miss is due to letter case alone, the second to the kind alone; each differs from
    // a stored object in one point.
    EXPECT_FALSE(geometry.FindObject(out, 7, "alpha"));
    EXPECT_FALSE(geometry.FindObject(out, 3, "Alpha"));
    ASSERT_TRUE(geometry.FindObject(out, 7, "Beta"));
    EXPECT_EQ(out, b);
    // A null name matches any object of the kind, and the first one made is returned.
    ASSERT_TRUE(geometry.FindObject(out, 7, nullptr));
    EXPECT_EQ(out, a);
    geometry.SuspendObject(a, true);
    EXPECT_FALSE(geometry.FindObject(out, 7, "Alpha"));
}

TEST_F(ObjectService, NextOfKindWalksTheAllObjectsList)
{
    ZPUID a = Make("a", "GeoTestLocator"), other = Make("o"), b = Make("b", "GeoTestLocator");
    ZPUID out;
    // The object between a and b is of another kind and is stepped over.
    ASSERT_TRUE(geometry.FindNextObjectOfKind(out, a));
    EXPECT_EQ(out, b);
    EXPECT_FALSE(geometry.FindNextObjectOfKind(out, b));
    geometry.SuspendObject(other, true);
    // The start object is suspended and so no longer in the list that is walked; the search has no
    // place to go on from and answers false.
    EXPECT_FALSE(geometry.FindNextObjectOfKind(out, other));
    geometry.DeleteObject(a);
    EXPECT_FALSE(geometry.FindNextObjectOfKind(out, b));
}

TEST_F(ObjectService, SuspendingAGroupHidesAndRestoresItsSubtree)
{
    // The middle object is a locator, so the test also covers the kind list, and the leaf below it
    // shows that the walk goes deeper than direct children.
    ZPUID top = Make("top"), mid = Make("mid", "GeoTestLocator"), leaf = Make("leaf");
    ASSERT_TRUE(Obj(top).AttachChild(mid, true, 0));
    ASSERT_TRUE(Obj(mid).AttachChild(leaf, true, 0));
    // The three objects get different render groups, 0, 1 and 2, so that a group lost during
    // suspension would show after the return.
    geometry.AddObjectToScene(&Obj(top), 0);
    geometry.AddObjectToScene(&Obj(mid), 1);
    geometry.AddObjectToScene(&Obj(leaf), 2);
    // Just the top is named; its descendants must follow through the parent links.
    geometry.SuspendObject(top, true);
    for (const ZPUID& id : {top, mid, leaf})
    {
        EXPECT_FALSE(geometry.allObjects.Contains(id));
        EXPECT_TRUE(geometry.suspended.Contains(id));
        EXPECT_EQ(Obj(id).sceneIndex, -1);
    }
    EXPECT_FALSE(geometry.locators.Contains(mid));
    EXPECT_EQ(ZPRenderable::GetSceneList().GetCount(), 0u);
    geometry.SuspendObject(top, false);
    EXPECT_TRUE(geometry.suspended.IsEmpty());
    EXPECT_TRUE(geometry.locators.Contains(mid));
    EXPECT_EQ(ZPRenderable::GetSceneList().GetCount(), 3u);
    // Suspension takes an object out of the scene list but must remember its group, otherwise it
    // would come back in the wrong one.
    EXPECT_EQ(Obj(mid).renderGroup, 1u);
    EXPECT_EQ(Obj(leaf).renderGroup, 2u);
    EXPECT_NE(Obj(leaf).sceneIndex, -1);
}

TEST_F(ObjectService, CommandsReachOnlyValidObjects)
{
    struct Answering : PlainSceneObject
    {
        using PlainSceneObject::PlainSceneObject;
        // Mixes all three arguments so that a swapped or dropped one changes the result: 1500000 +
        // 2 * 3 gives 1500006.
        int32_t ProcessCommand(int32_t command, int32_t a, int32_t b) override { return command + a * b; }
        int32_t GetCommandValue(int32_t code, MESSAGE& message) override
        {
            // Reads the value from the message that the service builds out of the format "l" and
            // the argument: 40 + 2 gives 42.
            return code + message.GetLong();
        }
    } own(&geometry);
    ZPUID id;
    ASSERT_TRUE(geometry.CreateObjectByType(id, 54, nullptr, &own));
    EXPECT_EQ(geometry.ObjectCommand(id, 1500000, 2, 3), 1500006);
    EXPECT_EQ(geometry.ObjectCommandValue(id, 40, "l", 2), 42);
    geometry.DeleteObject(id);
    // The object itself still exists here, but its id is revoked, so the command may not reach it
    // and the answer is 0.
    EXPECT_EQ(geometry.ObjectCommand(id, 1500000, 2, 3), 0);
    EXPECT_EQ(geometry.ObjectCommandValue(id, 40, "l", 2), 0);
}

TEST_F(ObjectService, BindingAMeshPartNeedsAMeshObject)
{
    // Two ways to fail, each with its own logged message: a deleted id, and a live object that
    // offers no mesh interface.
    ZPUID plain = Make(), gone = Make();
    geometry.DeleteObject(gone);
    EXPECT_FALSE(geometry.SetObjectMeshPart(0, gone, "a.mdl", 0, 0));
    EXPECT_TRUE(log.Contains("ERROR: zp_geometry, 3297"));
    EXPECT_FALSE(geometry.SetObjectMeshPart(0, plain, "a.mdl", 0, 0));
    EXPECT_TRUE(log.Contains("ERROR: zp_geometry, 3307"));
}

TEST_F(ModelTest, AModelBecomesMeshesNodesAndTracks)
{
    ScopedTypeConstructor track(17, &Construct<FakeNode>);
    CDynamicArray<ZPUID> out;
    ASSERT_TRUE(geometry.InstantiateModel("ship.mdl", out, 5));
    // Two mesh parts, two nodes and one track, in this order; the indices used below depend on it.
    ASSERT_EQ(out.GetCount(), 5u);
    auto& hull = static_cast<FakeMesh&>(Obj(out[0]));
    EXPECT_EQ(hull.name, "hull");
    // The last number is the third argument of InstantiateModel, passed through to the binding,
    // and the one before it is the part's index in the model.
    EXPECT_EQ(hull.binding, "0:ship.mdl:0:5");
    EXPECT_EQ(static_cast<FakeMesh&>(Obj(out[1])).binding, "0:ship.mdl:1:5");
    EXPECT_EQ(hull.resetPosition, Vector3(1.0f, 0.0f, 0.0f));
    // "group" first (any case) makes a locator, anywhere else a group.
    EXPECT_EQ(out[2].kind, 7u);
    EXPECT_EQ(out[3].kind, 5u);
    auto& anchor = static_cast<FakeNode&>(Obj(out[2]));
    EXPECT_EQ(anchor.node, 0);
    // A locator keeps a zero reset position and receives the model's place as its current
    // position, while its rotation does go into the reset value. The group and the meshes take the
    // place as reset position.
    EXPECT_EQ(anchor.resetPosition, Vector3());
    EXPECT_EQ(anchor.resetRotation, Vector3(0.0f, 0.5f, 0.0f));
    Vector3 p;
    EXPECT_EQ(anchor.GetPosition(p), Vector3(0.0f, 0.0f, 5.0f));
    EXPECT_EQ(Obj(out[3]).resetPosition, Vector3(3.0f, 0.0f, 0.0f));
    EXPECT_STREQ(Obj(out[3]).attributes.GetString("lod"), "1");
    EXPECT_EQ(out[4].kind, 17u);
    EXPECT_EQ(Obj(out[4]).name, "fly");
    EXPECT_EQ(static_cast<FakeNode&>(Obj(out[4])).data, "ship.mdl:0");
    // Back to zero: the model is released once its objects are made.
    EXPECT_EQ(models.references, 0);
    EXPECT_FALSE(geometry.InstantiateModel("missing.mdl", out, 0));
}

TEST_F(ModelTest, AFailedModelLeavesNoObjectBehind)
{
    // Camera tracks have no constructor here.
    ScopedTypeConstructor noTrack(17, nullptr);
    CDynamicArray<ZPUID> out;
    EXPECT_FALSE(geometry.InstantiateModel("ship.mdl", out, 0));
    EXPECT_EQ(out.GetCount(), 0u);
    EXPECT_EQ(LiveObjects(), 0u);
    EXPECT_EQ(models.references, 0);
    // Starts at 9 so that the zero expected later must have been written by the failing call.
    int32_t count = 9;
    ZPUID* array = nullptr;
    EXPECT_FALSE(geometry.LoadSceneFile("ship.mdl", count, array, 0));
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(LiveObjects(), 0u);
}

TEST_F(ModelTest, ASceneFileHangsItsPartsOnTheirParentNodes)
{
    ScopedTypeConstructor track(17, &Construct<FakeNode>);
    ZP_SCENE& scene = Scene();
    ZPUID root;
    scene.GetRoot(root);
    int32_t count = 0;
    // The pointer goes in already set to a heap block. After the call the test frees whatever it
    // holds with MemFree, so that has to be memory from the same allocator.
    ZPUID* array = static_cast<ZPUID*>(MemAlloc(16));
    ASSERT_TRUE(geometry.LoadSceneFile("ship.mdl", count, array, 0));
    ASSERT_EQ(count, 5);
    // The mast (parent node 1) hangs on the hull (node 1); the rest on the root.
    EXPECT_EQ(Obj(array[1]).parentUid, array[0]);
    for (int i : {0, 2, 3, 4})
        EXPECT_EQ(Obj(array[i]).parentUid, root) << i;
    Vector3 p;
    EXPECT_EQ(Obj(array[0]).GetPosition(p), Vector3(1.0f, 0.0f, 0.0f));
    MemFree(array);
    // Cleared after the release, so the failing load below does not start with a dangling pointer.
    array = nullptr;
    EXPECT_FALSE(geometry.LoadSceneFile("nothing.mdl", count, array, 0));
    EXPECT_TRUE(log.Contains("file not found: nothing.mdl"));
    EXPECT_EQ(count, 0);
}

TEST_F(ObjectService, StaleIdsAndUnknownMeshesAnswerNeutrally)
{
    const ZPUID gone = Make();
    geometry.DeleteObject(gone);
    OrientedBox box;
    // The distance is -1 when there is nothing to hit, which cannot be confused with a real
    // distance of 0 or more.
    EXPECT_FLOAT_EQ(geometry.GetObjectRayDistance(gone, Vector3(), Vector3(1.0f, 0.0f, 0.0f), nullptr), -1.0f);
    EXPECT_FALSE(geometry.ObjectIntersectsObb(gone, box));
    EXPECT_FALSE(geometry.GetObjectObb(gone, box));
    EXPECT_EQ(geometry.ObjectCommand(gone, 1, 2, 3), 0);
    // These two calls return nothing to compare; the test is that they come back with a dead id,
    // even when forced and drawn as a group.
    geometry.RenderObjectNow(gone);
    geometry.QueueObjectRender(gone, false, -1, true, true, true);
    CDynamicArray<ZPUID> ids;
    ids.Add(gone);
    geometry.MarkObjectsChanged(ids);
    // A dead id must be dropped here, since an entry in the changed list would have no object to
    // update.
    EXPECT_EQ(ZPRenderable::GetChangedList().GetCount(), 0u);
    // Tries a negative id, the lowest index and one far too high; no mesh was loaded in this test,
    // so 0 is unknown as well.
    for (int32_t meshId : {-1, 0, 99})
    {
        const int32_t pair[2] = {meshId, 0};
        EXPECT_EQ(geometry.GetMeshPartCount(meshId), 0);
        EXPECT_STREQ(geometry.GetMeshName(meshId), "");
        EXPECT_STREQ(geometry.GetMeshNameAt(meshId), "");
        EXPECT_EQ(geometry.GetMeshPartObject(pair), nullptr);
        // The release writes -1 into its argument, so it gets a copy and the loop variable stays
        // as it is.
        int32_t id = meshId;
        geometry.ReleaseMeshId(id);
        EXPECT_EQ(id, -1);
    }
    EXPECT_FLOAT_EQ(geometry.RayTestOctrees(Vector3(), Vector3(), nullptr, false), -1.0f);
    EXPECT_FALSE(geometry.RenderShadowMap());
    EXPECT_EQ(geometry.PickGizmoAxis(), 0);
}

TEST_F(ObjectService, ShadowCameraAndGlowObjectsAreKept)
{
    // A known starting value allows the exact comparison that follows: setting the camera adds its
    // two bits and must leave the drawing bit standing.
    geometry.frameSwitches = FRAME_SCENE_DRAWING;
    geometry.SetShadowCamera(Vector3(1.0f, 2.0f, 3.0f), Vector3(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(geometry.frameSwitches, FRAME_SCENE_DRAWING | FRAME_SHADOW_CAMERA | FRAME_SHADOW_DIRTY);
    Vector3 position, target;
    geometry.GetShadowCamera(position, target);
    EXPECT_FLOAT_EQ(position.y, 2.0f);
    EXPECT_FLOAT_EQ(target.z, 6.0f);
    const ZPUID plain = Make(), glowing = Make(), gone = Make();
    Obj(glowing).dwflags |= 1u << 5;
    // The deleted object glows as well, so its absence from the result is owed to the deletion and
    // not to a missing bit.
    Obj(gone).dwflags |= 1u << 5;
    geometry.DeleteObject(gone);
    CDynamicArray<ZPUID> out;
    geometry.CollectGlowObjects(out);
    ASSERT_EQ(out.GetCount(), 1u);
    EXPECT_EQ(out[0], glowing);
    (void)plain;
}

TEST_F(ObjectService, OperationsOfLaterWorkAnswerNeutrally)
{
    const int32_t pair[2] = {0, 0};
    // Starts as a valid id; finding it null later proves that the call cleared it and did not just
    // leave it untouched.
    ZPUID out = Make();
    // Without a graphics service a beam has no buffer and draws nothing.
    ZPBeam* beam = geometry.CreateBeam(0);
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(beam->vertexBuffer, nullptr);
    EXPECT_FALSE(beam->Render());
    EXPECT_EQ(geometry.GetMeshPartMaterial(pair), -1);
    EXPECT_TRUE(geometry.GetMeshPartUid(out, 0, 0).IsNull());
    EXPECT_TRUE(out.IsNull());
    out = Make();
    EXPECT_FALSE(geometry.LoadTrack("walk", out));
    EXPECT_TRUE(out.IsNull());
    EXPECT_EQ(geometry.GetAnimationStateName(Make(), 0), nullptr);
    EXPECT_EQ(geometry.RenderHeightField(nullptr), nullptr);
    float offsets[12];
    // Filled with 7 beforehand, so an element the call failed to write would be noticed among the
    // twelve zeros.
    std::fill(std::begin(offsets), std::end(offsets), 7.0f);
    geometry.GetShadowMapTexelOffsets(offsets);
    for (float f : offsets)
        EXPECT_EQ(f, 0.0f);
    EXPECT_TRUE(geometry.Reserved1(0));
    EXPECT_FALSE(geometry.Reserved1b(0));
    EXPECT_EQ(geometry.Reserved0(), 0);
    // Without lights there is no light at any point.
    EXPECT_EQ(geometry.ComputeLightColor(Vector3(), Vector3(0.0f, 1.0f, 0.0f), 0), 0u);
    EXPECT_STREQ(geometry.GetMeshObjectText(Make()), "");
    EXPECT_FALSE(geometry.MovieCommand(Make(), 1));
    // Stale ids through the interface's object operations.
    const ZPUID gone = Make();
    geometry.DeleteObject(gone);
    geometry.SetObjectXShaderClass(gone, nullptr, true);
    MESSAGE message;
    EXPECT_EQ(geometry.ObjectCommandValue(gone, 1, message), 0);
    EXPECT_EQ(geometry.ObjectCommandValue(gone, 1, "l", int32_t(5)), 0);
}

TEST_F(ObjectService, FxParametersKeepOneValueOfOneKindPerId)
{
    const ZPUID movie = Make(), own = Make();
    geometry.SetFxParameter(FX_PARAM_SOURCE, Vector3(1.0f, 2.0f, 3.0f));
    geometry.SetFxParameter(FX_PARAM_TARGET, Vector3(4.0f, 5.0f, 6.0f));
    geometry.SetFxParameter(FX_PARAM_MOVIE, movie);
    geometry.SetFxParameter(FX_PARAM_OWN_OBJECT, own);
    // Setting again replaces, also with the other kind of value.
    geometry.SetFxParameter(FX_PARAM_SOURCE, Vector3(7.0f, 8.0f, 9.0f));
    // Replaces a point by an id under the same parameter, after which the point must no longer be
    // readable.
    geometry.SetFxParameter(FX_PARAM_TARGET, own);
    Vector3 point(-1.0f, -1.0f, -1.0f);
    ZPUID id;
    ASSERT_TRUE(geometry.GetFxParameter(FX_PARAM_SOURCE, point));
    EXPECT_FLOAT_EQ(point.x, 7.0f);
    EXPECT_FLOAT_EQ(point.z, 9.0f);
    ASSERT_TRUE(geometry.GetFxParameter(FX_PARAM_MOVIE, id));
    EXPECT_EQ(id, movie);
    ASSERT_TRUE(geometry.GetFxParameter(FX_PARAM_TARGET, id));
    EXPECT_EQ(id, own);
    // Set to -1 again so that the check after the two refused reads shows whether either of them
    // touched the output.
    point = Vector3(-1.0f, -1.0f, -1.0f);
    EXPECT_FALSE(geometry.GetFxParameter(FX_PARAM_TARGET, point));
    EXPECT_FALSE(geometry.GetFxParameter(FX_PARAM_OTHER_OBJECT, id));
    EXPECT_FALSE(geometry.GetFxParameter(FX_PARAM_MOVIE, point));
    EXPECT_FLOAT_EQ(point.x, -1.0f);
    // Six settings were made under four different ids, and replacing does not add an entry.
    EXPECT_EQ(geometry.fxParameters.size(), 4u);
    geometry.ClearFxParameters();
    EXPECT_FALSE(geometry.GetFxParameter(FX_PARAM_MOVIE, id));
}

TEST_F(ObjectService, ThePointLightIsTheSceneColourOffsetAndScale)
{
    Vector3 position, colour;
    // Read before anything is set, this gives the defaults: colour 1 and position 0.
    geometry.GetPointLight(position, colour);
    EXPECT_FLOAT_EQ(colour.x, 1.0f);
    EXPECT_FLOAT_EQ(position.x, 0.0f);
    geometry.SetPointLightPosition(Vector3(3.0f, 4.0f, 5.0f));
    geometry.SetPointLightColour(Vector3(0.25f, 0.5f, 0.75f));
    Vector3 offset, scale;
    // Values set through the light are read back through the scene colour: its position is the
    // offset, its colour the scale. There is one store behind both names.
    ASSERT_TRUE(geometry.GetSceneColorOffset(offset));
    ASSERT_TRUE(geometry.GetSceneColorScale(scale));
    EXPECT_FLOAT_EQ(offset.y, 4.0f);
    EXPECT_FLOAT_EQ(scale.z, 0.75f);
    // The other direction. Zero is kept as a real value here and is not mistaken for an unset
    // scale, which would read as 1; the position stays unaffected.
    geometry.SetSceneColorScale(Vector3(0.0f, 0.0f, 0.0f));
    geometry.GetPointLight(position, colour);
    EXPECT_FLOAT_EQ(colour.y, 0.0f);
    EXPECT_FLOAT_EQ(position.z, 5.0f);
}
