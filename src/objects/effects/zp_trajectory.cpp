#include "objects/effects/zp_trajectory.h"

#include "base/binary_io.h"
#include "base/crt_rand.h"
#include "files/zp_io_service.h"
#include "geometry/zp_track_list.h"
#include "objects/effects/zp_line_effect.h"
#include "kernel/zp_globals.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr uint32_t kPointBytes = 13;
constexpr uint32_t kRangeBytes = 12;
// Track files larger than this are not read.
constexpr int32_t kMaxTrackFileBytes = 64 * 1024 * 1024;

// The header of the next chunk, when it has that id and its size and the
// bytes that follow hold need bytes.
bool ReadChunkHeader(BinaryReader& reader, uint32_t wantedId, uint64_t need)
{
    uint32_t id = 0, size = 0;
    if (!reader.ReadU32(id) || !reader.ReadU32(size) || id != wantedId)
        return false;
    return uint64_t(size) >= need && uint64_t(reader.GetRemaining()) >= need;
}

float BitsToFloat(uint32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t FloatToBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

Vector3 Lerp(const Vector3& a, const Vector3& b, float f)
{
    return a * (1.0f - f) + b * f;
}

Vector3 NormalizedOrSame(const Vector3& v)
{
    const float length = Vec3Length(v);
    return length > 0.0f ? v * (1.0f / length) : v;
}

} // namespace

// ---------------------------------------------------------------------------
// Track files

TrackFileResult ParseTrackFile(const uint8_t* data, size_t size, TrackFileData& out)
{
    out = TrackFileData();
    BinaryReader reader(data, size);
    TrackFileData read;
    if (!ReadChunkHeader(reader, TRACK_CHUNK_HEAD, 12) || !reader.ReadU32(read.count) ||
        !reader.ReadU32(read.pointsPerTrajectory) || !reader.ReadU32(read.rate))
        return TrackFileResult::Bad;
    if (read.count > 0 && (read.pointsPerTrajectory == 0 || read.rate == 0))
        return TrackFileResult::Bad;
    const uint64_t points = uint64_t(read.count) * read.pointsPerTrajectory;
    if (!ReadChunkHeader(reader, TRACK_CHUNK_POINTS, points * kPointBytes))
        return TrackFileResult::Bad;
    read.points.resize(size_t(points));
    for (TrackPoint& point : read.points)
    {
        uint32_t x = 0, y = 0, z = 0;
        reader.ReadU32(x);
        reader.ReadU32(y);
        reader.ReadU32(z);
        reader.ReadU8(point.visible);
        point.x = BitsToFloat(x);
        point.y = BitsToFloat(y);
        point.z = BitsToFloat(z);
    }
    out = std::move(read);
    if (!ReadChunkHeader(reader, TRACK_CHUNK_RANGES, uint64_t(out.count) * kRangeBytes))
        return TrackFileResult::NoRanges;
    out.ranges.resize(out.count);
    for (TrackRange& range : out.ranges)
    {
        reader.ReadU32(range.first);
        reader.ReadU32(range.last);
        // The third word has no meaning.
        reader.Skip(4);
    }
    return TrackFileResult::Ok;
}

std::vector<uint8_t> WriteTrackFile(const TrackFileData& data)
{
    const size_t points = size_t(data.count) * data.pointsPerTrajectory;
    const size_t size = 8 + 12 + 8 + points * kPointBytes + (data.ranges.empty() ? 0 : 8 + data.count * kRangeBytes);
    std::vector<uint8_t> bytes(size);
    BinaryWriter writer(bytes.data(), bytes.size());
    writer.WriteU32(TRACK_CHUNK_HEAD);
    writer.WriteU32(12);
    writer.WriteU32(data.count);
    writer.WriteU32(data.pointsPerTrajectory);
    writer.WriteU32(data.rate);
    writer.WriteU32(TRACK_CHUNK_POINTS);
    writer.WriteU32(uint32_t(points * kPointBytes));
    for (size_t i = 0; i < points; ++i)
    {
        const TrackPoint point = i < data.points.size() ? data.points[i] : TrackPoint();
        writer.WriteU32(FloatToBits(point.x));
        writer.WriteU32(FloatToBits(point.y));
        writer.WriteU32(FloatToBits(point.z));
        writer.WriteU8(point.visible);
    }
    if (!data.ranges.empty())
    {
        writer.WriteU32(TRACK_CHUNK_RANGES);
        writer.WriteU32(data.count * kRangeBytes);
        for (uint32_t i = 0; i < data.count; ++i)
        {
            const TrackRange range = i < data.ranges.size() ? data.ranges[i] : TrackRange();
            writer.WriteU32(range.first);
            writer.WriteU32(range.last);
            writer.WriteU32(0);
        }
    }
    return bytes;
}

