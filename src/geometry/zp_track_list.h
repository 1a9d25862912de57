#pragma once
// The tracks of a curve-animated effect: an owned, ordered list of named
// spline tracks, looked up by name without regard to case, written as one
// "ps_spline_track" line each and resampled after a block is read; and the
// run-time read of one track at a normalised time.

#include "geometry/zp_spline_track.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZP_PARSER;
class ZPIGObject;

struct KeyTrack
{
    // The value at t read from the sample table: t above 1 is 1; no samples
    // give 1.0; a sample index past the table (a negative one too) is the
    // last sample.
    static float Evaluate(const SplineTrack* track, float t);
};

class SplineTrackList
{
public:
    // Appends a track of one key (value 1) under that name; returns it.
    SplineTrack& Add(const char* name, float firstValue = 1.0f, float rangeMin = 0.0f, float rangeMax = 1.0f);
    SplineTrack* GetTrack(uint32_t index) const;
    uint32_t GetTrackCount() const { return uint32_t(m_tracks.size()); }
    // The first track of that name (case ignored), -1 for none or null.
    int32_t FindTrack(const char* name) const;
    // The value of the named track at t; 1.0 when there is no such track.
    float Evaluate(const char* name, float t) const;
    // After the "ps_spline_track" keyword: the name, then, when a track has
    // it, its range, keys and values. An unknown name reads nothing more, so
    // the block loop skips the rest of the line.
    void ReadLine(ZP_PARSER& parser);
    // One line per track in list order.
    void Write(ZPIGObject& owner, char*& buffer, uint32_t& length) const;
    // Every track to count samples.
    void Resample(int32_t count);
    // Ranges and keys of every track of other whose name this list has.
    void CopyFrom(const SplineTrackList& other);
    // Replaces every track by a copy of other's tracks, in their order.
    void CopyAll(const SplineTrackList& other);
    // After the older "ps_track" keyword: the name, then as ReadLine up to
    // the key count, then per key its time and value, each followed by one
    // separator; the tangents keep what the resize left.
    void ReadTwoValueLine(ZP_PARSER& parser);

private:
    std::vector<std::unique_ptr<SplineTrack>> m_tracks;
};
