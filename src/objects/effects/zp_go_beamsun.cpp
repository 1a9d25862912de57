#include "objects/effects/zp_go_beamsun.h"

#include "base/crt_rand.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "graphics/zp_standard_constants.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "script/zp_parser.h"

#include <cmath>
#include <cstring>
#include <strings.h>

ZP_GO_REGISTER_CLASS(ZPGoBeamSun, "ZPGoBeamSun");

namespace {

ZPIGObject* MakeBeamSun(ZP_GEOMETRY* owner)
{
    auto* beams = new ZPGoBeamSun(owner);
    beams->name = "?";
    return beams;
}

// The row of type 27 builds sun beams.
const bool s_beamSunRow = (ZP_GEOMETRY::SetTypeConstructor(27, &MakeBeamSun), true);

constexpr int32_t kBeamSamples = 20;
constexpr int32_t kDefaultBeams = 40;
constexpr const char* kBeamShader = "System\\Shaders\\BeamSunVS.fx";

enum : int32_t
{
    kBeamKeyTexture = 106,
    kBeamKeyAge = 107,
    kBeamKeyTimeResp = 108,
    kBeamKeyTimeRespRandom = 109,
    kBeamKeyLoop = 110,
    kBeamKeyBeamNum = 111,
    kBeamKeySystemAge = 112,
    kBeamKeyRandomRadius0 = 113,
    kBeamKeyRandomRadius1 = 114,
    kBeamKeyTech = 211,
};

const char* const kBeamPages[] = {"system\\tools\\scrolltech.rs", "system\\tools\\scrollbeamsun.rs"};

const D3DVERTEXELEMENT9 kBeamElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    {0, 24, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 2},
    {0, 28, D3DDECLTYPE_UBYTE4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0},
    {0, 32, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    D3DDECL_END(),
};

const float kBeamCorners[16] = {0, 0, -1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 0, 1, -1, 0};
const uint8_t kBeamCornerOrder[6] = {1, 0, 3, 1, 3, 2};

float Unit()
{
    return float(crt_rand()) / 32767.0f;
}

uint32_t Byte(float v)
{
    const float scaled = v * 255.0f;
    return std::isfinite(scaled) && std::fabs(scaled) < 2.0e9f ? uint32_t(int32_t(scaled)) & 0xFFu : 0u;
}

} // namespace

ZPGoBeamSun::ZPGoBeamSun(ZP_GEOMETRY* geometryOwner) : owner(geometryOwner)
{
    uid.kind = kKind;
    className = "ZPGoBeamSun";
    techniqueName = "particles";
    tracks.Add("Radius0", 0.0f);
    tracks.Add("Radius1");
    tracks.Add("Alpha");
    tracks.Add("Red", 255.0f, 0.0f, 255.0f);
    tracks.Add("Green", 255.0f, 0.0f, 255.0f);
    tracks.Add("Blue", 255.0f, 0.0f, 255.0f);
    tracks.Add("Width", 0.05f);
    tracks.Add("SystemAngleX");
    tracks.Add("SystemAngleY");
    tracks.Resample(kBeamSamples);
    SetBeamCount(kDefaultBeams);
    SetSceneList(owner, 1);
    // The device resources come with the object, so a new one draws at once.
    CreateResources();
}

ZPGoBeamSun::~ZPGoBeamSun()
{
    if (texture)
        texture->Release();
    texture = nullptr;
    ReleaseResources();
    if (vertexBuffer && g_graphics)
        g_graphics->ReleaseVertexBuffer(vertexBuffer);
    vertexBuffer = nullptr;
}

void ZPGoBeamSun::CreateBuffer()
{
    if (!g_graphics || bufferCapacity == 0)
        return;
    if (vertexBuffer)
        g_graphics->ReleaseVertexBuffer(vertexBuffer);
    vertexBuffer = nullptr;
    g_graphics->CreateVertexBuffer(bufferCapacity * kBeamBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                   D3DPOOL_DEFAULT, vertexBuffer, "zp_go_beamsun", __LINE__);
}

void ZPGoBeamSun::SetBeamCount(int32_t count)
{
    if (count < 0)
        count = 0;
    if (count > kMaxBeams)
        count = kMaxBeams;
    beams.resize(size_t(count));
    if (bufferCapacity < uint32_t(count))
    {
        if (vertexBuffer && g_graphics)
            g_graphics->ReleaseVertexBuffer(vertexBuffer);
        vertexBuffer = nullptr;
        bufferCapacity = uint32_t(count);
        CreateBuffer();
    }
}

