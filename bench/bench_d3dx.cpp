// DXT coding through the surface loads: a 256 x 256 A8R8G8B8 picture into
// DXT1 and DXT5 and back; bytes processed count the 32-bit picture.
#include "platform/d3dx9/d3dx9_image.h"
#include "platform/d3dx9/d3dx9_types.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {
constexpr uint32_t kTextureSide = 256;

struct Pictures
{
    PixelLayout argbLayout;
    PixelLayout dxtLayout;
    std::vector<uint8_t> argb;
    std::vector<uint8_t> dxt;

    explicit Pictures(D3DFORMAT format)
    {
        argbLayout = {D3DFMT_A8R8G8B8, kTextureSide, kTextureSide, kTextureSide * 4, size_t(kTextureSide) * kTextureSide * 4};
        // Both formats code 4 x 4 blocks, 8 bytes each in DXT1 and 16 in DXT5. The pitch is one
        // row of 64 blocks: 512 or 1024 bytes.
        uint32_t pitch = kTextureSide / 4 * (format == D3DFMT_DXT1 ? 8 : 16);
        // There is one block row for every four pixel rows, so DXT1 takes 512 * 256 / 4 = 32,768
        // bytes.
        dxtLayout = {format, kTextureSide, kTextureSide, pitch, size_t(pitch) * kTextureSide / 4};
        argb.resize(argbLayout.size);
        dxt.resize(dxtLayout.size);
        // A painted-looking picture: smooth gradients with a little noise.
        uint32_t seed = 12345;
        for (uint32_t y = 0; y < kTextureSide; ++y)
            for (uint32_t x = 0; x < kTextureSide; ++x)
            {
                // The fixed seed makes the same picture in every run; three bits from the upper
                // half give noise of 0 to 7.
                seed = seed * 214013 + 2531011;
                uint8_t noise = uint8_t((seed >> 16) & 7);
                uint8_t* t = &argb[(size_t(y) * kTextureSide + x) * 4];
                // Bytes run blue, green, red, alpha. Blue and green wrap past 255, so x = 255 with
                // noise 7 stores 6. Alpha falls from 255 at the left to 128 at the right, so DXT5
                // has varying alpha to code.
                t[0] = uint8_t(x + noise);
                t[1] = uint8_t(y + noise);
                t[2] = uint8_t((x + y) / 2);
                t[3] = uint8_t(255 - x / 2);
            }
    }
};

void Encode(benchmark::State& state, D3DFORMAT format)
{
    Pictures p(format);
    for (auto _ : state)
    {
        // A failed load ends the program, as a time taken over failing calls would mean nothing.
        if (FAILED(LoadPixels(p.dxtLayout, p.dxt.data(), nullptr, p.argbLayout, p.argb.data(), nullptr,
                              D3DX_FILTER_NONE, 0)))
            std::abort();
        benchmark::DoNotOptimize(p.dxt.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.argbLayout.size));
}

// Encodes once before timing to fill dxt, then decodes the same blocks in each pass; argb is
// overwritten, dxt is not.
void Decode(benchmark::State& state, D3DFORMAT format)
{
    Pictures p(format);
    if (FAILED(LoadPixels(p.dxtLayout, p.dxt.data(), nullptr, p.argbLayout, p.argb.data(), nullptr,
                          D3DX_FILTER_NONE, 0)))
        std::abort();
    for (auto _ : state)
    {
        if (FAILED(LoadPixels(p.argbLayout, p.argb.data(), nullptr, p.dxtLayout, p.dxt.data(), nullptr,
                              D3DX_FILTER_NONE, 0)))
            std::abort();
        benchmark::DoNotOptimize(p.argb.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.argbLayout.size));
}

void A8R8G8B8ToDxt1(benchmark::State& state)
{
    Encode(state, D3DFMT_DXT1);
}
void A8R8G8B8ToDxt5(benchmark::State& state)
{
    Encode(state, D3DFMT_DXT5);
}
void Dxt1ToA8R8G8B8(benchmark::State& state)
{
    Decode(state, D3DFMT_DXT1);
}
void Dxt5ToA8R8G8B8(benchmark::State& state)
{
    Decode(state, D3DFMT_DXT5);
}
}  // namespace

BENCHMARK(A8R8G8B8ToDxt1)->Unit(benchmark::kMillisecond);
BENCHMARK(A8R8G8B8ToDxt5)->Unit(benchmark::kMillisecond);
BENCHMARK(Dxt1ToA8R8G8B8)->Unit(benchmark::kMillisecond);
BENCHMARK(Dxt5ToA8R8G8B8)->Unit(benchmark::kMillisecond);