// ---------------------------------------------------------------------------
// Track-file trajectories

bool TrackFileTrajectory::LoadTrackBytes(const uint8_t* data, size_t size)
{
    return ParseTrackFile(data, size, m_data) == TrackFileResult::Ok;
}

bool TrackFileTrajectory::LoadTrackFile(const char* fileName)
{
    m_data = TrackFileData();
    if (!g_ioService || !fileName || !fileName[0])
        return false;
    const ZP_IO_HANDLE handle = g_ioService->OpenResource(fileName);
    if (handle.value == -1)
        return false;
    const int32_t size = g_ioService->GetResourceSize(handle.value, handle.kind);
    std::vector<uint8_t> bytes;
    bool read = size >= 0 && size <= kMaxTrackFileBytes;
    if (read)
    {
        bytes.resize(size_t(size));
        read = size == 0 || g_ioService->ReadResource(handle.value, handle.kind, uint32_t(size), bytes.data());
    }
    g_ioService->CloseResource(handle.value, handle.kind);
    return read && LoadTrackBytes(bytes.data(), bytes.size());
}

float TrackFileTrajectory::GetDuration()
{
    if (m_data.pointsPerTrajectory == 0 || m_data.rate == 0)
        return 0.0f;
    return float(m_data.pointsPerTrajectory - 1) / float(m_data.rate);
}

bool TrackFileTrajectory::Span(uint32_t index, float t, uint32_t& i, uint32_t& j, float& f) const
{
    const uint32_t n = m_data.pointsPerTrajectory;
    if (index >= m_data.count || n == 0 || m_data.points.empty())
        return false;
    const float x = float(m_data.rate) * t;
    // Times before the start or past the end read the end points.
    const float clamped = x > 0.0f ? std::min(x, float(n - 1)) : 0.0f;
    i = uint32_t(clamped);
    f = x - float(i);
    if (f < 0.0f || x != x)
        f = 0.0f;
    if (f > 1.0f)
        f = 1.0f;
    j = std::min(i + 1, n - 1);
    i += index * n;
    j += index * n;
    return true;
}

bool TrackFileTrajectory::IsActive(uint32_t index, float t)
{
    uint32_t i = 0, j = 0;
    float f = 0.0f;
    return Span(index, t, i, j, f) && m_data.points[i].visible && m_data.points[j].visible;
}

Vector3& TrackFileTrajectory::GetPoint(Vector3& out, uint32_t index, float t)
{
    uint32_t i = 0, j = 0;
    float f = 0.0f;
    out = Vector3();
    if (!Span(index, t, i, j, f))
        return out;
    const TrackPoint& a = m_data.points[i];
    const TrackPoint& b = m_data.points[j];
    out = Lerp(Vector3(a.x, a.y, a.z), Vector3(b.x, b.y, b.z), f);
    return out;
}

float TrackFileTrajectory::GetProgress(uint32_t index, float t)
{
    if (index < m_data.ranges.size() && m_data.rate > 0)
    {
        const float rate = float(m_data.rate);
        const float first = float(m_data.ranges[index].first) / rate;
        const float span = float(m_data.ranges[index].last) / rate - first;
        return span != 0.0f ? (t - first) / span : 0.0f;
    }
    const float duration = GetDuration();
    return duration > 0.0f ? t / duration : 0.0f;
}

// ---------------------------------------------------------------------------
// Helices

float HelixTrajectory::Length() const
{
    return Vec3Length(m_start - m_end);
}

float HelixTrajectory::GetDuration()
{
    return (m_speed != 0.0f ? Length() / m_speed : 0.0f) + float(m_count) * m_delay;
}

bool HelixTrajectory::IsActive(uint32_t index, float t)
{
    const float local = t - float(index) * m_delay;
    return m_speed > 0.0f && local >= 0.0f && local <= Length() / m_speed;
}

float HelixTrajectory::GetProgress(uint32_t index, float t)
{
    const float travel = m_speed != 0.0f ? Length() / m_speed : 0.0f;
    return travel != 0.0f ? (t - float(index) * m_delay) / travel : 0.0f;
}

