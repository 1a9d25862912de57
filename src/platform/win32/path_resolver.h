#pragma once
// Turns an engine name ("System\User.ini", "$(UserFolder)" already expanded,
// mixed case, either separator) into a real path of this machine: '\' becomes
// '/', runs of separators collapse, and each component that exists is matched
// without regard to case against its folder's listing. Components that do not
// exist (a file about to be created) are kept as written.
//
// Nothing else in the engine touches the OS path form.

#include <string>

std::string ResolvePath(const char* name);
std::string ResolvePath(const std::string& name);

// Forget cached folder listings (all, or those at and below a real path).
void ForgetResolvedPaths();
void ForgetResolvedPaths(const std::string& realFolder);
