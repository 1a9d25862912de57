#include "zptool_documents.h"

#include <cstdlib>
#include <filesystem>

bool ToolPrivateDocuments::Enter(const char* tag)
{
    if (!m_folder.empty())
        return true;
    std::string pattern = std::string("/tmp/zptool_") + tag + "_XXXXXX";
    if (!mkdtemp(pattern.data()))
        return false;
    const char* old = std::getenv("XDG_DOCUMENTS_DIR");
    m_hadOld = old != nullptr;
    if (old)
        m_old = old;
    m_folder = pattern;
    setenv("XDG_DOCUMENTS_DIR", m_folder.c_str(), 1);
    return true;
}

bool ToolPrivateDocuments::EnterKept(const std::string& folder)
{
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
