#pragma once
// What the pack readers share inside the files subsystem: the limits beyond
// the archive's own size, and the wording of a refusal.

#include "kernel/zp_string.h"

#include <cstdint>

namespace zppack_detail {

// Far above any real archive; they keep a hostile one from asking the heap for
// gigabytes of entries or names.
constexpr uint32_t MAX_ENTRIES = 1u << 22;
constexpr uint32_t MAX_NAME_LENGTH = 4096;
constexpr uint32_t MAX_NAME_BLOCK = 1u << 26;

void Refuse(CString& reason, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogRefusal(const char* archiveName, const CString& reason);

constexpr uint32_t PRINTABLE_NAME_SIZE = 84;
// The name with control characters as '?', cut with "..." when long.
void PrintableName(const char* name, uint32_t length, char (&out)[PRINTABLE_NAME_SIZE]);

// [offset, offset + size) lies inside a file of fileSize bytes.
inline bool RangeInside(uint64_t offset, uint64_t size, uint64_t fileSize)
{
    return offset <= fileSize && size <= fileSize - offset;
}

// Two ranges share a byte; empty ranges share none.
inline bool RangesOverlap(uint64_t aOffset, uint64_t aSize, uint64_t bOffset, uint64_t bSize)
{
    return aSize && bSize && aOffset < bOffset + bSize && bOffset < aOffset + aSize;
}

} // namespace zppack_detail
