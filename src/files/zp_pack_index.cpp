/*
 * Loads an archive's header, names and index, checking each value before a later step relies on
 * it, and moves bytes within single entries. Read empties the object, then ReadChecked takes the
 * header, the region layout, the names and last the index entries, stopping at the first refusal.
 * Name searches need the name block, so they find nothing once it is released. The stream code is
 * separate: it knows only a source, an offset, a size and its own position.
 */
#include "files/zp_pack_index.h"

#include "files/zp_pack_source.h"
#include "files/zp_pack_checks.h"
#include "base/binary_io.h"
#include "kernel/zp_hash.h"

#include <cstring>

using namespace zppack_detail;

namespace {

bool ReadHeader(PackSource& source, PackFileHeader& header, CString& reason)
{
    unsigned char bytes[PACKFILE_HEADER_SIZE];
    if (source.GetSize() < PACKFILE_HEADER_SIZE)
    {
        Refuse(reason, "the file (%llu bytes) is shorter than the %u-byte header",
               (unsigned long long)source.GetSize(), PACKFILE_HEADER_SIZE);
        return false;
    }
    if (source.ReadAt(0, bytes, PACKFILE_HEADER_SIZE) != PACKFILE_HEADER_SIZE)
    {
        Refuse(reason, "the header could not be read");
        return false;
    }
    // The order of these calls is the format: version at byte 0, entry size at 16, index size at
    // 20, index offset at 24, name block size at 36, name block offset at 40, which ends exactly
    // at byte 48.
    BinaryReader in(bytes, sizeof bytes);
    in.ReadU32(header.version);
    in.Skip(12);
    in.ReadU16(header.entrySize);
    in.Skip(2);
    in.ReadU32(header.indexSize);
    in.ReadU64(header.indexOffset);
    in.Skip(4);
    in.ReadU32(header.nameBlockSize);
    in.ReadU64(header.nameBlockOffset);
    return !in.Failed();
}

// The regions the header names: inside the file, apart from each other.
bool CheckLayout(const PackFileHeader& h, uint64_t fileSize, CString& reason)
{
    if (h.version > 1)
    {
        Refuse(reason, "version %u (only 0 and 1 are read)", h.version);
        return false;
    }
    // Must precede the modulo and the divisions: an entry size of 0 stops here instead of dividing
    // by zero, and DecodeEntry can count on 32 bytes per entry.
    if (h.entrySize < PACKFILE_ENTRY_SIZE)
    {
        Refuse(reason, "index entries of %u bytes (at least %u)", h.entrySize, PACKFILE_ENTRY_SIZE);
        return false;
    }
    if (h.indexSize % h.entrySize != 0)
    {
        Refuse(reason, "an index of %u bytes is no whole number of %u-byte entries", h.indexSize, h.entrySize);
        return false;
    }
    if (h.indexSize / h.entrySize > MAX_ENTRIES)
    {
        Refuse(reason, "%u entries (at most %u are read)", h.indexSize / h.entrySize, MAX_ENTRIES);
        return false;
    }
    // Bounds the allocation in ReadChecked and keeps its nameBlockSize + 1 from wrapping to 0.
    if (h.nameBlockSize > MAX_NAME_BLOCK)
    {
        Refuse(reason, "a name block of %u bytes (at most %u are read)", h.nameBlockSize, MAX_NAME_BLOCK);
        return false;
    }
    if (!RangeInside(h.indexOffset, h.indexSize, fileSize))
    {
        Refuse(reason, "the index (%u bytes at offset %llu) runs past the end of the file (%llu bytes)", h.indexSize,
               (unsigned long long)h.indexOffset, (unsigned long long)fileSize);
        return false;
    }
    if (!RangeInside(h.nameBlockOffset, h.nameBlockSize, fileSize))
    {
        Refuse(reason, "the name block (%u bytes at offset %llu) runs past the end of the file (%llu bytes)",
               h.nameBlockSize, (unsigned long long)h.nameBlockOffset, (unsigned long long)fileSize);
        return false;
    }
    // RangesOverlap adds offset and size; the RangeInside tests above ensure that these sums
    // cannot wrap. An empty region overlaps nothing, so an index of size 0 at offset 0 passes.
    if (RangesOverlap(h.indexOffset, h.indexSize, 0, PACKFILE_HEADER_SIZE) ||
        RangesOverlap(h.nameBlockOffset, h.nameBlockSize, 0, PACKFILE_HEADER_SIZE))
    {
        Refuse(reason, "the index or the name block overlaps the header");
        return false;
    }
    if (RangesOverlap(h.indexOffset, h.indexSize, h.nameBlockOffset, h.nameBlockSize))
    {
        Refuse(reason, "the index and the name block overlap");
        return false;
    }
    return true;
}

PackFileEntry DecodeEntry(const unsigned char* bytes)
{
    PackFileEntry e{};
    BinaryReader in(bytes, PACKFILE_ENTRY_SIZE);
    in.ReadU64(e.dataOffset);
    in.ReadU32(e.dataSize);
    in.ReadU32(e.nameOffset);
    in.ReadU32(e.nameLength);
    in.ReadU32(e.attributes);
    in.ReadU64(e.reserved);
    return e;
}

} // namespace

