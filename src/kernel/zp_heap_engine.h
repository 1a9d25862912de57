#pragma once
// One engine heap: 64 KiB chunks placed in the slots of one reserved address
// range, managed as 11 x 32 segregated free lists with boundary tags, plus
// large blocks mapped on their own. The process heap behind MemAlloc is one
// instance with a per-thread cache of small blocks in front (HeapCache); tests
// make private ones with small ranges. How it works: zp_heap_engine.cpp.
//
// Block layout: u16 header, payload, u16 footer, both tags holding the payload
// size with bit 0 set while in use. Payload sizes are 16k + 12 so that, with
// the first payload of a chunk at a 16-aligned offset, every payload is
// 16-aligned (the x86-64 ABI expects that of new'd objects). A free block keeps
// two u32 links (next, previous) in its first 8 payload bytes: the offset of
// the other block's header from the range's base, 0 for none, which is why
// every chunk of a heap lives in the one range of at most 4 GiB.

#include "kernel/zp_heap.h"

#include <cstdint>
#include <mutex>

// What a heap keeps for reuse instead of returning it to the system.
struct HeapRetention
{
    // Wholly free chunks kept committed; the next one to become free goes back.
    uint32_t chunks = 1;
    // Bytes of freed large regions kept mapped (at most kKeptRegions of them).
    uint32_t largeBytes = 0;
};

struct HeapSizeClass
{
    uint32_t row = 0;
    uint32_t column = 0;
    bool operator==(const HeapSizeClass&) const = default;
};

// What a walk over every chunk and every free list found.
struct HeapCensus
{
    uint32_t chunks = 0;
    uint32_t usedBlocks = 0;
    uint32_t freeBlocks = 0;
    uint32_t largestFree = 0;
    uint64_t freeBytes = 0;
    // Chunks committed and returned since the heap started.
    uint32_t commits = 0;
    uint32_t releases = 0;
    // Freed large regions kept mapped for reuse, and their bytes.
    uint32_t keptRegions = 0;
    uint64_t keptRegionBytes = 0;
    // False when tags, guards, links, lists and bitmaps disagree.
    bool consistent = true;
};

// Ends the run after a refused system request (zp_heap.cpp): sets the
// out-of-memory flag when asked, then calls the fatal handler.
[[noreturn]] void HeapRefused(bool outOfMemory);

class EngineHeap;
class HeapCache;
// The heap behind MemAlloc, MemFree and MemRealloc.
EngineHeap& GetProcessHeap();

class EngineHeap
{
public:
    static constexpr uint32_t kRows = 11;
    static constexpr uint32_t kColumns = 32;
    static constexpr uint32_t kMinPayload = 12;
    // Payload of the single free block of a fresh chunk.
    static constexpr uint32_t kChunkPayload = ZP_HEAP_MAX_SMALL;
    static constexpr uint32_t kLargeHeader = 32;
    // The most a u32 link can span.
    static constexpr uint64_t kMaxArenaBytes = uint64_t(1) << 32;
    static constexpr uint32_t kMaxSlots = 65536;
    // The largest payload a free block can serve: larger requests up to a
    // chunk's payload need a fresh chunk (row 10).
    static constexpr uint32_t kLargestListed = 64508;
    static constexpr uint32_t kKeptRegions = 8;

    // Reserves nothing yet: the range is reserved on first use.
    explicit constexpr EngineHeap(uint64_t arenaBytes, HeapRetention retention = {})
        : m_arenaBytes(arenaBytes < kMaxArenaBytes ? arenaBytes : kMaxArenaBytes), m_retention(retention)
    {
    }
    ~EngineHeap();
    EngineHeap(const EngineHeap&) = delete;
    EngineHeap& operator=(const EngineHeap&) = delete;

    void* Alloc(uint32_t n, MemStats& stats);
    void Free(void* p, MemStats& stats);
    // Grows in place when the space after the block is free (large blocks:
    // within their mapping, into the kept rest of the region they were cut
    // from, or by remapping it); otherwise moves. A growing block gets half
    // its old capacity again as headroom. Small blocks are taken from and
    // given back to `cache` when one is given.
    void* Realloc(uint32_t n, MemStats& stats, void* old, HeapCache* cache = nullptr);
    // Small blocks of exactly `payload` bytes (a rounded size), at most `count`
    // and at least one, under one lock; returns how many were stored in `out`.
    uint32_t AllocBatch(uint32_t payload, uint32_t count, void** out, MemStats& stats);
    // Frees a list of small blocks linked through their first payload word.
    void FreeList(void* first, MemStats& stats);
    // Reserves the range now.
    void Start();
    // Returns every wholly free chunk and every kept large region to the system.
    void ReleaseFreeChunks(MemStats& stats);
    HeapCensus Census();

    static uint32_t Capacity(const void* p);
    static bool IsLarge(const void* p);
    // Bytes of one chunk: 64 KiB rounded up to the page size.
    static uint32_t ChunkBytes();
    // Payload size a small request gets: the next 16k + 12, at least 12.
    static uint32_t RoundRequest(uint32_t n);
    // The list a free block of this payload is filed under.
    static HeapSizeClass FreeClass(uint32_t payload);
    // The first list whose every block holds this (rounded) payload; row 10
    // holds no block.
    static HeapSizeClass RequestClass(uint32_t payload);

private:
    enum class Failure
    {
        None,
        OutOfMemory,
        System,
    };

