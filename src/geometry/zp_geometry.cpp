// The geometry service: object creation, lists, deletion, lookup, suspension
// and the scene-list entry points.

#include "geometry/zp_geometry.h"

#include "Headers/zp_model_source.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "Headers/zpx_shaderclass.h"

#include <initializer_list>
#include <iterator>

ZP_MEL_REGISTER_CLASS(ZP_GEOMETRY, "ZP_GEOMETRY");

namespace {

// Ids are issued and revoked through the kernel's object-id table, the one
// every ZPUID resolves through.
bool IssueUid(ZPIGObject* object, uint32_t kind, ZPUID& out)
{
    // Without the table no id can be issued; out is left untouched and the caller has to dispose
    // of the object.
    if (!g_objectRegistry)
        return false;
    // The table is given the ZPRenderable base address, which need not equal the object's own, so
    // whatever resolves an id must start from that same base.
    g_objectRegistry->Add(static_cast<ZPRenderable*>(object), kind, out);
    return true;
}

void RevokeUid(const ZPUID& id)
{
    if (g_objectRegistry)
        g_objectRegistry->Remove(id);
}

struct TypeRow
{
    int32_t type;
    const char* defaultName;
    // Entered in no list at all.
    bool unlisted;
};

// A number without a row here, such as 6 or 20, is refused. A row alone is not enough either:
// apart from 54, the type also needs a constructor set through SetTypeConstructor.
const TypeRow kTypeTable[] = {
    {3, "mesh", false},         {4, "light", false},
    {5, "group", false},        {7, "locator", false},
    {8, "stdmesh", false},      {9, "bones", false},
    {10, "particles system", false}, {11, "sound", false},
    {12, "portal", false},      {13, "octree", false},
    {14, "terrain", false},     {15, "sun", false},
    {16, "grass", false},       {17, "camera track", false},
    {18, "Particles Flow", false}, {19, "water", false},
    {21, "road", false},        {22, "roadfork", false},
    {23, "line", false},        {24, "Movie", false},
    {25, "Camera", false},      {26, "?", false},
    {27, "?", false},           {28, "?", false},
    {39, "poly", false},        {42, "tree2", true},
    {43, "trail", false},       {46, "xmesh", true},
    {54, "custom class", false},
};

const TypeRow* FindTypeRow(int32_t type)
{
    for (const TypeRow& row : kTypeTable)
        if (row.type == type)
            return &row;
    return nullptr;
}

// Has to stay above the highest type in the table, now 54; a row beyond it would have no place to
// keep its constructor.
constexpr int32_t kTypeSlots = 128;

// The array lives inside the function so that the static registrations of ZP_GO_REGISTER_TYPE,
// which run before main, can use it in any order.
GoTypeConstructor& ConstructorSlot(int32_t type)
{
    static GoTypeConstructor s_constructors[kTypeSlots] = {};
    static GoTypeConstructor s_none = nullptr;
    if (type < 0 || type >= kTypeSlots)
    {
        // The shared spare slot is emptied on each use, so a constructor written for a number out
        // of range is never handed out.
        s_none = nullptr;
        return s_none;
    }
    return s_constructors[type];
}

} // namespace

// Type 54 takes no constructor because its object comes ready-made from the caller. An unknown
// type is ignored silently, and a second call for the same type replaces the first.
void ZP_GEOMETRY::SetTypeConstructor(int32_t type, GoTypeConstructor constructor)
{
    if (FindTypeRow(type) && type != 54)
        ConstructorSlot(type) = constructor;
}

GoTypeConstructor ZP_GEOMETRY::GetTypeConstructor(int32_t type)
{
    return FindTypeRow(type) ? ConstructorSlot(type) : nullptr;
}

