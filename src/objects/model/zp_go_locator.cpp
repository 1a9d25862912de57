/*
 * Keeps a point of the scene as a position and three angles, and derives from them the world
 * matrix that its box and its children follow. SetPosition and SetRotation store their value and
 * go through Compose, which brings matrix, box and children up to date in that order.
 * TakeModelNode bypasses Compose and takes a finished matrix from a loaded model. Keyword
 * registration, block reader and block writer share the table in Fields, so a line added there
 * reaches the three of them.
 */
#include "objects/model/zp_go_locator.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "kernel/math/zp_angle.h"
#include "kernel/zp_globals.h"
#include "script/zp_parser.h"

#include <strings.h>

namespace {

constexpr uint32_t kLocatorKind = 7;
constexpr uint32_t kLocatorHidden = 1u << 24;

const char* const kLocatorPages[] = {"system\\tools\\scrolltech.rs"};

} // namespace

ZP_GO_REGISTER_TYPE(ZPLocator, "ZPLocator", kLocatorKind);

ZPLocator::ZPLocator(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "ZPLocator"), m_owner(owner)
{
    const float s = g_toolsScale;
    m_box.Reset();
    m_box.SetMinMax(Vector3(-s, -s, -s), Vector3(s, s, s));
    uid.kind = kLocatorKind;
    name = "";
    dwflags = 0;
    // This runs Compose, which places the box, so the box needs its extents before it.
    SetPosition(Vector3(0.0f, 0.0f, 0.0f));
}

ZPLocator::~ZPLocator()
{
    DeleteChildren();
}

void ZPLocator::DeleteChildren()
{
    RemoveFromScene();
    // The ids are copied first, as DeleteObject may take a child out of the list while it is being
    // walked.
    CDynamicArray<ZPUID> ids;
    for (const ZPUID& child : children)
        ids.Add(child);
    for (const ZPUID& child : ids)
        if (m_owner && FromUid(child))
            m_owner->DeleteObject(child);
}

void* ZPLocator::GetInterface(const char* interfaceName)
{
    if (!interfaceName)
        return nullptr;
    if (strcasecmp(interfaceName, "locator") == 0)
        return this;
    if (strcasecmp(interfaceName, MODEL_TARGET_INTERFACE) == 0)
        return static_cast<ModelLoadTarget*>(this);
    return nullptr;
}

void ZPLocator::Compose()
{
    Matrix4 local;
    MatrixFromEuler(local, rotation.x, rotation.y, rotation.z, position.x, position.y, position.z);
    worldMatrix = MatrixMultiply(local, parentMatrix);
    m_box.SetTransform(worldMatrix);
    UpdateChildTransforms();
}

void ZPLocator::SetPosition(const Vector3& p)
{
    position = p;
    Compose();
}

void ZPLocator::SetRotation(const Vector3& r)
{
    rotation = r;
    WrapAngles2Pi(rotation);
    Compose();
}

float ZPLocator::RayHitDistance(const Vector3& start, const Vector3& end, Vector3* hit)
{
    if (dwflags & GOFLAG_NO_PICK)
        return -1.0f;
    // With the last argument false the answer is used as a fraction of the segment: 0.25 from x =
    // 0 to x = 8 puts the hit at x = 2. The value returned below comes from the second call, with
    // true.
    float t = m_box.IntersectSegment(start, end, nullptr, false);
    if (t < 0.0f)
        return -1.0f;
    if (hit)
        *hit = Vector3(start.x + (end.x - start.x) * t, start.y + (end.y - start.y) * t,
                       start.z + (end.z - start.z) * t);
    return m_box.IntersectSegment(start, end, nullptr, true);
}

float ZPLocator::PickByRay(ZPUID& out, const Vector3& start, const Vector3& end, Vector3* hit)
{
    // A hidden or unpickable locator answers for its children too: none of them is asked.
    if (dwflags & (GOFLAG_NO_PICK | kLocatorHidden))
        return -1.0f;
    return NearestChildHit(&out, start, end, hit);
}

bool ZPLocator::IntersectsObb(const OrientedBox& box)
{
    return ObbOverlap(box, m_box);
}

bool ZPLocator::GetObb(OrientedBox& out)
{
    out = m_box;
    return true;
}

float ZPLocator::GetBoundingRadius()
{
    return 2.0f * g_toolsScale;
}

const char* ZPLocator::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kLocatorPages);
}

void ZPLocator::TakeModelNode(const ModelRecord& model, int32_t nodeIndex)
{
    // An index outside the model's nodes leaves the placement as it was.
    if (nodeIndex < 0 || uint32_t(nodeIndex) >= model.nodes.GetCount())
        return;
    const ModelItem& node = model.nodes[uint32_t(nodeIndex)];
    position = node.position;
    // The node's matrix is taken as the world matrix without Compose, so parentMatrix plays no
    // part here.
    worldMatrix = node.matrix;
    m_box.SetTransform(worldMatrix);
}

// ---------------------------------------------------------------------------
// Text block

GoFieldTable ZPLocator::Fields()
{
    static const GoField rows[] = {
        GoSharedUid(),     GoSharedCoords(),     GoSharedDwFlags(),
        GoSharedPlvl(),    GoSharedAttributes(), GoSharedBonesLink(),
    };
    return rows;
}

void ZPLocator::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoBlockKeywords(parser);
    RegisterGoFields(Fields(), parser);
}

// Every line of the block is a shared one: the shared reader takes them all,
// a "bonesuid" line through the scene reader's bones.
bool ZPLocator::ReadLocatorKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), object, token, parser);
}

bool ZPLocator::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                               ZPSceneReader* reader)
{
    // Visible comes with the block reader; a "dwflags" line replaces both.
    SetSelectedFlagLocal(true);
    SetVisibleLocal(true);
    return ReadBlock(newUid, parser, links, reader, false, &ZPLocator::ReadLocatorKey);
}

bool ZPLocator::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // An object marked as not saved writes nothing and still reports success.
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "locator", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}
