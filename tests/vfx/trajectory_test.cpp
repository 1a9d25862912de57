// Trajectory generators: helices between two points, random paths that home
// in on a target and paths read from trajectory track files.
#include "objects/effects/zp_trajectory.h"

#include "base/crt_rand.h"
#include "geometry/zp_spline_track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Checks trajectory generators by asking for points, activity, progress and duration at chosen
// times and comparing them with values worked out by hand. Helices mostly come from a small
// fixture with a fixed path; random ones are seeded through crt_srand so that a run can be
// repeated. Track files are built in memory, written to bytes and parsed back, so nothing is read
// from disk. The bad-file cases start from those same good bytes and change one word or cut off
// the end.
constexpr float kPi = 3.14159265f;

// The tolerance applies to each axis and not to the distance. With a tolerance of 0 the points
// must be equal, and a NaN coordinate makes the result false.
bool Near(const Vector3& a, const Vector3& b, float tolerance = 1e-4f)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// A helix from (0, 0, 0) to (4, 0, 0) with a radius of 1.
struct Helix
{
    Helix(uint32_t count, float speed, float delay)
    {
        radius.Resample(50);
        helix.SetRadiusTrack(&radius);
        helix.SetSpeed(speed);
        helix.SetCount(count);
        helix.SetDelay(delay);
        helix.SetEndpoints(Vector3(), Vector3(4.0f, 0.0f, 0.0f));
    }
    // Declared before the helix that is given its address, so it is built first and destroyed
    // last.
    SplineTrack radius{"Radius"};
    HelixTrajectory helix;
};

// Two trajectories of four points at 2 points a second; the third point of
// trajectory 0 is hidden.
TrackFileData TwoPaths()
{
    TrackFileData data;
    data.count = 2;
    data.pointsPerTrajectory = 4;
    data.rate = 2;
    // Points are stored one trajectory after the other, so point j of trajectory i is at i * 4 +
    // j. x holds the point's number and y the trajectory's, which lets a test read from a position
    // where it came from.
    for (uint32_t i = 0; i < 2; ++i)
        for (uint32_t j = 0; j < 4; ++j)
        {
            TrackPoint point;
            point.x = float(j);
            point.y = float(i);
            point.visible = !(i == 0 && j == 2);
            data.points.push_back(point);
        }
    // First and last point of each trajectory, both included. At 2 points a second, {1, 2} covers
    // 0.5 s to 1.0 s.
    data.ranges = {{0, 3}, {1, 2}};
    return data;
}

// Overwrites four bytes in little-endian order, so 0x01020304 becomes 04 03 02 01. The buffer must
// already reach at + 4.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

} // namespace

TEST(HelixTrajectory, DelayStaggersTheTrajectories)
{
    Helix h(4, 2.0f, 0.5f);
    // The path of 4 units takes 2 s at speed 2. One delay per trajectory is added, the first
    // included, which makes 4 s.
    EXPECT_FLOAT_EQ(h.helix.GetDuration(), 2.0f + 4 * 0.5f);
    // Trajectory 2 starts at 2 x 0.5 = 1 s and runs for 2 s, so its progress is (t - 1) / 2. Both
    // ends count as active, and outside them progress is not clamped: 0.99 s gives -0.005 and 3.01
    // s gives 1.005.
    const struct
    {
        uint32_t index;
        float t;
        bool active;
        float progress;
    } cases[] = {
        {2, 0.99f, false, -0.005f}, {2, 1.0f, true, 0.0f}, {2, 2.0f, true, 0.5f},
        {2, 3.0f, true, 1.0f},      {2, 3.01f, false, 1.005f}, {0, 0.0f, true, 0.0f},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(h.helix.IsActive(c.index, c.t), c.active) << c.index << " " << c.t;
        EXPECT_NEAR(h.helix.GetProgress(c.index, c.t), c.progress, 1e-4f) << c.index << " " << c.t;
    }
}

TEST(HelixTrajectory, StartAnglesAreEvenlySpreadWithoutTheRandomOffset)
{
    Helix h(4, 2.0f, 0.0f);
    // The frame of a path along x: the y axis is the helix's first side, the
    // negative z axis the second.
    const Vector3 expected[4] = {Vector3(0, 1, 0), Vector3(0, 0, -1), Vector3(0, -1, 0), Vector3(0, 0, 1)};
    for (uint32_t i = 0; i < 4; ++i)
    {
        Vector3 p;
        h.helix.GetPoint(p, i, 0.0f);
        EXPECT_TRUE(Near(p, expected[i])) << i << ": " << p.x << " " << p.y << " " << p.z;
    }
    // Half way along, a coil of 0.5 turns per unit has turned once.
    Vector3 middle;
    // After 1 s at speed 2 the point is 2 units along; 2 x 0.5 is one full turn, which brings it
    // back to the side it started on.
    h.helix.SetCoil(0.5f);
    h.helix.GetPoint(middle, 0, 1.0f);
    EXPECT_TRUE(Near(middle, Vector3(2.0f, 1.0f, 0.0f))) << middle.x << " " << middle.y << " " << middle.z;
}

