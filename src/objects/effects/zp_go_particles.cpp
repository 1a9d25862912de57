#include "objects/effects/zp_go_particles.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "geometry/zp_go_fields.h"
#include "objects/effects/zp_trajectory.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ZP_GO_REGISTER_TYPE(ZPParticlesSystem, "ZPParticlesSystem", PARTICLES_OBJECT_KIND);

namespace {

constexpr const char* kParticlesSource = "zp_go_particles";
constexpr uint32_t kParticlesNotSaved = 1u << 22;

enum : int32_t
{
    kPsKeyFile = 59,
    kPsKeyChild = 60,
    kPsKeyTechnique = 211,
    kPsKeyFogOfWar = 311,
    kPsKeyPsFlags = 411,
    kPsKeyGravity = 412,
    kPsKeyAirResistance = 413,
    kPsKeyDirRand = 414,
    kPsKeyNumber = 415,
    kPsKeyLife = 416,
    kPsKeyEmissionSpeed = 417,
    kPsKeyEmitterVolume = 418,
    kPsKeyEmissionMultiplier = 419,
    kPsKeyTrack = 420,
    kPsKeySpinRand = 421,
    kPsKeySpeedRand = 422,
    kPsKeySinPhaseRand = 423,
    kPsKeySplineTrack = 424,
    kPsKeyFramesU = 425,
    kPsKeyFramesV = 426,
    kPsKeyDirRandX = 427,
    kPsKeyDirRandY = 428,
    kPsKeyDirRandZ = 429,
    kPsKeySizeRand = 430,
    kPsKeySpinStartRandom = 431,
    kPsKeyUsingTrajectory = 432,
    kPsKeyTrajectoryName = 433,
    kPsKeyDontFrustumProcess = 434,
    kPsKeyEmitterType = 435,
    kPsKeyStartupTime = 436,
    kPsKeyPointEmitter = 437,
    kPsKeySurfacePoint = 438,
    kPsKeyMoveEmit = 439,
    kPsKeyMoveEmitStep = 440,
    kPsKeyRandomRow = 441,
    kPsKeyTransparentFinal = 489,
};

struct TrackDefault
{
    const char* name;
    float value;
    float rangeMax;
};

const TrackDefault kTrackDefaults[PT_COUNT] = {
    {"Alpha", 1, 1},          {"Size", 1, 1},           {"Speed", 1, 1},           {"Spin", 1, 1},
    {"Y/X Ratio", 1, 1},      {"Mass", 1, 1},           {"Force", 1, 1},           {"Sin Wave XFreq", 1, 1},
    {"Sin Wave YFreq", 1, 1}, {"Sin Wave ZFreq", 1, 1}, {"Sin Wave XPos", 0, 1},   {"Sin Wave YPos", 0, 1},
    {"Sin Wave ZPos", 0, 1},  {"Sin Wave XPhase", 1, 1}, {"Sin Wave YPhase", 1, 1}, {"Sin Wave ZPhase", 1, 1},
    {"Red", 255, 255},        {"Green", 255, 255},      {"Blue", 255, 255},
};

const char* const kParticlePages[] = {"system\\tools\\scrollparticles.rs"};

} // namespace

ZPParticlesSystem::ZPParticlesSystem(ZP_GEOMETRY* geometryOwner) : owner(geometryOwner)
{
    for (const TrackDefault& track : kTrackDefaults)
        tracks.Add(track.name, track.value, 0.0f, track.rangeMax);
    trajectory = std::make_unique<TrackFileTrajectory>();
    const float scale = ToolsScale();
    emitterVolume = Vector3(10.0f * scale, 10.0f * scale, 10.0f * scale);
    RebuildEmitterBox();
    worldBox.SetMinMax(Vector3(-10.0f * scale, -10.0f * scale, -10.0f * scale),
                       Vector3(10.0f * scale, 10.0f * scale, 10.0f * scale));
    dwflags = 0x801;
    uid.kind = PARTICLES_OBJECT_KIND;
    transparencyBits |= TRANSPARENCY_FINAL;
    if (g_graphics)
    {
        techniqueParticles = g_graphics->FindTechnique("particles");
        techniqueFogOfWar = g_graphics->FindTechnique("xshader_t1clamp");
        vertexShader = g_graphics->LoadVertexShader("system\\shaders\\ParticlesVS.fx", "PLANAR_MAP");
        pixelShader = g_graphics->LoadPixelShader("system\\shaders\\ParticlesPS.fx", "PLANAR_MAP");
    }
}

