// ZPRenderable and ZPIGObject: identity, flags, placement, children by id,
// selection, transparency, bounds and the scene lists.

#include "Headers/zp_igobject.h"

#include "geometry/zp_geometry.h"
#include "kernel/math/zp_angle.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/math/zp_quaternion.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "geometry/zp_go_fields.h"
#include "script/zp_parser.h"
#include "Headers/zpx_shaderclass.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

// ---------------------------------------------------------------------------
// ZPRenderable

ZPRenderable::~ZPRenderable() = default;

// The cast is unchecked, so the id must belong to a ZPRenderable. A null from GetObject stays
// null, and the list code below relies on that to recognise stale ids.
ZPRenderable* ZPRenderable::FromUid(const ZPUID& id)
{
    return static_cast<ZPRenderable*>(id.GetObject());
}

namespace {
// Growable: the lists keep their storage as they shrink and double as they
// grow, so that removals and per-frame emptying never reallocate.
CDynamicArray<ZPUID> MakeSharedList()
{
    CDynamicArray<ZPUID> list;
    list.Reserve(1024);
    return list;
}
} // namespace

CDynamicArray<ZPUID>& ZPRenderable::GetSceneList()
{
    // Built on the first call, so the list is ready even when another unit's static initialiser
    // asks for it.
    static CDynamicArray<ZPUID> s_sceneList = MakeSharedList();
    return s_sceneList;
}

CDynamicArray<ZPUID>& ZPRenderable::GetChangedList()
{
    static CDynamicArray<ZPUID> s_changedList = MakeSharedList();
    return s_changedList;
}

// May be called again for an object already listed: it keeps its place and takes the new group, a
// full retest mask and, unless one is already pending, an entry in the changed list. The rule kept
// throughout is that scene[sceneIndex] holds the object's own id, with -1 meaning not listed.
void ZPRenderable::AddToSceneList(uint32_t group, ZPRenderable* object)
{
    if (!object)
        return;
    CDynamicArray<ZPUID>& scene = GetSceneList();
    object->renderGroup = group;
    if (object->sceneIndex == -1)
    {
        // Taken before the Add, so it is the slot the Add fills: with 5 entries already present
        // the object gets index 5.
        object->sceneIndex = int32_t(scene.GetCount());
        scene.Add(object->uid);
    }
    object->retestMask = 0xFFFFFFFFu;
    // LIST_CHANGED mirrors membership of the changed list, so several adds between two flushes
    // queue the object once.
    if (object->sceneIndex != -1 && !(object->listBits & LIST_CHANGED))
    {
        object->listBits |= LIST_CHANGED;
        GetChangedList().Add(object->uid);
    }
}

// Constant-time removal that does not keep the list's order. The changed list is left alone: an
// entry there stays, with its LIST_CHANGED bit, until FlushSceneLists clears both.
void ZPRenderable::RemoveFromSceneList(ZPRenderable* object)
{
    if (!object || object->sceneIndex == -1)
        return;
    CDynamicArray<ZPUID>& scene = GetSceneList();
    uint32_t count = scene.GetCount();
    uint32_t place = uint32_t(object->sceneIndex);
    if (place < count)
    {
        // The last entry fills the hole.
        ZPUID last = scene[count - 1];
        // With 5 entries and the object at place 1, entry 4 is copied to place 1, its object's
        // sceneIndex becomes 1 and the count drops to 4.
        scene[place] = last;
        if (ZPRenderable* moved = FromUid(last))
            moved->sceneIndex = int32_t(place);
        scene.SetSize(count - 1);
    }
    // Has to come after the swap: when the object is itself the last entry, the moved object is
    // this one and has just been given its old place again.
    object->sceneIndex = -1;
}

// Ends a round of changes: first the changed list is emptied and its objects may be queued again,
// then ids that no longer resolve are dropped from the scene list.
void ZPRenderable::FlushSceneLists()
{
    CDynamicArray<ZPUID>& changed = GetChangedList();
    // The bits must be cleared before the list is emptied; an object left with LIST_CHANGED set
    // would not be queued by AddToSceneList again.
    for (const ZPUID& id : changed)
        if (ZPRenderable* object = FromUid(id))
            object->listBits &= uint8_t(~LIST_CHANGED);
    changed.SetSize(0);

    CDynamicArray<ZPUID>& scene = GetSceneList();
    // The count is read again at each step because the body shrinks the list. For A, stale, C the
    // pass at place 1 moves C there, cuts the count to 2 and sets C's sceneIndex to 1.
    for (uint32_t place = 0; place < scene.GetCount(); ++place)
    {
        if (FromUid(scene[place]))
            continue;
        // A moved entry that is itself stale stays until the next flush.
        uint32_t last = scene.GetCount() - 1;
        scene[place] = scene[last];
        scene.SetSize(last);
        // When the stale entry was the last one, its slot is gone after SetSize and there is
        // nothing to renumber.
        if (place < last)
            if (ZPRenderable* moved = FromUid(scene[place]))
                moved->sceneIndex = int32_t(place);
    }
}

