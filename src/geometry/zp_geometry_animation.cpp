// The geometry service's animation operations: each checks its id in the
// kernel's id table, then hands the call to the animation library.
#include "geometry/zp_geometry.h"

#include "kernel/zp_globals.h"

namespace {

bool IsValid(const ZPUID& uid)
{
    return g_objectRegistry && g_objectRegistry->IsValid(uid);
}

} // namespace

void ZP_GEOMETRY::ReleaseAnimation(const ZPUID& uid)
{
    if (IsValid(uid))
        animations.ReleaseAnimation(uid);
}

uint32_t ZP_GEOMETRY::GetTrackCount(const ZPUID& uid)
{
    return IsValid(uid) ? animations.GetTrackCount(uid) : 0;
}

int32_t ZP_GEOMETRY::FindTrack(const ZPUID& uid, const char* boneName)
{
    return IsValid(uid) ? animations.FindTrack(uid, boneName) : -1;
}

int32_t ZP_GEOMETRY::FindBone(const ZPUID& skeleton, const char* boneName)
{
    // Only a skeleton's id; the finder checks that the id is still valid.
    if (skeleton.kind != 9 || !s_skeletonBoneFinder)
        return -1;
    return s_skeletonBoneFinder(skeleton, boneName);
}

const char* ZP_GEOMETRY::GetTrackName(const ZPUID& uid, int32_t index)
{
    return IsValid(uid) ? animations.GetTrackName(uid, index) : nullptr;
}

bool ZP_GEOMETRY::GetTrackName(const ZPUID& uid, int32_t index, CString& out)
{
    return IsValid(uid) && animations.GetTrackName(uid, index, out);
}

bool ZP_GEOMETRY::GetTrackMatrix(Matrix4& out, const ZPUID& uid, int32_t track, int32_t keyA, float fraction,
                                 int32_t keyB)
{
    return IsValid(uid) && animations.GetTrackMatrix(out, uid, track, keyA, fraction, keyB);
}

bool ZP_GEOMETRY::SlerpKeys(const ZPUID& uid, int32_t track, Quaternion& rotation, Vector3& position,
                            const void* ignored, int32_t keyA, float fraction, int32_t keyB)
{
    return IsValid(uid) && animations.SlerpKeys(uid, track, rotation, position, ignored, keyA, fraction, keyB);
}

bool ZP_GEOMETRY::GetTrackMatrixAtTime(const ZPUID& uid, int32_t track, float& time, Matrix4& out)
{
    return IsValid(uid) && animations.GetTrackMatrixAtTime(uid, track, time, out);
}

bool ZP_GEOMETRY::SetGeneratedPose(const ZPUID& uid, const TrackKey* pose)
{
    return !IsValid(uid) || animations.SetGeneratedPose(uid, pose);
}

bool ZP_GEOMETRY::GetVertexAnimationCount(uint32_t& count, const ZPUID& uid)
{
    return IsValid(uid) && animations.GetVertexAnimationCount(count, uid);
}

bool ZP_GEOMETRY::GetVertexAnimation(VertexAnimation*& out, int32_t index, const ZPUID& uid)
{
    out = nullptr;
    return IsValid(uid) && animations.GetVertexAnimation(out, index, uid);
}

bool ZP_GEOMETRY::SetAnimationFps(float fps, const ZPUID& uid)
{
    return IsValid(uid) && animations.SetAnimationFps(fps, uid);
}

void ZP_GEOMETRY::ReleaseStateDefinition(const ZPUID& uid)
{
    if (IsValid(uid))
        animations.ReleaseStateDefinition(uid);
}