TEST(HelixTrajectory, WithoutARadiusTrackEveryPointIsTheOrigin)
{
    HelixTrajectory helix;
    helix.SetCount(2);
    helix.SetEndpoints(Vector3(1, 1, 1), Vector3(5, 1, 1));
    // Starts away from the origin, so the check proves that GetPoint writes the result. The origin
    // here is (0, 0, 0) and not the helix's start at (1, 1, 1).
    Vector3 p(9, 9, 9);
    helix.GetPoint(p, 1, 0.5f);
    EXPECT_TRUE(Near(p, Vector3()));
}

TEST(HelixTrajectory, EqualEndpointsStillGiveAFrame)
{
    Helix h(1, 1.0f, 0.0f);
    h.helix.SetEndpoints(Vector3(2, 3, 4), Vector3(2, 3, 4));
    // The end is moved by 0.00001 on each axis, which leaves a direction to build the frame from.
    // The point must then be finite and lie one radius from the start.
    EXPECT_TRUE(Near(h.helix.GetEnd(), Vector3(2.00001f, 3.00001f, 4.00001f), 1e-6f));
    Vector3 p;
    h.helix.GetPoint(p, 0, 0.0f);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_NEAR(std::sqrt((p.x - 2) * (p.x - 2) + (p.y - 3) * (p.y - 3) + (p.z - 4) * (p.z - 4)), 1.0f, 1e-3f);
}

TEST(HelixTrajectory, AnUnchangedCountKeepsFactorsAndAnglesUntilAReroll)
{
    crt_srand(7);
    HelixTrajectory helix;
    helix.SetCount(3);
    const float angle = helix.GetStartAngle(2);
    EXPECT_GE(angle, 0.0f);
    EXPECT_LE(angle, 2.0f * kPi);
    // Setting the same count again must keep the stored angle, hence the exact comparison.
    helix.SetCount(3);
    EXPECT_EQ(helix.GetStartAngle(2), angle);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(helix.GetRadiusFactor(i), 1.0f);
    // A spread of 0.5 is centred on 1, which allows factors from 0.75 to 1.25.
    helix.RandomizeRadius(0.5f);
    bool changed = false;
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_GE(helix.GetRadiusFactor(i), 0.75f);
        EXPECT_LE(helix.GetRadiusFactor(i), 1.25f);
        // An untouched factor of 1 would also lie in that range, so at least one of them has to
        // differ.
        changed = changed || helix.GetRadiusFactor(i) != 1.0f;
    }
    EXPECT_TRUE(changed);
}

TEST(RandomPathTrajectory, PathsHomeInOnTheTargetInBoundedSteps)
{
    for (uint32_t seed : {1u, 2u, 99u, 12345u})
    {
        crt_srand(seed);
        RandomPathTrajectory paths;
        paths.SetSpeed(1.0f);
        paths.SetCount(3);
        ASSERT_EQ(paths.GetPaths().size(), 3u);
        float longest = 0.0f;
        for (const RandomPathTrajectory::Path& path : paths.GetPaths())
        {
            // There is one step fewer than points, and each step is 0.3 long: 10 steps give a
            // length of 3. The limit of 101 steps bounds a path that does not reach its target
            // sooner.
            const size_t steps = path.points.size() - 1;
            EXPECT_LE(steps, 101u) << seed;
            EXPECT_NEAR(path.length, 0.3f * float(steps), 1e-3f) << seed;
            EXPECT_TRUE(Near(path.points.front(), Vector3(15, 3, 0)));
            longest = std::max(longest, path.length);
        }
        EXPECT_FLOAT_EQ(paths.GetLongestLength(), longest);
        // At speed 1 the duration in seconds equals the longest length.
        EXPECT_FLOAT_EQ(paths.GetDuration(), longest);
        // Every count draws new paths.
        const Vector3 before = paths.GetPaths()[0].points[1];
        // Unlike the helix, an unchanged count draws again here. Point 1 is compared because point
        // 0 is the same fixed start in every path.
        paths.SetCount(3);
        EXPECT_FALSE(Near(paths.GetPaths()[0].points[1], before, 0.0f)) << seed;
    }
}

