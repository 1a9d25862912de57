/*
 * Shows one group of a model file as a scene object, with a block per part holding the part's id,
 * material, drawable meshes and collision. A load fills m_blocks, and drawing, ray tests, morph
 * calls, the text block and the editor page all work from that list. LoadMeshFile does the whole
 * job with a default material, whereas LoadMeshGroup sets up the parts alone and relies on later
 * SetBlockMaterial and RebindBlock calls, the order in which ReadFromScript works. Models,
 * materials and meshes are ids that must be released by hand through the geometry.
 */
#include "objects/scenery/zp_go_xmesh.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "Headers/igui.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "mesh/zp_collision_object.h"
#include "mesh/zp_xmesh_manager.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// The type row that builds a mesh-file object.
constexpr int32_t kXMeshType = 46;

// Token numbers that tie the rows of Fields to the parser; each must be unique among the keywords
// of a block.
enum : int32_t
{
    kKeywordMeshFile = 392,
    kKeywordMeshGroup = 393,
    kKeywordBlockMaterial = 394,
};

constexpr const char* kDefaultMaterial = "system\\material\\default_bones.material";
constexpr uint32_t kNotSavedFlag = 0x400000u;
constexpr uint32_t kNoPickFlag = 1u << 18;
constexpr uint32_t kHiddenFlag = 1u << 24;
// Starting value for the nearest hit and also the mark for none: a hit at 10000000 or farther
// counts as a miss.
constexpr float kNoHit = 10000000.0f;

const char* const kXMeshPages[1] = {"system\\tools\\scrollxmesh.rs"};

// The editor page's controls and messages.
constexpr uint32_t kScrollWindow = 9402;
constexpr int32_t kBlockList = 100000;
// Serves twice: as the button's control id, and as the value that comes back with kFileChosen to
// show which request was answered.
constexpr int32_t kMaterialButton = 100001;
constexpr uint32_t kListAddRow = 1000;
constexpr uint32_t kListSelectedRow = 1002;
constexpr uint32_t kListEmpty = 1008;
constexpr uint32_t kListSelectRow = 1011;
constexpr int32_t kClicked = 2;
constexpr int32_t kListSelection = 1023;
constexpr int32_t kFileChosen = 8000;

// Also answers false while no registry exists, so the code below can test ids during startup and
// shutdown.
bool IsValid(const ZPUID& id)
{
    return g_objectRegistry && g_objectRegistry->IsValid(id);
}

// A model object (a part of a group) that still resolves.
XMeshModel* PartOf(const ZPUID& id)
{
    return IsValid(id) && id.kind == MODEL_OBJECT_KIND ? ModelLibrary::ResolveModel(id) : nullptr;
}

// The part's place in the model: the header's words after its two corners.
void PartPlacement(const XMeshModel& part, Vector3& position, Vector3& rotation)
{
    float v[6];
    // Copies six consecutive floats; the first three become the position, the last three the
    // rotation.
    std::memcpy(v, part.header + 28, sizeof v);
    position = Vector3(v[0], v[1], v[2]);
    rotation = Vector3(v[3], v[4], v[5]);
}

} // namespace

ZP_GO_REGISTER_TYPE(ZPGoXMesh, "ZPGoXMesh", kXMeshType);

// Creates an empty object: no model and no blocks until one of the loads or a text block supplies
// them.
ZPGoXMesh::ZPGoXMesh(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "ZPGoXMesh"), m_owner(owner)
{
    uid.kind = MESH_FILE_OBJECT_KIND;
    name = "xmesh";
}

ZPGoXMesh::~ZPGoXMesh()
{
    // Every load of the loader is paired with one release: the model, and
    // here also the blocks' materials and model meshes.
    for (XMeshBlock& block : m_blocks)
    {
        ReleaseItems(block);
        ReleaseMaterial(block);
    }
    if (ZP_GEOMETRY* geometry = Geometry())
        geometry->ReleaseModel(m_model);
    m_model = ZPUID();
}

// The owner wins over the global geometry. The result can be null, so each user tests it first.
ZP_GEOMETRY* ZPGoXMesh::Geometry() const
{
    return m_owner ? m_owner : g_geometry;
}

