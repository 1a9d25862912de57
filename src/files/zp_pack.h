#pragma once
// Pack archives. Two formats share the extension ".zppack":
//
// - Packs (directory first): the game data, its patches (".zppatch"), mods and
//   maps. u32 entry count, then per entry {u32 name length with its NUL, the
//   name, u32 data size, u64 data offset}; the data lies anywhere after it.
// - Indexed archives: a 48-byte header, the data, the name block, the index of
//   32-byte (or longer) entries. The pack file system mounts them.
//
// Archives come from other players' mods, so every count, length and offset
// is checked against the archive's real size before it is used. A bad archive
// is refused as a whole with the log line "Bad pack archive : <name> :
// <reason>"; a missing file is refused without one (its caller knows best).
// Names inside an archive are relative paths with '\' between folders; a name
// that is empty, absolute or holds a ".." component is refused, so no name can
// lead a reader, extractor or mount outside its folder.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "platform/win32/win_file.h"

#include <cstdint>

// ---- where an archive's bytes come from ----

class PackSource
{
public:
    virtual ~PackSource() = default;
    // The archive's real size (a file on disk tells its size now).
    virtual uint64_t GetSize() const = 0;
    // Reads up to count bytes at offset; the bytes read (fewer at the end or
    // on an error). Safe to call from the I/O thread while the main thread
    // reads too: no shared file position.
    virtual uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t count) = 0;
    // Writes in place; sources that cannot be written give 0.
    virtual uint32_t WriteAt(uint64_t offset, const void* buffer, uint32_t count);
};

// A file on disk, opened by engine name (through the path resolver): the
// source of an archive and the loose file of the pack file system alike.
// Only regular files open; a FIFO, device or folder is refused at once.
class PackFileSource final : public PackSource
{
public:
    PackFileSource() = default;
    ~PackFileSource() override;
    PackFileSource(const PackFileSource&) = delete;
    PackFileSource& operator=(const PackFileSource&) = delete;

    // An existing regular file, read-only or read-write; false when it cannot
    // be opened.
    bool Open(const char* name, bool writable = false);
    // A file opened for writing alone is created or emptied (CREATE_ALWAYS);
    // every other open needs an existing file. Null on failure.
    static PackFileSource* OpenFile(const char* name, bool read, bool write);
    void Close();
    bool IsOpen() const { return m_file.IsOpen(); }

    // The current size (0 when it cannot be told).
    uint64_t GetSize() const override;
    bool QuerySize(uint64_t& size) const;
    uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t count) override;
    uint32_t WriteAt(uint64_t offset, const void* buffer, uint32_t count) override;

    // At the file's own position, which they move on.
    bool Read(void* buffer, uint32_t count, uint32_t* bytesRead);
    bool Write(const void* buffer, uint32_t count, uint32_t* bytesWritten);
    // method: FILE_BEGIN, FILE_CURRENT, FILE_END.
    bool Seek(int64_t distance, uint32_t method, uint64_t* position);
    bool Flush();
    // A second handle of the same open file for a background transfer
    // (closed when it cannot be made).
    OsFile Duplicate() const { return m_file.Duplicate(); }

private:
    OsFile m_file;
};

// An archive already in memory; the bytes stay the caller's.
class PackMemorySource final : public PackSource
{
public:
    PackMemorySource(const void* data, uint64_t size);

    uint64_t GetSize() const override { return m_size; }
    uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t count) override;

private:
    const unsigned char* m_data;
    uint64_t m_size;
};

// ---- names ----

// A relative path that stays inside its folder: not empty, no leading
// separator, no drive ("C:"), no component of dots only beyond ".", no
// control characters.
bool IsSafePackName(const char* name, uint32_t length);

// Finds entries by ElfHashNoCase; walks the entries of one hash bucket in
// entry order, so the first hit equals what a scan in entry order finds.
class PackNameLookup
{
public:
    static constexpr uint32_t NONE = 0xFFFFFFFFu;

    void Build(const uint32_t* hashes, uint32_t count);
    void Clear();
    bool IsBuilt() const { return !m_heads.IsEmpty(); }
    // First entry (then the next) in the bucket of the hash, or NONE; the
    // caller compares hash and name.
    uint32_t First(uint32_t hash) const;
    uint32_t Next(uint32_t entry) const { return entry < m_next.GetCount() ? m_next[entry] : NONE; }

private:
    uint32_t Bucket(uint32_t hash) const;

    CDynamicArray<uint32_t> m_heads;
    CDynamicArray<uint32_t> m_next;
    uint32_t m_shift = 32;
};

// ---- packs (directory first) ----

struct ZP_PACK_ENTRY
{
    CString name;
    uint32_t nameHash = 0; // ElfHashNoCase of the name
    uint64_t offset = 0;
    uint32_t size = 0;
};

