#include "files/zp_os_file.h"

#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "platform/win32/path_resolver.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

ZPOsFile* ZPOsFile::Open(const char* name, bool read, bool write)
{
    if (!name || !*name)
        return nullptr;
    std::string path = ResolvePath(name);
    int mode = O_RDONLY;
    if (write)
        mode = read ? O_RDWR : (O_WRONLY | O_CREAT | O_TRUNC);
    int fd = open(path.c_str(), mode | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        close(fd);
        return nullptr;
    }
    return new ZPOsFile(fd);
}

ZPOsFile::~ZPOsFile()
{
    close(m_fd);
}

bool ZPOsFile::QuerySize(uint64_t& size) const
{
    struct stat st;
    if (fstat(m_fd, &st) != 0)
        return false;
    size = uint64_t(st.st_size);
    return true;
}

uint64_t ZPOsFile::GetSize() const
{
    uint64_t size = 0;
    return QuerySize(size) ? size : 0;
}

uint32_t ZPOsFile::ReadAt(uint64_t offset, void* buffer, uint32_t count)
{
    if (!buffer || offset > uint64_t(INT64_MAX))
        return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    uint32_t done = 0;
    while (done < count)
    {
        ssize_t n = pread(m_fd, out + done, count - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += uint32_t(n);
    }
    return done;
}

uint32_t ZPOsFile::WriteAt(uint64_t offset, const void* buffer, uint32_t count)
{
    if (!buffer || offset > uint64_t(INT64_MAX))
        return 0;
    const auto* in = static_cast<const unsigned char*>(buffer);
    uint32_t done = 0;
    while (done < count)
    {
        ssize_t n = pwrite(m_fd, in + done, count - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += uint32_t(n);
    }
    return done;
}

bool ZPOsFile::Read(void* buffer, uint32_t count, uint32_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (!buffer && count)
        return false;
    auto* out = static_cast<unsigned char*>(buffer);
    uint32_t done = 0;
    while (done < count)
    {
        ssize_t n = read(m_fd, out + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            if (bytesRead)
                *bytesRead = done;
            return false;
        }
        if (n == 0)
            break;
        done += uint32_t(n);
    }
    if (bytesRead)
        *bytesRead = done;
    return true;
}

bool ZPOsFile::Write(const void* buffer, uint32_t count, uint32_t* bytesWritten)
{
    if (bytesWritten)
        *bytesWritten = 0;
    if (!buffer && count)
        return false;
    const auto* in = static_cast<const unsigned char*>(buffer);
    uint32_t done = 0;
    while (done < count)
    {
        ssize_t n = write(m_fd, in + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            if (bytesWritten)
                *bytesWritten = done;
            return false;
        }
        done += uint32_t(n);
    }
    if (bytesWritten)
        *bytesWritten = done;
    return true;
}

bool ZPOsFile::Seek(int64_t distance, int whence, uint64_t* position)
{
    off_t result = lseek(m_fd, off_t(distance), whence);
    if (result < 0)
        return false;
    if (position)
        *position = uint64_t(result);
    return true;
}

bool ZPOsFile::Flush()
{
    return fsync(m_fd) == 0;
}

int ZPOsFile::Duplicate() const
{
    return fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
}

// ---- memory copy ----

ZPMemoryArchive* ZPMemoryArchive::ReadWhole(PackSource& source)
{
    uint64_t size = source.GetSize();
    // The engine heap's blocks have 32-bit sizes.
    if (size == 0 || size > 0xFFFF0000u)
        return nullptr;
    auto* data = static_cast<unsigned char*>(MemAlloc(uint32_t(size)));
    if (source.ReadAt(0, data, uint32_t(size)) != size)
    {
        MemFree(data);
        return nullptr;
    }
    return new ZPMemoryArchive(data, uint32_t(size));
}

ZPMemoryArchive::~ZPMemoryArchive()
{
    MemFree(m_data);
}

uint32_t ZPMemoryArchive::ReadAt(uint64_t offset, void* buffer, uint32_t count)
{
    if (!buffer || offset >= m_size)
        return 0;
    uint32_t n = m_size - uint32_t(offset) < count ? m_size - uint32_t(offset) : count;
    std::memcpy(buffer, m_data + offset, n);
    return n;
}

uint32_t ZPMemoryArchive::WriteAt(uint64_t offset, const void* buffer, uint32_t count)
{
    if (!buffer || offset >= m_size)
        return 0;
    uint32_t n = m_size - uint32_t(offset) < count ? m_size - uint32_t(offset) : count;
    std::memcpy(m_data + offset, buffer, n);
    return n;
}
