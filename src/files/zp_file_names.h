#pragma once
// The one check that a name from outside (a mod name, an archive entry, a
// game-data name) stays inside the folder it is joined to.

#include <cstdint>

// Not empty, relative (no leading separator, no drive "C:"), no component of
// dots only beyond "." (Windows reads "..." as ".." too), no control
// characters.
bool IsNameInsideFolder(const char* name, uint32_t length);
bool IsNameInsideFolder(const char* name);

// The rest of path after folder when path lies inside folder: components
// compared without regard to case, '\' and '/' alike, repeated separators
// collapsed. Null when it does not (or either is null or empty).
const char* NameBelowFolder(const char* path, const char* folder);
