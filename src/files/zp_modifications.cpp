/*
 * Builds one index over the resource and system folders, the program's packs and the requested mod
 * and map packs, and resolves file names and folder listings through it. Load drives the work: it
 * resets the state, lets AcceptPiece check and merge each requested pack, indexes the base files,
 * compares them with the main index and formats the identity text. LookupFile, FindFiles and
 * FindFolders then read the merged index, or fall through to the plain name or the disk when a
 * folder lies outside it. The identity text has the form that MatchRequiredMods parses from a
 * peer, and BuildMainIndex writes the kind of index that Load checks. The file access object must
 * be set beforehand, since without it Load leaves the index switched off.
 */
#include "files/zp_modifications.h"

#include "files/zp_file_names.h"
#include "files/zp_os_file.h"
#include "files/zp_pack.h"
#include "base/binary_io.h"
#include "files/zp_program_digests.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_digest.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_hash.h"
#include "kernel/zp_log.h"
#include "kernel/zp_scramble.h"
#include "kernel/zp_text_params.h"
#include "kernel/zp_translate.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_files.h"
#include "platform/win32/path_resolver.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

namespace
{

// Ids registered with the parser in ParseIndexText, which gets them back from GetToken. They must
// stay distinct from the parser's own tokens such as STRING and TOKEN_END, as all of them come
// through the same return value.
enum IndexKeyword : int32_t
{
    MOD_INDEX_NAME = 50,
    MOD_INDEX_UUID = 51,
    MOD_INDEX_TYPE = 52,
    MOD_INDEX_FILE = 53,
};

// The attribute makes the compiler check the arguments against the format. It stands on a separate
// declaration because GCC does not accept it in this place on a definition.
void ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Falls back to the log while g_kernel is null, so an error can be reported before the kernel
// exists.
void ReportError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    if (g_kernel)
        g_kernel->ErrorV(format, args);
    else
        LogErrorV(format, args);
    va_end(args);
}

// Cuts spaces and tabs at both ends, but no line breaks. For a blank range the first loop runs up
// to end, the second finds nothing left, and the result is empty.
CString Trimmed(const char* begin, const char* end)
{
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    return CString(begin, end);
}

// A name from sModifications becomes part of a path: it must stay a plain
// file name inside its folder and must not be a search pattern.
bool IsPlainModName(const char* name)
{
    if (!IsNameInsideFolder(name) || std::strcmp(name, ".") == 0)
        return false;
    // Separators and the colon would lead out of the folder. A * or ? would turn the path into a
    // pattern, because AcceptPiece hands it to FindFirstFileA, and another pack could then satisfy
    // the test.
    return !std::strpbrk(name, "\\/:*?\"");
}

// Returns word i, from 0 to 3, of the UUID's 16 bytes. Word 0 is Data1, word 1 holds Data2 in its
// low half and Data3 in its high half, and words 2 and 3 come from Data4.
uint32_t UuidWord(const UUID& u, int i)
{
    unsigned char b[16];
    // This copy matters for Data4, which is plain bytes. The first eight bytes are rewritten below
    // in a fixed byte order, so the words do not depend on the host.
    std::memcpy(b, &u, 16);
    // The system's layout: Data1..Data3 are little-endian numbers.
    StoreU32LE(b, u.Data1);
    StoreU16LE(b + 4, u.Data2);
    StoreU16LE(b + 6, u.Data3);
    return LoadU32LE(b + 4 * i);
}

