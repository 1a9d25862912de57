// Texture files through the texture manager on the null device: a 1024 x 1024
// DXT1 ".t" file with its full mip chain and a 1024 x 1024 32-bit TGA (read,
// levels built on the CPU), each loaded and released per iteration.

#include "files/zp_io_service.h"
#include "bench_null_textures.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_texture_file.h"
#include "graphics/zp_texture_manager.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/null/d3d9_null.h"
#include "script/zp_compiler.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

void DropTextureFileLine(const char*, size_t, void*) {}

// Returns false if the file cannot be opened or is written short; an opened file is closed in both
// cases.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file)
        std::fclose(file);
    return ok;
}

// The files in a temporary folder served by the file service; a manager over
// a null device.
struct TextureFileBench
{
    // mkdtemp replaces the X's in pattern itself, so pattern is the new folder's path on success.
    // On failure the result is empty, and Write then refuses to write anything.
    static std::string MakeFolder()
    {
        char pattern[] = "/tmp/zp_bench_textures_XXXXXX";
        return mkdtemp(pattern) ? pattern : "";
    }

    TextureFileBench() { LogSetSink(DropTextureFileLine, nullptr); }
    ~TextureFileBench()
    {
        // The manager goes first, while the device and the file service are still there. The
        // global is then put back before the file service it pointed to is freed.
        textures.manager.reset();
        useFiles.reset();
        files.reset();
        for (const std::string& name : written)
            std::remove((folder + "/" + name).c_str());
        // rmdir removes only an empty folder, so the written files have to be deleted before it.
        rmdir(folder.c_str());
        LogSetSink(nullptr, nullptr);
    }
    bool Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        // Noted before writing, so that a partly written file is deleted too.
        written.push_back(name);
        return !folder.empty() && WriteBytes(folder + "/" + name, bytes);
    }
    void Run(benchmark::State& state, const char* name)
    {
        for (auto _ : state)
        {
            GENERAL_TEXTURE* texture = manager->LoadTexture(name, nullptr, false, false);
            if (!texture)
            {
                state.SkipWithError("the texture does not load");
                return;
            }
            benchmark::DoNotOptimize(texture);
            // Released within the iteration, so that the next LoadTexture has to load the file
            // again rather than meet a texture still in use.
            manager->ReleaseTexture(texture);
        }
    }

    // The order of these members matters: the kernel is installed before the file service is made,
    // and folder has to exist before files, which is built from its path.
    ZP_COMPILER compiler;
    ZP_CPU kernel{&compiler};
    ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
    std::string folder = MakeFolder();
    std::vector<std::string> written;
    std::unique_ptr<ZP_IO_SERVICE> files = std::make_unique<ZP_IO_SERVICE>(folder.c_str());
    std::unique_ptr<ScopedGlobal<ZP_IO_SERVICE>> useFiles =
        std::make_unique<ScopedGlobal<ZP_IO_SERVICE>>(g_ioService, files.get());
    NullTextureDevice textures;
    // Borrowed from textures, which owns the manager; not to be used once the destructor has reset
    // it.
    ZP_TEXTURE_MANAGER* manager = textures.manager.get();
    IDirect3DDevice9* device = textures.device;
};

void LoadDxt1TFile1024(benchmark::State& state)
{
    TextureFileBench bench;
    TextureFileHeader header;
    header.format = 6;
    header.width = 1024;
    header.height = 1024;
    // The full chain from 1024 down to 1: 1024 is 2 to the power of 10, which makes 10 + 1 levels.
    header.levels = 11;
    std::vector<uint8_t> bytes(TEXTURE_FILE_HEADER_SIZE);
    WriteTextureFileHeader(header, bytes.data());
    // Growing the vector keeps the header already written and fills the texel data after it with
    // one byte value.
    bytes.resize(TEXTURE_FILE_HEADER_SIZE + TextureFileDataBytes(header), 0x5a);
    if (!bench.Write("big.t", bytes))
        return state.SkipWithError("cannot write the file");
    bench.Run(state, "big.t");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(LoadDxt1TFile1024)->Unit(benchmark::kMillisecond);

void LoadTga1024(benchmark::State& state)
{
    TextureFileBench bench;
    std::vector<uint8_t> bytes(18 + 1024 * 1024 * 4);
    // Type 2 is an uncompressed true-colour image. The fields left at 0 mean no id text and no
    // colour map, so the texels start right after the 18 header bytes.
    bytes[2] = 2;
    // The high byte of a little-endian 16-bit size: 4 * 256 = 1024.
    bytes[13] = 4; // width 1024
    bytes[15] = 4; // height 1024
    bytes[16] = 32;
    // Gives the texels varying bytes: i = 18 gives 558, stored as 46.
    for (size_t i = 18; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 31);
    if (!bench.Write("big.tga", bytes))
        return state.SkipWithError("cannot write the file");
    bench.Run(state, "big.tga");
    // Counts the file's bytes; the smaller levels built from them are not included.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(LoadTga1024)->Unit(benchmark::kMillisecond);

} // namespace