// Creation, deletion and suspension all go through this choice, so a kind added here is handled in
// all three. Lights (kind 4) are absent because the light manager keeps them.
HandleList* ZP_GEOMETRY::KindList(uint32_t kind)
{
    switch (kind)
    {
    case 7: return &locators;
    case 9: return &skeletons;
    case 10: return &particleSystems;
    case 11: return &sounds;
    case 12: return &portals;
    case 13: return &octrees;
    case 17: return &cameraTracks;
    case 25: return &cameras;
    default: return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Creation

bool ZP_GEOMETRY::CreateObject(const char* className, ZPUID& out, const char* objectName)
{
    // Cleared first, so that a refused class name leaves a null id and not the caller's old one.
    out = ZPUID();
    if (!className)
        return false;
    ZPIGObject* object = CreateGameObjectByName(this, className);
    if (!object)
        return false;
    const CString& sharedClassName = SharedText(className);
    // The given name comes first, then one the object's constructor chose, and the class name only
    // when both are missing.
    if (objectName)
        object->name = objectName;
    else if (object->name.IsEmpty())
        object->name = sharedClassName;
    object->className = sharedClassName;
    if (!IssueUid(object, object->uid.kind, out))
    {
        ZP_LOG_CHECK_FAILED("zp_geometry");
        delete object;
        return false;
    }
    object->uid = out;
    uint32_t kind = out.kind;
    // A new light makes the objects drop their render data, so that they choose their lights
    // again. Kinds 38 and 53 enter the scene list at once, in group 0 or 1 by their transparency.
    if (kind == 4)
    {
        lights.Add(out, true);
        FreeAllRenderData();
    }
    else if (HandleList* list = KindList(kind))
        list->Add(out, false);
    else if (kind == 38 || kind == 53)
        AddObjectToScene(object, -1);
    allObjects.Add(out, false);
    return true;
}

const CString& ZP_GEOMETRY::SharedText(const char* text)
{
    // Short of the saturated count, so that the copies made from it all share.
    constexpr uint8_t kMostShares = 250;
    for (CString& shared : m_sharedTexts)
        if (!shared.IsEmpty() && shared == text)
        {
            // Close to the limit the slot takes a fresh copy with a new count; objects that
            // already hold the old string keep it.
            if (shared.GetShareCount() >= kMostShares)
                shared = text;
            return shared;
        }
    // The slots are reused in turn: with four of them, a fifth different text replaces the first.
    CString& slot = m_sharedTexts[m_nextSharedText];
    m_nextSharedText = (m_nextSharedText + 1) % uint32_t(std::size(m_sharedTexts));
    slot = text;
    return slot;
}

// For type 54 the caller passes the object and keeps owning it; for the others the object is built
// here and given is ignored. out is written only once an id has been issued.
bool ZP_GEOMETRY::CreateObjectByType(ZPUID& out, int32_t type, const char* objectName, ZPIGObject* given)
{
    const TypeRow* row = FindTypeRow(type);
    GoTypeConstructor constructor = row ? ConstructorSlot(type) : nullptr;
    if (type == 54 && !given)
    {
        LogError("ERROR: %s, %d", "zp_geometry", 2908);
        return false;
    }
    if (!row || (type != 54 && !constructor))
    {
        LogError("ERROR: %s, %d", "zp_geometry", 2977);
        LogError("unsupported type");
        return false;
    }
    ZPIGObject* object = type == 54 ? given : constructor(this);
    if (!object)
    {
        ZP_LOG_CHECK_FAILED("zp_geometry");
        return false;
    }
    object->name = row->defaultName;
    if (objectName)
        object->name = objectName;
    ZPUID id;
    if (!IssueUid(object, uint32_t(type), id))
    {
        ZP_LOG_CHECK_FAILED("zp_geometry");
        // Only an object built here is deleted; a given one still belongs to the caller.
        if (object != given)
            delete object;
        return false;
    }
    out = id;
    object->uid = id;
    // Such objects can be reached by id alone: FindObject and FreeAllRenderData walk the
    // all-objects list and do not meet them.
    if (row->unlisted)
        return true;
    if (type == 4)
    {
        lights.Add(id, true);
        FreeAllRenderData();
    }
    else if (HandleList* list = KindList(uint32_t(type)))
        list->Add(id, false);
    allObjects.Add(id, false);
    return true;
}

const char* ZP_GEOMETRY::FirstRegistrar(int32_t& index)
{
    ZPGoClassRegistrar* head = GoClassListHead();
    if (!head)
        return nullptr;
    index = 0;
    return head->GetClassName();
}

// Continues from FirstRegistrar: index 0 gives the second class and becomes 1. Each call walks
// from the head, and at the end it gives null and leaves index alone. The 64-bit count keeps index
// + 1 from overflowing.
const char* ZP_GEOMETRY::RegistrarAt(int32_t& index)
{
    ZPGoClassRegistrar* r = GoClassListHead();
    if (index < 0)
        return nullptr;
    for (int64_t step = 0; r && step < int64_t(index) + 1; ++step)
        r = r->GetNext();
    if (!r)
        return nullptr;
    ++index;
    return r->GetClassName();
}

bool ZP_GEOMETRY::MergeRegistrarList(ZPGoClassRegistrar* chain)
{
    // The leading :: reaches the free function; without it the method would call itself.
    return ::MergeRegistrarList(chain);
}

// ---------------------------------------------------------------------------
// Deletion, lookup, suspension

void ZP_GEOMETRY::DeleteObject(const ZPUID& id)
{
    // Comes before the lookup, so that an id whose object is already gone still leaves the
    // suspended list. id may refer to the object's own uid, so every use of it below precedes the
    // delete.
    suspended.Remove(id, true);
    ZPIGObject* object = ZPIGObject::FromUid(id);
    if (!object)
        return;
    uint32_t kind = id.kind;
    if (kind == 54)
    {
        // The caller built it and keeps it.
        allObjects.Remove(id, true);
        RevokeUid(id);
        return;
    }
    if (kind == 4)
    {
        allObjects.Remove(id, true);
        RevokeUid(id);
        lights.Remove(id, true);
        delete object;
        // Last, when the light is in no list and deleted, so that objects choosing their lights
        // again cannot pick it.
        FreeAllRenderData();
        return;
    }
    if (HandleList* list = KindList(kind))
        list->Remove(id, true);
    allObjects.Remove(id, true);
    RevokeUid(id);
    delete object;
}

// The first match in list order wins, and a null name accepts any object of the kind. Suspended
// objects are not found, since they are out of the all-objects list. out is untouched on failure.
bool ZP_GEOMETRY::FindObject(ZPUID& out, uint32_t kind, const char* objectName)
{
    ZPUID id;
    for (bool more = allObjects.First(id); more; more = allObjects.Next(id))
    {
        if (id.kind != kind)
            continue;
        ZPIGObject* object = ZPIGObject::FromUid(id);
        if (!object)
            continue;
        if (!objectName || object->name == objectName)
        {
            out = id;
            return true;
        }
    }
    return false;
}

bool ZP_GEOMETRY::FindNextObjectOfKind(ZPUID& out, const ZPUID& after)
{
    ZPUID id;
    if (!allObjects.First(id) || !ZPIGObject::FromUid(id))
        return false;
    // The search begins behind the given id, so that id must still be in the list: with A of kind
    // 3, B of kind 4 and C of kind 3, after A comes C. An id not listed gives false.
    bool passed = false;
    for (bool more = true; more; more = allObjects.Next(id))
    {
        if (!passed)
        {
            passed = (id == after);
            continue;
        }
        if (id.kind == after.kind && ZPIGObject::FromUid(id))
        {
            out = id;
            return true;
        }
    }
    return false;
}

void ZP_GEOMETRY::SuspendObject(const ZPUID& id, bool suspend)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    if (!object)
        return;
    // The whole subtree is switched, children before their parent. A suspended object keeps its id
    // and still resolves; it is only moved between the lists.
    for (uint32_t i = 0; i < object->children.GetCount(); ++i)
        SuspendObject(object->children[i], suspend);
    HandleList* kindList = KindList(id.kind);
    if (suspend)
    {
        allObjects.Remove(id, true);
        suspended.Add(id, true);
        ZPRenderable::RemoveFromSceneList(object);
        if (kindList)
            kindList->Remove(id, true);
    }
    else
    {
        suspended.Remove(id, true);
        allObjects.Add(id, true);
        // The object returns to the group stored in renderGroup; the group is not worked out again
        // from its transparency.
        ZPRenderable::AddToSceneList(object->renderGroup, object);
        if (kindList)
            kindList->Add(id, true);
    }
}

bool ZP_GEOMETRY::SetObjectMeshPart(int32_t slot, const ZPUID& id, const char* fileName, int32_t partIndex,
                                    int32_t flag)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    if (!object)
    {
        LogError("ERROR: %s, %d", "zp_geometry", 3297);
        return false;
    }
    // The cast is not checked at run time, so whatever a class returns for MESH_INTERFACE must
    // really point to a MeshPartBinding.
    auto* mesh = static_cast<MeshPartBinding*>(object->GetInterface(MESH_INTERFACE));
    if (!mesh)
    {
        LogError("ERROR: %s, %d", "zp_geometry", 3307);
        return false;
    }
    return mesh->SetMeshPart(slot, fileName, partIndex, flag);
}

