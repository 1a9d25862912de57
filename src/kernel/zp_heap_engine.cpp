// The engine heap.
//
// Central heap. 64 KiB chunks live in the slots of one reserved address range
// and are carved into blocks with a u16 boundary tag at each end (payload size,
// bit 0 set while in use). Free blocks sit in 11 x 32 segregated lists found
// through two levels of bitmaps, so a good fit is a few bit scans; freeing
// merges with both neighbours through their tags. Requests above a chunk's
// payload get a mapping of their own (a large block). One mutex guards all of
// this.
//
// Thread cache. In front of the process heap each thread keeps, per small
// rounded size (up to 1 KiB), a short list of blocks that the central heap
// counts as in use (HeapCache, zp_heap_cache.cpp). An allocation pops from its
// list and a free pushes onto it, without a lock; an empty list is refilled by
// carving a run of blocks out of one free block under one lock, and a list
// that grows past its limit gives half back under one lock. A thread flushes
// its lists when it ends; HeapShutdown flushes the caller's.
//
// Growing. Realloc first tries to grow a block where it is: a small block
// absorbs the free block after it, a large block uses the slack of its pages,
// then the kept rest of the region it was cut from (below), else remaps its
// region (which moves pages, not bytes). A block that must move takes the
// front of a free block, so the space after it stays free for its next
// growth, and every growth asks for half the old capacity again, so a buffer
// grown in small steps moves or locks only a logarithmic number of times.
//
// Keeping memory. Up to `HeapRetention::chunks` wholly free chunks stay
// committed (a single reserve chunk, the default for private
// heaps); freed large regions stay mapped up to `HeapRetention::largeBytes`
// and serve later large requests of up to four times less. A block that
// grows out of a chunk instead takes the front of the largest kept region
// and grows on into the rest, which stays kept behind it, and when freed it
// joins that rest again; so a buffer grown anew each frame or each pass
// reuses the pages the last one faulted in. The pieces of a region are
// joined only with pieces of the same mapping, which the system can still
// remap as one. So a workload that frees and allocates the same amounts does
// not fault its pages in again. ReleaseFreeChunks returns all of it.
//
// Virtual memory comes from the platform layer (win_memory.h). Under
// AddressSanitizer every byte that is not a handed-out payload is poisoned,
// cached blocks included, and the leak checker scans the chunk range and each
// handed-out large region as roots (zp_heap_raw.h).

#include "kernel/zp_heap_engine.h"
#include "kernel/zp_heap_raw.h"
#include "platform/win32/win_memory.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {
using namespace zpheap_raw;

constexpr uint32_t kInUse = 1;
// Chunk layout inside its slot. The first 12 bytes stay unused so that the
// first payload starts 16-aligned; the guards read as neighbours that are
// neither free nor in use, which stops merging at the chunk edges.
constexpr uint32_t kFrontGuard = 12;
constexpr uint32_t kFirstHeader = 14;
constexpr uint32_t kEndGuard = kFirstHeader + 2 + EngineHeap::kChunkPayload + 2;
static_assert(kEndGuard == 65534);
// Large block header: u32 requested size at 0, u64 mapped bytes at 8, u64
// number of the mapping its pages belong to at 16, u16 0 right before the
// payload.
constexpr uint32_t kMappedAt = 8;
constexpr uint32_t kMappingAt = 16;

uint64_t RoundUp(uint64_t n, uint64_t to)
{
    return (n + to - 1) / to * to;
}

uint32_t PageBytes()
{
    return GetSystemPageSize();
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

// What a growing block asks for: half its capacity again, within what the
// same kind of block can hold (a listed small block, a fresh chunk, a region).
uint32_t GrowTarget(uint32_t capacity, uint32_t n)
{
    const uint64_t grown = std::max<uint64_t>(n, uint64_t(capacity) + capacity / 2);
    if (n <= EngineHeap::kLargestListed)
        return uint32_t(std::min<uint64_t>(grown, EngineHeap::kLargestListed));
    if (n <= EngineHeap::kChunkPayload)
        return n;
    return uint32_t(std::min<uint64_t>(grown, UINT32_MAX - EngineHeap::kLargeHeader));
}
} // namespace

