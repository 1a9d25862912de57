#pragma once
// Reading every stored byte of an archive once, for checks that must touch
// all of its data: entries that share bytes (overlapping entries are allowed)
// do not make the shared bytes be read again.

#include <cstdint>
#include <vector>

class PackSource;

struct PackDataRange
{
    uint64_t offset;
    uint64_t size;
};

// Reads the union of the ranges in blocks, each byte once. True when every
// byte could be read; otherwise false with the offset of the first byte that
// could not. The ranges are sorted in place.
bool ReadDataRangesOnce(PackSource& source, std::vector<PackDataRange>& ranges, uint64_t& failedAt);
