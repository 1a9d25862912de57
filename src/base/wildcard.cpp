/*
 * Matches names against wildcard patterns in one loop with a single backtrack point, and adds the
 * file-find rules for trailing dots by retrying with a shortened pattern.
 */
#include "base/wildcard.h"

namespace {

char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool MatchWildcard(std::string_view name, std::string_view pattern)
{
    // Greedy scan that backs up to the last '*' on a mismatch: linear in
    // practice, never recursive, so hostile patterns cannot blow the stack.
    size_t n = 0, p = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size())
    {
        if (p < pattern.size() && pattern[p] == '*')
        {
            starP = p++;
            starN = n;
        }
        else if (p < pattern.size() && (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(name[n])))
        {
            ++p;
            ++n;
        }
        else if (starP != std::string_view::npos)
        {
            // Lets the last star take one more character and retries behind it. For "aab" against
            // "*ab" the second 'a' fails against 'b', so the star takes the first 'a' and "ab"
            // then matches.
            p = starP + 1;
            n = ++starN;
        }
        else
        {
            return false;
        }
    }
    // Stars left over match the empty rest of the name.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool MatchFindPattern(std::string_view name, std::string_view pattern)
{
    if (MatchWildcard(name, pattern))
        return true;
    size_t size = pattern.size();
    // For "*.*" the retry pattern is "*", which matches names without a dot too.
    if (size >= 2 && pattern.substr(size - 2) == ".*")
        return MatchWildcard(name, pattern.substr(0, size - 2));
    if (size >= 2 && pattern.back() == '.' && pattern[size - 2] != '.' &&
        name.find('.') == std::string_view::npos)
        return MatchWildcard(name, pattern.substr(0, size - 1));
    return false;
}