EngineHeap::~EngineHeap()
{
    if (m_base)
    {
        // Another mapping may land here later and must not inherit our poison.
        ZP_UNPOISON(m_base, m_reservedBytes);
        ZP_UNROOT(m_base, m_reservedBytes);
        VirtualFree(m_base, m_reservedBytes, MEM_RELEASE);
    }
    for (uint32_t i = 0; i < m_keptCount; ++i)
    {
        ZP_UNPOISON(m_kept[i].base, m_kept[i].bytes);
        VirtualFree(m_kept[i].base, m_kept[i].bytes, MEM_RELEASE);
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
    // Only the owner touches an in-use block, so this needs no lock.
    if (!IsLarge(p))
        ZP_FORGET(p, Capacity(p));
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

void* EngineHeap::Realloc(uint32_t n, MemStats& stats, void* old, HeapCache* cache)
{
    if (!old)
        return cache && n <= HeapCache::kMaxRequest ? cache->Alloc(*this, n, stats) : Alloc(n, stats);
    if (n == 0)
    {
        if (!cache || !cache->Free(*this, old, stats))
            Free(old, stats);
        return nullptr;
    }
    // Only the owner touches an in-use block's tags, so no lock is needed here.
    const uint32_t capacity = Capacity(old);
    if (capacity >= n)
        return old;
    const uint32_t target = GrowTarget(capacity, n);
    auto* payload = static_cast<unsigned char*>(old);
    Failure failure = Failure::None;
    void* p = nullptr;
    if (IsLarge(old))
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            p = GrowLargeLocked(payload, n, target, stats);
        }
        if (!p)
            HeapRefused(true);
        return p;
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (n <= kChunkPayload && GrowSmallLocked(payload, n, target))
            return old;
        p = target <= kChunkPayload ? AllocSmallLocked(target, stats, failure, true)
                                    : AllocLargeLocked(target, stats, failure, true);
    }
    if (!p)
        HeapRefused(failure == Failure::OutOfMemory);
    std::memcpy(p, old, capacity);
    if (!cache || !cache->Free(*this, old, stats))
        Free(old, stats);
    return p;
}

ZP_HEAP_RAW bool EngineHeap::GrowSmallLocked(unsigned char* payload, uint32_t n, uint32_t target)
{
    unsigned char* header = payload - 2;
    const uint32_t size = ReadTag(header) & ~kInUse;
    unsigned char* next = header + size + 4;
    const uint32_t nextTag = ReadTag(next);
    if (nextTag == 0 || (nextTag & kInUse))
        return false;
    // Payload of this block and its free neighbour as one.
    const uint32_t room = size + 4 + nextTag;
    const uint32_t need = RoundRequest(n);
    if (room < need)
        return false;
    Unlink(static_cast<uint32_t>(next - m_base), nextTag);
    uint32_t grown = std::max(need, std::min(RoundRequest(target), room));
    if (room >= grown + 16)
    {
        // The rest stays free behind the block, for its next growth.
        const uint32_t rest = room - grown - 4;
        unsigned char* restHeader = header + grown + 4;
        WriteTags(restHeader, rest);
        Push(static_cast<uint32_t>(restHeader - m_base), rest);
    }
    else
    {
        grown = room;
    }
    WriteTags(header, grown | kInUse);
    ZP_UNPOISON(payload + size, grown - size);
    return true;
}

