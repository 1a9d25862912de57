/*
 * Keeps a fixed set of sphere slots, gives birth to one sphere at a time and draws the living ones
 * with a single shared mesh. Process passes the frame time to Step, which fills a free slot when
 * the birth timer runs out and then sets each living sphere's size, colour and drift from the
 * spline tracks at its age. Render turns those values into shader constants, so what it shows is
 * the state the last Step left. Setting the sphere count also rebuilds the mesh, and the settings
 * go to and from scene text through one table of fields.
 */
#include "objects/effects/zp_go_sphere.h"
#include "objects/effects/zp_effect_reading.h"

#include "base/crt_rand.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "geometry/zp_postprocess.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "graphics/zp_standard_constants.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "script/zp_parser.h"
#include "shaders/zp_postfx.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ZP_GO_REGISTER_CLASS(ZPGoSphere, "ZPGoSphere");

namespace {

constexpr int32_t kSphereSamples = 20;

// Each number ties a keyword to its row in Fields(): the same table registers the words with the
// parser and later picks the row for a token, so two rows must not share a number.
enum : int32_t
{
    kSphereKeyTexture = 106,
    kSphereKeyAge = 107,
    kSphereKeyTimeResp = 108,
    kSphereKeyTimeRespRandom = 109,
    kSphereKeyLoop = 110,
    kSphereKeyLookToCamera = 115,
    kSphereKeyTech = 211,
    kSphereKeyTeselation = 296,
    kSphereKeyDontDie = 308,
    kSphereKeyNumSphere = 327,
    kSphereKeyAlphaToCamera = 328,
    kSphereKeyRefraction = 329,
    kSphereKeyPolusAlphaNull = 330,
    kSphereKeyLocalMode = 331,
};

// The pages particular to this class. GetEditorScrollCount is a fixed 5 in the header, so a page
// added here needs that count raised as well.
const char* const kSpherePages[] = {"system\\tools\\scrolltech.rs", "system\\tools\\scrollsphere.rs"};

// Takes the pointer by reference and nulls it, so a second call on the same member does nothing.
void ReleaseSphereShader(ShaderProgram*& shader)
{
    if (shader)
        shader->Release();
    shader = nullptr;
}

// A point of the unit sphere, angles in radians. At phi = pi/2 the cosine is 0, so every theta
// gives the same pole (0, 1, 0).
Vector3 SpherePoint(float theta, float phi)
{
    return Vector3(std::cos(theta) * std::cos(phi), std::sin(phi), std::sin(theta) * std::cos(phi));
}

// Writes position and texture coordinates as five floats, 20 bytes, which must stay equal to
// kVertexBytes. The texture is laid flat over x and y: the top (0, 1, 0) gets u 0.5, v 0, and (-1,
// 0, 0) gets u 0, v 0.5. Points that differ just in the sign of z share a texel. The out pointer
// moves on to the next vertex.
void PutSphereVertex(uint8_t*& out, const Vector3& p)
{
    const float values[5] = {p.x, p.y, p.z, (p.x + 1.0f) * 0.5f, 1.0f - (p.y + 1.0f) * 0.5f};
    std::memcpy(out, values, sizeof values);
    out += sizeof values;
}

} // namespace

