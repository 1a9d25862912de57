#include "objects/model/zp_go_locator.h"

#include "geometry/zp_geometry.h"
#include "kernel/math/zp_angle.h"
#include "kernel/zp_globals.h"
#include "script/zp_parser.h"

#include <strings.h>

ZP_GO_REGISTER_CLASS(ZPLocator, "ZPLocator");

namespace {

ZPIGObject* MakeLocator(ZP_GEOMETRY* owner)
{
    return new ZPLocator(owner);
}

// The row of type 7 builds a locator.
const bool s_locatorRow = (ZP_GEOMETRY::SetTypeConstructor(7, &MakeLocator), true);

constexpr uint32_t kLocatorHidden = 1u << 24;
constexpr int32_t kLocatorKeywordSector = 52;

const char* const kLocatorScrollNames[4] = {
    "system\\tools\\scrollcommon.rs",
    "system\\tools\\scrollattr.rs",
    "system\\tools\\scrolllink.rs",
    "system\\tools\\scrolltech.rs",
};

} // namespace

ZPLocator::ZPLocator(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "ZPLocator"), m_owner(owner)
{
    const float s = g_toolsScale;
    m_box.Reset();
    m_box.SetMinMax(Vector3(-s, -s, -s), Vector3(s, s, s));
    uid.kind = 7;
    name = "";
    dwflags = 0;
    SetPosition(Vector3(0.0f, 0.0f, 0.0f));
}

ZPLocator::~ZPLocator()
{
    DeleteChildren();
}

void ZPLocator::DeleteChildren()
{
    RemoveFromScene();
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
    return index >= 0 && index < 4 ? kLocatorScrollNames[index] : nullptr;
}

void ZPLocator::TakeModelNode(const ModelRecord& model, int32_t nodeIndex)
{
    if (nodeIndex < 0 || uint32_t(nodeIndex) >= model.nodes.GetCount())
        return;
    const ModelItem& node = model.nodes[uint32_t(nodeIndex)];
    position = node.position;
    worldMatrix = node.matrix;
    m_box.SetTransform(worldMatrix);
}

// ---------------------------------------------------------------------------
// Text block

void ZPLocator::RegisterKeywords(ZP_PARSER& parser)
{
    static const struct
    {
        int32_t id;
        const char* word;
        const char* tokenName;
    } kKeywords[] = {
        {57, "bonesuid", "BONESUID"}, {58, "coords", "COORDINATES"},  {56, "uid", "UID"},
        {60, "child", "CHILD"},       {55, "attr", "GOATTRIBUTE"},    {54, "dwflags", "DWORDFLAGS"},
        {52, "sector", "SECTOR"},     {53, "plvl", "PROCESS_LEVEL"},  {64, "boneslink", "BONESLINK"},
    };
    for (const auto& keyword : kKeywords)
        parser.AddKeyword(keyword.id, keyword.word, keyword.tokenName);
}

bool ZPLocator::ReadLocatorKey(ZPIGObject&, int32_t token, ZP_PARSER& parser)
{
    if (token != kLocatorKeywordSector)
        return false;
    parser.GetInt();
    return true;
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
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteLine(buffer, length, "locator \"%s\" \n{", name.GetText());
    WriteLine(buffer, length, "\tuid %d %d", int32_t(uid.serial), int32_t(uid.object));
    WriteLine(buffer, length, "\tcoords %f,%f,%f,%f,%f,%f", double(position.x), double(position.y),
              double(position.z), double(rotation.x), double(rotation.y), double(rotation.z));
    WriteLine(buffer, length, "\tdwflags %d", int32_t(dwflags));
    if (plvl != -1)
        WriteLine(buffer, length, "\tplvl %d", plvl);
    WriteAttributeLines(buffer, length);
    if (!bonesLink.IsEmpty())
        WriteLine(buffer, length, "\tboneslink \"%s\"", bonesLink.GetText());
    WriteChildBlocks(buffer, length, writer);
    WriteText("}\r\n", buffer, length, 0);
    WriteText("\r\n", buffer, length, 0);
    return true;
}
