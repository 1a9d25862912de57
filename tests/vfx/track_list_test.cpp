// The tracks of curve-animated effects: the run-time read of a track, the
// lookups by name and the "ps_spline_track" line read into a list.
#include "geometry/zp_track_list.h"

#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

// A track whose sample table holds exactly these values.
SplineTrack Sampled(std::initializer_list<float> values)
{
    SplineTrack track("t");
    track.samples.SetSize(0);
    for (float v : values)
        track.samples.AddNew().value = v;
    return track;
}

// Reads one track line (after its keyword) into the list; returns the token
// that follows the line's entry.
std::string ReadOneLine(SplineTrackList& tracks, const std::string& line)
{
    ZP_PARSER parser(false);
    parser.AddKeyword(PS_SPLINE_TRACK, "ps_spline_track", "PS_SPLINE_TRACK");
    const std::string text = line + " next";
    parser.SetText(text.c_str(), int32_t(text.size()));
    EXPECT_EQ(parser.GetToken(), PS_SPLINE_TRACK);
    tracks.ReadLine(parser);
    // What the block loop sees next, skipping separators and numbers.
    for (int i = 0; i < 200; ++i)
    {
        parser.GetToken();
        const std::string word = parser.GetTokenText();
        if (word.empty() || std::isalpha(static_cast<unsigned char>(word[0])))
            return word;
    }
    return "";
}

} // namespace

TEST(KeyTrack, ReadsTheSampleTableAtNormalisedTimes)
{
    const SplineTrack track = Sampled({0.0f, 1.0f, 2.0f, 3.0f});
    const struct
    {
        float t;
        float expected;
    } cases[] = {
        {0.0f, 0.0f}, {1.0f, 3.0f}, {2.0f, 3.0f}, {0.5f, 1.5f}, {1.0f / 3.0f, 1.0f}, {1.0f / 6.0f, 0.5f},
        // A time that lands before the first sample by a whole sample reads
        // the last one.
        {-0.5f, 3.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(KeyTrack::Evaluate(&track, c.t), c.expected, 1e-5f) << c.t;
    const SplineTrack empty = Sampled({});
    EXPECT_EQ(KeyTrack::Evaluate(&empty, 0.3f), 1.0f);
    EXPECT_EQ(KeyTrack::Evaluate(nullptr, 0.3f), 1.0f);
}

TEST(KeyTrack, OneKeyGivesItsValueEverywhere)
{
    SplineTrackList tracks;
    tracks.Add("Width", 0.25f);
    tracks.Resample(50);
    for (float t : {0.0f, 0.37f, 0.5f, 1.0f, 4.0f})
        EXPECT_FLOAT_EQ(tracks.Evaluate("width", t), 0.25f) << t;
}

TEST(SplineTrackList, FindsTracksByNameWithoutRegardToCase)
{
    SplineTrackList tracks;
    tracks.Add("Width");
    tracks.Add("Radius0");
    tracks.Add("radius0");
    const struct
    {
        const char* name;
        int32_t index;
    } cases[] = {{"Width", 0}, {"WIDTH", 0}, {"radius0", 1}, {"RADIUS0", 1}, {"Radius", -1}, {"", -1}, {nullptr, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(tracks.FindTrack(c.name), c.index) << (c.name ? c.name : "(null)");
    EXPECT_EQ(tracks.GetTrackCount(), 3u);
    EXPECT_NE(tracks.GetTrack(2), nullptr);
    EXPECT_EQ(tracks.GetTrack(3), nullptr);
    EXPECT_EQ(tracks.GetTrack(0xFFFFFFFFu), nullptr);
}

TEST(SplineTrackList, TrackLinesFillTheNamedTrackOnly)
{
    const struct
    {
        const char* line;
        const char* track; // the track filled, or null for none
        uint32_t keys;
        float rangeMax;
        float lastValue;
    } cases[] = {
        {"ps_spline_track \"radius0\",0.000000,2.000000,2;0,0.5,0,0;1,1.5,0,0;", "Radius0", 2, 2.0f, 1.5f},
        // Count 0 makes one key and reads one group of four numbers.
        {"ps_spline_track \"Width\",0,3,0;0,0.75,0,0;", "Width", 1, 3.0f, 0.75f},
        {"ps_spline_track \"Height\",0,9,1;0,7,0,0;", nullptr, 1, 1.0f, 1.0f},
        // A negative count: the line is skipped and nothing is made for it.
        {"ps_spline_track \"Width\",0,5,-2000000000;0,9,0,0;", nullptr, 1, 1.0f, 1.0f},
        {"ps_spline_track \"Width\",-1,5,-1;0,9,0,0;", nullptr, 1, 1.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        SplineTrackList tracks;
        tracks.Add("Width");
        tracks.Add("Radius0");
        LogCapture log;
        EXPECT_EQ(ReadOneLine(tracks, c.line), "next") << c.line;
        for (uint32_t i = 0; i < tracks.GetTrackCount(); ++i)
        {
            const SplineTrack& track = *tracks.GetTrack(i);
            const bool filled = c.track && std::string(track.name.GetText()) == c.track;
            ASSERT_EQ(track.keys.GetCount(), filled ? c.keys : 1u) << c.line;
            EXPECT_FLOAT_EQ(track.valueMax, filled ? c.rangeMax : 1.0f) << c.line;
            EXPECT_FLOAT_EQ(track.keys[track.keys.GetCount() - 1].value, filled ? c.lastValue : 1.0f) << c.line;
        }
    }
}
