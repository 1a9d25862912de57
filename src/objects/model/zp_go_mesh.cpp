/*
 * Chooses which mesh of a level table a scene object currently shows, and places, culls, picks and
 * saves that object. Levels hold counted references into the geometry service's mesh table;
 * Process picks one by camera distance and copies its pair into m_current, which CurrentResource
 * resolves for the other methods. Resources are shared between objects, so UpdateResource writes
 * this object's pose into the resource again before culling and drawing. IsTransparent picks the
 * scene list in AddToScene, so a change to it needs a Reregister, at once or through
 * m_shadersDirty at the next SetAlpha.
 */
#include "objects/model/zp_go_mesh.h"
#include "objects/model/zp_skeleton_interface.h"

#include "mesh/zp_collision_object.h"
#include "geometry/zp_go_fields.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_log.h"
#include "mesh/zp_mesh_shading.h"
#include "Headers/igui.h"
#include "mesh/zp_rc_mesh.h"
#include "script/zp_parser.h"
#include "Headers/zpx_shaderclass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr uint32_t kMeshObjectKind = 3;
constexpr uint32_t kGlow = 1u << 5;
constexpr uint32_t kLighting = 1u << 6;
constexpr uint32_t kTwoSided = 1u << 11;
constexpr uint32_t kShadowMapCaster = 1u << 20;
constexpr uint32_t kLoadFlag = 1u << 26;
// Set by HidePlayback and cleared by Stop; while it is set, neither RayHitDistance nor PickByRay
// gives a hit.
constexpr uint32_t kMeshHidden = 1u << 24;
constexpr uint32_t kReflected = 1u << 31;
// While set, a main xshader chosen in the editor is also stored as the "zpshader" attribute.
constexpr uint32_t kShaderNameAttribute = 1u << 22;

// The editor page's window and its shader edits.
constexpr uint32_t kMeshScrollWindow = 9402;
constexpr int32_t kFragmentControl = 3811;
constexpr int32_t kTransparentXShaderControl = 3813;
constexpr int32_t kMainXShaderControl = 11800;
constexpr int32_t kEditChanged = 2;
constexpr int32_t kMeshFileChosen = 8000;

// "system\xshader\glass.xshader" -> "glass".
std::string BareFileName(const char* path)
{
    std::string name = path;
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    // The folder has gone by now, so a dot in a folder name cannot be taken for the one before the
    // extension: "a.b\glass" still gives "glass".
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

// Token numbers of the block's own lines. ReadFromScript skips tokens outside 52 to 225, so a
// keyword added above 225 is not read until that limit is raised with it.
enum MeshKeyword : int32_t
{
    kTechnique = 211,
    kAnimateUv = 212,
    kUvWave = 213,
    kRotateUvParams = 214,
    kXShader = 215,
    kXShaderAttr = 216,
    kShadowTexture = 217,
    kMeshLods = 218,
    kFragmentShader = 219,
    kLightmap = 220,
    kLightsNum = 221,
    kBlockShader = 222,
    kTransparentShader = 223,
    kAlphaInShadowMap = 224,
    kSceneMaterial = 225,
};

const char* const kMeshPages[] = {
    "system\\tools\\scrolluvanimate.rs",    "system\\tools\\scrolltech.rs",
    "system\\tools\\scrollmeshbones.rs",    "system\\tools\\scrollmeshresources.rs",
    "system\\tools\\scrollxshader.rs",      "system\\tools\\scrollmeshlod.rs",
    "system\\tools\\scrollmeshlightmap.rs",
};

// Answers for a level that does not exist, so that the getters need no special case. It is shared
// by the meshes and has to stay constant.
const MeshLodRecord& DefaultLod()
{
    static const MeshLodRecord s_default;
    return s_default;
}

// One token read and ignored when it is the comma between two values.
void SkipSeparator(ZP_PARSER& parser)
{
    if (parser.GetToken() != COMMA)
        parser.UngetToken();
}

bool IsEnd(int32_t token)
{
    return token == TOKEN_END || token == END_OF_DATA;
}

float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// The translation lies in the fourth row of the matrix, not in a column.
Vector3 Translation(const Matrix4& m)
{
    return m.GetRow(3);
}

} // namespace

ZP_GO_REGISTER_TYPE(ZPMesh, "ZPMesh", kMeshObjectKind);

// ---------------------------------------------------------------------------
// Construction

ZPMesh::ZPMesh(ZP_GEOMETRY* owner) : ZPIGMesh(owner, "ZPMesh"), m_geometry(owner)
{
    uid.kind = kMeshObjectKind;
    // Bit 6 of this start value is kLighting, so a new mesh has lighting on until a mesh resource
    // or the "lighting" attribute clears it. A "dwflags" line of the block replaces the whole
    // word.
    dwflags = 0x1441;
    // With this bit clear a transparent mesh enters the scene with mode 1 instead of 2; AddToScene
    // reads it.
    transparencyBits &= uint8_t(~0x10);
    // One level exists from the start, so that LoadLod and SetLodMesh find a record for level 0
    // without a SetLodCount before them.
    m_lods.AddNew();
    if (g_graphics)
        m_fogTechnique = g_graphics->FindTechnique("fog");
    m_transparentTechnique = "transparent_model";
    m_alphaTechnique = "modelalphavr";
    SetXShader("system\\xshader\\transparent.xshader");
    SetFragmentShader("system\\fragment\\default.fr");
    m_record.xshaderNames[0] = "system\\xshader\\default.xshader";
    AcquireXShader(0);
    m_record.lights.SetSize(uint32_t(m_record.lightCount));
}

ZPMesh::~ZPMesh()
{
    ReleaseRenderData();
}

// Gives back what the object holds: shader handles, mesh references, children, textures and the
// collision form. What is released is also cleared, so a further call, such as the destructor's
// after an earlier one, finds nothing left to release.
void ZPMesh::ReleaseRenderData()
{
    for (int32_t i = 0; i < 3; ++i)
        ReleaseXShaderHandle(i);
    m_record.fragmentHandle = nullptr;
    m_record.fragment = -1;
    m_record.hasWaterScale = false;
    m_record.lights.SetSize(0);
    // Out of the scene's lists before the meshes and children go, so that no list still names an
    // object that has just lost them.
    RemoveFromScene();
    m_current[0] = m_current[1] = -1;
    for (MeshLodRecord& lod : m_lods)
        ReleaseRef(lod.mesh);
    m_lods.SetSize(0);
    while (children.GetCount() > 0)
    {
        // The id is copied and dropped from the list before the delete. The loop then ends even
        // when the child is already gone or its deletion leaves this list alone.
        const ZPUID child = children[children.GetCount() - 1];
        children.RemoveAt(children.GetCount() - 1);
        if (m_geometry && FromUid(child))
            m_geometry->DeleteObject(child);
    }
    SetShadowTexture(nullptr);
    if (m_lightmapTexture)
        m_lightmapTexture->Release();
    m_lightmapTexture = nullptr;
    if (m_lightDepthTexture)
        m_lightDepthTexture->Release();
    m_lightDepthTexture = nullptr;
    m_texels.clear();
    m_activeLightmap = nullptr;
    m_hasLightmap = false;
    m_lightmapName = "";
    m_collision.reset();
    m_collisionMesh[0] = m_collisionMesh[1] = -1;
}

// ---------------------------------------------------------------------------
// Mesh table helpers

const ZPMeshResource* ZPMesh::ResourceOf(const int32_t ref[2])
{
    return m_geometry && ref[0] >= 0 ? m_geometry->GetMeshResource(ref) : nullptr;
}

ZPMeshResource* ZPMesh::CurrentResource()
{
    return m_geometry && m_current[0] >= 0 ? m_geometry->GetMeshResource(m_current) : nullptr;
}

// Built-in mesh names and mesh files alike, with one reference more.
bool ZPMesh::LoadPart(const char* fileName, int32_t ref[2])
{
    // On entry ref[1] is the wanted part; only ref[0] is filled in here. It stays -1 on failure,
    // and the caller then holds no reference.
    ref[0] = -1;
    if (!m_geometry || !fileName || !fileName[0])
        return false;
    const int32_t id = m_geometry->meshes.LoadAndAcquire(fileName);
    if (id < 0)
        return false;
    // The number of parts is known only after the load. A part out of range, such as 3 in a file
    // with 3 parts, hands the new reference straight back.
    if (ref[1] < 0 || ref[1] >= m_geometry->meshes.GetPartCount(id))
    {
        m_geometry->meshes.ReleaseMesh(id);
        return false;
    }
    ref[0] = id;
    return true;
}

// Gives back one reference and resets the pair to -1. A second call on the same pair therefore
// does nothing, and one level cannot lower the count twice.
void ZPMesh::ReleaseRef(int32_t ref[2])
{
    if (m_geometry && ref[0] >= 0)
        m_geometry->ReleaseMeshRef(ref);
    ref[0] = ref[1] = -1;
}

// The mode under which the scene holds the mesh is worked out only on entry. Leaving and entering
// again brings it in line with the present answer of IsTransparent.
void ZPMesh::Reregister()
{
    RemoveFromScene();
    AddToScene();
}

// Gives the world matrix of the skeleton the mesh follows. On false, for a mesh without a bones id
// or with one that no longer resolves, out is untouched and the callers fall back to the mesh's
// own worldMatrix.
bool ZPMesh::SkeletonMatrix(Matrix4& out)
{
    ZPUID bones;
    if (!GetBonesUid(bones))
        return false;
    ZPIGObject* skeleton = FromUid(bones);
    if (!skeleton)
        return false;
    out = *skeleton->GetWorldMatrix();
    return true;
}

// ---------------------------------------------------------------------------
// Levels of detail

MeshLodRecord* ZPMesh::GetLodRecord(int32_t lod)
{
    // The pointer leads into m_lods and holds only while the list keeps its size and order. A
    // caller that runs other methods in between has to ask for it again, as LoadLod does.
    return lod >= 0 && uint32_t(lod) < m_lods.GetCount() ? &m_lods[uint32_t(lod)] : nullptr;
}