Vector3& HelixTrajectory::GetPoint(Vector3& out, uint32_t index, float t)
{
    out = Vector3();
    const float length = Length();
    if (!m_radiusTrack || length <= 0.0f)
        return out;
    const float u = (t - float(index) * m_delay) * m_speed / length;
    const float start = m_coilRandomOffset ? GetStartAngle(index)
                                           : (m_count ? float(index) / float(m_count) * kTwoPi : 0.0f);
    const float theta = start + kTwoPi * m_coil * length * u;
    const Vector3 y = (m_end - m_start) * (1.0f / length);
    // The axis of y's smallest component, compared with sign.
    Vector3 e(1.0f, 0.0f, 0.0f);
    float smallest = y.x;
    if (y.y < smallest)
    {
        smallest = y.y;
        e = Vector3(0.0f, 1.0f, 0.0f);
    }
    if (y.z < smallest)
        e = Vector3(0.0f, 0.0f, 1.0f);
    const Vector3 z = NormalizedOrSame(Vec3Cross(e, y));
    const Vector3 x = Vec3Cross(y, z);
    const float radius = KeyTrack::Evaluate(m_radiusTrack, u) * GetRadiusFactor(index);
    out = m_start + y * (u * length) + (x * std::cos(theta) + z * std::sin(theta)) * radius;
    return out;
}

void HelixTrajectory::SetOwner(ZPIGObject* owner)
{
    if (!owner)
        return;
    m_radiusTrack = nullptr;
    if (auto* effect = dynamic_cast<ZPLineEffectInterface*>(owner))
    {
        const int32_t index = effect->FindTrack("Radius");
        m_radiusTrack = index < 0 ? nullptr : effect->GetTrack(uint32_t(index));
    }
}

void HelixTrajectory::SetCount(uint32_t count)
{
    if (count == m_count)
        return;
    m_count = count;
    m_radiusFactors.SetSize(count);
    m_startAngles.SetSize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        m_radiusFactors[i] = 1.0f;
        m_startAngles[i] = float(crt_rand()) * kTwoPi / 32767.0f;
    }
}

void HelixTrajectory::RandomizeRadius(float spread)
{
    for (float& factor : m_radiusFactors)
        factor = 1.0f + (-spread / 2.0f + float(crt_rand()) * spread / 32767.0f);
}

void HelixTrajectory::SetEndpoints(const Vector3& start, const Vector3& end)
{
    m_start = start;
    m_end = end;
    // A helix of no length still has a direction.
    for (int axis = 0; axis < 3; ++axis)
        if (m_start[axis] == m_end[axis])
            m_end[axis] += 0.00001f;
}

// ---------------------------------------------------------------------------
// Random paths

void RandomPathTrajectory::SetCount(uint32_t count)
{
    m_paths.clear();
    m_count = count;
    m_longest = 0.0f;
    m_paths.resize(count);
    for (Path& path : m_paths)
    {
        path.points.reserve(100);
        Vector3 wander;
        wander.x = float(crt_rand()) * 2.0f / 32767.0f - 1.0f;
        wander.y = float(crt_rand()) * 2.0f / 32767.0f - 1.0f;
        wander.z = float(crt_rand()) * 2.0f / 32767.0f - 1.0f;
        Vector3 p = m_start;
        path.points.push_back(p);
        float distance = Vec3Length(p - m_target);
        float pull = 0.03f;
        int32_t steps = 0;
        float length = 0.0f;
        while (distance >= m_step)
        {
            Vector3 toTarget = p - m_target;
            if (distance > 0.0f)
                toTarget = toTarget * (1.0f / distance);
            toTarget = toTarget * pull;
            wander = NormalizedOrSame(NormalizedOrSame(wander) - toTarget) * m_step;
            p = p + wander;
            path.points.push_back(p);
            length += m_step;
            ++steps;
            if (steps > 100)
                break;
            if (steps > 50)
                pull += 0.008f;
            distance = Vec3Length(p - m_target);
        }
        path.length = length;
        m_longest = std::max(m_longest, length);
    }
}

float RandomPathTrajectory::GetDuration()
{
    return m_speed != 0.0f ? m_longest / m_speed : 0.0f;
}

bool RandomPathTrajectory::IsActive(uint32_t index, float t)
{
    return index < m_paths.size() && m_paths[index].length > m_speed * t;
}

float RandomPathTrajectory::GetProgress(uint32_t index, float t)
{
    if (index >= m_paths.size() || m_paths[index].length == 0.0f)
        return 0.0f;
    return m_speed * t / m_paths[index].length;
}

Vector3& RandomPathTrajectory::GetPoint(Vector3& out, uint32_t index, float t)
{
    out = Vector3();
    if (index >= m_paths.size() || m_paths[index].points.empty())
        return out;
    const std::vector<Vector3>& points = m_paths[index].points;
    const float x = m_speed * t / m_step;
    if (!(x >= 0.0f))
        return out = points[0];
    const float i = std::floor(x);
    const float f = x - i;
    const size_t last = points.size() - 1;
    const size_t a = i < float(last) ? size_t(i) : last + 1;
    const size_t b = std::min(a + 1, last);
    const Vector3 pa = a <= last ? points[a] : Vector3();
    out = Lerp(pa, points[b], f);
    return out;
}
