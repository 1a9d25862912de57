// Visibility sets, render buckets, culling, collection and the scene draw.

#include "geometry/zp_visibility.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/zp_globals.h"
#include "Headers/zp_igobject.h"

#include <algorithm>
#include <utility>

// RenderScene reads this during the shadow pass: non-zero draws from shadowSet, zero from mainSet.
int32_t ShadowFrustumListSetting();

namespace {

// Removal in constant time: the last entry fills the hole.
template <class T>
void RemoveSwap(CDynamicArray<T>& array, uint32_t index)
{
    // The index must lie below the count, since on an empty array this subtraction wraps. Order is
    // not kept, so a loop that removes at i has to look at i again.
    const uint32_t last = array.GetCount() - 1;
    if (index != last)
        array[index] = array[last];
    array.SetSize(last);
}

// Children of retested objects, gathered once the walk is done.
// Growable storage for the per-frame lists: emptied, it stays for the next
// frame.
constexpr uint32_t kFirstListRoom = 16;

template <class T>
CDynamicArray<T> GrowableList()
{
    CDynamicArray<T> list;
    list.Reserve(kFirstListRoom);
    return list;
}

// Children of retested objects, gathered once the walk is done.
CDynamicArray<ZPRenderable*>& ChildrenWorkList()
{
    static CDynamicArray<ZPRenderable*> s_list = GrowableList<ZPRenderable*>();
    return s_list;
}

// One list shared by every gather, so a second GatherChildren must not start while the first still
// reads it.
CDynamicArray<ZPUID>& GatherScratch()
{
    static CDynamicArray<ZPUID> s_list = GrowableList<ZPUID>();
    return s_list;
}

// LIST_QUEUED belongs to the object, not to a set, so an object seen by two sets is queued once
// until CollectVisible clears the bit. The key can be 0 because CollectVisible sorts by level, not
// by distance.
void AddCulled(ZPRenderable* object, RenderBuckets& out)
{
    if (object->listBits & LIST_QUEUED)
        return;
    object->listBits |= LIST_QUEUED;
    out.Add(object, 0.0f);
}

// Two flags pass an object without looking at the frustum. The rest are tested against the widened
// frustum, so objects slightly outside the real view pass too.
bool PassesTest(ZPRenderable* object, const VisibilitySet& set)
{
    return (object->dwflags & 0x4000u) || (object->renderBits & RENDER_ALWAYS_VISIBLE) ||
           object->IsInFrustum(set.cullFrustum);
}

// Membership is kept twice, as the set's bit in the object and as the uid in members, and both
// must change together. Clearing the retest bit spares the object a second test on the next cull.
void Enter(ZPRenderable* object, VisibilitySet& set, RenderBuckets& out)
{
    object->retestMask &= ~set.bit;
    object->visibilityMask |= set.bit;
    set.members.Add(object->uid);
    AddCulled(object, out);
}

// Goes one step down: children entered here do not have their own children gathered by this call.
void GatherChildren(ZPRenderable* object, VisibilitySet& set, RenderBuckets& out)
{
    CDynamicArray<ZPUID>& gathered = GatherScratch();
    gathered.SetSize(0);
    object->GatherObjects(set.cullFrustum, gathered);
    for (uint32_t i = 0; i < gathered.GetCount(); ++i)
    {
        ZPRenderable* child = ZPRenderable::FromUid(gathered[i]);
        // The mask check keeps a child that is already a member from getting a second entry in
        // members.
        if (child && !(child->visibilityMask & set.bit) && PassesTest(child, set))
            Enter(child, set, out);
    }
    gathered.SetSize(0);
}

// The index must be this object's own place in members, or another object would lose its entry
// while keeping its bit.
void Drop(ZPRenderable* object, VisibilitySet& set, uint32_t index)
{
    object->visibilityMask &= ~set.bit;
    RemoveSwap(set.members, index);
}

// The widened volume is convex, so when all eight corners lie inside it the whole frustum does,
// and the members still cover the view.
bool FrustumInside(const VisibilitySet& set, const Frustum& frustum)
{
    // The corners come out in view space, so the view matrix is inverted. The orthonormal inverse
    // holds only for a view without scale.
    Matrix4 toWorld = frustum.view;
    toWorld.InvertOrthonormal();
    for (int corner = 0; corner < 8; ++corner)
    {
        Vector3 p;
        // The three bits of the counter pick the corner: 5 passes true, false, true.
        frustum.GetCorner(p, corner & 1, corner & 2, corner & 4);
        p = Vec3TransformPoint(p, toWorld);
        // The planes face outwards: a positive result on any one of them puts the corner outside,
        // while a corner exactly on a plane counts as inside.
        for (const Plane& plane : set.cullPlanes)
            if (plane.a * p.x + plane.b * p.y + plane.c * p.z - plane.d > 0.0f)
                return false;
    }
    return true;
}

// The squared distance sorts like the distance itself and saves the root: an offset of (3, 0, 4)
// gives 25. An object without a box is measured from the translation row of its world matrix.
float DistanceKey(ZPRenderable* object, const Vector3& camera)
{
    Vector3 centre;
    if (OrientedBox* box = object->GetBoundingBox())
        centre = box->worldCentre;
    else
        centre = object->GetWorldMatrix()->GetRow(3);
    const Vector3 d = centre - camera;
    return Vec3Dot(d, d);
}

// std::sort is not stable, so entries that compare equal may change places from one frame to the
// next. The comparison must be strict, false for equal entries.
template <class T, class Less>
void Sort(CDynamicArray<T>& array, Less less)
{
    if (array.GetCount() > 1)
        std::sort(array.begin(), array.begin() + array.GetCount(), less);
}

} // namespace