// A level linked to a model object names that model and its place in its
// file; any other level its mesh.
bool ZPMesh::IsLodLinked(const MeshLodRecord& record) const
{
    // Asked anew at each use, because the level keeps naming the model whether or not it still
    // exists. The kernel answers when there is one, otherwise the registry, and with neither the
    // level counts as not linked.
    if (!m_geometry || record.linked.IsNull())
        return false;
    if (g_kernel)
        return g_kernel->IsObjectValid(record.linked);
    return g_objectRegistry && g_objectRegistry->IsValid(record.linked);
}

// Tries the linked model first, then the file of the loaded mesh, and last the name kept in the
// record, which is what a level still waiting for its load gives. The text is not the caller's:
// copy it before changing the level. Null is returned for a level that does not exist.
const char* ZPMesh::GetLodFileName(int32_t lod)
{
    const MeshLodRecord* record = GetLodRecord(lod);
    if (!record)
        return nullptr;
    if (IsLodLinked(*record))
        return m_geometry->GetModelName(record->linked);
    if (record->mesh[0] >= 0 && m_geometry)
        if (const char* file = m_geometry->GetMeshFileName(record->mesh))
            return file;
    return record->fileName.GetText();
}

// Goes with GetLodFileName and takes the same order: the linked model's index, the part of a
// loaded mesh, then the part noted beside the name for a level not loaded yet.
int32_t ZPMesh::GetLodPart(int32_t lod)
{
    const MeshLodRecord* record = GetLodRecord(lod);
    if (!record)
        return DefaultLod().mesh[1];
    if (IsLodLinked(*record))
        return m_geometry->GetModelIndex(record->linked);
    return record->mesh[0] >= 0 ? record->mesh[1] : record->part;
}

void ZPMesh::SetLodLinkedObject(int32_t lod, const ZPUID& model, int32_t number)
{
    MeshLodRecord* record = GetLodRecord(lod);
    if (!record || !m_geometry)
        return;
    record->linked = m_geometry->GetSiblingModelUid(model, number);
}

void ZPMesh::SetLodCount(int32_t count)
{
    // Refused before the casts below, which would turn -1 into 4294967295 levels.
    if (count < 0)
        return;
    // Levels cut off give their meshes back.
    for (uint32_t i = uint32_t(count); i < m_lods.GetCount(); ++i)
        ReleaseRef(m_lods[i].mesh);
    m_lods.SetSize(uint32_t(count));
}

void ZPMesh::SetLodDistance(int32_t lod, float distance)
{
    if (MeshLodRecord* record = GetLodRecord(lod))
        record->distance = distance;
}

float ZPMesh::GetLodDistance(int32_t lod)
{
    const MeshLodRecord* record = GetLodRecord(lod);
    return record ? record->distance : DefaultLod().distance;
}

void ZPMesh::GetLodMesh(int32_t out[2], int32_t lod)
{
    const MeshLodRecord* record = GetLodRecord(lod);
    const MeshLodRecord& r = record ? *record : DefaultLod();
    out[0] = r.mesh[0];
    out[1] = r.mesh[1];
}

// Keeps an ascending list ascending. An equal distance goes behind the levels already there:
// inserting 20 into 10, 20, 30 walks past 10 and 20 and lands at index 2. The pointer returned
// leads into the list and holds until the list changes.
MeshLodRecord* ZPMesh::InsertLod(float distance)
{
    uint32_t at = 0;
    while (at < m_lods.GetCount() && !(m_lods[at].distance > distance))
        ++at;
    m_lods.AddNew();
    // Records move up from the end, so that none is overwritten before it was copied. With four
    // records and the new place at 1, index 2 goes to 3 first and then 1 to 2. The mesh pairs move
    // along without a change of their reference counts.
    for (uint32_t i = m_lods.GetCount() - 1; i > at; --i)
    {
        MeshLodRecord& to = m_lods[i];
        const MeshLodRecord& from = m_lods[i - 1];
        to.mesh[0] = from.mesh[0];
        to.mesh[1] = from.mesh[1];
        to.linked = from.linked;
        to.distance = from.distance;
        to.fileName = from.fileName;
        to.part = from.part;
        to.loadFlag = from.loadFlag;
    }
    MeshLodRecord& record = m_lods[at];
    // The mesh moved up with the shifted record: the new level holds none.
    record.mesh[0] = record.mesh[1] = -1;
    record.distance = distance;
    return &record;
}

void ZPMesh::RemoveLod(int32_t lod)
{
    MeshLodRecord* record = GetLodRecord(lod);
    if (!record)
        return;
    // Compared before the release, which resets the record's pair. When the removed level is the
    // current one, m_current has to be cleared as well, or it would name a mesh this object no
    // longer holds; the next Process chooses again.
    const bool current = record->mesh[0] == m_current[0] && record->mesh[1] == m_current[1];
    ReleaseRef(record->mesh);
    m_lods.RemoveAt(uint32_t(lod));
    if (current)
        m_current[0] = m_current[1] = -1;
}

void ZPMesh::SortLods()
{
    const uint32_t n = m_lods.GetCount();
    // Both loops run over the whole list, and the result is ascending all the same. For 30, 10, 20
    // the first pass changes nothing, as 30 is already the largest; the second swaps 10 with 30 to
    // give 10, 30, 20; the third swaps 20 with 30 to give 10, 20, 30. Turning the comparison round
    // would sort descending and break the choice in Process.
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < n; ++j)
            if (m_lods[j].distance > m_lods[i].distance)
                std::swap(m_lods[i], m_lods[j]);
}

bool ZPMesh::LoadLod(int32_t lod, const char* fileName, int32_t part, uint8_t flag)
{
    MeshLodRecord* record = GetLodRecord(lod);
    if (!record || !m_geometry)
        return false;
    // While loading is deferred, only name, part and flag are noted and ShowTree loads the mesh
    // later. True then means noted, not loaded.
    if (ZP_GEOMETRY::DeferredLoadingSwitch())
    {
        record->fileName = fileName ? fileName : "";
        record->part = part;
        record->loadFlag = flag;
        m_lodNamesPending = true;
        return true;
    }
    ZP_GEOMETRY::LoadingObjectFlags() = dwflags;
    int32_t ref[2] = {-1, part};
    // A failed load returns before anything of the level or the object's box and attributes was
    // changed, so the old mesh stays in use.
    if (!LoadPart(fileName, ref))
    {
        LogError("ERROR: %s, %d", "zp_go_mesh", 484);
        return false;
    }
    ZPMeshResource* resource = m_geometry->GetMeshResource(ref);
    if (!resource)
    {
        LogError("ERROR: %s, %d", "zp_go_mesh", 492);
        ReleaseRef(ref);
        return false;
    }
    // The object's own values override the mesh's.
    ZP_ATTRIBUTES saved;
    // The mesh's attributes are copied in whole and the object's are put back on top. A mesh with
    // a = 1, b = 2 and an object with b = 5 end as a = 1, b = 5. Without the saved copy the
    // object's values would be lost in the first step.
    saved.Copy(&attributes);
    attributes.Copy(&resource->attributes);
    for (int32_t i = 0; i < saved.GetCount(); ++i)
        if (const ZP_ATTRIBUTE* item = saved.GetAt(i))
            attributes.SetString(item->name.GetText(), item->text.GetText());
    // Glow is only switched on here: a mesh without it leaves the bit as it was.
    if (resource->glow)
        dwflags |= kGlow;
    m_parallel = resource->parallelProjection;
    m_cameraSpace = resource->cameraSpace;
    m_box = resource->box;
    UpdateWorldBox();
    m_pivot = resource->record.Pivot();
    SetPosition(m_pivot);
    // The first mesh loaded becomes the current one at once, so that the object has a mesh to
    // answer with before Process has run. Loading a further level leaves the current one alone.
    if (m_current[0] == -1)
    {
        m_current[0] = ref[0];
        m_current[1] = ref[1];
    }
    // The flags come from the current mesh's own attributes, and the current mesh need not be the
    // level just loaded.
    if (ZPMeshResource* current = CurrentResource())
        ParseMaterialFlags(current->attributes);
    OnAttributesChanged();
    // The record may have moved while the flags were applied.
    record = GetLodRecord(lod);
    // The level is gone, so nothing would ever give back the new reference; it is released here.
    if (!record)
    {
        ReleaseRef(ref);
        return false;
    }
    // The old mesh is released only once the new one is held. Loading the same file into the level
    // again thus keeps its reference count above zero throughout.
    ReleaseRef(record->mesh);
    record->mesh[0] = ref[0];
    record->mesh[1] = ref[1];
    record->fileName = fileName;
    record->part = part;
    record->loadFlag = flag;
    m_lodNamesPending = false;
    return true;
}

// Takes over a mesh the caller already holds: no reference is added here, yet the level later
// gives one back through ReleaseRef. The mesh also becomes current, so its box, pivot, flags and
// attributes are applied to the object just as after a load.
void ZPMesh::SetLodMesh(int32_t lod, const int32_t mesh[2])
{
    MeshLodRecord* record = GetLodRecord(lod);
    if (!record)
        return;
    m_current[0] = mesh[0];
    m_current[1] = mesh[1];
    ZPMeshResource* resource = CurrentResource();
    if (!resource)
    {
        LogError("ERROR: %s, %d", "zp_go_mesh", 820);
        return;
    }
    if (resource->glow)
        dwflags |= kGlow;
    SetDwFlagBit6Local(resource->lighting);
    m_parallel = resource->parallelProjection;
    m_cameraSpace = resource->cameraSpace;
    m_box = resource->box;
    UpdateWorldBox();
    m_pivot = resource->record.Pivot();
    SetPosition(m_pivot);
    ParseMaterialFlags(resource->attributes);
    OnAttributesChanged();
    if ((record = GetLodRecord(lod)))
    {
        record->mesh[0] = mesh[0];
        record->mesh[1] = mesh[1];
    }
}

