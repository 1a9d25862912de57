#pragma once
// Engine-name helpers of the pack file system.

#include <string>
#include <string_view>
#include <vector>

namespace packfs {

// A leading separator or a drive ("C:").
bool IsAbsoluteName(std::string_view name);

// Calls take(part) for each run between separators ('\' or '/'), empty runs
// included, in order; false as soon as take answers false.
template <class Take>
bool ForEachComponent(std::string_view name, Take take)
{
    size_t start = 0;
    while (start <= name.size())
    {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string_view::npos)
            end = name.size();
        if (!take(name.substr(start, end - start)))
            return false;
        start = end + 1;
    }
    return true;
}

// The components of a name ('\' and '/' separate, empty and "." components
// dropped, ".." takes back the one before it). A ".." with nothing before it
// stays at the top when clampAtTop is set (an absolute name), else the name is
// refused (false).
bool CanonicalComponents(std::string_view name, bool clampAtTop, std::vector<std::string_view>& parts);

// Components joined with '\'.
std::string JoinComponents(const std::vector<std::string_view>& parts, size_t first = 0);

bool EqualNoCase(std::string_view a, std::string_view b);

} // namespace packfs
