#include "kernel/zp_heap_engine.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define ZP_HEAP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZP_HEAP_ASAN 1
#endif
#endif

#ifdef ZP_HEAP_ASAN
#include <sanitizer/asan_interface.h>
// Tags, guards and links sit in poisoned bytes on purpose: only handed-out
// payloads are addressable, so overruns and use after free of engine blocks
// are caught.
#define ZP_HEAP_RAW __attribute__((no_sanitize("address")))
#define ZP_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ZP_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define ZP_HEAP_RAW
#define ZP_POISON(p, n) ((void)(p), (void)(n))
#define ZP_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {
using Tag16 = uint16_t __attribute__((may_alias));
using Word32 = uint32_t __attribute__((may_alias));

constexpr uint32_t kInUse = 1;
// Chunk layout inside its slot. The first 12 bytes stay unused so that the
// first payload starts 16-aligned; the guards read as neighbours that are
// neither free nor in use, which stops merging at the chunk edges.
constexpr uint32_t kFrontGuard = 12;
constexpr uint32_t kFirstHeader = 14;
constexpr uint32_t kEndGuard = kFirstHeader + 2 + EngineHeap::kChunkPayload + 2;
static_assert(kEndGuard == 65534);

uint64_t RoundUp(uint64_t n, uint64_t to)
{
    return (n + to - 1) / to * to;
}

uint32_t PageBytes()
{
    static const uint32_t bytes = [] {
        long n = sysconf(_SC_PAGESIZE);
        return n > 0 ? static_cast<uint32_t>(n) : 4096u;
    }();
    return bytes;
}

ZP_HEAP_RAW inline uint32_t ReadTag(const unsigned char* at)
{
    return *reinterpret_cast<const Tag16*>(at);
}

ZP_HEAP_RAW inline void WriteTag(unsigned char* at, uint32_t value)
{
    *reinterpret_cast<Tag16*>(at) = static_cast<uint16_t>(value);
}

ZP_HEAP_RAW inline uint32_t ReadWord(const unsigned char* at)
{
    return *reinterpret_cast<const Word32*>(at);
}

ZP_HEAP_RAW inline void WriteWord(unsigned char* at, uint32_t value)
{
    *reinterpret_cast<Word32*>(at) = value;
}

// Header and footer of the block whose header is at `header`.
ZP_HEAP_RAW inline void WriteTags(unsigned char* header, uint32_t tag)
{
    WriteTag(header, tag);
    WriteTag(header + 2 + (tag & ~kInUse), tag);
}

// Links of a free block, in its first payload bytes.
ZP_HEAP_RAW inline uint32_t NextLink(const unsigned char* header) { return ReadWord(header + 2); }
ZP_HEAP_RAW inline uint32_t PrevLink(const unsigned char* header) { return ReadWord(header + 6); }
ZP_HEAP_RAW inline void SetNextLink(unsigned char* header, uint32_t h) { WriteWord(header + 2, h); }
ZP_HEAP_RAW inline void SetPrevLink(unsigned char* header, uint32_t h) { WriteWord(header + 6, h); }
} // namespace

EngineHeap::~EngineHeap()
{
    if (m_base)
    {
        // Another mapping may land here later and must not inherit our poison.
        ZP_UNPOISON(m_base, m_reservedBytes);
        munmap(m_base, m_reservedBytes);
    }
}

uint32_t EngineHeap::ChunkBytes()
{
    return static_cast<uint32_t>(RoundUp(65536, PageBytes()));
}

uint32_t EngineHeap::RoundRequest(uint32_t n)
{
    if (n <= kMinPayload)
        return kMinPayload;
    return ((n - kMinPayload + 15) & ~15u) + kMinPayload;
}

HeapSizeClass EngineHeap::FreeClass(uint32_t payload)
{
    if (payload < 128)
        return {0, payload / 4};
    const uint32_t top = static_cast<uint32_t>(std::bit_width(payload)) - 1;
    return {top - 6, (payload >> (top - 5)) & 31};
}

