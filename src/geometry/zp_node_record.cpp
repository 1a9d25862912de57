/*
 * Keeps lists of object ids that are reached through a record's own id, beside small vector,
 * colour, rectangle and box helpers. The geometry service owns the records. Adding or removing an
 * id first goes through FindNodeRecord, and an owner id that it cannot resolve makes the call do
 * nothing.
 */
#include "geometry/zp_node_record.h"

#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"

#include <algorithm>

NodeRecord::NodeRecord()
{
    if (g_objectRegistry)
        g_objectRegistry->Add(this, 0, id);
}

NodeRecord::~NodeRecord()
{
    if (g_objectRegistry && !id.IsNull())
        g_objectRegistry->Remove(id);
    uids.SetSize(0);
}

float Vec3LengthSquared(const Vector3& v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

void ColorToFloats(uint32_t colour, float& a, float& r, float& g, float& b)
{
    constexpr float kByte = 0.003921569f;
    a = float((colour >> 24) & 0xFF) * kByte;
    r = float((colour >> 16) & 0xFF) * kByte;
    g = float((colour >> 8) & 0xFF) * kByte;
    b = float(colour & 0xFF) * kByte;
}

// Rectangles that do not meet give an inverted result, not a zeroed one: left to right 0..10 with
// 20..30 becomes 20..10.
void IntersectRect(RECT& first, const RECT& second)
{
    first.left = std::max(first.left, second.left);
    first.top = std::max(first.top, second.top);
    first.right = std::min(first.right, second.right);
    first.bottom = std::min(first.bottom, second.bottom);
}

void ResetMeshPair(int32_t pair[2])
{
    pair[0] = -1;
    pair[1] = -1;
}

// A point on the face has a dot product with the normal equal to d. For an unrotated box with
// centre x 5 and half size 2, face 0 gives normal +x and d 7; face 3 gives normal -x and d -3,
// which is x = 3.
void BoxFacePlane(float plane[4], const OrientedBox& box, int32_t face)
{
    const int32_t i = face % 3;
    const float half = i == 0 ? box.extents.x : i == 1 ? box.extents.y : box.extents.z;
    const Vector3& axis = box.axis[i];
    const float along = Vec3Dot(axis, box.worldCentre);
    const float sign = face < 3 ? 1.0f : -1.0f;
    plane[0] = sign * axis.x;
    plane[1] = sign * axis.y;
    plane[2] = sign * axis.z;
    plane[3] = sign * along + half;
}

// ---------------------------------------------------------------------------
// The service's node records

void ZP_GEOMETRY::CreateNodeRecord(ZPUID& out)
{
    auto record = std::make_unique<NodeRecord>();
    out = record->id;
    nodeRecords.push_back(std::move(record));
}

// The resolved pointer is only compared with the owned records, so an id of some other object
// gives null instead of a wrong cast.
NodeRecord* ZP_GEOMETRY::FindNodeRecord(const ZPUID& id)
{
    if (!g_objectRegistry || id.kind != 0)
        return nullptr;
    void* found = g_objectRegistry->Resolve(id);
    for (const auto& record : nodeRecords)
        if (record.get() == found)
            return record.get();
    return nullptr;
}

void ZP_GEOMETRY::AppendObjectUid(const ZPUID& owner, const ZPUID& id)
{
    if (NodeRecord* record = FindNodeRecord(owner))
        record->uids.Add(id);
}

// Only the first match goes; AppendObjectUid adds duplicates without a check.
void ZP_GEOMETRY::RemoveObjectUid(const ZPUID& owner, const ZPUID& id)
{
    NodeRecord* record = FindNodeRecord(owner);
    if (!record)
        return;
    for (uint32_t i = 0; i < record->uids.GetCount(); ++i)
        if (record->uids[i] == id)
        {
            record->uids.RemoveAt(i);
            return;
        }
}
