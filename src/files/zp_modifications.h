#pragma once
// ZP_MODIFICATIONS decides which file every game-data name stands for. Load
// builds the game-data index from the mods and maps the user selected, the
// loose files of the game-data folders, the patch packs, the base packs and
// the language pack, in that order of priority; each mod and map is checked
// against the "index" file inside its pack. Afterwards LookupFile resolves
// names for the file service and FindFiles lists game-data folders from memory.
//
// Mod and map packs come from other players: every index is read within its
// pack's checked bounds, a damaged one is reported and left out, and a mod
// name that could lead outside its folder is refused.

#include "files/zp_file_index.h"
#include "kernel/zp_array.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_string.h"

#include <cstdint>

class PackTable;

enum ModType : int32_t
{
    MOD_TYPE_MOD = 0,
    MOD_TYPE_MAP = 1,
    MOD_TYPE_MAIN = 2,
};

// Largest index file read whole (stored form).
constexpr uint32_t MOD_INDEX_MAX_SIZE = 16u << 20;

struct ModRecord
{
    UUID uuid = {};
    ModDigests digests;
    CString name;
    CString fileName;  // the pack's file name without folder and extension
    uint32_t dataSize = 0;
};

struct ModIndexFile
{
    CString path;
    ModDigests digests;
};

// An index file as read: its own digests and what it lists.
struct ModIndexRecord
{
    CString name;
    UUID uuid = {};
    int32_t type = -1;
    ModDigests digests;
    CDynamicArray<ModIndexFile> files;
};

// One result of MatchRequiredMods. Status: 0 same mod, 1 the peer's mod is in
// the local mods folder but not active, 2 only active here, 3 missing here,
// 4 same mod with other digests.
struct ModMatch
{
    CString name;
    CString fileName;
    UUID uuid = {};
    int32_t status = 0;
};

// What the manager asks of the file service. A PackTable-backed one is given
// below; the file service passes its own pack table.
class ModFileAccess
{
public:
    virtual ~ModFileAccess() = default;
    virtual int32_t OpenPack(const char* fileName) = 0;
    virtual void ClosePack(int32_t id) = 0;
    virtual CString GetPackName(int32_t id) const = 0;
    virtual uint32_t GetPackDataSize(int32_t id) const = 0;
    virtual const PackTable& GetPacks() const = 0;
    // The whole entry, at most limit bytes; false when missing or larger.
    virtual bool ReadPackEntry(int32_t id, const char* entryName, uint32_t limit,
                               CDynamicArray<unsigned char>& bytes) = 0;
    // A whole file by engine name, at most limit bytes.
    virtual bool ReadWholeFile(const char* name, uint32_t limit, CDynamicArray<unsigned char>& bytes) = 0;
};

class PackTableFileAccess final : public ModFileAccess
{
public:
    explicit PackTableFileAccess(PackTable& packs) : m_packs(packs) {}
    int32_t OpenPack(const char* fileName) override;
    void ClosePack(int32_t id) override;
    CString GetPackName(int32_t id) const override;
    uint32_t GetPackDataSize(int32_t id) const override;
    const PackTable& GetPacks() const override { return m_packs; }
    bool ReadPackEntry(int32_t id, const char* entryName, uint32_t limit,
                       CDynamicArray<unsigned char>& bytes) override;
    bool ReadWholeFile(const char* name, uint32_t limit, CDynamicArray<unsigned char>& bytes) override;

private:
    PackTable& m_packs;
};

class ZP_MODIFICATIONS
{
public:
    ZP_MODIFICATIONS();
    ~ZP_MODIFICATIONS();
    ZP_MODIFICATIONS(const ZP_MODIFICATIONS&) = delete;
    ZP_MODIFICATIONS& operator=(const ZP_MODIFICATIONS&) = delete;

    // Files are read and packs opened through access for the rest of the run.
    void SetFileAccess(ModFileAccess* access) { m_access = access; }
    ModFileAccess* GetFileAccess() const { return m_access; }

    void Load(bool enabled, CString& accepted, bool checkMainIndex, const char* requested, const char* modsFolder,
              const char* mapsFolder, const char* resourcesFolder, const char* systemFolder);

    // Outside the game-data folders (or before Load) the name comes back as
    // it is and packId/entryIndex stay as the caller set them; an unknown
    // game-data name comes back empty. Pack entries come back as "pack:entry"
    // with their pack id and entry index; loose files with their disk path.
    void LookupFile(const char* name, CString& resolved, int32_t& packId, int32_t& entryIndex,
                    ModDigests* digests = nullptr, bool* check = nullptr) const;
    void FindFiles(const char* folder, const char* extension, CDynamicArray<CString>& list, bool recursive) const;
    void FindFolders(const char* folder, CDynamicArray<CString>& list) const;

    ModRecord GetMapModRecord(const char* name) const;
    bool GetErrorText(CString& text) const;
    void SetError(const char* textId);
    void SetFileError(const char* textId, const char* fileName);

