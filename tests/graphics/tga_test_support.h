#pragma once
// TGA files for tests: uncompressed or run-length, either origin, built from
// a picture given top row first as 0xAARRGGBB values.

#include <cstdint>
#include <string>
#include <vector>

namespace tga_test {

struct Picture
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> texels; // top row first
    uint32_t At(uint32_t x, uint32_t y) const { return texels[size_t(y) * width + x]; }
};

// A picture whose every texel differs from its neighbours.
Picture Pattern(uint32_t width, uint32_t height);

struct TgaOptions
{
    uint32_t bits = 32;
    bool topFirst = false;
    bool runLength = false;
};

// The file's bytes; run-length data mixes runs (of equal neighbours) and
// literal packets.
std::string Tga(const Picture& picture, const TgaOptions& options);
// Just the 18 header bytes.
std::string TgaHeaderBytes(uint32_t width, uint32_t height, uint32_t bits, uint8_t type, uint8_t descriptor);

} // namespace tga_test