bool ZPMesh::SetMeshPart(int32_t slot, const char* fileName, int32_t partIndex, int32_t flag)
{
    return LoadLod(slot, fileName, partIndex, uint8_t(flag != 0));
}

void ZPMesh::ShowTree(bool recursive)
{
    // Loads the levels whose names were noted while loading was deferred, or whose meshes HideTree
    // gave back. A level that loads becomes current in turn, so the last one stays in m_current
    // until Process chooses by distance.
    ZPIGObject::ShowTree(recursive);
    if (!m_lodNamesPending || !m_geometry)
        return;
    for (MeshLodRecord& lod : m_lods)
    {
        m_current[1] = lod.part;
        int32_t ref[2] = {-1, lod.part};
        if (!LoadPart(lod.fileName.GetText(), ref))
        {
            LogError("ERROR: %s, %d", "zp_go_mesh", 3257);
            continue;
        }
        ReleaseRef(lod.mesh);
        lod.mesh[0] = m_current[0] = ref[0];
        lod.mesh[1] = m_current[1] = ref[1];
        if (const ZPMeshResource* resource = m_geometry->GetMeshResource(ref))
        {
            m_box = resource->box;
            UpdateWorldBox();
        }
    }
    // Cleared even when a level failed, so that a file that cannot be read is not tried again at
    // each show. HideTree sets it anew.
    m_lodNamesPending = false;
}

void ZPMesh::HideTree(bool recursive)
{
    ZPIGObject::HideTree(recursive);
    if (m_lodNamesPending)
        return;
    // The references go back, but name, part and distance stay in the records, which is what
    // ShowTree needs to load the meshes again.
    for (MeshLodRecord& lod : m_lods)
        ReleaseRef(lod.mesh);
    // Otherwise m_current would still name a mesh whose reference has just been given back.
    m_current[0] = m_current[1] = -1;
    m_lodNamesPending = true;
}

// ---------------------------------------------------------------------------
// The per-frame step

void ZPMesh::Process()
{
    StepFluctuation();
    Vector3 eye, target, up;
    if (g_graphics)
        g_graphics->GetCameraPosition(&eye, &target, &up);
    const Vector3 at = Translation(worldMatrix);
    const Vector3 d = at - eye;
    const float distance = std::sqrt(Vec3Dot(d, d));
    int32_t level = 0;
    const int32_t count = int32_t(m_lods.GetCount());
    if (count > 1)
    {
        // A level serves up to its distance, that value excluded, and the last one serves
        // everything beyond, so its own distance is never looked at. With 20, 50, 100 a camera at
        // 30 gets level 1, at exactly 50 level 2, and at 500 still level 2. The search stops at
        // the first match and so relies on ascending distances.
        level = count - 1;
        for (int32_t i = 0; i < count - 1; ++i)
            if (m_lods[uint32_t(i)].distance > distance)
            {
                level = i;
                break;
            }
    }
    m_chosenLevel = level;
    const MeshLodRecord* record = GetLodRecord(level);
    // With an empty list there is no record for level 0, and the default record's values are taken
    // instead.
    const MeshLodRecord& chosen = record ? *record : DefaultLod();
    m_current[0] = chosen.mesh[0];
    m_current[1] = chosen.mesh[1];
    m_currentLinked = chosen.linked;
    if (ZPMeshResource* resource = CurrentResource())
        UpdateResource(*resource);
}

// Writes this object's pose into a resource that other objects may be using too. What it leaves
// there holds only until the next object's update, so it has to run right before the resource's
// state is read or drawn.
void ZPMesh::UpdateResource(ZPMeshResource& resource)
{
    ZPUID bones;
    const bool hasBones = GetBonesUid(bones);
    if (resource.GetKind() == 1)
    {
        resource.skeletonValue = m_skinFrame;
        resource.skeletonClock = m_skinClock;
        // Set to null without bones, so that the link of another object sharing the mesh does not
        // stay behind.
        resource.skeletonLink = hasBones ? bones : ZPUID();
    }
    // The skeleton followed places the mesh and hands the resource its bones.
    ZPIGObject* skeleton = hasBones ? FromUid(bones) : nullptr;
    const Matrix4* placed = skeleton ? skeleton->GetWorldMatrix() : nullptr;
    const Matrix4& matrix = placed ? *placed : worldMatrix;
    // The cast gives null both without a skeleton and for a followed object that is no
    // SkeletonInterface. In the second case the mesh is still placed by that object's matrix.
    resource.UpdateBounds(matrix, dynamic_cast<SkeletonInterface*>(skeleton), m_box);
}

void ZPMesh::PrepareResourceDraw(ZPMeshResource& resource)
{
    // The visibility pass of another object sharing the resource may have
    // left its skeleton and bone palette there.
    UpdateResource(resource);
}

void ZPMesh::UpdateWorldBox()
{
    // A followed skeleton's matrix takes the place of the mesh's own, the same choice
    // UpdateResource and PlacedCollision make. If they differed, culling, picking and drawing
    // would disagree about where the mesh is. The world extents come from the transform and are
    // renewed after it.
    Matrix4 matrix;
    if (!SkeletonMatrix(matrix))
        matrix = worldMatrix;
    m_box.SetTransform(matrix);
    m_box.UpdateWorldExtents();
}

void ZPMesh::SetPosition(const Vector3& p)
{
    // The base class runs first, since the box is then placed with the matrix as it stands after
    // the move. SetRotation, SyncFromMatrix and UpdateWorldMatrix keep the same order.
    ZPIGObject::SetPosition(p);
    UpdateWorldBox();
}

void ZPMesh::SetRotation(const Vector3& r)
{
    ZPIGObject::SetRotation(r);
    UpdateWorldBox();
}

void ZPMesh::SyncFromMatrix(const Matrix4& m)
{
    ZPIGObject::SyncFromMatrix(m);
    UpdateWorldBox();
    UpdateChildTransforms();
}

void ZPMesh::UpdateWorldMatrix()
{
    ZPIGObject::UpdateWorldMatrix();
    UpdateWorldBox();
}

OrientedBox* ZPMesh::GetBoundingBox()
{
    // Null without a current mesh, unlike GetObb, which hands out the box it has and answers true
    // in any case.
    return m_current[0] >= 0 ? &m_box : nullptr;
}

bool ZPMesh::GetObb(OrientedBox& out)
{
    out = m_box;
    return true;
}

float ZPMesh::GetBoundingRadius()
{
    const ZPMeshResource* resource = CurrentResource();
    if (!resource)
        return 1.0f;
    // The extents are half sizes, so their length reaches from the centre to a corner: 3, 4, 12
    // give 13. This takes the resource's box, not the object's copy.
    const Vector3& h = resource->box.extents;
    return std::sqrt(Vec3Dot(h, h));
}

// ---------------------------------------------------------------------------
// Culling and transparency

bool ZPMesh::IsInFrustum(const Frustum& frustum)
{
    // The cheap tests come first: alpha, clip distance, then the bounds. Only an alpha of exactly
    // 0 drops the mesh here; one of 0.01 goes on to the other tests.
    if (m_record.alpha == 0.0f)
        return false;
    Vector3 eye, target, up;
    if (g_graphics)
        g_graphics->GetCameraPosition(&eye, &target, &up);
    const Vector3 d = Translation(worldMatrix) - eye;
    const float squared = Vec3Dot(d, d);
    // A clip distance of the object replaces the mesh's, and a negative one means none. Squares
    // are compared, which saves the root: a distance of 50 drops the mesh from 2500 on, the limit
    // included. A distance of 0 hides it everywhere.
    const bool ownClip = m_clipDistance >= 0.0f;
    if (ownClip && squared >= m_clipDistance * m_clipDistance)
        return false;
    ZPMeshResource* resource = CurrentResource();
    if (!resource)
        return false;
    if (!ownClip && resource->GetKind() == 1)
    {
        // Kind 1 is what makes this cast valid; a resource of another kind has no clip distance to
        // ask for.
        const float clip = static_cast<RcMesh*>(resource)->clipDistance;
        if (clip >= 0.0f && squared >= clip * clip)
            return false;
    }
    // Needed before the tests below: the shared resource may still hold another object's pose, and
    // m_box is handed over for the bounds of this one.
    UpdateResource(*resource);
    // The sphere round the box is the cheaper test and comes first; the box then decides about
    // what the sphere let through.
    const Vector3& h = m_box.extents;
    if (!frustum.TestSphere(m_box.worldCentre, std::sqrt(Vec3Dot(h, h))))
        return false;
    return frustum.TestBox(m_box, false);
}

bool ZPMesh::IsTransparent()
{
    if (m_forceTransparent)
        return true;
    if (ZPXShaderClass* xshader = GetXShaderClass(); xshader && xshader->IsTransparent())
        return true;
    // A technique set on the object decides in place of the mesh's. Alpha counts only in the other
    // branch: at alpha 0.5 an object with an unblended technique of its own is not transparent by
    // this step, though the active xshader or the material bit below can still make it so.
    if (m_record.technique != -1)
    {
        if (g_graphics && g_graphics->IsTechniqueBlended(m_record.technique))
            return true;
    }
    else if (ZPMeshResource* resource = CurrentResource())
    {
        if (g_graphics && resource->techniqueId != -1 && g_graphics->IsTechniqueBlended(resource->techniqueId))
            return true;
        if (m_record.alpha < 1.0f && !(transparencyBits & 0x0C))
            return true;
    }
    if (ActiveXShaderBlends())
        return true;
    return (m_record.materialBits & 0x40) != 0;
}

