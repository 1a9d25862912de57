// File objects of the pack file system.

#include "files/zp_os_file.h"
#include "files/zp_packfile_system.h"
#include "kernel/zp_heap.h"

#include <cstdio>

// ---- ZPFile ----

ZPFile::ZPFile(ZP_PACKFILE_SYSTEM* owner, ZPFileSystem* fileSystem, ZPFileNode* node, uint32_t flags)
    : m_flags(flags), m_owner(owner), m_fileSystem(fileSystem), m_node(node)
{
    // A file without an owner is neither linked nor unlinked, and its SubmitRequest fails.
    if (m_owner)
        m_owner->LinkFile(this);
}

// The derived part is already destroyed here, so virtual calls made on this file during the
// cancelling reach ZPFile's own versions.
ZPFile::~ZPFile()
{
    if (!m_owner)
        return;
    // Requests keep their own handles; they only lose their file.
    m_owner->CancelRequests(this, nullptr, true);
    m_owner->UnlinkFile(this);
}

bool ZPFile::Read(void*, uint32_t, uint32_t* bytesRead)
{
    // The base operations fail without any transfer, but the count is still cleared so that a
    // caller does not read an unset value.
    if (bytesRead)
        *bytesRead = 0;
    return false;
}

bool ZPFile::Write(const void*, uint32_t, uint32_t* bytesWritten)
{
    if (bytesWritten)
        *bytesWritten = 0;
    return false;
}

bool ZPFile::Flush()
{
    return false;
}

uint32_t ZPFile::GetSize()
{
    return 0xFFFFFFFFu;
}

bool ZPFile::Seek(int32_t, int)
{
    return false;
}

uint32_t ZPFile::Tell()
{
    return 0;
}

bool ZPFile::ReadAsync(void*, uint32_t, ZPIoCallback*)
{
    return false;
}

bool ZPFile::WriteAsync(const void*, uint32_t, ZPIoCallback*)
{
    return false;
}

void ZPFile::CancelAll()
{
    // The null callback stands for no particular callback, where Cancel passes the one to look
    // for.
    if (m_owner)
        m_owner->CancelRequests(this, nullptr);
}

void ZPFile::Cancel(ZPIoCallback* callback)
{
    if (m_owner)
        m_owner->CancelRequests(this, callback);
}

uint32_t ZPFile::PendingCount()
{
    return m_owner ? m_owner->PendingCount(this) : 0;
}

bool ZPFile::IssueIo(ZPIoRequest*)
{
    return true;
}

bool ZPFile::MarkCancelled(ZPIoRequest* request)
{
    if (request)
        request->cancelled = true;
    return true;
}

bool ZPFile::SubmitRequest(int32_t operation, void* buffer, uint32_t count, ZPIoCallback* callback,
                           uint64_t offset)
{
    if (!m_owner)
        return false;
    // The request stores the caller's buffer pointer, not a copy, so the buffer must outlive the
    // transfer. Once Submit returns true the request is no longer this method's to free; after a
    // refusal it is freed here.
    auto* request = new ZPIoRequest;
    request->operation = operation;
    request->file = this;
    request->callback = callback;
    request->buffer = buffer;
    request->size = count;
    request->offset = offset;
    if (m_owner->Submit(request))
        return true;
    ZPIoThread::FreeRequest(request);
    return false;
}

void ZPFile::FileSystemGone()
{
    // The null pointer is the mark of a detached file: ZPPackFile tests it before it touches its
    // archive.
    m_fileSystem = nullptr;
}

ZPCacheSlot* ZPFile::CacheSlot() const
{
    return m_node ? m_node->cacheSlot : nullptr;
}

// ---- ZPPackFile ----

ZPPackFile::ZPPackFile(ZPPackFS* fileSystem, ZPFileNode* node, uint32_t flags, uint64_t dataOffset, uint32_t size)
    : ZPFile(fileSystem->GetOwner(), fileSystem, node, flags), m_stream(fileSystem->GetArchive(), dataOffset, size)
{
}

void ZPPackFile::FileSystemGone()
{
    ZPFile::FileSystemGone();
    // Replacing the stream lets go of the archive it was built on. Tell still works afterwards, on
    // the empty stream, while reads, writes and seeks fail on the null file system.
    m_stream = PackEntryStream();
}

bool ZPPackFile::Read(void* buffer, uint32_t count, uint32_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (!m_fileSystem)
        return false;
    ZPCacheSlot* slot = CacheSlot();
    if (slot && slot->data)
    {
        // The cache would skip the copy for a null buffer yet still report bytes as read, so this
        // case is refused first.
        if (!buffer && count)
            return false;
        uint32_t n = m_owner->GetCache().Read(slot, m_stream.Tell(), buffer, count);
        // The stream holds the one file position, so it has to follow a cached read; otherwise the
        // next read would return the same bytes again. An empty slot is not filled here, and the
        // read goes to the archive.
        m_stream.Seek(n, ZP_SEEK_CURRENT);
        if (bytesRead)
            *bytesRead = n;
        return true;
    }
    return m_stream.Read(buffer, count, bytesRead);
}

