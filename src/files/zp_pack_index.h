#pragma once
// Indexed archives: a 48-byte header, the data, the name block, the index of
// 32-byte (or longer) entries; the pack file system mounts them. The index is
// checked as a whole before use (see files/zp_pack.h for the refusal), and a
// stream reads one entry without ever leaving it.

#include "files/zp_pack_names.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>

class PackSource;

constexpr uint32_t PACKFILE_HEADER_SIZE = 48;
constexpr uint32_t PACKFILE_ENTRY_SIZE = 32;
constexpr uint32_t PACKFILE_VERSION = 1;

struct PackFileHeader
{
    uint32_t version = 0;
    uint16_t entrySize = 0;
    uint32_t indexSize = 0;
    uint64_t indexOffset = 0;
    uint32_t nameBlockSize = 0;
    uint64_t nameBlockOffset = 0;
};

// The first 32 bytes of an index entry; a longer entry's tail is ignored.
struct PackFileEntry
{
    uint64_t dataOffset;
    uint32_t dataSize;
    uint32_t nameOffset;  // within the name block
    uint32_t nameLength;  // as stored; the name's NUL is what counts
    uint32_t attributes;  // Win32 file attributes
    uint64_t reserved;
};

static_assert(sizeof(PackFileEntry) == PACKFILE_ENTRY_SIZE, "index entries keep their 32 bytes");

// Header and index of an indexed archive, read and checked as a whole: the
// index and the name block lie inside the archive and apart from the header
// and from each other, every entry's data lies inside the archive and clear of
// them, every name offset lies inside the name block with the name's NUL
// after it, and every name is safe.
class PackFileIndex
{
public:
    // False (and the log line) when any check fails; the index is then empty.
    bool Read(PackSource& source, const char* archiveName, CString* reason = nullptr);
    void Clear();

    const PackFileHeader& GetHeader() const { return m_header; }
    uint32_t GetCount() const { return m_entries.GetCount(); }
    const PackFileEntry& GetEntry(uint32_t index) const { return m_entries[index]; }
    const PackFileEntry* GetEntries() const { return m_entries.GetData(); }
    // The entry's name; "" past the end or after ReleaseNames.
    const char* GetName(uint32_t index) const;
    // The entry of that name without regard to case, first in index order;
    // -1 when none.
    int32_t Find(const char* name);
    // Frees the name block once a mount has taken the names; entries stay.
    void ReleaseNames();

private:
    bool ReadChecked(PackSource& source, CString& reason);

    PackFileHeader m_header;
    CDynamicArray<PackFileEntry> m_entries;
    CDynamicArray<char> m_names;
    PackNameLookup m_lookup;
};

// ZPFile's seek modes.
constexpr int PACK_SEEK_BEGIN = 1;
constexpr int PACK_SEEK_CURRENT = 2;
constexpr int PACK_SEEK_END = 3;

// A read position inside one entry of an archive. Positions run from 0 to the
// size, the end included: a read at the end delivers nothing, never the last
// byte again.
class PackEntryStream
{
public:
    PackEntryStream() = default;
    PackEntryStream(PackSource* source, uint64_t dataOffset, uint32_t size)
        : m_source(source), m_dataOffset(dataOffset), m_size(size)
    {
    }

    // Cuts count to what remains; true unless the archive read failed (0 bytes
    // at the end is a success).
    bool Read(void* buffer, uint32_t count, uint32_t* bytesRead);
    // Overwrites in place, cut to the end; the entry never grows.
    bool Write(const void* buffer, uint32_t count, uint32_t* bytesWritten);
    // Targets past the end stop at the end; a target before the beginning or
    // an unknown mode fails and keeps the position.
    bool Seek(int64_t distance, int mode);

    uint32_t Tell() const { return m_position; }
    uint32_t GetSize() const { return m_size; }
    uint64_t GetDataOffset() const { return m_dataOffset; }

private:
    // Read (into, from null) or Write (from): the steps both share.
    bool Transfer(void* into, const void* from, uint32_t count, uint32_t* done);

    PackSource* m_source = nullptr;
    uint64_t m_dataOffset = 0;
    uint32_t m_size = 0;
    uint32_t m_position = 0;
};
