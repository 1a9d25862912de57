/*
 * Holds a curve in two forms: keys, which are edited, read and written, and samples, a table baked
 * from them for quick reading. Resample carries data from the first to the second by calling
 * Evaluate at even times, and GetSampledValue reads only the table. Changing keys, through
 * SetKeyCount or ReadValues, leaves the samples as they were, so Resample has to follow before the
 * new curve shows. Copy takes both forms and needs no resampling.
 */
#include "geometry/zp_spline_track.h"

#include "kernel/math/zp_spline.h"
#include "kernel/zp_log.h"
#include "script/zp_parser.h"
#include "Headers/zp_igobject.h"

#include <cmath>
#include <cstdio>

namespace {

// Segment k's end points and tangents in the (time, value) plane.
void SegmentOf(const CDynamicArray<SplineKey>& keys, uint32_t k, Vector3& p0, Vector3& t0, Vector3& p1, Vector3& t1)
{
    // Reads keys k and k + 1, so callers stop at the last key but one.
    const SplineKey& a = keys[k];
    const SplineKey& b = keys[k + 1];
    p0 = Vector3(a.time, a.value, 0.0f);
    t0 = Vector3(a.tangentTime, a.tangentValue, 0.0f);
    p1 = Vector3(b.time, b.value, 0.0f);
    t1 = Vector3(b.tangentTime, b.tangentValue, 0.0f);
}

} // namespace

// One key and one sample of 1.0 make a new track a constant 1.0, whether read through the table or
// resampled.
SplineTrack::SplineTrack()
{
    SplineKey& key = keys.AddNew();
    key.value = 1.0f;
    SplineKey& sample = samples.AddNew();
    sample.value = 1.0f;
}

SplineTrack::SplineTrack(const char* trackName) : SplineTrack()
{
    name = trackName ? trackName : "";
}

SplineKey* SplineTrack::SetKeyCount(int32_t count)
{
    if (count < 1)
        count = 1;
    uint32_t old = keys.GetCount();
    keys.SetSize(uint32_t(count));
    for (uint32_t i = old; i < keys.GetCount(); ++i)
        keys[i] = SplineKey();
    // A lone key would divide by zero below. With five keys the times are 0, 0.25, 0.5, 0.75 and
    // 1, and times set earlier are overwritten.
    if (count == 1)
        keys[0].time = 0.0f;
    else
        for (int32_t i = 0; i < count; ++i)
            keys[uint32_t(i)].time = float(i) / float(count - 1);
    return &keys[uint32_t(count - 1)];
}

void SplineTrack::Copy(const SplineTrack* other)
{
    if (!other || other == this)
        return;
    name = other->name;
    valueMin = other->valueMin;
    valueMax = other->valueMax;
    keys = other->keys;
    samples = other->samples;
    sampledMin = other->sampledMin;
    sampledMax = other->sampledMax;
}

// Each segment offers the point HermiteFindParam finds for x, and the one nearest to x in time
// gives the value. The comparison is strict, so on a tie, as at a shared key, the earlier segment
// wins.
float SplineTrack::Evaluate(float x) const
{
    uint32_t count = keys.GetCount();
    if (count < 2)
        return 0.0f;
    float best = 1000.0f;
    float result = 0.0f;
    for (uint32_t k = 0; k + 1 < count; ++k)
    {
        Vector3 p0, t0, p1, t1;
        SegmentOf(keys, k, p0, t0, p1, t1);
        float s = HermiteFindParam(0, p0, t0, p1, t1, x);
        Vector3 p = HermitePoint(p0, t0, p1, t1, s);
        float d = std::fabs(p.x - x);
        if (d < best)
        {
            best = d;
            result = p.y;
        }
    }
    return result;
}

void SplineTrack::Resample(int32_t count)
{
    if (count < 0)
        count = 0;
    samples.SetSize(uint32_t(count));
    // The limits start inside out so that the first sample sets both. With no samples they stay
    // that way, and the check at the end turns the range into 0 to 0.
    sampledMin = 1e20f;
    sampledMax = -1e20f;
    for (int32_t i = 0; i < count; ++i)
    {
        SplineKey& sample = samples[uint32_t(i)];
        sample = SplineKey();
        // A single sample sits at time 0.
        sample.time = count > 1 ? float(i) / float(count - 1) : 0.0f;
        // Evaluate returns 0 for a single key, so a constant track takes its value from the key
        // directly.
        sample.value = keys.GetCount() == 1 ? keys[0].value : Evaluate(sample.time);
        if (sample.value < sampledMin)
            sampledMin = sample.value;
        if (sample.value > sampledMax)
            sampledMax = sample.value;
    }
    if (sampledMin > sampledMax)
        sampledMin = sampledMax = 0.0f;
}

