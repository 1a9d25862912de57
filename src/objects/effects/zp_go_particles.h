/*
 * Couples a scene object with the whole state of one particle emitter: settings, spline tracks,
 * per-particle records, staging vertices and Direct3D buffers sit together in one class. Other
 * code can work through the abstract interface, where simple getters read a field inline and calls
 * that need more work are defined out of line. Tracks are reached by number, so the enum and the
 * order in which tracks are created must agree. The capacity and the record array are separate
 * values that can differ, so loops over records go by the smaller one. The random generator is
 * static and therefore state shared between systems.
 */
#pragma once
// ZPParticlesSystem: the scene object that emits, moves and draws
// camera-facing textured particles whose look over their life comes from
// nineteen spline tracks. IParticlesSystem is the face that other effects
// (trail lines, templates, the editor) use.

#include "Headers/zp_igobject.h"
#include "geometry/zp_go_fields.h"
#include "geometry/zp_track_list.h"
#include "geometry/zp_update_standin.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_string.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

class GENERAL_TEXTURE;
class IDirect3DIndexBuffer9;
class IDirect3DVertexBuffer9;
class ShaderProgram;
class TrackFileTrajectory;
class ZP_GEOMETRY;

constexpr uint32_t PARTICLES_OBJECT_KIND = 10;

// psFlags bits.
constexpr uint32_t PS_GRAVITY = 0x1;
// The volume bits are not neighbours: X is 0x8 while Y and Z are 0x100 and 0x200. A bit for an
// axis number therefore has to be chosen by case; shifting PS_VOLUME_X by the axis would give
// 0x10, which is PS_RANDOM_DIRECTION.
constexpr uint32_t PS_VOLUME_X = 0x8;
constexpr uint32_t PS_RANDOM_DIRECTION = 0x10;
constexpr uint32_t PS_CONTINUOUS = 0x20;
constexpr uint32_t PS_MULTIPLY = 0x40;
constexpr uint32_t PS_RENDER_EMITTER = 0x80;
constexpr uint32_t PS_VOLUME_Y = 0x100;
constexpr uint32_t PS_VOLUME_Z = 0x200;
constexpr uint32_t PS_RANDOM_SPEED = 0x400;
constexpr uint32_t PS_RANDOM_SPIN = 0x800;
constexpr uint32_t PS_LOCAL_SPACE = 0x1000;
constexpr uint32_t PS_ALIGN = 0x2000;
constexpr uint32_t PS_RANDOM_SIN_PHASE = 0x4000;

// Track indices, in their order of creation.
enum ParticleTrack : uint32_t
{
    // Numbering starts at 0 and follows position, so a name inserted in the middle shifts the
    // index of each later track. The per-axis groups run X, Y, Z without gaps: PT_SIN_XFREQ is 7,
    // so its Y and Z partners are 8 and 9.
    PT_ALPHA,
    PT_SIZE,
    PT_SPEED,
    PT_SPIN,
    PT_RATIO,
    PT_MASS,
    PT_FORCE,
    PT_SIN_XFREQ,
    PT_SIN_YFREQ,
    PT_SIN_ZFREQ,
    PT_SIN_XPOS,
    PT_SIN_YPOS,
    PT_SIN_ZPOS,
    PT_SIN_XPHASE,
    PT_SIN_YPHASE,
    PT_SIN_ZPHASE,
    PT_RED,
    PT_GREEN,
    PT_BLUE,
    // Not a track. Standing last, it equals the number of names before it, 19, and stays right
    // only while new names go above it.
    PT_COUNT
};

// The 16-bit index buffer addresses at most this many particles.
constexpr uint32_t PARTICLES_MAX_CAPACITY = 16384;

// The state one particle slot carries from step to step. A default record is not alive, so growing
// the array adds empty slots rather than visible particles.
struct ParticleRecord
{
    bool alive = false;
    float t = 0.0f;
    float lifetime = 0.0f;
    float age = 0.0f;
    float speed = 0.0f;
    float speedOffset = 0.0f;
    float size = 0.0f;
    float sizeFactor = 0.0f;
    float mass = 0.0f;
    float ratio = 0.0f;
    Vector3 sinFreq;
    Vector3 sinPhase;
    Vector3 sinOffset;
    Vector3 drawPosition;
    uint32_t colour = 0;
    float fallSpeed = 0.0f;
    float angle = 0.0f;
    Vector3 position;
    Vector3 direction;
    int32_t trajectoryIndex = 0;
    Vector3 directionAngles;
    float spinFactor = 0.0f;
    float spinRate = 0.0f;
    float spinSign = 0.0f;
    int32_t atlasColumn = 0;
    int32_t atlasRow = 0;
    int32_t randomRow = 0;
    // Kept per record, so particles emitted at different moments can each hold a different matrix.
    // A single matrix on the system could not do that once the emitter moves.
    Matrix4 emitMatrix;
};