// ---------------------------------------------------------------------------
// ZPIGObject: walking the children

namespace {

// Calls f on every child whose id is valid; the list is re-read at every
// step, so a child that removes itself shortens the walk.
template <class F>
void ForEachChild(ZPIGObject& object, F&& f)
{
    for (uint32_t i = 0; i < object.children.GetCount(); ++i)
        if (ZPIGObject* child = ZPIGObject::FromUid(object.children[i]))
            f(*child);
}

// Translation ends up in row 3, and the placement code below passes the local matrix first and the
// parent's second when it multiplies.
Matrix4 LocalMatrix(const Vector3& angles, const Vector3& translation)
{
    Matrix4 m;
    MatrixFromEuler(m, angles.x, angles.y, angles.z, translation.x, translation.y, translation.z);
    return m;
}

// Euler angles are not unique, so the result can differ from the angles a matrix was built from
// while describing the same rotation.
Vector3 EulerOf(const Matrix4& m)
{
    Vector3 angles;
    EulerFromMatrix(m, angles);
    return angles;
}

} // namespace

ZPIGObject::~ZPIGObject() = default;

// The caller passes itself as op. Each child runs op, which comes back here for that child's own
// bit, so the whole tree below is walked depth first. Without recursive, op is not used.
void ZPIGObject::SetFlagTree(uint32_t bit, bool on, bool recursive, void (ZPIGObject::*op)(bool, bool))
{
    SetFlagBit(bit, on);
    if (recursive)
        ForEachChild(*this, [&](ZPIGObject& child) { (child.*op)(on, recursive); });
}

void ZPIGObject::Process()
{
    StepFluctuation();
}

void ZPIGObject::QueueRender(int32_t technique, bool force, bool ignoreVisibility)
{
    // A technique of -1 means the caller names none: the second argument is then false.
    if (g_geometry)
        g_geometry->QueueObjectRender(uid, technique != -1, technique, force, ignoreVisibility, false);
}

Vector3& ZPIGObject::GetPosition(Vector3& out)
{
    out = position;
    return out;
}

void ZPIGObject::SetCameraBlocking(bool on, bool recursive)
{
    cameraBlocking = on;
    if (recursive)
        ForEachChild(*this, [&](ZPIGObject& child) { child.SetCameraBlocking(on, true); });
}

void ZPIGObject::SetRenderFlagB(bool on, bool recursive)
{
    // The state lives in renderBits as RENDER_ALWAYS_VISIBLE, apart from the dwflags bits the
    // other flag setters use.
    renderBits = on ? uint8_t(renderBits | RENDER_ALWAYS_VISIBLE) : uint8_t(renderBits & ~RENDER_ALWAYS_VISIBLE);
    if (recursive)
        ForEachChild(*this, [&](ZPIGObject& child) { child.SetRenderFlagB(on, true); });
}

void ZPIGObject::SetXShaderClass(ZPXShaderClass* newMaterial, bool recursive)
{
    // The scene is touched only on a real change, but the walk below still runs, since a child may
    // hold a different material from its parent.
    if (newMaterial != material)
    {
        material = newMaterial;
        // A null material counts as not reflective, so clearing the material also clears
        // LIST_REFLECTIVE.
        bool reflective = material && material->IsReflective();
        listBits = reflective ? uint8_t(listBits | LIST_REFLECTIVE) : uint8_t(listBits & ~LIST_REFLECTIVE);
        // Taken out and put back so that sceneOwner handles the object again with its new material
        // and reflective bit.
        RemoveFromScene();
        AddToScene();
    }
    if (recursive)
        ForEachChild(*this, [&](ZPIGObject& child) { child.SetXShaderClass(newMaterial, recursive); });
}

// Nothing is stored at this level; the resource is only handed down the tree.
void ZPIGObject::SetLinkedResource(void* resource, bool recursive)
{
    if (recursive)
        ForEachChild(*this, [&](ZPIGObject& child) { child.SetLinkedResource(resource, recursive); });
}

void* ZPIGObject::GetInterface(const char* interfaceName)
{
    const char* own = className.GetText();
    // strcmp needs a real string, so null is replaced before the comparison, which is case
    // sensitive.
    if (!interfaceName)
        interfaceName = "";
    return strcmp(own, interfaceName) == 0 ? this : nullptr;
}

// ---------------------------------------------------------------------------
// Placement

