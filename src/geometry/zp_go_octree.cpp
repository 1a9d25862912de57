// The octree scene object: its block with "ochild" lines, its object list and
// its queries through the octree builder.

#include "geometry/zp_go_octree.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

// The row of type 13 builds an octree object.
ZP_GO_REGISTER_TYPE(ZPOctree, "ZPOctree", 13);

// Starts with a local box from -1 to 1 on each axis. SetPosition comes last because it runs Place,
// which needs the box already set to work out its world extents.
ZPOctree::ZPOctree(ZP_GEOMETRY* owner) : geometry(owner)
{
    bounds.SetMinMax(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    uid.kind = 13;
    name = "";
    dwflags = 0;
    SetPosition(Vector3());
}

// Inside a destructor this virtual call runs ZPOctree's own RemoveFromScene, so an override in a
// derived class would not be reached from here.
ZPOctree::~ZPOctree()
{
    RemoveFromScene();
}

// The name is compared without regard to case; a null or different name gives nullptr.
void* ZPOctree::GetInterface(const char* interfaceName)
{
    return interfaceName && strcasecmp(interfaceName, "octree") == 0 ? this : nullptr;
}

// Rebuilds worldMatrix from rotation, position and parentMatrix, then carries it into bounds. Both
// setters end here, which keeps the matrix and the box in step; code that writes position or
// rotation directly has to call this as well.
void ZPOctree::Place()
{
    Matrix4 local;
    MatrixFromEulerAt(rotation, position, local);
    worldMatrix = MatrixMultiply(local, parentMatrix);
    bounds.SetTransform(worldMatrix);
    // Must follow SetTransform: GetBoundingRadius reads the world centre and extents, not the
    // local box.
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
    // An object without an owner asks the global service about reflection. With neither present
    // the reflection test is skipped and the mesh is still drawn.
    if (!(dwflags & GOFLAG_VISIBLE) || !g_graphics || (service && service->IsRenderingReflection()))
        return;
    // Set before the draw so that the debug mesh appears at this object's placement.
    g_graphics->SetWorldMatrix(worldMatrix);
    builder.DebugDraw();
}

void ZPOctree::AddToScene()
{
    // Without an owner the object simply stays out of the scene; unlike Render, this does not fall
    // back to g_geometry.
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

// Measures from the object's position, not the box centre, to two opposite corners and takes the
// larger distance. With position (0,0,0), centre (1,0,0) and extents (1,1,1), the corners
// (0,-1,-1) and (2,1,1) lie about 1.41 and 2.45 away, so the result is about 2.45.
float ZPOctree::GetBoundingRadius()
{
    const Vector3 p = position, c = bounds.worldCentre, e = bounds.worldExtents;
    return std::max(Vec3Length(p - (c - e)), Vec3Length(p - (c + e)));
}

// Index 2 lies within the count of 5 but has no script, so callers must accept nullptr for it as
// well as for indices out of range.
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

// Builds from the caller's list and leaves the object's own list out of it.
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
    // The builder takes direction before the two flags, while this method takes it last. The out
    // pointer must refer to Vector3 storage.
    return builder.CollectTriangles(box, static_cast<Vector3*>(out), capacity, direction, clip, faceTest);
}

// Keeps each uid once: adding a known one changes nothing, so the list holds no duplicates for a
// build or a save.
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

// On a bad index, out is left untouched.
bool ZPOctree::GetObject(ZPUID& out, uint32_t index)
{
    if (index >= objects.GetCount())
        return false;
    out = objects[index];
    return true;
}

// Same rule as AddObject, but for ids read from a block that are not yet matched to live objects.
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
    // A child block ends the block; the base's reader reads it.
    if (token == GOKEY_CHILD)
    {
        // Remembered for ReadFromScript, which treats a block that stopped at a child differently.
        static_cast<ZPOctree&>(object).m_endedOnChild = true;
        return false;
    }
    return ReadGoField(Fields(), object, token, parser);
}

namespace {

// The cast is needed because GetFileName is not const. The result is never null, so the When test
// can look at its first character; an empty name leaves the "file" line out.
const char* OctreeFileName(const ZPIGObject& object)
{
    return const_cast<ZPOctree&>(static_cast<const ZPOctree&>(object)).GetFileName();
}

} // namespace

// One table serves reading, writing and keyword registration, so a new row takes effect in all
// three. It is built on the first call and lives on, which keeps the returned view valid.
GoFieldTable ZPOctree::Fields()
{
    static const GoField rows[] = {
        GoSharedUid(),
        GoValueField(GOKEY_RESOURCEFILE, "file", GoFieldKind::Text)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.text = OctreeFileName(o); })
            .When([](const ZPIGObject& o) { return OctreeFileName(o)[0] != 0; })
            .Reads([](ZPIGObject& o, const GoValue& v) {
                // Loads the octree at once, while the rest of the block is still to be read.
                static_cast<ZPOctree&>(o).LoadFromFile(v.text.GetText());
            }),
        GoSharedCoords(),
        GoSharedDwFlags(),
        GoSharedPlvl(),
        // The objects the octree holds, each by its saved uid.
        GoCustomField(
            GOKEY_OCTREECHILD, "ochild",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                // Writes one line per entry of objects, whereas reading fills pendingChildren. The
                // serial goes first and the object second, and the reader below relies on that
                // order.
                for (const ZPUID& id : static_cast<ZPOctree&>(o).objects)
                {
                    GoValue value;
                    value.i[0] = int32_t(id.serial);
                    value.i[1] = int32_t(id.object);
                    WriteGoLine(o, "ochild", GoFieldKind::IntPair, value, buffer, length);
                }
            },
            [](ZPIGObject& o, ZP_PARSER& parser) {
                ZPUID id;
                // The line holds only two numbers, so kind and slot get the same filler in every
                // pending id.
                id.kind = uint32_t(-1);
                id.serial = uint32_t(parser.GetInt());
                id.object = uint32_t(parser.GetInt());
                id.slot = uint32_t(-1);
                static_cast<ZPOctree&>(o).AddPendingChild(id);
                return true;
            })
            .Named("OCTREECHILD"),
        GoSharedAttributes(),
        GoSharedBonesLink(),
    };
    return rows;
}

bool ZPOctree::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                              ZPSceneReader* reader)
{
    // The keywords have to be known to the parser before ReadBlock meets them.
    RegisterKeywords(parser);
    // Cleared for each read, so an earlier one cannot affect the visible flag. A block that stops
    // at a child keeps the flag as it was read.
    m_endedOnChild = false;
    const bool read = ReadBlock(newUid, parser, links, reader, false, &ZPOctree::ReadOctreeKey);
    // A loaded octree is not drawn until something shows it.
    if (!m_endedOnChild)
        dwflags &= ~GOFLAG_VISIBLE;
    return read;
}

bool ZPOctree::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // Skipping an unsaved object counts as success and leaves buffer and length alone.
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "octree", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}

void ZPOctree::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoKeywords(parser);
    RegisterGoFields(Fields(), parser);
}
