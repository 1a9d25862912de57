/*
 * Builds, edits, draws and saves a rectangular opening between two numbered sectors. Two boxes
 * share one world matrix: a small cube that answers rays and overlap tests, and a flat box with
 * the size of the opening. Position, rotation and size changes pass through setters that place
 * both boxes again and then rebuild what derives from them, the corner outline and the two face
 * normals. One field table serves reading, writing and the editor page, and its readers use the
 * same setters, so loaded and edited values keep that derived state in step.
 */
#include "geometry/zp_go_portal.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "graphics/zp_graphics.h"
#include "Headers/igui.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "script/zp_parser.h"

#include <cstdio>
#include <cstdlib>
#include <strings.h>

// The row of type 12 builds a portal.
ZP_GO_REGISTER_TYPE(ZPPortal, "ZPPortal", 12);

namespace {

// Bit of dwflags that makes RayHitDistance answer a miss before it tests the box.
constexpr uint32_t kNoRayHits = 1u << 18;
// These four ids tie the editor page's boxes to the value rows at the end of Fields().
constexpr int32_t kControlSectorA = 3900;
constexpr int32_t kControlSectorB = 3901;
constexpr int32_t kControlWidth = 3902;
constexpr int32_t kControlHeight = 3903;

// The cast is unchecked. It holds because the rows that use it are handed out by
// ZPPortal::Fields() and run here on portals.
ZPPortal& AsPortal(ZPIGObject& object)
{
    return static_cast<ZPPortal&>(object);
}

const ZPPortal& AsPortal(const ZPIGObject& object)
{
    return static_cast<const ZPPortal&>(object);
}

} // namespace

// Width and height are declared before the boxes, so they hold their values when the body sizes
// the plane box from them.
ZPPortal::ZPPortal(ZP_GEOMETRY* geometry)
    : width(100.0f * g_toolsScale), height(150.0f * g_toolsScale), owner(geometry), graphics(g_graphics)
{
    if (!graphics && g_kernel)
        graphics = static_cast<ZP_GRAPHICS*>(g_kernel->GetService("ZP_GRAPHICS"));
    // Keeps the address of the graphics service's own frustum, not a copy, so DrawOutline tests
    // against its current state. It stays null without graphics.
    if (graphics)
        viewVolume = &graphics->GetFrustum();
    uid.kind = 12;
    plvl = -16;
    dwflags = GOFLAG_VISIBLE;
    name = "";
    // Half the edge of the marker cube: at a tools scale of 1 the cube runs from -2 to 2 on each
    // axis.
    const float s = 2.0f * g_toolsScale;
    boundsBox.SetMinMax(Vector3(-s, -s, -s), Vector3(s, s, s));
    // The opening is centred on the origin and has no depth. At a tools scale of 1 it runs from
    // -50 to 50 in x and from -75 to 75 in y.
    planeBox.SetMinMax(Vector3(-width / 2.0f, -height / 2.0f, 0.0f), Vector3(width / 2.0f, height / 2.0f, 0.0f));
    // Both setters are needed: either one places the boxes and corners, but the normals are
    // computed in SetRotation alone.
    SetPosition(Vector3());
    SetRotation(Vector3());
}

ZPPortal::~ZPPortal()
{
    RemoveFromScene();
}

// The name is compared without regard to case, and a null name gives null. The result is a
// ZPPortal pointer turned into void*, so a caller must cast it back to that same type.
void* ZPPortal::GetInterface(const char* interfaceName)
{
    return interfaceName && strcasecmp(interfaceName, "portal") == 0 ? this : nullptr;
}

void ZPPortal::PlaceBoxes()
{
    // The local placement is multiplied first and the parent's matrix second, which makes position
    // and rotation relative to the parent. Both boxes must get the same matrix, or the marker
    // would part from its opening.
    Matrix4 local;
    MatrixFromEulerAt(rotation, position, local);
    worldMatrix = MatrixMultiply(local, parentMatrix);
    boundsBox.SetTransform(worldMatrix);
    planeBox.SetTransform(worldMatrix);
}

void ZPPortal::SetPosition(const Vector3& p)
{
    // The normals are left alone here, as a move does not turn them. The corners are world points
    // and have to be taken again.
    position = p;
    PlaceBoxes();
    ComputeCorners();
}

void ZPPortal::SetRotation(const Vector3& r)
{
    rotation = r;
    // Must come before the normals, which are read out of the worldMatrix it builds.
    PlaceBoxes();
    normalA = Vec3TransformDirection(Vector3(0.0f, 0.0f, 1.0f), worldMatrix);
    normalB = Vec3TransformDirection(Vector3(0.0f, 0.0f, -1.0f), worldMatrix);
    // Brings the normals back to unit length if the matrix carries a scale, since DrawOutline
    // multiplies them by a length.
    Vec3Normalize(normalA);
    Vec3Normalize(normalB);
    ComputeCorners();
}