void ZPIGObject::UpdateWorldMatrix()
{
    // Spin and fluctuation are added on the way into the matrix and not written back to rotation
    // and position, so they do not build up from one step to the next.
    Vector3 angles(rotation.x + rotationAngle[0], rotation.y + rotationAngle[1], rotation.z + rotationAngle[2]);
    Vector3 at(position.x + fluctuationOffset[0], position.y + fluctuationOffset[1],
               position.z + fluctuationOffset[2]);
    // The product depends on parentMatrix being current; UpdateChildTransforms sets it on a child
    // just before calling this method there.
    worldMatrix = MatrixMultiply(LocalMatrix(angles, at), parentMatrix);
    if (OrientedBox* box = GetBoundingBox())
        box->SetTransform(worldMatrix);
    // Comes last because the children copy worldMatrix as their parentMatrix. Each of them runs
    // UpdateWorldMatrix in turn, which carries the change down the whole subtree.
    UpdateChildTransforms();
}

void ZPIGObject::SetPosition(const Vector3& p)
{
    position = p;
    // Uses the stored rotation and position alone; the fluctuation offset and spin angle enter
    // when UpdateWorldMatrix next runs.
    worldMatrix = MatrixMultiply(LocalMatrix(rotation, position), parentMatrix);
    if (OrientedBox* box = GetBoundingBox())
        box->SetTransform(worldMatrix);
    UpdateChildTransforms();
}

Vector3& ZPIGObject::GetRotation(Vector3& out)
{
    out = rotation;
    return out;
}

void ZPIGObject::SetRotation(const Vector3& r)
{
    rotation = r;
    // Wrapped before the matrix is built, so the stored angles stay bounded however often a caller
    // adds to them.
    WrapAngles2Pi(rotation);
    UpdateWorldMatrix();
}

void ZPIGObject::SyncFromMatrix(const Matrix4& m)
{
    position = worldMatrix.GetRow(3);
    rotation = EulerOf(worldMatrix);
    worldMatrix = m;
}

void ZPIGObject::SetMatrix(const Matrix4& m, bool absolute)
{
    position = m.GetRow(3);
    rotation = EulerOf(m);
    // With absolute set, m is taken as the world matrix itself; otherwise it is relative to the
    // parent.
    worldMatrix = absolute ? m : MatrixMultiply(m, parentMatrix);
    UpdateChildTransforms();
}

void ZPIGObject::SetTransformEx(const Quaternion& q, bool absolute)
{
    Matrix4 r;
    MatrixFromQuaternion(r, q);
    // The quaternion gives a pure rotation, so the current position is put into row 3 to keep the
    // object where it is.
    r.SetRow(3, position);
    // Kept as Euler angles too, because UpdateWorldMatrix rebuilds the matrix from rotation and
    // would otherwise lose the new orientation.
    rotation = EulerOf(r);
    worldMatrix = absolute ? r : MatrixMultiply(r, parentMatrix);
    UpdateChildTransforms();
}

// Callers must have finished worldMatrix first: it is copied into the children as it stands.
void ZPIGObject::UpdateChildTransforms()
{
    ForEachChild(*this, [&](ZPIGObject& child) {
        child.parentMatrix = worldMatrix;
        child.UpdateWorldMatrix();
    });
}

void ZPIGObject::StepFluctuation()
{
    // Time runs on even when no axis is active, and stands still while there is no kernel.
    localTime += g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    bool any = false;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (fluctuationOn[axis])
        {
            // A cosine, so the offset starts at full amplitude: with amplitude 2 and frequency 1
            // it is 2 at time 0 and -2 at time pi.
            fluctuationOffset[axis] = std::cos(localTime * fluctuationFrequency[axis]) * fluctuationAmplitude[axis];
            any = true;
        }
        if (rotationOn[axis])
        {
            // Worked out from the total time rather than added up step by step, so rounding does
            // not accumulate: speed 0.5 gives an angle of 2 at time 4.
            rotationAngle[axis] = rotationSpeed[axis] * localTime;
            any = true;
        }
    }
    // An object with no active axis skips the matrix rebuild and the walk over its subtree.
    if (any)
        UpdateWorldMatrix();
}

void ZPIGObject::SetLocalTime(float seconds, bool recursive)
{
    // Only the clock is set here; offsets and matrices follow at the next StepFluctuation.
    localTime = seconds;
    if (recursive)
        ForEachChild(*this, [&](ZPIGObject& child) { child.SetLocalTime(seconds, recursive); });
}

bool ZPIGObject::ResetPosition()
{
    SetPosition(resetPosition);
    // Runs second so that the final matrix comes from UpdateWorldMatrix, which includes the
    // current fluctuation and spin.
    SetRotation(resetRotation);
    return true;
}

// ---------------------------------------------------------------------------
// Children

