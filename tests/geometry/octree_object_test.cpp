// The octree scene object: its block with "ochild" lines resolved to the
// loaded objects, the end of a block and bit 0, its interface and its queries.
#include "geometry/zp_go_octree.h"
#include "geometry/zp_mesh_standin.h"
#include "geometry_test_support.h"
#include "kernel/zp_heap.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

using geometry_test::GeometryTest;
using geometry_test::Near;

// Drives an octree scene object from scene text through building and querying and back to text.
// Write() turns the live scene into a string and FindOctree() picks the octree out from under the
// scene root, so a test can load, change and inspect without holding ids. Order matters: the ray
// and triangle queries have something to answer from only after BuildFromObjects, or after a block
// that names a saved octree file has been loaded. The last test skips the text and works on the
// object list alone.
class OctreeObject : public GeometryTest
{
protected:
    // WriteSceneText hands back a buffer that the caller must release with MemFree, so the text is
    // copied out by length first.
    std::string Write()
    {
        char* buffer = nullptr;
        uint32_t length = 0;
        Scene().WriteSceneText(buffer, length);
        std::string text(buffer ? buffer : "", length);
        MemFree(buffer);
        return text;
    }

    // Looks at the root's direct children and not deeper, and returns the first octree or null. An
    // id that resolves to nothing is passed over, since dynamic_cast of a null pointer gives null.
    ZPOctree* FindOctree()
    {
        ZPUID root;
        Scene().GetRoot(root);
        for (const ZPUID& id : Obj(root).children)
            if (auto* octree = dynamic_cast<ZPOctree*>(ZPIGObject::FromUid(id)))
                return octree;
        return nullptr;
    }
};

// The ochild lines name the crate before the floor, the reverse of the order in which the two are
// loaded, so a list in load order would fail the test. The block's last line is an attr, not a
// child, which is what clears bit 0 despite "dwflags 1".
const char* const kScene = "\tgoclass \"ZPMesh\" \"floor\"\n{\n\tuid 7 70\n\tfile \"plane\" 0\n"
                           "\tcoords 0,-0.5,0,0,0,0\n\tdwflags 4097\n}\n"
                           "\tgoclass \"ZPMesh\" \"crate\"\n{\n\tuid 8 80\n\tfile \"box\" 0\n"
                           "\tcoords -1,0,0,0,0.6,0\n\tdwflags 4097\n}\n"
                           "octree \"arena_octree\" \n{\n\tuid 9 90\n\tcoords 1,2,3,0,0,0\n\tdwflags 1\n"
                           "\tochild 8 80\n\tochild 5 50\n\tochild 7 70\n\tattr \"a\" \"b\"\n}\n";

TEST_F(OctreeObject, OchildLinesBecomeTheLoadedObjectsInOrder)
{
    ASSERT_TRUE(Scene().ParseSceneBuffer(kScene, int32_t(std::strlen(kScene)), "octree.scene"));
    ZPOctree* octree = FindOctree();
    ASSERT_NE(octree, nullptr);
    EXPECT_EQ(octree->uid.kind, 13u);
    EXPECT_STREQ(octree->name.GetText(), "arena_octree");
    // The unknown 5 50 is dropped; crate then floor as written.
    ASSERT_EQ(octree->GetObjectCount(), 2u);
    // Both outcomes, resolved and dropped, must take the id off the pending list.
    EXPECT_EQ(octree->GetPendingChildCount(), 0u);
    ZPUID first, second;
    ASSERT_TRUE(octree->GetObject(first, 0));
    ASSERT_TRUE(octree->GetObject(second, 1));
    EXPECT_STREQ(Obj(first).name.GetText(), "crate");
    EXPECT_STREQ(Obj(second).name.GetText(), "floor");
    // The block did not end on "child": bit 0 cleared.
    EXPECT_EQ(octree->dwflags & GOFLAG_VISIBLE, 0u);
    EXPECT_EQ(octree->GetInterface("OCTREE"), octree);
    EXPECT_EQ(octree->GetInterface("portal"), nullptr);
    // Built from its own list, it answers through the service's query.
    ASSERT_TRUE(octree->BuildFromObjects(2, 0, 3));
    // Straight down beside the crate, the ray meets the floor at y -0.5: 5 + 0.5 = 5.5. The
    // octree's own coords 1,2,3 do not shift the triangles.
    EXPECT_TRUE(Near(geometry.RayTestOctrees({3, 5, 3}, {3, -5, 3}, nullptr, false), 5.5f));
    // Above the crate's centre the hit comes at 5 - 4.5 = 0.5, the crate's top, and not at the
    // floor below it.
    EXPECT_TRUE(Near(octree->RayTest({-1, 5, 0}, {-1, -5, 0}, nullptr, false), 4.5f));
    OrientedBox box;
    box.SetMinMax({-6, -1, -6}, {6, 1, 6});
    // The box spans both objects: 2 triangles of the plane and 12 of the crate. With no output
    // array and a capacity of 0 the full count still comes back.
    EXPECT_EQ(octree->CollectTriangles(box, nullptr, 0, false, false, nullptr), 14);
    // Written back: the object list as ochild lines in order, no file line.
    const std::string text = Write();
    // The ids searched for are those of the live objects, not the 8 80 of the source text.
    const size_t crate = text.find("\tochild " + std::to_string(int32_t(first.serial)) + " " +
                                   std::to_string(int32_t(first.object)) + "\r\n");
    const size_t floor = text.find("\tochild " + std::to_string(int32_t(second.serial)) + " " +
                                   std::to_string(int32_t(second.object)) + "\r\n");
    ASSERT_NE(crate, std::string::npos) << text;
    ASSERT_NE(floor, std::string::npos) << text;
    EXPECT_LT(crate, floor);
    EXPECT_EQ(text.find("\tfile \"\""), std::string::npos);
    EXPECT_NE(text.find("octree \"arena_octree\" \n{\r\n"), std::string::npos) << text;
}

