/*
 * Collects the files of a folder and writes them as one archive in either of two layouts.
 * BuildPackFile runs the whole path: CollectPackInputs walks the folder into a list of names,
 * paths and sizes, then ReplaceFileContents is given WriteArchive, which sends the list through
 * WritePackArchive into a buffered output. Both layouts compute their offsets from the listed
 * sizes before data is copied, so a file that has shrunk since then makes the build fail. Failures
 * travel up as false with a reason, which BuildPackFile logs.
 */
#include "files/zp_pack_writer.h"

#include "files/zp_pack.h"
#include "files/zp_pack_index.h"
#include "files/zp_pack_checks.h"
#include "base/binary_io.h"
#include "kernel/zp_log.h"
#include "platform/win32/path_resolver.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_files.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace zppack_detail;

namespace {

constexpr uint32_t COPY_BLOCK = 1u << 16;

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

bool IsPackPathSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool SetReason(CString* reason, const CString& text)
{
    if (reason)
        *reason = text;
    return false;
}

// Gathers small writes into large ones: an archive of many small files would
// otherwise cost a system call per file.
class FileOutput final : public PackOutput
{
public:
    explicit FileOutput(OsFile& file) : m_file(file) { m_buffer.SetSize(BUFFER); }
    bool Write(const void* bytes, size_t count) override
    {
        const auto* in = static_cast<const unsigned char*>(bytes);
        // Flushing first keeps the bytes in order: with 200000 bytes held and 100000 arriving, the
        // sum passes 262144, so the held bytes go out before the new ones are buffered.
        if (m_used + count > BUFFER && !Flush())
            return false;
        // The buffer is empty by now, since any held byte plus a count this large has just forced
        // a flush, so the direct write cannot overtake earlier bytes.
        if (count >= BUFFER)
            return m_file.Write(in, count, nullptr);
        std::memcpy(m_buffer.GetData() + m_used, in, count);
        m_used += static_cast<uint32_t>(count);
        return true;
    }
    // No destructor does this: the owner must call it after the last Write, or the tail is lost.
    bool Flush()
    {
        bool ok = m_file.Write(m_buffer.GetData(), m_used, nullptr);
        m_used = 0;
        return ok;
    }

private:
    static constexpr uint32_t BUFFER = 1u << 18;
    OsFile& m_file;
    CDynamicArray<unsigned char> m_buffer;
    uint32_t m_used = 0;
};

// ---- collecting a folder ----

struct Collector
{
    // Null lets every name through; an empty string lets none through.
    const char* patterns;
    CDynamicArray<PackInput>& inputs;
    CString why;

