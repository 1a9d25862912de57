/*
 * Keeps a table of linked-in blobs and serves them through handles that are plain pointers into
 * it. Registration fills the table; FindResourceA then yields an entry, and the size and load
 * calls read straight from that entry. The address of one static object stands for the program's
 * module, and lookups given another module pointer yield null or 0.
 */
#include "platform/win32/win_resources.h"

#include <deque>
#include <strings.h>

struct WinModule
{
};

struct WinResource
{
    ModuleResourceEntry entry;
};

namespace {

WinModule s_program;

// Built on first use: registrars run before main in any order. A deque
// keeps the handles it gave out in place.
std::deque<WinResource>& Table()
{
    static std::deque<WinResource> table;
    return table;
}

WinResource* Find(const char* type, const char* name)
{
    for (WinResource& resource : Table())
        if (strcasecmp(resource.entry.type, type) == 0 && strcasecmp(resource.entry.name, name) == 0)
            return &resource;
    return nullptr;
}

} // namespace

void RegisterModuleResource(const ModuleResourceEntry& entry)
{
    // An empty blob may have null bytes, but a size without bytes is refused. Find comes last
    // because strcasecmp needs non-null names.
    if (!entry.type || !entry.name || (!entry.bytes && entry.size) || Find(entry.type, entry.name))
        return;
    Table().push_back(WinResource{entry});
}

HMODULE GetModuleHandleA(const char* moduleName)
{
    return moduleName ? nullptr : &s_program;
}

HRSRC FindResourceA(HMODULE module, const char* name, const char* type)
{
    if (module != &s_program || !name || !type)
        return nullptr;
    return Find(type, name);
}

DWORD SizeofResource(HMODULE module, HRSRC resource)
{
    return module == &s_program && resource ? resource->entry.size : 0;
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource)
{
    return module == &s_program && resource ? resource->entry.bytes : nullptr;
}

const void* LockResource(HGLOBAL data)
{
    return data;
}
