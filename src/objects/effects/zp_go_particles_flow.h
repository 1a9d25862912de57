#pragma once
// ZPParticlesFlow: plays a particle animation computed beforehand. Each
// frame is a list of particle records (slot, position, scale, roll,
// visibility phase); the flow keeps every slot's state at the previous and
// at the current frame, interpolates between them by the time spent in the
// current frame and draws the slots alive in both as camera-facing quads
// shaded by a fixed gradient, their alpha read from a visibility curve.
// Frames come from a particle-flow entry of a model file (LoadResource) or
// from a movie's frame commands (LoadFromAttributes, then SetFrameRecords).

#include "Headers/zp_igobject.h"
#include "Headers/zp_model_source.h"
#include "geometry/zp_spline_track.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/math/zp_quaternion.h"
#include "kernel/zp_string.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZP_GEOMETRY;
class GENERAL_TEXTURE;
struct IDirect3DVertexBuffer9;
struct MeshParticleFlow;

constexpr uint32_t PARTICLES_FLOW_KIND = 18;
// The shader-parameter id that carries a frame's records from a movie.
constexpr int32_t PARTICLES_FLOW_FRAME_PARAM = 20;
constexpr uint32_t FLOW_RECORD_BYTES = 40;
constexpr uint32_t FLOW_VERTEX_BYTES = 24;
constexpr uint32_t FLOW_QUAD_BYTES = 6 * FLOW_VERTEX_BYTES;
// Slot and quad counts above this are refused: a flow's arrays and its
// buffer are sized by them.
constexpr uint32_t FLOW_MAX_SLOTS = 1u << 20;

// One particle of a frame, or one slot's state.
struct FlowRecord
{
    int32_t id = 0;
    Vector3 position;
    Vector3 scale;
    float roll = 0.0f;
    bool alive = false;
    uint8_t unused[3] = {0, 0, 0};
    float phase = 0.0f;
};

// A record from its 40 little-endian bytes; and back.
FlowRecord ReadFlowRecord(const uint8_t* bytes);
void WriteFlowRecord(const FlowRecord& record, uint8_t* bytes);

// Spherical interpolation from `previous` to `next` by t: previous is
// negated when the two point apart, and plain weights 1 - t, t are used when
// they are nearly parallel (1 - |dot| at most 0.1).
Quaternion FlowSlerp(const Quaternion& previous, const Quaternion& next, float t);

// The track operations of curve-animated effects.
class IParticlesFlow : public ZPIGObject
{
public:
    virtual int32_t Reserved0() { return 0; }
    virtual SplineTrack* GetTrack(uint32_t index) = 0;
    virtual uint32_t GetTrackCount() = 0;
    virtual int32_t FindTrack(const char* trackName) = 0;
};

class ZPParticlesFlow final : public IParticlesFlow, public ModelLoadTarget
{
public:
    explicit ZPParticlesFlow(ZP_GEOMETRY* owner);
    ~ZPParticlesFlow() override;
    ZPParticlesFlow(const ZPParticlesFlow&) = delete;
    ZPParticlesFlow& operator=(const ZPParticlesFlow&) = delete;

    static ZPParticlesFlow* FromUid(const ZPUID& id);

    const char* GetClassName() override { return "ZPParticlesFlow"; }
    void Process() override;
    bool IsInFrustum(const Frustum& /*frustum*/) override { return true; }
    void* GetInterface(const char* interfaceName) override;
    void SetPosition(const Vector3& p) override;
    void SetRotation(const Vector3& r) override;
    void SyncFromMatrix(const Matrix4& m) override;
    void Render() override;
    bool GetObb(OrientedBox& out) override
    {
        out = bounds;
        return true;
    }
    int32_t GetEditorScrollCount() override { return 4; }
    const char* GetEditorScrollName(int32_t index) override;

    SplineTrack* GetTrack(uint32_t index) override;
    uint32_t GetTrackCount() override { return uint32_t(tracks.size()); }
    int32_t FindTrack(const char* trackName) override;
    // A track list of n entries: kept tracks up to n, new entries empty.
    void ResizeTracks(uint32_t count);

    // The geometry service's scene loader: one flow per entry of a model.
    void TakeModelNode(const ModelRecord& /*model*/, int32_t /*nodeIndex*/) override {}
    bool ReadModelData(const char* fileName, int32_t index) override { return LoadResource(fileName, index); }

    void ReleaseResources();
    // Frames from a model file's particle-flow entry; false when the model
    // or the entry cannot be had.
    bool LoadResource(const char* modelFile, int32_t entryIndex);
    // Settings from the flow's own attributes; frames come from a movie.
    void LoadFromAttributes();
    // A frame from a movie: bytes = int32 count, then the records. False,
    // and nothing changes, when the records do not fit the bytes.
    bool SetFrameRecords(const uint8_t* bytes, uint32_t length);
    // One step of the flow's clock by dt seconds (Process takes the kernel's).
    void Step(float dt);
    // The quads the next Render writes: six vertices each into out (which
    // holds born quads); returns how many.
    uint32_t BuildQuads(uint8_t* out, const Matrix4& camera);

    std::vector<std::unique_ptr<SplineTrack>> tracks;
    float shadeBase = 0.3f;
    const MeshParticleFlow* entry = nullptr;
    int32_t resourceId = -1;
    float frameTime = 0.0f;
    float framePeriod = 0.0f;
    float fraction = 0.0f;
    uint32_t born = 0;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    GENERAL_TEXTURE* texture = nullptr;
    CString techniqueName;
    uint32_t previousFrame = 0;
    uint32_t currentFrame = 0;
    uint32_t frameCount = 0;
    ZP_GEOMETRY* owner;
    std::vector<FlowRecord> previousRecords;
    std::vector<FlowRecord> currentRecords;
    uint32_t maxParticles = 0;
    bool externalFrames = false;
    OrientedBox bounds;
    // Quads written by the last Render.
    uint32_t quadsDrawn = 0;
    // Records refused because their slot is not below maxParticles.
    uint32_t refusedRecords = 0;

private:
    void ApplyRecords(const uint8_t* records, uint32_t count);
    void ApplyFrame(uint32_t index);
    void CreateBuffer();
    void TakeFps();
    void TakeSlots();
    void TakeTexture();
    void RebuildWorld();
    int32_t m_techniqueHandle = -1;
};