HeapSizeClass EngineHeap::RequestClass(uint32_t payload)
{
    if (payload < 128)
        return {0, payload / 4};
    // Rounding up to the row's step makes every block of the class fit; at the
    // next power of two the request moves to column 0 of the next row.
    const uint32_t top = static_cast<uint32_t>(std::bit_width(payload)) - 1;
    const uint32_t step = 1u << (top - 5);
    return FreeClass((payload + step - 1) & ~(step - 1));
}

ZP_HEAP_RAW uint32_t EngineHeap::Capacity(const void* p)
{
    const auto* bytes = static_cast<const unsigned char*>(p);
    const uint32_t tag = ReadTag(bytes - 2);
    return tag == 0 ? ReadWord(bytes - kLargeHeader) : tag & ~kInUse;
}

ZP_HEAP_RAW bool EngineHeap::IsLarge(const void* p)
{
    return ReadTag(static_cast<const unsigned char*>(p) - 2) == 0;
}

void* EngineHeap::Alloc(uint32_t n, MemStats& stats)
{
    Failure failure = Failure::None;
    void* p;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        p = n > kChunkPayload ? AllocLargeLocked(n, stats, failure) : AllocSmallLocked(n, stats, failure);
    }
    // Outside the lock: the handler may want memory for its report.
    if (!p)
        HeapRefused(failure == Failure::OutOfMemory);
    return p;
}

ZP_HEAP_RAW void EngineHeap::Free(void* p, MemStats& stats)
{
    if (!p)
        return;
    Failure failure = Failure::None;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (IsLarge(p))
            FreeLargeLocked(p, stats, failure);
        else
            FreeSmallLocked(p, stats, failure);
    }
    if (failure != Failure::None)
        HeapRefused(false);
}

void* EngineHeap::Realloc(uint32_t n, MemStats& stats, void* old)
{
    if (!old)
        return Alloc(n, stats);
    if (n == 0)
    {
        Free(old, stats);
        return nullptr;
    }
    // Only the owner touches an in-use block's tags, so no lock is needed here.
    const uint32_t capacity = Capacity(old);
    if (capacity >= n)
        return old;
    void* p = Alloc(n, stats);
    std::memcpy(p, old, capacity);
    Free(old, stats);
    return p;
}

void EngineHeap::Start()
{
    bool reserved;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        reserved = ReserveLocked();
    }
    if (!reserved)
        HeapRefused(true);
}

bool EngineHeap::ReserveLocked()
{
    if (m_base)
        return true;
    m_slotBytes = ChunkBytes();
    uint64_t want = m_arenaBytes / m_slotBytes * m_slotBytes;
    // Under a limit on address space a smaller range still serves.
    while (want >= m_slotBytes)
    {
        void* p = mmap(nullptr, want, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p != MAP_FAILED)
        {
            m_base = static_cast<unsigned char*>(p);
            m_reservedBytes = want;
            m_slotCount = static_cast<uint32_t>(want / m_slotBytes);
            return true;
        }
        want = want / 2 / m_slotBytes * m_slotBytes;
    }
    return false;
}

ZP_HEAP_RAW void* EngineHeap::AllocSmallLocked(uint32_t n, MemStats& stats, Failure& failure)
{
    const uint32_t size = RoundRequest(n);
    uint32_t h = m_base ? TakeFreeLocked(size) : 0;
    if (!h)
    {
        h = CommitChunkLocked(stats, failure);
        if (!h)
            return nullptr;
    }
    uint32_t block = ReadTag(m_base + h);
    // Sizes are all 16k + 12, so a block either fits exactly or leaves a
    // front part of at least 12 bytes. The front stays where it is and only
    // needs refiling; the caller gets the tail.
    if (block >= size + 16)
    {
        const uint32_t front = block - size - 4;
        WriteTags(m_base + h, front);
        Push(h, front);
        h += front + 4;
        block = size;
    }
    WriteTags(m_base + h, block | kInUse);
    unsigned char* payload = m_base + h + 2;
    ZP_UNPOISON(payload, block);
    return payload;
}