// Gives back the meshes made for a block and empties the list, so a second call has nothing left
// to release. The list is emptied even without a geometry.
void ZPGoXMesh::ReleaseItems(XMeshBlock& block)
{
    if (ZP_GEOMETRY* geometry = Geometry())
        for (const ZPUID& item : block.items)
            geometry->modelLibrary.ReleaseModelMeshPart(item);
    block.items.clear();
}

// Drops the block's hold on its material and leaves an empty id behind, so the same load is not
// released twice.
void ZPGoXMesh::ReleaseMaterial(XMeshBlock& block)
{
    if (ZP_GEOMETRY* geometry = Geometry(); geometry && IsValid(block.material))
        geometry->ReleaseEffectDescription(block.material);
    block.material = ZPUID();
}

void ZPGoXMesh::SetPosition(const Vector3& p)
{
    ZPIGObject::SetPosition(p);
    m_box.UpdateWorldExtents();
}

void ZPGoXMesh::SetRotation(const Vector3& r)
{
    ZPIGObject::SetRotation(r);
    m_box.SetTransform(worldMatrix);
    m_box.UpdateWorldExtents();
}

void ZPGoXMesh::AddToScene()
{
    if (ZP_GEOMETRY* geometry = Geometry())
        geometry->AddObjectToScene(this, -1);
}

void ZPGoXMesh::RemoveFromScene()
{
    if (ZP_GEOMETRY* geometry = Geometry())
        geometry->RemoveObjectFromScene(this, -1);
}

// The morph interface is a further base class with an address of its own, hence the cast before
// the conversion to void*. Other names go on to the base class.
void* ZPGoXMesh::GetInterface(const char* interfaceName)
{
    if (interfaceName && std::strcmp(interfaceName, XMESH_MORPH_INTERFACE) == 0)
        return static_cast<XMeshMorphTarget*>(this);
    return PlainSceneObject::GetInterface(interfaceName);
}

const char* ZPGoXMesh::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kXMeshPages);
}

// ---------------------------------------------------------------------------
// Loading

void ZPGoXMesh::LoadMeshFile(const char* fileName, int32_t group)
{
    ZP_GEOMETRY* geometry = Geometry();
    if (!geometry)
        return;
    // The previous model is given back before its id is overwritten; afterwards that load could no
    // longer be released.
    geometry->ReleaseModel(m_model);
    m_model = geometry->LoadModel(fileName, false);
    if (!IsValid(m_model))
        return;
    // Recorded after the load has succeeded, so a file that cannot be loaded does not replace the
    // name that gets saved.
    m_meshFile = fileName;
    std::vector<ZPUID> parts;
    CString groupName;
    // A negative group leaves parts empty: all blocks are dropped and both the group name and the
    // object's name become empty.
    if (group >= 0)
        geometry->GetModelGroupAt(m_model, uint32_t(group), parts, &groupName);
    m_groupName = groupName;
    name = groupName;
    // Blocks beyond the new part count are released before resize discards their ids. Going from 5
    // blocks to 3 parts releases blocks 3 and 4; blocks 0 to 2 are released in the loop that
    // refills them.
    for (size_t i = parts.size(); i < m_blocks.size(); ++i)
    {
        ReleaseItems(m_blocks[i]);
        ReleaseMaterial(m_blocks[i]);
    }
    m_blocks.resize(parts.size());
    for (size_t i = 0; i < parts.size(); ++i)
    {
        XMeshBlock& block = m_blocks[i];
        ReleaseItems(block);
        ReleaseMaterial(block);
        // The material has to be loaded before MakeModelMeshes, which takes its id to build the
        // block's meshes.
        block.material = geometry->LoadEffectDescription(kDefaultMaterial);
        block.part = parts[i];
        // The cached collision belonged to the old part; NearestPartHit builds a new one on the
        // next ray.
        block.collision.reset();
        geometry->MakeModelMeshes(block.part, block.material, block.items);
    }
    // The object as a whole takes the placement of the first part, if that part resolves; the
    // placements of the others are not used here.
    if (!m_blocks.empty())
        if (const XMeshModel* first = PartOf(m_blocks[0].part))
        {
            Vector3 p, r;
            PartPlacement(*first, p, r);
            SetPosition(p);
            SetRotation(r);
        }
    // Comes after the placement, because the box is given the world matrix.
    ComputeBounds();
}

