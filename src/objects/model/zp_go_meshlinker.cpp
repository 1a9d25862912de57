/*
 * Draws the mesh objects below a linker as one resource. CollectAll walks the child tree for mesh
 * ids, TakeMesh hides each mesh that has a level-0 resource, and LinkMeshes or MergeMeshes passes
 * the taken meshes to a builder whose result m_resource owns. Render then draws that resource,
 * borrowing the lighting flag, texture set and technique of m_firstMesh, the first mesh taken. On
 * loading, ReadFromScript restores the type it read, so that ResolveLinks can build the right kind
 * once the children exist.
 */
#include "objects/model/zp_go_meshlinker.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "geometry/zp_igmesh.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "objects/model/zp_rc_mesh_dlinker.h"
#include "mesh/zp_rc_mesh_linker.h"
#include "script/zp_parser.h"

#include <vector>

ZP_GO_REGISTER_CLASS(ZPGoMeshLinker, "ZPGoMeshLinker");

namespace {

constexpr uint32_t kLinkerMeshKind = 3;
constexpr uint32_t kLightingFlag = 1u << 6;
constexpr int32_t kLinkerEditChanged = 2;
constexpr int32_t kKeywordMeshType = 226;

const char* const kLinkerPages[] = {"system\\tools\\scrollmeshlinker.rs"};

// An id is live while the id table resolves it to an object.
bool IsLive(const ZPUID& id) { return !id.IsNull() && ZPIGObject::FromUid(id) != nullptr; }

ZPIGMesh* MeshObject(const ZPUID& id)
{
    // A dead id and a live object of another class both give null, so callers need only one test.
    return IsLive(id) ? dynamic_cast<ZPIGMesh*>(ZPIGObject::FromUid(id)) : nullptr;
}

bool IsEndToken(int32_t token) { return token == TOKEN_END || token == END_OF_DATA; }

} // namespace

ZPGoMeshLinker::ZPGoMeshLinker(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "ZPGoMeshLinker"), m_owner(owner)
{
    uid.kind = 35;
    // The box holds no useful extent until Render hands it to the resource's draw; the ray tests
    // and GetObb depend on that.
    m_box.Reset();
}

ZPGoMeshLinker::~ZPGoMeshLinker() { m_resource.reset(); }

void ZPGoMeshLinker::Compose()
{
    // The matrix is rebuilt from the stored angles and position each time, so repeated edits
    // accumulate no error. The children are updated last, after worldMatrix has its new value.
    Matrix4 local;
    MatrixFromEuler(local, rotation.x, rotation.y, rotation.z, position.x, position.y, position.z);
    worldMatrix = MatrixMultiply(local, parentMatrix);
    UpdateChildTransforms();
}

void ZPGoMeshLinker::SetPosition(const Vector3& p)
{
    position = p;
    Compose();
}

void ZPGoMeshLinker::SetRotation(const Vector3& r)
{
    rotation = r;
    Compose();
}

void ZPGoMeshLinker::AddToScene()
{
    if (m_owner)
        m_owner->AddObjectToScene(this, 1);
}

void ZPGoMeshLinker::RemoveFromScene()
{
    if (m_owner)
        m_owner->RemoveObjectFromScene(this, 1);
}

float ZPGoMeshLinker::RayHitDistance(const Vector3& start, const Vector3& end, Vector3* hit)
{
    // The first call gives a fraction of the segment, which the hit point needs: 0.25 between x =
    // 0 and x = 8 gives x = 2. The value returned comes from the second call, made with the last
    // argument true.
    const float t = m_box.IntersectSegment(start, end, nullptr, false);
    if (t < 0.0f)
        return -1.0f;
    if (hit)
        *hit = start + (end - start) * t;
    return m_box.IntersectSegment(start, end, nullptr, true);
}

bool ZPGoMeshLinker::GetObb(OrientedBox& out)
{
    out = m_box;
    return true;
}

float ZPGoMeshLinker::PickByRay(ZPUID& out, const Vector3& start, const Vector3& end, Vector3* hit)
{
    // The id is written before the test, so it is set on a miss too; callers must judge by a
    // negative return.
    out = uid;
    return RayHitDistance(start, end, hit);
}

const char* ZPGoMeshLinker::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kLinkerPages);
}