void ZPMesh::SetAlpha(float value, bool /*recursive*/)
{
    // The question is asked before and after the change, and the mesh is registered again only
    // when the answer differs, so a fade from 0.5 to 0.4 normally leaves the scene's lists alone.
    // m_shadersDirty forces it once, for an xshader that was set without a registration.
    const bool before = IsTransparent();
    m_record.alpha = Clamp01(value);
    alpha = m_record.alpha;
    const bool after = IsTransparent();
    if (before != after || m_shadersDirty)
    {
        m_shadersDirty = false;
        Reregister();
    }
}

void ZPMesh::SetForceTransparent(bool on)
{
    if (on == m_forceTransparent)
        return;
    m_forceTransparent = on;
    // The registration below also covers a pending xshader change, so the mark goes with it.
    m_shadersDirty = false;
    Reregister();
}

void ZPMesh::AddToScene()
{
    if (!m_geometry)
        return;
    // Mode 0 is for opaque meshes; a transparent one gets 1, or 2 when bit 0x10 of its
    // transparency bits is set. The mode is not looked at again later, which is why changes go
    // through Reregister.
    int32_t mode = 0;
    if (IsTransparent())
        mode = (transparencyBits & 0x10) ? 2 : 1;
    m_geometry->AddObjectToScene(this, mode);
}

void ZPMesh::RemoveFromScene()
{
    if (m_geometry)
        m_geometry->RemoveObjectFromScene(this, -1);
}

bool ZPMesh::CollectReflectionItems(CDynamicArray<ZPUID>& list)
{
    // Listed by the bit that the "shadowmap_cast" attribute switches, while CollectShadowItems
    // goes by a bit of the material.
    if (!(dwflags & kShadowMapCaster))
        return false;
    list.Add(uid);
    return true;
}

bool ZPMesh::CollectShadowItems(CDynamicArray<ZPUID>& list)
{
    if (!(m_record.materialBits & 0x20))
        return false;
    list.Add(uid);
    return true;
}

// ---------------------------------------------------------------------------
// Shaders, techniques and lights

void ZPMesh::ReleaseXShaderHandle(int32_t which)
{
    // The hook is absent until a shading service has linked itself. The handle is cleared in
    // either case, so that it cannot be given back twice.
    ZPUID& handle = m_record.xshaderHandles[which];
    if (!handle.IsNull())
    {
        if (const MeshShadingLink& link = GetMeshShadingLink(); link.releaseXShader)
            link.releaseXShader(handle);
    }
    handle = ZPUID();
}

void ZPMesh::AcquireXShader(int32_t which)
{
    // The slot is 0 for the main xshader, 1 for the transparent one and 2 for the auxiliary one.
    // The name has to be stored in the same slot before the call, as the load reads it from there.
    // Without a load hook the handle stays null.
    ReleaseXShaderHandle(which);
    if (const MeshShadingLink& link = GetMeshShadingLink(); link.loadXShader)
        m_record.xshaderHandles[which] = link.loadXShader(m_record.xshaderNames[which].GetText());
}

void ZPMesh::SetMainXShader(const char* fileName)
{
    m_record.xshaderNames[0] = fileName ? fileName : "";
    AcquireXShader(0);
    // A new xshader can change IsTransparent, but the scene's lists are not touched here. The mark
    // makes the next SetAlpha register the mesh again, even if alpha stays the same. SetXShader
    // does likewise.
    m_shadersDirty = true;
    RebuildShaders(false);
}

void ZPMesh::SetXShader(const char* fileName)
{
    m_record.xshaderNames[1] = fileName ? fileName : "";
    AcquireXShader(1);
    m_shadersDirty = true;
    RebuildShaders(false);
}

void ZPMesh::SetAuxXShader(const char* fileName)
{
    m_record.xshaderNames[2] = fileName ? fileName : "";
    AcquireXShader(2);
}

bool ZPMesh::ActiveXShaderBlends()
{
    // Which handle is active depends on the transparency bits. Without a handle or without the
    // hook the answer is no.
    const ZPUID& active = m_record.ActiveXShader(transparencyBits);
    const MeshShadingLink& link = GetMeshShadingLink();
    return !active.IsNull() && link.xshaderBlends && link.xshaderBlends(active);
}

void ZPMesh::SetFragmentShader(const char* fileName)
{
    // The name is kept even if no shader is found for it, so the block can write it back.
    m_record.fragmentName = fileName ? fileName : "";
    m_record.fragmentHandle = g_graphics && fileName && fileName[0] ? g_graphics->GetFragmentShader(fileName) : nullptr;
    // The index in the fragment table is what the fragment draw reads.
    const MeshShadingLink& link = GetMeshShadingLink();
    m_record.fragment = m_record.fragmentHandle && link.fragmentIndex ? link.fragmentIndex(fileName) : -1;
}

void ZPMesh::PropagateValue(int32_t /*value*/, bool /*recursive*/)
{
    // A mesh takes a propagated value as the name of its main xshader; a
    // number names none, so the mesh keeps its xshader and passes nothing on.
}

void ZPMesh::RebuildShaders(bool recursive)
{
    ZPIGObject::RebuildShaders(recursive);
    // Without a mesh the bit keeps its old value. With one it follows the mere presence of the
    // attribute, whatever value that has.
    if (!CurrentResource())
        return;
    if (attributes.Find("self_illumination") >= 0)
        m_record.materialBits2 |= 0x08;
    else
        m_record.materialBits2 &= uint8_t(~0x08);
}

void ZPMesh::SetTechnique(const char* techniqueName, bool recursive)
{
    // A null or empty name gives -1, which means that the mesh's technique applies. IsTransparent
    // depends on the technique, hence the new registration right after.
    m_record.technique = g_graphics && techniqueName && techniqueName[0] ? g_graphics->FindTechnique(techniqueName) : -1;
    Reregister();
    ZPIGObject::SetTechnique(techniqueName, recursive);
}

const char* ZPMesh::GetTechnique()
{
    if (!g_graphics)
        return "";
    int32_t id = m_record.technique;
    // An object without a technique of its own reports the mesh's. The "tech" line of the block is
    // filled from here, so it can carry the mesh's technique.
    if (id == -1 && m_geometry && m_current[0] >= 0)
        id = m_geometry->GetMeshTechnique(m_current);
    const char* techniqueName = id != -1 ? g_graphics->GetTechniqueName(id) : nullptr;
    return techniqueName ? techniqueName : "";
}

void ZPMesh::SetLinkedResource(void* resource, bool recursive)
{
    // A null record copies nothing, but the call is still passed down to the children when
    // recursive is set.
    if (resource)
        m_record.CopyFrom(*static_cast<GeometryNodeRecord*>(resource));
    if (recursive)
        for (const ZPUID& id : children)
            if (ZPIGObject* child = FromUid(id))
                child->SetLinkedResource(resource, true);
}

void* ZPMesh::GetInterface(const char* interfaceName)
{
    // The cast is made before the pointer turns into void*, because the base may lie at an offset
    // inside the object. The caller has to cast back to MeshPartBinding and to no other type.
    if (interfaceName && strcasecmp(interfaceName, MESH_INTERFACE) == 0)
        return static_cast<MeshPartBinding*>(this);
    return ZPIGObject::GetInterface(interfaceName);
}

void ZPMesh::TellMaterialFlags(uint8_t second)
{
    m_record.material.flags[1] = second;
    // The extension textures are loaded only when one of the light bits is set; the flags are
    // stored either way.
    if (!(second & MESH_MATERIAL_LIGHT_BITS))
        return;
    if (ZPMeshResource* resource = CurrentResource())
        resource->LoadExtensionTextures();
}

void ZPMesh::FreeRenderData()
{
    // The nearest lights of the scene as it stands, as many as the object's
    // "lights_num".
    m_record.lights.SetSize(0);
    if (m_geometry)
        m_geometry->CollectNearestLights(m_record.lights, uid, position, m_record.lightCount);
}

void ZPMesh::SetLightsNum(int32_t count)
{
    // A negative count is read as 0. The lights are collected again at once, whereas the block's
    // "lights_num" line sets the count alone.
    m_record.lightCount = std::max(0, count);
    FreeRenderData();
}

void ZPMesh::SetSingleLight(const ZPUID& light)
{
    // Replaces the collected lights by one and leaves lightCount alone, so the next FreeRenderData
    // goes back to the nearest ones.
    m_record.lights.SetSize(1);
    m_record.lights[0] = light;
}

void ZPMesh::SetShaderParam(int32_t kind, int32_t value, int32_t extra)
{
    if (ZPMeshResource* resource = CurrentResource())
        resource->SetPartData(kind, &value, extra);
    // For this kind the integer carries the bits of a float, hence the copy of the bytes instead
    // of a conversion. The float is a transparency, the reverse of alpha: 0x3E800000 is 0.25 and
    // gives an alpha of 0.75.
    if (kind == 30)
    {
        float f;
        std::memcpy(&f, &value, sizeof f);
        SetAlpha(1.0f - Clamp01(f), false);
    }
}

void ZPMesh::Stop()
{
    dwflags &= ~kMeshHidden;
    for (const ZPUID& id : children)
        if (ZPIGObject* child = FromUid(id))
            child->Stop();
}

void ZPMesh::HidePlayback()
{
    dwflags |= kMeshHidden;
    for (const ZPUID& id : children)
        if (ZPIGObject* child = FromUid(id))
            child->HidePlayback();
}

bool ZPMesh::IsLoaded()
{
    ZPMeshResource* resource = CurrentResource();
    // Without a mesh there is nothing to wait for, so that counts as loaded. Otherwise a single
    // missing texture is enough for false.
    if (!resource)
        return true;
    for (int32_t i = 0; i < resource->GetTextureCount(); ++i)
        if (!resource->GetTexture(i))
            return false;
    return true;
}

bool ZPMesh::HandleEditorKey(int32_t key, int32_t /*value*/)
{
    // The key is the address word of a mesh of the same geometry service.
    if (!m_geometry)
        return false;
    ZPUID id;
    // Walks the known objects for one with this address word. The cast passes over a match that is
    // no mesh, and the first mesh found ends the search.
    for (bool more = m_geometry->allObjects.First(id); more; more = m_geometry->allObjects.Next(id))
        if (id.object == uint32_t(key))
            if (ZPMesh* target = dynamic_cast<ZPMesh*>(FromUid(id)))
            {
                CopyTo(*target);
                return true;
            }
    return false;
}

