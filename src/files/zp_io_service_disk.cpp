// The file service's disk side: loose-file transfers, folder searches,
// archives it builds or mounts, and whole-file reads in the background.

#include "files/zp_io_service.h"

#include "files/zp_io_service_file.h"
#include "files/zp_pack_writer.h"
#include "files/zp_packfile_system.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"

#include <cstring>
#include <mutex>

// Serves the loose-file, search and background-read side of the service. The four disk helpers
// turn OsFile results into Win32 ones: 32-bit halves, sentinel return values and a last error. A
// search is a heap object holding either a system handle or a pack file system node, and
// FindNextFile and FindClose pick their branch by which one is set. Background reads live in
// records that the main thread creates and frees while completions run on the I/O thread; the two
// meet only under the lock of ZPCachedFiles. A finished record waits in a second list until
// ReapCachedFiles deletes it.
bool ReadFromDisk(OsFile& file, void* buffer, uint32_t count, uint32_t& got)
{
    size_t done = 0;
    bool ok = file.Read(buffer, count, &done);
    got = uint32_t(done);
    return ok;
}

// The count put is stored even when the write fails, so the caller can see how much went through
// before the failure.
bool WriteToDisk(OsFile& file, const void* buffer, uint32_t count, uint32_t& put)
{
    size_t done = 0;
    bool ok = file.Write(buffer, count, &done);
    put = uint32_t(done);
    return ok;
}

DWORD SeekOnDisk(OsFile& file, LONG distance, LONG* high, DWORD method)
{
    if (method != FILE_BEGIN && method != FILE_CURRENT && method != FILE_END)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // With a high part the two halves form one signed 64-bit distance; the cast of the low half to
    // uint32_t keeps its sign from spreading over the high half. High -1 with distance -16 gives
    // -16, while high 0 with distance -16 gives 4294967280 forwards. Without a high part the
    // distance is signed by itself.
    int64_t move = high ? int64_t((uint64_t(uint32_t(*high)) << 32) | uint32_t(distance)) : int64_t(distance);
    uint64_t position = 0;
    if (!file.Seek(move, method, &position))
        return INVALID_SET_FILE_POINTER;
    if (high)
        *high = LONG(position >> 32);
    // The low half of a valid position can equal INVALID_SET_FILE_POINTER: 0x1FFFFFFFF returns
    // 0xFFFFFFFF with high 1. The cleared last error is what tells the caller that the seek
    // worked.
    SetLastError(ERROR_SUCCESS);
    return DWORD(position);
}

// Returns the low 32 bits and stores the rest in high: a file of 0x100000010 bytes gives 16 and
// high 1. A caller that passes no high gets only the low part.
DWORD SizeOnDisk(const OsFile& file, DWORD* high)
{
    uint64_t size = 0;
    if (!file.GetSize(size))
    {
        SetLastError(ERROR_GEN_FAILURE);
        return INVALID_FILE_SIZE;
    }
    if (high)
        *high = DWORD(size >> 32);
    return DWORD(size);
}

// ---- searches ----

struct ZP_IO_SERVICE::Search
{
    HANDLE system = INVALID_HANDLE_VALUE;
    ZPFileNode* node = nullptr;
};

// The returned handle is a Search of this service, not a system handle, so it must go back to this
// class's FindNextFile and FindClose. The pack file system is asked first; once it knows the
// folder it alone answers, and an empty result there does not fall through to the disk.
HANDLE ZP_IO_SERVICE::FindFirstFile(const char* pattern, WIN32_FIND_DATAA* data)
{
    if (!pattern || !data)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    memset(data, 0, sizeof(*data));
    Search* search = new Search;
    if (m_packFileSystem)
    {
        search->node = m_packFileSystem->FindFolder(pattern);
        if (search->node)
        {
            if (FindNextFile(search, data))
                return search;
            m_packFileSystem->EndSearch(search->node);
            delete search;
            return INVALID_HANDLE_VALUE;
        }
    }
    // Only the disk branch needs this check; a folder found in the pack file system has been
    // answered above.
    if (!MayRead(pattern))
    {
        delete search;
        return INVALID_HANDLE_VALUE;
    }
    search->system = FindFirstFileA(DiskPath(pattern).c_str(), data);
    if (search->system == INVALID_HANDLE_VALUE)
    {
        delete search;
        return INVALID_HANDLE_VALUE;
    }
    return search;
}

