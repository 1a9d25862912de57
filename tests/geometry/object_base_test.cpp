// The scene-object base: defaults, flag setters, placement, children,
// selection and transparency.
#include "geometry/geometry_test_support.h"

#include "kernel/math/zp_angle.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/math/zp_quaternion.h"
#include "zpx_shaderclass.h"

#include <cmath>
#include <vector>

using namespace geometry_test;

namespace {

// The tree is held by uid and resolved through Obj at each use, so tests can delete an object and
// go on working with its stale id.
class ObjectBase : public GeometryTest
{
protected:
    // parent with two children, the first with a grandchild.
    void MakeTree()
    {
        parent = Make("parent");
        childA = Make("a");
        childB = Make("b");
        grandchild = Make("g");
        ASSERT_TRUE(Obj(parent).AttachChild(childA, true, 0));
        ASSERT_TRUE(Obj(parent).AttachChild(childB, true, 0));
        ASSERT_TRUE(Obj(childA).AttachChild(grandchild, true, 0));
    }
    // Resolves all four ids, so it may be called only while the whole tree is alive.
    std::vector<ZPIGObject*> Tree() { return {&Obj(parent), &Obj(childA), &Obj(childB), &Obj(grandchild)}; }

    ZPUID parent, childA, childB, grandchild;
};

// Row 3 of the matrix holds the translation.
Vector3 WorldPosition(ZPIGObject& object)
{
    return object.GetWorldMatrix()->GetRow(3);
}

} // namespace

TEST_F(ObjectBase, FreshObjectHasTheInitialValues)
{
    PlainSceneObject object(nullptr);
    EXPECT_EQ(object.dwflags, 1u);
    EXPECT_EQ(object.plvl, 512);
    // An object made directly on the stack has no uid; it gets one when it is entered through the
    // geometry service.
    EXPECT_TRUE(object.uid.IsNull());
    EXPECT_TRUE(object.parentUid.IsNull());
    EXPECT_EQ(object.worldMatrix, Matrix4());
    EXPECT_EQ(object.parentMatrix, Matrix4());
    EXPECT_EQ(object.GetChildCount(), 0);
    EXPECT_EQ(object.GetAlpha(), 0.0f);
    EXPECT_EQ(object.GetUserValue(), -1);
    EXPECT_EQ(object.sceneIndex, -1);
    EXPECT_EQ(object.renderBits, RENDER_IN_REFLECTION | RENDER_ACTIVE);
    EXPECT_EQ(object.retestMask, 0xFFFFFFFFu);
    EXPECT_EQ(object.listBits, 0);
    EXPECT_EQ(object.queueStamp, -1);
    EXPECT_TRUE(object.topLevel);
    // Construction alone does not file the object in the scene list, which matches the scene index
    // of -1. AddToScene does that.
    EXPECT_EQ(ZPRenderable::GetSceneList().GetCount(), 0u);
    EXPECT_EQ(object.GetEditorScrollCount(), 3);
    EXPECT_STREQ(object.GetEditorScrollName(1), "system\\tools\\scrollattr.rs");
    // The three scrolls have indexes 0 to 2, so 3 is the first one out of range and answers null.
    EXPECT_EQ(object.GetEditorScrollName(3), nullptr);
}