bool ZPIGObject::AttachChild(const ZPUID& childUid, bool keepLocal, int32_t /*ignored*/)
{
    // An id that does not resolve fails before anything is changed on either side.
    ZPIGObject* child = FromUid(childUid);
    if (!child)
        return false;
    child->topLevel = false;
    child->InheritParentFlags(this);
    children.Add(childUid);
    // With keepLocal the child's stored position is reread relative to this object; without it the
    // child stays where it is in the world. For an unrotated parent at x 10 and a child at x 12,
    // the first gives world x 22, the second local x 2 and world x 12.
    if (keepLocal)
    {
        child->parentMatrix = worldMatrix;
        child->parentUid = uid;
        child->attached = true;
        Vector3 p;
        // Setting the position to itself makes the child rebuild its world matrix, box and subtree
        // with the new parentMatrix.
        child->SetPosition(child->GetPosition(p));
        return true;
    }
    Matrix4 inverse = worldMatrix;
    // This short inverse holds only for a matrix of rotation and translation, so this object's
    // worldMatrix must carry no scale.
    inverse.InvertOrthonormal();
    Matrix4 local = MatrixMultiply(child->worldMatrix, inverse);
    child->worldMatrix = local;
    // These two calls store the local placement, but still multiply by the child's old
    // parentMatrix. Their matrices are interim; the UpdateWorldMatrix after the new parentMatrix
    // is set gives the final one.
    child->SetPosition(local.GetRow(3));
    child->SetRotation(EulerOf(local));
    child->parentMatrix = worldMatrix;
    child->UpdateWorldMatrix();
    child->parentUid = uid;
    child->attached = true;
    return true;
}

void ZPIGObject::DetachChild(const ZPUID& childUid)
{
    // An id that is not in the list is ignored, so another parent's child is not disturbed.
    int index = IndexOfUid(children, childUid);
    if (index < 0)
        return;
    // A stale entry is only dropped: there is no object to place.
    if (ZPIGObject* child = FromUid(childUid))
    {
        child->parentUid = ZPUID();
        child->attached = false;
        child->InheritParentFlags(nullptr);
        Vector3 r, p;
        // The child's stored local placement times this object's world matrix gives where it
        // stands in the world, which becomes its own placement once it has no parent.
        Matrix4 world = MatrixMultiply(LocalMatrix(child->GetRotation(r), child->GetPosition(p)), worldMatrix);
        // Must precede the setters below: with an identity parent, local and world placement are
        // the same, so world values can be stored as position and rotation.
        child->parentMatrix.SetIdentity();
        child->SyncFromMatrix(world);
        child->SetPosition(world.GetRow(3));
        child->SetRotation(EulerOf(world));
        child->UpdateWorldMatrix();
    }
    children.RemoveAt(uint32_t(index));
}

// Only the index is checked; the id handed out may be stale, so callers still have to resolve it.
bool ZPIGObject::GetChild(int32_t index, ZPUID& out)
{
    if (index < 0 || uint32_t(index) >= children.GetCount())
        return false;
    out = children[uint32_t(index)];
    return true;
}

// The object counts as containing itself. The search goes depth first and stops at the first
// match.
bool ZPIGObject::ContainsObject(const ZPUID& id)
{
    if (id == uid)
        return true;
    for (uint32_t i = 0; i < children.GetCount(); ++i)
        if (ZPIGObject* child = FromUid(children[i]))
            if (child->ContainsObject(id))
                return true;
    return false;
}

// ---------------------------------------------------------------------------
// Flags

void ZPIGObject::SetVisible(bool on, bool recursive)
{
    SetFlagTree(GOFLAG_VISIBLE, on, recursive, &ZPIGObject::SetVisible);
}

void ZPIGObject::SetFlags(uint32_t mask, bool recursive)
{
    // Only adds the bits in mask: 0x5 on flags 0x2 gives 0x7.
    dwflags |= mask;
    if (recursive)
        ForEachChild(*this, [&](ZPIGObject& child) { child.SetFlags(mask, recursive); });
}

void ZPIGObject::ClearFlags(uint32_t mask, bool recursive)
{
    dwflags &= ~mask;
    if (recursive)
        ForEachChild(*this, [&](ZPIGObject& child) { child.ClearFlags(mask, recursive); });
}

void ZPIGObject::SetSaveable(bool on, bool recursive)
{
    // The stored bit has the opposite sense, so it takes !on while the children are passed on.
    // SetFlagTree stores and passes the same value and cannot serve here.
    SetFlagBit(GOFLAG_NOT_SAVED, !on);
    if (recursive)
        ForEachChild(*this, [&](ZPIGObject& child) { child.SetSaveable(on, recursive); });
}

void ZPIGObject::SetSelectedFlag(bool on, bool recursive)
{
    SetFlagTree(GOFLAG_SELECTED, on, recursive, &ZPIGObject::SetSelectedFlag);
}

void ZPIGObject::SetDwFlagBit7(bool on, bool recursive)
{
    SetFlagTree(0x80, on, recursive, &ZPIGObject::SetDwFlagBit7);
}

void ZPIGObject::SetDwFlagBit1(bool on, bool recursive)
{
    SetFlagTree(0x2, on, recursive, &ZPIGObject::SetDwFlagBit1);
}

