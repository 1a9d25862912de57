/*
 * Bends a line effect's ribbons like a trailing wing by simulating a chain of joints in world
 * space. Each Process call takes the new world matrix, pulls the joints toward their rest places
 * on springs and restores their spacing before the base line advances. Render sets the view and
 * spacing constants, and the joint matrices follow from OnNormalShaderBound while DrawLine runs.
 * The ribbon ends and the joint arrays are set up in Reset, so a new wing length or matrix count
 * needs another Reset.
 */
#include "objects/effects/zp_go_wing.h"

#include "geometry/zp_go_fields.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_standard_constants.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "script/zp_parser.h"

#include <cmath>

ZP_GO_REGISTER_CLASS(ZPGoWing, "ZPGoWing");

namespace {

constexpr int32_t kKeyWingLength = 391;

const char* const kWingFragments[] = {"fsh_line2_transform_wing", "fsh_line2_uv", "fsh_line2_color",
                                      "fsh_line2_final", nullptr};
const char* const kWingDistortFragments[] = {"fsh_line2_transform_wing", "fsh_line2_uv", "fsh_line2_color",
                                             "fsh_line2_final_dist", nullptr};

Vector3 NormalizedIfLong(const Vector3& v)
{
    // A zero vector comes back unchanged, so two joints at the same place cause no division by
    // zero.
    const float length = Vec3Length(v);
    return length > 0.0f ? v * (1.0f / length) : v;
}

} // namespace

ZPGoWing::ZPGoWing(ZP_GEOMETRY* owner) : ZPGoLine2(owner)
{
    uid.kind = WING_OBJECT_KIND;
    ZPGoWing::CreateShaders();
    wingLength = 5.0f;
    Reset();
}

void ZPGoWing::CreateShaders()
{
    LinkShaders(kWingFragments, kWingDistortFragments);
}

const char* ZPGoWing::GetEditorScrollName(int32_t index)
{
    return index == 8 ? "system\\tools\\scrollwing.rs" : ZPGoLine2::GetEditorScrollName(index);
}

void ZPGoWing::Reset()
{
    fromPosition = Vector3(wingLength, 0.0f, 0.0f);
    toPosition = Vector3();
    Rebuild(true);
    const uint32_t n = uint32_t(matrixCount);
    joints.assign(n, Vector3());
    velocities.assign(n, Vector3());
    // Joint i starts at i * wingLength / n along x: with length 5 and n = 10 the joints stand at
    // 0, 0.5 and so on up to 4.5, one spacing short of the tip.
    for (uint32_t i = 0; i < n; ++i)
        joints[i] = Vec3TransformPoint(Vector3(float(i) * wingLength / float(n), 0.0f, 0.0f), lastWorldMatrix);
}

void ZPGoWing::UpdateJoints(float dt)
{
    const size_t n = joints.size();
    if (n == 0)
        return;
    const float length = wingLength;
    restPositions.resize(n);
    for (size_t i = 0; i < n; ++i)
        restPositions[i] = Vector3(float(i) * length / float(matrixCount), 0.0f, 0.0f);
    const size_t count = velocities.size();
    for (size_t i = 0; i < count && i < n; ++i)
    {
        // The pull weakens from root to tip: with 10 joints the first has 0.9 cubed = 0.729 and
        // the last has 0, so only the spacing pass below drags that one along.
        const float loose = 1.0f - float(i + 1) / float(count);
        const float stiffness = loose * loose * loose;
        const Vector3 target = Vec3TransformPoint(restPositions[i], lastWorldMatrix);
        velocities[i] += (target - joints[i]) * (dt * stiffness * 100.0f);
    }
    for (size_t i = 0; i < n && i < count; ++i)
        joints[i] += velocities[i] * dt;
    // The root is pinned to the object before the spacing pass, because every later joint is
    // placed from the one before it.
    joints[0] = Vec3TransformPoint(restPositions[0], lastWorldMatrix);
    const float spacing = length / float(n);
    for (size_t i = 1; i < n; ++i)
    {
        // Keeps the direction to the previous joint but forces the distance: with spacing 0.5, a
        // joint 2 units from its neighbour moves in to 0.5. Its velocity is left as it was.
        const Vector3 e = NormalizedIfLong(joints[i - 1] - joints[i]);
        joints[i] = joints[i - 1] - e * spacing;
    }
}

