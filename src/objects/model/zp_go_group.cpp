/*
 * Implements a scene node that holds other scene objects, keeps a box around them and can show one
 * of them at a time by camera distance. The block reader fills it through the field table, and
 * attached children feed the box, which follows the world matrix on every move made here. On each
 * ordinary draw of a LOD group, the camera distance picks a level and the children named by the
 * level entries are shown or hidden to match. Level entries refer to children by their index in
 * the children list, so both lists have to stay in step. A flat variant, made with the root tag,
 * only records its children and skips the base attach and the bounds work.
 */
#include "objects/model/zp_go_group.h"

#include "geometry/zp_go_fields.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/math/zp_angle.h"
#include "kernel/math/zp_frustum.h"
#include "Headers/igui.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "script/zp_parser.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <utility>

namespace {

constexpr uint32_t kGroupKind = 5;
// Bit of dwflags that, like GOFLAG_NO_PICK, makes both ray queries below return -1 at once.
constexpr uint32_t kGroupHidden = 1u << 24;
constexpr uint32_t kGroupScrollWindow = 9402;
constexpr intptr_t kLodTextControl = 10603;
constexpr int32_t kSceneKeywordResourceFile = 91;

const char* const kGroupPages[] = {
    "system\\tools\\scrollLodgroup.rs",
    "system\\tools\\scrolltech.rs",
    "system\\tools\\scrollxshader.rs",
};

// Reads a comma token between two numbers of a line.
void SkipComma(ZP_PARSER& parser)
{
    // A token that is not a comma goes back to the parser, so "10 2" reads the same as "10,2" and
    // the second number is not lost.
    if (parser.GetToken() != COMMA)
        parser.UngetToken();
}

} // namespace

ZP_GO_REGISTER_TYPE(ZPGroup, "ZPGroup", kGroupKind);

// The first entry lives inside the list and later ones in m_more, so entry i > 0 is m_more[i - 1].
// The inline entry is reset before reuse, because RemoveAt only clears m_hasFirst and leaves the
// old values behind.
GroupLodEntry& GroupLodList::AddNew()
{
    if (m_hasFirst)
        return m_more.AddNew();
    m_hasFirst = true;
    m_first = GroupLodEntry();
    return m_first;
}

void GroupLodList::RemoveAt(uint32_t i)
{
    if (i >= GetCount())
        return;
    if (i > 0)
    {
        m_more.RemoveAt(i - 1);
        return;
    }
    // Removing entry 0 must keep the inline slot filled while others remain: with entries A, B, C,
    // B moves into m_first and m_more keeps only C. Without this step the index mapping of the
    // list would break.
    if (m_more.IsEmpty())
    {
        m_hasFirst = false;
        return;
    }
    m_first = m_more[0];
    m_more.RemoveAt(0);
}

ZPGroup::ZPGroup(ZP_GEOMETRY* owner) : ZPGroupBase(owner, "ZPGroup"), m_geometry(owner)
{
    m_box.SetMinMax(Vector3(-0.1f, -0.1f, -0.1f), Vector3(0.1f, 0.1f, 0.1f));
    uid.kind = kGroupKind;
    dwflags = 0;
    plvl = 500;
    tags.Add(owner ? owner->SharedText("LOD Group") : CString("LOD Group"));
    // The list starts with one entry. RemoveLodRange refuses to remove it, and the first
    // "lodrange" line of a block fills it instead of adding another.
    m_lods.AddNew();
}

// The flat variant gets no kind, no tag and no level entry, and is visible from the start. m_flat
// sends AttachChild and DetachChild down their short paths.
ZPGroup::ZPGroup(ZP_GEOMETRY* owner, RootTag) : ZPGroupBase(owner, "ZPGroup"), m_geometry(owner)
{
    m_box.SetMinMax(Vector3(-0.1f, -0.1f, -0.1f), Vector3(0.1f, 0.1f, 0.1f));
    dwflags = GOFLAG_VISIBLE;
    m_flat = true;
}

ZPGroup::~ZPGroup()
{
    DeleteContents();
}

