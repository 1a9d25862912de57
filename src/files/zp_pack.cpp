/*
 * Reads directory-first pack archives, refuses malformed ones and serves reads from their entries.
 * ZP_PACK::Open wraps a file in a source and passes it to Attach, where ReadDirectory pulls the
 * directory through a windowed reader and either accepts the archive or leaves the pack closed.
 * Names are found through a hash lookup built on first use. PackTable shares open packs by file
 * name and gives out ids and handles that are array indexes, so slots are blanked and reused,
 * never shifted.
 */
#include "files/zp_pack.h"

#include "files/zp_pack_checks.h"
#include "base/binary_io.h"
#include "kernel/zp_hash.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

using namespace zppack_detail;

namespace {

// Hands out the directory piece by piece from a window over the source, so a
// directory of any length is read in a few large reads.
class DirectoryReader
{
public:
    explicit DirectoryReader(PackSource& source) : m_source(source), m_fileSize(source.GetSize()) {}

    // The next count bytes, or null when the file ends before them.
    const unsigned char* Take(uint32_t count)
    {
        // The pointer stays good only until the next Take, because a refill moves or replaces the
        // window. ReadDirectory therefore finishes with one record before asking for another.
        if (m_end - m_begin < count && !Fill(count))
            return nullptr;
        const unsigned char* p = m_window.GetData() + m_begin;
        m_begin += count;
        m_offset += count;
        return p;
    }
    uint64_t GetOffset() const { return m_offset; }
    uint64_t GetRemaining() const { return m_fileSize - m_offset; }

private:
    // Below the heap's large-block size.
    static constexpr uint32_t WINDOW = 1u << 15;

    // Bytes not yet taken move to the front and one read appends after them. m_offset is the file
    // position of m_begin, so that read starts at m_offset + kept. With 8 bytes kept and 7240 left
    // in the file, a 32768-byte window asks for 7232.
    bool Fill(uint32_t count)
    {
        if (count > GetRemaining())
            return false;
        uint32_t kept = m_end - m_begin;
        // No larger than the rest of the file: small packs stay small.
        uint64_t rest = GetRemaining();
        uint32_t capacity = rest < WINDOW ? static_cast<uint32_t>(rest) : WINDOW;
        if (capacity < count)
            capacity = count;
        if (m_window.GetCount() < capacity)
        {
            CDynamicArray<unsigned char> larger;
            larger.SetSize(capacity);
            if (kept)
                std::memcpy(larger.GetData(), m_window.GetData() + m_begin, kept);
            m_window = static_cast<CDynamicArray<unsigned char>&&>(larger);
        }
        else if (kept)
            std::memmove(m_window.GetData(), m_window.GetData() + m_begin, kept);
        m_begin = 0;
        m_end = kept;
        uint64_t wanted = m_window.GetCount() - kept;
        if (wanted > GetRemaining() - kept)
            wanted = GetRemaining() - kept;
        uint32_t got = m_source.ReadAt(m_offset + kept, m_window.GetData() + kept, static_cast<uint32_t>(wanted));
        m_end += got;
        return m_end >= count;
    }

    PackSource& m_source;
    uint64_t m_fileSize;
    uint64_t m_offset = 0;
    CDynamicArray<unsigned char> m_window;
    uint32_t m_begin = 0;
    uint32_t m_end = 0;
};

// Every byte after the directory must be some entry's data: a file that is
// something else (an indexed archive, which may begin with four zero bytes)
// must not pass for a pack with an empty or short directory.
bool AccountsForWholeFile(const CDynamicArray<ZP_PACK_ENTRY>& entries, uint64_t directoryEnd, uint64_t fileSize,
                          CString& reason)
{
    std::vector<std::pair<uint64_t, uint64_t>> ranges; // offset, end
    ranges.reserve(entries.GetCount());
    for (const ZP_PACK_ENTRY& entry : entries)
        if (entry.size)
            ranges.emplace_back(entry.offset, entry.offset + entry.size);
    std::sort(ranges.begin(), ranges.end());
    // Walks the sorted ranges and pushes the covered end forward, stopping at the first gap. The
    // maximum matters when one range lies inside another: with the directory ending at 40 and data
    // at 40-100, 50-60 and 100-120, covered goes 100, 100, 120.
    uint64_t covered = directoryEnd;
    for (const auto& range : ranges)
    {
        if (range.first > covered)
            break;
        covered = std::max(covered, range.second);
    }
    if (covered >= fileSize)
        return true;
    uint64_t gapEnd = fileSize;
    for (const auto& range : ranges)
        if (range.first > covered)
        {
            gapEnd = range.first;
            break;
        }
    Refuse(reason, "bytes %llu to %llu of the file (%llu bytes) belong to no entry", (unsigned long long)covered,
           (unsigned long long)gapEnd, (unsigned long long)fileSize);
    return false;
}

} // namespace

