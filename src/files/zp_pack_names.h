#pragma once
// Entry names of pack archives: the check that keeps a name inside its folder
// and the hash lookup both archive formats use.

#include "kernel/zp_array.h"

#include <cstdint>

// A relative path that stays inside its folder: not empty, no leading
// separator, no drive ("C:"), no component of dots only beyond ".", no
// control characters.
bool IsSafePackName(const char* name, uint32_t length);

// Finds entries by ElfHashNoCase; walks the entries of one hash bucket in
// entry order, so the first hit equals what a scan in entry order finds.
class PackNameLookup
{
public:
    static constexpr uint32_t NONE = 0xFFFFFFFFu;

    void Build(const uint32_t* hashes, uint32_t count);
    void Clear();
    bool IsBuilt() const { return !m_heads.IsEmpty(); }
    // First entry (then the next) in the bucket of the hash, or NONE; the
    // caller compares hash and name.
    uint32_t First(uint32_t hash) const;
    uint32_t Next(uint32_t entry) const { return entry < m_next.GetCount() ? m_next[entry] : NONE; }

private:
    uint32_t Bucket(uint32_t hash) const;

    CDynamicArray<uint32_t> m_heads;
    CDynamicArray<uint32_t> m_next;
    uint32_t m_shift = 32;
};
