#include "kernel/zp_resource_reader.h"

#include "platform/win32/path_resolver.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Whole-file reads go into one heap block with 32-bit sizes.
constexpr uint64_t kMaxResourceBytes = 0x7FFFFF00u;

class LooseFileReader final : public IResourceReader
{
public:
    ResourceReadResult ReadWholeResource(const char* name, CDynamicArray<unsigned char>& bytes,
                                         CString& reportedName) override
    {
        bytes.RemoveAll();
        if (!name || !name[0])
            return ResourceReadResult::NotFound;
        std::string path = ResolvePath(name);
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return ResourceReadResult::NotFound;
        ResourceReadResult result = ReadAll(fd, bytes);
        close(fd);
        if (result == ResourceReadResult::Ok)
            reportedName = name;
        return result;
    }

private:
    static ResourceReadResult ReadAll(int fd, CDynamicArray<unsigned char>& bytes)
    {
        struct stat info;
        if (fstat(fd, &info) != 0)
            return ResourceReadResult::ReadError;
        // A folder of that name is no resource.
        if (!S_ISREG(info.st_mode))
            return ResourceReadResult::NotFound;
        if (uint64_t(info.st_size) > kMaxResourceBytes)
            return ResourceReadResult::ReadError;
        // The size is a hint only: the file may change while it is read.
        bytes.Reserve(uint32_t(info.st_size) + 1);
        uint32_t used = 0;
        for (;;)
        {
            if (used == bytes.GetCapacity())
            {
                if (uint64_t(used) * 2 > kMaxResourceBytes)
                    return ResourceReadResult::ReadError;
                bytes.Reserve(used * 2 + 4096);
            }
            bytes.SetSize(bytes.GetCapacity());
            ssize_t got = read(fd, bytes.GetData() + used, bytes.GetCount() - used);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
            {
                bytes.RemoveAll();
                return ResourceReadResult::ReadError;
            }
            if (got == 0)
                break;
            used += uint32_t(got);
        }
        bytes.SetSize(used);
        return ResourceReadResult::Ok;
    }
};

LooseFileReader s_looseReader;
IResourceReader* s_reader = &s_looseReader;
} // namespace

IResourceReader* GetResourceReader()
{
    return s_reader;
}

void SetResourceReader(IResourceReader* reader)
{
    s_reader = reader ? reader : &s_looseReader;
}