// A set bit means free. As a function-local static the pool is ready even for a VisibilitySet
// constructed during static initialisation.
uint32_t& VisibilityBitPool()
{
    static uint32_t s_pool = 0xFFFFFFFFu;
    return s_pool;
}

// The casts put a negative level last, as -1 compares as 4294967295.
bool CompareByOrder(ZPRenderable* a, ZPRenderable* b)
{
    if (uint32_t(a->plvl) != uint32_t(b->plvl))
        return uint32_t(a->plvl) < uint32_t(b->plvl);
    return a->CompareForSort(b);
}

bool FartherFirst(const RenderBucketEntry& x, const RenderBucketEntry& y)
{
    return x.key > y.key;
}

bool CompareEntryOrder(const RenderBucketEntry& x, const RenderBucketEntry& y)
{
    return uint32_t(x.object->plvl) < uint32_t(y.object->plvl);
}

RenderBuckets::RenderBuckets()
    : opaque(GrowableList<ZPRenderable*>()), reflective(GrowableList<ZPRenderable*>()),
      groupOne(GrowableList<RenderBucketEntry>()), groupTwo(GrowableList<RenderBucketEntry>())
{
}

void RenderBuckets::Swap(RenderBuckets& other)
{
    std::swap(opaque, other.opaque);
    std::swap(reflective, other.reflective);
    std::swap(groupOne, other.groupOne);
    std::swap(groupTwo, other.groupTwo);
    std::swap(hasReflective, other.hasReflective);
    std::swap(reflectiveHeight, other.reflectiveHeight);
}

// LIST_QUEUED is left alone in the objects; CollectVisible is what clears it.
void RenderBuckets::Empty()
{
    opaque.SetSize(0);
    reflective.SetSize(0);
    groupOne.SetSize(0);
    groupTwo.SetSize(0);
    hasReflective = 0;
    reflectiveHeight = 0.0f;
}

