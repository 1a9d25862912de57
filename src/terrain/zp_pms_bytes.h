#pragma once
// Little-endian fields and raw data runs of the sculpted terrain's texts.

#include "Headers/zp_igobject.h"
#include "script/zp_parser.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace pms {

inline void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out.push_back(uint8_t(v >> (8 * k)));
}

inline void PutF32(std::vector<uint8_t>& out, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(out, v);
}

inline uint32_t GetU32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

inline float GetF32(const uint8_t* at)
{
    const uint32_t v = GetU32(at);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

inline bool IsEndToken(int32_t token)
{
    return token == TOKEN_END || token == END_OF_DATA;
}

// A raw data run: "@", a blank, the 32-bit count, the bytes.
inline void AppendRun(ZPIGObject& writer, const std::vector<uint8_t>& bytes, char*& buffer, uint32_t& length)
{
    const uint32_t n = uint32_t(bytes.size());
    const uint8_t head[6] = {'@', ' ', uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    writer.WriteData(head, buffer, length, 6);
    writer.WriteData(bytes.data(), buffer, length, n);
}

} // namespace pms