ZP_HEAP_RAW void* EngineHeap::AllocLargeLocked(uint32_t n, MemStats& stats, Failure& failure)
{
    // The region size must still be a u32, as the statistics count it.
    if (n > UINT32_MAX - kLargeHeader)
    {
        failure = Failure::OutOfMemory;
        return nullptr;
    }
    const uint64_t bytes = RoundUp(uint64_t(n) + kLargeHeader, PageBytes());
    void* region = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED)
    {
        failure = Failure::OutOfMemory;
        return nullptr;
    }
    // A fresh mapping is zero, so the u16 before the payload already reads 0:
    // that marks a large block.
    auto* base = static_cast<unsigned char*>(region);
    WriteWord(base, n);
    ZP_POISON(base, kLargeHeader);
    ZP_POISON(base + kLargeHeader + n, bytes - kLargeHeader - n);
    stats.systemBytes += static_cast<uint32_t>(bytes);
    ++stats.largeBlocks;
    return base + kLargeHeader;
}

ZP_HEAP_RAW void EngineHeap::FreeLargeLocked(void* p, MemStats& stats, Failure& failure)
{
    unsigned char* base = static_cast<unsigned char*>(p) - kLargeHeader;
    const uint64_t bytes = RoundUp(uint64_t(ReadWord(base)) + kLargeHeader, PageBytes());
    ZP_UNPOISON(base, bytes);
    if (munmap(base, bytes) != 0)
    {
        failure = Failure::System;
        return;
    }
    stats.systemBytes -= static_cast<uint32_t>(bytes);
    --stats.largeBlocks;
}

ZP_HEAP_RAW void EngineHeap::FreeSmallLocked(void* p, MemStats& stats, Failure& failure)
{
    auto* payload = static_cast<unsigned char*>(p);
    uint32_t h = static_cast<uint32_t>(payload - 2 - m_base);
    uint32_t size = ReadTag(payload - 2) & ~kInUse;
    ZP_POISON(payload, size);

    const uint32_t next = h + size + 4;
    const uint32_t nextTag = ReadTag(m_base + next);
    if (nextTag != 0 && !(nextTag & kInUse))
    {
        Unlink(next, nextTag);
        size += nextTag + 4;
    }
    const uint32_t prevTag = ReadTag(m_base + h - 2);
    if (prevTag != 0 && !(prevTag & kInUse))
    {
        h -= prevTag + 4;
        Unlink(h, prevTag);
        size += prevTag + 4;
    }

    // Keep one whole chunk in reserve: release only while another whole chunk
    // is free. (Any free block of 32 KiB or more is not enough: a growing
    // buffer leaves such a block in the front of the chunk it moved to, and
    // every move would then return one chunk and commit another.)
    if (size == kChunkPayload && m_wholeFreeChunks != 0)
    {
        ReleaseChunkLocked(h, stats, failure);
        return;
    }
    WriteTags(m_base + h, size);
    Push(h, size);
}

ZP_HEAP_RAW uint32_t EngineHeap::TakeFreeLocked(uint32_t payload)
{
    const HeapSizeClass want = RequestClass(payload);
    uint32_t row = want.row;
    uint32_t columns = m_bitmaps[row] & (0xFFFFFFFFu >> want.column);
    if (!columns)
    {
        const uint32_t rowsAbove = m_rowBits & (0x7FFFFFFFu >> row);
        if (!rowsAbove)
            return 0;
        row = static_cast<uint32_t>(std::countl_zero(rowsAbove));
        columns = m_bitmaps[row];
    }
    const uint32_t h = m_heads[row][std::countl_zero(columns)];
    Unlink(h, ReadTag(m_base + h));
    return h;
}

