#pragma once
// NodeRecord: a list of object ids that game code names by the record's own
// id, made by the geometry service and kept until it goes; and the small
// vector, colour and rectangle helpers of the service's code.

#include "kernel/math/zp_bounds.h"
#include "kernel/zp_array.h"
#include "kernel/zp_object_registry.h"
#include "platform/win32/win_types.h"

struct NodeRecord
{
    // Takes its id from the object-id table (kind tag 0).
    NodeRecord();
    // Gives the id back and frees the list.
    ~NodeRecord();
    NodeRecord(const NodeRecord&) = delete;
    NodeRecord& operator=(const NodeRecord&) = delete;

    ZPUID id;
    CDynamicArray<ZPUID> uids;
};

float Vec3LengthSquared(const Vector3& v);
// A, R, G, B of an ARGB colour, each byte times 1/255.
void ColorToFloats(uint32_t colour, float& a, float& r, float& g, float& b);
// first becomes the intersection of the two rectangles.
void IntersectRect(RECT& first, const RECT& second);
void ResetMeshPair(int32_t pair[2]);
// The plane {normal, d} of a box face: 0 to 2 the far faces along the axes,
// 3 to 5 the near ones.
void BoxFacePlane(float plane[4], const OrientedBox& box, int32_t face);