TEST_F(ObjectBase, FlagSettersReachTheTreeOnlyWhenAskedTo)
{
    using Setter = void (ZPIGObject::*)(bool, bool);
    struct Case
    {
        const char* name;
        Setter setter;
        uint32_t bit;
    };
    const Case cases[] = {
        {"SetVisible", &ZPIGObject::SetVisible, 0x1},
        {"SetDwFlagBit1", &ZPIGObject::SetDwFlagBit1, 0x2},
        {"SetDwFlagBit2", &ZPIGObject::SetDwFlagBit2, 0x4},
        {"SetDwFlagBit6", &ZPIGObject::SetDwFlagBit6, 0x40},
        {"SetDwFlagBit7", &ZPIGObject::SetDwFlagBit7, 0x80},
        {"SetDwFlagBit8", &ZPIGObject::SetDwFlagBit8, 0x100},
        {"SetSelectedFlag", &ZPIGObject::SetSelectedFlag, 0x200},
        {"SetDwFlagBit10", &ZPIGObject::SetDwFlagBit10, 0x400},
        {"SetDwFlagBit11", &ZPIGObject::SetDwFlagBit11, 0x800},
        {"SetDwFlagBit12", &ZPIGObject::SetDwFlagBit12, 0x1000},
        {"SetDwFlagBit16", &ZPIGObject::SetDwFlagBit16, 0x10000},
        {"SetNoPick", &ZPIGObject::SetNoPick, 0x40000},
        {"SetDwFlagBit19", &ZPIGObject::SetDwFlagBit19, 0x80000},
        {"SetCastShadow", &ZPIGObject::SetCastShadow, 0x100000},
        {"SetDwFlagBit23", &ZPIGObject::SetDwFlagBit23, 0x800000},
        {"SetDwFlagBit25", &ZPIGObject::SetDwFlagBit25, 0x2000000},
        {"SetDwFlagBit26", &ZPIGObject::SetDwFlagBit26, 0x4000000},
    };
    MakeTree();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every round starts again from 0x1 on all four objects, so a bit set by one setter cannot
        // hide a failure of the next.
        for (ZPIGObject* o : Tree())
            o->dwflags = 0x1;
        // The setter is given the opposite of the bit's present state, so each call is a real
        // change. SetVisible gets false and turns 0x1 into 0, while SetCastShadow gets true and
        // turns 0x1 into 0x100001. Both results are base ^ bit.
        uint32_t base = 0x1;
        (Obj(parent).*c.setter)(!(base & c.bit), false);
        EXPECT_EQ(Obj(parent).dwflags, base ^ c.bit);
        EXPECT_EQ(Obj(childA).dwflags, base);
        (Obj(parent).*c.setter)(!(base & c.bit), true);
        // The parent already had the value from the first call, so the setter must forward to the
        // children even when its own flag does not change.
        for (ZPIGObject* o : Tree())
            EXPECT_EQ(o->dwflags, base ^ c.bit) << o->name.GetText();
    }
    // Saveable is the inverse of bit 22; the camera and bit 4 setters never
    // recurse.
    Obj(parent).SetSaveable(false, true);
    for (ZPIGObject* o : Tree())
        EXPECT_TRUE(o->dwflags & GOFLAG_NOT_SAVED);
    Obj(parent).SetSaveable(true, false);
    EXPECT_FALSE(Obj(parent).dwflags & GOFLAG_NOT_SAVED);
    EXPECT_TRUE(Obj(childA).dwflags & GOFLAG_NOT_SAVED);
    // Both calls pass 1 as second argument, which would reach the children in the setters above;
    // here the bits 0x8 and 0x10 must stay on the parent.
    Obj(parent).SetFollowCamera(true, 1);
    Obj(parent).SetDwFlagBit4(true, 1);
    EXPECT_EQ(Obj(parent).dwflags & 0x18u, 0x18u);
    EXPECT_EQ(Obj(childA).dwflags & 0x18u, 0u);
    // Flags can be set over the whole tree and then cleared on one object; the grandchild under
    // the other branch keeps its bit.
    Obj(parent).SetFlags(0x20, true);
    Obj(childB).ClearFlags(0x20, false);
    EXPECT_TRUE(Obj(grandchild).dwflags & 0x20);
    EXPECT_FALSE(Obj(childB).dwflags & 0x20);
    Obj(parent).HideTree(true);
    for (ZPIGObject* o : Tree())
        EXPECT_FALSE(o->dwflags & GOFLAG_VISIBLE);
    // The argument of HideTree and ShowTree decides whether the children are included, so with
    // false only the parent becomes visible again.
    Obj(parent).ShowTree(false);
    EXPECT_TRUE(Obj(parent).dwflags & GOFLAG_VISIBLE);
    EXPECT_FALSE(Obj(childA).dwflags & GOFLAG_VISIBLE);
}

