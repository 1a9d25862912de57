/*
 * Times two digests, a checksum and a name hash on fixed input. The first three share one
 * generated megabyte, built before the timed loop, and report bytes per second; the name hash
 * cycles through short strings and reports names per second. Results go through DoNotOptimize, so
 * the compiler cannot drop the calls.
 */
#include "kernel/zp_digest.h"
#include "kernel/zp_hash.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {
std::vector<unsigned char> Megabyte()
{
    std::vector<unsigned char> bytes(1 << 20);
    // 131 is odd, so the product alone repeats every 256 bytes; the shifted term adds one more for
    // each 2048 bytes. Byte 0 is 0 and byte 2048 is 1.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 131 + (i >> 11));
    return bytes;
}

void Md5OneMiB(benchmark::State& state)
{
    std::vector<unsigned char> data = Megabyte();
    unsigned char digest[MD5_DIGEST_SIZE];
    for (auto _ : state)
    {
        Md5Digest(data.data(), data.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

void Sha256OneMiB(benchmark::State& state)
{
    std::vector<unsigned char> data = Megabyte();
    unsigned char digest[SHA256_DIGEST_SIZE];
    for (auto _ : state)
    {
        Sha256Digest(data.data(), data.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

void Crc32MixedOneMiB(benchmark::State& state)
{
    // The checksum takes a signed 32-bit length, which 1 << 20 fits; the digests get the size as
    // it is.
    std::vector<unsigned char> data = Megabyte();
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32Mixed(data.data(), static_cast<int32_t>(data.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

// Names as lookups see them: settings, classes, keywords, attributes.
void ElfHashNoCaseNames(benchmark::State& state)
{
    static const char* const names[] = {
        "bNoSound", "fGamma", "dwBackColor", "sMRVStartModeArg", "ZP_GRAPHICS", "GMMRVCORE",
        "TRANSLATE", "MRV_MainChain", "system\\user.ini", "Resources\\textures.alias",
    };
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ElfHashNoCase(names[i]));
        // The count comes from the array itself, so names can be added without touching this line.
        // With ten names, index 9 wraps to 0.
        i = (i + 1) % (sizeof names / sizeof names[0]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
} // namespace

BENCHMARK(Md5OneMiB)->Name("Digest/Md5/1MiB");
BENCHMARK(Sha256OneMiB)->Name("Digest/Sha256/1MiB");
BENCHMARK(Crc32MixedOneMiB)->Name("Hash/Crc32Mixed/1MiB");
BENCHMARK(ElfHashNoCaseNames)->Name("Hash/ElfHashNoCase/names");
