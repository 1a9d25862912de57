#pragma once
// ZP_IO_SERVICE: the one door through which the system reads and writes
// files. Names resolve through the game-data index (mods, loose files,
// patches, base packs), then the pack file system, then the disk, then the
// localised fallbacks. Two families of operations: Win32-style ones on file
// records (HANDLE, INVALID_HANDLE_VALUE or null = none) and resource
// operations on {value, kind} handles, which add the in-memory results of
// background loading and the file-copy mode.
//
// One instance per run, reached through g_ioService (kernel/zp_globals.h).
// Main thread only, but for the completions of AddCachedFile.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_files.h"

#include <cstdint>
#include <string>

class ZP_PACKFILE_SYSTEM;
class ZPFile;
struct ZPExtStats;
class ZPExtStatsTable;
class PackTable;
class ModFileAccess;
struct ZP_LOAD_REQUEST;
struct ZPCachedFiles;

// Resource handle: kind 0 a file record from CreateFile, 1 a pack entry from
// OpenPackFile, 2 a cursor over a resource loaded in the background. The
// 32-bit value indexes the service's handle table.
struct ZP_IO_HANDLE
{
    int32_t value = -1;
    int32_t kind = 0;
};

constexpr int32_t ZP_IO_KIND_FILE = 0;
constexpr int32_t ZP_IO_KIND_PACK_ENTRY = 1;
constexpr int32_t ZP_IO_KIND_MEMORY = 2;

// MD5 (16 bytes) then SHA-256 (32 bytes).
constexpr uint32_t ZP_DIGESTS_SIZE = 48;

// What the game-data index tells about a name (ZP_MODIFICATIONS::LookupFile).
struct ZPLookupResult
{
    CString name;          // resolved; empty = a game-data name no source has
    int32_t packId = -1;   // -1 = no pack entry
    int32_t entryIndex = -1;
    bool checkDigests = false;
    // What provides the entry ("mod", "patch", "pack"); null = told by the pack's name.
    const char* sourceKind = nullptr;
    unsigned char digests[ZP_DIGESTS_SIZE] = {};
};

// The resolution step of every open: ZP_MODIFICATIONS::LookupFile unless
// replaced (tests, tools).
using ZPFileLookup = void (*)(const char* name, ZPLookupResult& out);
void SetFileLookup(ZPFileLookup lookup); // null = ZP_MODIFICATIONS
void LookupGameFile(const char* name, ZPLookupResult& out);

// Where a digest mismatch goes; ZP_MODIFICATIONS::SetFileError unless
// replaced.
using ZPFileErrorSink = void (*)(const char* textId, const char* fileName);
void SetFileErrorSink(ZPFileErrorSink sink); // null = ZP_MODIFICATIONS

// The process's nested message pump and the loading-screen drawing of the
// graphics service; both are optional.
using ZPPumpMessages = void (*)();
void SetLoadingPump(ZPPumpMessages pump);
class ZPLoadingScreen
{
public:
    virtual ~ZPLoadingScreen() = default;
    virtual void Draw() = 0;
};
// Wraps the object's Draw in the device's scene and 2D set-up; without one
// the object draws alone.
using ZPLoadingScreenRedraw = void (*)(ZPLoadingScreen* screen);
void SetLoadingScreenRedraw(ZPLoadingScreenRedraw redraw);

// Background loading callback: (handle value, kind, success, user block,
// user value). The handle is a kind-2 cursor the callback closes.
using ZPLoadCallback = void (*)(int32_t value, int32_t kind, bool success, void* userBlock, uint32_t userValue);

// Receives a whole file read by AddCachedFile, on the I/O thread; the buffer
// is freed when it returns.
class ZPCachedFileCallback
{
public:
    virtual void OnCachedFile(const char* name, const void* buffer, uint32_t size) = 0;

protected:
    ~ZPCachedFileCallback() = default;
};