void ZPPortal::ComputeCorners()
{
    // The box's outline: the near face, down to the far face, round it, and
    // the three remaining side edges.
    static const int kOrder[16] = {0, 1, 2, 3, 0, 4, 5, 6, 7, 4, 5, 1, 2, 6, 7, 3};
    for (int i = 0; i < 16; ++i)
        corners[i] = planeBox.GetCorner(kOrder[i]);
    // The count stays 4 although sixteen points are filled. The first four are box corners 0 to 3,
    // a single face.
    cornerCount = 4;
}

// Changes the box's local size while keeping it at its place in the world. The world centre moves
// by the shift of the local centre, turned along the box's axes. Both sizes are symmetric about
// the origin, so that shift comes out as zero here.
void ZPPortal::ResizePlaneBox()
{
    const Vector3 oldCentre = planeBox.localCentre;
    planeBox.SetMinMax(Vector3(-width / 2.0f, -height / 2.0f, 0.0f), Vector3(width / 2.0f, height / 2.0f, 0.0f));
    const Vector3 moved = planeBox.localCentre - oldCentre;
    planeBox.worldCentre =
        planeBox.worldCentre + planeBox.axis[0] * moved.x + planeBox.axis[1] * moved.y + planeBox.axis[2] * moved.z;
    // The world extents depend on the new size, so they are refreshed after the centre is final.
    planeBox.UpdateWorldExtents();
}

void ZPPortal::SetWidth(float value)
{
    width = value;
    // The box must have its new size before the setters below run, because ComputeCorners reads
    // the corners from it.
    ResizePlaneBox();
    SetPosition(position);
    SetRotation(rotation);
}

void ZPPortal::SetHeight(float value)
{
    height = value;
    ResizePlaneBox();
    SetPosition(position);
    SetRotation(rotation);
}

void ZPPortal::AddToScene()
{
    if (owner)
        owner->AddObjectToScene(this, -1);
}

void ZPPortal::RemoveFromScene()
{
    if (owner)
        owner->RemoveObjectFromScene(this, 0);
}

// Tests the marker cube, not the opening, so a ray through the middle of a wide portal can hit
// while one near its edge misses.
float ZPPortal::RayHitDistance(const Vector3& start, const Vector3& end, Vector3* hit)
{
    if (dwflags & kNoRayHits)
        return -1.0f;
    const float d = boundsBox.IntersectSegment(start, end, hit, true);
    // Folds any negative answer into exactly -1, the same value the flag test gives.
    return d >= 0.0f ? d : -1.0f;
}

bool ZPPortal::IntersectsObb(const OrientedBox& box)
{
    return ObbOverlap(box, boundsBox);
}

bool ZPPortal::GetObb(OrientedBox& out)
{
    out = boundsBox;
    return true;
}

float ZPPortal::GetBoundingRadius()
{
    // A fixed radius that does not follow width or height. It encloses the marker cube, whose half
    // diagonal is about 3.46 times the tools scale.
    return 10.0f * g_toolsScale;
}

const char* ZPPortal::GetEditorScrollName(int32_t index)
{
    static const char* const kPages[] = {"system\\tools\\scrollportal.rs"};
    return GoEditorScrollName(index, kPages);
}

void ZPPortal::DrawOutline()
{
    if (!graphics)
        return;
    // Culling uses the opening's box, so the marker cube and the normals vanish together with it.
    if (viewVolume && !viewVolume->TestBox(planeBox, false))
        return;
    // The corners and normals are already in world space, so the world matrix has to be the
    // identity or they would be transformed twice.
    graphics->SetWorldMatrix(Matrix4());
    if (!(dwflags & GOFLAG_VISIBLE))
        return;
    for (const OrientedBox* box : {&boundsBox, &planeBox})
    {
        Vector3 points[8];
        for (int i = 0; i < 8; ++i)
            points[i] = box->GetCorner(i);
        graphics->DrawBoxOutline(points, nullptr);
    }
    // Row 3 of the world matrix is its translation, the point both normal lines start from.
    const Vector3 at = worldMatrix.GetRow(3);
    const float length = 0.6f * planeBox.extents.x;
    const Vector3 a = at + normalA * length, b = at + normalB * length;
    // Normal A is drawn in red and normal B in green, which tells the two sides apart.
    graphics->DrawLine3D(at.x, at.y, at.z, a.x, a.y, a.z, 0xFFFF0000u);
    graphics->DrawLine3D(at.x, at.y, at.z, b.x, b.y, b.z, 0xFF00FF00u);
}

