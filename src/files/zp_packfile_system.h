#pragma once
// The pack file system: one virtual tree of the files under the program
// folder, served by an ordered list of file systems (one ZPPackFS per mounted
// indexed archive, at most one ZPExternalFS for the loose files). A name is
// opened by asking the file systems in list order; the first that can open it
// wins. The same object owns the asynchronous I/O worker and the content cache.
//
// Names are engine names: '\' or '/' between components, compared without
// regard to ASCII case. A relative name is relative to the program folder and
// can never lead out of it: ".." that would climb above the folder refuses
// the name, and tree nodes never hold "." or "..".
//
// Main thread only, except the worker's completions (zp_io_thread.h).

#include "files/zp_io_thread.h"
#include "files/zp_pack.h"
#include "files/zp_pack_index.h"
#include "files/zp_packfile_config.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>

class ZP_PACKFILE_SYSTEM;
class ZPFileSystem;
class ZPFile;
class PackFileSource;

// Open flags.
constexpr uint32_t ZP_OPEN_READ = 0x1;
constexpr uint32_t ZP_OPEN_WRITE = 0x2;
constexpr uint32_t ZP_OPEN_ASYNC = 0x4;
constexpr uint32_t ZP_OPEN_NO_LOOSE_FILES = 0x1000;
constexpr uint32_t ZP_OPEN_NO_ARCHIVES = 0x2000;

// File-system flags: on top keeps a file system ahead of those mounted later.
constexpr uint32_t ZP_FS_ON_TOP = 0x1;

// Seek modes of ZPFile.
constexpr int ZP_SEEK_BEGIN = 1;
constexpr int ZP_SEEK_CURRENT = 2;
constexpr int ZP_SEEK_END = 3;

struct ZPProvider
{
    ZPFileSystem* fileSystem = nullptr;
    // An archive's entry index + 1; 0 = served without an entry of its own.
    uint32_t entry = 0;
};

// One folder or file ever seen. Children keep the order they were added in;
// a folder with many children also keeps a hash index of them.
class ZPFileNode
{
public:
    explicit ZPFileNode(ZP_PACKFILE_SYSTEM* owner) : owner(owner) {}
    ~ZPFileNode();
    ZPFileNode(const ZPFileNode&) = delete;
    ZPFileNode& operator=(const ZPFileNode&) = delete;

    // The child of that name without regard to case, or null.
    ZPFileNode* FindChild(const char* name, uint32_t length) const;
    // Appends a child; the caller makes sure there is none of that name.
    ZPFileNode* AddChild(const char* name, uint32_t length, uint32_t attributes);
    const ZPProvider* FindProvider(const ZPFileSystem* fileSystem) const;
    // The names from below the root down to this node, joined with '\'.
    CString GetRelativePath() const;
    uint32_t GetChildCount() const { return childCount; }

    ZP_PACKFILE_SYSTEM* owner;
    int64_t scanTime = 0; // calendar seconds of the last disk scan that met it
    ZPCacheSlot* cacheSlot = nullptr;
    CString name; // empty for the root
    uint32_t attributes = 0;
    CDynamicArray<ZPProvider> providers;
    ZPFileNode* parent = nullptr;
    ZPFileNode* firstChild = nullptr;
    ZPFileNode* lastChild = nullptr;
    ZPFileNode* nextSibling = nullptr;
    ZPFileNode* previousSibling = nullptr;
    // The search of FindFolder / NextMatch; an empty pattern = none.
    CString searchPattern;
    ZPFileNode* searchCurrent = nullptr;
    uint32_t searchParameter = 0;

private:
    void IndexChild(ZPFileNode* child);
    void RebuildIndex(uint32_t slots);

    uint32_t childCount = 0;
    ZPFileNode** childIndex = nullptr;
    uint32_t childIndexSlots = 0;
};

