#pragma once
// ZP_FILE_INDEX: an in-memory catalogue of game files and folders. For each
// file it keeps the folder it lies in, the pack entry that holds it (or none
// for a loose file), the path it is opened under and, optionally, the digests
// it must have. The first entry added for a name always stays, so sources are
// added in order of priority. Folder paths and names are kept in lower case.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>

class PackTable;

// MD5 then SHA-256 of one file.
struct ModDigests
{
    unsigned char bytes[48] = {};

    bool operator==(const ModDigests& other) const;
    bool operator!=(const ModDigests& other) const { return !(*this == other); }
    void Clear();
    const unsigned char* Md5() const { return bytes; }
    const unsigned char* Sha256() const { return bytes + 16; }
};

struct ZP_FILE_INDEX_ENTRY
{
    CString name;      // lower case, no path
    CString realPath;  // disk path of a loose file, "pack:entry" for a pack entry
    int32_t folderId = -1;
    int32_t position = 0;
    int32_t packId = -1;
    int32_t entryIndex = -1;
    uint8_t folderFlag = 0;
    uint8_t kind = 0;
    uint8_t hasDigests = 0;
    uint8_t marked = 0;
    ModDigests digests;
    ZP_FILE_INDEX_ENTRY* next = nullptr;  // older entry of the same folder
};

struct ZP_FILE_INDEX_FOLDER
{
    CString path;
    int32_t id = -1;
    ZP_FILE_INDEX_ENTRY* first = nullptr;  // most recently added
};

// Longest normalised folder path; longer ones are refused (empty result).
constexpr uint32_t FILE_INDEX_MAX_PATH = 1000;

// Lower case, '\' separators, no empty, "." or leading separators, ".."
// removing the component before it (kept at the start), a final '\' when not
// empty. False (and an empty out) when the result would exceed the limit.
bool NormaliseFolderPath(const char* path, CString& out);

// The text after the last '.' of a name matches one of the list (null-ended,
// no dots) without regard to case; a null list matches everything.
bool ExtensionInList(const char* name, const char* const* extensions);

struct FileIndexTables;

class ZP_FILE_INDEX
{
public:
    ZP_FILE_INDEX();
    ~ZP_FILE_INDEX();
    ZP_FILE_INDEX(const ZP_FILE_INDEX&) = delete;
    ZP_FILE_INDEX& operator=(const ZP_FILE_INDEX&) = delete;

    void Clear();

    // The folder of a normalised path, or null.
    const ZP_FILE_INDEX_FOLDER* Find(const char* normalisedPath) const;
    // Normalises the path and creates the folder when missing; -1 when the
    // path is too long.
    int32_t AddFolder(const char* path);
    // False when an entry of the same key was there already (it stays).
    bool AddEntry(const char* name, int32_t folderId, int32_t packId, int32_t entryIndex, uint8_t folderFlag,
                  uint8_t kind, const char* realPath, const ModDigests* digests);

    // Files of a disk folder (hidden ones skipped), sub-folders with recursion.
    void IndexFolder(const char* indexFolder, const char* diskFolder, uint8_t kind, const char* const* extensions,
                     bool recursive);
    // The entries of an open pack that lie under the prefix (lower case).
    void IndexPack(const PackTable& packs, int32_t packId, const char* prefix, const char* indexFolder, uint8_t kind);
    void Merge(const ZP_FILE_INDEX& other, bool markedOnly);
    bool Intersects(const ZP_FILE_INDEX& other) const;
    void MarkFolder(const char* folder, const char* const* extensions, bool recursive);
    void MarkFile(const char* folder, const char* fileName);
    void ListFolderFiles(const char* folder, const char* extension, CDynamicArray<CString>& list) const;

    // The entry of (folder id, lower-case name), file or folder; null when none.
    ZP_FILE_INDEX_ENTRY* FindEntry(int32_t folderId, const char* lowerName, uint8_t folderFlag) const;
    const ZP_FILE_INDEX_FOLDER* GetFolder(int32_t id) const;
    uint32_t GetFolderCount() const;
    uint32_t GetEntryCount() const { return m_entries.GetCount(); }
    ZP_FILE_INDEX_ENTRY* GetEntry(uint32_t i) const { return m_entries[i]; }

private:
    // The folder of a path not yet normalised (path receives the normal
    // form), or null.
    const ZP_FILE_INDEX_FOLDER* FindFolder(const char* folder, CString& path) const;

    FileIndexTables* m_tables;
    CDynamicArray<ZP_FILE_INDEX_ENTRY*> m_entries;
};
