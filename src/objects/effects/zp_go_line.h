#pragma once
// ZPGoLine: a camera-facing ribbon behind every live particle of one particle
// system. Each followed particle lays down points about a segment length
// apart; the tail is eaten at a speed that the "ReductionLen" track gives
// over the line's age, and a line whose particle died is dropped once its
// last point is gone. All lines are drawn in one call.

#include "geometry/zp_track_list.h"
#include "objects/effects/zp_line_effect.h"

#include <cstdint>
#include <vector>

class ZP_GEOMETRY;

constexpr uint32_t TRAIL_LINE_OBJECT_KIND = 23;
// A draw holds at most this many triangles; building stops at three times
// as many vertices.
constexpr uint32_t TRAIL_LINE_MAX_TRIANGLES = 20000;

struct ParticleLineVertex
{
    float x, y, z;
    float u, v;
};
static_assert(sizeof(ParticleLineVertex) == 20, "a trail vertex is 20 bytes");

struct ParticleLinePoint
{
    Vector3 position;
    Vector3 left;
    Vector3 right;
    float width = 0.0f;
    float fraction = 0.0f;
};

struct ParticleLine
{
    std::vector<ParticleLineVertex> sides;
    std::vector<ParticleLinePoint> points;
    Vector3 anchor;
    uint32_t triangleCount = 0;
    int32_t particle = -1;
    float tailLength = 1.0f;
    float age = 0.0f;
};

class ZPGoLine : public ZPLineEffectInterface
{
public:
    explicit ZPGoLine(ZP_GEOMETRY* owner);
    ~ZPGoLine() override;

    const char* GetClassName() override { return "ZPGoLine"; }
    void Process() override;
    void Render() override;
    bool IsInFrustum(const Frustum& /*frustum*/) override { return true; }
    int32_t GetEditorScrollCount() override { return 4; }
    const char* GetEditorScrollName(int32_t index) override;
    void ResolveLinks(const CDynamicArray<GoLinkRecord>& links) override;
    void SetTargetUid(const ZPUID& id) override { target = id; }
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void Play() override {}
    void Pause() override {}
    void Stop() override;

    SplineTrack* GetTrack(uint32_t index) override { return tracks.GetTrack(index); }
    uint32_t GetTrackCount() override { return tracks.GetTrackCount(); }
    int32_t FindTrack(const char* name) override { return tracks.FindTrack(name); }

    // The update with its time step (Process takes the kernel's).
    void Step(float dt);
    void AddPoint(ParticleLine& line, const Vector3& p);
    void MoveHead(ParticleLine& line, const Vector3& p, float fraction);
    void BuildGeometry();

    const std::vector<ParticleLine>& GetLines() const { return lines; }
    const std::vector<ParticleLineVertex>& GetTriangles() const { return triangles; }
    uint32_t GetTriangleCount() const { return triangleCount; }

    SplineTrackList tracks;
    ZPUID target;
    std::vector<ParticleLine> lines;
    ZP_GEOMETRY* geometry;
    uint32_t triangleCount = 0;
    float segmentLength = 0.3f;
    float width = 0.3f;
    float lifetime = 1.0f;
    std::vector<ParticleLineVertex> triangles;

private:
    Vector3 SideNormal(const ParticleLine& line, const Vector3& p) const;
    void Follow(ParticleLine& line, const Vector3& p);
};