class ZPFileSystem
{
public:
    explicit ZPFileSystem(uint32_t flags) : m_flags(flags) {}
    // Gives up every served node.
    virtual ~ZPFileSystem();
    ZPFileSystem(const ZPFileSystem&) = delete;
    ZPFileSystem& operator=(const ZPFileSystem&) = delete;

    // Joins the owner's tree, or with null leaves it. False refuses the mount.
    virtual bool Attach(ZP_PACKFILE_SYSTEM* owner);
    virtual bool SetSource(const char* path, uint32_t folderLength);
    // Records that this file system serves the node (with the entry number of
    // ZPProvider); a node already served keeps its first entry.
    virtual void AddServedNode(ZPFileNode* node, uint32_t entry);
    virtual void RemoveServedNode(ZPFileNode* node);
    virtual void ClearServedNodes();
    // Brings the tree up to date for a relative pattern before a search.
    virtual void Refresh(const char* relativePath);
    // A new file object, or null. The path is canonical; node may be null.
    virtual ZPFile* Open(const char* path, ZPFileNode* node, uint32_t flags) = 0;

    uint32_t GetFlags() const { return m_flags; }
    ZP_PACKFILE_SYSTEM* GetOwner() const { return m_owner; }
    const CString& GetSource() const { return m_source; }
    ZPFileSystem* GetNext() const { return m_next; }
    ZPFileSystem* GetPrevious() const { return m_previous; }
    uint32_t GetServedCount() const { return m_served.GetCount(); }

protected:
    ZP_PACKFILE_SYSTEM* m_owner = nullptr;
    ZPFileNode* m_root = nullptr;
    CString m_source;
    uint32_t m_folderLength = 0;

private:
    friend class ZP_PACKFILE_SYSTEM;

    ZPFileSystem* m_next = nullptr;
    ZPFileSystem* m_previous = nullptr;
    uint32_t m_flags;
    CDynamicArray<ZPFileNode*> m_served;
};

// A mounted indexed archive.
class ZPPackFS final : public ZPFileSystem
{
public:
    explicit ZPPackFS(uint32_t flags) : ZPFileSystem(flags) {}
    ~ZPPackFS() override;

    // Reads the header and index and adds every name to the tree; with null,
    // leaves every node and forgets the owner.
    bool Attach(ZP_PACKFILE_SYSTEM* owner) override;
    // Opens the archive for reading and writing, or for reading alone when
    // the file may not be written.
    bool SetSource(const char* path, uint32_t folderLength) override;
    ZPFile* Open(const char* path, ZPFileNode* node, uint32_t flags) override;

    // Reads the whole archive into memory; false (the disk stays in use)
    // when that fails.
    bool LoadIntoMemory();
    bool IsInMemory() const { return m_memory != nullptr; }
    uint32_t GetEntryCount() const { return m_index.GetCount(); }
    // Where the archive's bytes come from: the disk or the memory copy.
    PackSource* GetArchive() const;
    PackFileSource* GetDiskFile() const { return m_memory ? nullptr : m_file; }

private:
    PackFileSource* m_file = nullptr;
    PackSource* m_memory = nullptr;
    PackFileIndex m_index;
};

// The loose files under the program folder.
class ZPExternalFS final : public ZPFileSystem
{
public:
    explicit ZPExternalFS(uint32_t flags) : ZPFileSystem(flags) {}

    void Refresh(const char* relativePath) override;
    // Only names inside the program folder; an absolute name elsewhere is left
    // to whoever opens files of other folders.
    ZPFile* Open(const char* path, ZPFileNode* node, uint32_t flags) override;
};

class ZPFile
{
public:
    ZPFile(ZP_PACKFILE_SYSTEM* owner, ZPFileSystem* fileSystem, ZPFileNode* node, uint32_t flags);
    // Leaves the owner's open-file list; pending requests are cancelled.
    virtual ~ZPFile();
    ZPFile(const ZPFile&) = delete;
    ZPFile& operator=(const ZPFile&) = delete;

