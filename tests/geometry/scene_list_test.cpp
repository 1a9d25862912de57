// The scene list, the changed list and the service's entry points to them.
#include "geometry/geometry_test_support.h"

#include "zpx_shaderclass.h"

using namespace geometry_test;

namespace {

class SceneList : public GeometryTest
{
protected:
    static CDynamicArray<ZPUID>& List() { return ZPRenderable::GetSceneList(); }
    static CDynamicArray<ZPUID>& Changed() { return ZPRenderable::GetChangedList(); }

    // Every listed object's index names its own entry.
    void ExpectIndexesConsistent()
    {
        for (uint32_t i = 0; i < List().GetCount(); ++i)
        {
            if (ZPRenderable* object = ZPRenderable::FromUid(List()[i]))
            {
                EXPECT_EQ(object->sceneIndex, int32_t(i));
            }
        }
    }
};

} // namespace

TEST_F(SceneList, AddingTwiceOnlyChangesTheGroupAndMarksOnce)
{
    ZPUID id = Make();
    ZPRenderable::AddToSceneList(0, &Obj(id));
    Obj(id).retestMask = 0;
    ZPRenderable::AddToSceneList(2, &Obj(id));
    EXPECT_EQ(List().GetCount(), 1u);
    EXPECT_EQ(Changed().GetCount(), 1u);
    EXPECT_EQ(Obj(id).renderGroup, 2u);
    EXPECT_EQ(Obj(id).retestMask, 0xFFFFFFFFu);
    EXPECT_TRUE(Obj(id).listBits & LIST_CHANGED);
}

TEST_F(SceneList, RemovingMovesTheLastEntryIntoTheHole)
{
    ZPUID a = Make(), b = Make(), c = Make();
    for (const ZPUID& id : {a, b, c})
        ZPRenderable::AddToSceneList(0, &Obj(id));
    ZPRenderable::RemoveFromSceneList(&Obj(a));
    EXPECT_EQ(List().GetCount(), 2u);
    EXPECT_EQ(List()[0], c);
    EXPECT_EQ(Obj(a).sceneIndex, -1);
    ExpectIndexesConsistent();
    // The holder of the last entry.
    ZPRenderable::RemoveFromSceneList(&Obj(b));
    EXPECT_EQ(List().GetCount(), 1u);
    EXPECT_EQ(Obj(b).sceneIndex, -1);
    EXPECT_EQ(Obj(c).sceneIndex, 0);
    ZPRenderable::RemoveFromSceneList(&Obj(b));
    EXPECT_EQ(List().GetCount(), 1u);
    EXPECT_EQ(Changed().GetCount(), 3u);
}

TEST_F(SceneList, RemovingWhenTheLastEntryIsStaleKeepsTheStaleEntryForTheFlush)
{
    ZPUID a = Make(), gone = Make();
    ZPRenderable::AddToSceneList(0, &Obj(a));
    ZPRenderable::AddToSceneList(0, &Obj(gone));
    geometry.DeleteObject(gone);
    ZPRenderable::RemoveFromSceneList(&Obj(a));
    ASSERT_EQ(List().GetCount(), 1u);
    EXPECT_EQ(List()[0], gone);
    ZPRenderable::FlushSceneLists();
    EXPECT_EQ(List().GetCount(), 0u);
}

TEST_F(SceneList, FlushDropsStaleEntriesAndClearsTheChangedMarks)
{
    ZPUID ids[5];
    for (ZPUID& id : ids)
    {
        id = Make();
        ZPRenderable::AddToSceneList(0, &Obj(id));
    }
    // Entry 1 is stale; so is the last, which the flush moves into place 1
    // and keeps until the next flush.
    geometry.DeleteObject(ids[1]);
    geometry.DeleteObject(ids[4]);
    ZPRenderable::FlushSceneLists();
    EXPECT_EQ(Changed().GetCount(), 0u);
    for (int i : {0, 2, 3})
        EXPECT_FALSE(Obj(ids[i]).listBits & LIST_CHANGED);
    ASSERT_EQ(List().GetCount(), 4u);
    EXPECT_EQ(List()[1], ids[4]);
    ExpectIndexesConsistent();
    ZPRenderable::FlushSceneLists();
    EXPECT_EQ(List().GetCount(), 3u);
    ExpectIndexesConsistent();
    // The next add marks again.
    ZPRenderable::AddToSceneList(1, &Obj(ids[0]));
    EXPECT_EQ(Changed().GetCount(), 1u);
}

TEST_F(SceneList, TheServiceChoosesTheGroupByType)
{
    struct Glass : ZPXShaderClass
    {
        bool IsTransparent() override { return true; }
    } glass;
    struct Case
    {
        uint32_t kind;
        bool transparent;
        uint32_t group;
    };
    const Case cases[] = {{3, false, 0}, {3, true, 1}, {10, false, 2}, {12, false, 2},
                          {16, false, 1}, {19, false, 1}, {5, false, 0}, {0xFFFFFFFFu, false, 0}};
    for (const Case& c : cases)
    {
        PlainSceneObject object(&geometry);
        ZPUID id;
        ASSERT_TRUE(geometry.CreateObjectByType(id, 54, nullptr, &object));
        object.uid.kind = c.kind;
        object.material = c.transparent ? &glass : nullptr;
        EXPECT_TRUE(geometry.AddObjectToScene(&object, -1));
        EXPECT_EQ(object.renderGroup, c.group) << c.kind;
        geometry.RemoveObjectFromScene(&object, 0);
        object.uid.kind = 54;
        geometry.DeleteObject(id);
    }
}

TEST_F(SceneList, ABadGroupIsRefusedWithoutTouchingTheObject)
{
    ZPUID id = Make();
    EXPECT_FALSE(geometry.AddObjectToScene(&Obj(id), 3));
    EXPECT_FALSE(geometry.AddObjectToScene(nullptr, 0));
    EXPECT_TRUE(log.Contains("ERROR: zp_geometry, 3461"));
    EXPECT_EQ(Obj(id).sceneIndex, -1);
    EXPECT_EQ(List().GetCount(), 0u);
}

TEST_F(SceneList, MarkingASubtreeQueuesEveryListedObjectForRetesting)
{
    ZP_SCENE& scene = Scene();
    ZPUID root;
    scene.GetRoot(root);
    ZPUID a = Make(), b = Make(), unlisted = Make(), outside = Make();
    scene.AttachObject(root, a);
    scene.AttachObject(a, b);
    scene.AttachObject(a, unlisted);
    for (const ZPUID& id : {a, b, outside})
        ZPRenderable::AddToSceneList(0, &Obj(id));
    ZPRenderable::FlushSceneLists();
    for (const ZPUID& id : {a, b, unlisted, outside})
        Obj(id).retestMask = 0;
    geometry.MarkSubtreeChanged(a);
    EXPECT_EQ(Changed().GetCount(), 2u);
    EXPECT_EQ(Obj(b).retestMask, 0xFFFFFFFFu);
    EXPECT_EQ(Obj(unlisted).retestMask, 0xFFFFFFFFu);
    EXPECT_FALSE(Obj(unlisted).listBits & LIST_CHANGED);
    EXPECT_EQ(Obj(outside).retestMask, 0u);
}