void ZPMesh::CopyTo(ZPMesh& target)
{
    if (&target == this)
        return;
    // What is copied is the levels, the technique and the main xshader. The files are loaded
    // through the geometry service under the target's id; a level without a file name gets its
    // distance only.
    const int32_t count = GetLodCount();
    target.SetLodCount(count);
    for (int32_t i = 0; i < count; ++i)
    {
        // Copied first: the target's load may release what the name points into.
        const CString file = GetLodFileName(i);
        if (m_geometry && file.GetText() && file.GetText()[0])
            m_geometry->LoadMeshLevel(i, target.uid, file.GetText(), GetLodPart(i), 0);
        target.SetLodDistance(i, GetLodDistance(i));
    }
    // Copied out before the target changes, since the text belongs to the graphics service or the
    // mesh and not to this method.
    const CString technique = GetTechnique();
    target.SetTechnique(technique.GetText(), false);
    const CString mainXShader = GetMainXShader();
    target.SetMainXShader(mainXShader.GetText());
}

void ZPMesh::FillEditorPanel(int32_t panel)
{
    if (!g_gui)
        return;
    const struct
    {
        int32_t control;
        const char* text;
    } shown[] = {{kFragmentControl, m_record.fragmentName.GetText()},
                 {kTransparentXShaderControl, GetTransparentXShader()},
                 {kMainXShaderControl, GetMainXShader()}};
    for (const auto& s : shown)
    {
        // The page is asked for the index of its control, and the text is then set under that
        // index.
        const intptr_t index = g_gui->SendMessageByIndex(panel, kMeshScrollWindow, s.control, 0);
        g_gui->SetTextByIndex(int32_t(index), s.text ? s.text : "");
    }
}

bool ZPMesh::OnEditorEvent(int32_t message, int32_t window, int32_t control, int32_t)
{
    // Choosing a file takes two events. The edit's change notes which of the three shader edits
    // was meant, and the later message reads that edit's text and applies it. A change in any
    // other control clears the note, and without a note the second message does nothing. The
    // answer is false throughout.
    if (message == kEditChanged)
    {
        const bool shader =
            control == kFragmentControl || control == kTransparentXShaderControl || control == kMainXShaderControl;
        m_pendingWindow = shader ? window : -1;
        m_pendingControl = shader ? control : -1;
        return false;
    }
    if (message != kMeshFileChosen || m_pendingControl < 0 || !g_gui)
        return false;
    // One byte more than is asked for, and zeroed, so a text of 256 characters still ends in a
    // zero.
    char text[257] = {};
    g_gui->GetTextBufferByIndex(m_pendingWindow, text, 256);
    const int32_t edited = m_pendingControl;
    // A file chosen for another control of the page must not land here.
    m_pendingWindow = m_pendingControl = -1;
    if (edited == kFragmentControl)
        SetFragmentShader(text);
    else if (edited == kTransparentXShaderControl)
        SetXShader(text);
    else
    {
        // The attribute is kept in step with the chosen file: "system\xshader\glass.xshader" is
        // stored as "glass", from which ParseMaterialFlags builds the path again.
        SetMainXShader(text);
        if (dwflags & kShaderNameAttribute)
            attributes.SetString("zpshader", BareFileName(text).c_str());
    }
    return false;
}

const char* ZPMesh::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kMeshPages);
}

bool ZPMesh::ResetPosition()
{
    if (!CurrentResource())
        return false;
    // The pivot is the one the last applied mesh brought along, the same place the object was
    // moved to when that mesh was loaded.
    SetPosition(m_pivot);
    SetRotation(Vector3());
    return true;
}

// ---------------------------------------------------------------------------
// UV animation, projection, shadow texture, lightmap

void ZPMesh::SetAnimateUV(bool on, float du, float dv, int32_t channel)
{
    // Channel gives null for a number that names no channel. The setters then do nothing and the
    // getters answer 0 or false, so a number read from a block needs no check before it gets here.
    if (MeshUvChannel* c = Channel(channel))
    {
        c->animate = on;
        c->du = du;
        c->dv = dv;
    }
}

void ZPMesh::SetRotateUV(bool on, int32_t channel)
{
    if (MeshUvChannel* c = Channel(channel))
        c->rotate = on;
}

void ZPMesh::GetAnimateUV(float& du, float& dv, int32_t channel)
{
    const MeshUvChannel* c = Channel(channel);
    du = c ? c->du : 0.0f;
    dv = c ? c->dv : 0.0f;
}

void ZPMesh::GetMeshRef(int32_t out[2])
{
    out[0] = m_current[0];
    out[1] = m_current[1];
}

float ZPMesh::GetRotateUVCentreU(int32_t channel)
{
    const MeshUvChannel* c = Channel(channel);
    return c ? c->centreU : 0.0f;
}

float ZPMesh::GetRotateUVCentreV(int32_t channel)
{
    const MeshUvChannel* c = Channel(channel);
    return c ? c->centreV : 0.0f;
}

float ZPMesh::GetRotateUVSpeed(int32_t channel)
{
    const MeshUvChannel* c = Channel(channel);
    return c ? c->speed : 0.0f;
}

void ZPMesh::SetRotateUVCentreU(float value, int32_t channel)
{
    if (MeshUvChannel* c = Channel(channel))
        c->centreU = value;
}

void ZPMesh::SetRotateUVCentreV(float value, int32_t channel)
{
    if (MeshUvChannel* c = Channel(channel))
        c->centreV = value;
}

void ZPMesh::SetRotateUVSpeed(float value, int32_t channel)
{
    if (MeshUvChannel* c = Channel(channel))
        c->speed = value;
}

bool ZPMesh::IsAnimateUV(int32_t channel)
{
    const MeshUvChannel* c = Channel(channel);
    return c && c->animate;
}

bool ZPMesh::IsRotateUV(int32_t channel)
{
    const MeshUvChannel* c = Channel(channel);
    return c && c->rotate;
}

void ZPMesh::SetUVWaveA(int32_t channel, float x, float y, float z)
{
    if (MeshUvChannel* c = Channel(channel))
    {
        c->waveA[0] = x;
        c->waveA[1] = y;
        c->waveA[2] = z;
    }
}

void ZPMesh::SetUVWaveB(int32_t channel, float x, float y, float z)
{
    if (MeshUvChannel* c = Channel(channel))
    {
        c->waveB[0] = x;
        c->waveB[1] = y;
        c->waveB[2] = z;
    }
}

void ZPMesh::GetUVWaveA(int32_t channel, float& x, float& y, float& z)
{
    const MeshUvChannel* c = Channel(channel);
    x = c ? c->waveA[0] : 0.0f;
    y = c ? c->waveA[1] : 0.0f;
    z = c ? c->waveA[2] : 0.0f;
}

void ZPMesh::GetUVWaveB(int32_t channel, float& x, float& y, float& z)
{
    const MeshUvChannel* c = Channel(channel);
    x = c ? c->waveB[0] : 0.0f;
    y = c ? c->waveB[1] : 0.0f;
    z = c ? c->waveB[2] : 0.0f;
}

void ZPMesh::SetParallelProjection(bool on, float width, float height, float depth)
{
    m_parallel = on;
    m_projection[0] = width;
    m_projection[1] = height;
    m_projection[2] = depth;
}

void ZPMesh::SetShadowTextureName(const char* textureName)
{
    m_shadowTextureName = textureName ? textureName : "";
}

void ZPMesh::SetShadowTexture(GENERAL_TEXTURE* texture)
{
    // The object owns the texture it is given and releases it when another takes its place. The
    // comparison keeps a texture alive that is set a second time.
    if (m_shadowTexture && m_shadowTexture != texture)
        m_shadowTexture->Release();
    m_shadowTexture = texture;
}

void ZPMesh::LoadShadowTexture(const char* textureName)
{
    SetShadowTexture(nullptr);
    m_shadowTextureName = textureName ? textureName : "";
    if (!m_shadowTextureName.IsEmpty() && g_graphics)
        m_shadowTexture = g_graphics->LoadTexture(m_shadowTextureName.GetText(), nullptr, false, false);
}

void ZPMesh::EnableShadowTexture(bool on)
{
    m_shadowEnabled = on;
    if (m_shadowTextureName.IsEmpty())
        SetShadowTexture(nullptr);
    else
    {
        // LoadShadowTexture assigns to m_shadowTextureName, so it must not be given a pointer into
        // that same string. The copy keeps the text valid through the call.
        const CString name = m_shadowTextureName;
        LoadShadowTexture(name.GetText());
    }
}

bool ZPMesh::GetLightmapSize(uint32_t& width, uint32_t& height)
{
    // On false both sizes are left as the caller had them, while GetLightmapTextureUid clears its
    // result.
    if (!m_lightmapTexture)
        return false;
    width = m_lightmapTexture->GetWidth();
    height = m_lightmapTexture->GetHeight();
    return true;
}

const char* ZPMesh::GetLightmapName()
{
    return m_lightmapTexture ? m_lightmapTexture->GetName() : nullptr;
}

bool ZPMesh::GetLightmapTextureUid(ZPUID& out)
{
    if (!m_lightmapTexture)
    {
        out = ZPUID();
        return false;
    }
    out = m_lightmapTexture->GetId();
    return true;
}

bool ZPMesh::LoadLightmap(const char* lightmapName)
{
    // The name is kept so that the block writes it back, also while its
    // file cannot be read.
    m_hasLightmap = lightmapName && lightmapName[0];
    m_lightmapName = m_hasLightmap ? lightmapName : "";
    // The active lightmap may be the texture released just below. Dropped here, it cannot be left
    // pointing at it; an active texture from elsewhere is kept.
    if (m_activeLightmap == m_lightmapTexture)
        m_activeLightmap = nullptr;
    if (m_lightmapTexture)
        m_lightmapTexture->Release();
    m_lightmapTexture = m_hasLightmap && g_graphics ? g_graphics->LoadTexture(lightmapName, nullptr, false, false)
                                                    : nullptr;
    // An empty name also answers false, although removing the lightmap is then all that was asked.
    return m_lightmapTexture != nullptr;
}