ZPParticlesSystem::~ZPParticlesSystem()
{
    ReleaseResources();
}

float ZPParticlesSystem::ToolsScale() const
{
    return g_graphics ? g_graphics->GetRenderParamsRef().toolsScale : 1.0f;
}

void ZPParticlesSystem::ReleaseResources()
{
    RemoveFromScene();
    if (g_graphics)
    {
        g_graphics->ReleaseVertexBuffer(vertexBuffer);
        g_graphics->ReleaseIndexBuffer(indexBuffer);
    }
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    if (texture)
        texture->Release();
    texture = nullptr;
    particles.clear();
    for (ShaderProgram** program : {&vertexShader, &pixelShader})
    {
        if (*program)
            (*program)->Release();
        *program = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Scene object

bool ZPParticlesSystem::IsInFrustum(const Frustum& frustum)
{
    return frustum.TestBox(worldBox, false);
}

void ZPParticlesSystem::SetRenderFlagB(bool on, bool recursive)
{
    if (on)
        AddPsFlags(PS_LOCAL_SPACE);
    ZPIGObject::SetRenderFlagB(on, recursive);
}

void ZPParticlesSystem::Process_DeviceLost()
{
    if (g_graphics)
    {
        g_graphics->ReleaseVertexBuffer(vertexBuffer);
        g_graphics->ReleaseIndexBuffer(indexBuffer);
    }
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
}

void ZPParticlesSystem::Process_DeviceRestored()
{
    CreateBuffers(capacity);
}

void* ZPParticlesSystem::GetInterface(const char* interfaceName)
{
    if (!interfaceName)
        return nullptr;
    if (strcasecmp(interfaceName, "particles") == 0)
        return static_cast<IParticlesSystem*>(this);
    // The geometry service's question whether a burst has played out.
    if (std::strcmp(interfaceName, "ZPParticleSystem") == 0)
        return static_cast<ZPParticleSystemState*>(this);
    return nullptr;
}

void ZPParticlesSystem::AddToScene()
{
    if (owner)
        owner->AddObjectToScene(this, (transparencyBits & TRANSPARENCY_FINAL) ? 2 : 1);
}

void ZPParticlesSystem::RemoveFromScene()
{
    if (owner)
        owner->RemoveObjectFromScene(this, -1);
}

bool ZPParticlesSystem::GetObb(OrientedBox& out)
{
    out = worldBox;
    return true;
}

bool ZPParticlesSystem::IntersectsObb(const OrientedBox& box)
{
    // Separating-axis test of the two boxes over the world axes of both.
    const OrientedBox* boxes[2] = {&worldBox, &box};
    for (const OrientedBox* a : boxes)
        for (const Vector3& axis : a->axis)
        {
            float centre = 0.0f, reach = 0.0f;
            const Vector3 d = box.worldCentre - worldBox.worldCentre;
            centre = std::fabs(Vec3Dot(d, axis));
            for (const OrientedBox* b : boxes)
                for (int i = 0; i < 3; ++i)
                    reach += std::fabs(Vec3Dot(b->axis[i], axis)) * (&b->extents.x)[i];
            if (centre > reach)
                return false;
        }
    return true;
}

float ZPParticlesSystem::RayHitDistance(const Vector3& start, const Vector3& end, Vector3* hit)
{
    const float reach = 10.0f * ToolsScale();
    OrientedBox cube;
    cube.SetMinMax(Vector3(-reach, -reach, -reach), Vector3(reach, reach, reach));
    cube.SetTransform(worldMatrix);
    const float distance = cube.IntersectSegment(start, end, nullptr, true);
    if (distance >= 0.0f && hit)
    {
        Vector3 direction = end - start;
        Vec3Normalize(direction);
        *hit = start + direction * distance;
    }
    return distance;
}

void ZPParticlesSystem::UpdateWorldMatrix()
{
    ZPIGObject::UpdateWorldMatrix();
    UpdateBounds();
}

float ZPParticlesSystem::GetBoundingRadius()
{
    return Vec3Length(worldBox.extents);
}

const char* ZPParticlesSystem::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kParticlePages);
}