// Finds the group by name and sets up the blocks, but makes no meshes and loads no materials.
// Blocks that remain keep the material and meshes they had, so the caller has to follow with
// RebindBlock for each block, as ReadFromScript does. Unlike LoadMeshFile it leaves position,
// rotation and object name alone.
void ZPGoXMesh::LoadMeshGroup(const char* fileName, const char* groupName)
{
    ZP_GEOMETRY* geometry = Geometry();
    if (!geometry)
        return;
    geometry->ReleaseModel(m_model);
    m_model = geometry->LoadModel(fileName, false);
    if (!IsValid(m_model))
        return;
    m_meshFile = fileName;
    // A null group name is stored as an empty string, and that string is what the lookup below
    // receives.
    m_groupName = groupName ? groupName : "";
    std::vector<ZPUID> parts;
    geometry->GetModelGroup(m_model, m_groupName.GetText(), parts);
    for (size_t i = parts.size(); i < m_blocks.size(); ++i)
    {
        ReleaseItems(m_blocks[i]);
        ReleaseMaterial(m_blocks[i]);
    }
    m_blocks.resize(parts.size());
    for (size_t i = 0; i < parts.size(); ++i)
    {
        m_blocks[i].part = parts[i];
        m_blocks[i].collision.reset();
        // Each part that resolves overwrites the name, so the last one decides.
        if (const XMeshModel* part = PartOf(parts[i]))
            m_parentName = part->parentName;
    }
    ComputeBounds();
}

// Swaps the material id and nothing else; the meshes were built with the earlier one, so
// RebindBlock must follow. An index outside the blocks is ignored, which also covers a text line
// naming a block the group does not have.
void ZPGoXMesh::SetBlockMaterial(int32_t index, const char* materialFile)
{
    ZP_GEOMETRY* geometry = Geometry();
    if (!geometry || index < 0 || size_t(index) >= m_blocks.size())
        return;
    ReleaseMaterial(m_blocks[size_t(index)]);
    m_blocks[size_t(index)].material = geometry->LoadEffectDescription(materialFile);
}

// Builds the block's meshes again from its current part and material. The item ids change, so ids
// copied from the block earlier must not be used any more.
void ZPGoXMesh::RebindBlock(int32_t index)
{
    ZP_GEOMETRY* geometry = Geometry();
    if (!geometry || index < 0 || size_t(index) >= m_blocks.size())
        return;
    XMeshBlock& block = m_blocks[size_t(index)];
    ReleaseItems(block);
    geometry->MakeModelMeshes(block.part, block.material, block.items);
}

// Joins the parts' boxes into one local box and then places it with the world matrix. It has to
// run again whenever the set of parts changes.
void ZPGoXMesh::ComputeBounds()
{
    Vector3 minimum, maximum;
    for (size_t i = 0; i < m_blocks.size(); ++i)
    {
        const XMeshModel* part = PartOf(m_blocks[i].part);
        if (!part)
            continue;
        if (i == 0)
        {
            minimum = part->minimum;
            maximum = part->maximum;
            continue;
        }
        // Grows the box axis by axis: parts reaching from x = -1 to 2 and from 0 to 5 give -1 to
        // 5.
        minimum = Vector3(std::min(minimum.x, part->minimum.x), std::min(minimum.y, part->minimum.y),
                          std::min(minimum.z, part->minimum.z));
        maximum = Vector3(std::max(maximum.x, part->maximum.x), std::max(maximum.y, part->maximum.y),
                          std::max(maximum.z, part->maximum.z));
    }
    m_box.SetMinMax(minimum, maximum);
    m_box.SetTransform(worldMatrix);
    m_box.UpdateWorldExtents();
}

// ---------------------------------------------------------------------------
// Drawing, rays, vertex frames

bool ZPGoXMesh::IsInFrustum(const Frustum& frustum)
{
    return frustum.TestBox(m_box, false);
}

