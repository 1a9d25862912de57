// pack: build pack archives from a folder, list them, print one entry, check
// them. Both formats are read; without --format an archive is taken as an
// indexed archive when it reads as one, else as a pack (".zppatch" files are
// always packs).
#include "files/zp_pack.h"
#include "files/zp_pack_index.h"
#include "files/zp_pack_verify.h"
#include "files/zp_pack_writer.h"
#include "zptool.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The length test comes first so that the pointer never starts before the text. "A.ZPPATCH" ends
// with ".zppatch" here.
bool EndsWithNoCase(const std::string& text, const char* suffix)
{
    size_t n = std::strlen(suffix);
    return text.size() >= n && TextEqualNoCase(text.c_str() + text.size() - n, suffix);
}

// The word "pack" selects PackFormat::Directory. On an unknown word the output is left as it was.
bool ParseFormat(const std::string& text, PackFormat& out)
{
    if (text == "indexed")
        out = PackFormat::Indexed;
    else if (text == "pack")
        out = PackFormat::Directory;
    else
        return false;
    return true;
}

// An archive open in whichever format it reads as.
struct OpenArchive
{
    // This decides which members count: the pack alone for Directory, the source and the index for
    // Indexed. Open sets it only after a read has succeeded. The accessors below do no range check
    // of their own, so an index must be below Count().
    PackFormat format = PackFormat::Indexed;
    ZP_PACK pack;
    PackFileSource source;
    PackFileIndex index;

    uint32_t Count() const { return format == PackFormat::Directory ? pack.GetEntryCount() : index.GetCount(); }
    const char* Name(uint32_t i) const
    {
        return format == PackFormat::Directory ? pack.GetEntry(i).name.GetText() : index.GetName(i);
    }
    uint32_t Size(uint32_t i) const
    {
        return format == PackFormat::Directory ? pack.GetEntry(i).size : index.GetEntry(i).dataSize;
    }
    uint64_t Offset(uint32_t i) const
    {
        return format == PackFormat::Directory ? pack.GetEntry(i).offset : index.GetEntry(i).dataOffset;
    }
    // Entry data is read through this after Open has returned, so for an indexed archive the
    // source has to stay open as long as entries are read.
    PackSource* Source() { return format == PackFormat::Directory ? pack.GetSource() : &source; }
    // The first entry, in entry order, whose data holds the byte at offset.
    uint32_t EntryAt(uint64_t offset) const
    {
        // The difference is compared, not Offset + Size, because that sum could wrap; the first
        // test keeps the difference from going below zero. An entry at 100 of size 50 holds 100 to
        // 149, and an empty one holds nothing.
        for (uint32_t i = 0; i < Count(); ++i)
            if (offset >= Offset(i) && offset - Offset(i) < Size(i))
                return i;
        return 0;
    }
    int32_t Find(const char* name)
    {
        return format == PackFormat::Directory ? pack.FindEntry(name) : index.Find(name);
    }
    // Reads a whole entry block by block into the sink; false on a short read.
    template <class Sink>
    bool ReadEntry(uint32_t i, Sink sink)
    {
        // The sink gets pieces of at most 65536 bytes, so memory use does not grow with the size
        // of the entry.
        std::vector<unsigned char> block(1 << 16);
        PackEntryStream stream(Source(), Offset(i), Size(i));
        for (;;)
        {
            uint32_t got = 0;
            if (!stream.Read(block.data(), static_cast<uint32_t>(block.size()), &got))
                return false;
            // No more bytes means success only when the stream stands at its end. An empty entry
            // succeeds without the sink being called.
            if (got == 0)
                return stream.Tell() == stream.GetSize();
            // A sink that returns false stops the read, so a false result can also mean that the
            // output failed.
            if (!sink(block.data(), got))
                return false;
        }
    }
};