ZP_HEAP_RAW void* EngineHeap::GrowLargeLocked(unsigned char* payload, uint32_t n, uint32_t target, MemStats& stats)
{
    unsigned char* base = payload - kLargeHeader;
    uint64_t mapped = ReadWord64(base + kMappedAt);
    const uint32_t had = ReadWord(base);
    if (n > UINT32_MAX - kLargeHeader)
        return nullptr;
    if (uint64_t(n) + kLargeHeader <= mapped)
    {
        WriteWord(base, n);
        ZP_UNPOISON(payload + had, n - had);
        return payload;
    }
    uint64_t bytes = RoundUp(uint64_t(target) + kLargeHeader, PageBytes());
    // The pages behind may be the kept rest of the region this block was cut
    // from, warm and still mapped: taking them costs no system call, and
    // what they cannot hold is remapped with them.
    if (const uint64_t taken = TakeKeptFrontLocked(base + mapped, ReadWord64(base + kMappingAt), bytes - mapped))
    {
        ZP_UNROOT(base, mapped);
        ZP_ROOT(base, mapped + taken);
        stats.keptLargeBytes -= static_cast<uint32_t>(taken);
        mapped += taken;
        WriteWord64(base + kMappedAt, mapped);
        if (uint64_t(n) + kLargeHeader <= mapped)
        {
            WriteWord(base, n);
            ZP_UNPOISON(payload + had, n - had);
            return payload;
        }
    }
    // The region's shadow must not stay poisoned where it may move from.
    ZP_UNPOISON(base, mapped);
    auto* moved = static_cast<unsigned char*>(VirtualRemap(base, mapped, bytes));
    if (!moved)
    {
        bytes = RoundUp(uint64_t(n) + kLargeHeader, PageBytes());
        moved = static_cast<unsigned char*>(VirtualRemap(base, mapped, bytes));
    }
    if (!moved)
        return nullptr;
    ZP_UNROOT(base, mapped);
    ZP_ROOT(moved, bytes);
    WriteWord(moved, n);
    WriteWord64(moved + kMappedAt, bytes);
    // Remapped pages are a mapping of their own, even where they stayed: the
    // system may have split them off the rest of the old mapping.
    WriteWord64(moved + kMappingAt, ++m_mappings);
    ZP_POISON(moved, kLargeHeader);
    ZP_POISON(moved + kLargeHeader + n, bytes - kLargeHeader - n);
    stats.systemBytes += static_cast<uint32_t>(bytes - mapped);
    return moved + kLargeHeader;
}

uint32_t EngineHeap::AllocBatch(uint32_t payload, uint32_t count, void** out, MemStats& stats)
{
    Failure failure = Failure::None;
    uint32_t got = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        got = m_base ? CarveLocked(payload, count, out) : 0;
        if (got == 0)
        {
            // No free run: one block the ordinary way (committing a chunk if
            // need be), then the rest from what follows.
            out[0] = AllocSmallLocked(payload, stats, failure);
            if (out[0])
                got = 1 + CarveLocked(payload, count - 1, out + 1);
        }
    }
    if (got == 0)
        HeapRefused(failure == Failure::OutOfMemory);
    return got;
}

// A run of `count` blocks of `payload` bytes cut from the tail of one free
// block; the payloads stay poisoned.
ZP_HEAP_RAW uint32_t EngineHeap::CarveLocked(uint32_t payload, uint32_t count, void** out)
{
    while (count > 1 && count * (payload + 4) - 4 > kLargestListed)
        --count;
    if (count == 0)
        return 0;
    const uint32_t run = count * (payload + 4) - 4;
    uint32_t h = TakeFreeLocked(run);
    if (!h)
        return 0;
    const uint32_t block = ReadTag(m_base + h);
    // Both sizes are 16k + 12: the block fits exactly or leaves at least 12.
    if (block >= run + 16)
    {
        const uint32_t front = block - run - 4;
        WriteTags(m_base + h, front);
        Push(h, front);
        h += front + 4;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        WriteTags(m_base + h, payload | kInUse);
        out[i] = m_base + h + 2;
        h += payload + 4;
    }
    return count;
}

ZP_HEAP_RAW void EngineHeap::FreeList(void* first, MemStats& stats)
{
    Failure failure = Failure::None;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        while (first && failure == Failure::None)
        {
            void* next = ReadLink(first);
            FreeSmallLocked(first, stats, failure);
            first = next;
        }
    }
    if (failure != Failure::None)
        HeapRefused(false);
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
        if (void* p = VirtualAlloc(nullptr, want, MEM_RESERVE, PAGE_NOACCESS))
        {
            m_base = static_cast<unsigned char*>(p);
            m_reservedBytes = want;
            ZP_ROOT(m_base, m_reservedBytes);
            m_slotCount = static_cast<uint32_t>(want / m_slotBytes);
            return true;
        }
        want = want / 2 / m_slotBytes * m_slotBytes;
    }
    return false;
}

