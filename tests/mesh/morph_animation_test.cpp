// The morph animation object: made by class name only, its pick modes, the
// frames it hands a mesh-file object from a skeleton's playback, its links,
// its vertex-frame file and its text block.
#include "kit/empty_scene_graph.h"
#include "fake_skeleton.h"
#include "mesh_part_test_support.h"

#include "geometry/zp_geometry.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_object_registry.h"
#include "objects/model/zp_go_animation.h"
#include "script/zp_parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace mesh_test;

namespace {

// A mesh-file object of the kind the animation drives, recording the calls.
class MeshFileStandIn : public ZPIGObject, public XMeshMorphTarget
{
public:
    // Answers by comparing the name's text, not its address. The cast to XMeshMorphTarget* must
    // come before the conversion to void*: with two bases that part sits at its own address, and
    // whoever receives the void* can only cast it back to the type it was made from.
    void* GetInterface(const char* interfaceName) override
    {
        return std::string(interfaceName) == XMESH_MORPH_INTERFACE ? static_cast<XMeshMorphTarget*>(this) : nullptr;
    }
    void AttachVertexFrames(uint32_t target, const ZPUID& frames) override
    {
        // Only null or not null is logged, so the expected lists need not know the id the library
        // gave the frames.
        calls.push_back("attach " + std::to_string(target) + (frames.IsNull() ? " null" : " frames"));
    }
    void SetMorphFrames(uint32_t target, uint32_t frameA, uint32_t frameB, float weight) override
    {
        // std::to_string prints six decimals, so 0.25 becomes "0.250000" and the first four
        // characters keep "0.25". Only weights from 0 up to below 10 keep two decimals this way.
        calls.push_back("frames " + std::to_string(target) + " " + std::to_string(frameA) + " " +
                        std::to_string(frameB) + " " + std::to_string(weight).substr(0, 4));
    }
    void UpdateMorphFrames() override { calls.push_back("update"); }
    // The tests compare the whole list, so an extra call or a changed order fails as much as a
    // missing one.
    std::vector<std::string> calls;
};

// A skeleton whose playback position is whatever the test writes into the two fields; no time
// passes, so the frame pair can be foretold exactly.
class PlayingSkeleton : public FakeSkeleton
{
public:
    int32_t GetCurrentFrame() override { return frame; }
    float GetStateFraction() override { return fraction; }
    int32_t frame = 0;
    float fraction = 0.0f;
};

// The scene's selection, as the editor would report it.
class Selection : public EmptySceneGraph
{
public:
    // Leaves the output untouched and returns false when nothing is selected, so the caller has to
    // go by the return value.
    bool GetFirstSelected(ZPUID& out) override
    {
        if (selected.IsNull())
            return false;
        out = selected;
        return true;
    }
    void NotifyObjectChanged(const ZPUID*, int32_t) override { ++notices; }
    void RefreshEditor() override { ++refreshes; }
    ZPUID selected;
    int notices = 0;
    int refreshes = 0;
};

class MorphAnimationTest : public MeshPartTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        geometry = std::make_unique<ZP_GEOMETRY>();
        // Held by pointer because the geometry it points to is only made in SetUp, after Start;
        // the selection's counterpart can be a plain member.
        useGeometry = std::make_unique<ScopedGlobal<ZP_GEOMETRY>>(g_geometry, geometry.get());
        animation = std::make_unique<ZPGoAnimation>(geometry.get());
        animation->uid = g_objectRegistry->Add(animation.get(), MORPH_ANIMATION_KIND);
        mesh.uid = g_objectRegistry->Add(&mesh, MESH_FILE_OBJECT_KIND);
        skeleton.uid = g_objectRegistry->Add(&skeleton, 9);
        // The same class as the mesh, with the same morph interface, but registered under kind 3.
        // A test can so tell whether the animation goes by the registered kind or by the interface
        // alone.
        other.uid = g_objectRegistry->Add(&other, 3);
    }
    void TearDown() override
    {
        for (ZPIGObject* object : {static_cast<ZPIGObject*>(animation.get()), static_cast<ZPIGObject*>(&mesh),
                                   static_cast<ZPIGObject*>(&skeleton), static_cast<ZPIGObject*>(&other)})
            g_objectRegistry->Remove(object->uid);
        // The animation goes before the geometry, because its destructor gives its vertex frames
        // back to the geometry's model library.
        animation.reset();
        useGeometry.reset();
        geometry.reset();
    }

    Selection selection;
    // Must stay declared after the selection whose address it takes: members are built in this
    // order and destroyed in reverse.
    ScopedGlobal<ZPSceneGraph> useSelection{g_sceneGraph, &selection};
    std::unique_ptr<ZP_GEOMETRY> geometry;
    std::unique_ptr<ScopedGlobal<ZP_GEOMETRY>> useGeometry;
    std::unique_ptr<ZPGoAnimation> animation;
    MeshFileStandIn mesh;
    PlayingSkeleton skeleton;
    MeshFileStandIn other;
};

} // namespace

