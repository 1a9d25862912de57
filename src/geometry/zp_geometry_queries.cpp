// The service's queries on objects by id, mesh ids, and its camera and
// viewport records.

#include "geometry/zp_geometry.h"

#include "graphics/zp_graphics.h"
#include "Headers/zp_geometry_node_record.h"
#include "Headers/zpx_shaderclass.h"

// Answers questions about single objects by id and keeps the shadow camera and viewport settings
// that drawing uses. Lookups go through FromUid, and an id that resolves to nothing gives a
// neutral answer such as -1 for a distance, false, 0 or no action. SetViewportRect and
// ApplyViewport share viewportRect and useScreenViewport: the first records the choice, and
// nothing reaches the device's viewport until the second is called.
float ZP_GEOMETRY::GetObjectRayDistance(const ZPUID& id, const Vector3& start, const Vector3& end, Vector3* hit)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    return object ? object->RayHitDistance(start, end, hit) : -1.0f;
}

bool ZP_GEOMETRY::ObjectIntersectsObb(const ZPUID& id, const OrientedBox& box)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    return object && object->IntersectsObb(box);
}

bool ZP_GEOMETRY::GetObjectObb(const ZPUID& id, OrientedBox& out)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    if (!object)
        return false;
    switch (object->uid.kind)
    {
    // These kinds hand out a box by pointer, which is copied for the caller; a null pointer gives
    // false and leaves out untouched.
    case 3:  // mesh
    case 5:  // group
    case 7:  // locator
    case 8:  // standard mesh
    case 9:  // skeleton
    case 13: // octree
        if (const OrientedBox* box = object->GetBoundingBox())
        {
            out = *box;
            return true;
        }
        return false;
    // These kinds fill the caller's box themselves, and their own result is passed on.
    case 11: // sound emitter
    case 17: // camera track
    case 54: // custom class
        return object->GetObb(out);
    default:
        return false;
    }
}

void ZP_GEOMETRY::CollectGlowObjects(CDynamicArray<ZPUID>& out)
{
    ZPUID id;
    for (bool more = allObjects.First(id); more; more = allObjects.Next(id))
        if (ZPIGObject* object = ZPIGObject::FromUid(id))
            if (object->dwflags & (1u << 5))
                out.Add(id);
}

void ZP_GEOMETRY::MarkObjectsChanged(const CDynamicArray<ZPUID>& ids)
{
    for (const ZPUID& id : ids)
    {
        ZPRenderable* object = ZPRenderable::FromUid(id);
        if (!object)
            continue;
        object->retestMask = 0xFFFFFFFFu;
        // The LIST_CHANGED bit records membership of the changed list, so an id given twice is
        // added once. An object with sceneIndex -1 gets its retest mask but is not listed.
        if (object->sceneIndex != -1 && !(object->listBits & LIST_CHANGED))
        {
            object->listBits |= LIST_CHANGED;
            ZPRenderable::GetChangedList().Add(id);
        }
    }
}

void ZP_GEOMETRY::ReleaseMeshId(int32_t& meshId)
{
    meshes.ReleaseMesh(meshId);
    // The caller's variable is reset through the reference, so it no longer holds the released id.
    meshId = -1;
}

void ZP_GEOMETRY::SetShadowCamera(const Vector3& position, const Vector3& target)
{
    shadowCameraPosition = position;
    shadowCameraTarget = target;
    frameSwitches |= FRAME_SHADOW_CAMERA | FRAME_SHADOW_DIRTY;
}

void ZP_GEOMETRY::SetViewportRect(const RECT* rect)
{
    if (rect)
    {
        viewportRect = *rect;
        useScreenViewport = 0;
        return;
    }
    if (graphics)
        graphics->GetScreenRect(viewportRect);
    useScreenViewport = 1;
}

void ZP_GEOMETRY::ApplyViewport()
{
    if (!graphics)
        return;
    RECT rect = viewportRect;
    // An empty or inverted rectangle, such as left 100 and right 100, falls back to the screen's.
    // The stored viewportRect is not changed, since rect is a copy.
    if (useScreenViewport || rect.right <= rect.left || rect.bottom <= rect.top)
        graphics->GetScreenRect(rect);
    graphics->SetViewportFov(rect, graphics->GetRenderParamsRef().fov, -1.0f);
}

int32_t ZP_GEOMETRY::ObjectCommandValue(const ZPUID& id, int32_t code, MESSAGE& message)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    return object ? object->GetCommandValue(code, message) : 0;
}

void ZP_GEOMETRY::SetObjectXShaderClass(const ZPUID& id, ZPXShaderClass* material, bool recursive)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    if (!object)
        return;
    object->SetXShaderClass(material, recursive);
    // The linked resource is made again for the new material, and the
    // material's parameters go into it with their default values.
    void* linked = object->GetLinkedResource();
    object->SetLinkedResource(linked, recursive);
    if (material && linked)
        material->SetParams(static_cast<GeometryNodeRecord*>(linked)->GetAttributes());
}
