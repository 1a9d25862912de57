#pragma once
// SplineTrack: a named curve from normalised time [0, 1] to a value: keys
// joined by cubic Hermite segments in the (time, value) plane, evenly spaced
// samples of it that effects read at run time, and the allowed value range.
// Its text form is one "ps_spline_track" line inside the owner's block.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>

class ZP_PARSER;
class ZPIGObject;

struct SplineKey
{
    float value = 0.0f;
    float time = 0.0f;
    float tangentTime = 0.0f;
    float tangentValue = 0.0f;
};

// Token id of the "ps_spline_track" keyword.
constexpr int32_t PS_SPLINE_TRACK = 424;
// Key counts above this are cut to it when a line is read.
constexpr int32_t SPLINE_MAX_KEYS = 4096;

class SplineTrack
{
public:
    SplineTrack();
    explicit SplineTrack(const char* trackName);

    // max(count, 1) keys at times i / (count - 1) (one key: time 0); values
    // and tangents are kept, new keys are zero. Returns the last key.
    SplineKey* SetKeyCount(int32_t count);
    // Name, range, keys, samples and sampled range; nothing for null.
    void Copy(const SplineTrack* other);
    // count samples at times i / (count - 1) (one sample: time 0).
    void Resample(int32_t count);
    // 0 with fewer than two keys.
    float Evaluate(float x) const;
    // The curve runs forward in time inside the allowed box.
    bool Validate() const;
    // The run-time read of the samples at t (above 1 taken as 1); 1.0 with
    // no samples.
    float GetSampledValue(float t) const;

    // The text line: "\tps_spline_track \"name\",min,max,count;" then one
    // "time,value,tangentTime,tangentValue;" per key, then a line end.
    void FormatLine(CString& out) const;
    void Write(ZPIGObject& owner, char*& buffer, uint32_t& length) const;
    // After the keyword and the name: range, key count and keys. A negative
    // key count leaves the track as it was and reads no further.
    void ReadValues(ZP_PARSER& parser);

    CString name;
    CDynamicArray<SplineKey> keys;
    CDynamicArray<SplineKey> samples;
    float valueMin = 0.0f;
    float valueMax = 1.0f;
    float sampledMin = 0.0f;
    float sampledMax = 1.0f;
};