TEST_F(MorphAnimationTest, MadeByClassNameOnlyWithItsDefaults)
{
    ZPIGObject* made = CreateGameObjectByName(geometry.get(), "ZPGoAnimation");
    ASSERT_NE(made, nullptr);
    auto* made_animation = dynamic_cast<ZPGoAnimation*>(made);
    ASSERT_NE(made_animation, nullptr);
    EXPECT_EQ(made->uid.kind, MORPH_ANIMATION_KIND);
    EXPECT_EQ(made->name, CString("Animation"));
    EXPECT_TRUE(made_animation->meshId.IsNull());
    EXPECT_TRUE(made_animation->skeletonId.IsNull());
    EXPECT_TRUE(made_animation->framesId.IsNull());
    EXPECT_EQ(made->GetEditorScrollCount(), 4);
    // With a count of 4 the valid indices are 0 to 3; index 4, one past the end, has to give null.
    EXPECT_STREQ(made->GetEditorScrollName(3), "system\\tools\\scrollanimation.rs");
    EXPECT_EQ(made->GetEditorScrollName(4), nullptr);
    // The object made by name belongs to the caller.
    delete made;
    ZPUID byType;
    // The same kind is refused here, so class name is the route that makes this object and kind
    // number is not.
    EXPECT_FALSE(geometry->CreateObjectByType(byType, int32_t(MORPH_ANIMATION_KIND), "a", nullptr));
}

TEST_F(MorphAnimationTest, PickModesBindTheSelectionOnceItIsAnotherObject)
{
    const struct
    {
        const char* what;
        int button;
        // Four zeros mark "the animation itself" in this table, because its real id is known only
        // at run time. ZPUID() is a different value and means that nothing is selected.
        ZPUID selected;
        // True also for the first case: with nothing selected the pick still completes and leaves
        // the id null, which equals the null selection.
        bool meshBound;
        bool skeletonBound;
        bool stillPicking;
    } cases[] = {
        {"mesh, nothing selected", 1000, ZPUID(), true, false, false},
        {"mesh, itself selected", 1000, ZPUID(0, 0, 0, 0), false, false, true},
        {"mesh, another selected", 1000, ZPUID(1, 1, 1, 1), true, false, false},
        {"skeleton, another selected", 1001, ZPUID(2, 2, 2, 2), false, true, false},
        {"skeleton, itself selected", 1001, ZPUID(0, 0, 0, 0), false, false, true},
    };
    for (const auto& c : cases)
    {
        // Both ids start at a value that no case selects, so an equal id after Process can only
        // come from the pick.
        animation->meshId = animation->skeletonId = ZPUID(7, 7, 7, 7);
        animation->pickMesh = animation->pickSkeleton = 0;
        // Button 1000 starts picking the mesh and 1001 the skeleton; the binding itself waits for
        // the next Process.
        animation->OnEditorEvent(2, 0, c.button, 0);
        selection.selected = c.selected == ZPUID(0, 0, 0, 0) ? animation->uid : c.selected;
        // The counter runs on through all cases, so each case looks at the difference: one refresh
        // when a pick ends, none while it still waits.
        const int refreshes = selection.refreshes;
        animation->Process();
        EXPECT_EQ(animation->meshId == selection.selected, c.meshBound) << c.what;
        EXPECT_EQ(animation->skeletonId == selection.selected, c.skeletonBound) << c.what;
        EXPECT_EQ(animation->pickMesh + animation->pickSkeleton != 0, c.stillPicking) << c.what;
        EXPECT_EQ(selection.refreshes - refreshes, c.stillPicking ? 0 : 1) << c.what;
    }
    // One pick mode turns the other off; a second press turns it off.
    animation->pickMesh = animation->pickSkeleton = 0;
    // Process is not called between these presses, so the modes must change within OnEditorEvent.
    animation->OnEditorEvent(2, 0, 1000, 0);
    animation->OnEditorEvent(2, 0, 1001, 0);
    EXPECT_EQ(animation->pickMesh, 0);
    EXPECT_EQ(animation->pickSkeleton, 1);
    animation->OnEditorEvent(2, 0, 1001, 0);
    EXPECT_EQ(animation->pickSkeleton, 0);
}