    bool ReserveLocked();
    // `front`: the caller gets the front of a split block and the rest stays
    // free behind it, where the block can later grow.
    void* AllocSmallLocked(uint32_t n, MemStats& stats, Failure& failure, bool front = false);
    // `growing`: a block moving out of a chunk, which takes the front of a
    // kept region of any size and can grow on into the rest.
    void* AllocLargeLocked(uint32_t n, MemStats& stats, Failure& failure, bool growing = false);
    bool GrowSmallLocked(unsigned char* payload, uint32_t n, uint32_t target);
    void* GrowLargeLocked(unsigned char* payload, uint32_t n, uint32_t target, MemStats& stats);
    struct KeptRegion
    {
        unsigned char* base = nullptr;
        uint64_t bytes = 0;
        // The mapping the pages belong to: pieces of one mapping that lie
        // side by side can be joined, as the system maps them as one.
        uint64_t mapping = 0;
    };
    // A region for a large block of at least `bytes`; base null for none.
    KeptRegion TakeKeptRegionLocked(uint64_t bytes, bool growing);
    // Up to `want` bytes from the front of the kept region of `mapping` that
    // starts at `at`; 0 when there is none.
    uint64_t TakeKeptFrontLocked(const unsigned char* at, uint64_t mapping, uint64_t want);
    // Files a freed region, joined with kept pieces of its mapping on either side.
    void KeepRegionLocked(KeptRegion region);
    // `kept`: the region was kept for reuse rather than handed out.
    void ReleaseRegionLocked(unsigned char* base, uint64_t bytes, bool kept, MemStats& stats, Failure& failure);
    uint32_t CarveLocked(uint32_t payload, uint32_t count, void** out);
    void FreeSmallLocked(void* p, MemStats& stats, Failure& failure);
    void FreeLargeLocked(void* p, MemStats& stats, Failure& failure);
    uint32_t TakeFreeLocked(uint32_t payload);
    uint32_t CommitChunkLocked(MemStats& stats, Failure& failure);
    void ReleaseChunkLocked(uint32_t header, MemStats& stats, Failure& failure);
    uint32_t FindReleasedSlot() const;
    bool IsCommitted(uint32_t slot) const;
    bool InCommittedChunk(uint32_t offset) const;
    void Push(uint32_t header, uint32_t payload);
    void Unlink(uint32_t header, uint32_t payload);
    void CensusChunk(uint32_t slot, HeapCensus& census) const;
    void CensusLists(HeapCensus& census) const;

    std::mutex m_lock;
    uint64_t m_arenaBytes = 0;
    HeapRetention m_retention;
    unsigned char* m_base = nullptr;
    uint64_t m_reservedBytes = 0;
    uint32_t m_slotBytes = 0;
    uint32_t m_slotCount = 0;
    // Slots below this have been committed at least once.
    uint32_t m_nextSlot = 0;
    // Slots below m_nextSlot that are not committed now.
    uint32_t m_releasedSlots = 0;
    uint32_t m_wholeFreeChunks = 0;
    uint32_t m_commits = 0;
    uint32_t m_releases = 0;
    // Bit (31 - row) set while the row's bitmap is not empty.
    uint32_t m_rowBits = 0;
    uint32_t m_bitmaps[kRows] = {};
    uint32_t m_heads[kRows][kColumns] = {};
    uint64_t m_committed[kMaxSlots / 64] = {};
    KeptRegion m_kept[kKeptRegions] = {};
    uint32_t m_keptCount = 0;
    uint64_t m_keptBytes = 0;
    // Mappings made so far: the last one's number.
    uint64_t m_mappings = 0;
};

// A front of small blocks for one thread: per rounded size a short list of
// blocks that are in use as far as the heap is concerned, so that most
// allocations and frees take no lock. Lists are refilled and trimmed in
// batches under one lock. The owner flushes it before the thread ends.
class HeapCache
{
public:
    // Requests up to this size are served from the cache.
    static constexpr uint32_t kMaxRequest = 1024;
    static constexpr uint32_t kClasses = (kMaxRequest + 3) / 16 + 1;
    // Bytes a list may hold before half of it goes back to the heap.
    static constexpr uint32_t kListBytes = 32768;

    // A cached block for a request of n <= kMaxRequest bytes, or null when its
    // list is empty.
    void* Pop(uint32_t n);
    // Pop, else a refill from the heap.
    void* Alloc(EngineHeap& heap, uint32_t n, MemStats& stats);
    // False (nothing done) for a block the cache does not keep: large blocks
    // and payloads above the largest class.
    bool Free(EngineHeap& heap, void* p, MemStats& stats);
    void Flush(EngineHeap& heap, MemStats& stats);
    // Blocks held now, over all lists.
    uint32_t Held() const;
    // Longest a list of this payload may grow.
    static uint32_t ListLimit(uint32_t payload);

private:
    void* Refill(EngineHeap& heap, uint32_t cls, MemStats& stats);
    void Trim(EngineHeap& heap, uint32_t cls, uint32_t keep, MemStats& stats);

    void* m_heads[kClasses] = {};
    uint32_t m_counts[kClasses] = {};
};