// One vertex of a particle quad: view-space position, colour, texture
// coordinates (the graphics service's declaration 8).
struct ParticleVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// Three floats, a packed colour and two floats make 12 + 4 + 8 bytes, with the fields at offsets
// 0, 12 and 16. An added field or padding stops the build here instead of shifting what the vertex
// declaration reads.
static_assert(sizeof(ParticleVertex) == 24, "a particle vertex is 24 bytes");

// The generator all particle systems share: the runtime's constants, state 1
// at start; the game never reseeds it (tools do, for repeatable pictures).
struct ParticleRandom
{
    // Static, so there is one sequence for the whole program. The numbers a system gets depend on
    // how many were drawn before, by itself or by others; an extra call in one place changes the
    // later results everywhere.
    static int32_t Next();
    static void Seed(uint32_t state);
};

// Derives from the scene object class, so a pointer to this interface can also be used as a scene
// object without a query or a cast.
class IParticlesSystem : public ZPIGObject
{
public:
    virtual GENERAL_TEXTURE* GetParticleTexture() = 0;
    virtual SplineTrack* GetTrack(uint32_t index) = 0;
    virtual uint32_t GetTrackCount() = 0;
    virtual int32_t FindTrack(const char* name) = 0;
    virtual void SetTexture(const char* name) = 0;
    virtual const char* GetTextureName() = 0;
    virtual uint32_t GetPsFlags() = 0;
    virtual void SetPsFlags(uint32_t flags) = 0;
    virtual void AddPsFlags(uint32_t bits) = 0;
    virtual void RemovePsFlags(uint32_t bits) = 0;
    // The count is signed here while the stored capacity is unsigned. A negative n must not reach
    // the capacity by plain conversion, where -1 would turn into 4294967295.
    virtual void SetNumber(int32_t n) = 0;
    virtual uint32_t GetNumber() = 0;
    virtual void SetLife(float seconds) = 0;
    virtual float GetLife() = 0;
    virtual void SetEmissionMultiplier(uint32_t n) = 0;
    virtual uint32_t GetEmissionMultiplier() = 0;
    virtual void SetEmissionSpeed(float perSecond) = 0;
    virtual float GetEmissionSpeed() = 0;
    virtual void SetGravity(float value) = 0;
    virtual float GetGravity() = 0;
    virtual void SetAirResistance(float value) = 0;
    virtual float GetAirResistance() = 0;
    virtual void SetEmitterVolume(float value, int32_t axis) = 0;
    virtual float GetEmitterVolume(int32_t axis) = 0;
    virtual void SetSpeedRandomizer(float value) = 0;
    virtual float GetSpeedRandomizer() = 0;
    virtual void SetSpinRandomizer(float value) = 0;
    virtual float GetSpinRandomizer() = 0;
    virtual void SetSinPhaseRandomizer(float value) = 0;
    virtual float GetSinPhaseRandomizer() = 0;
    virtual void SetFinishNotify(bool on) = 0;
    virtual void CopyTo(IParticlesSystem* other) = 0;
    virtual void Restart() = 0;
    virtual bool ApplyTemplate(const char* name) = 0;
    virtual void ResampleTracks() = 0;
    // Record queries: an index at or past the capacity gives false / zero.
    virtual bool GetParticlePosition(Vector3& out, uint32_t index) = 0;
    virtual bool IsParticleAlive(uint32_t index) = 0;
    virtual void StartFade(float duration, bool fadeIn) = 0;
    virtual void ReleaseResources() = 0;
    virtual void Update(float dt) = 0;
};

class ZPParticlesSystem : public IParticlesSystem, public ZPParticleSystemState
{
public:
    explicit ZPParticlesSystem(ZP_GEOMETRY* owner);
    ~ZPParticlesSystem() override;

    // --- The scene object. ---
    const char* GetClassName() override { return "ZPParticlesSystem"; }
    void Process() override;
    bool IsInFrustum(const Frustum& frustum) override;
    void SetRenderFlagB(bool on, bool recursive) override;
    void Process_DeviceLost() override;
    void Process_DeviceRestored() override;
    // The result is a void pointer and the class has more than one base, so a base may start at
    // another address than the object. The pointer must be converted to the requested type before
    // it loses its type, and the caller must cast back to exactly that type.
    void* GetInterface(const char* interfaceName) override;
    void Render() override;
    void AddToScene() override;
    void RemoveFromScene() override;
    void UpdateBounds() override;
    bool GetObb(OrientedBox& out) override;
    bool IntersectsObb(const OrientedBox& box) override;
    // The segment against the +-10 x toolsscale cube placed by the world
    // matrix: the distance along it to the entry, or -1.
    float RayHitDistance(const Vector3& start, const Vector3& end, Vector3* hit) override;
    void UpdateWorldMatrix() override;
    float GetBoundingRadius() override;
    int32_t GetEditorScrollCount() override { return 4; }
    const char* GetEditorScrollName(int32_t index) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void SetTechnique(const char* techniqueName, bool recursive) override;
    const char* GetTechnique() override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    // Answers from hasLive alone. The emissionStopped and suspended fields have no part in it, so
    // this is not a test of whether new particles are being emitted.
    bool IsPlaying() override { return hasLive; }