void ZPParticlesSystem::SetTechnique(const char* techniqueName, bool recursive)
{
    if (techniqueName && g_graphics)
        techniqueParticles = g_graphics->FindTechnique(techniqueName);
    ZPIGObject::SetTechnique(techniqueName, recursive);
}

const char* ZPParticlesSystem::GetTechnique()
{
    return g_graphics && techniqueParticles >= 0 ? g_graphics->GetTechniqueName(techniqueParticles) : nullptr;
}

void ZPParticlesSystem::Play()
{
    if (!emissionStopped)
        return;
    emissionStopped = false;
    Restart();
}

void ZPParticlesSystem::Pause()
{
    emissionStopped = true;
}

void ZPParticlesSystem::Stop()
{
    emissionStopped = true;
    Restart();
}

bool ZPParticlesSystem::IsFinished()
{
    return capacity > 0 && !(psFlags & PS_CONTINUOUS) && emittedCount >= capacity && !hasLive;
}

// ---------------------------------------------------------------------------
// Parameters

void ZPParticlesSystem::SetTexture(const char* name)
{
    if (texture)
        texture->Release();
    texture = nullptr;
    textureName = name ? name : "";
    if (g_graphics && name && name[0])
        texture = g_graphics->LoadTexture(name, nullptr, false, false);
}

void ZPParticlesSystem::RebuildEmitterBox()
{
    const Vector3 extents((psFlags & PS_VOLUME_X) ? emitterVolume.x : 0.0f,
                          (psFlags & PS_VOLUME_Y) ? emitterVolume.y : 0.0f,
                          (psFlags & PS_VOLUME_Z) ? emitterVolume.z : 0.0f);
    emitterBox.SetMinMax(extents * -0.5f, extents * 0.5f);
}

void ZPParticlesSystem::SetPsFlags(uint32_t flags)
{
    psFlags = flags;
    if (flags & PS_RENDER_EMITTER)
    {
        RemovePsFlags(PS_RENDER_EMITTER);
        LogError("%s", "Render Emitter flag");
    }
}

void ZPParticlesSystem::AddPsFlags(uint32_t bits)
{
    psFlags |= bits;
    if (bits & (PS_VOLUME_X | PS_VOLUME_Y | PS_VOLUME_Z))
        RebuildEmitterBox();
}

void ZPParticlesSystem::RemovePsFlags(uint32_t bits)
{
    psFlags &= ~bits;
    if (bits & (PS_VOLUME_X | PS_VOLUME_Y | PS_VOLUME_Z))
        RebuildEmitterBox();
}

void ZPParticlesSystem::ApplyAutoNumber()
{
    if (autoNumber)
        SetNumber(int32_t(GetEmissionSpeed() * life));
}

void ZPParticlesSystem::SetLife(float seconds)
{
    life = seconds;
    for (ParticleRecord& record : particles)
        record.lifetime = life;
    ApplyAutoNumber();
    if (g_sceneGraph)
        g_sceneGraph->RefreshEditor();
}

void ZPParticlesSystem::SetEmissionSpeed(float perSecond)
{
    if (perSecond == 0.0f)
        return;
    emitPeriod = 1.0f / perSecond;
    ApplyAutoNumber();
}

void ZPParticlesSystem::SetEmitterVolume(float value, int32_t axis)
{
    (axis == 0 ? emitterVolume.x : axis == 1 ? emitterVolume.y : emitterVolume.z) = value;
    RebuildEmitterBox();
}

float ZPParticlesSystem::GetEmitterVolume(int32_t axis)
{
    return axis == 0 ? emitterVolume.x : axis == 1 ? emitterVolume.y : emitterVolume.z;
}

void ZPParticlesSystem::SetSpeedRandomizer(float value)
{
    speedRandomizer = std::fabs(value);
}