    bool ReadModRecord(ModRecord& record, const char* packPath, int32_t expectedType);
    bool FindMapPack(const UUID& uuid, ModRecord& record);
    // Every readable pack of the mods folder (MOD_TYPE_MOD) or the maps
    // folder (MOD_TYPE_MAP), with its record; a pack without a name is left out.
    void CollectFolderMods(int32_t type, CDynamicArray<ModRecord>& out);
    const CString& GetModsFolder() const { return m_modsFolder; }
    const CString& GetMapsFolder() const { return m_mapsFolder; }
    void MatchRequiredMods(const char* peerIdentity, CDynamicArray<ModMatch>& out);
    bool ReadIndexFile(const char* folder, int32_t packId, ModIndexRecord& record);
    bool VerifyIndexedFiles(const ModIndexRecord& record, ZP_FILE_INDEX& index, bool allFiles);

    // The stored (scrambled) form of a main index that lists, with the
    // digests of their bytes, exactly the files of the base game data that
    // Load checks against it: the loose files and packs of the two folders as
    // Load mounts them. False with the reason when a file cannot be read or
    // its path cannot stand in the index text.
    bool BuildMainIndex(const char* resourcesFolder, const char* systemFolder, const char* name,
                        CDynamicArray<unsigned char>& stored, CString& reason);
    // Forgets the pending error (a new Load does not).
    void ClearError();

    bool IsEnabled() const { return m_enabled != 0; }
    const CString& GetIdentityText() const { return m_identityText; }
    const CString& GetAcceptedList() const { return m_acceptedList; }
    const CDynamicArray<ModRecord>& GetModRecords() const { return m_modRecords; }
    const CDynamicArray<ModRecord>& GetMapRecords() const { return m_mapRecords; }
    const ModDigests& GetMainDigests() const { return m_mainDigests; }
    const ModDigests& GetProgramDigests() const { return m_programDigests; }
    const CString& GetPendingErrorId() const { return m_errorId; }
    const CString& GetPendingErrorFile() const { return m_errorFile; }
    ZP_FILE_INDEX& GetIndex() { return *m_index; }

    // The program file whose digests go into the identity text ("module").
    void SetProgramPath(const char* path) { m_programPath = path; }
    // Where the program file's digests are kept between runs (a real path;
    // empty: computed at every Load, see zp_program_digests.h).
    void SetProgramDigestRecord(const char* realPath) { m_digestRecordPath = realPath ? realPath : ""; }

private:
    bool AcceptPiece(const CString& name, int32_t kind, const char* label, const char* folder, int32_t& openPack);
    void MountPacks(ZP_FILE_INDEX& index);
    void MarkCheckedFiles(ZP_FILE_INDEX& index);
    void BuildIdentityText();
    void ListFound(const ZP_FILE_INDEX_FOLDER* folder, const char* extension, bool recursive,
                   CDynamicArray<CString>& list, bool folders) const;
    bool UsesIndex(const CString& normalisedFolder) const;

    ZP_FILE_INDEX* m_index;
    uint8_t m_enabled = 0;
    CString m_resourcesFolder;
    CString m_systemFolder;
    ModDigests m_mainDigests;
    ModDigests m_programDigests;
    CDynamicArray<ModRecord> m_modRecords;
    CDynamicArray<ModRecord> m_mapRecords;
    CDynamicArray<int32_t> m_mapPackIds;
    CString m_identityText;
    CString m_errorId;
    CString m_errorFile;
    CString m_modsFolder;
    CString m_mapsFolder;
    CString m_acceptedList;
    CString m_programPath;
    CString m_digestRecordPath;
    ModFileAccess* m_access = nullptr;
};

// The one instance of the run.
ZP_MODIFICATIONS& GetModifications();

// The ".txt" files directly in a folder through the process-wide manager, for
// the localised texts (SetTranslateFileLister).
bool ListTextFilesThroughMods(const char* folder, CDynamicArray<CString>& files);

// 0 after "mod:", 1 after "map:", 2 when neither; blanks trimmed around.
int32_t StripModPrefix(CString& name);
void ParseModNameList(const char* text, CDynamicArray<CString>& mods, CDynamicArray<CString>& maps);
void FormatModNameList(const CDynamicArray<CString>& mods, const CDynamicArray<CString>& maps, CString& out);

// The identity text: lines "main", "module", then one per record.
CString FormatIdentityText(const ModDigests& mainDigests, const ModDigests& programDigests,
                           const CDynamicArray<ModRecord>& records);
bool ParseModRecord(const char* text, ModDigests& mainDigests, ModDigests& programDigests,
                    CDynamicArray<ModRecord>& records);
CString FormatModList(const char* text, const ModDigests& digests, const ModRecord* record);
bool ParseModList(const char* line, CString& text, ModDigests& digests, ModRecord& record);

// Index file text (after DescrambleBlock): Name/UUID/Type/File keywords.
bool ParseIndexText(const char* text, uint32_t length, const char* fileName, ModIndexRecord& record);
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", either case, no braces.
bool UuidFromText(const char* text, UUID& uuid);
// Folder-free text of the misfit report; empty when the pack's files fit.
CString CheckModMaps(const ModIndexRecord& record, const ZP_FILE_INDEX& packIndex);
bool ComputeFileHashes(ModFileAccess& access, const char* name, ModDigests& digests);
