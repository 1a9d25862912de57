// Model files as scene objects: instancing a model's parts, nodes and tracks,
// and loading a model as a tree under the scene root.

#include "geometry/zp_geometry.h"

#include "Headers/zp_model_source.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"

#include <strings.h>

namespace {

const char* AttributeText(const ModelItem& item, const char* attributeName)
{
    return item.attributes ? const_cast<ZP_ATTRIBUTES*>(item.attributes)->GetString(attributeName) : "";
}

int32_t AttributeInt(const ModelItem& item, const char* attributeName)
{
    auto* attributes = const_cast<ZP_ATTRIBUTES*>(item.attributes);
    if (!attributes || attributes->Find(attributeName) < 0)
        return -1;
    return attributes->GetInt(attributeName);
}

// A node whose first attribute is "group" becomes a locator.
bool IsLocatorNode(const ModelItem& node)
{
    if (!node.attributes || node.attributes->GetCount() == 0)
        return false;
    const char* first = node.attributes->GetNameAt(0);
    return first && strcasecmp(first, "group") == 0;
}

void CopyAttributes(ZPIGObject& object, const ModelItem& item)
{
    if (item.attributes)
        object.attributes.Copy(item.attributes);
}

ModelLoadTarget* LoadTarget(ZPIGObject& object)
{
    return static_cast<ModelLoadTarget*>(object.GetInterface(MODEL_TARGET_INTERFACE));
}

// One node link of a mesh part while a model loads as a tree.
struct NodeLink
{
    ZPUID object;
    ZPUID parent;
    int32_t node;
    int32_t parentNode;
};

} // namespace

void ZP_GEOMETRY::DeleteCreated(const CDynamicArray<ZPUID>& created)
{
    for (const ZPUID& id : created)
        DeleteObject(id);
}

bool ZP_GEOMETRY::MakeModelObject(ZPUID& out, int32_t type, const char* objectName, CDynamicArray<ZPUID>& created)
{
    if (!CreateObjectByType(out, type, objectName, nullptr))
        return false;
    created.Add(out);
    return true;
}

bool ZP_GEOMETRY::MakeNodeObject(const ModelRecord& model, int32_t index, ZPUID& out, CDynamicArray<ZPUID>& created)
{
    const ModelItem& node = model.nodes[uint32_t(index)];
    bool locator = IsLocatorNode(node);
    if (!MakeModelObject(out, locator ? 7 : 5, node.name.GetText(), created))
        return false;
    ZPIGObject* object = ZPIGObject::FromUid(out);
    object->SetPosition(node.position);
    CopyAttributes(*object, node);
    if (!locator)
        object->resetPosition = node.position;
    object->resetRotation = node.rotation;
    if (ModelLoadTarget* target = LoadTarget(*object))
        target->TakeModelNode(model, index);
    return true;
}

bool ZP_GEOMETRY::InstantiateModel(const char* fileName, CDynamicArray<ZPUID>& out, int32_t flag)
{
    const ModelRecord* model = (m_models && fileName) ? m_models->AcquireModel(fileName, flag) : nullptr;
    if (!model)
        return false;
    uint32_t parts = model->meshParts.GetCount();
    uint32_t nodes = model->nodes.GetCount();
    uint32_t tracks = model->cameraTracks.GetCount();
    out.SetSize(parts + nodes + tracks);
    for (ZPUID& id : out)
        id = ZPUID();
    CDynamicArray<ZPUID> created;
    bool ok = true;
    for (uint32_t i = 0; ok && i < parts; ++i)
    {
        const ModelItem& part = model->meshParts[i];
        ok = MakeModelObject(out[i], 3, part.name.GetText(), created);
        if (!ok)
            break;
        ZPIGObject* object = ZPIGObject::FromUid(out[i]);
        object->resetPosition = part.position;
        object->resetRotation = part.rotation;
        SetObjectMeshPart(0, out[i], fileName, int32_t(i), flag);
    }
    for (uint32_t i = 0; ok && i < nodes; ++i)
        ok = MakeNodeObject(*model, int32_t(i), out[parts + i], created);
    for (uint32_t i = 0; ok && i < tracks; ++i)
    {
        const ModelItem& track = model->cameraTracks[i];
        ZPUID& id = out[parts + nodes + i];
        ok = MakeModelObject(id, 17, AttributeText(track, "name"), created);
        if (!ok)
            break;
        ZPIGObject* object = ZPIGObject::FromUid(id);
        CopyAttributes(*object, track);
        if (ModelLoadTarget* target = LoadTarget(*object))
            target->ReadModelData(fileName, int32_t(i));
    }
    if (!ok)
    {
        DeleteCreated(created);
        out.RemoveAll();
        m_models->ReleaseModel(model);
        return false;
    }
    for (uint32_t i = 0; i < model->furtherParts.GetCount(); ++i)
    {
        ZPUID id;
        if (!CreateObjectByType(id, 3, model->furtherParts[i].name.GetText(), nullptr))
            continue;
        SetObjectMeshPart(0, id, fileName, int32_t(i), flag);
        out.Add(id);
    }
    m_models->ReleaseModel(model);
    return true;
}