bool Open(const std::string& path, const PackFormat* forced, OpenArchive& archive, std::string& reason)
{
    // A forced format is the only one tried. Otherwise the indexed format goes first, except for a
    // ".zppatch" name, and the pack format second. At least one of the two flags is thus set,
    // which the choice of reason at the end relies on.
    bool tryIndexed = forced ? *forced == PackFormat::Indexed : !EndsWithNoCase(path, ".zppatch");
    bool tryPack = forced ? *forced == PackFormat::Directory : true;
    CString indexedWhy;
    CString packWhy;
    if (tryIndexed)
    {
        // A file that cannot be opened ends the search at once: the pack format would fare no
        // better, and the reason names the file and not its format.
        if (!archive.source.Open(path.c_str()))
        {
            reason = "cannot open '" + path + "'";
            return false;
        }
        if (archive.index.Read(archive.source, path.c_str(), &indexedWhy))
        {
            archive.format = PackFormat::Indexed;
            return true;
        }
        // The pack opens the file by its path on its own, so this handle is no longer needed.
        archive.source.Close();
    }
    if (tryPack)
    {
        if (archive.pack.Open(path.c_str(), &packWhy))
        {
            archive.format = PackFormat::Directory;
            return true;
        }
    }
    if (tryIndexed && tryPack)
        reason = path + ": not a pack archive (as an indexed archive: " + indexedWhy.GetText() +
                 "; as a pack: " + packWhy.GetText() + ")";
    else
        reason = path + ": " + (tryIndexed ? indexedWhy : packWhy).GetText();
    return false;
}

// Splits off "--format X" (and "--patterns X" where allowed) from the operands.
bool ParseOptions(const ZpToolArgs& args, std::vector<std::string>& operands, PackFormat& format, bool& hasFormat,
                  std::string* patterns)
{
    hasFormat = false;
    // The command word is at 0. A repeated option fails its own test and falls through to the "--"
    // test, which refuses it; the same happens to an option without a value, and to --patterns
    // when the caller passes no place for it.
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--format" && i + 1 < args.size() && !hasFormat)
        {
            if (!ParseFormat(args[++i], format))
                return false;
            hasFormat = true;
        }
        else if (patterns && args[i] == "--patterns" && i + 1 < args.size() && patterns->empty())
        {
            *patterns = args[++i];
            // An empty value is refused because emptiness is how this function and Build tell that
            // --patterns was not given.
            if (patterns->empty())
                return false;
        }
        else if (args[i].rfind("--", 0) == 0)
            return false;
        else
            operands.push_back(args[i]);
    }
    return true;
}

int Build(const ZpToolArgs& args)
{
    std::vector<std::string> operands;
    PackFormat format = PackFormat::Indexed;
    bool hasFormat = false;
    std::string patternFile;
    if (!ParseOptions(args, operands, format, hasFormat, &patternFile) || operands.size() != 2)
        return ToolUsage("pack");
    const std::string& out = operands[0];
    // A ".zppatch" archive is written as a pack because Open, left to choose, reads that name only
    // as one. An explicit --format wins over the name.
    if (!hasFormat && EndsWithNoCase(out, ".zppatch"))
        format = PackFormat::Directory;
    std::string patterns;
    if (!patternFile.empty())
    {
        // A "\r\n" line end turns into two separators, so the lines a and b are handed on as
        // "a;;b".
        std::vector<unsigned char> bytes;
        if (!ToolReadFile(patternFile, bytes))
            return 1;
        // One pattern a line, or several separated by ';'.
        for (unsigned char c : bytes)
            patterns += c == '\r' || c == '\n' ? ';' : static_cast<char>(c);
    }
    CString reason;
    // A null pointer means that no --patterns was given; an empty pattern file passes an empty
    // text instead, so the two cases stay apart.
    if (!BuildPackFile(out.c_str(), operands[1].c_str(), patternFile.empty() ? nullptr : patterns.c_str(), format,
                       &reason))
        return ToolFail("cannot build '%s': %s", out.c_str(), reason.GetText());
    // The new file is opened again in the format just written, so the count printed is what a
    // reader finds, and an archive that cannot be read back fails the build.
    OpenArchive archive;
    std::string why;
    if (!Open(out, &format, archive, why))
        return ToolFail("%s", why.c_str());
    std::printf("%s: %u entries\n", out.c_str(), archive.Count());
    return 0;
}

int List(OpenArchive& archive)
{
    for (uint32_t i = 0; i < archive.Count(); ++i)
        std::printf("%s\t%u\n", archive.Name(i), archive.Size(i));
    return 0;
}