// The meshes of all blocks share the object's world matrix. Items that no longer resolve, or are
// of another kind, are skipped.
void ZPGoXMesh::Render()
{
    ZP_GEOMETRY* geometry = Geometry();
    if (!geometry)
        return;
    for (const XMeshBlock& block : m_blocks)
        for (const ZPUID& item : block.items)
            if (IsValid(item) && item.kind == MODEL_MESH_KIND)
                geometry->RenderModelMesh(item, worldMatrix, nullptr);
}

// Tests the segment against the triangles of each part and returns the smallest distance from
// start, or -1 for a miss. It looks at no flags, since its two callers do that, and hit is written
// on a hit alone.
float ZPGoXMesh::NearestPartHit(const Vector3& start, const Vector3& end, Vector3* hit)
{
    float best = kNoHit;
    for (XMeshBlock& block : m_blocks)
    {
        const XMeshModel* part = PartOf(block.part);
        if (!part)
            continue;
        // Built on the first ray and kept, so objects nobody picks cost nothing. Both load methods
        // reset it when a block gets a new part.
        if (!block.collision)
        {
            block.collision = std::make_shared<ZPCollisionObject>();
            const auto& vertices = part->collisionVertices;
            const auto& triangles = part->collisionTriangles;
            if (block.collision->Reserve(uint32_t(vertices.size()), uint32_t(triangles.size())))
            {
                for (uint32_t v = 0; v < vertices.size(); ++v)
                    block.collision->SetVertex(v, vertices[v].x, vertices[v].y, vertices[v].z);
                for (uint32_t t = 0; t < triangles.size(); ++t)
                    block.collision->SetTriangle(t, triangles[t][0], triangles[t][1], triangles[t][2]);
                // The planes are worked out from the corners, so this has to wait until all
                // vertices and triangles are in.
                block.collision->UpdateTrianglePlanes();
            }
        }
        if (block.collision->GetTriangleCount() == 0)
            continue;
        // The triangles are stored in the part's own space and the matrix is renewed for each
        // query, so moving the object needs no rebuild.
        block.collision->worldMatrix = worldMatrix;
        const float d = block.collision->IntersectSegment(start, end, nullptr, false, false);
        // A distance of exactly 0 is not taken as a hit, so a segment starting on a surface passes
        // on to what lies behind it.
        if (d > 0.0f && d < best)
            best = d;
    }
    if (best == kNoHit)
        return -1.0f;
    if (hit)
    {
        const Vector3 along = end - start;
        // The distance becomes a fraction of the segment: from (0,0,0) to (0,0,10) with best = 4
        // the factor is 0.4 and the point (0,0,4). A segment of length zero gives start instead of
        // dividing by zero.
        const float length = std::sqrt(Vec3Dot(along, along));
        *hit = length > 0.0f ? start + along * (best / length) : start;
    }
    return best;
}

// Hidden objects and those barred from picking report a miss. Unlike PickByRay it goes straight to
// the triangles, with no box test, and reports no id.
float ZPGoXMesh::RayHitDistance(const Vector3& start, const Vector3& end, Vector3* hit)
{
    if (dwflags & (kNoPickFlag | kHiddenFlag))
        return -1.0f;
    return NearestPartHit(start, end, hit);
}

float ZPGoXMesh::PickByRay(ZPUID& out, const Vector3& start, const Vector3& end, Vector3* hit)
{
    if (dwflags & (kNoPickFlag | kHiddenFlag))
        return -1.0f;
    // The box is a cheap first test: a segment that misses it is spared the walk through all
    // triangles and the building of the collision.
    if (m_box.IntersectSegment(start, end, nullptr, false) < 0.0f)
        return -1.0f;
    const float d = NearestPartHit(start, end, hit);
    // The id is written on a hit alone, so a caller trying several objects keeps its earlier
    // result after a miss.
    if (d >= 0.0f)
        out = uid;
    return d;
}

// Reaches the meshes that exist at the time of the call. RebindBlock replaces them with new ones,
// so frames are attached after the blocks are bound.
void ZPGoXMesh::AttachVertexFrames(uint32_t target, const ZPUID& frames)
{
    if (ZP_GEOMETRY* geometry = Geometry())
        for (const XMeshBlock& block : m_blocks)
            for (const ZPUID& item : block.items)
                geometry->AttachVertexFrames(item, target, frames);
}

