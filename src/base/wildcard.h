#pragma once
// '*' (any run, also empty) and '?' (one character) matched without regard to
// ASCII case: the common core of the Windows file-name patterns.

#include <string_view>

bool MatchWildcard(std::string_view name, std::string_view pattern);

// FindFirstFile's reading of a pattern: as above, and a pattern ending in ".*"
// also matches a name without that extension ("*.*" matches every name, "a.*"
// matches "a"); one ending in a lone '.' matches names that have no dot.
bool MatchFindPattern(std::string_view name, std::string_view pattern);
