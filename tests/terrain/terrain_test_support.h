#pragma once
// A raw data run as the terrain's texts hold it: "@", a blank, the 32-bit
// count, the bytes.
#include <cstdint>
#include <string>

inline std::string TerrainRawRun(const std::string& bytes)
{
    const uint32_t n = uint32_t(bytes.size());
    std::string out = "@ ";
    for (int k = 0; k < 4; ++k)
        out += char((n >> (8 * k)) & 0xFF);
    return out + bytes;
}
