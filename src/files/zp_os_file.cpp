/*
 * Copies a whole archive from its source into one engine heap block, then serves reads and
 * in-place writes from that block, each cut at the archive's end.
 */
#include "files/zp_os_file.h"

#include "kernel/zp_heap.h"

#include <cstring>

// ---- memory copy ----

ZPMemoryArchive* ZPMemoryArchive::ReadWhole(PackSource& source)
{
    uint64_t size = source.GetSize();
    // The engine heap's blocks have 32-bit sizes.
    if (size == 0 || size > 0xFFFF0000u)
        return nullptr;
    auto* data = static_cast<unsigned char*>(MemAlloc(uint32_t(size)));
    if (source.ReadAt(0, data, uint32_t(size)) != size)
    {
        MemFree(data);
        return nullptr;
    }
    return new ZPMemoryArchive(data, uint32_t(size));
}

ZPMemoryArchive::~ZPMemoryArchive()
{
    MemFree(m_data);
}

uint32_t ZPMemoryArchive::ReadAt(uint64_t offset, void* buffer, uint32_t count)
{
    if (!buffer || offset >= m_size)
        return 0;
    // Offset is below the 32-bit m_size here, so the cast loses nothing and the subtraction cannot
    // wrap. With 100 bytes held, asking for 20 at offset 90 gives 10.
    uint32_t n = m_size - uint32_t(offset) < count ? m_size - uint32_t(offset) : count;
    std::memcpy(buffer, m_data + offset, n);
    return n;
}

uint32_t ZPMemoryArchive::WriteAt(uint64_t offset, const void* buffer, uint32_t count)
{
    if (!buffer || offset >= m_size)
        return 0;
    uint32_t n = m_size - uint32_t(offset) < count ? m_size - uint32_t(offset) : count;
    std::memcpy(m_data + offset, buffer, n);
    return n;
}