// ---------------------------------------------------------------------------
// Skeleton hooks

void ZPMesh::SetBoneData(const void* record, int32_t first, int32_t last)
{
    // Only the pointer is kept, so the record has to stay alive for as long as the mesh may use
    // it. Without a current mesh it is stored and nothing is attached.
    m_vertexAnimation = record;
    if (ZPMeshResource* resource = CurrentResource())
        resource->AttachMorphFrames(record, first, last);
}

void ZPMesh::SetSkinParams(float clock, int32_t frame)
{
    m_animClock = clock;
    m_animFrame = frame;
}

void ZPMesh::SetAttachment(float weight, const float* vectors, uint8_t second, int32_t frame, const ZPUID& animation)
{
    m_blendWeight = weight;
    // The vectors are not copied either: the caller's array has to outlive its use here.
    m_blendVectors = vectors;
    m_blendSecond = second;
    m_blendFrame = frame;
    m_blendAnimation = animation;
}

void ZPMesh::SetResourcePartsFlag(uint8_t on)
{
    if (ZPMeshResource* resource = CurrentResource())
        resource->SetExternalMorph(on != 0);
}

void ZPMesh::UpdateSkeleton()
{
    // The skeleton object applies its vertex animations to the mesh through
    // SetBoneData and SetSkinParams; nothing more is asked of it here.
}

// ---------------------------------------------------------------------------
// Picking and collision

ZPCollisionObject* ZPMesh::GetMeshCollisionObject()
{
    return PlacedCollision();
}

// The current mesh's collision form placed at the world matrix: the one its
// resource keeps (posed by its skeleton), or for a resource that keeps none
// one made from its parts, rebuilt when the level changes.
ZPCollisionObject* ZPMesh::PlacedCollision()
{
    ZPMeshResource* resource = CurrentResource();
    if (!resource)
        return nullptr;
    Matrix4 matrix;
    if (!SkeletonMatrix(matrix))
        matrix = worldMatrix;
    if (ZPCollisionObject* kept = resource->GetCollisionObject())
    {
        // This form belongs to the shared resource, so the matrix holds only until another object
        // places it. Use the result before asking another mesh for its own.
        kept->worldMatrix = matrix;
        return kept;
    }
    if (!m_collision || m_collisionMesh[0] != m_current[0] || m_collisionMesh[1] != m_current[1])
    {
        auto collision = std::make_unique<ZPCollisionObject>();
        // Counted over the parts first, so that the form can be reserved in one go. Negative
        // counts are taken as 0, and a mesh without vertices or without triangles gives no form.
        uint32_t vertexCount = 0, triangleCount = 0;
        for (int32_t p = 0; p < resource->GetPartCount(); ++p)
        {
            vertexCount += uint32_t(std::max(0, resource->GetPartVertexCount(p)));
            triangleCount += uint32_t(std::max(0, resource->GetPartIndexCount(p)) / 3);
        }
        if (vertexCount == 0 || triangleCount == 0 || !collision->Reserve(vertexCount, triangleCount))
            return nullptr;
        uint32_t vertexBase = 0, triangle = 0;
        for (int32_t p = 0; p < resource->GetPartCount(); ++p)
        {
            const int32_t vertices = resource->GetPartVertexCount(p);
            for (int32_t v = 0; v < vertices; ++v)
            {
                Vector3 position, normal;
                resource->GetVertex(p, v, position, normal);
                collision->SetVertex(vertexBase + uint32_t(v), position.x, position.y, position.z);
            }
            const int32_t indices = resource->GetPartIndexCount(p);
            // Indices are taken in threes, and one or two left over at the end are passed over.
            for (int32_t i = 0; i + 2 < indices; i += 3)
            {
                const int32_t a = resource->GetPartIndex(p, i), b = resource->GetPartIndex(p, i + 1),
                              c = resource->GetPartIndex(p, i + 2);
                // A triangle pointing outside its part's vertices is left out, so fewer may be
                // stored than were reserved.
                if (a < 0 || b < 0 || c < 0 || a >= vertices || b >= vertices || c >= vertices)
                    continue;
                // Indices count from 0 in each part, while the form holds the vertices in one row.
                // After a first part with 4 vertices, the triangle 0, 1, 2 of the second part
                // becomes 4, 5, 6.
                collision->SetTriangle(triangle++, vertexBase + uint32_t(a), vertexBase + uint32_t(b),
                                       vertexBase + uint32_t(c));
            }
            vertexBase += uint32_t(std::max(0, vertices));
        }
        // Brings the count down to the triangles really stored, so that those left out do not
        // remain as unset entries at the end. This has to come before the bounds are computed.
        collision->Reserve(vertexCount, triangle);
        collision->ComputeBounds();
        // Kept only when complete, together with the pair it was made from. The test above
        // compares that pair, so the parts are not read again until another mesh becomes current.
        m_collision = std::move(collision);
        m_collisionMesh[0] = m_current[0];
        m_collisionMesh[1] = m_current[1];
    }
    m_collision->worldMatrix = matrix;
    return m_collision.get();
}

ZPCollisionObject* ZPMesh::BuildCollisionData(int32_t index)
{
    // In step with the count of 1 that GetCollisionCount reports for a loaded mesh: index 0 is the
    // only one with a form.
    return index == 0 ? PlacedCollision() : nullptr;
}

int32_t ZPMesh::GetCollisionCount()
{
    return CurrentResource() ? 1 : 0;
}

bool ZPMesh::IntersectsObb(const OrientedBox& box)
{
    if (!CurrentResource())
        return false;
    ZPCollisionObject* collision = PlacedCollision();
    return collision && collision->IntersectsBox(box);
}

float ZPMesh::RayHitDistance(const Vector3& start, const Vector3& end, Vector3* hit)
{
    if (dwflags & (GOFLAG_NO_PICK | kMeshHidden))
        return -1.0f;
    // The box is tested first, so that a ray missing it costs neither building nor posing the
    // collision form.
    if (!CurrentResource() || m_box.IntersectSegment(start, end, nullptr, true) < 0.0f)
        return -1.0f;
    ZPCollisionObject* collision = PlacedCollision();
    if (!collision)
        return -1.0f;
    // The form may still be posed for another object sharing the mesh. It has to take up this
    // object's bones before the ray is tested.
    ZPUID bones;
    if (GetBonesUid(bones))
        CurrentResource()->SkinCollision(nullptr, &bones);
    const float d = collision->IntersectSegment(start, end, nullptr, false, false);
    if (d >= 0.0f && hit)
    {
        // The answer is a length along the ray, not a fraction of it, so it is divided by the
        // segment's length. From x = 0 to x = 10 a distance of 2.5 gives 0.25 and the hit at x =
        // 2.5. A segment of no length gives its start and avoids a division by zero.
        const Vector3 along = end - start;
        const float total = std::sqrt(Vec3Dot(along, along));
        *hit = total > 0.0f ? start + along * (d / total) : start;
    }
    return d;
}

float ZPMesh::PickByRay(ZPUID& out, const Vector3& start, const Vector3& end, Vector3* hit)
{
    // Unlike RayHitDistance this also asks for the visible flag. A mesh that fails here answers
    // for its children as well: none of them is asked.
    if ((dwflags & (GOFLAG_NO_PICK | kMeshHidden)) || !(dwflags & GOFLAG_VISIBLE))
        return -1.0f;
    float best = RayHitDistance(start, end, hit);
    if (best >= 0.0f)
        out = uid;
    for (const ZPUID& id : children)
    {
        ZPIGObject* child = FromUid(id);
        if (!child)
            continue;
        Vector3 point;
        // Filled with the child's own id beforehand, so that a child which reports a hit without
        // naming an object is still named.
        ZPUID childHit = id;
        const float d = child->PickByRay(childHit, start, end, &point);
        // A child has to be strictly nearer, so on equal distances the earlier answer stays, the
        // mesh itself before its children. hit is written only for a new nearest, and a farther
        // child cannot overwrite it.
        if (d >= 0.0f && (best < 0.0f || d < best))
        {
            best = d;
            out = childHit;
            if (hit)
                *hit = point;
        }
    }
    return best;
}

int32_t ZPMesh::ResolvedTechnique(const CString& name, int32_t& id)
{
    // Without the graphics service nothing is remembered: it may come later.
    if (id == kTechniqueUnresolved && g_graphics)
    {
        // A name that is not found gives -1, which differs from kTechniqueUnresolved, so the
        // search is not repeated. Whoever changes the name has to set the id back to unresolved,
        // as ParseMaterialFlags does.
        const char* text = name.GetText();
        id = text && text[0] ? g_graphics->FindTechnique(text) : -1;
    }
    return id == kTechniqueUnresolved ? -1 : id;
}

// ---------------------------------------------------------------------------
// Attributes

