// The group object: its level-of-detail table and switch, how children are
// attached, its box, and its text block.
#include "geometry/geometry_test_support.h"

#include "kernel/zp_heap.h"
#include "mesh/zp_mesh_manager.h"
#include "objects/model/zp_go_group.h"
#include "script/zp_parser.h"

#include <cstdio>
#include <string>

using namespace geometry_test;

namespace {

// Checks group objects built in two ways: by hand through the fixture, and from scene text through
// LoadSceneText. NewGroup makes one through the scene and LodGroup builds on it to give a group
// three children and a distance table, which the level tests then drive by passing a squared
// distance to ChooseLod and its result to SwitchLod. Shown turns the children's flags into one
// string, so a level change can be compared at a glance. The box and coords tests hold a loaded
// group against its children or against a group placed by hand.
class GroupTest : public GeometryTest
{
protected:
    GroupTest() { Scene(); }

    ZPGroup& NewGroup(const char* objectName, ZPUID* out = nullptr)
    {
        // The cast below relies on type number 5 creating a ZPGroup; another number here would
        // make it invalid.
        ZPUID id;
        EXPECT_TRUE(scene->CreateObjectByType(id, 5, objectName));
        if (out)
            *out = id;
        return *static_cast<ZPGroup*>(ZPIGObject::FromUid(id));
    }
    // A LOD group with the three children "c0".."c2".
    ZPGroup& LodGroup(std::initializer_list<float> distances)
    {
        ZPUID id;
        ZPGroup& group = NewGroup("lods", &id);
        for (const char* child : {"c0", "c1", "c2"})
        {
            ZPUID childId;
            NewGroup(child, &childId);
            EXPECT_TRUE(scene->AttachObject(id, childId, false, true));
        }
        int32_t index = 0;
        for (float distance : distances)
        {
            // A group starts with one entry at distance 0, so the first number in the list is not
            // added. {0, 10, 30} adds 10 and 30 and ends with three entries.
            if (index > 0)
                group.AddLodRange(distance);
            // Entry i names child i. AddLodRange appends without sorting, so this pairing also
            // holds for an unsorted list; with only two distances, c2 stays unnamed.
            EXPECT_TRUE(group.SetLodRangeChild(index, index));
            ++index;
        }
        // Switched on last, when the entries already name their children, because this call hides
        // the named ones.
        group.SetLodGroup(true);
        return group;
    }
    static std::string Shown(ZPGroup& group)
    {
        std::string out;
        for (const ZPUID& id : group.children)
        {
            ZPIGObject& child = Obj(id);
            // A child counts as shown only if it is visible and may be picked. Names are joined in
            // child order, so two shown children would give "c0c1" and fail a comparison with a
            // single name.
            if ((child.dwflags & GOFLAG_VISIBLE) && !(child.dwflags & GOFLAG_NO_PICK))
                out += child.name.GetText();
        }
        return out;
    }
};

TEST_F(GroupTest, TheLevelIsTheLastEntryWhoseDistanceTheCameraReached)
{
    struct Case
    {
        float distance;
        const char* shown;
    };
    // Each threshold is tried just below and exactly on it: a distance equal to an entry's already
    // selects that entry.
    const Case cases[] = {{0.0f, "c0"}, {9.9f, "c0"}, {10.0f, "c1"}, {29.99f, "c1"}, {30.0f, "c2"}, {1000.0f, "c2"}};
    ZPGroup& group = LodGroup({0.0f, 10.0f, 30.0f});
    for (const Case& c : cases)
    {
        // ChooseLod takes the squared distance. For 9.9 that is 98.01, below 10² = 100, so entry 0
        // stays; for 10 it is exactly 100 and entry 1 is chosen.
        group.SwitchLod(group.ChooseLod(c.distance * c.distance));
        EXPECT_EQ(Shown(group), c.shown) << c.distance;
    }
}

TEST_F(GroupTest, AnUnsortedTableStopsAtTheFirstFartherEntry)
{
    ZPGroup& group = LodGroup({0.0f, 30.0f, 10.0f});
    // Every entry is reached at 1000, so the scan runs to the end and the last one wins, although
    // its distance of 10 is smaller than the 30 before it.
    EXPECT_EQ(group.ChooseLod(1000.0f * 1000.0f), 2);
    EXPECT_EQ(group.ChooseLod(20.0f * 20.0f), 0) << "entry 1 (30) stops the scan before entry 2 (10)";
    // Setting a distance sorts the table.
    group.SetLodRangeDistance(2, 10.0f);
    // The children move with their distances: entry 1 is now 10 with child 2, and entry 2 is 30
    // with child 1. At 20 the squared 400 passes 100 but not 900, so entry 1 is chosen.
    EXPECT_EQ(group.GetLodRangeDistance(1), 10.0f);
    EXPECT_EQ(group.GetLodRangeChild(1), 2);
    EXPECT_EQ(group.GetLodRangeDistance(2), 30.0f);
    EXPECT_EQ(group.ChooseLod(20.0f * 20.0f), 1);
}

TEST_F(GroupTest, TableEditsThatAreRefused)
{
    ZPGroup& group = LodGroup({0.0f, 10.0f});
    // The first entry cannot be removed, so the count stays at 2.
    group.RemoveLodRange(0);
    EXPECT_EQ(group.GetLodRangeCount(), 2);
    group.AddLodRange(10.0f);
    EXPECT_EQ(group.GetLodRangeCount(), 2) << "a distance already present adds nothing";
    EXPECT_FALSE(group.SetLodRangeChild(1, 0)) << "two entries cannot name one child";
    // Child 2 is named by no entry, so only the index past the table can be the cause of this
    // refusal.
    EXPECT_FALSE(group.SetLodRangeChild(5, 2));
    // Reading past the table gives the neutral values -1 and 0 instead of touching memory outside
    // it.
    EXPECT_EQ(group.GetLodRangeChild(5), -1);
    EXPECT_EQ(group.GetLodRangeDistance(5), 0.0f);
}

TEST_F(GroupTest, AttachingKeepsTheWorldPlaceOrTheLocalNumbers)
{
    struct Case
    {
        bool asLocal;
        float local;
        float world;
    };
    // The group stands at x = 5 and the child at x = 7. Keeping the world place gives a local 7 -
    // 5 = 2; keeping the numbers gives a world 5 + 7 = 12.
    const Case cases[] = {{false, 2.0f, 7.0f}, {true, 7.0f, 12.0f}};
    for (const Case& c : cases)
    {
        ZPGroup& group = NewGroup("g");
        group.SetPosition(Vector3(5.0f, 0.0f, 0.0f));
        ZPUID childId;
        ZPGroup& child = NewGroup("child", &childId);
        child.SetPosition(Vector3(7.0f, 0.0f, 0.0f));
        // Detached first, so that the attach under test is the one that sets the parent and the
        // position.
        scene->DetachObject(childId, false);
        ASSERT_TRUE(group.AttachChild(childId, c.asLocal, 0));
        Vector3 p;
        child.GetPosition(p);
        EXPECT_TRUE(Near(p.x, c.local)) << c.asLocal << " " << p.x;
        // Row 3 of the world matrix holds the translation.
        EXPECT_TRUE(Near(child.worldMatrix.GetRow(3).x, c.world)) << c.asLocal;
        EXPECT_EQ(child.parentUid, group.uid);
    }
}

TEST_F(GroupTest, AnObbLineHoldsUntilAChildIsAttached)
{
    const std::string text = "group \"R\" { child group \"box\" { obbdata -1,-1,-1,1,2,1 } }";
    ASSERT_TRUE(scene->LoadSceneText(text.c_str(), int32_t(text.size()), "obb.scene"));
    ZPUID id;
    ASSERT_TRUE(scene->FindObject(id, "box", nullptr));
    auto& group = static_cast<ZPGroup&>(Obj(id));
    EXPECT_TRUE(group.HasBounds());
    OrientedBox box;
    ASSERT_TRUE(group.GetObb(box));
    // The six numbers are two opposite corners. In y they run from -1 to 2, which gives a half
    // size of (2 - -1) / 2 = 1.5.
    EXPECT_TRUE(Near(box.extents.y, 1.5f));
    ZPUID childId = Make("plain");
    // Attaching works the bounds out again from the children, and this discards the box given by
    // the file.
    ASSERT_TRUE(group.AttachChild(childId, true, 0));
    EXPECT_FALSE(group.HasBounds()) << "a child without a box leaves no bounds";
}

// A group read from a file holds its children where the file puts them, the
// last child included: its box follows every child block read in full,
// while a group made by hand follows each attach.
TEST_F(GroupTest, ALoadedGroupsBoxHoldsEveryChildWhereTheFilePutsIt)
{
    const std::string text = "group \"R\" { child group \"pair\" { coords 0,0,5,0,0,0"
                             " child goclass \"ZPMesh\" \"a\" { file \"box\" 0 coords -4,0,0,0,0,0 }"
                             " child goclass \"ZPMesh\" \"b\" { file \"box\" 0 coords 10,2,0,0,0,0 } } }";
    ASSERT_TRUE(scene->LoadSceneText(text.c_str(), int32_t(text.size()), "pair.scene"));
    ZPUID pairId, aId, bId;
    ASSERT_TRUE(scene->FindObject(pairId, "pair", nullptr));
    ASSERT_TRUE(scene->FindObject(aId, "a", nullptr));
    ASSERT_TRUE(scene->FindObject(bId, "b", nullptr));
    OrientedBox group, a, b;
    ASSERT_TRUE(Obj(pairId).GetObb(group));
    ASSERT_TRUE(Obj(aId).GetObb(a));
    ASSERT_TRUE(Obj(bId).GetObb(b));
    // With a box of no size the edge comparisons below could hold for bare points, so the test
    // stops here.
    ASSERT_GT(b.worldExtents.x, 0.0f) << "the box mesh has a size";
    EXPECT_TRUE(static_cast<ZPGroup&>(Obj(pairId)).HasBounds());
    // The children stand at their lines' places below the group's.
    EXPECT_TRUE(Near(a.worldCentre.x, -4.0f)) << a.worldCentre.x;
    EXPECT_TRUE(Near(b.worldCentre.x, 10.0f)) << b.worldCentre.x;
    // The child's own z is 0; the 5 comes from the group's coords line.
    EXPECT_TRUE(Near(b.worldCentre.z, 5.0f)) << b.worldCentre.z;
    struct Edge
    {
        const char* what;
        float group, child;
    };
    // Both children use the same mesh, so their places decide the edges: a at x = -4, y = 0 sets
    // left and bottom, b at x = 10, y = 2 sets right and top.
    const Edge edges[] = {
        {"left", group.worldCentre.x - group.worldExtents.x, a.worldCentre.x - a.worldExtents.x},
        {"right", group.worldCentre.x + group.worldExtents.x, b.worldCentre.x + b.worldExtents.x},
        {"top", group.worldCentre.y + group.worldExtents.y, b.worldCentre.y + b.worldExtents.y},
        {"bottom", group.worldCentre.y - group.worldExtents.y, a.worldCentre.y - a.worldExtents.y},
    };
    for (const Edge& e : edges)
        EXPECT_TRUE(Near(e.group, e.child)) << e.what << ": group " << e.group << ", child " << e.child;
    const float radius = static_cast<ZPGroup&>(Obj(pairId)).GetBoundingRadius();
    // The group's origin is at x = 0, so the far side of b lies 10 plus its half width away. The
    // 0.01 only allows for rounding.
    EXPECT_GE(radius, 10.0f + b.worldExtents.x - 0.01f) << "the radius reaches the far child";
}

// A group's coords line places it as setting its position and then its
// rotation would: the same world matrix below its parent, the same wrapped
// angles and the same box.
TEST_F(GroupTest, ACoordsLinePlacesAGroupAsPositionThenRotation)
{
    // The third line has angles of 7, -7 and 13, all beyond a full turn of about 6.28, so that
    // wrapping is compared too.
    const char* const lines[] = {"3,4,5,0,0,0", "1,-2,0.5,0.3,-0.4,1.1", "-6,0,2,7,-7,13"};
    for (const char* line : lines)
    {
        const std::string text = std::string("group \"R\" { child group \"parent\" { coords 1,2,3,0.5,0,-0.25"
                                             " child group \"g\" { coords ") +
                                 line + " } } }";
        ASSERT_TRUE(scene->LoadSceneText(text.c_str(), int32_t(text.size()), "placed.scene")) << line;
        ZPUID parentId, loadedId, handId;
        ASSERT_TRUE(scene->FindObject(parentId, "parent", nullptr));
        ASSERT_TRUE(scene->FindObject(loadedId, "g", nullptr));
        ZPGroup& byHand = NewGroup("h", &handId);
        // Attached with its local numbers kept and before it is placed, so that the position and
        // rotation set below are relative to the parent, as those in the coords line are.
        ASSERT_TRUE(Obj(parentId).AttachChild(handId, true, 0));
        float v[6];
        // The numbers are parsed from the very string the scene loads, so both groups start from
        // the same values.
        ASSERT_EQ(std::sscanf(line, "%f,%f,%f,%f,%f,%f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), 6);
        byHand.SetPosition(Vector3(v[0], v[1], v[2]));
        byHand.SetRotation(Vector3(v[3], v[4], v[5]));

        ZPIGObject& loaded = Obj(loadedId);
        // The comparison is exact, without a tolerance: loading and placing by hand must arrive at
        // identical floats, so a change in the order of arithmetic on one side alone can fail
        // here.
        auto same = [](const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
        Vector3 loadedAt, handAt, loadedTurn, handTurn;
        EXPECT_TRUE(same(loaded.GetPosition(loadedAt), byHand.GetPosition(handAt))) << line;
        EXPECT_TRUE(same(loaded.GetRotation(loadedTurn), byHand.GetRotation(handTurn)))
            << line << ": " << loadedTurn.x << "," << loadedTurn.y << "," << loadedTurn.z;
        EXPECT_TRUE(loaded.worldMatrix == byHand.worldMatrix) << line;
        OrientedBox a, b;
        ASSERT_TRUE(loaded.GetObb(a));
        ASSERT_TRUE(byHand.GetObb(b));
        EXPECT_TRUE(same(a.worldCentre, b.worldCentre)) << line;
        EXPECT_TRUE(same(a.worldExtents, b.worldExtents)) << line;
    }
}

TEST_F(GroupTest, AGroupMarkedNotSavedWritesNothing)
{
    ZPUID id;
    ZPGroup& group = NewGroup("hidden", &id);
    ZPUID childId;
    NewGroup("inside", &childId);
    ASSERT_TRUE(scene->AttachToObject(id, childId));
    group.dwflags |= GOFLAG_NOT_SAVED;
    char* buffer = nullptr;
    uint32_t length = 0;
    // Writing nothing still counts as success. The child carries no such mark itself, but it is
    // left out along with its group.
    EXPECT_TRUE(group.WriteToScript(buffer, length, scene.get()));
    EXPECT_EQ(length, 0u);
    MemFree(buffer);
}

TEST_F(GroupTest, LodLinesAreReadInFileOrderAndWrittenBack)
{
    // The lodrange lines name children 2, 0 and 1 before any child block has been read, so the
    // numbers have to be kept without checking that such children exist yet.
    const std::string text = "group \"R\" { child group \"l\" { lodgroup 1 lodrange 0,2 lodrange 30,0 lodrange 10,1 "
                             "child group \"a\" { } child group \"b\" { } child group \"c\" { } } }";
    ASSERT_TRUE(scene->LoadSceneText(text.c_str(), int32_t(text.size()), "lod.scene"));
    ZPUID id;
    ASSERT_TRUE(scene->FindObject(id, "l", nullptr));
    auto& group = static_cast<ZPGroup&>(Obj(id));
    ASSERT_EQ(group.GetLodRangeCount(), 3);
    // Loading keeps the file's order 0, 30, 10, whereas SetLodRangeDistance would sort it. Writing
    // must keep it as well, or saving a scene would change which level ChooseLod stops at.
    EXPECT_EQ(group.GetLodRangeDistance(1), 30.0f);
    EXPECT_EQ(group.GetLodRangeChild(0), 2);
    char* buffer = nullptr;
    uint32_t length = 0;
    group.WriteToScript(buffer, length, scene.get());
    std::string written(buffer, length);
    MemFree(buffer);
    EXPECT_NE(written.find("\tlodgroup 1\r\n\tlodrange 0.000000,2\r\n\tlodrange 30.000000,0\r\n\tlodrange 10.000000,1\r\n"),
              std::string::npos)
        << written;
}

} // namespace

namespace {

TEST_F(GroupTest, TheLocalFlagSettersLeaveTheChildrenAlone)
{
    struct Case
    {
        // Pointers to members let one loop call all the setters on the group.
        void (ModelFlagBlock::*set)(bool);
        uint32_t bit;
    };
    const Case cases[] = {
        {&ModelFlagBlock::SetSelectedFlagLocal, 1u << 9}, {&ModelFlagBlock::SetVisibleLocal, 1u << 0},
        {&ModelFlagBlock::SetDwFlagBit7Local, 1u << 7},   {&ModelFlagBlock::SetDwFlagBit1Local, 1u << 1},
        {&ModelFlagBlock::SetDwFlagBit2Local, 1u << 2},   {&ModelFlagBlock::SetFollowCameraLocal, 1u << 3},
        {&ModelFlagBlock::SetDwFlagBit4Local, 1u << 4},   {&ModelFlagBlock::SetDwFlagBit6Local, 1u << 6},
    };
    ZPUID id, childId;
    ZPGroup& group = NewGroup("g", &id);
    ZPGroup& child = NewGroup("c", &childId);
    ASSERT_TRUE(scene->AttachToObject(id, childId));
    for (const Case& c : cases)
    {
        // Each setter starts once from all bits clear and once from all bits set, so changing any
        // bit besides its own shows in both directions.
        group.dwflags = 0;
        child.dwflags = 0;
        (group.*c.set)(true);
        EXPECT_EQ(group.dwflags, c.bit);
        EXPECT_EQ(child.dwflags, 0u);
        group.dwflags = 0xFFFFFFFFu;
        (group.*c.set)(false);
        EXPECT_EQ(group.dwflags, ~c.bit);
    }
}

TEST_F(GroupTest, ItsThirteenKeywordsReadAsTheirTokens)
{
    ZP_PARSER parser(true);
    NewGroup("g").RegisterKeywords(parser);
    const std::string text = "bonesuid coords uid child attr dwflags sector plvl boneslink obbdata lodgroup lodrange "
                             "resourcefile";
    parser.SetText(text.c_str(), int32_t(text.size()));
    // The numbers follow the order of the words above: bonesuid is 57, coords 58, and so on to
    // resourcefile with 91. The parser hands them out one by one, so an unknown word would upset
    // the comparison.
    for (int32_t id : {57, 58, 56, 60, 55, 54, 52, 53, 64, 61, 62, 63, 91})
        EXPECT_EQ(parser.GetToken(), id);
}

TEST_F(GroupTest, ResetPositionReturnsToTheNodeOfItsResourceFile)
{
    struct Case
    {
        const char* what;
        const char* line;
        bool reset;
        float x;
    };
    // The number after the file name counts nodes from zero: 1 means the second node, at x = 2.
    // Only two nodes exist, so 5 finds none and the group stays at 9.
    const Case cases[] = {
        {"no resource file", "", false, 9.0f},
        {"a node of the file", "resourcefile \"box\",1", true, 2.0f},
        {"a node past the file's nodes", "resourcefile \"box\",5", false, 9.0f},
    };
    // The built-in box with two placement nodes.
    int32_t mesh = geometry.LoadMesh("box");
    // The nodes are added to the loaded mesh entry itself, so a group that names "box" finds them
    // there. The entry owns them through its unique pointers.
    MeshEntry* entry = geometry.meshes.GetEntry(mesh);
    ASSERT_NE(entry, nullptr);
    for (float x : {1.0f, 2.0f})
    {
        auto node = std::make_unique<MeshNode>();
        node->position = Vector3(x, 3.0f, 4.0f);
        node->rotation = Vector3(0.0f, 0.5f, 0.0f);
        entry->nodes.push_back(std::move(node));
    }
    for (const Case& c : cases)
    {
        std::string text = std::string("goclass \"ZPGroup\" \"g\" { ") + c.line + " }";
        ASSERT_TRUE(scene->LoadSceneText(text.c_str(), int32_t(text.size()), "r.scene")) << c.what;
        ZPUID id;
        ASSERT_TRUE(scene->FindObject(id, "g", nullptr)) << c.what;
        ZPIGObject& group = Obj(id);
        // Moved away from both node positions, so that a reset and a refused reset leave different
        // numbers.
        group.SetPosition(Vector3(9.0f, 9.0f, 9.0f));
        EXPECT_EQ(group.ResetPosition(), c.reset) << c.what;
        Vector3 p, r;
        group.GetPosition(p);
        group.GetRotation(r);
        EXPECT_FLOAT_EQ(p.x, c.x) << c.what;
        // A reset restores the node's rotation too; without one the angle stays at the 0 the group
        // was loaded with.
        EXPECT_FLOAT_EQ(r.y, c.reset ? 0.5f : 0.0f) << c.what;
    }
    // The scene is emptied first, so the last loaded group, which refers to the box, is gone
    // before the mesh is released.
    scene->Clear();
    geometry.ReleaseMesh(mesh);
}

TEST_F(GroupTest, ALinkedRecordIsCopiedIntoTheGroupAndOnRequestItsChildren)
{
    ZPUID id, childId;
    ZPGroup& group = NewGroup("g", &id);
    ZPGroup& child = NewGroup("c", &childId);
    ASSERT_TRUE(scene->AttachToObject(id, childId));
    GeometryNodeRecord record;
    record.attributes.AddString("xshader", "a");
    record.technique = 7;
    // GetLinkedResource returns an untyped pointer, so the cast must name the type that the group
    // and child really hold.
    auto technique = [](ZPIGObject& object) {
        return static_cast<GeometryNodeRecord*>(object.GetLinkedResource())->technique;
    };
    group.SetLinkedResource(&record, false);
    EXPECT_EQ(technique(group), 7);
    EXPECT_NE(technique(child), 7);
    EXPECT_GE(static_cast<GeometryNodeRecord*>(group.GetLinkedResource())->attributes.Find("xshader"), 0);
    // A new value, so that an 8 in the child can only come from the call that asks for the
    // children.
    record.technique = 8;
    group.SetLinkedResource(&record, true);
    EXPECT_EQ(technique(group), 8);
    EXPECT_EQ(technique(child), 8);
    // No record: nothing changes.
    group.SetLinkedResource(nullptr, true);
    EXPECT_EQ(technique(child), 8);
}

TEST_F(GroupTest, ResourceItemsAreAddedUnderTheFirstTagOnly)
{
    ZPGroup& group = NewGroup("g");
    char other[] = "other";
    char tag[] = "lod group";
    EXPECT_FALSE(group.AddResource(other));
    EXPECT_FALSE(group.AddResource(nullptr));
    ASSERT_TRUE(group.AddResource(tag));
    ASSERT_TRUE(group.AddResource(tag));
    EXPECT_EQ(group.GetResourceCount(), 2);
    EXPECT_EQ(group.GetResource(2), nullptr);
    auto* item = static_cast<GroupResourceItem*>(group.GetResource(0));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(group.FindResource(""), 0);
    EXPECT_EQ(group.FindResource("x"), -1);
    // Kept to show that removing the first item moves the second down to index 0.
    void* last = group.GetResource(1);
    EXPECT_TRUE(group.RemoveResource(item));
    EXPECT_EQ(group.GetResourceCount(), 1);
    EXPECT_EQ(group.GetResource(0), last);
    // The item is no longer in the list, so removing it again reports false and leaves the count
    // alone.
    EXPECT_FALSE(group.RemoveResource(item));
    // The root has no tag.
    ZPUID root;
    scene->GetRoot(root);
    EXPECT_FALSE(Obj(root).AddResource(tag));
}

TEST_F(GroupTest, SwitchingLodOnHidesTheNamedChildrenUntilTheNextDraw)
{
    ZPGroup& group = LodGroup({0.0f, 10.0f, 30.0f});
    EXPECT_EQ(Shown(group), "");
    // -1 means that no level has been chosen yet; until SwitchLod runs, all three named children
    // stay hidden.
    EXPECT_EQ(group.GetCurrentLod(), -1);
    // 100 is a squared distance, that is 10 units, exactly the threshold of entry 1.
    group.SwitchLod(group.ChooseLod(100.0f));
    EXPECT_EQ(Shown(group), "c1");
    group.SetLodGroup(false);
    // Switching off brings back every child, not only the one the last level showed.
    EXPECT_EQ(Shown(group), "c0c1c2");
}

} // namespace
