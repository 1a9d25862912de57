/*
 * Works out the user's folders from the environment and tests file names against pattern lists.
 * GetUserGameFolder builds on GetPersonalFolder, which falls back from the environment to the
 * account's home, and an empty string passes up through both as "unknown".
 */
#include "platform/win32/win_shell.h"

#include "base/wildcard.h"

#include <cstdlib>
#include <pwd.h>
#include <string_view>
#include <unistd.h>

namespace {

std::string WithoutTrailingSeparators(std::string path)
{
    // Stops at one character so that the root "/" survives.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string HomeFolder()
{
    const char* home = getenv("HOME");
    if (home && *home)
        return home;
    const passwd* account = getpwuid(getuid());
    return (account && account->pw_dir) ? account->pw_dir : "";
}

} // namespace

std::string GetPersonalFolder()
{
    const char* documents = getenv("XDG_DOCUMENTS_DIR");
    if (documents && *documents)
        return WithoutTrailingSeparators(documents);
    std::string home = HomeFolder();
    if (home.empty())
        return home;
    home = WithoutTrailingSeparators(home);
    // A root home would otherwise give "//Documents"; "/home/a/" gives "/home/a/Documents".
    return (home == "/" ? "" : home) + "/Documents";
}

std::string GetUserGameFolder()
{
    std::string personal = GetPersonalFolder();
    if (personal.empty())
        return personal;
    return (personal == "/" ? "" : personal) + "/My Games/Morvain Quorlith";
}

BOOL PathMatchSpecA(const char* file, const char* spec)
{
    if (!file || !spec)
        return FALSE;
    std::string_view name(file);
    std::string_view rest(spec);
    while (!rest.empty())
    {
        size_t skip = rest.find_first_not_of(' ');
        if (skip == std::string_view::npos)
            break;
        // Drops blanks before a pattern, so "*.txt; *.ini" tests "*.ini" second.
        rest.remove_prefix(skip);
        size_t end = rest.find(';');
        std::string_view one = rest.substr(0, end);
        // Tested apart so that a name without a dot, such as "README", matches too.
        if (one == "*.*" || MatchWildcard(name, one))
            return TRUE;
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return FALSE;
}