TEST(TrackFile, WrittenFilesReadBackWithRangesAndHiddenPoints)
{
    const TrackFileData written = TwoPaths();
    const std::vector<uint8_t> bytes = WriteTrackFile(written);
    TrackFileTrajectory track;
    ASSERT_TRUE(track.LoadTrackBytes(bytes.data(), bytes.size()));
    EXPECT_EQ(track.GetCount(), 2u);
    // Four points have three gaps between them, and at 2 points a second these take 1.5 s.
    EXPECT_FLOAT_EQ(track.GetDuration(), 1.5f);
    // Time times rate gives the place between points: 0.25 s is 0.5, halfway from point 0 to point
    // 1. Trajectory 1 has progress (t - 0.5) / 0.5, so 9 s gives 17, while its position stops at
    // the last stored point, beyond its range. An index past the count is inactive and at the
    // origin, with progress taken over the whole duration.
    const struct
    {
        uint32_t index;
        float t;
        bool active;
        Vector3 point;
        float progress;
    } cases[] = {
        {0, 0.25f, true, Vector3(0.5f, 0, 0), 0.25f / 1.5f},
        // Both sides of the hidden third point are inactive.
        {0, 0.5f, false, Vector3(1, 0, 0), 0.5f / 1.5f},
        {0, 1.0f, false, Vector3(2, 0, 0), 1.0f / 1.5f},
        {0, 1.5f, true, Vector3(3, 0, 0), 1.0f},
        // Trajectory 1's range runs from point 1 to point 2.
        {1, 0.75f, true, Vector3(1.5f, 1, 0), 0.5f},
        {1, 9.0f, true, Vector3(3, 1, 0), 17.0f},
        {2, 0.5f, false, Vector3(), 0.5f / 1.5f},
    };
    for (const auto& c : cases)
    {
        Vector3 p;
        track.GetPoint(p, c.index, c.t);
        EXPECT_EQ(track.IsActive(c.index, c.t), c.active) << c.index << " " << c.t;
        EXPECT_TRUE(Near(p, c.point)) << c.index << " " << c.t << ": " << p.x << " " << p.y;
        EXPECT_NEAR(track.GetProgress(c.index, c.t), c.progress, 1e-4f) << c.index << " " << c.t;
    }
}

TEST(TrackFile, BadFilesAreRefusedBeforeAnyRead)
{
    const std::vector<uint8_t> good = WriteTrackFile(TwoPaths());
    // Offsets: head chunk at 0 (counts at 8, 12, 16), points chunk at 20
    // (size at 24), range chunk at 28 + 2 x 4 x 13 = 132 (size at 136).
    const size_t rangeChunk = 28 + 2 * 4 * 13;
    // at and value name the word to overwrite, and cut is the length to keep, with 0 for no cut.
    // Cases that only cut write 2 at offset 0, the id already there. The huge count is chosen with
    // overflow in mind: 0x40000000 trajectories of 4 points wrap to 0 in 32 bits.
    const struct
    {
        const char* what;
        size_t at;
        uint32_t value;
        size_t cut;
        TrackFileResult result;
    } cases[] = {
        {"the file as written", 0, 2, 0, TrackFileResult::Ok},
        {"a first chunk of another id", 0, 1, 0, TrackFileResult::Bad},
        {"a huge trajectory count", 8, 0x40000000u, 0, TrackFileResult::Bad},
        {"a huge point count", 12, 0xFFFFFFFFu, 0, TrackFileResult::Bad},
        {"no rate", 16, 0, 0, TrackFileResult::Bad},
        {"a point chunk smaller than its points", 24, 2 * 4 * 13 - 1, 0, TrackFileResult::Bad},
        {"points cut short", 0, 2, 60, TrackFileResult::Bad},
        {"no range chunk", 0, 2, rangeChunk, TrackFileResult::NoRanges},
        {"a range chunk of another id", rangeChunk, 4, 0, TrackFileResult::NoRanges},
        {"ranges cut short", 0, 2, good.size() - 1, TrackFileResult::NoRanges},
        // The third word of a range record has no meaning.
        {"a third range word set", good.size() - 4, 0xDEADBEEFu, 0, TrackFileResult::Ok},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> bytes = good;
        // The word is written before the cut, while the buffer still has its full length.
        PutU32(bytes, c.at, c.value);
        if (c.cut)
            bytes.resize(c.cut);
        TrackFileData data;
        EXPECT_EQ(ParseTrackFile(bytes.data(), bytes.size(), data), c.result) << c.what;
        if (c.result == TrackFileResult::Bad)
        {
            EXPECT_EQ(data.count, 0u) << c.what;
        }
        // Missing or damaged ranges do not cost the points: all 8 stay usable. The ranges are
        // dropped as a whole, even when only the last byte is gone.
        if (c.result == TrackFileResult::NoRanges)
        {
            EXPECT_EQ(data.points.size(), 8u) << c.what;
            EXPECT_TRUE(data.ranges.empty()) << c.what;
        }
        if (c.result == TrackFileResult::Ok)
        {
            ASSERT_EQ(data.ranges.size(), 2u) << c.what;
            EXPECT_EQ(data.ranges[1].first, 1u);
            EXPECT_EQ(data.ranges[1].last, 2u);
        }
    }
    TrackFileData none;
    EXPECT_EQ(ParseTrackFile(nullptr, 0, none), TrackFileResult::Bad);
}