TEST_F(MorphAnimationTest, TheMeshFollowsTheSkeletonsFramePair)
{
    skeleton.frame = 9;
    skeleton.fraction = 0.25f;
    animation->SetMorphFile("Resources\\Models\\Flag\\flag.vfr");
    const struct
    {
        const char* what;
        // The id must resolve to an object of the mesh-file kind; "other" has the interface but
        // the wrong kind and receives no call.
        ZPUID meshId;
        ZPUID skeletonId;
        // Frame 9 with fraction 0.25 gives the pair 9 and 10 with weight 0.25. Without a usable
        // skeleton the frames are still attached, but no pair is set and no update follows.
        std::vector<std::string> calls;
    } cases[] = {
        {"both bound", mesh.uid, skeleton.uid, {"attach 0 frames", "frames 0 9 10 0.25", "update"}},
        {"no skeleton", mesh.uid, ZPUID(), {"attach 0 frames"}},
        {"skeleton that is no skeleton", mesh.uid, other.uid, {"attach 0 frames"}},
        {"mesh of another kind", other.uid, skeleton.uid, {}},
        {"no mesh", ZPUID(), skeleton.uid, {}},
    };
    for (const auto& c : cases)
    {
        mesh.calls.clear();
        other.calls.clear();
        animation->meshId = c.meshId;
        animation->skeletonId = c.skeletonId;
        animation->Process();
        EXPECT_EQ(mesh.calls, c.calls) << c.what;
        EXPECT_TRUE(other.calls.empty()) << c.what;
    }
    // A released mesh id no longer resolves.
    animation->meshId = mesh.uid;
    animation->skeletonId = skeleton.uid;
    // The animation keeps the id it was given, so the silence that follows shows that Process
    // looks the id up again and holds no pointer from earlier calls.
    g_objectRegistry->Remove(mesh.uid);
    mesh.calls.clear();
    animation->Process();
    EXPECT_TRUE(mesh.calls.empty());
    // Registered again under a new id because TearDown removes whatever mesh.uid names.
    mesh.uid = g_objectRegistry->Add(&mesh, MESH_FILE_OBJECT_KIND);
}

TEST_F(MorphAnimationTest, LinksReplaceEachIdWhoseSavedWordsMatch)
{
    const ZPUID meshNew(46, 100, 101, 102), bonesNew(9, 200, 201, 202), later(46, 300, 301, 302);
    CDynamicArray<GoLinkRecord> links;
    // Saved words are (object, serial); the ids hold serial then object.
    links.AddNew() = GoLinkRecord{meshNew, ZPUID(~0u, 8, 7, ~0u)};
    links.AddNew() = GoLinkRecord{bonesNew, ZPUID(~0u, 10, 9, ~0u)};
    // Compared with the mesh id as it stands after the first record: no match.
    links.AddNew() = GoLinkRecord{later, ZPUID(~0u, 8, 7, ~0u)};
    // Only these two words are set by hand; the rest of each id stays as constructed.
    animation->meshId.serial = 7;
    animation->meshId.object = 8;
    animation->skeletonId.serial = 9;
    animation->skeletonId.object = 10;
    animation->ResolveLinks(links);
    // Had the third record been compared with the words saved at the start, this would be "later".
    EXPECT_EQ(animation->meshId, meshNew);
    EXPECT_EQ(animation->skeletonId, bonesNew);
}