// A missing object answers 0, which a caller cannot tell from a command that itself answers 0.
int32_t ZP_GEOMETRY::ObjectCommand(const ZPUID& id, int32_t command, int32_t a, int32_t b)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    return object ? object->ProcessCommand(command, a, b) : 0;
}

// ---------------------------------------------------------------------------
// The scene list

bool ZP_GEOMETRY::AddObjectToScene(ZPIGObject* object, int32_t group)
{
    if (!object)
        return false;
    // With -1 the group follows from the kind and transparency; a caller's own choice must be 0, 1
    // or 2. Only kind 3 also asks its material, so a mesh with a transparent material goes to
    // group 1 even when not faded.
    if (group == -1)
    {
        switch (object->uid.kind)
        {
        case 3:
        {
            bool transparent = (object->material && object->material->IsTransparent()) ||
                               (object->transparencyBits & TRANSPARENCY_EFFECTIVE);
            group = transparent ? 1 : 0;
            break;
        }
        case 10:
        case 12:
            group = 2;
            break;
        case 16:
        case 19:
            group = 1;
            break;
        default:
            // A faded group root is drawn with the transparent objects, after
            // what may show through it.
            group = (object->transparencyBits & TRANSPARENCY_EFFECTIVE) ? 1 : 0;
            break;
        }
    }
    else if (group < 0 || group > 2)
    {
        LogError("ERROR: %s, %d", "zp_geometry", 3461);
        return false;
    }
    ZPRenderable::AddToSceneList(uint32_t(group), object);
    return true;
}

