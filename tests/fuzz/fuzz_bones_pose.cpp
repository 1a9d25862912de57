// Reads any input as the animation file of a skeleton and poses the skeleton
// from its tracks: single frames inside and outside the key range, a blend of
// the file with itself, then a state definition that plays the file over a
// few frames and bakes poses. Every bone answers for its matrix, its name
// finds it (or an earlier bone of that name) and its parent is another bone or
// none.
#include "fuzz_registry.h"
#include "fuzz_sound_input.h"
#include "geometry/zp_geometry.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_object_registry.h"
#include "objects/model/zp_go_bones.h"
#include "scene/zp_scene.h"
#include "support/log_capture.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace fuzz_bones_pose {

using namespace fuzz_sound;

namespace {

// One state over the input's keys, looping, with events on the way, and a
// second one that runs past the end and hands back.
const char kStates[] = "version 1\n"
                       "state \"Loop\"\n{\n\tfile \"in.anm\"\n\tframe0 0\n\tframe1 1000\n\tfps 10\n\tflags 1\n"
                       "\tlink \"Once\" 0\n\tblend 2\n\tevent \"e0\" 0\n\tevent \"e3\" 3\n}\n"
                       "state \"Once\"\n{\n\tfile \"in.anm\"\n\tframe0 2\n\tframe1 5\n\tfps 30\n\tflags 0\n"
                       "\tgaestate \"Loop\"\n}\n";

void CheckBones(ZPBones& bones)
{
    const int32_t count = bones.GetBoneCount();
    for (int32_t i = 0; i < count && i < 256; ++i)
    {
        Matrix4 m;
        Check(bones.GetBoneMatrix(i, m, false));
        const char* name = bones.GetBoneName(i);
        Check(name != nullptr);
        const int32_t found = bones.FindBone(name);
        Check(found >= 0 && found <= i);
        const int32_t parent = bones.GetBoneParent(i);
        Check(parent >= -1 && parent < count && parent != i);
    }
    Matrix4 m;
    Check(!bones.GetBoneMatrix(count, m, false) && !bones.GetBoneMatrix(-1, m, false));
}

void PoseAndPlay(ZP_GEOMETRY& geometry)
{
    ZPUID id;
    Check(geometry.CreateObject("ZPBones", id, "bones"));
    auto* bones = static_cast<ZPBones*>(ZPIGObject::FromUid(id)->GetInterface("Bones"));
    Check(bones != nullptr);
    if (bones->Pose("in.anm", 0, 0.0f, 1, 0.0f, nullptr, 0, 0.0f, 0, 10.0f))
    {
        CheckBones(*bones);
        const int32_t keys = bones->GetKeyCount();
        struct Frame
        {
            int32_t frame;
            float fraction;
            int32_t next;
        };
        const Frame frames[] = {{1, 0.5f, 2},         {keys - 1, 0.25f, keys}, {keys, 0.75f, keys + 1},
                                {-1, 0.5f, 0},        {INT_MAX, 0.5f, INT_MIN}, {keys / 2, 1.0f, 0}};
        for (const Frame& f : frames)
        {
            Check(bones->Pose("in.anm", f.frame, f.fraction, f.next, 0.0f, nullptr, 0, 0.0f, 0, 10.0f));
            CheckBones(*bones);
        }
        // The file blended with itself, A at the start and B further on.
        Check(bones->Pose("in.anm", 0, 0.0f, 1, 0.5f, "in.anm", keys - 1, 0.5f, keys, 24.0f));
        CheckBones(*bones);
    }
    // Played through its states: a few frames, a change, a few more, baked.
    if (bones->LoadStateDefinition("in.states"))
    {
        bones->SetPlaying(true);
        for (int step = 0; step < 6; ++step)
            bones->Update(0.07f);
        bones->SetStateByName("Once", false, false);
        for (int step = 0; step < 6; ++step)
            bones->Update(0.11f);
        CheckBones(*bones);
        if (bones->BakePoses(0.0f, 1.0f, 3))
        {
            Matrix4 m;
            for (int32_t i = 0; i < bones->GetBoneCount() && i < 256; ++i)
                Check(bones->GetBakedBoneMatrix(2, i, m));
            Check(!bones->GetBakedBoneMatrix(3, 0, m));
        }
    }
    geometry.DeleteObject(id);
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    static Folder folder("in.states");
    static const bool written = [] {
        folder.Write(reinterpret_cast<const uint8_t*>(kStates), std::strlen(kStates));
        folder.name = "in.anm";
        return true;
    }();
    (void)written;
    if (size > (1u << 20))
        return 0;
    folder.Write(data, size);
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry(g_objectRegistry, &registry);
    {
        ZP_GEOMETRY geometry;
        ScopedGlobal<ZP_GEOMETRY> useGeometry(g_geometry, &geometry);
        ScopedGlobal<ZPSceneGraph> noScene(g_sceneGraph, nullptr);
        PoseAndPlay(geometry);
    }
    ZPRenderable::GetSceneList().SetSize(0);
    ZPRenderable::GetChangedList().SetSize(0);
    return 0;
}

} // namespace fuzz_bones_pose

ZP_FUZZ_TARGET(fuzz_bones_pose)