ZPGoSphere::ZPGoSphere(ZP_GEOMETRY* geometryOwner) : owner(geometryOwner)
{
    uid.kind = kKind;
    className = "ZPGoSphere";
    techniqueName = "spell_sphere";
    // Also builds the first mesh, with the default tessellation of 32.
    SetSphereCount(1);
    SetSceneList(owner, 1);
    if (g_graphics)
    {
        sphereVertexShader = g_graphics->LoadVertexShader("system\\shaders\\SpellSphere.fx", "");
        refractionVertexShader = g_graphics->LoadVertexShader("system\\shaders\\SpellSphereDist.fx", "");
        refractionPixelShader = g_graphics->LoadPixelShader("system\\shaders\\SpellSphereDistPS.fx", "");
    }
    // Step and IsInFrustum find the tracks by these names, so a renamed track must be renamed
    // there too. The colours run to 255 and are scaled down when drawn.
    tracks.Add("Radius", 1.0f);
    tracks.Add("AlphaRadius", 0.0f);
    tracks.Add("Alpha", 1.0f);
    tracks.Add("RotateSpeed", 0.0f);
    tracks.Add("r", 255.0f, 0.0f, 255.0f);
    tracks.Add("g", 255.0f, 0.0f, 255.0f);
    tracks.Add("b", 255.0f, 0.0f, 255.0f);
    tracks.Add("pos_x", 0.0f);
    tracks.Add("pos_y", 0.0f);
    tracks.Add("pos_z", 0.0f);
    tracks.Resample(kSphereSamples);
}

ZPGoSphere::~ZPGoSphere()
{
    // Texture set and vertex buffer go back through the graphics service; when that is already
    // gone, the pointers are just dropped.
    if (textureSet && g_graphics)
        g_graphics->ReleaseTextureSet(textureSet);
    textureSet = nullptr;
    ReleaseSphereShader(sphereVertexShader);
    ReleaseSphereShader(refractionVertexShader);
    ReleaseSphereShader(refractionPixelShader);
    if (vertexBuffer && g_graphics)
        g_graphics->ReleaseVertexBuffer(vertexBuffer);
    vertexBuffer = nullptr;
}

void ZPGoSphere::SetTexture(const char* name)
{
    if (textureSet && g_graphics)
        g_graphics->ReleaseTextureSet(textureSet);
    textureSet = nullptr;
    // A null name leaves the stored textureName as it was, while an empty one is stored and loads
    // nothing.
    if (!name)
        return;
    textureName = name;
    if (*name && g_graphics)
        textureSet = g_graphics->GetTextureSet(&name, 1, false);
}

void ZPGoSphere::SetTechnique(const char* name, bool recursive)
{
    techniqueName = name ? name : "";
    ZPIGObject::SetTechnique(name, recursive);
}

// Replaces all slots with fresh dead ones, so living spheres vanish. A count of -3 gives 0 slots
// and 5000 gives 4096.
void ZPGoSphere::SetSphereCount(int32_t count)
{
    spheres.assign(size_t(std::clamp(count, 0, kMaxSpheres)), SphereInstance());
    BuildMesh(teselation);
}

void ZPGoSphere::BuildMesh(uint32_t b)
{
    if (vertexBuffer && g_graphics)
        g_graphics->ReleaseVertexBuffer(vertexBuffer);
    // Both are cleared before anything can fail. DrawSphere skips a mesh without triangles, so
    // each early return below leaves a state that can still be rendered.
    vertexBuffer = nullptr;
    primitiveCount = 0;
    b = std::min(b, uint32_t(kMaxTeselation));
    // No segments ask for an empty buffer: the mesh stays empty and nothing
    // is drawn.
    if (b == 0 || !g_graphics)
        return;
    // Two triangles per cell without an index buffer: b = 32 takes 32 * 32 * 6 * 20 = 122880
    // bytes, and the limit of 256 takes 7864320, far inside 32 bits.
    const uint32_t bytes = b * b * 6 * kVertexBytes;
    g_graphics->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, vertexBuffer, "zp_go_sphere",
                                   __LINE__);
    void* memory = nullptr;
    if (!vertexBuffer || FAILED(vertexBuffer->Lock(0, bytes, &memory, 0)) || !memory)
        return;
    // Theta covers half a turn and phi a whole one, starting at the upper pole; together they
    // cover the sphere once.
    const float dTheta = (1.0f / float(b)) * 3.1415927f;
    const float dPhi = (1.0f / float(b)) * 6.2831855f;
    uint8_t* out = static_cast<uint8_t*>(memory);
    for (uint32_t e = 0; e < b; ++e)
    {
        const float theta0 = float(e) * dTheta, theta1 = float(e + 1) * dTheta;
        for (uint32_t f = 0; f < b; ++f)
        {
            const float phi0 = float(f) * dPhi + 1.5707964f, phi1 = float(f + 1) * dPhi + 1.5707964f;
            const Vector3 p0 = SpherePoint(theta0, phi0), p2 = SpherePoint(theta1, phi1);
            Vector3 p1 = SpherePoint(theta1, phi0), p3 = SpherePoint(theta0, phi1);
            // Past the lower pole the cosine of phi changes sign, which would turn the triangles
            // inside out. Swapping two corners keeps the winding the same; with b = 32 this starts
            // at f = 16.
            if (f >= b / 2)
                std::swap(p1, p3);
            const Vector3* corners[6] = {&p0, &p1, &p2, &p2, &p3, &p0};
            for (const Vector3* p : corners)
                PutSphereVertex(out, *p);
        }
    }
    vertexBuffer->Unlock();
    // Set last, once the buffer is filled, because a count above 0 is what allows drawing.
    primitiveCount = 2 * b * b;
}

