#pragma once
// The file service's seams the process fills at start-up (kernel/zp_hooks.h):
// the message pump long loads call. Null fields give the module its default.

#include "files/zp_io_service.h"

struct FilesHooks
{
    ZPPumpMessages loadingPump = nullptr;
};

const FilesHooks& GetFilesHooks();
// Hands every field to its module (SetLoadingPump).
void SetFilesHooks(const FilesHooks& hooks);
