#pragma once
// Pack archives. Two formats share the extension ".zppack":
//
// - Packs (directory first): the game data, its patches (".zppatch"), mods and
//   maps. u32 entry count, then per entry {u32 name length with its NUL, the
//   name, u32 data size, u64 data offset}; the data lies anywhere after it.
// - Indexed archives: a 48-byte header, the data, the name block, the index of
//   32-byte (or longer) entries. The pack file system mounts them
//   (files/zp_pack_index.h).
//
// Archives come from other players' mods, so every count, length and offset
// is checked against the archive's real size before it is used. A bad archive
// is refused as a whole with the log line "Bad pack archive : <name> :
// <reason>"; a missing file is refused without one (its caller knows best).
// Names inside an archive are relative paths with '\' between folders; a name
// that is empty, absolute or holds a ".." component is refused, so no name can
// lead a reader, extractor or mount outside its folder.

#include "files/zp_pack_names.h"
#include "files/zp_pack_source.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>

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