bool ZPPackFile::Write(const void* buffer, uint32_t count, uint32_t* bytesWritten)
{
    if (bytesWritten)
        *bytesWritten = 0;
    if (!m_fileSystem)
        return false;
    // Taken before the write, because the cached copy must be changed at the place where the write
    // began.
    uint32_t position = m_stream.Tell();
    uint32_t written = 0;
    bool ok = m_stream.Write(buffer, count, &written);
    // Tests the bytes written rather than ok, so a write that fails part way still updates the
    // cached copy for the part that reached the archive.
    if (written)
        m_owner->GetCache().Write(CacheSlot(), position, buffer, written);
    if (bytesWritten)
        *bytesWritten = written;
    return ok;
}

bool ZPPackFile::Flush()
{
    if (!m_fileSystem)
        return false;
    PackFileSource* disk = static_cast<ZPPackFS*>(m_fileSystem)->GetDiskFile();
    // An archive without a disk file is held in memory and has nothing to flush, which counts as
    // success.
    return disk ? disk->Flush() : true;
}

uint32_t ZPPackFile::GetSize()
{
    return m_fileSystem ? m_stream.GetSize() : 0xFFFFFFFFu;
}

bool ZPPackFile::Seek(int32_t distance, int mode)
{
    return m_fileSystem && m_stream.Seek(distance, mode);
}

uint32_t ZPPackFile::Tell()
{
    return m_stream.Tell();
}

bool ZPPackFile::ReadAsync(void* buffer, uint32_t count, ZPIoCallback* callback)
{
    if (!m_fileSystem)
        return false;
    // The transfer stays inside the entry, as a plain read does.
    uint32_t remaining = m_stream.GetSize() - m_stream.Tell();
    if (count > remaining)
        count = remaining;
    // The offset is absolute within the archive. For an entry at 4096 with 1000 bytes and the
    // position at 900, a request for 200 is cut to 100 and starts at 4996. The stream position
    // does not move.
    return SubmitRequest(ZP_IO_READ, buffer, count, callback, m_stream.GetDataOffset() + m_stream.Tell());
}

bool ZPPackFile::WriteAsync(const void* buffer, uint32_t count, ZPIoCallback* callback)
{
    if (!m_fileSystem)
        return false;
    // An entry cannot grow, since other data may follow it in the archive, so the write is cut at
    // the entry's end.
    uint32_t remaining = m_stream.GetSize() - m_stream.Tell();
    if (count > remaining)
        count = remaining;
    return SubmitRequest(ZP_IO_WRITE, const_cast<void*>(buffer), count, callback,
                         m_stream.GetDataOffset() + m_stream.Tell());
}

bool ZPPackFile::IssueIo(ZPIoRequest* request)
{
    if (!m_fileSystem || !request)
        return false;
    auto* archive = static_cast<ZPPackFS*>(m_fileSystem);
    if (PackFileSource* disk = archive->GetDiskFile())
    {
        // The request gets a handle of its own, so it does not depend on this file object staying
        // alive. If duplication fails, the request is not issued.
        request->handle = disk->Duplicate();
        return request->handle.IsOpen();
    }
    // A memory copy completes at once; the worker only calls back.
    PackSource* memory = archive->GetArchive();
    uint32_t n = request->operation == ZP_IO_WRITE ? memory->WriteAt(request->offset, request->buffer, request->size)
                                                   : memory->ReadAt(request->offset, request->buffer, request->size);
    // A short copy still counts as success; transferred tells how many bytes were moved.
    request->transferred = int32_t(n);
    request->succeeded = true;
    return true;
}

bool ZPPackFile::MarkCancelled(ZPIoRequest* request)
{
    // Once the file system is gone the request is left unmarked, yet the result is still true.
    if (m_fileSystem && request)
        request->cancelled = true;
    return true;
}

// ---- ZPExternalFile ----

ZPExternalFile::ZPExternalFile(ZPExternalFS* fileSystem, ZPFileNode* node, uint32_t flags, PackFileSource* file)
    : ZPFile(fileSystem->GetOwner(), fileSystem, node, flags), m_file(file)
{
}

ZPExternalFile::~ZPExternalFile()
{
    // The file owns m_file. It is deleted before the base destructor cancels the requests, which
    // is possible because issued requests work on duplicated handles.
    delete m_file;
}

