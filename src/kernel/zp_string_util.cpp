// Editing, searching and path operations of CString, and the free text and
// path helpers. Every edit either takes a private copy first (MakeUnique) and
// works in place, or builds a new buffer and attaches it.

#include "kernel/zp_array.h"
#include "kernel/zp_hash.h"
#include "kernel/zp_string.h"
#include "platform/win32/win_files.h"

#include <cstring>

namespace {

inline bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

inline bool IsDot(char c)
{
    return c == '.';
}

inline char LowerForMatch(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Last index >= 1 whose character matches, or -1: the first character is never
// taken for a separator or a dot, so "\\file" and ".name" stay whole.
int LastFromSecond(const char* text, uint32_t length, bool (*match)(char))
{
    // For "a/b/c" and separators, i starts at 5 and the test reads from index 4 down towards 1, so
    // 3 is returned. Texts of length 0 or 1 give -1.
    for (uint32_t i = length; i > 1; --i)
        if (match(text[i - 1]))
            return int(i - 1);
    return -1;
}

// Digits wrap modulo 2^32, so "0xFFFFFFFF" is -1 and longer forms keep their
// low 32 bits.
int32_t ReadHex(const char* p)
{
    uint32_t value = 0;
    // Stops at the first character for which HexDigitValue is negative: "12" gives 1 * 16 + 2 =
    // 18.
    for (int d; (d = HexDigitValue(*p)) >= 0; ++p)
        value = value * 16u + uint32_t(d);
    return int32_t(value);
}

// The folder exists, or is made now.
bool EnsureFolder(const char* name)
{
    DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES)
    {
        if (CreateDirectoryA(name, nullptr))
            return true;
        // Someone else may have made it in the meantime.
        attributes = GetFileAttributesA(name);
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return false;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace

void CString::Insert(int position, const char* text, uint32_t length)
{
    if (!text || length == 0 || position < 0 || uint32_t(position) > GetSize())
        return;
    uint32_t own = GetLength();
    // Just past the terminator: the inserted text would sit behind the NUL,
    // where nobody sees it.
    if (uint32_t(position) > own)
        return;
    // A new buffer is built even when the string is not shared, because a buffer has no spare
    // room. The source may point into this string, since Attach releases the old text last.
    // Inserting X at 1 in "ab" copies a, then X, then b.
    char* fresh = AllocText(own + length);
    // m_text may be null when position is 0, and memcpy must not get a null pointer.
    if (position)
        std::memcpy(fresh, m_text, uint32_t(position));
    std::memcpy(fresh + position, text, length);
    if (own > uint32_t(position))
        std::memcpy(fresh + position + length, m_text + position, own - uint32_t(position));
    Attach(fresh);
}

void CString::Insert(int position, const char* text)
{
    if (text)
        Insert(position, text, uint32_t(std::strlen(text)));
}

bool CString::Delete(int position, int count)
{
    uint32_t length = GetLength();
    if (length == 0 || position < 0 || uint32_t(position) >= length || count <= 0)
        return false;
    uint32_t left = length - uint32_t(position);
    // The count is clamped to what is left: "abcdef" with position 2 and count 100 has left 4 and
    // n 4, so only the NUL moves, giving "ab".
    uint32_t n = uint32_t(count) < left ? uint32_t(count) : left;
    if (n == length)
    {
        Release();
        return true;
    }
    char* p = MakeUnique();
    std::memmove(p + position, p + position + n, left - n + 1);
    return true;
}

void CString::Replace(char from, char to)
{
    // Looking first spares a shared buffer the copy when nothing would change.
    if (from == '\0' || IsEmpty() || !std::strchr(m_text, from))
        return;
    for (char* p = MakeUnique(); *p; ++p)
        if (*p == from)
            *p = to;
}

bool CString::KeepMid(int position, int count)
{
    // Added in 64 bits, as two large ints could overflow. A range past the end is refused, not
    // clamped as in Delete.
    if (position < 0 || count < 0 || int64_t(position) + count > int64_t(GetLength()))
        return false;
    if (char* p = MakeUnique())
    {
        std::memmove(p, p + position, uint32_t(count));
        p[count] = '\0';
    }
    return true;
}

bool CString::DeleteLeft(uint32_t n)
{
    uint32_t length = GetLength();
    if (length == 0 || n > length)
        return false;
    if (n)
    {
        char* p = MakeUnique();
        // The + 1 carries the NUL along; with n equal to length only the NUL moves and the string
        // holds an allocated empty text.
        std::memmove(p, p + n, length - n + 1);
    }
    return true;
}

void CString::Trim(const CString& set)
{
    if (IsEmpty() || set.IsEmpty())
        return;
    const char* chars = set.m_text;
    uint32_t setLength = set.GetLength();
    uint32_t length = GetLength();
    uint32_t first = 0;
    while (first < length && std::memchr(chars, m_text[first], setLength))
        ++first;
    uint32_t last = length;
    while (last > first && std::memchr(chars, m_text[last - 1], setLength))
        --last;
    if (first == 0 && last == length)
        return;
    // The set is not read again: it may be this very string.
    char* p = MakeUnique();
    // For two blanks, ab and one more blank, with a blank as the set, first is 2 and last is 4, so
    // two bytes move to the front.
    std::memmove(p, p + first, last - first);
    p[last - first] = '\0';
}

void CString::TypeChar(uint8_t code)
{
    if (code == 8)
    {
        if (uint32_t length = GetLength())
            MakeUnique()[length - 1] = '\0';
        return;
    }
    // Control codes other than backspace never become part of a text.
    if (code < 32)
        return;
    char c = char(code);
    Append(TextSlice{&c, 1});
}

int CString::Find(const char* text, bool ignoreCase) const
{
    uint32_t n = text ? uint32_t(std::strlen(text)) : 0;
    uint32_t length = GetLength();
    // An empty search text counts as not found. With length 5 and n 2, at can run from 0 to 3.
    if (n == 0 || length == 0 || n > length)
        return -1;
    for (uint32_t at = 0; at + n <= length; ++at)
    {
        uint32_t i = 0;
        if (ignoreCase)
            while (i < n && LowerForMatch(m_text[at + i]) == LowerForMatch(text[i]))
                ++i;
        else
            while (i < n && m_text[at + i] == text[i])
                ++i;
        if (i == n)
            return int(at);
    }
    return -1;
}

int CString::FindChar(char character, int start) const
{
    if (IsEmpty() || start < 0)
        return -1;
    uint32_t length = GetLength();
    for (uint32_t i = uint32_t(start); i <= length; ++i)
        if (m_text[i] == character)
            return int(i);
    return -1;
}

bool CString::BeginsWith(const char* prefix) const
{
    if (!prefix)
        return true;
    // A null string does not begin even with "", while an allocated empty text does.
    if (!m_text)
        return false;
    return std::strncmp(m_text, prefix, std::strlen(prefix)) == 0;
}

void CString::StripPath()
{
    uint32_t length = GetLength();
    int at = LastFromSecond(GetText(), length, IsSeparator);
    if (at < 0)
        return;
    char* p = MakeUnique();
    // The size length - at includes the NUL: "a/b.txt" has length 7 and at 1, so 6 bytes move and
    // "b.txt" remains.
    std::memmove(p, p + at + 1, length - uint32_t(at));
}

void CString::RemoveFileName()
{
    if (!m_text)
        return;
    int at = LastFromSecond(m_text, GetLength(), IsSeparator);
    // Keeps the separator: "dir/file" has at 3 and becomes "dir/". With none found, at is -1, so
    // the NUL goes to index 0 and the text becomes empty.
    MakeUnique()[at + 1] = '\0';
}

void CString::AddTrailingBackslash()
{
    uint32_t length = GetLength();
    if (length && IsSeparator(m_text[length - 1]))
        return;
    Append(TextSlice{"\\", 1});
}

void CString::RemoveExtension()
{
    int at = LastFromSecond(GetText(), GetLength(), IsDot);
    if (at >= 0)
        MakeUnique()[at] = '\0';
}

void CString::KeepExtension()
{
    uint32_t length = GetLength();
    int at = LastFromSecond(GetText(), length, IsDot);
    if (at < 0)
        return;
    // The dot goes too: "name.txt" becomes "txt". A text with no dot past its first character has
    // already been left whole.
    char* p = MakeUnique();
    std::memmove(p, p + at + 1, length - uint32_t(at));
}

void CString::CollapseSlashes()
{
    uint32_t length = GetLength();
    bool hasRun = false;
    for (uint32_t i = 1; i < length && !hasRun; ++i)
        hasRun = IsSeparator(m_text[i - 1]) && IsSeparator(m_text[i]);
    if (!hasRun)
        return;
    // The write index kept does not pass i, so the text can be packed in place: "a/\b" drops the
    // slash and keeps the backslash, giving "a\b".
    char* p = MakeUnique();
    uint32_t kept = 0;
    for (uint32_t i = 0; i < length; ++i)
    {
        // Of a run of separators only the last one stays.
        if (IsSeparator(p[i]) && i + 1 < length && IsSeparator(p[i + 1]))
            continue;
        p[kept++] = p[i];
    }
    p[kept] = '\0';
}

void SplitString(const char* text, char separator, CDynamicArray<CString>& list)
{
    if (!text)
        return;
    const char* start = text;
    for (const char* p = text;; ++p)
    {
        if (*p != separator && *p != '\0')
            continue;
        if (p > start)
            list.AddNew().Assign(uint32_t(p - start), start);
        // Tested after the add, so that the last piece, which the NUL closes, is kept.
        if (*p == '\0')
            return;
        start = p + 1;
    }
}

int32_t StrToIntEx(const char* text)
{
    if (!text)
        return 0;
    while (*text == ' ' || *text == '\t')
        ++text;
    // Only a small x counts: "0X10" is read as decimal and stops after the 0.
    if (text[0] == '0' && text[1] == 'x')
        return ReadHex(text + 2);
    if (text[0] == '#')
        return ReadHex(text + 1);
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    // Unsigned arithmetic wraps where a signed accumulator would overflow.
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10u + uint32_t(*text - '0');
    // The lowest value works: for "-2147483648" value is 2147483648, and 0u - value has the same
    // bits, which read as the lowest int32_t.
    return int32_t(negative ? 0u - value : value);
}

bool MatchFileExtension(const char* extension, const char* path)
{
    const char* wanted = extension ? extension : "";
    if (*wanted == '.')
        ++wanted;
    // Walks back to the last dot, where path + i is the text after it: "a.tar.gz" matches gz but
    // not tar.gz. Meeting a separator first means no extension, so the dot in "dir.x/file" does
    // not count.
    for (size_t i = path ? std::strlen(path) : 0; i > 0; --i)
    {
        char c = path[i - 1];
        if (c == '.')
            return TextEqualNoCase(path + i, wanted);
        if (IsSeparator(c))
            break;
    }
    return *wanted == '\0';
}

bool CreateDirectories(const char* path)
{
    if (!path || !*path)
        return false;
    CString collapsed(path);
    collapsed.CollapseSlashes();
    // Only this copy gets forward slashes; Replace takes a private buffer before writing, so
    // collapsed keeps its own separators for the last call.
    CString slashed(collapsed);
    slashed.Replace('\\', '/');
    const char* text = slashed.GetText();
    for (const char* p = text; *p; ++p)
    {
        // A separator in front names the root, which is there already.
        if (*p != '/' || p == text)
            continue;
        // For "a/b/c" the prefixes are "a" and "a/b", made parent first; the full path follows
        // after the loop.
        CString prefix(text, p);
        if (!EnsureFolder(prefix.GetText()))
            return false;
    }
    return EnsureFolder(collapsed.GetText());
}

bool CreateFolderForFile(const char* filePath)
{
    if (!filePath)
        return false;
    CString folder(filePath);
    folder.RemoveFileName();
    // A bare name such as "x.txt" leaves an empty folder text, for which CreateDirectories returns
    // false.
    return CreateDirectories(folder.GetPointer());
}

bool GuidEqual(const void* a, const void* b)
{
    // Two null pointers count as equal; a single null matches nothing.
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return std::memcmp(a, b, 16) == 0;
}
