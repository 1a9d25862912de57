// Skeletons: bone matrices of a 60-bone skeleton computed per second, for
// one animation (Bones/OneAnimation60/engine) and for a cross-fade of two;
// the one animation beside its floor, the same keys held in plain arrays,
// interpolated and chained to their parents in a plain loop.

#include "files/zp_io_service.h"
#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/math/zp_quaternion.h"
#include "kernel/zp_object_registry.h"
#include "objects/model/zp_go_bones.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Low byte first whatever the host, so 60 is written as 3C 00 00 00.
void PutBonesU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

void PutBonesFloat(std::string& out, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    PutBonesU32(out, bits);
}

// 60 tracks in a chain of 6 limbs of 10 bones, 30 keys turning about y.
std::string SixtyBones(float turn)
{
    // The body is put together first because its size goes into the header. The layout is that of
    // a 60-track, 30-key file: counts, then for each track its sizes, names and keys of seven
    // floats.
    std::string body;
    PutBonesU32(body, 60);
    PutBonesU32(body, 0);
    PutBonesU32(body, 30);
    for (int t = 0; t < 60; ++t)
    {
        const std::string name = "b" + std::to_string(t);
        // Bone 0 is the root, each tenth bone hangs on b0, and the others hang on the one before:
        // b20 on b0, b23 on b22. A parent always comes before its children, which the plain loop
        // below depends on.
        const std::string parent = t % 10 == 0 ? (t == 0 ? "" : "b0") : "b" + std::to_string(t - 1);
        PutBonesU32(body, uint32_t(name.size() + 1));
        PutBonesU32(body, uint32_t(parent.size() + 1));
        PutBonesU32(body, 30);
        PutBonesFloat(body, 1.0f);
        body += name;
        body.push_back('\0');
        body += parent;
        body.push_back('\0');
        for (int k = 0; k < 30; ++k)
        {
            // The key (0, sin a, 0, cos a) turns by 2a about y. With turn 1 the last key has a =
            // 0.29; with turn -2 it has -0.58, twice as far the other way.
            const float a = turn * float(k) * 0.01f;
            for (float v : {0.0f, std::sin(a), 0.0f, std::cos(a), 0.1f, 0.5f, 0.0f})
                PutBonesFloat(body, v);
        }
    }
    std::string file;
    PutBonesU32(file, 9);
    PutBonesU32(file, uint32_t(body.size()));
    return file + body;
}

struct BonesWorld
{
    BonesWorld()
    {
        char pattern[] = "/tmp/zpbench_bones_XXXXXX";
        path = mkdtemp(pattern) ? pattern : "/tmp";
        // Both files are on disk before the file service is opened on the folder, and the service
        // and registry globals are set before the geometry and bones are made.
        std::ofstream(path + "/a.anm", std::ios::binary) << SixtyBones(1.0f);
        std::ofstream(path + "/b.anm", std::ios::binary) << SixtyBones(-2.0f);
        files = std::make_unique<ZP_IO_SERVICE>(path.c_str());
        g_ioService = files.get();
        g_objectRegistry = &registry;
        geometry = std::make_unique<ZP_GEOMETRY>();
        g_geometry = geometry.get();
        bones = std::make_unique<ZPBones>(geometry.get());
    }
    ~BonesWorld()
    {
        // Taken down in the reverse of the building order: the bones go before the geometry they
        // were given, and each global is cleared before its object is destroyed.
        bones.reset();
        g_geometry = nullptr;
        geometry.reset();
        g_ioService = nullptr;
        g_objectRegistry = nullptr;
        files.reset();
        std::string command = "rm -rf '" + path + "'";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", path.c_str());
    }

    std::string path;
    ObjectRegistry registry;
    std::unique_ptr<ZP_IO_SERVICE> files;
    std::unique_ptr<ZP_GEOMETRY> geometry;
    std::unique_ptr<ZPBones> bones;
};

void BM_BonesComputeOneAnimation(benchmark::State& state)
{
    BonesWorld world;
    // Loads the file outside the timing. The count is tested as well, since a skeleton with fewer
    // bones would make the result look faster.
    if (!world.bones->Pose("a.anm", 0, 0.0f, 1, 0.0f, nullptr, 0, 0.0f, 0, 30.0f) || world.bones->GetBoneCount() != 60)
    {
        state.SkipWithError("the 60-bone animation did not load");
        return;
    }
    int frame = 0;
    for (auto _ : state)
    {
        world.bones->ComputeBones(frame, 0.5f, frame + 1, false, 0.0f, 0, 0.0f, 0);
        // Wrapping at 29 keeps frame + 1 within the 30 keys: the last pair is 28 and 29, then 0
        // and 1.
        frame = (frame + 1) % 29;
        // Makes the compiler treat memory as read and written here, so it cannot drop matrix
        // writes that nothing else looks at.
        benchmark::ClobberMemory();
    }
    // An item is a whole skeleton, so bones per second are 60 times the reported rate.
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("skeletons");
}
BENCHMARK(BM_BonesComputeOneAnimation)->Name("Bones/OneAnimation60/engine");

