#pragma once
// "system\packfile.ini": which indexed archives the pack file system mounts and
// holds in memory, whether loose files are served and ahead of which archives,
// the per-extension rules of the file service, and the limits of the content
// cache. Read once at start-up; a missing file or key gives the defaults.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>

class ZPExtStatsTable;

// The name under the program folder.
constexpr const char* PACKFILE_INI_NAME = "system\\packfile.ini";
// What the profile reads of "precache" and "packfiles" hold at most.
constexpr uint32_t PACKFILE_SECTION_BUFFER = 4096;
// What the profile reads of an extension list hold at most (1023 characters).
constexpr uint32_t PACKFILE_EXTENSION_LIST_BUFFER = 1024;

struct ZPCacheLimits
{
    bool enabled = false;
    // -1 (any negative) = no limit.
    int32_t maxCount = -1;
    int32_t maxSize = -1;
    int32_t maxFileSize = -1;
    int32_t minFileSize = -1;
};

struct ZPPackConfig
{
    bool enableExternalFS = true;
    bool externalFSOnTop = true;
    ZPCacheLimits cache;
    // Every line of the section, as it stands (a "key=value" line whole).
    CDynamicArray<CString> precache;
    CDynamicArray<CString> packfiles;
};

// Reads the file (an engine name); what is missing keeps its default. Longer
// sections are cut at a whole line with a warning.
void ReadPackConfig(const char* iniName, ZPPackConfig& config);

// "ByExt-NoExtFS" and "ByExt-NoIntFS" of section "Common": every word (an
// extension; a missing leading "." is supplied) gets its record in the table
// with the no-loose-files or no-archives rule flag.
void ReadExtensionRules(const char* iniName, ZPExtStatsTable& table);

// ---- content cache ----

class ZPFileCache;

// The cached contents of one tree node's file.
struct ZPCacheSlot
{
    ZPFileCache* owner = nullptr;
    unsigned char* data = nullptr; // null when the slot holds nothing
    uint32_t size = 0;
    uint64_t firstAccess = 0; // performance-counter ticks
    uint64_t lastAccess = 0;
    uint64_t frequency = 0; // accesses per second between first and last access
    uint32_t accessCount = 0;
    ZPCacheSlot* previous = nullptr;
    ZPCacheSlot* next = nullptr;
};

// Slots with data are held within the limits: at most maxCount slots and
// maxSize bytes; files above maxFileSize or below minFileSize are not held.
// Room is made by dropping the slot that is used least often (the lowest
// frequency, the oldest slot among equals). Main thread only.
class ZPFileCache
{
public:
    using Clock = uint64_t (*)();

    ZPFileCache() = default;
    ~ZPFileCache();
    ZPFileCache(const ZPFileCache&) = delete;
    ZPFileCache& operator=(const ZPFileCache&) = delete;

    // Limits of a cache that is not enabled are all -1.
    void Configure(const ZPCacheLimits& limits);
    const ZPCacheLimits& GetLimits() const { return m_limits; }
    // Ticks of the performance counter unless a test sets its own.
    void SetClock(Clock clock, uint64_t frequency);

    ZPCacheSlot* CreateSlot();
    void DestroySlot(ZPCacheSlot* slot);

    // Makes the slot hold size bytes (contents undefined until written), or
    // leaves it as it is when the limits keep such a file out; both succeed.
    // False when the cache is off or no room can be made.
    bool Reserve(ZPCacheSlot* slot, uint32_t size);
    // Whether the slot holds at least size bytes after Reserve.
    static bool Holds(const ZPCacheSlot* slot, uint32_t size) { return slot && slot->data && slot->size >= size; }
    // Copies bytes from offset, cut at the slot's end, and counts the access;
    // the bytes copied.
    uint32_t Read(ZPCacheSlot* slot, uint32_t offset, void* buffer, uint32_t count);
    // Stores bytes written to the file at offset. A write that reaches past the
    // held contents drops them: the slot must not serve a file it no longer
    // matches. An empty slot stays empty.
    void Write(ZPCacheSlot* slot, uint32_t offset, const void* buffer, uint32_t count);
    // Fills a slot with a whole file's bytes (after Reserve).
    void Store(ZPCacheSlot* slot, const void* bytes, uint32_t size);
    void Drop(ZPCacheSlot* slot);

    int32_t GetCount() const { return m_count; }
    int64_t GetTotal() const { return m_total; }
    int32_t GetPeakCount() const { return m_peakCount; }
    int64_t GetPeakTotal() const { return m_peakTotal; }

private:
    bool Fits(uint32_t extraSlots, uint64_t extraBytes) const;
    ZPCacheSlot* FindVictim(const ZPCacheSlot* keep) const;

    ZPCacheLimits m_limits;
    ZPCacheSlot* m_head = nullptr;
    ZPCacheSlot* m_tail = nullptr;
    int32_t m_count = 0;
    int64_t m_total = 0;
    int32_t m_peakCount = 0;
    int64_t m_peakTotal = 0;
    Clock m_clock = nullptr;
    uint64_t m_frequency = 0;
};