    virtual bool Read(void* buffer, uint32_t count, uint32_t* bytesRead);
    virtual bool Write(const void* buffer, uint32_t count, uint32_t* bytesWritten);
    virtual bool Flush();
    // 0xFFFFFFFF when the size cannot be told.
    virtual uint32_t GetSize();
    virtual bool Seek(int32_t distance, int mode);
    virtual uint32_t Tell();
    // A read (into the buffer, or into one the request allocates when null)
    // or a write in the background; the callback runs on the I/O thread.
    virtual bool ReadAsync(void* buffer, uint32_t count, ZPIoCallback* callback);
    virtual bool WriteAsync(const void* buffer, uint32_t count, ZPIoCallback* callback);
    virtual void CancelAll();
    virtual void Cancel(ZPIoCallback* callback);
    virtual uint32_t PendingCount();
    // Sets up the request's transfer: its own handle, or the transfer itself.
    virtual bool IssueIo(ZPIoRequest* request);
    virtual bool MarkCancelled(ZPIoRequest* request);

    ZP_PACKFILE_SYSTEM* GetOwner() const { return m_owner; }
    ZPFileSystem* GetFileSystem() const { return m_fileSystem; }
    ZPFileNode* GetNode() const { return m_node; }
    uint32_t GetFlags() const { return m_flags; }

protected:
    // Queues a request at a file offset; false (and nothing queued) on failure.
    bool SubmitRequest(int32_t operation, void* buffer, uint32_t count, ZPIoCallback* callback, uint64_t offset);
    // The file system went away (an unmount): every later operation fails.
    virtual void FileSystemGone();
    ZPCacheSlot* CacheSlot() const;

    uint32_t m_flags;
    ZP_PACKFILE_SYSTEM* m_owner;
    ZPFileSystem* m_fileSystem;
    ZPFileNode* m_node;

private:
    friend class ZP_PACKFILE_SYSTEM;

    ZPFile* m_next = nullptr;
    ZPFile* m_previous = nullptr;
};

// A file of a mounted archive: reads and writes stay inside its entry, and
// its position runs from 0 to its size (a read at the end delivers nothing).
class ZPPackFile final : public ZPFile
{
public:
    ZPPackFile(ZPPackFS* fileSystem, ZPFileNode* node, uint32_t flags, uint64_t dataOffset, uint32_t size);

    bool Read(void* buffer, uint32_t count, uint32_t* bytesRead) override;
    bool Write(const void* buffer, uint32_t count, uint32_t* bytesWritten) override;
    bool Flush() override;
    uint32_t GetSize() override;
    bool Seek(int32_t distance, int mode) override;
    uint32_t Tell() override;
    bool ReadAsync(void* buffer, uint32_t count, ZPIoCallback* callback) override;
    bool WriteAsync(const void* buffer, uint32_t count, ZPIoCallback* callback) override;
    bool IssueIo(ZPIoRequest* request) override;
    bool MarkCancelled(ZPIoRequest* request) override;

    uint64_t GetDataOffset() const { return m_stream.GetDataOffset(); }

protected:
    void FileSystemGone() override;

private:
    PackEntryStream m_stream;
};

// A loose file.
class ZPExternalFile final : public ZPFile
{
public:
    // Takes the open file.
    ZPExternalFile(ZPExternalFS* fileSystem, ZPFileNode* node, uint32_t flags, PackFileSource* file);
    ~ZPExternalFile() override;

    bool Read(void* buffer, uint32_t count, uint32_t* bytesRead) override;
    bool Write(const void* buffer, uint32_t count, uint32_t* bytesWritten) override;
    bool Flush() override;
    uint32_t GetSize() override;
    bool Seek(int32_t distance, int mode) override;
    uint32_t Tell() override;
    bool ReadAsync(void* buffer, uint32_t count, ZPIoCallback* callback) override;
    bool WriteAsync(const void* buffer, uint32_t count, ZPIoCallback* callback) override;
    bool IssueIo(ZPIoRequest* request) override;

private:
    PackFileSource* m_file;
};