void ZPIGObject::SetDwFlagBit2(bool on, bool recursive)
{
    SetFlagTree(0x4, on, recursive, &ZPIGObject::SetDwFlagBit2);
}

void ZPIGObject::SetFollowCamera(bool on, int32_t /*ignored*/)
{
    // Affects this object only; the second parameter does not start a walk over the children.
    SetFlagBit(0x8, on);
}

void ZPIGObject::SetDwFlagBit4(bool on, int32_t /*ignored*/)
{
    SetFlagBit(0x10, on);
}

void ZPIGObject::SetDwFlagBit6(bool on, bool recursive)
{
    SetFlagTree(0x40, on, recursive, &ZPIGObject::SetDwFlagBit6);
}

void ZPIGObject::SetDwFlagBit16(bool on, bool recursive)
{
    SetFlagTree(0x10000, on, recursive, &ZPIGObject::SetDwFlagBit16);
}

void ZPIGObject::SetDwFlagBit10(bool on, bool recursive)
{
    SetFlagTree(0x400, on, recursive, &ZPIGObject::SetDwFlagBit10);
}

void ZPIGObject::SetDwFlagBit11(bool on, bool recursive)
{
    SetFlagTree(0x800, on, recursive, &ZPIGObject::SetDwFlagBit11);
}

void ZPIGObject::SetDwFlagBit12(bool on, bool recursive)
{
    SetFlagTree(0x1000, on, recursive, &ZPIGObject::SetDwFlagBit12);
}

void ZPIGObject::SetDwFlagBit19(bool on, bool recursive)
{
    SetFlagTree(0x80000, on, recursive, &ZPIGObject::SetDwFlagBit19);
}

void ZPIGObject::SetDwFlagBit8(bool on, bool recursive)
{
    SetFlagTree(0x100, on, recursive, &ZPIGObject::SetDwFlagBit8);
}

void ZPIGObject::SetDwFlagBit23(bool on, bool recursive)
{
    SetFlagTree(0x800000, on, recursive, &ZPIGObject::SetDwFlagBit23);
}

void ZPIGObject::SetCastShadow(bool on, bool recursive)
{
    SetFlagTree(0x100000, on, recursive, &ZPIGObject::SetCastShadow);
}

void ZPIGObject::SetDwFlagBit25(bool on, bool recursive)
{
    SetFlagTree(0x2000000, on, recursive, &ZPIGObject::SetDwFlagBit25);
}

void ZPIGObject::SetDwFlagBit26(bool on, bool recursive)
{
    SetFlagTree(0x4000000, on, recursive, &ZPIGObject::SetDwFlagBit26);
}

void ZPIGObject::SetNoPick(bool on, bool recursive)
{
    SetFlagTree(GOFLAG_NO_PICK, on, recursive, &ZPIGObject::SetNoPick);
}

void ZPIGObject::ShowTree(bool recursive)
{
    // Called without recursion because the walk below reaches the children through ShowTree
    // itself; recursing in both would visit subtrees repeatedly.
    SetFlags(GOFLAG_VISIBLE, false);
    if (recursive)
        ForEachChild(*this, [&](ZPIGObject& child) { child.ShowTree(recursive); });
}

void ZPIGObject::HideTree(bool recursive)
{
    ClearFlags(GOFLAG_VISIBLE, false);
    if (recursive)
        ForEachChild(*this, [&](ZPIGObject& child) { child.HideTree(recursive); });
}

// The value is not kept at this level, only passed on to the children.
void ZPIGObject::PropagateValue(int32_t value, bool recursive)
{
    if (recursive)
        ForEachChild(*this, [&](ZPIGObject& child) { child.PropagateValue(value, recursive); });
}

void ZPIGObject::SetAlpha(float value, bool recursive)
{
    // Changes the value alone. The transparency bits and the scene entry are handled by
    // SetOpacity, which calls this.
    alpha = value;
    if (recursive)
        ForEachChild(*this, [&](ZPIGObject& child) { child.SetAlpha(value, true); });
}

// This level keeps no technique name; the call only travels down the tree, as does RebuildShaders
// below.
void ZPIGObject::SetTechnique(const char* techniqueName, bool recursive)
{
    if (recursive)
        ForEachChild(*this, [&](ZPIGObject& child) { child.SetTechnique(techniqueName, recursive); });
}

void ZPIGObject::RebuildShaders(bool recursive)
{
    if (recursive)
        ForEachChild(*this, [&](ZPIGObject& child) { child.RebuildShaders(true); });
}

// The playback calls have no recursive switch: they go down the whole tree and do nothing else at
// this level.
void ZPIGObject::Play()
{
    ForEachChild(*this, [&](ZPIGObject& child) { child.Play(); });
}

void ZPIGObject::Pause()
{
    ForEachChild(*this, [&](ZPIGObject& child) { child.Pause(); });
}

void ZPIGObject::Stop()
{
    ForEachChild(*this, [&](ZPIGObject& child) { child.Stop(); });
}

