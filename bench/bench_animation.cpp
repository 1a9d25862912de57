// The animation library: interpolated bone matrices per second, loading a
// 60-track 200-key animation file, and reading 100 state-definition files.

#include "files/zp_io_service.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "mesh/zp_animation.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Puts out the low byte first by shifting, so the file is little-endian whatever the host's byte
// order: 200 becomes C8 00 00 00.
void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

void PutFloat(std::string& out, float f)
{
    // The bits are copied with memcpy because reading a float through an integer pointer breaks
    // the aliasing rules. 1.0f has the bits 0x3F800000 and lands in the file as 00 00 80 3F.
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    PutU32(out, bits);
}

// A folder under /tmp with the file service over it while it lives.
struct BenchFolder
{
    BenchFolder()
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/zpbench_anim_XXXXXX";
        path = mkdtemp(pattern) ? pattern : "/tmp";
        files = std::make_unique<ZP_IO_SERVICE>(path.c_str());
        // Both globals point into this object, and the destructor sets them to null whatever they
        // hold by then. Two folders alive at once would therefore leave the survivor without its
        // services.
        g_ioService = files.get();
        g_objectRegistry = &registry;
    }
    ~BenchFolder()
    {
        // The globals are cleared before the service is destroyed, so they do not point at a dead
        // object in between.
        g_ioService = nullptr;
        g_objectRegistry = nullptr;
        files.reset();
        std::string command = "rm -rf '" + path + "'";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", path.c_str());
    }
    void Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(path + "/" + name, std::ios::binary) << bytes;
    }

    std::string path;
    ObjectRegistry registry;
    std::unique_ptr<ZP_IO_SERVICE> files;
};

// Builds the body first because the header carries its size. A track is three sizes or counts and
// a float (16 bytes), two zero-terminated names, then 28 bytes a key, so 200 keys take 5,600 bytes
// a track.
std::string AnimationFile(uint32_t tracks, uint32_t keys)
{
    std::string body;
    PutU32(body, tracks);
    PutU32(body, 0);
    PutU32(body, 30);
    for (uint32_t t = 0; t < tracks; ++t)
    {
        std::string name = "bone" + std::to_string(t);
        // Track 0 has an empty parent, still written with length 1 for its terminator. Each later
        // track names the one before it, so 60 tracks form one chain.
        std::string parent = t ? "bone" + std::to_string(t - 1) : "";
        PutU32(body, uint32_t(name.size() + 1));
        PutU32(body, uint32_t(parent.size() + 1));
        PutU32(body, keys);
        PutFloat(body, 1.0f);
        // The length of size() + 1 takes in the terminating zero, in step with the sizes written
        // above.
        body.append(name.c_str(), name.size() + 1);
        body.append(parent.c_str(), parent.size() + 1);
        for (uint32_t k = 0; k < keys; ++k)
        {
            float a = 0.01f * float(k);
            // Four floats of rotation, then three of position. The rotation (0, sin a, 0, cos a)
            // has length 1 for any a, so the keys need no normalizing.
            for (float f : {0.0f, std::sin(a), 0.0f, std::cos(a), float(k), 0.0f, 0.0f})
                PutFloat(body, f);
        }
    }
    std::string file;
    PutU32(file, 9);
    PutU32(file, uint32_t(body.size()));
    return file + body;
}

void BM_AnimationGetTrackMatrix(benchmark::State& state)
{
    BenchFolder folder;
    folder.Write("walk.anm", AnimationFile(1, 200));
    AnimationLibrary library;
    ZPUID id;
    if (!library.LoadAnimationFile("walk.anm", id))
    {
        state.SkipWithError("load failed");
        return;
    }
    Matrix4 m;
    int32_t key = 0;
    for (auto _ : state)
    {
        library.GetTrackMatrix(m, id, 0, key, 0.37f, key + 1);
        // Wrapping at 199 keeps key + 1 within the 200 keys: 198 pairs with 199, then the next
        // pass starts again at 0 and 1.
        key = (key + 1) % 199;
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_AnimationGetTrackMatrix);

void BM_AnimationLoad60Tracks200Keys(benchmark::State& state)
{
    BenchFolder folder;
    std::string bytes = AnimationFile(60, 200);
    folder.Write("big.anm", bytes);
    for (auto _ : state)
    {
        // The library is made inside the loop, so each pass loads into an empty one; building and
        // destroying it is part of the measured time.
        AnimationLibrary library;
        ZPUID id;
        if (!library.LoadAnimationFile("big.anm", id))
        {
            state.SkipWithError("load failed");
            return;
        }
        library.ReleaseAnimation(id);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_AnimationLoad60Tracks200Keys);

void BM_AnimationParse100StateFiles(benchmark::State& state)
{
    BenchFolder folder;
    for (int i = 0; i < 100; ++i)
    {
        std::string text = "version 1\n";
        for (int s = 0; s < 8; ++s)
            text += "state \"S" + std::to_string(s) + "\"\n{\n\tfile \"Resources\\Test\\loop10.anm\"\n\tframe0 0\n"
                    "\tframe1 10\n\tfps 8\n\tflags 1\n\tlink \"S0\" 0\n\tblend 4\n\tgaestate \"S0\"\n"
                    "\tevent \"e0\" 0\n\tevent2 \"Sound\" 5 \"a.alias\" \"--x\"\n}\n";
        folder.Write("s" + std::to_string(i) + ".states", text);
    }
    for (auto _ : state)
    {
        AnimationLibrary library;
        for (int i = 0; i < 100; ++i)
        {
            ZPUID id;
            std::string name = "s" + std::to_string(i) + ".states";
            if (!library.LoadStateDefinition(name.c_str(), id))
            {
                state.SkipWithError("load failed");
                return;
            }
        }
    }
    // An item is a file, not a state: each pass reads 100 files that hold 800 states between them.
    state.SetItemsProcessed(int64_t(state.iterations()) * 100);
}
BENCHMARK(BM_AnimationParse100StateFiles);

} // namespace
