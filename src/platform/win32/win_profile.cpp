/*
 * Reads INI-style files the way the Windows profile calls do. Each query loads and parses the
 * whole file again into sections and lines, looks names up without regard to ASCII case, and
 * copies the answer into the caller's buffer. Nothing is cached, so a change on disk shows at the
 * next call, at the cost of a full read per value. The integer query is built on the string query
 * and shares its quote and default handling.
 */
#include "platform/win32/win_profile.h"

#include "platform/win32/path_resolver.h"
#include "platform/win32/win_file.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Profile files are small; anything larger is not read as one.
constexpr long kMaxProfileBytes = 16L * 1024 * 1024;

// One line of a section. hasEquals tells "key=" from a bare "key", which both have an empty value,
// so that the section query can give back the right form.
struct ProfileLine
{
    std::string key;
    std::string value;
    bool hasEquals = false;
};

// Lines stay in file order, duplicates included; lookups take the first match.
struct ProfileSection
{
    std::string name;
    std::vector<ProfileLine> lines;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Folds A to Z only, independent of the locale; bytes of 0x80 and above must match exactly.
char FoldProfileCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldProfileCase(a[i]) != FoldProfileCase(b[i]))
            return false;
    return true;
}

bool ReadFileText(const char* fileName, std::string& text)
{
    if (!fileName || !*fileName)
        return false;
    return ReadWholeFile(ResolvePath(fileName).c_str(), text, uint64_t(kMaxProfileBytes));
}

// A missing or unreadable file reads as a file without sections.
std::vector<ProfileSection> LoadProfile(const char* fileName)
{
    std::vector<ProfileSection> sections;
    std::string text;
    if (!ReadFileText(fileName, text))
        return sections;
    std::string_view rest(text);
    // A UTF-8 byte order mark would otherwise stick to the first line and hide its '['.
    if (rest.substr(0, 3) == "\xEF\xBB\xBF")
        rest.remove_prefix(3);
    while (!rest.empty())
    {
        size_t end = rest.find('\n');
        std::string_view line = Trim(rest.substr(0, end));
        // The last line may lack a newline; taking all that is left then ends the loop.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // A ';' starts a comment only at the front of a line; later in a line it belongs to the
        // key or value.
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[')
        {
            size_t close = line.find(']');
            // Text after the ']' is ignored, and without a ']' the rest of the line is the name.
            // "[ Video ] x" gives "Video".
            std::string_view name = line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1);
            sections.push_back(ProfileSection{std::string(Trim(name)), {}});
            continue;
        }
        // Lines before the first section header belong nowhere and are dropped.
        if (sections.empty())
            continue;
        ProfileLine entry;
        // Only the first '=' divides the line: "a = b=c" gives key "a" and value "b=c".
        size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            entry.key = std::string(line);
        else
        {
            entry.key = std::string(Trim(line.substr(0, equals)));
            entry.value = std::string(Trim(line.substr(equals + 1)));
            entry.hasEquals = true;
        }
        sections.back().lines.push_back(std::move(entry));
    }
    return sections;
}

// The pointer leads into the vector, so it is good only while the caller keeps that vector
// unchanged. A section that appears twice is found at its first place only.
const ProfileSection* FindSection(const std::vector<ProfileSection>& sections, std::string_view name)
{
    for (const ProfileSection& section : sections)
        if (EqualNoCase(section.name, name))
            return &section;
    return nullptr;
}

const ProfileLine* FindKey(const ProfileSection& section, std::string_view key)
{
    for (const ProfileLine& line : section.lines)
        if (EqualNoCase(line.key, key))
            return &line;
    return nullptr;
}