// Restarts a paused effect rather than resuming it. Living spheres stay alive and begin their life
// again, and with the interval at 0 the next step of positive length can give birth.
bool ZPGoSphere::PlayRunning()
{
    if (!stopped)
        return false;
    stopped = false;
    // Without loop the births are limited by this count, so clearing it allows another full round.
    bornCount = 0;
    birthInterval = 0.0f;
    birthTimer = 0.0f;
    for (SphereInstance& sphere : spheres)
    {
        sphere.age = 0.0f;
        sphere.angle = 0.0f;
    }
    return true;
}

uint32_t ZPGoSphere::AliveCount() const
{
    uint32_t n = 0;
    for (const SphereInstance& sphere : spheres)
        n += sphere.alive ? 1u : 0u;
    return n;
}

// Births come before the update, so a newborn already ages by dt and gets its track values in the
// same step. At most one sphere is born per step.
void ZPGoSphere::Step(float dt)
{
    if (stopped)
        return;
    const size_t n = spheres.size();
    birthTimer += dt;
    // The interval is shared out among the slots: timeResp 2 with 4 slots gives a birth about
    // every 0.5 seconds. The test on n also prevents a division by zero.
    if (n != 0 && birthTimer > birthInterval / float(n))
    {
        // Draws the wait before the next birth; the factor is about 1/32767 and brings the random
        // number to the range 0 to 1. The timer restarts even if no slot turns out to be free.
        birthInterval = timeResp + float(crt_rand()) * timeRespRandom * 3.05185e-05f;
        birthTimer = 0.0f;
        // Without loop, births end once as many spheres were born as there are slots.
        if (loop || n > bornCount)
            for (SphereInstance& sphere : spheres)
            {
                if (sphere.alive)
                    continue;
                ++bornCount;
                ++bornTotal;
                sphere.age = 0.0f;
                sphere.alive = true;
                // The birth point is the object's world position now; the sphere stays there when
                // the object moves on, unless localMode or dontDie is set.
                sphere.spawn = worldMatrix.GetRow(3);
                break;
            }
    }
    const SplineTrack* radius = tracks.GetTrack(uint32_t(tracks.FindTrack("Radius")));
    const SplineTrack* alphaRadius = tracks.GetTrack(uint32_t(tracks.FindTrack("AlphaRadius")));
    const SplineTrack* alpha = tracks.GetTrack(uint32_t(tracks.FindTrack("Alpha")));
    const SplineTrack* rotateSpeed = tracks.GetTrack(uint32_t(tracks.FindTrack("RotateSpeed")));
    const SplineTrack* red = tracks.GetTrack(uint32_t(tracks.FindTrack("r")));
    const SplineTrack* green = tracks.GetTrack(uint32_t(tracks.FindTrack("g")));
    const SplineTrack* blue = tracks.GetTrack(uint32_t(tracks.FindTrack("b")));
    const SplineTrack* posX = tracks.GetTrack(uint32_t(tracks.FindTrack("pos_x")));
    const SplineTrack* posY = tracks.GetTrack(uint32_t(tracks.FindTrack("pos_y")));
    const SplineTrack* posZ = tracks.GetTrack(uint32_t(tracks.FindTrack("pos_z")));
    for (SphereInstance& sphere : spheres)
    {
        if (!sphere.alive)
            continue;
        if (localMode)
            sphere.spawn = worldMatrix.GetRow(3);
        // Age is a fraction of the lifetime: with age 2, a step of 0.5 adds 0.25. A lifetime of 0
        // or less adds 2, which ends the life in this step.
        sphere.age += age > 0.0f ? dt / age : 2.0f;
        // Written as a negation so that a NaN age also ends the life.
        if (!(sphere.age <= 1.0f))
        {
            // The sphere starts over in its own slot, without counting as a birth.
            if (dontDie)
                sphere.age = 0.0f;
            else
                sphere.alive = false;
        }
        const float t = sphere.age;
        sphere.radius = KeyTrack::Evaluate(radius, t);
        sphere.alphaRadius = KeyTrack::Evaluate(alphaRadius, t);
        sphere.alpha = KeyTrack::Evaluate(alpha, t);
        // The track holds a speed, so the angle is summed over the steps, unlike the other values,
        // which are replaced.
        sphere.angle += KeyTrack::Evaluate(rotateSpeed, t) * dt;
        sphere.red = KeyTrack::Evaluate(red, t);
        sphere.green = KeyTrack::Evaluate(green, t);
        sphere.blue = KeyTrack::Evaluate(blue, t);
        sphere.offset = Vector3(KeyTrack::Evaluate(posX, t), KeyTrack::Evaluate(posY, t), KeyTrack::Evaluate(posZ, t));
    }
}