bool ZPExternalFile::Read(void* buffer, uint32_t count, uint32_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    ZPCacheSlot* slot = CacheSlot();
    uint64_t position = 0;
    // Cache offsets are 32-bit, so a position beyond them, or one that cannot be found, is served
    // straight from the file.
    if (!slot || !m_file->Seek(0, FILE_CURRENT, &position) || position > 0xFFFFFFFFu)
        return m_file->Read(buffer, count, bytesRead);

    ZPFileCache& cache = m_owner->GetCache();
    if (slot->data)
    {
        if (!buffer && count)
            return false;
        uint32_t n = cache.Read(slot, uint32_t(position), buffer, count);
        // Moves the real file pointer past the cached bytes, so that a later uncached read, write
        // or Tell carries on from the right place.
        m_file->Seek(n, FILE_CURRENT, nullptr);
        if (bytesRead)
            *bytesRead = n;
        return true;
    }
    uint32_t got = 0;
    bool ok = m_file->Read(buffer, count, &got);
    if (bytesRead)
        *bytesRead = got;
    uint64_t size = 0;
    // From here on only the cache is at stake: the caller's read is done and its result is
    // returned whatever happens. Holds is needed as well because Reserve also succeeds when the
    // limits keep the file out.
    if (!ok || !m_file->QuerySize(size) || size > 0xFFFFFFFFu || !cache.Reserve(slot, uint32_t(size)) ||
        !ZPFileCache::Holds(slot, uint32_t(size)))
        return ok;
    // Reading all 500 bytes of a 500-byte file from the start lets the caller's buffer fill the
    // slot without a second disk read. Reading just 100 of them makes ReadAt load the whole file.
    // If that comes up short the slot is dropped, since its contents would be undefined.
    if (position == 0 && got == size)
        cache.Store(slot, buffer, got);
    else if (m_file->ReadAt(0, slot->data, uint32_t(size)) == size) // the file position stays
        cache.Store(slot, slot->data, uint32_t(size));
    else
        cache.Drop(slot);
    return ok;
}

bool ZPExternalFile::Write(const void* buffer, uint32_t count, uint32_t* bytesWritten)
{
    uint64_t position = 0;
    ZPCacheSlot* slot = CacheSlot();
    // The position is asked for before the write moves it; the write itself goes ahead even if the
    // query fails.
    bool placed = slot && m_file->Seek(0, FILE_CURRENT, &position);
    uint32_t written = 0;
    bool ok = m_file->Write(buffer, count, &written);
    if (bytesWritten)
        *bytesWritten = written;
    if (placed && written)
    {
        // Such a position has no 32-bit cache offset, so the copy is dropped and not patched at a
        // truncated place.
        if (position > 0xFFFFFFFFu)
            m_owner->GetCache().Drop(slot);
        else
            m_owner->GetCache().Write(slot, uint32_t(position), buffer, written);
    }
    return ok;
}

bool ZPExternalFile::Flush()
{
    return m_file->Flush();
}

uint32_t ZPExternalFile::GetSize()
{
    uint64_t size = 0;
    return m_file->QuerySize(size) ? uint32_t(size) : 0xFFFFFFFFu;
}

bool ZPExternalFile::Seek(int32_t distance, int mode)
{
    uint32_t whence;
    switch (mode)
    {
    case ZP_SEEK_BEGIN:
        whence = FILE_BEGIN;
        break;
    case ZP_SEEK_CURRENT:
        whence = FILE_CURRENT;
        break;
    case ZP_SEEK_END:
        whence = FILE_END;
        break;
    // An unknown mode fails without moving the file pointer.
    default:
        return false;
    }
    return m_file->Seek(int64_t(distance), whence, nullptr);
}

uint32_t ZPExternalFile::Tell()
{
    uint64_t position = 0;
    return m_file->Seek(0, FILE_CURRENT, &position) ? uint32_t(position) : 0;
}

bool ZPExternalFile::ReadAsync(void* buffer, uint32_t count, ZPIoCallback* callback)
{
    uint64_t position = 0;
    if (!m_file->Seek(0, FILE_CURRENT, &position))
        return false;
    // The position is captured now and travels with the request, so later seeks do not affect it.
    // Unlike a pack entry, the count is not cut to the file's size.
    return SubmitRequest(ZP_IO_READ, buffer, count, callback, position);
}

bool ZPExternalFile::WriteAsync(const void* buffer, uint32_t count, ZPIoCallback* callback)
{
    uint64_t position = 0;
    if (!m_file->Seek(0, FILE_CURRENT, &position))
        return false;
    return SubmitRequest(ZP_IO_WRITE, const_cast<void*>(buffer), count, callback, position);
}

bool ZPExternalFile::IssueIo(ZPIoRequest* request)
{
    if (!request)
        return false;
    // The transfer runs on a duplicate, so closing this file does not take the handle away from a
    // pending request.
    request->handle = m_file->Duplicate();
    return request->handle.IsOpen();
}