// Refills the whole record on each call. A match from an archive sets just the name and the
// attributes, so its sizes and times stay zero.
bool ZP_IO_SERVICE::FindNextFile(HANDLE handle, WIN32_FIND_DATAA* data)
{
    if (!handle || handle == INVALID_HANDLE_VALUE || !data)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    Search* search = static_cast<Search*>(handle);
    memset(data, 0, sizeof(*data));
    if (search->system != INVALID_HANDLE_VALUE)
        return FindNextFileA(search->system, data) != FALSE;
    ZPFileNode* match = search->node && m_packFileSystem ? m_packFileSystem->NextMatch(search->node) : nullptr;
    if (!match)
    {
        SetLastError(ERROR_NO_MORE_FILES);
        return false;
    }
    // The record holds MAX_PATH - 1 characters; an archive's name may be longer.
    if (match->name.GetLength() >= MAX_PATH)
        LogWarning("Io: the archived name \"%s\" is longer than %u characters; the search gives it cut",
                   EscapeForLog(match->name.GetText()).GetText(), MAX_PATH - 1);
    // Copies at most 259 characters; the 260th byte is still zero from the memset, which ends a
    // name that was cut.
    strncpy(data->cFileName, match->name.GetText(), MAX_PATH - 1);
    data->dwFileAttributes = match->attributes;
    return true;
}

bool ZP_IO_SERVICE::FindClose(HANDLE handle)
{
    if (!handle || handle == INVALID_HANDLE_VALUE)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    Search* search = static_cast<Search*>(handle);
    // The :: picks the Win32 function; the plain name would find this member instead.
    if (search->system != INVALID_HANDLE_VALUE)
        ::FindClose(search->system);
    else if (search->node && m_packFileSystem)
        m_packFileSystem->EndSearch(search->node);
    delete search;
    return true;
}

