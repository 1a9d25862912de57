#pragma once
// IOCTREE: the scene octree object's operations (kind 13). RayTest and
// CollectTriangles are what the geometry service's octree queries ask; the
// others have neutral answers for octrees that keep no object list.

#include "Headers/zp_igobject.h"

class IOCTREE : public ZPIGObject
{
public:
    using ZPIGObject::ZPIGObject;
    virtual void DetachFromScene() {}
    virtual bool BuildFromObjects(uint32_t /*conditions*/, uint32_t /*maxTriangles*/, uint32_t /*maxDepth*/)
    {
        return false;
    }
    virtual bool BuildFromList(const CDynamicArray<ZPUID>& /*objects*/, uint32_t /*conditions*/,
                               uint32_t /*maxTriangles*/, uint32_t /*maxDepth*/)
    {
        return false;
    }
    // Distance along start->end to the nearest hit, -1.0 on a miss; writes the
    // hit normal when normal is given.
    virtual float RayTest(const Vector3& start, const Vector3& end, Vector3* normal, bool faceTest) = 0;
    // Triangles inside the box into out (null: only counted), at most
    // capacity; the count.
    virtual int32_t CollectTriangles(const OrientedBox& box, void* out, int32_t capacity, bool clip, bool faceTest,
                                     const Vector3* direction) = 0;
    virtual void AddObject(const ZPUID& /*id*/) {}
    virtual void RemoveObject(uint32_t /*index*/) {}
    virtual uint32_t GetObjectCount() { return 0; }
    virtual bool GetObject(ZPUID& /*out*/, uint32_t /*index*/) { return false; }
    virtual bool SaveToFile(const char* /*path*/) { return false; }
    virtual const char* GetFileName() { return ""; }
    virtual bool LoadFromFile(const char* /*path*/) { return false; }
    virtual void AddPendingChild(const ZPUID& /*id*/) {}
    virtual uint32_t GetPendingChildCount() { return 0; }
    virtual bool GetPendingChild(uint32_t /*index*/, ZPUID& /*out*/) { return false; }
    virtual void ClearObjects() {}
    virtual void ClearPendingChildren() {}
    virtual uint32_t GetBuildConditions() { return 0; }
    virtual void SetBuildConditions(uint32_t /*value*/) {}
    virtual void SetMaxTriangles(uint32_t /*value*/) {}
    virtual void SetMaxDepth(uint32_t /*value*/) {}
    virtual uint32_t GetMaxTriangles() { return 0; }
    virtual uint32_t GetMaxDepth() { return 0; }
    virtual float GetBuildTime() { return 0.0f; }
};
