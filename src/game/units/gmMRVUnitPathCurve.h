#pragma once
// The smooth curve a walking unit follows through the cells of its path: a
// start point and the cell centres, smoothed, turned into a uniform cubic
// B-spline and sampled once (20 samples a segment); the unit then advances
// along it by distance and reads which path cell it has reached.

#include "kernel/math/zp_vector.h"
#include "kernel/zp_array.h"

#include <cstdint>

class HexGraph;

// A place on the curve: distance along it, the path cell (waypoint) reached
// and the index of the sample at or after it.
struct MRVPATHPOS
{
    float distance = 0.0f;
    int32_t waypoint = 0;
    int32_t sample = 0;
};

struct MRVPATHSAMPLE
{
    float length = 0.0f;
    int32_t segment = 0;
    float t = 0.0f;
    int32_t waypoint = 0;
};

class MRVUNITPATHCURVE
{
public:
    static constexpr float SmoothingWeight = 5.0f;
    static constexpr int32_t SamplesPerSegment = 20;

    // From the start through at most maxCells cells of the path (leading
    // cells equal to their successor skipped); cells beyond the graph sit at
    // the origin.
    void Build(const Vector3& start, const CDynamicArray<uint32_t>& path, const HexGraph& graph, uint32_t maxCells);
    Vector3 CurvePoint(int32_t segment, float t) const;
    Vector3 CurveTangent(int32_t segment, float t) const;
    MRVPATHPOS Locate(float distance) const;
    MRVPATHPOS Advance(const MRVPATHPOS& from, float delta) const;
    MRVPATHPOS NextWaypoint(const MRVPATHPOS& from) const;
    Vector3 GetPosition(const MRVPATHPOS& at) const;
    Vector3 GetDirection(const MRVPATHPOS& at) const;
    void Clear();

    float GetLength() const { return length; }
    const CDynamicArray<Vector3>& GetPoints() const { return points; }
    const CDynamicArray<MRVPATHSAMPLE>& GetSamples() const { return samples; }
    // The segment count (points + 1 with at least two points, else 0).
    int32_t GetSegmentCount() const;

private:
    const Vector3& Point(int32_t index) const;
    // The spline parameter at a sample place between the sample before it
    // and the sample itself (i at least 1).
    float ParameterAt(int32_t i, float distance) const;

    CDynamicArray<Vector3> points;
    CDynamicArray<MRVPATHSAMPLE> samples;
    float length = 0.0f;
};