void ZPMesh::ParseMaterialFlags(ZP_ATTRIBUTES& from)
{
    // A key that is missing changes nothing, so values set earlier stay. "twosided" and
    // "reflectobject" count by being there, whatever their value, while "render", "lighting" and
    // "shadowmap_cast" are read and can also switch off.
    auto has = [&](const char* key) { return from.Find(key) >= 0; };
    if (has("transparent_tech"))
    {
        m_transparentTechnique = from.GetString("transparent_tech");
        m_transparentTechniqueId = kTechniqueUnresolved;
    }
    if (has("fx_transparent_tech"))
    {
        m_alphaTechnique = from.GetString("fx_transparent_tech");
        m_alphaTechniqueId = kTechniqueUnresolved;
    }
    if (has("render"))
        SetVisibleLocal(from.GetInt("render") != 0);
    if (has("zpshader"))
    {
        // "glass" becomes "system\xshader\glass.xshader" and goes into the main and the
        // transparent slot alike. A name too long for the buffer is cut, with room left for the
        // closing zero.
        char file[300];
        std::snprintf(file, sizeof file, "system\\xshader\\%s.xshader", from.GetString("zpshader"));
        SetMainXShader(file);
        SetXShader(file);
    }
    if (has("shadowmap_cast"))
        dwflags = from.GetInt("shadowmap_cast") ? (dwflags | kShadowMapCaster) : (dwflags & ~kShadowMapCaster);
    if (has("twosided"))
        dwflags |= kTwoSided;
    if (has("reflectobject"))
        dwflags |= kReflected;
    if (has("processlevel"))
    {
        plvl = from.GetInt("processlevel");
        Reregister();
    }
    if (has("lighting"))
        dwflags = from.GetInt("lighting") ? (dwflags | kLighting) : (dwflags & ~kLighting);
    for (int32_t c = 0; c < 4; ++c)
    {
        char key[40];
        // Writes the key into the shared buffer and tells whether it is there, so each read below
        // has to follow its own test directly. For channel 2 the first key is "animateuv2".
        auto channelKey = [&](const char* format) {
            std::snprintf(key, sizeof key, format, int(c));
            return has(key);
        };
        MeshUvChannel& channel = m_uv[c];
        if (channelKey("animateuv%d"))
            channel.animate = from.GetInt(key) != 0;
        if (channelKey("rotateuv%d"))
            channel.rotate = from.GetInt(key) != 0;
        if (channelKey("animateuvdeltau%d"))
            channel.du = from.GetFloat(key);
        if (channelKey("animateuvdeltav%d"))
            channel.dv = from.GetFloat(key);
        if (channelKey("rotateuv_uoffset%d"))
            channel.centreU = from.GetFloat(key);
        if (channelKey("rotateuv_voffset%d"))
            channel.centreV = from.GetFloat(key);
        if (channelKey("angleuv%d"))
            channel.angle = from.GetFloat(key);
        if (channelKey("angleuvspeed%d"))
            channel.speed = from.GetFloat(key);
    }
    if (has("xshader") && g_graphics)
        if (auto* xshader = static_cast<ZPXShaderClass*>(g_graphics->FindMaterialClass("xshader_blockshader")))
        {
            // Reached only when the graphics service knows the class. The value goes into the
            // render record's attributes, which the "xshader_attr" lines write, and not into the
            // object's own.
            SetXShaderClass(xshader, false);
            m_record.attributes.SetString("xshader", from.GetString("xshader"));
        }
}

void ZPMesh::OnAttributesChanged()
{
    // A missing "dnfactor" keeps the earlier value, while a missing water scale or clip distance
    // is switched off. The -1 for the latter lets IsInFrustum turn to the mesh's own distance.
    if (attributes.Find("dnfactor") >= 0)
        m_record.dnfactor = Clamp01(attributes.GetFloat("dnfactor"));
    if (attributes.Find("water_scale") >= 0)
    {
        m_record.hasWaterScale = true;
        m_record.waterScale = attributes.GetFloat("water_scale");
    }
    else
        m_record.hasWaterScale = false;
    m_clipDistance = attributes.Find("clipdistance") >= 0 ? attributes.GetFloat("clipdistance") : -1.0f;
}

// ---------------------------------------------------------------------------
// The text block

namespace {

ZPMesh& AsMesh(ZPIGObject& object)
{
    // The cast is not checked: the rows below may be run on a ZPMesh only.
    return static_cast<ZPMesh&>(object);
}

} // namespace