ZP_PACK::~ZP_PACK()
{
    Close();
}

bool ZP_PACK::Open(const char* fileName, CString* reason)
{
    Close();
    auto* file = new PackFileSource;
    if (!file->Open(fileName))
    {
        delete file;
        if (reason)
            *reason = "cannot open the file";
        return false;
    }
    return Attach(file, fileName, reason);
}

// The old source is deleted before the new one is stored, so a caller must not pass the source the
// pack already holds.
bool ZP_PACK::Attach(PackSource* source, const char* fileName, CString* reason)
{
    Close();
    m_source = source;
    m_fileName = fileName;
    CString why;
    if (source && ReadDirectory(why))
        return true;
    if (!source)
        why = "no source";
    LogRefusal(fileName, why);
    if (reason)
        *reason = why;
    Close();
    return false;
}

// Also runs on a pack that is already closed. The size sum must return to 0 because ReadDirectory
// adds to it, and the lookup must be cleared or FindEntry would search the old entries.
void ZP_PACK::Close()
{
    delete m_source;
    m_source = nullptr;
    m_fileName.Release();
    m_entries.RemoveAll();
    m_dataSize = 0;
    m_lookup.Clear();
}

// Works in two passes: the first reads names, sizes and offsets, the second checks the data
// ranges, which has to wait because the directory's end is known only after its last entry.
bool ZP_PACK::ReadDirectory(CString& reason)
{
    DirectoryReader in(*m_source);
    const uint64_t fileSize = m_source->GetSize();
    const unsigned char* p = in.Take(4);
    if (!p)
    {
        Refuse(reason, "the file (%llu bytes) is too short for an entry count", (unsigned long long)fileSize);
        return false;
    }
    uint32_t count = LoadU32LE(p);
    // Limits the count before the array is sized by it. Each entry takes at least 17 bytes, so 340
    // bytes after the count allow 20 entries at most.
    if (count > in.GetRemaining() / PACK_MIN_DIRECTORY_ENTRY || count > MAX_ENTRIES)
    {
        Refuse(reason, "%u entries cannot fit a file of %llu bytes", count, (unsigned long long)fileSize);
        return false;
    }
    m_entries.SetSize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        p = in.Take(4);
        if (!p)
        {
            Refuse(reason, "entry %u: the directory ends inside it", i);
            return false;
        }
        uint32_t length = LoadU32LE(p);
        if (length == 0)
        {
            Refuse(reason, "entry %u: name length 0", i);
            return false;
        }
        // The 12 bytes are the size and offset after the name. Length is compared with the rest
        // first, so the subtraction cannot wrap; with 20 bytes left, length 8 passes this test and
        // 9 is refused.
        if (length > MAX_NAME_LENGTH || length > in.GetRemaining() || in.GetRemaining() - length < 12)
        {
            Refuse(reason, "entry %u: name length %u runs past the end of the file", i, length);
            return false;
        }
        const unsigned char* record = in.Take(length + 12);
        if (!record)
        {
            Refuse(reason, "entry %u: the file could not be read", i);
            return false;
        }
        BinaryReader fields(record, length + 12);
        const char* name = reinterpret_cast<const char*>(fields.ReadSpan(length));
        // The last name byte is the terminator, whatever the file holds there.
        uint32_t nameLength = length - 1;
        // A NUL inside the name would make the hash below, taken from the text up to its NUL,
        // cover less than the name checked here.
        if (std::memchr(name, 0, nameLength) || !IsSafePackName(name, nameLength))
        {
            char printable[PRINTABLE_NAME_SIZE];
            PrintableName(name, nameLength, printable);
            Refuse(reason, "entry %u: unsafe name \"%s\"", i, printable);
            return false;
        }
        ZP_PACK_ENTRY& entry = m_entries[i];
        entry.name.Assign(nameLength, name);
        entry.nameHash = ElfHashNoCase(entry.name.GetText());
        fields.ReadU32(entry.size);
        fields.ReadU64(entry.offset);
    }
    const uint64_t directoryEnd = in.GetOffset();
    for (uint32_t i = 0; i < count; ++i)
    {
        const ZP_PACK_ENTRY& entry = m_entries[i];
        if (!RangeInside(entry.offset, entry.size, fileSize))
        {
            Refuse(reason, "entry %u \"%s\": %u bytes at offset %llu run past the end of the file (%llu bytes)", i,
                   entry.name.GetText(), entry.size, (unsigned long long)entry.offset, (unsigned long long)fileSize);
            return false;
        }
        if (RangesOverlap(entry.offset, entry.size, 0, directoryEnd))
        {
            Refuse(reason, "entry %u \"%s\": its data overlaps the directory", i, entry.name.GetText());
            return false;
        }
        m_dataSize += entry.size;
    }
    // With no entries, a file of just the 4 count bytes passes as an empty pack, and one with more
    // bytes after them is refused.
    return AccountsForWholeFile(m_entries, directoryEnd, fileSize, reason);
}