    bool Walk(const std::string& folder, const std::string& relative);
    bool TakeFile(const std::string& path, const std::string& relative, uint32_t attributes);
};

bool IsLinkedFolder(const std::string& path)
{
    return IsSymbolicLink(ResolvePath(path).c_str());
}

// Recurses into subfolders. folder is the place on disk, relative the same place in the archive:
// empty at the root, else ending in a backslash, so "maps\" and "a.txt" join to "maps\a.txt".
// Patterns are tried on files only, with that full name, so a folder need not match one.
bool Collector::Walk(const std::string& folder, const std::string& relative)
{
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "\\*.*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
    {
        // Nothing listed is an empty folder, which adds no inputs and is no error.
        if (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_NO_MORE_FILES)
            return true;
        Refuse(why, "cannot list the folder \"%s\"", relative.empty() ? "." : relative.c_str());
        return false;
    }
    bool ok = true;
    do
    {
        const char* name = data.cFileName;
        // In a do-while, continue jumps to the condition, so a skipped name still moves on to the
        // next. A hidden folder is skipped with all it contains.
        if (!std::strcmp(name, ".") || !std::strcmp(name, "..") || (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN))
            continue;
        std::string path = folder + "\\" + name;
        std::string archiveName = relative + name;
        // Backslash separates folders in the archive, so a file called "a\b" would be stored as b
        // in a folder a.
        if (std::strchr(name, '\\'))
        {
            Refuse(why, "\"%s\" cannot be stored: its name holds a backslash", archiveName.c_str());
            ok = false;
        }
        else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        {
            // Not following links keeps a link to a parent folder from sending the walk round and
            // round.
            if (IsLinkedFolder(path))
                LogWarning("Pack build : %s : linked folder skipped", path.c_str());
            else
                ok = Walk(path, archiveName + "\\");
        }
        else if (!patterns || MatchPackPatternList(archiveName.c_str(), patterns))
            ok = TakeFile(path, archiveName, data.dwFileAttributes);
    } while (ok && FindNextFileA(find, &data));
    FindClose(find);
    return ok;
}

bool Collector::TakeFile(const std::string& path, const std::string& relative, uint32_t attributes)
{
    auto length = static_cast<uint32_t>(relative.size());
    if (length > MAX_NAME_LENGTH || !IsSafePackName(relative.c_str(), length))
    {
        char printable[PRINTABLE_NAME_SIZE];
        PrintableName(relative.c_str(), length, printable);
        Refuse(why, "\"%s\" cannot be stored under that name", printable);
        return false;
    }
    OsFile file;
    uint64_t size = 0;
    if (!file.Open(ResolvePath(path).c_str(), GENERIC_READ, OPEN_EXISTING) || !file.GetSize(size))
    {
        Refuse(why, "cannot read \"%s\"", relative.c_str());
        return false;
    }
    // Archive entries store the size in 32 bits, so 4294967295 bytes is the largest file taken.
    if (size > 0xFFFFFFFFu)
    {
        Refuse(why, "\"%s\" holds 4 GiB or more, more than an archive entry can", relative.c_str());
        return false;
    }
    if (!inputs.IsGrowable())
        inputs.Reserve(64);
    PackInput& input = inputs.AddNew();
    input.name = relative.c_str();
    input.path = path.c_str();
    input.size = static_cast<uint32_t>(size);
    input.attributes = attributes;
    return true;
}

// ---- writing ----

bool CheckInputs(PackFormat format, const CDynamicArray<PackInput>& inputs, CString& why)
{
    // This limit also keeps the index size in WriteIndexed within 32 bits: 4194304 entries of 32
    // bytes need 134217728.
    if (inputs.GetCount() > MAX_ENTRIES)
    {
        Refuse(why, "%u files (an archive holds at most %u)", inputs.GetCount(), MAX_ENTRIES);
        return false;
    }
    uint64_t nameBytes = 0;
    for (const PackInput& input : inputs)
    {
        uint32_t length = input.name.GetLength();
        if (length > MAX_NAME_LENGTH || !IsSafePackName(input.name.GetText(), length))
        {
            char printable[PRINTABLE_NAME_SIZE];
            PrintableName(input.name.GetText(), length, printable);
            Refuse(why, "\"%s\" cannot be stored under that name", printable);
            return false;
        }
        if (input.path.IsEmpty() && !input.bytes && input.size)
        {
            Refuse(why, "\"%s\" has no data", input.name.GetText());
            return false;
        }
        nameBytes += length + 1;
    }
    // Lets WriteIndexed add up the same lengths in 32 bits without wrapping.
    if (format == PackFormat::Indexed && nameBytes > MAX_NAME_BLOCK)
    {
        Refuse(why, "the names need %llu bytes (at most %u)", (unsigned long long)nameBytes, MAX_NAME_BLOCK);
        return false;
    }
    return true;
}

// Writes exactly input.size bytes or fails, because the offsets of all later data rest on that
// size. An empty path means the data is in memory; otherwise the file is read in blocks, and bytes
// added since it was measured are left out.
bool CopyData(const PackInput& input, PackOutput& output, CDynamicArray<unsigned char>& block, CString& why)
{
    if (input.path.IsEmpty())
    {
        if (input.size && !output.Write(input.bytes, input.size))
        {
            Refuse(why, "the archive could not be written");
            return false;
        }
        return true;
    }
    OsFile file;
    if (!file.Open(ResolvePath(input.path.GetText()).c_str(), GENERIC_READ, OPEN_EXISTING))
    {
        Refuse(why, "cannot read \"%s\"", input.name.GetText());
        return false;
    }
    uint32_t left = input.size;
    bool ok = true;
    while (ok && left > 0)
    {
        uint32_t want = left < COPY_BLOCK ? left : COPY_BLOCK;
        size_t n = 0;
        // The result is not needed: a count of 0 covers both the end of the file and an error, and
        // a short read just goes round again.
        file.Read(block.GetData(), want, &n);
        if (n == 0)
        {
            Refuse(why, "\"%s\" became shorter while it was packed", input.name.GetText());
            ok = false;
        }
        else if (!output.Write(block.GetData(), static_cast<size_t>(n)))
        {
            Refuse(why, "the archive could not be written");
            ok = false;
        }
        else
            left -= static_cast<uint32_t>(n);
    }
    return ok;
}

// Copies in list order, the order in which both writers hand out offsets.
bool CopyAllData(const CDynamicArray<PackInput>& inputs, PackOutput& output, CString& why)
{
    CDynamicArray<unsigned char> block;
    block.SetSize(COPY_BLOCK);
    for (const PackInput& input : inputs)
        if (!CopyData(input, output, block, why))
            return false;
    return true;
}

bool WriteBuffer(PackOutput& output, const CDynamicArray<unsigned char>& buffer, CString& why)
{
    if (buffer.IsEmpty() || output.Write(buffer.GetData(), buffer.GetCount()))
        return true;
    Refuse(why, "the archive could not be written");
    return false;
}

// Lays out header, data, names, index. Inputs "a" of 10 bytes and "bc" of 20 put the data at 48,
// the 5 name bytes at 78 and the 64-byte index at 83. All offsets follow from the sizes, so the
// header can go out first.
bool WriteIndexed(const CDynamicArray<PackInput>& inputs, PackOutput& output, CString& why)
{
    const uint32_t count = inputs.GetCount();
    uint64_t dataSize = 0;
    uint32_t nameBlockSize = 0;
    for (const PackInput& input : inputs)
    {
        dataSize += input.size;
        nameBlockSize += input.name.GetLength() + 1;
    }
    const uint64_t nameBlockOffset = PACKFILE_HEADER_SIZE + dataSize;
    const uint64_t indexOffset = nameBlockOffset + nameBlockSize;

    unsigned char header[PACKFILE_HEADER_SIZE];
    // Field for field the order ReadHeader expects, gaps included; the two must change together.
    BinaryWriter h(header, sizeof header);
    h.WriteU32(PACKFILE_VERSION);
    h.WriteZeros(12);
    h.WriteU16(PACKFILE_ENTRY_SIZE);
    h.WriteZeros(2);
    h.WriteU32(count * PACKFILE_ENTRY_SIZE);
    h.WriteU64(indexOffset);
    h.WriteZeros(4);
    h.WriteU32(nameBlockSize);
    h.WriteU64(nameBlockOffset);

    CDynamicArray<unsigned char> names;
    names.SetSize(nameBlockSize);
    CDynamicArray<unsigned char> index;
    index.SetSize(count * PACKFILE_ENTRY_SIZE);
    BinaryWriter n(names.GetData(), names.GetCount());
    BinaryWriter x(index.GetData(), index.GetCount());
    uint64_t dataOffset = PACKFILE_HEADER_SIZE;
    for (const PackInput& input : inputs)
    {
        uint32_t length = input.name.GetLength();
        x.WriteU64(dataOffset);
        x.WriteU32(input.size);
        // The name writer's position is this name's offset only until WriteBytes below advances
        // it.
        x.WriteU32(static_cast<uint32_t>(n.GetPosition()));
        x.WriteU32(length);
        x.WriteU32(input.attributes);
        x.WriteU64(0);
        n.WriteBytes(input.name.GetText(), length + 1);
        dataOffset += input.size;
    }
    // Tested before the first output, so tables that do not fit their buffers are refused with
    // nothing written.
    if (h.Failed() || n.Failed() || x.Failed())
    {
        Refuse(why, "the archive's tables do not add up");
        return false;
    }
    if (!output.Write(header, sizeof header))
    {
        Refuse(why, "the archive could not be written");
        return false;
    }
    return CopyAllData(inputs, output, why) && WriteBuffer(output, names, why) && WriteBuffer(output, index, why);
}

// Puts the directory first: a 4-byte count, then per entry a length, the name with its NUL, the
// size and the offset. Inputs "a" of 10 bytes and "bc" of 20 need 4 + 18 + 19 = 41 bytes, so their
// data starts at 41 and 51.
bool WriteDirectory(const CDynamicArray<PackInput>& inputs, PackOutput& output, CString& why)
{
    uint64_t directorySize = 4;
    for (const PackInput& input : inputs)
        directorySize += 4 + (input.name.GetLength() + 1) + 4 + 8;
    if (directorySize > 0xFFFFFFF0u)
    {
        Refuse(why, "the directory would be too large");
        return false;
    }
    CDynamicArray<unsigned char> directory;
    directory.SetSize(static_cast<uint32_t>(directorySize));
    BinaryWriter d(directory.GetData(), directory.GetCount());
    d.WriteU32(inputs.GetCount());
    uint64_t dataOffset = directorySize;
    for (const PackInput& input : inputs)
    {
        uint32_t length = input.name.GetLength();
        d.WriteU32(length + 1);
        d.WriteBytes(input.name.GetText(), length + 1);
        d.WriteU32(input.size);
        d.WriteU64(dataOffset);
        dataOffset += input.size;
    }
    if (d.Failed())
    {
        Refuse(why, "the archive's tables do not add up");
        return false;
    }
    return WriteBuffer(output, directory, why) && CopyAllData(inputs, output, why);
}

} // namespace

