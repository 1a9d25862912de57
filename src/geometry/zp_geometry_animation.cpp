// The geometry service's animation operations: each checks its id in the
// kernel's id table, then hands the call to the animation library.
#include "geometry/zp_geometry.h"

#include "kernel/zp_globals.h"
#include "kernel/zp_hash.h"

namespace {

// With no registry in place every id counts as invalid, so the operations that ask here fall back
// to their failure result and never reach the animation library.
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

// An invalid id gives 0, so a loop over the tracks simply does not run.
uint32_t ZP_GEOMETRY::GetTrackCount(const ZPUID& uid)
{
    return IsValid(uid) ? animations.GetTrackCount(uid) : 0;
}

// An invalid id gives -1 here, while FindAnimationState below answers 0 for one.
int32_t ZP_GEOMETRY::FindTrack(const ZPUID& uid, const char* boneName)
{
    return IsValid(uid) ? animations.FindTrack(uid, boneName) : -1;
}

// The lookup goes through the s_skeletonBoneFinder hook and not through the animation library.
// Until that hook is set, the answer is -1 for any name.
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

// When the id is invalid, out keeps whatever the caller had in it; only the return value tells.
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

// An invalid id counts as success here: the result is true and no pose is set. The other bool
// operations that check an id answer false in that case.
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
    // Cleared ahead of the id check, so a caller that passes an invalid id gets null and not its
    // old pointer.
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

// ---------------------------------------------------------------------------
// Animation objects and their states

void ZP_GEOMETRY::ReleaseAnimationObject(const ZPUID& id)
{
    if (IsValid(id))
        animations.RemoveObject(id);
}

// A state definition is tried first and an animation second, whose tracks then serve as its
// states. A valid id that is neither gives 0, the same as an invalid one.
int32_t ZP_GEOMETRY::FindAnimationState(const ZPUID& id, const char* name)
{
    if (!IsValid(id))
        return 0;
    if (StateDefinition* definition = animations.ResolveStateDefinition(id))
        return definition->FindState(name);
    if (animations.Resolve(id))
        return animations.FindTrack(id, name);
    return 0;
}

int32_t ZP_GEOMETRY::GetAnimationStateCount(const ZPUID& id)
{
    if (!IsValid(id))
        return 0;
    if (StateDefinition* definition = animations.ResolveStateDefinition(id))
        return int32_t(definition->GetStateCount());
    // Any valid id that is not a state definition is counted as an animation, without the Resolve
    // test that FindAnimationState makes.
    return int32_t(animations.GetTrackCount(id));
}

const char* ZP_GEOMETRY::GetAnimationStateName(const ZPUID& id, int32_t index)
{
    if (!IsValid(id))
        return nullptr;
    if (StateDefinition* definition = animations.ResolveStateDefinition(id))
    {
        AnimationState* state = definition->GetState(index);
        // The text belongs to the state's own name, so do not hold the pointer across a
        // SetAnimationStateName on that state.
        return state ? state->name.GetText() : nullptr;
    }
    return animations.GetTrackName(id, index);
}

bool ZP_GEOMETRY::SetAnimationStateName(const ZPUID& id, int32_t index, const CString& name)
{
    if (!IsValid(id))
        return false;
    if (StateDefinition* definition = animations.ResolveStateDefinition(id))
    {
        AnimationState* state = definition->GetState(index);
        if (!state)
            return false;
        state->name = name;
        // FindState compares the hash first: a renamed state must be found by its new name.
        state->nameHash = ElfHashNoCase(name.GetText());
        return true;
    }
    Animation* animation = animations.Resolve(id);
    AnimationTrack* track = animation ? animation->GetTrack(index) : nullptr;
    if (!track)
        return false;
    // On this path only the name is set; the hash kept in step above belongs to states of a
    // definition.
    track->name = name;
    return true;
}

// Either output may be null and is then skipped. Time is taken by value, so an adjustment
// GetTrackMatrixAtTime makes through its reference does not reach the caller.
bool ZP_GEOMETRY::SampleStateTransform(const ZPUID& id, int32_t state, Matrix4* rotationAndTranslation, float time,
                                       Matrix4* rotationOnly)
{
    // Sampling goes into a local first, so both outputs stay untouched when the id is invalid or
    // the sampling fails.
    Matrix4 sampled;
    if (!IsValid(id) || !animations.GetTrackMatrixAtTime(id, state, time, sampled))
        return false;
    if (rotationAndTranslation)
        *rotationAndTranslation = sampled;
    // Row 3 holds the translation. A sampled row of (2, 5, 1, 1) becomes (0, 0, 0, 1), while the
    // other rows are copied as they are.
    if (rotationOnly)
    {
        *rotationOnly = sampled;
        (*rotationOnly)(3, 0) = (*rotationOnly)(3, 1) = (*rotationOnly)(3, 2) = 0.0f;
    }
    return true;
}

bool ZP_GEOMETRY::SampleStateRotation(const ZPUID& id, int32_t state, float time, Matrix4& out)
{
    return SampleStateTransform(id, state, nullptr, time, &out);
}

bool ZP_GEOMETRY::LoadTrack(const char* name, ZPUID& out)
{
    // The id is loaded into a local, so out receives either the complete result or a default
    // ZPUID, never something half set by a failed load.
    ZPUID loaded;
    if (!animations.LoadStateDefinition(name, loaded))
    {
        out = ZPUID();
        return false;
    }
    out = loaded;
    return true;
}