bool PackFileIndex::Read(PackSource& source, const char* archiveName, CString* reason)
{
    Clear();
    CString why;
    if (ReadChecked(source, why))
        return true;
    // ReadChecked fills the members as it goes, so a refusal partway leaves the header, the names
    // and some entries behind; this drops them.
    Clear();
    LogRefusal(archiveName, why);
    if (reason)
        *reason = why;
    return false;
}

bool PackFileIndex::ReadChecked(PackSource& source, CString& reason)
{
    const uint64_t fileSize = source.GetSize();
    if (!ReadHeader(source, m_header, reason) || !CheckLayout(m_header, fileSize, reason))
        return false;
    const PackFileHeader& h = m_header;

    // One spare NUL, so no name can run off the block even unchecked.
    m_names.SetSize(h.nameBlockSize + 1);
    if (source.ReadAt(h.nameBlockOffset, m_names.GetData(), h.nameBlockSize) != h.nameBlockSize)
    {
        Refuse(reason, "the name block could not be read");
        return false;
    }
    m_names[h.nameBlockSize] = '\0';

    const uint32_t count = h.indexSize / h.entrySize;
    m_entries.SetSize(count);
    // The index is read a slice at a time: a long entry size must not make
    // the reader hold the whole index twice.
    uint32_t perSlice = (1u << 15) / h.entrySize ? (1u << 15) / h.entrySize : 1;
    // Entries of 32 bytes go 1024 to a slice; an entry size above 32768 divides to 0 and is read
    // one at a time. The cut to count keeps the buffer small for a short index.
    if (perSlice > count)
        perSlice = count;
    CDynamicArray<unsigned char> slice;
    slice.SetSize(perSlice * h.entrySize);
    for (uint32_t first = 0; first < count; first += perSlice)
    {
        uint32_t n = count - first < perSlice ? count - first : perSlice;
        uint32_t bytes = n * h.entrySize;
        if (source.ReadAt(h.indexOffset + uint64_t(first) * h.entrySize, slice.GetData(), bytes) != bytes)
        {
            Refuse(reason, "the index could not be read");
            return false;
        }
        for (uint32_t k = 0; k < n; ++k)
        {
            uint32_t i = first + k;
            PackFileEntry e = DecodeEntry(slice.GetData() + size_t(k) * h.entrySize);
            // Keeps the length given to memchr at 1 or more. An empty name block refuses any
            // entry, since even offset 0 lies outside it.
            if (e.nameOffset >= h.nameBlockSize)
            {
                Refuse(reason, "entry %u: name offset %u lies outside the name block (%u bytes)", i, e.nameOffset,
                       h.nameBlockSize);
                return false;
            }
            const char* name = m_names.GetData() + e.nameOffset;
            // The search ends at the block's stored size, so the spare NUL added above does not
            // count as an ending. In a 10-byte block, a name at offset 7 must have its NUL at 7, 8
            // or 9.
            const void* end = std::memchr(name, 0, h.nameBlockSize - e.nameOffset);
            uint32_t length = end ? uint32_t(static_cast<const char*>(end) - name) : 0;
            if (!end)
            {
                Refuse(reason, "entry %u: its name runs past the end of the name block", i);
                return false;
            }
            if (length > MAX_NAME_LENGTH || !IsSafePackName(name, length))
            {
                char printable[PRINTABLE_NAME_SIZE];
                PrintableName(name, length, printable);
                Refuse(reason, "entry %u: unsafe name \"%s\"", i, printable);
                return false;
            }
            if (!RangeInside(e.dataOffset, e.dataSize, fileSize))
            {
                Refuse(reason, "entry %u \"%s\": %u bytes at offset %llu run past the end of the file (%llu bytes)",
                       i, name, e.dataSize, (unsigned long long)e.dataOffset, (unsigned long long)fileSize);
                return false;
            }
            // Entries are not compared with each other, so shared data is accepted. An empty entry
            // overlaps nothing and may sit at any offset up to the file size.
            if (RangesOverlap(e.dataOffset, e.dataSize, 0, PACKFILE_HEADER_SIZE) ||
                RangesOverlap(e.dataOffset, e.dataSize, h.indexOffset, h.indexSize) ||
                RangesOverlap(e.dataOffset, e.dataSize, h.nameBlockOffset, h.nameBlockSize))
            {
                Refuse(reason, "entry %u \"%s\": its data overlaps the header, the index or the name block", i, name);
                return false;
            }
            m_entries[i] = e;
        }
    }
    return true;
}