void ZPParticlesSystem::SetSpinRandomizer(float value)
{
    spinRandomizer = std::fabs(value);
}

void ZPParticlesSystem::SetSinPhaseRandomizer(float value)
{
    sinPhaseRandomizer = std::fabs(value);
}

bool ZPParticlesSystem::SetEmitterType(int32_t type)
{
    emitterType = type;
    return true;
}

void ZPParticlesSystem::SetStartupTime(float seconds)
{
    if (seconds >= 0.0f)
        startupTime = seconds;
}

void ZPParticlesSystem::CopyTo(IParticlesSystem* other)
{
    auto* destination = dynamic_cast<ZPParticlesSystem*>(other);
    if (!destination)
        return;
    CopyParameters(*this, *destination);
    destination->SetNumber(int32_t(destination->capacity));
    const CString name = destination->textureName;
    destination->SetTexture(name.GetText());
}

void ZPParticlesSystem::Restart()
{
    lastEmitMatrix = worldMatrix;
    ResetParticles();
    emittedCount = 0;
    if (!templateName.IsEmpty())
    {
        const CString name = templateName;
        ApplyTemplate(name.GetText());
    }
}

bool ZPParticlesSystem::ApplyTemplate(const char* name)
{
    if (!name)
        return false;
    IParticleTemplateManager* manager = owner ? owner->GetParticleTemplateManager() : nullptr;
    const bool applied = manager && manager->ApplyTemplate(name, this);
    if (applied)
        templateName = name;
    ResampleTracks();
    return applied;
}

void ZPParticlesSystem::ResampleTracks()
{
    const float samples = life * 20.0f;
    int32_t count = 20;
    if (samples > 20.0f)
        count = samples < 100000.0f ? int32_t(samples) : 100000;
    tracks.Resample(count);
}

bool ZPParticlesSystem::GetParticlePosition(Vector3& out, uint32_t index)
{
    if (index >= capacity || index >= particles.size())
    {
        out = Vector3();
        return false;
    }
    out = particles[index].drawPosition;
    return true;
}

bool ZPParticlesSystem::IsParticleAlive(uint32_t index)
{
    return index < capacity && index < particles.size() && particles[index].alive;
}

float ZPParticlesSystem::GetParticleLifetime(uint32_t index)
{
    return index < capacity && index < particles.size() ? particles[index].lifetime : 0.0f;
}

void ZPParticlesSystem::SetNumber(int32_t n)
{
    uint32_t count = n < 0 ? 0u : uint32_t(n);
    if (count > PARTICLES_MAX_CAPACITY)
    {
        LogWarning("particle system '%s': %u particles clamped to %u", name.GetText(), count,
                   PARTICLES_MAX_CAPACITY);
        count = PARTICLES_MAX_CAPACITY;
    }
    if (count != 0 && count >= particles.size())
        particles.resize(count);
    capacity = count;
    stagingVertices.resize(size_t(count) * 4);
    CreateBuffers(count);
    const float keep = startupTime;
    startupTime = 0.0f;
    ResetParticles();
    startupTime = keep;
}

void ZPParticlesSystem::CopyParameters(ZPParticlesSystem& source, ZPParticlesSystem& destination)
{
    if (&source == &destination)
        return;
    CopyGoFields(Fields(), source, destination);
    // The running state the block does not hold.
    destination.techniqueParticles = source.techniqueParticles;
    destination.emitAccumulator = source.emitAccumulator;
    destination.emitPeriod = source.emitPeriod;
    destination.emitterBox = source.emitterBox;
    destination.worldBox = source.worldBox;
    destination.fadeDuration = source.fadeDuration;
    destination.fadeMode = source.fadeMode;
    destination.autoNumber = source.autoNumber;
    // The destination gets the capacity's value only; the source restarts.
    // A template holds no records and is left without them.
    if (!source.particles.empty())
        source.SetNumber(int32_t(source.capacity));
}

// ---------------------------------------------------------------------------
// The object block

bool ZPParticlesSystem::ReadParticlesKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), object, token, parser);
}