void ZPGoBeamSun::CreateResources()
{
    if (resourcesCreated)
        return;
    resourcesCreated = true;
    if (!g_graphics)
        return;
    if (bufferCapacity != 0)
        CreateBuffer();
    declaration.Create(kBeamElements);
    if (!declaration.GetDeclaration())
        return;
    vertexShader = g_graphics->LoadVertexShader(kBeamShader, nullptr);
    cornerRegister = vertexShader ? g_graphics->GetShaderConstantRegister(vertexShader, "vSpriteCorners") : -1;
}

void ZPGoBeamSun::ReleaseResources()
{
    if (!resourcesCreated)
        return;
    resourcesCreated = false;
    declaration.Release();
    if (vertexShader)
        vertexShader->Release();
    vertexShader = nullptr;
    if (vertexBuffer && g_graphics)
        g_graphics->ReleaseVertexBuffer(vertexBuffer);
    vertexBuffer = nullptr;
}

void ZPGoBeamSun::SetTexture(const char* name)
{
    if (texture)
        texture->Release();
    texture = nullptr;
    textureName = name ? name : "";
    if (name && *name && g_graphics)
        texture = g_graphics->LoadTexture(name, nullptr, false, false);
}

void ZPGoBeamSun::SetTechnique(const char* name, bool)
{
    techniqueName = name ? name : "";
    if (g_graphics)
        techniqueHandle = g_graphics->FindTechnique(techniqueName.GetText());
}

void ZPGoBeamSun::DrawInterval()
{
    emissionInterval = emissionBase + emissionSpread * Unit();
}

void ZPGoBeamSun::Play()
{
    if (paused)
    {
        paused = false;
        usedCount = 0;
        systemTime = 0.0f;
    }
}

void ZPGoBeamSun::Pause()
{
    paused = true;
}

void ZPGoBeamSun::Stop()
{
    const size_t count = beams.size();
    beams.assign(count, SunBeam());
    emissionTimer = 0.0f;
    DrawInterval();
    paused = true;
}

uint32_t ZPGoBeamSun::AliveCount() const
{
    uint32_t n = 0;
    for (const SunBeam& beam : beams)
        n += beam.alive ? 1u : 0u;
    return n;
}

void ZPGoBeamSun::Emit()
{
    for (;;)
    {
        emissionTimer -= emissionInterval;
        if (beams.size() <= usedCount)
        {
            emissionTimer = 0.0f;
            return;
        }
        for (SunBeam& beam : beams)
        {
            if (beam.alive)
                continue;
            ++usedCount;
            ++emittedTotal;
            beam.alive = true;
            beam.age = 0.0f;
            beam.directionX = float(crt_rand()) * 2.0f / 32767.0f - 1.0f;
            beam.directionY = float(crt_rand()) * 2.0f / 32767.0f - 1.0f;
            beam.radiusFactor0 = 1.0f + radiusRandomness0 * (Unit() - 0.5f);
            beam.radiusFactor1 = 1.0f + radiusRandomness1 * (Unit() - 0.5f);
            if (emissionTimer < 0.0f || emissionInterval == 0.0f)
            {
                DrawInterval();
                emissionTimer = 0.0f;
                return;
            }
            break;
        }
        if (emissionTimer <= 0.0f || emissionInterval == 0.0f)
        {
            emissionTimer = 0.0f;
            return;
        }
    }
}

void ZPGoBeamSun::Step(float dt)
{
    systemTime += dt;
    if (systemTime > systemPeriod)
        systemTime = 0.0f;
    const float u = systemPeriod != 0.0f ? systemTime / systemPeriod : 0.0f;
    spreadAngleX = tracks.Evaluate("SystemAngleX", u);
    spreadAngleY = tracks.Evaluate("SystemAngleY", u);
    if (!paused)
    {
        emissionTimer += dt;
        if (emissionTimer >= emissionInterval)
            Emit();
    }
    const float ageStep = beamLife != 0.0f ? dt / beamLife : 2.0f;
    for (SunBeam& beam : beams)
    {
        if (!beam.alive)
            continue;
        beam.age += ageStep;
        if (beam.age > 1.0f)
        {
            beam.alive = false;
            if (loop && usedCount > 0)
                --usedCount;
            continue;
        }
        beam.radius0 = tracks.Evaluate("Radius0", beam.age) * beam.radiusFactor0;
        beam.radius1 = tracks.Evaluate("Radius1", beam.age) * beam.radiusFactor1;
        beam.alpha = tracks.Evaluate("Alpha", beam.age);
        beam.red = tracks.Evaluate("Red", beam.age) / 255.0f;
        beam.green = tracks.Evaluate("Green", beam.age) / 255.0f;
        beam.blue = tracks.Evaluate("Blue", beam.age) / 255.0f;
        beam.width = tracks.Evaluate("Width", beam.age);
    }
}

