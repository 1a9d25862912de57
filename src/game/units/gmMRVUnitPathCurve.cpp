/*
 * Build turns a start point and path cells into control points and a table of samples, each with
 * the length so far, the spline segment and parameter, and the waypoint reached. Locate, Advance
 * and NextWaypoint search that table and return positions; GetPosition and GetDirection turn a
 * position back into a point or heading by interpolating between two neighbouring samples. A
 * position holds a sample index, so it belongs to the curve it was taken from and must be located
 * anew after another Build.
 */
#include "game/units/gmMRVUnitPathCurve.h"

#include "hexmap/zp_hexgraph.h"

#include <cmath>

namespace {

float Distance(const Vector3& a, const Vector3& b)
{
    const Vector3 d = a - b;
    return std::sqrt(Vec3Dot(d, d));
}

float DistanceSquared(const Vector3& a, const Vector3& b)
{
    const Vector3 d = a - b;
    return Vec3Dot(d, d);
}

} // namespace

void MRVUNITPATHCURVE::Clear()
{
    points.RemoveAll();
    samples.RemoveAll();
    length = 0.0f;
}

int32_t MRVUNITPATHCURVE::GetSegmentCount() const
{
    return points.GetCount() >= 2 ? int32_t(points.GetCount()) + 1 : 0;
}

// Repeating the end points outside the range makes the curve start and end exactly on them:
// segment 0 blends points 0, 0, 0 and 1, and at t = 0 the weights 1, 4, 1, 0 all fall on point 0.
// Needs at least one point, which the callers check.
const Vector3& MRVUNITPATHCURVE::Point(int32_t index) const
{
    const int32_t last = int32_t(points.GetCount()) - 1;
    return points[uint32_t(index < 0 ? 0 : index > last ? last : index)];
}

void MRVUNITPATHCURVE::Build(const Vector3& start, const CDynamicArray<uint32_t>& path, const HexGraph& graph,
                             uint32_t maxCells)
{
    Clear();
    uint32_t skipped = 0;
    // A path 5, 5, 7 is entered at its second cell. An empty path leaves the start alone, which
    // gives no segments, no samples and length 0.
    while (skipped + 1 < path.GetCount() && path[skipped] == path[skipped + 1])
        ++skipped;
    const uint32_t left = path.GetCount() - skipped;
    const uint32_t used = maxCells < left ? maxCells : left;
    points.Reserve(used + 1);
    points.Add(start);
    const uint32_t nodes = graph.GetNodes().GetCount();
    for (uint32_t j = 1; j <= used; ++j)
    {
        const uint32_t cell = path[skipped + j - 1];
        points.Add(cell < nodes ? graph.GetCellPosition(cell) : Vector3());
    }
    const int32_t n = int32_t(points.GetCount());
    if (SmoothingWeight > 0.0f && n > 2)
    {
        const double scale = 1.0 / (double(SmoothingWeight) + 2.0);
        // Each inner point is averaged with its unsmoothed neighbours, so the old value is kept in
        // previous before it is overwritten. In one coordinate 0, 7, 0 gives (0 + 5 * 7 + 0) / 7 =
        // 5; the two end points stay put.
        Vector3 previous = points[0];
        for (int32_t j = 1; j <= n - 2; ++j)
        {
            const Vector3 own = points[uint32_t(j)];
            const Vector3 sum = previous + SmoothingWeight * own + points[uint32_t(j + 1)];
            points[uint32_t(j)] = Vector3(float(sum.x * scale), float(sum.y * scale), float(sum.z * scale));
            previous = own;
        }
    }
    const int32_t segments = GetSegmentCount();
    if (segments == 0)
        return;
    samples.Reserve(uint32_t(segments * SamplesPerSegment + 1));
    // The first sample stands for the start itself, with length 0; 3 points give 4 segments and so
    // 81 samples.
    samples.AddNew();
    Vector3 previous = points[0];
    int32_t waypoint = 0;
    float running = 0.0f;
    for (int32_t s = 0; s < segments; ++s)
        for (int32_t j = 1; j <= SamplesPerSegment; ++j)
        {
            const float t = float(j) * 0.05f;
            const Vector3 p = CurvePoint(s, t);
            // The next waypoint counts as reached once the curve starts to move away from it,
            // since the smoothed curve need not pass through it. One sample advances the waypoint
            // by at most one.
            if (waypoint + 1 < n && DistanceSquared(p, points[uint32_t(waypoint + 1)]) >
                                        DistanceSquared(previous, points[uint32_t(waypoint + 1)]))
                ++waypoint;
            running += Distance(p, previous);
            MRVPATHSAMPLE& sample = samples.AddNew();
            sample.length = running;
            sample.segment = s;
            sample.t = t;
            sample.waypoint = waypoint;
            previous = p;
        }
    length = running;
}

Vector3 MRVUNITPATHCURVE::CurvePoint(int32_t segment, float t) const
{
    if (points.GetCount() == 0)
        return {};
    const Vector3& a = Point(segment - 2);
    const Vector3& b = Point(segment - 1);
    const Vector3& c = Point(segment);
    const Vector3& d = Point(segment + 1);
    const float u = 1.0f - t;
    const float wa = u * u * u;
    const float wb = 3.0f * t * t * t - 6.0f * t * t + 4.0f;
    const float wc = -3.0f * t * t * t + 3.0f * t * t + 3.0f * t + 1.0f;
    const float wd = t * t * t;
    Vector3 out;
    out.x = (wa * a.x + wb * b.x + wc * c.x + wd * d.x) / 6.0f;
    out.z = (wa * a.z + wb * b.z + wc * c.z + wd * d.z) / 6.0f;
    // Height runs linearly from point b to point c instead of following the spline.
    out.y = b.y + (c.y - b.y) * t;
    return out;
}