namespace {

ZPParticlesSystem& Self(ZPIGObject& object)
{
    return static_cast<ZPParticlesSystem&>(object);
}

const ZPParticlesSystem& Self(const ZPIGObject& object)
{
    return static_cast<const ZPParticlesSystem&>(object);
}

} // namespace

GoFieldTable ZPParticlesSystem::Fields()
{
    using P = ZPParticlesSystem;
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedBonesUid(),
        GoSharedCoords(),
        GoSharedDwFlags(true),
        GoSetterField<&P::psFlags, &P::SetPsFlags>(kPsKeyPsFlags, "psdwflags", GoFieldKind::Int),
        GoSharedPlvl(),
        GoMemberField<&P::textureName>(kPsKeyFile, "file")
            .When([](const ZPIGObject& o) { return !Self(o).textureName.IsEmpty(); })
            .Reads([](ZPIGObject& o, const GoValue& v) { Self(o).SetTexture(v.text.GetText()); }),
        GoMemberField<&P::capacity>(kPsKeyNumber, "ps_number", GoFieldKind::Int)
            .Reads([](ZPIGObject& o, const GoValue& v) { Self(o).SetNumber(v.i[0]); }),
        GoSetterField<&P::life, &P::SetLife>(kPsKeyLife, "ps_life"),
        GoSetterField<&P::gravity, &P::SetGravity>(kPsKeyGravity, "gravity"),
        GoSetterField<&P::airResistance, &P::SetAirResistance>(kPsKeyAirResistance, "airres"),
        GoMemberField<&P::randomRow>(kPsKeyRandomRow, "linesecv"),
        GoAccessField<&P::GetEmissionSpeed, &P::SetEmissionSpeed>(kPsKeyEmissionSpeed, "ps_emissionspeed"),
        GoSetterField<&P::emissionMultiplier, &P::SetEmissionMultiplier>(kPsKeyEmissionMultiplier, "ps_emismult",
                                                                          GoFieldKind::Int),
        GoMemberField<&P::emitterVolume>(kPsKeyEmitterVolume, "ps_emittervol")
            .Reads([](ZPIGObject& o, const GoValue& v) {
                for (int32_t axis = 0; axis < 3; ++axis)
                    Self(o).SetEmitterVolume(v.f[axis], axis);
            }),
        GoSetterField<&P::spinRandomizer, &P::SetSpinRandomizer>(kPsKeySpinRand, "spinrand"),
        GoSetterField<&P::speedRandomizer, &P::SetSpeedRandomizer>(kPsKeySpeedRand, "speedrand"),
        GoSetterField<&P::sinPhaseRandomizer, &P::SetSinPhaseRandomizer>(kPsKeySinPhaseRand, "sinpr"),
        GoMemberField<&P::framesU>(kPsKeyFramesU, "framesu"),
        GoMemberField<&P::framesV>(kPsKeyFramesV, "framesv"),
        GoMemberField<&P::directionRandomizer>(kPsKeyDirRandX, "direction_randomizer_x", GoFieldKind::Float)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.f[0] = Self(o).directionRandomizer.x; })
            .Reads([](ZPIGObject& o, const GoValue& v) { Self(o).directionRandomizer.x = v.f[0]; }),
        GoMemberField<&P::directionRandomizer>(kPsKeyDirRandY, "direction_randomizer_y", GoFieldKind::Float)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.f[0] = Self(o).directionRandomizer.y; })
            .Reads([](ZPIGObject& o, const GoValue& v) { Self(o).directionRandomizer.y = v.f[0]; })
            .NoCopy(),
        GoMemberField<&P::directionRandomizer>(kPsKeyDirRandZ, "direction_randomizer_z", GoFieldKind::Float)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.f[0] = Self(o).directionRandomizer.z; })
            .Reads([](ZPIGObject& o, const GoValue& v) { Self(o).directionRandomizer.z = v.f[0]; })
            .NoCopy(),
        GoMemberField<&P::sizeRandomizer>(kPsKeySizeRand, "sizerandomizer"),
        GoMemberField<&P::spinStartRandom>(kPsKeySpinStartRandom, "spinstartrandom"),
        GoMemberField<&P::usingTrajectory>(kPsKeyUsingTrajectory, "usingtrajectory").NoCopy(),
        GoMemberField<&P::moveEmit>(kPsKeyMoveEmit, "moveemit"),
        GoMemberField<&P::moveEmitStep>(kPsKeyMoveEmitStep, "moveemitv"),
        GoMemberField<&P::fogOfWar>(kPsKeyFogOfWar, "fog_of_war"),
        GoMemberField<&P::trajectoryName>(kPsKeyTrajectoryName, "strajectory")
            .When([](const ZPIGObject& o) { return Self(o).usingTrajectory; })
            .NoCopy(),
        GoValueField(kPsKeyTechnique, "tech", GoFieldKind::Text)
            .Gets([](const ZPIGObject& o, GoValue& v) {
                const char* technique = const_cast<ZPParticlesSystem&>(Self(o)).GetTechnique();
                v.text = technique ? technique : "";
            })
            .Reads([](ZPIGObject& o, const GoValue& v) { Self(o).SetTechnique(v.text.GetText(), false); })
            .When([](const ZPIGObject& o) {
                const char* technique = const_cast<ZPParticlesSystem&>(Self(o)).GetTechnique();
                return technique && technique[0];
            }),
        // The flag is written as it stands but always read as off.
        GoMemberField<&P::dontFrustumProcess>(kPsKeyDontFrustumProcess, "dontfrustumprocess")
            .Reads([](ZPIGObject& o, const GoValue&) { Self(o).dontFrustumProcess = false; }),
        GoMemberField<&P::pointEmitter>(kPsKeyPointEmitter, "objectemmitor").NoCopy(),
        GoSetterField<&P::emitterType, &P::SetEmitterType>(kPsKeyEmitterType, "emittertype"),
        GoSetterField<&P::startupTime, &P::SetStartupTime>(kPsKeyStartupTime, "dynamicstartuptime"),
        GoCustomField(
            kPsKeySurfacePoint, "eopoint",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                for (const Vector3& p : Self(o).surfacePoints)
                {
                    GoValue point;
                    point.f[0] = p.x;
                    point.f[1] = p.y;
                    point.f[2] = p.z;
                    WriteGoLine(o, "eopoint", GoFieldKind::Vec3Space, point, buffer, length);
                }
            },
            [](ZPIGObject& o, ZP_PARSER& parser) {
                const float x = parser.GetFloat();
                const float y = parser.GetFloat();
                const float z = parser.GetFloat();
                // Points past the largest count the editor samples are dropped.
                if (Self(o).surfacePoints.size() < PARTICLES_MAX_CAPACITY)
                    Self(o).surfacePoints.emplace_back(x, y, z);
                return true;
            }),
        GoTrackListField<&P::tracks>(kPsKeySplineTrack),
        GoTrackListOldField<&P::tracks>(kPsKeyTrack),
        GoSharedAttributes(),
        GoSharedBonesLink(),
        // Older keywords, read only.
        GoCustomField(kPsKeyDirRand, "dirrand", nullptr,
                      [](ZPIGObject& o, ZP_PARSER& parser) {
                          const float value = parser.GetFloat();
                          Self(o).directionRandomizer = Vector3(value, value, value);
                          return true;
                      }),
        GoCustomField(kPsKeyTransparentFinal, "transparent_final", nullptr,
                      [](ZPIGObject& o, ZP_PARSER& parser) {
                          if (parser.GetInt() != 0)
                              o.transparencyBits |= TRANSPARENCY_FINAL;
                          else
                              o.transparencyBits &= uint8_t(~TRANSPARENCY_FINAL);
                          return true;
                      }),
    };
    return rows;
}

bool ZPParticlesSystem::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                       ZPSceneReader* reader)
{
    ReadBlock(newUid, parser, links, reader, false, &ZPParticlesSystem::ReadParticlesKey);
    // The tracks are resampled before the reset so that the start-up
    // pre-simulation already reads the block's curves.
    ResampleTracks();
    ResetParticles();
    return true;
}

bool ZPParticlesSystem::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    if (dwflags & kParticlesNotSaved)
        return true;
    WriteGoBlockHeader(*this, "particles", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}