// Runs on the first FindEntry after the directory is read, which is why m_lookup is mutable. Hash
// i belongs to entry i, so the numbers the lookup returns are entry indexes.
void ZP_PACK::BuildLookup() const
{
    CDynamicArray<uint32_t> hashes;
    hashes.SetSize(m_entries.GetCount());
    for (uint32_t i = 0; i < m_entries.GetCount(); ++i)
        hashes[i] = m_entries[i].nameHash;
    m_lookup.Build(hashes.GetData(), hashes.GetCount());
}

int32_t ZP_PACK::FindEntry(const char* name) const
{
    if (!name || m_entries.IsEmpty())
        return -1;
    if (!m_lookup.IsBuilt())
        BuildLookup();
    uint32_t hash = ElfHashNoCase(name);
    for (uint32_t i = m_lookup.First(hash); i != PackNameLookup::NONE; i = m_lookup.Next(i))
    {
        const ZP_PACK_ENTRY& entry = m_entries[i];
        // One bucket can hold different hashes, and different names can share a hash, so the cheap
        // hash test comes first and the name decides.
        if (entry.nameHash == hash && entry.name.EqualNoCase(name))
            return static_cast<int32_t>(i);
    }
    return -1;
}

uint32_t ZP_PACK::ReadEntry(uint32_t index, uint32_t position, void* buffer, uint32_t count) const
{
    if (index >= m_entries.GetCount() || !m_source || !buffer)
        return 0;
    const ZP_PACK_ENTRY& entry = m_entries[index];
    if (position >= entry.size)
        return 0;
    if (count > entry.size - position)
        count = entry.size - position;
    return m_source->ReadAt(entry.offset + position, buffer, count);
}

// ---- the table of open packs ----

PackTable::~PackTable()
{
    CloseAll();
}

int32_t PackTable::OpenPack(const char* fileName)
{
    if (!fileName)
        return -1;
    // The search goes on past an empty slot, since the same name may be open in a later one. With
    // slots A, empty, C, opening C returns 2 and opening D fills slot 1.
    int32_t emptySlot = -1;
    for (uint32_t i = 0; i < m_packs.GetCount(); ++i)
    {
        ZP_PACK* pack = m_packs[i];
        if (!pack)
        {
            if (emptySlot < 0)
                emptySlot = static_cast<int32_t>(i);
            continue;
        }
        if (pack->GetFileName().EqualNoCase(fileName))
        {
            ++pack->useCount;
            return static_cast<int32_t>(i);
        }
    }
    auto* pack = new ZP_PACK;
    if (!pack->Open(fileName))
    {
        delete pack;
        return -1;
    }
    pack->useCount = 1;
    if (emptySlot >= 0)
    {
        m_packs[static_cast<uint32_t>(emptySlot)] = pack;
        return emptySlot;
    }
    if (!m_packs.IsGrowable())
        m_packs.Reserve(8);
    m_packs.Add(pack);
    return static_cast<int32_t>(m_packs.GetCount() - 1);
}

// Ids are slot indexes, so a pack closed in the middle leaves a null slot and the other ids stay
// valid. Closing C in A, empty, C trims the table to one slot.
void PackTable::ClosePack(int32_t id)
{
    ZP_PACK* pack = GetPack(id);
    if (!pack || --pack->useCount > 0)
        return;
    delete pack;
    m_packs[static_cast<uint32_t>(id)] = nullptr;
    uint32_t count = m_packs.GetCount();
    while (count > 0 && !m_packs[count - 1])
        --count;
    m_packs.SetSize(count);
}

void PackTable::CloseAll()
{
    for (ZP_PACK* pack : m_packs)
        delete pack;
    m_packs.RemoveAll();
    m_handles.RemoveAll();
    m_freeHandles.RemoveAll();
}

ZP_PACK* PackTable::GetPack(int32_t id) const
{
    if (id < 0 || static_cast<uint32_t>(id) >= m_packs.GetCount())
        return nullptr;
    return m_packs[static_cast<uint32_t>(id)];
}

CString PackTable::GetPackName(int32_t id) const
{
    ZP_PACK* pack = GetPack(id);
    return pack ? pack->GetFileName() : CString();
}

uint32_t PackTable::GetPackDataSize(int32_t id) const
{
    ZP_PACK* pack = GetPack(id);
    return pack ? pack->GetDataSize() : 0;
}

void PackTable::ListPackFiles(int32_t id, CDynamicArray<CString>& names) const
{
    names.RemoveAll();
    ZP_PACK* pack = GetPack(id);
    if (!pack)
        return;
    names.SetSize(pack->GetEntryCount());
    for (uint32_t i = 0; i < pack->GetEntryCount(); ++i)
        names[i] = pack->GetEntry(i).name;
}