TEST_F(OctreeObject, SavedAndReadAgainKeepsObjectsAndFile)
{
    TempDir dir;
    ASSERT_TRUE(Scene().ParseSceneBuffer(kScene, int32_t(std::strlen(kScene)), "octree.scene"));
    ZPOctree* octree = FindOctree();
    ASSERT_NE(octree, nullptr);
    // The second argument is the triangle limit that GetMaxTriangles reports after the reload
    // below.
    ASSERT_TRUE(octree->BuildFromObjects(3, 4, 3));
    const std::string file = dir.File("arena.oct");
    // SaveToFile also makes the path the octree's file name, so the scene text has to be written
    // after it to carry the file line.
    ASSERT_TRUE(octree->SaveToFile(file.c_str()));
    EXPECT_STREQ(octree->GetFileName(), file.c_str());
    const std::string text = Write();
    EXPECT_NE(text.find("\tfile \"" + file + "\"\r\n"), std::string::npos);
    // A second scene from the written text.
    scene.reset();
    // With the old scene gone, the octree pointer must not be used again; what is found next comes
    // from the text and the saved file.
    ClearSceneLists();
    ASSERT_TRUE(Scene().ParseSceneBuffer(text.c_str(), int32_t(text.size()), "again.scene"));
    ZPOctree* again = FindOctree();
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->GetObjectCount(), 2u);
    ZPUID first;
    again->GetObject(first, 0);
    EXPECT_STREQ(Obj(first).name.GetText(), "crate");
    // BuildFromObjects is not called on this octree, so the hit is answered from the file.
    EXPECT_TRUE(Near(again->RayTest({-1, 5, 0}, {-1, -5, 0}, nullptr, false), 4.5f));
    EXPECT_EQ(again->GetMaxTriangles(), 4u);
}

TEST_F(OctreeObject, BlockEndingOnChildKeepsBitZeroAndBoundsFollowTheObject)
{
    const char* text = "octree \"o\" \n{\n\tdwflags 1\n\tchild \tgoclass \"GeoTestObject\" \"c\"\n{\n}\n}\n";
    ASSERT_TRUE(Scene().ParseSceneBuffer(text, int32_t(std::strlen(text)), "child.scene"));
    ZPOctree* octree = FindOctree();
    ASSERT_NE(octree, nullptr);
    EXPECT_EQ(octree->dwflags & GOFLAG_VISIBLE, GOFLAG_VISIBLE);
    EXPECT_EQ(octree->GetChildCount(), 1);
    // The box centre must follow the new position while its half-size stays 1.
    octree->SetPosition({10, 0, 0});
    OrientedBox box;
    ASSERT_TRUE(octree->GetObb(box));
    EXPECT_TRUE(Near(box.worldCentre.x, 10.0f));
    EXPECT_TRUE(Near(box.extents.x, 1.0f));
    // No octree data: queries answer their neutral values.
    EXPECT_EQ(octree->RayTest({0, 5, 0}, {0, -5, 0}, nullptr, false), -1.0f);
}

TEST_F(OctreeObject, TypeThirteenMakesAnOctree)
{
    ZPUID id;
    ASSERT_TRUE(geometry.CreateObjectByType(id, 13, "made", nullptr));
    EXPECT_NE(dynamic_cast<ZPOctree*>(ZPIGObject::FromUid(id)), nullptr);
    auto& octree = dynamic_cast<ZPOctree&>(Obj(id));
    octree.AddObject(ZPUID(3, 1, 2, 4));
    // A repeated id is not added, so three calls leave two entries. Removing index 0 then moves
    // the id with slot 5 down to index 0, and index 1 is out of range.
    octree.AddObject(ZPUID(3, 1, 2, 4));
    octree.AddObject(ZPUID(3, 1, 2, 5));
    EXPECT_EQ(octree.GetObjectCount(), 2u);
    octree.RemoveObject(0);
    ZPUID left;
    ASSERT_TRUE(octree.GetObject(left, 0));
    EXPECT_EQ(left.slot, 5u);
    EXPECT_FALSE(octree.GetObject(left, 1));
}

} // namespace