void PackFileIndex::Clear()
{
    m_header = PackFileHeader();
    m_entries.RemoveAll();
    m_names.RemoveAll();
    m_lookup.Clear();
}

// The pointer leads into the name block, so it is good only until Clear, ReleaseNames or another
// Read.
const char* PackFileIndex::GetName(uint32_t index) const
{
    if (index >= m_entries.GetCount() || m_names.IsEmpty())
        return "";
    return m_names.GetData() + m_entries[index].nameOffset;
}

// Builds the lookup on the first call, which is why it is not const; later calls reuse it until
// the names are dropped.
int32_t PackFileIndex::Find(const char* name)
{
    if (!name || m_entries.IsEmpty() || m_names.IsEmpty())
        return -1;
    const uint32_t count = m_entries.GetCount();
    if (!m_lookup.IsBuilt())
    {
        CDynamicArray<uint32_t> hashes;
        hashes.SetSize(count);
        for (uint32_t i = 0; i < count; ++i)
            hashes[i] = ElfHashNoCase(GetName(i));
        m_lookup.Build(hashes.GetData(), count);
    }
    // Names with different hashes can share a bucket, so the text decides. Buckets run in entry
    // order: if entries 3 and 9 bear the same name, 3 is returned.
    for (uint32_t i = m_lookup.First(ElfHashNoCase(name)); i != PackNameLookup::NONE; i = m_lookup.Next(i))
        if (TextEqualNoCase(GetName(i), name))
            return static_cast<int32_t>(i);
    return -1;
}

void PackFileIndex::ReleaseNames()
{
    m_names.RemoveAll();
    m_lookup.Clear();
}

// ---- reads within one entry ----

bool PackEntryStream::Transfer(void* into, const void* from, uint32_t count, uint32_t* done)
{
    if (done)
        *done = 0;
    if (!m_source)
        return false;
    // The position never exceeds the size, so the subtraction cannot wrap. Size 100, position 90,
    // count 20 gives 10.
    uint32_t n = m_size - m_position < count ? m_size - m_position : count;
    // Checked before the pointers, so a zero count or a position at the end succeeds even with a
    // null buffer.
    if (n == 0)
        return true;
    if (!into && !from)
        return false;
    uint64_t at = m_dataOffset + m_position;
    uint32_t moved = into ? m_source->ReadAt(at, into, n) : m_source->WriteAt(at, from, n);
    m_position += moved;
    if (done)
        *done = moved;
    return moved == n;
}

bool PackEntryStream::Read(void* buffer, uint32_t count, uint32_t* bytesRead)
{
    return Transfer(buffer, nullptr, count, bytesRead);
}

bool PackEntryStream::Write(const void* buffer, uint32_t count, uint32_t* bytesWritten)
{
    return Transfer(nullptr, buffer, count, bytesWritten);
}

bool PackEntryStream::Seek(int64_t distance, int mode)
{
    int64_t base;
    switch (mode)
    {
    case PACK_SEEK_BEGIN:
        base = 0;
        break;
    case PACK_SEEK_CURRENT:
        base = m_position;
        break;
    case PACK_SEEK_END:
        base = m_size;
        break;
    default:
        return false;
    }
    // Comparing distances avoids the sum base + distance, which a huge distance could overflow.
    // With size 100 and position 30, a move of -40 is refused since -40 < -30, while +90 exceeds
    // the remaining 70 and stops at 100.
    if (distance < -base)
        return false;
    if (distance > int64_t(m_size) - base)
        m_position = m_size;
    else
        m_position = static_cast<uint32_t>(base + distance);
    return true;
}