void ZPGoXMesh::SetMorphFrames(uint32_t target, uint32_t frameA, uint32_t frameB, float weight)
{
    if (ZP_GEOMETRY* geometry = Geometry())
        for (const XMeshBlock& block : m_blocks)
            for (const ZPUID& item : block.items)
                geometry->SetModelMeshFrames(item, target, frameA, frameB, weight);
}

void ZPGoXMesh::UpdateMorphFrames()
{
    if (ZP_GEOMETRY* geometry = Geometry())
        for (const XMeshBlock& block : m_blocks)
            for (const ZPUID& item : block.items)
                geometry->UpdateMorphFrames(item);
}

// ---------------------------------------------------------------------------
// Text block

GoFieldTable ZPGoXMesh::Fields()
{
    using X = ZPGoXMesh;
    // The order matters for reading back: the file name must be known before the group loads, and
    // the group must have made the blocks before a material line can find its index.
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedDwFlags(),
        GoSharedCoords(),
        GoMemberField<&X::m_meshFile>(kKeywordMeshFile, "meshfile"),
        // The group is loaded from the file the block named before it.
        GoMemberField<&X::m_groupName>(kKeywordMeshGroup, "meshgroup").Reads([](ZPIGObject& o, const GoValue& v) {
            X& self = static_cast<X&>(o);
            // LoadMeshGroup assigns m_meshFile from the pointer it is given, so it gets the text
            // of a copy and not of the member being overwritten.
            const CString file = self.m_meshFile;
            self.LoadMeshGroup(file.GetText(), v.text.GetText());
        }),
        // "blockmaterial INDEX FILE" for each block with a material of its own.
        GoCustomField(
            kKeywordBlockMaterial, "blockmaterial",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                const X& self = static_cast<const X&>(o);
                for (size_t i = 0; i < self.m_blocks.size(); ++i)
                    if (IsValid(self.m_blocks[i].material))
                        if (const MeshEffectDescription* material =
                                ModelLibrary::ResolveDescription(self.m_blocks[i].material))
                        {
                            GoValue value;
                            // Index and quoted file name go out as one piece of text: block 2 with
                            // a.material gives 2 "a.material". The reader below takes them in the
                            // same order, an integer and then a string.
                            value.text = (std::to_string(i) + " \"" + material->fileName.GetText() + "\"").c_str();
                            WriteGoLine(o, "blockmaterial", GoFieldKind::Word, value, buffer, length);
                        }
            },
            [](ZPIGObject& o, ZP_PARSER& parser) {
                const int32_t index = parser.GetInt();
                const CString material = parser.GetString();
                static_cast<X&>(o).SetBlockMaterial(index, material.GetText());
                return true;
            }),
        GoSharedAttributes(),
    };
    return rows;
}

void ZPGoXMesh::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoKeywords(parser, {GOKEY_DWORDFLAGS, GOKEY_COORDINATES, GOKEY_UID, GOKEY_GOATTRIBUTE, GOKEY_BONESLINK,
                           GOKEY_CHILD});
    // Adds the keywords of the table, so that the mesh file, group and material lines are
    // recognised besides the shared ones above.
    RegisterGoFields(Fields(), parser);
}

// Handed to ReadBlock as the reader for this class's own tokens; the table decides which row takes
// a token.
bool ZPGoXMesh::ReadXMeshKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), object, token, parser);
}

bool ZPGoXMesh::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                               ZPSceneReader* reader)
{
    // The materials follow the group in the block, so meshes are made after the whole block is
    // read; binding while reading would use blocks whose material had not arrived yet. The bounds
    // wait as well, because they need the coordinates from the block.
    ReadBlock(newUid, parser, links, reader, false, &ZPGoXMesh::ReadXMeshKey);
    ComputeBounds();
    for (size_t i = 0; i < m_blocks.size(); ++i)
        RebindBlock(int32_t(i));
    return true;
}