ZP_HEAP_RAW uint32_t EngineHeap::CommitChunkLocked(MemStats& stats, Failure& failure)
{
    failure = Failure::OutOfMemory;
    if (!ReserveLocked())
        return 0;
    uint32_t slot;
    if (m_releasedSlots)
        slot = FindReleasedSlot();
    else if (m_nextSlot < m_slotCount)
        slot = m_nextSlot;
    else
        return 0;
    unsigned char* chunk = m_base + uint64_t(slot) * m_slotBytes;
    if (mprotect(chunk, m_slotBytes, PROT_READ | PROT_WRITE) != 0)
        return 0;
    failure = Failure::None;
    if (slot == m_nextSlot)
        ++m_nextSlot;
    else
        --m_releasedSlots;
    m_committed[slot / 64] |= uint64_t(1) << (slot % 64);

    ZP_POISON(chunk, m_slotBytes);
    WriteTag(chunk + kFrontGuard, 0);
    WriteTags(chunk + kFirstHeader, kChunkPayload);
    WriteTag(chunk + kEndGuard, 0);
    stats.systemBytes += m_slotBytes;
    ++stats.chunks;
    ++m_commits;
    return slot * m_slotBytes + kFirstHeader;
}

void EngineHeap::ReleaseChunkLocked(uint32_t header, MemStats& stats, Failure& failure)
{
    const uint32_t slot = header / m_slotBytes;
    unsigned char* chunk = m_base + uint64_t(slot) * m_slotBytes;
    // The slot stays reserved (and poisoned) for the next chunk.
    if (madvise(chunk, m_slotBytes, MADV_DONTNEED) != 0 || mprotect(chunk, m_slotBytes, PROT_NONE) != 0)
    {
        failure = Failure::System;
        return;
    }
    m_committed[slot / 64] &= ~(uint64_t(1) << (slot % 64));
    ++m_releasedSlots;
    stats.systemBytes -= m_slotBytes;
    --stats.chunks;
    ++m_releases;
}

uint32_t EngineHeap::FindReleasedSlot() const
{
    const uint32_t words = (m_nextSlot + 63) / 64;
    for (uint32_t i = 0; i < words; ++i)
    {
        uint64_t open = ~m_committed[i];
        if (i == words - 1 && m_nextSlot % 64)
            open &= (uint64_t(1) << (m_nextSlot % 64)) - 1;
        if (open)
            return i * 64 + static_cast<uint32_t>(std::countr_zero(open));
    }
    return m_nextSlot; // not reached while m_releasedSlots is right
}

bool EngineHeap::IsCommitted(uint32_t slot) const
{
    return slot < m_nextSlot && (m_committed[slot / 64] >> (slot % 64) & 1);
}

bool EngineHeap::InCommittedChunk(uint32_t offset) const
{
    return m_slotBytes && IsCommitted(offset / m_slotBytes) && offset % m_slotBytes >= kFirstHeader
        && offset % m_slotBytes < kEndGuard;
}

ZP_HEAP_RAW void EngineHeap::Push(uint32_t header, uint32_t payload)
{
    const HeapSizeClass c = FreeClass(payload);
    const uint32_t first = m_heads[c.row][c.column];
    unsigned char* block = m_base + header;
    SetNextLink(block, first);
    SetPrevLink(block, 0);
    if (first)
        SetPrevLink(m_base + first, header);
    m_heads[c.row][c.column] = header;
    m_bitmaps[c.row] |= 0x80000000u >> c.column;
    m_rowBits |= 0x80000000u >> c.row;
    if (payload == kChunkPayload)
        ++m_wholeFreeChunks;
}

ZP_HEAP_RAW void EngineHeap::Unlink(uint32_t header, uint32_t payload)
{
    const HeapSizeClass c = FreeClass(payload);
    const unsigned char* block = m_base + header;
    const uint32_t next = NextLink(block);
    const uint32_t prev = PrevLink(block);
    if (prev)
        SetNextLink(m_base + prev, next);
    else
        m_heads[c.row][c.column] = next;
    if (next)
        SetPrevLink(m_base + next, prev);
    if (!m_heads[c.row][c.column])
    {
        m_bitmaps[c.row] &= ~(0x80000000u >> c.column);
        if (!m_bitmaps[c.row])
            m_rowBits &= ~(0x80000000u >> c.row);
    }
    if (payload == kChunkPayload)
        --m_wholeFreeChunks;
}