// Tests 25 points per segment, both ends included, with a tolerance of 0.0001. A single key passes
// without a look at its value.
bool SplineTrack::Validate() const
{
    uint32_t count = keys.GetCount();
    if (count == 1)
        return true;
    // Carried from one segment to the next, so time may not step back at a joint either. The start
    // of -1 lets the first point through.
    float previous = -1.0f;
    for (uint32_t k = 0; k + 1 < count; ++k)
    {
        Vector3 p0, t0, p1, t1;
        SegmentOf(keys, k, p0, t0, p1, t1);
        for (int i = 0; i <= 24; ++i)
        {
            Vector3 p = HermitePoint(p0, t0, p1, t1, float(i) / 24.0f);
            if (p.x < previous - 0.0001f || p.y < valueMin - 0.0001f || p.y > valueMax + 0.0001f ||
                p.x < -0.0001f || p.x > 1.0001f)
                return false;
            previous = p.x;
        }
    }
    return true;
}

// Blends the two samples around t. With five samples, t = 0.3 gives position 1.2, so the result is
// 0.8 of sample 1 plus 0.2 of sample 2.
float SplineTrack::GetSampledValue(float t) const
{
    uint32_t count = samples.GetCount();
    if (count == 0)
        return 1.0f;
    if (t > 1.0f)
        t = 1.0f;
    // Written as a negated test so that a NaN also becomes 0.
    if (!(t > 0.0f))
        t = 0.0f;
    float position = float(count - 1) * t;
    uint32_t index = uint32_t(position);
    if (index > count - 1)
        index = count - 1;
    float fraction = position - float(index);
    // The last sample has no right neighbour to blend with.
    if (index == count - 1)
        return samples[index].value;
    return samples[index].value * (1.0f - fraction) + samples[index + 1].value * fraction;
}

void SplineTrack::FormatLine(CString& out) const
{
    char piece[512];
    std::snprintf(piece, sizeof(piece), "\tps_spline_track \"%s\",%f,%f,%d;", name.GetText(), double(valueMin),
                  double(valueMax), int(keys.GetCount()));
    out = piece;
    // Time is written before value, the reverse of their order in SplineKey; ReadValues relies on
    // this order. A new track's only key becomes "0.000000,1.000000,0.000000,0.000000;".
    for (const SplineKey& key : keys)
    {
        std::snprintf(piece, sizeof(piece), "%f,%f,%f,%f;", double(key.time), double(key.value),
                      double(key.tangentTime), double(key.tangentValue));
        out += piece;
    }
    out += "\r\n";
}

void SplineTrack::Write(ZPIGObject& owner, char*& buffer, uint32_t& length) const
{
    CString line;
    FormatLine(line);
    owner.WriteText(line.GetText(), buffer, length, 0);
}

void SplineTrack::ReadValues(ZP_PARSER& parser)
{
    // Each GetToken steps over the separator ahead of the next number. The range waits in locals
    // until the count is known to be usable.
    parser.GetToken();
    const float rangeMin = parser.GetFloat();
    parser.GetToken();
    const float rangeMax = parser.GetFloat();
    parser.GetToken();
    int32_t count = parser.GetInt();
    if (count < 0)
    {
        // No writer makes one; the track keeps what it had and the block
        // loop steps over the rest of the line.
        parser.Warning("spline track '%s' with %d keys: the line is skipped", name.GetText(), count);
        return;
    }
    valueMin = rangeMin;
    valueMax = rangeMax;
    if (count > SPLINE_MAX_KEYS)
    {
        parser.Warning("spline track '%s' with %d keys: the first %d are read", name.GetText(), count,
                       SPLINE_MAX_KEYS);
        count = SPLINE_MAX_KEYS;
    }
    SetKeyCount(count);
    // The times SetKeyCount spread evenly are replaced by those in the line.
    for (SplineKey& key : keys)
    {
        parser.GetToken();
        key.time = parser.GetFloat();
        parser.GetToken();
        key.value = parser.GetFloat();
        parser.GetToken();
        key.tangentTime = parser.GetFloat();
        parser.GetToken();
        key.tangentValue = parser.GetFloat();
    }
}