bool PackMemoryOutput::Write(const void* data, size_t count)
{
    uint32_t used = bytes.GetCount();
    // Written as a subtraction because used + count could wrap; the array counts in 32 bits.
    if (count > 0xFFFFFFFFu - used)
        return false;
    if (!bytes.IsGrowable())
        bytes.Reserve(1u << 12);
    bytes.SetSize(used + static_cast<uint32_t>(count));
    if (count)
        std::memcpy(bytes.GetData() + used, data, count);
    return true;
}

// Walks name and pattern together, ignoring the case of A to Z, with either slash matching the
// other. A star covers everything up to the next dot, separators included: "*.txt" takes
// "maps\a.txt", "*" takes "readme" but not "readme.txt", and "*.gz" does not take "a.tar.gz".
bool MatchPackPattern(const char* name, const char* pattern)
{
    if (!name || !pattern)
        return false;
    const char* n = name;
    const char* p = pattern;
    while (*p)
    {
        if (*p == '*')
        {
            while (*n && *n != '.')
                ++n;
            while (*p && *p != '.')
                ++p;
            continue;
        }
        if (!*n)
            return false;
        if (*p == '?')
        {
            if (*n == '.')
                return false;
        }
        else if (IsPackPathSeparator(*p))
        {
            if (!IsPackPathSeparator(*n))
                return false;
        }
        else if (Lower(*p) != Lower(*n))
            return false;
        ++p;
        ++n;
    }
    return !*n;
}