void ZPGroup::DeleteContents()
{
    RemoveFromScene();
    // The ids are copied first so that the loop does not depend on the children list staying
    // unchanged while DeleteObject runs. An id that no longer resolves to an object is skipped.
    CDynamicArray<ZPUID> ids;
    for (const ZPUID& child : children)
        ids.Add(child);
    for (const ZPUID& child : ids)
        if (g_sceneGraph && FromUid(child))
            g_sceneGraph->DeleteObject(child);
    children.SetSize(0);
    m_resources.clear();
    if (m_meshId >= 0 && m_geometry)
        m_geometry->ReleaseMesh(m_meshId);
    // Resetting the id keeps a second call, such as the one from the destructor, from releasing
    // the same mesh twice.
    m_meshId = -1;
    m_meshNode = -1;
}

// The record is made on first use, so a group that never needs one does not carry it.
GeometryNodeRecord& ZPGroup::Record()
{
    if (!m_record)
        m_record = std::make_unique<GeometryNodeRecord>();
    return *m_record;
}

void ZPGroup::ReserveChildren(uint32_t count)
{
    children.Reserve(count);
}

// The result is a ZPGroup pointer turned into void*, so a caller has to cast it back to ZPGroup
// and not to one of its bases.
void* ZPGroup::GetInterface(const char* interfaceName)
{
    if (!interfaceName)
        return nullptr;
    return strcasecmp(interfaceName, "group") == 0 ? this : nullptr;
}

bool ZPGroup::IsInFrustum(const Frustum& frustum)
{
    return frustum.TestBox(m_box, false);
}

// Must run after each change of worldMatrix; otherwise picking and frustum tests would use the box
// at the group's old place.
void ZPGroup::PlaceBox()
{
    m_box.SetTransform(worldMatrix);
}

void ZPGroup::SetPosition(const Vector3& p)
{
    ZPIGObject::SetPosition(p);
    PlaceBox();
}

void ZPGroup::SetRotation(const Vector3& r)
{
    ZPIGObject::SetRotation(r);
    PlaceBox();
}

// Sets both parts directly and rebuilds the matrix once, where SetPosition followed by SetRotation
// would place the box twice. The angles are wrapped before the matrix is built from them.
void ZPGroup::Place(const Vector3& p, const Vector3& r)
{
    position = p;
    rotation = r;
    WrapAngles2Pi(rotation);
    UpdateWorldMatrix();
}

void ZPGroup::UpdateWorldMatrix()
{
    ZPIGObject::UpdateWorldMatrix();
    PlaceBox();
}

// ---------------------------------------------------------------------------
// The LOD switch

int32_t ZPGroup::ChooseLod(float distanceSquared)
{
    int32_t level = 0;
    for (uint32_t i = 0; i < m_lods.GetCount(); ++i)
    {
        float d = m_lods[i].distance;
        if (d * d > distanceSquared)
            break;
        level = int32_t(i);
    }
    return level;
}

void ZPGroup::SwitchLod(int32_t level)
{
    // Keeps the flags of the children from being rewritten on every draw. m_currentLod is -1 after
    // SetLodGroup, which matches no level and so forces the next switch through.
    if (level == m_currentLod)
        return;
    for (uint32_t i = 0; i < m_lods.GetCount(); ++i)
    {
        int32_t index = m_lods[i].child;
        // An entry without a child holds -1, and an index can also lie past the end of the list;
        // both are passed over. Children that no entry names keep their visibility at every level.
        if (index < 0 || uint32_t(index) >= children.GetCount())
            continue;
        ZPIGObject* child = FromUid(children[uint32_t(index)]);
        if (!child)
            continue;
        bool shown = int32_t(i) == level;
        child->SetNoPick(!shown, true);
        child->SetVisible(shown, true);
    }
    m_currentLod = level;
}

