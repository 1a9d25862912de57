#pragma once
// Whole-file reads by engine name. Until the file service installs itself,
// loose files are served through the case-insensitive path resolver.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>

enum class ResourceReadResult
{
    Ok,
    NotFound,
    ReadError,
};

class IResourceReader
{
public:
    virtual ~IResourceReader() = default;
    // The whole resource into bytes (replacing what they held). Once the
    // resource is found, reportedName takes the name it is known by (the file
    // service's name for it), also when it then cannot be read, so that the
    // caller's message names it. The bytes carry no terminating zero: callers
    // that parse text append one.
    virtual ResourceReadResult ReadWholeResource(const char* name, CDynamicArray<unsigned char>& bytes,
                                                 CString& reportedName) = 0;
    // The same for a resource that may hold at most maxBytes: a larger one is
    // a ReadError and leaves bytes empty. Readers that learn the size before
    // they read refuse such a resource without reading it.
    virtual ResourceReadResult ReadWholeResourceUpTo(const char* name, uint32_t maxBytes,
                                                     CDynamicArray<unsigned char>& bytes, CString& reportedName)
    {
        ResourceReadResult result = ReadWholeResource(name, bytes, reportedName);
        if (result == ResourceReadResult::Ok && bytes.GetCount() > maxBytes)
        {
            bytes.RemoveAll();
            return ResourceReadResult::ReadError;
        }
        return result;
    }
};

// The process-wide reader; never null.
IResourceReader* GetResourceReader();
// Null restores the loose-file reader.
void SetResourceReader(IResourceReader* reader);

// Installs a reader for its scope and puts the previous one back.
class ScopedResourceReader
{
public:
    explicit ScopedResourceReader(IResourceReader* reader) : m_previous(GetResourceReader())
    {
        SetResourceReader(reader);
    }
    ~ScopedResourceReader() { SetResourceReader(m_previous); }
    ScopedResourceReader(const ScopedResourceReader&) = delete;
    ScopedResourceReader& operator=(const ScopedResourceReader&) = delete;

private:
    IResourceReader* m_previous;
};