TEST_F(ObjectBase, ForwardingSkipsStaleChildrenAndKeepsTheirEntries)
{
    MakeTree();
    // Deleting an object does not touch its parent's list. The uid stays there as a stale entry,
    // so code that walks the children must expect ids that no longer resolve.
    geometry.DeleteObject(childB);
    Obj(parent).SetCastShadow(true, true);
    EXPECT_EQ(Obj(parent).GetChildCount(), 2);
    EXPECT_TRUE(Obj(grandchild).dwflags & 0x100000);
    ZPUID second;
    EXPECT_TRUE(Obj(parent).GetChild(1, second));
    EXPECT_EQ(second, childB);
    // Two entries make 2 the first index past the end; it and -1 are refused.
    EXPECT_FALSE(Obj(parent).GetChild(2, second));
    EXPECT_FALSE(Obj(parent).GetChild(-1, second));
}

TEST_F(ObjectBase, SetRotationWrapsEachAngle)
{
    ZPUID id = Make();
    // Angles are brought into the range from 0 to a full turn: 7 - 6.2832 = 0.7168 and -1 + 6.2832
    // = 5.2832.
    Obj(id).SetRotation(Vector3(7.0f, -1.0f, 0.0f));
    Vector3 r;
    Obj(id).GetRotation(r);
    EXPECT_TRUE(Near(r.x, 0.7168f)) << r.x;
    EXPECT_TRUE(Near(r.y, 5.2832f)) << r.y;
    EXPECT_EQ(r.z, 0.0f);
}

