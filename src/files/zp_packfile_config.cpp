/*
 * Loads the pack settings from an ini file and runs the content cache that such limits steer. The
 * profile readers fill a ZPPackConfig and set rule flags in the extension table, while ZPFileCache
 * keeps its slots in a doubly linked list in creation order. Reserve evicts other slots until a
 * buffer fits, Store or Write puts bytes into it, and Read serves them and updates the frequency
 * by which the next victim is chosen. Buffers are released through Drop, so that m_count and
 * m_total stay in step with the slots that hold data.
 */
#include "files/zp_packfile_config.h"

#include "files/zp_perf_log.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "platform/win32/win_profile.h"
#include "platform/win32/win_time.h"

#include <cstring>

namespace {

int32_t ReadInt(const char* iniName, const char* key, int32_t defaultValue)
{
    // The API returns an unsigned value: -1 comes back as 0xFFFFFFFF and the cast restores it,
    // which the cache limits need to mean "no limit".
    return static_cast<int32_t>(GetPrivateProfileIntA("common", key, defaultValue, iniName));
}

void ReadLines(const char* iniName, const char* section, CDynamicArray<CString>& lines)
{
    char buffer[PACKFILE_SECTION_BUFFER];
    DWORD length = GetPrivateProfileSectionA(section, buffer, sizeof buffer, iniName);
    if (length == sizeof buffer - 2)
        LogWarning("Io: section [%s] of \"%s\" is longer than %u bytes; the rest is not read", section, iniName,
                   PACKFILE_SECTION_BUFFER);
    // The call returns lines that each end in a null, with one more null after the last, so an
    // empty string ends the walk and an empty section adds nothing.
    for (const char* line = buffer; *line; line += std::strlen(line) + 1)
        lines.Add(CString(line));
}

bool IsWordBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

void ApplyRule(const char* iniName, const char* key, uint32_t flag, ZPExtStatsTable& table)
{
    char list[PACKFILE_EXTENSION_LIST_BUFFER];
    GetPrivateProfileStringA("Common", key, "", list, sizeof list, iniName);
    const char* p = list;
    while (*p)
    {
        while (IsWordBlank(*p))
            ++p;
        const char* start = p;
        while (*p && !IsWordBlank(*p))
            ++p;
        // Reached after trailing blanks: the outer test then meets the terminator, and no empty
        // word is turned into a "." record.
        if (p == start)
            continue;
        CString word(start, p);
        if (word.GetText()[0] != '.')
            word.Insert(0, ".");
        // "tga .dds" marks ".tga" and ".dds". The OR keeps a flag that the other rule list has
        // already set.
        table.FindOrAdd(word.GetText())->ruleFlags |= flag;
    }
}

uint64_t CounterNow()
{
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return uint64_t(now.QuadPart);
}

} // namespace

void ReadPackConfig(const char* iniName, ZPPackConfig& config)
{
    config.enableExternalFS = ReadInt(iniName, "EnableExternalFS", 1) != 0;
    config.externalFSOnTop = ReadInt(iniName, "ExternalFSOnTop", 1) != 0;
    ZPCacheLimits limits;
    limits.enabled = ReadInt(iniName, "CacheEnable", 0) != 0;
    if (limits.enabled)
    {
        limits.maxCount = ReadInt(iniName, "CacheMaxCount", -1);
        limits.maxSize = ReadInt(iniName, "CacheMaxSize", -1);
        limits.maxFileSize = ReadInt(iniName, "CacheMaxFileSize", -1);
        limits.minFileSize = ReadInt(iniName, "CacheMinFileSize", -1);
    }
    config.cache = limits;
    // ReadLines appends, so without clearing, a second read into the same config would repeat the
    // lines.
    config.precache.RemoveAll();
    config.packfiles.RemoveAll();
    ReadLines(iniName, "precache", config.precache);
    ReadLines(iniName, "packfiles", config.packfiles);
}

void ReadExtensionRules(const char* iniName, ZPExtStatsTable& table)
{
    ApplyRule(iniName, "ByExt-NoExtFS", ZP_EXT_RULE_NO_LOOSE_FILES, table);
    ApplyRule(iniName, "ByExt-NoIntFS", ZP_EXT_RULE_NO_ARCHIVES, table);
}

// ---- content cache ----

ZPFileCache::~ZPFileCache()
{
    // DestroySlot moves m_head on to the next slot, which is what ends this loop.
    while (m_head)
        DestroySlot(m_head);
}

void ZPFileCache::Configure(const ZPCacheLimits& limits)
{
    m_limits = limits.enabled ? limits : ZPCacheLimits();
}

void ZPFileCache::SetClock(Clock clock, uint64_t frequency)
{
    m_clock = clock;
    m_frequency = frequency;
}

ZPCacheSlot* ZPFileCache::CreateSlot()
{
    auto* slot = new ZPCacheSlot;
    slot->owner = this;
    slot->previous = m_tail;
    if (m_tail)
        m_tail->next = slot;
    else
        m_head = slot;
    m_tail = slot;
    return slot;
}

void ZPFileCache::DestroySlot(ZPCacheSlot* slot)
{
    if (!slot || slot->owner != this)
        return;
    Drop(slot);
    (slot->previous ? slot->previous->next : m_head) = slot->next;
    (slot->next ? slot->next->previous : m_tail) = slot->previous;
    delete slot;
}