TEST_F(MorphAnimationTest, TheMorphFileHoldsOneReferenceOfItsFrames)
{
    animation->SetMorphFile("Resources\\Models\\Flag\\flag.vfr");
    const ZPUID first = animation->framesId;
    ASSERT_FALSE(first.IsNull());
    EXPECT_EQ(first.kind, VERTEX_FRAME_FILE_KIND);
    // The same name again is released first and loaded again.
    animation->SetMorphFile("Resources\\Models\\Flag\\flag.vfr");
    EXPECT_EQ(geometry->modelLibrary.GetVertexFrameFileCount(), 1u);
    // One load, one release and one load leave a count of 1; loading again without the release
    // would leave 2.
    EXPECT_EQ(ModelLibrary::ResolveFrames(animation->framesId)->references, 1);
    // An empty name drops the held frames and loads nothing in their place.
    animation->SetMorphFile("");
    EXPECT_TRUE(animation->framesId.IsNull());
    EXPECT_EQ(geometry->modelLibrary.GetVertexFrameFileCount(), 0u);
    animation->SetMorphFile("Resources\\Models\\Flag\\flag.vfr");
    // Destroying the animation must drop the reference too, or the library would keep a file
    // without a user.
    animation.reset();
    EXPECT_EQ(geometry->modelLibrary.GetVertexFrameFileCount(), 0u);
    // TearDown reads animation->uid, so a live, registered object has to be back in place.
    animation = std::make_unique<ZPGoAnimation>(geometry.get());
    animation->uid = g_objectRegistry->Add(animation.get(), MORPH_ANIMATION_KIND);
}

TEST_F(MorphAnimationTest, TheBlockIsWrittenAndReadBack)
{
    animation->name = "flagwave";
    animation->dwflags = 1;
    animation->meshId = ZPUID(46, 12, 11, 3);
    animation->skeletonId = ZPUID(9, 22, 21, 4);
    char* buffer = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(animation->WriteToScript(buffer, length, nullptr));
    // The text is taken by its returned length and copied before the buffer, which the caller
    // owns, is freed with MemFree.
    const std::string text(buffer, length);
    MemFree(buffer);
    // Id words are printed as signed 32-bit numbers, so a word of 0x80000000 or more appears
    // negative. Of each link only two words are written: ZPUID(46, 12, 11, 3) becomes "11 12", and
    // the 46 and the 3 are lost.
    const std::string expected = "\tgoclass \"ZPGoAnimation\" \"flagwave\" \n{\r\n\tuid " +
                                 std::to_string(int32_t(animation->uid.serial)) + " " +
                                 std::to_string(int32_t(animation->uid.object)) +
                                 "\r\n\tdwflags 1\r\n\tcoords 0.000000,0.000000,0.000000,0.000000,0.000000,0.000000\r\n"
                                 "\txmeshuid 11 12\r\n\txbonesuid 21 22\r\n\tmorphfile \"\"\r\n}\r\n\r\n";
    EXPECT_EQ(text, expected);
    // Not written at all with bit 22.
    animation->dwflags |= GOFLAG_NOT_SAVED;
    buffer = nullptr;
    length = 0;
    // Skipping the object counts as success; only the zero length tells that nothing was written.
    ASSERT_TRUE(animation->WriteToScript(buffer, length, nullptr));
    EXPECT_EQ(length, 0u);
    MemFree(buffer);

    const struct
    {
        // The text starts at the object's name: the goclass keyword and the class name are not
        // part of what ReadFromScript takes.
        const char* block;
        // The words that the block does not carry come back as all ones, so a freshly read link is
        // not yet a usable id; ResolveLinks is what replaces it.
        ZPUID mesh;
        bool frames;
    } cases[] = {
        {"\"a\" {\n xmeshuid 11 12\n xbonesuid 21 22\n morphfile \"Resources\\Models\\Flag\\flag.vfr\"\n}",
         ZPUID(~0u, 12, 11, ~0u), true},
        {"\"b\" {\n morphfile \"\"\n}", ZPUID(), false},
    };
    for (const auto& c : cases)
    {
        ZPGoAnimation read(geometry.get());
        ZP_PARSER parser;
        read.RegisterKeywords(parser);
        parser.SetText(c.block, -1, CString("test"));
        CDynamicArray<GoLinkRecord> links;
        const ZPUID newUid = g_objectRegistry->Add(&read, MORPH_ANIMATION_KIND);
        ASSERT_TRUE(read.ReadFromScript(newUid, parser, links, nullptr)) << c.block;
        EXPECT_EQ(read.meshId, c.mesh) << c.block;
        EXPECT_EQ(!read.framesId.IsNull(), c.frames) << c.block;
        // The object lives on the stack of this loop, so it has to leave the scene and the
        // registry before the iteration ends, or the registry would keep a dangling pointer.
        read.RemoveFromScene();
        g_objectRegistry->Remove(newUid);
        parser.SetText("", -1, CString());
    }
}