void ZPGroup::Render()
{
    // Leaving here keeps the level and the bounds as the last ordinary draw set them.
    if (drawnIntoShadowMap)
        return;
    ZP_GRAPHICS* graphics = g_graphics;
    if (graphics)
        graphics->SetWorldMatrix(worldMatrix);
    // Once a child of kind 10 has been attached, the box is gathered again on each draw instead of
    // only when children are attached.
    if (m_particleChild)
        UpdateBounds();
    if (!m_lodGroup || !graphics)
        return;
    Vector3 eye, target, up;
    graphics->GetCameraPosition(&eye, &target, &up);
    // Row 3 of the world matrix is its translation, so the level depends on where the group stands
    // in the world even when it has a parent.
    Vector3 at = worldMatrix.GetRow(3);
    float dx = eye.x - at.x, dy = eye.y - at.y, dz = eye.z - at.z;
    int32_t level = ChooseLod(dx * dx + dy * dy + dz * dz);
    if (m_lodTextWindow != -1 && g_gui)
    {
        float px = eye.x - position.x, py = eye.y - position.y, pz = eye.z - position.z;
        char text[64];
        std::snprintf(text, sizeof text, "dist: %.3f, lod:%d", double(std::sqrt(px * px + py * py + pz * pz)), level);
        g_gui->SetTextByIndex(m_lodTextWindow, text);
    }
    SwitchLod(level);
}

void ZPGroup::FillEditorPanel(int32_t panel)
{
    // Keeps the index of the text control; while it is not -1, Render writes the current distance
    // and level into it.
    if (g_gui)
        m_lodTextWindow = int32_t(g_gui->SendMessageByIndex(panel, kGroupScrollWindow, kLodTextControl, 0));
}

void ZPGroup::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoBlockKeywords(parser);
    RegisterGoFields(Fields(), parser);
}

void ZPGroup::SetLodGroup(bool on)
{
    m_lodGroup = on;
    for (uint32_t i = 0; i < m_lods.GetCount(); ++i)
    {
        int32_t index = m_lods[i].child;
        if (index < 0 || uint32_t(index) >= children.GetCount())
            continue;
        if (ZPIGObject* child = FromUid(children[uint32_t(index)]))
        {
            // On: hidden until the next draw shows its level's child; off:
            // every named child shows again.
            child->SetNoPick(on, false);
            child->SetVisible(!on, false);
        }
    }
    // No level is current now, so the next SwitchLod cannot return early and sets every named
    // child again.
    m_currentLod = -1;
}

// A distance that is already present is ignored, by exact float comparison. The new entry goes to
// the end without sorting, so ranges need to be added in ascending order for ChooseLod, or be put
// in order by SetLodRangeDistance.
void ZPGroup::AddLodRange(float distance)
{
    for (uint32_t i = 0; i < m_lods.GetCount(); ++i)
        if (m_lods[i].distance == distance)
            return;
    GroupLodEntry& entry = m_lods.AddNew();
    entry.distance = distance;
    entry.child = -1;
}

void ZPGroup::RemoveLodRange(int32_t index)
{
    // Entry 0 is the base level and stays, so an index of 0 is refused along with those out of
    // range.
    if (index <= 0 || index >= int32_t(m_lods.GetCount()))
        return;
    m_lods.RemoveAt(uint32_t(index));
}

bool ZPGroup::SetLodRangeChild(int32_t index, int32_t child)
{
    if (index < 0 || index >= int32_t(m_lods.GetCount()))
        return false;
    // One child may serve only one level. SwitchLod sets the children entry by entry, so a child
    // shared by levels 0 and 2 would be shown for level 0 and then hidden again by the entry of
    // level 2.
    for (uint32_t i = 0; i < m_lods.GetCount(); ++i)
        if (int32_t(i) != index && m_lods[i].child == child)
            return false;
    m_lods[uint32_t(index)].child = child;
    return true;
}

int32_t ZPGroup::GetLodRangeChild(int32_t index)
{
    return index >= 0 && index < int32_t(m_lods.GetCount()) ? m_lods[uint32_t(index)].child : -1;
}

float ZPGroup::GetLodRangeDistance(int32_t index)
{
    return index >= 0 && index < int32_t(m_lods.GetCount()) ? m_lods[uint32_t(index)].distance : 0.0f;
}

void ZPGroup::SetLodRangeDistance(int32_t index, float distance)
{
    uint32_t count = m_lods.GetCount();
    if (index < 0 || uint32_t(index) >= count)
        return;
    m_lods[uint32_t(index)].distance = distance;
    // These full double loops sort ascending, which ChooseLod relies on. Distances 0, 50, 20
    // become 50, 0, 20 after the first outer pass, 0, 50, 20 after the second and 0, 20, 50 after
    // the third. Whole entries are swapped, so each child stays with its distance, but the changed
    // entry may end up at another index than the one passed in.
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t j = 0; j < count; ++j)
            if (m_lods[j].distance > m_lods[i].distance)
                std::swap(m_lods[i], m_lods[j]);
}