// Takes off one matching pair, single or double. The size test keeps a lone quote mark from
// counting as both ends.
std::string_view WithoutQuotes(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// One text into the buffer, cut to fit: Windows' rule for a single value.
DWORD CopyValue(std::string_view value, char* buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    // Strictly less, to leave room for the NUL. With size 4, "abc" fits and gives 3; "abcd" is cut
    // to "abc" and gives 3 as well, so a result of size - 1 does not prove a cut.
    if (value.size() < size)
    {
        std::memcpy(buffer, value.data(), value.size());
        buffer[value.size()] = '\0';
        return DWORD(value.size());
    }
    std::memcpy(buffer, value.data(), size - 1);
    buffer[size - 1] = '\0';
    return size - 1;
}

// NUL-separated names with a final second NUL; the last name that does not
// fit is cut and the result is size - 2 (Windows' rule for lists).
DWORD CopyNameList(const std::vector<std::string_view>& names, char* buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    // Two NULs cannot fit, and size - 2 below would wrap round.
    if (size == 1)
    {
        buffer[0] = '\0';
        return 0;
    }
    DWORD used = 0;
    for (std::string_view name : names)
    {
        // Room for the name, its NUL and the final NUL.
        if (uint64_t(used) + name.size() + 2 > size)
        {
            // A full previous name may already end at size - 2.
            if (used + 2 <= size)
            {
                // With size 6 and the names "ab" and "cd", the first takes 3 bytes, then one byte
                // of the second fits: "ab", NUL, "c", NUL, NUL, and the result is 4.
                std::memcpy(buffer + used, name.data(), size - 2 - used);
                buffer[size - 2] = '\0';
            }
            buffer[size - 1] = '\0';
            return size - 2;
        }
        std::memcpy(buffer + used, name.data(), name.size());
        used += DWORD(name.size());
        buffer[used++] = '\0';
    }
    buffer[used] = '\0';
    return used;
}

} // namespace

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* buffer, DWORD size, const char* fileName)
{
    std::vector<ProfileSection> sections = LoadProfile(fileName);
    // A null section asks for all section names, whatever the key is; a null key further down asks
    // for the keys of one section.
    if (!section)
    {
        // The views point into sections, which has to outlive the copy.
        std::vector<std::string_view> names;
        for (const ProfileSection& s : sections)
            names.push_back(s.name);
        return CopyNameList(names, buffer, size);
    }
    const ProfileSection* found = FindSection(sections, section);
    if (!key)
    {
        std::vector<std::string_view> names;
        if (found)
            for (const ProfileLine& line : found->lines)
                names.push_back(line.key);
        return CopyNameList(names, buffer, size);
    }
    const ProfileLine* line = found ? FindKey(*found, key) : nullptr;
    // A key that is present with an empty value gives an empty text, not the default.
    if (line)
        return CopyValue(WithoutQuotes(line->value), buffer, size);
    std::string_view fallback = defaultValue ? defaultValue : "";
    // Only spaces are cut from the end of the default, and its quotes are kept, unlike those of a
    // value from the file.
    while (!fallback.empty() && fallback.back() == ' ')
        fallback.remove_suffix(1);
    return CopyValue(fallback, buffer, size);
}

UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue, const char* fileName)
{
    char text[64];
    // An empty value counts as missing here and gives the default. Longer values are cut to the 63
    // characters that fit.
    if (!section || !key || GetPrivateProfileStringA(section, key, "", text, sizeof text, fileName) == 0)
        return UINT(defaultValue);
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // Prefixes 0x, 0o and 0b choose the base: "0x1F" is 31 and "0b101" is 5. A plain leading zero
    // stays decimal, so "010" is 10.
    unsigned base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        base = 16;
    else if (p[0] == '0' && (p[1] == 'o' || p[1] == 'O'))
        base = 8;
    else if (p[0] == '0' && (p[1] == 'b' || p[1] == 'B'))
        base = 2;
    if (base != 10)
        p += 2;
    UINT value = 0;
    // Stops at the first character that is no digit of the base: "12abc" gives 12, and "abc" gives
    // 0 rather than the default. Values too large wrap modulo 2^32.
    for (;; ++p)
    {
        unsigned digit;
        if (*p >= '0' && *p <= '9')
            digit = unsigned(*p - '0');
        else if (*p >= 'a' && *p <= 'f')
            digit = unsigned(*p - 'a' + 10);
        else if (*p >= 'A' && *p <= 'F')
            digit = unsigned(*p - 'A' + 10);
        else
            break;
        if (digit >= base)
            break;
        value = value * base + digit;
    }
    // Negation is done unsigned, so "-1" becomes 0xFFFFFFFF, which reads as -1 once converted to
    // int.
    return negative ? UINT(0u - value) : value;
}

DWORD GetPrivateProfileSectionA(const char* section, char* buffer, DWORD size, const char* fileName)
{
    if (!buffer || size == 0)
        return 0;
    if (size == 1)
    {
        buffer[0] = '\0';
        return 0;
    }
    std::vector<ProfileSection> sections = LoadProfile(fileName);
    const ProfileSection* found = section ? FindSection(sections, section) : nullptr;
    DWORD used = 0;
    if (found)
    {
        for (const ProfileLine& line : found->lines)
        {
            // Lines are rebuilt from their trimmed parts, so "a = 1" comes out as "a=1". Quotes
            // round a value are kept here.
            std::string text = line.hasEquals ? line.key + "=" + line.value : line.key;
            // A line that does not fit is left out whole, unlike the cut name in CopyNameList.
            // With size 8, "a=1" uses 4 bytes, "bcd=2" would need 7 more, and the result is 6.
            if (uint64_t(used) + text.size() + 2 > size)
            {
                // Ends in a second NUL: after the last whole line, or that
                // line's own NUL at size - 2 serves as the first.
                buffer[used] = '\0';
                if (used + 1 < size)
                    buffer[used + 1] = '\0';
                return size - 2;
            }
            std::memcpy(buffer + used, text.data(), text.size());
            used += DWORD(text.size());
            buffer[used++] = '\0';
        }
    }
    // Each line stored so far left a byte for this final NUL, which the result does not count.
    buffer[used] = '\0';
    return used;
}
