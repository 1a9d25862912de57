/*
 * Splits engine names into components, resolves and rejoins them, and compares text without regard
 * to ASCII case. CanonicalComponents uses its output vector as a stack, which JoinComponents can
 * turn back into text. The components are views into the caller's name, so that text must outlive
 * them.
 */
#include "files/zp_packfile_paths.h"

namespace packfs {

bool IsAbsoluteName(std::string_view name)
{
    if (!name.empty() && (name[0] == '\\' || name[0] == '/'))
        return true;
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

bool CanonicalComponents(std::string_view name, bool clampAtTop, std::vector<std::string_view>& parts)
{
    parts.clear();
    // "a\.\b\..\c" pushes a and b, takes b back and ends as a, c.
    return ForEachComponent(name, [&](std::string_view part) {
        if (part.empty() || part == ".")
            return true;
        if (part != "..")
            parts.push_back(part);
        else if (!parts.empty())
            parts.pop_back();
        else
            return clampAtTop;
        return true;
    });
}

std::string JoinComponents(const std::vector<std::string_view>& parts, size_t first)
{
    std::string out;
    for (size_t i = first; i < parts.size(); ++i)
    {
        if (i > first)
            out += '\\';
        out += parts[i];
    }
    return out;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    // Unequal lengths never match, which also keeps b[i] within range.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] - 'A' + 'a') : b[i];
        if (x != y)
            return false;
    }
    return true;
}

} // namespace packfs
