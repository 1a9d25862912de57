#pragma once
// The arena scheme tests' example and folders, for the writer's tests in
// process and zptool's.

#include "support/temp_dir.h"

#include <filesystem>
#include <string>

namespace hexmap_test {

inline constexpr char kComment1251[] =
    "// \xF1\xE3\xE5\xED\xE5\xF0\xE8\xF0\xEE\xE2\xE0\xED \xE0\xE2\xF2\xEE\xEC\xE0\xF2\xE8\xF7\xE5\xF1\xEA\xE8\xE9"
    " - \xE2\xF0\xF3\xF7\xED\xF3\xFE \xED\xE5 \xEC\xE5\xED\xFF\xF2\xFC! ";

// The example: an elves noon arena, a stone on cell 57 and a stump on 112.
inline std::string ExampleText()
{
    return std::string(kComment1251) +
           "\r\narenascheme \"MyScheme\" \r\n{"
           "\r\n   playside \"elves\";"
           "\r\n   time \"noon\";"
           "\r\n   arenafile \"arena_back_land_elves_01_noon\";"
           "\r\n   arenacode \"01\";"
           "\r\n   item \"stone\", 57;"
           "\r\n   item \"stump\", 112; \r\n}";
}

inline std::string SchemeFolder(const TempDir& dir)
{
    return dir.File("resources/Profiles/ArenaSchemes");
}

// The writer makes only the last level of the scheme folder.
inline void MakeProfilesFolder(const TempDir& dir)
{
    std::filesystem::create_directories(dir.File("resources/Profiles"));
}

} // namespace hexmap_test
