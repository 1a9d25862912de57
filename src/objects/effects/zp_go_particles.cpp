#include "objects/effects/zp_go_particles.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "objects/effects/zp_trajectory.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ZP_GO_REGISTER_CLASS(ZPParticlesSystem, "ZPParticlesSystem");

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

const char* const kParticleScrollNames[4] = {"system\\tools\\scrollcommon.rs", "system\\tools\\scrollattr.rs",
                                             "system\\tools\\scrolllink.rs", "system\\tools\\scrollparticles.rs"};

// Three reals with one separator token between them.
Vector3 ReadCommaVector(ZP_PARSER& parser)
{
    float v[3];
    for (int i = 0; i < 3; ++i)
    {
        if (i > 0)
            parser.GetToken();
        v[i] = parser.GetFloat();
    }
    return Vector3(v[0], v[1], v[2]);
}

// The geometry service's factory makes particle systems for their type.
const bool s_particlesType = [] {
    ZP_GEOMETRY::SetTypeConstructor(int32_t(PARTICLES_OBJECT_KIND),
                                    [](ZP_GEOMETRY* owner) -> ZPIGObject* { return new ZPParticlesSystem(owner); });
    return true;
}();

} // namespace

ZPParticlesSystem::ZPParticlesSystem(ZP_GEOMETRY* geometryOwner) : owner(geometryOwner)
{
    (void)s_particlesType;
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
    return index >= 0 && index < 4 ? kParticleScrollNames[index] : nullptr;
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
    destination.tracks.CopyAll(source.tracks);
    destination.textureName = source.textureName;
    destination.psFlags = source.psFlags;
    destination.capacity = source.capacity;
    destination.techniqueParticles = source.techniqueParticles;
    destination.framesU = source.framesU;
    destination.framesV = source.framesV;
    destination.emissionMultiplier = source.emissionMultiplier;
    destination.life = source.life;
    destination.emitAccumulator = source.emitAccumulator;
    destination.emitPeriod = source.emitPeriod;
    destination.gravity = source.gravity;
    destination.airResistance = source.airResistance;
    destination.emitterVolume = source.emitterVolume;
    destination.directionRandomizer = source.directionRandomizer;
    destination.speedRandomizer = source.speedRandomizer;
    destination.spinRandomizer = source.spinRandomizer;
    destination.sinPhaseRandomizer = source.sinPhaseRandomizer;
    destination.emitterBox = source.emitterBox;
    destination.worldBox = source.worldBox;
    destination.sizeRandomizer = source.sizeRandomizer;
    destination.dontFrustumProcess = source.dontFrustumProcess;
    destination.spinStartRandom = source.spinStartRandom;
    destination.fogOfWar = source.fogOfWar;
    destination.moveEmit = source.moveEmit;
    destination.moveEmitStep = source.moveEmitStep;
    destination.randomRow = source.randomRow;
    destination.fadeDuration = source.fadeDuration;
    destination.fadeMode = source.fadeMode;
    destination.emitterType = source.emitterType;
    destination.startupTime = source.startupTime;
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
    return static_cast<ZPParticlesSystem&>(object).ReadKey(token, parser);
}

