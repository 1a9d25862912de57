// The octree scene object: its block with "ochild" lines, its object list and
// its queries through the octree builder.

#include "geometry/zp_go_octree.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

ZP_GO_REGISTER_CLASS(ZPOctree, "ZPOctree");

namespace {

ZPIGObject* MakeOctree(ZP_GEOMETRY* owner)
{
    return new ZPOctree(owner);
}

// The row of type 13 builds an octree object.
const bool s_octreeRow = (ZP_GEOMETRY::SetTypeConstructor(13, &MakeOctree), true);

} // namespace

ZPOctree::ZPOctree(ZP_GEOMETRY* owner) : geometry(owner)
{
    (void)s_octreeRow;
    bounds.SetMinMax(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    uid.kind = 13;
    name = "";
    dwflags = 0;
    SetPosition(Vector3());
}

ZPOctree::~ZPOctree()
{
    RemoveFromScene();
}

void* ZPOctree::GetInterface(const char* interfaceName)
{
    return interfaceName && strcasecmp(interfaceName, "octree") == 0 ? this : nullptr;
}

void ZPOctree::Place()
{
    Matrix4 local;
    MatrixFromEulerAt(rotation, position, local);
    worldMatrix = MatrixMultiply(local, parentMatrix);
    bounds.SetTransform(worldMatrix);
    bounds.UpdateWorldExtents();
}

void ZPOctree::SetPosition(const Vector3& p)
{
    position = p;
    Place();
}

void ZPOctree::SetRotation(const Vector3& r)
{
    rotation = r;
    Place();
}

void ZPOctree::Render()
{
    // The debug mesh has no place in the mirrored scene of the water.
    ZP_GEOMETRY* service = geometry ? geometry : g_geometry;
    if (!(dwflags & GOFLAG_VISIBLE) || !g_graphics || (service && service->IsRenderingReflection()))
        return;
    g_graphics->SetWorldMatrix(worldMatrix);
    builder.DebugDraw();
}

void ZPOctree::AddToScene()
{
    if (geometry)
        geometry->AddObjectToScene(this, -1);
}

void ZPOctree::RemoveFromScene()
{
    if (geometry)
        geometry->RemoveObjectFromScene(this, -1);
}

bool ZPOctree::IntersectsObb(const OrientedBox& box)
{
    return ObbOverlap(bounds, box);
}

bool ZPOctree::GetObb(OrientedBox& out)
{
    out = bounds;
    return true;
}

float ZPOctree::GetBoundingRadius()
{
    const Vector3 p = position, c = bounds.worldCentre, e = bounds.worldExtents;
    return std::max(Vec3Length(p - (c - e)), Vec3Length(p - (c + e)));
}

const char* ZPOctree::GetEditorScrollName(int32_t index)
{
    switch (index)
    {
    case 0: return "system\\tools\\scrollcommon.rs";
    case 1: return "system\\tools\\scrollattr.rs";
    case 3: return "system\\tools\\scrolllink.rs";
    case 4: return "system\\tools\\scrolloctree.rs";
    default: return nullptr;
    }
}

bool ZPOctree::BuildFromObjects(uint32_t conditions, uint32_t maxTriangles, uint32_t maxDepth)
{
    return builder.Build(objects, conditions, maxTriangles, maxDepth);
}

bool ZPOctree::BuildFromList(const CDynamicArray<ZPUID>& list, uint32_t conditions, uint32_t maxTriangles,
                             uint32_t maxDepth)
{
    return builder.Build(list, conditions, maxTriangles, maxDepth);
}

float ZPOctree::RayTest(const Vector3& start, const Vector3& end, Vector3* normal, bool faceTest)
{
    return builder.RayTestCached(start, end, normal, faceTest);
}

int32_t ZPOctree::CollectTriangles(const OrientedBox& box, void* out, int32_t capacity, bool clip, bool faceTest,
                                   const Vector3* direction)
{
    return builder.CollectTriangles(box, static_cast<Vector3*>(out), capacity, direction, clip, faceTest);
}

void ZPOctree::AddObject(const ZPUID& id)
{
    for (const ZPUID& known : objects)
        if (known == id)
            return;
    objects.Add(id);
}

void ZPOctree::RemoveObject(uint32_t index)
{
    if (index < objects.GetCount())
        objects.RemoveAt(index);
}

bool ZPOctree::GetObject(ZPUID& out, uint32_t index)
{
    if (index >= objects.GetCount())
        return false;
    out = objects[index];
    return true;
}

void ZPOctree::AddPendingChild(const ZPUID& id)
{
    for (const ZPUID& known : pendingChildren)
        if (known == id)
            return;
    pendingChildren.Add(id);
}

bool ZPOctree::GetPendingChild(uint32_t index, ZPUID& out)
{
    if (index >= pendingChildren.GetCount())
        return false;
    out = pendingChildren[index];
    return true;
}

// ---------------------------------------------------------------------------
// The octree block

bool ZPOctree::ReadOctreeKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    auto& self = static_cast<ZPOctree&>(object);
    switch (token)
    {
    case GOKEY_SECTOR: parser.GetInt(); return true;
    case GOKEY_RESOURCEFILE:
    {
        CString path(parser.GetString());
        self.LoadFromFile(path.GetText());
        return true;
    }
    case GOKEY_OCTREECHILD:
    {
        ZPUID id;
        id.kind = uint32_t(-1);
        id.serial = uint32_t(parser.GetInt());
        id.object = uint32_t(parser.GetInt());
        id.slot = uint32_t(-1);
        self.AddPendingChild(id);
        return true;
    }
    case GOKEY_CHILD: self.m_endedOnChild = true; return false;
    default: return false;
    }
}

bool ZPOctree::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                              ZPSceneReader* reader)
{
    RegisterKeywords(parser);
    m_endedOnChild = false;
    const bool read = ReadBlock(newUid, parser, links, reader, false, &ZPOctree::ReadOctreeKey);
    // A loaded octree is not drawn until something shows it.
    if (!m_endedOnChild)
        dwflags &= ~GOFLAG_VISIBLE;
    return read;
}

bool ZPOctree::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteLine(buffer, length, "octree \"%s\" \n{", name.GetText());
    WriteLine(buffer, length, "\tuid %d %d", int32_t(uid.serial), int32_t(uid.object));
    if (GetFileName()[0])
        WriteLine(buffer, length, "\tfile \"%s\"", GetFileName());
    WriteLine(buffer, length, "\tcoords %f,%f,%f,%f,%f,%f", double(position.x), double(position.y),
              double(position.z), double(rotation.x), double(rotation.y), double(rotation.z));
    WriteLine(buffer, length, "\tdwflags %d", int32_t(dwflags));
    if (plvl != -1)
        WriteLine(buffer, length, "\tplvl %d", plvl);
    for (const ZPUID& id : objects)
        WriteLine(buffer, length, "\tochild %d %d", int32_t(id.serial), int32_t(id.object));
    WriteAttributeLines(buffer, length);
    if (!bonesLink.IsEmpty())
        WriteLine(buffer, length, "\tboneslink \"%s\"", bonesLink.GetText());
    WriteBlockEnd(buffer, length, writer);
    return true;
}

void ZPOctree::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoKeywords(parser);
    parser.AddKeyword(GOKEY_OCTREECHILD, "ochild", "OCTREECHILD");
}