void ZPGoBeamSun::FillVertexBuffer()
{
    if (!vertexBuffer)
        return;
    primitiveCount = 2 * AliveCount();
    if (primitiveCount == 0)
        return;
    if (primitiveCount > 2 * bufferCapacity)
    {
        primitiveCount = 0;
        return;
    }
    void* memory = nullptr;
    if (FAILED(vertexBuffer->Lock(0, primitiveCount * 3 * kVertexBytes, &memory, D3DLOCK_DISCARD)) || !memory)
    {
        primitiveCount = 0;
        return;
    }
    uint8_t* write = static_cast<uint8_t*>(memory);
    for (const SunBeam& beam : beams)
    {
        if (!beam.alive)
            continue;
        Matrix4 r;
        MatrixFromEuler(r, spreadAngleX * beam.directionX, spreadAngleY * beam.directionY, 0.0f, 0.0f, 0.0f, 0.0f);
        const Vector3 up = r.GetRow(1);
        const Vector3 start = up * beam.radius0, end = up * beam.radius1;
        const uint32_t colour =
            (Byte(beam.alpha) << 24) | (Byte(beam.red) << 16) | (Byte(beam.green) << 8) | Byte(beam.blue);
        for (uint8_t corner : kBeamCornerOrder)
        {
            const float values[7] = {start.x, start.y, start.z, end.x, end.y, end.z, beam.width};
            std::memcpy(write, values, 28);
            // Only the first byte of the index is the shader's; the rest are
            // written as 0 so that no stale bytes reach the device.
            const uint8_t index[4] = {corner, 0, 0, 0};
            std::memcpy(write + 28, index, 4);
            std::memcpy(write + 32, &colour, 4);
            write += kVertexBytes;
        }
    }
    vertexBuffer->Unlock();
}

void ZPGoBeamSun::Process()
{
    Step(g_kernel ? g_kernel->GetTimeStep() : 0.0f);
    FillVertexBuffer();
}

bool ZPGoBeamSun::IsInFrustum(const Frustum& frustum)
{
    Vector3 centre = worldMatrix.GetRow(3);
    if (centre.y > 5.0f)
        centre.y = 0.0f;
    return frustum.TestSphere(centre, 0.0f);
}

void ZPGoBeamSun::Render()
{
    ZP_GRAPHICS* graphics = g_graphics;
    if (!graphics || !vertexBuffer || primitiveCount == 0 || !vertexShader || !declaration.GetDeclaration())
        return;
    IDirect3DDevice9* device = graphics->GetDevice();
    if (!device)
        return;
    graphics->SetTexture(texture ? texture : graphics->GetDefaultTexture(), 0);
    device->SetStreamSource(0, vertexBuffer, 0, kVertexBytes);
    Matrix4 viewProjection = MatrixMultiply(graphics->GetViewMatrix(), graphics->GetProjectionMatrix());
    MatrixTranspose(viewProjection);
    Matrix4 world = worldMatrix;
    MatrixTranspose(world);
    Vector3 camera;
    graphics->GetCameraPosition(&camera, nullptr, nullptr);
    const Matrix4& view = graphics->GetViewMatrix();
    graphics->SetShaderConstant(9 /* mWVPTranspose */, ZPShaderValue::Matrix(viewProjection));
    graphics->SetShaderConstant(1 /* mWorldTranspose */, ZPShaderValue::Matrix(world));
    graphics->SetShaderConstant(106 /* vCameraPos */, ZPShaderValue::Vector(camera.x, camera.y, camera.z, 1.0f));
    graphics->SetShaderConstant(105 /* vCameraDir */,
                                ZPShaderValue::Vector(view(0, 2), view(1, 2), view(2, 2), 1.0f));
    declaration.Apply();
    graphics->SetVertexShader(vertexShader);
    if (cornerRegister >= 0)
        device->SetVertexShaderConstantF(uint32_t(cornerRegister), kBeamCorners, 4);
    techniqueHandle = graphics->BeginTechnique(techniqueName.GetText(), techniqueHandle);
    graphics->DrawPrimitive(D3DPT_TRIANGLELIST, 0, primitiveCount);
    techniqueHandle = graphics->EndTechnique(techniqueName.GetText(), techniqueHandle);
    graphics->SetVertexShader(nullptr);
}

