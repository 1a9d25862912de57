#pragma once
// Trajectory generators: for trajectory i at time t (seconds), whether it
// exists, where its point is and how far along it is. Three kinds: paths
// read from a track file, helices wound round the line between two points,
// and random walks that home in on a target.

#include "kernel/math/zp_vector.h"
#include "kernel/zp_array.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ZPIGObject;
class SplineTrack;

class TrajectoryGenerator
{
public:
    virtual ~TrajectoryGenerator() = default;
    virtual uint32_t GetCount() { return 0; }
    virtual float GetDuration() { return 0.0f; }
    virtual bool IsActive(uint32_t /*index*/, float /*t*/) { return false; }
    virtual Vector3& GetPoint(Vector3& out, uint32_t /*index*/, float /*t*/)
    {
        out = Vector3();
        return out;
    }
    virtual float GetProgress(uint32_t /*index*/, float /*t*/) { return 0.0f; }
    virtual void SetDelay(float /*delay*/) {}
    // Debug lines need the graphics service's line drawing, which this
    // program does not have yet; the kinds keep the hook.
    virtual void DrawDebug() {}
    virtual bool LoadTrackFile(const char* /*fileName*/) { return false; }
    virtual void SetOwner(ZPIGObject* /*owner*/) {}
    virtual bool SetSpeed(float /*speed*/) { return false; }
    virtual void SetCoil(float /*coil*/) {}
    virtual void SetCoilRandomOffset(bool /*on*/) {}
    virtual void SetCount(uint32_t /*count*/) {}
    virtual void RandomizeRadius(float /*spread*/) {}
    virtual void SetEndpoints(const Vector3& /*start*/, const Vector3& /*end*/) {}
};

// One point of a track file.
struct TrackPoint
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    uint8_t visible = 0;
};

// The span of a trajectory in a track file, in points.
struct TrackRange
{
    uint32_t first = 0xFFFFFFFFu;
    uint32_t last = 0xFFFFFFFFu;
};

// The contents of a trajectory track file.
struct TrackFileData
{
    uint32_t count = 0;
    uint32_t pointsPerTrajectory = 0;
    uint32_t rate = 0;
    // count x pointsPerTrajectory points, trajectory 0 first.
    std::vector<TrackPoint> points;
    // count ranges, or none.
    std::vector<TrackRange> ranges;
};

// Chunk ids of a track file.
constexpr uint32_t TRACK_CHUNK_POINTS = 1;
constexpr uint32_t TRACK_CHUNK_HEAD = 2;
constexpr uint32_t TRACK_CHUNK_RANGES = 3;

enum class TrackFileResult
{
    Ok,
    // Header and points read, the range chunk missing or short.
    NoRanges,
    Bad,
};

// Reads the chunks from memory. Every count is checked against the chunk's
// size and the bytes there before a read; a trajectory set needs at least
// one point and a rate. Bad leaves out empty.
TrackFileResult ParseTrackFile(const uint8_t* data, size_t size, TrackFileData& out);
// The file's bytes: head, points and ranges (when there are any).
std::vector<uint8_t> WriteTrackFile(const TrackFileData& data);

class TrackFileTrajectory : public TrajectoryGenerator
{
public:
    uint32_t GetCount() override { return m_data.count; }
    float GetDuration() override;
    bool IsActive(uint32_t index, float t) override;
    Vector3& GetPoint(Vector3& out, uint32_t index, float t) override;
    float GetProgress(uint32_t index, float t) override;
    bool LoadTrackFile(const char* fileName) override;
    // As LoadTrackFile, from bytes in memory.
    bool LoadTrackBytes(const uint8_t* data, size_t size);
    const TrackFileData& GetData() const { return m_data; }

private:
    // The two points to blend at t and the weight of the second.
    bool Span(uint32_t index, float t, uint32_t& i, uint32_t& j, float& f) const;

    TrackFileData m_data;
};

class HelixTrajectory : public TrajectoryGenerator
{
public:
    uint32_t GetCount() override { return m_count; }
    float GetDuration() override;
    bool IsActive(uint32_t index, float t) override;
    Vector3& GetPoint(Vector3& out, uint32_t index, float t) override;
    float GetProgress(uint32_t index, float t) override;
    void SetDelay(float delay) override { m_delay = delay; }
    void SetOwner(ZPIGObject* owner) override;
    bool SetSpeed(float speed) override
    {
        m_speed = speed;
        return true;
    }
    void SetCoil(float coil) override { m_coil = coil; }
    void SetCoilRandomOffset(bool on) override { m_coilRandomOffset = on; }
    void SetCount(uint32_t count) override;
    void RandomizeRadius(float spread) override;
    void SetEndpoints(const Vector3& start, const Vector3& end) override;

    const Vector3& GetStart() const { return m_start; }
    const Vector3& GetEnd() const { return m_end; }
    float GetRadiusFactor(uint32_t index) const { return index < m_radiusFactors.GetCount() ? m_radiusFactors[index] : 0.0f; }
    float GetStartAngle(uint32_t index) const { return index < m_startAngles.GetCount() ? m_startAngles[index] : 0.0f; }
    // Tests and tools that have no owner object give the radius track here.
    void SetRadiusTrack(const SplineTrack* track) { m_radiusTrack = track; }

private:
    float Length() const;

    uint32_t m_count = 0;
    float m_speed = 3.0f;
    float m_coil = 1.0f;
    float m_delay = 0.0f;
    const SplineTrack* m_radiusTrack = nullptr;
    CDynamicArray<float> m_radiusFactors;
    Vector3 m_start;
    Vector3 m_end;
    CDynamicArray<float> m_startAngles;
    bool m_coilRandomOffset = false;
};

class RandomPathTrajectory : public TrajectoryGenerator
{
public:
    struct Path
    {
        float unusedA = 0.0f;
        float unusedB = 10.0f;
        float length = 0.0f;
        std::vector<Vector3> points;
    };

    uint32_t GetCount() override { return m_count; }
    float GetDuration() override;
    bool IsActive(uint32_t index, float t) override;
    Vector3& GetPoint(Vector3& out, uint32_t index, float t) override;
    float GetProgress(uint32_t index, float t) override;
    bool SetSpeed(float speed) override
    {
        m_speed = speed;
        return false;
    }
    void SetCount(uint32_t count) override;

    const std::vector<Path>& GetPaths() const { return m_paths; }
    float GetLongestLength() const { return m_longest; }
    float GetStepLength() const { return m_step; }

private:
    Vector3 m_start = Vector3(15.0f, 3.0f, 0.0f);
    Vector3 m_target;
    uint32_t m_count = 0;
    std::vector<Path> m_paths;
    float m_step = 0.3f;
    float m_speed = 1.0f;
    float m_longest = 0.0f;
};
