// Visibility sets and buckets: rebuild against incremental culling, objects
// leaving the scene, one listing from two sets, the water split of the
// transparent groups, bad render groups and stale ids.

#include "geometry/render_test_support.h"

using namespace geometry_test;

namespace {

class Visibility : public RenderTest
{
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }

    // Culls the main set for the current camera into the frame buckets; true
    // when the set was rebuilt. Call with no object marked for retesting.
    bool CullMain()
    {
        const int32_t before = DrawnObject::s_frustumTests;
        geometry->CullVisibilitySet(geometry->mainSet, graphics->GetFrustum(), geometry->frameBuckets);
        // A rebuild tests every object of the scene list; an incremental
        // cull only those marked for retesting.
        const bool rebuilt = DrawnObject::s_frustumTests != before;
        geometry->CollectVisible(geometry->frameBuckets, geometry->visibleObjects);
        ZPRenderable::FlushSceneLists();
        return rebuilt;
    }
};

} // namespace

TEST_F(Visibility, SmallCameraMovesKeepTheSetLargerOnesRebuildIt)
{
    MakeDrawn("a");
    struct Case
    {
        Vector3 eye;
        float farPlane;
        bool rebuilt;
    } cases[] = {
        {{0.0f, 0.0f, -10.0f}, 1000.0f, true},    // the first cull
        {{0.0f, 0.0f, -10.0f}, 1000.0f, false},   // still
        {{0.5f, 0.0f, -10.0f}, 1000.0f, false},   // half a unit sideways
        {{2.5f, 0.0f, -10.0f}, 1000.0f, true},    // two units from the last rebuild
        {{2.5f, 0.0f, -10.0f}, 1000.5f, false},   // far plane within 1.0
        {{2.5f, 0.0f, -10.0f}, 1003.0f, true},    // far plane beyond 1.0
    };
    for (const Case& c : cases)
    {
        graphics->GetFrustum().farDistance = c.farPlane;
        SetCamera(c.eye, c.eye + Vector3(0.0f, 0.0f, 10.0f));
        graphics->GetFrustum().farDistance = c.farPlane;
        EXPECT_EQ(CullMain(), c.rebuilt) << c.eye.x << " far " << c.farPlane;
        EXPECT_EQ(geometry->visibleObjects.GetCount(), 1u);
    }
}

TEST_F(Visibility, AnObjectTakenOutOfTheSceneLeavesTheSetAndLosesItsBit)
{
    const ZPUID a = MakeDrawn("a"), b = MakeDrawn("b");
    EXPECT_TRUE(CullMain());
    const uint32_t bit = geometry->mainSet.bit;
    ASSERT_NE(bit, 0u);
    EXPECT_TRUE(Drawn(a).visibilityMask & bit);
    geometry->RemoveObjectFromScene(&Drawn(a), 0);
    EXPECT_FALSE(CullMain());
    EXPECT_FALSE(Drawn(a).visibilityMask & bit);
    ASSERT_EQ(geometry->visibleObjects.GetCount(), 1u);
    EXPECT_EQ(geometry->visibleObjects[0], b);
    // Kept in the sets while out of the scene list: render bit 4.
    Drawn(b).renderBits |= RENDER_KEEP_IN_SETS;
    geometry->RemoveObjectFromScene(&Drawn(b), 0);
    CullMain();
    EXPECT_EQ(geometry->visibleObjects.GetCount(), 1u);
}

TEST_F(Visibility, StaleMembersAreDroppedSilently)
{
    const ZPUID a = MakeDrawn("a");
    MakeDrawn("b");
    CullMain();
    ASSERT_EQ(geometry->mainSet.members.GetCount(), 2u);
    geometry->DeleteObject(a);
    EXPECT_FALSE(CullMain());
    EXPECT_EQ(geometry->mainSet.members.GetCount(), 1u);
    geometry->RenderObject(a, false, -1, true, true, false, false);
    geometry->QueueObjectRender(a, false, -1, true, true, false);
    geometry->RenderObjectNow(a);
    EXPECT_EQ(RenderTrace(), std::vector<std::string>{});
}

TEST_F(Visibility, AChangedObjectEntersAtTheNextIncrementalCullAndMovingOutDropsIt)
{
    const ZPUID a = MakeDrawn("a");
    CullMain();
    const ZPUID b = MakeDrawn("b");
    // Only the new object is tested.
    int32_t before = DrawnObject::s_frustumTests;
    CullMain();
    EXPECT_EQ(DrawnObject::s_frustumTests - before, 1);
    EXPECT_EQ(geometry->visibleObjects.GetCount(), 2u);
    // Moved behind the camera and marked: the retest drops it.
    Drawn(a).SetPosition(Vector3(0.0f, 0.0f, -50.0f));
    Drawn(a).UpdateWorldMatrix();
    Drawn(a).retestMask = 0xFFFFFFFFu;
    before = DrawnObject::s_frustumTests;
    CullMain();
    EXPECT_EQ(DrawnObject::s_frustumTests - before, 1);
    ASSERT_EQ(geometry->visibleObjects.GetCount(), 1u);
    EXPECT_EQ(geometry->visibleObjects[0], b);
}