void ZPIGObject::HidePlayback()
{
    ForEachChild(*this, [&](ZPIGObject& child) { child.HidePlayback(); });
}

void ZPIGObject::SetLoop(bool on)
{
    ForEachChild(*this, [&](ZPIGObject& child) { child.SetLoop(on); });
}

void ZPIGObject::SetLightingMode(int32_t value)
{
    ForEachChild(*this, [&](ZPIGObject& child) { child.SetLightingMode(value); });
}

void ZPIGObject::UpdateLighting(int32_t value)
{
    ForEachChild(*this, [&](ZPIGObject& child) { child.UpdateLighting(value); });
}

// This level adds no duration of its own, so the answer is the longest among the descendants:
// children of 2.0 and 3.5 give 3.5, and no children give 0.
float ZPIGObject::GetDuration(bool recursive)
{
    if (!recursive)
        return 0.0f;
    float longest = 0.0f;
    ForEachChild(*this, [&](ZPIGObject& child) {
        float d = child.GetDuration(true);
        if (d > longest)
            longest = d;
    });
    return longest;
}

// ---------------------------------------------------------------------------
// Attributes, tags, user data

void ZPIGObject::SetAttribute(const char* attributeName, const char* value, bool recursive)
{
    if (attributeName)
    {
        // A null value is stored as empty text, so the attribute exists afterwards.
        attributes.SetString(attributeName, value ? value : "");
        OnAttributesChanged();
    }
    if (recursive)
        ForEachChild(*this, [&](ZPIGObject& child) { child.SetAttribute(attributeName, value, recursive); });
}

void ZPIGObject::RemoveAttribute(const char* attributeName, bool recursive)
{
    if (!attributeName)
        return;
    int32_t index = attributes.Find(attributeName);
    // A missing attribute is not an error: OnAttributesChanged is skipped, and the children are
    // still searched.
    if (index >= 0)
    {
        attributes.RemoveAt(index);
        OnAttributesChanged();
    }
    if (recursive)
        ForEachChild(*this, [&](ZPIGObject& child) { child.RemoveAttribute(attributeName, recursive); });
}

void ZPIGObject::SetUserString(const char* text)
{
    // Null and empty text both release the string.
    if (text && text[0])
        bonesLink = text;
    else
        bonesLink.Release();
}

char* ZPIGObject::GetUserString()
{
    return bonesLink.MakeUnique();
}

char* ZPIGObject::GetTag(int32_t index)
{
    if (index < 0 || uint32_t(index) >= tags.GetCount())
        return nullptr;
    return tags[uint32_t(index)].MakeUnique();
}

int32_t ZPIGObject::FindTag(const char* tagName)
{
    if (!tagName)
        return -1;
    // Case is ignored and the first match wins, so a later tag differing only in case is not
    // found.
    for (uint32_t i = 0; i < tags.GetCount(); ++i)
        if (strcasecmp(tags[i].GetText(), tagName) == 0)
            return int32_t(i);
    return -1;
}

void ZPIGObject::SetUserByteCount(uint32_t count)
{
    // An unchanged count keeps the stored values. Any other count clears all the bytes, including
    // those that were there before.
    if (count == userBytes.GetCount())
        return;
    userBytes.SetSize(count);
    for (uint8_t& byte : userBytes)
        byte = 0;
}

void ZPIGObject::SetUserByte(int32_t index, uint8_t value)
{
    if (index >= 0 && uint32_t(index) < userBytes.GetCount())
        userBytes[uint32_t(index)] = value;
}

uint8_t ZPIGObject::GetUserByte(int32_t index)
{
    // Out of range reads as 0, which a caller cannot tell from a stored 0; the setter ignores such
    // an index.
    if (index < 0 || uint32_t(index) >= userBytes.GetCount())
        return 0;
    return userBytes[uint32_t(index)];
}

void ZPIGObject::AddToScene()
{
    // An object without an owner or with a negative bucket is skipped, here and in
    // RemoveFromScene, so the setters can call the pair without checking first.
    if (sceneOwner && sceneBucket >= 0)
        sceneOwner->AddObjectToScene(this, sceneBucket);
}

void ZPIGObject::RemoveFromScene()
{
    if (sceneOwner && sceneBucket >= 0)
        sceneOwner->RemoveObjectFromScene(this, sceneBucket);
}