void ZPGoSphere::Process()
{
    Step(g_kernel ? g_kernel->GetTimeStep() : 0.0f);
}

bool ZPGoSphere::PostProcessOn() const
{
    ZP_GEOMETRY* geometry = owner ? owner : g_geometry;
    return geometry && *geometry->PostProcessFlag() != 0;
}

bool ZPGoSphere::Refracts() const
{
    return refraction && PostProcessOn();
}

// With post processing on, refracting and plain spheres each belong to one pass, and the mask must
// match it exactly. With it off they are drawn in whatever pass calls, and Refracts() gives the
// plain shaders.
bool ZPGoSphere::DrawsInPass() const
{
    if (stopped)
        return false;
    if (!PostProcessOn())
        return true;
    return PostEffectPassMask == (refraction ? 8u : 1u);
}

void ZPGoSphere::DrawSphere(const SphereInstance& sphere, bool refract)
{
    ZP_GRAPHICS* graphics = g_graphics;
    Matrix4 turn;
    MatrixFromEuler(turn, 0.0f, sphere.angle, 0.0f, 0.0f, 0.0f, 0.0f);
    Matrix4 placed = worldMatrix;
    // The translation is cleared so that the product holds just the sphere's own turn followed by
    // the object's orientation. The position is put in afterwards, which keeps the drift along the
    // world axes.
    placed.SetRow(3, Vector3());
    Matrix4 m = MatrixMultiply(turn, placed);
    Vector3 p = dontDie ? worldMatrix.GetRow(3) : sphere.spawn;
    p = p + sphere.offset;
    m.SetRow(3, p);
    Vector3 eye;
    graphics->GetCameraPosition(&eye, nullptr, nullptr);
    if (lookToCamera)
    {
        // The look-at matrix maps world to view, so its inverse places the sphere at p facing the
        // eye. This replaces m completely, including the turn by angle.
        MatrixLookAt(m, p, eye, Vector3(0.0f, 1.0f, 0.0f));
        m.InvertOrthonormal();
    }
    Matrix4 wvp = MatrixMultiply(MatrixMultiply(m, graphics->GetViewMatrix()), graphics->GetProjectionMatrix());
    MatrixTranspose(wvp);
    graphics->SetShaderConstant(9 /* mWVPTranspose */, ZPShaderValue::Matrix(wvp));
    graphics->SetShaderConstant(64 /* vHelper */, ZPShaderValue::Vector(sphere.radius, sphere.alphaRadius, sphere.alpha, 1.0f));
    // The factor is 1/255, so a track value of 255 becomes 1.
    graphics->SetShaderConstant(72 /* vSphereColor */,
                                ZPShaderValue::Vector(sphere.red * 0.003921569f, sphere.green * 0.003921569f,
                                                      sphere.blue * 0.003921569f, 1.0f));
    Vector3 dir(0.0f, 0.0f, 1.0f);
    if (alphaToCamera)
    {
        // Runs from the eye to the birth point, without the drift.
        dir = sphere.spawn - eye;
        Vec3Normalize(dir);
    }
    graphics->SetShaderConstant(66 /* vDir */, ZPShaderValue::Vector(dir.x, dir.y, dir.z, 1.0f));
    if (refract)
    {
        graphics->SetVertexShader(refractionVertexShader);
        graphics->SetPixelShader(refractionPixelShader);
        graphics->SetTexture(ActiveDifractEffect ? ActiveDifractEffect->sceneCopy : nullptr, 1);
    }
    else
    {
        graphics->SetVertexShader(sphereVertexShader);
        graphics->SetPixelShader(nullptr);
    }
    IDirect3DDevice9* device = graphics->GetDevice();
    if (primitiveCount == 0 || !device || !vertexBuffer)
        return;
    device->SetStreamSource(0, vertexBuffer, 0, kVertexBytes);
    device->SetIndices(nullptr);
    graphics->SetVertexDecl(6);
    graphics->DrawPrimitive(D3DPT_TRIANGLELIST, 0, primitiveCount);
    g_drawCounters[0] += primitiveCount;
    g_drawCounters[1] += 1;
    ++drawnCount;
}