const char* ZPGoBeamSun::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kBeamPages);
}

const char* ZPGoBeamSun::SavedTexturePath(const char* path)
{
    if (!path)
        return "";
    for (const char* at = path; *at; ++at)
        if (strncasecmp(at, "resources", 9) == 0)
            return at;
    return path;
}

namespace {

ZPGoBeamSun& BeamsOf(ZPIGObject& object)
{
    return static_cast<ZPGoBeamSun&>(object);
}

const ZPGoBeamSun& BeamsOf(const ZPIGObject& object)
{
    return static_cast<const ZPGoBeamSun&>(object);
}

} // namespace

GoFieldTable ZPGoBeamSun::Fields()
{
    using B = ZPGoBeamSun;
    static const GoField rows[] = {
        GoSharedUid().Ends(';'),
        GoSharedDwFlags().Ends(';'),
        GoCustomField(GOKEY_COORDINATES, "coords",
                      [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                          GoValue value;
                          value.text = FormatCString("%f,%f,%f,%f,%f,%f", double(o.position.x), double(o.position.y),
                                                     double(o.position.z), double(o.rotation.x),
                                                     double(o.rotation.y), double(o.rotation.z));
                          WriteGoLine(o, "coords", GoFieldKind::Word, value, buffer, length, ';');
                      },
                      nullptr)
            .Unregistered(),
        // Always written, a blank for none; read by the shared reader.
        GoValueField(GOKEY_BONESLINK, "boneslink", GoFieldKind::Text)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.text = o.bonesLink.IsEmpty() ? " " : o.bonesLink.GetText(); })
            .Unregistered(),
        GoMemberField<&B::textureName>(kBeamKeyTexture, "TEXTURE")
            .Gets([](const ZPIGObject& o, GoValue& v) {
                v.text = SavedTexturePath(BeamsOf(o).textureName.GetText());
            })
            .Reads([](ZPIGObject& o, const GoValue& v) { BeamsOf(o).SetTexture(v.text.GetText()); })
            .Ends(';'),
        GoMemberField<&B::techniqueName>(kBeamKeyTech, "TECH")
            .Named("TECHNIQUE")
            .Reads([](ZPIGObject& o, const GoValue& v) { BeamsOf(o).SetTechnique(v.text.GetText(), false); })
            .Ends(';'),
        GoMemberField<&B::beamLife>(kBeamKeyAge, "AGE").Ends(';'),
        GoMemberField<&B::emissionBase>(kBeamKeyTimeResp, "TIMERESP").Ends(';'),
        GoMemberField<&B::emissionSpread>(kBeamKeyTimeRespRandom, "TIMERESPRANDOM").Ends(';'),
        GoMemberField<&B::loop>(kBeamKeyLoop, "LOOP").Ends(';'),
        GoValueField(kBeamKeyBeamNum, "BEAMNUM", GoFieldKind::Int)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.i[0] = int32_t(BeamsOf(o).beams.size()); })
            .Reads([](ZPIGObject& o, const GoValue& v) { BeamsOf(o).SetBeamCount(v.i[0]); })
            .Ends(';'),
        GoMemberField<&B::systemPeriod>(kBeamKeySystemAge, "SYSTEMAGE").Ends(';'),
        GoMemberField<&B::radiusRandomness0>(kBeamKeyRandomRadius0, "FRANDOMRADIUS0").Ends(';'),
        GoMemberField<&B::radiusRandomness1>(kBeamKeyRandomRadius1, "FRANDOMRADIUS1").Ends(';'),
        GoTrackListField<&B::tracks>(PS_SPLINE_TRACK),
        GoSharedAttributes(),
    };
    return rows;
}

bool ZPGoBeamSun::ReadBeamKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), object, token, parser);
}

bool ZPGoBeamSun::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                 ZPSceneReader* reader)
{
    const bool read = ReadBlock(newUid, parser, links, reader, false, &ZPGoBeamSun::ReadBeamKey);
    tracks.Resample(kBeamSamples);
    return read;
}

bool ZPGoBeamSun::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "\tgoclass \"ZPGoBeamSun\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}
