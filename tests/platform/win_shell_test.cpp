/*
 * Runs tables of cases against the personal and game folder lookups, the semicolon-separated
 * pattern match and the two wildcard matchers. The folder cases set or unset HOME and
 * XDG_DOCUMENTS_DIR through a scoped guard, which puts the process's own values back before the
 * next row. Where no home is given, the expected folder comes from the account database, so the
 * result does not depend on which user runs the tests.
 */
#include "platform/win32/win_shell.h"
#include "base/wildcard.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace {

// Sets or unsets one environment variable for the life of the object.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        // The old value is copied before setenv runs, because the pointer from getenv may go stale
        // once the variable changes.
        if (const char* old = getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* m_name;
    // Empty means the variable was unset, which the destructor restores differently from a
    // variable set to "".
    std::optional<std::string> m_old;
};

} // namespace

TEST(WinShell, UserFolderComesFromTheDocumentsFolder)
{
    const char* kGame = "/My Games/Morvain Quorlith";
    const passwd* account = getpwuid(getuid());
    const std::string accountHome = account && account->pw_dir ? account->pw_dir : "";
    struct Case
    {
        const char* home;
        const char* documents;
        std::string personal;
    } cases[] = {
        {"/home/ann", nullptr, "/home/ann/Documents"},
        {"/home/ann/", nullptr, "/home/ann/Documents"},
        {"/home/ann", "", "/home/ann/Documents"},
        {"/home/ann", "/data/Docs", "/data/Docs"},
        {"/home/ann", "/data/Docs/", "/data/Docs"},
        {nullptr, "/data/Docs", "/data/Docs"},
        {nullptr, nullptr, accountHome.empty() ? "" : accountHome + "/Documents"},
        {"", nullptr, accountHome.empty() ? "" : accountHome + "/Documents"},
    };
    for (const Case& c : cases)
    {
        ScopedEnv home("HOME", c.home);
        ScopedEnv documents("XDG_DOCUMENTS_DIR", c.documents);
        std::string label = std::string(c.home ? c.home : "(unset)") + " " + (c.documents ? c.documents : "(unset)");
        EXPECT_EQ(GetPersonalFolder(), c.personal) << label;
        // An unknown personal folder must give an empty game folder, not "/My Games/..." at the
        // root of the file system.
        EXPECT_EQ(GetUserGameFolder(), c.personal.empty() ? "" : c.personal + kGame) << label;
    }
}

TEST(WinShell, PathMatchSpecTakesPatternLists)
{
    struct Case
    {
        const char* file;
        const char* spec;
        BOOL match;
    } cases[] = {
        {"Stone.DDS", "*.dds", TRUE},
        {"Stone.DDS", "*.tga", FALSE},
        {"Stone.DDS", "*.tga;*.dds", TRUE},
        {"Stone.DDS", "*.tga; *.DDS", TRUE},
        {"README", "*.*", TRUE},
        {"README", "readme.*", FALSE},
        {"unit07.ini", "UNIT??.ini", TRUE},
        {"unit7.ini", "unit??.ini", FALSE},
        {"a", "", FALSE},
        {"", "*", TRUE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathMatchSpecA(c.file, c.spec), c.match) << c.file << " ~ " << c.spec;
    EXPECT_FALSE(PathMatchSpecA(nullptr, "*"));
    EXPECT_FALSE(PathMatchSpecA("a", nullptr));
}

TEST(Wildcard, StarsAndQuestionMarksWithoutRegardToCase)
{
    // "plain" takes a dot in the pattern literally, while "find" lets a trailing ".*" or "." match
    // a name without a dot: "abc" fits "*." but "a.b" does not. The long row of a's makes a
    // matcher that retries each star recursively take exponential time.
    struct Case
    {
        const char* name;
        const char* pattern;
        bool plain;
        bool find;
    } cases[] = {
        {"abc.txt", "*", true, true},
        {"abc.txt", "A?C.TXT", true, true},
        {"abc.txt", "a*c*t", true, true},
        {"abc.txt", "a*x", false, false},
        {"abc", "abc.*", false, true},
        {"abc", "*.*", false, true},
        {"abc", "abc.", false, true},
        {"abc", "*.", false, true},
        {"a.b", "*.", false, false},
        {"abc", "ab", false, false},
        {"ab", "abc", false, false},
        {"", "", true, true},
        {"", "?", false, false},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*a*c", false, false},
        {"x.tar.gz", "*.gz", true, true},
        {"x.tar.gz", "*.tar", false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(MatchWildcard(c.name, c.pattern), c.plain) << c.name << " ~ " << c.pattern;
        EXPECT_EQ(MatchFindPattern(c.name, c.pattern), c.find) << c.name << " ~ " << c.pattern;
    }
}