// Smallest directory entry: length, a one-byte name, size, offset.
constexpr uint32_t PACK_MIN_DIRECTORY_ENTRY = 4 + 1 + 4 + 8;

class ZP_PACK
{
public:
    ZP_PACK() = default;
    ~ZP_PACK();
    ZP_PACK(const ZP_PACK&) = delete;
    ZP_PACK& operator=(const ZP_PACK&) = delete;

    // Opens the file read-only and reads its directory. A missing file fails
    // quietly; a bad directory fails with the log line and the reason.
    bool Open(const char* fileName, CString* reason = nullptr);
    // Reads the directory of a source the pack then owns (also on failure).
    bool Attach(PackSource* source, const char* fileName, CString* reason = nullptr);
    void Close();

    const CString& GetFileName() const { return m_fileName; }
    uint32_t GetEntryCount() const { return m_entries.GetCount(); }
    const ZP_PACK_ENTRY& GetEntry(uint32_t index) const { return m_entries[index]; }
    // Sum of all entry sizes (32 bits, wrapping as the record keeps it).
    uint32_t GetDataSize() const { return m_dataSize; }
    PackSource* GetSource() const { return m_source; }

    // First entry (in directory order) of that name without regard to case;
    // the name is used as given. -1 when none.
    int32_t FindEntry(const char* name) const;
    // Reads from an entry at a position, cut to the entry's end; the bytes
    // read. Never reads outside the entry.
    uint32_t ReadEntry(uint32_t index, uint32_t position, void* buffer, uint32_t count) const;

    uint32_t useCount = 0;

private:
    bool ReadDirectory(CString& reason);
    void BuildLookup() const;

    CString m_fileName;
    PackSource* m_source = nullptr;
    CDynamicArray<ZP_PACK_ENTRY> m_entries;
    uint32_t m_dataSize = 0;
    mutable PackNameLookup m_lookup;
};

// The packs a file service has open, shared by name with a use count, and the
// read positions (pack-entry handles) within their entries. Main thread only.
class PackTable
{
public:
    PackTable() = default;
    ~PackTable();
    PackTable(const PackTable&) = delete;
    PackTable& operator=(const PackTable&) = delete;

    // Pack id, or -1 (null name, missing file, bad pack). A pack already open
    // under the same name (any case) gets one more use.
    int32_t OpenPack(const char* fileName);
    // Drops one use; the last closes the file and frees the slot. Invalid ids
    // do nothing.
    void ClosePack(int32_t id);
    void CloseAll();
    // Empty for an invalid id.
    CString GetPackName(int32_t id) const;
    // 0 for an invalid id.
    uint32_t GetPackDataSize(int32_t id) const;
    // Empties the list, then adds every entry name in directory order.
    void ListPackFiles(int32_t id, CDynamicArray<CString>& names) const;
    // Null for an invalid id or an empty slot.
    ZP_PACK* GetPack(int32_t id) const;
    // Slots in use or empty (trailing empty slots are removed).
    uint32_t GetSlotCount() const { return m_packs.GetCount(); }

    // A new handle at position 0 on an entry; -1 when the pack id or the entry
    // index is out of range. The last released handle is reused first.
    int32_t OpenEntryHandle(int32_t packId, int32_t entryIndex);
    void ReleaseEntryHandle(int32_t handle);
    // At or past the entry's end: false, 0 bytes. Otherwise count is cut to the
    // end; without a buffer the position just moves. True when every byte the
    // caller asked for was delivered.
    bool ReadEntry(int32_t handle, void* buffer, uint32_t count, uint32_t* bytesRead);
    // Method 0 begin, 1 current, 2 end; no clamping (reads past the end fail).
    // The new position, or 0xFFFFFFFF for an invalid handle or method.
    uint32_t SeekEntry(int32_t handle, int32_t distance, uint32_t method);
    // The entry's size, or 0xFFFFFFFF for an invalid handle.
    uint32_t GetEntrySize(int32_t handle) const;
    uint32_t GetEntryPosition(int32_t handle) const;

private:
    struct EntryHandle
    {
        int32_t packId;
        int32_t entryIndex;
        uint32_t position;
    };

    const EntryHandle* FindHandle(int32_t handle) const;
    const ZP_PACK_ENTRY* HandleEntry(const EntryHandle& h) const;

    CDynamicArray<ZP_PACK*> m_packs;
    CDynamicArray<EntryHandle> m_handles;
    CDynamicArray<int32_t> m_freeHandles;
};

// ---- indexed archives ----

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
    PackSource* m_source = nullptr;
    uint64_t m_dataOffset = 0;
    uint32_t m_size = 0;
    uint32_t m_position = 0;
};