bool ZPGoXMesh::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // An object marked as not saved writes nothing and still reports success.
    if (dwflags & kNotSavedFlag)
        return true;
    WriteGoBlockHeader(*this, "\tgoclass \"ZPGoXMesh\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}

// ---------------------------------------------------------------------------
// Editor page

void ZPGoXMesh::FillEditorPanel(int32_t panel)
{
    // Remembered even without a GUI, since ShowBlockMaterial finds its button through it.
    m_panel = panel;
    if (!g_gui)
        return;
    const int32_t list = int32_t(g_gui->SendMessageByIndex(panel, kScrollWindow, kBlockList, 0));
    // The selection is asked for before the list is emptied, because emptying it would lose the
    // row.
    const intptr_t row = g_gui->SendMessageByIndex(list, kListSelectedRow, 0, 0);
    g_gui->SendMessageByIndex(list, kListEmpty, 0, 0);
    // An old row that no longer fits falls back to the first block: row 4 with 3 blocks gives 0.
    m_selectedBlock = row >= 0 && size_t(row) < m_blocks.size() ? int32_t(row) : 0;
    for (size_t i = 0; i < m_blocks.size(); ++i)
    {
        const CString row = GetBlockPartText(int32_t(i));
        g_gui->SendMessageByIndex(list, kListAddRow, reinterpret_cast<intptr_t>(row.GetText()), 0);
    }
    g_gui->SendMessageByIndex(list, kListSelectRow, m_selectedBlock, 0);
    ShowBlockMaterial();
}

// Writes the selected block's material on the button. A negative m_panel means there is no page to
// update.
void ZPGoXMesh::ShowBlockMaterial()
{
    if (!g_gui || m_panel < 0)
        return;
    const int32_t button = int32_t(g_gui->SendMessageByIndex(m_panel, kScrollWindow, kMaterialButton, 0));
    g_gui->SetTextByIndex(button, GetBlockMaterialText(m_selectedBlock).GetText());
}

// Usable with any index: one outside the blocks, or a part that no longer resolves, yields the
// placeholder text.
CString ZPGoXMesh::GetBlockPartText(int32_t index) const
{
    const XMeshModel* part =
        index >= 0 && size_t(index) < m_blocks.size() ? PartOf(m_blocks[size_t(index)].part) : nullptr;
    return CString(part ? part->name.GetText() : "invalid mesh");
}

CString ZPGoXMesh::GetBlockMaterialText(int32_t index) const
{
    const bool inside = index >= 0 && size_t(index) < m_blocks.size();
    const MeshEffectDescription* material = inside && IsValid(m_blocks[size_t(index)].material)
                                                ? ModelLibrary::ResolveDescription(m_blocks[size_t(index)].material)
                                                : nullptr;
    if (!material)
        return CString("invalid material");
    CString shown = material->fileName;
    // Shortens the path for the button: system\material\default_bones.material is shown as
    // default_bones. The copy is changed, so the description keeps its full name.
    shown.RemoveExtension();
    shown.StripPath();
    return shown;
}

// Choosing a material takes two messages: the click stores the window and registers this object
// for the answer, and the later kFileChosen reads the file name from that window. It returns false
// for every message, the handled ones included.
bool ZPGoXMesh::OnEditorEvent(int32_t message, int32_t window, int32_t control, int32_t value)
{
    if (message == kClicked && control == kMaterialButton)
    {
        // The browser answers into the window of the button pressed.
        m_requestWindow = window;
        if (g_gui)
            g_gui->SetMessageHookTarget(this, kMaterialButton);
    }
    else if (message == kListSelection && control == kBlockList)
    {
        // The row number is stored as it comes; the methods that use it check it against the
        // blocks.
        m_selectedBlock = value;
        ShowBlockMaterial();
    }
    else if (message == kFileChosen && value == kMaterialButton && g_gui && m_requestWindow >= 0)
    {
        // One byte larger than the 512 passed on and filled with zeros.
        char text[513] = {};
        g_gui->GetTextBufferByIndex(m_requestWindow, text, 512);
        // The order counts: the new material must be in the block before its meshes are built from
        // it.
        SetBlockMaterial(m_selectedBlock, text);
        RebindBlock(m_selectedBlock);
        if (g_sceneGraph)
            g_sceneGraph->RefreshEditor();
    }
    return false;
}