// ---------------------------------------------------------------------------
// The portal block

GoFieldTable ZPPortal::Fields()
{
    // Built once, on the first call. The order of the rows is the order of the lines in a written
    // block.
    static const GoField rows[] = {
        // The two sectors the portal joins and its size, on one line.
        GoCustomField(
            GOKEY_SECTOR, "sector",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                const ZPPortal& portal = AsPortal(o);
                char text[160];
                // Gives text such as "3,4,100.000000,150.000000". Two integers of 11 characters,
                // two floats of at most 47, three commas and the terminator need 120 bytes, so 160
                // hold any finite size.
                std::snprintf(text, sizeof text, "%d,%d,%f,%f", portal.sectorA, portal.sectorB,
                              double(portal.width), double(portal.height));
                GoValue value;
                value.text = text;
                WriteGoLine(o, "sector", GoFieldKind::Word, value, buffer, length);
            },
            [](ZPIGObject& o, ZP_PARSER& parser) {
                ZPPortal& portal = AsPortal(o);
                // Reads in the order the writer above uses, and each bare GetToken steps over one
                // comma. The size goes through the setters, so the plane box is rebuilt wherever
                // this line stands relative to the coordinates.
                portal.SetSectorA(parser.GetInt());
                parser.GetToken();
                portal.SetSectorB(parser.GetInt());
                parser.GetToken();
                portal.SetWidth(parser.GetFloat());
                parser.GetToken();
                portal.SetHeight(parser.GetFloat());
                return true;
            })
            .Unregistered(),
        GoSharedUid(),
        GoSharedDwFlags(),
        GoSharedCoords(),
        GoSharedAttributes(),
        GoSharedBonesLink(),
        // The editor page's boxes of the sector line's values, set as their
        // texts read.
        GoValueField(0, nullptr, GoFieldKind::Int)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.i[0] = AsPortal(o).sectorA; })
            .Reads([](ZPIGObject& o, const GoValue& v) {
                // A text that does not start with a number reads as sector 0, which differs from
                // the -1 a new portal holds.
                AsPortal(o).SetSectorA(int32_t(std::strtol(v.text.GetText(), nullptr, 10)));
            })
            .Edit(kControlSectorA),
        GoValueField(0, nullptr, GoFieldKind::Int)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.i[0] = AsPortal(o).sectorB; })
            .Reads([](ZPIGObject& o, const GoValue& v) {
                AsPortal(o).SetSectorB(int32_t(std::strtol(v.text.GetText(), nullptr, 10)));
            })
            .Edit(kControlSectorB),
        GoValueField(0, nullptr, GoFieldKind::Float)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.f[0] = AsPortal(o).width; })
            .Reads([](ZPIGObject& o, const GoValue& v) {
                // The setter, not the member, is used so that the box and corners follow the edit.
                // A text without a leading number gives a width of 0.
                AsPortal(o).SetWidth(std::strtof(v.text.GetText(), nullptr));
            })
            .Edit(kControlWidth),
        GoValueField(0, nullptr, GoFieldKind::Float)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.f[0] = AsPortal(o).height; })
            .Reads([](ZPIGObject& o, const GoValue& v) {
                AsPortal(o).SetHeight(std::strtof(v.text.GetText(), nullptr));
            })
            .Edit(kControlHeight),
    };
    return rows;
}

bool ZPPortal::ReadPortalKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    // ReadBlock offers each key at the block's own level to this hook first. That is how "sector"
    // reaches the portal's row instead of ReadSharedKey, which would take one integer and drop it.
    // False passes the key on.
    return ReadGoField(Fields(), object, token, parser);
}

bool ZPPortal::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                              ZPSceneReader* reader)
{
    SetSelectedFlag(false, false);
    // The false says the block has no animation lines, which matches WriteToScript below.
    // ReadBlock adds the portal to the scene before it reads the keys.
    return ReadBlock(newUid, parser, links, reader, false, &ZPPortal::ReadPortalKey);
}

bool ZPPortal::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // Skipping an unsaved portal counts as success and leaves the buffer untouched.
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "portal", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}

void ZPPortal::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoBlockKeywords(parser);
}

// ---------------------------------------------------------------------------
// Editor panel

void ZPPortal::FillEditorPanel(int32_t panel)
{
    FillGoFieldControls(Fields(), *this, panel);
}

bool ZPPortal::OnEditorEvent(int32_t message, int32_t control, int32_t id, int32_t b)
{
    // The result of the field event is not passed on; the portal answers false to each message.
    OnGoFieldEvent(Fields(), *this, message, control, id, b);
    return false;
}
