/*
 * Serves whole files from disk as resources and holds the process-wide pointer to the reader in
 * use. A name is resolved to a path, opened and read into the caller's array in a loop that does
 * not rely on the reported size. SetResourceReader swaps the pointer without taking ownership, so
 * an installed reader must outlive its use.
 */
#include "kernel/zp_resource_reader.h"

#include "platform/win32/path_resolver.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_files.h"

namespace {
// Whole-file reads go into one heap block with 32-bit sizes.
constexpr uint64_t kMaxResourceBytes = 0x7FFFFF00u;

class LooseFileReader final : public IResourceReader
{
public:
    ResourceReadResult ReadWholeResource(const char* name, CDynamicArray<unsigned char>& bytes,
                                         CString& reportedName) override
    {
        return ReadWholeResourceUpTo(name, uint32_t(kMaxResourceBytes), bytes, reportedName);
    }

    ResourceReadResult ReadWholeResourceUpTo(const char* name, uint32_t maxBytes, CDynamicArray<unsigned char>& bytes,
                                             CString& reportedName) override
    {
        bytes.RemoveAll();
        // The array is emptied before this test, so a failed call leaves no bytes of an earlier
        // resource.
        if (!name || !name[0])
            return ResourceReadResult::NotFound;
        std::string path = ResolvePath(name);
        OsFile file;
        // A folder, FIFO or device of that name is no resource.
        if (!file.Open(path.c_str(), GENERIC_READ, OPEN_EXISTING))
            return ResourceReadResult::NotFound;
        // Set as soon as the file is open, so that a read error below can still be reported by
        // name.
        reportedName = name;
        return ReadAll(file, maxBytes < kMaxResourceBytes ? maxBytes : uint32_t(kMaxResourceBytes), bytes);
    }

private:
    static ResourceReadResult ReadAll(OsFile& file, uint32_t maxBytes, CDynamicArray<unsigned char>& bytes)
    {
        uint64_t size = 0;
        if (!file.GetSize(size))
            return ResourceReadResult::ReadError;
        if (size > maxBytes)
            return ResourceReadResult::ReadError;
        // The size is a hint only: the file may change while it is read.
        bytes.Reserve(uint32_t(size) + 1);
        uint32_t used = 0;
        // A read that leaves room in the array marks the end of the file. The one byte reserved
        // beyond the size lets this happen on the first pass: 100 bytes read into 101 stop the
        // loop.
        for (;;)
        {
            if (used == bytes.GetCapacity())
            {
                // Tested in 64 bits before growing, which also keeps used * 2 + 4096 within 32
                // bits.
                if (uint64_t(used) * 2 > kMaxResourceBytes)
                {
                    bytes.RemoveAll();
                    return ResourceReadResult::ReadError;
                }
                bytes.Reserve(used * 2 + 4096);
            }
            bytes.SetSize(bytes.GetCapacity());
            size_t got = 0;
            if (!file.Read(bytes.GetData() + used, bytes.GetCount() - used, &got))
            {
                bytes.RemoveAll();
                return ResourceReadResult::ReadError;
            }
            used += uint32_t(got);
            if (used < bytes.GetCount())
                break;
        }
        // The file may have grown past the limit since its size was checked.
        if (used > maxBytes)
        {
            bytes.RemoveAll();
            return ResourceReadResult::ReadError;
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