bool ZPParticlesSystem::ReadKey(int32_t token, ZP_PARSER& parser)
{
    switch (token)
    {
    case kPsKeyFile:
    {
        const CString file(parser.GetString());
        SetTexture(file.GetText());
        return true;
    }
    case kPsKeyTechnique:
    {
        const CString technique(parser.GetString());
        SetTechnique(technique.GetText(), false);
        return true;
    }
    case kPsKeyFogOfWar: fogOfWar = parser.GetInt() != 0; return true;
    case kPsKeyPsFlags: SetPsFlags(uint32_t(parser.GetInt())); return true;
    case kPsKeyGravity: SetGravity(parser.GetFloat()); return true;
    case kPsKeyAirResistance: SetAirResistance(parser.GetFloat()); return true;
    case kPsKeyDirRand:
    {
        const float value = parser.GetFloat();
        directionRandomizer = Vector3(value, value, value);
        return true;
    }
    case kPsKeyNumber: SetNumber(parser.GetInt()); return true;
    case kPsKeyLife: SetLife(parser.GetFloat()); return true;
    case kPsKeyEmissionSpeed: SetEmissionSpeed(parser.GetFloat()); return true;
    case kPsKeyEmitterVolume:
    {
        const Vector3 v = ReadCommaVector(parser);
        SetEmitterVolume(v.x, 0);
        SetEmitterVolume(v.y, 1);
        SetEmitterVolume(v.z, 2);
        return true;
    }
    case kPsKeyEmissionMultiplier: SetEmissionMultiplier(uint32_t(parser.GetInt())); return true;
    case kPsKeyTrack: tracks.ReadTwoValueLine(parser); return true;
    case kPsKeySpinRand: SetSpinRandomizer(parser.GetFloat()); return true;
    case kPsKeySpeedRand: SetSpeedRandomizer(parser.GetFloat()); return true;
    case kPsKeySinPhaseRand: SetSinPhaseRandomizer(parser.GetFloat()); return true;
    case kPsKeySplineTrack: tracks.ReadLine(parser); return true;
    case kPsKeyFramesU: framesU = parser.GetInt(); return true;
    case kPsKeyFramesV: framesV = parser.GetInt(); return true;
    case kPsKeyDirRandX: directionRandomizer.x = parser.GetFloat(); return true;
    case kPsKeyDirRandY: directionRandomizer.y = parser.GetFloat(); return true;
    case kPsKeyDirRandZ: directionRandomizer.z = parser.GetFloat(); return true;
    case kPsKeySizeRand: sizeRandomizer = parser.GetFloat(); return true;
    case kPsKeySpinStartRandom: spinStartRandom = parser.GetInt() != 0; return true;
    case kPsKeyUsingTrajectory: usingTrajectory = parser.GetInt() != 0; return true;
    case kPsKeyTrajectoryName: trajectoryName = parser.GetString(); return true;
    case kPsKeyDontFrustumProcess:
        parser.GetInt();
        dontFrustumProcess = false;
        return true;
    case kPsKeyEmitterType: SetEmitterType(parser.GetInt()); return true;
    case kPsKeyStartupTime: SetStartupTime(parser.GetFloat()); return true;
    case kPsKeyPointEmitter: pointEmitter = parser.GetInt() != 0; return true;
    case kPsKeySurfacePoint:
    {
        const float x = parser.GetFloat();
        const float y = parser.GetFloat();
        const float z = parser.GetFloat();
        // Points past the largest count the editor samples are dropped.
        if (surfacePoints.size() < PARTICLES_MAX_CAPACITY)
            surfacePoints.emplace_back(x, y, z);
        return true;
    }
    case kPsKeyMoveEmit: moveEmit = parser.GetInt() != 0; return true;
    case kPsKeyMoveEmitStep: moveEmitStep = parser.GetFloat(); return true;
    case kPsKeyRandomRow: randomRow = parser.GetInt() != 0; return true;
    case kPsKeyTransparentFinal:
        if (parser.GetInt() != 0)
            transparencyBits |= TRANSPARENCY_FINAL;
        else
            transparencyBits &= uint8_t(~TRANSPARENCY_FINAL);
        return true;
    default: return false;
    }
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
    WriteLine(buffer, length, "particles \"%s\" \n{", name.GetText());
    WriteLine(buffer, length, "\tuid %d %d", int32_t(uid.serial), int32_t(uid.object));
    ZPUID bones;
    if (GetBonesUid(bones))
        WriteLine(buffer, length, "\tbonesuid %d %d", int32_t(bones.serial), int32_t(bones.object));
    WriteLine(buffer, length, "\tcoords %f,%f,%f,%f,%f,%f", double(position.x), double(position.y),
              double(position.z), double(rotation.x), double(rotation.y), double(rotation.z));
    WriteLine(buffer, length, "\tdwflags %u", dwflags);
    WriteLine(buffer, length, "\tpsdwflags %d", int32_t(psFlags));
    if (plvl != -1)
        WriteLine(buffer, length, "\tplvl %d", plvl);
    if (!textureName.IsEmpty())
        WriteLine(buffer, length, "\tfile \"%s\"", textureName.GetText());
    WriteLine(buffer, length, "\tps_number %d", int32_t(capacity));
    WriteLine(buffer, length, "\tps_life %f", double(life));
    WriteLine(buffer, length, "\tgravity %f", double(gravity));
    WriteLine(buffer, length, "\tairres %f", double(airResistance));
    WriteLine(buffer, length, "\tlinesecv %d", randomRow ? 1 : 0);
    WriteLine(buffer, length, "\tps_emissionspeed %f", double(GetEmissionSpeed()));
    WriteLine(buffer, length, "\tps_emismult %d", int32_t(emissionMultiplier));
    WriteLine(buffer, length, "\tps_emittervol %f,%f,%f", double(emitterVolume.x), double(emitterVolume.y),
              double(emitterVolume.z));
    WriteLine(buffer, length, "\tspinrand %f", double(spinRandomizer));
    WriteLine(buffer, length, "\tspeedrand %f", double(speedRandomizer));
    WriteLine(buffer, length, "\tsinpr %f", double(sinPhaseRandomizer));
    WriteLine(buffer, length, "\tframesu %d", framesU);
    WriteLine(buffer, length, "\tframesv %d", framesV);
    WriteLine(buffer, length, "\tdirection_randomizer_x %f", double(directionRandomizer.x));
    WriteLine(buffer, length, "\tdirection_randomizer_y %f", double(directionRandomizer.y));
    WriteLine(buffer, length, "\tdirection_randomizer_z %f", double(directionRandomizer.z));
    WriteLine(buffer, length, "\tsizerandomizer %f", double(sizeRandomizer));
    WriteLine(buffer, length, "\tspinstartrandom %d", spinStartRandom ? 1 : 0);
    WriteLine(buffer, length, "\tusingtrajectory %d", usingTrajectory ? 1 : 0);
    WriteLine(buffer, length, "\tmoveemit %d", moveEmit ? 1 : 0);
    WriteLine(buffer, length, "\tmoveemitv %f", double(moveEmitStep));
    WriteLine(buffer, length, "\tfog_of_war %d", fogOfWar ? 1 : 0);
    if (usingTrajectory)
        WriteLine(buffer, length, "\tstrajectory \"%s\"", trajectoryName.GetText());
    if (const char* technique = GetTechnique(); technique && technique[0])
        WriteLine(buffer, length, "\ttech \"%s\"", technique);
    WriteLine(buffer, length, "\tdontfrustumprocess %d", dontFrustumProcess ? 1 : 0);
    WriteLine(buffer, length, "\tobjectemmitor %d", pointEmitter ? 1 : 0);
    WriteLine(buffer, length, "\temittertype %d", emitterType);
    WriteLine(buffer, length, "\tdynamicstartuptime %f", double(startupTime));
    for (const Vector3& point : surfacePoints)
        WriteLine(buffer, length, "\teopoint %f %f %f", double(point.x), double(point.y), double(point.z));
    tracks.Write(*this, buffer, length);
    WriteAttributeLines(buffer, length);
    if (!bonesLink.IsEmpty())
        WriteLine(buffer, length, "\tboneslink \"%s\"", bonesLink.GetText());
    WriteChildBlocks(buffer, length, writer);
    WriteText("}\r\n", buffer, length, 0);
    WriteText("\r\n", buffer, length, 0);
    return true;
}