bool MatchPackPatternList(const char* name, const char* patterns)
{
    if (!name || !patterns)
        return false;
    const char* start = patterns;
    for (;;)
    {
        const char* end = std::strchr(start, ';');
        size_t length = end ? size_t(end - start) : std::strlen(start);
        // Empty pieces are passed over: "*.txt;;*.cfg" tries two patterns.
        if (length > 0 && MatchPackPattern(name, std::string(start, length).c_str()))
            return true;
        if (!end)
            return false;
        start = end + 1;
    }
}

bool CollectPackInputs(const char* folder, const char* patterns, CDynamicArray<PackInput>& inputs, CString* reason)
{
    inputs.RemoveAll();
    if (!folder || !folder[0])
        return SetReason(reason, "no folder given");
    DWORD attributes = GetFileAttributesA(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return SetReason(reason, FormatCString("\"%s\" is not a folder", folder));
    std::string root(folder);
    // Trailing separators go, as Walk adds its own, but one character stays so that "/" does not
    // become empty.
    while (root.size() > 1 && IsPackPathSeparator(root.back()))
        root.pop_back();
    Collector collector{patterns, inputs, CString()};
    if (collector.Walk(root, ""))
        return true;
    // The walk adds inputs as it finds them, so a failed one would otherwise leave part of the
    // list.
    inputs.RemoveAll();
    return SetReason(reason, collector.why);
}

bool WritePackArchive(PackFormat format, const CDynamicArray<PackInput>& inputs, PackOutput& output, CString* reason)
{
    CString why;
    if (!CheckInputs(format, inputs, why))
        return SetReason(reason, why);
    bool ok = format == PackFormat::Indexed ? WriteIndexed(inputs, output, why) : WriteDirectory(inputs, output, why);
    return ok || SetReason(reason, why);
}

namespace {
struct ArchiveJob
{
    PackFormat format;
    const CDynamicArray<PackInput>& inputs;
    CString why;
};

bool WriteArchive(OsFile& file, void* user)
{
    auto* job = static_cast<ArchiveJob*>(user);
    FileOutput output(file);
    if (!WritePackArchive(job->format, job->inputs, output, &job->why))
        return false;
    // A small archive may still sit wholly in the buffer, so success depends on this write.
    if (!output.Flush())
    {
        job->why = "the archive could not be written";
        return false;
    }
    return true;
}
} // namespace

bool BuildPackFile(const char* archivePath, const char* folder, const char* patterns, PackFormat format,
                   CString* reason)
{
    CString why;
    bool ok = false;
    if (!archivePath || !archivePath[0])
        why = "no archive name given";
    else
    {
        CDynamicArray<PackInput> inputs;
        if (CollectPackInputs(folder, patterns, inputs, &why))
        {
            std::string target = ResolvePath(archivePath);
            ArchiveJob job{format, inputs, CString()};
            std::string system;
            ok = ReplaceFileContents(target.c_str(), WriteArchive, &job, &system);
            // An empty job reason means WriteArchive reported no failure of its own, so the text
            // from the replacement step is used.
            if (!ok)
                why = job.why.IsEmpty() ? CString(system.c_str()) : job.why;
        }
    }
    if (!ok)
    {
        LogError("Pack build failed : %s : %s", archivePath ? archivePath : "", why.GetText());
        SetReason(reason, why);
    }
    return ok;
}