int Cat(OpenArchive& archive, const std::string& path, std::string name)
{
    // The name is tried as typed first, so that an entry stored with '/' can be found too; the
    // slashes are changed only after a miss.
    int32_t entry = archive.Find(name.c_str());
    if (entry < 0)
    {
        // Names are stored with '\'; a name typed with '/' means the same.
        for (char& c : name)
            if (c == '/')
                c = '\\';
        entry = archive.Find(name.c_str());
    }
    if (entry < 0)
        return ToolFail("no entry '%s' in '%s'", name.c_str(), path.c_str());
    bool ok = archive.ReadEntry(static_cast<uint32_t>(entry), [](const unsigned char* bytes, uint32_t n) {
        return std::fwrite(bytes, 1, n, stdout) == n;
    });
    // The flush is evaluated first so that it runs even after a failed read, and because a
    // buffered write may fail only here. Bytes written before a failure have already gone out.
    if (std::fflush(stdout) != 0 || !ok)
        return ToolFail("cannot read '%s' from '%s'", name.c_str(), path.c_str());
    return 0;
}

// Every stored byte range is read once, however many entries share it, so
// overlapping entries cannot multiply the work.
int Verify(OpenArchive& archive, const std::string& path)
{
    std::vector<PackDataRange> ranges;
    uint64_t total = 0;
    for (uint32_t i = 0; i < archive.Count(); ++i)
    {
        // Shared bytes count once for each entry: two entries over the same 100 bytes add 200,
        // though they are read once. The sum has 64 bits, since 32-bit sizes could overflow a
        // smaller one.
        total += archive.Size(i);
        if (archive.Size(i))
            ranges.push_back({archive.Offset(i), archive.Size(i)});
    }
    uint64_t failedAt = 0;
    if (!ReadDataRangesOnce(*archive.Source(), ranges, failedAt))
    {
        // The failure is known only by its offset. Where several entries share the byte, the first
        // in entry order is the one named.
        uint32_t entry = archive.EntryAt(failedAt);
        return ToolFail("%s: entry %u \"%s\" cannot be read", path.c_str(), entry, archive.Name(entry));
    }
    std::printf("%s: good %s, %u entries, %llu bytes of data\n", path.c_str(),
                archive.format == PackFormat::Directory ? "pack" : "indexed archive", archive.Count(),
                (unsigned long long)total);
    return 0;
}

int RunPack(const ZpToolArgs& args)
{
    if (args.empty())
        return ToolUsage("pack");
    const std::string& command = args[0];
    // Build parses its own options because it alone takes --patterns; the shared parsing below
    // would refuse that option.
    if (command == "build")
        return Build(args);
    std::vector<std::string> operands;
    PackFormat format = PackFormat::Indexed;
    bool hasFormat = false;
    if (!ParseOptions(args, operands, format, hasFormat, nullptr))
        return ToolUsage("pack");
    size_t wanted = command == "cat" ? 2 : 1;
    if ((command != "list" && command != "cat" && command != "verify") || operands.size() != wanted)
        return ToolUsage("pack");
    OpenArchive archive;
    std::string reason;
    // The format is passed on only when it was given, as a pointer to the default would force the
    // indexed format.
    if (!Open(operands[0], hasFormat ? &format : nullptr, archive, reason))
        return ToolFail("%s", reason.c_str());
    if (command == "list")
        return List(archive);
    if (command == "cat")
        return Cat(archive, operands[0], operands[1]);
    return Verify(archive, operands[0]);
}

} // namespace

namespace {
// The verbs with nullptr have no function of their own here: RunPack, handed to the group below,
// tells them apart by args[0], so another such verb also needs its name in the tests there.
const ZpToolVerb kPackVerbs[] = {
    {"build", "OUT FOLDER [--patterns FILE] [--format indexed|pack]", "an archive of a folder's files", Build,
     "--patterns FILE: take only the files whose path below FOLDER matches a pattern of FILE (one a\n"
     "  line, or several joined by ';'; '*' stops at the next '.', '?' is one character)\n"
     "--format indexed|pack: the archive's kind, indexed by default"},
    {"list", "ARCHIVE [--format indexed|pack]", "the entries of an archive", nullptr},
    {"cat", "ARCHIVE NAME [--format indexed|pack]", "one entry's bytes on stdout", nullptr},
    {"verify", "ARCHIVE [--format indexed|pack]", "every entry read once: good, or the entry that cannot be read",
     nullptr},
};
} // namespace

ZPTOOL_GROUP("pack", "pack archives: build, list, read and verify them", kPackVerbs, RunPack);
