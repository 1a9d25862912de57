/*
 * Stores a copy of the hooks and installs their loading pump immediately.
 */
#include "files/zp_files_hooks.h"

namespace {

FilesHooks s_hooks;

} // namespace

const FilesHooks& GetFilesHooks()
{
    return s_hooks;
}

void SetFilesHooks(const FilesHooks& hooks)
{
    s_hooks = hooks;
    SetLoadingPump(hooks.loadingPump);
}