// ---------------------------------------------------------------------------
// Children

bool ZPGroup::AttachChild(const ZPUID& childUid, bool asLocal, int32_t ignored)
{
    ZPIGObject* child = FromUid(childUid);
    if (!child)
        return false;
    // A flat group only links the child to itself and passes its flags down; the base attach is
    // not run and no box is built.
    if (m_flat)
    {
        child->InheritParentFlags(this);
        children.Add(childUid);
        child->parentUid = uid;
        child->attached = true;
        return true;
    }
    if (childUid.kind == 10)
        m_particleChild = true;
    if (!ZPIGObject::AttachChild(childUid, asLocal, ignored))
        return false;
    // While a child run is open, the new box is only marked as due. UpdateBounds walks all
    // children and their own bounds, so doing it for every child of a long run would repeat that
    // walk each time.
    if (m_childRuns > 0)
        m_boundsPending = true;
    else
        UpdateBounds();
    return true;
}

void ZPGroup::EndChildRun()
{
    // Runs can nest, and only the end of the outermost one rebuilds the box: with two runs open
    // and 100 children attached, the first end does nothing and the second calls UpdateBounds
    // once. The count is tested before it is lowered, so an extra call cannot take it below zero.
    if (m_childRuns <= 0 || --m_childRuns > 0 || !m_boundsPending)
        return;
    m_boundsPending = false;
    UpdateBounds();
}

void ZPGroup::DetachChild(const ZPUID& childUid)
{
    if (!m_flat)
    {
        ZPIGObject::DetachChild(childUid);
        return;
    }
    for (uint32_t i = 0; i < children.GetCount(); ++i)
    {
        if (!(children[i] == childUid))
            continue;
        // Undoes what the flat attach did to the child. The id is removed from the list even when
        // its object no longer exists.
        if (ZPIGObject* child = FromUid(childUid))
        {
            child->parentUid = ZPUID();
            child->attached = false;
            child->InheritParentFlags(nullptr);
        }
        children.RemoveAt(i);
        return;
    }
}

// Hands the ids to the caller and leaves the group empty without deleting the objects. The
// children lose their parent link here, but neither DetachChild nor InheritParentFlags runs, so
// their flags stay as they were.
CDynamicArray<ZPUID> ZPGroup::ReleaseChildren()
{
    CDynamicArray<ZPUID> released(std::move(children));
    children.SetSize(0);
    for (const ZPUID& id : released)
    {
        if (ZPIGObject* child = FromUid(id))
        {
            child->parentUid = ZPUID();
            child->attached = false;
        }
    }
    return released;
}

void ZPGroup::DetachAllChildren()
{
    while (!children.IsEmpty())
    {
        uint32_t before = children.GetCount();
        DetachChild(children[0]);
        // If DetachChild left the list as it was, the entry is dropped by hand; otherwise the loop
        // would meet the same first id forever.
        if (children.GetCount() == before)
            children.RemoveAt(0);
    }
    children.SetSize(0);
}

// ---------------------------------------------------------------------------
// Bounds and picking