void RenderBuckets::Add(ZPRenderable* object, float key)
{
    // The reflective bit is tested first, so it overrides the render group.
    if (object->listBits & LIST_REFLECTIVE)
    {
        reflective.Add(object);
        hasReflective = 1;
        // There is one height for the whole bucket: the last reflective object added decides it.
        reflectiveHeight = object->GetSortValue();
    }
    else if (object->renderGroup == 0)
        opaque.Add(object);
    else if (object->renderGroup == 1)
        groupOne.Add({object, key});
    else
        groupTwo.Add({object, key});
}

// Shifting past bit 31 makes the candidate 0 and ends the search with bit still 0. A pool of
// 0xFFFFFFFC, with two sets alive, gives bit 4.
VisibilitySet::VisibilitySet() : members(GrowableList<ZPUID>())
{
    uint32_t& pool = VisibilityBitPool();
    for (uint32_t candidate = 1; candidate != 0; candidate <<= 1)
        if (pool & candidate)
        {
            bit = candidate;
            pool &= ~candidate;
            return;
        }
}

VisibilitySet::~VisibilitySet()
{
    // The members must lose the bit before it returns to the pool, or the next set to take it
    // would find objects already marked as its own.
    Empty();
    VisibilityBitPool() |= bit;
}

// Uids that no longer resolve are passed over. The valid flag and the frustum stay as they were.
void VisibilitySet::Empty()
{
    for (const ZPUID& id : members)
        if (ZPRenderable* object = ZPRenderable::FromUid(id))
            object->visibilityMask &= ~bit;
    members.SetSize(0);
}

// The margin of one unit on each side lets the camera move a little before a rebuild is due. The
// world planes are derived last, so that FrustumInside measures against the widened volume.
void WidenCullFrustum(VisibilitySet& set, const Frustum& frustum)
{
    set.cullFrustum = frustum;
    for (Plane& plane : set.cullFrustum.sidePlanes)
        plane.d += 1.0f;
    set.cullFrustum.nearDistance -= 1.0f;
    set.cullFrustum.farDistance += 1.0f;
    set.cullFrustum.GetWorldPlanes(set.cullPlanes, set.cullFrustum.farDistance);
    set.valid = 1;
}

// ---------------------------------------------------------------------------
// Culling and collection

void ZP_GEOMETRY::CullVisibilitySet(VisibilitySet& set, const Frustum& frustum, ::RenderBuckets& out)
{
    // Only the reflective fields are reset. The lists of out keep what they hold, so several sets
    // can be culled into the same buckets.
    out.hasReflective = 0;
    out.reflectiveHeight = 0.0f;
    CDynamicArray<ZPRenderable*>& work = ChildrenWorkList();
    work.SetSize(0);
    // A set without a bit cannot mark its members, so it adds nothing.
    if (!set.bit)
        return;
    // While the new frustum stays inside the widened one, only objects marked for retest and those
    // on the changed list are tested; other members are queued as they stand.
    if (set.valid && FrustumInside(set, frustum))
    {
        for (uint32_t i = 0; i < set.members.GetCount();)
        {
            ZPRenderable* object = ZPRenderable::FromUid(set.members[i]);
            if (!object)
            {
                RemoveSwap(set.members, i);
                continue;
            }
            // An object outside the scene list leaves the set unless its flag keeps it.
            if (object->sceneIndex == -1 && !(object->renderBits & RENDER_KEEP_IN_SETS))
            {
                Drop(object, set, i);
                continue;
            }
            const bool retest = (object->retestMask & set.bit) != 0;
            if (retest && !PassesTest(object, set))
            {
                Drop(object, set, i);
                continue;
            }
            object->retestMask &= ~set.bit;
            AddCulled(object, out);
            // Gathering now would append to members while this loop walks them, so it waits until
            // the walk is over.
            if (retest && (object->renderBits & RENDER_GATHER_CHILDREN))
                work.Add(object);
            ++i;
        }
        CDynamicArray<ZPUID>& changed = ZPRenderable::GetChangedList();
        for (uint32_t i = 0; i < changed.GetCount(); ++i)
        {
            ZPRenderable* object = ZPRenderable::FromUid(changed[i]);
            if (!object || (object->sceneIndex == -1 && !(object->renderBits & RENDER_KEEP_IN_SETS)))
                continue;
            // Members were already handled in the walk above; only newcomers are of interest here.
            if ((object->visibilityMask & set.bit) || !PassesTest(object, set))
                continue;
            Enter(object, set, out);
            if (object->renderBits & RENDER_GATHER_CHILDREN)
                GatherChildren(object, set, out);
        }
        for (uint32_t i = 0; i < work.GetCount(); ++i)
            GatherChildren(work[i], set, out);
        work.SetSize(0);
        return;
    }
    // The order matters: PassesTest reads the widened frustum, and Empty must clear the old bits
    // before Enter sets new ones.
    WidenCullFrustum(set, frustum);
    ++set.rebuildCount;
    set.Empty();
    CDynamicArray<ZPUID>& scene = ZPRenderable::GetSceneList();
    for (uint32_t i = 0; i < scene.GetCount(); ++i)
    {
        ZPRenderable* object = ZPRenderable::FromUid(scene[i]);
        if (!object || !PassesTest(object, set))
            continue;
        Enter(object, set, out);
        if (object->renderBits & RENDER_GATHER_CHILDREN)
            GatherChildren(object, set, out);
    }
}