    // A burst that has emitted all its particles and shows none any more;
    // the geometry service deletes such a system.
    bool IsFinished() override;

    // --- IParticlesSystem. ---
    GENERAL_TEXTURE* GetParticleTexture() override { return texture; }
    SplineTrack* GetTrack(uint32_t index) override { return tracks.GetTrack(index); }
    uint32_t GetTrackCount() override { return tracks.GetTrackCount(); }
    int32_t FindTrack(const char* name) override { return tracks.FindTrack(name); }
    void SetTexture(const char* name) override;
    // An empty name comes back as null, not as an empty string, so callers must test the pointer
    // before comparing or copying.
    const char* GetTextureName() override { return textureName.IsEmpty() ? nullptr : textureName.GetText(); }
    uint32_t GetPsFlags() override { return psFlags; }
    void SetPsFlags(uint32_t flags) override;
    void AddPsFlags(uint32_t bits) override;
    void RemovePsFlags(uint32_t bits) override;
    void SetNumber(int32_t n) override;
    // This is the capacity, not the number of particles alive. It can also exceed the size of the
    // record array, so it is no bound for indexing GetRecords().
    uint32_t GetNumber() override { return capacity; }
    void SetLife(float seconds) override;
    float GetLife() override { return life; }
    // Stored as given, without a range check; zero is accepted too.
    void SetEmissionMultiplier(uint32_t n) override { emissionMultiplier = n; }
    uint32_t GetEmissionMultiplier() override { return emissionMultiplier; }
    void SetEmissionSpeed(float perSecond) override;
    // The emitter stores the time between emissions, not the rate, so the rate is inverted on the
    // way out: the default period of 0.025 s reads as 40 per second. A zero period reads as a rate
    // of 0 instead of dividing by zero.
    float GetEmissionSpeed() override { return emitPeriod == 0.0f ? 0.0f : 1.0f / emitPeriod; }
    // Gravity and air resistance are kept as given, sign included, with no clamping and no change
    // to psFlags.
    void SetGravity(float value) override { gravity = value; }
    float GetGravity() override { return gravity; }
    void SetAirResistance(float value) override { airResistance = value; }
    float GetAirResistance() override { return airResistance; }
    void SetEmitterVolume(float value, int32_t axis) override;
    float GetEmitterVolume(int32_t axis) override;
    void SetSpeedRandomizer(float value) override;
    float GetSpeedRandomizer() override { return speedRandomizer; }
    void SetSpinRandomizer(float value) override;
    float GetSpinRandomizer() override { return spinRandomizer; }
    void SetSinPhaseRandomizer(float value) override;
    float GetSinPhaseRandomizer() override { return sinPhaseRandomizer; }
    void SetFinishNotify(bool on) override { finishNotify = on; }
    void CopyTo(IParticlesSystem* other) override;
    void Restart() override;
    bool ApplyTemplate(const char* name) override;
    void ResampleTracks() override;
    bool GetParticlePosition(Vector3& out, uint32_t index) override;
    bool IsParticleAlive(uint32_t index) override;
    void StartFade(float duration, bool fadeIn) override;
    void ReleaseResources() override;
    void Update(float dt) override;
    bool SetEmitterType(int32_t type);
    int32_t GetEmitterType() const { return emitterType; }
    float GetStartupTime() const { return startupTime; }
    void SetStartupTime(float seconds);
    float GetParticleLifetime(uint32_t index);

    // --- Simulation and drawing. ---
    void EmitParticle(const Matrix4* matrix = nullptr);
    bool ResetParticles();
    // Samples surfacePointCount points from above onto the picked object;
    // a point whose rays miss 64 times is given up and the points found kept.
    void BuildSurfacePoints();
    bool CreateBuffers(uint32_t n);
    void FillVertices(const Matrix4& view);
    void RenderEmitter();
    void SetLightingMode(int32_t value) override;
    void UpdateLighting(int32_t value) override;

    // Copies every parameter that templates carry from source to destination.
    static void CopyParameters(ZPParticlesSystem& source, ZPParticlesSystem& destination);

