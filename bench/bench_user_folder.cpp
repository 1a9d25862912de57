// zpbench keeps out of the player's user folder: before the cases run, the
// documents folder every kernel and graphics service of the run uses (user
// folder, run.log, shader caches) becomes the benchmarks' own:
// ZPBENCH_DOCUMENTS when set, else a folder under the temporary folder.
#include "zptool_documents.h"

#include <cstdio>
#include <string>

namespace {

bool EnterZpbenchFolder()
{
    std::string folder;
    std::string reason;
    if (UseToolDocumentsFolder("zpbench", "ZPBENCH_DOCUMENTS", folder, reason))
        return true;
    std::fprintf(stderr, "zpbench: %s; the documents folder stays as it was\n", reason.c_str());
    return false;
}

const bool s_zpbenchFolder = EnterZpbenchFolder();

} // namespace