int32_t PackTable::OpenEntryHandle(int32_t packId, int32_t entryIndex)
{
    ZP_PACK* pack = GetPack(packId);
    if (!pack || entryIndex < 0 || static_cast<uint32_t>(entryIndex) >= pack->GetEntryCount())
        return -1;
    EntryHandle fresh{packId, entryIndex, 0};
    if (!m_freeHandles.IsEmpty())
    {
        // The free list works as a stack: after releasing 2 and then 5, the next two opens return
        // 5 and 2.
        int32_t handle = m_freeHandles[m_freeHandles.GetCount() - 1];
        m_freeHandles.SetSize(m_freeHandles.GetCount() - 1);
        m_handles[static_cast<uint32_t>(handle)] = fresh;
        return handle;
    }
    if (!m_handles.IsGrowable())
        m_handles.Reserve(16);
    m_handles.Add(fresh);
    return static_cast<int32_t>(m_handles.GetCount() - 1);
}

// packId -1 marks a released handle, so a second release stops at FindHandle. Otherwise the number
// would enter the free list twice and two callers would share one position.
void PackTable::ReleaseEntryHandle(int32_t handle)
{
    if (!FindHandle(handle))
        return;
    m_handles[static_cast<uint32_t>(handle)].packId = -1;
    if (!m_freeHandles.IsGrowable())
        m_freeHandles.Reserve(16);
    m_freeHandles.Add(handle);
}

const PackTable::EntryHandle* PackTable::FindHandle(int32_t handle) const
{
    if (handle < 0 || static_cast<uint32_t>(handle) >= m_handles.GetCount())
        return nullptr;
    const EntryHandle& h = m_handles[static_cast<uint32_t>(handle)];
    return h.packId < 0 ? nullptr : &h;
}

// Looks the pack up by id on every call, so a handle whose pack slot is empty gives null and not a
// stale pointer.
const ZP_PACK_ENTRY* PackTable::HandleEntry(const EntryHandle& h) const
{
    ZP_PACK* pack = GetPack(h.packId);
    if (!pack || h.entryIndex < 0 || static_cast<uint32_t>(h.entryIndex) >= pack->GetEntryCount())
        return nullptr;
    return &pack->GetEntry(static_cast<uint32_t>(h.entryIndex));
}

bool PackTable::ReadEntry(int32_t handle, void* buffer, uint32_t count, uint32_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    const EntryHandle* found = FindHandle(handle);
    const ZP_PACK_ENTRY* entry = found ? HandleEntry(*found) : nullptr;
    if (!entry)
        return false;
    EntryHandle& h = m_handles[static_cast<uint32_t>(handle)];
    uint32_t asked = count;
    // The sum is taken in 64 bits because SeekEntry can leave the position near the top of 32
    // bits. Reading 20 at 90 of a 100-byte entry delivers 10, moves to 100 and returns false,
    // since 10 is not the 20 asked for.
    if (uint64_t(h.position) + count > entry->size)
    {
        if (h.position >= entry->size)
            return false;
        count = entry->size - h.position;
    }
    uint32_t done = count;
    if (buffer)
        done = GetPack(h.packId)->ReadEntry(static_cast<uint32_t>(h.entryIndex), h.position, buffer, count);
    h.position += done;
    if (bytesRead)
        *bytesRead = done;
    return done == asked;
}

uint32_t PackTable::SeekEntry(int32_t handle, int32_t distance, uint32_t method)
{
    const EntryHandle* found = FindHandle(handle);
    const ZP_PACK_ENTRY* entry = found ? HandleEntry(*found) : nullptr;
    if (!entry || method > 2)
        return 0xFFFFFFFFu;
    EntryHandle& h = m_handles[static_cast<uint32_t>(handle)];
    uint32_t base = method == 0 ? 0 : method == 1 ? h.position : entry->size;
    // A negative distance works through unsigned wrapping: -10 from 100 gives 90. From 5 it gives
    // 4294967291, which lies past the end of a small entry, so the next read fails.
    h.position = base + static_cast<uint32_t>(distance);
    return h.position;
}

uint32_t PackTable::GetEntrySize(int32_t handle) const
{
    const EntryHandle* h = FindHandle(handle);
    const ZP_PACK_ENTRY* entry = h ? HandleEntry(*h) : nullptr;
    return entry ? entry->size : 0xFFFFFFFFu;
}

// Checks the handle but not its pack, so the position can still be read after the pack is closed;
// an invalid handle looks like one at the start.
uint32_t PackTable::GetEntryPosition(int32_t handle) const
{
    const EntryHandle* h = FindHandle(handle);
    return h ? h->position : 0;
}