// Turns the culled buckets into one list of uids: opaque, reflective in order of arrival, then the
// two groups by level.
void ZP_GEOMETRY::CollectVisible(::RenderBuckets& frame, CDynamicArray<ZPUID>& visible)
{
    visible.SetSize(0);
    Sort(frame.opaque, CompareByOrder);
    Sort(frame.groupOne, CompareEntryOrder);
    Sort(frame.groupTwo, CompareEntryOrder);
    auto take = [&visible](ZPRenderable* object) {
        visible.Add(object->uid);
        // Without this AddCulled would skip the object in later frames.
        object->listBits &= uint8_t(~LIST_QUEUED);
    };
    for (ZPRenderable* object : frame.opaque)
        take(object);
    for (ZPRenderable* object : frame.reflective)
        take(object);
    for (const RenderBucketEntry& entry : frame.groupOne)
        take(entry.object);
    for (const RenderBucketEntry& entry : frame.groupTwo)
        take(entry.object);
    frame.opaque.SetSize(0);
    frame.reflective.SetSize(0);
    frame.groupOne.SetSize(0);
    frame.groupTwo.SetSize(0);
}

// ---------------------------------------------------------------------------
// Drawing

void ZP_GEOMETRY::RenderVisibilitySet(VisibilitySet& set, const Vector3& camera, bool splitAtReflection)
{
    collectingVisibility = 1;
    // The buckets are refilled from the members because the sort needs distances from this camera.
    set.buckets.Empty();
    for (uint32_t i = 0; i < set.members.GetCount();)
    {
        ZPRenderable* object = ZPRenderable::FromUid(set.members[i]);
        if (!object)
        {
            RemoveSwap(set.members, i);
            continue;
        }
        // Moving on before the next test keeps a skipped object from stalling the loop; it stays a
        // member.
        ++i;
        if (object->renderBits & RENDER_TRANSPARENT_TREE)
            continue;
        // Mirrors the choice in RenderBuckets::Add, so the distance is worked out only where the
        // key is used.
        const bool keyed = !(object->listBits & LIST_REFLECTIVE) && object->renderGroup != 0;
        set.buckets.Add(object, keyed ? DistanceKey(object, camera) : 0.0f);
    }
    RenderBuckets(set.buckets, splitAtReflection);
    collectingVisibility = 0;
}