TEST_F(ObjectBase, SetPositionLeavesOutTheFluctuationUntilTheNextStep)
{
    ZPUID id = Make();
    ZPIGObject& o = Obj(id);
    o.fluctuationOn[1] = true;
    // With frequency 0 the cosine stays at 1, so the sway is a constant offset equal to the
    // amplitude, 2.
    o.fluctuationFrequency[1] = 0.0f;
    o.fluctuationAmplitude[1] = 2.0f;
    o.Process();
    EXPECT_TRUE(Near(WorldPosition(o).y, 2.0f));
    o.SetPosition(Vector3(1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(Near(WorldPosition(o).y, 1.0f));
    // The offset is added to the stored position at each step, 1 + 2 = 3, and is not written into
    // it; otherwise it would grow from step to step.
    o.Process();
    EXPECT_TRUE(Near(WorldPosition(o).y, 3.0f));
    EXPECT_TRUE(Near(WorldPosition(o).x, 1.0f));
}

TEST_F(ObjectBase, AttachingKeepingTheWorldPlaceFindsTheLocalPlace)
{
    ZPUID p = Make("parent"), c = Make("child");
    Obj(p).SetPosition(Vector3(5.0f, 0.0f, 0.0f));
    Obj(p).SetRotation(Vector3(0.0f, ZP_PI / 2.0f, 0.0f));
    Obj(c).SetPosition(Vector3(10.0f, 0.0f, 0.0f));
    // With false the child keeps its world place, so its local place must be worked out through
    // the inverse of the parent's matrix. The child is 5 to the right of a parent turned a quarter
    // about Y, which makes the local place (0, 0, 5).
    ASSERT_TRUE(Obj(p).AttachChild(c, false, 0));
    Vector3 world = WorldPosition(Obj(c));
    EXPECT_TRUE(Near(world.x, 10.0f) && Near(world.y, 0.0f) && Near(world.z, 0.0f))
        << world.x << "," << world.y << "," << world.z;
    Vector3 local;
    Obj(c).GetPosition(local);
    Vector3 back = Vec3TransformPoint(local, *Obj(p).GetWorldMatrix());
    EXPECT_TRUE(Near(back.x, 10.0f) && Near(back.z, 0.0f));
    // Rules out that the world position was simply copied into the local one.
    EXPECT_FALSE(Near(local.x, 10.0f) && Near(local.z, 0.0f));
    EXPECT_EQ(Obj(c).parentUid, p);
    EXPECT_TRUE(Obj(c).attached);
    EXPECT_FALSE(Obj(c).topLevel);
}

TEST_F(ObjectBase, AttachingKeepingTheLocalPlaceMovesWithTheParent)
{
    ZPUID p = Make(), c = Make();
    Obj(p).SetPosition(Vector3(5.0f, 1.0f, 0.0f));
    Obj(c).SetPosition(Vector3(1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(Obj(p).AttachChild(c, true, 0));
    EXPECT_TRUE(Near(WorldPosition(Obj(c)).x, 6.0f));
    // The child follows at once, without a step in between: its local (1, 0, 0) under the new
    // parent place gives (1, 0, 2).
    Obj(p).SetPosition(Vector3(0.0f, 0.0f, 2.0f));
    Vector3 w = WorldPosition(Obj(c));
    EXPECT_TRUE(Near(w.x, 1.0f) && Near(w.y, 0.0f) && Near(w.z, 2.0f));
}

TEST_F(ObjectBase, AttachingTwiceListsTheChildTwiceAndAStaleChildNotAtAll)
{
    ZPUID p = Make(), c = Make(), gone = Make();
    geometry.DeleteObject(gone);
    EXPECT_FALSE(Obj(p).AttachChild(gone, true, 0));
    EXPECT_TRUE(Obj(p).AttachChild(c, true, 0));
    // Attaching does not look for an existing entry, so the same child can be listed more than
    // once.
    EXPECT_TRUE(Obj(p).AttachChild(c, true, 0));
    EXPECT_EQ(Obj(p).GetChildCount(), 2);
    CDynamicArray<ZPUID> handles;
    Obj(p).CollectHandles(handles);
    // The parent itself comes with both entries of the child; duplicates are not filtered out.
    EXPECT_EQ(handles.GetCount(), 3u);
}

TEST_F(ObjectBase, DetachingKeepsTheWorldPlaceAndLeavesTopLevelCleared)
{
    ZPUID p = Make(), c = Make(), other = Make();
    Obj(p).SetPosition(Vector3(3.0f, 0.0f, 0.0f));
    Obj(c).SetPosition(Vector3(1.0f, 2.0f, 0.0f));
    ASSERT_TRUE(Obj(p).AttachChild(c, true, 0));
    // Detaching an object that is not a child changes nothing.
    Obj(p).DetachChild(other);
    EXPECT_EQ(Obj(p).GetChildCount(), 1);
    Obj(p).DetachChild(c);
    EXPECT_EQ(Obj(p).GetChildCount(), 0);
    Vector3 local;
    Obj(c).GetPosition(local);
    // The old world place becomes the new local one, 3 + 1 = 4 in x, because there is no parent
    // matrix left to add the difference.
    EXPECT_TRUE(Near(local.x, 4.0f) && Near(local.y, 2.0f));
    EXPECT_TRUE(Near(WorldPosition(Obj(c)).x, 4.0f));
    EXPECT_EQ(Obj(c).parentMatrix, Matrix4());
    EXPECT_TRUE(Obj(c).parentUid.IsNull());
    EXPECT_FALSE(Obj(c).attached);
    // Attaching cleared this flag and detaching does not set it again, so topLevel is not simply
    // the opposite of attached.
    EXPECT_FALSE(Obj(c).topLevel);
}

TEST_F(ObjectBase, DetachingAStaleChildOnlyDropsItsEntry)
{
    ZPUID p = Make(), a = Make(), b = Make();
    ASSERT_TRUE(Obj(p).AttachChild(a, true, 0));
    ASSERT_TRUE(Obj(p).AttachChild(b, true, 0));
    geometry.DeleteObject(a);
    // The entry is found by uid, so it can be removed although the object is gone. The remaining
    // child moves down to index 0.
    Obj(p).DetachChild(a);
    ASSERT_EQ(Obj(p).GetChildCount(), 1);
    ZPUID left;
    Obj(p).GetChild(0, left);
    EXPECT_EQ(left, b);
}

TEST_F(ObjectBase, ExclusiveSelectionSelectsExactlyTheMatchingObject)
{
    MakeTree();
    // True adds to the selection, so the second call leaves the first object selected.
    Obj(parent).SelectByUid(childA, true);
    Obj(parent).SelectByUid(grandchild, true);
    CDynamicArray<ZPUID> chosen;
    EXPECT_TRUE(Obj(parent).CollectSelected(chosen));
    EXPECT_EQ(chosen.GetCount(), 2u);
    EXPECT_TRUE(Obj(grandchild).dwflags & GOFLAG_SELECTED);
    ZPUID first;
    EXPECT_TRUE(Obj(parent).GetFirstSelected(first));
    // The child is met before its own child, so it is reported first.
    EXPECT_EQ(first, childA);

    // False makes the choice exclusive: every other object in the tree is deselected in the same
    // walk.
    Obj(parent).SelectByUid(childB, false);
    for (ZPIGObject* o : Tree())
        EXPECT_EQ(o->selected, o->uid == childB) << o->name.GetText();
    ZPUID outside = Make();
    // An id outside the tree matches nothing, so an exclusive selection with it clears the tree.
    // Both the selected member and its flag bit have to be cleared, since they hold the same state
    // twice.
    Obj(parent).SelectByUid(outside, false);
    for (ZPIGObject* o : Tree())
    {
        EXPECT_FALSE(o->selected);
        EXPECT_FALSE(o->dwflags & GOFLAG_SELECTED);
    }
    chosen.SetSize(0);
    EXPECT_FALSE(Obj(parent).CollectSelected(chosen));
    EXPECT_FALSE(Obj(parent).GetFirstSelected(first));
}

TEST_F(ObjectBase, OpacityBelowOneMakesTheSubtreeTransparent)
{
    MakeTree();
    // The limit is exactly 1: a value only just below it already makes the object transparent.
    Obj(parent).SetOpacity(0.999f);
    EXPECT_TRUE(Obj(parent).transparencyBits & TRANSPARENCY_OPACITY);
    for (ZPIGObject* o : Tree())
    {
        // The opacity bit records the object's own reason, while the effective bit holds the
        // result and is passed down, so it is the one to test on children.
        EXPECT_TRUE(o->transparencyBits & TRANSPARENCY_EFFECTIVE) << o->name.GetText();
        EXPECT_TRUE(Near(o->GetAlpha(), 0.999f));
    }
    EXPECT_TRUE(Obj(grandchild).renderBits & RENDER_TRANSPARENT_TREE);
    Obj(parent).SetOpacity(1.0f);
    EXPECT_FALSE(Obj(parent).transparencyBits & TRANSPARENCY_OPACITY);
    EXPECT_FALSE(Obj(childA).transparencyBits & TRANSPARENCY_EFFECTIVE);
    // Transparency travels from parent to child and not upwards, so the parent stays opaque.
    Obj(childB).SetForceTransparent(true);
    EXPECT_TRUE(Obj(childB).transparencyBits & TRANSPARENCY_EFFECTIVE);
    EXPECT_FALSE(Obj(parent).transparencyBits & TRANSPARENCY_EFFECTIVE);
}

TEST_F(ObjectBase, AChildTakesTheParentsTransparencyWhenAttached)
{
    ZPUID p = Make(), c = Make();
    Obj(p).SetForceTransparent(true);
    ASSERT_TRUE(Obj(p).AttachChild(c, true, 0));
    // The child receives the forced bit itself, not just the effect of it. That is why it is still
    // transparent after being detached below.
    EXPECT_TRUE(Obj(c).transparencyBits & TRANSPARENCY_FORCED);
    EXPECT_TRUE(Obj(c).transparencyBits & TRANSPARENCY_EFFECTIVE);
    Obj(p).DetachChild(c);
    EXPECT_TRUE(Obj(c).transparencyBits & TRANSPARENCY_EFFECTIVE);
}

TEST_F(ObjectBase, DurationAndAttributeRemovalForwardOnlyWhenAsked)
{
    // Counts change notices and reports a duration only when asked recursively, so a result of 4
    // from the parent shows that the question reached the child with recursion on.
    struct Counting : PlainSceneObject
    {
        using PlainSceneObject::PlainSceneObject;
        void OnAttributesChanged() override { ++changes; }
        float GetDuration(bool recursive) override { return recursive ? 4.0f : 0.0f; }
        int changes = 0;
    };
    ZPUID p = Make(), gone = Make();
    Counting child(&geometry);
    ZPUID c;
    // An existing object is passed in to be registered. It stays a local of the test, so
    // DeleteObject has to take it out of the service before it goes out of scope.
    ASSERT_TRUE(geometry.CreateObjectByType(c, 54, "counting", &child));
    ASSERT_TRUE(Obj(p).AttachChild(c, true, 0));
    EXPECT_EQ(Obj(p).GetDuration(false), 0.0f);
    EXPECT_EQ(Obj(p).GetDuration(true), 4.0f);
    geometry.DeleteObject(c);
    // The stale entry is still listed under the parent but no longer adds anything.
    EXPECT_EQ(Obj(p).GetDuration(true), 0.0f);
    (void)gone;

    Counting lone(&geometry);
    ZPUID l;
    ASSERT_TRUE(geometry.CreateObjectByType(l, 54, "lone", &lone));
    lone.SetAttribute("a", "1", false);
    // A notice is sent only for a real change: a missing or null name leaves the count at the 1
    // that came from setting "a".
    lone.RemoveAttribute("missing", false);
    lone.RemoveAttribute(nullptr, true);
    EXPECT_EQ(lone.changes, 1);
    // Attribute names are matched without regard to case, so "A" removes "a".
    lone.RemoveAttribute("A", false);
    EXPECT_EQ(lone.changes, 2);
    EXPECT_EQ(lone.attributes.GetCount(), 0);
    geometry.DeleteObject(l);
}

TEST_F(ObjectBase, TagsAndUserBytesAnswerOutOfRangeWithNeutralValues)
{
    ZPUID id = Make();
    ZPIGObject& o = Obj(id);
    o.tags.Add(CString("Tree"));
    o.tags.Add(CString("rock"));
    // The search ignores case, but GetTag returns the tag as it was stored.
    EXPECT_EQ(o.FindTag("TREE"), 0);
    EXPECT_EQ(o.FindTag("ROCK"), 1);
    EXPECT_EQ(o.FindTag(nullptr), -1);
    EXPECT_STREQ(o.GetTag(1), "rock");
    EXPECT_EQ(o.GetTag(2), nullptr);
    o.SetUserByteCount(3);
    o.SetUserByte(2, 7);
    // With three bytes the last index is 2, so this write is dropped and a later read answers 0.
    o.SetUserByte(3, 9);
    EXPECT_EQ(o.GetUserByte(2), 7);
    EXPECT_EQ(o.GetUserByte(3), 0);
    EXPECT_EQ(o.GetUserByte(-1), 0);
    // Asking for the size already in use keeps the bytes, while a different size starts over with
    // zeros, even when it is larger.
    o.SetUserByteCount(3);
    EXPECT_EQ(o.GetUserByte(2), 7);
    o.SetUserByteCount(4);
    EXPECT_EQ(o.GetUserByte(2), 0);
    o.SetUserString("");
    EXPECT_EQ(o.GetUserString(), nullptr);
    o.SetUserString("Bip01 Head");
    EXPECT_STREQ(o.GetUserString(), "Bip01 Head");
}

TEST_F(ObjectBase, GetInterfaceAnswersTheOwnClassNameExactly)
{
    ZPUID id = Make();
    EXPECT_EQ(Obj(id).GetInterface("GeoTestObject"), &Obj(id));
    // Unlike tags and attribute names, class names are compared with case.
    EXPECT_EQ(Obj(id).GetInterface("geotestobject"), nullptr);
    EXPECT_EQ(Obj(id).GetInterface(nullptr), nullptr);
    PlainSceneObject bare(nullptr);
    // The object made by the fixture answers null to a null name, but this bare one answers with
    // itself, so a null name is no sure way to get nothing back.
    EXPECT_EQ(bare.GetInterface(nullptr), &bare);
    EXPECT_EQ(bare.GetInterface(""), &bare);
}

TEST_F(ObjectBase, AReflectiveMaterialMarksTheObjectAndRefilesIt)
{
    struct Mirror : ZPXShaderClass
    {
        bool IsReflective() override { return true; }
    } mirror;
    ZPUID id = Make();
    Obj(id).AddToScene();
    EXPECT_EQ(Obj(id).sceneIndex, 0);
    Obj(id).SetXShaderClass(&mirror, false);
    EXPECT_EQ(Obj(id).GetXShaderClass(), &mirror);
    EXPECT_TRUE(Obj(id).listBits & LIST_REFLECTIVE);
    // A changed list bit means the object has to be filed anew; as the only object in the scene it
    // ends up at index 0 again.
    EXPECT_EQ(Obj(id).sceneIndex, 0);
    Obj(id).SetXShaderClass(nullptr, false);
    EXPECT_FALSE(Obj(id).listBits & LIST_REFLECTIVE);
}

TEST_F(ObjectBase, SetMatrixAndTransformExPlaceTheObject)
{
    ZPUID id = Make();
    Matrix4 m;
    MatrixFromEuler(m, 0.0f, 1.0f, 0.0f, 2.0f, 3.0f, 4.0f);
    // The matrix is split into position and angles, which are read back here, and putting it
    // together again must give the same matrix.
    Obj(id).SetMatrix(m, true);
    Vector3 p, r;
    Obj(id).GetPosition(p);
    Obj(id).GetRotation(r);
    EXPECT_TRUE(Near(p.x, 2.0f) && Near(p.y, 3.0f) && Near(p.z, 4.0f));
    EXPECT_TRUE(Near(r.y, 1.0f));
    EXPECT_EQ(*Obj(id).GetWorldMatrix(), m);
    // A quarter turn about Y keeps the position as translation.
    float h = std::sqrt(0.5f);
    // A quarter turn has a half angle of 45 degrees, so the Y and W parts are both the square root
    // of 0.5.
    Obj(id).SetTransformEx(Quaternion(0.0f, h, 0.0f, h), true);
    Vector3 x = Vec3TransformDirection(Vector3(1.0f, 0.0f, 0.0f), *Obj(id).GetWorldMatrix());
    EXPECT_TRUE(Near(x.z, -1.0f)) << x.x << "," << x.z;
    EXPECT_TRUE(Near(WorldPosition(Obj(id)).z, 4.0f));
    Obj(id).GetRotation(r);
    EXPECT_TRUE(Near(r.y, ZP_PI / 2.0f));
}

TEST_F(ObjectBase, BoundsGrowOverTheWholeSubtree)
{
    struct Boxed : PlainSceneObject
    {
        using PlainSceneObject::PlainSceneObject;
        OrientedBox* GetBoundingBox() override { return &box; }
        OrientedBox box;
    };
    Boxed a(&geometry), b(&geometry);
    a.box.SetMinMax(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    b.box.SetMinMax(Vector3(2, 0, 0), Vector3(4, 1, 1));
    ZPUID ida, idb;
    ASSERT_TRUE(geometry.CreateObjectByType(ida, 54, "a", &a));
    ASSERT_TRUE(geometry.CreateObjectByType(idb, 54, "b", &b));
    ASSERT_TRUE(a.AttachChild(idb, true, 0));
    // A null box is allowed and must do nothing.
    a.ExtendBounds(nullptr);
    OrientedBox total;
    // The box starts as a single point at the origin, so every result also includes the origin.
    total.SetMinMax(Vector3(0, 0, 0), Vector3(0, 0, 0));
    a.ExtendBounds(&total);
    // In x the boxes span -1 to 1 and 2 to 4, together -1 to 4: the centre is 1.5 and the extent
    // 2.5, since extents are half sizes.
    EXPECT_TRUE(Near(total.localCentre.x, 1.5f) && Near(total.extents.x, 2.5f));
    EXPECT_TRUE(Near(total.extents.y, 1.0f) && Near(total.localCentre.y, 0.0f));
    EXPECT_TRUE(Near(total.worldCentre.x, 1.5f));
    // A box turned a quarter about Y still fits after the oriented growth.
    b.SetRotation(Vector3(0.0f, ZP_PI / 2.0f, 0.0f));
    OrientedBox turned;
    turned.SetMinMax(Vector3(0, 0, 0), Vector3(0, 0, 0));
    b.ExtendBoundsByObb(&turned);
    // Each corner is measured from the grown box's centre along the world axes; the small
    // allowance covers rounding.
    for (int i = 0; i < 8; ++i)
    {
        Vector3 offset = b.box.GetCorner(i) - turned.worldCentre;
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_LE(std::fabs(offset[axis]), turned.extents[axis] + 1e-4f) << i << " " << axis;
    }
    // The turned box spans z from -4 to -2 (x maps to -z).
    EXPECT_TRUE(Near(turned.extents.z, 2.0f)) << turned.extents.z;
    // Both boxes are locals, so they leave the service before they are destroyed, the child ahead
    // of its parent.
    geometry.DeleteObject(idb);
    geometry.DeleteObject(ida);
}

TEST_F(ObjectBase, TheAnimationStepTurnsAndSwaysByLocalTime)
{
    ZPUID id = Make();
    ZPIGObject& o = Obj(id);
    o.rotationOn[1] = true;
    o.rotationSpeed[1] = 0.5f;
    o.fluctuationOn[0] = true;
    o.fluctuationFrequency[0] = ZP_PI;
    o.fluctuationAmplitude[0] = 2.0f;
    o.SetLocalTime(1.0f, false);
    // Without a kernel the step adds no time.
    o.Process();
    // The angle is speed times local time, 0.5 x 1, and the sway is amplitude times the cosine of
    // frequency times time, 2 x cos(pi) = -2.
    EXPECT_TRUE(Near(o.rotationAngle[1], 0.5f));
    EXPECT_TRUE(Near(o.fluctuationOffset[0], -2.0f));
    EXPECT_TRUE(Near(WorldPosition(o).x, -2.0f));
    Vector3 r;
    // The animated angle is kept apart from the object's own rotation, which still reads zero.
    EXPECT_EQ(o.GetRotation(r), Vector3());
    o.rotationOn[1] = false;
    o.SetLocalTime(3.0f, false);
    o.Process();
    // With the turning switched off the angle stays where it stopped; at time 3 it would otherwise
    // be 1.5.
    EXPECT_TRUE(Near(o.rotationAngle[1], 0.5f));
    EXPECT_TRUE(o.ResetPosition());
    EXPECT_EQ(o.position, Vector3());
}