class ZP_PACKFILE_SYSTEM
{
public:
    // Reads "system\packfile.ini" of the program folder (a real path; null =
    // the folder of the executable), starts the I/O worker, mounts the listed
    // archives and, unless switched off, the loose files.
    explicit ZP_PACKFILE_SYSTEM(const char* programFolder = nullptr);
    // Stops the worker, closes every file, unmounts everything.
    virtual ~ZP_PACKFILE_SYSTEM();
    ZP_PACKFILE_SYSTEM(const ZP_PACKFILE_SYSTEM&) = delete;
    ZP_PACKFILE_SYSTEM& operator=(const ZP_PACKFILE_SYSTEM&) = delete;

    // A file object (closed by deleting it), or null.
    ZPFile* Open(const char* path, uint32_t flags);
    // An indexed archive (".zppack"; relative to the program folder or
    // absolute); null when it is not one or cannot be read.
    ZPPackFS* Mount(const char* archivePath, uint32_t flags);
    bool Unmount(const char* archivePath);
    // The folder node of a pattern with its search set up, after every file
    // system refreshed it; null when unknown, outside the program folder or
    // already searched.
    ZPFileNode* FindFolder(const char* pattern);
    ZPFileNode* NextMatch(ZPFileNode* node);
    // Ends the node's search so that the folder can be searched again.
    void EndSearch(ZPFileNode* node);
    // Adds what the disk lists for a relative pattern below the node.
    void ScanFolder(ZPFileNode* node, const char* path);

    // ZPFile's background requests.
    bool Submit(ZPIoRequest* request);
    uint32_t CancelRequests(const ZPFile* file, const ZPIoCallback* callback, bool fileClosing = false);
    uint32_t PendingCount(const ZPFile* file) const { return m_io.PendingCount(file); }
    ZPIoThread& GetIoThread() { return m_io; }

    ZPFileCache& GetCache() { return m_cache; }
    // The node's cache slot, made on first use.
    ZPCacheSlot* AttachCacheSlot(ZPFileNode* node);

    const CString& GetProgramFolder() const { return m_programFolder; }
    ZPFileNode* GetRoot() { return &m_root; }
    ZPFileSystem* GetFirstFileSystem() const { return m_head; }
    const CDynamicArray<CString>& GetPrecacheList() const { return m_precache; }
    // The node of a relative name, or null.
    ZPFileNode* FindNode(const char* relativePath);
    // The node of a relative name, made with its folders (folders get
    // FILE_ATTRIBUTE_DIRECTORY, a new leaf the attributes given); null for a
    // name that is empty or leads out of the tree.
    ZPFileNode* AddPath(const char* relativePath, uint32_t attributes);
    // The engine name on disk: the program folder, '\', the node's path.
    CString GetDiskPath(const ZPFileNode* node) const;

private:
    friend class ZPFile;

    // Links by the on-top rule and attaches; false (unlinked again) when the
    // file system refuses.
    bool InsertFileSystem(ZPFileSystem* fileSystem);
    void UnlinkFileSystem(ZPFileSystem* fileSystem);
    void LinkFile(ZPFile* file);
    void UnlinkFile(ZPFile* file);
    bool IsPrecached(const char* fullPath) const;
    CString FullArchivePath(const char* archivePath) const;

    ZPFileCache m_cache;
    ZPFileNode m_root;
    ZPFileSystem* m_head = nullptr;
    ZPFileSystem* m_tail = nullptr;
    ZPFileSystem* m_cursor = nullptr;
    CString m_programFolder;
    ZPFile* m_firstFile = nullptr;
    ZPFile* m_lastFile = nullptr;
    CDynamicArray<CString> m_precache;
    ZPIoThread m_io;
};