// The floor of one animation: the keys SixtyBones(1) writes, as arrays.
void BM_BonesComputeOneAnimationPlain(benchmark::State& state)
{
    constexpr int kBones = 60, kKeys = 30;
    struct PlainTrack
    {
        int parent;
        Quaternion rotations[kKeys];
        Vector3 positions[kKeys];
    };
    std::vector<PlainTrack> tracks(kBones);
    for (int t = 0; t < kBones; ++t)
    {
        PlainTrack& track = tracks[size_t(t)];
        // The same tree as SixtyBones, with indexes for names and -1 for the root: bone 10 gets 0
        // and bone 11 gets 10.
        track.parent = t % 10 == 0 ? (t == 0 ? -1 : 0) : t - 1;
        for (int k = 0; k < kKeys; ++k)
        {
            const float a = float(k) * 0.01f;
            track.rotations[k] = Quaternion{0.0f, std::sin(a), 0.0f, std::cos(a)};
            track.positions[k] = Vector3(0.1f, 0.5f, 0.0f);
        }
    }
    std::vector<Matrix4> bones(kBones);
    int frame = 0;
    for (auto _ : state)
    {
        // One pass in index order is enough, because a parent's matrix is finished before a child
        // needs it.
        for (int t = 0; t < kBones; ++t)
        {
            const PlainTrack& track = tracks[size_t(t)];
            const Quaternion q = QuaternionSlerp(track.rotations[frame], track.rotations[frame + 1], 0.5f);
            const Vector3& a = track.positions[frame];
            const Vector3& b = track.positions[frame + 1];
            const float x = q.x, y = q.y, z = q.z, w = q.w;
            Matrix4 local;
            // Turns the unit quaternion into a rotation for row vectors. For a turn about y with y
            // = sin a and w = cos a, this entry is 1 - 2 sin² a = cos 2a, and entry (0, 2) is -sin
            // 2a.
            local(0, 0) = 1.0f - 2.0f * (y * y + z * z);
            local(0, 1) = 2.0f * (x * y + z * w);
            local(0, 2) = 2.0f * (x * z - y * w);
            local(1, 0) = 2.0f * (x * y - z * w);
            local(1, 1) = 1.0f - 2.0f * (x * x + z * z);
            local(1, 2) = 2.0f * (y * z + x * w);
            local(2, 0) = 2.0f * (x * z + y * w);
            local(2, 1) = 2.0f * (y * z - x * w);
            local(2, 2) = 1.0f - 2.0f * (x * x + y * y);
            // The midpoint matches the factor 0.5 given to the slerp; another factor would need a
            // weighted sum here. The position goes in row 3, as row vectors require.
            local(3, 0) = (a.x + b.x) * 0.5f;
            local(3, 1) = (a.y + b.y) * 0.5f;
            local(3, 2) = (a.z + b.z) * 0.5f;
            // The root's own matrix is already final. For the others the local matrix comes first
            // and the parent's second, so a point goes through the bone and then its parent;
            // swapping them would turn the offsets wrongly.
            if (track.parent < 0)
                bones[size_t(t)] = local;
            else
                MatrixMultiplyTo(local, bones[size_t(track.parent)], bones[size_t(t)]);
        }
        frame = (frame + 1) % 29;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("skeletons");
}
BENCHMARK(BM_BonesComputeOneAnimationPlain)->Name("Bones/OneAnimation60/floor");

void BM_BonesComputeCrossFade(benchmark::State& state)
{
    BonesWorld world;
    // Names both files, so both are loaded before the timing starts.
    if (!world.bones->Pose("a.anm", 0, 0.0f, 1, 0.5f, "b.anm", 0, 0.0f, 1, 30.0f) || world.bones->GetBoneCount() != 60)
    {
        state.SkipWithError("the 60-bone animations did not load");
        return;
    }
    int frame = 0;
    for (auto _ : state)
    {
        // The first animation runs forward while the second runs backward, so the two poses
        // differ: frame 0 mixes keys 0 and 1 with 28 and 29, and frame 27 mixes 27 and 28 with 1
        // and 2.
        world.bones->ComputeBones(frame, 0.5f, frame + 1, true, 0.4f, 28 - frame, 0.25f, 29 - frame);
        // Wraps at 28, so the second animation's keys go no lower than 1 and the first's no higher
        // than 28, inside the 30 keys of both files.
        frame = (frame + 1) % 28;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("skeletons");
}
BENCHMARK(BM_BonesComputeCrossFade);

} // namespace