void ZPGoMeshLinker::ResolveLinks(const CDynamicArray<GoLinkRecord>&)
{
    // Any nonzero type merges, and MergeMeshes then stores 1, so a type of 5 read from a script
    // becomes 1 here.
    if (meshType == 0)
        LinkMeshes();
    else
        MergeMeshes();
}

bool ZPGoMeshLinker::OnEditorEvent(int32_t message, int32_t, int32_t control, int32_t)
{
    if (message != kLinkerEditChanged)
        return false;
    switch (control)
    {
    case 1000: LinkMeshes(); break;
    case 1001: UnlinkMeshes(); break;
    case 1002: MergeMeshes(); break;
    default: break;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Collecting and building

void ZPGoMeshLinker::Collect(const ZPUID& id)
{
    ZPIGObject* object = IsLive(id) ? FromUid(id) : nullptr;
    if (!object)
        return;
    // A mesh is added before its descendants, and the walk goes on below it, so nested meshes are
    // collected as well. This order decides which mesh can become m_firstMesh.
    if (id.kind == kLinkerMeshKind)
        m_collected.Add(id);
    const int32_t count = object->GetChildCount();
    for (int32_t i = 0; i < count; ++i)
    {
        ZPUID child;
        if (object->GetChild(i, child) && IsLive(child))
            Collect(child);
    }
}

void ZPGoMeshLinker::CollectAll()
{
    m_collected.RemoveAll();
    Collect(uid);
}

ZPMeshResource* ZPGoMeshLinker::TakeMesh(const ZPUID& id)
{
    ZPIGMesh* mesh = MeshObject(id);
    if (!mesh || !m_owner)
        return nullptr;
    // The index starts at -1 so that a mesh which supplies no level is recognised below.
    int32_t ref[2] = {-1, 0};
    mesh->GetLodMesh(ref, 0);
    ZPMeshResource* resource = ref[0] >= 0 ? m_owner->GetMeshResource(ref) : nullptr;
    if (!resource)
        return nullptr;
    // Hiding comes after the resource check: a mesh that can't join the build stays visible
    // instead of vanishing.
    mesh->ClearFlags(GOFLAG_VISIBLE, false);
    if (m_firstMesh.IsNull())
        m_firstMesh = id;
    return resource;
}

void ZPGoMeshLinker::LinkMeshes()
{
    CollectAll();
    meshType = 0;
    // TakeMesh records an id only while this is null, so it must be cleared before each build or
    // the previous first mesh would stay.
    m_firstMesh = ZPUID();
    std::vector<ZPMeshResource*> sources;
    std::vector<Matrix4> matrices;
    for (const ZPUID& id : m_collected)
        if (ZPMeshResource* resource = TakeMesh(id))
        {
            sources.push_back(resource);
            // Both vectors grow together, so matrix i places source i. TakeMesh has just resolved
            // this id, so the lookup finds the object.
            matrices.push_back(*FromUid(id)->GetWorldMatrix());
        }
    m_resource.reset();
    m_resource = RcMeshLinker::Build(sources, matrices, false);
}

void ZPGoMeshLinker::MergeMeshes()
{
    CollectAll();
    meshType = 1;
    m_firstMesh = ZPUID();
    CDynamicArray<ZPUID> ids;
    // TakeMesh serves here as filter and hider; the merge builder receives ids instead of
    // resources and matrices.
    for (const ZPUID& id : m_collected)
        if (TakeMesh(id))
            ids.Add(id);
    m_resource.reset();
    m_resource = RcMeshDLinker::BuildMergedMesh(ids);
}

void ZPGoMeshLinker::UnlinkMeshes()
{
    // Collecting afresh shows the meshes that are below the linker now, not those present at the
    // last build.
    CollectAll();
    m_resource.reset();
    m_firstMesh = ZPUID();
    for (const ZPUID& id : m_collected)
        if (ZPIGObject* object = IsLive(id) ? FromUid(id) : nullptr)
            object->SetFlags(GOFLAG_VISIBLE, false);
}

// ---------------------------------------------------------------------------
// Drawing

void ZPGoMeshLinker::Render()
{
    if (!m_resource || !g_graphics)
        return;
    ZPIGMesh* first = MeshObject(m_firstMesh);
    // In the shadow-map pass a linked mesh draws with its own shadow program.
    if (m_owner && m_owner->IsRenderingShadowMap() && m_resource->GetKind() == 3)
    {
        // The call gets a copy, so anything it writes to the box leaves the resource's own box
        // unchanged.
        OrientedBox baked = m_resource->box;
        m_resource->RenderShadowMap(nullptr, first ? &first->GetMeshRecord() : nullptr, nullptr, &baked, false);
        return;
    }
    // The flag is read once, so the begin and end calls stay paired even if the record changes
    // during the draw.
    const bool lighting = first && (first->dwflags & kLightingFlag);
    if (lighting)
        g_graphics->BeginTechnique("lighting", -1);
    GeometryNodeRecord* record = first ? &first->GetMeshRecord() : nullptr;
    if (first && m_owner)
    {
        int32_t ref[2] = {-1, 0};
        first->GetMeshRef(ref);
        // A hidden mesh chooses no level: its first one stands in.
        if (ref[0] < 0)
            first->GetLodMesh(ref, 0);
        ZPMeshResource* own = ref[0] >= 0 ? m_owner->GetMeshResource(ref) : nullptr;
        if (void* set = own ? own->GetFirstTextureSet() : nullptr)
            g_graphics->ApplyTextureSet(set);
        // The record's technique is set only while its own object draws:
        // the built resource draws with the first mesh's technique (the
        // object's own, else its resource's).
        const int32_t technique = first->GetTechniqueId();
        // With technique -1 and a resource technique of 12 the record gets 12; with technique 7 it
        // gets 7. With neither, it keeps its value.
        if (technique >= 0 || own)
            record->technique = technique >= 0 ? technique : own->techniqueId;
    }
    // This draw also updates m_box, so the selection outline has to follow it.
    m_resource->Render(worldMatrix, &m_box, -1, true, record, nullptr);
    if (lighting)
        g_graphics->EndTechnique("lighting", -1);
    if (selected)
    {
        Vector3 corners[8];
        for (int i = 0; i < 8; ++i)
            corners[i] = m_box.GetCorner(i);
        g_graphics->DrawBoxOutline(corners, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Text block

GoFieldTable ZPGoMeshLinker::Fields()
{
    // Keyword registration, reading and writing share this table, so a new row reaches all three.
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedDwFlags(),
        GoSharedCoords(),
        GoMemberField<&ZPGoMeshLinker::meshType>(kKeywordMeshType, "meshtype"),
        GoSharedAttributes(),
    };
    return rows;
}

void ZPGoMeshLinker::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoKeywords(parser, {GOKEY_DWORDFLAGS, GOKEY_COORDINATES, GOKEY_UID, GOKEY_GOATTRIBUTE, GOKEY_BONESLINK,
                           GOKEY_CHILD});
    RegisterGoFields(Fields(), parser);
}

bool ZPGoMeshLinker::ReadFromScript(const ZPUID& parentUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                    ZPSceneReader* reader)
{
    name = parser.GetToken() == STRING ? parser.GetTokenText() : "";
    this->parentUid = parentUid;
    AddToScene();
    if (parser.GetToken() != BLOCK_IN)
    {
        // The token belongs to whatever follows an object without a block, so it goes back to the
        // parser.
        parser.UngetToken();
        LinkMeshes();
        return true;
    }
    // Stopping at the end of the data as well keeps a block without its closing token from looping
    // forever.
    for (int32_t token = parser.GetToken(); !IsEndToken(token) && token != BLOCK_OUT; token = parser.GetToken())
    {
        if (ReadGoField(Fields(), *this, token, parser))
            continue;
        if (token == GOKEY_CHILD && reader)
        {
            // The scene reader reads the children and the rest of the block;
            // the build waits for the links to resolve.
            reader->ReadSceneObjects(uid, parser, links, 0);
            return true;
        }
        else
            ReadSharedKey(token, parser, links, reader);
    }
    // The build at the block's end links; the type read stays for the build
    // after loading, which then makes the kind the block asked for.
    const int32_t readType = meshType;
    LinkMeshes();
    // For a block with type 1, LinkMeshes has just stored 0; restoring 1 makes ResolveLinks take
    // the merge branch.
    meshType = readType;
    return true;
}

bool ZPGoMeshLinker::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // An object marked as not saved writes nothing and still reports success.
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "\tgoclass \"ZPGoMeshLinker\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}
