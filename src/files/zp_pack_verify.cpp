/*
 * Sorts the ranges by offset and reads them in blocks of up to 64 KiB, skipping what earlier
 * ranges covered.
 */
#include "files/zp_pack_verify.h"

#include "files/zp_pack.h"

#include <algorithm>

bool ReadDataRangesOnce(PackSource& source, std::vector<PackDataRange>& ranges, uint64_t& failedAt)
{
    std::sort(ranges.begin(), ranges.end(),
              [](const PackDataRange& a, const PackDataRange& b) { return a.offset < b.offset; });
    std::vector<unsigned char> block(1 << 16);
    // Everything below this offset has been read already.
    uint64_t done = 0;
    for (const PackDataRange& range : ranges)
    {
        uint64_t end = range.offset + range.size;
        for (uint64_t at = std::max(range.offset, done); at < end;)
        {
            uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(block.size(), end - at));
            uint32_t got = source.ReadAt(at, block.data(), want);
            if (got == 0)
            {
                failedAt = at;
                return false;
            }
            at += got;
        }
        // A range can lie inside an earlier one: after 0-100, the range 20-50 must leave the mark
        // at 100, or a later 60-120 would be read from 60.
        done = std::max(done, end);
    }
    return true;
}