// With a split, the two groups are drawn in two passes around the reflective objects. At height 10
// a box from y 6 to 12 is drawn in both, with opposite clip planes.
void ZP_GEOMETRY::RenderBuckets(::RenderBuckets& b, bool split)
{
    Sort(b.opaque, CompareByOrder);
    Sort(b.groupOne, FartherFirst);
    Sort(b.groupTwo, FartherFirst);
    for (ZPRenderable* object : b.opaque)
        object->QueueRender(-1, false, false);
    if (b.reflective.GetCount() == 0 || !split || !graphics)
    {
        for (ZPRenderable* object : b.reflective)
            object->QueueRender(-1, false, false);
        for (auto* group : {&b.groupOne, &b.groupTwo})
            for (const RenderBucketEntry& entry : *group)
                entry.object->QueueRender(-1, false, false);
        return;
    }
    const float h = b.reflectiveHeight;
    const float below[4] = {0.0f, -1.0f, 0.0f, -h};
    graphics->EnableClipPlanes(true);
    graphics->SetClipPlanes(1, below);
    for (auto* group : {&b.groupOne, &b.groupTwo})
        for (const RenderBucketEntry& entry : *group)
        {
            // Objects without a box, or wholly above the height, wait for the second pass.
            OrientedBox* box = entry.object->GetBoundingBox();
            if (!box || box->worldCentre.y - box->worldExtents.y > h)
                continue;
            graphics->EnableClipPlanes(true);
            entry.object->QueueRender(-1, false, false);
        }
    // Clipping goes off so that the reflective objects are drawn whole.
    graphics->SetClipPlanes(0, nullptr);
    graphics->EnableClipPlanes(false);
    for (ZPRenderable* object : b.reflective)
        object->QueueRender(-1, false, false);
    // The first pass's plane with all four numbers negated, so it faces the other way.
    const float above[4] = {0.0f, 1.0f, 0.0f, h};
    graphics->EnableClipPlanes(true);
    graphics->SetClipPlanes(1, above);
    for (auto* group : {&b.groupOne, &b.groupTwo})
        for (const RenderBucketEntry& entry : *group)
        {
            OrientedBox* box = entry.object->GetBoundingBox();
            if (box && box->worldCentre.y + box->worldExtents.y < h)
                continue;
            // Set for each object, because one without a box is drawn unclipped and the next may
            // need the plane again.
            graphics->EnableClipPlanes(box != nullptr);
            entry.object->QueueRender(-1, true, false);
        }
    graphics->SetClipPlanes(0, nullptr);
    graphics->EnableClipPlanes(false);
}

// Nothing is culled here: the chosen set must already hold its members from CullVisibilitySet.
bool ZP_GEOMETRY::RenderScene()
{
    if (renderPictureShown || !(frameSwitches & FRAME_SCENE_DRAWING) || !graphics)
        return false;
    lights.ProcessLights();
    // The shadow pass leaves cameraPosition as an earlier pass stored it.
    if (!renderingShadowMap)
    {
        Vector3 target, up;
        graphics->GetCameraPosition(&cameraPosition, &target, &up);
    }
    if (device)
    {
        device->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(graphics->GetViewMatrix().m));
        device->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(graphics->GetProjectionMatrix().m));
    }
    VisibilitySet* set = &mainSet;
    Vector3 eye = cameraPosition;
    // Only the main view splits at the reflective height; the shadow and reflection passes draw
    // the groups in one go.
    bool split = true;
    if (renderingShadowMap)
    {
        set = ShadowFrustumListSetting() != 0 ? &shadowSet : &mainSet;
        eye = shadowCameraPosition;
        split = false;
    }
    else if (renderingReflection)
    {
        set = &reflectionSet;
        split = false;
    }
    // Set only while the set is drawn, and null again before the beams.
    currentVisibilitySet = set;
    RenderVisibilitySet(*set, eye, split);
    currentVisibilitySet = nullptr;
    beams.RenderBeams();
    DrawDebugGrid();
    return true;
}