void ZPGroup::UpdateBounds()
{
    // The box starts inside out, so the first child with bounds sets both corners. If none has
    // any, hi stays below lo, which the validity test after the loop detects.
    Vector3 lo(1e20f, 1e20f, 1e20f), hi(-1e20f, -1e20f, -1e20f);
    for (const ZPUID& id : children)
    {
        ZPIGObject* child = FromUid(id);
        if (!child)
            continue;
        // Children go first, so a nested group has gathered its own box before it is read here.
        child->UpdateBounds();
        OrientedBox box;
        if (!child->HasBounds() || !child->GetObb(box))
            continue;
        lo.x = std::min(lo.x, box.worldCentre.x - box.worldExtents.x);
        lo.y = std::min(lo.y, box.worldCentre.y - box.worldExtents.y);
        lo.z = std::min(lo.z, box.worldCentre.z - box.worldExtents.z);
        hi.x = std::max(hi.x, box.worldCentre.x + box.worldExtents.x);
        hi.y = std::max(hi.y, box.worldCentre.y + box.worldExtents.y);
        hi.z = std::max(hi.z, box.worldCentre.z + box.worldExtents.z);
    }
    m_boundsValid = hi.x >= lo.x && hi.y >= lo.y && hi.z >= lo.z;
    if (m_boundsValid)
    {
        // Centre and half size come from the world-space corners. Two children spanning 4 to 6 and
        // 8 to 12 on x give lo 4 and hi 12, hence centre 8 and half size 4.
        m_box.localCentre = Vector3((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
        m_box.extents = Vector3((hi.x - lo.x) / 2, (hi.y - lo.y) / 2, (hi.z - lo.z) / 2);
        m_box.Reset();
        m_box.ExtentsInFrame(worldMatrix);
    }
    else
        ObbFromMinMax(m_box, worldMatrix, Vector3(0, 0, 0), Vector3(0, 0, 0));
    UpdateBoundingRadius();
}

void ZPGroup::UpdateBoundingRadius()
{
    const Vector3& c = m_box.worldCentre;
    const Vector3& h = m_box.worldExtents;
    auto length = [&](float x, float y, float z) {
        float dx = position.x - x, dy = position.y - y, dz = position.z - z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    m_radius = std::max(length(c.x - h.x, c.y - h.y, c.z - h.z), length(c.x + h.x, c.y + h.y, c.z + h.z));
}

// Returns true whatever m_boundsValid says, which is why UpdateBounds asks a child for HasBounds
// before it uses the box.
bool ZPGroup::GetObb(OrientedBox& out)
{
    out = m_box;
    return true;
}

bool ZPGroup::IntersectsObb(const OrientedBox& box)
{
    return ObbOverlap(box, m_box);
}

// Sets the group's box from a minimum and a maximum corner and marks it valid; the level entries
// are not touched. The "obbdata" line is read through here, and a later UpdateBounds replaces the
// result.
void ZPGroup::SetLodRange(float minX, float minY, float minZ, float maxX, float maxY, float maxZ)
{
    m_boundsValid = true;
    ObbFromMinMax(m_box, worldMatrix, Vector3(minX, minY, minZ), Vector3(maxX, maxY, maxZ));
    UpdateBoundingRadius();
}

float ZPGroup::RayHitDistance(const Vector3& start, const Vector3& end, Vector3* hit)
{
    if (dwflags & (GOFLAG_NO_PICK | kGroupHidden))
        return -1.0f;
    // Children are tried first, and the group's own box counts only when none of them is hit. The
    // hit point is not requested from that box test.
    const float best = NearestChildHit(nullptr, start, end, hit);
    if (best >= 0.0f)
        return best;
    return m_box.IntersectSegment(start, end, nullptr, true);
}

// Unlike RayHitDistance, this reports only children: a ray that crosses the group's box but misses
// them all does not pick the group.
float ZPGroup::PickByRay(ZPUID& out, const Vector3& start, const Vector3& end, Vector3* hit)
{
    if (dwflags & (GOFLAG_NO_PICK | kGroupHidden))
        return -1.0f;
    return NearestChildHit(&out, start, end, hit);
}

const char* ZPGroup::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kGroupPages);
}

// ---------------------------------------------------------------------------
// Text block

namespace {

ZPGroup& AsGroup(ZPIGObject& object)
{
    return static_cast<ZPGroup&>(object);
}

} // namespace

// RegisterKeywords, ReadGroupKey and WriteToScript all use this one table, so a line added here is
// registered, read and written together.
GoFieldTable ZPGroup::Fields()
{
    static const GoField rows[] = {
        GoSharedUid(),
        // Placed once for both halves of the line: a group's place moves its
        // box and every child it holds.
        GoCustomField(GOKEY_COORDINATES, "coords", GoSharedCoords().write,
                      [](ZPIGObject& o, ZP_PARSER& parser) {
                          Vector3 p, r;
                          ReadCoordinates(parser, p, r);
                          AsGroup(o).Place(p, r);
                          return true;
                      })
            .Unregistered(),
        GoCustomField(
            GOKEY_OBBDATA, "obbdata",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                // The line holds the two corners, not centre and half size: a centre of 1 with
                // half size 2 on x is written as -1 and 3, and the reader builds the box from the
                // corners again.
                const Vector3& c = AsGroup(o).m_box.localCentre;
                const Vector3& h = AsGroup(o).m_box.extents;
                WriteGoLine(o, "obbdata", GoFieldKind::Word,
                            GoWordValue("%f,%f,%f,%f,%f,%f", double(c.x - h.x), double(c.y - h.y),
                                           double(c.z - h.z), double(c.x + h.x), double(c.y + h.y),
                                           double(c.z + h.z)),
                            buffer, length);
            },
            [](ZPIGObject& o, ZP_PARSER& parser) {
                float v[6];
                for (int i = 0; i < 6; ++i)
                {
                    if (i > 0)
                        SkipComma(parser);
                    v[i] = parser.GetFloat();
                }
                AsGroup(o).SetLodRange(v[0], v[1], v[2], v[3], v[4], v[5]);
                return true;
            }),
        GoSharedDwFlags(),
        GoSharedPlvl(),
        GoValueField(GOKEY_LODGROUP, "lodgroup", GoFieldKind::Int)
            .Gets([](const ZPIGObject&, GoValue& v) { v.i[0] = 1; })
            .When([](const ZPIGObject& o) { return static_cast<const ZPGroup&>(o).m_lodGroup; })
            .Reads([](ZPIGObject& o, const GoValue& v) { AsGroup(o).SetLodGroup(v.i[0] == 1); }),
        GoCustomField(
            GOKEY_LODGROUP_RANGE, "lodrange",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                const ZPGroup& self = AsGroup(o);
                if (!self.m_lodGroup)
                    return;
                for (uint32_t i = 0; i < self.m_lods.GetCount(); ++i)
                    WriteGoLine(o, "lodrange", GoFieldKind::Word,
                                GoWordValue("%f,%d", double(self.m_lods[i].distance), self.m_lods[i].child),
                                buffer, length);
            },
            [](ZPIGObject& o, ZP_PARSER& parser) {
                ZPGroup& self = AsGroup(o);
                const float distance = parser.GetFloat();
                SkipComma(parser);
                const int32_t child = parser.GetInt();
                // The first line of a block uses the entry made by the constructor, so only its
                // child index is taken; each later line adds an entry first. The counter then
                // names the entry that receives the child.
                if (self.m_lodCounter > 0)
                    self.AddLodRange(distance);
                self.SetLodRangeChild(self.m_lodCounter, child);
                ++self.m_lodCounter;
                return true;
            })
            .Named("LODGROUP_RANGE"),
        GoSharedAttributes(),
        GoSharedBonesLink(),
        GoCustomField(
            kSceneKeywordResourceFile, "resourcefile",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                const ZPGroup& self = AsGroup(o);
                const char* meshName = self.m_meshId >= 0 && self.m_geometry
                                           ? self.m_geometry->GetMeshNameAt(self.m_meshId)
                                           : nullptr;
                if (!meshName || !meshName[0])
                    return;
                // The path is cut so that it starts at "resources", which makes the line
                // independent of the folder in front: "data/resources/a.x" is written as
                // "resources/a.x". The search starts at the second character, and a name that
                // already begins with the word and has no second match is written whole. The
                // length test keeps that offset inside the text.
                const char* from = std::strlen(meshName) >= 9 ? strcasestr(meshName + 1, "resources") : nullptr;
                WriteGoLine(o, "resourcefile", GoFieldKind::Word,
                            GoWordValue("\"%s\",%d", from ? from : meshName, self.m_meshNode), buffer, length);
            },
            [](ZPIGObject& o, ZP_PARSER& parser) {
                ZPGroup& self = AsGroup(o);
                // The name is copied before the parser moves on to the comma and the number. The
                // cut path points into this copy, so the copy has to live until LoadMesh has been
                // called.
                CString file(parser.GetString());
                SkipComma(parser);
                const int32_t node = parser.GetInt();
                const char* text = file.GetText();
                const char* from = strcasestr(text, "resources");
                // Gives back the mesh held so far, so that a repeated line does not leave a
                // reference behind when the id is overwritten.
                if (self.m_meshId >= 0 && self.m_geometry)
                    self.m_geometry->ReleaseMesh(self.m_meshId);
                self.m_meshId = self.m_geometry ? self.m_geometry->LoadMesh(from ? from : text) : -1;
                self.m_meshNode = node;
                return true;
            })
            .Named("RESOURCE_FILE"),
    };
    return rows;
}

