// Spline tracks: keys, samples, evaluation, validation and the text line.
#include "geometry/zp_spline_track.h"

#include "script/zp_parser.h"
#include "support/log_capture.h"
#include "zp_igobject.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Keys (0, 0) and (1, 1) with tangents (1, 1): the straight line.
SplineTrack Diagonal()
{
    SplineTrack track("size");
    track.SetKeyCount(2);
    track.keys[0] = {0.0f, 0.0f, 1.0f, 1.0f};
    track.keys[1] = {1.0f, 1.0f, 1.0f, 1.0f};
    return track;
}

} // namespace

TEST(SplineTrack, AFreshTrackEvaluatesToZeroButReadsOne)
{
    SplineTrack track;
    EXPECT_EQ(track.keys.GetCount(), 1u);
    EXPECT_EQ(track.Evaluate(0.5f), 0.0f);
    EXPECT_EQ(track.GetSampledValue(0.5f), 1.0f);
    EXPECT_TRUE(track.Validate());
    EXPECT_EQ(track.valueMin, 0.0f);
    EXPECT_EQ(track.valueMax, 1.0f);
    track.Resample(3);
    for (const SplineKey& sample : track.samples)
        EXPECT_EQ(sample.value, 1.0f);
    track.samples.SetSize(0);
    EXPECT_EQ(track.GetSampledValue(0.3f), 1.0f);
}

TEST(SplineTrack, KeyCountsSpreadTheKeysOverTime)
{
    struct Case
    {
        int32_t count;
        std::vector<float> times;
    };
    const Case cases[] = {{3, {0.0f, 0.5f, 1.0f}}, {1, {0.0f}}, {0, {0.0f}}, {-4, {0.0f}}, {5, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}}};
    for (const Case& c : cases)
    {
        SplineTrack track;
        track.keys[0].value = 7.0f;
        SplineKey* last = track.SetKeyCount(c.count);
        ASSERT_EQ(track.keys.GetCount(), c.times.size()) << c.count;
        EXPECT_EQ(last, &track.keys[uint32_t(c.times.size() - 1)]);
        for (size_t i = 0; i < c.times.size(); ++i)
            EXPECT_FLOAT_EQ(track.keys[uint32_t(i)].time, c.times[i]);
        EXPECT_EQ(track.keys[0].value, 7.0f);
    }
}

TEST(SplineTrack, ResamplingTheDiagonalGivesEvenSteps)
{
    SplineTrack track = Diagonal();
    track.Resample(5);
    ASSERT_EQ(track.samples.GetCount(), 5u);
    for (uint32_t i = 0; i < 5; ++i)
    {
        EXPECT_NEAR(track.samples[i].value, 0.25f * float(i), 1e-5f);
        EXPECT_FLOAT_EQ(track.samples[i].time, 0.25f * float(i));
    }
    EXPECT_NEAR(track.sampledMin, 0.0f, 1e-6f);
    EXPECT_NEAR(track.sampledMax, 1.0f, 1e-6f);
    EXPECT_NEAR(track.GetSampledValue(0.375f), 0.375f, 1e-5f);
    EXPECT_NEAR(track.GetSampledValue(3.0f), 1.0f, 1e-6f);
}

TEST(SplineTrack, OneOrNoSamplesNeedNoDivision)
{
    SplineTrack track = Diagonal();
    track.Resample(1);
    ASSERT_EQ(track.samples.GetCount(), 1u);
    EXPECT_EQ(track.samples[0].time, 0.0f);
    EXPECT_NEAR(track.samples[0].value, 0.0f, 1e-6f);
    track.Resample(0);
    EXPECT_EQ(track.samples.GetCount(), 0u);
    EXPECT_EQ(track.sampledMin, 0.0f);
    EXPECT_EQ(track.sampledMax, 0.0f);
}

TEST(SplineTrack, ValidationRejectsCurvesThatTurnBackOrLeaveTheBox)
{
    SplineTrack track = Diagonal();
    EXPECT_TRUE(track.Validate());
    SplineTrack backwards = Diagonal();
    backwards.SetKeyCount(3);
    backwards.keys[1] = {0.5f, 0.5f, -3.0f, 0.0f};
    backwards.keys[2] = {1.0f, 1.0f, 1.0f, 1.0f};
    EXPECT_FALSE(backwards.Validate());
    SplineTrack high = Diagonal();
    high.keys[1].value = 1.5f;
    EXPECT_FALSE(high.Validate());
    high.valueMax = 2.0f;
    EXPECT_TRUE(high.Validate());
}

TEST(SplineTrack, CopyTakesEverythingAndNullNothing)
{
    SplineTrack source = Diagonal();
    source.valueMax = 3.0f;
    source.Resample(4);
    SplineTrack copy;
    copy.Copy(&source);
    EXPECT_EQ(copy.name, "size");
    EXPECT_EQ(copy.valueMax, 3.0f);
    EXPECT_EQ(copy.keys.GetCount(), 2u);
    EXPECT_EQ(copy.samples.GetCount(), 4u);
    copy.Copy(nullptr);
    EXPECT_EQ(copy.keys.GetCount(), 2u);
    EXPECT_EQ(copy.name, "size");
}

TEST(SplineTrack, TheTextLineReadsBackToSixDecimals)
{
    SplineTrack track = Diagonal();
    track.valueMax = 2.0f;
    track.keys[1].value = 1.234567f;
    CString line;
    track.FormatLine(line);
    EXPECT_STREQ(line.GetText(), "\tps_spline_track \"size\",0.000000,2.000000,2;"
                                 "0.000000,0.000000,1.000000,1.000000;1.000000,1.234567,1.000000,1.000000;\r\n");
    ZP_PARSER parser(false);
    parser.AddKeyword(PS_SPLINE_TRACK, "ps_spline_track", "PS_SPLINE_TRACK");
    parser.SetLineMode(true);
    parser.SetText(line.GetText(), -1);
    ASSERT_EQ(parser.GetToken(), PS_SPLINE_TRACK);
    ASSERT_EQ(parser.GetToken(), STRING);
    SplineTrack read(parser.GetTokenText());
    read.ReadValues(parser);
    EXPECT_EQ(read.name, "size");
    EXPECT_EQ(read.valueMax, 2.0f);
    ASSERT_EQ(read.keys.GetCount(), 2u);
    EXPECT_NEAR(read.keys[1].value, 1.234567f, 1e-6f);
    EXPECT_EQ(read.keys[1].tangentTime, 1.0f);
    // Samples come only with the owner's resampling.
    EXPECT_EQ(read.samples.GetCount(), 1u);
    CString again;
    read.FormatLine(again);
    EXPECT_EQ(again, line);
}

TEST(SplineTrack, AHugeKeyCountIsCut)
{
    LogCapture log;
    std::string text = "ps_spline_track \"x\",0,1,2000000000;0,0,0,0;";
    ZP_PARSER parser(false);
    parser.AddKeyword(PS_SPLINE_TRACK, "ps_spline_track", "PS_SPLINE_TRACK");
    parser.SetText(text.c_str(), int32_t(text.size()));
    parser.GetToken();
    parser.GetToken();
    SplineTrack track;
    track.ReadValues(parser);
    EXPECT_EQ(track.keys.GetCount(), uint32_t(SPLINE_MAX_KEYS));
    EXPECT_TRUE(log.Contains("keys"));
}