ZP_HEAP_RAW void* EngineHeap::AllocSmallLocked(uint32_t n, MemStats& stats, Failure& failure, bool front)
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
    // part of at least 12 bytes. Usually the front stays where it is and only
    // needs refiling, and the caller gets the tail.
    if (block >= size + 16)
    {
        const uint32_t rest = block - size - 4;
        if (front)
        {
            WriteTags(m_base + h + size + 4, rest);
            Push(h + size + 4, rest);
        }
        else
        {
            WriteTags(m_base + h, rest);
            Push(h, rest);
            h += rest + 4;
        }
        block = size;
    }
    WriteTags(m_base + h, block | kInUse);
    unsigned char* payload = m_base + h + 2;
    ZP_UNPOISON(payload, block);
    return payload;
}

ZP_HEAP_RAW void* EngineHeap::AllocLargeLocked(uint32_t n, MemStats& stats, Failure& failure, bool growing)
{
    // The region size must still be a u32, as the statistics count it.
    if (n > UINT32_MAX - kLargeHeader)
    {
        failure = Failure::OutOfMemory;
        return nullptr;
    }
    uint64_t bytes = RoundUp(uint64_t(n) + kLargeHeader, PageBytes());
    const KeptRegion kept = TakeKeptRegionLocked(bytes, growing);
    unsigned char* base = kept.base;
    if (base)
    {
        // A kept region's header is whatever its pages held last.
        bytes = kept.bytes;
        WriteWord64(base + kMappedAt, bytes);
        WriteWord64(base + kMappingAt, kept.mapping);
        WriteTag(base + kLargeHeader - 2, 0);
        stats.keptLargeBytes -= static_cast<uint32_t>(bytes);
        ++stats.largeBlocks;
    }
    else
    {
        // A fresh mapping is zero, so the u16 before the payload already reads
        // 0: that marks a large block.
        base = static_cast<unsigned char*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (!base)
        {
            failure = Failure::OutOfMemory;
            return nullptr;
        }
        WriteWord64(base + kMappedAt, bytes);
        WriteWord64(base + kMappingAt, ++m_mappings);
        stats.systemBytes += static_cast<uint32_t>(bytes);
        ++stats.largeBlocks;
    }
    ZP_ROOT(base, bytes);
    WriteWord(base, n);
    ZP_POISON(base, kLargeHeader);
    ZP_UNPOISON(base + kLargeHeader, n);
    ZP_POISON(base + kLargeHeader + n, bytes - kLargeHeader - n);
    return base + kLargeHeader;
}

ZP_HEAP_RAW void EngineHeap::FreeLargeLocked(void* p, MemStats& stats, Failure& failure)
{
    unsigned char* base = static_cast<unsigned char*>(p) - kLargeHeader;
    const uint64_t bytes = ReadWord64(base + kMappedAt);
    const uint64_t mapping = ReadWord64(base + kMappingAt);
    // A region is a root only while handed out.
    ZP_UNROOT(base, bytes);
    if (bytes <= m_retention.largeBytes)
    {
        // Make room among the kept regions, oldest first.
        while (m_keptCount && (m_keptCount == kKeptRegions || m_keptBytes + bytes > m_retention.largeBytes))
        {
            const KeptRegion oldest = m_kept[0];
            std::copy(m_kept + 1, m_kept + m_keptCount, m_kept);
            --m_keptCount;
            m_keptBytes -= oldest.bytes;
            ReleaseRegionLocked(oldest.base, oldest.bytes, true, stats, failure);
        }
        ZP_POISON(base, bytes);
        KeepRegionLocked({base, bytes, mapping});
        stats.keptLargeBytes += static_cast<uint32_t>(bytes);
        --stats.largeBlocks;
        return;
    }
    ReleaseRegionLocked(base, bytes, false, stats, failure);
}

