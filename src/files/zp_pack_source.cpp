#include "files/zp_pack_source.h"

#include "platform/win32/path_resolver.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    std::string path = ResolvePath(name);
    int fd = open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    // A folder opens on this platform but is no archive.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        close(fd);
        return false;
    }
    m_fd = fd;
    m_size = static_cast<uint64_t>(st.st_size);
    return true;
}

void PackFileSource::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_size = 0;
}

uint32_t PackFileSource::ReadAt(uint64_t offset, void* buffer, uint32_t count)
{
    if (m_fd < 0 || !buffer || offset > uint64_t(INT64_MAX))
        return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    uint32_t done = 0;
    while (done < count)
    {
        ssize_t n = pread(m_fd, out + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<uint32_t>(n);
    }
    return done;
}

uint32_t PackFileSource::WriteAt(uint64_t offset, const void* buffer, uint32_t count)
{
    if (m_fd < 0 || !buffer || offset > uint64_t(INT64_MAX))
        return 0;
    const auto* in = static_cast<const unsigned char*>(buffer);
    uint32_t done = 0;
    while (done < count)
    {
        ssize_t n = pwrite(m_fd, in + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<uint32_t>(n);
    }
    if (offset + done > m_size)
        m_size = offset + done;
    return done;
}

PackMemorySource::PackMemorySource(const void* data, uint64_t size)
    : m_data(static_cast<const unsigned char*>(data)), m_size(data ? size : 0)
{
}

uint32_t PackMemorySource::ReadAt(uint64_t offset, void* buffer, uint32_t count)
{
    if (!buffer || offset >= m_size)
        return 0;
    uint64_t n = m_size - offset < count ? m_size - offset : count;
    std::memcpy(buffer, m_data + offset, static_cast<size_t>(n));
    return static_cast<uint32_t>(n);
}

bool IsSafePackName(const char* name, uint32_t length)
{
    if (!name || length == 0)
        return false;
    if (name[0] == '\\' || name[0] == '/')
        return false;
    if (length >= 2 && name[1] == ':')
        return false;
    uint32_t componentStart = 0;
    for (uint32_t i = 0; i <= length; ++i)
    {
        if (i < length)
        {
            auto c = static_cast<unsigned char>(name[i]);
            if (c < 0x20)
                return false;
            if (c != '\\' && c != '/')
                continue;
        }
        // "..", and the runs of dots that Windows reads as "..".
        uint32_t dots = 0;
        while (componentStart + dots < i && name[componentStart + dots] == '.')
            ++dots;
        if (dots >= 2 && dots == i - componentStart)
            return false;
        componentStart = i + 1;
    }
    return true;
}