Vector3 MRVUNITPATHCURVE::CurveTangent(int32_t segment, float t) const
{
    if (points.GetCount() == 0)
        return {};
    const Vector3& a = Point(segment - 2);
    const Vector3& b = Point(segment - 1);
    const Vector3& c = Point(segment);
    const Vector3& d = Point(segment + 1);
    const float u = 1.0f - t;
    // These weights are the derivatives by t of those in CurvePoint; change both together.
    const float wa = -3.0f * u * u;
    const float wb = 9.0f * t * t - 12.0f * t;
    const float wc = -9.0f * t * t + 6.0f * t + 3.0f;
    const float wd = 3.0f * t * t;
    Vector3 out;
    out.x = (wa * a.x + wb * b.x + wc * c.x + wd * d.x) / 6.0f;
    out.z = (wa * a.z + wb * b.z + wc * c.z + wd * d.z) / 6.0f;
    out.y = c.y - b.y;
    Vec3Normalize(out);
    return out;
}

MRVPATHPOS MRVUNITPATHCURVE::Locate(float distance) const
{
    MRVPATHPOS out;
    const int32_t count = int32_t(samples.GetCount());
    int32_t low = 0, high = count;
    while (low < high)
    {
        // Finds the first sample whose length is not below the distance.
        const int32_t mid = (low + high) / 2;
        if (samples[uint32_t(mid)].length < distance)
            low = mid + 1;
        else
            high = mid;
    }
    // A distance beyond the end stands on the last sample.
    if (count && low >= count)
        low = count - 1;
    out.sample = low;
    out.distance = distance < 0.0f ? 0.0f : distance > length ? length : distance;
    // The waypoint comes from the sample before, the last one already passed.
    if (count)
        out.waypoint = samples[uint32_t(low > 0 ? low - 1 : 0)].waypoint;
    return out;
}

MRVPATHPOS MRVUNITPATHCURVE::Advance(const MRVPATHPOS& from, float delta) const
{
    if (delta == 0.0f)
        return from;
    const int32_t count = int32_t(samples.GetCount());
    // NextWaypoint leaves -1 when it found nothing further: start at 0.
    int32_t c = from.sample < 0 ? 0 : from.sample > count ? count : from.sample;
    MRVPATHPOS out;
    int32_t b = 0;
    if (delta > 0.0f)
    {
        const float target = from.distance + delta;
        // The scan starts at the old sample, so small steps stay cheap. Past the end, the sample
        // index becomes the sample count, which GetPosition maps to the last point.
        while (c < count && samples[uint32_t(c)].length < target)
            ++c;
        b = c > 0 ? c - 1 : 0;
        out.sample = c;
        out.distance = target < length ? target : length;
    }
    else
    {
        const float target = from.distance + delta;
        b = c - 1;
        // Going back, b stops at the last sample not beyond the target; before the start it is -1,
        // giving sample 0 and waypoint 0.
        while (b >= 0 && samples[uint32_t(b)].length > target)
            --b;
        out.sample = b + 1;
        out.distance = target < 0.0f ? 0.0f : target;
    }
    out.waypoint = b >= 0 && b < count ? samples[uint32_t(b)].waypoint : 0;
    return out;
}

MRVPATHPOS MRVUNITPATHCURVE::NextWaypoint(const MRVPATHPOS& from) const
{
    const int32_t count = int32_t(samples.GetCount());
    for (int32_t i = from.sample < 0 ? 0 : from.sample; i < count; ++i)
        if (samples[uint32_t(i)].waypoint > from.waypoint)
        {
            MRVPATHPOS out;
            out.distance = samples[uint32_t(i)].length;
            out.waypoint = samples[uint32_t(i)].waypoint;
            // The index after the hit keeps the place between samples i and i + 1, so ParameterAt
            // yields sample i exactly.
            out.sample = i + 1;
            return out;
        }
    MRVPATHPOS none;
    none.sample = -1;
    return none;
}

float MRVUNITPATHCURVE::ParameterAt(int32_t i, float distance) const
{
    const MRVPATHSAMPLE& before = samples[uint32_t(i - 1)];
    const MRVPATHSAMPLE& sample = samples[uint32_t(i)];
    // The previous segment's t = 1 is the same point as this one's t = 0. Within a segment, t 0.45
    // to 0.50 over lengths 10 to 12 gives 0.475 at distance 11.
    const float t0 = before.segment == sample.segment ? before.t : 0.0f;
    const float span = sample.length - before.length;
    // Two samples at the same length (the start on the first cell centre)
    // have no span to divide: the later sample's parameter stands.
    if (!(span > 0.0f))
        return sample.t;
    return t0 + (sample.t - t0) * (distance - before.length) / span;
}

Vector3 MRVUNITPATHCURVE::GetPosition(const MRVPATHPOS& at) const
{
    if (points.GetCount() == 0)
        return {};
    if (at.sample <= 0)
        return points[0];
    if (at.sample >= int32_t(samples.GetCount()))
        return points[points.GetCount() - 1];
    return CurvePoint(samples[uint32_t(at.sample)].segment, ParameterAt(at.sample, at.distance));
}

Vector3 MRVUNITPATHCURVE::GetDirection(const MRVPATHPOS& at) const
{
    if (points.GetCount() < 2 || samples.GetCount() < 2)
        return {};
    const int32_t last = int32_t(samples.GetCount()) - 1;
    // ParameterAt reads the sample before i, so i starts at 1.
    const int32_t i = at.sample < 1 ? 1 : at.sample > last ? last : at.sample;
    return CurveTangent(samples[uint32_t(i)].segment, ParameterAt(i, at.distance));
}
