#pragma once
// Wave files the sound benchmarks play: mono 16-bit PCM.

#include "base/binary_io.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Writes the samples at `rate` samples a second as a wave file; false when
// the file cannot be written.
inline bool WriteMonoWave(const std::string& path, uint32_t rate, const std::vector<int16_t>& samples)
{
    uint32_t dataBytes = uint32_t(samples.size() * 2);
    unsigned char p[44];
    std::memcpy(p, "RIFF", 4);
    StoreU32LE(p + 4, 36 + dataBytes);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    StoreU32LE(p + 16, 16);
    StoreU16LE(p + 20, 1);
    StoreU16LE(p + 22, 1);
    StoreU32LE(p + 24, rate);
    StoreU32LE(p + 28, rate * 2);
    StoreU16LE(p + 32, 2);
    StoreU16LE(p + 34, 16);
    std::memcpy(p + 36, "data", 4);
    StoreU32LE(p + 40, dataBytes);
    std::vector<unsigned char> data(dataBytes);
    for (size_t i = 0; i < samples.size(); ++i)
        StoreU16LE(data.data() + 2 * i, uint16_t(samples[i]));
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    std::fwrite(p, 1, sizeof p, out);
    std::fwrite(data.data(), 1, data.size(), out);
    std::fclose(out);
    return true;
}