void ZPGoSphere::Render()
{
    // Reset before the early return, so a pass that draws nothing reports 0.
    drawnCount = 0;
    ZP_GRAPHICS* graphics = g_graphics;
    if (!graphics || !DrawsInPass())
        return;
    const bool refract = Refracts();
    // A sphere without a texture set is drawn over the plain white texture.
    graphics->SetTexture(graphics->GetDefaultTexture(), 0);
    if (textureSet)
        graphics->ApplyTextureSet(textureSet);
    graphics->BeginTechnique(techniqueName.GetText(), -1);
    for (const SphereInstance& sphere : spheres)
        if (sphere.alive)
            DrawSphere(sphere, refract);
    if (refract)
    {
        // The scene copy and the pixel shader are unbound so that they do not carry over to
        // whatever is drawn next.
        graphics->SetPixelShader(nullptr);
        graphics->SetTexture(nullptr, 1);
    }
    graphics->EndTechnique(techniqueName.GetText(), -1);
    graphics->SetVertexShader(nullptr);
}

// Adds up the largest sizes of radius and drift. With a radius up to 2 and pos_x from -3 to 1 the
// reach is 5; summing the axes can overstate the true distance but not understate it.
bool ZPGoSphere::IsInFrustum(const Frustum& frustum)
{
    float reach = 0.0f;
    for (const char* trackName : {"Radius", "pos_x", "pos_y", "pos_z"})
        if (const SplineTrack* track = tracks.GetTrack(uint32_t(tracks.FindTrack(trackName))))
            reach += std::max(std::fabs(track->sampledMin), std::fabs(track->sampledMax));
    // Spheres born elsewhere (without dontdie) stay where they were born.
    if (!dontDie && !localMode)
        return true;
    return frustum.TestSphere(worldMatrix.GetRow(3), reach);
}

const char* ZPGoSphere::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kSpherePages);
}