void EngineHeap::ReleaseRegionLocked(unsigned char* base, uint64_t bytes, bool kept, MemStats& stats,
                                     Failure& failure)
{
    ZP_UNPOISON(base, bytes);
    if (!VirtualFree(base, bytes, MEM_RELEASE))
    {
        failure = Failure::System;
        return;
    }
    stats.systemBytes -= static_cast<uint32_t>(bytes);
    if (kept)
        stats.keptLargeBytes -= static_cast<uint32_t>(bytes);
    else
        --stats.largeBlocks;
}

// A plain request takes, whole, the smallest kept region that holds `bytes`
// without wasting more than three quarters of itself. A growing block takes
// just `bytes` from the front of the largest region that holds them: the
// rest stays kept right behind it, for the block to grow into.
EngineHeap::KeptRegion EngineHeap::TakeKeptRegionLocked(uint64_t bytes, bool growing)
{
    uint32_t best = m_keptCount;
    for (uint32_t i = 0; i < m_keptCount; ++i)
    {
        const uint64_t have = m_kept[i].bytes;
        if (have < bytes)
            continue;
        const bool better = best == m_keptCount || (growing ? have > m_kept[best].bytes : have < m_kept[best].bytes);
        if (better && (growing || have / 4 <= bytes))
            best = i;
    }
    if (best == m_keptCount)
        return {};
    KeptRegion& region = m_kept[best];
    if (growing && region.bytes > bytes)
    {
        const KeptRegion front{region.base, bytes, region.mapping};
        region.base += bytes;
        region.bytes -= bytes;
        m_keptBytes -= bytes;
        return front;
    }
    const KeptRegion whole = region;
    m_keptBytes -= whole.bytes;
    std::copy(m_kept + best + 1, m_kept + m_keptCount, m_kept + best);
    --m_keptCount;
    return whole;
}

uint64_t EngineHeap::TakeKeptFrontLocked(const unsigned char* at, uint64_t mapping, uint64_t want)
{
    for (uint32_t i = 0; i < m_keptCount; ++i)
    {
        KeptRegion& region = m_kept[i];
        if (region.base != at || region.mapping != mapping)
            continue;
        const uint64_t taken = std::min(want, region.bytes);
        m_keptBytes -= taken;
        if (taken == region.bytes)
        {
            std::copy(m_kept + i + 1, m_kept + m_keptCount, m_kept + i);
            --m_keptCount;
        }
        else
        {
            region.base += taken;
            region.bytes -= taken;
        }
        return taken;
    }
    return 0;
}

void EngineHeap::KeepRegionLocked(KeptRegion region)
{
    m_keptBytes += region.bytes;
    for (uint32_t i = 0; i < m_keptCount;)
    {
        const KeptRegion& other = m_kept[i];
        const bool after = other.base == region.base + region.bytes;
        const bool before = other.base + other.bytes == region.base;
        if (other.mapping != region.mapping || !(after || before))
        {
            ++i;
            continue;
        }
        if (before)
            region.base = other.base;
        region.bytes += other.bytes;
        std::copy(m_kept + i + 1, m_kept + m_keptCount, m_kept + i);
        --m_keptCount;
    }
    m_kept[m_keptCount++] = region;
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

    // Keep whole chunks in reserve up to the bound. (Any free block of 32 KiB
    // or more counts for nothing: a growing buffer leaves such a block in the
    // chunk it moved from, and every move would then return one chunk and
    // commit another.)
    if (size == kChunkPayload && m_wholeFreeChunks >= m_retention.chunks)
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
    if (!VirtualAlloc(chunk, m_slotBytes, MEM_COMMIT, PAGE_READWRITE))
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
    if (!VirtualFree(chunk, m_slotBytes, MEM_DECOMMIT))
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
        while (m_keptCount && failure == Failure::None)
        {
            const KeptRegion region = m_kept[--m_keptCount];
            m_keptBytes -= region.bytes;
            ReleaseRegionLocked(region.base, region.bytes, true, stats, failure);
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
    census.keptRegions = m_keptCount;
    census.keptRegionBytes = m_keptBytes;
    uint64_t keptBytes = 0;
    for (uint32_t i = 0; i < m_keptCount; ++i)
        keptBytes += m_kept[i].bytes;
    if (keptBytes != m_keptBytes)
        census.consistent = false;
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
