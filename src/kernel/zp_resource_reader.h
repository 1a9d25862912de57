#pragma once
// Whole-file reads by engine name. Until the file service installs itself,
// loose files are served through the case-insensitive path resolver.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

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
    // The whole resource into bytes (replacing what they held) and the name
    // the resource is known by into reportedName.
    virtual ResourceReadResult ReadWholeResource(const char* name, CDynamicArray<unsigned char>& bytes,
                                                 CString& reportedName) = 0;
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
