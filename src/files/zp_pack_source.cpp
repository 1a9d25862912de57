/*
 * Serves archive bytes by offset, from a disk file or from a memory block the caller keeps alive,
 * and passes position-based calls on to the file. The offset calls report only a byte count, so a
 * short count is how callers learn of both the end and a failure.
 */
#include "files/zp_pack_source.h"

#include "files/zp_file_names.h"

#include "platform/win32/path_resolver.h"

#include <cstring>

uint32_t PackSource::WriteAt(uint64_t, const void*, uint32_t)
{
    return 0;
}

PackFileSource::~PackFileSource()
{
    Close();
}

bool PackFileSource::Open(const char* name, bool writable)
{
    Close();
    if (!name || !name[0])
        return false;
    return m_file.Open(ResolvePath(name).c_str(), writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                       OPEN_EXISTING);
}

// Write alone asks for CREATE_ALWAYS and empties an existing file; read with write keeps its
// contents, and neither flag means reading. The caller owns the returned object and must delete
// it.
PackFileSource* PackFileSource::OpenFile(const char* name, bool read, bool write)
{
    if (!name || !*name)
        return nullptr;
    auto* file = new PackFileSource;
    DWORD access = (read || !write ? GENERIC_READ : 0) | (write ? GENERIC_WRITE : 0);
    DWORD disposition = write && !read ? CREATE_ALWAYS : OPEN_EXISTING;
    if (!file->m_file.Open(ResolvePath(name).c_str(), access, disposition))
    {
        delete file;
        return nullptr;
    }
    return file;
}

void PackFileSource::Close()
{
    m_file.Close();
}

bool PackFileSource::QuerySize(uint64_t& size) const
{
    return m_file.GetSize(size);
}

uint64_t PackFileSource::GetSize() const
{
    uint64_t size = 0;
    // An unknown size becomes 0, which the index reader refuses as shorter than its header.
    return QuerySize(size) ? size : 0;
}

uint32_t PackFileSource::ReadAt(uint64_t offset, void* buffer, uint32_t count)
{
    size_t done = 0;
    m_file.ReadAt(offset, buffer, count, &done);
    return uint32_t(done);
}

uint32_t PackFileSource::WriteAt(uint64_t offset, const void* buffer, uint32_t count)
{
    size_t done = 0;
    m_file.WriteAt(offset, buffer, count, &done);
    return uint32_t(done);
}

bool PackFileSource::Read(void* buffer, uint32_t count, uint32_t* bytesRead)
{
    size_t done = 0;
    bool ok = m_file.Read(buffer, count, &done);
    if (bytesRead)
        *bytesRead = uint32_t(done);
    return ok;
}

bool PackFileSource::Write(const void* buffer, uint32_t count, uint32_t* bytesWritten)
{
    size_t done = 0;
    bool ok = m_file.Write(buffer, count, &done);
    if (bytesWritten)
        *bytesWritten = uint32_t(done);
    return ok;
}

bool PackFileSource::Seek(int64_t distance, uint32_t method, uint64_t* position)
{
    return m_file.Seek(distance, method, position);
}

bool PackFileSource::Flush()
{
    return m_file.Flush();
}

// Null data forces the size to 0, so ReadAt returns before it would touch the pointer.
PackMemorySource::PackMemorySource(const void* data, uint64_t size)
    : m_data(static_cast<const unsigned char*>(data)), m_size(data ? size : 0)
{
}

uint32_t PackMemorySource::ReadAt(uint64_t offset, void* buffer, uint32_t count)
{
    if (!buffer || offset >= m_size)
        return 0;
    // The offset lies below the size here, so this cannot wrap: size 100, offset 90, count 20
    // copies 10.
    uint64_t n = m_size - offset < count ? m_size - offset : count;
    std::memcpy(buffer, m_data + offset, static_cast<size_t>(n));
    return static_cast<uint32_t>(n);
}

bool IsSafePackName(const char* name, uint32_t length)
{
    return IsNameInsideFolder(name, length);
}
