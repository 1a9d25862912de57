/*
 * Points XDG_DOCUMENTS_DIR at a folder of the tool's own, either for the rest of the process or
 * for the life of an object. The free function sets it once and never restores it. The class
 * remembers the old value on entry, and its destructor puts that back, then deletes the folder
 * unless it was a named one. The environment is shared by the whole process, so enter before
 * starting code that reads the variable.
 */
#include "zptool_documents.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

bool UseToolDocumentsFolder(const char* tool, const char* variable, std::string& folder, std::string& reason)
{
    const char* named = std::getenv(variable);
    std::error_code error;
    if (named && *named)
    {
        std::filesystem::create_directories(named, error);
        // An absolute path still means the same folder after a chdir. This call resets error, so
        // the is_directory test is what catches a failed create.
        folder = std::filesystem::absolute(named, error).string();
        if (error || !std::filesystem::is_directory(folder))
        {
            reason = "cannot make the folder " + std::string(named) + " that " + variable + " names";
            return false;
        }
    }
    else
    {
        const char* temporary = std::getenv("TMPDIR");
        folder = std::string(temporary && *temporary ? temporary : "/tmp") + "/" + tool + "-" +
                 std::to_string(unsigned(getuid()));
        // An existing folder is accepted here, since later runs reuse the name; the checks below
        // decide whether it will do.
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        {
            reason = "cannot make " + folder + ": " + std::strerror(errno);
            return false;
        }
        // Another user's folder (or a link) under a shared name is not ours.
        struct stat status;
        if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != getuid())
        {
            reason = folder + " is not a folder of this user's";
            return false;
        }
    }
    setenv("XDG_DOCUMENTS_DIR", folder.c_str(), 1);
    return true;
}

bool ToolPrivateDocuments::Enter(const char* tag)
{
    if (!m_folder.empty())
        return true;
    if (const char* named = std::getenv("ZPTOOL_DOCUMENTS"); named && *named)
        return EnterKept(named);
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    std::string pattern = std::string("/tmp/zptool_") + tag + "_XXXXXX";
    if (!mkdtemp(pattern.data()))
        return false;
    const char* old = std::getenv("XDG_DOCUMENTS_DIR");
    // Keeps an unset variable apart from an empty one, so the destructor knows whether to unset
    // it.
    m_hadOld = old != nullptr;
    if (old)
        m_old = old;
    m_folder = pattern;
    setenv("XDG_DOCUMENTS_DIR", m_folder.c_str(), 1);
    return true;
}

bool ToolPrivateDocuments::EnterKept(const std::string& folder)
{
    // Unlike Enter, a second call fails: the folder in use is not the one asked for.
    if (!m_folder.empty() || folder.empty())
        return false;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::string absolute = std::filesystem::absolute(folder, error).string();
    if (error || !std::filesystem::is_directory(absolute))
        return false;
    const char* old = std::getenv("XDG_DOCUMENTS_DIR");
    m_hadOld = old != nullptr;
    if (old)
        m_old = old;
    m_folder = absolute;
    m_kept = true;
    setenv("XDG_DOCUMENTS_DIR", m_folder.c_str(), 1);
    return true;
}

ToolPrivateDocuments::~ToolPrivateDocuments()
{
    if (m_folder.empty())
        return;
    if (m_hadOld)
        setenv("XDG_DOCUMENTS_DIR", m_old.c_str(), 1);
    else
        unsetenv("XDG_DOCUMENTS_DIR");
    if (m_kept)
        return;
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}