bool ZP_GEOMETRY::LoadSceneFile(const char* fileName, int32_t& count, ZPUID*& array, int32_t flag)
{
    MemFree(array);
    array = nullptr;
    const ModelRecord* model = (m_models && fileName) ? m_models->AcquireModel(fileName, flag) : nullptr;
    if (!model)
    {
        LogError("file not found: %s", fileName ? fileName : "");
        count = 0;
        return false;
    }
    uint32_t parts = model->meshParts.GetCount();
    uint32_t nodes = model->nodes.GetCount();
    uint32_t tracks = model->cameraTracks.GetCount();
    uint32_t flows = model->particleFlows.GetCount();
    uint32_t further = model->furtherParts.GetCount();
    uint64_t total = uint64_t(parts) + nodes + tracks + flows + further;
    array = total ? static_cast<ZPUID*>(MemAlloc(uint32_t(total * sizeof(ZPUID)))) : nullptr;
    if (total && !array)
    {
        ZP_LOG_CHECK_FAILED("zp_geometry");
        m_models->ReleaseModel(model);
        count = 0;
        return false;
    }
    for (uint64_t i = 0; i < total; ++i)
        new (&array[i]) ZPUID();
    count = int32_t(total);
    ZPUID root;
    if (g_sceneGraph)
        g_sceneGraph->GetRoot(root);
    auto attach = [&](const ZPUID& parent, const ZPUID& child) {
        if (g_sceneGraph)
            g_sceneGraph->AttachObject(parent, child);
    };

    CDynamicArray<ZPUID> created;
    CDynamicArray<NodeLink> links;
    bool ok = true;
    uint32_t at = 0;
    for (uint32_t i = 0; ok && i < parts; ++i, ++at)
    {
        const ModelItem& part = model->meshParts[i];
        ok = MakeModelObject(array[at], 3, part.name.GetText(), created);
        if (!ok)
            break;
        ZPIGObject* object = ZPIGObject::FromUid(array[at]);
        object->resetPosition = part.position;
        object->resetRotation = part.rotation;
        SetObjectMeshPart(0, array[at], fileName, int32_t(i), flag);
        object->SetPosition(object->resetPosition);
        links.Add({array[at], ZPUID(), AttributeInt(part, "dwNode"), AttributeInt(part, "dwParent")});
    }
    for (uint32_t i = 0; ok && i < nodes; ++i, ++at)
    {
        ok = MakeNodeObject(*model, int32_t(i), array[at], created);
        if (ok)
            attach(root, array[at]);
    }
    for (uint32_t i = 0; ok && i < tracks + flows; ++i, ++at)
    {
        bool isTrack = i < tracks;
        uint32_t index = isTrack ? i : i - tracks;
        const ModelItem& item = isTrack ? model->cameraTracks[index] : model->particleFlows[index];
        ok = MakeModelObject(array[at], isTrack ? 17 : 18, AttributeText(item, "name"), created);
        if (!ok)
            break;
        ZPIGObject* object = ZPIGObject::FromUid(array[at]);
        if (isTrack)
            CopyAttributes(*object, item);
        if (ModelLoadTarget* target = LoadTarget(*object))
            target->ReadModelData(fileName, int32_t(index));
        attach(root, array[at]);
    }
    for (uint32_t i = 0; ok && i < further; ++i, ++at)
    {
        ok = MakeModelObject(array[at], 3, model->furtherParts[i].name.GetText(), created);
        if (!ok)
            break;
        SetObjectMeshPart(0, array[at], fileName, int32_t(i), flag);
        attach(root, array[at]);
    }
    if (!ok)
    {
        DeleteCreated(created);
        MemFree(array);
        array = nullptr;
        count = 0;
        m_models->ReleaseModel(model);
        return false;
    }
    for (NodeLink& child : links)
        for (const NodeLink& parent : links)
            if (&parent != &child && child.parentNode != -1 && parent.node == child.parentNode)
                child.parent = parent.object;
    for (const NodeLink& link : links)
        attach(ZPIGObject::FromUid(link.parent) ? link.parent : root, link.object);
    m_models->ReleaseModel(model);
    return true;
}

// ---------------------------------------------------------------------------
// Model objects of mesh files (id kind 71) and the mesh they belong to

void ZP_GEOMETRY::AcquireObjectMesh(const ZPUID& id)
{
    const XMeshModel* model = ModelLibrary::ResolveModel(id);
    if (MeshEntry* entry = model ? meshes.GetEntry(model->meshId) : nullptr)
        ++entry->references;
}

const char* ZP_GEOMETRY::GetMeshObjectName(const ZPUID& id)
{
    const XMeshModel* model = ModelLibrary::ResolveModel(id);
    return model ? model->name.GetText() : "";
}

int32_t ZP_GEOMETRY::GetObjectMeshPartCount(const ZPUID& id)
{
    const XMeshModel* model = ModelLibrary::ResolveModel(id);
    return model ? meshes.GetPartCount(model->meshId) : 0;
}