ZP_HEAP_RAW void EngineHeap::ReleaseFreeChunks(MemStats& stats)
{
    Failure failure = Failure::None;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_base)
            return;
        // A whole free chunk is filed under (9, 31) like every block of 64 512
        // bytes or more.
        const HeapSizeClass whole = FreeClass(kChunkPayload);
        uint32_t h = m_heads[whole.row][whole.column];
        while (h && failure == Failure::None)
        {
            const uint32_t next = NextLink(m_base + h);
            const uint32_t size = ReadTag(m_base + h);
            if (size == kChunkPayload)
            {
                Unlink(h, size);
                ReleaseChunkLocked(h, stats, failure);
            }
            h = next;
        }
    }
    if (failure != Failure::None)
        HeapRefused(false);
}

HeapCensus EngineHeap::Census()
{
    std::lock_guard<std::mutex> lock(m_lock);
    HeapCensus census;
    census.commits = m_commits;
    census.releases = m_releases;
    for (uint32_t slot = 0; slot < m_nextSlot; ++slot)
    {
        if (IsCommitted(slot))
            CensusChunk(slot, census);
    }
    CensusLists(census);
    return census;
}

ZP_HEAP_RAW void EngineHeap::CensusChunk(uint32_t slot, HeapCensus& census) const
{
    ++census.chunks;
    const uint32_t start = slot * m_slotBytes;
    const unsigned char* chunk = m_base + start;
    if (ReadTag(chunk + kFrontGuard) != 0 || ReadTag(chunk + kEndGuard) != 0)
        census.consistent = false;
    uint32_t at = kFirstHeader;
    bool previousFree = false;
    while (at < kEndGuard)
    {
        const uint32_t tag = ReadTag(chunk + at);
        const uint32_t size = tag & ~kInUse;
        if (size < kMinPayload || size % 16 != 12 || at + size + 4 > kEndGuard
            || ReadTag(chunk + at + 2 + size) != tag)
        {
            census.consistent = false;
            return;
        }
        const bool isFree = !(tag & kInUse);
        if (isFree)
        {
            // Two free neighbours would have been merged.
            if (previousFree)
                census.consistent = false;
            ++census.freeBlocks;
            census.freeBytes += size;
            census.largestFree = std::max(census.largestFree, size);
        }
        else
        {
            ++census.usedBlocks;
        }
        previousFree = isFree;
        at += size + 4;
    }
    if (at != kEndGuard)
        census.consistent = false;
}

ZP_HEAP_RAW void EngineHeap::CensusLists(HeapCensus& census) const
{
    uint32_t listed = 0;
    uint32_t whole = 0;
    for (uint32_t row = 0; row < kRows; ++row)
    {
        for (uint32_t column = 0; column < kColumns; ++column)
        {
            const bool marked = m_bitmaps[row] & (0x80000000u >> column);
            if (marked != (m_heads[row][column] != 0))
                census.consistent = false;
            uint32_t prev = 0;
            for (uint32_t h = m_heads[row][column]; h; h = NextLink(m_base + h))
            {
                if (!InCommittedChunk(h) || ++listed > census.freeBlocks)
                {
                    census.consistent = false;
                    return;
                }
                const uint32_t tag = ReadTag(m_base + h);
                whole += tag == kChunkPayload;
                if ((tag & kInUse) || !(FreeClass(tag) == HeapSizeClass{row, column})
                    || PrevLink(m_base + h) != prev)
                    census.consistent = false;
                prev = h;
            }
        }
    }
    for (uint32_t row = 0; row < kRows; ++row)
    {
        if (bool(m_rowBits & (0x80000000u >> row)) != (m_bitmaps[row] != 0))
            census.consistent = false;
    }
    if (listed != census.freeBlocks || whole != m_wholeFreeChunks)
        census.consistent = false;
}
