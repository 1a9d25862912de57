#pragma once
// IOCTREE: what the scene octree object (kind 13) answers the geometry
// service's octree queries with. Only the two queries the service makes are
// declared here; the octree object brings the rest of its operations.

#include "zp_igobject.h"

class IOCTREE : public ZPIGObject
{
public:
    using ZPIGObject::ZPIGObject;
    // Distance along start->end to the nearest hit, -1.0 on a miss; writes the
    // hit normal when normal is given.
    virtual float RayTest(const Vector3& start, const Vector3& end, Vector3* normal, bool faceTest) = 0;
    // Triangles inside the box into out (null: only counted), at most
    // capacity; the count.
    virtual int32_t CollectTriangles(const OrientedBox& box, void* out, int32_t capacity, bool clip, bool faceTest,
                                     const Vector3* direction) = 0;
};
