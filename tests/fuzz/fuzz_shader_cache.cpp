// Reads the input as a compiled-shader cache file. A file that reads must
// write back (live sources renumbered, entries of missing sources dropped) to
// bytes that read again to the same contents; any input leaves a cache that
// answers lookups.

#include "fuzz_registry.h"
#include "graphics/zp_shader_cache.h"
#include "kernel/zp_log.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz_shader_cache {

namespace {

void Quiet(const char*, size_t, void*) {}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    LogSetSink(&Quiet, nullptr);
    // No file and no file service: the cache lives in memory only.
    ZP_SHADER_CACHE cache(std::string(), true);
    // The bytes as they come, in a buffer of their own size.
    std::vector<uint8_t> bytes(data, data + size);
    ShaderCacheFile file;
    bool read = ReadShaderCacheFile(bytes.data(), bytes.size(), file);
    bool loaded = cache.LoadBytes(bytes.data(), bytes.size());
    if (loaded && !read)
        std::abort();
    if (!loaded)
    {
        cache.Clear();
        cache.CheckHelpers();
        return 0;
    }
    for (const ShaderCacheFile::Entry& entry : file.entries)
        cache.Find(int32_t(entry.source), entry.kind, entry.defines.c_str());
    std::vector<uint8_t> written = cache.Write();
    ShaderCacheFile again;
    if (!ReadShaderCacheFile(written.data(), written.size(), again))
        std::abort();
    if (again.sources.size() > file.sources.size() || again.entries.size() > file.entries.size())
        std::abort();
    // The written file is its own fixed point.
    ZP_SHADER_CACHE second(std::string(), true);
    if (!second.LoadBytes(written.data(), written.size()) || second.Write() != written)
        std::abort();
    return 0;
}

} // namespace fuzz_shader_cache

ZP_FUZZ_TARGET(fuzz_shader_cache)
