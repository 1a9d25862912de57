#pragma once
// Turns an engine name ("System\User.ini", "$(UserFolder)" already expanded,
// mixed case, either separator) into a real path of this machine: '\' becomes
// '/', runs of separators collapse, and each component that exists is matched
// without regard to case against its folder's listing. Components that do not
// exist (a file about to be created) are kept as written. Where a folder holds
// several entries that differ only in case, the exact one wins, else the first
// in byte order. "." and ".." are kept; relative names stay relative.
//
// Folder listings are cached and read again when a folder's modification time
// changes, so entries made by other processes are found. Safe on any thread.
//
// Nothing else in the engine touches the OS path form.

#include <ctime>
#include <string>

std::string ResolvePath(const char* name);
std::string ResolvePath(const std::string& name);

// Forget cached folder listings (all, or those at and below a real path).
void ForgetResolvedPaths();
void ForgetResolvedPaths(const std::string& realFolder);

// The wall clock that tells whether a listing may be trusted (seconds, as
// time(); null = the real clock). A clock that stays before every folder's
// change time makes every listing checked again when it decides a match, so
// what a lookup does no longer depends on how fast the program runs.
using PathListingClock = time_t (*)();
void SetPathListingClock(PathListingClock clock);