// A "bonesuid" line is kept by its save id until the links resolve it.
bool ZPGroup::ReadGroupKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    // The group's own table is asked first; ReadOwnKey sees only tokens that no row has taken.
    return ReadGoField(Fields(), object, token, parser) || ReadOwnKey(object, token, parser);
}

bool ZPGroup::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                             ZPSceneReader* reader)
{
    SetSelectedFlagLocal(false);
    // Starts the numbering of "lodrange" lines afresh, so that the first one of this block goes to
    // entry 0.
    m_lodCounter = 0;
    return ReadBlock(newUid, parser, links, reader, true, &ZPGroup::ReadGroupKey);
}

bool ZPGroup::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // A group marked as not saved writes nothing and still reports success, so skipping it does
    // not count as a failure.
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "group", buffer, length);
    ZPIGObject::WriteToScript(buffer, length, writer);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}

// ---------------------------------------------------------------------------
// The resource file, the render record, resources and grass

void ZPGroup::SetLinkedResource(void* resource, bool recursive)
{
    // The group copies the contents into its own record instead of keeping the pointer. The cast
    // is unchecked, so the argument must really be a GeometryNodeRecord. With null, the group's
    // record stays as it is, and the call still passes down when recursive is set.
    if (resource)
        Record().CopyFrom(*static_cast<GeometryNodeRecord*>(resource));
    if (!recursive)
        return;
    CDynamicArray<ZPUID> ids;
    for (const ZPUID& child : children)
        ids.Add(child);
    for (const ZPUID& id : ids)
        if (ZPIGObject* child = FromUid(id))
            child->SetLinkedResource(resource, recursive);
}

