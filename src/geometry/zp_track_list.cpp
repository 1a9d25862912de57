/*
 * Keeps a set of named tracks and passes reading, writing, resampling and copying on to them. Add
 * decides which tracks exist; the line readers then fill only tracks already present, found by
 * name without regard to case. Evaluate works from the sample tables, so Resample has to run after
 * keys are added or read.
 */
#include "geometry/zp_track_list.h"

#include "Headers/zp_igobject.h"
#include "script/zp_parser.h"

#include <strings.h>

// Blends neighbouring samples as GetSampledValue does, but a NaN time gives the last sample here,
// not the first. A missing track or an empty table gives 1.0.
float KeyTrack::Evaluate(const SplineTrack* track, float t)
{
    if (!track)
        return 1.0f;
    if (t > 1.0f)
        t = 1.0f;
    const int64_t count = int64_t(track->samples.GetCount());
    if (count == 0)
        return 1.0f;
    const float x = float(count - 1) * t;
    // Truncated toward zero; a NaN time reads as past the table.
    int64_t i = x == x ? int64_t(x) : -1;
    const float f = x - float(i);
    // An index outside the table becomes the last one, which also rules out the blend below.
    if (i < 0 || i >= count)
        i = count - 1;
    const float v = track->samples[uint32_t(i)].value;
    if (i + 1 < count)
        return f * track->samples[uint32_t(i + 1)].value + (1.0f - f) * v;
    return v;
}

// Only the key gets firstValue; the sample stays at 1.0 until Resample. The track is a separate
// heap object, so the returned reference survives later calls to Add.
SplineTrack& SplineTrackList::Add(const char* name, float firstValue, float rangeMin, float rangeMax)
{
    auto track = std::make_unique<SplineTrack>(name);
    track->keys[0].value = firstValue;
    track->valueMin = rangeMin;
    track->valueMax = rangeMax;
    m_tracks.push_back(std::move(track));
    return *m_tracks.back();
}

SplineTrack* SplineTrackList::GetTrack(uint32_t index) const
{
    return index < m_tracks.size() ? m_tracks[index].get() : nullptr;
}

// With duplicate names the first track added wins.
int32_t SplineTrackList::FindTrack(const char* name) const
{
    if (!name)
        return -1;
    for (size_t i = 0; i < m_tracks.size(); ++i)
        if (strcasecmp(m_tracks[i]->name.GetText(), name) == 0)
            return int32_t(i);
    return -1;
}

float SplineTrackList::Evaluate(const char* name, float t) const
{
    const int32_t index = FindTrack(name);
    return index < 0 ? 1.0f : KeyTrack::Evaluate(GetTrack(uint32_t(index)), t);
}

// For an unknown name nothing after the name is read here.
void SplineTrackList::ReadLine(ZP_PARSER& parser)
{
    const CString name(parser.GetString());
    const int32_t index = FindTrack(name.GetText());
    if (SplineTrack* track = index < 0 ? nullptr : GetTrack(uint32_t(index)))
        track->ReadValues(parser);
}

void SplineTrackList::Write(ZPIGObject& owner, char*& buffer, uint32_t& length) const
{
    for (const auto& track : m_tracks)
        track->Write(owner, buffer, length);
}

void SplineTrackList::Resample(int32_t count)
{
    for (const auto& track : m_tracks)
        track->Resample(count);
}

// Updates tracks whose names match and leaves the others alone; no track is added or removed.
void SplineTrackList::CopyFrom(const SplineTrackList& other)
{
    for (const auto& track : m_tracks)
    {
        const int32_t index = other.FindTrack(track->name.GetText());
        if (index >= 0)
            track->Copy(other.GetTrack(uint32_t(index)));
    }
}

void SplineTrackList::CopyAll(const SplineTrackList& other)
{
    // Clearing the list would otherwise empty the source as well.
    if (&other == this)
        return;
    // The old tracks are destroyed here, so pointers from GetTrack and references from Add end
    // with them.
    m_tracks.clear();
    for (const auto& track : other.m_tracks)
    {
        auto copy = std::make_unique<SplineTrack>(track->name.GetText());
        copy->Copy(track.get());
        m_tracks.push_back(std::move(copy));
    }
}

void SplineTrackList::ReadTwoValueLine(ZP_PARSER& parser)
{
    const CString name(parser.GetString());
    const int32_t index = FindTrack(name.GetText());
    SplineTrack* track = index < 0 ? nullptr : GetTrack(uint32_t(index));
    if (!track)
        return;
    parser.GetToken();
    const float rangeMin = parser.GetFloat();
    parser.GetToken();
    const float rangeMax = parser.GetFloat();
    parser.GetToken();
    int32_t count = parser.GetInt();
    if (count < 0)
    {
        parser.Warning("track '%s' with %d keys: the line is skipped", name.GetText(), count);
        return;
    }
    track->valueMin = rangeMin;
    track->valueMax = rangeMax;
    if (count > SPLINE_MAX_KEYS)
        count = SPLINE_MAX_KEYS;
    // The line holds only time and value for a key. Tangents of keys that existed before are kept,
    // and those of new keys are zero.
    track->SetKeyCount(count);
    for (SplineKey& key : track->keys)
    {
        key.time = parser.GetFloat();
        parser.GetToken();
        key.value = parser.GetFloat();
        parser.GetToken();
    }
}
