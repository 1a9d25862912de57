// Reads any input as a trajectory track file, then samples every trajectory
// it holds at times before, inside and past its span. A file read is always
// as long as its counts say, and writes back to the bytes that read to the
// same points and ranges.
#include "fuzz_registry.h"
#include "objects/effects/zp_trajectory.h"

#include <cstdlib>
#include <cstring>

namespace fuzz_trajectory_file {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool SamePoints(const TrackFileData& a, const TrackFileData& b)
{
    if (a.points.size() != b.points.size() || a.ranges.size() != b.ranges.size())
        return false;
    for (size_t i = 0; i < a.points.size(); ++i)
        if (std::memcmp(&a.points[i].x, &b.points[i].x, sizeof(float) * 3) != 0 ||
            a.points[i].visible != b.points[i].visible)
            return false;
    for (size_t i = 0; i < a.ranges.size(); ++i)
        if (a.ranges[i].first != b.ranges[i].first || a.ranges[i].last != b.ranges[i].last)
            return false;
    return true;
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    TrackFileData read;
    const TrackFileResult result = ParseTrackFile(data, size, read);
    if (result == TrackFileResult::Bad)
    {
        Check(read.count == 0 && read.points.empty());
        return 0;
    }
    Check(read.points.size() == size_t(read.count) * read.pointsPerTrajectory);
    Check(read.ranges.empty() || read.ranges.size() == read.count);
    const std::vector<uint8_t> written = WriteTrackFile(read);
    TrackFileData again;
    Check(ParseTrackFile(written.data(), written.size(), again) == result || read.count == 0);
    Check(SamePoints(read, again));
    TrackFileTrajectory track;
    track.LoadTrackBytes(data, size);
    const float duration = track.GetDuration();
    for (uint32_t i = 0; i <= track.GetCount() && i < 64; ++i)
        for (float t : {-1.0f, 0.0f, 0.3f, duration * 0.5f, duration, duration + 5.0f, 1e30f})
        {
            Vector3 p;
            track.GetPoint(p, i, t);
            track.IsActive(i, t);
            track.GetProgress(i, t);
        }
    return 0;
}

} // namespace fuzz_trajectory_file

ZP_FUZZ_TARGET(fuzz_trajectory_file)