// Puts the group back at the placement stored in its mesh node, found by mesh id and node index.
// Without a geometry, a mesh or a matching node it returns false and moves nothing.
bool ZPGroup::ResetPosition()
{
    const int32_t ref[2] = {m_meshId, m_meshNode};
    const MeshNode* node = m_geometry && m_meshId >= 0 ? m_geometry->GetMeshPartPlacement(ref) : nullptr;
    if (!node)
        return false;
    SetPosition(node->position);
    SetRotation(node->rotation);
    return true;
}

// The group keeps ownership of the returned item, so the pointer is valid only until that item is
// removed or the contents are deleted.
void* ZPGroup::GetResource(int32_t index)
{
    return index >= 0 && size_t(index) < m_resources.size() ? m_resources[size_t(index)].get() : nullptr;
}

bool ZPGroup::AddResource(void* name)
{
    if (!name || FindTag(static_cast<const char*>(name)) != 0)
        return false;
    m_resources.push_back(std::make_unique<GroupResourceItem>());
    return true;
}

bool ZPGroup::RemoveResource(void* item)
{
    for (size_t i = 0; i < m_resources.size(); ++i)
    {
        if (m_resources[i].get() != item)
            continue;
        // The last item fills the gap, so removal does not keep the order: taking out item 1 of 4
        // moves item 3 to index 1. Indices from FindResource must be looked up again afterwards,
        // and the removed item is destroyed here.
        m_resources[i] = std::move(m_resources.back());
        m_resources.pop_back();
        return true;
    }
    return false;
}

int32_t ZPGroup::FindResource(const char* name)
{
    if (!name)
        return -1;
    // An item without a name is compared as an empty text, because strcasecmp must not be given
    // null. Case is ignored and the first match wins.
    for (size_t i = 0; i < m_resources.size(); ++i)
        if (const char* itemName = m_resources[i]->GetName(); strcasecmp(itemName ? itemName : "", name) == 0)
            return int32_t(i);
    return -1;
}

void ZPGroup::AttachGrassObstacles(const char* fileName)
{
    // Both old obstacles go before the arguments are checked, so a call with a null file name
    // simply removes them.
    m_meshGrass.reset();
    m_groupGrass.reset();
    if (!m_geometry || !fileName)
        return;
    m_meshGrass.reset(m_geometry->CreateMeshGrassObstacle(fileName, worldMatrix));
    m_groupGrass.reset(m_geometry->CreateGroupGrassObstacle(fileName, worldMatrix));
}
