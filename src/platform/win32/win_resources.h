#pragma once
// The program's own resources: named blobs linked into the program (each a
// generated source that registers its bytes at start-up), looked up by type
// and name through the module-resource calls.

#include "platform/win32/win_types.h"

#include <cstdint>

struct WinModule;
struct WinResource;
using HMODULE = WinModule*;
using HRSRC = WinResource*;
using HGLOBAL = const void*;

// One linked-in blob; the bytes live as long as the program.
struct ModuleResourceEntry
{
    const char* type;
    const char* name;
    const unsigned char* bytes;
    uint32_t size;
};

// Adds a blob to the program's table (a generated source does this from a
// static registrar). A later entry of the same type and name is ignored.
void RegisterModuleResource(const ModuleResourceEntry& entry);

// The program's own module for a null name; null for any other module.
HMODULE GetModuleHandleA(const char* moduleName);
// Type and name compared ignoring case; null when the module holds none.
HRSRC FindResourceA(HMODULE module, const char* name, const char* type);
DWORD SizeofResource(HMODULE module, HRSRC resource);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
const void* LockResource(HGLOBAL data);
