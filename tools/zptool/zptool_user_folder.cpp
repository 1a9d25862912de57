// Every zptool run, whatever its command, keeps out of the player's user
// folder: before main, the documents folder becomes the tool's own
// (ZPTOOL_DOCUMENTS, else a folder under the temporary folder). Commands that
// start a session still take a fresh one per run, or the one --documents names.
#include "zptool_documents.h"

#include <cstdio>
#include <string>

namespace {

bool EnterZptoolFolder()
{
    std::string folder;
    std::string reason;
    if (UseToolDocumentsFolder("zptool", "ZPTOOL_DOCUMENTS", folder, reason))
        return true;
    std::fprintf(stderr, "zptool: %s; the documents folder stays as it was\n", reason.c_str());
    return false;
}

const bool s_zptoolFolder = EnterZptoolFolder();

} // namespace