TEST_F(Visibility, AnObjectInTwoSetsIsListedOnce)
{
    MakeDrawn("a");
    geometry->CullVisibilitySet(geometry->mainSet, graphics->GetFrustum(), geometry->frameBuckets);
    geometry->CullVisibilitySet(geometry->reflectionSet, graphics->GetFrustum(), geometry->frameBuckets);
    geometry->CollectVisible(geometry->frameBuckets, geometry->visibleObjects);
    EXPECT_EQ(geometry->visibleObjects.GetCount(), 1u);
    EXPECT_EQ(geometry->mainSet.members.GetCount(), 1u);
    EXPECT_EQ(geometry->reflectionSet.members.GetCount(), 1u);
    EXPECT_EQ(geometry->frameBuckets.opaque.GetCount(), 0u);
}

TEST_F(Visibility, CollectedObjectsComeOpaqueReflectiveThenGroupsByLevel)
{
    const ZPUID g2 = MakeDrawn("g2", 2), o2 = MakeDrawn("o2", 0), g1 = MakeDrawn("g1", 1),
                o1 = MakeDrawn("o1", 0), water = MakeDrawn("water", 0);
    Drawn(water).listBits |= LIST_REFLECTIVE;
    Drawn(o1).plvl = 1;
    Drawn(o2).plvl = 2;
    CullMain();
    EXPECT_EQ(geometry->visibleObjects.GetCount(), 5u);
    const std::vector<ZPUID> expected = {o1, o2, water, g1, g2};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(geometry->visibleObjects[uint32_t(i)], expected[i]) << i;
}

TEST_F(Visibility, TransparentGroupsAreSplitAtTheWaterHeight)
{
    const ZPUID water = MakeDrawn("water", 0), across = MakeDrawn("across", 1), above = MakeDrawn("above", 2),
                loose = MakeDrawn("loose", 1), below = MakeDrawn("below", 1);
    Drawn(water).listBits |= LIST_REFLECTIVE;
    Drawn(water).sortValue = 2.0f;
    Drawn(across).SetBox({0.0f, 2.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    Drawn(above).SetBox({0.0f, 5.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    Drawn(below).SetBox({0.0f, -2.0f, 1.0f}, {1.0f, 1.0f, 1.0f});
    (void)loose;
    CullMain();
    geometry->NextFrame();
    RenderTrace().clear();
    geometry->RenderVisibilitySet(geometry->mainSet, Vector3(0.0f, 0.0f, -10.0f), true);
    // below is farther from the camera than across; both go below first.
    const std::vector<std::string> expected = {
        "clip on", "clip 1 -1 -2.0", "clip on", "draw below", "clip on", "draw across",
        "clip 0", "clip off", "draw water", "clip on", "clip 1 1 2.00",
        "clip on", "draw across", "clip off", "draw loose", "clip on", "draw above", "clip 0", "clip off"};
    EXPECT_EQ(RenderTrace(), expected);
}

TEST_F(Visibility, WithoutReflectiveObjectsTheClipPlanesAreLeftAlone)
{
    MakeDrawn("a", 1);
    MakeDrawn("b", 2);
    MakeDrawn("c", 0);
    CullMain();
    geometry->NextFrame();
    RenderTrace().clear();
    geometry->RenderVisibilitySet(geometry->mainSet, Vector3(), true);
    EXPECT_EQ(RenderTrace(), (std::vector<std::string>{"draw c", "draw a", "draw b"}));
}

TEST_F(Visibility, RenderGroupThreeIsRefusedWithItsLine)
{
    owned.push_back(std::make_unique<DrawnObject>(geometry.get()));
    DrawnObject& object = *owned.back();
    EXPECT_FALSE(geometry->AddObjectToScene(&object, 3));
    EXPECT_TRUE(log.Contains("ERROR: zp_geometry, 3461"));
    EXPECT_EQ(object.sceneIndex, -1);
    EXPECT_EQ(object.renderGroup, 0u);
    EXPECT_FALSE(geometry->AddObjectToScene(nullptr, 0));
}

TEST_F(Visibility, SetBitsComeFromThePoolAndGoBack)
{
    const uint32_t before = VisibilityBitPool();
    EXPECT_EQ(before & (geometry->mainSet.bit | geometry->shadowSet.bit | geometry->reflectionSet.bit), 0u);
    {
        VisibilitySet extra;
        EXPECT_NE(extra.bit, 0u);
        EXPECT_EQ(extra.bit & (extra.bit - 1), 0u);
        EXPECT_EQ(VisibilityBitPool(), before & ~extra.bit);
    }
    EXPECT_EQ(VisibilityBitPool(), before);
}
