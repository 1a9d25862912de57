// Reads any input as an animation file, once under a name ending in "a2"
// (with the per-key arrays) and once without, and asks every question the
// library answers of what loaded.
#include "fuzz_registry.h"
#include "fuzz_sound_input.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_object_registry.h"
#include "mesh/zp_animation.h"
#include "support/log_capture.h"

#include <cmath>

namespace fuzz_animation_file {

using namespace fuzz_sound;

namespace {

void Exercise(AnimationLibrary& library, const ZPUID& id)
{
    Animation* animation = library.Resolve(id);
    Check(animation != nullptr);
    uint32_t tracks = library.GetTrackCount(id);
    Check(tracks == animation->GetTrackCount());
    for (uint32_t t = 0; t < tracks && t < 64; ++t)
    {
        AnimationTrack* track = animation->GetTrack(int32_t(t));
        Check(track->keys.size() == track->keyCount && track->keyCount <= animation->GetMaxKeyCount());
        Check(library.FindTrack(id, track->name.GetText()) <= int32_t(t));
        Matrix4 m;
        float time = 0.25f;
        bool keyed = track->keyCount > 0;
        Check(library.GetTrackMatrix(m, id, int32_t(t), 0, 0.5f, int32_t(track->keyCount)) == keyed);
        Check(library.GetTrackMatrixAtTime(id, int32_t(t), time, m) == keyed);
    }
    uint32_t count = 0;
    Check(library.GetVertexAnimationCount(count, id));
    for (uint32_t i = 0; i < count; ++i)
    {
        VertexAnimation* record = nullptr;
        Check(library.GetVertexAnimation(record, int32_t(i), id) && record);
        Check(record->vectors.size() ==
              size_t(record->hasSecondVector ? 2 : 1) * record->firstCount * record->secondCount);
    }
    Check(library.SetAnimationFps(24.0f, id));
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    static Folder plain("in.anm");
    static ObjectRegistry registry;
    g_objectRegistry = &registry;
    for (const char* name : {"in.anm", "in.a2"})
    {
        plain.name = name;
        plain.Write(data, size);
        AnimationLibrary library;
        ZPUID id;
        if (library.LoadAnimationFile(name, id))
        {
            Exercise(library, id);
            ZPUID again;
            Check(library.LoadAnimationFile(name, again) && again == id);
            library.ReleaseAnimation(id);
            library.ReleaseAnimation(id);
            Check(library.GetAnimationCount() == 0);
        }
        else
            Check(library.GetAnimationCount() == 0 && id.IsNull());
    }
    // The same bytes as a pose description.
    AnimationLibrary library;
    ZPUID generated;
    if (library.GenerateTrack(data, uint32_t(size), generated))
    {
        std::vector<TrackKey> pose(library.GetTrackCount(generated));
        Check(library.SetGeneratedPose(generated, pose.data()));
        Check(library.SetGeneratedPose(generated, pose.data()));
    }
    g_objectRegistry = nullptr;
    return 0;
}

} // namespace fuzz_animation_file

ZP_FUZZ_TARGET(fuzz_animation_file)