    // A reference to the live array, not a snapshot. Its contents change as the system runs, and
    // pointers to its elements become invalid when the vector is reallocated.
    const std::vector<ParticleRecord>& GetRecords() const { return particles; }
    const std::vector<ParticleVertex>& GetStagingVertices() const { return stagingVertices; }
    uint32_t GetDrawnCount() const { return drawnCount; }
    uint32_t GetEmittedCount() const { return emittedCount; }
    const OrientedBox& GetWorldBox() const { return worldBox; }

    // Fields, in their order of declaration.
    bool dontFrustumProcess = false;
    bool emissionStopped = false;
    bool fixedStepMode = false;
    float fixedStep = 0.0f;
    SplineTrackList tracks;
    CString templateName;
    // 0xA0 is PS_RENDER_EMITTER (0x80) plus PS_CONTINUOUS (0x20). PS_GRAVITY is clear by default
    // even though the gravity field starts at a nonzero value.
    uint32_t psFlags = 0xA0;
    uint32_t emittedCount = 0;
    int32_t techniqueParticles = -1;
    int32_t techniqueFogOfWar = -1;
    int32_t framesU = 1;
    int32_t framesV = 1;
    uint32_t emissionMultiplier = 1;
    float life = 10.0f;
    float emitAccumulator = 0.0f;
    // Seconds between emissions. With the default life of 10 s and a multiplier of 1, a steady
    // stream needs about 10 / 0.025 = 400 records; raising the life or the rate raises that need
    // in proportion.
    float emitPeriod = 0.025f;
    float totalTime = 0.0f;
    float gravity = 9.82f;
    float airResistance = 0.0f;
    Vector3 emitterVolume;
    Vector3 directionRandomizer;
    float speedRandomizer = 0.0f;
    float spinRandomizer = 0.0f;
    float sinPhaseRandomizer = 0.0f;
    float sizeRandomizer = 0.0f;
    bool spinStartRandom = true;
    bool fogOfWar = false;
    bool usingTrajectory = false;
    // The pointed-to type is only declared in this header, so the destructor has to be defined
    // where that type is complete. The unique_ptr also makes the class impossible to copy, which
    // leaves copying settings to explicit functions such as CopyParameters.
    std::unique_ptr<TrackFileTrajectory> trajectory;
    CString trajectoryName;
    OrientedBox emitterBox;
    std::vector<ParticleVertex> stagingVertices;
    std::vector<ParticleRecord> particles;
    // The texture and the two buffers are raw pointers, unlike the trajectory, so nothing releases
    // them automatically. Code that overwrites one has to deal with the old object first.
    GENERAL_TEXTURE* texture = nullptr;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    bool pointEmitter = false;
    int32_t emitterType = 0;
    bool pickPending = false;
    // Other objects are remembered by id, not by pointer. The id has to be looked up before use
    // and the lookup may find nothing, but no dangling pointer remains when the object goes away.
    ZPUID pickedObject;
    ZPUID meshEmitterObject;
    // The number of points asked for. Since sampling may give up on some, loops over surfacePoints
    // must use its size and not this count.
    int32_t surfacePointCount = 25;
    std::vector<Vector3> surfacePoints;
    bool moveEmit = false;
    float moveEmitStep = 0.5f;
    Matrix4 lastEmitMatrix;
    Vector3 emitterScreenEnd;
    Vector3 emitterScreenOrigin;
    bool randomRow = false;
    bool hasLive = false;
    int32_t fadeMode = -1;
    float fadeDuration = 0.0f;
    uint32_t drawnCount = 0;
    bool autoNumber = false;
    std::vector<Vector3> meshNormals;
    std::vector<Vector3> meshPoints;
    float startupTime = 0.0f;
    bool suspended = false;
    CString textureName;
    // Zero until set, so a new system has no room for particles. At the limit of 16384, quads of
    // four corners use vertices 0 to 65535, the full range of a 16-bit index.
    uint32_t capacity = 0;
    OrientedBox worldBox;
    ZP_GEOMETRY* owner;
    ZPUID bonesUid;
    ShaderProgram* vertexShader = nullptr;
    ShaderProgram* pixelShader = nullptr;
    bool finishNotify = false;

private:
    // Records that take part: the capacity, or fewer while the array is
    // smaller (a copied capacity without its records).
    uint32_t RecordCount() const { return std::min<uint32_t>(capacity, uint32_t(particles.size())); }
    void RebuildEmitterBox();
    void ApplyAutoNumber();
    void EvaluateTracks(ParticleRecord& record);
    void Integrate(ParticleRecord& record, float dt);
    void UpdateEmitterAxis();
    void FillPath();
    float ToolsScale() const;
    // Static and given the object by its base type, it has no this pointer and must cast the
    // object to the particle system before it can store a parsed value.
    static bool ReadParticlesKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);

public:
    // The block's fields, in the order they are written.
    static GoFieldTable Fields();
};