namespace {

ZPGoSphere& SphereOf(ZPIGObject& object)
{
    return static_cast<ZPGoSphere&>(object);
}

const ZPGoSphere& SphereOf(const ZPIGObject& object)
{
    return static_cast<const ZPGoSphere&>(object);
}

} // namespace

GoFieldTable ZPGoSphere::Fields()
{
    using S = ZPGoSphere;
    // Static because the caller receives a view of the rows. TESELATION stands before NUMSPHERE on
    // purpose: reading the sphere count builds the mesh with the tessellation stored by then.
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedDwFlags(),
        GoSharedCoords(),
        GoMemberField<&S::textureName>(kSphereKeyTexture, "TEXTURE")
            .Reads([](ZPIGObject& o, const GoValue& v) { SphereOf(o).SetTexture(v.text.GetText()); }),
        GoMemberField<&S::techniqueName>(kSphereKeyTech, "TECH")
            .Named("TECHNIQUE")
            .Reads([](ZPIGObject& o, const GoValue& v) { SphereOf(o).SetTechnique(v.text.GetText(), false); }),
        // Kept for the next sphere count; the mesh is not rebuilt here.
        GoMemberField<&S::teselation>(kSphereKeyTeselation, "TESELATION", GoFieldKind::Int)
            .Reads([](ZPIGObject& o, const GoValue& v) {
                // Clamped while still signed: -5 becomes 0, where a direct cast would give a huge
                // count.
                SphereOf(o).teselation = uint32_t(std::clamp(v.i[0], 0, kMaxTeselation));
            }),
        GoMemberField<&S::age>(kSphereKeyAge, "AGE"),
        GoMemberField<&S::timeResp>(kSphereKeyTimeResp, "TIMERESP"),
        GoMemberField<&S::timeRespRandom>(kSphereKeyTimeRespRandom, "TIMERESPRANDOM"),
        GoValueField(kSphereKeyNumSphere, "NUMSPHERE", GoFieldKind::Int)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.i[0] = int32_t(SphereOf(o).spheres.size()); })
            .Reads([](ZPIGObject& o, const GoValue& v) { SphereOf(o).SetSphereCount(v.i[0]); }),
        GoMemberField<&S::loop>(kSphereKeyLoop, "LOOP"),
        GoMemberField<&S::dontDie>(kSphereKeyDontDie, "DONTDIE"),
        GoMemberField<&S::alphaToCamera>(kSphereKeyAlphaToCamera, "ALPHATOCAMERA"),
        GoMemberField<&S::lookToCamera>(kSphereKeyLookToCamera, "LOOKTOCAMERA"),
        GoMemberField<&S::refraction>(kSphereKeyRefraction, "REFRACTION"),
        GoMemberField<&S::polusAlphaNull>(kSphereKeyPolusAlphaNull, "POLUSALPHANULL"),
        GoMemberField<&S::localMode>(kSphereKeyLocalMode, "localmode"),
        GoTrackListField<&S::tracks>(PS_SPLINE_TRACK),
        GoSharedAttributes(),
    };
    return rows;
}

bool ZPGoSphere::ReadSphereKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), object, token, parser);
}

void ZPGoSphere::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoKeywords(parser,
                  {GOKEY_DWORDFLAGS, GOKEY_COORDINATES, GOKEY_UID, GOKEY_GOATTRIBUTE, GOKEY_BONESLINK, GOKEY_CHILD});
    RegisterGoFields(Fields(), parser);
}

bool ZPGoSphere::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                ZPSceneReader* reader)
{
    if (!EffectHasGeometryToRead(owner, "zp_go_sphere", 558))
        return false;
    const bool read = ReadBlock(newUid, parser, links, reader, false, &ZPGoSphere::ReadSphereKey);
    // The block may have changed the tracks, so they are sampled anew, also after a failed read.
    tracks.Resample(kSphereSamples);
    return read;
}

bool ZPGoSphere::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // Written whatever the flags say, also when marked as not to be saved.
    WriteGoBlockHeader(*this, "\t goclass \"ZPGoSphere\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}