const char* ZPIGObject::GetEditorScrollName(int32_t index)
{
    switch (index)
    {
    case 0:
        return "system\\tools\\scrollcommon.rs";
    case 1:
        return "system\\tools\\scrollattr.rs";
    case 2:
        return "system\\tools\\scrolllink.rs";
    // Null past the last name lets a caller count up from 0 until it gets null.
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Selection

void ZPIGObject::SelectByUid(const ZPUID& id, bool additive)
{
    // Additive only ever adds the matching object. Otherwise every object reached is set or
    // cleared by comparison, so an id found nowhere in the tree clears its selection.
    if (additive)
    {
        if (id == uid)
        {
            selected = true;
            // The selected field and the GOFLAG_SELECTED bit are kept in step. The call is not
            // recursive, since that would mark the whole subtree of the chosen object.
            SetSelectedFlag(true, false);
        }
    }
    else
    {
        selected = (id == uid);
        SetSelectedFlag(selected, false);
    }
    ForEachChild(*this, [&](ZPIGObject& child) { child.SelectByUid(id, additive); });
}

bool ZPIGObject::CollectSelected(CDynamicArray<ZPUID>& out)
{
    if (selected)
        out.Add(uid);
    ForEachChild(*this, [&](ZPIGObject& child) { child.CollectSelected(out); });
    // The array is not emptied first, so entries the caller already had in it also make this true.
    return !out.IsEmpty();
}

bool ZPIGObject::GetFirstSelected(ZPUID& out)
{
    // The object comes before its children, and the children in list order. When nothing is
    // selected, out is left as it was.
    if (selected)
    {
        out = uid;
        return true;
    }
    for (uint32_t i = 0; i < children.GetCount(); ++i)
        if (ZPIGObject* child = FromUid(children[i]))
            if (child->GetFirstSelected(out))
                return true;
    return false;
}

bool ZPIGObject::CollectHandles(CDynamicArray<ZPUID>& out)
{
    // The object's own id goes in unconditionally and ahead of its descendants, so a parent
    // precedes its children in the result.
    out.Add(uid);
    ForEachChild(*this, [&](ZPIGObject& child) { child.CollectHandles(out); });
    return !out.IsEmpty();
}

// ---------------------------------------------------------------------------
// Transparency

void ZPIGObject::InheritParentFlags(ZPIGObject* parent)
{
    // This method only adds bits. A null parent, as passed on detaching, contributes nothing, and
    // the object then goes by the bits it already has.
    if (parent)
    {
        // RENDER_TRANSPARENT_TREE records that transparency comes from above; the test further
        // down turns it into TRANSPARENCY_EFFECTIVE.
        if (parent->transparencyBits & TRANSPARENCY_EFFECTIVE)
            renderBits |= RENDER_TRANSPARENT_TREE;
        transparencyBits |= uint8_t(parent->transparencyBits & (TRANSPARENCY_OPACITY | TRANSPARENCY_FORCED));
    }
    if (renderBits & RENDER_TRANSPARENT_TREE)
        transparencyBits |= TRANSPARENCY_EFFECTIVE;
    // Runs after this object's own bits are settled, because the children read them from it.
    ForEachChild(*this, [&](ZPIGObject& child) { child.InheritParentFlags(this); });
}

void ZPIGObject::PropagateTransparency(bool on)
{
    transparencyBits = on ? uint8_t(transparencyBits | TRANSPARENCY_EFFECTIVE)
                          : uint8_t(transparencyBits & ~TRANSPARENCY_EFFECTIVE);
    // Both causes travel down with the effect: each child's own pair is replaced by this object's,
    // not merged. A parent with only FORCED set leaves a child that had only OPACITY with only
    // FORCED.
    uint8_t inherited = transparencyBits & (TRANSPARENCY_FORCED | TRANSPARENCY_OPACITY);
    ForEachChild(*this, [&](ZPIGObject& child) {
        child.renderBits = on ? uint8_t(child.renderBits | RENDER_TRANSPARENT_TREE)
                              : uint8_t(child.renderBits & ~RENDER_TRANSPARENT_TREE);
        child.transparencyBits =
            uint8_t((child.transparencyBits & ~(TRANSPARENCY_FORCED | TRANSPARENCY_OPACITY)) | inherited);
        child.PropagateTransparency(on);
    });
}

void ZPIGObject::SetForceTransparent(bool on)
{
    // The object leaves the scene under its old bits and returns under the new ones, so the
    // removal sees the same state as the earlier add.
    RemoveFromScene();
    transparencyBits = on ? uint8_t(transparencyBits | TRANSPARENCY_FORCED)
                          : uint8_t(transparencyBits & ~TRANSPARENCY_FORCED);
    // Either cause is enough: switching the force off while TRANSPARENCY_OPACITY is still set
    // keeps the object effectively transparent.
    PropagateTransparency((transparencyBits & (TRANSPARENCY_FORCED | TRANSPARENCY_OPACITY)) != 0);
    AddToScene();
}

void ZPIGObject::SetOpacity(float opacity)
{
    RemoveFromScene();
    // Any value below 1.0 counts as transparent, so 0.99 sets the bit and 1.0 clears it.
    transparencyBits = opacity < 1.0f ? uint8_t(transparencyBits | TRANSPARENCY_OPACITY)
                                      : uint8_t(transparencyBits & ~TRANSPARENCY_OPACITY);
    PropagateTransparency((transparencyBits & (TRANSPARENCY_FORCED | TRANSPARENCY_OPACITY)) != 0);
    // The subtree takes the same alpha rather than a product: under a parent set to 0.5, a child
    // that had 0.8 ends at 0.5.
    SetAlpha(opacity, true);
    AddToScene();
}

// ---------------------------------------------------------------------------
// Process level, activity, reflection

void ZPIGObject::SetProcessLevel(int32_t level, bool recursive)
{
    plvl = level;
    // Taken out and added again so that sceneOwner handles the object with its new level.
    RemoveFromScene();
    AddToScene();
    if (recursive)
        ForEachChild(*this, [&](ZPIGObject& child) { child.SetProcessLevel(level, recursive); });
}

void ZPIGObject::AddProcessLevel(int32_t delta, bool recursive)
{
    // A relative change keeps the differences within the tree: levels 1 and 3 with a delta of 2
    // become 3 and 5, where SetProcessLevel would make them equal.
    plvl += delta;
    RemoveFromScene();
    AddToScene();
    if (recursive)
        ForEachChild(*this, [&](ZPIGObject& child) { child.AddProcessLevel(delta, recursive); });
}

void ZPIGObject::SetActive(bool on, bool recursive)
{
    // Only the bit changes; unlike a change of process level, the object is not taken out of the
    // scene and added again.
    renderBits = on ? uint8_t(renderBits | RENDER_ACTIVE) : uint8_t(renderBits & ~RENDER_ACTIVE);
    if (recursive)
        ForEachChild(*this, [&](ZPIGObject& child) { child.SetActive(on, recursive); });
}

void ZPIGObject::SetInReflectionSet(bool on, bool recursive)
{
    renderBits = on ? uint8_t(renderBits | RENDER_IN_REFLECTION) : uint8_t(renderBits & ~RENDER_IN_REFLECTION);
    if (recursive)
        ForEachChild(*this, [&](ZPIGObject& child) { child.SetInReflectionSet(on, recursive); });
}

// ---------------------------------------------------------------------------
// Bounds

void ZPIGObject::ExtendBounds(OrientedBox* box)
{
    // The box is only ever grown, so the caller must prepare its starting state. Objects without a
    // box of their own still pass the call to their children.
    if (!box)
        return;
    if (OrientedBox* own = GetBoundingBox())
        box->ExtendBox(own->extents, own->localCentre);
    ForEachChild(*this, [&](ZPIGObject& child) { child.ExtendBounds(box); });
}

void ZPIGObject::ExtendBoundsByObb(OrientedBox* box)
{
    if (!box)
        return;
    // Hands over the whole oriented box, where ExtendBounds passes just the extents and local
    // centre.
    if (OrientedBox* own = GetBoundingBox())
        box->Enclose(*own);
    ForEachChild(*this, [&](ZPIGObject& child) { child.ExtendBoundsByObb(box); });
}

// ---------------------------------------------------------------------------
// Block writing

void ZPIGObject::WriteAttributeLines(char*& buffer, uint32_t& length)
{
    for (int32_t i = 0; i < attributes.GetCount(); ++i)
        if (const ZP_ATTRIBUTE* item = attributes.GetAt(i))
        {
            GoValue value;
            // The quotes are put in here, around both parts, and the pair goes out as one Word
            // value: name colour with text red is written as "colour" "red".
            value.text =
                CString(("\"" + std::string(item->name.GetText()) + "\" \"" + item->text.GetText() + "\"").c_str());
            WriteGoLine(*this, "attr", GoFieldKind::Word, value, buffer, length);
        }
}

void ZPIGObject::WriteBlockEnd(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // The children's blocks are written before the closing brace, so they nest inside this
    // object's block.
    WriteChildBlocks(buffer, length, writer);
    WriteText("}\r\n", buffer, length, 0);
    WriteText("\r\n", buffer, length, 0);
}

void AddGoBlockKeywords(ZP_PARSER& parser)
{
    AddGoKeywords(parser, {GOKEY_BONESUID, GOKEY_COORDINATES, GOKEY_UID, GOKEY_CHILD, GOKEY_GOATTRIBUTE,
                           GOKEY_DWORDFLAGS, GOKEY_SECTOR, GOKEY_PROCESS_LEVEL, GOKEY_BONESLINK});
}

void AddGoKeywords(ZP_PARSER& parser, std::initializer_list<int32_t> ids)
{
    // The shared keyword table is filtered by the wanted ids. Keywords are added in table order,
    // not in the order of ids, and an id the table lacks is passed over silently.
    uint32_t count = 0;
    const GoKeyword* keywords = GetGoKeywords(count);
    for (uint32_t i = 0; i < count; ++i)
        if (std::find(ids.begin(), ids.end(), keywords[i].id) != ids.end())
            parser.AddKeyword(keywords[i].id, keywords[i].word, keywords[i].tokenName);
}
