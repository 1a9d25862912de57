// Reads any input as the track lines of an effect's block into a list of
// three tracks, skipping every other token as a block reader does; then
// resamples and reads the tracks. Every track keeps at least one key and no
// more than the cap, and the lines written read back to the same lines.
#include "fuzz_registry.h"
#include "geometry/zp_track_list.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <string>

namespace fuzz_track_line {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void ReadAll(SplineTrackList& tracks, const char* text, int32_t length)
{
    ZP_PARSER parser(false);
    parser.AddKeyword(PS_SPLINE_TRACK, "ps_spline_track", "PS_SPLINE_TRACK");
    parser.SetText(text, length);
    for (int32_t token = parser.GetToken(); token != TOKEN_END && token != END_OF_DATA; token = parser.GetToken())
        if (token == PS_SPLINE_TRACK)
            tracks.ReadLine(parser);
}

SplineTrackList MakeTracks()
{
    SplineTrackList tracks;
    tracks.Add("Width");
    tracks.Add("Radius");
    tracks.Add("a", 0.5f);
    return tracks;
}

std::string Written(const SplineTrackList& tracks)
{
    std::string text;
    for (uint32_t i = 0; i < tracks.GetTrackCount(); ++i)
    {
        CString line;
        tracks.GetTrack(i)->FormatLine(line);
        text += line.GetText();
    }
    return text;
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > (1u << 16))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    SplineTrackList tracks = MakeTracks();
    ReadAll(tracks, text.c_str(), int32_t(text.size()));
    tracks.Resample(50);
    for (uint32_t i = 0; i < tracks.GetTrackCount(); ++i)
    {
        const SplineTrack* track = tracks.GetTrack(i);
        Check(track->keys.GetCount() >= 1 && track->keys.GetCount() <= uint32_t(SPLINE_MAX_KEYS));
        Check(track->samples.GetCount() == 50);
        for (float t : {-2.0f, 0.0f, 0.5f, 1.0f, 3.0f})
            KeyTrack::Evaluate(track, t);
    }
    const std::string written = Written(tracks);
    SplineTrackList again = MakeTracks();
    ReadAll(again, written.c_str(), int32_t(written.size()));
    Check(Written(again) == written);
    return 0;
}

} // namespace fuzz_track_line

ZP_FUZZ_TARGET(fuzz_track_line)