void ZPGoWing::Process()
{
    lastWorldMatrix = worldMatrix;
    // Without a kernel the step is 0: the springs stand still, yet the root and the spacing still
    // follow the new matrix.
    UpdateJoints(g_kernel ? g_kernel->GetTimeStep() : 0.0f);
    Advance();
}

Matrix4 ZPGoWing::JointMatrix(uint32_t index) const
{
    Matrix4 m;
    if (index + 1 >= joints.size())
        return m;
    // The frame is taken round the z axis: one taken round the x axis has
    // no y at all while the wing rests along x, and the ribbon would fold
    // into a line. At rest every joint's frame is the identity.
    const Vector3 x = NormalizedIfLong(joints[index + 1] - joints[index]);
    const Vector3 y = NormalizedIfLong(Vec3Cross(Vector3(0.0f, 0.0f, 1.0f), x));
    const Vector3 z = NormalizedIfLong(Vec3Cross(x, y));
    m.SetRow(0, x);
    m.SetRow(1, y);
    m.SetRow(2, z);
    m.SetRow(3, joints[index]);
    return m;
}

void ZPGoWing::Render()
{
    if (!normalVertexShader || !g_graphics || paused)
        return;
    // No world matrix goes in, since the joint matrices already carry world positions.
    Matrix4 viewProjection = MatrixMultiply(g_graphics->GetViewMatrix(), g_graphics->GetProjectionMatrix());
    MatrixTranspose(viewProjection);
    if (const int32_t id = FindStandardShaderConstant("mViewProjTranspose"); id >= 0)
        g_graphics->SetShaderConstant(id, ZPShaderValue::Matrix(viewProjection));
    if (const int32_t id = FindStandardShaderConstant("vWing"); id >= 0)
        g_graphics->SetShaderConstant(id, ZPShaderValue::Vector(wingLength / float(matrixCount), 0.0f, 0.0f, 1.0f));
    // The joints go straight to the device's registers once the program is
    // bound, where the spell line's drawing binds it.
    DrawLine();
}

void ZPGoWing::OnNormalShaderBound()
{
    IDirect3DDevice9* device = g_graphics->GetDevice();
    const int32_t base = g_graphics->GetShaderConstantRegister(normalVertexShader, "mWorldArrayTranspose");
    if (!device || base < 0)
        return;
    // n joints give n - 1 matrices of four registers each, so joint 2 starts at base + 8; the last
    // joint has no successor to aim at.
    for (uint32_t i = 0; i + 1 < joints.size(); ++i)
    {
        Matrix4 m = JointMatrix(i);
        MatrixTranspose(m);
        device->SetVertexShaderConstantF(uint32_t(base) + 4 * i, m.m, 4);
    }
}

GoFieldTable ZPGoWing::Fields()
{
    using W = ZPGoWing;
    static const GoField rows[] = {
        GoMemberField<&W::wingLength>(kKeyWingLength, "lenwing"),
        GoSharedAttributes(),
        GoSharedBonesLink(),
    };
    return rows;
}

bool ZPGoWing::ReadWingKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), object, token, parser) || static_cast<ZPGoWing&>(object).ReadKeyword(token, parser);
}

void ZPGoWing::RegisterKeywords(ZP_PARSER& parser)
{
    ZPGoLine2::RegisterKeywords(parser);
    RegisterGoFields(Fields(), parser);
}

bool ZPGoWing::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                              ZPSceneReader* reader)
{
    if (!LoadBlock(newUid, parser, links, reader, "zp_go_wing", &ZPGoWing::ReadWingKey))
        return false;
    // Reset puts the joints through lastWorldMatrix, so the loaded matrix must be copied first or
    // the wing would start at the old place.
    lastWorldMatrix = worldMatrix;
    Reset();
    return true;
}

bool ZPGoWing::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // An object with bit 22 set is left out of the script, and that counts as success.
    if (dwflags & (1u << 22))
        return true;
    WriteGoBlockHeader(*this, "\tgoclass \"ZPGoWing\"", buffer, length);
    WriteBody(buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}
