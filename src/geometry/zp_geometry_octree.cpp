// The scene's collision octree: built from chosen scene objects into an
// octree file and loaded back.

#include "geometry/zp_geometry.h"

#include "kernel/zp_log.h"
#include "platform/win32/win_file.h"

#include <string>

namespace {

bool RefuseOctree(const char* text)
{
    LogError("Octree isnt constructed: %s", text);
    return false;
}

} // namespace

bool ZP_GEOMETRY::BuildOctree(const char* fileName, const CDynamicArray<ZPUID>& objects, int32_t /*ignored*/,
                              uint32_t conditions, uint32_t triangleLimit, uint32_t depthLimit)
{
    if (conditions == 0)
        return RefuseOctree("To avoid infinity loop You must select atleast one type of node limit");
    if ((conditions & OCTREE_STOP_AT_TRIANGLES) && triangleLimit == 0)
        return RefuseOctree("Invalid value for Triangles Limit");
    if ((conditions & OCTREE_STOP_AT_DEPTH) && depthLimit > kOctreeMaxDepth)
        return RefuseOctree("Invalid value for Depth Limit");
    if (!fileName || !fileName[0])
        return false;
    ReleaseCollisionBuffers(0);
    // Scene objects (kind 3) with flag bit 12 only.
    CDynamicArray<ZPUID> chosen;
    for (uint32_t i = 0; i < objects.GetCount(); ++i)
        if (ZPIGObject* object = ZPIGObject::FromUid(objects[i]);
            object && object->uid.kind == 3 && (object->dwflags & 0x1000u))
            chosen.Add(objects[i]);
    LogTrace("OCTREE BUILD STARTED");
    std::string bytes;
    if (chosen.GetCount() && sceneOctree.Build(chosen, conditions, triangleLimit, depthLimit))
    {
        // The scene's file keeps the three build words zero.
        sceneOctree.savedConditions = sceneOctree.savedMaxTriangles = sceneOctree.savedMaxDepth = 0;
        sceneOctree.WriteBytes(bytes);
    }
    else
    {
        // Nothing gathered: zero counts and a root with an empty list.
        OctreeHeader empty;
        OctreeNode root;
        WriteOctreeBytes(empty, nullptr, nullptr, root, bytes);
    }
    sceneOctree.Clear();
    std::string reason;
    if (!ReplaceFileContents(fileName, bytes, &reason))
    {
        LogError("octree file %s not written: %s", fileName, reason.c_str());
        return false;
    }
    LoadOctree(fileName, 0);
    return true;
}

bool ZP_GEOMETRY::LoadOctree(const char* fileName, int32_t /*ignored*/)
{
    ReleaseCollisionBuffers(0);
    return sceneOctree.LoadFromFile(fileName);
}

void ZP_GEOMETRY::ReleaseCollisionBuffers(int32_t /*ignored*/)
{
    sceneOctree.collision.ReleaseBuffers();
}