class ZP_IO_INTERFACE
{
public:
    virtual ~ZP_IO_INTERFACE() = default;
    virtual ZP_IO_HANDLE OpenPackFile(int32_t packId, const char* entryName, const unsigned char* expectedDigests) = 0;
    virtual ZP_IO_HANDLE OpenResource(const char* name) = 0;
    virtual void CloseResource(int32_t value, int32_t kind) = 0;
    virtual bool ReadResource(int32_t value, int32_t kind, uint32_t count, void* buffer) = 0;
    virtual int32_t GetResourceSize(int32_t value, int32_t kind) = 0;
    virtual DWORD SeekResource(int32_t value, int32_t kind, int32_t distance, int32_t origin, LONG* high) = 0;
    virtual int32_t OpenPack(const char* fileName) = 0;
    virtual void ClosePack(int32_t packId) = 0;
    virtual CString GetPackName(int32_t packId) = 0;
    virtual uint32_t GetPackDataSize(int32_t packId) = 0;
    virtual void ListPackFiles(int32_t packId, CDynamicArray<CString>& names) = 0;
    virtual void Process() = 0;
    virtual void SetLoadingScreen(ZPLoadingScreen* screen) = 0;
    virtual void UpdateLoadingScreen() = 0;
    virtual uint32_t GetLoadCounter() = 0;
    virtual void AddLoadCounter(uint32_t n) = 0;
    virtual void SetLoadCounter(uint32_t n) = 0;
    virtual void EnableLoadCounter(bool enable) = 0;
    virtual bool FileExists(const char* name) = 0;
    virtual HANDLE FindFirstFile(const char* pattern, WIN32_FIND_DATAA* data) = 0;
    virtual bool FindNextFile(HANDLE search, WIN32_FIND_DATAA* data) = 0;
    virtual bool FindClose(HANDLE search) = 0;
    virtual HANDLE CreateFile(const char* name, DWORD access, DWORD share, void* security, DWORD disposition,
                              DWORD flags, HANDLE templateFile) = 0;
    virtual bool CloseHandle(HANDLE file) = 0;
    virtual bool ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* bytesRead, void* overlapped) = 0;
    virtual bool WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* bytesWritten, void* overlapped) = 0;
    virtual DWORD SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method) = 0;
    virtual DWORD GetFileSize(HANDLE file, DWORD* high) = 0;
    virtual CString GetResourceName(int32_t value, int32_t kind) = 0;
    virtual CString GetFileName(HANDLE file) = 0;
    virtual void CopyFile(const char* source, const char* target, bool failIfExists) = 0;
    virtual bool MountPackFile(const char* archivePath) = 0;
    virtual bool ReleasePackFile(const char* archivePath) = 0;
    virtual bool BuildPackFile(const char* archivePath, const char* folder, const char* patterns) = 0;
    virtual int32_t Reserved1(int32_t a, int32_t b, int32_t c) = 0;
    virtual bool Reserved2(int32_t a, int32_t b, int32_t c) = 0;
    virtual bool AddCachedFile(const char* name, ZPCachedFileCallback* callback) = 0;
    virtual bool RemoveCachedFile(const char* name) = 0;
    virtual void LoadMarker(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

class ZP_IO_SERVICE final : public ZP_IO_INTERFACE
{
public:
    struct Cursor;

    // programFolder: the real path of the program folder (null = the
    // executable's), where "System/packfile.ini" lies and against which
    // relative names are opened. Installs itself as the process's resource
    // reader; the destructor puts the loose-file reader back.
    explicit ZP_IO_SERVICE(const char* programFolder = nullptr);
    ~ZP_IO_SERVICE() override;
    ZP_IO_SERVICE(const ZP_IO_SERVICE&) = delete;
    ZP_IO_SERVICE& operator=(const ZP_IO_SERVICE&) = delete;

    ZP_IO_HANDLE OpenPackFile(int32_t packId, const char* entryName, const unsigned char* expectedDigests) override;
    ZP_IO_HANDLE OpenResource(const char* name) override;
    void CloseResource(int32_t value, int32_t kind) override;
    bool ReadResource(int32_t value, int32_t kind, uint32_t count, void* buffer) override;
    int32_t GetResourceSize(int32_t value, int32_t kind) override;
    DWORD SeekResource(int32_t value, int32_t kind, int32_t distance, int32_t origin, LONG* high) override;
    int32_t OpenPack(const char* fileName) override;
    void ClosePack(int32_t packId) override;
    CString GetPackName(int32_t packId) override;
    uint32_t GetPackDataSize(int32_t packId) override;
    void ListPackFiles(int32_t packId, CDynamicArray<CString>& names) override;
    void Process() override;
    void SetLoadingScreen(ZPLoadingScreen* screen) override { m_loadingScreen = screen; }
    ZPLoadingScreen* GetLoadingScreen() const { return m_loadingScreen; }
    void UpdateLoadingScreen() override;
    uint32_t GetLoadCounter() override { return m_loadCounter; }
    void AddLoadCounter(uint32_t n) override { m_loadCounter += n; }
    void SetLoadCounter(uint32_t n) override;
    void EnableLoadCounter(bool enable) override { m_loadCounting = enable; }
    bool FileExists(const char* name) override;
    HANDLE FindFirstFile(const char* pattern, WIN32_FIND_DATAA* data) override;
    bool FindNextFile(HANDLE search, WIN32_FIND_DATAA* data) override;
    bool FindClose(HANDLE search) override;
    HANDLE CreateFile(const char* name, DWORD access, DWORD share, void* security, DWORD disposition, DWORD flags,
                      HANDLE templateFile) override;
    bool CloseHandle(HANDLE file) override;
    bool ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* bytesRead, void* overlapped) override;
    bool WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* bytesWritten, void* overlapped) override;
    DWORD SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method) override;
    DWORD GetFileSize(HANDLE file, DWORD* high) override;
    CString GetResourceName(int32_t value, int32_t kind) override;
    CString GetFileName(HANDLE file) override;
    void CopyFile(const char* source, const char* target, bool failIfExists) override;
    bool MountPackFile(const char* archivePath) override;
    bool ReleasePackFile(const char* archivePath) override;
    bool BuildPackFile(const char* archivePath, const char* folder, const char* patterns) override;
    int32_t Reserved1(int32_t, int32_t, int32_t) override { return 0; }
    bool Reserved2(int32_t, int32_t, int32_t) override { return false; }
    bool AddCachedFile(const char* name, ZPCachedFileCallback* callback) override;
    bool RemoveCachedFile(const char* name) override;
    void LoadMarker(const char*, ...) override {}

    HANDLE OpenWithDefaultLanguage(const char* name, DWORD access, DWORD share, void* security, DWORD disposition,
                                   DWORD flags, HANDLE templateFile);
    HANDLE OpenWithEnglishFallback(const char* name, DWORD access, DWORD share, void* security, DWORD disposition,
                                   DWORD flags, HANDLE templateFile);

    // Replaces the whole file a CreateFile for writing would open under this
    // name: the bytes go to a temporary file beside it that is renamed over
    // it, so a failed write keeps the old file whole (ReplaceFileContents).
    // Counted in the extension's statistics like a write.
    bool ReplaceFile(const char* name, const void* bytes, size_t size, std::string* reason = nullptr);

    // Copy mode from gFilesCopyMode and sFilesCopyDir.
    void InitFilesCopy();
    // Reads the file whole and compares its digests; a mismatch goes to the
    // file error sink, the file stays open and at its start.
    void CheckFileHash(HANDLE file, const unsigned char* expected);

    // Queues a whole-resource load done by Process, one chunk per frame. The
    // user block (heap, may be null) belongs to the request from now on.
    void QueueBackgroundLoad(const char* name, uint32_t chunkSize, ZPLoadCallback callback, void* userBlock,
                             uint32_t userValue);
    uint32_t GetQueuedLoadCount() const { return m_queue.GetCount(); }
    uint32_t GetLoadedResourceCount() const { return m_loaded.GetCount(); }

    // Set by the texture manager around its lazy loads.
    void SetRedrawSuppressed(bool suppress) { m_redrawSuppress = suppress; }

    ZP_PACKFILE_SYSTEM* GetPackFileSystem() const { return m_packFileSystem; }
    // The pack access ZP_MODIFICATIONS works through: this service's packs.
    ModFileAccess* GetModFileAccess() const { return m_modAccess; }
    const CString& GetProgramFolder() const { return m_programFolder; }
    const ZPExtStatsTable& GetExtStats() const { return *m_extStats; }
    bool IsCopyMode() const { return m_copyMode; }
    const CString& GetCopyFolder() const { return m_copyFolder; }

    // Whether the service reads the name (expanded as CreateFile expands
    // it): false, with the log line, for one that leads outside the game's
    // folders. For readers that open what they are named by their own means
    // (the video decoders).
    bool MayReadName(const char* name) const;

    // What served an open file record: "mod", "patch", "pack", "archive"
    // (pack file system), "loose" or "none", with its path.
    const char* DescribeSource(HANDLE file, CString& path);