// Asks the index first: an empty resolved name settles it as missing, a pack entry as present, and
// only then is a search made for the resolved name. Attributes are not looked at, so a folder
// counts as existing too.
bool ZP_IO_SERVICE::FileExists(const char* name)
{
    if (!name)
        return false;
    ZPLookupResult found;
    LookupGameFile(name, found);
    if (found.name.IsEmpty())
        return false;
    // An indexed pack entry exists without a folder on disk to search.
    if (found.packId != -1)
        return true;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFile(found.name.GetText(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return true;
}

bool ZP_IO_SERVICE::BuildPackFile(const char* archivePath, const char* folder, const char* patterns)
{
    if (!m_packFileSystem)
        return false;
    // Without the :: the call would find this member, which takes the same arguments, and recurse
    // without end.
    if (archivePath && folder)
        ::BuildPackFile(archivePath, folder, patterns ? patterns : "*");
    return true;
}

// ---- whole files read in the background ----
//
// The completion runs on the I/O thread, which must not close pack file
// system files (their list is the main thread's): it hands the finished
// record to the main thread, which closes the file in its next Process.

struct ZPCachedFile;

struct ZPCachedFileNotifier final : ZPIoCallback
{
    ZPCachedFiles* files = nullptr;
    ZPCachedFile* record = nullptr;
    void OnIoComplete(void* buffer, uint32_t size) override;
};

// One background read. It owns its file, and the notifier is embedded because the read keeps a
// pointer to it, so the record must stay at its address until the completion has run. Once
// completing is set, the callback list has been copied and additions to it would go unheard.
struct ZPCachedFile
{
    CString name;
    ZPFile* file = nullptr;
    CDynamicArray<ZPCachedFileCallback*> callbacks;
    ZPCachedFileNotifier notifier;
    bool completing = false;
};

struct ZPCachedFiles
{
    // Guards both lists and, in each listed record, the callbacks and the completing flag.
    std::mutex lock;
    CDynamicArray<ZPCachedFile*> records;
    CDynamicArray<ZPCachedFile*> finished;

    // The caller holds the lock. Letter case is ignored, and the first of several records with the
    // same name wins.
    int32_t Find(const char* name) const
    {
        for (uint32_t i = 0; i < records.GetCount(); ++i)
            if (records[i]->name.EqualNoCase(name))
                return int32_t(i);
        return -1;
    }
};

namespace {
void FreeRecord(ZPCachedFile* record)
{
    // The file goes first, while the notifier inside the record still exists.
    delete record->file;
    delete record;
}
} // namespace

ZPCachedFiles* NewCachedFiles()
{
    return new ZPCachedFiles;
}

void DeleteCachedFiles(ZPCachedFiles* files)
{
    if (!files)
        return;
    // Finished records are no longer in the records list, so each list has to be emptied on its
    // own.
    ReapCachedFiles(files);
    for (ZPCachedFile* record : files->records)
        FreeRecord(record);
    delete files;
}

void ReapCachedFiles(ZPCachedFiles* files)
{
    CDynamicArray<ZPCachedFile*> finished;
    {
        std::lock_guard<std::mutex> hold(files->lock);
        if (files->finished.IsEmpty())
            return;
        // The list is copied and emptied under the lock, and the files are closed after it is
        // released, so a completion on the I/O thread does not wait for them.
        finished = files->finished;
        files->finished.RemoveAll();
    }
    for (ZPCachedFile* record : finished)
        FreeRecord(record);
}

void ZPCachedFileNotifier::OnIoComplete(void* buffer, uint32_t size)
{
    CDynamicArray<ZPCachedFileCallback*> callbacks;
    {
        std::lock_guard<std::mutex> hold(files->lock);
        record->completing = true;
        // The callbacks run from a copy with the lock free, so one that takes long does not block
        // the main thread in AddCachedFile or ReapCachedFiles.
        callbacks = record->callbacks;
    }
    for (ZPCachedFileCallback* callback : callbacks)
        callback->OnCachedFile(record->name.GetText(), buffer, size);
    std::lock_guard<std::mutex> hold(files->lock);
    // The record may be gone from the list already, when RemoveCachedFile was called while the
    // callbacks ran.
    int32_t at = files->records.Find(record);
    if (at >= 0)
        files->records.RemoveAt(uint32_t(at));
    // Last use of the record: once the lock is released the main thread may delete it, and this
    // notifier with it.
    files->finished.Add(record);
}

// True means that a read of the name is under way, either one found in the list or a new one. A
// null callback starts a read that reports to nobody.
bool ZP_IO_SERVICE::AddCachedFile(const char* name, ZPCachedFileCallback* callback)
{
    if (!name || !m_packFileSystem)
        return false;
    {
        std::lock_guard<std::mutex> hold(m_cachedFiles->lock);
        int32_t at = m_cachedFiles->Find(name);
        if (at >= 0)
        {
            ZPCachedFile* existing = m_cachedFiles->records[uint32_t(at)];
            if (!callback)
                return true;
            // The read under way serves this caller too.
            if (!existing->completing)
            {
                existing->callbacks.Add(callback);
                return true;
            }
        }
    }
    // Also reached when a record of this name is already completing: its callbacks have been
    // copied, so the new caller gets a second record and a read of its own.
    ZPFile* file = m_packFileSystem->Open(name, ZP_OPEN_READ | ZP_OPEN_ASYNC);
    if (!file)
        return false;
    ZPCachedFile* record = new ZPCachedFile;
    record->name = name;
    record->file = file;
    record->notifier.files = m_cachedFiles;
    record->notifier.record = record;
    if (callback)
        record->callbacks.Add(callback);
    {
        std::lock_guard<std::mutex> hold(m_cachedFiles->lock);
        // Listed before the read starts, because the completion may run on the other thread at
        // once and looks for the record here.
        m_cachedFiles->records.Add(record);
    }
    uint32_t size = file->GetSize();
    if (size == 0xFFFFFFFFu || !file->ReadAsync(nullptr, size, &record->notifier))
    {
        std::lock_guard<std::mutex> hold(m_cachedFiles->lock);
        m_cachedFiles->records.RemoveValue(record);
        FreeRecord(record);
        return false;
    }
    return true;
}

// Forgets a read by name; false when none is listed. If its callbacks are already running they
// still finish, and the record is then freed through the finished list instead of here.
bool ZP_IO_SERVICE::RemoveCachedFile(const char* name)
{
    if (!name)
        return false;
    ZPCachedFile* record = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_cachedFiles->lock);
        int32_t at = m_cachedFiles->Find(name);
        if (at < 0)
            return false;
        record = m_cachedFiles->records[uint32_t(at)];
        m_cachedFiles->records.RemoveAt(uint32_t(at));
        // Its completion is running and will hand it over itself.
        if (record->completing)
            return true;
    }
    FreeRecord(record);
    return true;
}
