#pragma once
// The kernel makes its user folder, logs and reads the player's settings in the
// documents folder: commands that run a kernel enter a private one for the run,
// which keeps the player's folder out of it. XDG_DOCUMENTS_DIR points at a
// temporary folder while the object lives; the folder goes with it.

#include <string>

// Points the documents folder (XDG_DOCUMENTS_DIR) of the whole run at a folder
// of the tool's own, so that no kernel it makes puts its user folder, logs or
// caches into the player's: the folder the environment variable names (made
// when missing), else "<temporary folder>/<tool>-<user id>", which must be a
// folder of this user's. The folder used, or why there is none, goes to the
// out texts; false leaves the documents folder as it was.
bool UseToolDocumentsFolder(const char* tool, const char* variable, std::string& folder, std::string& reason);

class ToolPrivateDocuments
{
public:
    ToolPrivateDocuments() = default;
    ~ToolPrivateDocuments();
    ToolPrivateDocuments(const ToolPrivateDocuments&) = delete;
    ToolPrivateDocuments& operator=(const ToolPrivateDocuments&) = delete;

    // Makes the folder (/tmp/zptool_<tag>_XXXXXX) and points the documents
    // folder at it; false when it cannot be made. When ZPTOOL_DOCUMENTS names
    // a folder, that one is used and kept, as EnterKept does.
    bool Enter(const char* tag);
    // Points the documents folder at a given one (made when missing), which
    // stays after the run; false when it cannot be made.
    bool EnterKept(const std::string& folder);

private:
    std::string m_folder;
    bool m_kept = false;
    std::string m_old;
    bool m_hadOld = false;
};