private:
    struct Search;

    // Expanded (variables, backslash runs collapsed).
    CString ExpandName(const char* name) const;
    // A name the service reads: a relative game-data name that stays inside
    // the program folder, or an absolute name inside the program folder or
    // the user folder. Others are refused with a log line.
    bool MayRead(const char* expandedName) const;
    ZPExtStats* ExtensionRecord(const char* name);
    bool OpenOnDisk(OsFile& file, const char* name, DWORD access, DWORD disposition);
    // The real path of an engine name: relative ones lie in the program folder.
    std::string DiskPath(const char* name) const;
    HANDLE OpenLocalised(const CString& name, DWORD access, DWORD share, void* security, DWORD disposition,
                         DWORD flags, HANDLE templateFile);

    int32_t AddSlot(void* pointer, int32_t kind);
    // Null when the value holds nothing of that kind.
    void* SlotPointer(int32_t value, int32_t kind) const;
    void FreeSlot(int32_t value);
    ZP_IO_HANDLE MakeCursor(ZP_LOAD_REQUEST* request);
    void ReleaseRequest(ZP_LOAD_REQUEST* request);
    void ReleaseResources();

    CString m_programFolder;
    ZP_PACKFILE_SYSTEM* m_packFileSystem = nullptr;
    PackTable* m_packs;
    ModFileAccess* m_modAccess = nullptr;
    ZPExtStatsTable* m_extStats;
    bool m_perfExtEnabled = false;
    bool m_inFallback = false;

    // Resource handle values: file records and cursors.
    CDynamicArray<void*> m_slots;
    CDynamicArray<int32_t> m_slotKinds;
    CDynamicArray<int32_t> m_freeSlots;

    bool m_redrawSuppress = false;
    CDynamicArray<ZP_LOAD_REQUEST*> m_queue;
    CDynamicArray<ZP_LOAD_REQUEST*> m_loaded;
    ZP_IO_HANDLE m_current;
    uint32_t m_bytesDone = 0;
    unsigned char* m_writePointer = nullptr;
    bool m_idle = true;
    uint32_t m_loadCounter = 0;
    bool m_loadCounting = false;
    ZPLoadingScreen* m_loadingScreen = nullptr;
    uint32_t m_lastRedraw = 0;

    bool m_copyMode = false;
    CString m_copyFolder;

    ZPCachedFiles* m_cachedFiles;
};
