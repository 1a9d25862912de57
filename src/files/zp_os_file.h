#pragma once
// The memory copy of a precached archive of the pack file system (the files
// on disk are PackFileSource, zp_pack.h).

#include "files/zp_pack.h"

#include <cstdint>

// A whole archive held in memory; written in place, never grown.
class ZPMemoryArchive final : public PackSource
{
public:
    // Null when the source cannot be read whole.
    static ZPMemoryArchive* ReadWhole(PackSource& source);
    ~ZPMemoryArchive() override;
    ZPMemoryArchive(const ZPMemoryArchive&) = delete;
    ZPMemoryArchive& operator=(const ZPMemoryArchive&) = delete;

    uint64_t GetSize() const override { return m_size; }
    uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t count) override;
    uint32_t WriteAt(uint64_t offset, const void* buffer, uint32_t count) override;

private:
    ZPMemoryArchive(unsigned char* data, uint32_t size) : m_data(data), m_size(size) {}

    unsigned char* m_data;
    uint32_t m_size;
};