GoFieldTable ZPMesh::Fields()
{
    using M = ZPMesh;
    // Built on the first call and shared from then on. The order of the rows is the order of the
    // written lines. Rows without a writer are for reading, and some of their lines, such as
    // "uvwave" and "xshader_attr", are written by another row.
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedDwFlags().Reads([](ZPIGObject& o, const GoValue& v) {
            // The line replaces the whole word, defaults from the constructor included. The
            // selected flag is cleared afterwards, so an object saved while selected does not come
            // back selected.
            o.dwflags = uint32_t(v.i[0]);
            AsMesh(o).SetSelectedFlagLocal(false);
        }),
        GoValueField(kTechnique, "tech", GoFieldKind::Text)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.text = const_cast<ZPIGObject&>(o).GetTechnique(); })
            .When([](const ZPIGObject& o) {
                const char* technique = const_cast<ZPIGObject&>(o).GetTechnique();
                return technique && technique[0];
            })
            .Reads([](ZPIGObject& o, const GoValue& v) { AsMesh(o).SetTechnique(v.text.GetText(), false); })
            .Named("TECHNIQUE"),
        // Written for a linked bones object but read as nothing.
        GoSharedBonesUid().Reads([](ZPIGObject&, const GoValue&) {}),
        GoSharedBonesLink(),
        GoCustomField(
            kMeshLods, "mesh_lods",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                ZPMesh& self = AsMesh(o);
                GoValue count;
                // The count is followed by one line for each level: the quoted file, then part and
                // distance. The reader depends on exactly that number of lines.
                count.i[0] = self.GetLodCount();
                WriteGoLine(o, "mesh_lods", GoFieldKind::Int, count, buffer, length);
                for (int32_t i = 0; i < self.GetLodCount(); ++i)
                {
                    const char* file = self.GetLodFileName(i);
                    file = file ? file : "";
                    // Cuts what stands before "resources", so that a block does not depend on
                    // where the data lies: "d:\work\resources\tree" is written as
                    // "resources\tree". The length test makes sure that file + 1 still lies within
                    // the text. A path that already begins with the word is not matched at its
                    // start and is written whole.
                    const char* from = std::strlen(file) >= 9 ? std::strstr(file + 1, "resources") : nullptr;
                    const std::string quoted = "\"" + std::string(from ? from : file) + "\"";
                    WriteGoLine(o, quoted.c_str(), GoFieldKind::Word,
                                GoWordValue("%d %f", self.GetLodPart(i), double(self.GetLodDistance(i))), buffer,
                                length);
                }
            },
            [](ZPIGObject& o, ZP_PARSER& parser) {
                ZPMesh& self = AsMesh(o);
                const int32_t count = parser.GetInt();
                // A count no block could mean is read as no levels at all.
                if (count < 0 || count > 256)
                {
                    parser.Warning("mesh_lods %d out of range", count);
                    return true;
                }
                // Sized first, so that the levels read below have records to go into. Levels
                // beyond the count give back their meshes.
                self.SetLodCount(count);
                self.m_lodNamesPending = ZP_GEOMETRY::DeferredLoadingSwitch();
                for (int32_t i = 0; i < count; ++i)
                {
                    // Copied at once, as reading the next values may replace the text the parser
                    // holds.
                    CString file(parser.GetString());
                    const int32_t part = parser.GetInt();
                    const float distance = parser.GetFloat();
                    if (ZP_GEOMETRY::DeferredLoadingSwitch())
                    {
                        if (MeshLodRecord* record = self.GetLodRecord(i))
                        {
                            record->fileName = file;
                            record->part = part;
                            record->loadFlag = 0;
                        }
                    }
                    else
                        self.LoadLod(i, file.GetText(), part, 0);
                    // Neither way of taking the level sets its distance, so it is set here for
                    // both, also when the load failed.
                    self.SetLodDistance(i, distance);
                }
                return true;
            }),
        GoSharedCoords(),
        GoCustomField(
            kShadowTexture, "shadow_texture",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                const ZPMesh& self = AsMesh(o);
                if (self.m_shadowTextureName.IsEmpty())
                    return;
                WriteGoLine(o, "shadow_texture", GoFieldKind::Word,
                            GoWordValue("\"%s\",%f,%f", self.m_shadowTextureName.GetText(),
                                           double(self.m_shadowParams[0]), double(self.m_shadowParams[1])),
                            buffer, length);
            },
            [](ZPIGObject& o, ZP_PARSER& parser) {
                ZPMesh& self = AsMesh(o);
                CString textureName(parser.GetString());
                SkipSeparator(parser);
                const float a = parser.GetFloat();
                SkipSeparator(parser);
                const float b = parser.GetFloat();
                // The name and the two values are stored, and no texture is loaded here. The
                // commas between the values may be missing.
                self.SetShadowTextureName(textureName.GetText());
                self.SetShadowTextureParamA(a);
                self.SetShadowTextureParamB(b);
                return true;
            }),
        GoValueField(kFragmentShader, "fragmentshader", GoFieldKind::Text)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.text = static_cast<const M&>(o).m_record.fragmentName; })
            .When([](const ZPIGObject& o) { return !static_cast<const M&>(o).m_record.fragmentName.IsEmpty(); })
            .Reads([](ZPIGObject& o, const GoValue& v) { AsMesh(o).SetFragmentShader(v.text.GetText()); }),
        // The name is cut at 256 characters.
        GoValueField(kTransparentShader, "transparentshader", GoFieldKind::Text)
            .Gets([](const ZPIGObject& o, GoValue& v) {
                const std::string name = static_cast<const M&>(o).m_record.xshaderNames[1].GetText();
                v.text = name.substr(0, 256).c_str();
            })
            .When([](const ZPIGObject& o) { return !static_cast<const M&>(o).m_record.xshaderNames[1].IsEmpty(); })
            .Reads([](ZPIGObject& o, const GoValue& v) { AsMesh(o).SetXShader(v.text.GetText()); })
            .Ends(';')
            .Named("ZPXSHADER"),
        GoAccessField<&M::GetAlphaInShadowMap, &M::SetAlphaInShadowMap>(kAlphaInShadowMap, "alphainrendertoshadowmap",
                                                                        GoFieldKind::Int)
            .Ends(';')
            .Named("ALPHA_IN_RENDER_TO_SHADOWMAP"),
        GoValueField(kBlockShader, "blockshader", GoFieldKind::Text)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.text = static_cast<const M&>(o).m_record.xshaderNames[0]; })
            .When([](const ZPIGObject& o) { return !static_cast<const M&>(o).m_record.xshaderNames[0].IsEmpty(); })
            .Reads([](ZPIGObject& o, const GoValue& v) { AsMesh(o).SetMainXShader(v.text.GetText()); })
            .Named("ZPXSHADER"),
        GoValueField(kLightsNum, "lights_num", GoFieldKind::Int)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.i[0] = static_cast<const M&>(o).m_record.lightCount; })
            .Reads([](ZPIGObject& o, const GoValue& v) { AsMesh(o).m_record.lightCount = std::max(0, v.i[0]); }),
        GoSharedPlvl().Reads([](ZPIGObject& o, const GoValue& v) {
            o.plvl = v.i[0];
            AsMesh(o).Reregister();
        }),
        // The lines of each channel: "auv" and "uvwave" while it animates,
        // "ruvparams" while it rotates.
        GoCustomField(
            kAnimateUv, "auv",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                for (int32_t c = 0; c < 4; ++c)
                {
                    const MeshUvChannel& channel = AsMesh(o).m_uv[c];
                    if (channel.animate)
                    {
                        // Channel 1 with 0.5 and 0.25 is written as 1,0.500000, 0.250000. The
                        // channel number leads in each of these lines, so the reader can take them
                        // in any order.
                        WriteGoLine(o, "auv", GoFieldKind::Word,
                                    GoWordValue("%d,%f, %f", int(c), double(channel.du), double(channel.dv)),
                                    buffer, length);
                        WriteGoLine(o, "uvwave", GoFieldKind::Word,
                                    GoWordValue("%d,%f,%f,%f,%f,%f,%f", int(c), double(channel.waveA[0]),
                                                   double(channel.waveA[1]), double(channel.waveA[2]),
                                                   double(channel.waveB[0]), double(channel.waveB[1]),
                                                   double(channel.waveB[2])),
                                    buffer, length);
                    }
                    if (channel.rotate)
                        WriteGoLine(o, "ruvparams", GoFieldKind::Word,
                                    GoWordValue("%d,%f %f %f", int(c), double(channel.centreU),
                                                   double(channel.centreV), double(channel.speed)),
                                    buffer, length);
                }
            },
            [](ZPIGObject& o, ZP_PARSER& parser) {
                const int32_t channel = parser.GetInt();
                SkipSeparator(parser);
                const float du = parser.GetFloat();
                SkipSeparator(parser);
                const float dv = parser.GetFloat();
                // The line being there is what switches the animation on, as the writer leaves it
                // out for a channel that does not animate.
                AsMesh(o).SetAnimateUV(true, du, dv, channel);
                return true;
            })
            .Named("ANIMATEUV"),
        GoCustomField(kUvWave, "uvwave", nullptr,
                      [](ZPIGObject& o, ZP_PARSER& parser) {
                          const int32_t channel = parser.GetInt();
                          // The first three values are wave A and the last three wave B, in the
                          // order in which the "auv" row writes them.
                          float v[6];
                          for (float& f : v)
                          {
                              SkipSeparator(parser);
                              f = parser.GetFloat();
                          }
                          AsMesh(o).SetUVWaveA(channel, v[0], v[1], v[2]);
                          AsMesh(o).SetUVWaveB(channel, v[3], v[4], v[5]);
                          return true;
                      }),
        GoCustomField(kRotateUvParams, "ruvparams", nullptr,
                      [](ZPIGObject& o, ZP_PARSER& parser) {
                          const int32_t channel = parser.GetInt();
                          SkipSeparator(parser);
                          const float u = parser.GetFloat();
                          const float v = parser.GetFloat();
                          const float speed = parser.GetFloat();
                          AsMesh(o).SetRotateUVCentreU(u, channel);
                          AsMesh(o).SetRotateUVCentreV(v, channel);
                          AsMesh(o).SetRotateUVSpeed(speed, channel);
                          return true;
                      })
            .Named("ROTATEUVPARAMS"),
        GoSharedAttributes(),
        GoValueField(kLightmap, "lightmap", GoFieldKind::Text)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.text = static_cast<const M&>(o).m_lightmapName; })
            .When([](const ZPIGObject& o) { return static_cast<const M&>(o).m_hasLightmap; })
            .Reads([](ZPIGObject& o, const GoValue& v) {
                AsMesh(o).m_hasLightmap = false;
                AsMesh(o).LoadLightmap(v.text.GetText());
            })
            .Ends(';'),
        // The class's name, then an "xshader_attr" line per attribute.
        GoCustomField(
            kXShader, "xshader",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                ZPMesh& self = AsMesh(o);
                ZPXShaderClass* xshader = self.GetXShaderClass();
                if (!xshader)
                    return;
                GoValue className;
                className.text = xshader->GetName();
                WriteGoLine(o, "xshader", GoFieldKind::Text, className, buffer, length);
                // These come from the render record's attributes. The object's own attributes have
                // their shared row above.
                for (int32_t i = 0; i < self.m_record.attributes.GetCount(); ++i)
                    if (const ZP_ATTRIBUTE* item = self.m_record.attributes.GetAt(i))
                        WriteGoLine(o, "xshader_attr", GoFieldKind::Word,
                                    GoWordValue("\"%s\" \"%s\"", item->name.GetText(), item->text.GetText()),
                                    buffer, length);
            },
            [](ZPIGObject& o, ZP_PARSER& parser) {
                ZPMesh& self = AsMesh(o);
                CString className(parser.GetString());
                ZPXShaderClass* xshader =
                    g_graphics ? static_cast<ZPXShaderClass*>(g_graphics->FindMaterialClass(className.GetText()))
                               : nullptr;
                // Goes through the geometry service when there is one and sets the class directly
                // otherwise. An unknown name, or no graphics service, passes null on.
                if (self.m_geometry)
                    self.m_geometry->SetObjectXShaderClass(self.uid, xshader, false);
                else
                    self.SetXShaderClass(xshader, false);
                return true;
            }),
        GoCustomField(kXShaderAttr, "xshader_attr", nullptr,
                      [](ZPIGObject& o, ZP_PARSER& parser) {
                          CString key(parser.GetString());
                          CString value(parser.GetString());
                          AsMesh(o).m_record.attributes.SetString(key.GetText(), value.GetText());
                          return true;
                      }),
        // Read only: the older one-level mesh line, and a scene material's
        // name, which is skipped.
        GoCustomField(GOKEY_RESOURCEFILE, "file", nullptr,
                      [](ZPIGObject& o, ZP_PARSER& parser) {
                          ZPMesh& self = AsMesh(o);
                          CString file(parser.GetString());
                          SkipSeparator(parser);
                          const int32_t part = parser.GetInt();
                          // Fills level 0 only. The last argument follows a bit of dwflags, so a
                          // "dwflags" line has to come earlier in the block to count here.
                          if (self.m_geometry)
                              self.m_geometry->LoadMeshLevel(0, self.uid, file.GetText(), part,
                                                             (self.dwflags & kLoadFlag) ? 1 : 0);
                          self.AddToScene();
                          return true;
                      })
            .Unregistered(),
        GoCustomField(kSceneMaterial, "scenemtl", nullptr,
                      [](ZPIGObject&, ZP_PARSER& parser) {
                          parser.GetString();
                          return true;
                      }),
    };
    return rows;
}

void ZPMesh::RegisterKeywords(ZP_PARSER& parser)
{
    // The keyword for the "file" line is added here, which is why its row in the table is marked
    // as unregistered. The table adds the mesh's own words.
    AddGoKeywords(parser, {GOKEY_BONESUID, GOKEY_COORDINATES, GOKEY_RESOURCEFILE, GOKEY_UID, GOKEY_CHILD,
                           GOKEY_GOATTRIBUTE, GOKEY_DWORDFLAGS, GOKEY_SECTOR, GOKEY_PROCESS_LEVEL, GOKEY_BONESLINK});
    RegisterGoFields(Fields(), parser);
}

bool ZPMesh::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                            ZPSceneReader* reader)
{
    // The name is optional: a token that is no string is put back and belongs to the block's first
    // line.
    if (parser.GetToken() == STRING)
        name = parser.GetTokenText();
    else
    {
        name = "";
        parser.UngetToken();
    }
    // The id has to be in place before AddToScene, which hands this object to the scene.
    uid = newUid;
    // In the scene's lists from the start, as every object read from a block.
    AddToScene();
    ZPIGObject::ReadFromScript(newUid, parser, links, reader);
    for (int32_t token = parser.GetToken(); !IsEnd(token) && token != BLOCK_OUT; token = parser.GetToken())
    {
        // The bounds enclose the shared keys and the mesh's own, of which kSceneMaterial is the
        // highest with 225. Other tokens are passed over, so unknown words do not stop the block.
        if (token < 52 || token > 225)
            continue;
        if (ReadGoField(Fields(), *this, token, parser))
            continue;
        if (token == GOKEY_CHILD)
        {
            // The scene reader takes over from here and the mesh reads no further, so the mesh's
            // own lines have to stand before its children.
            if (reader)
                reader->ReadSceneObjects(uid, parser, links, 0);
            return true;
        }
        ReadSharedKey(token, parser, links, reader);
    }
    if (attributes.Find("clipdistance") >= 0)
        m_clipDistance = attributes.GetFloat("clipdistance");
    // Done after the loop, because attribute lines may come anywhere in the block and the shader
    // bit, water scale and clip distance are derived from them.
    RebuildShaders(false);
    OnAttributesChanged();
    return true;
}

bool ZPMesh::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // Writes nothing and still reports success, so leaving an object out is not an error.
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "gobj", buffer, length);
    // The base class's part comes before the mesh's own lines, which is the order ReadFromScript
    // takes them in.
    ZPIGObject::WriteToScript(buffer, length, writer);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}