bool ZPFileCache::Fits(uint32_t extraSlots, uint64_t extraBytes) const
{
    // The sums are 64-bit, so values near the 32-bit limit cannot wrap. With maxCount 4 and 3
    // slots held, one more fits (4 <= 4).
    bool countFits = m_limits.maxCount < 0 || int64_t(m_count) + extraSlots <= m_limits.maxCount;
    bool sizeFits = m_limits.maxSize < 0 || uint64_t(m_total) + extraBytes <= uint64_t(m_limits.maxSize);
    return countFits && sizeFits;
}

ZPCacheSlot* ZPFileCache::FindVictim(const ZPCacheSlot* keep) const
{
    ZPCacheSlot* victim = nullptr;
    // A slot read no more than once still has frequency 0 and goes before any with a positive
    // rate. Skipping keep stops Reserve from freeing the slot it is growing.
    for (ZPCacheSlot* slot = m_head; slot; slot = slot->next)
        if (slot != keep && slot->data && (!victim || slot->frequency < victim->frequency))
            victim = slot;
    return victim;
}

bool ZPFileCache::Reserve(ZPCacheSlot* slot, uint32_t size)
{
    if (!slot || slot->owner != this)
        return false;
    if (Holds(slot, size))
        return true;
    // A file larger than maxSize is turned away here, before the loop below could evict other
    // slots for something that can never fit. A disabled cache has no limits set, so it passes on
    // to the failure below.
    if ((m_limits.maxFileSize >= 0 && size > uint32_t(m_limits.maxFileSize)) ||
        (m_limits.minFileSize >= 0 && size < uint32_t(m_limits.minFileSize)) ||
        (m_limits.maxSize >= 0 && size > uint32_t(m_limits.maxSize)))
        return true;
    if (!m_limits.enabled || size == 0)
        return false;
    // A slot that grows keeps its place in the count and its old bytes in the
    // total; room is made before the buffer grows, so a failure changes nothing.
    uint32_t extraSlots = slot->data ? 0 : 1;
    // Holds was false, so existing data is smaller than size and the subtraction cannot wrap:
    // growing from 100 to 150 bytes asks for 0 slots and 50 bytes.
    uint64_t extraBytes = size - (slot->data ? slot->size : 0);
    while (!Fits(extraSlots, extraBytes))
    {
        ZPCacheSlot* victim = FindVictim(slot);
        if (!victim)
            return false;
        Drop(victim);
    }
    slot->data = static_cast<unsigned char*>(MemRealloc(size, slot->data));
    m_total += int64_t(extraBytes);
    m_count += int32_t(extraSlots);
    slot->size = size;
    if (m_count > m_peakCount)
        m_peakCount = m_count;
    if (m_total > m_peakTotal)
        m_peakTotal = m_total;
    return true;
}

uint32_t ZPFileCache::Read(ZPCacheSlot* slot, uint32_t offset, void* buffer, uint32_t count)
{
    if (!slot || !slot->data)
        return 0;
    uint32_t n = offset < slot->size ? slot->size - offset : 0;
    if (n > count)
        n = count;
    if (n && buffer)
        std::memcpy(buffer, slot->data + offset, n);

    uint64_t now = m_clock ? m_clock() : CounterNow();
    slot->lastAccess = now;
    if (slot->firstAccess == 0)
        slot->firstAccess = now;
    // Reads in the same tick as the first are not counted, which also keeps the divisor above
    // zero. At 1000 ticks per second, reads at ticks 5000 and 5500 give accessCount 1 and 1 * 1000
    // / 500 = 2 per second.
    if (slot->lastAccess != slot->firstAccess)
    {
        ++slot->accessCount;
        uint64_t frequency = m_clock ? m_frequency : 0;
        if (!frequency)
        {
            LARGE_INTEGER f{};
            QueryPerformanceFrequency(&f);
            frequency = uint64_t(f.QuadPart);
        }
        // Accesses per second: per tick, an integer would be 0 for every slot.
        unsigned __int128 scaled = (unsigned __int128)slot->accessCount * frequency;
        uint64_t elapsed = slot->lastAccess - slot->firstAccess;
        scaled /= elapsed;
        slot->frequency = scaled > ~uint64_t(0) ? ~uint64_t(0) : uint64_t(scaled);
    }
    return n;
}

void ZPFileCache::Write(ZPCacheSlot* slot, uint32_t offset, const void* buffer, uint32_t count)
{
    if (!slot || !slot->data || !count)
        return;
    // The sum is widened so it cannot wrap. With 100 bytes held, 20 bytes at offset 90 reach 110
    // and drop the slot.
    if (uint64_t(offset) + count > slot->size)
    {
        Drop(slot);
        return;
    }
    std::memcpy(slot->data + offset, buffer, count);
}

void ZPFileCache::Store(ZPCacheSlot* slot, const void* bytes, uint32_t size)
{
    if (!Holds(slot, size))
        return;
    std::memcpy(slot->data, bytes, size);
    // The slot may have been reserved larger: storing 80 bytes in a slot of 100 lowers the total
    // by 20, though the allocation keeps its size.
    m_total -= int64_t(slot->size - size);
    slot->size = size;
}

// The slot stays in the list with its access times and count, so contents loaded into it later are
// still ranked by the earlier reads.
void ZPFileCache::Drop(ZPCacheSlot* slot)
{
    if (!slot || !slot->data)
        return;
    MemFree(slot->data);
    slot->data = nullptr;
    m_total -= slot->size;
    m_count -= 1;
    slot->size = 0;
}
