#pragma once
// One engine heap: 64 KiB chunks placed in the slots of one reserved address
// range, managed as 11 x 32 segregated free lists with boundary tags, plus
// large blocks mapped on their own. The process heap behind MemAlloc is one
// instance; tests make private ones with small ranges.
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
    // False when tags, guards, links, lists and bitmaps disagree.
    bool consistent = true;
};

// Ends the run after a refused system request (zp_heap.cpp): sets the
// out-of-memory flag when asked, then calls the fatal handler.
[[noreturn]] void HeapRefused(bool outOfMemory);

class EngineHeap;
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

    // Reserves nothing yet: the range is reserved on first use.
    explicit constexpr EngineHeap(uint64_t arenaBytes)
        : m_arenaBytes(arenaBytes < kMaxArenaBytes ? arenaBytes : kMaxArenaBytes)
    {
    }
    ~EngineHeap();
    EngineHeap(const EngineHeap&) = delete;
    EngineHeap& operator=(const EngineHeap&) = delete;

    void* Alloc(uint32_t n, MemStats& stats);
    void Free(void* p, MemStats& stats);
    void* Realloc(uint32_t n, MemStats& stats, void* old);
    // Reserves the range now.
    void Start();
    // Returns every wholly free chunk to the system.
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
    void* AllocSmallLocked(uint32_t n, MemStats& stats, Failure& failure);
    void* AllocLargeLocked(uint32_t n, MemStats& stats, Failure& failure);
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
};