// Compares the four words as unsigned numbers, word 0 first. This is not the order of the text
// form: Data4 is loaded little-endian, so a Data4 starting 01 00 00 00 gives 1 and sorts before 00
// 00 00 01, which gives 0x01000000. MatchRequiredMods must sort and merge with this same order.
int CompareUuid(const UUID& a, const UUID& b)
{
    for (int i = 0; i < 4; ++i)
    {
        uint32_t x = UuidWord(a, i), y = UuidWord(b, i);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool SameUuid(const UUID& a, const UUID& b)
{
    return CompareUuid(a, b) == 0;
}

// Fills the 48 bytes in the layout that ParseDigests also uses: MD5 in bytes 0 to 15, SHA-256 in
// bytes 16 to 47.
void DigestBytes(const unsigned char* data, size_t size, ModDigests& out)
{
    Md5Digest(data, size, out.bytes);
    Sha256Digest(data, size, out.bytes + 16);
}

// Appends the bare names that match the pattern, either files or folders, and keeps what the list
// already holds. False means that the search could not be opened; true may still have added
// nothing, so callers look at the list.
bool ListFolderOnDisk(const char* pattern, bool files, CDynamicArray<CString>& list)
{
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern, &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    do
    {
        const char* name = data.cFileName;
        // In a do-while, continue goes on to the condition, so a skipped entry still advances the
        // search.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) || !std::strcmp(name, ".") || !std::strcmp(name, ".."))
            continue;
        bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // With files true, an entry passes when isFolder is false; with files false, when isFolder
        // is true.
        if (isFolder != !files)
            continue;
        if (!list.IsGrowable())
            list.Reserve(16);
        list.Add(CString(name));
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return true;
}

// The pattern may also be the full path of one file, which makes this an existence test. A folder
// of that name or a hidden file does not count.
bool FolderHasFiles(const char* pattern)
{
    CDynamicArray<CString> list;
    ListFolderOnDisk(pattern, true, list);
    return !list.IsEmpty();
}

// An empty or null folder stays empty. Adding a backslash to it would turn a name relative to the
// current folder into one at the root of the drive.
CString WithTrailingBackslash(const char* folder)
{
    CString s(folder ? folder : "");
    uint32_t n = s.GetLength();
    if (n && s.GetText()[n - 1] != '\\' && s.GetText()[n - 1] != '/')
        s += "\\";
    return s;
}

// Splits "folder\name" at the last separator.
void SplitName(const char* name, CString& folder, CString& file)
{
    const char* slash = nullptr;
    for (const char* p = name; *p; ++p)
    {
        if (*p == '\\' || *p == '/')
            slash = p;
    }
    // The folder keeps its separator: "a\b.txt" gives "a\" and "b.txt". Without a separator the
    // folder is empty, and a name that ends in one gives an empty file.
    folder = slash ? CString(name, slash + 1) : CString();
    file = CString(slash ? slash + 1 : name);
}

// An empty prefix matches nothing. Otherwise a resources or system folder that is not set would
// make UsesIndex claim every path.
bool StartsWith(const char* text, const CString& prefix)
{
    return !prefix.IsEmpty() && std::strncmp(text, prefix.GetText(), prefix.GetLength()) == 0;
}

}  // namespace

// ---- file access over a pack table ----

int32_t PackTableFileAccess::OpenPack(const char* fileName)
{
    return m_packs.OpenPack(fileName);
}

void PackTableFileAccess::ClosePack(int32_t id)
{
    m_packs.ClosePack(id);
}

CString PackTableFileAccess::GetPackName(int32_t id) const
{
    return m_packs.GetPackName(id);
}

uint32_t PackTableFileAccess::GetPackDataSize(int32_t id) const
{
    return m_packs.GetPackDataSize(id);
}

// Fails on an unknown pack, a missing entry, an entry above the limit or a short read. After a
// short read bytes already has the new size, so its content counts only when the result is true.
bool PackTableFileAccess::ReadPackEntry(int32_t id, const char* entryName, uint32_t limit,
                                        CDynamicArray<unsigned char>& bytes)
{
    ZP_PACK* pack = m_packs.GetPack(id);
    if (!pack)
        return false;
    int32_t index = pack->FindEntry(entryName);
    if (index < 0)
        return false;
    uint32_t size = pack->GetEntry(uint32_t(index)).size;
    // Checked before the buffer is sized, so an oversized entry costs no allocation.
    if (size > limit)
        return false;
    bytes.SetSize(size);
    return pack->ReadEntry(uint32_t(index), 0, bytes.GetData(), size) == size;
}

bool PackTableFileAccess::ReadWholeFile(const char* name, uint32_t limit, CDynamicArray<unsigned char>& bytes)
{
    PackFileSource* file = PackFileSource::OpenFile(name, true, false);
    if (!file)
        return false;
    uint64_t size = 0;
    // The limit is a 32-bit number, so a size that passes this test survives the casts to uint32_t
    // below.
    bool ok = file->QuerySize(size) && size <= limit;
    if (ok)
    {
        bytes.SetSize(uint32_t(size));
        ok = file->ReadAt(0, bytes.GetData(), uint32_t(size)) == size;
    }
    // Both outcomes of the size test come through here, so the source is freed whether or not the
    // read took place.
    delete file;
    return ok;
}

// ---- names and texts ----

int32_t StripModPrefix(CString& name)
{
    CString s = Trimmed(name.GetText(), name.GetText() + name.GetLength());
    int32_t result = 2;
    if (!strncasecmp(s.GetText(), "map:", 4))
        result = 1;
    else if (!strncasecmp(s.GetText(), "mod:", 4))
        result = 0;
    // The second trim removes blanks after the colon. Trimmed builds a new string before the
    // assignment, so it can read from s while s is being replaced.
    if (result != 2)
        s = Trimmed(s.GetText() + 4, s.GetText() + s.GetLength());
    name = s;
    return result;
}

// Pieces without a known prefix are dropped. Duplicates and empty names stay in: "mod:" alone adds
// an empty string, so a caller that cares must filter as Load does.
void ParseModNameList(const char* text, CDynamicArray<CString>& mods, CDynamicArray<CString>& maps)
{
    CDynamicArray<CString> pieces;
    SplitString(text ? text : "", ',', pieces);
    for (CString& piece : pieces)
    {
        int32_t kind = StripModPrefix(piece);
        if (kind == 0)
            mods.Add(piece);
        else if (kind == 1)
            maps.Add(piece);
    }
}

// Writes the mods first and the maps after them, so a mixed order is not kept: the lists read from
// "map:b, mod:a" come out as "mod:a, map:b". The blank after each comma is trimmed again by
// StripModPrefix.
void FormatModNameList(const CDynamicArray<CString>& mods, const CDynamicArray<CString>& maps, CString& out)
{
    out = CString();
    for (const CString& m : mods)
        out += (out.IsEmpty() ? CString("mod:") : CString(", mod:")) + m;
    for (const CString& m : maps)
        out += (out.IsEmpty() ? CString("map:") : CString(", map:")) + m;
}

// Accepts the 36-character form with dashes at 8, 13, 18 and 23 and no braces. The target is
// written after all digits have passed, so it keeps its value on failure.
bool UuidFromText(const char* text, UUID& uuid)
{
    if (!text || std::strlen(text) != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return false;
    unsigned char b[16];
    // Positions of the 16 digit pairs. The steps from 6 to 9, 11 to 14, 16 to 19 and 21 to 24 jump
    // over the dashes.
    const int starts[] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 16; ++i)
    {
        int hi = HexDigitValue(text[starts[i]]), lo = HexDigitValue(text[starts[i] + 1]);
        if (hi < 0 || lo < 0)
            return false;
        b[i] = uint8_t(hi << 4 | lo);
    }
    // The text writes the first three fields as numbers with the high byte first, so
    // "01020304-..." gives Data1 = 0x01020304 on any host. Data4 keeps the byte order of the text.
    uuid.Data1 = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    uuid.Data2 = uint16_t(b[4] << 8 | b[5]);
    uuid.Data3 = uint16_t(b[6] << 8 | b[7]);
    std::memcpy(uuid.Data4, b + 8, 8);
    return true;
}

namespace
{

// The name goes between the quotes as it is. It must hold no quote or line break, or
// ParseIdentityLine could not read the line back; ParseIndexText refuses such names when it reads
// an index.
CString IdentityLine(const char* name, const UUID& uuid, const ModDigests& d)
{
    return FormatCString("Name=\"%s\",UUID=\"%s\",Hash1=\"%s\",Hash2=\"%s\"\n", name, UuidToText(uuid).GetText(),
                         Md5ToText(d.Md5()).GetText(), Sha256ToText(d.Sha256()).GetText());
}

// Parses into a local first, so a bad second digest does not leave the target half overwritten.
bool ParseDigests(const char* md5, const char* sha, ModDigests& out)
{
    ModDigests d;
    if (!HexToBytes(md5, 16, d.bytes, false) || !HexToBytes(sha, 32, d.bytes + 16, false))
        return false;
    out = d;
    return true;
}

// Key="value" fields separated by ','; false on any other form.
bool ParseIdentityLine(const std::string& line, CString& name, UUID& uuid, ModDigests& digests)
{
    const char* keys[4] = {"Name", "UUID", "Hash1", "Hash2"};
    std::string values[4];
    bool seen[4] = {};
    size_t p = 0;
    // The four keys may come in any order and in any case, but each must occur once.
    for (int field = 0; field < 4; ++field)
    {
        if (field > 0)
        {
            if (p >= line.size() || line[p] != ',')
                return false;
            ++p;
        }
        size_t eq = line.find('=', p);
        // The test against the line's size comes before line[eq + 1] is read, so a line that ends
        // in '=' is refused.
        if (eq == std::string::npos || eq + 1 >= line.size() || line[eq + 1] != '"')
            return false;
        std::string key = line.substr(p, eq - p);
        // A value runs to the next quote and has no escapes. Commas and equal signs inside it are
        // plain text.
        size_t close = line.find('"', eq + 2);
        if (close == std::string::npos)
            return false;
        int k = -1;
        for (int i = 0; i < 4; ++i)
        {
            if (!strcasecmp(key.c_str(), keys[i]))
                k = i;
        }
        // Four fields, none unknown and none repeated, mean that all four values are set when the
        // loop ends.
        if (k < 0 || seen[k])
            return false;
        seen[k] = true;
        values[k] = line.substr(eq + 2, close - eq - 2);
        p = close + 1;
    }
    // Nothing may follow the last field. This also refuses a carriage return, since ParseModRecord
    // cuts its lines at the line feed alone.
    if (p != line.size())
        return false;
    UUID u = {};
    ModDigests d;
    if (!UuidFromText(values[1].c_str(), u) || !ParseDigests(values[2].c_str(), values[3].c_str(), d))
        return false;
    name = CString(values[0].c_str());
    uuid = u;
    digests = d;
    return true;
}

}  // namespace

// The main and module lines come first, in the order that ParseModRecord demands, and carry a zero
// UUID because they stand for no mod. The records follow in the order of the list.
CString FormatIdentityText(const ModDigests& mainDigests, const ModDigests& programDigests,
                           const CDynamicArray<ModRecord>& records)
{
    UUID nil = {};
    CString text = IdentityLine("main", nil, mainDigests);
    text += IdentityLine("module", nil, programDigests);
    for (const ModRecord& r : records)
        text += IdentityLine(r.name.GetText(), r.uuid, r.digests);
    return text;
}

// Reads the form that FormatIdentityText writes. The outputs are cleared at the start and filled
// line by line, so after a false result they may hold the lines that came before the bad one.
bool ParseModRecord(const char* text, ModDigests& mainDigests, ModDigests& programDigests,
                    CDynamicArray<ModRecord>& records)
{
    mainDigests.Clear();
    programDigests.Clear();
    records.RemoveAll();
    const char* p = text ? text : "";
    uint32_t lineNumber = 0;
    while (*p)
    {
        const char* end = std::strchr(p, '\n');
        // The last line may lack its line feed. Then end is the terminating zero, and p stops
        // there instead of stepping past it.
        if (!end)
            end = p + std::strlen(p);
        std::string line(p, end);
        p = *end ? end + 1 : end;
        // Empty lines do not advance lineNumber, so blank lines ahead of "main" do no harm.
        if (line.empty())
            continue;
        CString name;
        UUID uuid = {};
        ModDigests digests;
        if (!ParseIdentityLine(line, name, uuid, digests))
            return false;
        if (lineNumber == 0)
        {
            if (name != "main")
                return false;
            mainDigests = digests;
        }
        else if (lineNumber == 1)
        {
            if (name != "module")
                return false;
            programDigests = digests;
        }
        else
        {
            ModRecord& r = records.AddNew();
            r.name = name;
            r.uuid = uuid;
            r.digests = digests;
        }
        ++lineNumber;
    }
    // The main and module lines are required, the mod lines are not. An empty or null text
    // therefore gives false, while two good lines give true with no records.
    return lineNumber >= 2;
}

// Writes three quoted fields, or seven when a record with a name is given. The text and the names
// must hold no quote, because ParseModList ends a field at the next one.
CString FormatModList(const char* text, const ModDigests& digests, const ModRecord* record)
{
    CString line = FormatCString("\"%s\",\"%s\",\"%s\"", text ? text : "", Md5ToText(digests.Md5()).GetText(),
                                 Sha256ToText(digests.Sha256()).GetText());
    if (record && !record->name.IsEmpty())
    {
        line += FormatCString(",\"%s\",\"%s\",\"%s\",\"%s\"", record->name.GetText(),
                              UuidToText(record->uuid).GetText(), Md5ToText(record->digests.Md5()).GetText(),
                              Sha256ToText(record->digests.Sha256()).GetText());
    }
    return line;
}

// Reads back what FormatModList writes. The text is set last, but the digests and the record are
// filled along the way, so they may have changed when the result is false.
bool ParseModList(const char* line, CString& text, ModDigests& digests, ModRecord& record)
{
    std::vector<std::string> fields;
    const char* p = line ? line : "";
    while (fields.size() < 7)
    {
        if (*p != '"')
            return false;
        const char* close = std::strchr(p + 1, '"');
        if (!close)
            return false;
        fields.emplace_back(p + 1, close);
        p = close + 1;
        // A field without a comma behind it ends the list. If it is not the end of the string
        // either, the test after the loop refuses the line.
        if (*p != ',')
            break;
        ++p;
    }
    if (*p || fields.size() < 3)
        return false;
    if (!ParseDigests(fields[1].c_str(), fields[2].c_str(), digests))
    {
        digests.Clear();
        return false;
    }
    record = ModRecord();
    // An absent or empty fourth field means that there is no record. A name there requires all
    // seven fields, so a line with five of them fails.
    if (fields.size() > 3 && !fields[3].empty())
    {
        if (fields.size() != 7)
            return false;
        record.name = CString(fields[3].c_str());
        if (!UuidFromText(fields[4].c_str(), record.uuid) ||
            !ParseDigests(fields[5].c_str(), fields[6].c_str(), record.digests))
            return false;
    }
    text = CString(fields[0].c_str());
    return true;
}

// ---- index files ----

bool ParseIndexText(const char* text, uint32_t length, const char* fileName, ModIndexRecord& record)
{
    record.name = CString();
    record.uuid = UUID{};
    record.type = -1;
    record.files.RemoveAll();
    ZP_PARSER parser;
    parser.AddKeyword(MOD_INDEX_NAME, "name", "MOD_INDEX_NAME");
    parser.AddKeyword(MOD_INDEX_UUID, "UUID", "MOD_INDEX_UUID");
    parser.AddKeyword(MOD_INDEX_TYPE, "Type", "MOD_INDEX_TYPE");
    parser.AddKeyword(MOD_INDEX_FILE, "File", "MOD_INDEX_FILE");
    parser.SetText(text, int32_t(length), CString(fileName ? fileName : ""));
    // Line feeds and comments between keywords are skipped.
    parser.SetLineMode(true);
    // Each operand must be a string token. The copy goes by the token's length rather than up to a
    // terminating zero.
    auto readString = [&parser](CString& out) {
        if (parser.GetToken() != STRING)
            return false;
        out = CString(parser.GetTokenText(), parser.GetTokenText() + parser.GetTokenLength());
        return true;
    };
    for (;;)
    {
        int32_t token = parser.GetToken();
        CString a, b, c;
        switch (token)
        {
        case TOKEN_END:
        case END_OF_DATA:
            return true;
        case MOD_INDEX_NAME:
            if (!readString(a))
                return false;
            // The name goes into quoted identity fields and log lines.
            for (const char* q = a.GetText(); *q; ++q)
            {
                if (static_cast<unsigned char>(*q) < 0x20 || *q == '"')
                    return false;
            }
            record.name = a;
            break;
        case MOD_INDEX_UUID:
            if (!readString(a) || !UuidFromText(a.GetText(), record.uuid))
                return false;
            break;
        case MOD_INDEX_TYPE:
            if (!readString(a))
                return false;
            if (a.EqualNoCase("Mod"))
                record.type = MOD_TYPE_MOD;
            else if (a.EqualNoCase("Map"))
                record.type = MOD_TYPE_MAP;
            else if (a.EqualNoCase("Main"))
                record.type = MOD_TYPE_MAIN;
            else
                return false;
            break;
        case MOD_INDEX_FILE:
        {
            if (!readString(a) || !readString(b) || !readString(c))
                return false;
            // One File statement is a path, its MD5 and its SHA-256, each quoted. The entry joins
            // the list after both digests have parsed, so the list holds no entry without them.
            ModIndexFile file;
            if (!ParseDigests(b.GetText(), c.GetText(), file.digests))
                return false;
            file.path = a;
            if (!record.files.IsGrowable())
                record.files.Reserve(32);
            record.files.Add(file);
            break;
        }
        // One unexpected token refuses the whole index, not just its statement.
        default:
            return false;
        }
    }
}

// Returns an empty string when the files suit the type, else the text for the log. A mod may hold
// no map. A map pack needs at least one, and its other files must lie in a few permitted folders.
// A main index is not checked.
CString CheckModMaps(const ModIndexRecord& record, const ZP_FILE_INDEX& packIndex)
{
    if (record.type == MOD_TYPE_MAIN)
        return CString();
    CString firstMap, firstMisfit;
    int32_t misfits = 0;
    uint32_t files = 0;
    for (uint32_t i = 0; i < packIndex.GetEntryCount(); ++i)
    {
        const ZP_FILE_INDEX_ENTRY* e = packIndex.GetEntry(i);
        if (e->folderFlag)
            continue;
        ++files;
        const ZP_FILE_INDEX_FOLDER* folder = packIndex.GetFolder(e->folderId);
        const char* path = folder ? folder->path.GetText() : "";
        CString full = CString(path) + e->name;
        static const char* const scene[] = {"scene", nullptr};
        bool isMap = !std::strcmp(path, "resources\\") && ExtensionInList(e->name.GetText(), scene);
        if (isMap)
        {
            if (firstMap.IsEmpty())
                firstMap = full;
            continue;
        }
        // Misfits concern map packs; for a mod the search for a map is all that matters.
        if (record.type != MOD_TYPE_MAP)
            continue;
        // The numbers are the lengths of the prefixes, so anything below these folders passes. A
        // changed folder name needs its number changed with it.
        bool allowed = !std::strncmp(path, "resources\\dialogs\\", 18) || !std::strncmp(path, "resources\\briefing\\", 19) ||
                       !std::strncmp(path, "resources\\missions\\minimaps\\", 28);
        if (!allowed && !std::strncmp(path, "resources\\languages\\", 20))
        {
            const char* language = path + 20;
            const char* slash = std::strchr(language, '\\');
            allowed = slash && slash > language && !std::strncmp(slash + 1, "texts\\", 6);
        }
        if (!allowed)
        {
            if (!misfits)
                firstMisfit = full;
            ++misfits;
        }
    }
    if (record.type == MOD_TYPE_MOD)
        return firstMap.IsEmpty() ? CString() : CString("Found map(s) in mod:\n ") + firstMap;
    if (!files || firstMap.IsEmpty())
        return CString("Not found any map file");
    if (misfits)
        return FormatCString("Found %d misfit files, example: %s", misfits, firstMisfit.GetText());
    return CString();
}

bool ComputeFileHashes(ModFileAccess& access, const char* name, ModDigests& digests)
{
    (void)access;
    return name && *name && GetProgramFileDigests(ResolvePath(name).c_str(), nullptr, digests);
}

// ---- the manager ----

ZP_MODIFICATIONS& GetModifications()
{
    // Never destroyed: the file service may still resolve names while other
    // statics go away at exit.
    if (!g_modifications)
        g_modifications = new ZP_MODIFICATIONS;
    return *g_modifications;
}

// The list may already hold names from earlier calls, so the result compares counts: 3 names
// before and 3 after means that nothing was found.
bool ListTextFilesThroughMods(const char* folder, CDynamicArray<CString>& files)
{
    uint32_t before = files.GetCount();
    GetModifications().FindFiles(folder, "txt", files, false);
    return files.GetCount() > before;
}

// The index is allocated here and freed in the destructor. Load clears and refills it instead of
// replacing it.
ZP_MODIFICATIONS::ZP_MODIFICATIONS() : m_index(new ZP_FILE_INDEX)
{
}

ZP_MODIFICATIONS::~ZP_MODIFICATIONS()
{
    delete m_index;
}

// One error is kept, and a later one replaces it. The file name is emptied so that GetErrorText
// does not join a name from an earlier error to this text. Load does not reset the error itself;
// ClearError does.
void ZP_MODIFICATIONS::SetError(const char* textId)
{
    ReportError("Index error : %s", textId ? textId : "");
    m_errorId = CString(textId ? textId : "");
    m_errorFile = CString();
}

// The name is escaped for the log but stored as given, because GetErrorText puts it into the
// message template.
void ZP_MODIFICATIONS::SetFileError(const char* textId, const char* fileName)
{
    ReportError("Index error : %s : %s", textId ? textId : "", EscapeForLog(fileName).GetText());
    m_errorId = CString(textId ? textId : "");
    m_errorFile = CString(fileName ? fileName : "");
}

// Returns false and leaves the text alone when no error is stored. The template is expanded when a
// file name is there to fill its "file" parameter.
bool ZP_MODIFICATIONS::GetErrorText(CString& text) const
{
    if (m_errorId.IsEmpty())
        return false;
    CString localised(TranslateText(m_errorId.GetText(), ""));
    if (m_errorFile.IsEmpty())
    {
        text = localised;
        return true;
    }
    TEXT_PARAMS params;
    params.AddString("file", m_errorFile);
    ExpandTextTemplate(text, localised, &params);
    return true;
}

// Reads the entry "index" of an open pack when packId is 0 or more, and then ignores the folder.
// With a negative packId it reads the file "index" in the folder, where an empty folder gives the
// bare relative name.
bool ZP_MODIFICATIONS::ReadIndexFile(const char* folder, int32_t packId, ModIndexRecord& record)
{
    if (!m_access)
        return false;
    CDynamicArray<unsigned char> bytes;
    CString fileName;
    if (packId >= 0)
    {
        fileName = m_access->GetPackName(packId) + ":index";
        if (!m_access->ReadPackEntry(packId, "index", MOD_INDEX_MAX_SIZE, bytes))
            return false;
    }
    else
    {
        CString path(folder ? folder : "");
        if (!path.IsEmpty())
        {
            path.CollapseSlashes();
            path = WithTrailingBackslash(path.GetText());
        }
        fileName = path + "index";
        if (!m_access->ReadWholeFile(fileName.GetText(), MOD_INDEX_MAX_SIZE, bytes))
            return false;
    }
    // The digests cover the bytes as stored, so they must be taken before DescrambleBlock changes
    // the buffer in place.
    DigestBytes(bytes.GetData(), bytes.GetCount(), record.digests);
    uint32_t size = bytes.GetCount();
    // A stored index need not be scrambled; plain text reads the same.
    DescrambleBlock(bytes.GetData(), size);
    bytes.SetSize(size);
    // Adds a terminating zero for the text. The size passed to the parser does not count it.
    bytes.Add(0);
    ModDigests kept = record.digests;
    bool ok = ParseIndexText(reinterpret_cast<const char*>(bytes.GetData()), size, fileName.GetText(), record);
    record.digests = kept;
    return ok;
}

// Checks in both directions that the files present and the files listed are the same set. File
// contents are not read here: the listed digests are attached to the matching entries, and
// LookupFile hands them on. With allFiles false, just the marked entries take part.
bool ZP_MODIFICATIONS::VerifyIndexedFiles(const ModIndexRecord& record, ZP_FILE_INDEX& index, bool allFiles)
{
    std::vector<std::pair<std::string, ZP_FILE_INDEX_ENTRY*>> data;
    for (uint32_t i = 0; i < index.GetEntryCount(); ++i)
    {
        ZP_FILE_INDEX_ENTRY* e = index.GetEntry(i);
        if (e->folderFlag || (!allFiles && !e->marked))
            continue;
        const ZP_FILE_INDEX_FOLDER* folder = index.GetFolder(e->folderId);
        data.emplace_back(std::string(folder ? folder->path.GetText() : "") + e->name.GetText(), e);
    }
    std::vector<std::pair<std::string, uint32_t>> lines;
    for (uint32_t i = 0; i < record.files.GetCount(); ++i)
    {
        CString lower = record.files[i].path;
        // The listed paths are lowered while the index paths are compared as they are, so an index
        // entry has to be in lower case to match.
        lower.MakeLower();
        lines.emplace_back(lower.GetText(), i);
    }
    std::sort(data.begin(), data.end());
    std::sort(lines.begin(), lines.end());
    bool ok = true;
    size_t d = 0, l = 0;
    while (d < data.size() || l < lines.size())
    {
        // A merge over two sorted lists, where a side that has run out counts as the greater. With
        // files a, b and lines a, c the pairs give a match for a, an unindexed b, and then c as
        // not found. A path listed twice finds no partner the second time and is reported.
        int order = d == data.size() ? 1 : l == lines.size() ? -1 : data[d].first.compare(lines[l].first);
        if (order == 0)
        {
            data[d].second->digests = record.files[lines[l].second].digests;
            data[d].second->hasDigests = 1;
            ++d;
            ++l;
        }
        else if (order < 0)
        {
            ReportError("Unindexed file '%s'", EscapeForLog(data[d++].first.c_str()).GetText());
            // The walk goes on after a mismatch, so one pass logs all the differences.
            ok = false;
        }
        else
        {
            ReportError("Not found indexed file '%s'", EscapeForLog(lines[l++].first.c_str()).GetText());
            ok = false;
        }
    }
    return ok;
}

// Runs one requested pack through its checks and merges it into the index once all of them have
// passed, so a refused pack leaves the index and the records as they were. openPack carries the
// ownership: it holds the id while a failure would leave the pack open, and the caller must then
// close it.
bool ZP_MODIFICATIONS::AcceptPiece(const CString& name, int32_t kind, const char* label, const char* folder,
                                   int32_t& openPack)
{
    CString packPath = CString(folder) + "\\" + name + ".zppack";
    // The name comes from the settings: it goes into log lines escaped.
    const CString shown = EscapeForLog(name.GetText());
    // The plain-name test has to come first, because the next one already searches the disk with
    // the path.
    if (!IsPlainModName(name.GetText()) || !FolderHasFiles(packPath.GetText()))
    {
        ReportError("%s '%s' not found", label, shown.GetText());
        return false;
    }
    int32_t packId = m_access->OpenPack(packPath.GetText());
    if (packId < 0)
    {
        ReportError("Error open %s '%s' pak file", label, shown.GetText());
        return false;
    }
    openPack = packId;
    ZP_FILE_INDEX packIndex;
    packIndex.IndexPack(m_access->GetPacks(), packId, "resources\\", m_resourcesFolder.GetText(), 0);
    ModIndexRecord record;
    if (!ReadIndexFile("", packId, record))
    {
        ReportError("Error load %s '%s' index", label, shown.GetText());
        return false;
    }
    if (record.type != kind)
    {
        ReportError("%s '%s' has wrong type", label, shown.GetText());
        return false;
    }
    // Every file in the pack must be listed. The call also attaches the digests to the entries of
    // packIndex, so it has to run before the merge.
    if (!VerifyIndexedFiles(record, packIndex, true))
    {
        ReportError("%s '%s' has wrong index", label, shown.GetText());
        return false;
    }
    // Pieces are taken in the order of the request, so when two packs overlap the earlier one
    // stays and the later one is refused.
    if (m_index->Intersects(packIndex))
    {
        ReportError("%s '%s' intersects other mods", label, shown.GetText());
        return false;
    }
    CString misfit = CheckModMaps(record, packIndex);
    if (!misfit.IsEmpty())
    {
        ReportError("%s '%s' has wrong files : %s", label, shown.GetText(), misfit.GetText());
        return false;
    }
    if (!m_acceptedList.IsEmpty())
        m_acceptedList += ", ";
    // Uses the "mod:name" form that StripModPrefix reads, so the accepted list can serve as a
    // request again.
    m_acceptedList += FormatCString("%s:%s", label, name.GetText());
    m_index->Merge(packIndex, false);
    ModRecord accepted;
    accepted.uuid = record.uuid;
    accepted.name = record.name;
    accepted.digests = record.digests;
    // The name from the settings, without folder and extension. It may differ from accepted.name,
    // which comes from the pack's index.
    accepted.fileName = name;
    accepted.dataSize = m_access->GetPackDataSize(packId);
    if (kind == MOD_TYPE_MOD)
    {
        m_modRecords.Add(accepted);
    }
    else
    {
        m_mapRecords.Add(accepted);
        // Runs parallel to m_mapRecords: GetMapModRecord uses the position of a pack id here to
        // pick the record there, so both lists must grow and be cleared together.
        m_mapPackIds.Add(packId);
    }
    // The pack must now stay open, as the merged entries refer to it by id. Clearing openPack
    // keeps the caller from closing it.
    openPack = -1;
    return true;
}

// Indexes the two disk folders first and then the packs in the order of the table below: patches
// from 03 down to 01, the base packs, and the language pack. A pack that does not open is skipped
// without an error. BuildMainIndex and Load both use this, so they see the same set of files.
void ZP_MODIFICATIONS::MountPacks(ZP_FILE_INDEX& index)
{
    index.IndexFolder(m_resourcesFolder.GetText(), m_resourcesFolder.GetText(), 1, nullptr, true);
    index.IndexFolder(m_systemFolder.GetText(), m_systemFolder.GetText(), 1, nullptr, true);
    CString language;
    if (g_kernel)
    {
        bool found = false;
        // The language name becomes a file name, so it has to pass the same test as a mod name. A
        // value "en" gives "en.zppack"; without a usable value the string stays empty and its
        // table row is skipped.
        const char* value = g_kernel->GetStringVar("sLanguage", &found);
        if (found && value && *value && IsPlainModName(value))
            language = CString(value) + ".zppack";
    }
    struct Mount
    {
        const char* pack;
        bool system;
    };
    // The last row points into the language string, which must therefore stay unchanged until the
    // loop is over.
    const Mount mounts[] = {
        {"system03.zppatch", true},  {"resources03.zppatch", false}, {"system02.zppatch", true},
        {"resources02.zppatch", false}, {"system01.zppatch", true},  {"resources01.zppatch", false},
        {"system.zppack", true},     {"resources0.zppack", false},   {"resources1.zppack", false},
        {"resources2.zppack", false}, {language.GetText(), false},
    };
    for (const Mount& m : mounts)
    {
        if (!*m.pack)
            continue;
        int32_t id = m_access->OpenPack(m.pack);
        if (id < 0)
            continue;
        if (m.system)
            index.IndexPack(m_access->GetPacks(), id, "system\\", m_systemFolder.GetText(), 1);
        else
            index.IndexPack(m_access->GetPacks(), id, "resources\\", m_resourcesFolder.GetText(), 1);
    }
}

// Marks the files that the main index covers. BuildMainIndex lists the marked files and Load
// verifies the marked files, so a change to these rules calls for a rebuilt main index; with the
// old one VerifyIndexedFiles would report unindexed or missing files.
void ZP_MODIFICATIONS::MarkCheckedFiles(ZP_FILE_INDEX& index)
{
    static const char* const scene[] = {"scene", nullptr};
    static const char* const characters[] = {"ac", "a", "g", "scene", nullptr};
    static const char* const fx[] = {"ac", "a", "g", "m", "scene", nullptr};
    static const char* const hexagons[] = {"ac", "a", "ini", "g", "scene", nullptr};
    const CString& r = m_resourcesFolder;
    index.MarkFolder(r.GetText(), scene, false);
    index.MarkFolder((r + "characters\\").GetText(), characters, true);
    index.MarkFolder((r + "fx\\").GetText(), fx, true);
    index.MarkFolder((r + "hexagons\\").GetText(), hexagons, true);
    index.MarkFolder((r + "profiles\\").GetText(), nullptr, true);
    index.MarkFolder((r + "scenes\\").GetText(), scene, false);
    for (const char* file : {"system.ini", "mutable.ini", "user.ini", "dedozizivi.ini"})
        index.MarkFile(m_systemFolder.GetText(), file);
}

// Writes a main index for the marked files into stored, in scrambled form. On failure stored is
// empty and reason says why. The call sets the manager's resources and system folders, which
// lookups use too, but leaves the merged index alone.
bool ZP_MODIFICATIONS::BuildMainIndex(const char* resourcesFolder, const char* systemFolder, const char* name,
                                      CDynamicArray<unsigned char>& stored, CString& reason)
{
    stored.RemoveAll();
    if (!m_access)
    {
        reason = "no file access";
        return false;
    }
    NormaliseFolderPath(resourcesFolder, m_resourcesFolder);
    NormaliseFolderPath(systemFolder, m_systemFolder);
    ZP_FILE_INDEX base;
    MountPacks(base);
    MarkCheckedFiles(base);

    std::vector<std::pair<std::string, const ZP_FILE_INDEX_ENTRY*>> files;
    for (uint32_t i = 0; i < base.GetEntryCount(); ++i)
    {
        const ZP_FILE_INDEX_ENTRY* e = base.GetEntry(i);
        if (e->folderFlag || !e->marked)
            continue;
        const ZP_FILE_INDEX_FOLDER* folder = base.GetFolder(e->folderId);
        files.emplace_back(std::string(folder ? folder->path.GetText() : "") + e->name.GetText(), e);
    }
    // The order must depend on the paths alone, because the digest of the listing, and with it the
    // UUID and the seed, follows from the order of the lines.
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    std::string body;
    for (const auto& [path, e] : files)
    {
        // The path stands between quotes on a line of its own. A quote or a line break in it would
        // end the string early when the index is parsed.
        if (path.find_first_of("\"\r\n") != std::string::npos)
        {
            reason = FormatCString("the path '%s' cannot stand in an index", EscapeForLog(path.c_str()).GetText());
            return false;
        }
        CDynamicArray<unsigned char> bytes;
        bool read = false;
        // A packed file is read straight from its pack by entry number, any other from the disk by
        // its real path. Either way a short read counts as a failure, so no digest is taken of
        // partial data.
        if (e->packId >= 0)
        {
            const ZP_PACK* pack = m_access->GetPacks().GetPack(e->packId);
            if (pack && e->entryIndex >= 0 && uint32_t(e->entryIndex) < pack->GetEntryCount())
            {
                const uint32_t size = pack->GetEntry(uint32_t(e->entryIndex)).size;
                bytes.SetSize(size);
                read = pack->ReadEntry(uint32_t(e->entryIndex), 0, bytes.GetData(), size) == size;
            }
        }
        else
            read = m_access->ReadWholeFile(e->realPath.GetText(), UINT32_MAX, bytes);
        if (!read)
        {
            reason = FormatCString("cannot read '%s'", EscapeForLog(e->realPath.GetText()).GetText());
            return false;
        }
        ModDigests digests;
        DigestBytes(bytes.GetData(), bytes.GetCount(), digests);
        body += FormatCString("File \"%s\" \"%s\" \"%s\"\n", path.c_str(), Md5ToText(digests.Md5()).GetText(),
                              Sha256ToText(digests.Sha256()).GetText())
                    .GetText();
    }

    const std::string title = name && *name ? name : "main";
    if (title.find_first_of("\"\r\n") != std::string::npos)
    {
        reason = "the name cannot stand in an index";
        return false;
    }
    // The same files give the same index: the UUID and the scrambling seed
    // come from the listing, so a rebuilt index keeps the digests peers see.
    ModDigests listing;
    // Taken over the File lines alone. Another title changes the stored bytes but neither the UUID
    // nor the seed.
    DigestBytes(reinterpret_cast<const unsigned char*>(body.data()), body.size(), listing);
    UUID uuid;
    std::memcpy(&uuid, listing.Md5(), sizeof uuid);
    const std::string text = "name \"" + title + "\"\nUUID \"" + UuidToText(uuid).GetText() +
                             "\"\nType \"Main\"\n" + body;
    // The first four MD5 bytes with the lowest first: 01 02 03 04 give 0x04030201.
    const uint32_t seed = uint32_t(listing.Md5()[0]) | uint32_t(listing.Md5()[1]) << 8 |
                          uint32_t(listing.Md5()[2]) << 16 | uint32_t(listing.Md5()[3]) << 24;
    stored.SetSize(uint32_t(text.size()) + SCRAMBLE_HEADER_SIZE);
    if (!ScrambleBlock(reinterpret_cast<const unsigned char*>(text.data()), uint32_t(text.size()), seed,
                       stored.GetData()))
    {
        stored.RemoveAll();
        reason = "the index is too large";
        return false;
    }
    return true;
}

void ZP_MODIFICATIONS::ClearError()
{
    m_errorId = CString();
    m_errorFile = CString();
}

// Starts a new state from the request. Refused pieces and a faulty main index are reported but do
// not stop the load, so the index is usable afterwards, and accepted names the pieces that got in.
void ZP_MODIFICATIONS::Load(bool enabled, CString& accepted, bool checkMainIndex, const char* requested,
                            const char* modsFolder, const char* mapsFolder, const char* resourcesFolder,
                            const char* systemFolder)
{
    // All results are cleared before the early return below, so a disabled load leaves no records,
    // digests or identity text from an earlier one.
    m_index->Clear();
    m_enabled = enabled ? 1 : 0;
    m_modRecords.RemoveAll();
    m_mapRecords.RemoveAll();
    m_mapPackIds.RemoveAll();
    m_mainDigests.Clear();
    m_programDigests.Clear();
    m_identityText = CString();
    m_acceptedList = CString();
    m_modsFolder = CString(modsFolder ? modsFolder : "");
    m_mapsFolder = CString(mapsFolder ? mapsFolder : "");
    accepted = CString();
    if (!enabled || !m_access)
    {
        m_enabled = 0;
        return;
    }
    NormaliseFolderPath(resourcesFolder, m_resourcesFolder);
    NormaliseFolderPath(systemFolder, m_systemFolder);

    CDynamicArray<CString> pieces;
    SplitString(requested ? requested : "", ',', pieces);
    // Names already tried, in lower case, with mods at 0 and maps at 1. For "mod:A, mod:a, map:a"
    // the second piece is skipped, while the map is tried because the kinds are kept apart. A kind
    // of 2 must be skipped before it is used as an index here.
    std::vector<std::string> seen[2];
    for (CString piece : pieces)
    {
        int32_t kind = StripModPrefix(piece);
        if (kind == 2 || piece.IsEmpty())
            continue;
        CString lower = piece;
        lower.MakeLower();
        std::vector<std::string>& names = seen[kind];
        if (std::find(names.begin(), names.end(), lower.GetText()) != names.end())
            continue;
        // Noted before the piece is checked, so a refused name that occurs twice is not tried and
        // reported again.
        names.emplace_back(lower.GetText());
        int32_t openPack = -1;
        bool isMod = kind == 0;
        // A refused piece may have left its pack open. An accepted one comes back with true and
        // stays open.
        if (!AcceptPiece(piece, isMod ? MOD_TYPE_MOD : MOD_TYPE_MAP, isMod ? "mod" : "map",
                         (isMod ? m_modsFolder : m_mapsFolder).GetText(), openPack) &&
            openPack >= 0)
            m_access->ClosePack(openPack);
    }

    // The base files get an index of their own until the end. AcceptPiece thus tests a piece for
    // overlap with other pieces but not with the base files, and the main index is compared with
    // base files alone.
    ZP_FILE_INDEX base;
    MountPacks(base);
    MarkCheckedFiles(base);
    if (checkMainIndex)
    {
        ModIndexRecord main;
        if (!ReadIndexFile("", -1, main))
            SetError("str_error_load_main_index");
        else
        {
            // A wrong type skips the comparison, and the base entries then get no digests. The
            // main digests are recorded below even when the index is wrong, so the identity text
            // shows what was actually read.
            if (main.type != MOD_TYPE_MAIN || !VerifyIndexedFiles(main, base, false))
                SetError("str_main_index_is_wrong");
            m_mainDigests = main.digests;
        }
    }
    CString program = m_programPath;
    if (program.IsEmpty())
        program = GetProgramPath().c_str();
    if (program.IsEmpty() ||
        !GetProgramFileDigests(ResolvePath(program.GetText()).c_str(), m_digestRecordPath.GetText(), m_programDigests))
        SetError("str_cant_read_exe_file");
    // Comes after the verification, so that the base entries bring their digests along.
    m_index->Merge(base, false);
    // Needs both digests and the accepted mods, hence its place at the end. Map records are not
    // part of the identity.
    m_identityText = FormatIdentityText(m_mainDigests, m_programDigests, m_modRecords);
    accepted = m_acceptedList;
}

// The argument must come from NormaliseFolderPath, like the two folders it is compared with, as
// the prefix test is an exact comparison of bytes.
bool ZP_MODIFICATIONS::UsesIndex(const CString& normalisedFolder) const
{
    return m_enabled &&
           (StartsWith(normalisedFolder.GetText(), m_resourcesFolder) ||
            StartsWith(normalisedFolder.GetText(), m_systemFolder));
}

// Has three outcomes. Outside the index the name comes back as given; under an indexed folder but
// absent, resolved is empty; when found, resolved is the real path. packId, entryIndex and digests
// are written in the last case alone, so callers set them beforehand, as GetMapModRecord does with
// -1.
void ZP_MODIFICATIONS::LookupFile(const char* name, CString& resolved, int32_t& packId, int32_t& entryIndex,
                                  ModDigests* digests, bool* check) const
{
    if (check)
        *check = false;
    const char* text = name ? name : "";
    if (!m_enabled)
    {
        resolved = CString(text);
        return;
    }
    CString folder, file;
    SplitName(text, folder, file);
    CString normal;
    NormaliseFolderPath(folder.GetText(), normal);
    if (!UsesIndex(normal))
    {
        resolved = CString(text);
        return;
    }
    const ZP_FILE_INDEX_FOLDER* f = m_index->Find(normal.GetText());
    // Entry names are searched in lower case, so the caller's spelling does not matter.
    file.MakeLower();
    const ZP_FILE_INDEX_ENTRY* e = f ? m_index->FindEntry(f->id, file.GetText(), 0) : nullptr;
    if (!e)
    {
        // An empty result tells the caller that the file does not exist. There is no fallback to
        // the disk, which keeps a file that the index does not know from being picked up.
        resolved = CString();
        return;
    }
    resolved = e->realPath;
    packId = e->packId;
    entryIndex = e->entryIndex;
    if (digests)
        *digests = e->digests;
    if (check)
        *check = e->hasDigests != 0;
}

// Lists either files or folders. With folders true it adds the direct subfolders and does not
// descend. Otherwise it adds the matching files and, when recursive, calls itself for each
// subfolder.
void ZP_MODIFICATIONS::ListFound(const ZP_FILE_INDEX_FOLDER* folder, const char* extension, bool recursive,
                                 CDynamicArray<CString>& list, bool folders) const
{
    const char* one[2] = {extension, nullptr};
    bool any = !std::strcmp(extension, "*");
    CString path = folder->path;
    for (const ZP_FILE_INDEX_ENTRY* e = folder->first; e; e = e->next)
    {
        if (e->folderFlag)
        {
            if (folders)
                list.Add(path + e->name + "\\");
            else if (recursive)
            {
                // An entry's name has no separator at its end while the index knows folders by
                // paths that have one, so the key is put together here.
                if (const ZP_FILE_INDEX_FOLDER* sub = m_index->Find((path + e->name + "\\").GetText()))
                    ListFound(sub, extension, true, list, false);
            }
        }
        else if (!folders && (any || ExtensionInList(e->name.GetText(), one)))
        {
            list.Add(path + e->name);
        }
    }
}

// Appends to the list. Below an indexed folder the names come from the index with its normalised
// paths, and a folder unknown to the index adds nothing. Elsewhere they come from the disk.
void ZP_MODIFICATIONS::FindFiles(const char* folder, const char* extension, CDynamicArray<CString>& list,
                                 bool recursive) const
{
    if (!list.IsGrowable())
        list.Reserve(16);
    CString normal;
    NormaliseFolderPath(folder, normal);
    const char* ext = extension && *extension ? extension : "*";
    if (UsesIndex(normal))
    {
        if (const ZP_FILE_INDEX_FOLDER* f = m_index->Find(normal.GetText()))
            ListFound(f, ext, recursive, list, false);
        return;
    }
    // The disk is listed under the folder as given: normalising would turn an
    // absolute folder into a relative one.
    CString given = WithTrailingBackslash(folder);
    CDynamicArray<CString> names;
    // Folder "data" with extension "txt" searches "data\*.txt". The search returns bare names, so
    // the folder is put in front again below.
    ListFolderOnDisk((given + "*." + ext).GetText(), true, names);
    for (const CString& n : names)
        list.Add(given + n);
}

// Results end in a backslash in both branches, so callers can append a file name directly.
void ZP_MODIFICATIONS::FindFolders(const char* folder, CDynamicArray<CString>& list) const
{
    if (!list.IsGrowable())
        list.Reserve(16);
    CString normal;
    NormaliseFolderPath(folder, normal);
    if (UsesIndex(normal))
    {
        if (const ZP_FILE_INDEX_FOLDER* f = m_index->Find(normal.GetText()))
            ListFound(f, "*", false, list, true);
        return;
    }
    CString given = WithTrailingBackslash(folder);
    CDynamicArray<CString> names;
    // In Windows patterns "*.*" also matches names without a dot, so ordinary folder names are
    // found.
    ListFolderOnDisk((given + "*.*").GetText(), false, names);
    for (const CString& n : names)
        list.Add(given + n + "\\");
}

// Finds the map pack that provides the named file. The record is empty when the file lies outside
// the index, comes from the disk, or belongs to a pack that was not accepted as a map.
ModRecord ZP_MODIFICATIONS::GetMapModRecord(const char* name) const
{
    CString resolved;
    int32_t packId = -1, entry = -1;
    LookupFile(name, resolved, packId, entry);
    if (packId < 0)
        return ModRecord();
    for (uint32_t i = 0; i < m_mapPackIds.GetCount(); ++i)
    {
        if (m_mapPackIds[i] == packId)
            return m_mapRecords[i];
    }
    return ModRecord();
}

// Opens a pack just long enough to read its index, and closes it whether or not that worked. The
// record stays empty unless the index parses and has the expected type.
bool ZP_MODIFICATIONS::ReadModRecord(ModRecord& record, const char* packPath, int32_t expectedType)
{
    record = ModRecord();
    if (!m_access)
        return false;
    int32_t packId = m_access->OpenPack(packPath);
    if (packId < 0)
        return false;
    ModIndexRecord index;
    bool ok = ReadIndexFile("", packId, index) && index.type == expectedType;
    if (ok)
    {
        record.uuid = index.uuid;
        record.name = index.name;
        record.digests = index.digests;
        // Reduces the path to the bare pack name, so fileName has the same form as in the records
        // that AcceptPiece makes.
        CString folder, file;
        SplitName(packPath, folder, file);
        file.RemoveExtension();
        record.fileName = file;
        record.dataSize = m_access->GetPackDataSize(packId);
    }
    m_access->ClosePack(packId);
    return ok;
}

namespace
{

// Leaves out packs whose index cannot be read, has another type or gives no name, without telling
// the caller. Each pack in the folder is opened for this, so the cost grows with their number.
void ReadPackRecords(ZP_MODIFICATIONS& mods, const CString& folder, int32_t type, CDynamicArray<ModRecord>& out)
{
    CString given = WithTrailingBackslash(folder.GetText());
    CDynamicArray<CString> names;
    ListFolderOnDisk((given + "*.zppack").GetText(), true, names);
    for (const CString& n : names)
    {
        ModRecord r;
        if (mods.ReadModRecord(r, (given + n).GetText(), type) && !r.name.IsEmpty())
            out.Add(r);
    }
}

}  // namespace

// Reads the folder anew on each call, so the result shows what lies on the disk and not what Load
// accepted.
void ZP_MODIFICATIONS::CollectFolderMods(int32_t type, CDynamicArray<ModRecord>& out)
{
    out.RemoveAll();
    ReadPackRecords(*this, type == MOD_TYPE_MAP ? m_mapsFolder : m_modsFolder, type, out);
}

// Takes the first map pack with this UUID, in the order in which the disk search returns them. The
// record is emptied when there is none.
bool ZP_MODIFICATIONS::FindMapPack(const UUID& uuid, ModRecord& record)
{
    CDynamicArray<ModRecord> maps;
    ReadPackRecords(*this, m_mapsFolder, MOD_TYPE_MAP, maps);
    for (const ModRecord& r : maps)
    {
        if (SameUuid(r.uuid, uuid))
        {
            record = r;
            return true;
        }
    }
    record = ModRecord();
    return false;
}

// Compares the accepted mods with a peer's identity text. Status 0 means the same digests on both
// sides, 4 the same UUID with other digests, 2 a mod that just this side has, 1 a mod of the peer
// that lies in the mods folder here, and 3 one that does not. A text that cannot be parsed gives
// an empty list, as does a comparison without any mods.
void ZP_MODIFICATIONS::MatchRequiredMods(const char* peerIdentity, CDynamicArray<ModMatch>& out)
{
    out.RemoveAll();
    ModDigests peerMain, peerProgram;
    CDynamicArray<ModRecord> peer;
    if (!ParseModRecord(peerIdentity, peerMain, peerProgram, peer))
        return;
    CDynamicArray<ModRecord> available;
    ReadPackRecords(*this, m_modsFolder, MOD_TYPE_MOD, available);
    // The walk is a merge, so both sides go in UUID order; the lists themselves
    // are in acceptance order.
    std::vector<const ModRecord*> local, remote;
    for (const ModRecord& r : m_modRecords)
        local.push_back(&r);
    for (const ModRecord& r : peer)
        remote.push_back(&r);
    auto byUuid = [](const ModRecord* a, const ModRecord* b) { return CompareUuid(a->uuid, b->uuid) < 0; };
    // The stable sort keeps records with equal UUIDs in acceptance order, and the walk then pairs
    // them one by one.
    std::stable_sort(local.begin(), local.end(), byUuid);
    std::stable_sort(remote.begin(), remote.end(), byUuid);
    size_t l = 0, p = 0;
    while (l < local.size() || p < remote.size())
    {
        // A side that has run out counts as the greater. With A, C here and B, C at the peer, A
        // gets status 2, B gets 1 or 3, and C gets 0 or 4.
        int order = l == local.size() ? 1 : p == remote.size() ? -1 : CompareUuid(local[l]->uuid, remote[p]->uuid);
        ModMatch& m = out.AddNew();
        if (order == 0)
        {
            m.name = local[l]->name;
            m.fileName = local[l]->fileName;
            m.uuid = local[l]->uuid;
            m.status = local[l]->digests == remote[p]->digests ? 0 : 4;
            ++l;
            ++p;
        }
        else if (order < 0)
        {
            m.name = local[l]->name;
            m.uuid = local[l]->uuid;
            m.status = 2;
            ++l;
        }
        else
        {
            m.name = remote[p]->name;
            m.uuid = remote[p]->uuid;
            m.status = 3;
            // The name shown is the peer's, while fileName is that of the local pack with the same
            // UUID, which is what a caller needs to request it. Without such a pack fileName stays
            // unset.
            for (const ModRecord& a : available)
            {
                if (SameUuid(a.uuid, remote[p]->uuid))
                {
                    m.fileName = a.fileName;
                    m.status = 1;
                    break;
                }
            }
            ++p;
        }
    }
}
