// LoadFile: the include tree, "#define" macros, "#file" marker lines and the
// macro table.

#include "script/zp_parser.h"

#include "kernel/zp_hash.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "kernel/zp_resource_reader.h"
#include "kernel/zp_scramble.h"

#include "platform/win32/path_resolver.h"
#include "platform/win32/win_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// One file of the include tree read by one LoadFile.
struct ZP_SOURCE_FILE
{
    CString name;          // as given (the root) or as built from "#include"
    CString reportedName;  // as the resource reader reports it
    char* text = nullptr;  // header line + contents + NUL, engine heap
    uint32_t length = 0;   // header included, NUL not
    uint32_t headerLength = 0;
    CDynamicArray<ZP_SOURCE_FILE*> includes;
    // Spliced in once: a second "#include" of the same file inserts nothing.
    bool inserted = false;

    ZP_SOURCE_FILE() = default;
    ZP_SOURCE_FILE(const ZP_SOURCE_FILE&) = delete;
    ZP_SOURCE_FILE& operator=(const ZP_SOURCE_FILE&) = delete;
    ~ZP_SOURCE_FILE()
    {
        for (ZP_SOURCE_FILE* child : includes)
            delete child;
        MemFree(text);
    }
};

namespace {
// Names that grow with every level ("a/../a/x") would otherwise read the
// same files again and again.
constexpr uint32_t kMaxIncludeDepth = 32;
constexpr uint32_t kMaxFilesPerLoad = 1024;
// Macro values are copied at every use; a few large values used often must
// not exhaust memory.
constexpr uint32_t kMaxPreprocessedBytes = 256u << 20;
constexpr uint32_t kMacroBucketIndexLimit = 0x10000;

const char kInclude[] = "#include";
const char kDefine[] = "#define";

const char* FindText(const char* from, const char* end, const char* word, size_t wordLength)
{
    if (end - from < ptrdiff_t(wordLength))
        return nullptr;
    const char* last = end - wordLength;
    for (const char* p = from; p <= last; ++p)
    {
        p = static_cast<const char*>(std::memchr(p, word[0], size_t(last - p) + 1));
        if (!p)
            return nullptr;
        if (std::memcmp(p, word, wordLength) == 0)
            return p;
    }
    return nullptr;
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The folder part of the including file's name + the included name; every
// separator becomes a backslash and runs of them collapse to one.
CString BuildIncludePath(const CString& currentName, const char* included)
{
    const char* name = currentName.GetText();
    size_t folderLength = 0;
    for (size_t i = 0; name[i]; ++i)
        if (IsSeparator(name[i]))
            folderLength = i + 1;
    size_t includedLength = std::strlen(included);
    char* out = CString::AllocText(uint32_t(folderLength + includedLength));
    size_t used = 0;
    auto put = [&](char c)
    {
        if (IsSeparator(c))
        {
            if (used && out[used - 1] == '\\')
                return;
            c = '\\';
        }
        out[used++] = c;
    };
    for (size_t i = 0; i < folderLength; ++i)
        put(name[i]);
    for (size_t i = 0; i < includedLength; ++i)
        put(included[i]);
    out[used] = 0;
    CString result;
    result.Attach(out);
    return result;
}

// Counts line breaks as the scanner does (CR LF and LF CR are one).
class LineCounter
{
public:
    LineCounter(const char* from, int32_t line) : m_at(from), m_line(line) {}
    int32_t LineAt(const char* to)
    {
        for (; m_at < to; ++m_at)
        {
            if (*m_at != '\n' && *m_at != '\r')
                continue;
            ++m_line;
            if (m_at + 1 < to && (m_at[1] == '\n' || m_at[1] == '\r') && m_at[1] != m_at[0])
                ++m_at;
        }
        return m_line;
    }

private:
    const char* m_at;
    int32_t m_line;
};

// ---- the folders an include may read from ----

CString g_userFolder;

// A real path made absolute (against the working folder) and cut into its
// components; "." and ".." are taken lexically, so a link inside a folder
// (the build tree links System to the sample data) still counts as inside.
std::vector<std::string> AbsoluteComponents(const std::string& path)
{
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/')
    {
        absolute = GetCurrentFolder() + "/" + absolute;
    }
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= absolute.size())
    {
        size_t slash = absolute.find('/', at);
        if (slash == std::string::npos)
            slash = absolute.size();
        std::string part = absolute.substr(at, slash - at);
        at = slash + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
        {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

bool IsWithin(const std::vector<std::string>& path, const std::vector<std::string>& folder)
{
    if (folder.empty() || path.size() <= folder.size())
        return false;
    for (size_t i = 0; i < folder.size(); ++i)
        if (path[i] != folder[i])
            return false;
    return true;
}

const std::vector<std::string>& ProgramFolder()
{
    static const std::vector<std::string> folder = []
    {
        std::string program = GetProgramPath();
        size_t slash = program.rfind('/');
        if (slash == std::string::npos)
            return std::vector<std::string>();
        return AbsoluteComponents(slash == 0 ? "/" : program.substr(0, slash));
    }();
    return folder;
}

} // namespace

void SetIncludeUserFolder(const char* folder)
{
    g_userFolder = folder ? folder : "";
}

// What one LoadFile may include: files inside the program folder, the user
// folder or the folder of the file the load started from.
struct IncludeScope
{
    CString rootName;
    // The files read so far and the chain of files whose includes are being
    // read, each by FileKey.
    std::vector<std::string> namesRead;
    std::vector<std::string> open;
    // The names of the open chain as they were written, for messages.
    std::vector<CString> openNames;
    std::vector<std::string> rootFolder;
    std::vector<std::string> userFolder;

    explicit IncludeScope(const char* root) : rootName(root)
    {
        namesRead.reserve(8);
        rootFolder = AbsoluteComponents(ResolvePath(root));
        if (!rootFolder.empty())
            rootFolder.pop_back();
        if (!g_userFolder.IsEmpty())
            userFolder = AbsoluteComponents(ResolvePath(g_userFolder.GetText()));
    }

    bool Allows(const CString& name) const
    {
        std::vector<std::string> path = AbsoluteComponents(ResolvePath(name.GetText()));
        return IsWithin(path, ProgramFolder()) || IsWithin(path, userFolder) || IsWithin(path, rootFolder);
    }

    // One key for every spelling of a file: names resolve without regard to
    // case, so "Menu.rs" and "menu.rs" are one file.
    static std::string FileKey(const CString& name)
    {
        std::string key;
        for (const std::string& part : AbsoluteComponents(ResolvePath(name.GetText())))
        {
            key += '/';
            for (char c : part)
                key += c >= 'A' && c <= 'Z' ? char(c + 32) : c;
        }
        return key;
    }

    static bool Holds(const std::vector<std::string>& keys, const std::string& key)
    {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    }
};

namespace {
// The names an include may stand for, in the order they are tried: beside
// the including file, then in the program folder (the working folder, which
// engine names are relative to).
uint32_t IncludeCandidates(const CString& includingName, const char* included, CString (&out)[2])
{
    out[0] = BuildIncludePath(includingName, included);
    out[1] = BuildIncludePath(CString(), included);
    return out[1] == out[0] ? 1 : 2;
}
} // namespace

// Blanks the NUL bytes of one file's text as the preprocessor copies it, and
// reports each with the file's name and line.
class NulBlanker
{
public:
    NulBlanker(const ZP_SOURCE_FILE& record, const char* body, const char* end)
        : m_name(record.reportedName), m_lines(body, 1),
          m_any(std::memchr(body, 0, size_t(end - body)) != nullptr)
    {
    }

    bool Any() const { return m_any; }

    // Blanks the bytes copied to at (they came from source) and reports them.
    void Blank(char* at, size_t length, const char* source, uint32_t& counter)
    {
        for (size_t i = 0; i < length; ++i)
        {
            const void* nul = std::memchr(at + i, 0, length - i);
            if (!nul)
                break;
            i = size_t(static_cast<const char*>(nul) - at);
            at[i] = ' ';
            ++counter;
            ++m_reported;
            int32_t line = m_lines.LineAt(source + i);
            if (m_reported <= PARSER_NUL_WARNINGS)
                LogWarning("%s(%d) : NUL byte skipped", m_name.GetText(), line);
            else if (m_reported == PARSER_NUL_WARNINGS + 1)
                LogWarning("%s(%d) : more NUL bytes follow; each is skipped", m_name.GetText(), line);
        }
    }

private:
    CString m_name;
    LineCounter m_lines;
    bool m_any;
    uint32_t m_reported = 0;
};

// The preprocessed text, built in one heap block that becomes the caller's.
struct PreprocessOutput
{
    char* data = nullptr;
    uint32_t size = 0;
    uint32_t capacity = 0;

    PreprocessOutput() = default;
    PreprocessOutput(const PreprocessOutput&) = delete;
    PreprocessOutput& operator=(const PreprocessOutput&) = delete;
    ~PreprocessOutput() { MemFree(data); }

    // Room for the text and its NUL.
    void Reserve(uint32_t bytes)
    {
        if (bytes <= capacity)
            return;
        data = static_cast<char*>(MemRealloc(bytes, data));
        capacity = bytes;
    }

    bool Append(const char* bytes, size_t length)
    {
        if (!length)
            return true;
        uint64_t total = uint64_t(size) + length;
        if (total > kMaxPreprocessedBytes)
            return false;
        if (total + 1 > capacity)
        {
            uint64_t grown = uint64_t(capacity) * 2;
            Reserve(uint32_t(grown > total + 1 ? grown : total + 1));
        }
        std::memcpy(data + size, bytes, length);
        size = uint32_t(total);
        return true;
    }

    bool Append(const char* text) { return Append(text, std::strlen(text)); }

    // Takes over a heap text of that length with its NUL, instead of copying
    // it: the whole output is that text. Only while nothing is held.
    bool Adopt(char*& text, uint32_t length)
    {
        if (data || length > kMaxPreprocessedBytes)
            return false;
        data = text;
        size = length;
        capacity = length + 1;
        text = nullptr;
        return true;
    }

    // Hands the NUL-terminated text over.
    char* Detach()
    {
        Reserve(size + 1);
        data[size] = 0;
        char* text = data;
        data = nullptr;
        size = capacity = 0;
        return text;
    }
};

namespace {
bool AppendFileLine(PreprocessOutput& out, const CString& name)
{
    return out.Append("\r\n#file \"") && out.Append(name.GetText()) && out.Append("\";\r\n");
}
} // namespace

// ---------------------------------------------------------------------------
// Macro table

void ZP_MACRO_TABLE::Clear()
{
    for (auto& bucket : m_buckets)
        bucket.RemoveAll();
    m_count = 0;
}

int32_t ZP_MACRO_TABLE::Define(const char* name, const char* fileName)
{
    if (!name)
        return NO_MACRO;
    int32_t existing = Find(name);
    if (existing != NO_MACRO)
    {
        LogWarning("%s: macro '%s' is already defined in file '%s'", fileName ? fileName : "", name,
                   Get(existing)->file.GetText());
        return existing;
    }
    uint32_t hash = ElfHash(name);
    uint32_t b = hash & (PARSER_MACRO_BUCKETS - 1);
    CDynamicArray<ZP_MACRO>& bucket = m_buckets[b];
    if (bucket.GetCount() >= kMacroBucketIndexLimit)
        return NO_MACRO;
    if (!bucket.IsGrowable())
        bucket.Reserve(4);
    ZP_MACRO& macro = bucket.AddNew();
    macro.hash = hash;
    macro.name = name;
    macro.value.Release();
    macro.file = fileName;
    ++m_count;
    return int32_t(b << 16 | (bucket.GetCount() - 1));
}

int32_t ZP_MACRO_TABLE::Find(const char* name) const
{
    if (!name)
        return NO_MACRO;
    uint32_t hash = ElfHash(name);
    uint32_t b = hash & (PARSER_MACRO_BUCKETS - 1);
    const CDynamicArray<ZP_MACRO>& bucket = m_buckets[b];
    for (uint32_t i = 0; i < bucket.GetCount(); ++i)
        if (bucket[i].hash == hash && bucket[i].name == name)
            return int32_t(b << 16 | i);
    return NO_MACRO;
}

const ZP_MACRO* ZP_MACRO_TABLE::Get(int32_t handle) const
{
    if (handle < 0)
        return nullptr;
    uint32_t b = uint32_t(handle) >> 16;
    uint32_t i = uint32_t(handle) & 0xFFFF;
    if (b >= PARSER_MACRO_BUCKETS || i >= m_buckets[b].GetCount())
        return nullptr;
    return &m_buckets[b][i];
}

bool ZP_MACRO_TABLE::SetValue(int32_t handle, const char* text)
{
    if (!Get(handle))
        return false;
    m_buckets[uint32_t(handle) >> 16][uint32_t(handle) & 0xFFFF].value = text;
    return true;
}

const char* ZP_MACRO_TABLE::GetValue(const char* name, const char* defaultText) const
{
    const ZP_MACRO* macro = Get(Find(name));
    return macro ? macro->value.GetText() : defaultText;
}

// ---------------------------------------------------------------------------
// Loading

bool ZP_PARSER::LoadFile(const char* fileName, char** outBuffer, bool setText)
{
    if (outBuffer)
        *outBuffer = nullptr;
    if (!fileName || !outBuffer)
        return false;

    // The load scans with this parser; the caller's reading goes on afterwards
    // unless the result replaces it.
    CString callerFile = m_fileName;
    int32_t callerLine = m_lineNumber;
    PushState();
    SetBinaryMode(false);
    m_quiet = 1;

    m_macros.Clear();
    IncludeScope scope(fileName);
    ZP_SOURCE_FILE root;
    root.name = fileName;
    SourceRead read = ReadSourceFile(root, scope, 0);
    if (read == SourceRead::NotFound)
        LogError("%s : file not found", fileName);
    bool ok = read == SourceRead::Read;

    PreprocessOutput out;
    if (ok)
    {
        ok = Preprocess(root, out);
        if (!ok)
            LogError("%s : preprocessed text is too large", root.reportedName.GetText());
    }

    m_quiet = 0;
    PopState();
    m_fileName = callerFile;
    m_lineNumber = callerLine;
    if (!ok)
        return false;

    uint32_t length = out.size;
    char* buffer = out.Detach();
    *outBuffer = buffer;
    if (setText)
        SetText(buffer, int32_t(length), root.reportedName);
    return true;
}

void ZP_PARSER::SetRecordText(const ZP_SOURCE_FILE& record)
{
    SetText(record.text, int32_t(record.length), record.reportedName);
}

ZP_PARSER::SourceRead ZP_PARSER::ReadSourceFile(ZP_SOURCE_FILE& record, IncludeScope& scope, uint32_t depth)
{
    const char* name = record.name.GetText();
    const std::string key = IncludeScope::FileKey(record.name);
    if (IncludeScope::Holds(scope.namesRead, key))
    {
        // A file read before is taken once, silently; one that includes
        // itself, directly or through others, is said, with the others.
        const auto cycle = std::find(scope.open.begin(), scope.open.end(), key);
        if (cycle != scope.open.end())
        {
            std::string through;
            for (size_t i = size_t(cycle - scope.open.begin()) + 1; i < scope.openNames.size(); ++i)
                through += std::string(through.empty() ? " through " : ", ") + scope.openNames[i].GetText();
            LogWarning("%s : includes itself%s; the include is skipped", name, through.c_str());
        }
        return SourceRead::AlreadyRead;
    }
    if (depth > kMaxIncludeDepth)
    {
        LogError("%s : includes are nested too deep", name);
        return SourceRead::Failed;
    }
    if (scope.namesRead.size() >= kMaxFilesPerLoad)
    {
        LogError("%s : too many included files", name);
        return SourceRead::Failed;
    }

    CDynamicArray<unsigned char> bytes;
    CString reported;
    ResourceReadResult result = GetResourceReader()->ReadWholeResource(name, bytes, reported);
    // The caller reports a missing file: an include may be found elsewhere.
    if (result == ResourceReadResult::NotFound)
        return SourceRead::NotFound;
    scope.namesRead.push_back(key);
    if (reported.IsEmpty())
        reported = record.name;
    if (result != ResourceReadResult::Ok)
    {
        LogError("%s : can't read file", reported.GetText());
        return SourceRead::Failed;
    }

    // Built without a fixed buffer, so names of any length keep their line whole.
    CString header = CString("#file \"") + record.name + "\";\r\n";
    uint32_t size = bytes.GetCount();
    DescrambleBlock(bytes.GetData(), size);
    uint64_t total = uint64_t(header.GetLength()) + size;
    if (total >= 0x7FFFFFFFu)
    {
        LogError("%s : insufficient memory to load script", reported.GetText());
        return SourceRead::Failed;
    }
    record.text = static_cast<char*>(MemAlloc(uint32_t(total) + 1));
    record.headerLength = header.GetLength();
    std::memcpy(record.text, header.GetText(), record.headerLength);
    if (size)
        std::memcpy(record.text + record.headerLength, bytes.GetData(), size);
    record.length = uint32_t(total);
    record.text[record.length] = 0;
    record.reportedName = reported;
    bytes.RemoveAll();

    scope.open.push_back(key);
    scope.openNames.push_back(record.name);
    const bool included = ReadIncludes(record, scope, depth);
    scope.open.pop_back();
    scope.openNames.pop_back();
    if (!included)
        return SourceRead::Failed;
    ReadDefines(record);
    return SourceRead::Read;
}

bool ZP_PARSER::ReadIncludes(ZP_SOURCE_FILE& record, IncludeScope& scope, uint32_t depth)
{
    const char* body = record.text + record.headerLength;
    const char* end = record.text + record.length;
    LineCounter lines(body, 1);
    const size_t wordLength = sizeof kInclude - 1;
    for (const char* at = FindText(body, end, kInclude, wordLength); at;
         at = FindText(at + wordLength, end, kInclude, wordLength))
    {
        int32_t line = lines.LineAt(at);
        SetRecordText(record);
        SetPosition(at + wordLength);
        m_lineNumber = line;
        if (ScanToken() != STRING)
        {
            Warning("bad include name");
            return false;
        }
        CString candidates[2];
        uint32_t count = IncludeCandidates(record.name, GetTokenText(), candidates);
        auto child = std::make_unique<ZP_SOURCE_FILE>();
        SourceRead read = SourceRead::NotFound;
        bool refused = false;
        for (uint32_t i = 0; i < count && read == SourceRead::NotFound; ++i)
        {
            if (!scope.Allows(candidates[i]))
            {
                LogError("%s : outside the program folder, the user folder and the folder of '%s'; refused",
                         candidates[i].GetText(), scope.rootName.GetText());
                refused = true;
                continue;
            }
            child->name = candidates[i];
            read = ReadSourceFile(*child, scope, depth + 1);
        }
        SetRecordText(record);
        m_lineNumber = line;
        if (read == SourceRead::NotFound && !refused)
            LogError("%s : file not found", candidates[0].GetText());
        if (read == SourceRead::NotFound || read == SourceRead::Failed)
        {
            Warning("cant include file '%s'", candidates[0].GetText());
            return false;
        }
        if (read == SourceRead::Read)
        {
            if (!record.includes.IsGrowable())
                record.includes.Reserve(4);
            record.includes.Add(child.release());
        }
    }
    return true;
}
void ZP_PARSER::ReadDefines(ZP_SOURCE_FILE& record)
{
    SetRecordText(record);
    const char* body = record.text + record.headerLength;
    const char* end = record.text + record.length;
    LineCounter lines(body, 1);
    const size_t wordLength = sizeof kDefine - 1;
    const char* at = FindText(body, end, kDefine, wordLength);
    while (at)
    {
        m_lineNumber = lines.LineAt(at);
        SetPosition(at + wordLength);
        ScanToken();
        int32_t handle = m_macros.Define(GetTokenText(), record.name.GetText());

        const char* valueStart = m_position;
        while (*valueStart == ' ' || *valueStart == '\t')
            ++valueStart;
        SetPosition(valueStart);
        const char* valueEnd = valueStart;
        CString value;
        for (;;)
        {
            int32_t id = ScanToken();
            if (id == TOKEN_END || id == LINEFEED || id == COMMENT)
            {
                value = CString(valueStart, valueEnd);
                break;
            }
            if (id == STRING)
            {
                value = GetTokenText();
                break;
            }
            valueEnd = m_position;
        }
        m_macros.SetValue(handle, value.GetText());
        const char* next = m_position > at + wordLength ? m_position : at + wordLength;
        at = FindText(next, end, kDefine, wordLength);
    }
}

bool ZP_PARSER::MayChangeText(const char* body, const char* end) const
{
    if (!m_macros.IsEmpty() || m_otherDirectiveWords)
        return true;
    if (!m_preprocessor)
        return false;
    // A directive is a word that matches its keyword ignoring case, so where
    // none of these texts stands, in any case, there is none.
    for (const char* at = body; at < end; ++at)
    {
        at = static_cast<const char*>(std::memchr(at, '#', size_t(end - at)));
        if (!at)
            return false;
        for (const char* word : {kInclude, kDefine, "#ifndef", "#endif"})
        {
            size_t length = std::strlen(word);
            if (size_t(end - at) >= length && TextBeginsNoCase(at, word))
                return true;
        }
    }
    return false;
}

bool ZP_PARSER::AppendSource(PreprocessOutput& out, const char* from, const char* to, NulBlanker& nuls)
{
    uint32_t at = out.size;
    if (!out.Append(from, size_t(to - from)))
        return false;
    if (nuls.Any())
        nuls.Blank(out.data + at, out.size - at, from, m_readFaults);
    return true;
}

bool ZP_PARSER::Preprocess(ZP_SOURCE_FILE& record, PreprocessOutput& out)
{
    if (out.size && !out.Append("\r\n"))
        return false;
    const char* body = record.text + record.headerLength;
    const char* end = record.text + record.length;
    NulBlanker nuls(record, body, end);
    if (!nuls.Any() && !MayChangeText(body, end))
    {
        // The text stays as it is: the root's becomes the result uncopied.
        if (!out.size)
            return out.Adopt(record.text, record.length);
        return out.Append(record.text, record.length);
    }
    if (!out.capacity)
        out.Reserve(record.length + 64);

    SetRecordText(record);
    const bool expandMacros = !m_macros.IsEmpty();
    const char* copied = m_start;
    for (;;)
    {
        int32_t id = ScanToken();
        if (id == TOKEN_END)
            break;
        const char* tokenStart = LastTokenStart();
        if (id == UNKNOWN)
        {
            if (!expandMacros)
                continue;
            const ZP_MACRO* macro = m_macros.Get(m_macros.Find(GetTokenText()));
            if (!macro)
                continue;
            if (!AppendSource(out, copied, tokenStart, nuls) || !out.Append(macro->value.GetText()))
                return false;
            copied = m_position;
            continue;
        }
        if (id == RAWDATA)
        {
            // Raw bytes may hold any value, NUL too.
            if (nuls.Any())
            {
                if (!AppendSource(out, copied, tokenStart, nuls) || !out.Append(tokenStart, size_t(m_position - tokenStart)))
                    return false;
                copied = m_position;
            }
            continue;
        }
        if (!m_preprocessor)
            continue;
        if (id == FILE_INCLUDE)
        {
            if (!AppendSource(out, copied, tokenStart, nuls))
                return false;
            CString includeName;
            if (ScanToken() == STRING)
            {
                const char* text = GetTokenText();
                const char* textEnd = text + std::strlen(text);
                while (*text == '"')
                    ++text;
                while (textEnd > text && textEnd[-1] == '"')
                    --textEnd;
                includeName = CString(text, textEnd);
                if (ScanToken() != SEPARATOR)
                    UngetToken();
            }
            else
                UngetToken();
            const char* after = m_position;
            CString candidates[2];
            uint32_t count = IncludeCandidates(record.name, includeName.GetText(), candidates);
            for (ZP_SOURCE_FILE* child : record.includes)
            {
                if (child->inserted || !(child->name.EqualNoCase(candidates[0].GetText()) ||
                                         (count > 1 && child->name.EqualNoCase(candidates[1].GetText()))))
                    continue;
                child->inserted = true;
                if (!Preprocess(*child, out) || !AppendFileLine(out, record.name))
                    return false;
                SetRecordText(record);
                m_position = after;
                break;
            }
            copied = after;
            continue;
        }
        if (id == DEFINE || id == IFNDEF || id == ENDIF)
        {
            // The directive's line stays as it is, unexpanded.
            int32_t skipped;
            do
                skipped = ScanToken();
            while (skipped != TOKEN_END && skipped != LINEFEED && skipped != COMMENT);
            if (skipped == TOKEN_END)
                break;
        }
    }
    return AppendSource(out, copied, end, nuls);
}
