#pragma once
// Writing pack archives: indexed archives (what BuildPackFile makes of a
// folder) and packs (directory first, the form of game data, patches and
// mods). Archives are written to a temporary name and renamed, so a failed
// build never leaves a half-written archive in place of a good one.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstddef>
#include <cstdint>

enum class PackFormat
{
    Indexed,
    Directory,
};

// One file to store.
struct PackInput
{
    CString name;               // archive name, '\' between folders
    CString path;               // engine name of the file to copy; empty when bytes are given
    const void* bytes = nullptr; // the data itself, when there is no path
    uint32_t size = 0;
    uint32_t attributes = 0x80; // Win32 file attributes (FILE_ATTRIBUTE_NORMAL)
};

class PackOutput
{
public:
    virtual ~PackOutput() = default;
    virtual bool Write(const void* bytes, size_t count) = 0;
};

class PackMemoryOutput final : public PackOutput
{
public:
    bool Write(const void* bytes, size_t count) override;

    CDynamicArray<unsigned char> bytes;
};

// BuildPackFile's patterns: '*' takes the name up to its next '.' (or its end)
// and the pattern goes on at its own next '.'; '?' is one character but '.';
// '\' and '/' match either separator; other characters match without regard
// to case. Both must be used up.
bool MatchPackPattern(const char* name, const char* pattern);
// Patterns separated by ';'; an empty pattern matches nothing.
bool MatchPackPatternList(const char* name, const char* patterns);

// The files of a folder in BuildPackFile's order: depth first, each folder as
// the platform lists it, a subfolder entered where it is met, hidden entries
// and linked folders skipped. A file is taken when its path relative to the
// folder matches the pattern list; null patterns take every file. Fails for a
// file that cannot be read, holds 4 GiB or more, or whose name no archive can
// hold safely.
bool CollectPackInputs(const char* folder, const char* patterns, CDynamicArray<PackInput>& inputs,
                       CString* reason = nullptr);

// Writes a whole archive of the inputs, in their order.
bool WritePackArchive(PackFormat format, const CDynamicArray<PackInput>& inputs, PackOutput& output,
                      CString* reason = nullptr);

// Collects a folder's files and writes them into an archive (engine names).
// A failure logs "Pack build failed : <archive> : <reason>" and leaves any
// earlier archive of that name as it was.
bool BuildPackFile(const char* archivePath, const char* folder, const char* patterns,
                   PackFormat format = PackFormat::Indexed, CString* reason = nullptr);