void ZP_GEOMETRY::RemoveObjectFromScene(ZPIGObject* object, int32_t /*ignored*/)
{
    if (object)
        ZPRenderable::RemoveFromSceneList(object);
}

void ZP_GEOMETRY::SetGroupInScene(const ZPUID& group, bool on)
{
    // The list holds the groups that are off, so a group missing from it counts as in the scene.
    // Finding the id first also keeps it from being entered twice.
    for (uint32_t i = 0; i < switchedOutGroups.GetCount(); ++i)
        if (switchedOutGroups[i] == group)
        {
            if (on)
                switchedOutGroups.RemoveAt(i);
            return;
        }
    if (on || group.IsNull())
        return;
    // Groups deleted while out of the scene are forgotten here.
    for (uint32_t i = switchedOutGroups.GetCount(); i-- > 0;)
        if (!ZPIGObject::FromUid(switchedOutGroups[i]))
            switchedOutGroups.RemoveAt(i);
    switchedOutGroups.Add(group);
}

bool ZP_GEOMETRY::IsGroupInScene(const ZPUID& group) const
{
    for (const ZPUID& out : switchedOutGroups)
        if (out == group)
            return false;
    return true;
}

// The usual case of an empty list costs no walk. Otherwise the object itself is tested, then each
// parent in turn; a parent id that no longer resolves ends the walk with false.
bool ZP_GEOMETRY::IsSwitchedOut(const ZPIGObject& object) const
{
    if (switchedOutGroups.IsEmpty())
        return false;
    // A broken parent chain (a loop) ends after a bounded walk.
    const ZPIGObject* at = &object;
    for (int32_t depth = 0; at && depth < 256; ++depth)
    {
        if (!IsGroupInScene(at->uid))
            return true;
        if (at->parentUid.IsNull())
            return false;
        at = ZPIGObject::FromUid(at->parentUid);
    }
    return false;
}

void ZP_GEOMETRY::MarkSubtreeChanged(const ZPUID& root)
{
    if (!g_sceneGraph)
        return;
    CDynamicArray<ZPUID> ids;
    g_sceneGraph->CollectSubtree(ids, root, -1, 0, 0);
    // Naming the class calls this version directly, even if a derived class overrides the method.
    ZP_GEOMETRY::MarkObjectsChanged(ids);
}

// Walks the all-objects list only, so suspended objects keep their render data; ids that no longer
// resolve are skipped.
void ZP_GEOMETRY::FreeAllRenderData()
{
    ZPUID id;
    for (bool more = allObjects.First(id); more; more = allObjects.Next(id))
        if (ZPIGObject* object = ZPIGObject::FromUid(id))
            object->FreeRenderData();
}
